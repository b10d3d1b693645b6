// ScanDirectory: the folder listing, the block pane fill and the reading of stale Blocks.
//
// The worker does the file system work; everything the browser's thread also reads (the
// Block list, file status records, the panes, g_pCurrentDirectory) is changed or read on the
// UI thread, in one hand-over per step or per batch of Blocks read.
#include "src/loader/DirectoryScan.h"

#include "platform/win/FileFind.h"
#include "platform/win/FileStatus.h"
#include "platform/win/Path.h"
#include "platform/win/System.h"
#include "src/drawing/BlockFile.h"
#include "src/library/Block.h"
#include "src/library/Directory.h"
#include "src/library/TypeLabels.h"
#include "src/loader/HandOver.h"
#include "src/loader/LibraryPanes.h"
#include "src/loader/Loader.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The priority this thread was last given by the scan; the per-Block calls change it only
// when it differs, which saves a system call per drawing.
thread_local int t_nPriority = win::THREAD_PRIORITY_NORMAL;

// A batch of reads ends at this many drawings or once this long has been spent reading, so
// that the current folder's pictures still come in as they are read.
constexpr std::size_t kReadBatch = 16;
constexpr std::chrono::milliseconds kReadBatchTime{10};

void ForcePriority(int nPriority) {
    win::SetThreadPriority(nPriority);
    t_nPriority = nPriority;
}

void SetPriority(bool bCurrent) {
    const int nPriority = bCurrent ? win::THREAD_PRIORITY_NORMAL : win::THREAD_PRIORITY_LOWEST;
    if (nPriority != t_nPriority)
        ForcePriority(nPriority);
}

void SetDirectoryColumn(Directory& directory, int nColumn, const std::string& text) {
    WithPanes([&](ILibraryPanes& panes) {
        if (directory.m_nItem >= 0)
            panes.SetDirectoryItemText(directory.m_nItem, nColumn, text);
    });
}

void SetStateLetter(Directory& directory, const char* letter) {
    SetDirectoryColumn(directory, kColStatus, letter);
}

std::string Decimal(long value) {
    char text[32];
    std::snprintf(text, sizeof text, "%ld", value);
    return text;
}

// The file name without its extension (the last dot and what follows).
std::string TitleOf(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::vector<win::FoundFile> ListDrawings(const Directory& directory) {
    // Folders named "*.dwg" are taken too: the pattern decides, not the entry's kind. A
    // Block keeps the size and the times of its file, never whether it may be written.
    return win::FindFiles(win::PathJoin(directory.m_strPath, "*.dwg"),
                          win::kFindDirectories | win::kFindNoReadOnly);
}

// What else a folder's listing hand-over does once the Blocks are in place.
using AfterListing = std::function<void()>;

// First scan: a Block for every entry, in enumeration order. False when there is none.
bool CreateBlocks(Directory& directory, const AfterListing& after) {
    std::vector<win::FoundFile> found = ListDrawings(directory);
    if (found.empty())
        return false;
    BlockList fresh;
    for (const win::FoundFile& file : found) {
        auto block = std::make_unique<Block>();
        block->m_strName = TitleOf(file.m_strName);
        block->m_status.m_size = file.m_status.m_size;
        block->m_status.m_ctime = file.m_status.m_ctime;
        block->m_status.m_mtime = file.m_status.m_mtime;
        block->m_timeCreated = file.m_status.m_ctime;
        block->m_timeUpdated = file.m_status.m_mtime;
        fresh.push_back(std::move(block));
    }
    HandOver([&] {
        directory.m_blocks.splice(directory.m_blocks.end(), fresh);
        after();
    });
    return true;
}

// Re-synchronisation: Blocks whose file is gone leave, the others get a fresh status, new
// files are appended in listing order. False (nothing changed) when the folder lists none.
bool SynchroniseBlocks(Directory& directory, const AfterListing& after) {
    std::vector<win::FoundFile> found = ListDrawings(directory);
    if (found.empty())
        return false;
    // Names still unclaimed, in listing order; a name may come twice ("a.dwg", "a.DWG").
    std::vector<std::string> names;
    std::vector<bool> claimed(found.size(), false);
    std::unordered_multimap<std::string, std::size_t> byName;
    names.reserve(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        names.push_back(TitleOf(found[i].m_strName));
        byName.emplace(names.back(), i);
    }

    struct Refresh {
        Block* pBlock;
        win::CFileStatus status;
    };
    std::vector<Refresh> refreshed;
    std::vector<Block*> removed;
    for (const auto& pBlock : directory.m_blocks) {
        auto it = byName.find(pBlock->m_strName);
        if (it == byName.end()) {
            removed.push_back(pBlock.get());
            continue;
        }
        const win::FoundFile& file = found[it->second];
        claimed[it->second] = true;
        byName.erase(it);
        Refresh refresh{pBlock.get(), {}};
        if (file.m_strName == pBlock->m_strName + ".dwg") {
            // The drawing path names this very entry, whose status the listing just took.
            refresh.status = file.m_status;
            refreshed.push_back(refresh);
        } else if (win::GetStatus(GetBlockPath(directory, *pBlock), refresh.status)) {
            // A failed query keeps the Block's status as it was.
            refreshed.push_back(refresh);
        }
    }
    BlockList fresh;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (claimed[i])
            continue;
        auto block = std::make_unique<Block>();
        block->m_strName = names[i];
        if (win::GetStatus(GetBlockPath(directory, *block), block->m_status)) {
            block->m_timeCreated = block->m_status.m_ctime;
            block->m_timeUpdated = block->m_status.m_mtime;
        }
        fresh.push_back(std::move(block));
    }

    HandOver([&] {
        for (const Refresh& refresh : refreshed)
            refresh.pBlock->m_status = refresh.status;
        if (!removed.empty()) {
            std::size_t next = 0;
            directory.m_blocks.remove_if([&](const std::unique_ptr<Block>& pBlock) {
                if (next < removed.size() && pBlock.get() == removed[next]) {
                    ++next;
                    return true;
                }
                return false;
            });
        }
        directory.m_blocks.splice(directory.m_blocks.end(), fresh);
        after();
    });
    return true;
}

// The block pane columns that come from the file system and the format code.
void SetFileColumns(ILibraryPanes& panes, int nItem, const Block& block) {
    panes.SetBlockItemText(nItem, kColRel, TypeLabel(block.m_nType));
    panes.SetBlockItemText(nItem, kColSize, Decimal(block.m_status.m_size));
    panes.SetBlockItemText(nItem, kColCreated, FormatBlockTime(block.m_timeCreated));
    panes.SetBlockItemText(nItem, kColModified, FormatBlockTime(block.m_timeUpdated));
}

// Fills an empty block pane with the Directory's Blocks and brings back the current folder's
// view, all in one hand-over: the pane shows the whole folder or nothing of it, and a large
// folder costs one crossing, not one per drawing. Stops early when the Directory is no longer
// the current one. Interrupts pass through.
void FillBlockPane(Directory& directory) {
    bool bFilled = false, bStillCurrent = true;
    const bool bFill = IfCurrent(directory, [&](ILibraryPanes& panes) {
        if (panes.GetBlockItemCount() != 0)
            return;
        panes.ShowBlockPane(false);
        panes.ShowPlaceholder(true);
        panes.SetBlockIconView();
        const int n = int(directory.m_blocks.size());
        std::vector<int> items;
        items.reserve(std::size_t(n));
        for (int i = 0; i < n; ++i)
            items.push_back(panes.InsertBlockItem(i, "12345678"));
        panes.ArrangeBlockItems();
        bFilled = true;
        std::size_t next = 0;
        for (const auto& pBlock : directory.m_blocks) {
            // A step of the pane may have made another folder current.
            if (&directory != g_pCurrentDirectory) {
                bStillCurrent = false;
                break;
            }
            Block& block = *pBlock;
            const int nItem = items[next++];
            block.m_nItem = nItem;
            SetBlockItem(panes, nItem, block);
        }
        panes.RestoreBlockView();
        panes.ShowPlaceholder(false);
        panes.ShowBlockPane(true);
    });
    if (!bFill || !bFilled)
        return;
    CheckLoaderInterrupt();
    SetPriority(bStillCurrent);
}

} // namespace

void ILibraryPanes::FillBlockItem(int nItem, Block& block) {
    SetBlockItemText(nItem, kColBlock, block.m_strName);
    SetBlockItemImage(nItem, block.m_nImage);
    SetBlockItemData(nItem, &block);
    SetBlockItemText(nItem, kColDescription, block.m_strDescription);
    SetFileColumns(*this, nItem, block);
}

void SetBlockItem(ILibraryPanes& panes, int nItem, Block& block) {
    panes.FillBlockItem(nItem, block);
}

int ScanDirectory(Directory& directory, int* pnRead) {
    // A folder confirmed from the cache costs three hand-overs (its first letter, its listing
    // with its count, its last letter), however many drawings it holds; each is a wait for
    // the interface thread, and a large library is mostly such folders.
    // 1. A fresh pane for the current folder; background folders yield to the user.
    // 2. (in the same hand-over)
    bool bCurrent = false;
    WithPanes([&](ILibraryPanes& panes) {
        bCurrent = &directory == g_pCurrentDirectory;
        if (bCurrent) {
            panes.DeleteAllBlockItems();
            panes.SetBlockImageLists(directory);
        }
        if (directory.m_nItem >= 0)
            panes.SetDirectoryItemText(directory.m_nItem, kColStatus, "D");
    });
    if (!bCurrent)
        ForcePriority(win::THREAD_PRIORITY_LOWEST);
    CheckLoaderInterrupt();
    const bool bOpen = g_bDialogOpen.load();
    if (bCurrent)
        ForcePriority(win::THREAD_PRIORITY_NORMAL);

    // 5. (in the listing's hand-over when there is one) The count and the letter, and whether
    // the folder is still the one shown: a folder made current after this is queued first
    // again, and its scan starts over.
    bool bShown = false;
    auto counted = [&] {
        ILibraryPanes* panes = g_bDialogOpen.load() ? g_pLibraryDlg.load() : nullptr;
        if (!bOpen || !panes)
            return;
        bShown = &directory == g_pCurrentDirectory;
        if (directory.m_nItem >= 0) {
            panes->SetDirectoryItemText(directory.m_nItem, kColCount,
                                        Decimal(long(directory.m_blocks.size())));
            panes->SetDirectoryItemText(directory.m_nItem, kColStatus, "L");
        }
    };

    // 3. The folder's listing.
    bool bListed = false;
    if (directory.m_blocks.empty()) {
        if (!CreateBlocks(directory, counted))
            return 0;
        bListed = true;
    } else if (!directory.m_bScanned) {
        if (!SynchroniseBlocks(directory, counted))
            return 0;
        bListed = true;
    }

    // 4.
    if (!bOpen)
        return 0;

    // 5.
    if (!bListed)
        WithPanes([&](ILibraryPanes&) { counted(); });

    // 6.
    if (bShown)
        FillBlockPane(directory);

    // 7.
    CheckLoaderInterrupt();
    if (directory.m_bScanned) {
        SetStateLetter(directory, "");
        return 1;
    }

    // 8. Read what is missing or stale; unchanged files are only compared, never opened.
    // Drawings confirmed from the cache change nothing the browser shows: they cost no
    // hand-over, and a folder of nothing else shows no "V".
    std::size_t nStale = 0;
    for (const auto& pBlock : directory.m_blocks) {
        Block& block = *pBlock;
        CheckLoaderInterrupt();
        if (block.m_bLoaded)
            continue;
        // A Block cached as "Unknwn" may be of a release that the build which wrote the
        // cache did not know: it is read again.
        const bool bConfirmed = block.m_bCached && block.m_nType != 0 &&
                                block.m_statusCached.m_size == block.m_status.m_size &&
                                block.m_statusCached.m_mtime == block.m_status.m_mtime &&
                                block.m_statusCached.m_ctime == block.m_status.m_ctime;
        if (bConfirmed) {
            block.m_bLoaded = 1;
            block.m_bCached = 1;
        } else {
            ++nStale;
        }
    }
    if (nStale > 0) {
        SetStateLetter(directory, "V");
        // Each read adds at most one picture to each list: room for all of them now, so
        // that the lists are not moved and copied again and again as a large folder comes in.
        const auto room = [&](CImageList& list) {
            if (list.IsCreated())
                list.Reserve(int(std::min<std::size_t>(
                    std::size_t(list.GetImageCount()) + nStale, std::size_t(INT32_MAX))));
        };
        room(directory.m_imlLarge);
        room(directory.m_imlSmall);
    }
    // Drawings are read in batches whose results go in with one hand-over: a hand-over is a
    // wait for the interface thread, which costs more than reading a drawing.
    struct Pending {
        Block* pBlock;
        BlockFileRead read;
    };
    std::vector<Pending> batch;
    batch.reserve(kReadBatch);
    bool bLeftUnmarked = false;
    // bMarkAll: the interrupt was seen only after the whole batch had been read, which is
    // where reading one Block at a time would have stopped too.
    auto applyBatch = [&](bool bMarkAll) {
        if (batch.empty())
            return;
        bool bCurrent = false;
        HandOver([&] {
            ILibraryPanes* panes = g_bDialogOpen.load() ? g_pLibraryDlg.load() : nullptr;
            // Once an interrupt arrives during this hand-over (another folder chosen, the
            // close), the Blocks after the one at hand are not marked loaded: read again.
            bool bMark = true;
            for (Pending& pending : batch) {
                Block& block = *pending.pBlock;
                if (panes && &directory == g_pCurrentDirectory) {
                    const int nItem = panes->FindBlockItem(&block);
                    if (nItem >= 0)
                        SetFileColumns(*panes, nItem, block);
                }
                ApplyBlockRead(directory, block, pending.read);
                if (bMark) {
                    // Whatever the result: a file that cannot be read is not tried again
                    // until it changes.
                    block.m_bLoaded = 1;
                    block.m_bCached = 1;
                    block.m_statusCached = block.m_status;
                    bMark = bMarkAll || g_nLoadRequests.load() == 0;
                } else {
                    bLeftUnmarked = true;
                }
            }
            bCurrent = panes && g_bDialogOpen.load() && &directory == g_pCurrentDirectory;
        });
        batch.clear();
        SetPriority(bCurrent);
    };
    auto batchStart = std::chrono::steady_clock::now();
    for (auto it = directory.m_blocks.begin(); nStale > 0 && it != directory.m_blocks.end();) {
        Block& block = **it++;
        try {
            CheckLoaderInterrupt();
        } catch (int32_t) {
            applyBatch(true);
            throw;
        }
        if (block.m_bLoaded)
            continue;
        if (batch.empty())
            batchStart = std::chrono::steady_clock::now();
        if (pnRead)
            ++*pnRead;
        batch.push_back({&block, ReadBlockFile(directory, block)});
        if (batch.size() >= kReadBatch ||
            std::chrono::steady_clock::now() - batchStart >= kReadBatchTime)
            applyBatch(false);
    }
    applyBatch(false);
    if (bLeftUnmarked) {
        // Not complete: the interrupt that stopped the marking is taken up now.
        CheckLoaderInterrupt();
        throw kLoaderRestart;
    }

    // 9.
    directory.m_bScanned = 1;
    SetStateLetter(directory, "");
    return 1;
}
