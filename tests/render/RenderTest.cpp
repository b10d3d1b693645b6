// Plan-view rendering into the software raster: where entities land, in which colours.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/dwgdb/DwgWriterBuild.h"
#include "platform/dwgdb/Render.h"
#include "platform/win/Raster.h"

namespace {

// Pixels are 0xRRGGBB, while a COLORREF keeps red in the low byte: RGB(255, 0, 0) is 0x0000FF. The
// two must not be compared directly.
constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF, kRed = 0xFF0000, kGreen = 0x00FF00;

// A 100 x 100 picture of the window (0,0)-(100,100): one pixel per drawing unit, y up.
struct Picture {
    win::Bitmap bmp{100, 100};
    void Render(AcDbDatabase& db, COLORREF background = RGB(0, 0, 0)) {
        win::RasterDC dc(bmp);
        dwg::RenderOptions o;
        o.background = background;
        // The view is given as centre and size, so (50, 50) with 100 x 100 covers 0 to 100 both
        // ways. The empty id stands for the drawing's own entities, not those of a named block.
        dwg::RenderBlock(db, {}, dc, 100, 100, {50, 50, 100, 100}, o);
    }
    // The pixel showing drawing point (x, y).
    uint32_t At(double x, double y) const {
        // Rows count from the top: y 20 is row 80. y 0 gives row 100, one past the end, which the
        // clamp below brings back to 99.
        const int px = static_cast<int>(std::lround(x)),
                  py = static_cast<int>(std::lround(100 - y));
        return bmp.Row(std::clamp(py, 0, 99))[std::clamp(px, 0, 99)] & 0xFFFFFF;
    }
    int Count(uint32_t c) const {
        int n = 0;
        for (uint32_t p : bmp.Pixels())
            n += (p & 0xFFFFFF) == c;
        return n;
    }
};

TEST(Render, PaletteHasTheHostsColours) {
    const struct {
        int index;
        COLORREF rgb;
    } cases[] = {{1, RGB(255, 0, 0)},      {2, RGB(255, 255, 0)},   {3, RGB(0, 255, 0)},
                 {5, RGB(0, 0, 255)},      {8, RGB(128, 128, 128)}, {10, RGB(255, 0, 0)},
                 {11, RGB(255, 127, 127)}, {12, RGB(165, 0, 0)},    {30, RGB(255, 127, 0)},
                 {50, RGB(255, 255, 0)},   {130, RGB(0, 255, 255)}, {250, RGB(51, 51, 51)},
                 {255, RGB(255, 255, 255)}};
    for (const auto& c : cases)
        EXPECT_EQ(dwg::AciToRgb(c.index), c.rgb) << c.index;
    EXPECT_EQ(dwg::ForegroundFor(RGB(0, 0, 0)), RGB(255, 255, 255));
    EXPECT_EQ(dwg::ForegroundFor(RGB(255, 255, 255)), RGB(0, 0, 0));
}

TEST(Render, ColourSevenFollowsTheBackgroundAndLayersGiveTheirColour) {
    dwg::DrawingBuilder b;
    b.Line(10, 20, 90, 20); // layer 0, colour 7 by layer
    b.Layer("RED", 1);
    b.SetLayer("RED");
    b.Line(10, 60, 90, 60);
    // A colour set on the entity wins over its layer's: this line is still on RED but must come
    // out green.
    b.SetColor(3);
    b.Line(10, 80, 90, 80);
    Picture dark;
    dark.Render(b.Database());
    EXPECT_EQ(dark.At(50, 20), kWhite);
    EXPECT_EQ(dark.At(50, 60), kRed);
    EXPECT_EQ(dark.At(50, 80), kGreen);
    EXPECT_EQ(dark.At(50, 40), kBlack);
    Picture light;
    // The same database is drawn again, so colour 7 has to be settled at drawing time from the
    // background.
    light.Render(b.Database(), RGB(255, 255, 255));
    EXPECT_EQ(light.At(50, 20), kBlack);
    EXPECT_EQ(light.At(50, 40), kWhite);
}

TEST(Render, LayersThatAreOffOrFrozenAreNotDrawn) {
    dwg::DrawingBuilder b;
    // One layer is only off and the other only frozen, so each flag has to hide its entity by
    // itself.
    b.Layer("OFF", 1, "", true);
    b.Layer("FROZEN", 1, "", false, true);
    b.SetLayer("OFF");
    b.Line(10, 30, 90, 30);
    b.SetLayer("FROZEN");
    b.Circle(50, 50, 20);
    Picture p;
    p.Render(b.Database());
    EXPECT_EQ(p.Count(kBlack), 100 * 100);
}

TEST(Render, BlockReferencesArePlacedScaledAndRotated) {
    dwg::DrawingBuilder b;
    b.Target(b.Block("BAR", AcGePoint3d(5, 0, 0)));
    b.SetColor(0); // BYBLOCK: the reference's colour
    // From the base point (5, 0) the bar runs 0 to 10; doubled that is 0 to 20, and turned it goes
    // up from y 10 to 30.
    b.Line(5, 0, 15, 0);
    b.Target({});
    b.SetColor(1);
    // Rotated a quarter turn and doubled: the bar runs from (50,10) up to (50,30).
    b.Insert("BAR", 50, 10, 2, 90);
    Picture p;
    p.Render(b.Database());
    EXPECT_EQ(p.At(50, 11), kRed);
    EXPECT_EQ(p.At(50, 29), kRed);
    // With the base point left out the bar would run from y 20 to 40 and cover this pixel.
    EXPECT_EQ(p.At(50, 35), kBlack);
    EXPECT_EQ(p.At(60, 20), kBlack);
}

TEST(Render, NestedAndSelfReferencingBlocksEndAtTheDepthLimit) {
    dwg::DrawingBuilder b;
    const AcDbObjectId loop = b.Block("LOOP");
    b.Target(loop);
    b.Line(0, 0, 10, 0);
    b.Insert("LOOP", 0, 1); // each level one unit higher
    b.Target({});
    b.Insert("LOOP", 20, 20);
    Picture p;
    p.Render(b.Database());
    // Drawn down to the limit and no further: 16 levels of the block, at y 20 to 35.
    EXPECT_EQ(p.At(25, 20), kWhite);
    // The first level is at y 20 and level n at 19 + n, so the sixteenth is at 35.
    EXPECT_EQ(p.At(25, 35), kWhite);
    EXPECT_EQ(p.At(25, 37), kBlack);
}

TEST(Render, BlocksThatMultiplyThemselvesStillFinish) {
    dwg::DrawingBuilder b;
    b.Block("TEN");
    b.Target(b.Block("TEN"));
    b.Line(0, 0, 1, 0);
    for (int i = 0; i < 10; ++i)
        b.Insert("TEN", i, 1); // ten copies of itself at every level: 10^16 without a bound
    b.Target({});
    b.Insert("TEN", 10, 10);
    Picture p;
    // The depth limit alone does not help here; the total work must be bounded too for this call
    // to return.
    p.Render(b.Database());
    EXPECT_EQ(p.At(10, 10), kWhite);
    double x0, y0, x1, y1;
    // Measuring the extents walks the same nesting, so it has to end as well.
    EXPECT_TRUE(dwg::BlockExtents(b.Database(), {}, x0, y0, x1, y1));
}

TEST(Render, BulgesDrawArcsAndSolidsAreFilled) {
    dwg::DrawingBuilder b;
    // A half circle of radius 20 above the chord (30,50)-(70,50): a negative bulge turns
    // clockwise.
    b.Polyline({{30, 50}, {70, 50}}, false, {-1});
    b.SetColor(3);
    // A solid's last two corners run in the same direction as the first two, not on around the
    // outline.
    b.Solid({10, 10}, {30, 10}, {10, 20}, {30, 20});
    Picture p;
    p.Render(b.Database());
    // A bulge is the tangent of a quarter of the arc's angle, so 1 is a half circle: centre (50,
    // 50), top at y 70.
    EXPECT_EQ(p.At(50, 70), kWhite);
    EXPECT_EQ(p.At(50, 30), kBlack);
    EXPECT_EQ(p.At(20, 15), kGreen);
    // The full rectangle is 20 x 10, about 200 pixels. Joining the corners in the order given
    // would make a bow tie of only about 100.
    EXPECT_GT(p.Count(kGreen), 150);
}

TEST(Render, LinetypesDashLinesAndTextStaysSolid) {
    dwg::DrawingBuilder b;
    b.Linetype("DASHED", "", {6, -4}); // 6 drawn, 4 left out
    b.Layer("HIDDEN", 7, "DASHED");
    b.SetLayer("HIDDEN");
    b.Line(0, 50, 100, 50);
    b.Text(10, 70, 12, "I");
    Picture p;
    p.Render(b.Database());
    int drawn = 0;
    for (int x = 0; x < 100; ++x)
        drawn += p.At(x, 50) == kWhite;
    // Ten periods of 10 units draw 60 pixels in theory; a dash may touch a seventh pixel, which
    // gives up to 70.
    EXPECT_GE(drawn, 55);
    EXPECT_LE(drawn, 70);
    EXPECT_EQ(p.At(3, 50), kWhite);
    EXPECT_EQ(p.At(8, 50), kBlack);
    // Eleven pixels in a row are more than a dash of 6, so a dashed stem would show a gap. The
    // stem's two ends are left out.
    for (int y = 71; y < 82; ++y)
        EXPECT_EQ(p.At(14, y), kWhite) << y; // the I's stem, not dashed
}

TEST(Render, ByblockLinetypesTakeTheReferencesOne) {
    dwg::DrawingBuilder b;
    b.Linetype("DASHED", "", {6, -4});
    b.Target(b.Block("BAR", AcGePoint3d(0, 0, 0)));
    // The line leaves its linetype to the reference, which is given DASHED below; the block itself
    // never names it.
    b.SetLinetype("BYBLOCK");
    b.Line(0, 50, 100, 50);
    b.Target({});
    b.SetLinetype("DASHED");
    b.Insert("BAR", 0, 0);
    Picture p;
    p.Render(b.Database());
    EXPECT_EQ(p.At(3, 50), kWhite);
    EXPECT_EQ(p.At(8, 50), kBlack); // a gap of the reference's dashes
}

TEST(Render, TextIsStrokedWhereItStands) {
    dwg::DrawingBuilder b;
    b.Text(10, 40, 12, "HI");
    Picture p;
    p.Render(b.Database());
    // "H": two uprights at x 10 and 10 + 4 * 2, from y 40 to 52.
    EXPECT_EQ(p.At(10, 46), kWhite);
    EXPECT_EQ(p.At(18, 46), kWhite);
    EXPECT_EQ(p.At(14, 46), kWhite); // the bar
    // Between the uprights but above the bar, which is at half height, y 46.
    EXPECT_EQ(p.At(14, 50), kBlack);
    EXPECT_EQ(p.At(60, 46), kBlack);
}

TEST(Render, AReferencesAttributesShowUnlessHidden) {
    dwg::DrawingBuilder b;
    b.Target(b.Block("TAG", AcGePoint3d(0, 0, 0)));
    // The block is left empty, so whatever shows up comes from the attributes.
    b.Target({});
    AcDbBlockReference* ref = nullptr;
    ASSERT_EQ(acdbOpenObject(ref, b.Insert("TAG", 0, 0), AcDb::kForWrite), Acad::eOk);
    for (const double y : {40.0, 10.0}) {
        auto* att = new AcDbAttribute;
        att->setPosition(AcGePoint3d(10, y, 0));
        att->setHeight(12);
        att->setTextString("HI");
        att->setAttFlags(y < 20 ? 1 : 0); // the lower one hidden
        AcDbObjectId id;
        ASSERT_EQ(ref->appendAttribute(id, att), Acad::eOk);
    }
    ref->close();
    Picture p;
    p.Render(b.Database());
    EXPECT_EQ(p.At(10, 46), kWhite);
    EXPECT_EQ(p.At(18, 46), kWhite);
    // The same places in the H as above, 30 units lower, where the hidden attribute stands.
    EXPECT_EQ(p.At(10, 16), kBlack);
    EXPECT_EQ(p.At(18, 16), kBlack);
}

TEST(Render, ExtentsViewShowsEverythingAndHugeCoordinatesAreHarmless) {
    dwg::DrawingBuilder b;
    b.Line(-1000, -500, 3000, 1500);
    b.Circle(1e300, 0, 1); // far away and huge numbers: clipped, never wrapped around
    double x0, y0, x1, y1;
    ASSERT_TRUE(dwg::BlockExtents(b.Database(), {}, x0, y0, x1, y1));
    EXPECT_LE(x0, -1000);
    EXPECT_LE(y0, -500);
    // A second drawing without the far circle, so that the view can be worked out by hand: the
    // centre is (1000, 500), and the width is at least 4000, with room for a margin.
    dwg::DrawingBuilder c;
    c.Line(-1000, -500, 3000, 1500);
    const dwg::RenderView v = dwg::ExtentsView(c.Database(), {}, 100, 100);
    EXPECT_NEAR(v.centerX, 1000, 1e-9);
    EXPECT_NEAR(v.centerY, 500, 1e-9);
    EXPECT_GE(v.width, 4000);
    win::Bitmap bmp(100, 100);
    win::RasterDC dc(bmp);
    // At 100000 pixels to the unit the line's end lies some 3e8 pixels away, and the circle is
    // beyond any integer. The next call goes the other way, with 1e10 units to a pixel. Neither
    // picture is checked; both calls just have to return.
    dwg::RenderBlock(b.Database(), {}, dc, 100, 100, {0, 0, 1e-3, 1e-3});
    dwg::RenderBlock(b.Database(), {}, dc, 100, 100, {0, 0, 1e12, 1e12});
}

} // namespace
