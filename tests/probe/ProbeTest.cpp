#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <mutex>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/cad/dbsymtb.h"
#include "platform/win/Dib.h"
#include "src/drawing/DrawingProbe.h"
#include "tests/support/Drawings.h"

namespace {

struct View {
    AcGePoint2d ll{0, 0}, ur{1, 1};
    const char* name = "*ACTIVE";
};

// A drawing with a plan view of width 10 and height 5 centred at (5, 2.5), target at the
// origin, shown by the given tiled viewports.
std::unique_ptr<AcDbDatabase> PlanDrawing(const AcGePoint3d& insbase,
                                          const std::vector<View>& views) {
    auto db = std::make_unique<AcDbDatabase>(Adesk::kFalse);
    auto* table = new AcDbViewportTable;
    AcDbObjectId tableId;
    EXPECT_EQ(db->addAcDbObject(tableId, table), Acad::eOk);
    EXPECT_EQ(db->setTable(AcDbTableKind::kViewport, tableId), Acad::eOk);
    for (const View& v : views) {
        auto* vp = new AcDbViewportTableRecord;
        vp->setNameRaw(v.name);
        vp->setLowerLeftCorner(v.ll);
        vp->setUpperRightCorner(v.ur);
        vp->setTarget(AcGePoint3d(0, 0, 0));
        vp->setViewDirection(AcGeVector3d(0, 0, 1));
        vp->setWidth(10);
        vp->setHeight(5);
        vp->setCenterPoint(AcGePoint2d(5, 2.5));
        EXPECT_EQ(table->add(vp), Acad::eOk);
        vp->close();
    }
    table->close();
    db->setInsbase(insbase);
    db->setTilemode(true);
    db->setTdcreate(AcDbDate(2454762, 70510234)); // 2008-10-22 19:35:10.234
    db->setTdupdate(AcDbDate(2458722, 38275126)); // 2019-08-26 10:37:55.126
    return db;
}

BITMAPINFOHEADER Bitmap(int w, int h) {
    BITMAPINFOHEADER bih{};
    bih.biSize = sizeof bih;
    bih.biWidth = w;
    bih.biHeight = h;
    bih.biBitCount = 8;
    return bih;
}

class ProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Dates are local time: pin the zone so that expectations are exact.
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

TEST_F(ProbeTest, MarksTheInsertionBaseInEachActiveViewport) {
    const View full;
    const View left{{0, 0}, {0.5, 1}};
    const View right{{0.5, 0}, {1, 1}};
    const View other{{0, 0}, {1, 1}, "*Active"}; // names are compared exactly
    struct Case {
        const char* what;
        AcGePoint3d base;
        std::vector<View> views;
        std::vector<double> expected;
    } cases[] = {
        {"plan view", {5, 2.5, 0}, {full}, {90, 65}},
        {"corner of the view", {0, 0, 0}, {full}, {0, 0}},
        {"outside the view", {12, 0, 0}, {full}, {}},
        {"two tiled viewports", {5, 2.5, 0}, {left, right}, {45, 65, 135, 65}},
        {"not an active viewport", {5, 2.5, 0}, {other}, {}},
    };
    for (const Case& c : cases) {
        auto db = PlanDrawing(c.base, c.views);
        BITMAPINFOHEADER bih = Bitmap(180, 130);
        const std::vector<double> points = ProbeDatabase(*db, 0, true, &bih).points;
        ASSERT_EQ(points.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < points.size(); ++i)
            EXPECT_NEAR(points[i], c.expected[i], 1e-9) << c.what;
    }
}

// Views other than the plain plan view and the view's very edges. The twist turns the point
// about the target; another direction projects it onto that view's plane, whose axes are the
// host's arbitrary ones (seen from +x: y to u, z to v). Each point is also shown where the
// plain plan view would put it, so that a rule left out is seen.
TEST_F(ProbeTest, TwistedAndSideViewsAndTheEdgesOfTheView) {
    const double kQuarterTurn = 3.14159265358979323846 / 2;
    struct Case {
        const char* what;
        AcGePoint3d base;
        double twist;
        AcGeVector3d direction;
        std::vector<double> expected;
    } cases[] = {
        {"far corner of the view", {10, 5, 0}, 0, {0, 0, 1}, {180, 130}},
        {"just past its right edge", {10.001, 5, 0}, 0, {0, 0, 1}, {}},
        {"just past its top edge", {10, 5.001, 0}, 0, {0, 0, 1}, {}},
        {"twisted a quarter turn", {2, -4, 0}, kQuarterTurn, {0, 0, 1}, {72, 52}},
        {"that point untwisted", {2, -4, 0}, 0, {0, 0, 1}, {}},
        {"seen from +x", {7, 3, 2}, 0, {1, 0, 0}, {54, 52}},
        {"that point in plan", {7, 3, 2}, 0, {0, 0, 1}, {126, 78}},
        {"from +x, the direction's length no matter", {7, 3, 2}, 0, {4, 0, 0}, {54, 52}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto db = PlanDrawing(c.base, {View{}});
        AcDbViewportTable* table = nullptr;
        ASSERT_EQ(db->getViewportTable(table, AcDb::kForRead), Acad::eOk);
        AcDbViewportTableRecord* vp = nullptr;
        ASSERT_EQ(table->getAt("*ACTIVE", vp, AcDb::kForWrite), Acad::eOk);
        vp->setViewTwist(c.twist);
        vp->setViewDirection(c.direction);
        vp->close();
        table->close();
        BITMAPINFOHEADER bih = Bitmap(180, 130);
        const std::vector<double> points = ProbeDatabase(*db, 0, true, &bih).points;
        ASSERT_EQ(points.size(), c.expected.size());
        for (size_t i = 0; i < points.size(); ++i)
            EXPECT_NEAR(points[i], c.expected[i], 1e-9);
    }
}

// Where a point lands in a view, worked out on its own: the view's axes by the arbitrary-axis
// rule, the point's offset from the target across the view, then turned by the twist in the
// screen's plane (the product turns first and projects after), and placed from the centre.
std::pair<double, double> WhereTheViewShows(const AcGePoint3d& base, const AcGePoint3d& target,
                                            const AcGeVector3d& direction, double twist,
                                            const AcGePoint2d& centre, double w, double h) {
    auto cross = [](const double a[3], const double b[3], double out[3]) {
        out[0] = a[1] * b[2] - a[2] * b[1];
        out[1] = a[2] * b[0] - a[0] * b[2];
        out[2] = a[0] * b[1] - a[1] * b[0];
    };
    auto unit = [](double v[3]) {
        const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (int i = 0; i < 3; ++i)
            v[i] /= len;
    };
    double nz[3] = {direction.x, direction.y, direction.z};
    unit(nz);
    const double worldY[3] = {0, 1, 0}, worldZ[3] = {0, 0, 1};
    double ax[3], ay[3];
    cross(std::abs(nz[0]) < 1.0 / 64 && std::abs(nz[1]) < 1.0 / 64 ? worldY : worldZ, nz, ax);
    unit(ax);
    cross(nz, ax, ay);
    const double d[3] = {base.x - target.x, base.y - target.y, base.z - target.z};
    const double u0 = d[0] * ax[0] + d[1] * ax[1] + d[2] * ax[2];
    const double v0 = d[0] * ay[0] + d[1] * ay[1] + d[2] * ay[2];
    const double u = u0 * std::cos(twist) - v0 * std::sin(twist);
    const double v = u0 * std::sin(twist) + v0 * std::cos(twist);
    return {(u - centre.x) / w + 0.5, (v - centre.y) / h + 0.5};
}

// A view looks at its target and its centre is given from there, so moving the target moves
// what the view shows. Each case is checked against the independent working above, and the
// first ones are plain enough to check by eye (a view centred on its target shows the target
// in the middle of the bitmap).
TEST_F(ProbeTest, AViewWhoseTargetIsAwayFromTheOriginShowsThePointFromItsTarget) {
    const double kQuarterTurn = 3.14159265358979323846 / 2;
    struct Case {
        const char* what;
        AcGePoint3d base, target;
        AcGeVector3d direction;
        double twist;
        AcGePoint2d centre;
        std::vector<double> byEye; // empty: only the independent working
    } cases[] = {
        {"plan view centred on its target, base at the target", {100, 50, 0}, {100, 50, 0},
         {0, 0, 1}, 0, {0, 0}, {90, 65}},
        {"a quarter of the view right and up of it", {102.5, 51.25, 0}, {100, 50, 0}, {0, 0, 1},
         0, {0, 0}, {135, 97.5}},
        {"centre off the target", {101, 50.5, 3}, {100, 50, 0}, {0, 0, 1}, 0, {-2, 1}, {144, 52}},
        {"target below the origin", {-30, -20, 0}, {-32, -20, 0}, {0, 0, 1}, 0, {0, 0},
         {126, 65}},
        {"twisted a quarter turn about its target", {102, 50, 0}, {100, 50, 0}, {0, 0, 1},
         kQuarterTurn, {0, 0}, {90, 117}},
        {"seen from +x", {20, 31, 39}, {20, 30, 40}, {1, 0, 0}, 0, {0, 0}, {108, 39}},
        {"on the line of sight through the target", {26, 30, 40}, {20, 30, 40}, {3, 0, 0}, 0,
         {0, 0}, {90, 65}},
        {"oblique and twisted", {-38, 26, 11}, {-40, 25, 12}, {1, 1, 1}, 0.5, {0.5, -0.25}, {}},
        {"from below, twisted", {14, -9, 3}, {12, -8, 5}, {0.2, -0.1, -1}, -1.1, {-1, 0.5}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto db = PlanDrawing(c.base, {View{}});
        AcDbViewportTable* table = nullptr;
        ASSERT_EQ(db->getViewportTable(table, AcDb::kForRead), Acad::eOk);
        AcDbViewportTableRecord* vp = nullptr;
        ASSERT_EQ(table->getAt("*ACTIVE", vp, AcDb::kForWrite), Acad::eOk);
        vp->setTarget(c.target);
        vp->setViewDirection(c.direction);
        vp->setViewTwist(c.twist);
        vp->setCenterPoint(c.centre);
        vp->close();
        table->close();
        const auto [m, n] =
            WhereTheViewShows(c.base, c.target, c.direction, c.twist, c.centre, 10, 5);
        ASSERT_TRUE(m >= 0 && m <= 1 && n >= 0 && n <= 1) << m << ", " << n;
        BITMAPINFOHEADER bih = Bitmap(180, 130);
        const std::vector<double> points = ProbeDatabase(*db, 0, true, &bih).points;
        ASSERT_EQ(points.size(), 2u);
        EXPECT_NEAR(points[0], 180 * m, 1e-9);
        EXPECT_NEAR(points[1], 130 * n, 1e-9);
        if (!c.byEye.empty()) {
            EXPECT_NEAR(points[0], c.byEye[0], 1e-9);
            EXPECT_NEAR(points[1], c.byEye[1], 1e-9);
        }
    }
}

// The host is read only under the drawing-read lock: a probe started while another thread
// holds it waits, and runs once the lock is free.
TEST_F(ProbeTest, ReadsOnlyUnderTheDrawingReadLock) {
    PT_NEED_REAL_DRAWINGS();
    std::unique_lock held(g_dwgReadLock);
    std::atomic<bool> done{false};
    std::thread probe([&] {
        ProbeDrawing(ptest::RealDrawing("ngis-circle_R14.dwg"), 15, false, nullptr);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(done) << "the probe read the drawing without the lock";
    held.unlock();
    probe.join();
    EXPECT_TRUE(done);
}

TEST_F(ProbeTest, NoMarksWithoutTheirConditions) {
    BITMAPINFOHEADER bih = Bitmap(180, 130);
    struct Case {
        const char* what;
        bool showInsPts, tilemode, bitmap;
    } cases[] = {
        {"option off", false, true, true},
        {"paper space drawing", true, false, true},
        {"no bitmap", true, true, false},
    };
    for (const Case& c : cases) {
        auto db = PlanDrawing({5, 2.5, 0}, {View{}});
        db->setTilemode(c.tilemode);
        EXPECT_TRUE(ProbeDatabase(*db, 0, c.showInsPts, c.bitmap ? &bih : nullptr).points.empty())
            << c.what;
    }
}

TEST_F(ProbeTest, DegenerateViewsGiveNoMarksAndNoCrash) {
    auto db = PlanDrawing({5, 2.5, 0}, {View{}});
    AcDbViewportTable* table = nullptr;
    ASSERT_EQ(db->getViewportTable(table, AcDb::kForRead), Acad::eOk);
    AcDbViewportTableRecord* vp = nullptr;
    ASSERT_EQ(table->getAt("*ACTIVE", vp, AcDb::kForWrite), Acad::eOk);
    vp->setWidth(0);
    vp->setViewDirection(AcGeVector3d(0, 0, 0));
    vp->close();
    table->close();
    BITMAPINFOHEADER bih = Bitmap(180, 130);
    EXPECT_TRUE(ProbeDatabase(*db, 0, true, &bih).points.empty());
}

TEST_F(ProbeTest, DatesAreTakenOnlyAboveFormatCode4) {
    auto db = PlanDrawing({5, 2.5, 0}, {View{}});
    EXPECT_FALSE(ProbeDatabase(*db, 4, false, nullptr).bDates);

    DrawingProbeResult r14 = ProbeDatabase(*db, 15, false, nullptr);
    EXPECT_TRUE(r14.bDates);
    EXPECT_EQ(r14.timeCreated, 1224704110); // 2008-10-22 19:35:10 UTC
    EXPECT_EQ(r14.timeUpdated, 1566815875); // 2019-08-26 10:37:55 UTC

    // A date outside 32-bit time gives -1.
    db->setTdcreate(AcDbDate(2488070, 0)); // 2100-01-01
    db->setTdupdate(AcDbDate());
    r14 = ProbeDatabase(*db, 15, false, nullptr);
    EXPECT_EQ(r14.timeCreated, -1);
    EXPECT_EQ(r14.timeUpdated, -1);
}

// Dates are local time as mktime takes them, in zones with and without changes of clocks (of
// either hemisphere, at whole and half hours), for every hour of the days the clocks change
// (times that are there twice or not at all), days that are not, and the ends of 32-bit time.
TEST_F(ProbeTest, DatesAreLocalTimeAsTheCLibraryTakesThem) {
    auto byMktime = [](const AcDbDate& d) -> win::Time32 {
        std::tm tm{};
        tm.tm_year = d.year() - 1900;
        tm.tm_mon = d.month() - 1;
        tm.tm_mday = d.day();
        tm.tm_hour = d.hour();
        tm.tm_min = d.minute();
        tm.tm_sec = d.second();
        tm.tm_isdst = -1;
        const std::time_t t = std::mktime(&tm);
        return t == -1 || t < INT32_MIN || t > INT32_MAX ? -1 : static_cast<win::Time32>(t);
    };
    struct Day {
        int year, month, day;
    };
    const Day days[] = {
        {2019, 3, 31}, {2019, 10, 27},               // the clocks change in central Europe
        {2019, 3, 10}, {2019, 11, 3},                // and in North America
        {2019, 4, 7},  {2019, 10, 6},                // and in south-eastern Australia
        {2008, 10, 22}, {1970, 1, 1}, {1969, 12, 31}, {2000, 2, 29}, {2019, 2, 29}, {2019, 4, 31},
        {1901, 12, 13}, {1901, 12, 14}, {1901, 12, 15}, {2038, 1, 18}, {2038, 1, 19}, {2038, 1, 20},
        {1, 1, 1},     {9999, 12, 31},
    };
    const char* zones[] = {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0",
                           "AEST-10AEDT,M10.1.0,M4.1.0/3", "<+0530>-5:30", "<-0330>3:30"};
    size_t compared = 0;
    for (const char* zone : zones) {
        setenv("TZ", zone, 1);
        tzset();
        for (const Day& day : days)
            for (int minute = 0; minute < 24 * 60; minute += 15) {
                AcDbDate d;
                d.setDate(day.month, day.day, day.year);
                d.setTime(minute / 60, minute % 60, minute % 7 * 8, 0);
                if (d.isZero())
                    continue;
                ASSERT_EQ(DrawingDateToTime(d), byMktime(d))
                    << zone << " " << day.year << "-" << day.month << "-" << day.day << " "
                    << minute / 60 << ":" << minute % 60;
                ++compared;
            }
    }
    EXPECT_GT(compared, 6000u);
    setenv("TZ", "UTC", 1);
    tzset();
}

TEST_F(ProbeTest, UnreadableDrawingChangesNothing) {
    BITMAPINFOHEADER bih = Bitmap(180, 130);
    std::string missing = std::string(PT_BINARY_DIR) + "/no-such-drawing.dwg";
    EXPECT_FALSE(ProbeDrawing(missing, 15, true, &bih));
    EXPECT_TRUE(g_dwgReadLock.try_lock()) << "the lock is left free";
    g_dwgReadLock.unlock();
}

// "2008-10-22 19:35:10.234" as seconds since 1970 in UTC.
win::Time32 ParseManifestDate(const std::string& text) {
    std::tm tm{};
    std::istringstream in(text);
    in >> std::get_time(&tm, "%Y-%m-%d %H:%M:%S");
    return static_cast<win::Time32>(timegm(&tm));
}

TEST_F(ProbeTest, RealDrawingsGiveTheManifestDates) {
    PT_NEED_REAL_DRAWINGS();
    std::ifstream manifest(ptest::RealDrawing("MANIFEST.tsv"));
    ASSERT_TRUE(manifest) << "the shared drawings are missing";
    std::string line;
    std::getline(manifest, line);
    int checked = 0;
    while (std::getline(manifest, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string cell; std::getline(ss, cell, '\t');)
            f.push_back(cell);
        ASSERT_GE(f.size(), 13u);
        if (f[2] != "AC1012" && f[2] != "AC1014")
            continue;
        SCOPED_TRACE(f[0]);
        std::optional<DrawingProbeResult> probe =
            ProbeDrawing(ptest::RealDrawing(f[0]), std::stoi(f[3]), false, nullptr);
        ASSERT_TRUE(probe);
        EXPECT_EQ(probe->timeCreated, ParseManifestDate(f[10]));
        EXPECT_EQ(probe->timeUpdated, ParseManifestDate(f[12]));
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST_F(ProbeTest, RealDrawingMarksItsInsertionBase) {
    PT_NEED_REAL_DRAWINGS();
    // ldwg-r14-v.dwg: INSBASE (0.6265, 3.3123), one plan view 164.48 x 105.90 centred at
    // (6.6849, -6.7286) over the whole screen, a 180 x 116 preview.
    BITMAPINFOHEADER bih = Bitmap(180, 116);
    std::optional<DrawingProbeResult> probe =
        ProbeDrawing(ptest::RealDrawing("ldwg-r14-v.dwg"), 15, true, &bih);
    ASSERT_TRUE(probe);
    const std::vector<double>& points = probe->points;
    ASSERT_EQ(points.size(), 2u);
    EXPECT_NEAR(points[0], 83.370, 1e-3);
    EXPECT_NEAR(points[1], 68.999, 1e-3);
}

TEST_F(ProbeTest, ThreadsProbingAtOnceGetTheSameAnswers) {
    PT_NEED_REAL_DRAWINGS();
    // The loader's worker and the dialog thread probe at the same time; each must see what a
    // probe alone sees.
    std::vector<std::string> paths;
    for (const char* name :
         {"ldwg-r14-v.dwg", "ldwg-example_r14.dwg", "ngis-arc_R14.dwg", "ldwg-example_r13.dwg"})
        paths.push_back(ptest::RealDrawing(name));
    BITMAPINFOHEADER bih = Bitmap(180, 116);
    struct Result {
        win::Time32 created = 0, updated = 0;
        std::vector<double> points;
        bool ok = false;
        bool operator==(const Result&) const = default;
    };
    auto probe = [&](const std::string& path) {
        Result r;
        std::optional<DrawingProbeResult> probe = ProbeDrawing(path, 15, true, &bih);
        r.ok = probe.has_value();
        if (probe) {
            r.points = probe->points;
            r.created = probe->timeCreated;
            r.updated = probe->timeUpdated;
        }
        return r;
    };
    std::vector<Result> alone;
    for (const auto& p : paths)
        alone.push_back(probe(p));
    for (const Result& r : alone)
        ASSERT_TRUE(r.ok);
    std::vector<std::vector<Result>> seen(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (const auto& p : paths)
                    seen[t].push_back(probe(p));
        });
    for (auto& th : threads)
        th.join();
    for (const auto& results : seen)
        for (size_t i = 0; i < results.size(); ++i)
            EXPECT_TRUE(results[i] == alone[i % paths.size()]) << paths[i % paths.size()];
}

} // namespace

// The probe reads the header and the viewports alone; what it finds must be what it found in
// the whole drawing: for every real drawing and the sample library, readable or not, with
// the marks asked for (a bitmap the size of a real preview) and without.
TEST_F(ProbeTest, FindsWhatTheWholeDrawingGives) {
    std::vector<std::string> paths;
    for (const auto& e :
         std::filesystem::directory_iterator(std::filesystem::path(PT_BINARY_DIR) / "samples"))
        if (e.path().extension() == ".dwg")
            paths.push_back(e.path().string());
    ASSERT_GE(paths.size(), 20u) << "the sample library is built with the tests";
    if (ptest::HaveRealDrawings())
        for (const auto& e : std::filesystem::directory_iterator(ptest::RealDrawingsDir()))
            if (e.path().extension() == ".dwg")
                paths.push_back(e.path().string());
    BITMAPINFOHEADER bih = Bitmap(180, 116);
    int marked = 0, readable = 0;
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        AcDbDatabase whole(Adesk::kFalse);
        const bool wholeRead = whole.readDwgFile(path.c_str()) == Acad::eOk;
        for (bool showInsPts : {false, true}) {
            const std::optional<DrawingProbeResult> probe =
                ProbeDrawing(path, 15, showInsPts, &bih);
            ASSERT_EQ(probe.has_value(), wholeRead);
            if (!probe)
                continue;
            const DrawingProbeResult want = ProbeDatabase(whole, 15, showInsPts, &bih);
            EXPECT_EQ(probe->timeCreated, want.timeCreated);
            EXPECT_EQ(probe->timeUpdated, want.timeUpdated);
            EXPECT_EQ(probe->points, want.points);
            marked += !probe->points.empty();
        }
        readable += wholeRead;
    }
    EXPECT_GE(readable, 20);
    EXPECT_GE(marked, 10);
}
