#pragma once
// The two small modal dialogs of the browser: the block description editor (141) and the
// directory properties (142).
#include <string>

#include <wx/dialog.h>
#include <wx/timer.h>

class Directory;
class CLibraryDlg;
class CTabbedList;
class wxButton;
class wxCheckBox;
class wxTextCtrl;

// Longest description a drawing's preview header holds.
inline constexpr int kDescriptionLimit = 70;

class CEditDescriptionDlg : public wxDialog {
public:
    CEditDescriptionDlg(wxWindow* parent, const std::string& description);
    // The text as edited (at most 70 characters, in at most 70 bytes).
    std::string m_strDescription;
    wxTextCtrl* m_edit = nullptr;

private:
    bool TransferDataFromWindow() override;
    void ShowLimitMessage();
};

class CDirectoryPropertiesDlg : public wxDialog {
public:
    explicit CDirectoryPropertiesDlg(CLibraryDlg* dlg);
    ~CDirectoryPropertiesDlg() override;

    void FillTypeSummary();
    // Copies the fields into the current directory; true when that reloaded it.
    bool ApplyDirectoryProperties();

    wxTextCtrl* m_editDescription = nullptr;
    wxTextCtrl* m_editPath = nullptr;
    CTabbedList* m_listTypes = nullptr;
    wxCheckBox* m_chkCache = nullptr;
    wxCheckBox* m_chkShowInsPts = nullptr;
    wxCheckBox* m_chkLargeImages = nullptr;
    wxButton* m_btnSaveLsas = nullptr;
    wxButton* m_btnReload = nullptr;

private:
    void OnTimer(wxTimerEvent& event);
    void OnButton(wxCommandEvent& event);
    void OnLargeImages(wxCommandEvent& event);
    void AppendWrapped(const std::string& text);
    CLibraryDlg* m_pDlg;
    wxTimer m_timer;
};

// The open properties dialog, null when none.
extern CDirectoryPropertiesDlg* g_pDirPropsDlg;

// A sans-serif font of 8 points: the dialogs' stand-in for "MS Sans Serif" 8.
wxFont DialogFont();
