/*
 * Checks reading and writing of INI files through the profile-string calls, CIniWriteBatch and
 * CIniDocument. Most tests put exact bytes into a temporary folder, make a few calls, then compare
 * return values, buffers or the whole file text. The larger tests are driven by tables, and
 * SCOPED_TRACE names the failing row. Several tests pin how a write reaches the disk: a new file
 * takes the old one's place, a batch holds its changes back, and a read-only file is refused. The
 * batch and the in-memory document are held to the text that separate single writes produce.
 */
#include "platform/win/IniFile.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <vector>

using namespace win;

using ptest::TempDir;

namespace {

// The mixed content matters to several tests: CRLF ends, blanks around a value, two kinds of
// quotes, a key without an equals sign, and two sections whose names differ just in case. A change
// here shifts the expected lengths and lists below.
const char* const kSample = "; settings\r\n"
                            "[Partorium Options]\r\n"
                            "  CacheFile =  /home/u/partorium.cache  \r\n"
                            "BlockInsert=2\r\n"
                            "Column1Width=140px\r\n"
                            "Negative=-35\r\n"
                            "Hex=0x1F\r\n"
                            "Empty=\r\n"
                            "Quoted=\"  spaced  \"\r\n"
                            "Single='x'\r\n"
                            "Lonely\r\n"
                            "\r\n"
                            "[paths]\r\n"
                            "NumPaths=2\r\n"
                            "Path1=/lib/a\r\n"
                            "[Paths]\r\n"
                            "Path1=shadowed by the first section\r\n";

// One read and its outcome. The size goes to the call as it stands, and returned counts the
// characters copied, without the closing NUL.
struct ReadCase {
    const char* section;
    const char* key;
    const char* fallback;
    DWORD size;
    const char* expected;
    DWORD returned;
};

// Runs one table of reads against one unchanged file, so rows don't influence each other and can
// be added in any order.
TEST(IniFile, ReadsValuesWithThePlatformsRules) {
    TempDir dir;
    std::string file = dir.Write("partorium.ini", kSample);
    // Size 6 shows the cut: the full value has 23 characters, five of them fit before the NUL, so
    // the buffer holds "/home" and the call returns 5. A key that is present but empty gives an
    // empty string, while a missing key gives the fallback.
    const ReadCase cases[] = {
        {"Partorium Options", "CacheFile", "", 260, "/home/u/partorium.cache", 23},
        {"PARTORIUM OPTIONS", "cachefile", "", 260, "/home/u/partorium.cache", 23},
        {"Partorium Options", "CacheFile", "", 6, "/home", 5},      // cut to size - 1
        {"Partorium Options", "CacheFile", "", 1, "", 0},           // room for the NUL only
        {"Partorium Options", "Missing", "dflt  ", 260, "dflt", 4}, // default, blanks cut
        {"Partorium Options", "Missing", nullptr, 260, "", 0},      // null default
        {"No Such Section", "CacheFile", "d", 260, "d", 1},
        {"Partorium Options", "Empty", "d", 260, "", 0},            // present but empty
        {"Partorium Options", "Quoted", "", 260, "  spaced  ", 10}, // quotes removed
        {"Partorium Options", "Single", "", 260, "x", 1},
        {"Partorium Options", "Lonely", "d", 260, "", 0},
        {"Paths", "Path1", "", 8191, "/lib/a", 6},        // first section wins
        {"Partorium Options", "Path1", "d", 260, "d", 1}, // keys stay in sections
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key + " size " + std::to_string(c.size));
        // Four spare bytes past the size the call is told about, all set to '#', so that a write
        // beyond the limit lands in memory the test owns and can be seen.
        std::vector<char> buffer(c.size + 4, '#');
        DWORD n = GetPrivateProfileString(c.section, c.key, c.fallback, buffer.data(), c.size,
                                          file.c_str());
        EXPECT_EQ(n, c.returned);
        EXPECT_STREQ(buffer.data(), c.expected);
        // Index c.size is the first byte the call may not touch; a NUL put one place too far would
        // show here.
        EXPECT_EQ(buffer[c.size], '#') << "wrote past the buffer";
    }
}

// A file that does not exist is no error for a reader: it acts like a file without the key, and
// the fallback comes back with its own length.
TEST(IniFile, MissingFileGivesDefaults) {
    TempDir dir;
    std::string file = dir / "absent.ini";
    char buffer[32];
    EXPECT_EQ(
        GetPrivateProfileString("Paths", "Path1", "none", buffer, sizeof buffer, file.c_str()), 4u);
    EXPECT_STREQ(buffer, "none");
    EXPECT_EQ(GetPrivateProfileInt("Paths", "NumPaths", 7, file.c_str()), 7u);
    // With size 0 there is no room even for the NUL, so the result is 0 although the fallback has
    // one character.
    EXPECT_EQ(GetPrivateProfileString("Paths", "Path1", "x", buffer, 0, file.c_str()), 0u);
}

// The call returns an unsigned number, so negative results are compared after the same conversion:
// -35 is expected as 4294967261 with a 32-bit UINT. The fallback goes through that conversion too.
TEST(IniFile, ReadsIntegersLikeThePlatform) {
    TempDir dir;
    std::string file = dir.Write("partorium.ini", kSample);
    struct {
        const char* key;
        int fallback;
        UINT expected;
    } cases[] = {
        {"BlockInsert", 0, 2},
        {"Column1Width", 0, 140}, // digits up to the first other character
        {"Negative", 0, static_cast<UINT>(-35)},
        {"Hex", 0, 31},
        {"CacheFile", 5, 0}, // a value without leading digits is 0
        {"Empty", 9, 9},     // an empty value is the default
        {"Missing", -1, static_cast<UINT>(-1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // The section is asked for in lower case on purpose, so each row also depends on names
        // matching without regard to case.
        EXPECT_EQ(GetPrivateProfileInt("partorium options", c.key, c.fallback, file.c_str()),
                  c.expected);
    }
}

// A null section asks for the section names and a null key for the keys of one section. Each name
// ends with a NUL and one more NUL closes the list.
TEST(IniFile, ListsSectionsAndKeysWithNullNames) {
    TempDir dir;
    std::string file = dir.Write("partorium.ini", kSample);
    char buffer[256];
    DWORD n = GetPrivateProfileString(nullptr, nullptr, "", buffer, sizeof buffer, file.c_str());
    // The count leaves out the closing NUL: 18 + 6 + 6 = 30 characters are returned, and n + 1
    // takes in the 31st. Both spellings of the paths section are listed, although a lookup uses
    // the first.
    EXPECT_EQ(std::string(buffer, n + 1), std::string("Partorium Options\0paths\0Paths\0", 31));

    n = GetPrivateProfileString("Paths", nullptr, "", buffer, sizeof buffer, file.c_str());
    // The 15 characters are 8 + 1 for NumPaths and 5 + 1 for Path1. Path1 appears once because the
    // keys come from the first matching section alone.
    EXPECT_EQ(std::string(buffer, n), std::string("NumPaths\0Path1\0", 15));

    // A list that does not fit ends with two NULs and returns size - 2.
    n = GetPrivateProfileString("Paths", nullptr, "", buffer, 6, file.c_str());
    // Of the six bytes two go to the closing NULs, which leaves four for text, and the name is cut
    // in its middle.
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(std::string(buffer, 6), std::string("NumP\0\0", 6));
}

// One write and the complete file text around it. A null before means that no file exists yet; a
// null value deletes the key and a null key deletes the section.
struct WriteCase {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

// Compares whole files rather than reading values back, so a lost comment, a moved blank line or a
// changed line ending fails the test.
TEST(IniFile, WritesKeepTheRestOfTheFile) {
    // Replacing "numpaths = 3" keeps the old spelling of the key but drops the blanks around the
    // equals sign. In the row for a new section, "x=1" has no line end, so the write must first
    // finish that line and then add a blank one before the header.
    const WriteCase cases[] = {
        {"new file", nullptr, "Paths", "NumPaths", "1", "[Paths]\nNumPaths=1\n"},
        {"replace keeps key spelling", "; c\n[Paths]\nnumpaths = 3\nPath1=a\n", "PATHS", "NumPaths",
         "2", "; c\n[Paths]\nnumpaths=2\nPath1=a\n"},
        {"append to section before blanks", "[A]\nx=1\n\n[B]\ny=2\n", "a", "z", "3",
         "[A]\nx=1\nz=3\n\n[B]\ny=2\n"},
        {"new section at the end", "[A]\nx=1", "B", "y", "2", "[A]\nx=1\n\n[B]\ny=2\n"},
        {"keeps CRLF", "[A]\r\nx=1\r\n", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n"},
        {"null value deletes the key", "[A]\nx=1\ny=2\n", "A", "X", nullptr, "[A]\ny=2\n"},
        {"null key deletes the section", "[A]\nx=1\n[B]\ny=2\n", "a", nullptr, nullptr,
         "[B]\ny=2\n"},
        {"deleting what is absent", "[A]\nx=1\n", "C", "x", nullptr, "[A]\nx=1\n"},
        {"empty value", "[A]\nx=1\n", "A", "x", "", "[A]\nx=\n"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for every row, so no row finds the file of the row before it.
        TempDir dir;
        std::string file = c.before ? dir.Write("t.ini", c.before) : dir / "t.ini";
        // Success is expected in the row that deletes something absent as well: there is nothing
        // to do, and that is not a failure.
        EXPECT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, file.c_str()));
        EXPECT_EQ(ptest::ReadText(file), c.after);
    }
}

// Starts without a file, so the first write has to create it and the second has to add to the
// section just made.
TEST(IniFile, WrittenValuesReadBack) {
    TempDir dir;
    std::string file = dir / "t.ini";
    ASSERT_TRUE(
        WritePrivateProfileString("/lib/Doors", "Description", "Doors and frames", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("/lib/Doors", "View", "2", file.c_str()));
    char buffer[511];
    GetPrivateProfileString("/LIB/doors", "description", "", buffer, sizeof buffer, file.c_str());
    EXPECT_STREQ(buffer, "Doors and frames");
    // The fallback 3 differs from the written 2, so a failed lookup can't pass for a good one.
    EXPECT_EQ(GetPrivateProfileInt("/lib/Doors", "View", 3, file.c_str()), 2u);
}

// Names and values go into the file as plain lines, so a character with a meaning in the format
// could turn one entry into several or into a header. Such calls must return false and leave the
// file as it was.
TEST(IniFile, RefusesWritesThatWouldChangeOtherEntries) {
    TempDir dir;
    const std::string before = "[Paths]\nNumPaths=1\nPath1=/a\n";
    std::string file = dir.Write("t.ini", before);
    // Written as given, this value would add a second line that reads as another NumPaths entry.
    EXPECT_FALSE(WritePrivateProfileString("Paths", "Path1", "/b\nNumPaths=99", file.c_str()));
    EXPECT_FALSE(WritePrivateProfileString("Paths\n[X]", "k", "v", file.c_str()));
    // A key with an equals sign would come back as a different key: "a=b=v" splits at its first
    // sign into a and "b=v".
    EXPECT_FALSE(WritePrivateProfileString("Paths", "a=b", "v", file.c_str()));
    // A key that starts with a bracket would make a line that looks like a section header, and the
    // keys after it would change section.
    EXPECT_FALSE(WritePrivateProfileString("Paths", "[X]", "v", file.c_str()));
    EXPECT_FALSE(WritePrivateProfileString(nullptr, "k", "v", file.c_str()));
    EXPECT_EQ(ptest::ReadText(file), before);
}

// Writes replace the file by a rename, and a rename asks for rights on the folder, not on the
// file. Mode 0444 alone would therefore not stop one, so the write has to look at the file's mode
// and refuse.
TEST(IniFile, NeverWritesAReadOnlyFile) {
    TempDir dir;
    const std::string before = "[A]\nx=1\n";
    std::string file = dir.Write("t.ini", before);
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    EXPECT_FALSE(WritePrivateProfileString("A", "x", "2", file.c_str()));
    // Deleting the whole section takes another route through the call and must be refused as well.
    EXPECT_FALSE(WritePrivateProfileString("A", nullptr, nullptr, file.c_str()));
    EXPECT_EQ(ptest::ReadText(file), before);
    char buffer[8];
    GetPrivateProfileString("A", "x", "", buffer, sizeof buffer, file.c_str());
    EXPECT_STREQ(buffer, "1"); // still readable
}

// Missing folders are not created on the way; the write reports failure instead.
TEST(IniFile, WriteFailsWhereNoFileCanBeMade) {
    TempDir dir;
    std::string file = dir / "no/such/folder/t.ini";
    EXPECT_FALSE(WritePrivateProfileString("A", "x", "1", file.c_str()));
}

// A reader has to get past bytes that make no sense, and a writer has to carry them over unchanged
// instead of tidying them up.
TEST(IniFile, DamagedFileReadsWhatItCanAndSurvivesWrites) {
    TempDir dir;
    const char raw[] = "\x00\xff[\x01]]]\n=\n[A\nx=1\n\x7f\x80=\x81\n[";
    // The length is given because the text starts with a NUL; built from the pointer alone, the
    // string would be empty. The 1 taken off is the NUL the compiler adds.
    std::string junk(raw, sizeof raw - 1);
    std::string file = dir.Write("t.ini", junk);
    char buffer[16];
    GetPrivateProfileString("A", "x", "d", buffer, sizeof buffer, file.c_str());
    EXPECT_STREQ(buffer, "1"); // "[A" without its bracket still names section A
    ASSERT_TRUE(WritePrivateProfileString("B", "y", "2", file.c_str()));
    std::string after = ptest::ReadText(file);
    // The comparison covers the old length and no more, because the new section follows the old
    // bytes.
    EXPECT_EQ(after.substr(0, junk.size()), junk); // the old bytes are all still there
    GetPrivateProfileString("B", "y", "d", buffer, sizeof buffer, file.c_str());
    EXPECT_STREQ(buffer, "2");
}

// A replacement by rename means that a reader sees either the old text or the new one, never half
// of each. The test recognises it by the inode number, which changes when another file takes over
// the name.
TEST(IniFile, WriteReplacesTheFileAndLeavesNoTemporaryBehind) {
    TempDir dir;
    std::string file = dir.Write("t.ini", "[A]\nx=1\n");
    struct stat before;
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    ASSERT_TRUE(WritePrivateProfileString("A", "x", "2", file.c_str()));
    struct stat after;
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino) << "written in place instead of renamed";
    // The replacement is a new file, so the permission bits have to be carried over from the old
    // one.
    EXPECT_EQ(after.st_mode & 0777, before.st_mode & 0777);
    size_t entries = 0;
    for (auto& entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++entries;
    }
    // A temporary file left beside the result would make this 2.
    EXPECT_EQ(entries, 1u);
}

// While a batch is open, writes are kept back but reads through the same calls already see them.
// The scopes matter here: the inner one ends first and must not write, since the outer batch still
// holds the file.
TEST(IniFile, BatchWritesTheFileOnceAtItsEnd) {
    TempDir dir;
    const std::string before = "[Paths]\nNumPaths=3\nPath3=/c\n";
    std::string file = dir.Write("t.ini", before);
    {
        CIniWriteBatch batch(file.c_str());
        {
            CIniWriteBatch inner((dir / "T.INI").c_str()); // the same file joins
            EXPECT_TRUE(WritePrivateProfileString("Paths", "NumPaths", "2", file.c_str()));
            EXPECT_TRUE(WritePrivateProfileString("Paths", "Path3", nullptr, file.c_str()));
            EXPECT_TRUE(WritePrivateProfileString("/a", "View", "1", file.c_str()));
        }
        // The inner batch is gone by now, yet the disk must still hold the old text.
        EXPECT_EQ(ptest::ReadText(file), before) << "written before the batch ended";
        // The file still says 3 at this point; the 2 can come from nowhere but the pending
        // changes.
        EXPECT_EQ(GetPrivateProfileInt("paths", "numpaths", 0, file.c_str()), 2u);
        // Path3 was deleted in the batch, so the fallback is returned although the line is still
        // on disk.
        EXPECT_EQ(GetPrivateProfileInt("Paths", "Path3", -1, file.c_str()), UINT(-1));
        EXPECT_TRUE(batch.Commit());
        EXPECT_EQ(ptest::ReadText(file), "[Paths]\nNumPaths=2\n\n[/a]\nView=1\n");
        // Commit does not end the batch object's life. A write made after it must also be in the
        // file once the scope closes.
        EXPECT_TRUE(WritePrivateProfileString("/a", "View", "2", file.c_str()));
    }
    EXPECT_EQ(ptest::ReadText(file), "[Paths]\nNumPaths=2\n\n[/a]\nView=2\n");

    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    {
        CIniWriteBatch batch(file.c_str());
        // On a read-only file the write itself reports the refusal, so a caller need not wait for
        // the end of the batch to learn of it.
        EXPECT_FALSE(WritePrivateProfileString("/a", "View", "3", file.c_str()));
    }
    EXPECT_EQ(GetPrivateProfileInt("/a", "View", 0, file.c_str()), 2u);
}

// A batch and a document in memory find sections through an index they keep while keys are
// added, changed and deleted; whatever they write must be what the same writes make one at a
// time.
TEST(IniFile, BatchAndDocumentWriteWhatSingleWritesWrite) {
    // One step of a script. The order of steps matters, since each one works on the text left by
    // those before it.
    struct Write {
        const char* section;
        const char* key;   // null deletes the section
        const char* value; // null deletes the key
    };
    struct Case {
        const char* start;
        std::vector<Write> writes;
    };
    const std::vector<Case> cases = {
        {"; top\n[Paths]\nNumPaths=3\nPath1=/a\nPath2=/b\nPath3=/c\n\n"
         "[/a]\nView=1\n\n[/b]\nView=2\n[PATHS]\nPath9=shadowed\n",
         {
             {"/a", "Scale", "Drawing"},  // a key into a section above others
             {"/b", "Scale", "Prompt"},   // a header moved down by the insert above is found
             {"Paths", "Path3", nullptr}, // a deletion
             {"/c", "View", "3"},         // a new section
             {"/a", "Rotation", "0.5"},
             {"/b", nullptr, nullptr},    // a whole section goes
             {"/c", "Scale", "1-to-1"},
             {"paths", "NumPaths", "2"},  // the first of two spellings
             {"/d", "View", "4"},
             {"/a", "View", "7"},
         }},
        // The first line's section deleted, with a second copy further down.
        {"[/a]\nView=1\n[/b]\nView=2\n[/A]\nView=3\n",
         {{"/b", "x", "1"}, {"/a", nullptr, nullptr}, {"/b", "y", "2"}, {"/a", "View", "5"}}},
        // A section's keys: duplicates, a key added above blank lines and other sections,
        // deleted and added again, values written as they stand or spaced differently.
        {"[A]\nx=1\nX=2\ny=3\n\n[B]\nz=1\n[C]\n k = v \nq=1\n",
         {
             {"A", "x", "5"},       // the first of two spellings
             {"A", "w", "1"},       // inserted above the blank line and the sections below
             {"B", "z", "2"},       // found where the insert moved it
             {"A", "y", "3"},       // as it stands
             {"A", "x", nullptr},   // both spellings go
             {"A", "y", "4"},
             {"A", "X", "6"},       // added again
             {"C", "k", "v"},       // same value, other spacing: rewritten
             {"C", "q", "1"},
             {"B", "n", "1"},
             {"A", "w", "2"},
         }},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // The same start text goes into separate files, and the one written step by step serves as
        // the reference for the other two.
        const std::string single = dir.Write("single.ini", c.start);
        const std::string batched = dir.Write("batched.ini", c.start);
        for (const Write& w : c.writes)
            ASSERT_TRUE(WritePrivateProfileString(w.section, w.key, w.value, single.c_str()));
        {
            CIniWriteBatch batch(batched.c_str());
            for (const Write& w : c.writes) {
                ASSERT_TRUE(WritePrivateProfileString(w.section, w.key, w.value, batched.c_str()));
                // Reading back after each step catches a stale position at the step that caused
                // it, not just at the final comparison. Deletions have no value to compare and are
                // skipped.
                if (w.key && w.value) {
                    char got[64];
                    GetPrivateProfileString(w.section, w.key, "", got, sizeof got, batched.c_str());
                    EXPECT_STREQ(got, w.value) << w.section << " " << w.key;
                }
            }
            // Called explicitly because its result can be checked; the end of the scope gives
            // none.
            EXPECT_TRUE(batch.Commit());
        }
        EXPECT_EQ(ptest::ReadText(batched), ptest::ReadText(single)) << c.start;

        const std::string loaded = dir.Write("document.ini", c.start);
        CIniDocument document;
        ASSERT_TRUE(document.Load(loaded));
        for (const Write& w : c.writes) {
            // Changes the text in memory alone; the last check of the loop makes sure that the
            // loaded file kept its start text.
            ASSERT_TRUE(document.Write(w.section, w.key, w.value));
            if (w.key && w.value) {
                char got[64];
                document.GetString(w.section, w.key, "", got, sizeof got);
                EXPECT_STREQ(got, w.value) << w.section << " " << w.key;
            }
        }
        EXPECT_EQ(document.Serialize(), ptest::ReadText(single)) << c.start;
        EXPECT_EQ(ptest::ReadText(loaded), c.start) << "the document wrote its file";
    }
}

// The document has its own Load and Write, so the refusals tested above for files are repeated
// here. Serialize shows that a refused write leaves no trace, not even an empty section.
TEST(IniFile, DocumentRefusesWhatTheFileWritesRefuse) {
    TempDir dir;
    CIniDocument document;
    ASSERT_TRUE(document.Load(dir / "missing.ini")); // reads as empty
    EXPECT_TRUE(document.Write("A", "x", "0x1F"));
    EXPECT_EQ(document.GetInt("a", "X", 0), 31u);
    EXPECT_FALSE(document.Write("A", "y", "1\n[B]"));
    EXPECT_FALSE(document.Write("A", "=y", "1"));
    // A carriage return counts as a line end too, so it is refused in a name just like a newline.
    EXPECT_FALSE(document.Write("A\r", "y", "1"));
    EXPECT_EQ(document.Serialize(), "[A]\nx=0x1F\n");

    const std::string locked = dir.Write("locked.ini", "[A]\nx=1\n");
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    // Loading fails on a file without write permission, although the profile calls do read such a
    // file.
    EXPECT_FALSE(document.Load(locked));
    EXPECT_EQ(document.Serialize(), "[A]\nx=0x1F\n") << "a failed load keeps the text";
}

// Reads the same key three times while the file is changed by other means. Results kept from an
// earlier read must not outlive the file they came from.
TEST(IniFile, SeesChangesMadeBehindItsBack) {
    TempDir dir;
    std::string file = dir.Write("t.ini", "[A]\nx=1\n");
    EXPECT_EQ(GetPrivateProfileInt("A", "x", 0, file.c_str()), 1u);
    // The stream is a temporary, so it is closed and its bytes are written before the next line
    // runs. Name, size and inode stay the same, and a check of those alone would miss the change
    // from 1 to 2.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "[A]\nx=2\n"; // same size, in place
    EXPECT_EQ(GetPrivateProfileInt("A", "x", 0, file.c_str()), 2u);
    std::filesystem::remove(file);
    EXPECT_EQ(GetPrivateProfileInt("A", "x", 0, file.c_str()), 0u);
}

// On a file system that tells case apart, the asked name does not exist as spelled. Both reading
// and writing must then use the file that differs just in case.
TEST(IniFile, FileNameIsFoundWithoutRegardToCase) {
    TempDir dir;
    dir.Write("PARTORIUM.INI", "[A]\nx=1\n");
    std::string asked = dir / "partorium.ini";
    EXPECT_EQ(GetPrivateProfileInt("A", "x", 0, asked.c_str()), 1u);
    ASSERT_TRUE(WritePrivateProfileString("A", "x", "5", asked.c_str()));
    // Read under the spelling on disk, which shows that the write went into the existing file and
    // not into a second one beside it.
    EXPECT_EQ(ptest::ReadText(dir / "PARTORIUM.INI"), "[A]\nx=5\n");
}

} // namespace
