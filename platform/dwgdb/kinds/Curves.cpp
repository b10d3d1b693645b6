// Lines and curves: LINE, CIRCLE, ARC, POINT, ELLIPSE, SPLINE, RAY, XLINE. For each kind, in
// this order: built from the decoder's record, written to .dwg (after the common entity
// data), written to DXF, drawn.
#include <algorithm>
#include <cmath>

#include "platform/dwgdb/DxfOut.h"
#include "platform/dwgdb/EntityKind.h"
#include "platform/dwgdb/Ocs.h"
#include "platform/dwgdb/Painter.h"

namespace dwg {

namespace {

// Angles and ellipse parameters here are in radians, so a full turn is 2 * kPi.
constexpr double kPi = 3.14159265358979323846;

// LINE

AcDbEntity* BuildLine(const BuildIn& in) {
    // The record's points are already in world coordinates, so they go in as they are; only
    // circles and arcs below convert their centre. The std::get in each builder throws when the
    // record holds another geometry, so the table at the end must pair each type with the builder
    // for its record.
    const auto& l = std::get<LineGeom>(in.e.geometry);
    auto* ent = new AcDbLine(P3(l.start), P3(l.end));
    ent->setThickness(l.thickness);
    ent->setNormal(V3(l.extrusion));
    return ent;
}
void DwgLine(DwgOut& o, AcDbLine& l) {
    // The .dwg fields carry no tags: a reader knows them only by their order and encoding, so
    // thickness and normal are written even at their defaults.
    o.d.BD3(l.startPoint());
    o.d.BD3(l.endPoint());
    o.d.BD(l.thickness());
    o.d.BD3(l.normal());
}
void DxfLine(DxfEntity& o, AcDbLine& l) {
    o.Common("LINE", l);
    o.x.G(100, "AcDbLine");
    // DXF groups are tagged, so one left out takes its default, here a thickness of 0.
    if (l.thickness() != 0)
        o.x.R(39, l.thickness());
    o.x.Pt(10, l.startPoint());
    o.x.Pt(11, l.endPoint());
    o.x.Normal(l.normal());
}
void DrawLine(Pen& p, AcDbLine& l) {
    p.p.Polyline({p.Project(l.startPoint()), p.Project(l.endPoint())});
}

// CIRCLE and ARC (two classes of the same data): the centre in the entity's own system.

template <class Ent> void BuildCircleData(Ent& ent, const CircleGeom& c) {
    // The record gives the centre in the system of the extrusion, the entity keeps it in world
    // coordinates. DwgCircleData and DxfCircleData convert it back with the entity's normal, so
    // centre and normal must stay in step.
    ent.setCenter(OcsToWorld(c.extrusion).ToWcs(c.center));
    ent.setRadius(c.radius);
    ent.setThickness(c.thickness);
    ent.setNormal(V3(c.extrusion));
}
AcDbEntity* BuildCircle(const BuildIn& in) {
    auto* ent = new AcDbCircle;
    BuildCircleData(*ent, std::get<CircleGeom>(in.e.geometry));
    return ent;
}
AcDbEntity* BuildArc(const BuildIn& in) {
    const auto& c = std::get<CircleGeom>(in.e.geometry);
    auto* ent = new AcDbArc;
    // An arc's record is the circle's record with two angles, so the shared part is filled the
    // same way.
    BuildCircleData(*ent, c);
    ent->setStartAngle(c.startAngle);
    ent->setEndAngle(c.endAngle);
    return ent;
}
template <class Ent> void DwgCircleData(DwgOut& o, Ent& c) {
    o.d.BD3(OcsFromWorld(c.normal()).FromWcs(c.center()));
    o.d.BD(c.radius());
    o.d.BD(c.thickness());
    o.d.BD3(c.normal());
}
void DwgCircle(DwgOut& o, AcDbCircle& c) {
    DwgCircleData(o, c);
}
void DwgArc(DwgOut& o, AcDbArc& a) {
    DwgCircleData(o, a);
    o.d.BD(a.startAngle());
    o.d.BD(a.endAngle());
}
// Both kinds write the AcDbCircle subclass; an arc then opens its own AcDbArc subclass for the
// angles.
template <class Ent> void DxfCircleData(DxfEntity& o, const char* kind, Ent& c) {
    o.Common(kind, c);
    o.x.G(100, "AcDbCircle");
    if (c.thickness() != 0)
        o.x.R(39, c.thickness());
    o.x.Pt(10, o.x.ToOcs(c.normal(), c.center()));
    o.x.R(40, c.radius());
    o.x.Normal(c.normal());
}
void DxfCircle(DxfEntity& o, AcDbCircle& c) {
    DxfCircleData(o, "CIRCLE", c);
}
void DxfArc(DxfEntity& o, AcDbArc& a) {
    DxfCircleData(o, "ARC", a);
    o.x.G(100, "AcDbArc");
    // DXF wants these angles in degrees, while the entity and the .dwg hold radians.
    o.x.Deg(50, a.startAngle());
    o.x.Deg(51, a.endAngle());
}
template <class Ent> void DrawArcFrom(Pen& p, Ent& c, double start, double end) {
    const AcGeVector3d n = c.normal().normal();
    // The angles count from the arbitrary x axis of the normal, not from world x. For a normal of
    // (0,0,-1) the axes come out as (-1,0,0) and (0,1,0): angle 0 points to the left in plan and
    // growing angles run clockwise.
    const AcGeVector3d ax = acgeArbitraryXAxis(n), ay = n.crossProduct(ax);
    p.p.Arc(p.ctx.xf, c.center(), ax, ay, c.radius(), start, end, p.pts);
    p.p.Polyline(p.pts);
}
void DrawCircle(Pen& p, AcDbCircle& c) {
    DrawArcFrom(p, c, 0, 2 * kPi);
}
void DrawArc(Pen& p, AcDbArc& a) {
    double end = a.endAngle();
    // An arc runs counterclockwise about its normal, so an end below the start has passed angle
    // zero. From 4.71 to 1.57 the end becomes 7.85, a sweep of half a turn.
    while (end < a.startAngle())
        end += 2 * kPi;
    DrawArcFrom(p, a, a.startAngle(), end);
}

// POINT

AcDbEntity* BuildPoint(const BuildIn& in) {
    const auto& p = std::get<PointGeom>(in.e.geometry);
    auto* ent = new AcDbPoint;
    ent->setPosition(P3(p.position));
    ent->setThickness(p.thickness);
    ent->setNormal(V3(p.extrusion));
    ent->setEcsRotation(p.xAxisAngle);
    return ent;
}
void DwgPoint(DwgOut& o, AcDbPoint& p) {
    // A point's position is in world coordinates even when its normal is tilted, so no conversion
    // is made here or in the DXF.
    o.d.BD3(p.position());
    o.d.BD(p.thickness());
    o.d.BD3(p.normal());
    o.d.BD(p.ecsRotation());
}
void DxfPoint(DxfEntity& o, AcDbPoint& p) {
    o.Common("POINT", p);
    o.x.G(100, "AcDbPoint");
    o.x.Pt(10, p.position());
    if (p.thickness() != 0)
        o.x.R(39, p.thickness());
    o.x.Normal(p.normal());
    if (p.ecsRotation() != 0)
        o.x.Deg(50, p.ecsRotation());
}
void DrawPoint(Pen& p, AcDbPoint& pt) {
    const P2 q = p.Project(pt.position());
    // A segment of no length marks the spot; no point style or size is looked at.
    p.p.Segment(q, q);
}

// ELLIPSE: in world coordinates.

AcDbEntity* BuildEllipse(const BuildIn& in) {
    const auto& el = std::get<EllipseGeom>(in.e.geometry);
    auto* ent = new AcDbEllipse;
    ent->setCenter(P3(el.center));
    ent->setNormal(V3(el.extrusion));
    ent->setMajorAxis(V3(el.majorAxis));
    ent->setRadiusRatio(el.axisRatio);
    // The start and end "angles" of an ellipse are parameters of its equation, not angles measured
    // at the centre; they match true angles only when the ratio is 1.
    ent->setStartAngle(el.startParam);
    ent->setEndAngle(el.endParam);
    return ent;
}
void DwgEllipse(DwgOut& o, AcDbEllipse& el) {
    o.d.BD3(el.center());
    o.d.BD3(el.majorAxis());
    o.d.BD3(el.normal());
    o.d.BD(el.radiusRatio());
    o.d.BD(el.startAngle());
    o.d.BD(el.endAngle());
}
void DxfEllipse(DxfEntity& o, AcDbEllipse& el) {
    o.Common("ELLIPSE", el);
    o.x.G(100, "AcDbEllipse");
    o.x.Pt(10, el.center());
    // The major axis is a vector from the centre, not a point, although it goes out in a point
    // group.
    o.x.Pt(11, el.majorAxis());
    o.x.Normal(el.normal());
    o.x.R(40, el.radiusRatio());
    // Parameters stay in radians in DXF too, hence R and not Deg as for an arc.
    o.x.R(41, el.startAngle());
    o.x.R(42, el.endAngle());
}
void DrawEllipse(Pen& p, AcDbEllipse& el) {
    const AcGeVector3d major = el.majorAxis();
    // The minor axis is the major one turned a quarter about the normal and scaled by the ratio:
    // major (10,0,0), normal (0,0,1) and ratio 0.5 give (0,5,0).
    const AcGeVector3d minor = el.normal().normal().crossProduct(major) * el.radiusRatio();
    double t0 = el.startAngle(), t1 = el.endAngle();
    // With <= rather than <, equal parameters mean the whole ellipse and not an empty sweep.
    while (t1 <= t0)
        t1 += 2 * kPi;
    const int n = p.p.Steps(major.length(), t1 - t0);
    // Both ends are included, n + 1 points in all, so the last one falls on t1. The points are
    // appended to p.pts without clearing it, so it has to be empty when a draw function starts.
    for (int i = 0; i <= n; ++i) {
        const double t = t0 + (t1 - t0) * i / n;
        p.pts.push_back(p.Project(el.center() + major * std::cos(t) + minor * std::sin(t)));
    }
    p.p.Polyline(p.pts);
}

// SPLINE: by control points, or by fit points only.

AcDbEntity* BuildSpline(const BuildIn& in) {
    const auto& s = std::get<SplineGeom>(in.e.geometry);
    auto* ent = new AcDbSpline;
    ent->setDegree(s.degree);
    // Bits 1, 2 and 4 are closed, periodic and rational, so a closed rational spline gets 5.
    // DwgSpline takes the bits apart again and DxfSpline writes them in group 70.
    ent->setSplineFlags((s.closed ? 1 : 0) | (s.periodic ? 2 : 0) | (s.rational ? 4 : 0));
    ent->setKnots(s.knots);
    std::vector<AcGePoint3d> ctrl, fit;
    for (const auto& p : s.controlPoints)
        ctrl.push_back(P3(p));
    for (const auto& p : s.fitPoints)
        fit.push_back(P3(p));
    ent->setControlPoints(ctrl);
    ent->setWeights(s.weights);
    ent->setFitPoints(fit);
    ent->setFitTolerance(s.fitTolerance);
    ent->setKnotTolerance(s.knotTolerance);
    ent->setControlPointTolerance(s.controlTolerance);
    ent->setStartFitTangent(V3(s.startTangent));
    ent->setEndFitTangent(V3(s.endTangent));
    return ent;
}
void DwgSpline(DwgOut& o, AcDbSpline& sp) {
    BitWriter& d = o.d;
    // Control points win when a spline has both sets; fit points, their tolerance and the end
    // tangents reach the .dwg only when there are no control points. A spline with neither takes
    // the control point form with counts of zero.
    const bool byFit = sp.controlPoints().empty() && !sp.fitPoints().empty();
    d.BL(byFit ? 2 : 1);
    d.BL(sp.degree());
    if (byFit) {
        d.BD(sp.fitTolerance());
        d.BD3(sp.startFitTangent());
        d.BD3(sp.endFitTangent());
        d.BL(static_cast<int32_t>(sp.fitPoints().size()));
        for (const auto& q : sp.fitPoints())
            d.BD3(q);
        return;
    }
    const int fl = sp.splineFlags();
    const bool weighted = !sp.weights().empty();
    // The file's order is rational, closed, periodic, which is not the order of the bits.
    d.B(fl & 4);
    d.B(fl & 1);
    d.B(fl & 2);
    d.BD(sp.knotTolerance());
    d.BD(sp.controlPointTolerance());
    // All the counts and the weight flag come before the arrays, since a reader needs them to know
    // how much follows.
    d.BL(static_cast<int32_t>(sp.knots().size()));
    d.BL(static_cast<int32_t>(sp.controlPoints().size()));
    d.B(weighted);
    for (double k : sp.knots())
        d.BD(k);
    for (size_t i = 0; i < sp.controlPoints().size(); ++i) {
        d.BD3(sp.controlPoints()[i]);
        // Once the flag is set, each control point must be followed by a weight, so a short list
        // is filled up with the neutral 1.0.
        if (weighted)
            d.BD(i < sp.weights().size() ? sp.weights()[i] : 1.0);
    }
}
void DxfSpline(DxfEntity& o, AcDbSpline& sp) {
    DxfOut& x = o.x;
    o.Common("SPLINE", sp);
    x.G(100, "AcDbSpline");
    x.G(70, sp.splineFlags() | 8);
    x.G(71, sp.degree());
    x.G(72, static_cast<int>(sp.knots().size()));
    x.G(73, static_cast<int>(sp.controlPoints().size()));
    x.G(74, static_cast<int>(sp.fitPoints().size()));
    x.R(42, sp.knotTolerance());
    x.R(43, sp.controlPointTolerance());
    x.R(44, sp.fitTolerance());
    for (double k : sp.knots())
        x.R(40, k);
    // Weights are written for all control points or for none; without group 41 each one counts as
    // 1.
    const bool weighted = sp.weights().size() == sp.controlPoints().size();
    for (size_t i = 0; i < sp.controlPoints().size(); ++i) {
        x.Pt(10, sp.controlPoints()[i]);
        if (weighted && !sp.weights().empty())
            x.R(41, sp.weights()[i]);
    }
    for (const auto& q : sp.fitPoints())
        x.Pt(11, q);
}
void DrawSpline(Pen& p, AcDbSpline& sp) {
    const auto& ctrl = sp.controlPoints();
    const auto& knots = sp.knots();
    const int deg = sp.degree();
    const size_t nc = ctrl.size();
    // The evaluation needs exactly nc + deg + 1 knots, for example 8 for a cubic with 4 control
    // points. Anything that does not fit is drawn as straight lines through its points in the else
    // branch.
    if (nc >= 2 && deg >= 1 && deg < 16 && knots.size() == nc + deg + 1) {
        // de Boor's algorithm (weights applied when given).
        const auto& w = sp.weights();
        const bool rational = w.size() == nc;
        // The curve is defined only between these two knots: for the cubic knots 0,0,0,0,1,1,1,1
        // with 4 points they are knots[3] = 0 and knots[4] = 1.
        const double u0 = knots[deg], u1 = knots[nc];
        // Eight steps for each control point within limits: 4 points give 32 steps, 100 points
        // stop at 512.
        const int steps = std::clamp(static_cast<int>(nc) * 8, 16, 512);
        for (int s = 0; s <= steps && u1 > u0; ++s) {
            // The last sample is held a hair below u1, so it falls inside the final span and not
            // on its closing knot.
            const double u = std::min(u0 + (u1 - u0) * s / steps, u1 - 1e-12 * (u1 - u0));
            // Finds the span holding u. Starting at deg and stopping at nc - 1 keeps the control
            // points k - deg to k, used below, inside the array.
            size_t k = deg;
            while (k + 1 < nc && knots[k + 1] <= u)
                ++k;
            std::vector<double> X(deg + 1), Y(deg + 1), W(deg + 1);
            for (int j = 0; j <= deg; ++j) {
                const size_t idx = k - deg + j;
                const double wt = rational ? w[idx] : 1.0;
                // Coordinates are carried multiplied by their weight and divided by the blended
                // weight at the end, which is what makes a rational curve exact.
                X[j] = ctrl[idx].x * wt;
                Y[j] = ctrl[idx].y * wt;
                W[j] = wt;
            }
            for (int r = 1; r <= deg; ++r)
                for (int j = deg; j >= r; --j) {
                    const double den = knots[k + 1 + j - r] - knots[k - deg + j];
                    // Repeated knots can make the span zero; alpha 0 then avoids the division.
                    const double alpha = den != 0 ? (u - knots[k - deg + j]) / den : 0;
                    X[j] = (1 - alpha) * X[j - 1] + alpha * X[j];
                    Y[j] = (1 - alpha) * Y[j - 1] + alpha * Y[j];
                    W[j] = (1 - alpha) * W[j - 1] + alpha * W[j];
                }
            // A blended weight of zero has no finite point, so that sample is left out.
            if (W[deg] != 0)
                p.pts.push_back(p.Project(AcGePoint3d(X[deg] / W[deg], Y[deg] / W[deg], 0)));
        }
    } else {
        // Fit points are used only when there are no control points at all.
        for (const auto& q : nc ? ctrl : sp.fitPoints())
            p.pts.push_back(p.Project(q));
    }
    p.p.Polyline(p.pts);
}

// RAY and XLINE: a point and a direction; drawn only onto a surface (they have no extents).

template <class Ent> AcDbEntity* BuildRay(const BuildIn& in) {
    // One record serves both kinds; whether the line runs one way or both is decided by the class
    // and shows only in drawing.
    const auto& r = std::get<RayGeom>(in.e.geometry);
    auto* ent = new Ent;
    ent->setBasePoint(P3(r.point));
    ent->setUnitDir(V3(r.direction));
    return ent;
}
template <class Ent> void DwgRay(DwgOut& o, Ent& r) {
    o.d.BD3(r.basePoint());
    o.d.BD3(r.unitDir());
}
template <class Ent> void DxfRayData(DxfEntity& o, const char* kind, const char* subclass, Ent& r) {
    o.Common(kind, r);
    o.x.G(100, subclass);
    o.x.Pt(10, r.basePoint());
    // Group 11 is the direction, not a second point on the line.
    o.x.Pt(11, r.unitDir());
}
void DxfRay(DxfEntity& o, AcDbRay& r) {
    DxfRayData(o, "RAY", "AcDbRay", r);
}
void DxfXline(DxfEntity& o, AcDbXline& r) {
    DxfRayData(o, "XLINE", "AcDbXline", r);
}
void DrawRay(Pen& p, AcDbRay& ray) {
    // Without a surface nothing is passed on, or the far end would count as part of the drawing's
    // extents.
    if (p.p.OnSurface())
        p.p.Segment(p.Project(ray.basePoint()),
                    p.Project(ray.basePoint() + ray.unitDir().normal() * p.p.Far()));
}
void DrawXline(Pen& p, AcDbXline& xl) {
    if (!p.p.OnSurface())
        return;
    // Normalising makes Far() a true distance whatever length was stored: (3,4,0) becomes
    // (0.6,0.8,0). An XLINE runs that far to both sides of its base point, a RAY to one.
    const AcGeVector3d d = xl.unitDir().normal() * p.p.Far();
    p.p.Segment(p.Project(xl.basePoint() - d), p.Project(xl.basePoint() + d));
}

// In each row the type, class name and functions must belong to the same kind, as the functions
// work on that kind's record and class.
constexpr EntityKind kCurves[] = {
    {ObjectType::Line, "AcDbLine", BuildLine, As<DwgLine>, As<DxfLine>, As<DrawLine>},
    {ObjectType::Circle, "AcDbCircle", BuildCircle, As<DwgCircle>, As<DxfCircle>, As<DrawCircle>},
    {ObjectType::Arc, "AcDbArc", BuildArc, As<DwgArc>, As<DxfArc>, As<DrawArc>},
    {ObjectType::Point, "AcDbPoint", BuildPoint, As<DwgPoint>, As<DxfPoint>, As<DrawPoint>},
    {ObjectType::Ellipse, "AcDbEllipse", BuildEllipse, As<DwgEllipse>, As<DxfEllipse>,
     As<DrawEllipse>},
    {ObjectType::Spline, "AcDbSpline", BuildSpline, As<DwgSpline>, As<DxfSpline>, As<DrawSpline>},
    {ObjectType::Ray, "AcDbRay", BuildRay<AcDbRay>, As<DwgRay<AcDbRay>>, As<DxfRay>, As<DrawRay>},
    {ObjectType::Xline, "AcDbXline", BuildRay<AcDbXline>, As<DwgRay<AcDbXline>>, As<DxfXline>,
     As<DrawXline>},
};

} // namespace

std::span<const EntityKind> CurveKinds() {
    // The table has static storage, so the span stays valid for the whole run.
    return kCurves;
}

} // namespace dwg
