// Every hand-over of the loader to the interface thread, and what it does to the panes there
// apart from the scan's own steps.
#include "src/loader/HandOver.h"

#include "platform/win/UiThread.h"
#include "src/drawing/BlockFile.h"
#include "src/library/Block.h"
#include "src/library/Directory.h"
#include "src/library/TypeLabels.h"
#include "src/loader/LibraryPanes.h"
#include "src/loader/Loader.h"

std::atomic<ILibraryPanes*> g_pLibraryDlg{nullptr};
std::atomic<bool> g_bDialogOpen{false};

void SetLibraryPanes(ILibraryPanes* pPanes) {
    g_pLibraryDlg = pPanes;
}

bool TryHandOver(const std::function<void()>& fn) {
    return win::RunOnUiThread(fn);
}

void HandOver(const std::function<void()>& fn) {
    if (!TryHandOver(fn))
        throw kLoaderStop;
}

void PostToUi(std::function<void()> fn) {
    // Dropped once the loop has ended: what it would have destroyed is left to the process's
    // end rather than freed under a thread that may still use it.
    (void)win::PostToUiThread(std::move(fn));
}

void WithPanes(const std::function<void(ILibraryPanes&)>& fn) {
    if (!g_bDialogOpen.load())
        return;
    HandOver([&] {
        ILibraryPanes* panes = g_pLibraryDlg.load();
        if (panes && g_bDialogOpen.load())
            fn(*panes);
    });
}

bool IfCurrent(Directory& directory, const std::function<void(ILibraryPanes&)>& fn) {
    bool bCurrent = false;
    WithPanes([&](ILibraryPanes& panes) {
        bCurrent = &directory == g_pCurrentDirectory;
        if (bCurrent)
            fn(panes);
    });
    return bCurrent;
}

namespace {

// The row of a Block just read, from what the read found.
void RefreshBlockItem(ILibraryPanes& panes, const Block& block) {
    const int nItem = panes.FindBlockItem(&block);
    if (nItem < 0)
        return;
    panes.SetBlockItemImage(nItem, block.m_nImage);
    panes.SetBlockItemText(nItem, kColDescription, block.m_strDescription);
    panes.SetBlockItemText(nItem, kColRel, TypeLabel(block.m_nType));
    panes.SetBlockItemText(nItem, kColCreated, FormatBlockTime(block.m_timeCreated));
    panes.SetBlockItemText(nItem, kColModified, FormatBlockTime(block.m_timeUpdated));
}

} // namespace

int ApplyBlockRead(Directory& directory, Block& block, const BlockFileRead& read) {
    const int result = ApplyBlockFile(directory, block, read);
    if (read.bLocked || !read.info.bOpened || &directory != g_pCurrentDirectory)
        return result;
    ILibraryPanes* panes = g_bDialogOpen.load() ? g_pLibraryDlg.load() : nullptr;
    if (!panes)
        return result;
    if (read.bReplaced)
        panes->RedrawBlockImages(directory);
    RefreshBlockItem(*panes, block);
    return result;
}

int ReadBlockIntoLibrary(Directory& directory, Block& block) {
    const BlockFileRead read = ReadBlockFile(directory, block);
    int result = 0;
    // The browser reads and edits these on its own thread: they change there too.
    HandOver([&] { result = ApplyBlockRead(directory, block, read); });
    return result;
}

Directory* DirectoryOfRow(int nIndex) {
    ILibraryPanes* panes = g_pLibraryDlg.load();
    if (!panes || nIndex < 0 || nIndex >= panes->GetDirectoryItemCount())
        return nullptr;
    return panes->GetDirectoryItemData(nIndex);
}

void FinishDeletion(Directory* pDirectory) {
    if (!g_directories.IsConstructed())
        return;
    ILibraryPanes* panes = g_bDialogOpen ? g_pLibraryDlg.load() : nullptr;
    if (panes) {
        int nRow = pDirectory->m_nItem;
        if (nRow < 0 || nRow >= panes->GetDirectoryItemCount() ||
            panes->GetDirectoryItemData(nRow) != pDirectory) {
            // Rows moved since the deletion began: find it by its data.
            nRow = -1;
            for (int i = 0, n = panes->GetDirectoryItemCount(); i < n; ++i)
                if (panes->GetDirectoryItemData(i) == pDirectory)
                    nRow = i;
        }
        // Its items must not outlive the record; but the worker may have refilled the pane
        // for the newly selected folder already.
        if (panes->ShowsBlocksOf(*pDirectory))
            panes->DeleteAllBlockItems();
        if (nRow >= 0) {
            panes->DeleteDirectoryItem(nRow);
            for (int i = nRow, n = panes->GetDirectoryItemCount(); i < n; ++i)
                if (Directory* pBelow = panes->GetDirectoryItemData(i))
                    pBelow->m_nItem = i;
        }
    }
    std::unique_ptr<Directory> owned = TakeDirectory(pDirectory);
}

void FinishDiscard(std::unique_ptr<Directory> pDirectory) {
    // The block pane may still show the old Blocks until the new record is filled.
    ILibraryPanes* panes = g_bDialogOpen ? g_pLibraryDlg.load() : nullptr;
    if (panes && !pDirectory->m_blocks.empty() &&
        panes->FindBlockItem(pDirectory->m_blocks.front().get()) >= 0)
        panes->DeleteAllBlockItems();
}
