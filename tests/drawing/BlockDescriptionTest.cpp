// Writing Blocks' descriptions into their drawings.
#include "src/drawing/BlockFile.h"
#include "tests/drawing/LibraryFixture.h"

#include <gtest/gtest.h>

using namespace fixtures;

TEST(WriteBlockDescription, LengthFormatAndEntryChecks) {
    const std::string s70(70, 'd');
    const Bytes whole = R14("");
    const Bytes cut(whole.begin(), whole.begin() + 0x58 + 22);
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
        {"unknown format refused", MakeDrawing("AC1015", {{1, DescEntry("")}}), "x", false, false},
        {"no code-1 entry", MakeDrawing("AC1014", {{2, MakeDib8(4, 4)}}), "x", true, false},
        {"entry shorter than 80", MakeDrawing("AC1014", {{1, DescEntry("", 40)}}, 100), "x", false,
         false},
        {"entry ending with the file", MakeDrawing("AC1014", {{1, DescEntry("", 80), -1, 80}}, 0),
         "x", true, true},
        {"80 bytes past the end", MakeDrawing("AC1014", {{1, DescEntry("", 60), -1, 80}}, 0), "x",
         false, false},
        {"table cut", cut, "x", false, false},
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
    a.m_strDescription = "Alpha";
    a.m_bDescPending = 1;
    b.m_strDescription = "not pending";
    c.m_strDescription = "Gamma";
    c.m_bDescPending = 1;
    lib.directory.m_bDescPending = 1;
    SavePendingDescriptions(lib.directory);
    EXPECT_FALSE(a.m_bDescPending || b.m_bDescPending || c.m_bDescPending);
    EXPECT_FALSE(lib.directory.m_bDescPending);
    EXPECT_EQ(ReadDrawingFile(lib.Path("a.dwg")).strDescEntry, "Alpha");
    EXPECT_EQ(ReadDrawingFile(lib.Path("b.dwg")).strDescEntry, "");
}
