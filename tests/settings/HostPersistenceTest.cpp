// The settings and the cache across runs of the host program with the module loaded: the
// host finds the files, the first drawing loads them, quitting saves them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/win/IniFile.h"
#include "tests/settings/SettingsEnv.h"

using namespace pt_test;

namespace {

class HostPersistence : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/pt-host-settings-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_profile = tmpl;
        WriteBytes(m_profile + "/quit.scr", "QUIT\n");
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(m_profile, ec);
    }

    // One run of the host that quits at once; false when it did not run cleanly.
    bool RunHost() {
        pid_t pid = ::fork();
        if (pid == 0) {
            if (::chdir(m_profile.c_str()) != 0)
                ::_exit(126);
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::execl(PT_CADHOST_EXE, "cadhost", "--profile", m_profile.c_str(), "--no-window",
                    "--load", PT_MODULE_SO, "--script", "quit.scr", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    std::string Ini(const char* section, const char* key) const {
        char buf[1024] = {};
        win::GetPrivateProfileString(section, key, "", buf, sizeof buf, IniPath().c_str());
        return buf;
    }
    std::string IniPath() const { return m_profile + "/partorium.ini"; }
    std::string CachePath() const { return m_profile + "/partorium.cache"; }

    std::string m_profile;
};

} // namespace

TEST_F(HostPersistence, AQuitSavesWhatTheNextStartTrustsUntilTheFileIsEdited) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the host needs an X server (xvfb-run)";
    WriteBytes(IniPath(), "[Paths]\nNumPaths=1\nPath1=/lib/a\n[/lib/a]\nDescription=Doors\n"
                          "SortStyle=date\n");
    ASSERT_TRUE(RunHost());
    ASSERT_TRUE(Exists(CachePath()));
    EXPECT_EQ(Ini("/lib/a", "SortStyle"), "Created");
    EXPECT_EQ(Ini("Partorium Options", "CacheFile"), CachePath());
    const std::string registry = ReadBytes(m_profile + "/registry.reg");
    EXPECT_NE(registry.find("ColumnWidth1"), std::string::npos);

    // Changed behind the cache's back with the time kept: the cache wins, and the next quit
    // writes its folder back.
    const time_t t = MTime(IniPath());
    WriteBytes(IniPath(), "[Paths]\nNumPaths=1\nPath1=/lib/b\n");
    SetMTime(IniPath(), t);
    ASSERT_TRUE(RunHost());
    EXPECT_EQ(Ini("Paths", "Path1"), "/lib/a");
    EXPECT_EQ(Ini("/lib/a", "Description"), "Doors");

    // Edited as a user would: the file's list wins.
    WriteBytes(IniPath(), "[Paths]\nNumPaths=1\nPath1=/lib/b\n");
    SetMTime(IniPath(), t - 100);
    ASSERT_TRUE(RunHost());
    EXPECT_EQ(Ini("Paths", "NumPaths"), "1");
    EXPECT_EQ(Ini("Paths", "Path1"), "/lib/b");
}
