#pragma once
// The Preferences button: where the cache file lives and what an insert does with a block the
// drawing already has (dialog 143).
#include <string>

#include <wx/dialog.h>

class wxRadioButton;
class wxTextCtrl;
class CLibraryDlg;

enum : int {
    IDC_CACHE_PATH = 1049,
    IDC_CACHE_BROWSE = 1050,
    IDC_RESOLUTION_ASK = 1084,
    IDC_RESOLUTION_ONCE = 1085,
    IDC_RESOLUTION_ALWAYS = 1086,
};

class CPreferencesDlg : public wxDialog {
public:
    // Shows the settings' cache path and the given resolution (0, 1 or 2).
    CPreferencesDlg(wxWindow* parent, int nResolution);

    // The resolution chosen (after OK), or the opening one (after Cancel or the close box).
    int Resolution() const { return m_nResolution; }

    wxTextCtrl* m_editCachePath = nullptr;
    wxRadioButton* m_radio[3] = {};

private:
    void OnBrowse();
    void OnOk();
    int m_nResolution = 0;
};

// Asks for a new cache file with the file chooser in save mode: the folder must exist, a new
// file is created only when the user agrees, an existing one replaced only when the user
// agrees. False when the user gave none.
bool ChooseCacheFile(wxWindow* parent, const std::string& current, std::string& chosen);

// The Preferences button: the dialog, then the resolution it gives (the old one after Cancel).
void ShowPreferences(CLibraryDlg& dlg);
