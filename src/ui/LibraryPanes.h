#pragma once
// The browser's block pane, its placeholder and the directory pane as the loader reaches
// them: the loader's pane operations over the block list and two wxListCtrls. Used on the
// UI thread only.
//
// The block list paints only the rows on show; it asks this object for their pictures, which
// are copied out of the shown Directory's image lists as plain pixels and made into toolkit
// bitmaps then, a bounded number kept for the next paint: a folder of any size costs the
// toolkit no more pictures than a screenful or two.
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

#include <wx/bitmap.h>

#include "src/loader/LibraryPanes.h"

class CBlockListCtrl;
class wxListCtrl;

class CLibraryPanes : public ILibraryPanes {
public:
    // Toolkit pictures kept for the next paint: twice the cells in sight, so that a paint
    // finds every picture of the last one and scrolling back and forth a screenful makes
    // none again; at least this many (a dialog of the usual size).
    static constexpr std::size_t kKeptPictures = 96;

    // The controls must outlive this object. The block pane's columns (report view) are set
    // up by the caller.
    CLibraryPanes(CBlockListCtrl* pBlocks, wxListCtrl* pPlaceholder, wxListCtrl* pDirectories);
    ~CLibraryPanes() override;
    CLibraryPanes(const CLibraryPanes&) = delete;
    CLibraryPanes& operator=(const CLibraryPanes&) = delete;

    void DeleteAllBlockItems() override;
    void SetBlockImageLists(Directory& directory) override;
    int GetBlockItemCount() override;
    int InsertBlockItem(int nPos, const std::string& text) override;
    void ArrangeBlockItems() override;
    // A row with a Block shows the Block's own fields as they are when it is painted: the
    // texts matter only for rows without one.
    void SetBlockItemText(int nItem, int nColumn, const std::string& text) override;
    void SetBlockItemImage(int nItem, int nImage) override;
    void SetBlockItemData(int nItem, Block* pBlock) override;
    // The Block, its picture index and a repaint: the texts are read from the Block.
    void FillBlockItem(int nItem, Block& block) override;
    int FindBlockItem(const Block* pBlock) override;
    bool ShowsBlocksOf(const Directory& directory) override;
    void ShowBlockPane(bool bShow) override;
    void ShowPlaceholder(bool bShow) override;
    void SetBlockIconView() override;
    void RestoreBlockView() override;
    void RedrawBlockImages(Directory& directory) override;

    int GetDirectoryItemCount() override;
    void SetDirectoryItemText(int nItem, int nColumn, const std::string& text) override;
    Directory* GetDirectoryItemData(int nItem) override;
    void DeleteDirectoryItem(int nItem) override;

    // View 0 large icons, 1 small icons, 2 list, 3 report; any other number gives icons.
    void SetBlockView(int nView);
    int GetBlockView() const { return m_nView; }
    // Sorts the block pane by a sort style code (0..13; 0 and 7 keep the order).
    void SortBlocks(int nSortKey);
    // Picture nImage of the shown Directory's large (else small) list as the block list
    // paints it; null when there is none. A folder without large pictures gives its small
    // ones for the large view.
    const wxBitmap* Picture(int nImage, bool bLarge);
    // How many toolkit pictures are kept now, at most, and have been made so far.
    std::size_t KeptPictures() const { return m_kept.size(); }
    std::size_t KeptPicturesLimit() const;
    std::size_t MadePictures() const { return m_nMade; }

private:
    void ForgetPictures();

    CBlockListCtrl* m_pBlocks;
    wxListCtrl* m_pPlaceholder;
    wxListCtrl* m_pDirectories;
    Directory* m_pImagesOf = nullptr;
    int m_nView = 3;
    // Kept pictures by (index, large), the most recently painted first.
    using Key = std::pair<int, bool>;
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            return std::hash<int>()(key.first) * 2 + key.second;
        }
    };
    std::size_t m_nMade = 0;
    std::list<std::pair<Key, wxBitmap>> m_kept;
    std::unordered_map<Key, std::list<std::pair<Key, wxBitmap>>::iterator, KeyHash> m_keptAt;
};
// Block order of a sort style code: <0, 0, >0 (names and descriptions ignoring ASCII case;
// sizes; format codes; the file system's modification and creation times); codes 8..13 sort
// the same way backwards.
int CompareBlocks(const Block* pFirst, const Block* pSecond, int nSortKey);
