// Reading the real drawings, each pass over every R13/R14/R2000 file of the shared folder: the
// bytes alone, whole; the bytes the probe's read asks for, with one pread each; the probe's
// read (readDwgHeaderAndViewports into a database without default objects, then the dates,
// TILEMODE, INSBASE and the viewport table, as the probe does); the same through readDwgFile,
// which reads every table (the probe's read before); and the full read (every entity of every
// block decoded too). Prints the ratios of one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchDrawings.h"
#include "platform/cad/dbmain.h"
#include "platform/cad/dbsymtb.h"
#include "platform/dwg/DwgFile.h"

namespace {

// Runs every benchmark over one list of drawings, so that their times can be divided by one
// another. Drawings() fills the list on its first call, which main makes before any benchmark
// starts, so the trial opening of each file is not timed. The order is whatever the folder gives,
// but it stays fixed once listed, and ProbeRanges() relies on that to match its entries by index.
// RatioReporter keeps the times by benchmark name and prints the ratios after the last one.
const std::vector<std::string>& Drawings() {
    static const std::vector<std::string> files = [] {
        std::vector<std::string> out;
        std::error_code ec;
        if (!benchdrawings::Available())
            return out;
        for (const auto& e : std::filesystem::directory_iterator(benchdrawings::Dir(), ec)) {
            if (e.path().extension() != ".dwg")
                continue;
            dwg::DwgFile f;
            if (f.Open(e.path().string()) == dwg::Status::ok)
                out.push_back(e.path().string());
        }
        return out;
    }();
    return files;
}

void BytesWhole(benchmark::State& state) {
    for (auto _ : state) {
        size_t total = 0;
        for (const auto& path : Drawings()) {
            // Opened at the end so that tellg() gives the size; the buffer is made anew for each
            // file, so its allocation is part of the time.
            std::ifstream in(path, std::ios::binary | std::ios::ate);
            std::vector<char> bytes(static_cast<size_t>(in.tellg()));
            in.seekg(0);
            in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            total += bytes.size();
        }
        benchmark::DoNotOptimize(total);
    }
}

// What the probe asks of a drawing once it is read.
size_t ProbeValues(AcDbDatabase& db) {
    // The sum has no meaning of its own; it gives the caller one number that depends on every
    // value read. Years 1998 and 1999, tilemode 1, an insertion base x of 0 and one viewport wider
    // than high give 3997 + 1 + 0 + 1 = 3999.
    size_t n = static_cast<size_t>(db.tdcreate().year() + db.tdupdate().year()) +
               static_cast<size_t>(db.tilemode()) + static_cast<size_t>(db.insbase().x != 0);
    AcDbViewportTable* vports = nullptr;
    if (db.getViewportTable(vports, AcDb::kForRead) != Acad::eOk)
        return n;
    AcDbViewportTableIterator* it = nullptr;
    vports->newIterator(it);
    for (; !it->done(); it->step()) {
        AcDbViewportTableRecord* rec = nullptr;
        if (it->getRecord(rec, AcDb::kForRead) != Acad::eOk)
            continue;
        n += static_cast<size_t>(rec->width() > rec->height());
        rec->close();
    }
    // The iterator is the caller's to delete, while the records and the table are closed, not
    // deleted.
    delete it;
    vports->close();
    return n;
}

void ProbeRead(benchmark::State& state) {
    for (auto _ : state) {
        size_t n = 0;
        for (const auto& path : Drawings()) {
            // A new database for each file, so making and destroying it is timed here as in
            // TablesRead and FullRead.
            AcDbDatabase db(Adesk::kFalse);
            if (db.readDwgHeaderAndViewports(path.c_str()) == Acad::eOk)
                n += ProbeValues(db);
        }
        benchmark::DoNotOptimize(n);
    }
}

void TablesRead(benchmark::State& state) {
    for (auto _ : state) {
        size_t n = 0;
        for (const auto& path : Drawings()) {
            AcDbDatabase db(Adesk::kFalse);
            // Only this call differs from ProbeRead, so the gap between the two times is the cost
            // of the wider read.
            if (db.readDwgFile(path.c_str()) == Acad::eOk)
                n += ProbeValues(db);
        }
        benchmark::DoNotOptimize(n);
    }
}

struct Range {
    uint64_t offset;
    size_t size;
};

// The ranges the probe's read asks of each file, in the order asked.
const std::vector<std::vector<Range>>& ProbeRanges() {
    // Recorded once by running the real reader over a copy in memory, so the list follows the
    // reader when its reads change.
    static const std::vector<std::vector<Range>> all = [] {
        std::vector<std::vector<Range>> out;
        for (const auto& path : Drawings()) {
            std::ifstream in(path, std::ios::binary | std::ios::ate);
            std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
            in.seekg(0);
            in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            std::vector<Range> ranges;
            dwg::ByteSource src;
            src.size = bytes.size();
            src.readAt = [&](uint64_t offset, uint8_t* to, size_t n) {
                // The offset is tested first so that the subtraction cannot wrap. With 100 bytes,
                // a read of 20 at 90 is refused, as 100 - 90 = 10 < 20, and is not recorded.
                if (offset > bytes.size() || bytes.size() - offset < n)
                    return false;
                std::memcpy(to, bytes.data() + offset, n);
                ranges.push_back({offset, n});
                return true;
            };
            dwg::DwgFile f;
            f.Read(src, dwg::Scope::headerAndViewports);
            // One entry per drawing whatever Read returned, since BytesTheProbeReads pairs
            // ranges[i] with Drawings()[i].
            out.push_back(std::move(ranges));
        }
        return out;
    }();
    return all;
}

void BytesTheProbeReads(benchmark::State& state) {
    // Fetched before the loop, so that recording the ranges stays out of the time.
    const auto& ranges = ProbeRanges();
    std::vector<char> buf(1 << 16);
    size_t bytes = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < Drawings().size(); ++i) {
            const int fd = ::open(Drawings()[i].c_str(), O_RDONLY);
            if (fd < 0)
                continue;
            for (const Range& r : ranges[i]) {
                // Grows to the largest range and keeps that size, so later iterations allocate
                // nothing.
                if (buf.size() < r.size)
                    buf.resize(r.size);
                const ssize_t got = ::pread(fd, buf.data(), r.size, static_cast<off_t>(r.offset));
                bytes += got > 0 ? static_cast<size_t>(got) : 0;
            }
            ::close(fd);
        }
    }
    benchmark::DoNotOptimize(bytes);
    // The sum runs over all iterations and kAvgIterations divides it by their number: 3 iterations
    // of 1,000 bytes show 1,000.
    state.counters["bytes"] = benchmark::Counter(double(bytes), benchmark::Counter::kAvgIterations);
}

void FullRead(benchmark::State& state) {
    for (auto _ : state) {
        size_t n = 0;
        for (const auto& path : Drawings()) {
            AcDbDatabase db(Adesk::kFalse);
            if (db.readDwgFile(path.c_str()) == Acad::eOk) {
                n += ProbeValues(db);
                // Comes after the same work as in TablesRead, so the full read's extra time is the
                // decoding and the count.
                db.loadAllEntities();
                n += db.objectCount();
            }
        }
        benchmark::DoNotOptimize(n);
    }
}

// The names must stay as Finalize looks them up: an added Iterations() or Args() extends the
// reported name and the lookup would find 0. All five share one unit, which the ratios need.
BENCHMARK(BytesWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(BytesTheProbeReads)->Unit(benchmark::kMillisecond);
BENCHMARK(ProbeRead)->Unit(benchmark::kMillisecond);
BENCHMARK(TablesRead)->Unit(benchmark::kMillisecond);
BENCHMARK(FullRead)->Unit(benchmark::kMillisecond);

// Keeps the time per iteration of each benchmark to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // A later run of the same name replaces the earlier one.
        for (const auto& r : runs)
            m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const double bytes = m_times["BytesWhole"], itsBytes = m_times["BytesTheProbeReads"],
                     probe = m_times["ProbeRead"], tables = m_times["TablesRead"],
                     full = m_times["FullRead"];
        std::printf("drawings: %zu\n", Drawings().size());
        // A benchmark left out by a filter reads as 0 from the map, so the three divisors are
        // checked first. A probe read of 12 ms over 4 ms for its bytes prints 3.00.
        if (bytes > 0 && itsBytes > 0 && probe > 0) {
            std::printf("probe read / reading the bytes it reads: %.2f\n", probe / itsBytes);
            std::printf("probe read / reading the bytes whole: %.2f\n", probe / bytes);
            std::printf("read of every table / probe read: %.2f\n", tables / probe);
            std::printf("read of every table / reading the bytes whole: %.2f\n", tables / bytes);
            std::printf("full read / probe read: %.2f\n", full / probe);
        }
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // With no drawings there is nothing to divide, so the run ends with 1 before any benchmark.
    if (Drawings().empty()) {
        if (benchdrawings::Available())
            std::fprintf(stderr, "no readable drawings in PT_TEST_DRAWINGS=%s\n",
                         benchdrawings::Dir().c_str());
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
