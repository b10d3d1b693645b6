// The settings and the cache across runs of the host program with the module loaded: the
// host finds the files, the first drawing loads them, quitting saves them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/win/IniFile.h"
#include "tests/settings/SettingsEnv.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

using namespace pt_test;

namespace {

class HostPersistence : public ::testing::Test {
protected:
    // One run of the host that quits at once; false when it did not run cleanly.
    bool RunHost() {
        ptest::CadhostRun run;
        run.profile = m_profile;
        run.scriptFile = m_profile + "/quit.scr";
        run.script = "QUIT\n";
        run.load = {PT_MODULE_SO};
        return ptest::RunCadhost(run).Succeeded();
    }

    std::string Ini(const char* section, const char* key) const {
        char buf[1024] = {};
        win::GetPrivateProfileString(section, key, "", buf, sizeof buf, IniPath().c_str());
        return buf;
    }
    std::string IniPath() const { return m_profile + "/partorium.ini"; }
    std::string CachePath() const { return m_profile + "/partorium.cache"; }

    ptest::TempDir m_temp{"pt-host-settings"};
    std::string m_profile = m_temp.str();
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
