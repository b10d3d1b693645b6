// The cache file of a 10,000-block library with thumbnails, against the same bytes written
// and read with plain calls; and the memory a loaded cache takes against its pictures' bytes.
//
//   cache_bench                      the timings and ratios (the host's memory needs an X
//                                    server: xvfb-run cache_bench)
//   cache_bench --load-rss FILE      (run by the memory benchmark in a fresh process)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/cad/Host.h"
#include "platform/win/Archive.h"
#include "platform/win/Raster.h"
#include "platform/win/Registry.h"
#include "platform/win/Window.h"
#include "src/library/CacheFile.h"
#include "src/library/Directory.h"
#include "src/schemes/Schemes.h"
#include "src/settings/Settings.h"

namespace {

// Ten folders of 1,000 blocks make the 10,000 the read checks expect. The process started with
// --load-rss runs the same program, so it checks against the same product.
constexpr int kDirectories = 10;
constexpr int kBlocksPerDirectory = 1000;
// Large picture: 130 pixels at 4 bits are 65 bytes a row, times 96 rows = 6240. Small: 66 pixels
// are 33 bytes, times 49 rows = 1617. Over 10,000 blocks that is 78,570,000 bytes, about 74.9 MB.
constexpr double kPictureBytes = 6240.0 + 1617.0; // both pictures of a block at 4 bits

using Clock = std::chrono::steady_clock;

// Set by main once the temporary folder exists, and needed by BuildLibrary and the benchmarks for
// their paths. main removes the folder with all its files at the end.
std::string g_dir;

// Must run before anything touches g_settings or g_directories, both in main and in the process
// that only loads the cache. Host output is dropped and message boxes are answered with OK at
// once, so no run waits for a user.
void InitGlobals() {
    ConstructLibraryGlobals();
    g_settings.Construct();
    ConstructSchemesGlobals();
    cad::SetOutputSink([](const std::string&) {});
    win::SetMessageBoxHandler(
        [](win::HWND, const std::string&, const std::string&, win::UINT) { return win::IDOK; });
}

// Diagonal steps of at most 16 colours, as many as 4 bits can tell apart. The seed shifts the
// pattern: x=14, y=5, seed=3 gives 2+1+3=6, so 0x008080. Seeds 16 apart give the same picture.
win::Bitmap Picture(int w, int h, int seed) {
    static const uint32_t kColours[] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                        0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                        0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    win::Bitmap bmp(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bmp.Row(y)[x] = kColours[(x / 7 + y / 5 + seed) & 15];
    return bmp;
}

// One folder of blocks with their own pictures, copied into the others through the archive.
void BuildLibrary() {
    // The benchmarks share g_directories, so what an earlier one left must go or the block count
    // would exceed 10,000.
    DeleteAllDirectories();
    auto first = std::make_unique<Directory>();
    first->m_strPath = g_dir + "/lib0";
    first->m_strDescription = "Library 0";
    for (int i = 0; i < kBlocksPerDirectory; ++i) {
        auto& b = first->m_blocks.emplace_back(std::make_unique<Block>());
        b->m_strName = "block-" + std::to_string(i);
        b->m_strDescription = "A part of the library, number " + std::to_string(i);
        b->m_bLoaded = 1;
        b->m_status.m_size = 20000 + i;
        b->m_status.m_mtime = 1700000000 + i;
        b->m_status.m_ctime = 1600000000 + i;
        b->m_nType = 15;
        // Only the large list's index is kept. Each block adds one picture to either list, so the
        // two grow in step.
        b->m_nImage = first->m_imlLarge.Add(Picture(130, 96, i));
        first->m_imlSmall.Add(Picture(66, 49, i));
    }
    CMemArchiveStream mem;
    {
        // The inner scope ends the storing archive before the stream is rewound for loading.
        CArchive ar(static_cast<CArchiveStream*>(&mem), CArchive::store);
        first->Serialize(ar);
        ar.Close();
    }
    // The move leaves first null, so it has to come after the serializing above.
    g_directories->push_back(std::move(first));
    for (int d = 1; d < kDirectories; ++d) {
        // Each load reads the stream to the end of the folder's data, so the next copy has to
        // start again from the front.
        mem.Rewind();
        CArchive ar(static_cast<CArchiveStream*>(&mem), CArchive::load);
        auto copy = std::make_unique<Directory>();
        copy->Serialize(ar);
        // The archive holds the data of the first folder; a path of its own keeps each copy a
        // separate folder of the library.
        copy->m_strPath = g_dir + "/lib" + std::to_string(d);
        g_directories->push_back(std::move(copy));
    }
}

void PlainWrite(const std::string& path, size_t bytes) {
    std::vector<char> buf(4096, 'x');
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The last chunk is cut to what remains: 10,000 bytes go out as 4096, 4096 and 1808.
    for (size_t done = 0; done < bytes; done += buf.size())
        if (::write(fd, buf.data(), std::min(buf.size(), bytes - done)) < 0)
            std::abort();
    ::fsync(fd);
    ::close(fd);
}

// A read error ends the loop just as the end of the file does, so the total is the number of bytes
// read up to then.
size_t PlainRead(const std::string& path) {
    std::vector<char> buf(4096);
    int fd = ::open(path.c_str(), O_RDONLY);
    size_t total = 0;
    for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) > 0;)
        total += size_t(n);
    ::close(fd);
    return total;
}

// Aborts when the file can't be opened or filled, so that no host is started without its script.
void WriteBytesOrDie(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        std::abort();
    std::fclose(f);
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Writing: the whole cache (archive, pictures, temporary file, sync, rename) against plain
// 4 KB writes of as many bytes followed by a sync.
void BM_CacheWriteVsPlain(benchmark::State& state) {
    BuildLibrary();
    const std::string plain = g_dir + "/plain.bin";
    double tCache = 0, tPlain = 0;
    size_t bytes = 0;
    // The time the benchmark library reports spans both halves of an iteration. The separate clock
    // readings split them, and the counters come from those alone.
    for (auto _ : state) {
        auto t0 = Clock::now();
        if (!WriteCacheFile(g_settings->CachePath, g_settings->IniPath,
                            g_settings->BlockColumnWidths, *g_directories))
            state.SkipWithError("cache not written");
        auto t1 = Clock::now();
        // Taken from the file just written, so the plain write below handles exactly as many
        // bytes.
        bytes = std::filesystem::file_size(g_settings->CachePath);
        PlainWrite(plain, bytes);
        auto t2 = Clock::now();
        tCache += Seconds(t1 - t0);
        tPlain += Seconds(t2 - t1);
    }
    state.counters["bytes"] = double(bytes);
    state.counters["ratio_cache_to_plain"] = tCache / tPlain;
    // Sums over all iterations divided by their number: 0.6 s over 5 iterations shows as 120 ms.
    state.counters["cache_ms"] = 1000 * tCache / double(state.iterations());
    state.counters["plain_ms"] = 1000 * tPlain / double(state.iterations());
    DeleteAllDirectories();
}
BENCHMARK(BM_CacheWriteVsPlain)->Unit(benchmark::kMillisecond)->Iterations(5);

// Reading: the cache into a library (directories, blocks, pictures) against plain 4 KB reads
// of the same file. Taking the library down again is not counted.
void BM_CacheReadVsPlain(benchmark::State& state) {
    BuildLibrary();
    WriteCacheFile(g_settings->CachePath, g_settings->IniPath, g_settings->BlockColumnWidths,
                   *g_directories);
    // Emptied so that the blocks counted after a read can only have come from the cache.
    DeleteAllDirectories();
    double tCache = 0, tPlain = 0;
    size_t blocks = 0;
    for (auto _ : state) {
        PlainRead(g_settings->CachePath); // both from the page cache
        auto t0 = Clock::now();
        ReadCacheFile(g_settings->CachePath, g_settings->BlockColumnWidths, *g_directories);
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(PlainRead(g_settings->CachePath));
        auto t2 = Clock::now();
        tCache += Seconds(t1 - t0);
        tPlain += Seconds(t2 - t1);
        // The pause keeps counting and teardown out of the reported time; tCache and tPlain are
        // already complete here.
        state.PauseTiming();
        // Reset in each iteration, so the check after the loop sees the count of the last read,
        // not a sum.
        blocks = 0;
        for (const auto& d : *g_directories)
            blocks += d->m_blocks.size();
        DeleteAllDirectories();
        state.ResumeTiming();
    }
    if (blocks != size_t(kDirectories) * kBlocksPerDirectory)
        state.SkipWithError("cache did not read back whole");
    state.counters["blocks"] = double(blocks);
    state.counters["ratio_cache_to_plain"] = tCache / tPlain;
    state.counters["cache_ms"] = 1000 * tCache / double(state.iterations());
    state.counters["plain_ms"] = 1000 * tPlain / double(state.iterations());
}
BENCHMARK(BM_CacheReadVsPlain)->Unit(benchmark::kMillisecond)->Iterations(5);

// The second field of statm is the resident size in pages. With 4096-byte pages, 2500 pages give
// 10,000 kB. An unreadable file gives 0.
long ResidentKb() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Peak memory of a fresh process loading the cache: what loading adds to the process's own
// size, against the bytes the pictures need at 4 bits.
void BM_LoadedCachePeakMemory(benchmark::State& state) {
    BuildLibrary();
    WriteCacheFile(g_settings->CachePath, g_settings->IniPath, g_settings->BlockColumnWidths,
                   *g_directories);
    DeleteAllDirectories();
    long baseKb = 0, peakKb = 0;
    for (auto _ : state) {
        int fds[2];
        if (::pipe(fds) != 0)
            std::abort();
        // The child runs this same program again with --load-rss, its standard output turned into
        // the pipe, and main hands over to LoadAndReport.
        pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], 1);
            ::execl("/proc/self/exe", "cache_bench", "--load-rss", g_settings->CachePath.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        char buf[128] = {};
        // Blocks until the child prints its line or exits. A child that fails prints nothing, so
        // the read returns 0 and the check below catches it without looking at status.
        ssize_t n = ::read(fds[0], buf, sizeof buf - 1);
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (n <= 0 || std::sscanf(buf, "%ld %ld", &baseKb, &peakKb) != 2)
            state.SkipWithError("measuring process failed");
    }
    const double pictures = kPictureBytes * kDirectories * kBlocksPerDirectory;
    state.counters["own_size_MB"] = baseKb / 1024.0;
    state.counters["peak_MB"] = peakKb / 1024.0;
    state.counters["pictures_MB"] = pictures / (1024.0 * 1024.0);
    // Both sizes are in kB, hence the 1024. If loading adds 100,000 kB, the ratio is 102,400,000 /
    // 78,570,000, about 1.3.
    state.counters["ratio_added_to_pictures"] = (peakKb - baseKb) * 1024.0 / pictures;
}
BENCHMARK(BM_LoadedCachePeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// Peak resident size of the host program with the module loaded, run once with an empty
// library and once with the 10,000-block cache trusted at start-up; it quits at once.
long HostPeakKb(const std::string& dir) {
    WriteBytesOrDie(dir + "/quit.scr", "QUIT\n");
    // The child changes into dir first, which is why the script can be given by its bare name.
    // wait4 returns the usage of this one child, so an earlier, larger host can't raise the
    // figure. A failed chdir or exec, a signal or a non-zero exit gives -1.
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0)
            ::_exit(126);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(PT_CADHOST_EXE, "cadhost", "--profile", dir.c_str(), "--no-window", "--load",
                PT_MODULE_SO, "--script", "quit.scr", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    struct rusage ru {};
    if (::wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return long(ru.ru_maxrss);
}

// The hosts are started from a small process forked before this program grows: a child's
// peak size starts from its parent's size at the fork (it is kept through exec), so hosts
// forked from here would report this program's own size as theirs.
int g_spawnRequests = -1, g_spawnReplies = -1;

// Sets up a line protocol over two pipes: a folder goes in, a peak size in kB comes back. If a
// pipe or the fork fails, both descriptors stay -1 and SpawnedHostPeakKb reports -1.
void StartSpawner() {
    int requests[2], replies[2];
    if (::pipe(requests) != 0 || ::pipe(replies) != 0)
        return;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(requests[1]);
        ::close(replies[0]);
        // The child has closed its own copy of the writing end above; otherwise fgets would not
        // see the end of input when the benchmark exits, and this loop would not finish.
        FILE* in = ::fdopen(requests[0], "r");
        char dir[4096];
        while (in && std::fgets(dir, sizeof dir, in)) {
            dir[std::strcspn(dir, "\n")] = '\0';
            ::dprintf(replies[1], "%ld\n", HostPeakKb(dir));
        }
        ::_exit(0);
    }
    ::close(requests[0]);
    ::close(replies[1]);
    if (pid < 0) {
        ::close(requests[1]);
        ::close(replies[0]);
        return;
    }
    g_spawnRequests = requests[1];
    g_spawnReplies = replies[0];
}

// Sends one folder and waits until its host has quit. Requests and replies alternate strictly, so
// a reply needs no label.
long SpawnedHostPeakKb(const std::string& dir) {
    if (g_spawnRequests < 0 || ::dprintf(g_spawnRequests, "%s\n", dir.c_str()) < 0)
        return -1;
    char reply[64] = {};
    size_t n = 0;
    // Stops at the newline or after 63 characters, which leaves the last byte zero for atol. No
    // character at all, as when the spawner is gone, gives -1.
    while (n + 1 < sizeof reply) {
        ssize_t got = ::read(g_spawnReplies, reply + n, 1);
        if (got <= 0 || reply[n] == '\n')
            break;
        ++n;
    }
    return n ? std::atol(reply) : -1;
}

void BM_HostPeakMemory(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("the host needs a window system (run under xvfb-run)");
        return;
    }
    const std::string empty = g_dir + "/host-empty", full = g_dir + "/host-full";
    std::filesystem::create_directories(empty);
    std::filesystem::create_directories(full);
    // The library and its settings as the last run of the host left them.
    BuildLibrary();
    // SaveSettings works from the global settings and registry path, so both point into the full
    // folder for that call. They are put back afterwards, since other benchmarks use the paths
    // main set.
    const ProgramSettings saved = *g_settings;
    g_settings->IniPath = full + "/partorium.ini";
    g_settings->CachePath = full + "/partorium.cache";
    win::SetRegistryStorePath(full + "/registry.reg");
    SaveSettings(true);
    DeleteAllDirectories();
    *g_settings = saved;
    win::SetRegistryStorePath(g_dir + "/registry.reg");

    long ownKb = 0, peakKb = 0;
    for (auto _ : state) {
        ownKb = SpawnedHostPeakKb(empty);
        peakKb = SpawnedHostPeakKb(full);
    }
    // A failed host yields -1, which must not enter the ratio.
    if (ownKb <= 0 || peakKb <= 0) {
        state.SkipWithError("the host did not run");
        return;
    }
    const double pictures = kPictureBytes * kDirectories * kBlocksPerDirectory;
    state.counters["host_own_MB"] = ownKb / 1024.0;
    state.counters["host_peak_MB"] = peakKb / 1024.0;
    state.counters["pictures_MB"] = pictures / (1024.0 * 1024.0);
    state.counters["ratio_added_to_pictures"] = (peakKb - ownKb) * 1024.0 / pictures;
}
BENCHMARK(BM_HostPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

int LoadAndReport(const char* path) {
    InitGlobals();
    g_settings->CachePath = path;
    g_settings->IniPath = std::string(path) + ".ini";
    // Taken after InitGlobals, so the globals count as the process's own size and not as part of
    // the cache.
    long base = ResidentKb();
    ReadCacheFile(g_settings->CachePath, g_settings->BlockColumnWidths, *g_directories);
    struct rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    size_t blocks = 0;
    for (const auto& d : *g_directories)
        blocks += d->m_blocks.size();
    // Nothing is printed for an incomplete library; the waiting benchmark then finds the pipe
    // empty and reports an error.
    if (blocks != size_t(kDirectories) * kBlocksPerDirectory)
        return 1;
    std::printf("%ld %ld\n", base, long(ru.ru_maxrss));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Handled before the spawner and the temporary folder are made, so the measuring process has
    // neither, and the benchmark library doesn't see the flag.
    if (argc == 3 && std::strcmp(argv[1], "--load-rss") == 0)
        return LoadAndReport(argv[2]);
    // Has to stay ahead of InitGlobals and the benchmarks, while this process is still small.
    StartSpawner();
    // mkdtemp overwrites the six X's in place, so this must be a writable array and not a pointer
    // to a literal.
    char dir[] = "/tmp/pt-cache-bench-XXXXXX";
    if (!::mkdtemp(dir))
        return 1;
    g_dir = dir;
    InitGlobals();
    win::SetRegistryStorePath(g_dir + "/registry.reg");
    g_settings->IniPath = g_dir + "/partorium.ini";
    g_settings->CachePath = g_dir + "/partorium.cache";
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(g_dir);
    return 0;
}
