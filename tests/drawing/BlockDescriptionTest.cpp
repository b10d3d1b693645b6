// Writing Blocks' descriptions into their drawings.
#include "src/drawing/BlockFile.h"
#include "tests/drawing/LibraryFixture.h"
#include "tests/support/Drawings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace fixtures;

// An R14 drawing whose code-1 entry is said to lie at `offset`; 200 bytes follow the image.
Bytes DescriptionAt(int64_t offset) {
    return MakeDrawing("AC1014", {{1, DescEntry("old"), offset}, {2, MakeDib8(20, 10, 4)}}, 200);
}

TEST(WriteBlockDescription, LengthFormatAndEntryChecks) {
    const std::string s70(70, 'd');
    const Bytes whole = R14("");
    const Bytes cut(whole.begin(), whole.begin() + 0x58 + 22);
    // R14(): the section at 0x58, its table ends at 0x7F (the text), the bitmap at 0xCF.
    const int64_t imageEnd = int64_t(DescriptionAt(-1).size()) - 200;
    struct Case {
        const char* what;
        Bytes drawing;
        std::string text;
        bool ok;
        bool changes;
    } cases[] = {
        {"70 characters", R14("old text"), s70, true, true},
        {"71 characters", R14("old text"), s70 + "d", false, false},
        {"empty clears", R14("old text"), "", true, true},
        {"format 13 refused", MakeDrawing("AC1009", {{1, DescEntry("")}}), "x", false, false},
        {"unknown format refused", MakeDrawing("AC1016", {{1, DescEntry("")}}), "x", false, false},
        {"no code-1 entry", MakeDrawing("AC1014", {{2, MakeDib8(4, 4)}}), "x", true, false},
        {"R2018 written as R14", MakeDrawing("AC1032", {{1, DescEntry("")}, {6, {0x89, 'P'}}}), "x",
         true, true},
        // A later release without the entry says so, as the formats before 14 do.
        {"R2000 without code-1 entry", MakeDrawing("AC1015", {{2, MakeDib8(4, 4)}}), "x", false,
         false},
        {"entry shorter than 80", MakeDrawing("AC1014", {{1, DescEntry("", 40)}}, 100), "x", false,
         false},
        {"entry ending with the file", MakeDrawing("AC1014", {{1, DescEntry("", 80), -1, 80}}, 0),
         "x", true, true},
        {"80 bytes past the end", MakeDrawing("AC1014", {{1, DescEntry("", 60), -1, 80}}, 0), "x",
         false, false},
        {"table cut", cut, "x", false, false},
        // A damaged offset must never let the write reach other data of the file.
        {"entry where it belongs", DescriptionAt(-1), "x", true, true},
        {"entry in the file header", DescriptionAt(0x0D), "x", false, false},
        {"entry over the entry table", DescriptionAt(0x58 + 16), "x", false, false},
        {"entry over the bitmap", DescriptionAt(0xCF + 8), "x", false, false},
        {"entry reaching past the image", DescriptionAt(imageEnd - 40), "x", false, false},
        {"entry after the image", DescriptionAt(imageEnd + 16), "x", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Library lib;
        Block& block = lib.Add("part", c.drawing);
        block.m_strDescription = c.text;
        EXPECT_EQ(WriteBlockDescription(lib.directory, block), c.ok);
        const Bytes after = ReadFile(lib.Path("part.dwg"));
        ASSERT_EQ(after.size(), c.drawing.size());
        EXPECT_EQ(after != c.drawing, c.changes);
        if (c.changes) {
            const DrawingFileInfo info = ReadDrawingFile(lib.Path("part.dwg"));
            EXPECT_EQ(info.strDescEntry, c.text);
        }
    }
}

// The review's case: one flipped bit moves a real drawing's entry into its file header.
TEST(WriteBlockDescription, ARealDrawingWithAFlippedOffsetBitIsLeftAsItWas) {
    PT_NEED_REAL_DRAWINGS();
    Bytes real = ReadFile(ptest::RealDrawing("ldwg-example_r14.dwg"));
    ASSERT_EQ(real.at(0x58 + 21), 1); // the first entry: the text, at 0x7F
    ASSERT_EQ(real.at(0x58 + 22), 0x7F);
    real[0x58 + 22] ^= 0x40;
    Library lib;
    Block& block = lib.Add("part", real);
    block.m_strDescription = "new text";
    EXPECT_FALSE(WriteBlockDescription(lib.directory, block));
    EXPECT_EQ(ReadFile(lib.Path("part.dwg")), real);
}

TEST(WriteBlockDescription, SeventyCharactersThenTenZeros) {
    Library lib;
    Block& block = lib.Add("part", R14(std::string(79, 'z')));
    block.m_strDescription = std::string(70, 'a');
    ASSERT_TRUE(WriteBlockDescription(lib.directory, block));
    const Bytes after = ReadFile(lib.Path("part.dwg"));
    const std::size_t at = 0x58 + 21 + 2 * 9; // the first entry's data follows the table
    EXPECT_EQ(Bytes(after.begin() + at, after.begin() + at + 70), Bytes(70, 'a'));
    EXPECT_EQ(Bytes(after.begin() + at + 70, after.begin() + at + 80), Bytes(10, 0));
}

TEST(SavePendingDescriptions, WritesPendingBlocksAndClearsEveryFlag) {
    Library lib;
    Block& a = lib.Add("a", R14(""));
    Block& b = lib.Add("b", R14(""));
    Block& c = lib.Add("c", MakeDrawing("AC1009", {})); // cannot take one: flag still cleared
    // Protected: left as it is even by a process that could write it (root).
    Block& d = lib.Add("d", R14("kept"));
    ASSERT_EQ(::chmod(lib.Path("d.dwg").c_str(), 0444), 0);
    const Bytes protectedBefore = ReadFile(lib.Path("d.dwg"));
    a.m_strDescription = "Alpha";
    a.m_bDescPending = 1;
    b.m_strDescription = "not pending";
    c.m_strDescription = "Gamma";
    c.m_bDescPending = 1;
    d.m_strDescription = "Delta";
    d.m_bDescPending = 1;
    lib.directory.m_bDescPending = 1;
    EXPECT_EQ(SavePendingDescriptions(lib.directory), 2) << "c and d are not written";
    EXPECT_FALSE(a.m_bDescPending || b.m_bDescPending || c.m_bDescPending || d.m_bDescPending);
    EXPECT_FALSE(lib.directory.m_bDescPending);
    EXPECT_EQ(ReadDrawingFile(lib.Path("a.dwg")).strDescEntry, "Alpha");
    EXPECT_EQ(ReadDrawingFile(lib.Path("b.dwg")).strDescEntry, "");
    EXPECT_EQ(ReadFile(lib.Path("d.dwg")), protectedBefore);
}
