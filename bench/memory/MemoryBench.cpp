// Peak memory of reading a drawing through the host's reader with every entity of every block
// decoded, measured in a child process per file (its peak resident size above what it started
// with, the high-water mark reset at its start), as a ratio to the drawing's object data: the bytes of all objects of its object map as
// the file stores them, which is what the decoder decodes. Files: the real drawings
// (PT_TEST_DRAWINGS), the sample library, and three sparse 2 GiB files that are refused (zeros;
// a sample drawing followed by zeros; a sample drawing whose header variables were moved to the
// end), whose peak is given in KiB and against their size.
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/BenchDrawings.h"
#include "platform/cad/dbmain.h"
#include "platform/dwg/BitReader.h"
#include "platform/dwg/DwgFile.h"
#include "platform/dwg/DwgSentinels.h"

namespace fs = std::filesystem;

namespace {

long StatusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::string(field).size()));
    return 0;
}

// The peak resident size of a child that reads the file, above its size when it starts (its
// high-water mark reset first), in KiB; -1 when the child failed.
long PeakReadingKiB(const std::string& path, int& status) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::ofstream("/proc/self/clear_refs") << "5"; // resets VmHWM
        const long before = StatusKiB("VmRSS:");
        long out[2] = {0, 0};
        {
            AcDbDatabase db(false);
            out[0] = static_cast<long>(db.readDwgFile(path.c_str()));
            if (out[0] == static_cast<long>(Acad::eOk))
                db.loadAllEntities();
            out[1] = StatusKiB("VmHWM:") - before;
        }
        (void)!write(fds[1], out, sizeof out);
        _exit(0);
    }
    close(fds[1]);
    long got[2] = {-1, -1};
    if (read(fds[0], got, sizeof got) != sizeof got)
        got[0] = got[1] = -1;
    close(fds[0]);
    int wstatus = 0;
    if (waitpid(pid, &wstatus, 0) != pid || !WIFEXITED(wstatus))
        return -1;
    status = static_cast<int>(got[0]);
    return std::max(0L, got[1]);
}

uint64_t ObjectData(const std::string& path) {
    dwg::DwgFile f;
    if (f.Open(path) != dwg::Status::ok)
        return 0;
    uint64_t total = 0;
    for (const dwg::Handle h : f.ObjectHandles()) {
        dwg::RawObject raw;
        if (f.ReadRaw(h, raw))
            total += raw.bytes.size();
    }
    return total;
}

std::vector<std::string> DwgFiles(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ".dwg")
            out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

// What any read costs the child whatever the file (code and data pages it touches first),
// measured on a two-byte file; subtracted before the ratio.
long g_fixedKiB = 0;

struct Totals {
    double worst = 0, sum = 0;
    int n = 0;
};

void Measure(const std::string& path, Totals& t) {
    int status = -1;
    const long peak = PeakReadingKiB(path, status);
    const uint64_t data = ObjectData(path);
    const uint64_t size = fs::file_size(path);
    if (data > 0 && status == static_cast<int>(Acad::eOk)) {
        const double ratio = std::max(0L, peak - g_fixedKiB) * 1024.0 / static_cast<double>(data);
        t.worst = std::max(t.worst, ratio);
        t.sum += ratio;
        ++t.n;
        std::printf("%-44s %10llu %10llu %8ld %8.1f\n", fs::path(path).filename().c_str(),
                    static_cast<unsigned long long>(size), static_cast<unsigned long long>(data),
                    peak, ratio);
    } else {
        std::printf("%-44s %10llu %10s %8ld %8s  (refused, status %d)\n",
                    fs::path(path).filename().c_str(), static_cast<unsigned long long>(size), "-",
                    peak, "-", status);
    }
}

void Summary(const char* what, const Totals& t) {
    if (t.n)
        std::printf("%s: %d drawings, peak / object data: mean %.1f, worst %.1f\n\n", what, t.n,
                    t.sum / t.n, t.worst);
}

} // namespace

int main() {
    char tmpl[] = "/tmp/memory_bench.XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    const fs::path dir = tmpl;
    {
        const fs::path p = dir / "tiny.dwg";
        std::ofstream(p) << "AB";
        int status = 0;
        g_fixedKiB = PeakReadingKiB(p.string(), status);
        std::printf("fixed cost of a read (a two-byte file): %ld KiB; ratio = (peak - that) / "
                    "object data\n",
                    g_fixedKiB);
    }
    std::printf("%-44s %10s %10s %8s %8s\n", "file", "bytes", "obj data", "peak KiB", "ratio");
    Totals real, samples, refused;
    if (benchdrawings::Available()) {
        for (const auto& p : DwgFiles(benchdrawings::Dir()))
            Measure(p, real);
        Summary("real drawings", real);
    } else {
        std::printf("real drawings skipped: %s\n\n", benchdrawings::Missing().c_str());
    }
    const std::vector<std::string> lib = DwgFiles(PT_SAMPLES_DIR);
    for (const auto& p : lib)
        Measure(p, samples);
    Summary("sample library", samples);

    const uintmax_t big = uintmax_t{2} << 30;
    {
        const fs::path p = dir / "x.dwg";
        std::ofstream(p).close();
        fs::resize_file(p, big); // sparse
        Measure(p.string(), refused);
    }
    if (!lib.empty()) {
        const fs::path p = dir / "drawing-then-zeros.dwg";
        fs::copy_file(lib.front(), p);
        fs::resize_file(p, big);
        Measure(p.string(), refused);
    }
    if (!lib.empty()) {
        // The header variables' section copied to the file's last 64 KiB and pointed at there:
        // a sound drawing but for its size.
        const fs::path p = dir / "header-at-the-end.dwg";
        std::ifstream in(lib.front(), std::ios::binary);
        std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), {}};
        auto le32 = [&b](size_t at) {
            return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
                   uint32_t{b[at + 3]} << 24;
        };
        const uint32_t count = le32(0x15);
        for (uint32_t i = 0; i < count; ++i) {
            const size_t loc = 0x19 + 9 * i;
            if (b[loc] != 0)
                continue;
            const uint32_t at = le32(loc + 1);
            const std::vector<uint8_t> section(b.begin() + at, b.begin() + at + 38 + le32(at + 16));
            const uint32_t far = static_cast<uint32_t>(big - 64 * 1024);
            for (int k = 0; k < 4; ++k)
                b[loc + 1 + k] = static_cast<uint8_t>(far >> (8 * k));
            const size_t crcAt = 0x19 + 9 * size_t{count};
            const uint16_t crc = dwg::Crc16(dwg::kCrcSeed, b.data(), crcAt);
            b[crcAt] = static_cast<uint8_t>(crc);
            b[crcAt + 1] = static_cast<uint8_t>(crc >> 8);
            std::ofstream(p, std::ios::binary)
                .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
            fs::resize_file(p, big);
            const int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd >= 0) {
                if (pwrite(fd, section.data(), section.size(), far) !=
                    static_cast<ssize_t>(section.size()))
                    std::printf("could not write %s\n", p.c_str());
                close(fd);
            }
            Measure(p.string(), refused);
        }
    }
    std::printf("(a whole read of a refused file would take its %llu KiB)\n",
                static_cast<unsigned long long>(big / 1024));
    fs::remove_all(dir);
    return 0;
}
