// The library records: placeholder pictures, image lists, ownership and the stored form.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/win/Archive.h"
#include "src/library/Directory.h"
#include "src/library/FolderState.h"
#include "tests/support/TempDir.h"
#include "src/library/TypeLabels.h"

namespace {

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override { ConstructLibraryGlobals(); }
    void TearDown() override { DestroyLibraryGlobals(); }
};

constexpr int kBlack = 0;  // index of black in the 16-colour palette
constexpr int kWhite = 15; // index of white

// Whether the pixel may be black on the line from (x0, y0) towards (x1, y1) drawn one pixel a
// column (the lines are wider than high): the row nearest the ideal line, either row when
// the line passes exactly between two.
bool OnLine(int x, int y, int x0, int y0, int x1, int y1) {
    if (x < std::min(x0, x1) || x > std::max(x0, x1))
        return false;
    // ideal row = y0 + (x - x0) * (y1 - y0) / (x1 - x0), compared in integers (times 2 * dx)
    const long dx = x1 - x0, dy = y1 - y0;
    long num = 2 * (long(y0) * dx + long(x - x0) * dy);
    long den = 2 * dx;
    if (den < 0) {
        num = -num;
        den = -den;
    }
    const long twice = 2 * long(y) * den; // 2 * y * den compared with 2 * num
    const long diff = twice - 2 * num;    // (y - ideal) * 2 * den
    return std::labs(diff) < den || std::labs(diff) == den;
}

// Compares an image list's picture 0 with the placeholder: white, black frame, diagonals.
void ExpectPlaceholder(const CImageList& list, int w, int h) {
    int cx = 0, cy = 0;
    ASSERT_TRUE(list.GetImageSize(cx, cy));
    ASSERT_EQ(cx, w);
    ASSERT_EQ(cy, h);
    for (int x = 0; x < w; ++x) {
        int mainRows = 0, antiRows = 0;
        bool mainMayHitFrame = false, antiMayHitFrame = false;
        for (int y = 0; y < h; ++y) {
            const int index = list.GetPixelIndex(0, x, y);
            const bool frame = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            const bool onMain = OnLine(x, y, 0, 0, w, h);
            const bool onAnti = x >= 1 && OnLine(x, y, w, 0, 0, h);
            if (frame) {
                mainMayHitFrame |= onMain;
                antiMayHitFrame |= onAnti;
                ASSERT_EQ(index, kBlack) << "frame pixel " << x << "," << y;
                continue;
            }
            if (!onMain && !onAnti) {
                ASSERT_EQ(index, kWhite) << "background pixel " << x << "," << y;
                continue;
            }
            ASSERT_TRUE(index == kBlack || index == kWhite) << x << "," << y;
            if (index == kBlack) {
                mainRows += onMain;
                antiRows += onAnti;
            }
        }
        // Each diagonal puts exactly one pixel in every column it crosses inside the frame.
        // (Next to the corners the pixel may lie on the frame instead.)
        if (x >= 1 && x <= w - 2) {
            EXPECT_TRUE(mainRows >= 1 || mainMayHitFrame) << "main diagonal gap, column " << x;
            EXPECT_TRUE(antiRows >= 1 || antiMayHitFrame) << "second diagonal gap, column " << x;
            EXPECT_LE(mainRows + antiRows, 3) << "column " << x;
        }
    }
}

TEST_F(LibraryTest, NewDirectoryHasOnlyThePlaceholderInBothListsAtSixteenColours) {
    Directory directory;
    ASSERT_TRUE(directory.m_imlLarge.IsCreated());
    ASSERT_TRUE(directory.m_imlSmall.IsCreated());
    EXPECT_EQ(directory.m_imlLarge.GetImageCount(), 1);
    EXPECT_EQ(directory.m_imlSmall.GetImageCount(), 1);
    ExpectPlaceholder(directory.m_imlLarge, 130, 96);
    ExpectPlaceholder(directory.m_imlSmall, 66, 49);
}

TEST_F(LibraryTest, LargeImagesClearedLeavesNoLargeList) {
    Directory directory;
    directory.m_bLargeImages = 0;
    directory.CreateImageLists();
    EXPECT_FALSE(directory.m_imlLarge.IsCreated());
    EXPECT_EQ(directory.m_imlLarge.GetImageCount(), 0);
    EXPECT_EQ(directory.m_imlSmall.GetImageCount(), 1);

    // Switched on again, the large list comes back with its placeholder only.
    directory.m_bLargeImages = 1;
    directory.CreateImageLists();
    EXPECT_EQ(directory.m_imlLarge.GetImageCount(), 1);
    EXPECT_EQ(directory.m_imlSmall.GetImageCount(), 1);
}

TEST_F(LibraryTest, DefaultsOfNewRecords) {
    const Block block;
    EXPECT_EQ(block.m_bLoaded, 0);
    EXPECT_EQ(block.m_bCached, 0);
    EXPECT_EQ(block.m_statusCached.m_size, -1); // never equal to a real file's size
    EXPECT_EQ(block.m_status.m_size, 0);
    EXPECT_EQ(block.m_nImage, 0);
    EXPECT_EQ(block.m_nType, 0);

    const Directory directory;
    EXPECT_EQ(directory.m_nSortKey, 1);
    EXPECT_EQ(directory.m_bCache, 1);
    EXPECT_EQ(directory.m_bShowInsPts, 1);
    EXPECT_EQ(directory.m_nTopIndex, -1);
    EXPECT_EQ(directory.m_nSelected, -1);
    EXPECT_EQ(directory.m_nView, 3);
    EXPECT_EQ(directory.m_bLargeImages, 1);
    EXPECT_EQ(directory.m_strScheme, "<None>");
}

struct CountingBlock : Block {
    static inline int deleted = 0;
    ~CountingBlock() override { ++deleted; }
};

TEST_F(LibraryTest, DestroyingADirectoryDeletesEveryBlockAndTakingItLeavesTheList) {
    CountingBlock::deleted = 0;
    auto owned = std::make_unique<Directory>();
    Directory* pDirectory = owned.get();
    for (int i = 0; i < 3; ++i)
        pDirectory->m_blocks.push_back(std::make_unique<CountingBlock>());
    g_directories->push_back(std::make_unique<Directory>());
    g_directories->push_back(std::move(owned));
    g_pCurrentDirectory = pDirectory;

    std::unique_ptr<Directory> taken = TakeDirectory(pDirectory);
    ASSERT_EQ(taken.get(), pDirectory);
    EXPECT_EQ(g_directories->size(), 1u);
    EXPECT_EQ(g_pCurrentDirectory, nullptr);
    EXPECT_EQ(TakeDirectory(pDirectory), nullptr);
    taken.reset();
    EXPECT_EQ(CountingBlock::deleted, 3);

    DeleteAllDirectories();
    EXPECT_TRUE(g_directories->empty());
}

TEST_F(LibraryTest, BlockPathJoinsFolderAndNameWithOneSeparator) {
    Directory directory;
    Block block;
    block.m_strName = "Door Frame";
    const struct {
        const char* folder;
        const char* path;
    } cases[] = {
        {"/lib/parts", "/lib/parts/Door Frame.dwg"},
        {"/lib/parts/", "/lib/parts/Door Frame.dwg"},
        {"/", "/Door Frame.dwg"},
    };
    for (const auto& c : cases) {
        directory.m_strPath = c.folder;
        EXPECT_EQ(GetBlockPath(directory, block), c.path) << c.folder;
    }
}

TEST(TypeLabels, EveryCodeHasItsLabelAndOthersReadUnknown) {
    EXPECT_STREQ(g_szTypeLabels[0], "Unknwn");
    EXPECT_STREQ(g_szTypeLabels[13], "R11/12");
    EXPECT_STREQ(g_szTypeLabels[14], "R13");
    EXPECT_STREQ(g_szTypeLabels[15], "R14");
    // The later releases above the original sixteen codes.
    const char* const later[] = {"R2000", "R2004", "R2007", "R2010", "R2013", "R2018"};
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(TypeLabel(16 + i), later[i]);
    EXPECT_STREQ(TypeLabel(22), "Unknwn");
    EXPECT_STREQ(TypeLabel(-1), "Unknwn");
}

// --- The stored form ------------------------------------------------------------------

std::unique_ptr<Directory> MakeLibraryFolder() {
    auto pDirectory = std::make_unique<Directory>();
    pDirectory->m_nScaleMode = 2;
    pDirectory->m_nSortKey = 9;
    pDirectory->m_bPromptRotation = 1;
    pDirectory->m_dRotation = 45.5;
    pDirectory->m_bExplode = 1;
    pDirectory->m_bRepeat = 1;
    pDirectory->m_bCache = 0;
    pDirectory->m_strPath = "/lib/doors";
    pDirectory->m_strDescription = "Doors";
    pDirectory->m_nTopIndex = 4;
    pDirectory->m_nSelected = 6;
    pDirectory->m_nView = 1;
    pDirectory->m_strScheme = "Arch";
    pDirectory->m_bDescPending = 1; // not stored
    pDirectory->m_bScanned = 1;     // not stored
    auto pBlock = std::make_unique<Block>();
    pBlock->m_strName = "DOOR";
    pBlock->m_strDescription = "Single door";
    pBlock->m_bLoaded = 1;
    pBlock->m_status.m_ctime = 1000;
    pBlock->m_status.m_mtime = 2000;
    pBlock->m_status.m_atime = 3000; // not stored
    pBlock->m_status.m_size = 4096;
    pBlock->m_timeCreated = 111;
    pBlock->m_timeUpdated = 222;
    pBlock->m_nType = 15;
    pBlock->m_nItem = 7; // not stored
    // A picture of its own, so that the index and the lists must travel together.
    pBlock->m_nImage = pDirectory->m_imlSmall.Add(MakePlaceholderBitmap(66, 49));
    pDirectory->m_imlLarge.Add(MakePlaceholderBitmap(130, 96));
    pDirectory->m_blocks.push_back(std::move(pBlock));
    return pDirectory;
}

std::vector<BYTE> Store(const Directory& directory) {
    CMemArchiveStream stream;
    {
        CArchive ar(static_cast<CArchiveStream*>(&stream), CArchive::store);
        ar.WriteObject(&directory);
        ar.Close();
    }
    return stream.Data();
}

std::unique_ptr<Directory> Load(const std::vector<BYTE>& bytes) {
    CMemArchiveStream stream(bytes.data(), bytes.size());
    CArchive ar(static_cast<CArchiveStream*>(&stream), CArchive::load);
    return std::unique_ptr<Directory>(
        static_cast<Directory*>(ar.ReadOwnedObject(RUNTIME_CLASS(Directory))));
}

TEST_F(LibraryTest, DirectoryRoundTripKeepsStoredFieldsAndTurnsLoadedIntoCached) {
    const auto original = MakeLibraryFolder();
    const auto copy = Load(Store(*original));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_nScaleMode, 2);
    EXPECT_EQ(copy->m_nSortKey, 9);
    EXPECT_EQ(copy->m_bPromptRotation, 1);
    EXPECT_EQ(copy->m_dRotation, 45.5);
    EXPECT_EQ(copy->m_bExplode, 1);
    EXPECT_EQ(copy->m_bMultiple, 0);
    EXPECT_EQ(copy->m_bRepeat, 1);
    EXPECT_EQ(copy->m_bCache, 0);
    EXPECT_EQ(copy->m_bShowInsPts, 1);
    EXPECT_EQ(copy->m_strPath, "/lib/doors");
    EXPECT_EQ(copy->m_strDescription, "Doors");
    EXPECT_EQ(copy->m_nTopIndex, 4);
    EXPECT_EQ(copy->m_nSelected, 6);
    EXPECT_EQ(copy->m_nView, 1);
    EXPECT_EQ(copy->m_strScheme, "Arch");
    EXPECT_EQ(copy->m_bDescPending, 0);
    EXPECT_EQ(copy->m_bScanned, 0);
    EXPECT_EQ(copy->m_imlLarge.GetImageCount(), 2);
    EXPECT_EQ(copy->m_imlSmall.GetImageCount(), 2);

    ASSERT_EQ(copy->m_blocks.size(), 1u);
    const Block& block = *copy->m_blocks.front();
    EXPECT_EQ(block.m_strName, "DOOR");
    EXPECT_EQ(block.m_strDescription, "Single door");
    EXPECT_EQ(block.m_bLoaded, 0);
    EXPECT_EQ(block.m_bCached, 1);
    EXPECT_EQ(block.m_statusCached.m_ctime, 1000);
    EXPECT_EQ(block.m_statusCached.m_mtime, 2000);
    EXPECT_EQ(block.m_statusCached.m_size, 4096);
    EXPECT_EQ(block.m_statusCached.m_atime, 0);
    EXPECT_EQ(block.m_status.m_size, 0); // refreshed by the next scan, not stored
    EXPECT_EQ(block.m_timeCreated, 111);
    EXPECT_EQ(block.m_timeUpdated, 222);
    EXPECT_EQ(block.m_nImage, 1);
    EXPECT_EQ(block.m_nType, 15);
    EXPECT_EQ(block.m_nItem, -1);
}

TEST_F(LibraryTest, DirectoryWithoutLargeImagesIsStoredAndReadWithoutALargeList) {
    auto original = MakeLibraryFolder();
    original->m_bLargeImages = 0;
    original->m_imlLarge.DeleteImageList();
    const std::vector<BYTE> without = Store(*original);
    EXPECT_LT(without.size(), Store(*MakeLibraryFolder()).size());
    const auto copy = Load(without);
    EXPECT_EQ(copy->m_bLargeImages, 0);
    EXPECT_FALSE(copy->m_imlLarge.IsCreated());
    EXPECT_EQ(copy->m_imlSmall.GetImageCount(), 2);
}

// The fields follow the class tag in the stored order; a reader of old caches relies on it.
TEST_F(LibraryTest, BlockFieldsAreStoredInTheirOrder) {
    Block block;
    block.m_strName = "A";
    block.m_strDescription = "BC";
    block.m_bLoaded = 1;
    block.m_status.m_ctime = 10;
    block.m_status.m_mtime = 20;
    block.m_status.m_size = 30;
    block.m_timeCreated = 40;
    block.m_timeUpdated = 50;
    block.m_nImage = 60;
    block.m_nType = 14;
    CMemArchiveStream stream;
    {
        CArchive ar(static_cast<CArchiveStream*>(&stream), CArchive::store);
        block.Serialize(ar);
        ar.Close();
    }
    // strings: a length byte, then the bytes; numbers: 4 bytes little-endian
    const std::vector<BYTE> expected = {1,  'A', 2, 'B', 'C', 1, 0, 0,  0,  10, 0, 0, 0,
                                        20, 0,   0, 0,   30,  0, 0, 0,  40, 0,  0, 0, 50,
                                        0,  0,   0, 60,  0,   0, 0, 14, 0,  0,  0};
    EXPECT_EQ(stream.Data(), expected);
}

TEST_F(LibraryTest, DamagedRecordsAreRejectedAsArchiveErrors) {
    // A format code outside the label table, and a picture index past the lists.
    auto lastType = MakeLibraryFolder();
    lastType->m_blocks.front()->m_nType = 21;
    EXPECT_NO_THROW(Load(Store(*lastType)));
    auto badType = MakeLibraryFolder();
    badType->m_blocks.front()->m_nType = 22;
    EXPECT_THROW(Load(Store(*badType)), CArchiveException);

    auto badImage = MakeLibraryFolder();
    badImage->m_blocks.front()->m_nImage = 2;
    EXPECT_THROW(Load(Store(*badImage)), CArchiveException);

    // Cut anywhere, the stream fails cleanly.
    const std::vector<BYTE> bytes = Store(*MakeLibraryFolder());
    for (size_t n = 0; n < bytes.size(); n += 37) {
        const std::vector<BYTE> cut(bytes.begin(), bytes.begin() + long(n));
        EXPECT_THROW(Load(cut), CArchiveException) << n;
    }
}

} // namespace

TEST(FolderState, SaysWhyAFolderShowsNoBlocks) {
    ptest::TempDir dir;
    const std::string file = dir.Write("note.txt", "x");
    dir.Write("empty/.keep", "");
    ::unlink(dir.file("empty/.keep").c_str());
    dir.Write("others/readme.txt", "x");
    dir.Write("parts/door.dwg", "x");
    struct {
        std::string path;
        const char* text;
    } cases[] = {
        {dir / "missing", "The folder does not exist."},
        {file, "This is not a folder."},
        {file + "/below", "This is not a folder."},
        {dir / "empty", "The folder holds no drawings."},
        {dir / "others", "The folder holds no drawings."},
        {dir / "parts", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FolderProblemText(c.path), c.text) << c.path;
    // Permissions do not stop root: only an ordinary user sees an unreadable folder.
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(dir.file("parts").c_str(), 0), 0);
        EXPECT_EQ(FolderProblemText(dir / "parts"), "The folder cannot be read.");
        ::chmod(dir.file("parts").c_str(), 0755);
    }
}

namespace {

// FolderProblemText as an ordinary user sees it (root passes every permission): asked in a
// child that has given up root, when this process is root.
std::string FolderProblemTextAsUser(const std::string& path) {
    if (::geteuid() != 0)
        return FolderProblemText(path);
    int fds[2];
    if (::pipe(fds) != 0)
        return "(no pipe)";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        std::string text = "(could not leave root)";
        if (::setgid(65534) == 0 && ::setuid(65534) == 0)
            text = FolderProblemText(path);
        (void)!::write(fds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        text.append(buf, std::size_t(n));
    ::close(fds[0]);
    ::waitpid(child, nullptr, 0);
    return text;
}

} // namespace

// A folder the user may not reach is there all the same: it cannot be read, and saying it
// does not exist would send the user looking in the wrong place.
TEST(FolderState, AFolderBehindAClosedFolderOrALinkLoopCannotBeRead) {
    ptest::TempDir dir;
    ASSERT_EQ(::symlink("loop-b", dir.file("loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", dir.file("loop-b").c_str()), 0);
    EXPECT_EQ(FolderProblemText(dir / "loop-a"), "The folder cannot be read.");

    dir.Write("closed/parts/door.dwg", "x");
    ASSERT_EQ(::chmod(dir.file("closed").c_str(), 0700), 0);
    ASSERT_EQ(::chmod(dir.str().c_str(), 0755), 0);
    // The user must reach the test's own folder (a temporary folder of root's alone, or a
    // root that may not change its user, leaves nothing to see).
    if (FolderProblemTextAsUser(dir.str()) != "The folder holds no drawings.")
        GTEST_SKIP() << "an ordinary user cannot reach " << dir.str();
    EXPECT_EQ(FolderProblemTextAsUser(dir / "closed/parts"), "The folder cannot be read.");
    EXPECT_EQ(FolderProblemTextAsUser(dir / "missing"), "The folder does not exist.");
}
