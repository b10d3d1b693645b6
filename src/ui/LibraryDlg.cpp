// The browser dialog as a whole: its controls, the opening, the option state it keeps in the
// current Directory, the action buttons and the closing sequence.
#include "src/ui/LibraryDlg.h"

#include "platform/cad/aced.h"
#include "platform/cad/ads.h"
#include "platform/win/Module.h"
#include "platform/win/Numbers.h"
#include "platform/win/Path.h"
#include "platform/win/UiThread.h"
#include "platform/wxtext/WxText.h"
#include "src/drawing/BlockFile.h"
#include "src/drawing/Thumbnails.h"
#include "src/host/HostGlobals.h"
#include "src/insert/Insert.h"
#include "src/library/Block.h"
#include "src/library/Directory.h"
#include "src/library/TypeLabels.h"
#include "src/loader/Loader.h"
#include "src/schemes/Schemes.h"
#include "src/settings/Settings.h"
#include "src/ui/Browser.h"
#include "src/ui/PendingFeatures.h"
#include "src/ui/PrintDialogs.h"
#include "src/ui/BlockToolTips.h"
#include "src/ui/GrownLayout.h"
#include "src/ui/Help.h"
#include "src/ui/Preferences.h"
#include "src/ui/QuickPic.h"
#include "src/ui/SmallDialogs.h"
#include "src/ui/ViewButton.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dirdlg.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/stattext.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

std::atomic<bool> g_bCloseArmed{false};

namespace {

// Room around a label in a report column (the list's own cell padding on both sides).
constexpr int kRelColumnMargin = 14;

// The one open browser (UI thread; the closing thread reads it after the UI thread set it).
CLibraryDlg* s_pOpenDlg = nullptr;

bool ChooseFolderWithDialog(wxWindow* owner, const std::string& start, std::string& chosen) {
    wxDirDialog dialog(owner, "Select Directory", ToWx(start),
                       wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    chosen = FromWx(dialog.GetPath());
    // No trailing separator but for the root.
    while (chosen.size() > 1 && chosen.back() == '/')
        chosen.pop_back();
    return true;
}

int InsertFromDialog(Block& block) {
    return InsertBlock(block, true);
}

} // namespace

ChooseFolderFn g_pfnChooseFolder = &ChooseFolderWithDialog;

wxString ToWx(const std::string& text) {
    return wxtext::FromBytes(text);
}

std::string FromWx(const wxString& text) {
    return wxtext::ToBytes(text);
}

wxFont DialogFont() {
    return wxFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS).FaceName("DejaVu Sans"));
}

std::string FormatRotation(double dRotation) {
    // "%f" in no locale: it is read back with a point.
    return win::FormatFixed(dRotation, 6);
}

void ParseRotation(const std::string& text, bool& bPrompt, double& dRotation) {
    bPrompt = win::EqualsNoCase(text, "Prompt");
    if (bPrompt)
        return;
    // Read as the leading decimal number, in no locale; anything else is angle 0.
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    if (p < end && *p == '+')
        ++p;
    double d = 0.0;
    const auto result = std::from_chars(p, end, d, std::chars_format::general);
    dRotation = (result.ec == std::errc() && std::isfinite(d)) ? d : 0.0;
}

CLibraryDlg* CLibraryDlg::GetOpen() {
    return s_pOpenDlg;
}

CLibraryDlg::CLibraryDlg(wxWindow* parent) {
    // The font decides the dialog units, so it is set before anything is placed.
    SetFont(DialogFont());
    Create(parent, wxID_ANY, "Partorium 3.17", wxDefaultPosition, wxDefaultSize,
           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    SetFont(DialogFont());
    CreateControls();
    SetClientSize(m_defaultClientSize);
    // The block pane first: the others reach the block pane as they are made.
    m_pBlocks = std::make_unique<CBlockPane>(*this, m_listBlocks, m_listPlaceholder,
                                             m_listDirectories, m_btnView);
    m_pDirectories = std::make_unique<CDirectoryPane>(*this, m_listDirectories);
    m_pQuickFind = std::make_unique<CQuickFind>(*this, m_editQuickFind);
    Centre();

    Bind(wxEVT_SIZE, &CLibraryDlg::OnSize, this);
    Bind(wxEVT_ICONIZE, &CLibraryDlg::OnIconize, this);
    Bind(wxEVT_CHAR_HOOK, &CLibraryDlg::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &CLibraryDlg::OnClose, this);
    Bind(wxEVT_BUTTON, &CLibraryDlg::OnButton, this);
    Bind(wxEVT_MENU, &CLibraryDlg::OnMenu, this);
    BindQuickPic(*this);
    AttachBlockToolTips(m_listBlocks);
    m_listBlocks->GetItemsWindow()->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        event.Skip();
        // Alt and a click: the enlarged preview of the selected block, once the click is done.
        if (event.AltDown())
            CallAfter([this] {
                m_pBlocks->ShowEnlargedPreview();
            });
    });
}

CBlockListCtrl* CLibraryDlg::BlockList() const {
    return m_listBlocks;
}

CDirectoryListCtrl* CLibraryDlg::DirectoryList() const {
    return m_listDirectories;
}

CBrowserPanes& CLibraryDlg::Panes() {
    return m_pBlocks->Panes();
}

CLibraryDlg::~CLibraryDlg() {
    for (std::thread* t : {&m_closeRequest})
        if (t->joinable())
            t->join();
    if (s_pOpenDlg == this) {
        // A dialog torn down without its closing sequence (never opened, or the host ended).
        SetLoaderClosingHook(nullptr);
        g_bDialogOpen = false;
        SetLibraryPanes(nullptr);
        s_pOpenDlg = nullptr;
    }
    if (m_hWnd)
        win::UnregisterWindow(m_hWnd);
    m_pQuickFind.reset();
    m_pDirectories.reset();
    m_pBlocks.reset();
}

void CLibraryDlg::CreateControls() {
    // Each window is made where its dialog-unit rectangle puts it and remembered with it:
    // the layout grows the rows and columns from there (LayOutControls).
    auto at = [this](auto* pWindow, int x, int y, int w, int h) {
        m_unitRects.push_back({pWindow, wxRect(x, y, w, h)});
        pWindow->SetSize(wxRect(ConvertDialogToPixels(wxPoint(x, y)),
                                ConvertDialogToPixels(wxSize(w, h))));
        return pWindow;
    };
    auto button = [&](int nId, const char* text, int x, int y, int w, int h) {
        return at(new wxButton(this, nId, text), x, y, w, h);
    };
    auto label = [&](const char* text, int x, int y, int w, int h, long align) {
        return at(new wxStaticText(this, wxID_ANY, text, wxDefaultPosition, wxDefaultSize,
                                   align | wxST_NO_AUTORESIZE),
                  x, y, w, h);
    };
    // Drop-down lists: the resource's height is that of the open list; closed, they stand in
    // the row of the controls beside them (14 units on the top row, 15 below).
    auto combo = [&](int nId, int nItems, const wxString* items, long style, int x, int y, int w,
                     int h) {
        return at(new wxComboBox(this, nId, "", wxDefaultPosition, wxDefaultSize, nItems, items,
                                 style | wxCB_SORT),
                  x, y, w, h);
    };

    // Created in the resource's tab order: wx moves the focus in creation order.
    m_listBlocks = at(new CBlockListCtrl(this, IDC_BLOCKS, wxDefaultPosition, wxDefaultSize), 105,
                      45, 413, 298);
    m_btnInsert = button(IDC_INSERT, "Insert", 365, 5, 50, 14);
    m_btnOpen = button(IDC_OPEN, "Open", 420, 5, 45, 14);
    m_btnXref = button(IDC_XREF, "Xref", 470, 5, 48, 14);
    m_btnAmCatalog = button(IDC_AMCATALOG, "AmCatalog", 495, 5, 23, 14);
    m_btnAmCatalog->Hide();
    m_chkExplode = at(new wxCheckBox(this, IDC_EXPLODE, "Explode"), 365, 25, 50, 15);
    // A multi-line check box: the caption wraps at its blank rather than being cut.
    m_chkMultiple = at(new wxCheckBox(this, IDC_MULTIPLE, "Multiple\nInsert"), 420, 25, 45, 15);
    m_chkRepeat = at(new wxCheckBox(this, IDC_REPEAT, "Repeat"), 470, 25, 48, 15);
    const wxString scales[] = {"1:1", "Drawing", "Prompt"};
    m_cbScale = combo(IDC_SCALE, 3, scales, wxCB_READONLY, 315, 5, 45, 14);
    const wxString rotations[] = {"0", "90", "180", "270", "Prompt"};
    m_cbRotation = combo(IDC_ROTATION, 5, rotations, wxCB_DROPDOWN, 315, 25, 45, 15);
    m_editQuickFind =
        at(new CQuickFindEdit(this, IDC_QUICK_FIND, wxDefaultPosition, wxDefaultSize), 175, 5,
           105, 14);
    button(IDC_PRINT, "Print", 175, 25, 50, 15);
    m_btnEditDesc = button(IDC_EDIT_DESC, "Edit Descrip.", 230, 25, 50, 15);
    m_cbScheme = combo(IDC_SCHEME, 0, nullptr, wxCB_READONLY, 55, 5, 77, 14);
    button(IDC_SCHEMES, "Schemes", 55, 25, 45, 15);
    m_btnView = at(new CViewButton(this, IDC_VIEW, wxDefaultPosition, wxDefaultSize), 105, 24, 27,
                   16);
    button(IDC_HELP, "Help", 137, 25, 33, 15);
    button(IDC_PREFERENCES, "Preferences", 2, 5, 48, 14);
    button(IDC_CLOSE, "Close", 2, 25, 48, 15);
    m_listDirectories =
        at(new CDirectoryListCtrl(this, IDC_DIRECTORIES, wxDefaultPosition, wxDefaultSize), 2, 45,
           98, 170);
    button(IDC_DIR_ADD, "Add", 2, 220, 48, 14);
    button(IDC_DIR_DELETE, "Delete", 55, 220, 45, 14);
    button(IDC_DIR_UP, "Move Up", 2, 240, 48, 14);
    button(IDC_DIR_DOWN, "Move Down", 55, 240, 45, 14);
    m_listPlaceholder = at(new wxListCtrl(this, IDC_PLACEHOLDER, wxDefaultPosition, wxDefaultSize,
                                          wxLC_ICON | wxBORDER_SUNKEN),
                           105, 45, 413, 298);
    m_listPlaceholder->Hide();

    m_labelQuickFind = label("Quick Find:", 132, 5, 38, 12, wxALIGN_RIGHT);
    m_labelScale = label("Scale:", 280, 5, 30, 20, wxALIGN_RIGHT);
    m_labelRotation = label("Rotation:", 280, 25, 30, 15, wxALIGN_RIGHT);
    m_stItemPropsLabel = label("Item Properties", 2, 260, 98, 8, wxALIGN_CENTRE_HORIZONTAL);
    // The toolkit draws no border around a static text: the sunken frame is a panel's.
    m_pItemPropsFrame = at(new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                       wxBORDER_SUNKEN),
                           2, 270, 98, 73);
    m_stItemProps = new wxStaticText(m_pItemPropsFrame, IDC_ITEM_PROPS, "No Block Selected",
                                     wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE);
    LayOutControls();

    m_btnInsert->SetDefault();
    SetDefaultItem(m_btnInsert);
}

void CLibraryDlg::LayOutControls() {
    CGrownLayout layout(*this);
    for (const auto& [pWindow, du] : m_unitRects) {
        wxSize need(0, 0);
        // An angle as the dialog writes it ("%f") shows whole, not only the items' texts.
        if (pWindow == m_cbRotation)
            need.x = m_cbRotation->GetSizeFromTextSize(m_cbRotation->GetTextExtent("270.000000").x).x;
        // The panes take the room their rectangles give; with the catalog command, the
        // catalog button shares the four buttons' room (below).
        const bool bFixed = pWindow == m_listBlocks || pWindow == m_listPlaceholder ||
                            pWindow == m_listDirectories || pWindow == m_pItemPropsFrame ||
                            pWindow == m_btnAmCatalog;
        layout.Add(pWindow, du, need, !bFixed);
    }
    if (m_bCatalog) {
        // Four equal buttons between Insert's left edge and Xref's right one, half the
        // Insert-Open gap apart (LayoutCatalogButtons): room for the widest caption four times.
        int nWidest = 0;
        for (wxButton* pButton : {m_btnInsert, m_btnOpen, m_btnXref, m_btnAmCatalog})
            nWidest = std::max(nWidest, pButton->GetBestSize().x);
        const int nGap = ConvertDialogToPixels(wxSize(420 - 415, 0)).x / 2 + 1;
        layout.Add(nullptr, wxRect(365, 5, 518 - 365, 14), wxSize(4 * nWidest + 3 * nGap, 0));
    }
    m_defaultClientSize = layout.Apply(wxSize(520, 345));
    // A label stands level with the control it names.
    for (auto [pLabel, pNamed] : {std::pair<wxWindow*, wxWindow*>{m_labelQuickFind, m_editQuickFind},
                                  {m_labelScale, m_cbScale},
                                  {m_labelRotation, m_cbRotation}}) {
        wxRect rect = pLabel->GetRect();
        const wxRect named = pNamed->GetRect();
        rect.height = std::min(rect.height, pLabel->GetBestSize().y);
        rect.y = named.y + (named.height - rect.height) / 2;
        pLabel->SetSize(rect);
    }
    const wxSize inner = m_pItemPropsFrame->GetClientSize();
    m_stItemProps->SetSize(2, 1, inner.x - 4, inner.y - 2);
    if (m_bCatalog)
        LayoutCatalogButtons();
}

void CLibraryDlg::RefitControls() {
    const wxSize current = GetClientSize();
    LayOutControls();
    RecordLayout();
    SetMinClientSize(m_defaultClientSize);
    const wxSize wanted(std::max(current.x, m_defaultClientSize.x),
                        std::max(current.y, m_defaultClientSize.y));
    if (wanted != current)
        SetClientSize(wanted);
    LayOut();
}

int CLibraryDlg::DoModal(wxWindow* parent) {
    if (s_pOpenDlg)
        return wxID_CANCEL; // one browser at a time
    auto* dlg = new CLibraryDlg(parent);
    dlg->OnInit();
    dlg->ShowModal();
    PendingAction action = dlg->m_pfnPendingAction;
    Block* pBlock = dlg->m_pPendingBlock;
    // Deleting the dialog destroys its window now; the action then runs without it, with
    // g_pCurrentDirectory still the block's folder.
    delete dlg;
    if (action && pBlock)
        action(*pBlock);
    return wxID_CANCEL;
}

void CLibraryDlg::OnInit() {
    g_bCloseArmed = true;

    resbuf rb{};
    if (ads_getvar("acadver", &rb) == RTNORM && rb.restype == RTSTR && rb.resval.rstring) {
        m_nHostType = HostFormatFromAcadver(rb.resval.rstring, m_nHostType);
    }
    if (rb.restype == RTSTR)
        std::free(rb.resval.rstring);

    m_listDirectories->InsertColumn(kColLibrary, "Library", wxLIST_FORMAT_LEFT, 80);
    m_listDirectories->InsertColumn(kColCount, "Count", wxLIST_FORMAT_RIGHT, 40);
    m_listDirectories->InsertColumn(kColStatus, "Status", wxLIST_FORMAT_RIGHT, 20);
    static constexpr struct {
        const char* title;
        int width;
    } kBlockColumns[] = {{"Block", 140}, {"Rel", 45},      {"Description", 140},
                         {"Size", 60},   {"Created", 105}, {"Modified", 105}};
    for (int i = 0; i < 6; ++i)
        m_listBlocks->InsertColumn(i, kBlockColumns[i].title, wxLIST_FORMAT_LEFT,
                                   kBlockColumns[i].width);

    if (g_evAppReady.IsConstructed())
        g_evAppReady->Lock(win::INFINITE);
    s_pOpenDlg = this;
    m_hWnd = win::RegisterWindow(win::WindowHandlers{{}, {}, {}, static_cast<wxWindow*>(this)});
    SetLibraryPanes(&m_pBlocks->Panes());

    AcColorSettings colours{};
    if (acedGetCurrentColors(&colours))
        SetPreviewColors(colours.dwGfxModelBkColor & 0x00FFFFFF);

    for (int i = 0; i < 6; ++i)
        m_listBlocks->SetColumnWidth(i, g_settings->BlockColumnWidths[i] & 0xFFFF);
    // The release labels ("R2018", "Unknwn") are wider than the default width was made for
    // in this toolkit's font: the column is widened until every label fits, never narrowed.
    int nRelWidth = 0;
    for (const char* label : g_szTypeLabels)
        nRelWidth = std::max(nRelWidth, m_listBlocks->GetTextExtent(label).x);
    nRelWidth += kRelColumnMargin;
    if (m_listBlocks->GetColumnWidth(kColRel) < nRelWidth)
        m_listBlocks->SetColumnWidth(kColRel, nRelWidth);
    for (int i = 0; i < 3; ++i)
        m_listDirectories->SetColumnWidth(i, g_settings->DirectoryColumnWidths[i] & 0xFFFF);
    // Widths never set by the user are the resource's, made for another font: they are
    // widened until a whole date and time, the usual part names and the headers fit.
    auto fit = [](auto* list, int nColumn, int32_t nStored, int32_t nDefault,
                  std::initializer_list<wxString> texts) {
        if (nStored != nDefault)
            return;
        int nWidth = 0;
        for (const wxString& text : texts)
            nWidth = std::max(nWidth, list->GetTextExtent(text).x);
        nWidth += kRelColumnMargin;
        if (list->GetColumnWidth(nColumn) < nWidth)
            list->SetColumnWidth(nColumn, nWidth);
    };
    // Two-digit fields at their widest, in the user's own date and time format.
    const wxString wideTime = wxtext::FromBytes(FormatBlockTime(win::Time32(1230768000 - 1)));
    const int32_t* blocks = g_settings->BlockColumnWidths;
    const int32_t* dirs = g_settings->DirectoryColumnWidths;
    fit(m_listBlocks, kColBlock, blocks[kColBlock], kDefaultBlockColumnWidths[kColBlock],
        {"window-casement-double", "acs-sample-door-90"});
    fit(m_listBlocks, kColCreated, blocks[kColCreated], kDefaultBlockColumnWidths[kColCreated],
        {wideTime, "Created"});
    fit(m_listBlocks, kColModified, blocks[kColModified],
        kDefaultBlockColumnWidths[kColModified], {wideTime, "Modified"});
    fit(m_listDirectories, kColLibrary, dirs[kColLibrary], kDefaultDirectoryColumnWidths[kColLibrary],
        {"New Directory", "Library"});
    fit(m_listDirectories, kColCount, dirs[kColCount], kDefaultDirectoryColumnWidths[kColCount],
        {"Count", "00000"});
    fit(m_listDirectories, kColStatus, dirs[kColStatus], kDefaultDirectoryColumnWidths[kColStatus],
        {"Status"});
    // The folder names give way to the other two where the pane is too narrow for all three
    // (never below the resource's width).
    const int nRoom = m_listDirectories->GetClientSize().x - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X);
    const int nOthers = m_listDirectories->GetColumnWidth(kColCount) +
                        m_listDirectories->GetColumnWidth(kColStatus);
    if (dirs[kColLibrary] == kDefaultDirectoryColumnWidths[kColLibrary] &&
        m_listDirectories->GetColumnWidth(kColLibrary) + nOthers > nRoom)
        m_listDirectories->SetColumnWidth(
            kColLibrary, std::max(int(kDefaultDirectoryColumnWidths[kColLibrary]), nRoom - nOthers));

    m_bCatalog = acedCmdLookup("AMCATALOG", 1);
    if (m_bCatalog) {
        LayOutControls();
        SetClientSize(m_defaultClientSize);
        Centre();
    }

    SetLoaderClosingHook(&CLibraryDlg::ClosingHook);
    StartLoader();
    g_bDialogOpen = true;
    // The folders loaded with the module are shown; only an empty list is read again.
    if (!LoadSettings())
        FillPanes();
    m_pfnPendingAction = nullptr;

    RecordLayout();
    SetMinClientSize(m_defaultClientSize);
    // The size the user left it at, within the screen.
    const ProgramSettings& s = *g_settings;
    if (s.DialogWidth > 0 && s.DialogHeight > 0) {
        const wxRect screen = wxDisplay(wxDisplay::GetFromWindow(this) == wxNOT_FOUND
                                            ? 0u
                                            : unsigned(wxDisplay::GetFromWindow(this)))
                                  .GetClientArea();
        const wxSize wanted(std::clamp(int(s.DialogWidth), m_defaultClientSize.x,
                                       std::max(m_defaultClientSize.x, screen.width)),
                            std::clamp(int(s.DialogHeight), m_defaultClientSize.y,
                                       std::max(m_defaultClientSize.y, screen.height)));
        SetClientSize(wanted);
        Centre();
    }
    // Once the window is up: the toolkit gives a window that is not shown no focus.
    m_bOpeningFocus = true;
    // Some of the toolkit's sizes are known only once the window is up (an entry's margins):
    // the controls are laid out again with them as it is shown, before its first paint (laid
    // out after it, the whole dialog was painted twice in a row). Not again afterwards when
    // that was done: asking the labels for their sizes alone has the toolkit lay out and
    // paint the whole dialog once more.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown() && !m_bRefitAtShow) {
            m_bRefitAtShow = true;
            RefitControls();
        }
    });
    CallAfter([this] {
        if (!m_bRefitAtShow)
            RefitControls();
        SetDefaultFocus();
    });
}

void CLibraryDlg::SetDefaultFocus() {
    if (m_pBlocks->SelectedBlock())
        m_listBlocks->SetFocus();
    else
        m_btnInsert->SetFocus();
}

void CLibraryDlg::OnBlockViewRestored() {
    if (!m_bOpeningFocus || !IsShown())
        return;
    m_bOpeningFocus = false;
    if (FindFocus() == m_btnInsert)
        SetDefaultFocus();
}

void CLibraryDlg::RecordLayout() {
    m_placed.clear();
    auto place = [this](wxWindow* pWindow, Anchor anchor) {
        if (pWindow)
            m_placed.push_back({pWindow, anchor, pWindow->GetRect()});
    };
    place(m_listBlocks, Anchor::Grow);
    place(m_listPlaceholder, Anchor::Grow);
    place(m_listDirectories, Anchor::GrowHeight);
    for (int nId : {IDC_DIR_ADD, IDC_DIR_DELETE, IDC_DIR_UP, IDC_DIR_DOWN})
        place(FindWindow(nId), Anchor::MoveDown);
    place(m_stItemPropsLabel, Anchor::MoveDown);
    place(m_pItemPropsFrame, Anchor::MoveDown);
}

void CLibraryDlg::LayOut() {
    const wxSize client = GetClientSize();
    const int dx = std::max(0, client.x - m_defaultClientSize.x);
    const int dy = std::max(0, client.y - m_defaultClientSize.y);
    for (const Placed& placed : m_placed) {
        wxRect rect = placed.rect;
        switch (placed.anchor) {
        case Anchor::Grow:
            rect.width += dx;
            rect.height += dy;
            break;
        case Anchor::GrowHeight:
            rect.height += dy;
            break;
        case Anchor::MoveDown:
            rect.y += dy;
            break;
        }
        if (placed.pWindow->GetRect() != rect)
            placed.pWindow->SetSize(rect);
    }
}

void CLibraryDlg::OnSize(wxSizeEvent& event) {
    event.Skip();
    if (!m_placed.empty())
        LayOut();
}

void CLibraryDlg::OnIconize(wxIconizeEvent& event) {
    // A modal browser minimized would take the host's window with it and leave nothing to
    // click: window managers that still offer it get the window straight back.
    if (event.IsIconized())
        CallAfter([this] {
            Iconize(false);
            Raise();
        });
}

void CLibraryDlg::LayoutCatalogButtons() {
    wxRect i = m_btnInsert->GetRect(), o = m_btnOpen->GetRect(), x = m_btnXref->GetRect(),
           a = m_btnAmCatalog->GetRect();
    // Edges as inclusive-exclusive pixel positions, as window rectangles give them.
    const int iLeft = i.x, iRight = i.x + i.width, oLeft = o.x, aRight = a.x + a.width;
    const int gap = (oLeft - iRight) / 2;
    const int w = (aRight - 3 * gap - iLeft) / 4;
    i.width = w;
    o.x = iLeft + w + gap;
    o.width = w;
    x.x = o.x + w + gap;
    x.width = w;
    a.x = x.x + w + gap;
    a.width = aRight - a.x;
    for (auto [button, rect] :
         {std::pair{m_btnInsert, i}, {m_btnOpen, o}, {m_btnXref, x}, {m_btnAmCatalog, a}}) {
        button->SetSize(rect);
        button->Refresh();
    }
    m_btnAmCatalog->Show();
}

void CLibraryDlg::FillPanes() {
    m_cbScheme->Clear();
    m_cbScheme->Append("<None>");
    for (const auto& entry : *g_schemes)
        m_cbScheme->Append(ToWx(entry.first));
    m_pDirectories->Fill();
}

void CLibraryDlg::SaveDialogState() {
    Directory* d = g_pCurrentDirectory;
    if (!d || !GetHandle())
        return;
    d->m_strScheme = FromWx(m_cbScheme->GetValue());
    d->m_bExplode = m_chkExplode->GetValue();
    d->m_bMultiple = m_chkMultiple->GetValue();
    d->m_bRepeat = m_chkRepeat->GetValue();
    if (m_cbScale->GetSelection() != wxNOT_FOUND)
        d->m_nScaleMode = m_cbScale->GetSelection();
    bool bPrompt = false;
    double dRotation = d->m_dRotation;
    ParseRotation(FromWx(m_cbRotation->GetValue()), bPrompt, dRotation);
    d->m_bPromptRotation = bPrompt;
    if (!bPrompt)
        d->m_dRotation = dRotation;
    // The control knows its top row only in the report view.
    if (m_listBlocks->InReportView())
        d->m_nTopIndex = int(m_listBlocks->GetItemCount() > 0 ? m_listBlocks->GetTopItem() : 0);
    d->m_nSelected = int(m_listBlocks->GetSelectedRow());
    d->m_nView = m_pBlocks->GetView();
}

void CLibraryDlg::RestoreDialogState() {
    Directory* d = g_pCurrentDirectory;
    if (!d)
        return;
    m_chkExplode->SetValue(d->m_bExplode != 0);
    m_chkMultiple->SetValue(d->m_bMultiple != 0);
    m_chkRepeat->SetValue(d->m_bRepeat != 0);
    if (d->m_nScaleMode >= 0 && d->m_nScaleMode <= 2)
        m_cbScale->SetSelection(d->m_nScaleMode);
    m_cbRotation->ChangeValue(d->m_bPromptRotation ? wxString("Prompt")
                                                   : ToWx(FormatRotation(d->m_dRotation)));
    int nFound = wxNOT_FOUND;
    const std::string wanted = win::ToLowerAscii(d->m_strScheme);
    for (unsigned i = 0; i < m_cbScheme->GetCount() && nFound == wxNOT_FOUND; ++i)
        if (win::ToLowerAscii(FromWx(m_cbScheme->GetString(i))).compare(0, wanted.size(), wanted) ==
            0)
            nFound = int(i);
    if (nFound == wxNOT_FOUND) {
        nFound = m_cbScheme->FindString("<None>", true);
        d->m_strScheme = "<None>";
    }
    if (nFound != wxNOT_FOUND)
        m_cbScheme->SetSelection(nFound);
}

bool CLibraryDlg::CanRun(int nId) const {
    switch (nId) {
    case IDC_INSERT:
        return m_btnInsert->IsEnabled();
    case IDC_XREF:
        return m_btnXref->IsEnabled();
    case IDC_OPEN:
        return m_btnOpen->IsEnabled();
    case IDC_AMCATALOG:
        return m_btnAmCatalog->IsShown();
    case IDC_EDIT_DESC:
        return m_btnEditDesc->IsEnabled();
    default:
        return false;
    }
}

void CLibraryDlg::ShowBlockProperties(const Block& block) {
    const bool bNewer = block.m_nType > m_nHostType;
    m_btnInsert->Enable(!bNewer);
    m_btnXref->Enable(!bNewer);
    m_btnOpen->Enable(!bNewer);
    // Only the formats with a preview header carry a description.
    m_btnEditDesc->Enable(block.m_nType >= kFirstPreviewFormat);
    SetItemPropertiesText(BlockPropertiesText(block));
}

void CLibraryDlg::SetItemPropertiesText(const std::string& text) {
    m_stItemProps->SetLabelText(ToWx(text));
}

bool CLibraryDlg::RunMenuChoice(int nId) {
    return m_pBlocks->RunMenuChoice(nId) || m_pDirectories->RunMenuChoice(nId);
}

void CLibraryDlg::RunAction(PendingAction action) {
    Block* pBlock = m_pBlocks->SelectedBlock();
    if (!pBlock)
        return;
    m_pPendingBlock = pBlock;
    m_pfnPendingAction = action;
    SaveDialogState();
    BeginClose();
}

void CLibraryDlg::BeginClose() {
    if (!g_bCloseArmed.load())
        return; // already closing
    if (m_closeRequest.joinable())
        m_closeRequest.join();
    // The interface thread goes straight back to its loop: the stop and the rest of the
    // closing run on threads that wait for the loader, and reach the controls through it.
    m_closeRequest = std::thread([] {
        if (!g_bCloseArmed.exchange(false))
            return;
        RequestLoaderStop();
    });
}

void CLibraryDlg::ClosingHook() {
    CLibraryDlg* dlg = s_pOpenDlg;
    if (!dlg)
        return;
    // The save runs on the interface thread too: there nothing else changes the folders
    // while it writes them (a deletion finishing, a click before the window goes).
    // With the interface loop gone there is no window left to close, nor a thread on which
    // the folders could be saved safely: the close gives up.
    // The disk's part of the save (writing the file, syncing it) is left to this thread, so
    // that the window does not freeze while a large library's settings are written.
    StagedSettings staged;
    if (!win::RunOnUiThread([dlg, &staged] {
            dlg->FinishClosingOnUi();
            staged = StageSettings(false);
        }))
        return;
    // Written before the dialog ends, so that whoever opened it finds the file written.
    staged.Write();
    // Posted, never waited for: the dialog's end is the UI thread's business.
    (void)win::PostToUiThread([dlg] {
        if (s_pOpenDlg != dlg)
            return;
        SetLibraryPanes(nullptr);
        SetLoaderClosingHook(nullptr);
        s_pOpenDlg = nullptr;
        dlg->EndModal(wxID_CANCEL);
    });
}

void CLibraryDlg::FinishClosingOnUi() {
    SaveDialogState();
    g_bDialogOpen = false;
    m_pBlocks->Panes().DeleteAllBlockItems();
    // Only the report view has readable column widths; the directory kept its own view.
    m_pBlocks->Panes().SetBlockView(3);
    m_btnView->SetView(3);
    for (int i = 0; i < 6; ++i)
        g_settings->BlockColumnWidths[i] = m_listBlocks->GetColumnWidth(i);
    for (int i = 0; i < 3; ++i)
        g_settings->DirectoryColumnWidths[i] = m_listDirectories->GetColumnWidth(i);
    const wxSize client = GetClientSize();
    g_settings->DialogWidth = client.x;
    g_settings->DialogHeight = client.y;
}

int CLibraryDlg::Message(const std::string& text, unsigned type) {
    return win::MessageBox(m_hWnd, text.c_str(), "Partorium", type);
}

void CLibraryDlg::OnCharHook(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    wxObject* source = event.GetEventObject();
    wxWindow* focus =
        source && source->IsKindOf(wxCLASSINFO(wxWindow)) ? static_cast<wxWindow*>(source) : nullptr;
    if (!focus)
        focus = FindFocus();
    const bool bEditingLabel = m_listDirectories->GetEditControl() != nullptr;
    if (bEditingLabel || event.HasAnyModifiers()) {
        event.Skip();
        return;
    }
    if (key == WXK_ESCAPE) {
        BeginClose();
        return;
    }
    if (key == WXK_F1) {
        ShowHelp(*this);
        return;
    }
    if (key == WXK_SPACE && focus &&
        (focus == m_listBlocks || focus == m_listBlocks->GetItemsWindow())) {
        // The gesture of the enlarged preview where Alt and a click are taken.
        m_pBlocks->ShowEnlargedPreview();
        return;
    }
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && focus != m_editQuickFind) {
        // Return anywhere else is the default button, Insert.
        if (m_btnInsert->IsEnabled())
            RunAction(&InsertFromDialog);
        return;
    }
    event.Skip();
}

void CLibraryDlg::OnClose(wxCloseEvent& event) {
    if (event.CanVeto())
        event.Veto();
    BeginClose();
}

void CLibraryDlg::OnButton(wxCommandEvent& event) {
    switch (event.GetId()) {
    case IDC_CLOSE:
        BeginClose();
        break;
    case IDC_INSERT:
        RunAction(&InsertFromDialog);
        break;
    case IDC_XREF:
        RunAction(&XrefBlock);
        break;
    case IDC_OPEN:
        RunAction(&OpenBlock);
        break;
    case IDC_AMCATALOG:
        RunAction(&CatalogBlock);
        break;
    case IDC_SCHEMES:
        RunSchemes();
        break;
    case IDC_EDIT_DESC:
        m_pBlocks->EditDescription();
        break;
    case IDC_PRINT:
        PrintCatalogOfCurrentDirectory(*this);
        break;
    case IDC_PREFERENCES:
        ShowPreferences(*this);
        break;
    case IDC_HELP:
        ShowHelp(*this);
        break;
    case IDC_DIR_ADD: {
        std::string folder;
        if (g_pfnChooseFolder &&
            g_pfnChooseFolder(this, g_strBrowseFolder.IsConstructed() ? *g_strBrowseFolder : "",
                              folder)) {
            if (g_strBrowseFolder.IsConstructed())
                *g_strBrowseFolder = folder;
            m_pDirectories->Add(folder);
        }
        break;
    }
    case IDC_DIR_DELETE:
        m_pDirectories->DeleteSelected();
        break;
    case IDC_DIR_UP:
        m_pDirectories->MoveUp();
        break;
    case IDC_DIR_DOWN:
        m_pDirectories->MoveDown();
        break;
    default:
        event.Skip();
    }
}

void CLibraryDlg::RunSchemes() {
    Directory* pRemembered = g_pCurrentDirectory;
    SaveDialogState();
    RunSchemeEditor(*this);
    m_cbScheme->Clear();
    m_cbScheme->Append("<None>");
    for (const auto& entry : *g_schemes)
        m_cbScheme->Append(ToWx(entry.first));
    m_cbScheme->SetSelection(m_cbScheme->FindString("<None>", true));
    if (pRemembered) {
        const int n = m_cbScheme->FindString(ToWx(pRemembered->m_strScheme), true);
        if (n != wxNOT_FOUND)
            m_cbScheme->SetSelection(n);
    }
}

void CLibraryDlg::OnMenu(wxCommandEvent& event) {
    if (!RunMenuChoice(event.GetId()))
        event.Skip();
}

void RunLibraryBrowser() {
    if (!wxTheApp) {
        // Only a host without its window system (a bare test host) gets here.
        ads_printf("Partorium: the library browser needs the host's window system.\n");
        return;
    }
    auto* parent = static_cast<wxWindow*>(win::GetNativeWindow(adsw_acadMainWnd()));
    CLibraryDlg::DoModal(parent);
}
