// The block pane hooks of the drawing reader, forwarded to the open browser's panes.
#include "src/loader/LibraryPanes.h"

#include "src/drawing/BlockFile.h"
#include "src/library/Block.h"
#include "src/library/Directory.h"
#include "src/library/TypeLabels.h"

namespace {

// After a Block of the current folder was read (UI thread).
void RefreshBlockItem(Directory&, Block& block) {
    ILibraryPanes* panes = g_pLibraryDlg.load();
    if (!panes || !g_bDialogOpen.load())
        return;
    const int nItem = panes->FindBlockItem(&block);
    if (nItem < 0)
        return;
    panes->SetBlockItemImage(nItem, block.m_nImage);
    panes->SetBlockItemText(nItem, kColDescription, block.m_strDescription);
    panes->SetBlockItemText(nItem, kColRel, TypeLabel(block.m_nType));
    panes->SetBlockItemText(nItem, kColCreated, FormatBlockTime(block.m_timeCreated));
    panes->SetBlockItemText(nItem, kColModified, FormatBlockTime(block.m_timeUpdated));
}

// After a picture of the current folder was replaced in place (UI thread).
void RedrawBlockPane(Directory& directory) {
    ILibraryPanes* panes = g_pLibraryDlg.load();
    if (panes && g_bDialogOpen.load())
        panes->RedrawBlockImages(directory);
}

} // namespace

void SetLibraryPanes(ILibraryPanes* pPanes) {
    g_pLibraryDlg = pPanes;
    g_pfnRefreshBlockItem = pPanes ? &RefreshBlockItem : nullptr;
    g_pfnRedrawBlockPane = pPanes ? &RedrawBlockPane : nullptr;
}
