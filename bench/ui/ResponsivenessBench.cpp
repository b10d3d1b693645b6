// The browser stays responsive while the loader lists and reads a large folder: a 10 ms
// timer runs in the dialog's loop, and the longest gap between its ticks is reported as a
// ratio to the tick (the aim: under 10, that is under 100 ms).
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

constexpr int kTickMs = 10;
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
    const fs::path root = fs::temp_directory_path() / ("ptresp" + std::to_string(::getpid()));
    MakeFolder(root / "library");
    fs::create_directories(root / "profile");
    for (auto _ : state) {
        StartModule((root / "profile").string());
        Directory* library = AddDirectory((root / "library").string(), "Large");
        g_pCurrentDirectory = library;
        double largestGapMs = 0.0;
        double loadSeconds = 0.0;
        int ticks = 0;
        RunDialog([&](CLibraryDlg& dlg) {
            dlg.Show();
            wxTimer timer;
            auto last = std::chrono::steady_clock::now();
            const auto start = last;
            timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                const auto now = std::chrono::steady_clock::now();
                const double gap = std::chrono::duration<double, std::milli>(now - last).count();
                largestGapMs = std::max(largestGapMs, gap);
                last = now;
                ++ticks;
            });
            timer.Start(kTickMs);
            // The dialog's own loop serves the timer while the loader works.
            Pump([&] { return LoaderIdle(library); }, 600000);
            loadSeconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            timer.Stop();
        });
        state.counters["drawings"] = double(library ? kCopies : 0);
        state.counters["largest_gap_ms"] = largestGapMs;
        state.counters["largest_gap_per_tick"] = largestGapMs / kTickMs;
        state.counters["ticks"] = ticks;
        state.counters["load_s"] = loadSeconds;
        StopModule();
    }
    fs::remove_all(root);
}
BENCHMARK(BM_LargestEventGapWhileLoading)->Iterations(1)->Unit(benchmark::kSecond);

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
