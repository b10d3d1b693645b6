#pragma once
// The two list panes of the browser as the loader sees them. The browser implements this
// over its list controls; the loader calls it only on the UI thread (win::RunOnUiThread) and
// only while g_bDialogOpen is set. Item indexes and columns are those of the list controls.
#include <atomic>
#include <string>

class Block;
class Directory;

// Columns of the block pane and of the directory pane.
enum BlockColumn { kColBlock = 0, kColRel, kColDescription, kColSize, kColCreated, kColModified };
enum DirectoryColumn { kColLibrary = 0, kColCount, kColStatus };

class ILibraryPanes {
public:
    virtual ~ILibraryPanes() = default;

    // Block pane (list 1007) and its placeholder (list 1030).
    virtual void DeleteAllBlockItems() = 0;
    // The Directory's large list as the normal image list, its small list as the small one.
    virtual void SetBlockImageLists(Directory& directory) = 0;
    virtual int GetBlockItemCount() = 0;
    // Returns the index of the new item.
    virtual int InsertBlockItem(int nPos, const std::string& text) = 0;
    virtual void ArrangeBlockItems() = 0;
    virtual void SetBlockItemText(int nItem, int nColumn, const std::string& text) = 0;
    // nImage indexes the image lists given by SetBlockImageLists; pictures added to the
    // Directory's lists since then are taken up first.
    virtual void SetBlockItemImage(int nItem, int nImage) = 0;
    virtual void SetBlockItemData(int nItem, Block* pBlock) = 0;
    // Item nItem shows the Block: its data, image, format label, description, size and both
    // dates. The default sets each of them; a pane that reads the texts from the Block as it
    // paints them may take the Block alone.
    virtual void FillBlockItem(int nItem, Block& block);
    // -1 when no item carries the Block.
    virtual int FindBlockItem(const Block* pBlock) = 0;
    // True while the pane's items are the Directory's: its image lists were given since the
    // pane was last emptied. A folder's last step empties the pane only then, so that a pane
    // already refilled for another folder survives.
    virtual bool ShowsBlocksOf(const Directory& directory) = 0;
    virtual void ShowBlockPane(bool bShow) = 0;
    virtual void ShowPlaceholder(bool bShow) = 0;
    // Icon view, as the pane is filled.
    virtual void SetBlockIconView() = 0;
    // View, sort order and selection of the current Directory.
    virtual void RestoreBlockView() = 0;
    // Pictures of the Directory shown were replaced: show them again.
    virtual void RedrawBlockImages(Directory& directory) = 0;

    // Directory pane (list 1027).
    virtual int GetDirectoryItemCount() = 0;
    virtual void SetDirectoryItemText(int nItem, int nColumn, const std::string& text) = 0;
    virtual Directory* GetDirectoryItemData(int nItem) = 0;
    virtual void DeleteDirectoryItem(int nItem) = 0;
};

// The open browser's panes, null when there is none. Set and cleared on the UI thread
// through SetLibraryPanes.
extern std::atomic<ILibraryPanes*> g_pLibraryDlg;
// Set while the browser exists and has a window; the loader updates the panes only then.
extern std::atomic<bool> g_bDialogOpen;

// Sets g_pLibraryDlg (null: none).
void SetLibraryPanes(ILibraryPanes* pPanes);

// Fills the block pane item of a Block from it: image, format label, description, size and
// both dates (UI thread).
void SetBlockItem(ILibraryPanes& panes, int nItem, Block& block);
