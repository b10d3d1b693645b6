#pragma once
// The background loader: one worker thread that keeps the library current while the browser
// is open. The browser steers it through the load queue and interrupt requests; the worker
// never spins and nothing here makes the UI thread wait for it.
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

#include "platform/win/Event.h"
#include "src/base/ModuleGlobal.h"

class Directory;

// What the worker's interruption points throw (as a plain int32_t).
inline constexpr int32_t kLoaderRestart = 1; // abandon the scan, look at the queue again
inline constexpr int32_t kLoaderStop = 2;    // end the worker

// Directories still to be scanned, head first; each at most once. Guarded by g_loadLock.
extern ModuleGlobal<std::list<Directory*>> g_loadQueue;
// Held only for queue operations and for raising the stop flag; never while scanning,
// sleeping or talking to the dialog.
extern std::mutex g_loadLock;
// Interrupt requests not yet taken up. Only the worker decrements it.
extern std::atomic<int32_t> g_nLoadRequests;
// Set when the worker is to end rather than restart.
extern std::atomic<uint8_t> g_bLoadStop;
// Manual reset: the queue was filled once; never cleared again.
extern ModuleGlobal<win::CEvent> g_evLoadStart;
// Automatic reset: wakes the worker early from its pause between cycles.
extern ModuleGlobal<win::CEvent> g_evLoadWake;
// Automatic reset: set by the worker when it ends.
extern ModuleGlobal<win::CEvent> g_evLoadDone;

// Starts the worker thread at normal priority, then requeues every Directory.
// Called by the browser when it opens, on the UI thread.
void StartLoader();
// Empties the queue and fills it with every Directory, g_pCurrentDirectory at the head and
// the others from the last to the first; forgets what was scanned and confirmed. No interrupt.
void RequeueAllDirectories();
// Moves one Directory to the head of the queue and interrupts the worker with a restart.
void QueueDirectoryFirst(Directory* pDirectory);
// Raises the stop flag, interrupts the worker and starts the closing thread: it waits until
// the worker has ended, runs the closing hook (once: the hook is taken, so a later unload
// does not run it again), then clears the stop flag. Nothing happens when no worker runs and
// no hook is installed.
void RequestLoaderStop();
// Joins every thread the loader started. For the module's shut-down, after RequestLoaderStop,
// when the browser is gone.
void WaitForLoaderEnd();
// True from StartLoader until the worker has ended.
bool IsLoaderRunning();

// The rest of the browser's closing sequence, run on the closing thread once the worker has
// ended. It may marshal work to the UI thread; once it has posted the dialog's end it must not
// wait for the UI thread any more. The browser installs it as it opens; the close takes it.
using LoaderClosingFn = void (*)();
void SetLoaderClosingHook(LoaderClosingFn fn);

// At the worker's interruption points: returns when no request is pending, else throws
// kLoaderStop when the stop flag is set and kLoaderRestart otherwise. Consumes nothing.
void CheckLoaderInterrupt();

// Thread procedure of a folder deletion: takes the Directory of directory pane row nIndex,
// drops it from the queue, waits (sleeping 125 ms between checks) until the worker has taken
// up an interrupt raised after that, then has the UI thread delete the row, empty the block
// pane, renumber the rows below and destroy the Directory. Returns 0.
int DeleteDirectoryAsync(int nIndex);
// Called on the UI thread with the row to delete: DeleteDirectoryAsync on a thread of its
// own (joined by WaitForLoaderEnd).
void BeginDeleteDirectory(int nIndex);
// For a record replaced in g_directories ("Reload Blocks"): the same wait on a thread of its
// own, then the UI thread destroys the old record (emptying the block pane first if it still
// shows its Blocks). Called on the UI thread.
void BeginDiscardDirectory(std::unique_ptr<Directory> pOld);

// The worker. Returns 0. After a scan that read drawings it pauses (500 ms, or until
// woken); after one that read none it goes on to the next folder at once.
int LoaderThreadProc();
// How many pauses the worker has taken after a scan since the module started (tests).
int LoaderScanPauses();
// How many pauses the worker has taken to take up a request (tests): none for a request
// that woke it from a pause.
int LoaderRequestPauses();
// How long the worker has waited in pauses of any kind (after scans, before taking up a
// request, idle), in seconds (benchmarks).
double LoaderPauseSeconds();

void ConstructLoaderGlobals();
void DestroyLoaderGlobals();
