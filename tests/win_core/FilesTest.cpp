/*
 * Checks the file layer on real temporary folders: joining and matching names, finding how a path
 * is really spelled on disk, listing folders, reading a file's status and opening files with share
 * modes. Names are matched without regard to ASCII case throughout, so GetStatus and CFile must
 * find a file under another spelling and report the path as the disk has it. A listing read by
 * FindFiles may be kept and serve later ResolvePath and MayExist calls, which must still follow
 * changes to the folder. The sharing tests hold a file open through one CFile and try others
 * against it, in this process and in a forked one.
 */
#include "platform/win/File.h"
#include "platform/win/FileFind.h"
#include "platform/win/FileStatus.h"
#include "platform/win/Path.h"

#include "tests/support/CommaLocale.h"
#include "tests/support/Drawings.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <clocale>
#include <cwctype>
#include <fstream>
#include <set>
#include <sstream>

using namespace win;

using ptest::TempDir;

namespace {

TEST(Path, JoinsWithOneSeparator) {
    EXPECT_EQ(PathJoin("/lib", "a.dwg"), "/lib/a.dwg");
    EXPECT_EQ(PathJoin("/lib/", "a.dwg"), "/lib/a.dwg");
    EXPECT_EQ(PathJoin("", "a.dwg"), "a.dwg");
    EXPECT_EQ(PathFolder("/lib/sub/a.dwg"), "/lib/sub");
    // The root keeps its slash, since an empty result already means a name without a folder, as in
    // the next line.
    EXPECT_EQ(PathFolder("/a.dwg"), "/");
    EXPECT_EQ(PathFolder("a.dwg"), "");
    EXPECT_EQ(PathFileName("/lib/a.dwg"), "a.dwg");
}

// Names of layers, blocks and commands are upper-cased by the ASCII rule whatever the user's
// locale: in a Turkish one the C library makes 'i' a dotted capital (U+0130, or 0xDD in
// ISO-8859-9) and 'I' a dotless small letter, which would make "insert" and "INSERT" differ.
TEST(Path, UpperAndLowerCaseFollowTheAsciiRuleInATurkishLocale) {
    // The two charmaps show the Turkish rule in different functions: the single-byte one has a
    // dotted capital that toupper can return, while in UTF-8 that letter does not fit in one byte
    // and only towupper gives it. The assertion below therefore accepts either.
    for (const char* charmap : {"ISO-8859-9", "UTF-8"}) {
        SCOPED_TRACE(charmap);
        const std::string name = std::string("tr_TR.") + charmap;
        ptest::BuiltLocale turkish(LC_CTYPE, "tr_TR", charmap, name);
        // The locale is really in force: its own rule differs from ASCII's.
        ASSERT_TRUE(std::toupper('i') != 'I' || std::towupper(L'i') != L'I')
            << "localedef is needed to make " << name;
        EXPECT_EQ(ToUpperAscii("insert idx"), "INSERT IDX");
        EXPECT_EQ(ToLowerAscii("INSERT IDX"), "insert idx");
        EXPECT_EQ(CompareNoCase("walls-i", "WALLS-I"), 0);
        // Bytes above ASCII are left as they are (in either charmap).
        EXPECT_EQ(ToUpperAscii("\xE4\xFD\xC3\xA4"), "\xE4\xFD\xC3\xA4");
    }
}

TEST(Path, ComparesAndMatchesWithoutRegardToCase) {
    EXPECT_EQ(CompareNoCase("Door", "DOOR"), 0);
    // Decided by c against d after folding. Comparing the raw bytes would give the opposite sign,
    // because 'a' (0x61) is above 'A' (0x41).
    EXPECT_LT(CompareNoCase("abc", "ABD"), 0);
    EXPECT_GT(CompareNoCase("abcd", "ABC"), 0);
    EXPECT_NE(CompareNoCase("\xC4", "\xE4"), 0) << "only ASCII letters fold";
    EXPECT_EQ(ToLowerAscii("DOOR.DWG"), "door.dwg");
    // The whole name has to match, a star may stand for nothing (".dwg") and a question mark
    // stands for exactly one character. The last name has no b, so it cannot match, and a matcher
    // that tried every way to share out the letters among the stars would need millions of steps
    // to find that out.
    struct {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.dwg", "DOOR.DWG", true},
        {"*.dwg", "door.dwk", false},
        {"*.dwg", ".dwg", true},
        {"*.dwg", "a.dwg.bak", false},
        {"d??r.*", "Door.x", true},
        {"d?r", "door", false},
        {"*", "", true},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"", "", true},
        {"", "x", false},
        {"*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

TEST(Path, ResolvesEachComponentWithoutRegardToCase) {
    TempDir dir;
    std::filesystem::create_directories(dir / "ZELLIB");
    dir.Write("ZELLIB/DOOR.LSA", "x");
    // Two names that differ only in case need a file system that tells them apart.
    dir.Write("Door.dwg", "1");
    dir.Write("door.dwg", "2");
    EXPECT_EQ(ResolvePath(dir / "zellib/door.lsa"), dir / "ZELLIB/DOOR.LSA");
    EXPECT_EQ(ResolvePath(dir / "door.dwg"), dir / "door.dwg"); // the exact name first
    EXPECT_EQ(ResolvePath(dir / "DOOR.dwg"), dir / "Door.dwg"); // else one of the others
    // The last name does not exist yet: it is kept as given while its folder gets the real
    // spelling, so a new file lands in the existing folder.
    EXPECT_EQ(ResolvePath(dir / "zellib/new.lsa"), dir / "ZELLIB/new.lsa");
    // After a missing component the rest stays as typed; "zellib" is not matched against the
    // folder one level up.
    EXPECT_EQ(ResolvePath(dir / "none/zellib"), dir / "none/zellib");
    // Names missing below a folder spelled otherwise, at every depth.
    std::filesystem::create_directories(dir / "ZELLIB/Sub/Deep");
    EXPECT_EQ(ResolvePath(dir / "zellib/sub/deep/x.lsa"), dir / "ZELLIB/Sub/Deep/x.lsa");
    EXPECT_EQ(ResolvePath(dir / "zellib/sub/none/x.lsa"), dir / "ZELLIB/Sub/none/x.lsa");
    EXPECT_EQ(ResolvePath(dir / "zellib/none/a/b/x.lsa"), dir / "ZELLIB/none/a/b/x.lsa");
    // The doubled slash becomes one and the dot is kept, and neither stops the lookup of the
    // components after it.
    EXPECT_EQ(ResolvePath(dir / "ZELLIB//sub/./DEEP/x"), dir / "ZELLIB/Sub/./Deep/x");
    EXPECT_EQ(ResolvePath(""), "");
}

TEST(Path, AKeptFolderListingFollowsEveryChangeOfTheFolder) {
    TempDir dir;
    dir.Write("DOOR.DWK", "");
    std::filesystem::create_directories(dir / "ZELLIB");
    // Only a folder left alone for a while has its listing kept; an enumeration of it
    // (for other names) keeps the listing it read.
    ::sleep(3);
    EXPECT_TRUE(FindFiles(dir / "*.dwg").empty());
    EXPECT_EQ(ResolvePath(dir / "door.dwk"), dir / "DOOR.DWK");
    EXPECT_EQ(ResolvePath(dir / "window.dwk"), dir / "window.dwk");
    EXPECT_TRUE(MayExist(dir / "door.dwk"));
    EXPECT_FALSE(MayExist(dir / "window.dwk"));
    // The folder is found under its other spelling but is still empty; in the next line the folder
    // itself is missing.
    EXPECT_FALSE(MayExist(dir / "zellib/door.lsa"));
    EXPECT_FALSE(MayExist(dir / "none/door.lsa"));
    // Changes are seen at once, and again once the folder has settled with its new times.
    dir.Write("WINDOW.DWK", "");
    // This changes the times of ZELLIB, not of the folder above it, so each folder on the way has
    // to be checked for itself.
    dir.Write("ZELLIB/Door.lsa", "");
    std::filesystem::remove(dir / "DOOR.DWK");
    // The first pass asks right after the changes, the second after a pause long enough for
    // listings to be kept again. Only the last check differs between them.
    for (int settled = 0; settled < 2; ++settled) {
        SCOPED_TRACE(settled ? "settled" : "just changed");
        EXPECT_EQ(ResolvePath(dir / "window.dwk"), dir / "WINDOW.DWK");
        EXPECT_EQ(ResolvePath(dir / "door.dwk"), dir / "door.dwk");
        EXPECT_TRUE(MayExist(dir / "window.dwk"));
        EXPECT_TRUE(MayExist(dir / "zellib/DOOR.LSA"));
        EXPECT_TRUE(MayExist(dir / "ZELLIB/DOOR.LSA"));
        // A folder that changed a moment ago is always looked at.
        EXPECT_EQ(MayExist(dir / "door.dwk"), !settled);
        if (!settled)
            ::sleep(3);
    }
}

TEST(FileFind, FindsDrawingsInTheFoldersOwnOrder) {
    TempDir dir;
    dir.Write("DOOR.DWG", "d");
    dir.Write("window.dwg", "ww");
    dir.Write("door.dwk", "lock");
    dir.Write("notes.txt", "n");
    std::filesystem::create_directories(dir / "sub.dwg");

    std::vector<std::string> expected; // readdir's own order
    // The names are picked by plain comparison, so the expected list does not depend on the
    // wildcard matching under test. Nothing may be written to the folder between this loop and
    // FindFiles, or the two orders could differ.
    DIR* d = ::opendir(dir.path().c_str());
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "DOOR.DWG" || name == "window.dwg")
            expected.push_back(name);
    }
    ::closedir(d);

    std::vector<FoundFile> found = FindFiles(dir / "*.dwg");
    std::vector<std::string> names;
    for (const FoundFile& f : found)
        names.push_back(f.m_strName);
    EXPECT_EQ(names, expected);
    for (const FoundFile& f : found) {
        EXPECT_EQ(f.m_strPath, dir / f.m_strName);
        EXPECT_EQ(f.m_status.m_size, f.m_strName == "DOOR.DWG" ? 1 : 2);
        EXPECT_FALSE(f.m_bDirectory);
    }
    // A protected drawing says so, unless the caller has no use for it.
    ::chmod((dir / "window.dwg").c_str(), 0444);
    for (unsigned flags : {unsigned(kFindFiles), unsigned(kFindNoReadOnly)})
        for (const FoundFile& f : FindFiles(dir / "*.dwg", flags))
            EXPECT_EQ(f.m_status.m_attribute & kAttrReadOnly,
                      f.m_strName == "window.dwg" && flags == kFindFiles ? kAttrReadOnly : 0)
                << f.m_strName << " " << flags;
    // Two drawings and the folder sub.dwg, which the default flags leave out.
    EXPECT_EQ(FindFiles(dir / "*.DWG", kFindDirectories).size(), 3u);
    EXPECT_TRUE(FindFiles(dir / "missing/*.dwg").empty());
    // The four plain files, again without the folder.
    EXPECT_EQ(FindFiles(dir / "*.*").size(), 4u);
}

TEST(FileFind, ListsEveryRealDrawing) {
    PT_NEED_REAL_DRAWINGS();
    std::ifstream manifest(ptest::RealDrawing("MANIFEST.tsv"));
    ASSERT_TRUE(manifest) << "the shared drawings are missing";
    std::set<std::string> listed;
    std::string line;
    // The first line is dropped as a heading. In the others the name runs up to the first tab, or
    // to the end of the line if there is none.
    std::getline(manifest, line);
    while (std::getline(manifest, line))
        if (!line.empty())
            listed.insert(line.substr(0, line.find('\t')));
    std::set<std::string> found;
    for (const FoundFile& f : FindFiles(ptest::RealDrawing("*.DWG")))
        found.insert(f.m_strName);
    // Comparing sets ignores the order and fails both for a listed drawing that is not found and
    // for a found one that is not listed.
    EXPECT_EQ(found, listed);
}

TEST(FileStatus, ReportsTimesSizeAttributesAndFullPath) {
    TempDir dir;
    std::string file = dir.Write("Part.dwg", std::string(1234, 'x'));
    // utimes takes the access time first, then the modification time. The two differ so that a
    // mix-up would show. It cannot set the time checked as m_ctime, which is why that one stays
    // recent.
    struct timeval times[2] = {{1000000000, 0}, {1200000000, 0}};
    ASSERT_EQ(::utimes(file.c_str(), times), 0);

    CFileStatus status;
    ASSERT_TRUE(GetStatus(dir / "PART.DWG", status));
    EXPECT_EQ(status.m_size, 1234);
    EXPECT_EQ(status.m_atime, 1000000000);
    EXPECT_EQ(status.m_mtime, 1200000000);
    EXPECT_GT(status.m_ctime, 1600000000) << "creation time is now, not the set times";
    EXPECT_EQ(status.m_attribute & kAttrReadOnly, 0);
    EXPECT_STREQ(status.m_szFullName, file.c_str());

    ::chmod(file.c_str(), 0444);
    ASSERT_TRUE(GetStatus(file, status));
    EXPECT_EQ(status.m_attribute & kAttrReadOnly, kAttrReadOnly);

    CFileStatus untouched;
    // A marker value: a failed GetStatus must leave the caller's structure as it was.
    untouched.m_size = -1;
    EXPECT_FALSE(GetStatus(dir / "absent.dwg", untouched));
    EXPECT_EQ(untouched.m_size, -1);

    char cwd[PATH_MAX];
    ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
    // A relative name is completed from the working directory, with the "./" dropped. That
    // directory belongs to the whole process, so it is put back below for the tests that follow.
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    ASSERT_TRUE(GetStatus("./Part.dwg", status));
    EXPECT_STREQ(status.m_szFullName, file.c_str());
    ASSERT_EQ(::chdir(cwd), 0);

    // Times outside 32 bits stop at the nearest limit. Plain truncation would turn 2^40 into 0,
    // since its low 32 bits are all clear.
    EXPECT_EQ(ToTime32(int64_t{1} << 40), INT32_MAX);
    EXPECT_EQ(ToTime32(-(int64_t{1} << 40)), INT32_MIN);
}

TEST(CFile, ReadsWritesAndSeeks) {
    TempDir dir;
    {
        CFile out(dir / "data.bin", CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive);
        out.Write("0123456789", 10);
        EXPECT_EQ(out.GetLength(), 10);
        out.Close();
    }
    CFile in;
    ASSERT_TRUE(in.Open(dir / "DATA.BIN", CFile::modeRead | CFile::shareDenyWrite));
    EXPECT_EQ(in.GetFilePath(), dir / "data.bin");
    char buffer[16] = {};
    // From offset 4 the three digits read are "456", which leaves the position at 7. The buffer
    // starts zeroed, so the text is terminated.
    EXPECT_EQ(in.Seek(4, CFile::begin), 4);
    EXPECT_EQ(in.Read(buffer, 3), 3u);
    EXPECT_STREQ(buffer, "456");
    // Two before the end of ten bytes is 8. The next read gets the last two bytes and stops at 10,
    // the position that the reads at an offset must leave unchanged.
    EXPECT_EQ(in.Seek(-2, CFile::end), 8);
    EXPECT_EQ(in.Read(buffer, sizeof buffer), 2u) << "short read at the end";
    EXPECT_EQ(in.Read(buffer, sizeof buffer), 0u);
    // Reads at an offset leave the position alone.
    char at[16] = {};
    EXPECT_EQ(in.ReadAt(1, at, 3), 3u);
    EXPECT_STREQ(at, "123");
    EXPECT_EQ(in.ReadAt(8, at, sizeof at), 2u);
    // An offset at the very end reads nothing and is no error, unlike the negative one below,
    // which throws.
    EXPECT_EQ(in.ReadAt(10, at, sizeof at), 0u);
    EXPECT_EQ(in.GetPosition(), 10);
    EXPECT_THROW(in.ReadAt(-1, at, 1), CFileException);
    try {
        in.Seek(-1, CFile::begin);
        FAIL() << "seek before the start";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::badSeek);
    }
    try {
        in.Write("x", 1);
        FAIL() << "wrote to a file opened for reading";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::invalidFile);
    }
}

TEST(CFile, OpenFailuresCarryTheirCause) {
    TempDir dir;
    // A missing folder gives the same cause as a missing file, even when creating. A folder opened
    // as a file is denied, and an empty path is bad in itself.
    struct {
        std::string path;
        UINT flags;
        int cause;
    } cases[] = {
        {dir / "absent.dwg", CFile::modeRead, CFileException::fileNotFound},
        {dir / "absent/x.dwg", CFile::modeCreate | CFile::modeWrite, CFileException::fileNotFound},
        {dir.path(), CFile::modeRead, CFileException::accessDenied},
        {"", CFile::modeRead, CFileException::badPath},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CFileException error;
        CFile file;
        EXPECT_FALSE(file.Open(c.path, c.flags, &error));
        EXPECT_EQ(error.m_cause, c.cause);
        EXPECT_FALSE(file.IsOpen());
    }
    // Without an error object to fill, the constructor reports the same failure by throwing.
    EXPECT_THROW(CFile(dir / "absent.dwg", CFile::modeRead), CFileException);
}

TEST(CFile, ExclusiveOpeningExcludesEveryOtherOpener) {
    TempDir dir;
    std::string path = dir.Write("door.dwg", "AC1014 contents");
    CFile holder;
    ASSERT_TRUE(holder.Open(path, CFile::modeRead | CFile::shareExclusive));

    // A second opener in this process (another thread's reader or writer).
    for (UINT share : {CFile::shareExclusive, CFile::shareDenyNone, CFile::shareDenyWrite}) {
        // The holder only reads, yet each opener is refused whatever it offers to share itself:
        // the holder's exclusive mode decides.
        CFileException error;
        CFile other;
        EXPECT_FALSE(other.Open(path, CFile::modeReadWrite | share, &error));
        EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
    }
    // Creating over it does not truncate what the holder has open.
    CFile creator;
    // The file may be emptied only after the sharing check has passed. Truncating as part of the
    // open would destroy the contents before the refusal.
    EXPECT_FALSE(creator.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive));
    EXPECT_EQ(ptest::ReadText(path), "AC1014 contents");

    // And in another process.
    pid_t pid = ::fork();
    // The child gives its verdict as its exit code and leaves through _exit, so it never runs the
    // rest of the test a second time.
    if (pid == 0) {
        CFile other;
        CFileException error;
        bool opened = other.Open(path, CFile::modeRead | CFile::shareExclusive, &error);
        ::_exit(!opened && error.m_cause == CFileException::sharingViolation ? 0 : 1);
    }
    int status = -1;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Closing ends the exclusion at once, while the holder object still exists.
    holder.Close();
    CFile after;
    EXPECT_TRUE(after.Open(path, CFile::modeReadWrite | CFile::shareExclusive));
}

TEST(CFile, SharedOpenersCoexistButExcludeAnExclusiveOne) {
    TempDir dir;
    std::string path = dir.Write("door.dwg", "x");
    CFile a, b, c;
    ASSERT_TRUE(a.Open(path, CFile::modeRead | CFile::shareDenyNone));
    // Denying writers does not clash with a, which only reads.
    ASSERT_TRUE(b.Open(path, CFile::modeRead | CFile::shareDenyWrite));
    // Exclusive use needs the file to have no other opener, and here two readers hold it.
    EXPECT_FALSE(c.Open(path, CFile::modeReadWrite | CFile::shareExclusive));
}

} // namespace
