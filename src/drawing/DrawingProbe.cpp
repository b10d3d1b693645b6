// The drawing probe.
#include "src/drawing/DrawingProbe.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>

#include "platform/cad/dbsymtb.h"
#include "platform/win/Dib.h"
#include "src/library/TypeLabels.h"

std::mutex g_dwgReadLock;

namespace {
// Days from 1970-01-01 to a day of the Gregorian calendar (month 1-12).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

// The local time of a date without mktime, which looks at the zone's file again on every
// call: the offset in force a day before and a day after it is the same (no change of
// clocks near it) and gives the date back. Nothing when the date lies near a change of
// clocks, is out of range or does not come back as it is.
std::optional<int64_t> LocalTimeAwayFromChanges(const AcDbDate& date) {
    if (date.month() < 1 || date.month() > 12 || date.day() < 1 || date.day() > 31 ||
        date.hour() < 0 || date.hour() > 23 || date.minute() < 0 || date.minute() > 59 ||
        date.second() < 0 || date.second() > 59)
        return std::nullopt;
    const int64_t wall = DaysFromCivil(date.year(), date.month(), date.day()) * 86400 +
                         date.hour() * 3600 + date.minute() * 60 + date.second();
    constexpr int64_t kRoom = 3 * 86400; // far more than any zone's offset
    if (wall < std::numeric_limits<win::Time32>::min() + kRoom ||
        wall > std::numeric_limits<win::Time32>::max() - kRoom)
        return std::nullopt;
    auto local = [](int64_t t, std::tm& tm) {
        const std::time_t tt = static_cast<std::time_t>(t);
        return localtime_r(&tt, &tm) != nullptr;
    };
    std::tm before{}, after{}, at{};
    if (!local(wall - 86400, before) || !local(wall + 86400, after) ||
        before.tm_gmtoff != after.tm_gmtoff)
        return std::nullopt;
    const int64_t t = wall - before.tm_gmtoff;
    if (!local(t, at) || at.tm_gmtoff != before.tm_gmtoff || at.tm_year != date.year() - 1900 ||
        at.tm_mon != date.month() - 1 || at.tm_mday != date.day() || at.tm_hour != date.hour() ||
        at.tm_min != date.minute() || at.tm_sec != date.second())
        return std::nullopt;
    return t;
}
} // namespace

win::Time32 DrawingDateToTime(const AcDbDate& date) {
    if (date.isZero())
        return -1;
    if (const std::optional<int64_t> t = LocalTimeAwayFromChanges(date))
        return static_cast<win::Time32>(*t);
    // Near a change of clocks (a time that is there twice, or not at all), the library's own
    // choice.
    std::tm tm{};
    tm.tm_year = date.year() - 1900;
    tm.tm_mon = date.month() - 1;
    tm.tm_mday = date.day();
    tm.tm_hour = date.hour();
    tm.tm_min = date.minute();
    tm.tm_sec = date.second();
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1) || t < std::numeric_limits<win::Time32>::min() ||
        t > std::numeric_limits<win::Time32>::max())
        return -1;
    return static_cast<win::Time32>(t);
}

namespace {
// Where the insertion base point B lies in the screen area of one "*ACTIVE" viewport, as
// fractions (m, n) of the view from its left and bottom edge.
bool ViewFractions(const AcDbViewportTableRecord& vp, const AcGePoint3d& base, double& m,
                   double& n) {
    AcGePoint3d target = vp.target();
    AcGeVector3d dir = vp.viewDirection();
    double w = vp.width(), h = vp.height();
    AcGePoint2d center = vp.centerPoint();

    // The view's centre is given from its target, so the point is measured from the target
    // too: in the plane through the target across the view direction, turned by the twist.
    // (Mirroring the point through the origin and the plane through the origin instead, as
    // the older rule did, agrees only for views whose target is the origin.)
    AcGeVector3d normal = dir.normal(AcGeContext::gTol);
    AcGePlane plane(target, normal);
    AcGePoint3d p = base;
    p.rotateBy(vp.viewTwist(), dir, target);
    AcGePoint2d uv = p.project(plane, dir).convert2d(plane);

    m = (uv.x - (center.x - w / 2)) / w;
    n = (uv.y - (center.y - h / 2)) / h;
    // A view of no size (a damaged file) puts the point nowhere.
    return std::isfinite(m) && std::isfinite(n);
}
} // namespace

DrawingProbeResult ProbeDatabase(AcDbDatabase& db, int nType, bool showInsPts,
                                 const BITMAPINFOHEADER* bitmap) {
    DrawingProbeResult result;
    if (nType >= kFormat2_1) {
        result.bDates = true;
        result.timeCreated = DrawingDateToTime(db.tdcreate());
        result.timeUpdated = DrawingDateToTime(db.tdupdate());
    }
    if (!showInsPts || !db.tilemode() || bitmap == nullptr)
        return result;
    std::vector<double>& points = result.points;

    AcDbViewportTable* table = nullptr;
    if (db.getViewportTable(table, AcDb::kForRead) != Acad::eOk)
        return result;
    // Rows may be stored top-down (negative height); the marks count from the bottom either way.
    double bw = std::abs(static_cast<double>(bitmap->biWidth));
    double bh = std::abs(static_cast<double>(bitmap->biHeight));
    AcGePoint3d base = db.insbase();
    AcDbViewportTableIterator* it = nullptr;
    table->newIterator(it);
    for (it->start(); !it->done(); it->step()) {
        AcDbViewportTableRecord* vp = nullptr;
        if (it->getRecord(vp, AcDb::kForRead) != Acad::eOk)
            continue;
        const char* name = nullptr;
        vp->getName(name);
        double m = 0, n = 0;
        if (std::string(name) == "*ACTIVE" && ViewFractions(*vp, base, m, n) && m >= 0 && m <= 1 &&
            n >= 0 && n <= 1) {
            AcGePoint2d ll = vp->lowerLeftCorner(), ur = vp->upperRightCorner();
            points.push_back(bw * (ll.x + m * (ur.x - ll.x)));
            points.push_back(bh * (ll.y + n * (ur.y - ll.y)));
        }
        vp->close();
    }
    delete it;
    table->close();
    return result;
}

std::optional<DrawingProbeResult> ProbeDrawing(const std::string& path, int nType, bool showInsPts,
                                               const BITMAPINFOHEADER* bitmap) {
    // The database is built and destroyed outside the lock; only host reading is serialised.
    AcDbDatabase db(Adesk::kFalse);
    std::lock_guard<std::mutex> lock(g_dwgReadLock);
    // The dates, INSBASE, TILEMODE and the views are all it asks of the drawing: the host
    // reads those alone, not every table of the file.
    if (db.readDwgHeaderAndViewports(path.c_str()) != Acad::eOk)
        return std::nullopt;
    return ProbeDatabase(db, nType, showInsPts, bitmap);
}
