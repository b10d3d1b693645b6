// Loading and saving the settings through the real ini functions, registry store and cache.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "platform/cad/ads.h"

#include "src/settings/Registry.h"
#include "tests/settings/SettingsEnv.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/TempDir.h"

using namespace pt_test;

namespace {

// Has to equal the default of SettingsEnv::Ini, since a key that is not in the file is recognised
// by that default coming back.
constexpr const char* kAbsent = "\x01";

// The results of connecting and opening are ignored on purpose: when either or the read fails,
// ReadNumber leaves v alone and the caller gets def. The odd default makes an absent value fail a
// comparison with a real one.
uint32_t RegNumber(const char* name, uint32_t def = 0xDEADBEEF) {
    CRegistry reg;
    reg.ConnectRoot(win::HKEY_LOCAL_MACHINE, nullptr);
    reg.OpenKey(kRegistryKeyPath, win::KEY_ALL_ACCESS);
    uint32_t v = def;
    reg.ReadNumber(name, v);
    return v;
}

// Creates the key when needed, so a test can plant registry values before any save has run.
void RegWrite(const char* name, uint32_t value) {
    CRegistry reg;
    reg.ConnectRoot(win::HKEY_LOCAL_MACHINE, nullptr);
    ASSERT_TRUE(reg.CreateKey(kRegistryKeyPath, nullptr, 0, win::KEY_WRITE, nullptr, nullptr));
    ASSERT_TRUE(reg.WriteNumber(name, value));
}

void RegWriteText(const char* name, const char* value) {
    CRegistry reg;
    reg.ConnectRoot(win::HKEY_LOCAL_MACHINE, nullptr);
    ASSERT_TRUE(reg.CreateKey(kRegistryKeyPath, nullptr, 0, win::KEY_WRITE, nullptr, nullptr));
    ASSERT_TRUE(reg.WriteText(name, value));
}

class Settings : public SettingsEnv {};

} // namespace

// Loading with no file, no cache and no registry key must give the defaults and create nothing.
// The first save then writes the same values to both the registry and the ini file.
TEST_F(Settings, FirstStartHasDefaultsAndTheFirstSaveCreatesKeyAndFile) {
    LoadSettings();
    const ProgramSettings& s = *g_settings;
    EXPECT_EQ(std::vector<int>(s.DirectoryColumnWidths, s.DirectoryColumnWidths + 3),
              (std::vector<int>{80, 40, 20}));
    EXPECT_EQ(std::vector<int>(s.BlockColumnWidths, s.BlockColumnWidths + 6),
              (std::vector<int>{140, 35, 150, 60, 105, 105}));
    EXPECT_EQ(s.ExistingBlockResolution, 0);
    EXPECT_EQ(s.DialogWidth, 0) << "the browser's default size";
    EXPECT_TRUE(g_directories->empty());
    EXPECT_EQ(s.CachePath, Path("partorium.cache"));
    EXPECT_FALSE(Exists(IniFile()));

    SaveSettings(false);
    EXPECT_TRUE(Exists(IniFile()));
    EXPECT_FALSE(Exists(CacheFile())) << "only the final save writes the cache";
    // The names count from 1 and the arrays from 0, so ColumnWidth3 is BlockColumnWidths[2], here
    // 150. The D prefix marks the directory list's widths.
    EXPECT_EQ(RegNumber("ColumnWidth3"), 150u);
    EXPECT_EQ(RegNumber("DColumnWidth1"), 80u);
    EXPECT_EQ(RegNumber("BlockInsert"), 0u);
    EXPECT_EQ(Ini("Partorium Options", "Column6Width"), "105");
    EXPECT_EQ(Ini("Partorium Options", "CacheFile"), CacheFile());
    EXPECT_EQ(Ini("Paths", "NumPaths"), "0");
    // No staged copy is left behind.
    EXPECT_FALSE(Exists(IniFile() + ".saving"));
}

// Keywords are matched without regard to case, and what cannot be recognised leaves the
// directory's default. Saving then writes one fixed spelling for each code, so "date" comes back
// as "Created" and "DESC" as "Description".
TEST_F(Settings, PerFolderValuesAreReadWithTheirKeywordsAndWrittenBackCanonically) {
    WriteBytes(IniFile(), "[Paths]\nNumPaths=2\nPath1=/lib/doors\nPath2=/lib/win\n"
                          "[/lib/doors]\nDescription=Doors\nScale=drawing\nRotation=45\n"
                          "Explode=maybe\nMultipleInsert=YES\nRepeat=no\n"
                          "ShowInsertionPoints=perhaps\nUseLargeImages=No\nView=1\n"
                          "SortStyle=date\nCurrentScheme=Arch\n"
                          "[/lib/win]\nRotation=Prompt\nSortStyle=DESC\nScale=odd\n");
    LoadSettings();
    ASSERT_EQ(DirectoryPaths(), (std::vector<std::string>{"/lib/doors", "/lib/win"}));
    Directory& a = *FindDirectory("/lib/doors");
    EXPECT_EQ(a.m_strDescription, "Doors");
    EXPECT_EQ(a.m_nScaleMode, 1);
    // A number in Rotation turns prompting off and sets the angle; the word Prompt, as in the
    // second folder, turns it on.
    EXPECT_EQ(a.m_bPromptRotation, 0);
    EXPECT_DOUBLE_EQ(a.m_dRotation, 45.0);
    EXPECT_EQ(a.m_bExplode, 0) << "an unknown value keeps the flag";
    EXPECT_EQ(a.m_bMultiple, 1);
    EXPECT_EQ(a.m_bRepeat, 0);
    EXPECT_EQ(a.m_bShowInsPts, 1) << "an unknown value keeps the flag";
    EXPECT_EQ(a.m_bLargeImages, 0);
    EXPECT_FALSE(a.m_imlLarge.IsCreated()) << "no large pictures kept for this folder";
    EXPECT_EQ(a.m_nView, 1);
    EXPECT_EQ(a.m_nSortKey, 6);
    EXPECT_EQ(a.m_strScheme, "Arch");
    Directory& b = *FindDirectory("/lib/win");
    EXPECT_EQ(b.m_strDescription, "");
    EXPECT_EQ(b.m_bPromptRotation, 1);
    EXPECT_EQ(b.m_nSortKey, 3);
    EXPECT_EQ(b.m_nScaleMode, 0);
    // The second section has no View key, so the default of 3 stays. Its unknown Scale keyword
    // likewise leaves 0, which is written back as "1-to-1".
    EXPECT_EQ(b.m_nView, 3);
    EXPECT_EQ(b.m_strScheme, "") << "an absent scheme key reads as an empty name";

    a.m_bExplode = 1;
    SaveSettings(false);
    // The angle is written with six decimals, so 45 does not keep its spelling in the file.
    EXPECT_EQ(Ini("/lib/doors", "Rotation"), "45.000000");
    EXPECT_EQ(Ini("/lib/doors", "SortStyle"), "Created");
    EXPECT_EQ(Ini("/lib/doors", "Scale"), "Drawing");
    EXPECT_EQ(Ini("/lib/doors", "Explode"), "Yes");
    EXPECT_EQ(Ini("/lib/doors", "UseLargeImages"), "No");
    EXPECT_EQ(Ini("/lib/win", "Rotation"), "Prompt");
    EXPECT_EQ(Ini("/lib/win", "SortStyle"), "Description");
    EXPECT_EQ(Ini("/lib/win", "Scale"), "1-to-1");
}

// The browser's close stages the save on the interface thread and leaves the disk to its
// closing thread: staging writes nothing, and the staged save written on another thread
// leaves what a save in one go leaves. A value that did not change is not written again.
TEST_F(Settings, AStagedSaveWritesNothingUntilItIsWrittenOnAnotherThread) {
    // With the folder added after the first save, these 300 give the NumPaths of 301 checked
    // below.
    for (int i = 0; i < 300; ++i)
        AddDirectory("/lib/" + std::to_string(i), "Folder " + std::to_string(i));
    SaveSettings(false);
    const std::string once = ptest::ReadText(IniFile());

    g_settings->BlockColumnWidths[2] = 222;
    AddDirectory("/lib/new");
    // The staged object must carry what it needs, because the write happens later and on another
    // thread. Until Write runs, both the file and the registry have to show the previous save.
    StagedSettings staged = StageSettings(false);
    EXPECT_EQ(ptest::ReadText(IniFile()), once) << "staging wrote the file";
    EXPECT_EQ(RegNumber("ColumnWidth3"), 150u) << "staging wrote the registry";
    // Joining at once makes the write complete before the checks read its results.
    std::thread([&] { EXPECT_TRUE(staged.Write()); }).join();
    EXPECT_EQ(RegNumber("ColumnWidth3"), 222u);
    EXPECT_EQ(Ini("Paths", "NumPaths"), "301");
    EXPECT_EQ(Ini("/lib/new", "View"), "3");
    const std::string staged2 = ptest::ReadText(IniFile());
    // Nothing changed: the registry store is not written either (each write replaces it).
    struct stat before {}, after {};
    // Inode and change time together show whether the store was touched: a replaced file gets a
    // new inode or a new change time, and one written in place gets a new change time.
    ASSERT_EQ(::stat(win::GetRegistryStorePath().c_str(), &before), 0);
    SaveSettings(false);
    EXPECT_EQ(ptest::ReadText(IniFile()), staged2);
    ASSERT_EQ(::stat(win::GetRegistryStorePath().c_str(), &after), 0);
    // (A new file may get the old one's number again: its change time tells.)
    EXPECT_TRUE(after.st_ino == before.st_ino && after.st_ctim.tv_sec == before.st_ctim.tv_sec &&
                after.st_ctim.tv_nsec == before.st_ctim.tv_nsec)
        << "values that held what they were given, written";
}

// 7 is no scale mode and 14 is one past the last sort code. Without a keyword the key is left out
// of the section altogether, while the other keys, such as View, are still written.
TEST_F(Settings, CodesWithoutKeywordWriteNothing) {
    Directory& d = AddDirectory("/lib/odd");
    d.m_nScaleMode = 7;
    d.m_nSortKey = 14;
    SaveSettings(false);
    EXPECT_EQ(Ini("/lib/odd", "Scale"), kAbsent);
    EXPECT_EQ(Ini("/lib/odd", "SortStyle"), kAbsent);
    EXPECT_EQ(Ini("/lib/odd", "View"), "3");
}

// A reversed order is its plain code plus 7: "Name" is 1 and "RevName" is 8, "Created" is 6 and
// "RevCreated" is 13. The short forms "desc" and "date" exist for the plain orders only, which is
// why "RevDate" is refused below.
TEST_F(Settings, SortKeywordTable) {
    const struct {
        const char* text;
        int code;
    } cases[] = {{"none", 0},
                 {"NAME", 1},
                 {"Type", 2},
                 {"description", 3},
                 {"desc", 3},
                 {"Size", 4},
                 {"modified", 5},
                 {"Created", 6},
                 {"DATE", 6},
                 {"RevNone", 7},
                 {"revname", 8},
                 {"RevType", 9},
                 {"RevDescription", 10},
                 {"RevSize", 11},
                 {"RevModified", 12},
                 {"revcreated", 13}};
    for (const auto& c : cases) {
        // Starts at a value that is no sort code, so a parser that reports success without storing
        // a result is caught.
        int code = -1;
        EXPECT_TRUE(ParseSortStyle(c.text, code)) << c.text;
        EXPECT_EQ(code, c.code) << c.text;
    }
    // Every code has a keyword that parses back to the same code, so saving and loading cannot
    // change a sort order.
    for (int code = 0; code <= 13; ++code) {
        int back = -1;
        ASSERT_TRUE(ParseSortStyle(SortStyleKeyword(code), back));
        EXPECT_EQ(back, code);
    }
    // A refused text leaves the output as it was, which lets the loader keep a folder's default.
    // The keyword lookup answers codes outside 0 to 13 with null instead of reading past its
    // table.
    int keep = 5;
    EXPECT_FALSE(ParseSortStyle("RevDate", keep));
    EXPECT_FALSE(ParseSortStyle("", keep));
    EXPECT_EQ(keep, 5);
    EXPECT_EQ(SortStyleKeyword(14), nullptr);
    EXPECT_EQ(SortStyleKeyword(-1), nullptr);
}

// A save starts from the text the last one wrote only while the file is what that save left.
TEST_F(Settings, ASaveKeepsWhatWasEditedByHandSinceTheLastSave) {
    WriteBytes(IniFile(), "; note A\n[Paths]\nNumPaths=1\nPath1=/a\n");
    LoadSettings();
    SaveSettings(false);
    const std::string saved = ptest::ReadText(IniFile());
    // The comment line in front of the first section has to survive a save, so the text is edited
    // and not built anew from the settings.
    ASSERT_EQ(saved.rfind("; note A\n", 0), 0u);

    // Longer, with the time put back.
    const time_t t = MTime(IniFile());
    // The 14 added bytes make the size differ, so the file is no longer what the last save left
    // even though its time is put back.
    WriteBytes(IniFile(), saved + "[Mine]\nkept=1\n");
    SetMTime(IniFile(), t);
    SaveSettings(false);
    EXPECT_EQ(Ini("Mine", "kept"), "1");

    // The same size and time to the nanosecond, written in place: only the change time tells.
    std::string edited = ptest::ReadText(IniFile());
    // Index 7 is the letter after "; note ", so A becomes B and the length stays the same.
    edited[7] = 'B';
    struct stat before {};
    ASSERT_EQ(::stat(IniFile().c_str(), &before), 0);
    // Opening for both reading and writing does not truncate, so the same file is overwritten from
    // its start. The temporary stream closes at the end of the statement, before the times are put
    // back below.
    std::ofstream(IniFile(), std::ios::binary | std::ios::in | std::ios::out) << edited;
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    // This restores access and modification time to the nanosecond, but the system stamps the
    // change time itself, and utimensat cannot set that one. A save that compared only size and
    // modification time would bring note A back and lose the edit.
    ASSERT_EQ(::utimensat(AT_FDCWD, IniFile().c_str(), times, 0), 0);
    SaveSettings(false);
    EXPECT_EQ(ptest::ReadText(IniFile()).rfind("; note B\n", 0), 0u);
    EXPECT_EQ(Ini("Mine", "kept"), "1");
}

// Saves one after another in one session rewrite only what changed since the last one; what
// changed must be in the file all the same.
TEST_F(Settings, EachSaveWritesWhatChangedSinceTheLastOne) {
    for (int i = 0; i < 3; ++i)
        AddDirectory("/lib/" + std::to_string(i), "Folder " + std::to_string(i));
    SaveSettings(false);
    SaveSettings(false); // from the text of the first
    // Each kind of change is made once: a new view for /lib/0, a new description for /lib/1, and
    // /lib/2 swapped for /lib/x. The count stays 3, so the new Path3 cannot be noticed from the
    // count alone.
    auto it = g_directories->begin();
    (*it)->m_nView = 1;
    (*++it)->m_strDescription = "Renamed";
    g_directories->pop_back();
    AddDirectory("/lib/x");
    SaveSettings(false);
    EXPECT_EQ(Ini("/lib/0", "View"), "1");
    EXPECT_EQ(Ini("/lib/1", "Description"), "Renamed");
    EXPECT_EQ(Ini("Paths", "NumPaths"), "3");
    EXPECT_EQ(Ini("Paths", "Path3"), "/lib/x");
    EXPECT_EQ(Ini("/lib/x", "View"), "3");

    // The same folder back with the values its section still holds, then changed again.
    const std::string before = ptest::ReadText(IniFile());
    // /lib/x leaves and /lib/2 returns with values equal to those its old section has, so only the
    // path list differs. The next edit, "Again", must still be seen as a change to that section.
    g_directories->pop_back();
    AddDirectory("/lib/2", "Folder 2");
    SaveSettings(false);
    EXPECT_EQ(Ini("Paths", "Path3"), "/lib/2");
    EXPECT_EQ(Ini("/lib/2", "Description"), "Folder 2");
    g_directories->back()->m_strDescription = "Again";
    SaveSettings(false);
    EXPECT_EQ(Ini("/lib/2", "Description"), "Again");
    EXPECT_NE(ptest::ReadText(IniFile()), before);

    // Out of the last save's order (the first folder moved to the end): each folder is still
    // compared with what its own section got, whichever had its place.
    // /lib/1 now where /lib/0 was, and given exactly the values /lib/0's section got.
    g_directories->splice(g_directories->end(), *g_directories, g_directories->begin());
    // The order is now /lib/1, /lib/2, /lib/0. A comparison by position would find View 1 and
    // "Folder 0" unchanged in first place, and the file would keep View 3 and "Renamed" for
    // /lib/1.
    g_directories->front()->m_nView = 1;
    g_directories->front()->m_strDescription = "Folder 0";
    SaveSettings(false);
    EXPECT_EQ(Ini("Paths", "Path3"), "/lib/0");
    EXPECT_EQ(Ini("/lib/1", "View"), "1");
    EXPECT_EQ(Ini("/lib/1", "Description"), "Folder 0");
    // The last folder is /lib/0, whose section holds View 1. Going back to 3 must reach that
    // section and leave the 1 of /lib/1 alone.
    g_directories->back()->m_nView = 3;
    SaveSettings(false);
    EXPECT_EQ(Ini("/lib/0", "View"), "3");
    EXPECT_EQ(Ini("/lib/1", "View"), "1");
}

// Removing /b moves /c from Path3 to Path2. The old Path3 must go, or the file would list /c
// twice, the second time beyond NumPaths.
TEST_F(Settings, FewerFoldersDeleteTheSurplusPathKeys) {
    WriteBytes(IniFile(), "[Paths]\nNumPaths=3\nPath1=/a\nPath2=/b\nPath3=/c\n");
    LoadSettings();
    ASSERT_EQ(g_directories->size(), 3u);
    g_directories->erase(std::next(g_directories->begin()));
    SaveSettings(false);
    EXPECT_EQ(Ini("Paths", "NumPaths"), "2");
    EXPECT_EQ(Ini("Paths", "Path1"), "/a");
    EXPECT_EQ(Ini("Paths", "Path2"), "/c");
    EXPECT_EQ(Ini("Paths", "Path3"), kAbsent);
}

// Folders come in the order of their numbers, not of their lines; gaps are passed over, and
// numbers above NumPaths are ignored, as Path3 is with a count of 2. Path01 does not count as
// Path1, and an empty value makes no folder. With a count of two billion the load must go by the
// keys present, since trying each number would take far too long.
TEST_F(Settings, DamagedPathCountsNeitherHangNorMakeEmptyFolders) {
    const struct {
        const char* paths;
        std::vector<std::string> folders;
    } cases[] = {
        {"NumPaths=3\nPath3=/c\n", {"/c"}},
        {"NumPaths=3\nPath3=/c\nPath1=/a\n", {"/a", "/c"}},
        {"NumPaths=2\nPath1=/a\nPath3=/c\n", {"/a"}},
        {"NumPaths=2000000000\nPath1999999999=/z\n", {"/z"}},
        {"NumPaths=3\nPath01=/x\nPath2=\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.paths);
        // Needed in each round, because LoadSettings does nothing while the list has folders.
        g_directories->clear();
        WriteBytes(IniFile(), std::string("[Paths]\n") + c.paths);
        LoadSettings();
        EXPECT_EQ(DirectoryPaths(), c.folders);
    }

    g_directories->clear();
    // The same huge count when saving: Path2 has to be deleted as surplus and NumPaths corrected
    // to 1, without trying each number up to the old count.
    WriteBytes(IniFile(), "[Paths]\nNumPaths=2000000000\nPath1=/a\nPath2=/b\n");
    LoadSettings();
    EXPECT_EQ(DirectoryPaths(), (std::vector<std::string>{"/a", "/b"}));
    g_directories->pop_back();
    SaveSettings(false);
    EXPECT_EQ(Ini("Paths", "NumPaths"), "1");
    EXPECT_EQ(Ini("Paths", "Path2"), kAbsent);
}

// The first load finds no registry values and takes the ini copies; widths the file lacks, such as
// the third, keep their default of 150. The second load finds both and must prefer the registry.
TEST_F(Settings, RegistryValuesWinOverTheirCopies) {
    WriteBytes(IniFile(), "[Partorium Options]\nCacheFile=" + Path("ini.cache") +
                              "\nBlockInsert=1\nColumn1Width=11\nColumn2Width=12\n");
    LoadSettings();
    EXPECT_EQ(g_settings->CachePath, Path("ini.cache"));
    EXPECT_EQ(g_settings->ExistingBlockResolution, 1);
    EXPECT_EQ(g_settings->BlockColumnWidths[0], 11);
    EXPECT_EQ(g_settings->BlockColumnWidths[1], 12);
    EXPECT_EQ(g_settings->BlockColumnWidths[2], 150);

    // The ini file from above is still in place, so each value checked next has a competing copy
    // or a default to win over.
    StartSession();
    RegWriteText("CacheFileLocation", Path("reg.cache").c_str());
    RegWrite("BlockInsert", 2);
    RegWrite("ColumnWidth1", 21);
    RegWrite("DColumnWidth1", 31);
    RegWrite("DColumnWidth3", 33);
    LoadSettings();
    EXPECT_EQ(g_settings->CachePath, Path("reg.cache"));
    EXPECT_EQ(g_settings->ExistingBlockResolution, 2);
    // With "ColumnWidth1" present the ini widths are not looked at, even where the registry
    // lacks a value.
    EXPECT_EQ(std::vector<int>(g_settings->BlockColumnWidths, g_settings->BlockColumnWidths + 3),
              (std::vector<int>{21, 35, 150}));
    // The absent DColumnWidth2 leaves 40 between the two registry values, so a gap does not stop
    // the third from being read.
    EXPECT_EQ(
        std::vector<int>(g_settings->DirectoryColumnWidths, g_settings->DirectoryColumnWidths + 3),
        (std::vector<int>{31, 40, 33}));
}

// A cache is normally believed when the ini file's time matches the one it recorded. Here the time
// does match, and only the missing write permission makes the load read the file, so the
// description comes from there.
TEST_F(Settings, ReadOnlyIniIsNeverWrittenNorTrustedButTheRegistryIs) {
    Directory& d = AddDirectory("/lib/a", "A");
    AddBlock(d, "door");
    SaveSettings(true);
    ASSERT_TRUE(Exists(CacheFile()));

    // Changed behind the cache's back with its time kept, then made read-only: a writable
    // file would let the cache win; a read-only one is read instead.
    time_t t = MTime(IniFile());
    WriteBytes(IniFile(), "[Paths]\nNumPaths=1\nPath1=/lib/a\n[/lib/a]\nDescription=from ini\n");
    SetMTime(IniFile(), t);
    ::chmod(IniFile().c_str(), 0444);
    // Taken after the edit, so that the comparison at the end shows whether the final save touched
    // the file.
    const std::string before = ReadBytes(IniFile());
    StartSession();
    LoadSettings();
    ASSERT_EQ(DirectoryPaths(), (std::vector<std::string>{"/lib/a"}));
    EXPECT_EQ(g_directories->front()->m_strDescription, "from ini");
    EXPECT_EQ(g_directories->front()->m_blocks.size(), 1u)
        << "the blocks still come from the cache";

    // Both changes are made in memory, but only the width has somewhere to go: the registry takes
    // 99 while the ini file keeps its bytes.
    g_directories->front()->m_strDescription = "changed";
    g_settings->BlockColumnWidths[0] = 99;
    SaveSettings(true);
    EXPECT_EQ(ReadBytes(IniFile()), before);
    EXPECT_EQ(RegNumber("ColumnWidth1"), 99u);
}

// While the times match, the path list and folder options come from the cache and the ini sections
// are not consulted. The edited width of 5 loses as well; the save also put widths in the
// registry, which outranks the ini copy.
TEST_F(Settings, TrustedCacheReadsNothingOfTheFolderSections) {
    Directory& d = AddDirectory("/lib/a", "from cache");
    d.m_nView = 2;
    AddBlock(d, "door");
    g_settings->BlockColumnWidths[3] = 77;
    SaveSettings(true);

    // Edit the ini file behind the cache's back but keep its time: the cache wins.
    time_t t = MTime(IniFile());
    WriteBytes(IniFile(), "[Paths]\nNumPaths=1\nPath1=/lib/other\n[/lib/a]\nDescription=x\n"
                          "[Partorium Options]\nColumn4Width=5\n");
    // Without this the rewrite would give the file a new time and the load could take the edited
    // list instead.
    SetMTime(IniFile(), t);
    StartSession();
    LoadSettings();
    ASSERT_EQ(DirectoryPaths(), (std::vector<std::string>{"/lib/a"}));
    EXPECT_EQ(g_directories->front()->m_strDescription, "from cache");
    EXPECT_EQ(g_directories->front()->m_nView, 2);
    EXPECT_EQ(g_settings->BlockColumnWidths[3], 77);
}

// With an edited file its path list decides which folders exist, the cache supplies blocks and
// options for those it knows by exact path, and the ini supplies each description.
TEST_F(Settings, EditedIniIsMergedWithTheCachedFolders) {
    Directory& lib = AddDirectory("/x/Lib", "cached");
    lib.m_nView = 0;
    lib.m_bExplode = 1;
    AddBlock(lib, "door");
    AddBlock(lib, "window");
    Directory& old = AddDirectory("/x/Old");
    AddBlock(old, "gone");
    SaveSettings(true);

    // The user lists the first folder in other letter case, and a new one, and drops /x/Old.
    WriteBytes(IniFile(), "[Paths]\nNumPaths=3\nPath1=/x/LIB\nPath2=/x/Lib\nPath3=/x/New\n"
                          "[/x/Lib]\nDescription=edited\nView=1\nExplode=No\n"
                          "[/x/New]\nView=2\n");
    // Moves the time away from the one in the cache. A rewrite within the same second might
    // otherwise pass for an unedited file.
    SetMTime(IniFile(), MTime(IniFile()) - 100);
    StartSession();
    LoadSettings();
    // The cached folder comes first although the file lists it second; the others follow in file
    // order.
    EXPECT_EQ(DirectoryPaths(), (std::vector<std::string>{"/x/Lib", "/x/LIB", "/x/New"}));
    Directory& kept = *FindDirectory("/x/Lib");
    EXPECT_EQ(kept.m_blocks.size(), 2u) << "a cached folder keeps its blocks";
    EXPECT_EQ(kept.m_strDescription, "edited") << "descriptions always come from the ini";
    EXPECT_EQ(kept.m_nView, 0) << "a cached folder keeps its cached options";
    EXPECT_EQ(kept.m_bExplode, 1);
    // /x/LIB is a folder of its own, as paths are compared by case and the cached blocks belong to
    // /x/Lib. Section names are not, so it takes View 1 from [/x/Lib], the very value the cached
    // folder ignores.
    Directory& respelled = *FindDirectory("/x/LIB");
    EXPECT_TRUE(respelled.m_blocks.empty());
    EXPECT_EQ(respelled.m_nView, 1) << "its section is found without regard to case";
    EXPECT_EQ(FindDirectory("/x/New")->m_nView, 2);
    EXPECT_EQ(FindDirectory("/x/Old"), nullptr);
}

// SaveSettings(false) writes no cache, so the folder's values can only come back through the ini
// file. Letters outside ASCII, a space in the section name and a comma in the description must
// survive unchanged.
TEST_F(Settings, RoundTripThroughTheIniFileAlone) {
    Directory& d = AddDirectory("/lib/ßpecial dir", "Türen, 70 mm");
    d.m_nScaleMode = 2;
    // Has an exact binary form and fits in six decimals, so the text gives back the same value.
    d.m_dRotation = 12.5;
    d.m_bMultiple = 1;
    d.m_bRepeat = 1;
    d.m_bShowInsPts = 0;
    d.m_nView = 0;
    d.m_nSortKey = 11;
    d.m_strScheme = "Elec";
    g_settings->ExistingBlockResolution = 2;
    g_settings->DirectoryColumnWidths[1] = 41;
    g_settings->DialogWidth = 1210;
    g_settings->DialogHeight = 733;
    SaveSettings(false);

    StartSession();
    LoadSettings();
    ASSERT_EQ(g_directories->size(), 1u);
    const Directory& r = *g_directories->front();
    EXPECT_EQ(r.m_strPath, "/lib/ßpecial dir");
    EXPECT_EQ(r.m_strDescription, "Türen, 70 mm");
    EXPECT_EQ(r.m_nScaleMode, 2);
    EXPECT_DOUBLE_EQ(r.m_dRotation, 12.5);
    EXPECT_EQ(r.m_bMultiple, 1);
    EXPECT_EQ(r.m_bRepeat, 1);
    EXPECT_EQ(r.m_bShowInsPts, 0);
    EXPECT_EQ(r.m_nView, 0);
    EXPECT_EQ(r.m_nSortKey, 11);
    EXPECT_EQ(r.m_strScheme, "Elec");
    EXPECT_EQ(g_settings->ExistingBlockResolution, 2);
    EXPECT_EQ(g_settings->DirectoryColumnWidths[1], 41);
    EXPECT_EQ(g_settings->DialogWidth, 1210);
    EXPECT_EQ(g_settings->DialogHeight, 733);
}

// A load into a filled list must neither replace nor extend it, and its return value tells the
// caller that nothing was read. Once the list is empty, the same call reads the file.
TEST_F(Settings, LoadWithFoldersLoadsNothingAndSaysSo) {
    AddDirectory("/lib/a");
    WriteBytes(IniFile(), "[Paths]\nNumPaths=1\nPath1=/lib/b\n");
    EXPECT_FALSE(LoadSettings()) << "the opening browser fills its panes from the list it has";
    EXPECT_EQ(DirectoryPaths(), (std::vector<std::string>{"/lib/a"}));
    g_directories->clear();
    EXPECT_TRUE(LoadSettings());
    EXPECT_EQ(DirectoryPaths(), (std::vector<std::string>{"/lib/b"}));
}

// The folder with partorium.ini is preferred, then the one with acad14.cfg; with neither, the bare
// names remain and are relative to the current folder. The cache goes beside the ini file in each
// case.
TEST_F(Settings, FilesAreFoundOnTheHostsSearchPathElseBesideItsConfiguration) {
    // The current folder belongs to the whole process, so it is put back before the test ends.
    const std::filesystem::path here = std::filesystem::current_path();
    const std::string withIni = Path("with-ini"), withCfg = Path("with-cfg"), bare = Path("none");
    for (const std::string& d : {withIni, withCfg, bare})
        std::filesystem::create_directory(d);
    WriteBytes(withIni + "/partorium.ini", "[Paths]\nNumPaths=1\nPath1=/lib/found\n");
    WriteBytes(withIni + "/acad14.cfg", "");
    WriteBytes(withCfg + "/acad14.cfg", "");
    // The drawing's folder is on the search path too: let it be one with neither file.
    std::filesystem::current_path(bare);
    // Only the call matters, not its answer: it has to be made while the empty folder is current,
    // before the cases move on.
    resbuf rb{};
    ads_getvar("DWGPREFIX", &rb);
    if (rb.restype == RTSTR)
        std::free(rb.resval.rstring); // the host allocates with malloc

    const struct {
        std::string cwd, ini, cache;
    } cases[] = {
        {withIni, withIni + "/partorium.ini", withIni + "/partorium.cache"},
        {withCfg, withCfg + "/partorium.ini", withCfg + "/partorium.cache"},
        {bare, "partorium.ini", "partorium.cache"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cwd);
        std::filesystem::current_path(c.cwd);
        StartSession();
        // Empty paths are what starts the search. StartSession has just filled them in, and with a
        // set path the load would use the test's own file.
        g_settings->IniPath.clear();
        g_settings->CachePath.clear();
        LoadSettings();
        EXPECT_EQ(g_settings->IniPath, c.ini);
        EXPECT_EQ(g_settings->CachePath, c.cache);
    }
    std::filesystem::current_path(here);
    // The first case read the file it found.
    std::filesystem::current_path(withIni);
    // The loop ended in the folder without files, so the list is empty. This loads again from the
    // first folder to check the content found there as well as the path.
    StartSession();
    g_settings->IniPath.clear();
    LoadSettings();
    std::filesystem::current_path(here);
    EXPECT_EQ(DirectoryPaths(), (std::vector<std::string>{"/lib/found"}));
}

// The host runs in the user's locale; the file must not follow it.
TEST_F(Settings, RotationsKeepTheirDecimalPointInACommaLocale) {
    // Held in an optional so that the locale can be ended before the checks, not only when the
    // test returns.
    std::optional<ptest::CommaLocale> comma(std::in_place);
    ASSERT_TRUE(comma->Active()) << "localedef is needed to make a comma locale";

    // A conversion that followed the locale would stop at the point and read 12. The second value
    // shows that text after the number is ignored, giving -7.5.
    WriteBytes(IniFile(), "[Paths]\nNumPaths=2\nPath1=/a\nPath2=/b\n"
                          "[/a]\nRotation=12.25\n[/b]\nRotation=-7.5xyz\n");
    LoadSettings();
    const double a = FindDirectory("/a")->m_dRotation, b = FindDirectory("/b")->m_dRotation;
    SaveSettings(false);
    // Read while the comma locale is still active, after a save made under it, so a comma as
    // decimal sign would show up here.
    const std::string written = Ini("/a", "Rotation");
    comma.reset();
    EXPECT_DOUBLE_EQ(a, 12.25);
    EXPECT_DOUBLE_EQ(b, -7.5);
    EXPECT_EQ(written, "12.250000");
}
