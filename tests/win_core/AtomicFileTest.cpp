// Replacing a file whole: protected files stay, temporary files of killed writers go at the
// next start, and two processes writing one file take turns.
#include "platform/win/AtomicFile.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

using ptest::TempDir;

namespace {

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
                                     ".registry.reg.a1-2c3"};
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
