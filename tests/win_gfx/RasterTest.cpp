/*
 * Checks drawing into in-memory bitmaps against expected pixels: shapes, lines, bit copies,
 * stretched DIBs and reduction to sixteen colours. Shape and line tests usually start from a white
 * bitmap, draw through a RasterDC with chosen pen and brush, then compare the result as text, so a
 * failure shows the picture itself. Stretch tests first build DIB bytes in memory and parse them
 * into a view that serves as the source. Some tests draw repeatedly on one bitmap, so their later
 * expectations depend on the earlier calls and their order.
 */
#include "tests/win_gfx/DibBuilder.h"

#include "platform/win/Raster.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using win::Bitmap;
using win::RasterDC;

// The bitmap as text, one character a pixel: '.' white, '#' black, 'r' red, 'g' grey,
// 'o' anything else.
std::string Picture(const Bitmap& b) {
    std::string s;
    for (int y = 0; y < b.Height(); ++y) {
        for (int x = 0; x < b.Width(); ++x) {
            uint32_t p = b.Row(y)[x];
            s += p == 0xFFFFFF   ? '.'
                 : p == 0        ? '#'
                 : p == 0xFF0000 ? 'r'
                 : p == 0x808080 ? 'g'
                                 : 'o';
        }
        // The line break makes row y start at offset y * (Width + 1), which the substr checks
        // below rely on: in a picture 12 wide, row 3 starts at 13 * 3.
        s += '\n';
    }
    return s;
}

// Needed because a new bitmap is all black, where black pen strokes would not show.
Bitmap White(int w, int h) {
    Bitmap b(w, h);
    RasterDC dc(b);
    dc.FillRect(0, 0, w, h, win::WHITE_BRUSH);
    return b;
}

TEST(Raster, NewBitmapIsBlackAndDcStartsWithBlackPenWhiteBrush) {
    Bitmap b(3, 2);
    EXPECT_EQ(Picture(b), "###\n###\n");
    RasterDC dc(b);
    dc.Rectangle(0, 0, 3, 2);
    EXPECT_EQ(Picture(b), "###\n###\n"); // frame only: no inside at this size
    Bitmap c(4, 4);
    RasterDC dc2(c);
    dc2.Rectangle(0, 0, 4, 4);
    EXPECT_EQ(Picture(c), "####\n#..#\n#..#\n####\n");
    EXPECT_FALSE(Bitmap().Create(0, 5));
}

// With a pen, the box 1,1,5,4 covers columns 1 to 4 and rows 1 to 3. With the null pen the fill
// also loses the last column and row, leaving columns 1 to 3 and rows 1 to 2. In the clipped case
// only the right and bottom edges, at column 2 and row 2, fall on the bitmap.
TEST(Raster, RectangleExcludesRightAndBottomAndNullToolsBehaveAsGdi) {
    struct Case {
        std::string name;
        win::Pen pen;
        win::Brush brush;
        int l, t, r, b;
        std::string expected;
    } cases[] = {
        {"frame and fill", win::BLACK_PEN, win::Brush::Solid(RGB(255, 0, 0)), 1, 1, 5, 4,
         "......\n.####.\n.#rr#.\n.####.\n......\n"},
        {"swapped corners", win::BLACK_PEN, win::NULL_BRUSH, 5, 4, 1, 1,
         "......\n.####.\n.#..#.\n.####.\n......\n"},
        {"null pen fills one less each way", win::NULL_PEN, win::BLACK_BRUSH, 1, 1, 5, 4,
         "......\n.###..\n.###..\n......\n......\n"},
        {"clipped", win::Pen::Solid(RGB(255, 0, 0)), win::BLACK_BRUSH, -2, -2, 3, 3,
         "##r...\n##r...\nrrr...\n......\n......\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap b = White(6, 5);
        RasterDC dc(b);
        dc.SelectPen(c.pen);
        dc.SelectBrush(c.brush);
        dc.Rectangle(c.l, c.t, c.r, c.b);
        EXPECT_EQ(Picture(b), c.expected);
    }
}

TEST(Raster, ClippedRectangleFillsTheVisiblePart) {
    Bitmap b = White(4, 4);
    RasterDC dc(b);
    dc.SelectPen(win::NULL_PEN);
    dc.SelectBrush(win::BLACK_BRUSH);
    // Right 3 and bottom 2 leave columns up to 1 and row 0, as the null pen takes one more off
    // each.
    dc.Rectangle(-100, -100, 3, 2);
    EXPECT_EQ(Picture(b), "##..\n....\n....\n....\n");
}

TEST(Raster, FarAwayCoordinatesDrawOnlyWhatShowsAndFinish) {
    // hi - lo does not fit in 32 bits, so box sizes need wider arithmetic, and loops must run over
    // the visible part only. The steps share one bitmap, each starting from what the last one
    // left.
    const int lo = INT32_MIN, hi = INT32_MAX;
    Bitmap b = White(4, 3);
    RasterDC dc(b);
    dc.SelectBrush(win::Brush::Solid(RGB(255, 0, 0)));
    dc.Rectangle(lo, lo, hi, hi); // the frame lies outside: all inside
    EXPECT_EQ(Picture(b), "rrrr\nrrrr\nrrrr\n");
    dc.Rectangle(lo, 1, hi, hi); // only the top edge shows
    EXPECT_EQ(Picture(b), "rrrr\n####\nrrrr\n");
    dc.SelectPen(win::NULL_PEN);
    // Besides testing the null pen, this paints over the black row left by the previous rectangle.
    dc.Rectangle(lo, lo, hi, hi);
    EXPECT_EQ(Picture(b), "rrrr\nrrrr\nrrrr\n");
    dc.SelectPen(win::BLACK_PEN);
    dc.Ellipse(lo, lo, hi, hi); // the middle of a huge circle: filled
    EXPECT_EQ(Picture(b), "rrrr\nrrrr\nrrrr\n");
    dc.Ellipse(0, 0, 4, hi);                      // the top of a tall one
    EXPECT_EQ(Picture(b).substr(0, 5), "rr#r\n"); // one pixel at the pointed top
    Bitmap src(2, 2);
    // lo + hi is -1, so this target ends left of and above the bitmap and nothing changes.
    dc.BitBlt(lo, lo, hi, hi, src, 0, 0);
    // Target pixel (3, 2) maps to source x = -5, outside src, so it must stay red. The next copy
    // maps it to (0, 0) of the black src and turns it black.
    dc.BitBlt(3, 2, hi, hi, src, -5, 0);
    EXPECT_EQ(b.Row(2)[3], 0xFF0000u);
    dc.BitBlt(3, 2, hi, hi, src, 0, 0);
    EXPECT_EQ(b.Row(2)[3], 0u);
}

TEST(Raster, LinesLeaveOutTheirEndPixel) {
    struct Case {
        std::string name;
        int x0, y0, x1, y1;
        std::string expected;
    } cases[] = {
        {"right", 0, 1, 4, 1, ".....\n####.\n.....\n.....\n.....\n"},
        {"left", 4, 1, 0, 1, ".....\n.####\n.....\n.....\n.....\n"},
        {"down", 2, 0, 2, 3, "..#..\n..#..\n..#..\n.....\n.....\n"},
        {"diagonal", 0, 0, 4, 4, "#....\n.#...\n..#..\n...#.\n.....\n"},
        {"anti-diagonal", 4, 0, 0, 4, "....#\n...#.\n..#..\n.#...\n.....\n"},
        {"shallow", 0, 0, 4, 2, "##...\n..##.\n.....\n.....\n.....\n"},
        {"steep", 0, 0, 2, 4, "#....\n#....\n.#...\n.#...\n.....\n"},
        {"a point draws nothing", 2, 2, 2, 2, ".....\n.....\n.....\n.....\n.....\n"},
        {"from far away", -2000000000, 2, 2000000000, 2, ".....\n.....\n#####\n.....\n.....\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap b = White(5, 5);
        RasterDC dc(b);
        dc.MoveTo(c.x0, c.y0);
        dc.LineTo(c.x1, c.y1);
        EXPECT_EQ(Picture(b), c.expected);
    }
}

TEST(Raster, LineToContinuesFromItsEnd) {
    Bitmap b = White(4, 4);
    RasterDC dc(b);
    dc.MoveTo(0, 0);
    dc.LineTo(3, 0);
    // The corner (3, 0), left out as the end of the first line, is drawn here as the start of the
    // second.
    dc.LineTo(3, 3);
    EXPECT_EQ(Picture(b), "####\n...#\n...#\n....\n");
}

TEST(Raster, EllipseStaysInItsBoxSymmetricAndFilled) {
    Bitmap b = White(9, 9);
    RasterDC dc(b);
    dc.SelectPen(win::Pen::Solid(RGB(255, 0, 0)));
    dc.SelectBrush(win::Brush::Solid(RGB(128, 128, 128)));
    dc.Ellipse(1, 1, 7, 7); // the 6 x 6 circle of the insertion marks
    EXPECT_EQ(Picture(b), ".........\n"
                          "..rrrr...\n"
                          ".rggggr..\n"
                          ".rggggr..\n"
                          ".rggggr..\n"
                          ".rggggr..\n"
                          "..rrrr...\n"
                          ".........\n"
                          ".........\n");
    // Outline closed with a hollow brush, nothing of the inside touched.
    Bitmap h = White(12, 7);
    RasterDC dh(h);
    dh.SelectBrush(win::NULL_BRUSH);
    dh.Ellipse(0, 0, 12, 7);
    std::string p = Picture(h);
    // Row 3 is the middle of the seven, where the outline touches both sides of the box; rows 0
    // and 6 must match each other.
    EXPECT_EQ(p.substr(13 * 3, 13), "#..........#\n");
    EXPECT_EQ(p.substr(0, 13), "...######...\n");
    EXPECT_EQ(p.substr(13 * 6, 13), "...######...\n");
}

TEST(Raster, SetAndGetPixel) {
    Bitmap b(2, 2);
    RasterDC dc(b);
    dc.SetPixel(1, 0, RGB(1, 2, 3));
    dc.SetPixel(5, 5, RGB(1, 2, 3));
    EXPECT_EQ(dc.GetPixel(1, 0), RGB(1, 2, 3));
    // RGB() keeps red in the low byte, giving 0x030201, while the bitmap keeps it in the high one,
    // so SetPixel and GetPixel must swap red and blue.
    EXPECT_EQ(b.Row(0)[1], 0x010203u);
    EXPECT_EQ(dc.GetPixel(2, 0), win::CLR_INVALID);
}

// A 4 x 2 picture: left half black with one white pixel, right half white with one black.
//   # . . .
//   # # . #
win::DibView Checker(std::vector<BYTE>& storage) {
    DibBuilder d;
    d.bits = 1, d.width = 4, d.height = 2;
    d.palette = {Quad(0), Quad(0xFFFFFF)};
    d.pixels = {0, 1, 1, 1, 0, 0, 1, 0};
    // The bytes go into the caller's vector, so they outlive this call along with the view
    // returned.
    storage = d.Build();
    win::DibView v;
    EXPECT_TRUE(v.Parse(storage.data(), storage.size()));
    return v;
}

// Each target pixel stands for a 2 x 2 block of the source. For HALFTONE the left block averages
// 255 / 4 = 63.75, rounded to 0x40, and the right one 255 * 3 / 4 = 191.25, rounded to 0xBF.
TEST(Raster, StretchModesWhenShrinking) {
    std::vector<BYTE> bytes;
    win::DibView v = Checker(bytes);
    struct Case {
        int mode;
        uint32_t left, right;
    } cases[] = {
        {win::BLACKONWHITE, 0x000000, 0x000000}, // any black wins
        {win::WHITEONBLACK, 0xFFFFFF, 0xFFFFFF}, // any white wins
        {win::HALFTONE, 0x404040, 0xBFBFBF},     // 1 of 4 white; 3 of 4 white
        {win::COLORONCOLOR, 0x000000, 0xFFFFFF}, // the first pixel of each block
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Bitmap b(2, 1);
        RasterDC dc(b);
        dc.SetStretchBltMode(c.mode);
        ASSERT_TRUE(dc.StretchDIBits(0, 0, 2, 1, 0, 0, 4, 2, v));
        EXPECT_EQ(b.Row(0)[0], c.left);
        EXPECT_EQ(b.Row(0)[1], c.right);
    }
}

// 0xF0F000 and 0x0FFF00 give 0x00F000 by AND and 0xFFFF00 by OR. Neither result is a source pixel,
// so choosing the darker or lighter pixel would fail here.
TEST(Raster, StretchModesAndOrColoursBitwise) {
    DibBuilder d;
    d.bits = 24, d.width = 2, d.height = 1;
    d.pixels = {0xF0F000, 0x0FFF00};
    auto bytes = d.Build();
    win::DibView v;
    ASSERT_TRUE(v.Parse(bytes.data(), bytes.size()));
    Bitmap b(1, 1);
    RasterDC dc(b);
    dc.SetStretchBltMode(win::BLACKONWHITE);
    dc.StretchDIBits(0, 0, 1, 1, 0, 0, 2, 1, v);
    EXPECT_EQ(b.Row(0)[0], 0x00F000u);
    dc.SetStretchBltMode(win::WHITEONBLACK);
    dc.StretchDIBits(0, 0, 1, 1, 0, 0, 2, 1, v);
    EXPECT_EQ(b.Row(0)[0], 0xFFFF00u);
}

TEST(Raster, StretchEnlargesSourceRectangleIntoPlace) {
    std::vector<BYTE> bytes;
    win::DibView v = Checker(bytes);
    Bitmap b = White(6, 5);
    RasterDC dc(b);
    dc.SelectBrush(win::Brush::Solid(RGB(128, 128, 128)));
    // Grey occurs nowhere in the source, so any pixel written outside the target rectangle would
    // show.
    dc.FillRect(0, 0, 6, 5, dc.GetBrush());
    // Columns 0..1 of both rows, doubled, at (1, 1).
    ASSERT_TRUE(dc.StretchDIBits(1, 1, 4, 4, 0, 0, 2, 2, v));
    EXPECT_EQ(Picture(b), "gggggg\n"
                          "g##..g\n"
                          "g##..g\n"
                          "g####g\n"
                          "g####g\n");
    // A source rectangle outside the picture, or empty rectangles, draw nothing.
    EXPECT_FALSE(dc.StretchDIBits(0, 0, 2, 2, 3, 0, 2, 2, v));
    EXPECT_FALSE(dc.StretchDIBits(0, 0, 0, 2, 0, 0, 2, 2, v));
    EXPECT_FALSE(dc.StretchDIBits(0, 0, 2, 2, 0, 0, 2, 2, win::DibView()));
    // Partly off the bitmap is clipped, not refused.
    EXPECT_TRUE(dc.StretchDIBits(-3, -3, 4, 4, 0, 0, 4, 2, v));
    // Pixel (0, 0) is offset (3, 3) in the 4 x 4 target, hence source column 3, row 3 * 2 / 4 = 1,
    // which is black. Clipping must keep this mapping; restarting at the visible corner would also
    // give black, but from another source pixel.
    EXPECT_EQ(b.Row(0)[0], 0u);
}

// 0x404040 lies equally far from black and 0x808080, 64 in every channel, and the lower index must
// win.
TEST(Raster, NearestOfTheSixteenColours) {
    struct Case {
        uint32_t in;
        int index;
    } cases[] = {
        {0x000000, 0},  {0x800000, 1},  {0x008000, 2},  {0x808000, 3},  {0x000080, 4},
        {0x800080, 5},  {0x008080, 6},  {0xC0C0C0, 7},  {0x808080, 8},  {0xFF0000, 9},
        {0x00FF00, 10}, {0xFFFF00, 11}, {0x0000FF, 12}, {0xFF00FF, 13}, {0x00FFFF, 14},
        {0xFFFFFF, 15}, {0xF01010, 9},  {0x101010, 0},  {0xD0D0D0, 7},  {0x404040, 0},
        {0x707070, 8},  {0xEEEEEE, 15},
    };
    for (const auto& c : cases)
        EXPECT_EQ(win::NearestVga16(c.in), c.index) << std::hex << c.in;
    Bitmap b(2, 1);
    b.Row(0)[0] = 0xF01010;
    b.Row(0)[1] = 0x0000A0;
    // Writes the palette colours themselves back into the bitmap, not their indexes.
    win::ConvertToVga16(b);
    EXPECT_EQ(b.Row(0)[0], 0xFF0000u);
    EXPECT_EQ(b.Row(0)[1], 0x000080u);
}

} // namespace
