#pragma once
// The browser's block pane, its placeholder and the directory pane as the loader reaches
// them: the loader's pane operations over three wxListCtrls. Used on the UI thread only.
//
// The block pane shows the pictures of a Directory's image lists through two wxImageLists
// that this object owns and keeps in step: pictures are copied out of the Directory's lists
// as plain pixels here, on the UI thread, when an item is given an image the copy does not
// have yet, and all again when the reader reports a replaced picture.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "src/loader/LibraryPanes.h"

class wxImageList;
class wxListCtrl;

class CLibraryPanes : public ILibraryPanes {
public:
    // The controls must outlive this object. The block pane's columns (report view) are set
    // up by the caller.
    CLibraryPanes(wxListCtrl* pBlocks, wxListCtrl* pPlaceholder, wxListCtrl* pDirectories);
    ~CLibraryPanes() override;
    CLibraryPanes(const CLibraryPanes&) = delete;
    CLibraryPanes& operator=(const CLibraryPanes&) = delete;

    void DeleteAllBlockItems() override;
    void SetBlockImageLists(Directory& directory) override;
    int GetBlockItemCount() override;
    int InsertBlockItem(int nPos, const std::string& text) override;
    void ArrangeBlockItems() override;
    void SetBlockItemText(int nItem, int nColumn, const std::string& text) override;
    void SetBlockItemImage(int nItem, int nImage) override;
    void SetBlockItemData(int nItem, Block* pBlock) override;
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
    // The copies the block pane shows (null when the Directory has no such list).
    wxImageList* GetLargeImages() const { return m_pLarge.get(); }
    wxImageList* GetSmallImages() const { return m_pSmall.get(); }

private:
    // Copies pictures of the shown Directory that the wx lists lack (all of them: bAll).
    void SyncImages(bool bAll);
    // Puts the kept column texts into the control (report view only has the columns).
    void ShowColumnTexts();

    // Outside the report view the control keeps no column texts: they are kept here, item
    // by item, and shown whenever the report view is.
    using ColumnTexts = std::array<std::string, 6>;
    std::vector<ColumnTexts> m_texts;

    wxListCtrl* m_pBlocks;
    wxListCtrl* m_pPlaceholder;
    wxListCtrl* m_pDirectories;
    Directory* m_pImagesOf = nullptr;
    std::unique_ptr<wxImageList> m_pLarge;
    std::unique_ptr<wxImageList> m_pSmall;
    int m_nView = 3;
};

// Block order of a sort style code: <0, 0, >0 (names and descriptions ignoring ASCII case;
// sizes; format codes; the file system's modification and creation times); codes 8..13 sort
// the same way backwards.
int CompareBlocks(const Block* pFirst, const Block* pSecond, int nSortKey);
