// Reading drawings into Blocks: side files, lock files, pending-description flags.
#include "platform/win/File.h"
#include "src/drawing/BlockFile.h"
#include "tests/drawing/LibraryFixture.h"

#include "platform/win/Raster.h"
#include "src/drawing/Thumbnails.h"

#include <gtest/gtest.h>

#include <unistd.h>


using namespace fixtures;

namespace {

// A read put into the Block, checking on the way that the read alone changes nothing of it.
int ReadInto(Directory& directory, Block& block) {
    // Copies taken before the read and compared before ApplyBlockFile, the step that may change
    // the Block.
    const std::string description = block.m_strDescription;
    const int nType = block.m_nType, nImage = block.m_nImage;
    const win::Time32 created = block.m_timeCreated, updated = block.m_timeUpdated;
    const BlockFileRead read = ReadBlockFile(directory, block);
    EXPECT_EQ(block.m_strDescription, description);
    EXPECT_EQ(block.m_nType, nType);
    EXPECT_EQ(block.m_nImage, nImage);
    EXPECT_EQ(block.m_timeCreated, created);
    EXPECT_EQ(block.m_timeUpdated, updated);
    // Asks for a clear flag, not an unchanged one, so a Block whose description is already pending
    // cannot be passed here.
    EXPECT_FALSE(block.m_bDescPending);
    // Gives 1 when a picture was found and 0 when not, even if a description was taken, as the
    // damaged drawing below shows.
    return ApplyBlockFile(directory, block, read);
}

} // namespace

TEST(ReadBlockFile, DescriptionAndPendingFlags) {
    struct Case {
        const char* what;
        std::string inFile;
        const char* sideFile; // null: none
        std::string before;   // description the Block had (cache or edit)
        std::string after;
        // True when the Block ends up with text that the drawing itself does not hold, so that it
        // still has to be written there.
        bool pending;
    } cases[] = {
        {"zero entry, side file", "", "From the side file\r\nsecond line", "", "From the side file",
         true},
        {"zero entry, no side file, empty", "", nullptr, "", "", false},
        {"zero entry, cached description", "", nullptr, "typed earlier", "typed earlier", true},
        {"file's description wins", "In the file", "side", "old", "In the file", false},
        {"empty side file", "", "", "old", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Library lib;
        Block& block = lib.Add("door", R14(c.inFile));
        block.m_strDescription = c.before;
        // Folder and file names are found whatever their case. Only the side file's first line
        // counts, and an empty side file still beats the cached text: "old" becomes "".
        if (c.sideFile)
            WriteText(lib.Path("zellib/DOOR.LSA"), c.sideFile);
        EXPECT_EQ(ReadInto(lib.directory, block), 1);
        EXPECT_EQ(block.m_nType, 15);
        EXPECT_EQ(block.m_strDescription, c.after);
        EXPECT_EQ(block.m_bDescPending != 0, c.pending);
        // The folder's flag follows its Block's, so pending work can be noticed without going
        // through the Blocks.
        EXPECT_EQ(lib.directory.m_bDescPending != 0, c.pending);
        EXPECT_NE(block.m_nImage, 0);
    }
}

TEST(ReadBlockFile, NoPictureAndOlderFormats) {
    Library lib;
    Block& none = lib.Add("none", MakeDrawing("AC1014", {}));
    none.m_strDescription = "kept";
    EXPECT_EQ(ReadInto(lib.directory, none), 0);
    EXPECT_EQ(none.m_strDescription, "kept");
    EXPECT_EQ(none.m_nImage, 0);
    // The format code is set even when the drawing has neither picture nor description.
    EXPECT_EQ(none.m_nType, 15);

    Block& r12 = lib.Add("r12", MakeDrawing("AC1009", {{1, DescEntry("ignored")}}));
    EXPECT_EQ(ReadInto(lib.directory, r12), 0);
    EXPECT_EQ(r12.m_nType, 13);
    // The drawing does hold an entry with text, but for this format it is not used; the picture
    // comes from a .bmp beside it.
    EXPECT_EQ(r12.m_strDescription, "");
    WriteFile(lib.Path("R12.bmp"), MakeBmpFile(MakeDib8(12, 8)));
    EXPECT_EQ(ReadInto(lib.directory, r12), 1);
    EXPECT_NE(r12.m_nImage, 0);

    // A damaged drawing is read as far as it goes.
    Bytes broken = R14("Broken bitmap");
    // The bitmap is the last part of the image, so the cut damages only that, and the description
    // before it can still be read.
    broken.resize(broken.size() - 40);
    Block& damaged = lib.Add("damaged", broken);
    EXPECT_EQ(ReadInto(lib.directory, damaged), 0);
    EXPECT_EQ(damaged.m_strDescription, "Broken bitmap");
    EXPECT_EQ(damaged.m_nImage, 0);

    // A file that does not open keeps everything.
    auto missing = std::make_unique<Block>();
    // Never added to the library, so there is no file; the format code set here must survive the
    // read.
    missing->m_strName = "missing";
    missing->m_nType = 12;
    EXPECT_EQ(ReadInto(lib.directory, *missing), 0);
    EXPECT_EQ(missing->m_nType, 12);
}

TEST(ReadBlockFile, LockFileSuppressesAllReading) {
    for (const char* lock : {"door.DWK", "door.dwk", "DOOR.Dwk"}) {
        SCOPED_TRACE(lock);
        Library lib;
        // Both the drawing and the side file offer a description, so a read that got past the lock
        // would show.
        Block& block = lib.Add("door", R14("In the file"));
        WriteText(lib.Path("ZELLIB/door.lsa"), "side");
        WriteText(lib.Path(lock), "");
        block.m_nType = 3;
        block.m_strDescription = "before";
        EXPECT_EQ(ReadInto(lib.directory, block), 0);
        EXPECT_EQ(block.m_nType, 3);
        EXPECT_EQ(block.m_strDescription, "before");
        EXPECT_EQ(block.m_nImage, 0);
    }
}

// A folder left alone for a while is looked up through its kept listing: side files and lock
// files that come (in the folder itself or in its "ZELLIB") are seen at the next read.
TEST(ReadBlockFile, SeesSideFilesThatAppearInASettledFolder) {
    Library lib;
    Block& door = lib.Add("door", R14(""));
    Block& old = lib.Add("old", MakeDrawing("AC1009", {}));
    ::sleep(3);
    // The pause has let the folder settle, so a listing may be kept from this read on. The files
    // written below must be seen all the same.
    EXPECT_EQ(ReadInto(lib.directory, door), 1);
    EXPECT_EQ(door.m_strDescription, "");
    EXPECT_EQ(ReadInto(lib.directory, old), 0);
    WriteText(lib.Path("ZELLIB/DOOR.LSA"), "side");
    WriteFile(lib.Path("OLD.BMP"), MakeBmpFile(MakeDib8(12, 8)));
    EXPECT_EQ(ReadInto(lib.directory, door), 1);
    EXPECT_EQ(door.m_strDescription, "side");
    EXPECT_EQ(ReadInto(lib.directory, old), 1);

    ::sleep(3);
    // Uses ReadBlockFile directly because the side file made door's description pending, and
    // ReadInto would fail its check of that flag. The last line does so for the same reason.
    EXPECT_FALSE(ReadBlockFile(lib.directory, door).bLocked);
    EXPECT_EQ(ReadInto(lib.directory, old), 1);
    WriteText(lib.Path("ZELLIB/old.lsa"), "old side"); // the drawings' folder is unchanged
    // The new side file changes only the time of "ZELLIB", so a look at the drawings' folder alone
    // would miss it.
    EXPECT_EQ(ReadInto(lib.directory, old), 1);
    EXPECT_EQ(old.m_strDescription, "old side");
    WriteText(lib.Path("Door.dwk"), "");
    EXPECT_TRUE(ReadBlockFile(lib.directory, door).bLocked);
}

TEST(WriteBlockDescription, ExclusiveOpenKeepsReaderAndWriterApart) {
    Library lib;
    Block& block = lib.Add("part", R14("old"));
    // Stays open until the test ends, so the writer and both readers below meet the exclusive
    // share and give up.
    win::CFile holder(lib.Path("part.dwg"), win::CFile::modeRead | win::CFile::shareExclusive);
    block.m_strDescription = "new";
    EXPECT_FALSE(WriteBlockDescription(lib.directory, block));
    EXPECT_EQ(ReadInto(lib.directory, block), 0);
    EXPECT_FALSE(ReadPreviewBitmap(lib.directory, block));
}

TEST(ReadPreviewBitmap, FollowsTheBlocksFormatCode) {
    Library lib;
    const Bytes dib = MakeDib8(20, 10, 4);
    Block& r14 = lib.Add("new", R14("x"));
    // The entry is 6 by 6 and the side file 20 by 10, so the result shows which of them was read.
    Block& r12 = lib.Add("old", MakeDrawing("AC1009", {{2, MakeDib8(6, 6)}}));
    WriteFile(lib.Path("old.BMP"), MakeBmpFile(dib));
    // Set by hand because no read has filled them in, and ReadPreviewBitmap chooses its source by
    // this code, not by the file's own version.
    r14.m_nType = 15;
    r12.m_nType = 13;
    EXPECT_EQ(ReadPreviewBitmap(lib.directory, r14), dib);
    EXPECT_EQ(ReadPreviewBitmap(lib.directory, r12), dib) << "the side file, not the entry";
    r12.m_nType = 14; // a format with an image section: the file's own entry
    EXPECT_EQ(ReadPreviewBitmap(lib.directory, r12), MakeDib8(6, 6));
    std::filesystem::remove(lib.Path("old.BMP"));
    r12.m_nType = 13;
    // Without the side file there is no picture: format 13 does not fall back on the entry in the
    // drawing.
    EXPECT_FALSE(ReadPreviewBitmap(lib.directory, r12));
    auto missing = std::make_unique<Block>();
    missing->m_strName = "missing";
    missing->m_nType = 15;
    EXPECT_FALSE(ReadPreviewBitmap(lib.directory, *missing));
}

TEST(DrawBlockPreview, DrawsTheFramedPictureOrReportsNone) {
    Library lib;
    // The 180 by 130 picture is centred in the frame: half its width, 90, is the number taken off
    // in the sum for X0 below, which gives 49.
    Block& block = lib.Add("door", MakeDrawing("AC1014", {{2, MakeDib8(180, 130, 9)}}));
    block.m_nType = 15;
    win::Bitmap out(300, 220);
    win::RasterDC dc(out);
    // A blue ground tells untouched pixels from the black frame and the grey picture.
    dc.FillRect(0, 0, 300, 220, win::Brush::Solid(RGB(0, 0, 255)));
    ASSERT_TRUE(DrawBlockPreview(lib.directory, block, dc, 10, 10, 1, true));
    EXPECT_EQ(out.Row(10)[10] & 0xFFFFFF, 0u) << "frame";
    // Offsets 0 to 258 and 0 to 190 make the frame 259 by 191 pixels; one pixel further on both
    // axes has to be blue still.
    EXPECT_EQ(out.Row(10 + 190)[10 + 258] & 0xFFFFFF, 0u) << "frame's far corner";
    EXPECT_EQ(out.Row(10 + 191)[10 + 259] & 0xFFFFFF, 0x0000FFu) << "outside";
    // The picture's palette entry 9 is grey 9 9 9, at X0 = 10 + 128 - 90 + 1.
    EXPECT_EQ(out.Row(60)[49 + 20] & 0xFFFFFF, 0x090909u);

    // A description entry alone is no picture, so drawing reports false.
    Block& none = lib.Add("none", MakeDrawing("AC1014", {{1, DescEntry("")}}));
    none.m_nType = 15;
    EXPECT_FALSE(DrawBlockPreview(lib.directory, none, dc, 0, 0, 1, true));
}
