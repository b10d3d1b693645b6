// The browser stays responsive while the loader lists and reads a large folder: a timer runs
// in the dialog's loop, and the longest gap between its ticks is reported, also as a ratio to
// a frame of 16 ms (the aim: under 1).
#include "bench/BenchDrawings.h"
#include "bench/ui/BrowserHarness.h"

#include <benchmark/benchmark.h>

#include <wx/timer.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;
using namespace browserharness;

namespace {

constexpr double kFrameMs = 16.0;
constexpr int kCopies = 2100;

// Copies of the real drawings that carry a preview, named apart, until kCopies are there.
void MakeFolder(const fs::path& folder) {
    fs::create_directories(folder);
    std::vector<fs::path> originals;
    if (!benchdrawings::Available())
        return;
    for (const auto& entry : fs::directory_iterator(benchdrawings::Dir()))
        if (entry.path().extension() == ".dwg" && entry.file_size() < 160 * 1024)
            originals.push_back(entry.path());
    std::sort(originals.begin(), originals.end());
    for (int i = 0; i < kCopies && !originals.empty(); ++i) {
        const fs::path& from = originals[std::size_t(i) % originals.size()];
        fs::copy_file(from, folder / (std::to_string(i) + "-" + from.filename().string()),
                      fs::copy_options::overwrite_existing);
    }
}

void BM_LargestEventGapWhileLoading(benchmark::State& state) {
    if (!benchdrawings::Available()) {
        state.SkipWithError(benchdrawings::Missing().c_str());
        return;
    }
    const int tickMs = int(state.range(0));
    const fs::path root = fs::temp_directory_path() / ("ptresp" + std::to_string(::getpid()));
    MakeFolder(root / "library");
    fs::create_directories(root / "profile");
    for (auto _ : state) {
        StartModule((root / "profile").string());
        Directory* library = AddDirectory((root / "library").string(), "Large");
        g_pCurrentDirectory = library;
        GapMeter gaps;
        double loadSeconds = 0.0;
        int ticks = 0;
        RunDialog([&](CLibraryDlg& dlg) {
            dlg.Show();
            wxTimer timer;
            gaps.Start();
            const auto start = gaps.last;
            timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                gaps.Tick();
                ++ticks;
            });
            timer.Start(tickMs);
            // The dialog's own loop serves the timer while the loader works.
            Pump([&] { return LoaderIdle(library); }, 600000);
            loadSeconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            timer.Stop();
        });
        state.counters["drawings"] = double(library ? kCopies : 0);
        state.counters["largest_gap_ms"] = gaps.largestMs;
        state.counters["largest_gap_per_frame"] = gaps.largestMs / kFrameMs;
        state.counters["ticks"] = ticks;
        state.counters["load_s"] = loadSeconds;
        StopModule();
    }
    fs::remove_all(root);
}
// A 1 ms timer measures how long the loop was kept from its events; a 10 ms one (the
// earlier figures) adds up to a tick to it.
BENCHMARK(BM_LargestEventGapWhileLoading)
    ->Arg(1)
    ->Arg(10)
    ->ArgName("tick_ms")
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// A library of many folders: the first load (the worker's pauses kept, or cut short when
// the library is only being made), then the browser opened again, every folder confirmed
// from what the first load found. The largest gap of a 1 ms timer in each: the longest the
// interface thread was kept from its events, give or take the tick (the aim: one frame).
void BM_LargestEventGapWhileALibraryLoads(benchmark::State& state) {
    if (!benchdrawings::Available()) {
        state.SkipWithError(benchdrawings::Missing().c_str());
        return;
    }
    const int nFolders = int(state.range(0)), nDrawings = int(state.range(1));
    const bool bCutPauses = state.range(2) != 0;
    const fs::path root = fs::temp_directory_path() / ("ptlib" + std::to_string(::getpid()));
    MakeFolder(root / "masters");
    std::vector<fs::path> masters;
    for (const auto& entry : fs::directory_iterator(root / "masters"))
        masters.push_back(entry.path());
    std::sort(masters.begin(), masters.end());
    masters.resize(std::min(masters.size(), std::size_t(nDrawings)));
    std::vector<std::string> folders;
    for (int f = 0; f < nFolders; ++f) {
        const fs::path folder = root / "library" / ("folder" + std::to_string(1000 + f));
        fs::create_directories(folder);
        for (const fs::path& master : masters)
            fs::create_hard_link(master, folder / master.filename());
        folders.push_back(folder.string());
    }
    fs::create_directories(root / "profile");
    for (auto _ : state) {
        StartModule((root / "profile").string());
        for (const std::string& folder : folders)
            AddDirectory(folder, "");
        Directory* first = g_directories->front().get();
        auto allScanned = [] {
            // As LoaderIdle: no wait for the worker's lock on the interface thread.
            std::unique_lock guard(g_loadLock, std::try_to_lock);
            if (!guard.owns_lock() || !g_loadQueue->empty())
                return false;
            for (const auto& d : *g_directories)
                if (!d->m_bScanned)
                    return false;
            return true;
        };
        auto run = [&](bool bWake, double& gapMs, double& seconds) {
            g_pCurrentDirectory = first;
            RunDialog([&](CLibraryDlg& dlg) {
                // The window's own first layout and paint are not the loader's: done first.
                dlg.Show();
                dlg.Update();
                wxYield();
                wxTimer timer;
                GapMeter gaps;
                const auto start = gaps.last;
                timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                    gaps.Tick();
                    if (bWake)
                        g_evLoadWake->SetEvent();
                });
                timer.Start(1);
                Pump(allScanned, 1200000);
                seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                              .count();
                timer.Stop();
                gapMs = gaps.largestMs;
            });
            WaitForLoaderEnd();
        };
        double firstGap = 0, firstSeconds = 0, confirmGap = 0, confirmSeconds = 0;
        run(bCutPauses, firstGap, firstSeconds);
        run(false, confirmGap, confirmSeconds);
        state.counters["drawings"] = double(nFolders) * double(masters.size());
        state.counters["first_load_s"] = firstSeconds;
        state.counters["first_load_largest_gap_ms"] = bCutPauses ? 0 : firstGap;
        state.counters["confirm_s"] = confirmSeconds;
        state.counters["confirm_largest_gap_ms"] = confirmGap;
        StopModule();
    }
    fs::remove_all(root);
}
// 40 x 25 with the pauses as they are; 400 x 25 made quickly, its confirmation measured.
BENCHMARK(BM_LargestEventGapWhileALibraryLoads)
    ->Args({40, 25, 0})
    ->Args({400, 25, 1})
    ->ArgNames({"folders", "drawings", "cut_pauses"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    if (!StartWx(argc, argv))
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxEntryCleanup();
    return 0;
}
