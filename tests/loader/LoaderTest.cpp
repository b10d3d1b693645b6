// The load queue and the worker thread, with real threads: the test thread is the UI thread
// and serves the worker's hand-overs while it waits.
#include "tests/loader/LoaderFixture.h"
#include "src/loader/DirectoryScan.h"
#include "tests/support/Wait.h"

#include <atomic>
#include <set>
#include <thread>

using namespace loadertest;
using namespace std::chrono_literals;

namespace {

// Runs on the UI thread each time a Block of the current folder was read.
std::function<void(Directory&, Block&)> s_onRead;

struct ClosingSeen {
    std::atomic<int> nRuns{0};
    std::atomic<bool> bRan{false};
    std::atomic<bool> bWorkerRunning{true};
    std::atomic<int> nLoaded{-1};
};
ClosingSeen s_closing;
Directory* s_pClosingDirectory = nullptr;

int LoadedCount(const Directory& directory) {
    int n = 0;
    for (const auto& block : directory.m_blocks)
        n += block->m_bLoaded ? 1 : 0;
    return n;
}

void ClosingHook() {
    s_closing.bWorkerRunning = IsLoaderRunning();
    if (s_pClosingDirectory)
        s_closing.nLoaded = LoadedCount(*s_pClosingDirectory);
    ++s_closing.nRuns;
    s_closing.bRan = true;
}

class LoaderTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        panes.onRefresh = [](Block& block) {
            if (s_onRead && g_pCurrentDirectory)
                s_onRead(*g_pCurrentDirectory, block);
        };
        s_closing.bRan = false;
        s_closing.nRuns = 0;
        s_closing.bWorkerRunning = true;
        s_closing.nLoaded = -1;
        s_pClosingDirectory = nullptr;
    }
    void TearDown() override {
        // The test's hooks may hold its body's locals, gone by now: the worker's last steps
        // while it stops must not reach them.
        s_onRead = nullptr;
        panes.onLetter = nullptr;
        panes.onItemData = nullptr;
        Stop();
        ui.RunPending(); // a deletion's last step may still wait for its turn
        LibraryTest::TearDown();
    }
    // Stops the worker the way the browser's close does, serving it until it has ended.
    void Stop() {
        if (IsLoaderRunning()) {
            RequestLoaderStop();
            EXPECT_TRUE(ui.PumpUntil([] { return !IsLoaderRunning(); }));
        }
        WaitForLoaderEnd();
    }
    // A folder of n copies of a release 14 sample drawing, named prefix0, prefix1, ...
    Directory& AddCopies(const std::string& prefix, int n,
                         std::unique_ptr<Directory> directory = nullptr) {
        std::vector<std::pair<std::string, const char*>> files;
        for (int i = 0; i < n; ++i)
            files.emplace_back(prefix + std::to_string(i) + ".dwg", kSampleR14);
        return AddDirectory(files, std::move(directory));
    }
    std::vector<std::string> CompletionOrder() {
        std::vector<std::string> order;
        for (const auto& [pDirectory, letter] : panes.letters)
            if (letter.empty())
                order.push_back(pDirectory->m_strDescription);
        return order;
    }

    UiLoop ui;
};

} // namespace

TEST_F(LoaderTest, QueueOrderAndRequests) {
    Directory& d1 = AddCopies("a", 1);
    Directory& d2 = AddCopies("b", 1);
    Directory& d3 = AddCopies("c", 1);
    Directory& d4 = AddCopies("d", 1);
    g_pCurrentDirectory = &d2;
    d1.m_bScanned = 1;
    auto block = std::make_unique<Block>();
    block->m_bLoaded = 1;
    block->m_bCached = 1;
    Block& cached = *block;
    d3.m_blocks.push_back(std::move(block));

    RequeueAllDirectories();
    EXPECT_EQ(*g_loadQueue, (std::list<Directory*>{&d2, &d4, &d3, &d1}));
    EXPECT_FALSE(d1.m_bScanned);
    EXPECT_FALSE(cached.m_bLoaded);
    EXPECT_TRUE(cached.m_bCached); // confirmed again later, not read
    EXPECT_EQ(g_nLoadRequests, 0);
    EXPECT_TRUE(g_evLoadStart->Lock(0));
    EXPECT_TRUE(g_evLoadStart->Lock(0)) << "the start event stays set";

    QueueDirectoryFirst(&d3);
    QueueDirectoryFirst(&d3);
    EXPECT_EQ(*g_loadQueue, (std::list<Directory*>{&d3, &d2, &d4, &d1}));
    EXPECT_EQ(g_nLoadRequests, 2);

    // With no worker and no browser, stopping has nothing to do.
    RequestLoaderStop();
    EXPECT_FALSE(g_bLoadStop);
    EXPECT_EQ(g_nLoadRequests, 2);
}

TEST_F(LoaderTest, OpeningScansTheCurrentFolderFirstThenTheOthersFromLastToFirst) {
    AddCopies("a", 2);
    Directory& current = AddCopies("b", 2);
    AddCopies("c", 2);
    g_pCurrentDirectory = &current;
    StartLoader();
    auto queueEmpty = [] {
        std::lock_guard guard(g_loadLock);
        return g_loadQueue->empty();
    };
    ASSERT_TRUE(ui.PumpUntil([&] { return CompletionOrder().size() == 3 && queueEmpty(); }));
    EXPECT_EQ(CompletionOrder(), (std::vector<std::string>{"Folder 2", "Folder 3", "Folder 1"}));
    for (const auto& directory : *g_directories)
        EXPECT_TRUE(directory->m_bScanned);
    EXPECT_EQ(panes.nOffThread, 0);
}

// A library confirmed from the cache reads no drawing: the worker goes from folder to folder
// without its pause and hands nothing over per drawing of a folder not shown. A scan that
// read drawings still pauses after it.
TEST_F(LoaderTest, ConfirmingACachedLibraryTakesNoPauseAndNoHandOverPerDrawing) {
    constexpr int kFolders = 40, kDrawings = 10;
    for (int f = 0; f < kFolders; ++f)
        AddCopies("f" + std::to_string(f) + "-", kDrawings);
    // What the cache brings back: every drawing listed and read before, unchanged since.
    g_bDialogOpen = false;
    for (const auto& d : *g_directories) {
        ScanDirectory(*d);
        ASSERT_EQ(int(d->m_blocks.size()), kDrawings);
        for (const auto& b : d->m_blocks) {
            b->m_bCached = 1;
            b->m_nType = 15;
            b->m_statusCached = b->m_status;
        }
    }
    g_bDialogOpen = true;
    std::atomic<int> nHandOvers{0};
    win::SetUiDispatcher([&](std::function<void()> fn) {
        ++nHandOvers;
        ui.Post(std::move(fn));
    });
    auto allScanned = [] {
        std::lock_guard guard(g_loadLock);
        if (!g_loadQueue->empty())
            return false;
        for (const auto& d : *g_directories)
            if (!d->m_bScanned)
                return false;
        return true;
    };

    int pauses = LoaderScanPauses();
    StartLoader();
    ASSERT_TRUE(ui.PumpUntil(allScanned));
    EXPECT_EQ(LoaderScanPauses() - pauses, 0);
    // The folder's own steps (its row's letters, its count, the listing), none per drawing.
    EXPECT_LT(nHandOvers.load(), kFolders * kDrawings);
    for (const auto& d : *g_directories)
        for (const auto& b : d->m_blocks)
            EXPECT_TRUE(b->m_bLoaded);
    Stop();

    // Two folders with a changed drawing each: those two scans read, and pause.
    for (int f : {3, 17}) {
        Directory& d = **std::next(g_directories->begin(), f);
        std::filesystem::last_write_time(PathOf(d, "f" + std::to_string(f) + "-4.dwg"),
                                         std::filesystem::file_time_type::clock::now() -
                                             std::chrono::hours(1000));
    }
    pauses = LoaderScanPauses();
    StartLoader();
    ASSERT_TRUE(ui.PumpUntil(allScanned));
    EXPECT_EQ(LoaderScanPauses() - pauses, 2);
}

TEST_F(LoaderTest, AFirstLoadHandsItsReadsOverInBatches) {
    // Damaged drawings: read in microseconds, so the batches are full ones.
    constexpr int kDrawings = 48;
    Directory& shown = AddCopies("s", 1);
    Directory& other = AddDirectory({});
    for (int i = 0; i < kDrawings; ++i)
        fixtures::WriteFile(PathOf(other, "j" + std::to_string(i) + ".dwg"),
                            fixtures::Bytes(300, 'x'));
    g_pCurrentDirectory = &shown;
    std::atomic<int> nHandOvers{0};
    win::SetUiDispatcher([&](std::function<void()> fn) {
        ++nHandOvers;
        ui.Post(std::move(fn));
    });
    StartLoader();
    ASSERT_TRUE(ui.PumpUntil([&] { return shown.m_bScanned && other.m_bScanned; }));
    // One by one, every drawing of the folder not shown cost two (its row looked for, its read
    // put in).
    EXPECT_LT(nHandOvers.load(), kDrawings / 2);
    ASSERT_EQ(int(other.m_blocks.size()), kDrawings);
    for (const auto& block : other.m_blocks) {
        EXPECT_TRUE(block->m_bLoaded && block->m_bCached);
        EXPECT_EQ(block->m_statusCached.m_size, 300);
    }
    EXPECT_EQ(FindBlock(shown, "s0")->m_nType, 15);
    EXPECT_EQ(panes.nOffThread, 0);
}

// A folder selected while the worker waits between cycles is scanned as the wait ends, not
// after a second pause: the wake-up was the pause between the two scans.
TEST_F(LoaderTest, AFolderSelectedWhileTheWorkerIsIdleIsScannedWithoutAnotherPause) {
    Directory& a = AddCopies("a", 2);
    AddCopies("b", 2);
    g_pCurrentDirectory = &a;
    StartLoader();
    auto idle = [] {
        std::lock_guard guard(g_loadLock);
        return g_loadQueue->empty() && g_nLoadRequests.load() == 0;
    };
    ASSERT_TRUE(ui.PumpUntil([&] { return CompletionOrder().size() == 2 && idle(); }));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const int nPauses = LoaderRequestPauses();
        const std::size_t nDone = CompletionOrder().size();
        a.m_bScanned = 0;
        QueueDirectoryFirst(&a);
        ASSERT_TRUE(ui.PumpUntil([&] { return CompletionOrder().size() > nDone && idle(); }));
        EXPECT_EQ(LoaderRequestPauses() - nPauses, 0);
    }
}

TEST_F(LoaderTest, SelectingAnotherFolderMidScanScansItFirstThenResumesTheFirst) {
    Directory& a = AddCopies("a", 10);
    Directory& b = AddCopies("b", 2);
    g_pCurrentDirectory = &a;
    int nReadA = 0;
    int nLoadedWhenBStarted = -1;
    s_onRead = [&](Directory& directory, Block&) {
        if (&directory != &a || ++nReadA != 3)
            return;
        // What the browser does when the user clicks the other folder, during the third read.
        // The three drawings read so far are garbled: a second read of them would show.
        auto it = a.m_blocks.begin();
        for (int i = 0; i < 3; ++i, ++it)
            Garble(PathOf(a, (*it)->m_strName + ".dwg"));
        g_pCurrentDirectory = &b;
        QueueDirectoryFirst(&b);
    };
    panes.onItemData = [&](int) {
        if (g_pCurrentDirectory == &b && nLoadedWhenBStarted < 0)
            nLoadedWhenBStarted = LoadedCount(a);
    };
    StartLoader();
    ASSERT_TRUE(ui.PumpUntil([&] { return a.m_bScanned && b.m_bScanned; }));

    EXPECT_EQ(nLoadedWhenBStarted, 3) << "the file being read is finished, then the scan stops";
    EXPECT_EQ(CompletionOrder(), (std::vector<std::string>{"Folder 2", "Folder 1"}));
    for (const auto& block : a.m_blocks) {
        SCOPED_TRACE(block->m_strName);
        EXPECT_TRUE(block->m_bLoaded);
        EXPECT_EQ(block->m_nType, 15) << "read again after the resumption";
    }
    EXPECT_EQ(panes.ItemNames(), Names(b));
    EXPECT_EQ(panes.nOffThread, 0);
}

TEST_F(LoaderTest, SelectingAFolderJustAsItsBackgroundScanEndsStillShowsItsBlocks) {
    Directory& a = AddCopies("a", 2);
    Directory& b = AddCopies("b", 2);
    g_pCurrentDirectory = &a;
    bool bSelected = false;
    panes.onLetter = [&](Directory* pDirectory, const std::string& letter) {
        // b's background scan has read its last drawing and passed its last interruption
        // point: the user clicks it now.
        if (pDirectory != &b || !letter.empty() || bSelected)
            return;
        bSelected = true;
        g_pCurrentDirectory = &b;
        QueueDirectoryFirst(&b);
    };
    StartLoader();
    EXPECT_TRUE(ui.PumpUntil([&] { return bSelected && panes.ItemNames() == Names(b); }, 10))
        << "the block pane still shows " << panes.ItemNames().size() << " items of another folder";
}

TEST_F(LoaderTest, ClosingDuringAReadFinishesTheFileThenEndsAndReopeningGoesOn) {
    Directory& a = AddCopies("a", 6);
    g_pCurrentDirectory = &a;
    s_pClosingDirectory = &a;
    SetLoaderClosingHook(&ClosingHook);
    s_onRead = [&](Directory&, Block&) {
        // The UI thread asks for the stop while the worker waits for it inside the read:
        // the request must not wait for the worker.
        if (!g_bLoadStop)
            RequestLoaderStop();
    };
    StartLoader();
    ASSERT_TRUE(ui.PumpUntil([] { return s_closing.bRan.load(); }));
    EXPECT_FALSE(s_closing.bWorkerRunning) << "the close went on before the worker ended";
    EXPECT_EQ(s_closing.nLoaded, 1);
    WaitForLoaderEnd();
    EXPECT_FALSE(g_bLoadStop) << "the closing thread clears the stop flag";
    EXPECT_GE(g_nLoadRequests, 1);
    EXPECT_FALSE(a.m_bScanned);
    // The module's unload asks again: no worker, and the close was taken by the first.
    RequestLoaderStop();
    WaitForLoaderEnd();
    EXPECT_EQ(s_closing.nRuns, 1);

    // The next opening takes up the leftover request and completes the folder.
    s_onRead = nullptr;
    SetLoaderClosingHook(nullptr);
    StartLoader();
    ASSERT_TRUE(ui.PumpUntil([&] { return a.m_bScanned.load() != 0; }));
    EXPECT_EQ(LoadedCount(a), 6);
}

TEST_F(LoaderTest, DeletingTheFolderBeingScannedWaitsForTheWorkerToLeaveIt) {
    Directory& a = AddCopies("a", 8);
    Directory& b = AddCopies("b", 2);
    Directory& c = AddCopies("c", 1);
    g_pCurrentDirectory = &a;
    int nReadA = 0;
    s_onRead = [&](Directory& directory, Block&) {
        if (&directory != &a || ++nReadA != 2)
            return;
        // The browser's Delete: the neighbour becomes current, then the thread starts.
        g_pCurrentDirectory = &b;
        QueueDirectoryFirst(&b);
        BeginDeleteDirectory(a.m_nItem);
    };
    StartLoader();
    ASSERT_TRUE(ui.PumpUntil([&] { return g_directories->size() == 2 && b.m_bScanned; }));
    for (const auto& directory : *g_directories)
        EXPECT_NE(directory.get(), &a);
    ASSERT_EQ(panes.rows.size(), 2u);
    EXPECT_EQ(panes.rows[0].data, &b);
    EXPECT_EQ(b.m_nItem, 0);
    EXPECT_EQ(c.m_nItem, 1);
    EXPECT_TRUE(ui.PumpUntil([&] { return c.m_bScanned.load() != 0; }))
        << "the worker went on with the queue";

    // With the worker ended (a stop leaves a request behind), a deletion still completes.
    Stop();
    ASSERT_GE(g_nLoadRequests, 1);
    BeginDeleteDirectory(b.m_nItem);
    EXPECT_TRUE(ui.PumpUntil([&] { return g_directories->size() == 1; }, 10));
    WaitForLoaderEnd();
    EXPECT_EQ(g_directories->front().get(), &c);
    EXPECT_EQ(c.m_nItem, 0);
}

TEST_F(LoaderTest, ADeletionEndingAfterTheNextFolderWasShownLeavesItsBlocks) {
    Directory& a = AddCopies("a", 2);
    Directory& b = AddCopies("b", 3);
    g_pCurrentDirectory = &a;

    // Work posted by any thread but the worker (the deletion's last step) is held back until
    // the pane shows b, so that step comes after the refill.
    struct Hold {
        std::mutex lock;
        std::condition_variable posted;
        std::thread::id worker; // the first thread to hand work over
        std::vector<std::function<void()>> held;
        bool bRelease = false;
    };
    auto hold = std::make_shared<Hold>();
    win::SetUiDispatcher([hold, this](std::function<void()> fn) {
        {
            std::lock_guard lock(hold->lock);
            if (hold->worker == std::thread::id())
                hold->worker = std::this_thread::get_id();
            if (!hold->bRelease && std::this_thread::get_id() != hold->worker) {
                hold->held.push_back(std::move(fn));
                hold->posted.notify_all();
                return;
            }
        }
        ui.Post(std::move(fn));
    });

    bool bDeleted = false, bReleased = false;
    s_onRead = [&](Directory& directory, Block&) {
        if (&directory == &a && !bDeleted) {
            // The browser's Delete: the neighbour becomes current, then the thread starts.
            bDeleted = true;
            g_pCurrentDirectory = &b;
            QueueDirectoryFirst(&b);
            BeginDeleteDirectory(a.m_nItem);
            // Both requests stand before the worker goes on, so it takes them up before b.
            EXPECT_TRUE(ptest::WaitUntil([] { return g_nLoadRequests.load() >= 2; }, 10s, 1ms));
            EXPECT_EQ(g_nLoadRequests.load(), 2);
        } else if (&directory == &b && !bReleased) {
            // b's reads come after its fill: the pane shows b now.
            bReleased = true;
            std::vector<std::function<void()>> held;
            {
                std::unique_lock lock(hold->lock);
                EXPECT_TRUE(hold->posted.wait_for(lock, std::chrono::seconds(10),
                                                  [&] { return !hold->held.empty(); }));
                hold->bRelease = true;
                held.swap(hold->held);
            }
            for (auto& fn : held)
                ui.Post(std::move(fn));
        }
    };
    StartLoader();
    ASSERT_TRUE(ui.PumpUntil([&] { return g_directories->size() == 1 && b.m_bScanned; }));
    ASSERT_TRUE(bReleased);
    ASSERT_EQ(panes.rows.size(), 1u);
    EXPECT_EQ(panes.rows[0].data, &b);
    EXPECT_EQ(b.m_nItem, 0);
    std::set<const Block*> shown, blocksOfB;
    for (const auto& item : panes.items)
        shown.insert(item.data);
    for (const auto& block : b.m_blocks)
        blocksOfB.insert(block.get());
    EXPECT_EQ(shown, blocksOfB) << "the deletion emptied the pane of the folder shown after it";

    // Deleting the folder shown still empties the pane before its Blocks go.
    Stop();
    g_pCurrentDirectory = nullptr;
    BeginDeleteDirectory(b.m_nItem);
    ASSERT_TRUE(ui.PumpUntil([&] { return g_directories->empty(); }, 10));
    EXPECT_TRUE(panes.items.empty());
    EXPECT_EQ(panes.nOffThread, 0);
}

TEST_F(LoaderTest, AReplacedRecordIsDestroyedOnlyAfterTheWorkerLeftIt) {
    Directory& old = AddCopies("a", 6);
    g_pCurrentDirectory = &old;
    Directory* pFresh = nullptr;
    int nRead = 0;
    s_onRead = [&](Directory& directory, Block&) {
        if (&directory != &old || ++nRead != 2)
            return;
        // "Reload Blocks": a fresh record takes the old one's place, row and selection.
        auto fresh = std::make_unique<Directory>();
        fresh->m_strPath = old.m_strPath;
        fresh->m_strDescription = old.m_strDescription;
        fresh->m_nItem = old.m_nItem;
        pFresh = fresh.get();
        panes.rows.at(std::size_t(old.m_nItem)).data = pFresh;
        std::unique_ptr<Directory> taken;
        for (auto& slot : *g_directories)
            if (slot.get() == &old) {
                taken = std::move(slot);
                slot = std::move(fresh);
            }
        g_pCurrentDirectory = pFresh;
        QueueDirectoryFirst(pFresh);
        BeginDiscardDirectory(std::move(taken));
    };
    StartLoader();
    ASSERT_TRUE(ui.PumpUntil([&] { return pFresh && pFresh->m_bScanned; }));
    EXPECT_EQ(pFresh->m_blocks.size(), 6u);
    EXPECT_EQ(LoadedCount(*pFresh), 6);
    std::set<const Block*> fresh;
    for (const auto& block : pFresh->m_blocks)
        fresh.insert(block.get());
    // Whatever order the discard and the new fill came in, the pane shows the new Blocks.
    ASSERT_TRUE(ui.PumpUntil([&] { return panes.items.size() == 6; }));
    for (const auto& item : panes.items)
        EXPECT_TRUE(fresh.count(item.data));
    EXPECT_EQ(panes.nOffThread, 0);
}

// A record that notes when it is destroyed.
class WatchedDirectory : public Directory {
public:
    explicit WatchedDirectory(std::atomic<bool>& gone) : m_gone(gone) {}
    ~WatchedDirectory() override { m_gone = true; }

private:
    std::atomic<bool>& m_gone;
};

// Keeps the worker inside the folder it reads: once Hold() is called, its next hand-over to
// the UI thread is kept back (the worker waits in it, between reading a drawing and putting
// the result into the folder's Block) until Release(). Work of every other thread goes on.
class WorkerInside {
public:
    explicit WorkerInside(UiLoop& ui) : m_state(std::make_shared<State>()) {
        win::SetUiDispatcher([state = m_state, &ui](std::function<void()> fn) {
            {
                std::lock_guard lock(state->lock);
                // The worker is the first to hand work over (the scan's first step).
                if (state->worker == std::thread::id())
                    state->worker = std::this_thread::get_id();
                if (state->bHold && std::this_thread::get_id() == state->worker) {
                    state->held.push_back(std::move(fn));
                    return;
                }
            }
            ui.Post(std::move(fn));
        });
    }
    void Hold() {
        std::lock_guard lock(m_state->lock);
        m_state->bHold = true;
    }
    bool Holding() {
        std::lock_guard lock(m_state->lock);
        return !m_state->held.empty();
    }
    void Release(UiLoop& ui) {
        std::vector<std::function<void()>> held;
        {
            std::lock_guard lock(m_state->lock);
            m_state->bHold = false;
            held.swap(m_state->held);
        }
        for (auto& fn : held)
            ui.Post(std::move(fn));
    }

private:
    struct State {
        std::mutex lock;
        std::thread::id worker;
        bool bHold = false;
        std::vector<std::function<void()>> held;
    };
    std::shared_ptr<State> m_state;
};

// Deleting a folder while the worker is inside it: the record and its row stay until the
// worker has let go, however long that takes, and go once it has. (A deletion that did not
// wait would destroy the record under the worker: seen here as the record gone while the
// worker is still held inside it.)
TEST_F(LoaderTest, ADeletedFolderStaysUntilTheWorkerInsideItLetsGo) {
    std::atomic<bool> bGone{false};
    Directory& a = AddCopies("a", 4, std::make_unique<WatchedDirectory>(bGone));
    Directory& b = AddCopies("b", 2);
    g_pCurrentDirectory = &a;
    WorkerInside worker(ui);
    s_onRead = [&](Directory& directory, Block&) {
        if (&directory == &a)
            worker.Hold();
    };
    StartLoader();
    ASSERT_TRUE(ui.PumpUntil([&] { return worker.Holding(); }));
    // The browser's Delete: the neighbour becomes current, then the deletion's thread starts.
    g_pCurrentDirectory = &b;
    QueueDirectoryFirst(&b);
    BeginDeleteDirectory(a.m_nItem);
    // Far longer than a deletion takes that does not wait (and eight times its poll).
    EXPECT_FALSE(ui.PumpUntil([&] { return bGone.load(); }, 1))
        << "the folder was destroyed while the worker was inside it";
    EXPECT_EQ(g_directories->size(), 2u);
    EXPECT_EQ(panes.rows.size(), 2u);

    worker.Release(ui);
    ASSERT_TRUE(ui.PumpUntil([&] { return bGone && g_directories->size() == 1 && b.m_bScanned; }));
    ASSERT_EQ(panes.rows.size(), 1u);
    EXPECT_EQ(panes.rows[0].data, &b);
    EXPECT_EQ(b.m_nItem, 0);
    std::set<const Block*> blocksOfB;
    for (const auto& block : b.m_blocks)
        blocksOfB.insert(block.get());
    for (const auto& item : panes.items)
        EXPECT_TRUE(blocksOfB.count(item.data)) << "an item of the deleted folder is shown";
}

// The same for a record replaced by "Reload Blocks": the old one outlives the worker's stay
// in it, and the fresh one is read in full.
TEST_F(LoaderTest, AReplacedFolderStaysUntilTheWorkerInsideItLetsGo) {
    std::atomic<bool> bGone{false};
    Directory& old = AddCopies("a", 4, std::make_unique<WatchedDirectory>(bGone));
    g_pCurrentDirectory = &old;
    WorkerInside worker(ui);
    s_onRead = [&](Directory& directory, Block&) {
        if (&directory == &old)
            worker.Hold();
    };
    StartLoader();
    ASSERT_TRUE(ui.PumpUntil([&] { return worker.Holding(); }));
    auto fresh = std::make_unique<Directory>();
    fresh->m_strPath = old.m_strPath;
    fresh->m_strDescription = old.m_strDescription;
    fresh->m_nItem = old.m_nItem;
    Directory* pFresh = fresh.get();
    panes.rows.at(std::size_t(old.m_nItem)).data = pFresh;
    std::unique_ptr<Directory> taken = std::move(g_directories->front());
    g_directories->front() = std::move(fresh);
    g_pCurrentDirectory = pFresh;
    QueueDirectoryFirst(pFresh);
    BeginDiscardDirectory(std::move(taken));
    EXPECT_FALSE(ui.PumpUntil([&] { return bGone.load(); }, 1))
        << "the old record was destroyed while the worker was inside it";

    worker.Release(ui);
    ASSERT_TRUE(ui.PumpUntil([&] { return bGone && pFresh->m_bScanned; }));
    EXPECT_EQ(LoadedCount(*pFresh), 4);
    ASSERT_TRUE(ui.PumpUntil([&] { return panes.items.size() == 4; }));
    std::set<const Block*> blocksOfFresh;
    for (const auto& block : pFresh->m_blocks)
        blocksOfFresh.insert(block.get());
    for (const auto& item : panes.items)
        EXPECT_TRUE(blocksOfFresh.count(item.data)) << "an item of the old record is shown";
}

TEST_F(LoaderTest, AWorkerWaitingForAnEndedInterfaceLoopEndsAndCanBeJoined) {
    Directory& a = AddCopies("a", 3);
    g_pCurrentDirectory = &a;
    std::atomic<int> nPosted{0};
    win::SetUiDispatcher([&](std::function<void()> fn) {
        ++nPosted;
        ui.Post(std::move(fn));
    });
    StartLoader();
    // The worker's first hand-over waits in the queue; the host's loop ends instead of
    // running it.
    ASSERT_TRUE(ptest::WaitUntil([&] { return nPosted > 0; }, 10s, 1ms));
    win::EndUiLoop();
    ASSERT_TRUE(ptest::WaitUntil([] { return !IsLoaderRunning(); }, 10s, 5ms))
        << "the worker still waits for the interface thread";
    WaitForLoaderEnd();
    ui.RunPending(); // what was left queued must not run
    EXPECT_FALSE(a.m_bScanned);
    EXPECT_TRUE(panes.items.empty());
    EXPECT_EQ(panes.nOffThread, 0);
}
