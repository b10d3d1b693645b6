// A catalog of a folder of 500 drawings printed to PDF, against drawing the same enlarged
// pictures alone into memory, in one run. Counters: "ratio" (catalog time over pictures
// time) and "pages_per_s". The folder is made of hard links to the sample library.
#include "platform/win/Raster.h"
#include "src/drawing/BlockFile.h"
#include "src/drawing/Thumbnails.h"
#include "src/library/Block.h"
#include "src/library/Directory.h"
#include "src/print/PdfCatalogDevice.h"
#include "src/print/PrintCatalog.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Times printing a catalog and drawing its pictures over the same blocks, by turns in each
// iteration. Folder builds the library on disk and in memory before the clock starts, and the
// benchmark passes its blocks to both halves. Folder must outlive the job, which holds plain
// pointers into it.
constexpr int kDrawings = 500;

struct Folder {
    Folder() {
        std::string templ = (fs::temp_directory_path() / "pt-print-bench-XXXXXX").string();
        path = ::mkdtemp(templ.data());
        std::vector<fs::path> samples;
        for (const auto& e : fs::directory_iterator(PT_SAMPLES_DIR))
            if (e.path().extension() == ".dwg")
                samples.push_back(e.path());
        // Leaves m_blocks empty, which the benchmark reports as an error; the destructor still
        // removes the folder.
        if (samples.empty())
            return;
        directory.m_strPath = path.string();
        for (int i = 0; i < kDrawings; ++i) {
            const fs::path& from = samples[std::size_t(i) % samples.size()];
            // The number keeps names unique when samples repeat: with 3 samples, i = 4 takes
            // samples[1] and ends in "-4".
            const std::string name = from.stem().string() + "-" + std::to_string(i);
            // Throws when the temporary folder is on another file system than the samples, as hard
            // links cannot cross.
            fs::create_hard_link(from, path / (name + ".dwg"));
            auto block = std::make_unique<Block>();
            block->m_strName = name;
            win::GetStatus((path / (name + ".dwg")).string(), block->m_status);
            ApplyBlockFile(directory, *block, ReadBlockFile(directory, *block));
            directory.m_blocks.push_back(std::move(block));
        }
        directory.m_bScanned = 1;
    }
    ~Folder() {
        std::error_code ec;
        // Removes the links and the PDF; the samples keep their own names and stay.
        fs::remove_all(path, ec);
    }
    fs::path path;
    Directory directory;
};

void BM_CatalogVsPictures(benchmark::State& state) {
    Folder folder;
    if (folder.directory.m_blocks.empty()) {
        state.SkipWithError("no sample drawings: build the 'samples' target first");
        return;
    }
    CatalogJob job;
    job.directory = &folder.directory;
    for (auto& b : folder.directory.m_blocks)
        job.rows.push_back(b.get());
    const std::string pdf = (folder.path / "catalog.pdf").string();
    double catalog = 0, pictures = 0;
    int pages = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        {
            // The inner block ends the device before t1, so whatever its destructor does counts as
            // catalog time.
            PdfCatalogDevice device(pdf, PaperSize::A4, 600);
            PrintCatalog(device, job);
            pages = device.PageCount();
        }
        auto t1 = std::chrono::steady_clock::now();
        // One bitmap serves all the pictures, each drawn over the last.
        win::Bitmap picture(kPreviewFrameWidth * 2 + 3, kPreviewFrameHeight * 2 + 3);
        for (Block* block : job.rows) {
            win::RasterDC dc(picture);
            DrawBlockPreview(folder.directory, *block, dc, 0, 0, kCatalogPreviewScale, false);
        }
        auto t2 = std::chrono::steady_clock::now();
        catalog += std::chrono::duration<double>(t1 - t0).count();
        pictures += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = catalog / pictures;
    // Pages are those of the last iteration, taken as the same for each: 20 pages, 3 iterations
    // and 6 s give 10 per second.
    state.counters["pages_per_s"] = pages * double(state.iterations()) / catalog;
    state.counters["pages"] = pages;
}
BENCHMARK(BM_CatalogVsPictures)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
