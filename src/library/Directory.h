#pragma once
// One registered library folder: its Blocks, the two image lists of their thumbnails, and the
// per-folder insert options and view state the browser keeps in it.
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "platform/win/ImageList.h"
#include "platform/win/Object.h"
#include "src/base/ModuleGlobal.h"
#include "src/library/Block.h"
#include "src/library/PictureSizes.h"

// Index 0 of both image lists is the placeholder.

// Sort keys of a folder's blocks (Directory::m_nSortKey); a key plus kSortDescending sorts the
// other way.
enum SortKey : int32_t {
    kSortNone = 0,
    kSortName = 1,
    kSortType = 2,
    kSortDescription = 3,
    kSortSize = 4,
    kSortModified = 5,
    kSortCreated = 6,
};
inline constexpr int32_t kSortDescending = 7;
inline constexpr int kImageListInitial = 100;
inline constexpr int kImageListGrowth = 100;

// The folder's Blocks in order of discovery; the list owns them.
using BlockList = std::list<std::unique_ptr<Block>>;

class Directory : public CObject {
    DECLARE_SERIAL(Directory)
public:
    // Defaults, then CreateImageLists.
    Directory();
    // Deletes the Blocks, then the image lists.
    ~Directory() override;
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;

    // Stored options, the path and description, the view state, the image lists (the large
    // one only with m_bLargeImages) and the Blocks. Reading replaces the lists and Blocks.
    void Serialize(CArchive& ar) override;

    // Rebuilds both image lists with only the placeholder picture; the large list exists only
    // while m_bLargeImages is set.
    void CreateImageLists();

    int32_t m_nScaleMode = 0; // 0 "1:1", 1 "Drawing", 2 "Prompt"
    int32_t m_nSortKey = kSortName;
    int32_t m_bPromptRotation = 0;
    double m_dRotation = 0.0; // degrees
    uint8_t m_bExplode = 0;
    uint8_t m_bMultiple = 0;
    uint8_t m_bRepeat = 0;
    uint8_t m_bCache = 1;
    uint8_t m_bShowInsPts = 1;
    std::atomic<uint8_t> m_bDescPending{0}; // some Block waits for its description to be saved
    std::string m_strPath;
    std::string m_strDescription;
    int32_t m_nTopIndex = -1;
    int32_t m_nSelected = -1;
    int32_t m_nView = 3;
    int32_t m_nItem = -1; // row in the directory pane; never stored
    uint8_t m_bLargeImages = 1;
    CImageList m_imlLarge; // 130 x 96, 16 colours
    CImageList m_imlSmall; // 66 x 49, 16 colours
    BlockList m_blocks;
    std::atomic<uint8_t> m_bScanned{0};
    std::string m_strScheme = "<None>";
};

// Draws the placeholder picture: white, a one-pixel black frame and both diagonals.
win::Bitmap MakePlaceholderBitmap(int width, int height);

// All registered folders in directory pane order; the list owns them.
using DirectoryList = std::list<std::unique_ptr<Directory>>;
extern ModuleGlobal<DirectoryList> g_directories;
// The folder selected in the directory pane, or null. Points into g_directories.
extern Directory* g_pCurrentDirectory;

// Removes the Directory from g_directories and returns it (null when it is not there);
// clears g_pCurrentDirectory when it pointed at it.
std::unique_ptr<Directory> TakeDirectory(Directory* pDirectory);
// Destroys every Directory, first to last.
void DeleteAllDirectories();

void ConstructLibraryGlobals();
void DestroyLibraryGlobals();
