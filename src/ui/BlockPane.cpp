// The block pane: views, sorting, the selected block's properties, its menu and the
// description editor.
#include "platform/win/FileStatus.h"
#include "src/drawing/BlockFile.h"
#include "src/insert/Insert.h"
#include "src/library/Block.h"
#include "src/library/Directory.h"
#include "src/library/TypeLabels.h"
#include "src/ui/LibraryDlg.h"
#include "src/ui/PendingFeatures.h"
#include "src/ui/SmallDialogs.h"
#include "src/ui/ViewButton.h"

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/stattext.h>

namespace {

enum : int {
    ID_BLK_INSERT = 2010,
    ID_BLK_XREF,
    ID_BLK_OPEN,
    ID_BLK_AMCATALOG,
    ID_BLK_EDIT_DESC,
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
    w.Replace("&", "&&");
    return w;
}

int InsertFromMenu(Block& block) {
    return InsertBlock(block, true);
}

} // namespace

CBlockListCtrl::CBlockListCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
    : wxListCtrl(parent, id, pos, size,
                 wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_AUTOARRANGE | wxBORDER_SUNKEN) {}

Block* CBlockListCtrl::GetBlock(long nRow) const {
    if (nRow < 0 || nRow >= GetItemCount())
        return nullptr;
    return reinterpret_cast<Block*>(GetItemData(nRow));
}

long CBlockListCtrl::GetSelectedRow() const {
    return GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

wxWindow* CBlockListCtrl::GetItemsWindow() const {
    return reinterpret_cast<wxWindow*>(m_mainWin);
}

std::string BlockPropertiesText(const Block& block) {
    std::string text = "Block: " + block.m_strName + "\n";
    text += "Desc: " + block.m_strDescription + "\n";
    text += std::string("File Type: ") + TypeLabel(block.m_nType) + "\n";
    text += "Size: " + std::to_string(long(block.m_status.m_size)) + "\n";
    text += "Created: " + FormatBlockTime(block.m_timeCreated) + "\n";
    text += "Modified: " + FormatBlockTime(block.m_timeUpdated);
    return text;
}

int CLibraryDlg::GetBlockView() const {
    return m_btnView->GetView();
}

void CLibraryDlg::SetBlockView(int nView) {
    // The pane is rebuilt for the view and sorted: one repaint at the end, not one per row.
    m_listBlocks->Freeze();
    if (m_pPanes->ShowsView(nView))
        m_pPanes->ArrangeBlockItems();
    else
        m_pPanes->SetBlockView(nView);
    SortBlocks(-1);
    m_listBlocks->Thaw();
    m_btnView->SetView(nView);
}

void CLibraryDlg::StepView() {
    Directory* pCurrent = g_pCurrentDirectory;
    if (!pCurrent)
        return;
    int nNext = (GetBlockView() + 1) % 4;
    if (nNext == 0 && !pCurrent->m_bLargeImages)
        nNext = 1;
    SetBlockView(nNext);
}

void CLibraryDlg::SortBlocks(int nColumn) {
    Directory* pCurrent = g_pCurrentDirectory;
    if (!pCurrent)
        return;
    if (nColumn >= 0 && nColumn < 6) {
        ApplySortKey(kColumnKeys[nColumn]);
        return;
    }
    m_pPanes->SortBlocks(pCurrent->m_nSortKey);
}

void CLibraryDlg::ApplySortKey(int nKey) {
    Directory* pCurrent = g_pCurrentDirectory;
    if (!pCurrent)
        return;
    const int nCurrent = pCurrent->m_nSortKey;
    pCurrent->m_nSortKey = (nKey == nCurrent && nCurrent < 7) ? nKey + 7 : nKey;
    m_pPanes->SortBlocks(pCurrent->m_nSortKey);
}

void CLibraryDlg::RestoreBlockView() {
    Directory* pCurrent = g_pCurrentDirectory;
    if (!pCurrent)
        return;
    SetBlockView(pCurrent->m_nView);
    long nSelect = pCurrent->m_nSelected;
    if (m_pFoundBlock) {
        // Quick find chose this block before the pane showed its folder.
        const int nFound = m_pPanes->FindBlockItem(m_pFoundBlock);
        m_pFoundBlock = nullptr;
        if (nFound >= 0)
            nSelect = nFound;
    }
    if (nSelect >= 0 && nSelect < m_listBlocks->GetItemCount())
        SelectBlockRow(nSelect);
}

void CLibraryDlg::SelectBlockRow(long nRow) {
    m_listBlocks->SetItemState(nRow, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                               wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    m_listBlocks->EnsureVisible(nRow);
}

void CLibraryDlg::ShowBlockProperties(const Block& block) {
    const bool bNewer = block.m_nType > m_nHostType;
    m_btnInsert->Enable(!bNewer);
    m_btnXref->Enable(!bNewer);
    m_btnOpen->Enable(!bNewer);
    // Only the formats with a preview header carry a description.
    m_btnEditDesc->Enable(block.m_nType >= 14);
    m_stItemProps->SetLabelText(ToWx(BlockPropertiesText(block)));
}

void CLibraryDlg::OnBlockSelected(wxListEvent& event) {
    if (const Block* pBlock = m_listBlocks->GetBlock(event.GetIndex()))
        ShowBlockProperties(*pBlock);
}

void CLibraryDlg::OnBlockActivated(wxListEvent&) {
    if (m_btnInsert->IsEnabled())
        RunAction(&InsertFromMenu);
}

void CLibraryDlg::OnBlockColumnClick(wxListEvent& event) {
    SortBlocks(event.GetColumn());
}

void CLibraryDlg::OnBlockRightClick(wxListEvent&) {
    ShowBlockPaneMenu();
}

void CLibraryDlg::ShowBlockPaneMenu() {
    std::unique_ptr<wxMenu> menu(BuildBlockMenu());
    if (!menu)
        return;
    const int nId = GetPopupMenuSelectionFromUser(*menu);
    if (nId != wxID_NONE)
        RunMenuChoice(nId);
}

wxMenu* CLibraryDlg::BuildViewMenu(bool bLongNames) {
    Directory* pCurrent = g_pCurrentDirectory;
    if (!pCurrent)
        return nullptr;
    static const char* const kLong[] = {"Large Icons", "Small Icons", "List", "Report"};
    static const char* const kShort[] = {"Large", "Small", "List", "Report"};
    auto* menu = new wxMenu;
    for (int nView = 0; nView < 4; ++nView) {
        if (nView == 0 && !pCurrent->m_bLargeImages)
            continue;
        menu->AppendCheckItem(ID_BLK_VIEW_FIRST + nView, bLongNames ? kLong[nView] : kShort[nView]);
        menu->Check(ID_BLK_VIEW_FIRST + nView, nView == GetBlockView());
    }
    return menu;
}

wxMenu* CLibraryDlg::BuildBlockMenu() {
    Directory* pCurrent = g_pCurrentDirectory;
    if (!pCurrent)
        return nullptr;
    auto* menu = new wxMenu;
    if (const Block* pBlock = m_listBlocks->GetBlock(m_listBlocks->GetSelectedRow())) {
        const wxString name = MenuText(pBlock->m_strName);
        if (m_btnInsert->IsEnabled())
            menu->Append(ID_BLK_INSERT, "Insert " + name);
        if (m_btnXref->IsEnabled())
            menu->Append(ID_BLK_XREF, "XRef " + name);
        if (m_btnOpen->IsEnabled())
            menu->Append(ID_BLK_OPEN, "Open " + name);
        if (m_btnAmCatalog->IsShown())
            menu->Append(ID_BLK_AMCATALOG, "AmCatalog " + name);
        menu->AppendSeparator();
    }
    if (m_btnEditDesc->IsEnabled()) {
        menu->Append(ID_BLK_EDIT_DESC, "Edit Description");
        menu->AppendSeparator();
    }
    auto* sort = new wxMenu;
    static const char* const kSortNames[] = {"Filename", "File Type",          "Description",
                                             "Size",     "Last Modified Time", "Creation Time"};
    for (int nKey = 1; nKey <= 6; ++nKey) {
        sort->AppendCheckItem(ID_BLK_SORT_FIRST + nKey - 1, kSortNames[nKey - 1]);
        sort->Check(ID_BLK_SORT_FIRST + nKey - 1, pCurrent->m_nSortKey % 7 == nKey);
    }
    menu->AppendSubMenu(sort, "Sort");
    menu->AppendSubMenu(BuildViewMenu(false), "View");
    menu->AppendSeparator();
    menu->Append(ID_BLK_REFRESH, "Refresh Directory");
    menu->Enable(ID_BLK_REFRESH, pCurrent->m_bScanned != 0);
    return menu;
}

bool CLibraryDlg::RunMenuChoice(int nId) {
    return RunBlockMenuChoice(nId) || RunDirectoryMenuChoice(nId);
}

bool CLibraryDlg::RunBlockMenuChoice(int nId) {
    Directory* pCurrent = g_pCurrentDirectory;
    switch (nId) {
    case ID_BLK_INSERT:
        if (m_btnInsert->IsEnabled())
            RunAction(&InsertFromMenu);
        return true;
    case ID_BLK_XREF:
        if (m_btnXref->IsEnabled())
            RunAction(&XrefBlock);
        return true;
    case ID_BLK_OPEN:
        if (m_btnOpen->IsEnabled())
            RunAction(&OpenBlock);
        return true;
    case ID_BLK_AMCATALOG:
        if (m_btnAmCatalog->IsShown())
            RunAction(&CatalogBlock);
        return true;
    case ID_BLK_EDIT_DESC:
        if (m_btnEditDesc->IsEnabled())
            EditDescription();
        return true;
    case ID_BLK_REFRESH:
        if (pCurrent && pCurrent->m_bScanned)
            ReloadDirectory(pCurrent);
        return true;
    default:
        break;
    }
    if (nId >= ID_BLK_SORT_FIRST && nId <= ID_BLK_SORT_LAST) {
        ApplySortKey(nId - ID_BLK_SORT_FIRST + 1);
        return true;
    }
    if (nId >= ID_BLK_VIEW_FIRST && nId <= ID_BLK_VIEW_LAST) {
        const int nView = nId - ID_BLK_VIEW_FIRST;
        if (pCurrent && (nView != 0 || pCurrent->m_bLargeImages))
            SetBlockView(nView);
        return true;
    }
    return false;
}

void CLibraryDlg::EditDescription() {
    const long nRow = m_listBlocks->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    Block* pBlock = m_listBlocks->GetBlock(nRow);
    Directory* pCurrent = g_pCurrentDirectory;
    if (!pBlock || !pCurrent)
        return;
    win::CFileStatus status;
    if (!win::GetStatus(GetBlockPath(*pCurrent, *pBlock), status)) {
        Message("File no longer exists.", win::MB_OK);
        return;
    }
    if (status.m_attribute & win::kAttrReadOnly) {
        Message("This file is read only.\nThe description cannot be changed.", win::MB_OK);
        return;
    }
    CEditDescriptionDlg dialog(this, pBlock->m_strDescription);
    if (dialog.ShowModal() != wxID_OK)
        return;
    pBlock->m_strDescription = dialog.m_strDescription;
    m_pPanes->SetBlockItemText(int(nRow), kColDescription, pBlock->m_strDescription);
    // Selecting it again rebuilds the Item Properties text.
    m_listBlocks->SetItemState(nRow, 0, wxLIST_STATE_SELECTED);
    SelectBlockRow(nRow);
    if (!WriteBlockDescription(*pCurrent, *pBlock))
        Message("Could not write to file.\nDescription not saved.", win::MB_OK);
}
