// Selecting a cached folder of 10,000 drawings: the time until its first rows are painted, as
// a ratio to one frame (16 ms), and the largest gap in the dialog's loop while the pane fills
// (between two ticks of a 10 ms timer, or from the last tick to the end), also per frame. Then
// the memory the process holds with the browser open on it, every screenful of it shown in
// the large icons once, above what it held before the library was made, as a ratio to the
// bytes of the folder's pictures. The folder holds hard links to one real drawing, so that
// it costs no disk; its Blocks and pictures come as the cache file brings them back (cached,
// not loaded, not scanned).
#include "bench/BenchDrawings.h"
#include "bench/ui/BrowserHarness.h"

#include "platform/win/Archive.h"
#include "platform/win/FileStatus.h"
#include "platform/win/ImageList.h"
#include "src/library/Block.h"
#include "src/library/Directory.h"
#include "src/library/PictureSizes.h"
#include "src/loader/LibraryPanes.h"

#include <benchmark/benchmark.h>

#include <wx/timer.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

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

// The process's resident size now, in bytes.
double ResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return double(std::stol(line.substr(6))) * 1024.0; // whole KiB
    return 0;
}

// The bytes of a Directory's pictures as its image lists keep them (16 colours).
double PictureBytes(const Directory& directory) {
    double bytes = 0;
    for (const CImageList* list : {&directory.m_imlLarge, &directory.m_imlSmall}) {
        int cx = 0, cy = 0;
        if (list->IsCreated() && list->GetImageSize(cx, cy))
            bytes += double(list->GetImageCount()) * double((cx + 1) / 2) * double(cy);
    }
    return bytes;
}

// The folder's Blocks as the cache brings them back, each confirmed by its file's status,
// each with its own large and small picture.
void AddCachedBlocks(Directory& directory) {
    const win::Bitmap large = MakePlaceholderBitmap(kLargePictureWidth, kLargePictureHeight);
    const win::Bitmap small = MakePlaceholderBitmap(kSmallPictureWidth, kSmallPictureHeight);
    for (const auto& entry : fs::directory_iterator(directory.m_strPath)) {
        auto block = std::make_unique<Block>();
        block->m_strName = entry.path().stem().string();
        win::GetStatus(entry.path().string(), block->m_statusCached);
        block->m_status = block->m_statusCached;
        block->m_bCached = 1;
        block->m_nType = 15;
        directory.m_imlLarge.Add(large);
        block->m_nImage = directory.m_imlSmall.Add(small);
        directory.m_blocks.push_back(std::move(block));
    }
    // The lists as the cache file's read leaves them: read from their stored form, each at
    // its exact size (adding pictures one by one leaves room to grow).
    for (CImageList* list : {&directory.m_imlLarge, &directory.m_imlSmall}) {
        CMemArchiveStream stream;
        {
            CArchive out(&stream, CArchive::store);
            list->Write(&out);
            out.Close();
        }
        stream.Rewind();
        CArchive in(&stream, CArchive::load);
        list->Read(&in);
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
        // The host is a program whose toolkit is up: the browser opened once on no library
        // first, so that the toolkit's own start (theme, fonts) counts as the host's.
        RunDialog([](CLibraryDlg& dlg) { dlg.Show(); });
        const double hostBytes = ResidentBytes();
        Directory* small = AddDirectory((root / "small").string(), "Small");
        Directory* large = AddDirectory((root / "large").string(), "Large");
        large->m_nView = 3; // the report view, with its headers
        AddCachedBlocks(*large);
        const double pictureBytes = PictureBytes(*large);
        g_pCurrentDirectory = small;
        double firstRowsMs = -1, fillMs = -1, largestGapMs = 0, openBytes = 0;
        RunDialog([&](CLibraryDlg& dlg) {
            dlg.Show();
            if (!Pump([&] { return LoaderIdle(small) && large->m_bScanned; }, 600000))
                return;
            // Read once in the background: now it is a cached folder the loader only confirms.
            wxTimer timer;
            GapMeter gaps;
            timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { gaps.Tick(); });
            timer.Start(kTickMs);
            gaps.Start();
            const auto start = gaps.last;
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
            const auto end = std::chrono::steady_clock::now();
            fillMs = std::chrono::duration<double, std::milli>(end - start).count();
            gaps.Until(end);
            largestGapMs = gaps.largestMs;
            timer.Stop();
            // Every screenful once in the large icons: the toolkit's pictures stay bounded.
            CBlockListCtrl* list = dlg.BlockList();
            dlg.Blocks().SetView(0);
            const CBlockListCtrl::Geometry g = list->CurrentGeometry();
            const long page = std::max(1, list->GetItemsWindow()->GetClientSize().y / g.cellHeight) *
                              long(g.perLine);
            for (long row = 0; row < list->GetItemCount(); row += page) {
                list->EnsureVisible(std::min<long>(row + page - 1, list->GetItemCount() - 1));
                list->GetItemsWindow()->Update();
            }
            openBytes = ResidentBytes();
        });
        state.counters["drawings"] = kDrawings;
        state.counters["first_rows_ms"] = firstRowsMs;
        state.counters["first_rows_per_frame"] = firstRowsMs / kFrameMs;
        state.counters["fill_ms"] = fillMs;
        state.counters["largest_gap_ms"] = largestGapMs;
        state.counters["largest_gap_per_frame"] = largestGapMs / kFrameMs;
        state.counters["host_mb"] = hostBytes / 1e6;
        state.counters["pictures_mb"] = pictureBytes / 1e6;
        state.counters["open_mb"] = openBytes / 1e6;
        // The aim: at most 1.5 (the pictures once, and no more than half again besides).
        state.counters["memory_above_host_per_pictures"] =
            pictureBytes > 0 ? (openBytes - hostBytes) / pictureBytes : -1;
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
