// The load queue, the worker thread and the threads that wait for it: the closing thread of
// the browser and the folder deletions.
#include "src/loader/Loader.h"

#include <chrono>

#include "platform/win/System.h"
#include "src/drawing/BlockFile.h"
#include "src/library/Directory.h"
#include "src/loader/DirectoryScan.h"
#include "src/loader/HandOver.h"
#include "src/loader/LibraryPanes.h"

#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

ModuleGlobal<std::list<Directory*>> g_loadQueue;
std::mutex g_loadLock;
std::atomic<int32_t> g_nLoadRequests{0};
std::atomic<uint8_t> g_bLoadStop{0};
ModuleGlobal<win::CEvent> g_evLoadStart;
ModuleGlobal<win::CEvent> g_evLoadWake;
ModuleGlobal<win::CEvent> g_evLoadDone;

namespace {

constexpr win::DWORD kCyclePauseMs = 500;

// Pauses the worker took after a scan (not those of an idle worker), for the tests.
std::atomic<int> s_nScanPauses{0};
std::atomic<int> s_nRequestPauses{0};
// How long the worker has waited in pauses of any kind (a wake-up cuts one short), for the
// benchmarks.
std::atomic<int64_t> s_nPauseMicroseconds{0};

// Waits as a pause does, adding the time to s_nPauseMicroseconds; true when woken.
bool Pause() {
    const auto start = std::chrono::steady_clock::now();
    const bool woken = g_evLoadWake->Lock(kCyclePauseMs);
    s_nPauseMicroseconds += std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count();
    return woken;
}

// The folder the worker is scanning, and whether it was queued first again meanwhile (both
// under g_loadLock). A scan that ends after its last interruption point must not take such a
// new request out of the queue with it, or the folder the user just selected is never shown.
Directory* s_pScanning = nullptr;
bool s_bRequeuedWhileScanning = false;
constexpr win::DWORD kDeletePollMs = 125;

// A thread the module started and must join before it is unloaded, with a flag that says
// whether it is past its last use of anything but its own stack.
struct OwnedThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> pDone = std::make_shared<std::atomic<bool>>(false);
};

struct LoaderThreads {
    std::mutex lock; // guards everything below
    std::thread worker;
    std::thread closing;
    std::list<OwnedThread> helpers;
};

ModuleGlobal<LoaderThreads> s_threads;
std::atomic<bool> s_bWorkerRunning{false};
std::atomic<LoaderClosingFn> s_pfnClosing{nullptr};

void JoinIfJoinable(std::thread& thread) {
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
}

// Joins helper threads that have finished; the caller holds s_threads->lock.
void ReapHelpers(bool bAll) {
    auto& helpers = s_threads->helpers;
    for (auto it = helpers.begin(); it != helpers.end();) {
        if (bAll || it->pDone->load()) {
            JoinIfJoinable(it->thread);
            it = helpers.erase(it);
        } else {
            ++it;
        }
    }
}

void RemoveFromQueue(Directory* pDirectory) {
    g_loadQueue->remove(pDirectory);
}

void ClosingThreadProc(bool bWaitForWorker) {
    if (bWaitForWorker)
        g_evLoadDone->Lock(win::INFINITE);
    // Taken, not read: one installed close runs once, never again at a later unload.
    if (LoaderClosingFn fn = s_pfnClosing.exchange(nullptr))
        fn();
    g_bLoadStop = 0;
}

} // namespace

void ConstructLoaderGlobals() {
    g_loadQueue.Construct();
    g_evLoadStart.Construct(false, true);
    g_evLoadWake.Construct(false, false);
    g_evLoadDone.Construct(false, false);
    s_threads.Construct();
    g_nLoadRequests = 0;
    g_bLoadStop = 0;
    s_bWorkerRunning = false;
    s_pfnClosing = nullptr;
}

void DestroyLoaderGlobals() {
    if (s_threads.IsConstructed()) {
        // Never leave a thread running code of a module about to be unloaded.
        WaitForLoaderEnd();
        s_threads.Destroy();
    }
    g_evLoadDone.Destroy();
    g_evLoadWake.Destroy();
    g_evLoadStart.Destroy();
    g_loadQueue.Destroy();
}

void CheckLoaderInterrupt() {
    if (g_nLoadRequests.load() > 0)
        throw g_bLoadStop.load() ? kLoaderStop : kLoaderRestart;
}

int LoaderThreadProc() {
    g_evLoadStart->Lock(win::INFINITE);
    // Whether the last pause was cut short by a wake-up: a request that arrives while the
    // worker waits (a folder selected while it is idle) has had its wake-up between the two
    // scans and is taken up at once; waiting again would keep the selected folder off the
    // screen for half a second.
    bool bWoken = false;
    for (;;) {
        if (g_nLoadRequests.load() > 0) {
            if (g_bLoadStop.load())
                break;
            --g_nLoadRequests;
            if (std::exchange(bWoken, false))
                continue;
            ++s_nRequestPauses;
            Pause();
            continue;
        }
        Directory* pDirectory = nullptr;
        // The pause lets the host have the disk and the processor between two scans that
        // read drawings; a folder confirmed from the cache read nothing, and a large library
        // would wait half a second per folder for no one.
        int nRead = 0;
        bool bPause = true;
        try {
            {
                std::lock_guard guard(g_loadLock);
                if (!g_loadQueue->empty())
                    pDirectory = g_loadQueue->front();
                s_pScanning = pDirectory;
                s_bRequeuedWhileScanning = false;
            }
            if (pDirectory) {
                ScanDirectory(*pDirectory, &nRead);
                bPause = nRead > 0;
                std::lock_guard guard(g_loadLock);
                if (!s_bRequeuedWhileScanning)
                    RemoveFromQueue(pDirectory);
                s_pScanning = nullptr;
            }
        } catch (int32_t code) {
            if (code == kLoaderStop)
                break;
            if (code == kLoaderRestart)
                --g_nLoadRequests;
        } catch (const std::exception&) {
            // Nothing the scan calls is meant to throw; an escaped exception would end the
            // host. Drop the folder rather than scan it in a loop.
            std::lock_guard guard(g_loadLock);
            RemoveFromQueue(pDirectory);
        }
        {
            std::lock_guard guard(g_loadLock);
            s_pScanning = nullptr;
        }
        if (!bPause) {
            bWoken = false;
            continue;
        }
        if (pDirectory)
            ++s_nScanPauses;
        bWoken = Pause();
    }
    s_bWorkerRunning = false;
    g_evLoadDone->SetEvent();
    return 0;
}

int LoaderScanPauses() {
    return s_nScanPauses.load();
}

int LoaderRequestPauses() {
    return s_nRequestPauses.load();
}

double LoaderPauseSeconds() {
    return double(s_nPauseMicroseconds.load()) / 1e6;
}

bool IsLoaderRunning() {
    return s_bWorkerRunning.load();
}

void StartLoader() {
    {
        std::lock_guard guard(s_threads->lock);
        if (!s_bWorkerRunning.load()) {
            // The previous worker has ended (its browser waited for it), and its closing
            // thread is past the dialog's end: joining them costs nothing, and makes sure the
            // old stop flag is cleared before a new worker looks at it.
            JoinIfJoinable(s_threads->worker);
            JoinIfJoinable(s_threads->closing);
            ReapHelpers(false);
            g_bLoadStop = 0;
            g_evLoadDone->ResetEvent();
            s_bWorkerRunning = true;
            try {
                s_threads->worker = std::thread([] {
                    win::SetThreadPriority(win::THREAD_PRIORITY_NORMAL);
                    LoaderThreadProc();
                });
            } catch (const std::system_error&) {
                s_bWorkerRunning = false;
            }
        }
    }
    RequeueAllDirectories();
}

void RequeueAllDirectories() {
    {
        std::lock_guard guard(g_loadLock);
        g_loadQueue->clear();
        Directory* pCurrent = g_pCurrentDirectory;
        if (g_directories.IsConstructed()) {
            for (const auto& pDirectory : *g_directories) {
                pDirectory->m_bScanned = 0;
                for (const auto& pBlock : pDirectory->m_blocks)
                    pBlock->m_bLoaded = 0;
                if (pDirectory.get() != pCurrent)
                    g_loadQueue->push_front(pDirectory.get());
            }
        }
        if (pCurrent)
            g_loadQueue->push_front(pCurrent);
        g_evLoadWake->SetEvent();
    }
    g_evLoadStart->SetEvent();
}

void QueueDirectoryFirst(Directory* pDirectory) {
    if (!pDirectory)
        return;
    std::lock_guard guard(g_loadLock);
    RemoveFromQueue(pDirectory);
    g_loadQueue->push_front(pDirectory);
    if (pDirectory == s_pScanning)
        s_bRequeuedWhileScanning = true;
    ++g_nLoadRequests;
    g_evLoadWake->SetEvent();
}

void SetLoaderClosingHook(LoaderClosingFn fn) {
    s_pfnClosing = fn;
}

void RequestLoaderStop() {
    const bool bWorker = s_bWorkerRunning.load();
    if (!bWorker && !s_pfnClosing.load())
        return; // at unload with the browser long closed: nothing to stop
    if (bWorker) {
        std::lock_guard guard(g_loadLock);
        g_bLoadStop = 1;
        ++g_nLoadRequests;
        g_evLoadWake->SetEvent();
    }
    std::lock_guard guard(s_threads->lock);
    JoinIfJoinable(s_threads->closing); // an earlier close, long finished
    // Without a worker (it could not be started) the close must still complete.
    s_threads->closing = std::thread(ClosingThreadProc, bWorker);
}

void WaitForLoaderEnd() {
    if (!s_threads.IsConstructed())
        return;
    std::thread worker, closing;
    std::list<OwnedThread> helpers;
    {
        std::lock_guard guard(s_threads->lock);
        worker = std::move(s_threads->worker);
        closing = std::move(s_threads->closing);
        helpers = std::move(s_threads->helpers);
    }
    JoinIfJoinable(worker);
    JoinIfJoinable(closing);
    for (OwnedThread& helper : helpers)
        JoinIfJoinable(helper.thread);
}

namespace {

// Takes the Directory out of the queue and waits until the worker has taken up an interrupt
// raised after that: from then on it never enters the Directory again.
void WaitUntilWorkerLeaves(Directory* pDirectory) {
    {
        std::lock_guard guard(g_loadLock);
        RemoveFromQueue(pDirectory);
    }
    ++g_nLoadRequests;
    g_evLoadWake->SetEvent();
    // Only the worker decrements the count, so 0 means it took up every request up to ours.
    // A worker that has ended is out of it too (a request left by its stop would otherwise
    // keep this thread waiting for ever).
    while (g_nLoadRequests.load() != 0 && s_bWorkerRunning.load())
        win::Sleep(kDeletePollMs);
}

int DeleteDirectoryLater(Directory* pDirectory) {
    if (!pDirectory)
        return 0;
    WaitUntilWorkerLeaves(pDirectory);
    // Posted, not sent: this thread never waits for the UI thread, so the module's
    // shut-down can always join it.
    PostToUi([pDirectory] { FinishDeletion(pDirectory); });
    return 0;
}

// Runs fn on a thread the shut-down joins; the caller holds s_threads->lock. False when no
// thread could be started.
template <class Fn> bool StartHelper(Fn fn) {
    ReapHelpers(false);
    OwnedThread& helper = s_threads->helpers.emplace_back();
    auto pDone = helper.pDone;
    try {
        helper.thread = std::thread([fn = std::move(fn), pDone]() mutable {
            fn();
            *pDone = true;
        });
    } catch (const std::system_error&) {
        s_threads->helpers.pop_back();
        return false;
    }
    return true;
}

} // namespace

int DeleteDirectoryAsync(int nIndex) {
    Directory* pDirectory = nullptr;
    // A browser whose loop has ended deletes nothing.
    if (!TryHandOver([&] { pDirectory = DirectoryOfRow(nIndex); }))
        return 0;
    return DeleteDirectoryLater(pDirectory);
}

void BeginDeleteDirectory(int nIndex) {
    // The row is read here, on the UI thread, so that the thread itself never waits for it.
    Directory* pDirectory = DirectoryOfRow(nIndex);
    if (!pDirectory)
        return;
    std::lock_guard guard(s_threads->lock);
    StartHelper([pDirectory] { DeleteDirectoryLater(pDirectory); });
}

void BeginDiscardDirectory(std::unique_ptr<Directory> pOld) {
    if (!pOld)
        return;
    Directory* pDirectory = pOld.release();
    std::lock_guard guard(s_threads->lock);
    const bool bStarted = StartHelper([pDirectory] {
        WaitUntilWorkerLeaves(pDirectory);
        PostToUi([pDirectory] { FinishDiscard(std::unique_ptr<Directory>(pDirectory)); });
    });
    // Without a thread to wait for the worker the record is left alone: freeing it here
    // could pull it from under the worker.
    (void)bStarted;
}
