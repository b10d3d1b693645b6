// The catalog's layout by number, on a device that records what is drawn.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/library/Block.h"
#include "src/library/Directory.h"
#include "src/print/PrintCatalog.h"
#include "tests/print/RecordingDevice.h"

namespace {

// The page is small enough to work out by hand: its thirds fall at 1000 and 2000, and its height
// leaves room for two entries below the header band.
constexpr int kW = 3000;
constexpr int kH = 1500;
// Header band: hT + hT/5 + hP/5 + hP with lines of 100 units; entries start 1/10 line below.
constexpr int kBand = 240;
// Comes to 1 + 240 + 10 = 251, so entries on a page start at 251, 655, 1059 and so on, 404 units
// apart.
constexpr int kFirstY = 1 + kBand + 10;

// A hand-filled directory plus the messages a print run produces. Jobs made from it point into it
// and capture its address, so it must outlive them and must not be moved while one is in use.
struct Library {
    explicit Library(std::string path = PT_BINARY_DIR "/samples") {
        directory.m_strPath = std::move(path);
        // Marks the directory as loaded although no folder was read; the blocks come from Add.
        directory.m_bScanned = 1;
    }
    Block& Add(const std::string& name, std::string description = {}) {
        auto block = std::make_unique<Block>();
        block->m_strName = name;
        block->m_strDescription = std::move(description);
        // The details tests expect this type to be printed as "FileType: R14", and the size set
        // below as "Size: 1234".
        block->m_nType = 15;
        block->m_nImage = 1;
        block->m_status.m_size = 1234;
        directory.m_blocks.push_back(std::move(block));
        // The reference stays good while more blocks are added, because the container holds owning
        // pointers and the block itself does not move.
        return *directory.m_blocks.back();
    }
    // Rows follow the order of the Add calls, not the names, and are plain pointers still owned by
    // the directory.
    CatalogJob Job() {
        CatalogJob job;
        job.directory = &directory;
        for (auto& b : directory.m_blocks)
            job.rows.push_back(b.get());
        job.message = [this](const std::string& text) { messages.push_back(text); };
        // A plain number instead of a date keeps the expected strings independent of time zone and
        // locale: 100 becomes "T100".
        job.formatTime = [](int32_t t) { return "T" + std::to_string(t); };
        return job;
    }
    Directory directory;
    std::vector<std::string> messages;
};

// Finds where entries began from the separator bars beneath them. The header band is silver too,
// but its pen is 5 wide, so the width test leaves it out. A bar at 636 gives 636 - 385 = 251.
std::vector<int> EntryTops(const RecordingDevice& dc) {
    std::vector<int> tops;
    for (const RecordedRect& r : dc.rects)
        if (r.penWidth == 1 && r.fill == kCatalogSilver)
            tops.push_back(r.top - kCatalogBarTop);
    return tops;
}

TEST(CatalogLayout, AnEmptyFolderPrintsOnePageWithOnlyTheHeaderBand) {
    Library lib("/the/folder");
    RecordingDevice dc(kW, kH, 600);
    EXPECT_EQ(PrintCatalog(dc, lib.Job()), CatalogResult::Done);
    EXPECT_EQ(dc.events, (std::vector<std::string>{"StartDoc Partorium Print", "StartPage",
                                                   "EndPage", "EndDoc"}));
    // With no entries there is no separator bar either, so the band is the sole rectangle.
    ASSERT_EQ(dc.rects.size(), 1u);
    const RecordedRect band = dc.rects[0];
    EXPECT_EQ(band.penWidth, 5);
    EXPECT_EQ(band.pen, RGB(0, 0, 0));
    EXPECT_EQ(band.fill, kCatalogSilver);
    EXPECT_EQ(std::vector<int>({band.left, band.top, band.right, band.bottom}),
              std::vector<int>({1, 1, kW, kBand}));
    ASSERT_EQ(dc.texts.size(), 2u);
    // The title centred at the top, the folder at the bottom left, both blue, inside 7 units.
    const int inner = (kW - 7) - (1 + 7);
    // inner is 2993 - 8 = 2985 and the title is 14 * 40 = 560 wide, so it starts at 8 + 2425 / 2 =
    // 1220.
    EXPECT_EQ(dc.texts[0].text, "Partorium 3.17");
    EXPECT_EQ(dc.texts[0].x, 8 + (inner - 14 * RecordingDevice::kCharWidth) / 2);
    EXPECT_EQ(dc.texts[0].y, 8);
    EXPECT_EQ(dc.texts[1].text, "/the/folder");
    EXPECT_EQ(dc.texts[1].x, 8);
    EXPECT_EQ(dc.texts[1].y, kBand - 7 - RecordingDevice::kLineHeight);
    EXPECT_EQ(dc.texts[0].color, RGB(0, 0, 255));
    EXPECT_EQ(dc.fontPoints, std::vector<double>{11.0});
}

// The height is chosen to tell the 520 limit from the 404 step: after two entries 1500 - 1059 =
// 441 units remain, enough for another step but under the limit, so the page must end there.
TEST(CatalogLayout, ANewPageStartsWhenLessThan520UnitsRemainAndCarriesTheHeader) {
    Library lib("/nowhere");
    for (int i = 0; i < 5; ++i)
        lib.Add("part" + std::to_string(i));
    RecordingDevice dc(kW, kH, 600);
    EXPECT_EQ(PrintCatalog(dc, lib.Job()), CatalogResult::Done);
    // 251 and 655 fit; 1059 + 520 passes 1500: two entries a page.
    EXPECT_EQ(EntryTops(dc), (std::vector<int>{kFirstY, kFirstY + 404, kFirstY, kFirstY + 404,
                                               kFirstY}));
    // Each page is closed before the next one opens, and the last before EndDoc; five entries at
    // two a page make three pages.
    EXPECT_EQ(dc.events,
              (std::vector<std::string>{"StartDoc Partorium Print", "StartPage", "EndPage",
                                        "StartPage", "EndPage", "StartPage", "EndPage", "EndDoc"}));
    int bands = 0;
    for (const RecordedRect& r : dc.rects)
        bands += r.penWidth == 5;
    EXPECT_EQ(bands, 3);
    EXPECT_EQ(dc.fontPoints.size(), 3u); // selected again on every new page
    ASSERT_EQ(dc.pictures.size(), 5u);
    // Index 2 is the third entry, the first on the second page; the device numbers pages from 1.
    EXPECT_EQ(dc.pictures[2].page, 2);

    // Without the print flag the same layout is drawn with no job around it.
    RecordingDevice preview(kW, kH, 600);
    CatalogJob job = lib.Job();
    job.bPrint = false;
    // Reaching the limit counts as Done, not as a cancel: the fifth entry is left undrawn.
    job.nPageLimit = 2; // stops at the second page end
    EXPECT_EQ(PrintCatalog(preview, job), CatalogResult::Done);
    EXPECT_TRUE(preview.events.empty());
    EXPECT_EQ(EntryTops(preview), (std::vector<int>{kFirstY, kFirstY + 404, kFirstY,
                                                    kFirstY + 404}));
}

// The columns are 531 to 1000 for the name, 1000 to 2000 for the description and 2000 to 3000 for
// the details. TextsIn matches the clip rectangle exactly, so a line drawn under a different clip
// would be missing here even if its position were right.
TEST(CatalogLayout, NameDescriptionAndDetailsTakeTheirThirdsOfTheEntry) {
    Library lib("/nowhere");
    Block& b = lib.Add("DOOR", "Front door");
    b.m_status.m_ctime = 100;
    b.m_status.m_mtime = 200;
    RecordingDevice dc(kW, kH, 600);
    PrintCatalog(dc, lib.Job());
    const int y = kFirstY;
    const auto name = dc.TextsIn(1 + 530, y, kW / 3, y + 384);
    ASSERT_EQ(name.size(), 1u);
    EXPECT_EQ(name[0].text, "DOOR");
    EXPECT_EQ(name[0].x, 531);
    EXPECT_EQ(name[0].color, RGB(0, 0, 0));
    const auto desc = dc.TextsIn(kW / 3, y, kW - kW / 3, y + 384);
    ASSERT_EQ(desc.size(), 1u);
    EXPECT_EQ(desc[0].text, "Front door");
    EXPECT_EQ(desc[0].x, kW / 3);
    const auto details = dc.TextsIn(kW - kW / 3, y, kW, y + 384);
    ASSERT_EQ(details.size(), 4u);
    EXPECT_EQ(details[0].text, "Created: T100");
    EXPECT_EQ(details[1].text, "Modified: T200");
    EXPECT_EQ(details[2].text, "Size: 1234");
    EXPECT_EQ(details[3].text, "FileType: R14");
    // For example "Created: T100" has 13 characters, 520 units, and so starts at 2480.
    for (const RecordedText& line : details) // right-aligned
        EXPECT_EQ(line.x + int(line.text.size()) * RecordingDevice::kCharWidth, kW);
    // The separator bar under the entry, white-outlined silver.
    const RecordedRect bar = dc.rects.back();
    // For this entry the bar runs from 636 to 654, one unit above the next entry's top at 655.
    EXPECT_EQ(std::vector<int>({bar.left, bar.top, bar.right, bar.bottom}),
              std::vector<int>({1, y + 385, kW, y + 403}));
    EXPECT_EQ(bar.pen, RGB(255, 255, 255));
}

// 600 and 601 sit on either side of the limit. Above it the size joins the file type on one line,
// in that order, instead of having its own.
TEST(CatalogLayout, DetailsHaveFourLinesUpTo600DpiAndThreeAbove) {
    struct Case {
        int dpi;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {300, {"Created: T0", "Modified: T0", "Size: 1234", "FileType: R14"}},
        {600, {"Created: T0", "Modified: T0", "Size: 1234", "FileType: R14"}},
        {601, {"Created: T0", "Modified: T0", "FileType: R14 Size: 1234"}},
        {1200, {"Created: T0", "Modified: T0", "FileType: R14 Size: 1234"}},
    };
    for (const Case& c : cases) {
        Library lib("/nowhere");
        lib.Add("DOOR");
        // The recording device keeps the same text metrics at each dpi, so a different set of
        // lines can come from the dpi rule alone.
        RecordingDevice dc(kW, kH, c.dpi);
        PrintCatalog(dc, lib.Job());
        const auto details = dc.TextsIn(kW - kW / 3, kFirstY, kW, kFirstY + 384);
        std::vector<std::string> got;
        // The 96 is a quarter of 384: with four lines, the last may start at most 288 units below
        // the entry's top.
        for (const RecordedText& t : details) {
            got.push_back(t.text);
            // Four lines of 100 do not fit 384 units: they move closer, all inside.
            EXPECT_LE(t.y + 96, kFirstY + 384) << c.dpi;
        }
        EXPECT_EQ(got, c.lines) << c.dpi;
    }
}

TEST(CatalogLayout, LongNamesWrapAtSpacesAndInsideWordsWithinTheEntry) {
    Library lib("/nowhere");
    // The name column is 469 units: eleven characters of 40.
    lib.Add("Door frame left hand 900");
    lib.Add("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    lib.Add("one two three four five six seven eight nine ten eleven twelve thirteen");
    // A page 5000 high holds all three entries, which the fixed 404 step in the helper below
    // relies on.
    RecordingDevice dc(kW, 5000, 600);
    PrintCatalog(dc, lib.Job());
    const auto lines = [&](int entry) {
        const int y = kFirstY + 404 * entry;
        std::vector<std::string> out;
        for (const RecordedText& t : dc.TextsIn(531, y, kW / 3, y + 384)) {
            EXPECT_LE(t.x + int(t.text.size()) * RecordingDevice::kCharWidth, kW / 3);
            EXPECT_LT(t.y, y + 384);
            out.push_back(t.text);
        }
        return out;
    };
    // "Door frame left" would be 15 characters, so the break comes after "frame"; a word longer
    // than eleven is split, 26 letters giving 11 + 11 + 4.
    EXPECT_EQ(lines(0), (std::vector<std::string>{"Door frame", "left hand", "900"}));
    EXPECT_EQ(lines(1), (std::vector<std::string>{"ABCDEFGHIJK", "LMNOPQRSTUV", "WXYZ"}));
    // More lines than the entry holds: cut at its bottom (lines move closer first).
    const auto long3 = lines(2);
    // Wrapped at eleven characters this name needs eight lines, from "one two" to "thirteen"; the
    // first four are kept.
    EXPECT_EQ(long3.size(), 4u);
    EXPECT_EQ(long3[0], "one two");
}

// The default path points at real sample drawings, unlike the "/nowhere" libraries, so a preview
// can be read from a file here.
TEST(CatalogLayout, AReadableDrawingPrintsItsOwnPreviewAndAMissingOneThePanePicture) {
    Library lib;
    lib.Add("bolt-m10");
    lib.Add("no-such-drawing");
    Block& unread = lib.Add("bolt-m12");
    unread.m_nImage = 0; // never got a picture: the pane's placeholder
    RecordingDevice dc(kW, 5000, 600);
    EXPECT_EQ(PrintCatalog(dc, lib.Job()), CatalogResult::Done);
    ASSERT_EQ(dc.pictures.size(), 3u);
    // The enlarged preview at scale 2 inside its frame, drawn from the drawing itself.
    EXPECT_TRUE(dc.pictures[0].fromDib);
    EXPECT_GT(dc.pictures[0].x, kCatalogLeft);
    EXPECT_LE(dc.pictures[0].x + dc.pictures[0].w, kCatalogLeft + 256 * 2 + 3);
    // The pane's picture fills the whole 520 by 384 picture area from the left edge, with no frame
    // offset.
    for (int i : {1, 2}) {
        EXPECT_FALSE(dc.pictures[i].fromDib);
        EXPECT_EQ(std::vector<int>({dc.pictures[i].x, dc.pictures[i].y, dc.pictures[i].w,
                                    dc.pictures[i].h}),
                  std::vector<int>({1, kFirstY + 404 * i, 520, 384}));
    }
}

// Asks for a cancel once the reported position reaches the given row. Both values start at -1, so
// nothing is cancelled before the first SetPosition, and a missing SetRange call would show.
class CancelAt : public CatalogProgress {
public:
    explicit CancelAt(int row) : m_row(row) {}
    void SetRange(int n) override { range = n; }
    void SetPosition(int n) override { last = n; }
    bool Cancelled() override { return last >= m_row; }
    int range = -1, last = -1;

private:
    int m_row;
};

TEST(CatalogLayout, CancellingStopsBeforeTheNextEntryAndDropsTheJob) {
    Library lib("/nowhere");
    for (int i = 0; i < 6; ++i)
        lib.Add("part" + std::to_string(i));
    CancelAt progress(3);
    CatalogJob job = lib.Job();
    job.progress = &progress;
    RecordingDevice dc(kW, kH, 600);
    EXPECT_EQ(PrintCatalog(dc, job), CatalogResult::Cancelled);
    EXPECT_EQ(progress.range, 6);
    // Entries 0 to 2 are drawn and the fourth is not. The third lies on the second page, so the
    // cancel arrives with a page open.
    EXPECT_EQ(dc.pictures.size(), 3u);
    EXPECT_EQ(dc.events.back(), "AbortDoc");
    // A cancel is told through the result alone; messages are kept for failures.
    EXPECT_TRUE(lib.messages.empty());
}

TEST(CatalogLayout, PrintSystemFailuresAreSaidAndNeverEndAsDone) {
    struct Case {
        long startDoc, startPage, endDoc;
        std::vector<std::string> messages;
        std::size_t pictures;
    };
    // Three entries need two pages, so a failing StartPage is reported twice, with a different
    // text for the later page. A failed StartDoc stops before anything is drawn, while a failed
    // StartPage lets the drawing go on and still ends as Failed.
    const Case cases[] = {
        {5, 0, 0, {"StartDoc failed: 5"}, 0},
        {0, 1, 0, {"StartPage failed", "StartPage failed2"}, 3},
        {0, 0, 1, {"EndDoc failed"}, 3},
    };
    for (const Case& c : cases) {
        Library lib("/nowhere");
        for (int i = 0; i < 3; ++i)
            lib.Add("part" + std::to_string(i));
        RecordingDevice dc(kW, kH, 600);
        dc.failStartDoc = c.startDoc;
        dc.failStartPage = c.startPage;
        dc.failEndDoc = c.endDoc;
        EXPECT_EQ(PrintCatalog(dc, lib.Job()), CatalogResult::Failed);
        EXPECT_EQ(lib.messages, c.messages);
        EXPECT_EQ(dc.pictures.size(), c.pictures);
    }
}

} // namespace
