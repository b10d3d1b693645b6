// The cache file: what it stores, what it restores, and what happens to a damaged one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/win/Archive.h"
#include "platform/win/Raster.h"
#include "src/library/CacheFile.h"
#include "tests/settings/SettingsEnv.h"

using namespace pt_test;

namespace {

// The cache file as the settings name it, with the settings' widths and the library's folders.
class Cache : public SettingsEnv {
protected:
    // Returns the settings file's time kept in the cache, or -1. As -1 comes back for a damaged
    // cache, a missing one and a good one written without a settings file, the tests also look at
    // g_directories, m_printed and whether the file is still there.
    static int64_t ReadCache() {
        return ReadCacheFile(g_settings->CachePath, g_settings->BlockColumnWidths, *g_directories);
    }
    // The path of the settings file goes along because that file's modification time is stored at
    // the front of the cache.
    static bool WriteCache() {
        return WriteCacheFile(g_settings->CachePath, g_settings->IniPath,
                              g_settings->BlockColumnWidths, *g_directories);
    }
};

// rgb is 0xRRGGBB, so 0xFF0000 gives a red picture and 0x0000FF a blue one.
win::Bitmap SolidBitmap(int w, int h, uint32_t rgb) {
    win::Bitmap bmp(w, h);
    for (auto& px : bmp.Pixels())
        px = rgb;
    return bmp;
}

// Reads four bytes at the given offset, lowest first, starting from the highest: 0A 00 00 00 gives
// 10. The cast to uint8_t matters for bytes from 0x80 up: 1700000000 is stored as 00 F1 53 65, and
// a sign-extended F1 would set all the bits above it. The caller makes sure that four bytes are
// there.
uint32_t Le32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
    return v;
}

// Temporary files of writers of path left in its folder.
int TempFilesBeside(const std::string& path) {
    const std::filesystem::path p(path);
    // The cache file itself is not counted: its own name is shorter than this prefix and so cannot
    // begin with it.
    const std::string prefix = "." + p.filename().string() + ".";
    int n = 0;
    // rfind with position 0 tests just the start of the name, and the comparison adds 1 or 0.
    for (const auto& e : std::filesystem::directory_iterator(p.parent_path()))
        n += e.path().filename().string().rfind(prefix, 0) == 0;
    return n;
}

} // namespace

TEST_F(Cache, EmptyLibraryStoresTimeWidthsAndAnEmptyList) {
    WriteBytes(IniFile(), "[Paths]\nNumPaths=0\n");
    // Set after the write, which would otherwise move the time to now.
    SetMTime(IniFile(), 1700000000);
    for (int i = 0; i < 6; ++i)
        g_settings->BlockColumnWidths[i] = 10 + i;
    ASSERT_TRUE(WriteCache());
    const std::string bytes = ReadBytes(CacheFile());
    // The time (4 bytes), six column widths of 4 bytes (24) and the count of directories as a
    // 16-bit word (2): 30 bytes.
    ASSERT_EQ(bytes.size(), 4u + 24u + 2u);
    EXPECT_EQ(Le32(bytes, 0), 1700000000u);
    EXPECT_EQ(Le32(bytes, 4), 10u);
    // The sixth width lies at 4 + 5 * 4 = 24 and was set to 10 + 5.
    EXPECT_EQ(Le32(bytes, 24), 15u);
    EXPECT_EQ(bytes.substr(28), std::string(2, '\0'));

    // A new session comes between writing and reading so that the values checked below have to
    // come from the file.
    StartSession();
    EXPECT_EQ(ReadCache(), 1700000000);
    EXPECT_TRUE(g_directories->empty());
    EXPECT_EQ(g_settings->BlockColumnWidths[5], 15);
}

TEST_F(Cache, WithoutSettingsFileTheStoredTimeMatchesNothing) {
    ASSERT_TRUE(WriteCache());
    StartSession();
    EXPECT_EQ(ReadCache(), -1);
    EXPECT_TRUE(Exists(CacheFile())) << "a valid cache is kept";
}

TEST_F(Cache, DirectoriesBlocksAndPicturesComeBackAsWritten) {
    Directory& big = AddDirectory("/lib/big", "Big pictures");
    big.m_nScaleMode = 2;
    big.m_dRotation = 90.0;
    big.m_bRepeat = 1;
    big.m_nSortKey = 12;
    big.m_nTopIndex = 4;
    big.m_nSelected = 7;
    big.m_strScheme = "Arch";
    // The first picture added gets index 1, because index 0 is taken by the placeholder.
    ASSERT_EQ(big.m_imlLarge.Add(SolidBitmap(130, 96, 0xFF0000)), 1);
    ASSERT_EQ(big.m_imlSmall.Add(SolidBitmap(66, 49, 0x0000FF)), 1);
    Block& door = AddBlock(big, "door");
    door.m_strDescription = "Single door";
    // The two blocks differ in this flag: door is written as loaded, unread is not. On reading,
    // the flag comes back as m_bCached and the status as m_statusCached.
    door.m_bLoaded = 1;
    door.m_status.m_ctime = 1000;
    door.m_status.m_mtime = 2000;
    door.m_status.m_size = 3000;
    door.m_timeCreated = 11;
    door.m_timeUpdated = 22;
    door.m_nImage = 1;
    door.m_nType = 15;
    Block& unread = AddBlock(big, "unread");
    unread.m_status.m_size = 5;

    Directory& small = AddDirectory("/lib/small");
    // The flag has to be set before CreateImageLists, which then leaves the large list uncreated.
    small.m_bLargeImages = 0;
    small.CreateImageLists();
    ASSERT_EQ(small.m_imlSmall.Add(SolidBitmap(66, 49, 0x00FF00)), 1);
    AddBlock(small, "a");

    ASSERT_TRUE(WriteCache());
    StartSession();
    // This is a good read all the same: no settings file was written here, so there is no time to
    // return.
    EXPECT_EQ(ReadCache(), -1);
    ASSERT_EQ(DirectoryPaths(), (std::vector<std::string>{"/lib/big", "/lib/small"}));

    const Directory& b = *FindDirectory("/lib/big");
    EXPECT_EQ(b.m_strDescription, "Big pictures");
    EXPECT_EQ(b.m_nScaleMode, 2);
    EXPECT_DOUBLE_EQ(b.m_dRotation, 90.0);
    EXPECT_EQ(b.m_bRepeat, 1);
    EXPECT_EQ(b.m_nSortKey, 12);
    EXPECT_EQ(b.m_nTopIndex, 4);
    EXPECT_EQ(b.m_nSelected, 7);
    EXPECT_EQ(b.m_strScheme, "Arch");
    ASSERT_EQ(b.m_imlLarge.GetImageCount(), 2);
    ASSERT_EQ(b.m_imlSmall.GetImageCount(), 2);
    std::vector<uint32_t> px;
    ASSERT_TRUE(b.m_imlLarge.GetPixels(1, px));
    // The mask drops the top byte, which is no part of the colour.
    EXPECT_EQ(px[0] & 0xFFFFFF, 0xFF0000u);
    ASSERT_TRUE(b.m_imlSmall.GetPixels(1, px));
    EXPECT_EQ(px[0] & 0xFFFFFF, 0x0000FFu);
    ASSERT_TRUE(b.m_imlSmall.GetPixels(0, px));
    // Pixels run row by row, 66 to a row: 66 + 10 is column 10 of the second row, just inside the
    // one-pixel frame, while pixel 0 is the corner of the frame.
    EXPECT_EQ(px[66 + 10] & 0xFFFFFF, 0xFFFFFFu) << "the placeholder stays at index 0";
    EXPECT_EQ(px[0] & 0xFFFFFF, 0u) << "with its black frame";

    ASSERT_EQ(b.m_blocks.size(), 2u);
    const Block& d = *b.m_blocks.front();
    EXPECT_EQ(d.m_strName, "door");
    EXPECT_EQ(d.m_strDescription, "Single door");
    EXPECT_EQ(d.m_bLoaded, 0) << "nothing is loaded until a scan confirms it";
    EXPECT_EQ(d.m_bCached, 1);
    EXPECT_EQ(d.m_statusCached.m_ctime, 1000);
    EXPECT_EQ(d.m_statusCached.m_mtime, 2000);
    EXPECT_EQ(d.m_statusCached.m_size, 3000);
    EXPECT_EQ(d.m_status.m_size, 0) << "the current status is not stored";
    EXPECT_EQ(d.m_timeCreated, 11);
    EXPECT_EQ(d.m_timeUpdated, 22);
    EXPECT_EQ(d.m_nImage, 1);
    EXPECT_EQ(d.m_nType, 15);
    EXPECT_EQ(b.m_blocks.back()->m_bCached, 0);

    const Directory& s = *FindDirectory("/lib/small");
    EXPECT_EQ(s.m_bLargeImages, 0);
    EXPECT_FALSE(s.m_imlLarge.IsCreated());
    EXPECT_EQ(s.m_imlSmall.GetImageCount(), 2);
    EXPECT_EQ(s.m_blocks.size(), 1u);
    // With -1 returned for good and damaged caches alike, the empty output is what shows that
    // nothing was rejected.
    EXPECT_TRUE(m_printed.empty()) << m_printed;
}

// Every way a cache can be wrong ends the same: one note on the command line, the file
// deleted, no directory kept.
// The stream's bytes, not only a round trip: two fields swapped on both sides would read back
// and still break every cache written by another build.
TEST_F(Cache, EachFieldOfAFolderAndABlockIsStoredInItsPlace) {
    // The numbers differ from one another and neighbouring flags alternate from m_bExplode on, so
    // that two neighbours exchanged in the stream change the bytes.
    Directory& d = AddDirectory("/lib", "Doors");
    d.m_nScaleMode = 2;
    d.m_bPromptRotation = 1;
    d.m_nSortKey = 12;
    d.m_dRotation = 1.5;
    d.m_bExplode = 1;
    d.m_bMultiple = 0;
    d.m_bRepeat = 1;
    d.m_bCache = 0;
    d.m_bShowInsPts = 1;
    d.m_nTopIndex = 4;
    d.m_nSelected = 7;
    d.m_nView = 3;
    d.m_strScheme = "Arch";
    d.m_bLargeImages = 0;
    Block& b = AddBlock(d, "door");
    b.m_strDescription = "One";
    b.m_bLoaded = 1;
    b.m_status.m_ctime = 0x1001;
    b.m_status.m_mtime = 0x1002;
    b.m_status.m_size = 0x1003;
    b.m_timeCreated = 0x1004;
    b.m_timeUpdated = 0x1005;
    b.m_nImage = 6;
    b.m_nType = 15;

    // Serialize is called on the object directly, so no class name or schema stands before its
    // fields. The archive is closed before the data is taken, so that nothing is left in its
    // buffer.
    auto bytesOf = [](auto& object) {
        CMemArchiveStream stream;
        {
            CArchive ar(&stream, CArchive::store);
            object.Serialize(ar);
            ar.Close();
        }
        return stream.Data();
    };
    std::vector<uint8_t> want;
    // Lowest byte first: 12 becomes 0C 00 00 00.
    auto i32 = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k)
            want.push_back(uint8_t(v >> (8 * k)));
    };
    // One length byte, then the text without a terminating zero: "/lib" becomes 04 2F 6C 69 62.
    // This holds for short strings such as those used here; long ones have a wider length.
    auto str = [&](const std::string& t) {
        want.push_back(uint8_t(t.size()));
        want.insert(want.end(), t.begin(), t.end());
    };
    i32(2), i32(1), i32(12);
    // The double 1.5 is 0x3FF8000000000000, again lowest byte first.
    for (uint8_t byte : {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}) // 1.5
        want.push_back(byte);
    i32(1), i32(0), i32(1), i32(0), i32(1);
    str("/lib"), str("Doors");
    i32(4), i32(7), i32(3);
    str("Arch");
    i32(0); // no large pictures: the small list follows
    const std::vector<uint8_t> folder = bytesOf(d);
    // Pictures and blocks follow the expected fields, so just the beginning is compared. This
    // check also keeps begin() + want.size() inside the vector.
    ASSERT_GT(folder.size(), want.size());
    EXPECT_EQ(std::vector<uint8_t>(folder.begin(), folder.begin() + want.size()), want);

    want.clear();
    str("door"), str("One");
    i32(1), i32(0x1001), i32(0x1002), i32(0x1003), i32(0x1004), i32(0x1005), i32(6), i32(15);
    // A block has nothing after its type, so here the whole stream is compared.
    EXPECT_EQ(bytesOf(b), want);
}

TEST_F(Cache, DamagedCachesAreReportedDeletedAndIgnored) {
    Directory& dir = AddDirectory("/lib/a", "A");
    AddBlock(dir, "door");
    AddBlock(dir, "window");
    ASSERT_TRUE(WriteCache());
    const std::string good = ReadBytes(CacheFile());
    const size_t cls = good.find("Directory");
    ASSERT_NE(cls, std::string::npos);
    // The name has 9 characters and the fields before the path take 3 * 4 + 8 + 5 * 4 = 40 bytes.
    // If a field is added before the path, this stops the test before the wrong byte is patched.
    ASSERT_EQ(good[cls + 9 + 40], char(6)) << "the length of \"/lib/a\"";
    const size_t blockCls = good.find("Block");
    ASSERT_NE(blockCls, std::string::npos);

    // Works on a copy and overwrites as many bytes as it is given, so the file keeps its length
    // and later offsets stay valid.
    auto patched = [&](size_t at, const std::string& with) {
        std::string b = good;
        b.replace(at, with.size(), with);
        return b;
    };
    // The huge lengths use the archive's escapes. A count of FF FF says that 32 bits follow, here
    // FF FF FF 7F, or 2147483647. A string length starts with one byte more: FF leads to a 16-bit
    // length, whose FF FF leads to the same 32-bit number. The count of directories stands at 4 +
    // 24 = 28.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"unknown class name", patched(cls, "Directorx")},
        {"unknown block class", patched(blockCls, "Blocx")},
        // The schema is the WORD before the name's length WORD.
        {"other directory schema", patched(cls - 4, std::string("\x02\x00", 2))},
        {"other block schema", patched(blockCls - 4, std::string("\x07\x00", 2))},
        {"cut in the header", good.substr(0, 10)},
        {"cut in a picture", good.substr(0, good.size() / 2)},
        {"cut before the last block", good.substr(0, good.size() - 3)},
        {"huge directory count", patched(28, std::string("\xFF\xFF\xFF\xFF\xFF\x7F", 6))},
        // The path's length: after the name, three integers, a double and five flags.
        {"huge path length",
         patched(cls + 9 + 40, std::string("\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 7))},
        {"empty file", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StartSession();
        m_printed.clear();
        // Written anew in each pass, because the read of the pass before has deleted the file.
        WriteBytes(CacheFile(), c.bytes);
        EXPECT_EQ(ReadCache(), -1);
        EXPECT_TRUE(g_directories->empty());
        EXPECT_FALSE(Exists(CacheFile()));
        // Comparing the whole output also proves that the note is printed once.
        EXPECT_EQ(m_printed, "Partorium: Invalid cache file, CArchiveException!\n");
    }
}

TEST_F(Cache, ADamagedCacheMakesTheLoadReadTheSettingsFile) {
    AddBlock(AddDirectory("/lib/a"), "door");
    // Writes the settings file as well as the cache, so the load has something to fall back on.
    SaveSettings(true);
    std::string bytes = ReadBytes(CacheFile());
    // One missing byte is enough to make the cache invalid.
    bytes.resize(bytes.size() - 1);
    WriteBytes(CacheFile(), bytes);
    StartSession();
    LoadSettings();
    EXPECT_EQ(DirectoryPaths(), (std::vector<std::string>{"/lib/a"}));
    // The block was stored in the cache alone, so an empty list shows that the folder came from
    // the settings file.
    EXPECT_TRUE(g_directories->front()->m_blocks.empty());
    EXPECT_FALSE(Exists(CacheFile()));
}

// Unlike a damaged cache, a missing one is passed over in silence.
TEST_F(Cache, MissingCacheIsNoCache) {
    EXPECT_EQ(ReadCache(), -1);
    EXPECT_TRUE(m_printed.empty());
    EXPECT_TRUE(m_boxes.empty());
}

// Two hosts on one profile quitting together, with different libraries: neither is told
// the cache could not be written, and the cache is one of theirs whole.
TEST_F(Cache, TwoHostsWritingTheCacheAtOnceNeverFailAndTheLastWinsWhole) {
    auto host = [&](const char* folder, int blocks) {
        // The child works on its own copy of the fixture and globals, so the two hosts share
        // nothing but the files on disk.
        pid_t pid = ::fork();
        if (pid == 0) {
            StartSession();
            Directory& d = AddDirectory(folder);
            for (int i = 0; i < blocks; ++i)
                AddBlock(d, "block " + std::to_string(i));
            // An assertion that fails in the child would not reach the parent's test result, so
            // failed writes and message boxes are counted and returned as the exit status, capped
            // at the 255 it can hold. _exit leaves without running the test program's own clean-up
            // a second time.
            int failures = 0;
            // Many rounds make it likely that the writes of both hosts overlap.
            for (int round = 0; round < 30; ++round)
                failures += !WriteCache();
            ::_exit(std::min(255, failures + int(m_boxes.size())));
        }
        return pid;
    };
    // Both children are started before either is waited for; otherwise they would write one after
    // the other.
    const pid_t a = host("/lib/a", 3000), b = host("/lib/b", 2000);
    for (pid_t pid : {a, b}) {
        int status = -1;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "a host was told the cache could not be written";
    }
    StartSession();
    m_printed.clear();
    ReadCache();
    EXPECT_EQ(m_printed, "") << "the cache read as damaged";
    ASSERT_EQ(g_directories->size(), 1u) << "the cache did not read back whole";
    const Directory& d = *g_directories->front();
    // Path and count have to belong together: /lib/a with 2000 blocks would be a mixture of the
    // two writers.
    EXPECT_EQ(d.m_blocks.size(), d.m_strPath == "/lib/a" ? 3000u : 2000u);
    EXPECT_EQ(TempFilesBeside(CacheFile()), 0);
}

TEST_F(Cache, AProtectedCacheIsKeptAndTheUserIsTold) {
    // Read-only first, then without any permission. Each pass ends by setting 0644 again, which
    // lets the next one write its cache.
    for (mode_t mode : {0444, 0000}) {
        SCOPED_TRACE(mode);
        StartSession();
        m_boxes.clear();
        AddBlock(AddDirectory("/lib/a"), "door");
        ASSERT_TRUE(WriteCache());
        // Read before the mode changes, as 0000 would forbid it.
        const std::string previous = ReadBytes(CacheFile());
        ASSERT_EQ(::chmod(CacheFile().c_str(), mode), 0);
        struct stat before {};
        ASSERT_EQ(::stat(CacheFile().c_str(), &before), 0);

        AddDirectory("/lib/b");
        EXPECT_FALSE(WriteCache());
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].rfind("Partorium|The cache file could not be written to:\n", 0), 0u)
            << m_boxes[0];
        struct stat after {};
        ASSERT_EQ(::stat(CacheFile().c_str(), &after), 0);
        // Renaming a new file over the old one needs write permission on the folder, not on the
        // file, so the mode alone would not prevent it. The inode number shows a replacement, and
        // stat can tell it even at mode 0000.
        EXPECT_EQ(after.st_ino, before.st_ino) << "the protected cache was replaced";
        // The mask leaves out the file type, which st_mode holds too.
        EXPECT_EQ(after.st_mode & 07777, mode);

        // Damaged, it is still not deleted.
        StartSession();
        ::chmod(CacheFile().c_str(), 0644);
        // The file is opened up just for this write and protected again before the read.
        WriteBytes(CacheFile(), previous.substr(0, previous.size() / 2));
        ::chmod(CacheFile().c_str(), mode);
        EXPECT_EQ(ReadCache(), -1);
        EXPECT_TRUE(Exists(CacheFile())) << "a protected cache was deleted";
        ::chmod(CacheFile().c_str(), 0644);
        EXPECT_EQ(TempFilesBeside(CacheFile()), 0);
    }
}

TEST_F(Cache, AFailedWriteKeepsThePreviousCacheAndTellsTheUser) {
    AddBlock(AddDirectory("/lib/a"), "door");
    ASSERT_TRUE(WriteCache());
    const std::string previous = ReadBytes(CacheFile());

    // The new cache cannot be written whole: files may not grow past a few bytes, as on a
    // full disk.
    AddDirectory("/lib/b");
    {
        struct rlimit old {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        // By default this signal ends the process when a write passes the limit; ignored, it lets
        // the write fail with an error that WriteCache can report.
        auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // Just the soft limit is lowered: a process without privileges could not raise the hard
        // one again. 16 bytes do not even hold the time and the column widths, which take 28.
        small.rlim_cur = 16;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // An EXPECT, not an ASSERT, which would return at once and leave the limit and the ignored
        // signal in force for the tests that follow.
        EXPECT_FALSE(WriteCache());
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::signal(SIGXFSZ, oldHandler);
    }
    // Compared after the limit is lifted; the old bytes must be there unchanged, not cut to 16.
    EXPECT_EQ(ReadBytes(CacheFile()), previous);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0],
              "Partorium|The cache file could not be written to:\n" + CacheFile() +
                  "\nPlease correct the problem by clicking the preferences button in Partorium\n"
                  "and changing the location. This error is typically generated by setting the\n"
                  "location to a read-only directory, but may also occur if hard-drive space is "
                  "low.");
    EXPECT_EQ(TempFilesBeside(CacheFile()), 0) << "the failed write left its temporary file";

    // A location in a folder that does not exist fails the same way.
    m_boxes.clear();
    g_settings->CachePath = Path("no/such/folder/partorium.cache");
    EXPECT_FALSE(WriteCache());
    EXPECT_EQ(m_boxes.size(), 1u);
}

TEST_F(Cache, BlocksWrittenLoadedAreConfirmedWithoutOpeningTheirFiles) {
    // A real folder with a file whose status the block carries.
    const std::string folder = Path("lib");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    // The content is no drawing, so nothing useful could be read from it; the file matters for its
    // size and times.
    WriteBytes(folder + "/door.dwg", "not a drawing at all");
    win::CFileStatus st;
    ASSERT_TRUE(win::GetStatus(folder + "/door.dwg", st));
    Directory& d = AddDirectory(folder);
    Block& b = AddBlock(d, "door");
    // The status is stored as the block carries it, so it has to be the file's real one before
    // saving.
    b.m_status = st;
    b.m_bLoaded = 1;
    SaveSettings(true);

    StartSession();
    LoadSettings();
    ASSERT_EQ(g_directories->size(), 1u);
    const Block& r = *g_directories->front()->m_blocks.front();
    win::CFileStatus now;
    // Asked for again after the load, as the loader would find it then, instead of reusing st.
    ASSERT_TRUE(win::GetStatus(folder + "/door.dwg", now));
    // What the loader compares to decide that the file need not be read again.
    EXPECT_TRUE(r.m_bCached);
    EXPECT_EQ(r.m_statusCached.m_size, now.m_size);
    EXPECT_EQ(r.m_statusCached.m_mtime, now.m_mtime);
    EXPECT_EQ(r.m_statusCached.m_ctime, now.m_ctime);
}
