/*
 * Holds the library's folders and saves or restores each one with its options, picture lists and
 * blocks. Image 0 of a newly made list is a placeholder, and blocks refer to pictures by index, so
 * the lists are read before the blocks and each index is checked against them. g_directories owns
 * the folders, while g_pCurrentDirectory merely points at one and is cleared when that folder is
 * taken out. ConstructLibraryGlobals must run before the list is used, and DestroyLibraryGlobals
 * empties it before releasing it.
 */
#include "src/library/Directory.h"

#include "platform/win/Archive.h"
#include "platform/win/Raster.h"

IMPLEMENT_SERIAL(Directory, CObject, 1)

ModuleGlobal<DirectoryList> g_directories;
// Owns nothing. The insert actions test it for null, so it must not outlive the folder it points
// at.
Directory* g_pCurrentDirectory = nullptr;

Directory::Directory() {
    CreateImageLists();
}

Directory::~Directory() {
    // Blocks first, then the pictures they refer to.
    m_blocks.clear();
    m_imlLarge.DeleteImageList();
    m_imlSmall.DeleteImageList();
}

win::Bitmap MakePlaceholderBitmap(int width, int height) {
    win::Bitmap bitmap(width, height);
    win::RasterDC dc(bitmap);
    dc.SelectBrush(win::WHITE_BRUSH);
    dc.SelectPen(win::BLACK_PEN);
    dc.Rectangle(0, 0, width, height);
    dc.MoveTo(0, 0);
    dc.LineTo(width, height);
    dc.MoveTo(width, 0);
    dc.LineTo(0, height);
    return bitmap;
}

// Starts both lists afresh, so picture indexes above 0 from before the call no longer match
// anything. The placeholder has to be added first, because a Block's m_nImage starts at 0 and must
// find it there.
void Directory::CreateImageLists() {
    m_imlLarge.DeleteImageList();
    m_imlSmall.DeleteImageList();
    // The large placeholder is drawn even without its list, as the original did.
    const win::Bitmap large = MakePlaceholderBitmap(kLargePictureWidth, kLargePictureHeight);
    if (m_bLargeImages) {
        m_imlLarge.Create(kLargePictureWidth, kLargePictureHeight, ILC_COLOR4, kImageListInitial,
                          kImageListGrowth);
        m_imlLarge.Add(large);
    }
    m_imlSmall.Create(kSmallPictureWidth, kSmallPictureHeight, ILC_COLOR4, kImageListInitial,
                      kImageListGrowth);
    m_imlSmall.Add(MakePlaceholderBitmap(kSmallPictureWidth, kSmallPictureHeight));
}

namespace {

int ReadInt(CArchive& ar) {
    int n = 0;
    ar >> n;
    return n;
}

// Turns any nonzero stored number into 1, so 7 and 1 both read as set.
uint8_t ReadFlag(CArchive& ar) {
    return ReadInt(ar) != 0 ? 1 : 0;
}

void ReadImageList(CArchive& ar, CImageList& list, int cx, int cy) {
    int nWidth = 0, nHeight = 0;
    // A list of another picture size would be drawn wrongly everywhere: the stream is damaged.
    if (!list.Read(&ar) || !list.GetImageSize(nWidth, nHeight) || nWidth != cx || nHeight != cy ||
        list.GetImageCount() < 1)
        throw CArchiveException(CArchiveException::genericException);
}

} // namespace

// The two halves must keep the same order and number of values, since the stream carries no field
// names: a value added to one has to be added at the same place in the other. A throw while
// reading leaves the fields read so far overwritten, so the caller has to discard the object.
void Directory::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << int(m_nScaleMode) << int(m_bPromptRotation) << int(m_nSortKey) << m_dRotation;
        ar << int(m_bExplode != 0) << int(m_bMultiple != 0) << int(m_bRepeat != 0)
           << int(m_bCache != 0) << int(m_bShowInsPts != 0);
        ar << m_strPath << m_strDescription;
        ar << int(m_nTopIndex) << int(m_nSelected) << int(m_nView);
        ar << m_strScheme;
        ar << int(m_bLargeImages != 0);
        if (m_bLargeImages && m_imlLarge.IsCreated())
            m_imlLarge.Write(&ar);
        else if (m_bLargeImages) {
            // A large list that was never made: store the placeholder alone so that the
            // flag and the stream agree.
            CImageList placeholder;
            placeholder.Create(kLargePictureWidth, kLargePictureHeight, ILC_COLOR4,
                               kImageListInitial, kImageListGrowth);
            placeholder.Add(MakePlaceholderBitmap(kLargePictureWidth, kLargePictureHeight));
            placeholder.Write(&ar);
        }
        m_imlSmall.Write(&ar);
        ar.WriteCount(DWORD(m_blocks.size()));
        for (const auto& pBlock : m_blocks)
            ar.WriteObject(pBlock.get());
        return;
    }

    m_nScaleMode = ReadInt(ar);
    m_bPromptRotation = ReadInt(ar);
    m_nSortKey = ReadInt(ar);
    ar >> m_dRotation;
    m_bExplode = ReadFlag(ar);
    m_bMultiple = ReadFlag(ar);
    m_bRepeat = ReadFlag(ar);
    m_bCache = ReadFlag(ar);
    m_bShowInsPts = ReadFlag(ar);
    ar >> m_strPath >> m_strDescription;
    m_nTopIndex = ReadInt(ar);
    m_nSelected = ReadInt(ar);
    m_nView = ReadInt(ar);
    ar >> m_strScheme;
    m_bLargeImages = ReadFlag(ar);
    // The flag just read decides whether a large list follows in the stream; reading one that was
    // not stored would consume the small list's data.
    if (m_bLargeImages)
        ReadImageList(ar, m_imlLarge, kLargePictureWidth, kLargePictureHeight);
    else
        m_imlLarge.DeleteImageList();
    ReadImageList(ar, m_imlSmall, kSmallPictureWidth, kSmallPictureHeight);

    m_blocks.clear();
    const DWORD nBlocks = ar.ReadCount();
    // The count comes from the stream, so it is checked before any Block is made from it.
    ar.CheckAvailable(nBlocks, 2);
    const int nPictures = m_imlSmall.GetImageCount();
    for (DWORD i = 0; i < nBlocks; ++i) {
        // Held by a unique_ptr at once, so that the throw below releases the Block.
        std::unique_ptr<Block> pBlock(
            static_cast<Block*>(ar.ReadOwnedObject(RUNTIME_CLASS(Block))));
        // A picture index past the lists would show another Block's picture or none.
        // (The large list may lag behind when it was switched on late; the small one leads.)
        if (pBlock->m_nImage >= nPictures)
            throw CArchiveException(CArchiveException::genericException);
        // Reached only with an index below the picture count: with 5 pictures, 4 is kept and 5 is
        // refused. Block::Serialize has already refused negative ones.
        m_blocks.push_back(std::move(pBlock));
    }
}

// Moves ownership to the caller, who may keep the folder or let it be destroyed. The result is
// null when the list is not constructed or does not hold pDirectory.
std::unique_ptr<Directory> TakeDirectory(Directory* pDirectory) {
    if (!g_directories.IsConstructed())
        return nullptr;
    for (auto it = g_directories->begin(); it != g_directories->end(); ++it) {
        if (it->get() != pDirectory)
            continue;
        // Moved out before the erase, which would otherwise destroy the folder along with its list
        // entry.
        std::unique_ptr<Directory> owned = std::move(*it);
        g_directories->erase(it);
        if (g_pCurrentDirectory == pDirectory)
            g_pCurrentDirectory = nullptr;
        return owned;
    }
    return nullptr;
}

void DeleteAllDirectories() {
    if (!g_directories.IsConstructed())
        return;
    // Cleared first, so that it does not dangle while the folders are destroyed.
    g_pCurrentDirectory = nullptr;
    while (!g_directories->empty())
        g_directories->pop_front();
}

void ConstructLibraryGlobals() {
    // Both classes are registered before a cache can be read, because an archive creates its
    // objects through their runtime classes.
    AfxRegisterClass(RUNTIME_CLASS(Directory));
    AfxRegisterClass(RUNTIME_CLASS(Block));
    g_directories.Construct();
    g_pCurrentDirectory = nullptr;
}

void DestroyLibraryGlobals() {
    // The folders and their blocks go while the list still exists and both classes are still
    // registered; the rest undoes ConstructLibraryGlobals in reverse.
    DeleteAllDirectories();
    g_directories.Destroy();
    AfxUnregisterClass(RUNTIME_CLASS(Block));
    AfxUnregisterClass(RUNTIME_CLASS(Directory));
}
