// Confirming a cached folder of 10,000 unchanged drawings (listing the folder, a status query
// per drawing, the compare with the cached snapshot) against a plain stat() of the same files.
// Reported as a ratio measured in one run.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "src/library/Directory.h"
#include "src/loader/DirectoryScan.h"
#include "src/loader/LibraryPanes.h"
#include "src/loader/Loader.h"

namespace {

constexpr int kDrawings = 10000;
using Clock = std::chrono::steady_clock;

struct Library {
    std::string folder;
    std::vector<std::string> paths;
    Directory directory;

    Library() {
        char tmpl[] = "/tmp/ptloaderbenchXXXXXX";
        folder = mkdtemp(tmpl);
        for (int i = 0; i < kDrawings; ++i) {
            paths.push_back(folder + "/part" + std::to_string(i) + ".dwg");
            std::ofstream(paths.back(), std::ios::binary) << "AC1014 not opened";
        }
        directory.m_strPath = folder;
        // Listed once, then taken as read: what the cache file brings back.
        g_bDialogOpen = false;
        ScanDirectory(directory);
        for (const auto& block : directory.m_blocks) {
            block->m_bCached = 1;
            block->m_statusCached = block->m_status;
        }
        // The browser is open but shows another folder: no pane work, no hand-overs.
        g_bDialogOpen = true;
    }
    ~Library() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_ConfirmCachedFolderVsStat(benchmark::State& state) {
    ConstructLibraryGlobals();
    ConstructLoaderGlobals();
    double tScan = 0, tStat = 0;
    {
        Library lib;
        for (auto _ : state) {
            // What every opening of the browser does: forget the scan and the confirmation.
            lib.directory.m_bScanned = 0;
            for (const auto& block : lib.directory.m_blocks)
                block->m_bLoaded = 0;
            auto t0 = Clock::now();
            ScanDirectory(lib.directory);
            auto t1 = Clock::now();
            long long total = 0;
            for (const std::string& path : lib.paths) {
                struct stat st {};
                if (::stat(path.c_str(), &st) == 0)
                    total += st.st_size;
            }
            auto t2 = Clock::now();
            benchmark::DoNotOptimize(total);
            tScan += Seconds(t1 - t0);
            tStat += Seconds(t2 - t1);
            if (!lib.directory.m_bScanned)
                state.SkipWithError("the scan did not complete");
        }
        for (const auto& block : lib.directory.m_blocks)
            if (!block->m_bLoaded)
                state.SkipWithError("a drawing was not confirmed");
    }
    state.counters["drawings"] = kDrawings;
    state.counters["scan_ms"] = 1000 * tScan / double(state.iterations());
    state.counters["stat_ms"] = 1000 * tStat / double(state.iterations());
    state.counters["ratio_scan_to_stat"] = tScan / tStat;
    g_bDialogOpen = false;
    DestroyLoaderGlobals();
    DestroyLibraryGlobals();
}
BENCHMARK(BM_ConfirmCachedFolderVsStat)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
