// The loader's hand-over of what a read found: read on the worker, put into the Block and its
// row on the UI thread, and only the current folder's row refreshed.
#include "tests/drawing/LibraryFixture.h"
#include "tests/loader/LoaderFixture.h"

#include "src/loader/HandOver.h"

#include <atomic>
#include <thread>

using namespace loadertest;

namespace {

class HandOverTest : public LibraryTest {
protected:
    // A folder of one drawing with a description, and a row for its Block.
    Block& AddBlock(fixtures::Library& lib) {
        Block& block = lib.Add("door", fixtures::R14("In the file"));
        block.m_nType = 3;
        const int nItem = panes.InsertBlockItem(0, "door");
        panes.SetBlockItemData(nItem, &block);
        return block;
    }
};

} // namespace

TEST_F(HandOverTest, AReadOnTheWorkerChangesTheBlockOnlyOnTheUiThread) {
    fixtures::Library lib;
    Block& block = AddBlock(lib);
    g_pCurrentDirectory = &lib.directory;
    // The test's thread is the UI thread; what the worker hands over waits here until run.
    std::mutex m;
    std::condition_variable posted;
    std::vector<std::function<void()>> queue;
    win::MarkUiThread();
    win::SetUiDispatcher([&](std::function<void()> fn) {
        std::lock_guard lock(m);
        queue.push_back(std::move(fn));
        posted.notify_all();
    });
    std::atomic<int> result{-1};
    std::thread worker([&] { result = ReadBlockIntoLibrary(lib.directory, block); });
    std::vector<std::function<void()>> taken;
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(posted.wait_for(lock, std::chrono::seconds(10), [&] { return !queue.empty(); }));
        taken.swap(queue);
    }
    // The drawing is read and rendered; nothing of the Block has changed yet.
    EXPECT_EQ(block.m_nType, 3);
    EXPECT_EQ(block.m_strDescription, "");
    EXPECT_EQ(block.m_nImage, 0);
    EXPECT_EQ(panes.items[0].text[kColDescription], "");
    ASSERT_EQ(taken.size(), 1u) << "one hand-over for the Block and its row";
    taken[0]();
    worker.join();
    win::SetUiDispatcher(nullptr);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(block.m_nType, 15);
    EXPECT_EQ(block.m_strDescription, "In the file");
    EXPECT_NE(block.m_nImage, 0);
    EXPECT_EQ(panes.items[0].text[kColDescription], "In the file");
    EXPECT_EQ(panes.items[0].image, block.m_nImage);
    EXPECT_EQ(panes.nOffThread, 0);
}

TEST_F(HandOverTest, OnlyTheCurrentFoldersRowIsRefreshed) {
    fixtures::Library lib;
    Block& block = AddBlock(lib);
    int nRefreshed = 0;
    panes.onRefresh = [&](Block& b) {
        EXPECT_EQ(&b, &block);
        ++nRefreshed;
    };
    EXPECT_EQ(ReadBlockIntoLibrary(lib.directory, block), 1);
    EXPECT_EQ(nRefreshed, 0) << "not the current folder";
    EXPECT_EQ(block.m_strDescription, "In the file") << "the Block changes all the same";

    g_pCurrentDirectory = &lib.directory;
    block.m_strDescription = "";
    EXPECT_EQ(ReadBlockIntoLibrary(lib.directory, block), 1);
    EXPECT_EQ(nRefreshed, 1);
    EXPECT_EQ(panes.items[0].text[kColDescription], "In the file");

    // A browser closing: the Block is read, the panes are left alone.
    g_bDialogOpen = false;
    EXPECT_EQ(ReadBlockIntoLibrary(lib.directory, block), 1);
    EXPECT_EQ(nRefreshed, 1);
    // A locked drawing: nothing read, nothing refreshed.
    g_bDialogOpen = true;
    fixtures::WriteText(lib.Path("door.DWK"), "");
    block.m_strDescription = "kept";
    EXPECT_EQ(ReadBlockIntoLibrary(lib.directory, block), 0);
    EXPECT_EQ(block.m_strDescription, "kept");
    EXPECT_EQ(nRefreshed, 1);
}
