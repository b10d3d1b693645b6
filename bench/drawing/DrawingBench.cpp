// Reading format, description and preview of every real drawing and rendering both
// thumbnails, against reading the same files' bytes whole with plain reads, in one run.
// The counter "ratio" is the time of the first over the time of the second.
#include "bench/BenchDrawings.h"
#include "src/drawing/BlockFile.h"
#include "src/drawing/DrawingProbe.h"
#include "src/drawing/PreviewSection.h"
#include "src/drawing/Thumbnails.h"

#include "src/library/Directory.h"

#include "platform/dwg/DwgFile.h"
#include "platform/win/Dib.h"
#include "platform/win/ImageList.h"
#include "platform/win/Raster.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> Drawings() {
    std::vector<std::string> files;
    if (!benchdrawings::Available())
        return files;
    for (const auto& e : std::filesystem::directory_iterator(benchdrawings::Dir()))
        if (e.path().extension() == ".dwg")
            files.push_back(e.path().string());
    return files;
}

std::size_t PlainRead(const std::string& path, std::vector<char>& buf) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return 0;
    std::size_t total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n <= 0)
            break;
        total += std::size_t(n);
    }
    ::close(fd);
    return total;
}

// What the loader does per changed drawing, without the probe: read, recolour, draw both
// thumbnails and keep them in 16-colour image lists.
int ReadAndRender(const std::string& path, CImageList& large, CImageList& small) {
    DrawingFileInfo info = ReadDrawingFile(path);
    if (!info.bitmap)
        return 0;
    RecolourPreview(*info.bitmap, info.nType, ContrastEntryRule::ImageList);
    win::Picture16 big(kLargePictureWidth, kLargePictureHeight);
    win::Picture16DC dcBig(big);
    DrawThumbnail(dcBig, *info.bitmap, info.nType, kLargePictureWidth, kLargePictureHeight, 2, {});
    win::Picture16 little(kSmallPictureWidth, kSmallPictureHeight);
    win::Picture16DC dcLittle(little);
    DrawThumbnail(dcLittle, *info.bitmap, info.nType, kSmallPictureWidth, kSmallPictureHeight, 4, {});
    large.Replace(1, big);
    small.Replace(1, little);
    return 1;
}

// The drawings whose picture comes from an entry of the given code (0: all drawings).
std::vector<std::string> DrawingsWithPreview(int nPreviewCode) {
    std::vector<std::string> files;
    for (const std::string& f : Drawings())
        if (!nPreviewCode || ReadDrawingFile(f, false).nPreviewCode == nPreviewCode)
            files.push_back(f);
    return files;
}

void RatioToPlainRead(benchmark::State& state, const std::vector<std::string>& files) {
    if (files.empty()) {
        state.SkipWithError(Drawings().empty() ? benchdrawings::Missing().c_str()
                                               : "no drawing with such a preview");
        return;
    }
    SetPreviewColors(0x000000);
    CImageList large, small;
    large.Create(kLargePictureWidth, kLargePictureHeight, ILC_COLOR4, 2, 1);
    small.Create(kSmallPictureWidth, kSmallPictureHeight, ILC_COLOR4, 2, 1);
    large.Add(win::Bitmap(kLargePictureWidth, kLargePictureHeight));
    large.Add(win::Bitmap(kLargePictureWidth, kLargePictureHeight));
    small.Add(win::Bitmap(kSmallPictureWidth, kSmallPictureHeight));
    small.Add(win::Bitmap(kSmallPictureWidth, kSmallPictureHeight));
    std::vector<char> buf(1 << 16);
    using Clock = std::chrono::steady_clock;
    Clock::duration reader{}, plain{};
    int pictures = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (const std::string& f : files)
            pictures += ReadAndRender(f, large, small);
        const auto t1 = Clock::now();
        std::size_t bytes = 0;
        for (const std::string& f : files)
            bytes += PlainRead(f, buf);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(bytes);
        reader += t1 - t0;
        plain += t2 - t1;
    }
    state.counters["ratio"] = double(reader.count()) / double(plain.count());
    state.counters["pictures"] = benchmark::Counter(pictures, benchmark::Counter::kAvgIterations);
    state.counters["files"] = double(files.size());
}

// The byte ranges the preview path reads of a file: the version and the image seeker, the
// entry table, the description entry and the picture's entry.
struct Range {
    uint64_t offset;
    std::size_t size;
};

class RecordingSource final : public drawing_detail::ByteSource {
public:
    explicit RecordingSource(const std::vector<uint8_t>& bytes)
        : m_inner(bytes.data(), bytes.size()) {}
    uint64_t Length() override { return m_inner.Length(); }
    void ReadAt(uint64_t offset, void* dst, std::size_t n) override {
        m_inner.ReadAt(offset, dst, n);
        ranges.push_back({offset, n});
    }
    std::vector<Range> ranges;

private:
    drawing_detail::MemorySource m_inner;
};

std::vector<Range> NeededRanges(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    RecordingSource src(bytes);
    try {
        const drawing_detail::FileHeader header = drawing_detail::ReadFileHeader(src);
        const drawing_detail::ImageSection section =
            drawing_detail::WalkImageSection(src, header.imageSeeker);
        for (const auto& entry : {section.desc, section.bitmap ? section.bitmap : section.png})
            if (entry)
                drawing_detail::ReadEntry(src, *entry);
    } catch (const drawing_detail::FileError&) {
    }
    return src.ranges;
}

// Opens the file and reads the ranges with one pread each.
std::size_t PlainReadRanges(const std::string& path, const std::vector<Range>& ranges,
                            std::vector<char>& buf) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return 0;
    std::size_t total = 0;
    for (const Range& r : ranges) {
        if (buf.size() < r.size)
            buf.resize(r.size);
        const ssize_t n = ::pread(fd, buf.data(), r.size, off_t(r.offset));
        if (n > 0)
            total += std::size_t(n);
    }
    ::close(fd);
    return total;
}

// The preview path (version, entries, picture, both thumbnails into the image lists) against
// reading only the bytes it reads, plainly: the measure of its own cost, as the whole-file
// ratios above hide it behind the bytes of the drawing that it never reads.
void BM_PreviewPathVsItsBytes(benchmark::State& state) {
    const std::vector<std::string> files = DrawingsWithPreview(0);
    if (files.empty()) {
        state.SkipWithError(benchdrawings::Missing().c_str());
        return;
    }
    std::vector<std::vector<Range>> ranges;
    for (const std::string& f : files)
        ranges.push_back(NeededRanges(f));
    SetPreviewColors(0x000000);
    CImageList large, small;
    large.Create(kLargePictureWidth, kLargePictureHeight, ILC_COLOR4, 2, 1);
    small.Create(kSmallPictureWidth, kSmallPictureHeight, ILC_COLOR4, 2, 1);
    large.Add(win::Bitmap(kLargePictureWidth, kLargePictureHeight));
    large.Add(win::Bitmap(kLargePictureWidth, kLargePictureHeight));
    small.Add(win::Bitmap(kSmallPictureWidth, kSmallPictureHeight));
    small.Add(win::Bitmap(kSmallPictureWidth, kSmallPictureHeight));
    std::vector<char> buf(1 << 16);
    using Clock = std::chrono::steady_clock;
    Clock::duration reader{}, plain{};
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (const std::string& f : files)
            ReadAndRender(f, large, small);
        const auto t1 = Clock::now();
        for (std::size_t i = 0; i < files.size(); ++i)
            bytes += PlainReadRanges(files[i], ranges[i], buf);
        const auto t2 = Clock::now();
        reader += t1 - t0;
        plain += t2 - t1;
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["ratio"] = double(reader.count()) / double(plain.count());
    state.counters["bytes"] = benchmark::Counter(double(bytes), benchmark::Counter::kAvgIterations);
    state.counters["files"] = double(files.size());
}
BENCHMARK(BM_PreviewPathVsItsBytes)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ReadAndRenderVsPlainRead(benchmark::State& state) {
    RatioToPlainRead(state, DrawingsWithPreview(0));
}
BENCHMARK(BM_ReadAndRenderVsPlainRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same measure for the drawings whose preview is a bitmap, and for those (release 2013
// and later) whose preview is a PNG that is decoded first.
void BM_BitmapPreviewsVsPlainRead(benchmark::State& state) {
    RatioToPlainRead(state, DrawingsWithPreview(kBitmapEntryCode));
}
BENCHMARK(BM_BitmapPreviewsVsPlainRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_PngPreviewsVsPlainRead(benchmark::State& state) {
    RatioToPlainRead(state, DrawingsWithPreview(kPngEntryCode));
}
BENCHMARK(BM_PngPreviewsVsPlainRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The two thumbnails alone, as the loader makes them for a folder of 100 drawings: every
// real preview in turn recoloured, drawn at both sizes with a mark and added to the folder's
// image lists. The counter us_each is the time of one drawing's thumbnails.
void BM_ThumbnailsOfADrawing(benchmark::State& state) {
    std::vector<DrawingFileInfo> previews;
    for (const std::string& f : Drawings()) {
        DrawingFileInfo info = ReadDrawingFile(f);
        if (info.bitmap)
            previews.push_back(std::move(info));
    }
    if (previews.empty()) {
        state.SkipWithError(benchdrawings::Missing().c_str());
        return;
    }
    SetPreviewColors(0x000000);
    using Clock = std::chrono::steady_clock;
    Clock::duration spent{};
    std::size_t drawings = 0;
    const std::vector<double> marks = {40, 30};
    std::vector<uint8_t> bitmap;
    for (auto _ : state) {
        Directory directory;
        directory.CreateImageLists();
        for (int i = 0; i < 100; ++i) {
            const DrawingFileInfo& info = previews[std::size_t(i) % previews.size()];
            bitmap = *info.bitmap;
            const auto t0 = Clock::now();
            benchmark::DoNotOptimize(RenderBlockImages(directory, 0, info.nType, bitmap, marks));
            spent += Clock::now() - t0;
        }
        drawings += 100;
    }
    state.counters["us_each"] =
        std::chrono::duration<double, std::micro>(spent).count() / double(drawings);
    state.counters["previews"] = double(previews.size());
}
BENCHMARK(BM_ThumbnailsOfADrawing)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The drawings a library is made of, as bench_scale builds its libraries: the sample library
// and the real release 13 and 14 drawings.
std::vector<std::string> LibraryDrawings() {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(PT_SAMPLES_DIR))
        if (e.path().extension() == ".dwg")
            files.push_back(e.path().string());
    for (const std::string& f : Drawings()) {
        char version[7] = {};
        std::ifstream(f, std::ios::binary).read(version, 6);
        if (std::string(version) == "AC1012" || std::string(version) == "AC1014")
            files.push_back(f);
    }
    return files;
}

// The ranges the probe's read asks of a file, in the order asked.
std::vector<Range> ProbeRanges(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<Range> ranges;
    dwg::ByteSource src;
    src.size = bytes.size();
    src.readAt = [&](uint64_t offset, uint8_t* to, std::size_t n) {
        if (offset > bytes.size() || bytes.size() - offset < n)
            return false;
        std::copy_n(bytes.data() + offset, n, to);
        ranges.push_back({offset, n});
        return true;
    };
    dwg::DwgFile f;
    f.Read(src, dwg::Scope::headerAndViewports);
    return ranges;
}

// The probe (dates, TILEMODE, INSBASE and the marks of the insertion base in the views) of
// a library's drawings, as the loader asks for it, against reading only the bytes its read
// asks for, plainly (one open, one pread per range, close). Counters: the ratio, and each
// one's microseconds a drawing.
void BM_ProbeVsItsBytes(benchmark::State& state) {
    const std::vector<std::string> files = LibraryDrawings();
    if (files.empty()) {
        state.SkipWithError("no drawings");
        return;
    }
    std::vector<std::vector<Range>> ranges;
    std::vector<int> types;
    std::vector<std::optional<std::vector<uint8_t>>> bitmaps;
    for (const std::string& f : files) {
        ranges.push_back(ProbeRanges(f));
        DrawingFileInfo info = ReadDrawingFile(f, false);
        types.push_back(info.nType);
        bitmaps.push_back(std::move(info.bitmap));
    }
    std::vector<char> buf(1 << 16);
    using Clock = std::chrono::steady_clock;
    Clock::duration probe{}, plain{};
    std::size_t bytes = 0, marks = 0, passes = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (std::size_t i = 0; i < files.size(); ++i) {
            const auto* header =
                bitmaps[i] ? reinterpret_cast<const BITMAPINFOHEADER*>(bitmaps[i]->data()) : nullptr;
            if (auto r = ProbeDrawing(files[i], types[i], true, header))
                marks += r->points.size();
        }
        const auto t1 = Clock::now();
        for (std::size_t i = 0; i < files.size(); ++i)
            bytes += PlainReadRanges(files[i], ranges[i], buf);
        const auto t2 = Clock::now();
        probe += t1 - t0;
        plain += t2 - t1;
        ++passes;
    }
    benchmark::DoNotOptimize(bytes + marks);
    const double each = double(files.size() * passes) * 1e3; // ns to us, per drawing
    state.counters["ratio"] = double(probe.count()) / double(plain.count());
    state.counters["probe_us_each"] = double(std::chrono::nanoseconds(probe).count()) / each;
    state.counters["its_bytes_us_each"] = double(std::chrono::nanoseconds(plain).count()) / each;
    state.counters["files"] = double(files.size());
}
BENCHMARK(BM_ProbeVsItsBytes)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The two halves alone, for profiling.
void BM_ReadOnly(benchmark::State& state) {
    const std::vector<std::string> files = Drawings();
    for (auto _ : state)
        for (const std::string& f : files)
            benchmark::DoNotOptimize(ReadDrawingFile(f));
}
BENCHMARK(BM_ReadOnly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
