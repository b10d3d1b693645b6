/*
 * Exercises a registry kept in a text file, through the platform's Reg calls. The fixture points
 * the store at a temporary folder for each test, and its helpers wrap the typed reads and writes.
 * Child processes made with fork show that values pass through the file and not just through
 * memory, and that writers at the same time keep each other's work. Other tests cover error codes,
 * access rights, the escaping of text, damaged or read-only stores, and how the default path
 * follows from the environment.
 */
#include "platform/win/Registry.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>

using namespace win;

using ptest::TempDir;

namespace {

// Backslashes separate the levels, so this is three keys deep. The comma, blank and full stop
// belong to the middle name and must survive in the file.
const char* const kKey = "Software\\VORN, Inc.\\Partorium";

// GoogleTest builds a new object for every test, so each one starts with its own folder and no
// store file in it.
class Registry : public ::testing::Test {
protected:
    void SetUp() override { SetRegistryStorePath(m_dir / "registry.reg"); }
    // An empty path goes back to the default lookup, so that later tests in this process don't
    // keep using this test's folder.
    void TearDown() override { SetRegistryStorePath(""); }
    std::string StoreFile() const { return m_dir / "registry.reg"; }

    // Opens the key or creates it with its parents. The caller owns the handle and closes it.
    // EXPECT is used because ASSERT can't stand in a function that returns a value; after a
    // failure the handle may be null.
    static HKEY Create(const char* path = kKey) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        return key;
    }
    // The size includes the closing NUL, as REG_SZ data does: "a.cache" is stored as 8 bytes.
    static LONG SetText(HKEY key, const char* name, const std::string& text) {
        return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>(text.size() + 1));
    }
    static LONG SetNumber(HKEY key, const char* name, DWORD n) {
        return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), 4);
    }
    // Fills text on success alone and takes the closing NUL off again. Data above 2048 bytes gives
    // ERROR_MORE_DATA, which one test relies on. The check for size 0 keeps size - 1 from wrapping
    // round.
    static LONG GetText(HKEY key, const char* name, std::string& text) {
        char buffer[2048] = {};
        DWORD size = sizeof buffer, type = 0;
        LONG rc =
            RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
        if (rc == ERROR_SUCCESS)
            text.assign(buffer, size ? size - 1 : 0);
        return rc;
    }
    // Offers exactly four bytes and does not look at the type, so a longer value of another kind
    // fails by its size.
    static LONG GetNumber(HKEY key, const char* name, DWORD& n) {
        DWORD size = 4, type = 0;
        return RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&n), &size);
    }
    // Runs body in a child process; its exit code is the number of failed checks.
    static int InChild(const std::function<int()>& body) {
        // A failed EXPECT in the child would not reach the parent's test result, so the bodies
        // count or number their failures and hand them over as the exit code.
        pid_t pid = ::fork();
        // With _exit the child ends right here: it neither runs on into the rest of the test nor
        // destroys its copies of the fixture and its folder object.
        if (pid == 0)
            ::_exit(body());
        int status = -1;
        ::waitpid(pid, &status, 0);
        // A child killed by a signal has no exit code; 100 stands for that and fails every
        // comparison with 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
    }

    // Outlives TearDown, so the folder object still exists when the store path is reset.
    TempDir m_dir;
};

// The child creates key and values and exits, so whatever the parent reads must have come through
// the store file. The parent then changes a number and a second child reads it.
TEST_F(Registry, ValuesTravelBetweenProcesses) {
    EXPECT_EQ(InChild([] {
                  HKEY key = nullptr;
                  DWORD disposition = 0;
                  int failures = 0;
                  // Each comparison adds 0 or 1, so one wrong call does not hide the others.
                  failures += RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_WRITE,
                                              nullptr, &key, &disposition) != ERROR_SUCCESS;
                  // The store was empty before, so the key must be reported as new and not as
                  // opened.
                  failures += disposition != REG_CREATED_NEW_KEY;
                  failures += SetNumber(key, "ColumnWidth1", 140) != ERROR_SUCCESS;
                  // Quotes and a backslash have a meaning in the file format, so this text comes
                  // back intact only if they are escaped on writing and restored on reading.
                  failures += SetText(key, "CacheFileLocation", "/p/a \"b\" \\c") != ERROR_SUCCESS;
                  failures += RegCloseKey(key) != ERROR_SUCCESS;
                  return failures;
              }),
              0);

    HKEY key = nullptr;
    // Spelled in another case than at creation: lookup ignores case, while the file check at the
    // end still expects the original spelling.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\vorn, inc.\\PARTORIUM", 0,
                            KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    DWORD n = 0;
    EXPECT_EQ(GetNumber(key, "columnwidth1", n), ERROR_SUCCESS);
    EXPECT_EQ(n, 140u);
    std::string text;
    EXPECT_EQ(GetText(key, "CacheFileLocation", text), ERROR_SUCCESS);
    EXPECT_EQ(text, "/p/a \"b\" \\c");

    // A change made here is seen by the next process through the same open handle's key.
    EXPECT_EQ(SetNumber(key, "ColumnWidth1", 99), ERROR_SUCCESS);
    EXPECT_EQ(InChild([] {
                  HKEY child = nullptr;
                  DWORD value = 0;
                  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &child) != 0)
                      return 1;
                  // Code 1 means the key did not open and 2 that the value was missing or old, so
                  // the failure output tells the two apart.
                  return (GetNumber(child, "ColumnWidth1", value) != 0 || value != 99) ? 2 : 0;
              }),
              0);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    std::string file = ptest::ReadText(StoreFile());
    // Searching backwards from position 0 can match at the start alone, so this asks whether the
    // text begins with the header.
    EXPECT_EQ(file.rfind("REGEDIT4\n", 0), 0u) << file;
    // The number 99 is written as eight hexadecimal digits, 00000063, and both quotes and
    // backslashes get a backslash in front. A change to this layout affects store files that
    // already exist.
    EXPECT_NE(file.find("[HKEY_LOCAL_MACHINE\\Software\\VORN, Inc.\\Partorium]\n"
                        "\"ColumnWidth1\"=dword:00000063\n"
                        "\"CacheFileLocation\"=\"/p/a \\\"b\\\" \\\\c\"\n"),
              std::string::npos)
        << file;
}

// Two processes write different names into one key at the same time. If either saved from a copy
// read before the other's last write, that write would vanish from the file.
TEST_F(Registry, ConcurrentWritersLoseNothing) {
    // The key has to exist before the fork, because both writers open it and neither creates it.
    RegCloseKey(Create());
    auto writer = [](char tag) {
        return [tag] {
            HKEY key = nullptr;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_ALL_ACCESS, &key) != 0)
                return 1;
            int failures = 0;
            for (DWORD i = 0; i < 25; ++i) {
                // The tag keeps the names apart, a0 to a24 and b0 to b24, so every write adds a
                // value and none replaces another.
                std::string name = std::string(1, tag) + std::to_string(i);
                failures += SetNumber(key, name.c_str(), i) != ERROR_SUCCESS;
            }
            RegCloseKey(key);
            return failures;
        };
    };
    // Forks directly instead of using InChild, which would wait for the child to finish before the
    // parent began to write.
    pid_t a = ::fork();
    if (a == 0)
        ::_exit(writer('a')());
    int here = writer('b')();
    int status = -1;
    ::waitpid(a, &status, 0);
    EXPECT_EQ(here, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD values = 0;
    EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // Two writers with 25 names each make 50; each lost update lowers the count by one.
    EXPECT_EQ(values, 50u) << "a write of one process undid one of the other's";
    RegCloseKey(key);
}

// Pins the exact codes, since callers tell a missing value from a real failure by them.
TEST_F(Registry, AbsentThingsAreNormalFailures) {
    HKEY key = nullptr;
    // Opening must not create the key; that is left to the create call below.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_ALL_ACCESS, &key),
              ERROR_FILE_NOT_FOUND);
    key = Create();
    DWORD n = 1234;
    EXPECT_EQ(GetNumber(key, "BlockInsert", n), ERROR_FILE_NOT_FOUND);
    // A failed query leaves the caller's variable alone, so a default put there beforehand stays.
    EXPECT_EQ(n, 1234u);
    EXPECT_EQ(RegDeleteValueA(key, "BlockInsert"), ERROR_FILE_NOT_FOUND);

    // Too small a buffer reports the size it needs.
    ASSERT_EQ(SetText(key, "Long", std::string(3000, 'x')), ERROR_SUCCESS);
    std::string text;
    EXPECT_EQ(GetText(key, "Long", text), ERROR_MORE_DATA);
    DWORD size = 4;
    EXPECT_EQ(GetNumber(key, "Long", n), ERROR_MORE_DATA);
    // Without a buffer the call just reports the size: 3000 characters and the NUL make 3001.
    EXPECT_EQ(RegQueryValueExA(key, "Long", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 3001u);

    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // Handles are checked on use. A closed one is reported as invalid, as is closing it a second
    // time.
    EXPECT_EQ(GetNumber(key, "Long", n), ERROR_INVALID_HANDLE); // closed handle
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GetNumber(nullptr, "Long", n), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, nullptr, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_INVALID_PARAMETER);
}

// One call reads several values from one look at the store: all of them or none.
TEST_F(Registry, SeveralValuesAreReadInOneCallAllOrNone) {
    HKEY key = Create();
    ASSERT_EQ(SetNumber(key, "Width", 7), ERROR_SUCCESS);
    ASSERT_EQ(SetText(key, "Cache", "a.cache"), ERROR_SUCCESS);
    ASSERT_EQ(SetNumber(key, "Height", 9), ERROR_SUCCESS);
    // Arrays rather than literals, because the name field of VALENTA points to characters that are
    // not const. Two of the spellings differ from the stored ones to include matching without
    // regard to case.
    char width[] = "width", cache[] = "Cache", height[] = "HEIGHT", absent[] = "Absent";
    VALENTA list[3] = {{width, 0, 0, 0}, {cache, 0, 0, 0}, {height, 0, 0, 0}};
    // ve_valueptr holds an address as an integer. The values are packed into a char buffer, where
    // alignment for a DWORD is not promised, so the bytes are copied out.
    auto number = [&](int i) {
        DWORD n = 0;
        std::memcpy(&n, reinterpret_cast<const void*>(list[i].ve_valueptr), 4);
        return n;
    };
    char buffer[64] = {};
    DWORD size = sizeof buffer;
    ASSERT_EQ(RegQueryMultipleValuesA(key, list, 3, buffer, &size), ERROR_SUCCESS);
    // Four bytes for each number and eight for the text with its NUL, 16 in all.
    EXPECT_EQ(size, 4u + 8u + 4u);
    EXPECT_EQ(number(0), 7u);
    EXPECT_EQ(list[1].ve_type, DWORD(REG_SZ));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(list[1].ve_valueptr), list[1].ve_valuelen),
              std::string("a.cache", 8));
    EXPECT_EQ(list[2].ve_type, DWORD(REG_DWORD));
    EXPECT_EQ(number(2), 9u);

    // A value written since is read as it is now, also by another process.
    ASSERT_EQ(InChild([] {
                  HKEY other = Create();
                  return SetNumber(other, "Height", 10) == ERROR_SUCCESS ? 0 : 1;
              }),
              0);
    // The size is both input and output, so it is set to the full capacity again before each call.
    size = sizeof buffer;
    ASSERT_EQ(RegQueryMultipleValuesA(key, list, 3, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(number(2), 10u);

    // Too small a buffer (or none) reports the size needed and fills in nothing.
    VALENTA fresh[3] = {{width, 0, 0, 0}, {cache, 0, 0, 0}, {height, 0, 0, 0}};
    for (char* buf : {buffer, static_cast<char*>(nullptr)}) {
        // One byte short of the 16 needed, and the entries stay zero, which shows that the size is
        // checked before anything is filled in.
        size = 15;
        EXPECT_EQ(RegQueryMultipleValuesA(key, fresh, 3, buf, &size), ERROR_MORE_DATA);
        EXPECT_EQ(size, 16u);
        EXPECT_EQ(fresh[0].ve_valueptr, 0u);
    }
    // One missing value fails the whole call.
    VALENTA withAbsent[2] = {{width, 0, 0, 0}, {absent, 0, 0, 0}};
    size = sizeof buffer;
    EXPECT_EQ(RegQueryMultipleValuesA(key, withAbsent, 2, buffer, &size), ERROR_FILE_NOT_FOUND);
    // The first name does exist, yet its entry is untouched: the names are all looked up before
    // any result is stored.
    EXPECT_EQ(withAbsent[0].ve_valueptr, 0u);
    RegCloseKey(key);

    ASSERT_EQ(
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    size = sizeof buffer;
    // The handle was opened for writing alone, so reading several values is refused just like
    // reading one.
    EXPECT_EQ(RegQueryMultipleValuesA(key, list, 1, buffer, &size), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
}

// The rights belong to the handle and not to the key: the same key refuses a write through one
// handle and a read through the other.
TEST_F(Registry, AccessMaskIsHonoured) {
    RegCloseKey(Create());
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(SetNumber(key, "x", 1), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    EXPECT_EQ(SetNumber(key, "x", 1), ERROR_SUCCESS);
    DWORD n = 0;
    EXPECT_EQ(GetNumber(key, "x", n), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
}

// Stores values that are awkward to put into a text file, closes the key, and reads them through a
// new handle. It then counts what is there and removes it again.
TEST_F(Registry, ValuesOfEveryKindRoundTripThroughTheText) {
    HKEY key = Create("Software\\Test\\Kinds");
    // Line ends, quotes and a final backslash would each break a quoted one-line entry if written
    // as they are.
    const std::string odd = "line1\nline2\r\"q\"\\";
    const BYTE binary[] = {0, 1, 2, 0xfe, 0xff};
    std::string big(200, '\x5a');
    ASSERT_EQ(SetText(key, "Odd", odd), ERROR_SUCCESS);
    // A null name and an empty one mean the same value, the key's default; it is written with null
    // here and read with "" below.
    ASSERT_EQ(SetText(key, nullptr, "default"), ERROR_SUCCESS);
    ASSERT_EQ(SetText(key, "Empty", ""), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Bin", 0, REG_BINARY, binary, sizeof binary), ERROR_SUCCESS);
    // The type number must come back as given, and these 200 bytes have no closing NUL, so none
    // may be added or expected.
    ASSERT_EQ(RegSetValueExA(key, "Big", 0, 7, reinterpret_cast<const BYTE*>(big.data()),
                             static_cast<DWORD>(big.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);

    std::string text;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Test\\Kinds", 0, KEY_READ, &key), 0);
    EXPECT_EQ(GetText(key, "Odd", text), ERROR_SUCCESS);
    EXPECT_EQ(text, odd);
    EXPECT_EQ(GetText(key, "", text), ERROR_SUCCESS);
    EXPECT_EQ(text, "default");
    // Starts as 0xAA so that the zero found later must have been written by the query. The size of
    // one byte is an exact fit for an empty text.
    BYTE one = 0xAA;
    DWORD size = 1, type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Empty", nullptr, &type, &one, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 1u); // the single terminating zero
    EXPECT_EQ(one, 0);
    BYTE back[8] = {};
    size = sizeof back;
    EXPECT_EQ(RegQueryValueExA(key, "Bin", nullptr, &type, back, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    // Compared by length, because the data starts with a zero byte and a C string comparison would
    // stop there.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), size),
              std::string(reinterpret_cast<const char*>(binary), sizeof binary));
    char bigBack[256];
    size = sizeof bigBack;
    EXPECT_EQ(RegQueryValueExA(key, "Big", nullptr, &type, reinterpret_cast<BYTE*>(bigBack), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, 7u);
    EXPECT_EQ(std::string(bigBack, size), big);

    // The starting numbers differ from the expected ones, so a count that is not filled in shows
    // up.
    DWORD subkeys = 9, values = 0, maxName = 0;
    EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                               &maxName, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subkeys, 0u);
    EXPECT_EQ(values, 5u);
    // The longest name is "Empty" with five characters, counted without a NUL; the default value
    // adds a nameless entry to the five values.
    EXPECT_EQ(maxName, 5u);
    RegCloseKey(key);

    HKEY parent = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &parent), 0);
    EXPECT_EQ(RegQueryInfoKeyA(parent, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                               &values, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subkeys, 1u);
    // A key that still has subkeys can't be deleted, so the order is from the bottom up: first
    // "Test\\Kinds" by its path, then "Test".
    EXPECT_EQ(RegDeleteKeyA(parent, "Test"), ERROR_ACCESS_DENIED); // it has a subkey
    EXPECT_EQ(RegDeleteKeyA(parent, "Test\\Kinds"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(parent, "Test"), ERROR_SUCCESS);
    RegCloseKey(parent);
}

// A store that can't be understood reads as if it were empty, but creating a key must fail: saving
// would replace text that someone may still want to repair.
TEST_F(Registry, DamagedStoreReadsEmptyAndIsNeverOverwritten) {
    // Each text breaks one rule: no header, a value before any key, an unknown root, a name
    // without quotes, and a number of nine digits where a DWORD has at most eight.
    for (const char* junk : {"garbage\n", "REGEDIT4\n\"v\"=dword:1\n",
                             "REGEDIT4\n[HKEY_NOWHERE\\x]\n", "REGEDIT4\n[HKEY_USERS\\x]\nv=1\n",
                             "REGEDIT4\n[HKEY_USERS\\x]\n\"v\"=dword:123456789\n"}) {
        SCOPED_TRACE(junk);
        std::string file = m_dir.Write("registry.reg", junk);
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  ERROR_REGISTRY_CORRUPT);
        EXPECT_FALSE(RegistryStoreProblem().empty());
        EXPECT_EQ(ptest::ReadText(file), junk);
    }
    // The counterpart: a comment and a key without values are valid, and the reported problem goes
    // away once the file can be read.
    m_dir.Write("registry.reg", "REGEDIT4\n\n; fine\n[HKEY_USERS\\x]\n");
    EXPECT_EQ(RegistryStoreProblem(), "");
}

// The key and value are made first, while the store can still be written; the same open handle
// then has to be refused.
TEST_F(Registry, AReadOnlyStoreIsKeptAndWritesAreRefused) {
    HKEY key = Create();
    ASSERT_EQ(SetNumber(key, "ColumnWidth1", 140), ERROR_SUCCESS);
    const std::string before = ptest::ReadText(StoreFile());
    ASSERT_EQ(::chmod(StoreFile().c_str(), 0444), 0);
    struct stat st {};
    ASSERT_EQ(::stat(StoreFile().c_str(), &st), 0);

    // Refused as the platform refuses a protected store, even where the process could write.
    EXPECT_EQ(SetNumber(key, "ColumnWidth1", 99), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueA(key, "ColumnWidth1"), ERROR_ACCESS_DENIED);
    struct stat after {};
    ASSERT_EQ(::stat(StoreFile().c_str(), &after), 0);
    // An unchanged inode shows that no new file took over the name. Comparing the text alone would
    // miss a replacement with the same content.
    EXPECT_EQ(after.st_ino, st.st_ino) << "the store was replaced";
    EXPECT_EQ(after.st_mode & 07777, 0444u);
    EXPECT_EQ(ptest::ReadText(StoreFile()), before);
    // What it holds still reads.
    DWORD n = 0;
    EXPECT_EQ(GetNumber(key, "ColumnWidth1", n), ERROR_SUCCESS);
    EXPECT_EQ(n, 140u);
    RegCloseKey(key);
    ::chmod(StoreFile().c_str(), 0644);
}

TEST_F(Registry, OnlyTheLocalMachineConnects) {
    // Connecting to the local machine, by null or by its own name, hands back the predefined root.
    // Its name is asked for at run time, as it differs between machines.
    HKEY root = nullptr;
    EXPECT_EQ(RegConnectRegistryA(nullptr, HKEY_LOCAL_MACHINE, &root), ERROR_SUCCESS);
    EXPECT_EQ(root, HKEY_LOCAL_MACHINE);
    char name[256];
    DWORD size = sizeof name;
    ASSERT_TRUE(GetComputerNameA(name, &size));
    EXPECT_EQ(RegConnectRegistryA(name, HKEY_USERS, &root), ERROR_SUCCESS);
    // The top-level name "invalid" is reserved and never belongs to a real host, so the result
    // does not depend on the network.
    EXPECT_EQ(RegConnectRegistryA("\\\\elsewhere.invalid", HKEY_LOCAL_MACHINE, &root),
              ERROR_BAD_NETPATH);
    // Predefined roots may be closed without error, so a caller can treat a connected root like
    // any other handle.
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
}

// Does not use the fixture, since that would set a store path and hide the lookup tested here.
// Each variable is removed before the next is tried, which gives the order: profile folder, then
// XDG_CONFIG_HOME, then HOME.
TEST(RegistryStorePath, FollowsTheProfileFolder) {
    // Puts a variable back when the test ends. Whether it was set is kept apart from its value,
    // because a variable set to nothing is not the same as an unset one. The value is copied, as
    // the pointer from getenv may not survive a later setenv.
    struct SavedEnv {
        const char* name;
        std::string value;
        bool set;
        explicit SavedEnv(const char* n) : name(n), set(std::getenv(n) != nullptr) {
            if (set)
                value = std::getenv(n);
        }
        ~SavedEnv() {
            if (set)
                ::setenv(name, value.c_str(), 1);
            else
                ::unsetenv(name);
        }
    } profile("CADHOST_PROFILE"), xdg("XDG_CONFIG_HOME"), home("HOME");
    // Clears any path set earlier in the process, so that the environment decides.
    SetRegistryStorePath("");
    ::setenv("CADHOST_PROFILE", "/tmp/profile-x", 1);
    EXPECT_EQ(GetRegistryStorePath(), "/tmp/profile-x/registry.reg");
    ::unsetenv("CADHOST_PROFILE");
    ::setenv("XDG_CONFIG_HOME", "/tmp/xdg-y", 1);
    // Under a shared configuration folder the store gets a subfolder of its own; the profile
    // folder above holds it directly.
    EXPECT_EQ(GetRegistryStorePath(), "/tmp/xdg-y/cadhost/registry.reg");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", "/tmp/home-z", 1);
    EXPECT_EQ(GetRegistryStorePath(), "/tmp/home-z/.config/cadhost/registry.reg");
    // A path set explicitly wins over the environment, here while HOME is still set.
    SetRegistryStorePath("/elsewhere/r.reg");
    EXPECT_EQ(GetRegistryStorePath(), "/elsewhere/r.reg");
    SetRegistryStorePath("");
}

} // namespace
