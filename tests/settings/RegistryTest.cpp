// CRegistry over the registry store: absent values, the text limit, roots, one open key.
#include <gtest/gtest.h>

#include <string>

#include "src/settings/Registry.h"
#include "tests/settings/SettingsEnv.h"

using namespace pt_test;

namespace {

// Inherits a store path inside a folder made for the test, so keys and values written by one test
// are not there for the next.
class Registry : public SettingsEnv {
protected:
    // Leaves reg on the settings key, created if it is not there yet. A failed ASSERT returns from
    // this helper only, so the calling test runs on with whatever state reg has.
    void Open(CRegistry& reg) {
        ASSERT_TRUE(reg.ConnectRoot(win::HKEY_LOCAL_MACHINE, nullptr));
        // Write access is enough for the Write calls but not for reading back, so a test that
        // reads through the same object must first reopen the key with KEY_ALL_ACCESS.
        ASSERT_TRUE(reg.CreateKey(kRegistryKeyPath, nullptr, 0, win::KEY_WRITE, nullptr, nullptr));
    }
};

} // namespace

TEST_F(Registry, ValuesRoundTripAndAbsentOnesAreNormalFailures) {
    {
        // The inner scope ends this object before the next one connects, so the values read below
        // come from the store and not from anything the object held.
        CRegistry reg;
        Open(reg);
        EXPECT_EQ(reg.GetRootName(), "HKEY_LOCAL_MACHINE");
        // The largest 32-bit value must come back as a plain number, not be taken for a sign of
        // failure.
        EXPECT_TRUE(reg.WriteNumber("N", 0xFFFFFFFFu));
        EXPECT_TRUE(reg.WriteText("T", "C:\\lib\\x.cache"));
    }
    CRegistry reg;
    ASSERT_TRUE(reg.ConnectRoot(win::HKEY_LOCAL_MACHINE, nullptr));
    ASSERT_TRUE(reg.OpenKey(kRegistryKeyPath, win::KEY_ALL_ACCESS));
    uint32_t n = 0;
    EXPECT_TRUE(reg.ReadNumber("N", n));
    EXPECT_EQ(n, 0xFFFFFFFFu);
    std::string t;
    EXPECT_TRUE(reg.ReadText("T", t));
    EXPECT_EQ(t, "C:\\lib\\x.cache");

    // The two readers treat their output differently on failure: ReadNumber leaves 1234 in place,
    // so a caller can preload a default, while ReadText empties the string and "old" is lost.
    uint32_t keep = 1234;
    EXPECT_FALSE(reg.ReadNumber("Absent", keep));
    EXPECT_EQ(keep, 1234u);
    EXPECT_EQ(reg.GetLastError(), win::ERROR_FILE_NOT_FOUND);
    t = "old";
    EXPECT_FALSE(reg.ReadText("Absent", t));
    EXPECT_EQ(t, "");
    EXPECT_FALSE(reg.ReadNumber(nullptr, keep));
    EXPECT_EQ(reg.GetLastError(), win::ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(reg.ReadNumber("N", keep));
    EXPECT_EQ(reg.GetLastError(), 0) << "success clears the error";
}

TEST_F(Registry, TextValuesOfTheBufferSizeOrMoreCannotBeRead) {
    CRegistry reg;
    Open(reg);
    // The limit counts the terminating zero: 2047 characters plus the zero make 2048 bytes and can
    // be read, 2048 characters make 2049 and cannot. Writing has no such limit, so both writes
    // succeed.
    const std::string fits(2047, 'a'), tooLong(2048, 'b');
    ASSERT_TRUE(reg.WriteText("Fits", fits.c_str()));
    ASSERT_TRUE(reg.WriteText("Long", tooLong.c_str()));
    ASSERT_TRUE(
        reg.OpenKey(kRegistryKeyPath, win::KEY_ALL_ACCESS)); // written with write access only
    std::string t;
    EXPECT_TRUE(reg.ReadText("Fits", t));
    EXPECT_EQ(t, fits);
    t = "old";
    EXPECT_FALSE(reg.ReadText("Long", t));
    EXPECT_EQ(t, "");
}

TEST_F(Registry, EmptyTextIsStoredAsOneZeroByte) {
    CRegistry reg;
    Open(reg);
    ASSERT_TRUE(reg.WriteText("Empty", ""));
    win::HKEY hKey = nullptr;
    // Goes past CRegistry to the registry functions, because the type and the stored size are what
    // is checked here. Passing no data buffer asks for the size alone.
    ASSERT_EQ(
        win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, kRegistryKeyPath, 0, win::KEY_READ, &hKey),
        win::ERROR_SUCCESS);
    win::DWORD type = 0, size = 0;
    EXPECT_EQ(win::RegQueryValueExA(hKey, "Empty", nullptr, &type, nullptr, &size),
              win::ERROR_SUCCESS);
    win::RegCloseKey(hKey);
    EXPECT_EQ(type, win::REG_SZ);
    EXPECT_EQ(size, 1u);
}

TEST_F(Registry, RootsAndKeys) {
    CRegistry remote;
    // Naming another machine fails and leaves the object unconnected, so IsConnected tells the
    // outcome afterwards too.
    EXPECT_FALSE(remote.ConnectRoot(win::HKEY_CURRENT_USER, "elsewhere"));
    EXPECT_EQ(remote.GetLastError(), win::ERROR_INVALID_HANDLE);
    EXPECT_FALSE(remote.IsConnected());

    CRegistry user;
    EXPECT_TRUE(user.ConnectRoot(win::HKEY_CURRENT_USER, nullptr));
    EXPECT_EQ(user.GetRootName(), "HKEY_CURRENT_USER");

    CRegistry reg;
    Open(reg);
    ASSERT_TRUE(reg.CreateKey("Software\\Other", nullptr, 0, win::KEY_WRITE, nullptr, nullptr));
    ASSERT_TRUE(reg.WriteNumber("OnlyHere", 1));
    // Opening another key closes the first: the value goes to the second.
    ASSERT_TRUE(reg.OpenKey(kRegistryKeyPath, win::KEY_ALL_ACCESS));
    EXPECT_EQ(reg.GetKeyName(), kRegistryKeyPath);
    uint32_t v = 0;
    EXPECT_FALSE(reg.ReadNumber("OnlyHere", v));
    EXPECT_FALSE(reg.CreateKey(nullptr, nullptr, 0, win::KEY_WRITE, nullptr, nullptr));
    EXPECT_EQ(reg.GetLastError(), win::ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(reg.CloseKeys());
    EXPECT_FALSE(reg.IsConnected());
    EXPECT_TRUE(reg.CloseKeys()) << "nothing connected is success";

    // A key that failed to open leaves every read a normal failure.
    CRegistry missing;
    ASSERT_TRUE(missing.ConnectRoot(win::HKEY_LOCAL_MACHINE, nullptr));
    // OpenKey does not create what is absent, unlike CreateKey. The later read and write must then
    // fail quietly instead of using the root.
    EXPECT_FALSE(missing.OpenKey("Software\\Nobody", win::KEY_ALL_ACCESS));
    std::string t = "x";
    EXPECT_FALSE(missing.ReadText("CacheFileLocation", t));
    EXPECT_EQ(t, "");
    EXPECT_FALSE(missing.WriteNumber("N", 1));
}
