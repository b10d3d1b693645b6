#pragma once
// Quick find: the box (1037) and its controller. Every change searches from the top of the
// block pane, Return searches on; names and descriptions are matched with the host's
// wild-cards, first in the block pane, then in the other loaded folders.
#include <string>

#include <wx/textctrl.h>

class Block;
class CLibraryDlg;

// The box; Tab and Escape keep their dialog meaning.
class CQuickFindEdit : public wxTextCtrl {
public:
    CQuickFindEdit(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
};

// Owned by the dialog; the box is the dialog's child.
class CQuickFind {
public:
    CQuickFind(CLibraryDlg& dlg, CQuickFindEdit* pEdit);
    CQuickFind(const CQuickFind&) = delete;
    CQuickFind& operator=(const CQuickFind&) = delete;

    CQuickFindEdit* Edit() const { return m_pEdit; }

    // Searches the block pane (from its top when bFromTop), then the other folders; true
    // when a block was selected or is to be once its folder is shown.
    bool Find(bool bFromTop);
    // Searches on after the selected block (Return in the box).
    void FindNext();
    // A search that waited for the current folder runs now, for the box's text as it is.
    void OnCurrentFolderLoaded();

private:
    std::string Pattern() const;
    bool Matches(const Block& block, const std::string& pattern) const;
    bool FindInOtherDirectories(const std::string& pattern);

    CLibraryDlg& m_dlg;
    CQuickFindEdit* m_pEdit;
    bool m_bFinding = false;
    bool m_bFindingNext = false;
    // Text changed while the current folder was still loading: searched again once it is.
    bool m_bPending = false;
};
