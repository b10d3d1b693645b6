// A library of N folders x M drawings, built from hard links of the sample library (and of
// the real release 13/14 drawings where PT_TEST_DRAWINGS names them), loaded, saved and
// confirmed the way the browser does it; every figure a ratio to the plain system calls on
// the same bytes, measured in the same run.
//
//   bench_scale                 10 x 100 and 100 x 100
//   bench_scale --large         also 1,000 x 100 (by hand: several minutes before the fixes)
//   bench_scale --tiny          2 x 5 only (CI keeps it working; no figure is judged there)
//
// The worker runs as in the host; the interface thread is this program's main thread,
// serving the hand-overs from a queue. The browser is open with no panes attached: the
// current folder is the first one, every other folder is not shown.
#include "bench/BenchDrawings.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/cad/Host.h"
#include "platform/dwg/DwgFile.h"
#include "platform/win/Registry.h"
#include "platform/win/System.h"
#include "platform/win/UiThread.h"
#include "platform/win/Window.h"
#include "src/drawing/BlockFile.h"
#include "src/drawing/PreviewSection.h"
#include "src/library/Directory.h"
#include "src/loader/LibraryPanes.h"
#include "src/loader/Loader.h"
#include "src/schemes/Schemes.h"
#include "src/settings/Settings.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kPictureBytes = 6240.0 + 1617.0; // both pictures of a drawing at 4 bits
constexpr double kFrameSeconds = 0.016;
constexpr size_t kScreenful = 40; // thumbnails in the icon view of a maximised browser
// Closes timed by turns with their baselines: a sync on a shared disk varies by several times
// from one to the next, and a median of a few is still noise.
constexpr int kCloseRounds = 15;
// The first load is timed this many times, each against a plain read of the needed bytes
// right after it: one load's ratio moves by half with what the machine does meanwhile.
constexpr int kFirstLoadRounds = 3;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The interface thread's queue: the dispatcher posts, Pump runs.
std::mutex s_queueLock;
std::condition_variable s_queueWake;
std::deque<std::function<void()>> s_queue;

void Post(std::function<void()> fn) {
    {
        std::lock_guard guard(s_queueLock);
        s_queue.push_back(std::move(fn));
    }
    s_queueWake.notify_one();
}

// Serves hand-overs until done() holds (checked after each, and at least every millisecond:
// the end of a load is seen by looking). A host's interface loop sleeps until it has
// something to do; a look every 0.2 ms woke this thread 5,000 times a second and cost the
// worker 8-20 % of its load, more than the up to 1 ms a coarser look adds to a load's end.
constexpr auto kPumpLook = std::chrono::milliseconds(1);

void Pump(const std::function<bool()>& done) {
    while (!done()) {
        std::function<void()> fn;
        {
            std::unique_lock lock(s_queueLock);
            s_queueWake.wait_for(lock, kPumpLook,
                                 [] { return !s_queue.empty(); });
            if (s_queue.empty())
                continue;
            fn = std::move(s_queue.front());
            s_queue.pop_front();
        }
        fn();
    }
}

// The drawings the library is made of.
std::vector<fs::path> Sources() {
    std::vector<fs::path> sources;
    for (const auto& entry : fs::directory_iterator(PT_SAMPLES_DIR))
        if (entry.path().extension() == ".dwg")
            sources.push_back(entry.path());
    if (std::getenv("PT_TEST_DRAWINGS") && benchdrawings::Available()) {
        std::ifstream manifest(fs::path(benchdrawings::Dir()) / "MANIFEST.tsv");
        std::string line;
        while (std::getline(manifest, line)) {
            const size_t a = line.find('\t'), b = line.find('\t', a + 1), c = line.find('\t', b + 1);
            if (c == std::string::npos)
                continue;
            const std::string version = line.substr(b + 1, c - b - 1);
            if (version == "AC1012" || version == "AC1014")
                sources.push_back(fs::path(benchdrawings::Dir()) / line.substr(0, a));
        }
    }
    std::sort(sources.begin(), sources.end());
    return sources;
}

struct Library {
    fs::path root, profile;
    std::vector<std::string> folders;
    std::vector<std::string> files; // every drawing of every folder
    int drawings = 0;

    // M drawings, each a copy of its own with a time of its own, hard-linked into N folders.
    Library(int nFolders, int nDrawings) : drawings(nDrawings) {
        char tmpl[] = "/tmp/pt-scale-XXXXXX";
        root = ::mkdtemp(tmpl);
        profile = root / "profile";
        fs::create_directories(profile / "support");
        const std::vector<fs::path> sources = Sources();
        std::vector<fs::path> masters;
        fs::create_directories(root / "masters");
        for (int m = 0; m < nDrawings; ++m) {
            const fs::path& from = sources[size_t(m) % sources.size()];
            masters.push_back(root / "masters" / (std::to_string(m) + "-" + from.filename().string()));
            fs::copy_file(from, masters.back());
            struct timespec times[2] = {{1700000000 + m * 3607L, 0}, {1600000000 + m * 86413L, 0}};
            ::utimensat(AT_FDCWD, masters.back().c_str(), times, 0);
        }
        for (int f = 0; f < nFolders; ++f) {
            char name[32];
            std::snprintf(name, sizeof name, "folder%04d", f);
            const fs::path folder = root / "library" / name;
            fs::create_directories(folder);
            folders.push_back(folder.string());
            for (const fs::path& master : masters) {
                const fs::path link = folder / master.filename();
                fs::create_hard_link(master, link);
                files.push_back(link.string());
            }
        }
        // The folder list as the user left it; nothing cached yet.
        std::ofstream ini(profile / "support" / "partorium.ini");
        ini << "[Paths]\nNumPaths=" << nFolders << "\n";
        for (int f = 0; f < nFolders; ++f)
            ini << "Path" << f + 1 << "=" << folders[size_t(f)] << "\n";
    }
    ~Library() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0)
            return std::atol(line.c_str() + n + 1);
    return 0;
}

// Restarts the peak resident size from the present one.
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

double PlainReadAll(const std::vector<std::string>& files) {
    std::vector<char> buf(1 << 16);
    long long total = 0;
    auto t0 = Clock::now();
    for (const std::string& path : files) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) > 0;)
            total += n;
        ::close(fd);
    }
    benchmark::DoNotOptimize(total);
    return Seconds(Clock::now() - t0);
}

double PlainStatAll(const std::vector<std::string>& files) {
    long long total = 0;
    auto t0 = Clock::now();
    for (const std::string& path : files) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0)
            total += st.st_size;
    }
    benchmark::DoNotOptimize(total);
    return Seconds(Clock::now() - t0);
}

struct Range {
    uint64_t offset;
    size_t size;
};

// What the loader needs of a drawing's bytes: the ranges its preview path asks for (version,
// image seeker, entry table, description and picture entries) and those the probe's read asks
// for (fixed header, header variables, object map, viewport objects).
std::vector<Range> NeededRanges(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<Range> ranges;
    struct Recorder final : drawing_detail::ByteSource {
        drawing_detail::MemorySource inner;
        std::vector<Range>& ranges;
        Recorder(const std::vector<uint8_t>& b, std::vector<Range>& r)
            : inner(b.data(), b.size()), ranges(r) {}
        uint64_t Length() override { return inner.Length(); }
        void ReadAt(uint64_t offset, void* dst, size_t n) override {
            inner.ReadAt(offset, dst, n);
            ranges.push_back({offset, n});
        }
    } preview(bytes, ranges);
    try {
        const auto header = drawing_detail::ReadFileHeader(preview);
        const auto section = drawing_detail::WalkImageSection(preview, header.imageSeeker);
        for (const auto& entry : {section.desc, section.bitmap ? section.bitmap : section.png})
            if (entry)
                drawing_detail::ReadEntry(preview, *entry);
    } catch (const drawing_detail::FileError&) {
    }
    dwg::ByteSource probe;
    probe.size = bytes.size();
    probe.readAt = [&](uint64_t offset, uint8_t* out, size_t n) {
        if (offset > bytes.size() || bytes.size() - offset < n)
            return false;
        std::memcpy(out, bytes.data() + offset, n);
        ranges.push_back({offset, n});
        return true;
    };
    dwg::DwgFile file;
    file.Read(probe, dwg::Scope::headerAndViewports);
    // Each byte once, ranges that touch as one: the plain read of these bytes, however the
    // readers happen to split their reads.
    std::sort(ranges.begin(), ranges.end(),
              [](const Range& a, const Range& b) { return a.offset < b.offset; });
    std::vector<Range> merged;
    for (const Range& r : ranges) {
        if (!merged.empty() && r.offset <= merged.back().offset + merged.back().size) {
            const uint64_t end = std::max(merged.back().offset + merged.back().size, r.offset + r.size);
            merged.back().size = size_t(end - merged.back().offset);
        } else if (r.size) {
            merged.push_back(r);
        }
    }
    return merged;
}

// Reads, for every file, the ranges its drawing needs (the library's files are hard links of
// a few masters of the same names), one open, one pread per range and one close a file.
double PlainReadNeeded(const std::vector<std::string>& files) {
    std::map<std::string, std::vector<Range>> byName;
    std::vector<const std::vector<Range>*> rangesOf; // looked up before the clock starts
    for (const std::string& path : files) {
        const std::string name = fs::path(path).filename().string();
        auto it = byName.find(name);
        if (it == byName.end())
            it = byName.emplace(name, NeededRanges(path)).first;
        rangesOf.push_back(&it->second);
    }
    std::vector<char> buf(1 << 16);
    long long total = 0;
    // A pass over a small library takes milliseconds, within reach of one stray interrupt:
    // the median of several passes.
    std::vector<double> passes;
    for (int pass = 0; pass < 5; ++pass) {
        auto t0 = Clock::now();
        for (size_t i = 0; i < files.size(); ++i) {
            int fd = ::open(files[i].c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            for (const Range& r : *rangesOf[i]) {
                if (buf.size() < r.size)
                    buf.resize(r.size);
                const ssize_t n = ::pread(fd, buf.data(), r.size, off_t(r.offset));
                total += n > 0 ? n : 0;
            }
            ::close(fd);
        }
        passes.push_back(Seconds(Clock::now() - t0));
    }
    benchmark::DoNotOptimize(total);
    return Median(passes);
}

std::string ReadBytes(const std::string& path) {
    std::string bytes(fs::file_size(path), '\0');
    std::ifstream(path, std::ios::binary).read(bytes.data(), std::streamsize(bytes.size()));
    return bytes;
}

void SyncFolderOf(const std::string& path) {
    const int fd = ::open(fs::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void WriteAndSync(const std::string& path, const std::string& bytes, int flags) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | flags, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) ||
        ::fsync(fd) != 0)
        std::abort();
    ::close(fd);
}

// The plain durable write of the same bytes: each file's bytes written over a copy of it in
// place with one open, one write and one fsync, the way a program that did not care for a
// crash in the middle would save them. With atomic, the bare system calls of a durable
// atomic replacement instead: a new file beside the copy, one write, fsync, rename over the
// copy, fsync of the folder. Making and removing the copies, and the syncs that put that on
// the disk, are outside the time.
double PlainWrite(const std::vector<std::string>& paths, bool atomic = false) {
    std::vector<std::string> contents, copies;
    for (const std::string& path : paths) {
        contents.push_back(ReadBytes(path));
        copies.push_back(path + ".plain");
        WriteAndSync(copies.back(), contents.back(), O_CREAT | O_TRUNC);
    }
    if (!paths.empty())
        SyncFolderOf(paths.front());
    auto t0 = Clock::now();
    for (size_t i = 0; i < paths.size(); ++i) {
        if (!atomic) {
            WriteAndSync(copies[i], contents[i], O_TRUNC);
            continue;
        }
        const std::string temp = copies[i] + ".new";
        WriteAndSync(temp, contents[i], O_CREAT | O_EXCL);
        if (::rename(temp.c_str(), copies[i].c_str()) != 0)
            std::abort();
        SyncFolderOf(copies[i]);
    }
    const double t = Seconds(Clock::now() - t0);
    for (const std::string& copy : copies)
        ::unlink(copy.c_str());
    if (!paths.empty())
        SyncFolderOf(paths.front());
    return t;
}


bool AllScanned() {
    std::lock_guard guard(g_loadLock);
    if (!g_loadQueue->empty())
        return false;
    for (const auto& d : *g_directories)
        if (!d->m_bScanned)
            return false;
    return true;
}

// Drawings of the first folder whose read has been handed over (the interface thread sets
// the format code as it takes the read in).
size_t ReadInFirstFolder() {
    if (g_directories->empty())
        return 0;
    size_t n = 0;
    for (const auto& b : g_directories->front()->m_blocks)
        n += b->m_nType != 0;
    return n;
}

struct LoadTimes {
    double total = 0;
    double firstScreen = -1; // the first screenful of the current folder read
};

// The browser opens (the worker starts and takes every folder), the loader runs until every
// folder is scanned and the queue is empty, the browser closes and the worker ends.
// Set by --no-pauses: the worker's pauses are cut short (a quick way to a large cache; the
// first load's figures then leave out what the pauses are for).
bool s_bCutPauses = false;
int s_nRepeatSaves = 0; // --repeat-saves=N: each save N more times (for a profiler)

LoadTimes OpenAndLoad() {
    g_pCurrentDirectory = g_directories->empty() ? nullptr : g_directories->front().get();
    g_bDialogOpen = true;
    LoadTimes times;
    // A screenful, or the whole folder when it holds less (as listed, on this thread).
    auto screen = [] {
        const auto& blocks = g_directories->front()->m_blocks;
        return blocks.empty() ? kScreenful : std::min(kScreenful, blocks.size());
    };
    const auto t0 = Clock::now();
    StartLoader();
    Pump([&] {
        if (s_bCutPauses)
            g_evLoadWake->SetEvent();
        if (times.firstScreen < 0 && !g_directories->empty() && ReadInFirstFolder() >= screen())
            times.firstScreen = Seconds(Clock::now() - t0);
        return AllScanned();
    });
    times.total = Seconds(Clock::now() - t0);
    g_bDialogOpen = false;
    RequestLoaderStop();
    Pump([] { return !IsLoaderRunning(); });
    WaitForLoaderEnd();
    g_pCurrentDirectory = nullptr;
    return times;
}

void StartModule(const Library& lib) {
    cad::HostOptions options;
    options.gui = false;
    options.profileDir = lib.profile.string();
    cad::InitHost(options);
    cad::SetOutputSink([](const std::string&) {});
    win::SetMessageBoxHandler(
        [](win::HWND, const std::string&, const std::string&, win::UINT) { return win::IDOK; });
    // A private registry store: never the user's.
    win::SetRegistryStorePath((lib.profile / "registry.reg").string());
    ConstructLibraryGlobals();
    ConstructSettingsGlobals();
    ConstructSchemesGlobals();
    ConstructLoaderGlobals();
    g_settings->IniPath = (lib.profile / "support" / "partorium.ini").string();
    g_settings->CachePath = (lib.profile / "support" / "partorium.cache").string();
    win::MarkUiThread();
    win::SetUiDispatcher(Post);
}

void StopModule() {
    WaitForLoaderEnd();
    win::SetUiDispatcher(nullptr);
    DestroyLoaderGlobals();
    DestroySchemesGlobals();
    DestroySettingsGlobals();
    DestroyLibraryGlobals();
    win::SetMessageBoxHandler(nullptr);
}

size_t BlockCount() {
    size_t n = 0;
    for (const auto& d : *g_directories)
        n += d->m_blocks.size();
    return n;
}

void BM_Library(benchmark::State& state) {
    const int nFolders = int(state.range(0)), nDrawings = int(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        Library lib(nFolders, nDrawings);
        // A user's library was not made a moment ago: folders changed within the last two
        // seconds are listed again at every look-up of a name that is not there (their times
        // may not show a change of the same clock tick yet), which a settled folder is not.
        std::this_thread::sleep_for(std::chrono::milliseconds(3200));
        StartModule(lib);
        const double expected = double(nFolders) * nDrawings;

        // First load: the folder list only, every drawing read.
        ResetPeak();
        const long baseKb = StatusKb("VmRSS:");
        LoadSettings();
        const double pausedBefore = LoaderPauseSeconds();
        const LoadTimes first = OpenAndLoad();
        // The worker's pauses, as long as they lasted (500 ms each, less where a wake-up cut
        // one short): after folders that read drawings, before taking up a request, idle.
        const double paused = LoaderPauseSeconds() - pausedBefore;
        const long peakKb = StatusKb("VmHWM:");
        const double readAll = PlainReadAll(lib.files);
        std::vector<double> neededReads{PlainReadNeeded(lib.files)};
        // The same first load again from no cache (the folders only, as the ini lists
        // them), each by turns with its plain read; the ratios' median is the figure.
        std::vector<double> loadRatios{(first.total - paused) / neededReads.front()};
        std::vector<double> loadEach{(first.total - paused) / expected};
        for (int round = 1; round < kFirstLoadRounds; ++round) {
            DeleteAllDirectories();
            LoadSettings();
            const double before = LoaderPauseSeconds();
            const double total = OpenAndLoad().total;
            const double roundPaused = LoaderPauseSeconds() - before;
            const double roundNeeded = PlainReadNeeded(lib.files);
            if (double(BlockCount()) != expected)
                state.SkipWithError("a later first load did not list every drawing");
            loadRatios.push_back((total - roundPaused) / roundNeeded);
            loadEach.push_back((total - roundPaused) / expected);
            neededReads.push_back(roundNeeded);
        }
        const double readNeeded = Median(neededReads);
        // What the worker does per drawing without its hand-overs to the interface thread:
        // every drawing read again as the load read it (side files, preview, probe, both
        // thumbnails), one after the other on this thread.
        auto t1 = Clock::now();
        for (const auto& d : *g_directories)
            for (const auto& b : d->m_blocks)
                benchmark::DoNotOptimize(ReadBlockFile(*d, *b));
        const double readsAlone = Seconds(Clock::now() - t1);
        if (double(BlockCount()) != expected)
            state.SkipWithError("the first load did not list every drawing");

        // Closing the browser: the settings; quitting: the settings and the cache. The first
        // save of a new profile also creates the registry values; the browser closed again is
        // what every later session sees. A sync on a shared disk varies by several times from
        // one to the next: each save and its plain write are timed by turns, and the medians
        // compared.
        auto t0 = Clock::now();
        SaveSettings(false);
        const double firstClose = Seconds(Clock::now() - t0);
        std::vector<double> closes, closeStages, closeWrites, closePlains, closeAtomics;
        double closeUi = 0; // the longest the interface thread waited
        for (int round = 0; round < kCloseRounds; ++round) {
            // As a user leaves it: one folder in another view, the rest as the last save
            // wrote it (the registry's values too: a changed one would add a write of the
            // registry store to the close).
            g_directories->front()->m_nView = round % 2 ? 1 : 3;
            // The browser's close: staged on the interface thread (all it waits for),
            // written on the closing thread.
            t0 = Clock::now();
            StagedSettings staged = StageSettings(false);
            const auto staged_at = Clock::now();
            closeUi = std::max(closeUi, Seconds(staged_at - t0));
            closeStages.push_back(Seconds(staged_at - t0));
            staged.Write();
            closes.push_back(Seconds(Clock::now() - t0));
            closeWrites.push_back(Seconds(Clock::now() - staged_at));
            closePlains.push_back(PlainWrite({g_settings->IniPath}));
            closeAtomics.push_back(PlainWrite({g_settings->IniPath}, true));
        }
        for (int i = 0; i < s_nRepeatSaves; ++i)
            SaveSettings(false);
        std::vector<double> quits, quitPlains, quitAtomics;
        for (int round = 0; round < 3; ++round) {
            t0 = Clock::now();
            SaveSettings(true);
            quits.push_back(Seconds(Clock::now() - t0));
            quitPlains.push_back(PlainWrite({g_settings->IniPath, g_settings->CachePath}));
            quitAtomics.push_back(PlainWrite({g_settings->IniPath, g_settings->CachePath}, true));
        }
        for (int i = 0; i < s_nRepeatSaves / 100; ++i)
            SaveSettings(true);
        const double close = Median(closes), closePlain = Median(closePlains);
        const double quit = Median(quits), quitPlain = Median(quitPlains);
        const double iniBytes = double(fs::file_size(g_settings->IniPath));
        const double cacheBytes = double(fs::file_size(g_settings->CachePath));

        // The next start: the library from the cache, confirmed against the folders. Three
        // starts, each by turns with a stat() of every file from this thread and from one of
        // the scheduling class the worker takes for folders not shown (on a busy machine that
        // class waits for every other thread; alone on it, both baselines are the same).
        std::vector<double> confirms, stats, idleStats;
        for (int round = 0; round < 3; ++round) {
            DeleteAllDirectories();
            LoadSettings();
            if (double(BlockCount()) != expected)
                state.SkipWithError("the cache did not bring the library back");
            confirms.push_back(OpenAndLoad().total);
            stats.push_back(PlainStatAll(lib.files));
            std::thread([&] {
                win::SetThreadPriority(win::THREAD_PRIORITY_LOWEST);
                idleStats.push_back(PlainStatAll(lib.files));
            }).join();
        }
        const double confirm = Median(confirms), statAll = Median(stats);

        DeleteAllDirectories();
        StopModule();
        state.ResumeTiming();

        state.counters["drawings"] = expected;
        state.counters["first_load_s"] = first.total;
        state.counters["first_load_to_read"] = first.total / readAll;
        state.counters["first_load_less_pauses_to_read"] = (first.total - paused) / readAll;
        state.counters["first_load_less_pauses_to_needed"] = Median(loadRatios);
        state.counters["first_load_less_pauses_to_needed_min"] =
            *std::min_element(loadRatios.begin(), loadRatios.end());
        state.counters["first_load_less_pauses_to_needed_max"] =
            *std::max_element(loadRatios.begin(), loadRatios.end());
        state.counters["first_load_less_pauses_us_each"] = 1e6 * Median(loadEach);
        state.counters["first_load_paused_s"] = paused;
        state.counters["reads_to_needed"] = readsAlone / readNeeded;
        state.counters["reads_us_each"] = 1e6 * readsAlone / expected;
        state.counters["needed_read_us_each"] = 1e6 * readNeeded / expected;
        state.counters["first_screen_ms"] = 1000 * first.firstScreen;
        state.counters["first_screen_to_frame"] = first.firstScreen / kFrameSeconds;
        state.counters["confirm_s"] = confirm;
        state.counters["confirm_to_stat"] = confirm / statAll;
        state.counters["confirm_to_idle_stat"] = confirm / Median(idleStats);
        state.counters["first_close_ms"] = 1000 * firstClose;
        state.counters["close_ms"] = 1000 * close;
        state.counters["close_to_plain"] = close / closePlain;
        state.counters["close_to_atomic"] = close / Median(closeAtomics);
        state.counters["close_ui_ms"] = 1000 * closeUi;
        state.counters["close_stage_ms"] = 1000 * Median(closeStages);
        state.counters["close_write_ms"] = 1000 * Median(closeWrites);
        state.counters["plain_ms"] = 1000 * closePlain;
        state.counters["atomic_ms"] = 1000 * Median(closeAtomics);
        state.counters["close_ui_to_frame"] = closeUi / kFrameSeconds;
        state.counters["quit_ms"] = 1000 * quit;
        state.counters["quit_to_plain"] = quit / quitPlain;
        state.counters["quit_to_atomic"] = quit / Median(quitAtomics);
        state.counters["ini_kB"] = iniBytes / 1024;
        state.counters["cache_MB"] = cacheBytes / (1024 * 1024);
        state.counters["peak_added_MB"] = double(peakKb - baseKb) / 1024;
        state.counters["peak_to_pictures"] = double(peakKb - baseKb) * 1024 / (expected * kPictureBytes);
    }
}

} // namespace

int main(int argc, char** argv) {
    bool bLarge = false, bTiny = false;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--large") == 0)
            bLarge = true;
        else if (std::strcmp(argv[i], "--tiny") == 0)
            bTiny = true;
        else if (std::strcmp(argv[i], "--no-pauses") == 0)
            s_bCutPauses = true;
        else if (std::strncmp(argv[i], "--repeat-saves=", 15) == 0)
            s_nRepeatSaves = std::atoi(argv[i] + 15);
        else
            rest.push_back(argv[i]);
    }
    auto* bm = benchmark::RegisterBenchmark("BM_Library", BM_Library);
    bm->Unit(benchmark::kSecond)->Iterations(1)->ArgNames({"folders", "drawings"});
    if (bTiny) {
        bm->Args({2, 5});
    } else {
        bm->Args({10, 100})->Args({100, 100});
        if (bLarge)
            bm->Args({1000, 100});
    }
    int n = int(rest.size());
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
