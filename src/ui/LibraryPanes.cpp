/*
 * Turns requests to fill, sort and show a folder into calls on the block list and the directory
 * list, and supplies the pictures the block list asks for. A fill names the Directory whose image
 * lists are used; from then on the list calls back into Picture, which converts images to bitmaps
 * on demand and keeps the recently used ones. The Directory is held by plain pointer, so the block
 * rows must be cleared here before it is destroyed. View, sort order and selection are restored
 * from the current Directory, in that order.
 */
#include "src/ui/LibraryPanes.h"

#include "platform/win/ImageList.h"
#include "platform/win/Path.h"
#include "platform/wxtext/WxText.h"
#include "src/library/Block.h"
#include "src/library/Directory.h"
#include "src/ui/BlockListCtrl.h"

#include <wx/image.h>
#ifdef __WXGTK3__
#include <cairo.h>
#endif
#include <wx/listctrl.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Gives an invalid bitmap when the size or the pixels can't be had, which Picture passes on as
// null. Each pixel holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0x00FF8000
// gives the bytes 255, 128, 0. The top byte is dropped.
wxBitmap PictureBitmap(const CImageList& list, int nImage) {
    int cx = 0, cy = 0;
    std::vector<uint32_t> pixels;
    if (!list.GetImageSize(cx, cy) || cx <= 0 || cy <= 0 || !list.GetPixels(nImage, pixels) ||
        pixels.size() != std::size_t(cx) * std::size_t(cy))
        return wxBitmap();
    // The memory is left uncleared because the loop writes every byte of it; the pixel count
    // checked above also keeps that loop within the buffer.
    wxImage image(cx, cy, false);
    unsigned char* rgb = image.GetData();
    for (uint32_t pixel : pixels) {
        *rgb++ = uint8_t(pixel >> 16);
        *rgb++ = uint8_t(pixel >> 8);
        *rgb++ = uint8_t(pixel);
    }
    wxBitmap bitmap(image);
#ifdef __WXGTK3__
    // Kept as the drawing surface it is painted from: a bitmap made from an image is drawn
    // by converting its pixels to a surface at every paint.
    if (bitmap.IsOk())
        cairo_destroy(bitmap.CairoCreate());
#endif
    return bitmap;
}

} // namespace

// A sort key is a column, plus kSortDescending for the reverse direction; the remainder gives the
// column back. A null block compares equal to anything, and so does every pair under an unknown
// column.
int CompareBlocks(const Block* pFirst, const Block* pSecond, int nSortKey) {
    if (!pFirst || !pSecond)
        return 0;
    const bool bDescending = nSortKey >= kSortDescending;
    auto order = [&](auto a, auto b) {
        const int n = a < b ? -1 : (b < a ? 1 : 0);
        return bDescending ? -n : n;
    };
    switch (nSortKey % kSortDescending) {
    case kSortName: {
        const int n = win::CompareNoCase(pFirst->m_strName, pSecond->m_strName);
        return order(n, 0);
    }
    case kSortType:
        return order(pFirst->m_nType.load(), pSecond->m_nType.load());
    case kSortDescription:
        return order(win::CompareNoCase(pFirst->m_strDescription, pSecond->m_strDescription), 0);
    case kSortSize:
        return order(pFirst->m_status.m_size, pSecond->m_status.m_size);
    case kSortModified:
        return order(pFirst->m_status.m_mtime, pSecond->m_status.m_mtime);
    case kSortCreated:
        return order(pFirst->m_status.m_ctime, pSecond->m_status.m_ctime);
    default:
        return 0;
    }
}

CLibraryPanes::CLibraryPanes(CBlockListCtrl* pBlocks, wxListCtrl* pPlaceholder,
                             wxListCtrl* pDirectories)
    : m_pBlocks(pBlocks), m_pPlaceholder(pPlaceholder), m_pDirectories(pDirectories) {
    // The callback captures this object, so the destructor has to take it back, and the list
    // control must still exist then.
    m_pBlocks->SetPictureSource(
        [this](int nImage, bool bLarge) { return Picture(nImage, bLarge); });
}

CLibraryPanes::~CLibraryPanes() {
    m_pBlocks->SetPictureSource(nullptr);
}

void CLibraryPanes::ForgetPictures() {
    m_kept.clear();
    m_keptAt.clear();
}

// The pointer returned belongs to the cache: it stays good only until the picture is evicted by a
// later call or ForgetPictures runs, so callers must not hold on to it.
const wxBitmap* CLibraryPanes::Picture(int nImage, bool bLarge) {
    if (!m_pImagesOf || nImage < 0)
        return nullptr;
    const CImageList* list = &m_pImagesOf->m_imlSmall;
    if (bLarge && m_pImagesOf->m_imlLarge.IsCreated())
        list = &m_pImagesOf->m_imlLarge;
    else
        bLarge = false;
    if (!list->IsCreated() || nImage >= list->GetImageCount())
        return nullptr;
    // Built after bLarge has been settled, so a large request that falls back to the small list
    // shares the small picture's entry.
    const Key key{nImage, bLarge};
    if (const auto it = m_keptAt.find(key); it != m_keptAt.end()) {
        // Moves the entry to the front as the most recently used. Splicing relinks the node
        // without copying it, so the iterators in m_keptAt stay valid.
        m_kept.splice(m_kept.begin(), m_kept, it->second);
        return &m_kept.front().second;
    }
    wxBitmap bitmap = PictureBitmap(*list, nImage);
    if (!bitmap.IsOk())
        return nullptr;
    ++m_nMade;
    // The least recently painted go; a window made smaller gives back its surplus here.
    const std::size_t nLimit = KeptPicturesLimit();
    // Makes room for the one about to be added: with a limit of 100 and 100 kept, one goes and the
    // new one brings the count back to 100.
    while (!m_kept.empty() && m_kept.size() >= nLimit) {
        m_keptAt.erase(m_kept.back().first);
        m_kept.pop_back();
    }
    m_kept.emplace_front(key, std::move(bitmap));
    m_keptAt[key] = m_kept.begin();
    return &m_kept.front().second;
}

std::size_t CLibraryPanes::KeptPicturesLimit() const {
    // Two screenfuls at least, so that painting one view doesn't evict pictures it still shows:
    // 400 cells in sight allow 800 or more.
    return std::max(kKeptPictures, 2 * std::size_t(m_pBlocks->CellsInSight()));
}

void CLibraryPanes::DeleteAllBlockItems() {
    m_pBlocks->DeleteAllItems();
    // The Directory may be destroyed next; its pictures are taken again with the next fill.
    m_pImagesOf = nullptr;
    ForgetPictures();
}

// Kept pictures are keyed by image number alone, so those of the previous Directory must go or
// they would appear for the new one.
void CLibraryPanes::SetBlockImageLists(Directory& directory) {
    m_pImagesOf = &directory;
    ForgetPictures();
    m_pBlocks->RefreshRows();
}

bool CLibraryPanes::ShowsBlocksOf(const Directory& directory) {
    return m_pImagesOf == &directory;
}

int CLibraryPanes::GetBlockItemCount() {
    return m_pBlocks->GetItemCount();
}

int CLibraryPanes::InsertBlockItem(int nPos, const std::string& text) {
    return int(m_pBlocks->InsertItem(nPos, text));
}

void CLibraryPanes::ArrangeBlockItems() {
    m_pBlocks->RefreshRows();
}

// The text is stored only for column 0 of a row without a block. For any other cell it is ignored
// and the row is just repainted.
void CLibraryPanes::SetBlockItemText(int nItem, int nColumn, const std::string& text) {
    if (nItem < 0 || nItem >= m_pBlocks->GetItemCount())
        return;
    if (nColumn == 0 && !m_pBlocks->GetBlock(nItem))
        m_pBlocks->SetItemText(nItem, text);
    else
        m_pBlocks->RefreshItem(nItem);
}

void CLibraryPanes::SetBlockItemImage(int nItem, int nImage) {
    m_pBlocks->SetItemImage(nItem, nImage);
}

void CLibraryPanes::SetBlockItemData(int nItem, Block* pBlock) {
    m_pBlocks->SetItemBlock(nItem, pBlock);
}

void CLibraryPanes::FillBlockItem(int nItem, Block& block) {
    m_pBlocks->SetItemImage(nItem, block.m_nImage);
    SetBlockItemData(nItem, &block);
}

int CLibraryPanes::FindBlockItem(const Block* pBlock) {
    return int(m_pBlocks->FindBlock(pBlock));
}

// The loader hides the pane behind its placeholder while it fills it. The list is filled in
// one step of the interface thread, which nothing is painted in between: it stays on show
// (hiding and showing it again would lay the whole dialog out anew).
void CLibraryPanes::ShowBlockPane(bool) {
    m_pBlocks->Show(true);
}

// Hides the placeholder whatever the argument, as the block list itself stays visible during a
// fill.
void CLibraryPanes::ShowPlaceholder(bool) {
    m_pPlaceholder->Show(false);
}

void CLibraryPanes::SetBlockIconView() {
    m_pBlocks->SetView(0);
}

// m_nView keeps the value as given, while the list gets 0 for one outside 0 to 3: 7 is remembered
// as 7 but shown as view 0.
void CLibraryPanes::SetBlockView(int nView) {
    m_nView = nView;
    m_pBlocks->SetView(nView >= 0 && nView <= 3 ? nView : 0);
}

void CLibraryPanes::SortBlocks(int nSortKey) {
    const int nKey = nSortKey % kSortDescending;
    if (nKey == kSortNone)
        return;
    const long n = m_pBlocks->GetItemCount();
    // One row without a block forces the general sort, since the quick path below dereferences
    // every block.
    bool bAllBlocks = true;
    for (long i = 0; i < n && bAllBlocks; ++i)
        bAllBlocks = m_pBlocks->GetBlock(i) != nullptr;
    if (!bAllBlocks || (nKey != kSortName && nKey != kSortDescription)) {
        m_pBlocks->SortItems([nSortKey](const Block* pFirst, const Block* pSecond) {
            return CompareBlocks(pFirst, pSecond, nSortKey) < 0;
        });
        return;
    }
    // The texts folded once, not at every comparison (what CompareBlocks compares, in the
    // same order): a large folder sorts within a frame.
    std::vector<std::string> keys(static_cast<std::size_t>(n));
    for (long i = 0; i < n; ++i) {
        const Block* pBlock = m_pBlocks->GetBlock(i);
        std::string key = nKey == kSortName ? pBlock->m_strName : pBlock->m_strDescription;
        for (char& c : key)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        keys[std::size_t(i)] = std::move(key);
    }
    // Holds the old row number for each new place: the names "b", "A", "c" give 1, 0, 2.
    std::vector<long> order(static_cast<std::size_t>(n));
    for (long i = 0; i < n; ++i)
        order[std::size_t(i)] = i;
    const bool bDescending = nSortKey >= kSortDescending;
    // Descending swaps the operands instead of reversing the result, so rows with equal keys keep
    // their relative order both ways.
    std::stable_sort(order.begin(), order.end(), [&](long a, long b) {
        const std::string& ka = keys[std::size_t(a)];
        const std::string& kb = keys[std::size_t(b)];
        return bDescending ? kb < ka : ka < kb;
    });
    m_pBlocks->ApplyOrder(order);
}

// The selection comes last because m_nSelected is a row number, applied to the list as sorted;
// sorting afterwards could put another block in that row. A number outside the list, such as -1,
// selects nothing.
void CLibraryPanes::RestoreBlockView() {
    Directory* pCurrent = g_pCurrentDirectory;
    if (!pCurrent)
        return;
    SetBlockView(pCurrent->m_nView);
    SortBlocks(pCurrent->m_nSortKey);
    const int nSelected = pCurrent->m_nSelected;
    if (nSelected >= 0 && nSelected < m_pBlocks->GetItemCount()) {
        m_pBlocks->SetItemState(nSelected, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        m_pBlocks->EnsureVisible(nSelected);
    }
}

void CLibraryPanes::RedrawBlockImages(Directory& directory) {
    if (&directory != m_pImagesOf)
        return;
    // The kept bitmaps are copies of the pixels, so repainting alone would show the old images.
    ForgetPictures();
    m_pBlocks->RefreshRows();
}

int CLibraryPanes::GetDirectoryItemCount() {
    return m_pDirectories->GetItemCount();
}

void CLibraryPanes::SetDirectoryItemText(int nItem, int nColumn, const std::string& text) {
    if (nItem < 0 || nItem >= m_pDirectories->GetItemCount() ||
        nColumn >= m_pDirectories->GetColumnCount())
        return;
    m_pDirectories->SetItem(nItem, nColumn, wxtext::FromBytes(text));
}

// Relies on each row's item data holding its Directory pointer as an integer. A row out of range
// gives null.
Directory* CLibraryPanes::GetDirectoryItemData(int nItem) {
    if (nItem < 0 || nItem >= m_pDirectories->GetItemCount())
        return nullptr;
    return reinterpret_cast<Directory*>(m_pDirectories->GetItemData(nItem));
}

// Removes only the row, not the Directory it refers to; the rows below move up by one, so row
// numbers held elsewhere shift.
void CLibraryPanes::DeleteDirectoryItem(int nItem) {
    if (nItem >= 0 && nItem < m_pDirectories->GetItemCount())
        m_pDirectories->DeleteItem(nItem);
}
