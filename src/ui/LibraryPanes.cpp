#include "src/ui/LibraryPanes.h"

#include "platform/win/ImageList.h"
#include "platform/win/Path.h"
#include "platform/wxtext/WxText.h"
#include "src/library/Block.h"
#include "src/library/Directory.h"

#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

wxBitmap PictureBitmap(const CImageList& list, int nImage, int cx, int cy) {
    std::vector<uint32_t> pixels;
    wxImage image(cx, cy, false);
    if (list.GetPixels(nImage, pixels) && pixels.size() == std::size_t(cx) * std::size_t(cy)) {
        unsigned char* rgb = image.GetData();
        for (uint32_t pixel : pixels) {
            *rgb++ = uint8_t(pixel >> 16);
            *rgb++ = uint8_t(pixel >> 8);
            *rgb++ = uint8_t(pixel);
        }
    }
    return wxBitmap(image);
}

// Brings copy in step with list: the missing pictures, or every picture.
void SyncList(const CImageList& list, std::unique_ptr<wxImageList>& copy, bool bAll) {
    int cx = 0, cy = 0;
    if (!list.IsCreated() || !list.GetImageSize(cx, cy)) {
        copy.reset();
        return;
    }
    if (!copy)
        copy = std::make_unique<wxImageList>(cx, cy, false, list.GetImageCount());
    const int nCount = list.GetImageCount();
    if (bAll || copy->GetImageCount() > nCount) {
        copy->RemoveAll();
    }
    for (int i = copy->GetImageCount(); i < nCount; ++i)
        copy->Add(PictureBitmap(list, i, cx, cy));
}

int wxCALLBACK CompareItems(wxIntPtr first, wxIntPtr second, wxIntPtr key) {
    return CompareBlocks(reinterpret_cast<const Block*>(first),
                         reinterpret_cast<const Block*>(second), int(key));
}

} // namespace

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

CLibraryPanes::CLibraryPanes(wxListCtrl* pBlocks, wxListCtrl* pPlaceholder,
                             wxListCtrl* pDirectories)
    : m_pBlocks(pBlocks), m_pPlaceholder(pPlaceholder), m_pDirectories(pDirectories) {}

CLibraryPanes::~CLibraryPanes() {
    // The control keeps only pointers to the lists it shows.
    m_pBlocks->SetImageList(nullptr, wxIMAGE_LIST_NORMAL);
    m_pBlocks->SetImageList(nullptr, wxIMAGE_LIST_SMALL);
}

void CLibraryPanes::DeleteAllBlockItems() {
    m_pBlocks->DeleteAllItems();
    m_texts.clear();
    // The Directory may be destroyed next; its pictures are taken again with the next fill.
    m_pImagesOf = nullptr;
}

void CLibraryPanes::SetBlockImageLists(Directory& directory) {
    m_pBlocks->SetImageList(nullptr, wxIMAGE_LIST_NORMAL);
    m_pBlocks->SetImageList(nullptr, wxIMAGE_LIST_SMALL);
    m_pLarge.reset();
    m_pSmall.reset();
    m_pImagesOf = &directory;
    SyncImages(true);
}

void CLibraryPanes::SyncImages(bool bAll) {
    if (!m_pImagesOf)
        return;
    wxImageList* pOldLarge = m_pLarge.get();
    wxImageList* pOldSmall = m_pSmall.get();
    SyncList(m_pImagesOf->m_imlLarge, m_pLarge, bAll);
    SyncList(m_pImagesOf->m_imlSmall, m_pSmall, bAll);
    if (m_pLarge.get() != pOldLarge || bAll)
        m_pBlocks->SetImageList(m_pLarge.get(), wxIMAGE_LIST_NORMAL);
    if (m_pSmall.get() != pOldSmall || bAll)
        m_pBlocks->SetImageList(m_pSmall.get(), wxIMAGE_LIST_SMALL);
}

bool CLibraryPanes::ShowsBlocksOf(const Directory& directory) {
    return m_pImagesOf == &directory;
}

int CLibraryPanes::GetBlockItemCount() {
    return m_pBlocks->GetItemCount();
}

int CLibraryPanes::InsertBlockItem(int nPos, const std::string& text) {
    const long nItem = m_pBlocks->InsertItem(nPos, wxtext::FromBytes(text));
    if (nItem >= 0 && std::size_t(nItem) <= m_texts.size()) {
        ColumnTexts texts;
        texts[0] = text;
        m_texts.insert(m_texts.begin() + nItem, texts);
    }
    return int(nItem);
}

void CLibraryPanes::ArrangeBlockItems() {
    m_pBlocks->Arrange(wxLIST_ALIGN_DEFAULT);
}

void CLibraryPanes::SetBlockItemText(int nItem, int nColumn, const std::string& text) {
    if (nItem < 0 || nItem >= m_pBlocks->GetItemCount() || nColumn < 0 ||
        nColumn >= int(ColumnTexts().size()))
        return;
    if (std::size_t(nItem) < m_texts.size())
        m_texts[std::size_t(nItem)][std::size_t(nColumn)] = text;
    if (nColumn == 0)
        m_pBlocks->SetItemText(nItem, wxtext::FromBytes(text));
    else if (m_pBlocks->InReportView() && nColumn < m_pBlocks->GetColumnCount())
        m_pBlocks->SetItem(nItem, nColumn, wxtext::FromBytes(text));
}

void CLibraryPanes::SetBlockItemImage(int nItem, int nImage) {
    if (nItem < 0 || nItem >= m_pBlocks->GetItemCount())
        return;
    SyncImages(false);
    m_pBlocks->SetItemImage(nItem, nImage);
}

void CLibraryPanes::SetBlockItemData(int nItem, Block* pBlock) {
    if (nItem >= 0 && nItem < m_pBlocks->GetItemCount())
        m_pBlocks->SetItemPtrData(nItem, reinterpret_cast<wxUIntPtr>(pBlock));
}

int CLibraryPanes::FindBlockItem(const Block* pBlock) {
    if (!pBlock)
        return -1;
    return int(m_pBlocks->FindItem(-1, reinterpret_cast<wxUIntPtr>(pBlock)));
}

void CLibraryPanes::ShowBlockPane(bool bShow) {
    m_pBlocks->Show(bShow);
}

void CLibraryPanes::ShowPlaceholder(bool bShow) {
    m_pPlaceholder->Show(bShow);
}

void CLibraryPanes::SetBlockIconView() {
    m_pBlocks->SetSingleStyle(wxLC_ICON);
}

void CLibraryPanes::SetBlockView(int nView) {
    static constexpr long kModes[] = {wxLC_ICON, wxLC_SMALL_ICON, wxLC_LIST, wxLC_REPORT};
    m_nView = nView;
    m_pBlocks->SetSingleStyle(nView >= 0 && nView <= 3 ? kModes[nView] : wxLC_ICON);
    ShowColumnTexts();
    ArrangeBlockItems();
}

void CLibraryPanes::ShowColumnTexts() {
    if (!m_pBlocks->InReportView())
        return;
    // Items made outside the report view have no cells for the other columns, whatever
    // view they are shown in later: they are made again, in this view.
    const int nItems = m_pBlocks->GetItemCount();
    std::vector<std::pair<int, wxUIntPtr>> items(std::size_t(std::max(nItems, 0)));
    long nSelected = -1;
    for (int i = 0; i < nItems; ++i) {
        wxListItem item;
        item.SetId(i);
        item.SetMask(wxLIST_MASK_IMAGE | wxLIST_MASK_DATA | wxLIST_MASK_STATE);
        item.SetStateMask(wxLIST_STATE_SELECTED);
        m_pBlocks->GetItem(item);
        items[std::size_t(i)] = {item.GetImage(), item.GetData()};
        if (item.GetState() & wxLIST_STATE_SELECTED)
            nSelected = i;
    }
    m_pBlocks->DeleteAllItems();
    const int nColumns = std::min(m_pBlocks->GetColumnCount(), int(ColumnTexts().size()));
    for (int i = 0; i < nItems; ++i) {
        const ColumnTexts* texts =
            std::size_t(i) < m_texts.size() ? &m_texts[std::size_t(i)] : nullptr;
        const long n = m_pBlocks->InsertItem(i, texts ? wxtext::FromBytes((*texts)[0]) : wxString(),
                                             items[std::size_t(i)].first);
        m_pBlocks->SetItemPtrData(n, items[std::size_t(i)].second);
        for (int c = 1; texts && c < nColumns; ++c)
            m_pBlocks->SetItem(n, c, wxtext::FromBytes((*texts)[std::size_t(c)]));
    }
    if (nSelected >= 0)
        m_pBlocks->SetItemState(nSelected, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void CLibraryPanes::SortBlocks(int nSortKey) {
    if (nSortKey % kSortDescending == kSortNone)
        return;
    // The kept texts follow their items through the sort, by the Block each item shows.
    std::vector<std::pair<wxUIntPtr, ColumnTexts>> byData;
    for (int i = 0; i < m_pBlocks->GetItemCount() && std::size_t(i) < m_texts.size(); ++i)
        byData.emplace_back(m_pBlocks->GetItemData(i), m_texts[std::size_t(i)]);
    m_pBlocks->SortItems(&CompareItems, nSortKey);
    for (int i = 0; i < m_pBlocks->GetItemCount() && std::size_t(i) < m_texts.size(); ++i) {
        const wxUIntPtr data = m_pBlocks->GetItemData(i);
        for (auto& [key, texts] : byData)
            if (key == data) {
                m_texts[std::size_t(i)] = texts;
                key = 0; // two items never share a Block, but placeholders share none
                break;
            }
    }
}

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
    SyncImages(true);
    m_pBlocks->Refresh();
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

Directory* CLibraryPanes::GetDirectoryItemData(int nItem) {
    if (nItem < 0 || nItem >= m_pDirectories->GetItemCount())
        return nullptr;
    return reinterpret_cast<Directory*>(m_pDirectories->GetItemData(nItem));
}

void CLibraryPanes::DeleteDirectoryItem(int nItem) {
    if (nItem >= 0 && nItem < m_pDirectories->GetItemCount())
        m_pDirectories->DeleteItem(nItem);
}
