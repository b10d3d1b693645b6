// The settings' use of the platform calls, each against the plain file access it stands on,
// measured in one run. Counters named "ratio..." are the first time over the second.
#include "bench/BenchDrawings.h"
#include "platform/win/AtomicFile.h"
#include "platform/win/FileFind.h"
#include "platform/win/IniFile.h"
#include "platform/win/Registry.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// SettingsText writes these eleven keys into every folder section, so the load benchmark looks up
// keys that exist. The length of this list also sets the amount of work: 20 folders make 20 x 11 =
// 220 reads or writes. A key added here belongs there too, or its lookups measure a missing key.
const char* const kDirKeys[] = {
    "Description",         "Scale",          "Rotation", "Explode",   "MultipleInsert", "Repeat",
    "ShowInsertionPoints", "UseLargeImages", "View",     "SortStyle", "CurrentScheme"};

class Folder {
public:
    Folder() {
        // mkdtemp writes the generated name over the X's, so the pattern has to be a writable
        // array and not a string literal.
        char pattern[] = "/tmp/wincore_bench.XXXXXX";
        if (!::mkdtemp(pattern))
            std::abort();
        m_path = pattern;
    }
    // A benchmark holds its Folder as a local, so the removal comes after the timed loop and
    // outside the figures.
    ~Folder() { std::filesystem::remove_all(m_path); }
    std::string operator/(const char* name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// A settings file of the size a large library gives: the paths and one section per folder.
std::string SettingsText(int folders) {
    std::string text = "[Partorium Options]\nCacheFile=/home/u/partorium.cache\nBlockInsert=0\n";
    // Paths and folder sections count from 1, and the benchmarks build their section names by the
    // same rule; there is no folder0.
    text += "\n[Paths]\nNumPaths=" + std::to_string(folders) + "\n";
    for (int i = 1; i <= folders; ++i)
        text += "Path" + std::to_string(i) + "=/home/u/library/folder" + std::to_string(i) + "\n";
    for (int i = 1; i <= folders; ++i) {
        text += "\n[/home/u/library/folder" + std::to_string(i) + "]\n";
        text += "Description=Folder number " + std::to_string(i) +
                "\nScale=1-to-1\n"
                "Rotation=0.000000\nExplode=No\nMultipleInsert=No\nRepeat=No\n"
                "ShowInsertionPoints=Yes\nUseLargeImages=Yes\nView=3\nSortStyle=Name\n"
                "CurrentScheme=<None>\n";
    }
    return text;
}

// The baseline: one pass over the whole file in pieces of up to 64 KB. The bytes are dropped and
// only their number is returned, which the callers hand to DoNotOptimize so that the work is kept.
size_t PlainRead(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY);
    char buffer[65536];
    size_t total = 0;
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        total += static_cast<size_t>(n);
    ::close(fd);
    return total;
}

// Loading every folder's settings key by key, against reading the file once per key.
void BM_IniSettingsLoad(benchmark::State& state) {
    const int folders = static_cast<int>(state.range(0));
    Folder dir;
    std::string file = dir / "partorium.ini";
    // The stream is a temporary, closed at the end of this statement, so the text is written out
    // before the first timed read.
    std::ofstream(file) << SettingsText(folders);
    Clock::duration api{}, plain{};
    char buffer[8191];
    size_t reads = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        // Set back on each pass, so that the plain side below repeats exactly the reads of one
        // pass: 2200 for 200 folders.
        reads = 0;
        for (int i = 1; i <= folders; ++i) {
            std::string section = "/home/u/library/folder" + std::to_string(i);
            for (const char* key : kDirKeys) {
                win::GetPrivateProfileString(section.c_str(), key, "", buffer, sizeof buffer,
                                             file.c_str());
                ++reads;
            }
        }
        auto t1 = Clock::now();
        size_t bytes = 0;
        for (size_t i = 0; i < reads; ++i)
            bytes += PlainRead(file);
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(bytes);
        api += t1 - t0;
        plain += t2 - t1;
    }
    state.counters["reads"] = static_cast<double>(reads);
    // Times are summed over all passes before dividing. A value of 1 means that a lookup costs as
    // much as reading the whole file once.
    state.counters["ratio_to_plain_reads"] =
        std::chrono::duration<double>(api) / std::chrono::duration<double>(plain);
}
// Ten times the folders means ten times the reads of a file about ten times as long, so the plain
// side moves roughly a hundred times the bytes.
BENCHMARK(BM_IniSettingsLoad)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3);

// One settings write against replacing a file with the same bytes: the overhead of the ini
// rules over the atomic replacement itself.
void BM_IniWrite(benchmark::State& state) {
    Folder dir;
    std::string file = dir / "partorium.ini";
    std::string text = SettingsText(static_cast<int>(state.range(0)));
    std::ofstream(file) << text;
    Clock::duration api{}, plain{};
    int n = 0;
    for (auto _ : state) {
        // The value changes on every pass, 0 over the stored 3, then 1, 2 and so on, so no write
        // repeats what the file already holds.
        std::string value = std::to_string(n++);
        auto t0 = Clock::now();
        win::WritePrivateProfileString("/home/u/library/folder1", "View", value.c_str(),
                                       file.c_str());
        auto t1 = Clock::now();
        // Always the original text. The value changed on the other side has at most two digits, so
        // both sides handle nearly the same amount.
        win::ReplaceFileAtomically(dir / "plain.ini", text);
        auto t2 = Clock::now();
        api += t1 - t0;
        plain += t2 - t1;
    }
    state.counters["ratio_to_plain_replace"] =
        std::chrono::duration<double>(api) / std::chrono::duration<double>(plain);
}
BENCHMARK(BM_IniWrite)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(50);

// Saving every folder's settings key by key, held in one batch against written one by one.
void BM_IniSettingsSave(benchmark::State& state) {
    const int folders = static_cast<int>(state.range(0));
    Folder dir;
    std::string file = dir / "partorium.ini";
    // Each call needs a new round number, so that every write changes its value. Nothing creates
    // the file beforehand, so the first call also has to add the sections and keys.
    auto save = [&](int round) {
        for (int i = 1; i <= folders; ++i) {
            std::string section = "/home/u/library/folder" + std::to_string(i);
            std::string value = std::to_string(round);
            for (const char* key : kDirKeys)
                win::WritePrivateProfileString(section.c_str(), key, value.c_str(), file.c_str());
        }
    };
    Clock::duration batched{}, single{};
    int round = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        {
            // The braces end the batch before t1 is taken, so whatever its destructor does counts
            // as batched time, and the second save runs with no batch alive.
            win::CIniWriteBatch batch(file.c_str());
            save(++round);
        }
        auto t1 = Clock::now();
        save(++round);
        auto t2 = Clock::now();
        batched += t1 - t0;
        single += t2 - t1;
    }
    state.counters["ratio_batch_to_one_by_one"] =
        std::chrono::duration<double>(batched) / std::chrono::duration<double>(single);
}
BENCHMARK(BM_IniSettingsSave)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(1);

// The settings' registry reads (a dozen values) against reading the store's file as often.
void BM_RegistryReads(benchmark::State& state) {
    Folder dir;
    // Set before the key is opened, so that the values go to a store in the temporary folder, the
    // same file the plain reads open.
    win::SetRegistryStorePath(dir / "registry.reg");
    win::HKEY key = nullptr;
    win::RegCreateKeyExA(win::HKEY_LOCAL_MACHINE, "Software\\VORN, Inc.\\Partorium", 0, nullptr, 0,
                         win::KEY_ALL_ACCESS, nullptr, &key, nullptr);
    for (int i = 1; i <= 12; ++i) {
        win::DWORD v = 100 + static_cast<win::DWORD>(i);
        std::string name = "Value" + std::to_string(i);
        win::RegSetValueExA(key, name.c_str(), 0, win::REG_DWORD,
                            reinterpret_cast<const win::BYTE*>(&v), 4);
    }
    Clock::duration api{}, plain{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 1; i <= 12; ++i) {
            std::string name = "Value" + std::to_string(i);
            // size goes in as the room in v and comes back as the length of the data, so it is set
            // to 4 again for every query.
            win::DWORD v = 0, size = 4;
            win::RegQueryValueExA(key, name.c_str(), nullptr, nullptr,
                                  reinterpret_cast<win::BYTE*>(&v), &size);
            benchmark::DoNotOptimize(v);
        }
        auto t1 = Clock::now();
        size_t bytes = 0;
        for (int i = 1; i <= 12; ++i)
            bytes += PlainRead(dir / "registry.reg");
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(bytes);
        api += t1 - t0;
        plain += t2 - t1;
    }
    // The key is closed while its store is still in place, and the store path is changed before
    // dir removes the folder.
    win::RegCloseKey(key);
    win::SetRegistryStorePath("");
    state.counters["ratio_to_plain_reads"] =
        std::chrono::duration<double>(api) / std::chrono::duration<double>(plain);
}
BENCHMARK(BM_RegistryReads)->Iterations(200);

// Enumerating "*.dwg" with status, against readdir and stat of the same folder.
void BM_FindFiles(benchmark::State& state) {
    Clock::duration api{}, plain{};
    if (!benchdrawings::Available()) {
        state.SkipWithError(benchdrawings::Missing().c_str());
        return;
    }
    const std::string folder = benchdrawings::Dir();
    for (auto _ : state) {
        auto t0 = Clock::now();
        auto found = win::FindFiles(folder + "/*.dwg");
        // found lives to the end of the pass, so freeing it falls after t2 and into neither time.
        benchmark::DoNotOptimize(found.size());
        auto t1 = Clock::now();
        DIR* dir = ::opendir(folder.c_str());
        size_t count = 0;
        // Names are not filtered here: "." and ".." and files of other types get a stat and are
        // counted too, so the two sides need not find the same number.
        while (dirent* e = ::readdir(dir)) {
            struct stat st;
            std::string path = folder + "/" + e->d_name;
            if (::stat(path.c_str(), &st) == 0)
                ++count;
        }
        ::closedir(dir);
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(count);
        api += t1 - t0;
        plain += t2 - t1;
    }
    state.counters["ratio_to_readdir_stat"] =
        std::chrono::duration<double>(api) / std::chrono::duration<double>(plain);
}
BENCHMARK(BM_FindFiles)->Iterations(200);

} // namespace

BENCHMARK_MAIN();
