// A process killed at any point of the final save leaves the settings file and the cache
// file each old or new and whole, and the next load gets a complete library.
#include <algorithm>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>

#include "src/library/CacheFile.h"
#include "tests/settings/SettingsEnv.h"

using namespace pt_test;

namespace {

class FaultInjection : public SettingsEnv {
protected:
    void SetUp() override {
        // The kills are about where the process is, not about the disk: use memory-backed
        // storage when there is some, so that hundreds of saves stay quick.
        if (Exists("/dev/shm/.")) {
            const char* old = std::getenv("TMPDIR");
            m_oldTmp = old ? old : "";
            m_hadTmp = old != nullptr;
            ::setenv("TMPDIR", "/dev/shm", 1);
        }
        SettingsEnv::SetUp();
        // Killed saves leave their staged copies behind. Those of earlier runs go; those of
        // this run stay, because the folder is shared and a young one may be the live copy of
        // another test's save.
        const auto now = std::filesystem::file_time_type::clock::now();
        for (const std::string& stage : Stages()) {
            std::error_code ec;
            const auto written = std::filesystem::last_write_time(stage, ec);
            if (!ec && now - written > std::chrono::minutes(10))
                ::unlink(stage.c_str());
        }
    }
    void TearDown() override {
        SettingsEnv::TearDown();
        if (m_hadTmp)
            ::setenv("TMPDIR", m_oldTmp.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    // What the killed process does: start as the program does, change the library, save.
    static void ChangeAndSave(int readyFd) {
        LoadSettings();
        for (const auto& d : *g_directories)
            if (d->m_strPath == "/lib/a")
                d->m_strDescription = "Doors, revised";
        Directory* c = g_directories->emplace_back(std::make_unique<Directory>()).get();
        c->m_strPath = "/lib/c";
        c->m_strDescription = "New";
        c->m_blocks.emplace_back(std::make_unique<Block>())->m_strName = "chair";
        if (readyFd >= 0) {
            char ready = 1;
            (void)!::write(readyFd, &ready, 1);
        }
        SaveSettings(true);
    }

    // Runs the change in a child and kills it after delay (negative: lets it finish).
    // Returns how long the save took when it finished.
    std::chrono::microseconds RunChild(std::chrono::microseconds delay) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            StartSession();
            ChangeAndSave(fds[1]);
            ::_exit(0);
        }
        ::close(fds[1]);
        char ready = 0;
        EXPECT_EQ(::read(fds[0], &ready, 1), 1);
        ::close(fds[0]);
        auto start = std::chrono::steady_clock::now();
        if (delay.count() >= 0) {
            struct timespec ts {
                static_cast<time_t>(delay.count() / 1000000),
                    static_cast<long>(delay.count() % 1000000) * 1000
            };
            ::nanosleep(&ts, nullptr);
            ::kill(pid, SIGKILL);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - start);
    }

    void RestoreOld() {
        WriteBytes(IniFile(), m_oldIni);
        WriteBytes(CacheFile(), m_oldCache);
    }

    static std::set<std::string> Stages() {
        std::set<std::string> out;
        std::error_code ec;
        for (const char* dir : {"/dev/shm", "/tmp"})
            for (const auto& e : std::filesystem::directory_iterator(dir, ec))
                if (std::string name = e.path().filename().string();
                    name.rfind("partorium-ini-", 0) == 0 || name.rfind(".partorium-ini-", 0) == 0)
                    out.insert(e.path().string());
        return out;
    }

    std::string m_oldIni, m_oldCache, m_newIni, m_newCache;
    std::string m_oldTmp;
    bool m_hadTmp = false;
};

// The cache's head is the settings file's time, which differs from save to save.
std::string Body(const std::string& cache) {
    return cache.size() < 4 ? cache : cache.substr(4);
}

} // namespace

TEST_F(FaultInjection, KilledFinalSavesNeverLeaveHalfWrittenFiles) {
    Directory& a = AddDirectory("/lib/a", "Doors");
    AddBlock(a, "door");
    AddBlock(a, "double door");
    AddBlock(AddDirectory("/lib/b", "Windows"), "window");
    SaveSettings(true);
    m_oldIni = ReadBytes(IniFile());
    m_oldCache = ReadBytes(CacheFile());
    ASSERT_FALSE(m_oldIni.empty());
    ASSERT_FALSE(m_oldCache.empty());

    // The new state, saved without interruption.
    // The slowest of a few uninterrupted saves: on a loaded machine one may run fast and the
    // next slow, and kill points scaled to a fast one would all land before the commit.
    auto full = RunChild(std::chrono::microseconds(-1));
    for (int i = 0; i < 2; ++i) {
        RestoreOld();
        full = std::max(full, RunChild(std::chrono::microseconds(-1)));
    }
    m_newIni = ReadBytes(IniFile());
    m_newCache = ReadBytes(CacheFile());
    ASSERT_NE(m_newIni, m_oldIni);
    ASSERT_NE(Body(m_newCache), Body(m_oldCache));

    const std::set<std::string> oldPaths{"/lib/a", "/lib/b"};
    const std::set<std::string> newPaths{"/lib/a", "/lib/b", "/lib/c"};
    std::mt19937 rng(20261222);
    // Kill points from the start of the save to well past its usual end.
    std::uniform_int_distribution<long> when(0, full.count() * 2 + 1);
    int nOldIni = 0, nNewIni = 0;
    const int kRuns = 200;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        RestoreOld();
        RunChild(std::chrono::microseconds(when(rng)));

        const std::string ini = ReadBytes(IniFile());
        ASSERT_TRUE(ini == m_oldIni || ini == m_newIni) << "settings file half written";
        (ini == m_oldIni ? nOldIni : nNewIni)++;
        if (Exists(CacheFile())) {
            const std::string cache = Body(ReadBytes(CacheFile()));
            ASSERT_TRUE(cache == Body(m_oldCache) || cache == Body(m_newCache))
                << "cache file half written";
        }

        StartSession();
        m_printed.clear();
        LoadSettings();
        EXPECT_EQ(m_printed, "") << "the cache read as damaged";
        std::set<std::string> paths;
        for (const auto& d : *g_directories)
            paths.insert(d->m_strPath);
        ASSERT_TRUE(paths == oldPaths || paths == newPaths);
        // The cached folders keep their blocks whichever cache was read.
        EXPECT_EQ(FindDirectory("/lib/a")->m_blocks.size(), 2u);
        EXPECT_EQ(FindDirectory("/lib/b")->m_blocks.size(), 1u);
        StartSession();
    }
    // The kills must have landed on both sides of the commit to prove anything.
    EXPECT_GT(nOldIni, 0);
    EXPECT_GT(nNewIni, 0);
}
