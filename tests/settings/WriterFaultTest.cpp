// Writers of user data under kills and a full disk: the registry store, the descriptions in
// drawings and the drawings the host saves, killed at random points, are each old or new and
// whole; on a full disk every writer fails with its old file whole and no temporary file left,
// or (a description written in place) needs no space at all.
#include "platform/cad/dbmain.h"
#include "platform/dwgdb/DwgWriter.h"
#include "platform/win/AtomicFile.h"
#include "platform/win/IniFile.h"
#include "platform/win/Registry.h"
#include "src/drawing/BlockFile.h"
#include "src/library/Block.h"
#include "src/library/CacheFile.h"
#include "src/library/Directory.h"
#include "tests/drawing/Fixtures.h"
#include "tests/support/Drawings.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

using namespace win;

namespace {

const char* const kKey = "Software\\VORN, Inc.\\Partorium";

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Files a writer of path made beside it, but its spare (which is meant to stay).
int TempFilesBeside(const std::string& path) {
    const std::filesystem::path p(path);
    const std::string prefix = "." + p.filename().string() + ".";
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(p.parent_path())) {
        const std::string name = e.path().filename().string();
        n += name.rfind(prefix, 0) == 0 && name != prefix + "spare";
    }
    return n;
}

// Runs save in a child and kills it after delay (negative: lets it finish); how long the
// save ran when it finished.
std::chrono::microseconds RunChild(const std::function<void()>& save,
                                   std::chrono::microseconds delay) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        char ready = 1;
        (void)!::write(fds[1], &ready, 1);
        save();
        ::_exit(0);
    }
    ::close(fds[1]);
    char ready = 0;
    EXPECT_EQ(::read(fds[0], &ready, 1), 1);
    ::close(fds[0]);
    const auto start = std::chrono::steady_clock::now();
    if (delay.count() >= 0) {
        struct timespec ts {
            static_cast<time_t>(delay.count() / 1000000), static_cast<long>(delay.count() % 1000000) * 1000
        };
        ::nanosleep(&ts, nullptr);
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}

// 200 kills from the start of a save to well past its usual end; check() sees each result
// and says whether it was the new one. Both outcomes must occur to prove anything.
void KillSavesAtRandom(const std::function<void()>& restoreOld, const std::function<void()>& save,
                       const std::function<bool()>& checkIsNew) {
    auto full = RunChild(save, std::chrono::microseconds(-1));
    for (int i = 0; i < 2; ++i) {
        restoreOld();
        full = std::max(full, RunChild(save, std::chrono::microseconds(-1)));
    }
    std::mt19937 rng(20261222);
    std::uniform_int_distribution<long> when(0, full.count() * 2 + 1);
    int nOld = 0, nNew = 0;
    for (int run = 0; run < 200; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        restoreOld();
        RunChild(save, std::chrono::microseconds(when(rng)));
        (checkIsNew() ? nNew : nOld)++;
        if (::testing::Test::HasFatalFailure())
            return;
    }
    EXPECT_GT(nOld, 0);
    EXPECT_GT(nNew, 0);
}

} // namespace

TEST(KilledSaves, TheRegistryStoreIsOldOrNewAndWholeAndTheNextStartClearsUp) {
    ptest::TempDir dir;
    const std::string store = dir / "registry.reg";
    SetRegistryStorePath(store);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    // A store of some size, so that a save takes long enough to be cut.
    const std::string text(4000, 'w');
    for (int i = 0; i < 100; ++i)
        RegSetValueExA(key, ("Folder" + std::to_string(i)).c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
    const std::string oldStore = Read(store);
    auto save = [&] {
        const DWORD n = 99;
        RegSetValueExA(key, "ColumnWidth1", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), 4);
    };
    save();
    const std::string newStore = Read(store);
    ASSERT_NE(newStore, oldStore);

    KillSavesAtRandom([&] { std::ofstream(store, std::ios::binary) << oldStore; }, save, [&] {
        const std::string now = Read(store);
        EXPECT_TRUE(now == oldStore || now == newStore) << "store half written";
        EXPECT_EQ(RegistryStoreProblem(), "");
        // What killed saves left goes at the next start, and nothing else.
        RemoveStaleTempFiles(store);
        EXPECT_EQ(TempFilesBeside(store), 0);
        return now == newStore;
    });
    RegCloseKey(key);
    SetRegistryStorePath("");
}

TEST(KilledSaves, ADescriptionInADrawingIsOldOrNewAndWhole) {
    ptest::TempDir dir;
    const std::string drawing = dir / "door.dwg";
    const fixtures::Bytes old = fixtures::MakeDrawing(
        "AC1014", {{1, fixtures::DescEntry("Door, old")}, {2, fixtures::MakeDib8(180, 120)}});
    fixtures::WriteFile(drawing, old);
    auto save = [&] { WriteDrawingDescription(drawing, "Door, 900 mm, left hinge"); };
    save();
    const fixtures::Bytes now = fixtures::ReadFile(drawing);
    ASSERT_NE(now, old);

    KillSavesAtRandom([&] { fixtures::WriteFile(drawing, old); }, save, [&] {
        const fixtures::Bytes after = fixtures::ReadFile(drawing);
        EXPECT_TRUE(after == old || after == now) << "drawing half written";
        return after == now;
    });
}

// SAVEAS over an existing drawing (the writer it calls, with a real drawing of 400 kB that
// keeps undecoded objects): killed anywhere, the file is the old drawing or the new one, and
// reads; what killed saves left beside it goes at the next clean-up.
TEST(KilledSaves, ADrawingSavedOverAnOlderOneIsOldOrNewAndWhole) {
    PT_NEED_REAL_DRAWINGS();
    ptest::TempDir dir;
    const std::string drawing = dir / "plan.dwg";
    const fixtures::Bytes old = fixtures::ReadFile(ptest::RealDrawing("acs-sample_R14.dwg"));
    AcDbDatabase db(false);
    ASSERT_EQ(db.readDwgFile(ptest::RealDrawing("ldwg-example_r14.dwg").c_str()), Acad::eOk);
    auto save = [&] { dwg::WriteDwgFile(db, drawing, {}); };
    fixtures::WriteFile(drawing, old);
    save();
    const fixtures::Bytes now = fixtures::ReadFile(drawing);
    ASSERT_NE(now, old);
    AcDbDatabase check(false);
    ASSERT_EQ(check.readDwgFile(drawing.c_str()), Acad::eOk);

    KillSavesAtRandom([&] { fixtures::WriteFile(drawing, old); }, save, [&] {
        const fixtures::Bytes after = fixtures::ReadFile(drawing);
        EXPECT_TRUE(after == old || after == now) << "drawing half written";
        // Each save first removes what the killed one before it left: they never pile up.
        EXPECT_LE(TempFilesBeside(drawing), 1);
        RemoveStaleTempFiles(drawing);
        EXPECT_EQ(TempFilesBeside(drawing), 0);
        return after == now;
    });
}

namespace {

// A folder on a small file system that is full: a tmpfs where mounting is allowed, else an
// ordinary folder in a process whose files may not grow (the same failed writes).
class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = m_dir.str() + "/disk";
        std::filesystem::create_directory(m_folder);
        m_mounted = ::mount("tmpfs", m_folder.c_str(), "tmpfs", 0, "size=512k") == 0;
    }
    void TearDown() override {
        if (m_mounted)
            ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    std::string File(const std::string& name) const { return m_folder + "/" + name; }

    // Fills what is left of the disk (or limits file sizes) and runs body in a child; the
    // child's exit code is the number of failed checks.
    int WithDiskFull(const std::function<int()>& body) {
        pid_t pid = ::fork();
        if (pid == 0) {
            if (m_mounted) {
                std::ofstream filler(File("filler"), std::ios::binary);
                const std::string block(4096, 'f');
                while (filler.write(block.data(), block.size()))
                    filler.flush();
            } else {
                ::signal(SIGXFSZ, SIG_IGN);
                struct rlimit limit {
                    4096, RLIM_INFINITY
                };
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            ::_exit(body());
        }
        int status = -1;
        ::waitpid(pid, &status, 0);
        ::unlink(File("filler").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
    }

    ptest::TempDir m_dir;
    std::string m_folder;
    bool m_mounted = false;
};

} // namespace

TEST_F(FullDisk, EveryWriterFailsWithItsOldFileWholeOrNeedsNoSpace) {
    if (!m_mounted)
        std::printf("no tmpfs could be mounted here: the full disk is a file size limit\n");
    const std::string big(64 * 1024, 'n');

    // The settings file.
    const std::string ini = File("partorium.ini");
    std::ofstream(ini) << "[Paths]\nNumPaths=1\nPath1=/lib/a\n";
    const std::string oldIni = Read(ini);
    EXPECT_EQ(WithDiskFull([&] {
                  return WritePrivateProfileString("Paths", "Path2", big.c_str(), ini.c_str())
                             ? 1
                             : 0;
              }),
              0)
        << "a settings write on a full disk said it succeeded";
    EXPECT_EQ(Read(ini), oldIni);

    // The registry store.
    const std::string store = File("registry.reg");
    SetRegistryStorePath(store);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    const std::string oldStore = Read(store);
    EXPECT_EQ(WithDiskFull([&] {
                  return RegSetValueExA(key, "Big", 0, REG_SZ,
                                        reinterpret_cast<const BYTE*>(big.c_str()),
                                        DWORD(big.size() + 1)) == ERROR_WRITE_FAULT
                             ? 0
                             : 1;
              }),
              0);
    EXPECT_EQ(Read(store), oldStore);
    RegCloseKey(key);
    SetRegistryStorePath("");

    // The cache.
    const std::string cache = File("partorium.cache");
    DirectoryList directories;
    BlockColumnWidths widths{140, 35, 150, 60, 105, 105};
    ASSERT_TRUE(WriteCacheFile(cache, ini, widths, directories));
    const std::string oldCache = Read(cache);
    Directory* d = directories.emplace_back(std::make_unique<Directory>()).get();
    d->m_strPath = "/lib/a";
    for (int i = 0; i < 2000; ++i)
        d->m_blocks.emplace_back(std::make_unique<Block>())->m_strName = "block " + std::to_string(i);
    EXPECT_EQ(WithDiskFull([&] { return WriteCacheFile(cache, ini, widths, directories) ? 1 : 0; }),
              0)
        << "a cache write on a full disk said it succeeded";
    EXPECT_EQ(Read(cache), oldCache);

    // A drawing the host saves.
    const std::string drawing = File("part.dwg");
    std::ofstream(drawing, std::ios::binary) << "old drawing";
    EXPECT_EQ(WithDiskFull([&] {
                  AcDbDatabase db(true);
                  std::string error;
                  const bool ok = dwg::WriteDwgFile(db, drawing, {}, &error);
                  return !ok && error.find("part.dwg") != std::string::npos ? 0 : 1;
              }),
              0);
    EXPECT_EQ(Read(drawing), "old drawing");

    // A description is written in place: the file does not grow, so it needs no space.
    const std::string library = File("door.dwg");
    fixtures::WriteFile(library, fixtures::MakeDrawing("AC1014", {{1, fixtures::DescEntry("old")}}));
    EXPECT_EQ(WithDiskFull([&] { return WriteDrawingDescription(library, "new") ? 0 : 1; }), 0);
    EXPECT_EQ(ReadDrawingFile(library).strDescEntry, "new");

    for (const std::string& file : {ini, store, cache, drawing})
        EXPECT_EQ(TempFilesBeside(file), 0) << file;
}
