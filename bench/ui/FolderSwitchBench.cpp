// Selecting a cached folder of 10,000 drawings: the time until its first rows are painted, as
// a ratio to one frame (16 ms), and the largest gap of a 10 ms timer in the dialog's loop while
// the pane fills. The folder holds hard links to one real drawing, so that it costs no disk;
// its Blocks come as the cache file brings them back (cached, not loaded, not scanned).
#include "bench/BenchDrawings.h"
#include "bench/ui/BrowserHarness.h"

#include "platform/win/FileStatus.h"
#include "src/library/Block.h"
#include "src/loader/LibraryPanes.h"

#include <benchmark/benchmark.h>

#include <wx/timer.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;
using namespace browserharness;

namespace {

constexpr int kTickMs = 10;
constexpr double kFrameMs = 16.0;
constexpr int kDrawings = 10000;

// A real drawing with a preview, the first by name under 160 KB.
fs::path OneDrawing() {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(benchdrawings::Dir()))
        if (entry.path().extension() == ".dwg" && entry.file_size() < 160 * 1024)
            found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found.empty() ? fs::path() : found.front();
}

// The folder's Blocks as the cache brings them back, each confirmed by its file's status.
void AddCachedBlocks(Directory& directory) {
    for (const auto& entry : fs::directory_iterator(directory.m_strPath)) {
        auto block = std::make_unique<Block>();
        block->m_strName = entry.path().stem().string();
        win::GetStatus(entry.path().string(), block->m_statusCached);
        block->m_status = block->m_statusCached;
        block->m_bCached = 1;
        block->m_nType = 15;
        directory.m_blocks.push_back(std::move(block));
    }
}

void BM_SelectingACachedFolderOfTenThousand(benchmark::State& state) {
    if (!benchdrawings::Available()) {
        state.SkipWithError(benchdrawings::Missing().c_str());
        return;
    }
    const fs::path root = fs::temp_directory_path() / ("ptswitch" + std::to_string(::getpid()));
    const fs::path original = OneDrawing();
    fs::create_directories(root / "small");
    fs::create_directories(root / "large");
    fs::create_directories(root / "profile");
    fs::copy_file(original, root / "small" / "one.dwg", fs::copy_options::overwrite_existing);
    fs::copy_file(original, root / "large" / "part-0.dwg", fs::copy_options::overwrite_existing);
    for (int i = 1; i < kDrawings; ++i)
        fs::create_hard_link(root / "large" / "part-0.dwg",
                             root / "large" / ("part-" + std::to_string(i) + ".dwg"));
    for (auto _ : state) {
        StartModule((root / "profile").string());
        Directory* small = AddDirectory((root / "small").string(), "Small");
        Directory* large = AddDirectory((root / "large").string(), "Large");
        AddCachedBlocks(*large);
        g_pCurrentDirectory = small;
        double firstRowsMs = -1, fillMs = -1, largestGapMs = 0;
        RunDialog([&](CLibraryDlg& dlg) {
            dlg.Show();
            if (!Pump([&] { return LoaderIdle(small) && large->m_bScanned; }, 600000))
                return;
            // Read once in the background: now it is a cached folder the loader only confirms.
            wxTimer timer;
            auto last = std::chrono::steady_clock::now();
            timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                const auto now = std::chrono::steady_clock::now();
                largestGapMs = std::max(
                    largestGapMs, std::chrono::duration<double, std::milli>(now - last).count());
                last = now;
            });
            timer.Start(kTickMs);
            const auto start = std::chrono::steady_clock::now();
            last = start;
            dlg.Directories().SelectRow(large->m_nItem);
            auto shows = [&] {
                CBlockListCtrl* list = dlg.BlockList();
                return list->IsShown() && list->GetItemCount() > 0 &&
                       list->GetBlock(0) != nullptr && dlg.Panes().ShowsBlocksOf(*large);
            };
            Pump(shows, 600000);
            dlg.BlockList()->Update();
            firstRowsMs = std::chrono::duration<double, std::milli>(
                              std::chrono::steady_clock::now() - start)
                              .count();
            Pump([&] { return LoaderIdle(large); }, 600000);
            fillMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                               start)
                         .count();
            timer.Stop();
        });
        state.counters["drawings"] = kDrawings;
        state.counters["first_rows_ms"] = firstRowsMs;
        state.counters["first_rows_per_frame"] = firstRowsMs / kFrameMs;
        state.counters["fill_ms"] = fillMs;
        state.counters["largest_gap_ms"] = largestGapMs;
        StopModule();
    }
    fs::remove_all(root);
}

} // namespace

BENCHMARK(BM_SelectingACachedFolderOfTenThousand)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    if (!StartWx(argc, argv))
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxEntryCleanup();
    return 0;
}
