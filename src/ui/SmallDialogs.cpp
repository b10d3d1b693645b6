/*
 * Runs two modal dialogs, one editing a block description and one showing and changing the current
 * folder's settings. The description dialog hands its text back in m_strDescription once OK has
 * accepted it. The properties dialog fills its controls once, in the constructor; after that a
 * timer refreshes just the type summary and two buttons, so typing is not overwritten. OK and
 * Reload Blocks both write the fields back through ApplyDirectoryProperties. The folder is looked
 * up in g_pCurrentDirectory at each use, not remembered from the start.
 */
#include "src/ui/SmallDialogs.h"

#include "platform/win/Window.h"
#include "src/drawing/BlockFile.h"
#include "src/library/Directory.h"
#include "src/library/FolderState.h"
#include "src/library/TypeLabels.h"
#include "src/ui/LibraryDlg.h"
#include "src/ui/TabbedList.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

CDirectoryPropertiesDlg* g_pDirPropsDlg = nullptr;

namespace {

enum : int {
    IDC_DESCRIPTION = 1041,
    IDC_PATH = 1042,
    IDC_BROWSE = 1043,
    IDC_CACHE = 1044,
    IDC_TYPES = 1045,
    IDC_RELOAD_BLOCKS = 1047,
    IDC_SHOW_INS_PTS = 1048,
    IDC_LARGE_IMAGES = 1074,
    IDC_SAVE_LSAS = 1080,
    IDC_DESC_EDIT = 1031,
};

constexpr int kPropsTimerMs = 1000;

// Builds a dialog in dialog units of the 8-point font.
struct DuLayout {
    wxWindow* w;
    wxPoint pos(int x, int y) const { return w->ConvertDialogToPixels(wxPoint(x, y)); }
    wxSize size(int cx, int cy) const { return w->ConvertDialogToPixels(wxSize(cx, cy)); }
};

// Dialog units are measured in the dialog's font, so the font has to be set before the size is
// converted. The positions worked out later through DuLayout depend on it too.
void CreateDialog(wxDialog* dialog, wxWindow* parent, const char* caption, int cx, int cy) {
    dialog->SetFont(DialogFont());
    dialog->Create(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize,
                   wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    dialog->SetFont(DialogFont());
    dialog->SetClientSize(dialog->ConvertDialogToPixels(wxSize(cx, cy)));
}

} // namespace

CEditDescriptionDlg::CEditDescriptionDlg(wxWindow* parent, const std::string& description)
    : m_strDescription(description) {
    CreateDialog(this, parent, "Edit Block Description", 205, 41);
    const DuLayout du{this};
    m_edit = new wxTextCtrl(this, IDC_DESC_EDIT, ToWx(description), du.pos(4, 4), du.size(197, 14));
    // This limit counts characters; TransferDataFromWindow checks the bytes.
    m_edit->SetMaxLength(kDescriptionLimit);
    // The field stops taking characters at the limit; say why, as the platform does.
    m_edit->Bind(wxEVT_TEXT_MAXLEN, [this](wxCommandEvent&) { ShowLimitMessage(); });
    auto* ok = new wxButton(this, wxID_OK, "OK", du.pos(94, 23), du.size(50, 14));
    new wxButton(this, wxID_CANCEL, "Cancel", du.pos(151, 23), du.size(50, 14));
    ok->SetDefault();
    SetDefaultItem(ok);
    m_edit->SetFocus();
    m_edit->SelectAll();
    Centre();
}

void CEditDescriptionDlg::ShowLimitMessage() {
    win::MessageBox(nullptr,
                    ("Please enter no more than " + std::to_string(kDescriptionLimit) +
                     " characters.")
                        .c_str(),
                    "Partorium", win::MB_OK | win::MB_ICONEXCLAMATION);
}

// wxWidgets calls this on OK, and false keeps the dialog open. Cancel leaves m_strDescription as
// it was passed in. With two-byte characters 35 fit exactly, while 36 need 72 bytes and are
// refused.
bool CEditDescriptionDlg::TransferDataFromWindow() {
    const std::string text = FromWx(m_edit->GetValue());
    // The header entry has room for 70 bytes: characters that need more than one byte can
    // make 70 characters too long. Cutting would lose text or split a character, so the
    // dialog says so, in bytes, and stays open for the user to shorten it.
    if (text.size() > std::size_t(kDescriptionLimit)) {
        win::MessageBox(nullptr,
                        ("Please enter no more than " + std::to_string(kDescriptionLimit) +
                         " bytes: this description needs " + std::to_string(text.size()) +
                         " (a character outside plain ASCII takes two or more).")
                            .c_str(),
                        "Partorium", win::MB_OK | win::MB_ICONEXCLAMATION);
        m_edit->SetFocus();
        return false;
    }
    m_strDescription = text;
    return true;
}

CDirectoryPropertiesDlg::CDirectoryPropertiesDlg(CLibraryDlg* dlg) : m_pDlg(dlg), m_timer(this) {
    CreateDialog(this, dlg, "Partorium - Directory Properties", 258, 121);
    const DuLayout du{this};
    auto label = [&](const char* text, int x, int y) {
        new wxStaticText(this, wxID_ANY, text, du.pos(x, y), du.size(40, 8),
                         wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    };
    label("Description:", 5, 6);
    m_editDescription = new wxTextCtrl(this, IDC_DESCRIPTION, "", du.pos(50, 6), du.size(145, 14));
    label("Directory:", 5, 25);
    m_editPath = new wxTextCtrl(this, IDC_PATH, "", du.pos(50, 25), du.size(145, 14));
    new wxButton(this, IDC_BROWSE, "Browse", du.pos(200, 25), du.size(50, 14));
    label("Blocks:", 5, 45);
    // A summary to read, not a choice, with the counts in a column at a tab stop.
    m_listTypes = new CTabbedList(this, IDC_TYPES, du.pos(50, 45), du.size(75, 71));
    // Check boxes take the toolkit's height: 10 dialog units are less than its minimum.
    auto checkSize = [&](int cx) { return wxSize(du.size(cx, 0).x, -1); };
    m_chkCache =
        new wxCheckBox(this, IDC_CACHE, "Cache", du.pos(134, 45), checkSize(61), wxCHK_3STATE);
    // Display only: ApplyDirectoryProperties reads back the state set below.
    m_chkCache->Disable();
    m_chkShowInsPts =
        new wxCheckBox(this, IDC_SHOW_INS_PTS, "Show Ins. Pts.", du.pos(134, 55), checkSize(61));
    m_chkLargeImages =
        new wxCheckBox(this, IDC_LARGE_IMAGES, "Use Large Images", du.pos(134, 65), checkSize(73));
    m_btnSaveLsas =
        new wxButton(this, IDC_SAVE_LSAS, "Save LSAs", du.pos(134, 84), du.size(50, 14));
    m_btnSaveLsas->Disable();
    m_btnReload =
        new wxButton(this, IDC_RELOAD_BLOCKS, "Reload Blocks", du.pos(134, 102), du.size(50, 14));
    auto* ok = new wxButton(this, wxID_OK, "OK", du.pos(203, 84), du.size(50, 14));
    new wxButton(this, wxID_CANCEL, "Cancel", du.pos(203, 102), du.size(50, 14));
    ok->SetDefault();
    SetDefaultItem(ok);
    Centre();

    // Button events travel up from the controls to the dialog, so one handler serves them all.
    Bind(wxEVT_BUTTON, &CDirectoryPropertiesDlg::OnButton, this);
    Bind(wxEVT_TIMER, &CDirectoryPropertiesDlg::OnTimer, this);
    m_chkLargeImages->Bind(wxEVT_CHECKBOX, &CDirectoryPropertiesDlg::OnLargeImages, this);

    g_pDirPropsDlg = this;
    if (Directory* d = g_pCurrentDirectory) {
        // ChangeValue, unlike SetValue, sends no text event.
        m_editDescription->ChangeValue(ToWx(d->m_strDescription));
        m_editPath->ChangeValue(ToWx(d->m_strPath));
        m_chkCache->Set3StateValue(d->m_bCache ? wxCHK_CHECKED : wxCHK_UNCHECKED);
        m_chkShowInsPts->SetValue(d->m_bShowInsPts != 0);
        m_chkLargeImages->SetValue(d->m_bLargeImages != 0);
        FillTypeSummary();
        // The same rule as in OnTimer: reloading needs a scanned folder, saving needs pending
        // descriptions as well.
        if (!d->m_bScanned)
            m_btnReload->Disable();
        else if (d->m_bDescPending)
            m_btnSaveLsas->Enable();
    }
    m_timer.Start(kPropsTimerMs);
}

CDirectoryPropertiesDlg::~CDirectoryPropertiesDlg() {
    m_timer.Stop();
    // Cleared only if it still points here, so a dialog registered later keeps its entry.
    if (g_pDirPropsDlg == this)
        g_pDirPropsDlg = nullptr;
}

// Appends to the list without clearing it, so a caller that refreshes must call Clear first. A
// type outside the label table counts in the total alone: three blocks of type 0 and one of type
// -1 give a line with 3 and a total of 4.
void CDirectoryPropertiesDlg::FillTypeSummary() {
    Directory* d = g_pCurrentDirectory;
    if (!d)
        return;
    int counts[kTypeLabelCount] = {};
    int nTotal = 0;
    for (const auto& pBlock : d->m_blocks) {
        const int nType = pBlock->m_nType;
        if (nType >= 0 && nType < kTypeLabelCount)
            ++counts[nType];
        ++nTotal;
    }
    for (int nType = 0; nType < kTypeLabelCount; ++nType)
        if (counts[nType] > 0)
            m_listTypes->Append(wxString::Format("%s\t%d", g_szTypeLabels[nType], counts[nType]));
    m_listTypes->Append("--------------------");
    m_listTypes->Append(wxString::Format("Total\t%d", nTotal));
    // The pane shows "0 D" for an empty, a missing and an unreadable folder alike: say which.
    if (nTotal == 0)
        AppendWrapped(FolderProblemText(d->m_strPath));
}

// Fills lines greedily. If "No such" fits but "No such folder" does not, "No such" is appended and
// "folder" starts the next line. A single word wider than the list still gets a line to itself,
// and empty text adds nothing.
void CDirectoryPropertiesDlg::AppendWrapped(const std::string& text) {
    // Lines as wide as the list shows, broken between words.
    const int nWidth = m_listTypes->GetClientSize().x - m_listTypes->FromDIP(6);
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(at, end - at);
        // After the last word this passes the end of the text, which stops the loop.
        at = end + 1;
        const std::string longer = line.empty() ? word : line + " " + word;
        if (!line.empty() && m_listTypes->GetTextExtent(ToWx(longer)).x > nWidth) {
            m_listTypes->Append(ToWx(line));
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.empty())
        m_listTypes->Append(ToWx(line));
}

// The result tells the Reload Blocks button whether a changed path has already caused a reload.
bool CDirectoryPropertiesDlg::ApplyDirectoryProperties() {
    Directory* d = g_pCurrentDirectory;
    if (!d)
        return false;
    d->m_bLargeImages = m_chkLargeImages->GetValue();
    d->m_bShowInsPts = m_chkShowInsPts->GetValue();
    d->m_bCache = m_chkCache->Get3StateValue() != wxCHK_UNCHECKED;
    d->m_strDescription = FromWx(m_editDescription->GetValue());
    const std::string path = FromWx(m_editPath->GetValue());
    bool bReloaded = false;
    // Compared as plain text, so a change of case alone also reloads. The new path is stored
    // before Reload is given the folder.
    if (path != d->m_strPath) {
        d->m_strPath = path;
        m_pDlg->Directories().Reload(d);
        bReloaded = true;
    }
    // Looked up again after the reload, so the row relabelled is that of the folder current now. A
    // negative m_nItem means there is no row to change.
    if (Directory* shown = g_pCurrentDirectory; shown && shown->m_nItem >= 0)
        m_pDlg->DirectoryList()->SetItemText(shown->m_nItem, ToWx(shown->m_strDescription));
    return bReloaded;
}

// Leaves the text fields and check boxes alone, as they may hold edits not yet applied.
void CDirectoryPropertiesDlg::OnTimer(wxTimerEvent&) {
    Directory* d = g_pCurrentDirectory;
    if (!d)
        return;
    // Also brings the button back after OnButton disabled it, once the folder counts as scanned.
    m_btnReload->Enable(d->m_bScanned != 0);
    m_btnSaveLsas->Enable(d->m_bScanned && d->m_bDescPending);
    m_listTypes->Clear();
    FillTypeSummary();
}

// Reached by the user's click only: SetValue in the constructor sends no check box event.
void CDirectoryPropertiesDlg::OnLargeImages(wxCommandEvent&) {
    // Large icons need the large pictures: leave that view at once, confirmed or not.
    if (!m_chkLargeImages->GetValue() && m_pDlg->Blocks().GetView() == 0)
        m_pDlg->Blocks().SetView(3);
}

void CDirectoryPropertiesDlg::OnButton(wxCommandEvent& event) {
    switch (event.GetId()) {
    case IDC_BROWSE: {
        std::string chosen;
        std::string start = FromWx(m_editPath->GetValue());
        // Only the chooser's starting path is cut, to 260 bytes; the field keeps its full text.
        if (start.size() > 260)
            start.resize(260);
        // The choice just fills the field. It takes effect with OK or Reload Blocks, and Cancel
        // drops it.
        if (g_pfnChooseFolder && g_pfnChooseFolder(this, start, chosen))
            m_editPath->ChangeValue(ToWx(chosen));
        break;
    }
    case IDC_SAVE_LSAS:
        if (Directory* d = g_pCurrentDirectory; d && SavePendingDescriptions(*d) > 0)
            m_pDlg->Message("Could not write to file.\nDescription not saved.", win::MB_OK);
        // Disabled whether or not saving worked; the next timer tick enables it again if
        // descriptions are still pending.
        m_btnSaveLsas->Disable();
        break;
    case IDC_RELOAD_BLOCKS:
        m_btnReload->Disable();
        // Reloads here only when applying the fields did not, so a changed path is not loaded
        // twice.
        if (!ApplyDirectoryProperties())
            m_pDlg->Directories().Reload(g_pCurrentDirectory);
        break;
    case wxID_OK:
        ApplyDirectoryProperties();
        m_timer.Stop();
        EndModal(wxID_OK);
        break;
    // Drops what is in the fields, but settings applied earlier by Reload Blocks and a view change
    // made by OnLargeImages stay.
    case wxID_CANCEL:
        m_timer.Stop();
        EndModal(wxID_CANCEL);
        break;
    default:
        event.Skip();
    }
}
