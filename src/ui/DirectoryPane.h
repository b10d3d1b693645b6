#pragma once
// The directory pane (list 1027) and its controller: selecting, adding, deleting, moving,
// renaming and reloading folders, and the pane's menu.
#include <string>

#include <wx/listctrl.h>

class CLibraryDlg;
class Directory;
class wxMenu;

// The list control: each row carries its Directory.
class CDirectoryListCtrl : public wxListCtrl {
public:
    CDirectoryListCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
    Directory* GetDirectory(long nRow) const;
    long GetSelectedRow() const;
    // The child window that shows the rows and takes their mouse clicks.
    wxWindow* GetItemsWindow() const;
};

// Owned by the dialog; the control is the dialog's child.
class CDirectoryPane {
public:
    CDirectoryPane(CLibraryDlg& dlg, CDirectoryListCtrl* pList);
    CDirectoryPane(const CDirectoryPane&) = delete;
    CDirectoryPane& operator=(const CDirectoryPane&) = delete;

    CDirectoryListCtrl* List() const { return m_pList; }

    // One row per folder of the library; the current folder (else the first) selected and
    // made current again.
    void Fill();
    // Selects a row, which makes its Directory current.
    void SelectRow(long nRow);
    // Makes a Directory current: the dialog's options saved and restored, the loader told.
    void Select(Directory* pDirectory);
    void Add(const std::string& folder);
    // Asks, then deletes the selected folder once the loader has let go of it.
    void DeleteSelected();
    void MoveUp();
    void MoveDown();
    // "Reload Directory": a fresh record in the old one's place, read again from the folder.
    void Reload(Directory* pDirectory);
    void ShowMenu();
    // Carries out a choice of the pane's menu; false for an id that is none of its own.
    bool RunMenuChoice(int nId);

private:
    void OnSelected(wxListEvent& event);
    void OnEndEdit(wxListEvent& event);
    void OnRightClick(wxListEvent& event);
    void OnDeselected(wxListEvent& event);

    CLibraryDlg& m_dlg;
    CDirectoryListCtrl* m_pList;
};
