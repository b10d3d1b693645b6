#pragma once
// The browser in a process of its own: the host without its window, the module's globals,
// wx started here, and a modal run of the dialog with a script inside its loop.
#include "platform/cad/Host.h"
#include "platform/win/Numbers.h"
#include "platform/win/Registry.h"
#include "platform/win/UiThread.h"
#include "platform/win/Window.h"
#include "src/host/HostGlobals.h"
#include "src/library/Directory.h"
#include "src/loader/Loader.h"
#include "src/module/ModuleGlobals.h"
#include "src/settings/Settings.h"
#include "src/ui/LibraryDlg.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace browserharness {

inline bool StartWx(int argc, char** argv) {
    wxApp::SetInstance(new wxApp);
    int wxArgc = 1;
    char* wxArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    if (!wxEntryStart(wxArgc, wxArgv))
        return false;
    wxSetAssertHandler([](const wxString& file, int line, const wxString&, const wxString& cond,
                          const wxString& msg) {
        std::fprintf(stderr, "wx assert %s:%d %s %s\n", file.utf8_str().data(), line,
                     cond.utf8_str().data(), msg.utf8_str().data());
    });
    return true;
}

// A host and module state over a profile folder (settings files and the registry store land
// there, never in the user's own profile).
inline void StartModule(const std::string& profile) {
    cad::HostOptions options;
    options.gui = false;
    options.profileDir = profile;
    cad::InitHost(options);
    win::SetRegistryStorePath(profile + "/registry.reg");
    ConstructModuleGlobals();
    g_evAppReady->SetEvent();
    g_settings->IniPath = profile + "/partorium.ini";
    g_settings->CachePath = profile + "/partorium.cache";
    win::MarkUiThread();
    win::SetUiDispatcher([](std::function<void()> fn) { wxTheApp->CallAfter(std::move(fn)); });
    win::SetMessageBoxHandler(
        [](win::HWND, const std::string&, const std::string&, win::UINT) { return win::IDOK; });
}

inline void StopModule() {
    WaitForLoaderEnd();
    win::SetMessageBoxHandler(nullptr);
    win::SetUiDispatcher(nullptr);
    DestroyModuleGlobals();
}

inline Directory* AddDirectory(const std::string& path, const std::string& description) {
    auto pDirectory = std::make_unique<Directory>();
    pDirectory->m_strPath = path;
    pDirectory->m_strDescription = description;
    g_directories->push_back(std::move(pDirectory));
    return g_directories->back().get();
}

inline bool Pump(const std::function<bool()>& done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        wxTheApp->ProcessPendingEvents();
        wxYield();
        // Waits for the next event rather than sleeping a fixed time: a sleep per turn
        // would delay every hand-over of the loader by it.
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
            loop->DispatchTimeout(1);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Opens the browser and runs script inside its modal loop, then closes it.
inline void RunDialog(const std::function<void(CLibraryDlg&)>& script) {
    wxTheApp->CallAfter([&] {
        CLibraryDlg* dlg = CLibraryDlg::GetOpen();
        if (dlg)
            script(*dlg);
        if (dlg && g_bCloseArmed)
            dlg->BeginClose();
    });
    CLibraryDlg::DoModal(nullptr);
}

// The ticks of a timer in the dialog's loop: the largest gap between two, and when it ended.
// With PT_BENCH_GAPS set, every gap longer than that many milliseconds is written to stderr
// with its end on the monotonic clock (the clock `perf record -k CLOCK_MONOTONIC` stamps
// its samples with), to find what ran in it.
struct GapMeter {
    using Clock = std::chrono::steady_clock;
    Clock::time_point last = Clock::now();
    double largestMs = 0;
    double reportMs = ReportFrom(std::getenv("PT_BENCH_GAPS"));

    void Start() { last = Clock::now(); }
    void Tick() { Until(Clock::now()); }
    // A gap ending at `end` that no tick closed (the end of the measurement).
    void Until(Clock::time_point end) {
        const double gapMs = std::chrono::duration<double, std::milli>(end - last).count();
        if (reportMs >= 0 && gapMs > reportMs)
            std::fprintf(stderr, "gap %s ms ending at %s s\n", win::FormatFixed(gapMs, 2).c_str(),
                         win::FormatFixed(std::chrono::duration<double>(end.time_since_epoch()).count(), 6)
                             .c_str());
        largestMs = std::max(largestMs, gapMs);
        last = end;
    }
    // The threshold as written with a point, whatever the locale the toolkit took; -1 (no
    // report) when unset or not a number.
    static double ReportFrom(const char* text) {
        double ms = -1;
        if (text && !win::ParseNumber(text, ms)) {
            std::fprintf(stderr, "PT_BENCH_GAPS is not a number of milliseconds: %s\n", text);
            ms = -1;
        }
        return ms;
    }
};

// Whether the folder is loaded and the loader has nothing left to do. Asked on the interface
// thread at every turn of the loop: never waits for the loader's lock (the worker, at the
// idle class for folders not shown, may hold it while the machine's other work runs, and the
// wait would be counted as the program's gap), it only says "not yet".
inline bool LoaderIdle(Directory* d) {
    std::unique_lock guard(g_loadLock, std::try_to_lock);
    return guard.owns_lock() && d->m_bScanned && g_loadQueue->empty();
}

} // namespace browserharness
