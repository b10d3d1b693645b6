// ScanDirectory on real folders, called directly on the test thread (the UI thread).
#include "tests/loader/LoaderFixture.h"

#include "platform/win/Archive.h"
#include "platform/win/FileFind.h"
#include "platform/win/Path.h"
#include "platform/win/System.h"
#include "src/library/TypeLabels.h"
#include "src/loader/DirectoryScan.h"
#include "tests/support/Drawings.h"

using namespace loadertest;

namespace {

class ScanTest : public LibraryTest {
protected:
    void TearDown() override {
        win::SetThreadPriority(win::THREAD_PRIORITY_NORMAL);
        LibraryTest::TearDown();
    }
    std::vector<std::string> LettersOf(Directory& directory) {
        std::vector<std::string> out;
        for (const auto& [pDirectory, letter] : panes.letters)
            if (pDirectory == &directory)
                out.push_back(letter);
        return out;
    }
};

// The Directory as the cache file brings it back: Blocks cached, nothing loaded or scanned.
std::unique_ptr<Directory> RoundTrip(const Directory& directory) {
    CMemArchiveStream out;
    {
        CArchive ar(&out, CArchive::store);
        ar.WriteObject(&directory);
        ar.Close();
    }
    CMemArchiveStream in(out.Data().data(), out.Data().size());
    CArchive ar(&in, CArchive::load);
    return std::unique_ptr<Directory>(
        static_cast<Directory*>(ar.ReadObject(RUNTIME_CLASS(Directory))));
}

} // namespace

TEST_F(ScanTest, FirstScanListsInFolderOrderFillsThePaneAndReadsEveryDrawing) {
    PT_NEED_REAL_DRAWINGS();
    Directory& dir = AddDirectory({{"a.dwg", kR14}, {"b.dwg", kR11}});
    // A damaged drawing, an empty one, a folder the pattern matches, and a file it does not.
    fixtures::WriteFile(PathOf(dir, "junk.dwg"), fixtures::Bytes(300, 'x'));
    fixtures::WriteFile(PathOf(dir, "empty.DWG"), {});
    fs::create_directory(PathOf(dir, "sub.dwg"));
    fixtures::WriteText(PathOf(dir, "notes.txt"), "not a drawing");
    g_pCurrentDirectory = &dir;

    EXPECT_EQ(ScanDirectory(dir), 1);

    std::vector<std::string> expected;
    for (const auto& found : win::FindFiles(dir.m_strPath + "/*.dwg", win::kFindDirectories))
        expected.push_back(found.m_strName.substr(0, found.m_strName.rfind('.')));
    ASSERT_EQ(expected.size(), 5u);
    EXPECT_EQ(Names(dir), expected);

    // Item i shows Block i, with its columns; the read filled in format and picture.
    EXPECT_EQ(panes.ItemNames(), expected);
    int i = 0;
    for (const auto& block : dir.m_blocks) {
        SCOPED_TRACE(block->m_strName);
        const RecordingPanes::Item& item = panes.items.at(std::size_t(i));
        EXPECT_EQ(item.data, block.get());
        EXPECT_EQ(block->m_nItem, i++);
        EXPECT_EQ(item.text[kColSize], std::to_string(block->m_status.m_size));
        EXPECT_EQ(item.text[kColRel], g_szTypeLabels[block->m_nType]);
        EXPECT_FALSE(item.text[kColCreated].empty());
        EXPECT_TRUE(block->m_bLoaded && block->m_bCached);
        EXPECT_EQ(block->m_statusCached.m_size, block->m_status.m_size);
        EXPECT_EQ(block->m_statusCached.m_mtime, block->m_status.m_mtime);
    }
    Block* a = FindBlock(dir, "a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->m_nType, 15);
    EXPECT_NE(a->m_nImage, 0);
    EXPECT_EQ(panes.items.at(std::size_t(a->m_nItem)).image, a->m_nImage);
    EXPECT_EQ(panes.items.at(std::size_t(a->m_nItem)).text[kColRel], "R14");
    EXPECT_EQ(FindBlock(dir, "b")->m_nType, 13);
    EXPECT_EQ(FindBlock(dir, "junk")->m_nType, 0);
    EXPECT_EQ(FindBlock(dir, "junk")->m_nImage, 0);
    EXPECT_EQ(FindBlock(dir, "empty")->m_status.m_size, 0);

    EXPECT_TRUE(dir.m_bScanned);
    EXPECT_EQ(LettersOf(dir), (std::vector<std::string>{"D", "L", "V", ""}));
    EXPECT_EQ(panes.rows[0].text[kColCount], "5");
    EXPECT_EQ(panes.pImagesOf, &dir);
    EXPECT_TRUE(panes.bPaneShown);
    EXPECT_FALSE(panes.bPlaceholderShown);
    EXPECT_TRUE(panes.bIconView);
    EXPECT_EQ(panes.nRestores, 1);
    EXPECT_EQ(panes.nOffThread, 0);
    EXPECT_EQ(win::GetThreadPriority(), win::THREAD_PRIORITY_NORMAL);

    // A complete folder scanned again: the pane is filled afresh, nothing is read.
    Garble(PathOf(dir, "a.dwg"));
    EXPECT_EQ(ScanDirectory(dir), 1);
    EXPECT_EQ(panes.ItemNames(), expected);
    EXPECT_EQ(a->m_nType, 15);
}

TEST_F(ScanTest, ResynchronisingDropsDeletedFilesKeepsPicturesAndReadsOnlyNewOnes) {
    PT_NEED_REAL_DRAWINGS();
    Directory& dir = AddDirectory({{"a.dwg", kR14}, {"b.dwg", kR14}});
    g_pCurrentDirectory = &dir;
    ASSERT_EQ(ScanDirectory(dir), 1);
    Block* a = FindBlock(dir, "a");
    const int nImageA = a->m_nImage;
    ASSERT_NE(nImageA, 0);

    fs::remove(PathOf(dir, "b.dwg"));
    CopyDrawing(kR11, PathOf(dir, "c.dwg"));
    Garble(PathOf(dir, "a.dwg")); // unchanged to the status compare
    RequeueAllDirectories();      // forgets the scan, as every opening of the browser does
    ASSERT_FALSE(dir.m_bScanned);

    EXPECT_EQ(ScanDirectory(dir), 1);
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(FindBlock(dir, "a"), a);
    EXPECT_EQ(a->m_nImage, nImageA);
    EXPECT_EQ(a->m_nType, 15) << "an unchanged drawing was read again";
    EXPECT_EQ(FindBlock(dir, "c")->m_nType, 13);
    EXPECT_TRUE(FindBlock(dir, "c")->m_bLoaded);
    EXPECT_EQ(panes.ItemNames(), Names(dir));

    // A change of size makes it stale: read again (and found damaged now).
    fixtures::WriteFile(PathOf(dir, "a.dwg"), fixtures::Bytes(100, 0x5A));
    RequeueAllDirectories();
    EXPECT_EQ(ScanDirectory(dir), 1);
    EXPECT_EQ(a->m_nType, 0);
    EXPECT_EQ(a->m_statusCached.m_size, 100);
}

TEST_F(ScanTest, CachedFolderIsCompletedWithoutOpeningUnchangedDrawings) {
    PT_NEED_REAL_DRAWINGS();
    Directory& original = AddDirectory({{"x.dwg", kR14}, {"y.dwg", kR14}, {"z.dwg", kR14}});
    g_pCurrentDirectory = &original;
    ASSERT_EQ(ScanDirectory(original), 1);

    std::unique_ptr<Directory> restored = RoundTrip(original);
    ASSERT_TRUE(restored);
    for (const auto& block : restored->m_blocks) {
        ASSERT_TRUE(block->m_bCached);
        ASSERT_FALSE(block->m_bLoaded);
    }
    // Unreadable now, but unchanged by size and both times; z also changed its size.
    Garble(PathOf(original, "x.dwg"));
    Garble(PathOf(original, "y.dwg"));
    fixtures::WriteFile(PathOf(original, "z.dwg"), fixtures::Bytes(64, 0x5A));
    Directory& dir = *restored;
    g_directories->push_back(std::move(restored));
    dir.m_nItem = panes.rows[0].data == &original ? 0 : -1;
    panes.rows[0].data = &dir;
    g_pCurrentDirectory = &dir;

    EXPECT_EQ(ScanDirectory(dir), 1);
    EXPECT_TRUE(dir.m_bScanned);
    for (const char* name : {"x", "y"}) {
        SCOPED_TRACE(name);
        Block* block = FindBlock(dir, name);
        EXPECT_TRUE(block->m_bLoaded);
        EXPECT_EQ(block->m_nType, 15);
        EXPECT_NE(block->m_nImage, 0);
    }
    EXPECT_EQ(FindBlock(dir, "z")->m_nType, 0) << "a changed drawing must be read";
    EXPECT_TRUE(FindBlock(dir, "z")->m_bLoaded);
}

// Each of the three compared values alone makes a cached drawing stale: one whose size is
// the same but whose modification or creation time differs from the cached one is read.
TEST_F(ScanTest, ADifferentModificationOrCreationTimeAloneMakesACachedDrawingStale) {
    PT_NEED_REAL_DRAWINGS();
    Directory& original = AddDirectory({{"m.dwg", kR14}, {"c.dwg", kR14}, {"same.dwg", kR14}});
    g_pCurrentDirectory = &original;
    ASSERT_EQ(ScanDirectory(original), 1);
    std::unique_ptr<Directory> restored = RoundTrip(original);
    ASSERT_TRUE(restored);
    // The files become unreadable without changing size or times; what the cache says
    // they were differs in one value each.
    for (const char* name : {"m.dwg", "c.dwg", "same.dwg"})
        Garble(PathOf(original, name));
    FindBlock(*restored, "m")->m_statusCached.m_mtime -= 10;
    FindBlock(*restored, "c")->m_statusCached.m_ctime -= 10;
    Directory& dir = *restored;
    g_directories->push_back(std::move(restored));
    panes.rows[0].data = &dir;
    g_pCurrentDirectory = &dir;

    EXPECT_EQ(ScanDirectory(dir), 1);
    EXPECT_EQ(FindBlock(dir, "m")->m_nType, 0) << "read again: the garbled file is no drawing";
    EXPECT_EQ(FindBlock(dir, "c")->m_nType, 0) << "read again: the garbled file is no drawing";
    EXPECT_EQ(FindBlock(dir, "same")->m_nType, 15) << "unchanged: confirmed without reading";
}

TEST_F(ScanTest, DrawingsCachedAsUnknownByAnEarlierBuildAreReadAgain) {
    PT_NEED_REAL_DRAWINGS();
    Directory& original =
        AddDirectory({{"old.dwg", kR14}, {"new.dwg", "acs-sample_2013.dwg"}});
    g_pCurrentDirectory = &original;
    ASSERT_EQ(ScanDirectory(original), 1);
    // What a build that knew only the releases up to 14 kept of the newer drawing.
    FindBlock(original, "new")->m_nType = 0;
    FindBlock(original, "new")->m_nImage = 0;
    std::unique_ptr<Directory> restored = RoundTrip(original);
    ASSERT_TRUE(restored);
    Garble(PathOf(original, "old.dwg")); // unchanged in size and times: not opened
    Directory& dir = *restored;
    g_directories->push_back(std::move(restored));
    panes.rows[0].data = &dir;
    g_pCurrentDirectory = &dir;

    EXPECT_EQ(ScanDirectory(dir), 1);
    EXPECT_EQ(FindBlock(dir, "old")->m_nType, 15);
    EXPECT_EQ(FindBlock(dir, "new")->m_nType, 20);
    EXPECT_NE(FindBlock(dir, "new")->m_nImage, 0);
    EXPECT_STREQ(TypeLabel(FindBlock(dir, "new")->m_nType), "R2013");
}

TEST_F(ScanTest, EndsEarlyWithTheBrowserClosedOrWithoutDrawings) {
    PT_NEED_REAL_DRAWINGS();
    // Browser closed: the folder is listed, nothing is shown or read.
    Directory& dir = AddDirectory({{"a.dwg", kR14}, {"b.dwg", kR10}});
    g_bDialogOpen = false;
    g_pCurrentDirectory = &dir;
    EXPECT_EQ(ScanDirectory(dir), 0);
    EXPECT_EQ(dir.m_blocks.size(), 2u);
    for (const auto& block : dir.m_blocks) {
        EXPECT_FALSE(block->m_bLoaded);
        EXPECT_EQ(block->m_nType, 0);
    }
    EXPECT_FALSE(dir.m_bScanned);
    EXPECT_TRUE(panes.letters.empty());
    const std::vector<std::string> listed = Names(dir);
    EXPECT_EQ(panes.nClears, 0);

    // Open again, but the folder lost its drawings, or the folder itself is gone: the Blocks
    // stay as they were and the state stays "D".
    g_bDialogOpen = true;
    for (const char* step : {"no drawings", "no folder"}) {
        SCOPED_TRACE(step);
        if (std::string(step) == "no drawings") {
            fs::remove(PathOf(dir, "a.dwg"));
            fs::remove(PathOf(dir, "b.dwg"));
        } else {
            fs::remove_all(dir.m_strPath);
        }
        panes.letters.clear();
        EXPECT_EQ(ScanDirectory(dir), 0);
        EXPECT_EQ(Names(dir), listed);
        EXPECT_FALSE(dir.m_bScanned);
        EXPECT_EQ(panes.letters, (decltype(panes.letters){{&dir, "D"}}));
    }
    Directory& empty = AddDirectory({});
    EXPECT_EQ(ScanDirectory(empty), 0);
    EXPECT_TRUE(empty.m_blocks.empty());
}

TEST_F(ScanTest, SelectingAnotherFolderDuringTheFillStopsItWithinOneItem) {
    PT_NEED_REAL_DRAWINGS();
    struct Case {
        const char* what;
        bool bQueue; // the browser also queues the new folder, which interrupts
    } cases[] = {{"selection only", false}, {"selection and queue", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Directory& dir =
            AddDirectory({{"p0.dwg", kR11}, {"p1.dwg", kR11}, {"p2.dwg", kR11}, {"p3.dwg", kR11}});
        Directory& other = AddDirectory({{"o.dwg", kR10}});
        g_pCurrentDirectory = &dir;
        panes.nRestores = 0;
        panes.onItemData = [&](int nItem) {
            if (nItem != 1)
                return;
            g_pCurrentDirectory = &other;
            if (c.bQueue)
                QueueDirectoryFirst(&other);
        };
        if (c.bQueue) {
            try {
                ScanDirectory(dir);
                ADD_FAILURE() << "no interrupt";
            } catch (int32_t code) {
                EXPECT_EQ(code, kLoaderRestart);
            }
            g_nLoadRequests = 0;
        } else {
            EXPECT_EQ(ScanDirectory(dir), 1); // goes on reading in the background
            EXPECT_EQ(win::GetThreadPriority(), win::THREAD_PRIORITY_LOWEST);
            win::SetThreadPriority(win::THREAD_PRIORITY_NORMAL);
        }
        panes.onItemData = nullptr;
        ASSERT_EQ(panes.items.size(), 4u);
        EXPECT_NE(panes.items[1].data, nullptr);
        EXPECT_EQ(panes.items[2].data, nullptr);
        EXPECT_EQ(panes.items[3].text[kColBlock], "12345678");
        EXPECT_TRUE(panes.bPaneShown);
        EXPECT_FALSE(panes.bPlaceholderShown);
        EXPECT_EQ(panes.nRestores, 1);
        EXPECT_EQ(dir.m_bScanned != 0, !c.bQueue);
    }
}
