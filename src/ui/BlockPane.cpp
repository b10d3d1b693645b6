// The block pane: views, sorting, the selected block's properties, its menu and the
// description editor.
#include "platform/win/FileStatus.h"
#include "src/drawing/BlockFile.h"
#include "src/insert/Insert.h"
#include "src/library/Block.h"
#include "src/library/Directory.h"
#include "src/library/TypeLabels.h"
#include "src/ui/BlockPane.h"

#include "src/ui/LibraryDlg.h"
#include "src/ui/PendingFeatures.h"
#include "src/ui/QuickPic.h"
#include "src/ui/SmallDialogs.h"
#include "src/ui/ViewButton.h"

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/stattext.h>

namespace {

// Sort and view choices are ranges that RunMenuChoice turns back by subtraction: 2023 is sort key
// 3 and 2032 is view 2. The menus build the ids by adding the key or the view to the first id, so
// each range must keep the order of its numbers.
enum : int {
    ID_BLK_INSERT = 2010,
    ID_BLK_XREF,
    ID_BLK_OPEN,
    ID_BLK_AMCATALOG,
    ID_BLK_EDIT_DESC,
    ID_BLK_PREVIEW,
    ID_BLK_SORT_FIRST = 2021, // keys 1..6
    ID_BLK_SORT_LAST = 2026,
    ID_BLK_VIEW_FIRST = 2030, // views 0..3
    ID_BLK_VIEW_LAST = 2033,
    ID_BLK_REFRESH = 2040,
};

// Sort keys of the six columns: "Created" is the creation time (6), "Modified" the
// modification time (5).
constexpr int kColumnKeys[6] = {1, 2, 3, 4, 6, 5};

// Menu texts take '&' as a mnemonic; names are shown as they are.
wxString MenuText(const std::string& text) {
    wxString w = ToWx(text);
    // A name such as "R&D" becomes "R&&D", which the menu draws as "R&D"; a single '&' would
    // vanish and underline the next letter.
    w.Replace("&", "&&");
    return w;
}

// RunAction takes a function of the Block alone, so this one fixes the second argument of
// InsertBlock.
int InsertFromMenu(Block& block) {
    return InsertBlock(block, true);
}

} // namespace

// One line for each property, with no newline after the last one.
std::string BlockPropertiesText(const Block& block) {
    std::string text = "Block: " + block.m_strName + "\n";
    text += "Desc: " + block.m_strDescription + "\n";
    text += std::string("File Type: ") + TypeLabel(block.m_nType) + "\n";
    text += "Size: " + std::to_string(long(block.m_status.m_size)) + "\n";
    text += "Created: " + FormatBlockTime(block.m_timeCreated) + "\n";
    text += "Modified: " + FormatBlockTime(block.m_timeUpdated);
    return text;
}

// Called while CBlockPane is still under construction: the reference to the pane is only kept here
// and must not be used yet.
CBrowserPanes::CBrowserPanes(CBlockPane& pane, CBlockListCtrl* pBlocks, wxListCtrl* pPlaceholder,
                             wxListCtrl* pDirectories)
    : CLibraryPanes(pBlocks, pPlaceholder, pDirectories), m_pane(pane), m_pList(pBlocks) {}

// Emptying the pane also ends a fill that was under way; the next SetBlockIconView marks a new
// one.
void CBrowserPanes::DeleteAllBlockItems() {
    m_bFilling = false;
    CLibraryPanes::DeleteAllBlockItems();
}

// The row count is compared as well as the folder, so a pane that holds only some of the folder's
// rows does not pass.
bool CBrowserPanes::ShowsAllOf(const Directory& directory) {
    return !m_bFilling && ShowsBlocksOf(directory) &&
           GetBlockItemCount() == int(directory.m_blocks.size());
}

// The text is written first, so the pane is told when the row already shows it. Other columns, a
// letter being set and rows of other folders raise no notice.
void CBrowserPanes::SetDirectoryItemText(int nItem, int nColumn, const std::string& text) {
    CLibraryPanes::SetDirectoryItemText(nItem, nColumn, text);
    if (nColumn == kColStatus && text.empty() && g_pCurrentDirectory &&
        GetDirectoryItemData(nItem) == g_pCurrentDirectory)
        m_pane.OnCurrentFolderLoaded();
}

// Marks the start of a fill; the mark stays until RestoreBlockView or DeleteAllBlockItems clears
// it. The report view is entered at once only while the pane has no rows; otherwise the base class
// chooses the view for filling.
void CBrowserPanes::SetBlockIconView() {
    m_bFilling = true;
    const Directory* pCurrent = g_pCurrentDirectory;
    if (pCurrent && pCurrent->m_nView == 3 && GetBlockItemCount() == 0)
        SetBlockView(3);
    else
        CLibraryPanes::SetBlockIconView();
}

// The loader's view number and the control's real view must both agree. A number outside 0 to 3 is
// expected to show as large icons, so 7 matches only when the base keeps 7 and the control is in
// view 0.
bool CBrowserPanes::ShowsView(int nView) const {
    return GetBlockView() == nView && m_pList->GetView() == (nView >= 0 && nView <= 3 ? nView : 0);
}

// The mark goes first, so that ShowsCurrentFolder can already answer true to whatever RestoreView
// calls.
void CBrowserPanes::RestoreBlockView() {
    m_bFilling = false;
    m_pane.RestoreView();
}

CBlockPane::CBlockPane(CLibraryDlg& dlg, CBlockListCtrl* pList, wxListCtrl* pPlaceholder,
                       wxListCtrl* pDirectories, CViewButton* pViewButton)
    : m_dlg(dlg), m_pList(pList), m_pViewButton(pViewButton),
      m_panes(*this, pList, pPlaceholder, pDirectories) {
    // Nothing unbinds these handlers, so the pane must live as long as the list can send events.
    m_pList->Bind(wxEVT_LIST_ITEM_SELECTED, &CBlockPane::OnSelected, this);
    m_pList->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CBlockPane::OnActivated, this);
    m_pList->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, &CBlockPane::OnRightClick, this);
    m_pList->Bind(wxEVT_LIST_COL_CLICK, &CBlockPane::OnColumnClick, this);
}

void CBlockPane::ShowEnlargedPreview() {
    if (Block* pBlock = SelectedBlock())
        ShowQuickPic(m_dlg, *pBlock);
}

void CBlockPane::OnCurrentFolderLoaded() {
    m_dlg.QuickFind().OnCurrentFolderLoaded();
}

// Both tests are needed: a folder not yet read has no blocks, and an empty pane would match it
// with 0 rows for 0 blocks.
bool CBlockPane::ShowsCurrentFolder() {
    const Directory* pCurrent = g_pCurrentDirectory;
    return pCurrent && pCurrent->m_bScanned && m_panes.ShowsAllOf(*pCurrent);
}

// The selected row is -1 when there is none; callers test the result for null.
Block* CBlockPane::SelectedBlock() const {
    return m_pList->GetBlock(m_pList->GetSelectedRow());
}

// The view button holds the view number; the pane keeps no copy of its own.
int CBlockPane::GetView() const {
    return m_pViewButton->GetView();
}

void CBlockPane::SetView(int nView) {
    // The pane is laid out for the view and sorted; the list paints its rows once after this
    // step whatever it changed (a freeze and thaw would have the whole control, its header
    // too, painted again). The same Block stays selected wherever the view and the sort put
    // it.
    const Block* pSelected = SelectedBlock();
    // A view that is already in place only needs its cells arranged, not a change of view.
    if (m_panes.ShowsView(nView))
        m_panes.ArrangeBlockItems();
    else
        m_panes.SetBlockView(nView);
    // -1 sorts by the folder's stored key and leaves that key as it is.
    Sort(-1);
    // The Block is compared, not the row number, since the sort may have moved it. Selecting sends
    // an event, so it is done only when the selection really differs.
    if (pSelected && SelectedBlock() != pSelected) {
        const int nRow = m_panes.FindBlockItem(pSelected);
        if (nRow >= 0)
            SelectRow(nRow);
    }
    // Until this line GetView still answers with the former view.
    m_pViewButton->SetView(nView);
}

void CBlockPane::StepView() {
    Directory* pCurrent = g_pCurrentDirectory;
    if (!pCurrent)
        return;
    // From the report view (3 + 1) % 4 gives 0; a folder without large pictures goes on to 1, so
    // its round is 1, 2, 3, 1.
    int nNext = (GetView() + 1) % 4;
    if (nNext == 0 && !pCurrent->m_bLargeImages)
        nNext = 1;
    SetView(nNext);
}

void CBlockPane::Sort(int nColumn) {
    Directory* pCurrent = g_pCurrentDirectory;
    if (!pCurrent)
        return;
    // A click on column 4, "Created", applies key 6. A column outside 0 to 5 falls through to a
    // sort by the stored key.
    if (nColumn >= 0 && nColumn < 6) {
        ApplySortKey(kColumnKeys[nColumn]);
        return;
    }
    m_panes.SortBlocks(pCurrent->m_nSortKey);
}

void CBlockPane::ApplySortKey(int nKey) {
    Directory* pCurrent = g_pCurrentDirectory;
    if (!pCurrent)
        return;
    const int nCurrent = pCurrent->m_nSortKey;
    // The same key again adds kSortDescending, and once more takes it off: key 2 becomes 2 +
    // kSortDescending, which no longer equals 2, so the next click stores plain 2. A different key
    // starts without it.
    pCurrent->m_nSortKey = (nKey == nCurrent && nCurrent < kSortDescending) ? nKey + kSortDescending
                                                                         : nKey;
    m_panes.SortBlocks(pCurrent->m_nSortKey);
}

void CBlockPane::RestoreView() {
    Directory* pCurrent = g_pCurrentDirectory;
    if (!pCurrent)
        return;
    // View and sort come first: a row number means something only once the rows are in their final
    // order.
    SetView(pCurrent->m_nView);
    long nSelect = pCurrent->m_nSelected;
    if (m_pFoundBlock) {
        // Quick find chose this block before the pane showed its folder.
        const int nFound = m_panes.FindBlockItem(m_pFoundBlock);
        // Forgotten whether or not it is found, so the choice counts for one restore only.
        m_pFoundBlock = nullptr;
        if (nFound >= 0)
            nSelect = nFound;
    }
    // The remembered row may lie past the end when the folder now has fewer blocks; then no row is
    // selected here.
    if (nSelect >= 0 && nSelect < m_pList->GetItemCount())
        SelectRow(nSelect);
    m_dlg.OnBlockViewRestored();
}

// Focus is set together with the selection because EditDescription works on the focused row.
void CBlockPane::SelectRow(long nRow) {
    m_pList->SetItemState(nRow, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                               wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    m_pList->EnsureVisible(nRow);
}

// A row without a Block leaves the properties text as it was.
void CBlockPane::OnSelected(wxListEvent& event) {
    if (const Block* pBlock = m_pList->GetBlock(event.GetIndex()))
        m_dlg.ShowBlockProperties(*pBlock);
}

// Does what the menu's Insert entry does, under the same condition.
void CBlockPane::OnActivated(wxListEvent&) {
    if (m_dlg.CanRun(IDC_INSERT))
        m_dlg.RunAction(&InsertFromMenu);
}

void CBlockPane::OnColumnClick(wxListEvent& event) {
    Sort(event.GetColumn());
}

void CBlockPane::OnRightClick(wxListEvent&) {
    ShowMenu();
}

void CBlockPane::ShowMenu() {
    // BuildMenu hands over ownership, and the popup call does not take it, so the menu is freed
    // here after the choice has been carried out.
    std::unique_ptr<wxMenu> menu(BuildMenu());
    if (!menu)
        return;
    // Returns only when the menu has closed, with wxID_NONE if nothing was chosen. The choice goes
    // through the dialog, not straight to this pane's RunMenuChoice.
    const int nId = m_dlg.GetPopupMenuSelectionFromUser(*menu);
    if (nId != wxID_NONE)
        m_dlg.RunMenuChoice(nId);
}

// The caller owns the menu; null when no folder is current.
wxMenu* CBlockPane::BuildViewMenu(bool bLongNames) {
    Directory* pCurrent = g_pCurrentDirectory;
    if (!pCurrent)
        return nullptr;
    static const char* const kLong[] = {"Large Icons", "Small Icons", "List", "Report"};
    static const char* const kShort[] = {"Large", "Small", "List", "Report"};
    auto* menu = new wxMenu;
    for (int nView = 0; nView < 4; ++nView) {
        // The entry is left out rather than greyed; the others keep their ids, so small icons
        // stays 2031.
        if (nView == 0 && !pCurrent->m_bLargeImages)
            continue;
        menu->AppendCheckItem(ID_BLK_VIEW_FIRST + nView, bLongNames ? kLong[nView] : kShort[nView]);
        menu->Check(ID_BLK_VIEW_FIRST + nView, nView == GetView());
    }
    return menu;
}

// The caller owns the menu; null when no folder is current. Entries for a block need a selection,
// and each action among them appears only if the dialog can run it now.
wxMenu* CBlockPane::BuildMenu() {
    Directory* pCurrent = g_pCurrentDirectory;
    if (!pCurrent)
        return nullptr;
    auto* menu = new wxMenu;
    if (const Block* pBlock = SelectedBlock()) {
        const wxString name = MenuText(pBlock->m_strName);
        if (m_dlg.CanRun(IDC_INSERT))
            menu->Append(ID_BLK_INSERT, "Insert " + name);
        if (m_dlg.CanRun(IDC_XREF))
            menu->Append(ID_BLK_XREF, "XRef " + name);
        if (m_dlg.CanRun(IDC_OPEN))
            menu->Append(ID_BLK_OPEN, "Open " + name);
        if (m_dlg.CanRun(IDC_AMCATALOG))
            menu->Append(ID_BLK_AMCATALOG, "AmCatalog " + name);
        // Where Alt and a click are the window manager's, the preview is one entry away.
        menu->Append(ID_BLK_PREVIEW, "Enlarged Preview");
        menu->AppendSeparator();
    }
    if (m_dlg.CanRun(IDC_EDIT_DESC)) {
        menu->Append(ID_BLK_EDIT_DESC, "Edit Description");
        menu->AppendSeparator();
    }
    auto* sort = new wxMenu;
    static const char* const kSortNames[] = {"Filename", "File Type",          "Description",
                                             "Size",     "Last Modified Time", "Creation Time"};
    // Ids and names are both indexed by key - 1, so kSortNames must follow the order of the keys,
    // which differs from the order of the last two columns.
    for (int nKey = kSortName; nKey <= kSortCreated; ++nKey) {
        sort->AppendCheckItem(ID_BLK_SORT_FIRST + nKey - 1, kSortNames[nKey - 1]);
        // The remainder drops the direction: key 3 reversed is stored as 3 + kSortDescending and
        // still ticks "Description".
        sort->Check(ID_BLK_SORT_FIRST + nKey - 1, pCurrent->m_nSortKey % kSortDescending == nKey);
    }
    menu->AppendSubMenu(sort, "Sort");
    // Cannot be null here, as the current folder was tested above; the parent menu takes ownership
    // of both submenus.
    menu->AppendSubMenu(BuildViewMenu(false), "View");
    menu->AppendSeparator();
    menu->Append(ID_BLK_REFRESH, "Refresh Directory");
    menu->Enable(ID_BLK_REFRESH, pCurrent->m_bScanned != 0);
    return menu;
}

// The conditions of the menu are asked again, since they may have changed while it was open and a
// caller can pass an id without a menu. True means that the id belongs to the pane, even when its
// action could not run.
bool CBlockPane::RunMenuChoice(int nId) {
    Directory* pCurrent = g_pCurrentDirectory;
    switch (nId) {
    case ID_BLK_INSERT:
        if (m_dlg.CanRun(IDC_INSERT))
            m_dlg.RunAction(&InsertFromMenu);
        return true;
    case ID_BLK_XREF:
        if (m_dlg.CanRun(IDC_XREF))
            m_dlg.RunAction(&XrefBlock);
        return true;
    case ID_BLK_OPEN:
        if (m_dlg.CanRun(IDC_OPEN))
            m_dlg.RunAction(&OpenBlock);
        return true;
    case ID_BLK_AMCATALOG:
        if (m_dlg.CanRun(IDC_AMCATALOG))
            m_dlg.RunAction(&CatalogBlock);
        return true;
    case ID_BLK_EDIT_DESC:
        if (m_dlg.CanRun(IDC_EDIT_DESC))
            EditDescription();
        return true;
    case ID_BLK_PREVIEW:
        ShowEnlargedPreview();
        return true;
    case ID_BLK_REFRESH:
        // Reload puts a new record in the place of this one, so pCurrent must not be used after
        // it.
        if (pCurrent && pCurrent->m_bScanned)
            m_dlg.Directories().Reload(pCurrent);
        return true;
    default:
        break;
    }
    if (nId >= ID_BLK_SORT_FIRST && nId <= ID_BLK_SORT_LAST) {
        // Id 2021 gives key 1 and 2026 gives key 6. Choosing the ticked key again reverses the
        // order, as a second click on a header does.
        ApplySortKey(nId - ID_BLK_SORT_FIRST + 1);
        return true;
    }
    if (nId >= ID_BLK_VIEW_FIRST && nId <= ID_BLK_VIEW_LAST) {
        const int nView = nId - ID_BLK_VIEW_FIRST;
        // Large icons are refused where BuildViewMenu leaves them out.
        if (pCurrent && (nView != 0 || pCurrent->m_bLargeImages))
            SetView(nView);
        return true;
    }
    return false;
}

// Works on the focused row, which need not be the selected one.
void CBlockPane::EditDescription() {
    const long nRow = m_pList->GetFocusedRow();
    Block* pBlock = m_pList->GetBlock(nRow);
    Directory* pCurrent = g_pCurrentDirectory;
    if (!pBlock || !pCurrent)
        return;
    win::CFileStatus status;
    // The file is looked at before the dialog opens, so nobody types a text for a file that is
    // gone or read-only.
    if (!win::GetStatus(GetBlockPath(*pCurrent, *pBlock), status)) {
        m_dlg.Message("File no longer exists.", win::MB_OK);
        return;
    }
    if (status.m_attribute & win::kAttrReadOnly) {
        m_dlg.Message("This file is read only.\nThe description cannot be changed.", win::MB_OK);
        return;
    }
    CEditDescriptionDlg dialog(&m_dlg, pBlock->m_strDescription);
    if (dialog.ShowModal() != wxID_OK)
        return;
    pBlock->m_strDescription = dialog.m_strDescription;
    m_panes.SetBlockItemText(int(nRow), kColDescription, pBlock->m_strDescription);
    // Selecting it again rebuilds the Item Properties text.
    m_pList->SetItemState(nRow, 0, wxLIST_STATE_SELECTED);
    SelectRow(nRow);
    if (!WriteBlockDescription(*pCurrent, *pBlock))
        m_dlg.Message("Could not write to file.\nDescription not saved.", win::MB_OK);
}
