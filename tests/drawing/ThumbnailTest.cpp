// Thumbnails and the enlarged preview: placement, border cut, marks, recolouring, image lists.
#include "src/drawing/BlockFile.h"
#include "src/drawing/Thumbnails.h"
#include "src/library/Block.h"
#include "src/library/Directory.h"
#include "tests/drawing/Fixtures.h"
#include "tests/support/Drawings.h"

#include "platform/win/DrawSurface.h"
#include "platform/win/Raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>

using namespace fixtures;

namespace {

// Colours as the bitmap's pixels hold them, red in the high byte. The RGB macro used for brushes
// packs them the other way round, with red lowest.
constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kBlack = 0x000000;

// 180 x 130, white inside a one-pixel red border (palette 1 white, 2 red), drawn on white
// paper (entry 0 white), so no white entry but the contrast entry is recoloured.
Bytes BorderedPreview(int w = 180, int h = 130) {
    // The callback returns palette indexes, not colours: 2 along the four edges and 1 inside. What
    // they look like is settled by the table entries set below.
    Bytes b = MakeDib(w, h, 8, 256, [w, h](int x, int y) {
        return (x == 0 || y == 0 || x == w - 1 || y == h - 1) ? 2u : 1u;
    });
    // The colour table follows the 40-byte header, four bytes an entry in the order blue, green,
    // red, reserved. Entry 2 thus starts at byte 48.
    auto set = [&](int i, uint8_t r, uint8_t g, uint8_t bl) {
        b[40 + 4 * i] = bl;
        b[40 + 4 * i + 1] = g;
        b[40 + 4 * i + 2] = r;
    };
    set(0, 255, 255, 255);
    set(1, 255, 255, 255);
    set(2, 255, 0, 0);
    return b;
}

// Masks out the top byte, which is no part of the colour, so results compare with plain 0xRRGGBB
// values.
uint32_t Px(const win::Bitmap& b, int x, int y) {
    return b.Row(y)[x] & 0xFFFFFF;
}

// The preview code reads its platform and colours from globals. Each test starts from the same
// white setup and puts the globals back afterwards, so neither the order of the tests nor a colour
// set halfway through one affects another.
class Thumbnails : public ::testing::Test {
protected:
    void SetUp() override {
        g_nPreviewPlatformId = 2;
        SetPreviewColors(0xFFFFFF); // white background: black contrast, BLACKONWHITE
    }
    void TearDown() override {
        g_nPreviewPlatformId = -1;
        g_hostBackground = {};
        g_contrastColor = {};
    }
};

} // namespace

// The picture is centred by halving frame and picture separately, in whole pixels. For the large
// size, 180 x 130 shrinks to 90 x 65 and lands at 65 - 45 = 20 and 48 - 32 = 16; halving the
// difference of 96 and 65 would give 15. For the small size it is 45 x 32, at 33 - 22 = 11 and 24
// - 16 = 8.
TEST_F(Thumbnails, GeometryOfBothSizesAndTheBorderCut) {
    struct Case {
        int width, height, divisor, nType;
        int x0, y0, w, h; // where the picture lands
    } cases[] = {
        {130, 96, 2, 15, 20, 16, 90, 65},
        {66, 49, 4, 15, 11, 8, 45, 32},
        {130, 96, 2, 14, 20, 16, 90, 65},
        {66, 49, 4, 14, 11, 8, 45, 32},
        // Later releases draw like release 14: the whole bitmap.
        {130, 96, 2, 16, 20, 16, 90, 65},
        {66, 49, 4, 21, 11, 8, 45, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " format " << c.nType);
        // Built anew for each case, since recolouring changes the colour table in place.
        Bytes dib = BorderedPreview();
        RecolourPreview(dib, c.nType, ContrastEntryRule::ImageList);
        win::Bitmap out(c.width, c.height);
        win::RasterDC dc(out);
        DrawThumbnail(dc, dib, c.nType, c.width, c.height, c.divisor, {});
        EXPECT_EQ(Px(out, 0, 0), kBlack) << "frame";
        EXPECT_EQ(Px(out, c.width - 1, c.height - 1), kBlack) << "frame";
        // These two pixels lie just outside the picture on either side. With the edge checks below
        // they fix its place and width to the pixel.
        EXPECT_EQ(Px(out, c.x0 - 1, c.y0), kWhite) << "background left of the picture";
        EXPECT_EQ(Px(out, c.x0 + c.w, c.y0 + c.h - 1), kWhite) << "background right of it";
        // The red border survives shrinking (black-on-white keeps what is not white) unless
        // the older formats' border is cut off first.
        const uint32_t edge = c.nType >= 15 ? kRed : kWhite;
        EXPECT_EQ(Px(out, c.x0, c.y0 + c.h / 2), edge) << "left column";
        EXPECT_EQ(Px(out, c.x0 + c.w - 1, c.y0 + c.h / 2), edge) << "right column";
        EXPECT_EQ(Px(out, c.x0 + c.w / 2, c.y0), edge) << "top row";
        EXPECT_EQ(Px(out, c.x0 + c.w / 2, c.y0 + c.h - 1), edge) << "bottom row";
        EXPECT_EQ(Px(out, c.x0 + 5, c.y0 + 5), kWhite) << "inside";
    }
}

// A mark is scaled, then measured from the picture's lower edge. At the large size the mark 30,
// 100 lands at 20 + 15 = 35 and 16 + 65 - 50 = 31. At the small size the scale is 32 / 130, so 180
// becomes 44.3 and the mark stands at column 55; a scale of 1/4 would put it at 56.
TEST_F(Thumbnails, InsertionPointMarks) {
    // Marks are given in bitmap pixels counted upwards from the bottom row.
    struct Case {
        int width, height, divisor;
        double px, py;
        int X, Y;
    } cases[] = {
        {130, 96, 2, 90, 65, 65, 48},
        {66, 49, 4, 90, 65, 33, 24},
        {130, 96, 2, 30, 100, 35, 31},
        {66, 49, 4, 30, 100, 18, 15},
        // The scale is the shrunk height over the height, both whole pixels (32 / 130, not
        // 1 / 4): at the right edge and two pixels up the two rules part.
        {66, 49, 4, 180, 2, 55, 39},
    };
    // Both formats expect the same positions: cutting the border of format 14 must not move the
    // marks.
    for (int nType : {14, 15}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.width << " format " << nType << " at " << c.px << "," << c.py);
            Bytes dib = BorderedPreview();
            win::Bitmap out(c.width, c.height);
            win::RasterDC dc(out);
            DrawThumbnail(dc, dib, nType, c.width, c.height, c.divisor, {c.px, c.py});
            const int X = c.X, Y = c.Y;
            // The circle is filled, so a red centre also shows that the strokes are drawn over it
            // and not under it.
            EXPECT_EQ(Px(out, X, Y), kRed) << "cross centre";
            EXPECT_EQ(Px(out, X - 5, Y - 5), kRed) << "first stroke starts";
            EXPECT_EQ(Px(out, X + 5, Y - 5), kRed) << "second stroke starts";
            EXPECT_NE(Px(out, X + 5, Y + 5), kRed) << "a line's end pixel is not drawn";
            EXPECT_EQ(Px(out, X, Y - 3), kRed) << "circle of radius 3";
            EXPECT_EQ(Px(out, X - 3, Y), kRed) << "circle of radius 3";
            // This pixel lies within the radius but on neither diagonal, so only the circle's
            // filling can reach it.
            EXPECT_EQ(Px(out, X + 1, Y - 2), kWhite) << "circle filled with the background";
            EXPECT_EQ(Px(out, X - 6, Y - 6), kWhite);
        }
    }
}

// Runs the choice of contrast entry and stretching mode over background, platform, format and
// table size. The order of the rows matters: grey leaves the contrast colour as it was, so the
// 0x808080 row gets white lines only because the black background comes just before it.
TEST_F(Thumbnails, RecolouringAndStretchingMode) {
    struct Case {
        uint32_t background;
        int platform, nType;
        uint32_t clrUsed;
        ContrastEntryRule rule;
        int contrastEntry; // -1: the table has no such entry
        int mode;
    } cases[] = {
        {0xFFFFFF, 2, 15, 256, ContrastEntryRule::ImageList, 225, win::BLACKONWHITE},
        {0xFFFFFF, 2, 14, 256, ContrastEntryRule::ImageList, 225, win::BLACKONWHITE},
        {0xFFFFFF, 2, 14, 256, ContrastEntryRule::Preview, 7, win::BLACKONWHITE},
        {0xFFFFFF, 2, 14, 16, ContrastEntryRule::ImageList, 7, win::BLACKONWHITE},
        {0xFFFFFF, 2, 15, 2, ContrastEntryRule::Preview, -1, win::BLACKONWHITE},
        {0xFFFFFF, 1, 15, 256, ContrastEntryRule::ImageList, 225, win::HALFTONE},
        {0xFFFFFF, 1, 14, 256, ContrastEntryRule::ImageList, 225, win::BLACKONWHITE},
        {0x000000, 2, 15, 256, ContrastEntryRule::ImageList, 225, win::WHITEONBLACK},
        {0x808080, 2, 13, 256, ContrastEntryRule::Preview, 7, win::WHITEONBLACK},
        // Later releases follow the rules of release 14.
        {0xFFFFFF, 2, 20, 256, ContrastEntryRule::Preview, 225, win::BLACKONWHITE},
        {0xFFFFFF, 1, 16, 256, ContrastEntryRule::ImageList, 225, win::HALFTONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.background << std::dec << " format "
                                        << c.nType << " colours " << c.clrUsed);
        // Both settings have to be in place before the mode is asked for and the table recoloured,
        // as both depend on them.
        g_nPreviewPlatformId = c.platform;
        SetPreviewColors(c.background);
        EXPECT_EQ(PreviewStretchMode(c.nType), c.mode);
        Bytes dib = MakeDib(4, 2, 8, c.clrUsed, [](int, int) { return 0u; });
        const Bytes before = dib;
        RecolourPreview(dib, c.nType, c.rule);
        // Lowest byte first gives blue, green, red, the order in which a table entry is stored.
        const uint8_t bg[3] = {uint8_t(c.background), uint8_t(c.background >> 8),
                               uint8_t(c.background >> 16)};
        EXPECT_EQ(dib[40], bg[0]);
        EXPECT_EQ(dib[41], bg[1]);
        EXPECT_EQ(dib[42], bg[2]);
        EXPECT_EQ(dib[43], before[43]) << "reserved byte stays";
        const uint8_t contrast = c.background == 0xFFFFFF ? 0 : 255;
        // Starts at 1 because entry 0 has become the background. Entries that are not hit must
        // keep their old bytes, so recolouring too much fails here as well as recolouring too
        // little.
        for (uint32_t i = 1; i < c.clrUsed; ++i) {
            // The ramp starts black, so on white its near-white end is taken for lines too.
            const bool hit = int(i) == c.contrastEntry || (contrast == 0 && i >= 0xE0);
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(dib[40 + 4 * i + k], hit ? contrast : before[40 + 4 * i + k]) << i;
        }
    }
    // Other colours keep the contrast colour they had.
    SetPreviewColors(0xFFFFFF);
    // Neither white nor black, so the black contrast chosen for white in the call before must
    // remain while the background itself changes.
    SetPreviewColors(0x123456);
    EXPECT_EQ(g_contrastColor, (HostColor{0, 0, 0}));
    EXPECT_EQ(g_hostBackground, (HostColor{0x12, 0x34, 0x56}));
}

// Real previews drawn white on dark: on a white background their lines must show, in the
// thumbnails and in the enlarged preview. One drawn dark on white paper keeps its paper.
TEST_F(Thumbnails, WhiteLinesOfRealPreviewsShowOnALightBackground) {
    PT_NEED_REAL_DRAWINGS();
    const struct {
        const char* file;
        const char* lines; // the palette entry the lines are drawn with
    } cases[] = {
        {"ngis-circle_R14.dwg", "245"},
        {"ngis-polyline_R14.dwg", "245"},
        {"ldwg-r14-Constraints.dwg", "245"},
        // A later release's file, read as R14: its picture is black on white paper (226).
        {"ldwg-2000-TS1.dwg", "245 black on 226 white"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " (" << c.lines << ")");
        Bytes file = ReadFile(ptest::RealDrawing(c.file));
        // The sixth character ends the version mark, so AC1015 turns into AC1014 and the release
        // 2000 file is handled as R14. The R14 files already have a 4 there.
        file[5] = '4';
        const DrawingFileInfo info = ParseDrawingBytes(file.data(), file.size());
        ASSERT_TRUE(info.bitmap);
        // The pixels inside the frame that stand out from the white background.
        auto inked = [](const win::Bitmap& out, int x0, int y0, int x1, int y1) {
            int n = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    n += Px(out, x, y) != kWhite;
            return n;
        };
        // A copy is recoloured for the thumbnail. The enlarged preview below is given the
        // untouched bitmap, so its lines show only if that function recolours for itself.
        Bytes dib = *info.bitmap;
        RecolourPreview(dib, info.nType, ContrastEntryRule::ImageList);
        win::Bitmap thumb(kLargePictureWidth, kLargePictureHeight);
        win::RasterDC dc(thumb);
        DrawThumbnail(dc, dib, info.nType, kLargePictureWidth, kLargePictureHeight, 2, {});
        // Some lines, and never the whole picture turned dark.
        const int n = inked(thumb, 1, 1, kLargePictureWidth - 1, kLargePictureHeight - 1);
        // The lower limit catches lines lost against the background, the upper one, a quarter of
        // the area, a background taken for lines.
        EXPECT_GE(n, 10) << "thumbnail";
        EXPECT_LT(n, kLargePictureWidth * kLargePictureHeight / 4) << "thumbnail";

        // The frame reaches three pixels beyond the preview's own size, so this bitmap holds it
        // exactly and its last row and column are frame.
        win::Bitmap big(kPreviewFrameWidth + 3, kPreviewFrameHeight + 3);
        win::RasterDC bigDc(big);
        ASSERT_TRUE(DrawPreviewBitmap(bigDc, *info.bitmap, info.nType, {}, 0, 0, 1, true));
        const int nBig = inked(big, 1, 1, kPreviewFrameWidth + 2, kPreviewFrameHeight + 2);
        EXPECT_GE(nBig, 20) << "enlarged";
        EXPECT_LT(nBig, kPreviewFrameWidth * kPreviewFrameHeight / 4) << "enlarged";
    }
}

TEST_F(Thumbnails, ImageListsAppendTogetherAndReplaceInPlace) {
    Directory dir;
    const win::Bitmap filler = MakePlaceholderBitmap(kLargePictureWidth, kLargePictureHeight);
    const win::Bitmap fillerSmall = MakePlaceholderBitmap(kSmallPictureWidth, kSmallPictureHeight);
    // A new Directory already has one picture in each list. Five more make the last one number 5
    // and the count 6, which must stay 6 when that picture is replaced.
    for (int i = 0; i < 5; ++i) {
        dir.m_imlLarge.Add(filler);
        dir.m_imlSmall.Add(fillerSmall);
    }
    Bytes dib = BorderedPreview();
    // Column 20 is the left edge of the centred picture at the large size, where the red border of
    // format 15 must appear.
    const int before = dir.m_imlLarge.GetPixelIndex(5, 20, 50);
    BlockImagesResult replaced = RenderBlockImages(dir, 5, 15, dib, {});
    EXPECT_EQ(replaced.nImage, 5);
    EXPECT_TRUE(replaced.bReplaced);
    EXPECT_EQ(dir.m_imlLarge.GetImageCount(), 6);
    EXPECT_EQ(dir.m_imlSmall.GetImageCount(), 6);
    EXPECT_NE(dir.m_imlLarge.GetPixelIndex(5, 20, 50), before) << "picture 5 replaced";
    EXPECT_EQ(dir.m_imlLarge.GetPixelIndex(5, 20, 50), 9) << "the red border, in 16 colours";

    Bytes dib2 = BorderedPreview();
    // Picture number 0 asks for a new picture. It must get the same number in both lists, since
    // one number is returned for the two of them.
    BlockImagesResult fresh = RenderBlockImages(dir, 0, 14, dib2, {});
    EXPECT_EQ(fresh.nImage, 6);
    EXPECT_FALSE(fresh.bReplaced);
    EXPECT_EQ(dir.m_imlLarge.GetImageCount(), 7);
    EXPECT_EQ(dir.m_imlSmall.GetImageCount(), 7);

    Directory smallOnly;
    // The flag has to be cleared before the lists are created, or there would be a large list. The
    // number returned then comes from the small list alone.
    smallOnly.m_bLargeImages = 0;
    smallOnly.CreateImageLists();
    Bytes dib3 = BorderedPreview();
    EXPECT_EQ(RenderBlockImages(smallOnly, 0, 0, dib3, {}).nImage, 1);
    EXPECT_FALSE(smallOnly.m_imlLarge.IsCreated());
    EXPECT_EQ(smallOnly.m_imlSmall.GetImageCount(), 2);
}

TEST_F(Thumbnails, EnlargedPreviewOnScreenAndInPrint) {
    struct Case {
        int k;
        bool screen;
        int radius, half;
    } cases[] = {{1, true, 4, 8}, {2, false, 12, 20}, {2, true, 8, 16}};
    // Grey tells the host background apart from the white of the print brush; the contrast colour
    // stays the black chosen during setup.
    SetPreviewColors(0x808080);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "k " << c.k << (c.screen ? " screen" : " print"));
        win::Bitmap out(600, 450);
        win::RasterDC dc(out);
        // Blue occurs nowhere in the frame or the picture, so a pixel drawn outside the frame
        // would show.
        dc.FillRect(0, 0, 600, 450, win::Brush::Solid(RGB(0, 0, 255)));
        const int x = 5, y = 7;
        ASSERT_TRUE(DrawPreviewBitmap(dc, BorderedPreview(), 15, {90.0, 65.0, 30.0, 100.0}, x, y,
                                      c.k, c.screen));
        // One past the frame's last pixel, as a rectangle leaves out its right and lower edge.
        // With k = 1 the frame runs from 5, 7 to 263, 197 and these are 264 and 198.
        const int right = x + 256 * c.k + 3, bottom = y + 188 * c.k + 3;
        EXPECT_EQ(Px(out, x, y), kBlack);
        EXPECT_EQ(Px(out, right - 1, bottom - 1), kBlack);
        EXPECT_EQ(Px(out, right, bottom), 0x0000FFu) << "outside the frame";
        // The picture is centred by separate halves here too, plus one pixel for the frame. With k
        // = 1 this gives 5 + (128 - 90) + 1 = 44 and 7 + (94 - 65) + 1 = 37.
        const int X0 = x + (256 * c.k / 2 - 180 * c.k / 2) + 1;
        const int Y0 = y + (188 * c.k / 2 - 130 * c.k / 2) + 1;
        EXPECT_EQ(Px(out, X0, Y0 + 10), kRed) << "the picture's border, format 15 uncut";
        EXPECT_NE(Px(out, X0 - 1, Y0 + 10), kRed);
        // The first mark is at mid-height, 65 of 130, so counting up or down gives the same row.
        // The second, 100 up from the bottom, is 30 down from the top and shows which way is
        // counted.
        const int X = X0 + 90 * c.k, Y = Y0 + 65 * c.k;
        EXPECT_EQ(Px(out, X, Y), kRed);
        EXPECT_EQ(Px(out, X - c.half, Y - c.half), kRed);
        EXPECT_EQ(Px(out, X, Y - c.radius), kRed);
        EXPECT_NE(Px(out, X - c.half - 1, Y - c.half - 1), kRed);
        EXPECT_EQ(Px(out, X0 + 30 * c.k, Y0 + 30 * c.k), kRed) << "second mark, counted upwards";
        // On screen the frame is filled with the host background; in print with the
        // context's own brush (white by default).
        EXPECT_EQ(Px(out, x + 2, y + 2), c.screen ? 0x808080u : kWhite);
    }
    win::Bitmap out(300, 200);
    win::RasterDC dc(out);
    Bytes broken = BorderedPreview();
    // A bitmap even one byte short of its last row must be refused, not drawn in part.
    broken.resize(broken.size() - 1);
    EXPECT_FALSE(DrawPreviewBitmap(dc, broken, 15, {}, 0, 0, 1, true));
}

namespace {

// The stretch one target pixel at a time, each source pixel decoded alone: the rule of the
// stretching modes written plainly, for the fast paths to be held against.
class PlainStretchDC : public win::DrawSurface {
public:
    // Both members work on the caller's bitmap: lines and shapes go through the real context,
    // stretched pixels are written straight to the rows. The bitmap has to outlive this object.
    explicit PlainStretchDC(win::Bitmap& b) : m_bmp(b), m_dc(b) {}
    win::Pen SelectPen(const win::Pen& p) override { return m_dc.SelectPen(p); }
    win::Brush SelectBrush(const win::Brush& b) override { return m_dc.SelectBrush(b); }
    // Returns the mode that was set before, as GDI does. The inner context isn't told, because it
    // never does the stretching here.
    int SetStretchBltMode(int mode) override {
        std::swap(mode, m_mode);
        return mode;
    }
    void Rectangle(int l, int t, int r, int b) override { m_dc.Rectangle(l, t, r, b); }
    void Ellipse(int l, int t, int r, int b) override { m_dc.Ellipse(l, t, r, b); }
    void MoveTo(int x, int y) override { m_dc.MoveTo(x, y); }
    void LineTo(int x, int y) override { m_dc.LineTo(x, y); }
    void FillRect(int l, int t, int r, int b, const win::Brush& brush) override {
        m_dc.FillRect(l, t, r, b, brush);
    }
    bool StretchDIBits(int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs,
                       const win::DibView& dib) override {
        // Only the part of the target inside the bitmap is visited, but positions are counted from
        // the target's own corner. Clipping therefore never changes which source pixels a target
        // pixel covers.
        for (int j = std::max(0, yd); j < std::min(m_bmp.Height(), yd + hd); ++j)
            for (int i = std::max(0, xd); i < std::min(m_bmp.Width(), xd + wd); ++i) {
                const int64_t cx = i - xd, cy = j - yd;
                // Each target pixel covers the source columns from c0 up to but not including c1.
                // Shrinking 7 columns to 3 gives 0-2, 2-4 and 4-7. When enlarging, both ends can
                // fall on the same column, so at least one is taken; this also keeps n above zero
                // for the averages below.
                const int c0 = int(cx * ws / wd), c1 = std::max(c0 + 1, int((cx + 1) * ws / wd));
                const int r0 = int(cy * hs / hd), r1 = std::max(r0 + 1, int((cy + 1) * hs / hd));
                uint32_t andAll = 0xFFFFFF, orAll = 0, sum[3] = {}, n = 0, first = 0;
                for (int r = r0; r < r1; ++r)
                    for (int c = c0; c < c1; ++c) {
                        uint32_t px;
                        dib.ReadRow(ys + r, xs + c, 1, &px);
                        if (n == 0)
                            first = px;
                        andAll &= px;
                        orAll |= px;
                        sum[0] += px >> 16 & 255;
                        sum[1] += px >> 8 & 255;
                        sum[2] += px & 255;
                        ++n;
                    }
                // Black-on-white keeps the bits common to all the pixels covered, white-on-black
                // those set in at least one. The remaining mode takes the upper left pixel and
                // drops the others.
                uint32_t out = m_mode == win::BLACKONWHITE   ? andAll
                               : m_mode == win::WHITEONBLACK ? orAll
                                                             : first;
                // Adding half the count rounds to the nearest value: 255 and 0 average to 128, not
                // 127.
                if (m_mode == win::HALFTONE)
                    out = (sum[0] + n / 2) / n << 16 | (sum[1] + n / 2) / n << 8 |
                          (sum[2] + n / 2) / n;
                m_bmp.Row(j)[i] = out;
            }
        return true;
    }

private:
    win::Bitmap& m_bmp;
    win::RasterDC m_dc;
    // The mode a GDI context starts with, so drawing that never sets one behaves the same on both
    // surfaces.
    int m_mode = win::BLACKONWHITE;
};

// The reference for a picture of the 16 colours: drawn in full colour, stretched plainly,
// then each pixel's nearest of the 16, as an image list takes a full-colour bitmap.
template <class Draw> std::vector<int> ReferenceIndexes(int w, int h, Draw draw) {
    win::Bitmap full(w, h);
    PlainStretchDC dc(full);
    draw(dc);
    std::vector<int> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.push_back(win::NearestVga16(full.Row(y)[x]));
    return out;
}

// Reads the colour indexes the 16-colour surface itself stored. The order is the same as in the
// reference, row by row from the top, so that the two vectors can be compared directly.
template <class Draw> std::vector<int> Picture16Indexes(int w, int h, Draw draw) {
    win::Picture16 pic(w, h);
    win::Picture16DC dc(pic);
    draw(dc);
    std::vector<int> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.push_back(pic.Row(y)[x]);
    return out;
}

// A picture of pseudo-random pixels over a palette of pseudo-random colours (or true colour):
// one pixel in `sparse` is not the background.
Bytes NoisyDib(int w, int h, int bits, uint32_t seed, bool topDown, uint32_t sparse = 4) {
    uint32_t state = seed;
    auto next = [&state] {
        // Unsigned arithmetic wraps, so a seed gives the same picture on every machine and a
        // failure can be repeated. The lowest bits of such a generator repeat quickly and are
        // shifted out.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    // Mostly the background (0), as in a preview, with lines of other entries.
    Bytes b = MakeDib(w, h, bits, 0, [&](int, int) {
        const uint32_t r = next();
        if (bits > 8)
            return unsigned(r & 0xFFFFFF);
        return unsigned(r % sparse == 0 ? r % (1u << bits) : 0);
    });
    // True colour has no table: the loop below then does nothing and the rows start right after
    // the header.
    const int colours = bits <= 8 ? 1 << bits : 0;
    for (int i = 0; i < colours; ++i) {
        const uint32_t c = next();
        b[40 + 4 * i] = uint8_t(c);
        b[40 + 4 * i + 1] = uint8_t(c >> 8);
        b[40 + 4 * i + 2] = uint8_t(c >> 16);
    }
    if (topDown) { // the same rows stored the other way round
        // Rows are padded to whole groups of four bytes: 97 pixels of 24 bits take 291 bytes and
        // are stored in 292.
        const int stride = ((w * bits + 31) / 32) * 4;
        uint8_t* rows = b.data() + 40 + 4 * colours;
        // Swaps the rows in pairs up to the middle; with an odd height the middle row stays where
        // it is.
        for (int y = 0; y < h / 2; ++y)
            std::swap_ranges(rows + y * stride, rows + (y + 1) * stride,
                             rows + (h - 1 - y) * stride);
        // A negative height in the header marks the top row as stored first. Together with the
        // swapped rows this describes the same picture as before.
        PutLE32(b, 8, uint32_t(-h));
    }
    return b;
}

} // namespace

TEST_F(Thumbnails, DrawingAtSixteenColoursGivesTheFullColourPictureConverted) {
    // Sparse ones are mostly long stretches of the background, broken anywhere, as previews.
    const struct Picture {
        int w, h, bits;
        bool topDown;
        uint32_t sparse = 4;
    } pictures[] = {
        {1, 1, 8, false},    {3, 2, 8, false},     {7, 5, 4, false},     {181, 131, 8, false},
        {256, 116, 8, true}, {129, 95, 1, false},  {97, 61, 24, false},  {260, 193, 8, false},
        {184, 88, 8, false, 97}, {214, 139, 8, true, 41}, {219, 141, 8, false, 263},
    };
    const struct Target {
        int w, h, divisor;
    } targets[] = {
        {kLargePictureWidth, kLargePictureHeight, 2},
        {kSmallPictureWidth, kSmallPictureHeight, 4},
        {5, 3, 1},
        {131, 97, 3},
    };
    const uint32_t backgrounds[] = {0xFFFFFF, 0x000000, 0x808000, 0x123456};
    uint32_t seed = 1;
    for (const Picture& p : pictures) {
        // Each picture has a seed of its own, so no two of them share a pattern.
        const Bytes source = NoisyDib(p.w, p.h, p.bits, seed++, p.topDown, p.sparse);
        for (int nType : {12, 15})
            for (uint32_t bg : backgrounds)
                for (int platform : {1, 2}) // the 9x family shrinks full colour by HALFTONE
                    for (const Target& t : targets) {
                        SCOPED_TRACE(testing::Message()
                                     << p.w << "x" << p.h << "x" << p.bits << " type " << nType
                                     << " background " << std::hex << bg << std::dec
                                     << " platform " << platform << " onto " << t.w << "x"
                                     << t.h << "/" << t.divisor);
                        g_nPreviewPlatformId = platform;
                        // A background that is neither black nor white keeps the old contrast
                        // colour. Clearing it first makes every combination independent of the one
                        // before.
                        g_contrastColor = {};
                        SetPreviewColors(bg);
                        Bytes dib = source;
                        RecolourPreview(dib, nType, ContrastEntryRule::ImageList);
                        // Pairs of x and y: the lower left corner, a point inside, and one a
                        // billion pixels to the right, which must not upset either surface.
                        const std::vector<double> marks = {0, 0, p.w / 2.0, p.h / 3.0, 1e9, 5};
                        // Both surfaces are driven by this one function, so they get the same
                        // calls and any difference comes from the surfaces.
                        auto draw = [&](win::DrawSurface& dc) {
                            DrawThumbnail(dc, dib, nType, t.w, t.h, t.divisor, marks);
                        };
                        ASSERT_EQ(Picture16Indexes(t.w, t.h, draw),
                                  ReferenceIndexes(t.w, t.h, draw));
                    }
        // Every stretching mode, clipped on each side, shrinking and enlarging.
        win::DibView view;
        ASSERT_TRUE(view.Parse(source.data(), source.size()));
        // The targets are placed on 37 x 23 pixels: the first overhangs on the left, top and
        // bottom, the second on the right. Halves and quarters of the picture's size are kept at 1
        // or more, since a side of one pixel would otherwise become 0.
        for (int mode : {win::BLACKONWHITE, win::WHITEONBLACK, win::COLORONCOLOR, win::HALFTONE})
            // Also shrunk by whole divisors with the left part cut off.
            for (const auto& [x, y, w, h] :
                 {std::array{-3, -2, 40, 30}, std::array{20, 10, 50, 7}, std::array{0, 0, 300, 200},
                  std::array{-5, -3, std::max(1, p.w / 2), std::max(1, p.h / 2)},
                  std::array{-2, 1, std::max(1, p.w / 4), std::max(1, p.h / 4)}}) {
                SCOPED_TRACE(testing::Message() << "mode " << mode << " at " << x << "," << y
                                                << " " << w << "x" << h);
                auto draw = [&](win::DrawSurface& dc) {
                    dc.SetStretchBltMode(mode);
                    dc.StretchDIBits(x, y, w, h, 0, 0, p.w, p.h, view);
                };
                ASSERT_EQ(Picture16Indexes(37, 23, draw), ReferenceIndexes(37, 23, draw));
            }
    }
}

TEST_F(Thumbnails, RealPreviewsInTheImageListsAsWhenDrawnInFullColour) {
    PT_NEED_REAL_DRAWINGS();
    int pictures = 0;
    for (const auto& e : std::filesystem::directory_iterator(ptest::RealDrawingsDir())) {
        if (e.path().extension() != ".dwg")
            continue;
        const Bytes file = ReadFile(e.path().string());
        const DrawingFileInfo info = ParseDrawingBytes(file.data(), file.size());
        // Drawings without a usable bitmap are passed over and not counted.
        if (!info.bitmap)
            continue;
        ++pictures;
        for (uint32_t bg : {0x000000u, 0xFFFFFFu}) {
            SCOPED_TRACE(testing::Message() << e.path().filename().string() << " background "
                                            << std::hex << bg);
            g_contrastColor = {};
            SetPreviewColors(bg);
            const std::vector<double> marks = {40, 30};
            Directory dir;
            Bytes dib = *info.bitmap;
            // A new Directory already holds picture 0, so the first one rendered is number 1. The
            // bitmap is passed with its stored colours; the match with the recoloured reference
            // below shows that rendering recolours it.
            ASSERT_EQ(RenderBlockImages(dir, 0, info.nType, dib, marks).nImage, 1);

            // The same thumbnails in full colour, stretched plainly, kept by lists of their own.
            Bytes ref = *info.bitmap;
            RecolourPreview(ref, info.nType, ContrastEntryRule::ImageList);
            CImageList large, small;
            // A list of this kind keeps 16 colours and converts the full-colour bitmap when it is
            // added, which is the result the direct drawing has to equal.
            large.Create(kLargePictureWidth, kLargePictureHeight, ILC_COLOR4, 1, 1);
            small.Create(kSmallPictureWidth, kSmallPictureHeight, ILC_COLOR4, 1, 1);
            win::Bitmap big(kLargePictureWidth, kLargePictureHeight);
            PlainStretchDC bigDc(big);
            DrawThumbnail(bigDc, ref, info.nType, kLargePictureWidth, kLargePictureHeight, 2, marks);
            win::Bitmap little(kSmallPictureWidth, kSmallPictureHeight);
            PlainStretchDC littleDc(little);
            DrawThumbnail(littleDc, ref, info.nType, kSmallPictureWidth, kSmallPictureHeight, 4,
                          marks);
            large.Add(big);
            small.Add(little);

            std::vector<uint32_t> got, want;
            // Picture 1 is compared with picture 0 because the reference lists start out empty.
            ASSERT_TRUE(dir.m_imlLarge.GetPixels(1, got));
            ASSERT_TRUE(large.GetPixels(0, want));
            EXPECT_EQ(got, want) << "large";
            ASSERT_TRUE(dir.m_imlSmall.GetPixels(1, got));
            ASSERT_TRUE(small.GetPixels(0, want));
            EXPECT_EQ(got, want) << "small";
        }
    }
    // Guards against passing with hardly anything compared, should the folder hold few drawings or
    // their previews no longer be read.
    EXPECT_GE(pictures, 10);
}
