// Replacing a file whole: protected files stay, temporary files of killed writers go at the
// next start, and two processes writing one file take turns.
#include "platform/win/AtomicFile.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>
#include <vector>

using ptest::TempDir;

namespace {

ino_t InodeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

} // namespace

TEST(AtomicFile, ProtectedFilesAreNeverReplaced) {
    // Whoever runs this (root too) must leave them as they are.
    for (mode_t mode : {0444, 0000, 0555}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        const std::string file = dir.Write("partorium.cache", "old");
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);

        int err = 0;
        EXPECT_FALSE(win::ReplaceFileAtomically(file, "new", &err));
        EXPECT_EQ(err, EACCES);
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "replaced through a rename";
        EXPECT_EQ(after.st_mode, before.st_mode);
        ::chmod(file.c_str(), 0644);
        EXPECT_EQ(ptest::ReadText(file), "old");
        EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"partorium.cache"});
    }
}

TEST(AtomicFile, TheNextStartRemovesOnlyTheTemporaryFilesOfKilledWriters) {
    TempDir dir;
    dir.Write("registry.reg", "store");
    for (const char* name : {".registry.reg.a1B2c3", ".registry.reg.ZZZZZZ"})
        dir.Write(name, "half");
    // Not a writer's temporary file: another file's, a name of another length, a lock.
    const std::set<std::string> kept{"registry.reg",        "registry.reg.lock",
                                     ".registry.reg.abc",   ".registry.reg.abcdefg",
                                     ".other.reg.a1B2c3",   "registry.reg.a1B2c3",
                                     ".registry.reg.a1-2c3", ".registry.reg.spare"};
    for (const std::string& name : kept)
        if (name != "registry.reg")
            dir.Write(name, "x");
    std::filesystem::create_directory(dir / ".registry.reg.DIRDIR");

    EXPECT_EQ(win::RemoveStaleTempFiles(dir / "registry.reg"), 2);
    std::set<std::string> expected = kept;
    expected.insert(".registry.reg.DIRDIR");
    EXPECT_EQ(Entries(dir.path()), expected);
}

TEST(AtomicFile, ACleanUpWaitsForAWriterAtWork) {
    TempDir dir;
    const std::string file = dir.Write("partorium.ini", "old");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        win::AtomicFileWriter writer;
        bool ok = writer.Open(file) && writer.Write("new", 3);
        char ready = 1;
        (void)!::write(fds[1], &ready, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::_exit(ok && writer.Commit() ? 0 : 1);
    }
    ::close(fds[1]);
    char ready = 0;
    ASSERT_EQ(::read(fds[0], &ready, 1), 1);
    ::close(fds[0]);
    // Started while the writer's temporary file exists: it must not be taken.
    EXPECT_EQ(win::RemoveStaleTempFiles(file), 0);
    int status = -1;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer failed";
    EXPECT_EQ(ptest::ReadText(file), "new");
}

TEST(AtomicFile, TwoProcessesWritingOneFileNeverFailAndTheLastWinsWhole) {
    TempDir dir;
    const std::string file = dir / "partorium.cache";
    const std::string a(200000, 'a'), b(150000, 'b');
    auto writer = [&](const std::string& contents) {
        pid_t pid = ::fork();
        if (pid == 0) {
            int failures = 0;
            for (int i = 0; i < 40; ++i)
                failures += !win::ReplaceFileAtomically(file, contents);
            ::_exit(failures);
        }
        return pid;
    };
    const pid_t pa = writer(a), pb = writer(b);
    // Whatever a reader sees meanwhile is one version whole.
    for (int i = 0; i < 200; ++i) {
        std::string seen;
        if (win::ReadWholeFile(file, 1 << 20, seen)) {
            ASSERT_TRUE(seen == a || seen == b) << "a half-written file of " << seen.size();
        }
    }
    for (pid_t pid : {pa, pb}) {
        int status = -1;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write failed";
    }
    const std::string last = ptest::ReadText(file);
    EXPECT_TRUE(last == a || last == b);
    EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"partorium.cache"});
}

// With a spare, each version is written over the one before the last and swapped in: the two
// files trade places, and no file is made or deleted after the first.
TEST(AtomicFile, AFileKeptWithASpareTradesPlacesWithIt) {
    TempDir dir;
    const std::string file = dir.Write("partorium.ini", "[Paths]\nNumPaths=12\nPath1=/lib/doors\n");
    const std::string spare = dir / ".partorium.ini.spare";
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    const ino_t first = InodeOf(file);

    ASSERT_TRUE(win::ReplaceFileAtomically(file, "second version, the longest of the three\n",
                                           nullptr, true));
    EXPECT_EQ(ptest::ReadText(file), "second version, the longest of the three\n");
    EXPECT_EQ(ptest::ReadText(spare), "[Paths]\nNumPaths=12\nPath1=/lib/doors\n");
    EXPECT_EQ(InodeOf(spare), first) << "the old version is the spare";
    EXPECT_EQ(ModeOf(file), 0640u);
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"partorium.ini", ".partorium.ini.spare"}));

    // Shorter than what the spare held, and the file's protection changed meanwhile.
    const ino_t second = InodeOf(file);
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    ASSERT_TRUE(win::ReplaceFileAtomically(file, "third\n", nullptr, true));
    EXPECT_EQ(ptest::ReadText(file), "third\n") << "the spare's longer text left its tail";
    EXPECT_EQ(InodeOf(file), first) << "not written over the spare";
    EXPECT_EQ(InodeOf(spare), second);
    EXPECT_EQ(ptest::ReadText(spare), "second version, the longest of the three\n");
    EXPECT_EQ(ModeOf(file), 0600u);

    // A file that is a link is replaced as a rename replaces it; the link is not kept.
    {
        TempDir other;
        const std::string real = other.Write("real.ini", "real");
        const std::string linked = other / "partorium.ini";
        ASSERT_EQ(::symlink(real.c_str(), linked.c_str()), 0);
        ASSERT_TRUE(win::ReplaceFileAtomically(linked, "new", nullptr, true));
        EXPECT_EQ(ptest::ReadText(linked), "new");
        EXPECT_EQ(ptest::ReadText(real), "real");
        EXPECT_EQ(Entries(other.path()), (std::set<std::string>{"partorium.ini", "real.ini"}));
    }

    // A writer without the flag replaces the file as ever and leaves the spare alone.
    ASSERT_TRUE(win::ReplaceFileAtomically(file, "fourth\n"));
    EXPECT_EQ(ptest::ReadText(file), "fourth\n");
    EXPECT_EQ(InodeOf(spare), second);
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"partorium.ini", ".partorium.ini.spare"}));
}

// Whatever sits at the spare's name that is not plainly the writer's own file is never
// written: the file is replaced through a temporary file instead.
TEST(AtomicFile, ASpareThatIsNotPlainlyTheWritersOwnIsLeftAlone) {
    struct Case {
        const char* what;
        std::function<void(const std::string& spare, const std::string& victim)> make;
    };
    const std::vector<Case> cases = {
        {"a link to another file",
         [](const std::string& spare, const std::string& victim) {
             ASSERT_EQ(::symlink(victim.c_str(), spare.c_str()), 0);
         }},
        {"a second name of another file",
         [](const std::string& spare, const std::string& victim) {
             ASSERT_EQ(::link(victim.c_str(), spare.c_str()), 0);
         }},
        {"a folder",
         [](const std::string& spare, const std::string&) {
             ASSERT_TRUE(std::filesystem::create_directory(spare));
         }},
        // Last: where files cannot be given away, it skips the rest.
        {"another user's file",
         [](const std::string& spare, const std::string&) {
             std::ofstream(spare) << "victim";
             if (::chown(spare.c_str(), ::geteuid() + 1, ::getegid()) != 0)
                 GTEST_SKIP() << "files cannot be given away here";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string file = dir.Write("partorium.ini", "old");
        const std::string victim = dir.Write("victim.txt", "victim");
        const std::string spare = dir / ".partorium.ini.spare";
        c.make(spare, victim);
        if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure())
            continue;
        const ino_t spareInode = InodeOf(spare);

        ASSERT_TRUE(win::ReplaceFileAtomically(file, "new", nullptr, true));
        EXPECT_EQ(ptest::ReadText(file), "new");
        EXPECT_EQ(ptest::ReadText(victim), "victim");
        EXPECT_EQ(InodeOf(spare), spareInode);
        if (std::filesystem::is_regular_file(spare)) {
            EXPECT_EQ(ptest::ReadText(spare), "victim");
        }
        EXPECT_EQ(Entries(dir.path()),
                  (std::set<std::string>{"partorium.ini", ".partorium.ini.spare", "victim.txt"}));
    }
}

// A reader that opened the file keeps reading the version it opened, however many saves come
// meanwhile: the spare is written over only while no reader holds it (readers hold a shared
// lock while they read, as ReadWholeFile does).
TEST(AtomicFile, AReaderOfAnOldVersionIsNeverWrittenUnder) {
    TempDir dir;
    const std::string file = dir.Write("partorium.ini", "[Paths]\nNumPaths=1\nPath1=/lib/doors\n");
    const std::string spare = dir / ".partorium.ini.spare";
    const int reader = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::flock(reader, LOCK_SH), 0);
    const ino_t read = InodeOf(file);

    ASSERT_TRUE(win::ReplaceFileAtomically(file, "second\n", nullptr, true));
    ASSERT_EQ(InodeOf(spare), read) << "the version read is the spare now";
    ASSERT_TRUE(win::ReplaceFileAtomically(file, "third\n", nullptr, true));
    EXPECT_EQ(ptest::ReadText(file), "third\n");
    char buffer[64] = {};
    const ssize_t n = ::pread(reader, buffer, sizeof buffer - 1, 0);
    ::close(reader);
    EXPECT_EQ(std::string(buffer, size_t(std::max<ssize_t>(n, 0))),
              "[Paths]\nNumPaths=1\nPath1=/lib/doors\n");
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"partorium.ini", ".partorium.ini.spare"}));

    // Once nobody reads it, the spare is written over again.
    const ino_t spareInode = InodeOf(spare);
    ASSERT_TRUE(win::ReplaceFileAtomically(file, "fourth\n", nullptr, true));
    EXPECT_EQ(ptest::ReadText(file), "fourth\n");
    EXPECT_EQ(InodeOf(file), spareInode);

    // A reader never waits for a lock: a file someone holds exclusively is read as it is.
    const int holder = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    std::string contents;
    EXPECT_TRUE(win::ReadWholeFile(file, 1024, contents));
    EXPECT_EQ(contents, "fourth\n");
    ::close(holder);
}
