/*
 * Edits two settings held in g_settings: the path of the cache file and the rule for blocks a
 * drawing already has. ShowPreferences runs the dialog and stores the resolution once it has
 * closed, while OnOk writes the path itself before closing, so the two are saved at different
 * moments. The Browse button runs ChooseCacheFile, whose answer goes into the text box and reaches
 * the settings on OK.
 */
#include "src/ui/Preferences.h"

#include <sys/stat.h>
#include <unistd.h>

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "platform/win/Window.h"
#include "src/settings/Settings.h"
#include "src/ui/LibraryDlg.h"
#include "src/ui/SmallDialogs.h"

namespace {

bool IsFolder(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int Ask(const std::string& text, unsigned type) {
    return win::MessageBox(nullptr, text.c_str(), "Partorium - Preferences", type);
}

} // namespace

bool ChooseCacheFile(wxWindow* parent, const std::string& current, std::string& chosen) {
    // Splits the path for the chooser: "/data/cache.bin" opens in "/data" with "cache.bin" filled
    // in, and a path without a slash is all name.
    const std::size_t slash = current.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : current.substr(0, slash);
    const std::string name = slash == std::string::npos ? current : current.substr(slash + 1);
    for (;;) {
        wxFileDialog dialog(parent, "Cache File Location", ToWx(folder), ToWx(name), "*",
                            wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (dialog.ShowModal() != wxID_OK)
            return false;
        const std::string path = FromWx(dialog.GetPath());
        const std::size_t at = path.rfind('/');
        // A file in the root, such as "/cache.bin", leaves an empty parent, which is tested as
        // "/"; a bare name is tested against the working directory.
        const std::string parentFolder = at == std::string::npos ? "." : path.substr(0, at);
        if (!IsFolder(parentFolder.empty() ? "/" : parentFolder)) {
            Ask(parentFolder + "\nThis folder does not exist.", win::MB_OK);
            continue;
        }
        struct stat st{};
        // An existing file was already confirmed by the chooser's overwrite prompt, so this
        // question is for new ones. Saying no opens the chooser again, as a missing folder does.
        // Nothing is created here: the caller just gets the path.
        if (::stat(path.c_str(), &st) != 0 &&
            Ask(path + "\nThis file does not exist.\nDo you want to create it?", win::MB_YESNO) !=
                win::IDYES)
            continue;
        chosen = path;
        return true;
    }
}

CPreferencesDlg::CPreferencesDlg(wxWindow* parent, int nResolution)
    : m_nResolution(nResolution) {
    SetFont(DialogFont());
    Create(parent, wxID_ANY, "Partorium - Preferences", wxDefaultPosition, wxDefaultSize,
           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    SetFont(DialogFont());
    // Dialog units are converted with the window's current font, so the font has to be set before
    // du is first used.
    const auto du = [this](int x, int y) { return ConvertDialogToPixels(wxSize(x, y)); };

    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* cacheRow = new wxBoxSizer(wxHORIZONTAL);
    auto* label = new wxStaticText(this, wxID_ANY, "Cache File Location:", wxDefaultPosition,
                                   wxDefaultSize, wxALIGN_RIGHT);
    label->SetMinSize(wxSize(du(70, 8).x, -1));
    cacheRow->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, du(5, 0).x);
    m_editCachePath = new wxTextCtrl(this, IDC_CACHE_PATH, ToWx(g_settings->CachePath));
    m_editCachePath->SetMinSize(wxSize(du(165, 14).x, -1));
    cacheRow->Add(m_editCachePath, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, du(5, 0).x);
    cacheRow->Add(new wxButton(this, IDC_CACHE_BROWSE, "Browse"), 0, wxALIGN_CENTER_VERTICAL);
    top->Add(cacheRow, 0, wxEXPAND | wxALL, du(5, 5).x);

    auto* group = new wxStaticBoxSizer(wxVERTICAL, this, "Existing Block Resolution");
    const char* captions[3] = {"Ask to update", "Ask to update once per block per drawing",
                               "Always update"};
    const int ids[3] = {IDC_RESOLUTION_ASK, IDC_RESOLUTION_ONCE, IDC_RESOLUTION_ALWAYS};
    for (int i = 0; i < 3; ++i) {
        m_radio[i] = new wxRadioButton(group->GetStaticBox(), ids[i], captions[i],
                                       wxDefaultPosition, wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
        group->Add(m_radio[i], 0, wxALL, 2);
    }
    // A resolution out of range, say 7, selects the first button, but m_nResolution keeps the 7
    // until OK is pressed.
    m_radio[nResolution >= 0 && nResolution < 3 ? nResolution : 0]->SetValue(true);
    top->Add(group, 0, wxEXPAND | wxLEFT | wxRIGHT, du(5, 5).x);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    buttons->Add(ok, 0, wxRIGHT, du(6, 0).x);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"));
    top->Add(buttons, 0, wxALL, du(5, 5).x);
    SetSizerAndFit(top);
    ok->SetDefault();
    SetDefaultItem(ok);
    CentreOnParent();

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, IDC_CACHE_BROWSE);
    // The handler does not skip the event, so wxDialog's own OK handling does not run and OnOk
    // must end the dialog. Cancel has no handler here and is left to wxDialog.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
}

void CPreferencesDlg::OnBrowse() {
    std::string chosen;
    if (ChooseCacheFile(this, g_settings->CachePath, chosen))
        m_editCachePath->SetValue(ToWx(chosen));
}

void CPreferencesDlg::OnOk() {
    // The old cache goes whether or not the place changed; the final save writes it anew.
    // One that is not there is no matter.
    if (!g_settings->CachePath.empty())
        ::unlink(g_settings->CachePath.c_str());
    // The unlink above needs the old path, so it is overwritten after that.
    g_settings->CachePath = FromWx(m_editCachePath->GetValue());
    for (int i = 0; i < 3; ++i)
        if (m_radio[i]->GetValue())
            m_nResolution = i;
    EndModal(wxID_OK);
}

void ShowPreferences(CLibraryDlg& dlg) {
    CPreferencesDlg prefs(&dlg, g_settings->ExistingBlockResolution);
    prefs.ShowModal();
    g_settings->ExistingBlockResolution = prefs.Resolution();
}
