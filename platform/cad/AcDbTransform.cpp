// Moving entities by a transformation, and exploding block references.
#include "platform/cad/dbents.h"
#include "platform/cad/dbsymtb.h"

#include <cmath>

namespace {

// Used as an absolute limit for lengths up to 1 and in proportion to the length above that.
constexpr double kTol = 1e-9;

// The argument is taken by value, so transformBy changes the copy and the caller's point stays as
// it was. Points take part in a translation, while the vector form below is only turned, scaled or
// sheared.
AcGePoint3d Xf(const AcGeMatrix3d& m, AcGePoint3d p) {
    return p.transformBy(m);
}
AcGeVector3d Xf(const AcGeMatrix3d& m, AcGeVector3d v) {
    return v.transformBy(m);
}

// The object coordinate system of a normal (the arbitrary-axis rule).
struct Ocs {
    AcGeVector3d x, y, z;
    explicit Ocs(const AcGeVector3d& normal) {
        // A normal without length falls back to the world Z axis, so the axes are usable in that
        // case too.
        z = normal.normal();
        if (z.isZeroLength())
            z = AcGeVector3d::kZAxis;
        // A normal of (0,0,1) gives the world X and Y axes; (0,0,-1) gives x = (-1,0,0) and y =
        // (0,1,0). Angles and flat coordinates count from this x, so they must be worked out again
        // whenever the normal changes.
        x = acgeArbitraryXAxis(z);
        y = z.crossProduct(x).normal();
    }
    // a and b lie in the plane, and c is the height along the normal, where the polylines put
    // their elevation.
    AcGeVector3d toWorld(double a, double b, double c = 0) const { return x * a + y * b + z * c; }
    double angleOf(const AcGeVector3d& v) const {
        // The vector needs no unit length, since atan2 uses only the ratio, and any part of it
        // along z drops out. The result lies between -pi and pi.
        return std::atan2(v.dotProduct(y), v.dotProduct(x));
    }
};

// How a plane's axes come out of the transformation: the new normal, and whether the plane
// was only rotated and scaled evenly (then with that factor).
struct PlaneImage {
    AcGeVector3d a, b, normal;
    double scale = 1.0;
    bool similar = false;
    // u and v must be perpendicular unit vectors, or the lengths taken below are not scale
    // factors.
    PlaneImage(const AcGeMatrix3d& m, const AcGeVector3d& u, const AcGeVector3d& v) {
        a = Xf(m, u);
        b = Xf(m, v);
        // Taken from the moved axes, the normal turns over in a mirroring: with x negated, a =
        // (-1,0,0) and b = (0,1,0) give (0,0,-1).
        normal = a.crossProduct(b).normal();
        double la = a.length(), lb = b.length();
        // The factor is filled in even for an uneven scaling, where it fits only the first axis,
        // so callers look at similar before they rely on it.
        scale = la;
        // The images must be equally long and still perpendicular. Scaling the XY plane by (2,2,5)
        // passes with a factor of 2; (2,1,1) gives lengths 2 and 1 and fails.
        similar = la > kTol && std::fabs(la - lb) <= kTol * std::max(1.0, la) &&
                  std::fabs(a.dotProduct(b)) <= kTol * std::max(1.0, la * lb);
    }
};

// The principal axes of the ellipse c + a cos t + b sin t: the major axis, the ratio of the
// minor to it and the parameter shift t0 (ellipse parameter = t - t0).
void PrincipalAxes(const AcGeVector3d& a, const AcGeVector3d& b, AcGeVector3d& major, double& ratio,
                   double& t0) {
    // The squared distance from the centre is greatest where tan 2t = 2ab / (aa - bb), and atan2
    // picks the greatest, not the least. For a = (1,0,0) and b = (1,1,0), t0 is about 1.017, the
    // major axis about 1.618 long and the ratio about 0.382. For equal perpendicular vectors t0 is
    // 0 and a stays the major axis.
    t0 = 0.5 * std::atan2(2 * a.dotProduct(b), a.lengthSqrd() - b.lengthSqrd());
    major = a * std::cos(t0) + b * std::sin(t0);
    AcGeVector3d minor = a * -std::sin(t0) + b * std::cos(t0);
    double lm = major.length();
    ratio = lm > 0 ? minor.length() / lm : 1.0;
}

// A signed factor for lengths along the normal. Mirroring X turns an XY normal to -Z while the old
// Z direction stays, so the factor is -1: a thickness of 5 becomes -5 and still rises to the same
// side in the world.
double NormalScale(const AcGeMatrix3d& m, const AcGeVector3d& n, const AcGeVector3d& newNormal) {
    return Xf(m, n.normal()).dotProduct(newNormal);
}

} // namespace

Acad::ErrorStatus AcDbEntity::transformBy(const AcGeMatrix3d&) {
    // The answer for kinds that have no transformation of their own; explode() takes
    // eNotApplicable as a sign to leave the entity out.
    return isWriteEnabled() ? Acad::eNotApplicable : Acad::eNotOpenForWrite;
}

std::unique_ptr<AcDbEntity> AcDbEntity::detachedCopy() const {
    std::unique_ptr<AcDbObject> c = clone();
    // clone() returns the general object type, so ownership is released from it and taken over by
    // an entity pointer.
    return std::unique_ptr<AcDbEntity>(dynamic_cast<AcDbEntity*>(c.release()));
}

// Returns from the method that uses it, so it has to stand before the first change to a member.
#define PT_NEED_WRITE()                                                                            \
    if (!isWriteEnabled())                                                                         \
    return Acad::eNotOpenForWrite

Acad::ErrorStatus AcDbLine::transformBy(const AcGeMatrix3d& m) {
    PT_NEED_WRITE();
    Ocs ocs(m_normal);
    PlaneImage img(m, ocs.x, ocs.y);
    // The thickness needs the old normal, held in ocs, and the new one, in img, so both are worked
    // out before m_normal is overwritten.
    m_thickness *= NormalScale(m, ocs.z, img.normal);
    m_startPoint = Xf(m, m_startPoint);
    m_endPoint = Xf(m, m_endPoint);
    m_normal = img.normal;
    return Acad::eOk;
}

Acad::ErrorStatus AcDbPoint::transformBy(const AcGeMatrix3d& m) {
    PT_NEED_WRITE();
    Ocs ocs(m_normal);
    PlaneImage img(m, ocs.x, ocs.y);
    m_position = Xf(m, m_position);
    m_thickness *= NormalScale(m, ocs.z, img.normal);
    m_normal = img.normal;
    return Acad::eOk;
}

Acad::ErrorStatus AcDbCircle::transformBy(const AcGeMatrix3d& m) {
    PT_NEED_WRITE();
    Ocs ocs(m_normal);
    PlaneImage img(m, ocs.x, ocs.y);
    // The refusal comes before any member changes. explode() depends on this: it builds an ellipse
    // from the same copy after the circle has refused.
    if (!img.similar)
        return Acad::eCannotScaleNonUniformly;
    m_thickness *= NormalScale(m, ocs.z, img.normal);
    m_center = Xf(m, m_center);
    m_radius *= img.scale;
    m_normal = img.normal;
    return Acad::eOk;
}

Acad::ErrorStatus AcDbArc::transformBy(const AcGeMatrix3d& m) {
    PT_NEED_WRITE();
    Ocs ocs(m_normal);
    PlaneImage img(m, ocs.x, ocs.y);
    if (!img.similar)
        return Acad::eCannotScaleNonUniformly;
    // Arc angles count from the x axis that belongs to the normal, and that axis need not follow
    // the transformation. The shift is the angle at which the old x axis lands in the new system:
    // a quarter turn about Z moves an arc from 0..90 degrees to 90..180. Mirroring X gives a shift
    // of 0, because the normal turns over and reverses the sense of the angles.
    Ocs next(img.normal);
    double shift = next.angleOf(img.a);
    m_thickness *= NormalScale(m, ocs.z, img.normal);
    m_center = Xf(m, m_center);
    m_radius *= img.scale;
    m_startAngle += shift;
    m_endAngle += shift;
    m_normal = img.normal;
    return Acad::eOk;
}

Acad::ErrorStatus AcDbEllipse::transformBy(const AcGeMatrix3d& m) {
    PT_NEED_WRITE();
    AcGeVector3d n = m_normal.normal();
    // The two half axes carry the whole shape. Their images need no longer be perpendicular, yet
    // they still describe an ellipse, so uneven scaling is accepted here.
    AcGeVector3d minor = n.crossProduct(m_majorAxis) * m_radiusRatio;
    AcGeVector3d a = Xf(m, m_majorAxis), b = Xf(m, minor);
    AcGeVector3d newNormal = a.crossProduct(b).normal();
    // An ellipse squeezed to a line has no plane any more and is refused while its members are
    // untouched.
    if (newNormal.isZeroLength())
        return Acad::eInvalidInput;
    AcGeVector3d major;
    double ratio, t0;
    PrincipalAxes(a, b, major, ratio, t0);
    // The ratio is at most 1: the longer axis is the major one.
    if (ratio > 1.0) {
        // Turns the axes by a quarter: crossing the normal with the old major axis and multiplying
        // by the ratio gives the other axis, the parameter moves by the same quarter turn and the
        // ratio is inverted, so 1.25 becomes 0.8.
        major = newNormal.crossProduct(major) * ratio;
        t0 += M_PI / 2;
        ratio = 1.0 / ratio;
    }
    m_center = Xf(m, m_center);
    m_majorAxis = major;
    m_radiusRatio = ratio;
    m_normal = newNormal;
    // A full ellipse keeps its parameters, because shifting them would only move the point where
    // the curve begins and ends.
    bool full = std::fabs(m_endAngle - m_startAngle - 2 * M_PI) < 1e-12;
    if (!full) {
        // Takes the parameters over to the new major axis. A unit circle scaled by 2 in Y has its
        // major axis along Y and t0 = pi/2, so a start of 0, the point on the X axis, becomes
        // -pi/2.
        m_startAngle -= t0;
        m_endAngle -= t0;
    }
    return Acad::eOk;
}

namespace {
// Text-like kinds: position, the reading direction and the up direction.
struct TextFrame {
    AcGeVector3d normal;
    double rotation, height, widthScale;
    bool ok;
};

TextFrame TransformTextFrame(const AcGeMatrix3d& m, const AcGeVector3d& normal, double rotation,
                             double height) {
    Ocs ocs(normal);
    // The reading and up directions start as unit vectors, so the lengths of their images are
    // directly the factors for width and height.
    AcGeVector3d dir = ocs.toWorld(std::cos(rotation), std::sin(rotation));
    AcGeVector3d up = ocs.toWorld(-std::sin(rotation), std::cos(rotation));
    AcGeVector3d d = Xf(m, dir), u = Xf(m, up);
    TextFrame f{};
    f.normal = d.crossProduct(u).normal();
    f.ok = !f.normal.isZeroLength();
    if (!f.ok)
        return f;
    Ocs next(f.normal);
    // Only the reading direction sets the new rotation, measured in the axes of the new normal.
    f.rotation = next.angleOf(d);
    f.height = height * u.length();
    // The width factor is relative to the height: scaling by 2 both ways doubles the height and
    // leaves the factor alone, while scaling only along the text keeps the height and doubles the
    // factor.
    f.widthScale = u.length() > 0 ? d.length() / u.length() : 1.0;
    return f;
}
} // namespace

Acad::ErrorStatus AcDbText::transformBy(const AcGeMatrix3d& m) {
    PT_NEED_WRITE();
    TextFrame f = TransformTextFrame(m, m_normal, m_rotation, m_height);
    // The frame is worked out in full before any member is assigned, so text squeezed flat is
    // refused unchanged.
    if (!f.ok)
        return Acad::eInvalidInput;
    m_position = Xf(m, m_position);
    m_alignmentPoint = Xf(m, m_alignmentPoint);
    m_normal = f.normal;
    m_rotation = f.rotation;
    m_height = f.height;
    m_widthFactor *= f.widthScale;
    return Acad::eOk;
}

Acad::ErrorStatus AcDbMText::transformBy(const AcGeMatrix3d& m) {
    PT_NEED_WRITE();
    AcGeVector3d n = m_normal.normal();
    AcGeVector3d dir = m_direction.normal();
    // The reading direction is stored as a vector here and not as an angle, so no object
    // coordinate system is needed.
    AcGeVector3d d = Xf(m, dir), u = Xf(m, n.crossProduct(dir));
    AcGeVector3d newNormal = d.crossProduct(u).normal();
    if (newNormal.isZeroLength())
        return Acad::eInvalidInput;
    m_location = Xf(m, m_location);
    m_direction = d.normal();
    m_normal = newNormal;
    // Height follows the up direction and width the reading direction: stretched by 2 along the
    // text, a height of 3 stays and a width of 10 becomes 20.
    m_textHeight *= u.length();
    m_width *= d.length();
    return Acad::eOk;
}

Acad::ErrorStatus AcDbSolid::transformBy(const AcGeMatrix3d& m) {
    PT_NEED_WRITE();
    Ocs ocs(m_normal);
    PlaneImage img(m, ocs.x, ocs.y);
    // The corners are moved directly as world points, so a solid takes uneven scaling too.
    for (AcGePoint3d& p : m_pts)
        p = Xf(m, p);
    m_thickness *= NormalScale(m, ocs.z, img.normal);
    m_normal = img.normal;
    return Acad::eOk;
}

Acad::ErrorStatus AcDbTrace::transformBy(const AcGeMatrix3d& m) {
    PT_NEED_WRITE();
    Ocs ocs(m_normal);
    PlaneImage img(m, ocs.x, ocs.y);
    for (AcGePoint3d& p : m_pts)
        p = Xf(m, p);
    m_thickness *= NormalScale(m, ocs.z, img.normal);
    m_normal = img.normal;
    return Acad::eOk;
}

Acad::ErrorStatus AcDbFace::transformBy(const AcGeMatrix3d& m) {
    PT_NEED_WRITE();
    for (AcGePoint3d& p : m_pts)
        p = Xf(m, p);
    return Acad::eOk;
}

Acad::ErrorStatus AcDbPolyline::transformBy(const AcGeMatrix3d& m) {
    PT_NEED_WRITE();
    Ocs ocs(m_normal);
    PlaneImage img(m, ocs.x, ocs.y);
    // One width anywhere is enough, whether the constant one or that of a single vertex.
    bool widths = m_constantWidth != 0.0;
    for (const Vertex& v : m_verts)
        widths = widths || v.startWidth != 0.0 || v.endWidth != 0.0;
    bool arcs = false;
    for (const Vertex& v : m_verts)
        arcs = arcs || v.bulge != 0.0;
    // A bulge is an arc of a circle and a width has only one factor, so neither survives uneven
    // scaling. Straight segments without width do, and such a polyline goes through.
    if ((arcs || widths) && !img.similar)
        return Acad::eCannotScaleNonUniformly;
    Ocs next(img.normal);
    double elevation = m_elevation;
    for (Vertex& v : m_verts) {
        // A vertex holds flat coordinates, so it is lifted into the world, moved and measured
        // again on the new axes. With normal Z and elevation 5, the vertex (1,2) moved by (10,0,3)
        // becomes (11,2) at elevation 8. The old m_elevation must stay in place until the loop is
        // over, because each vertex needs it.
        AcGePoint3d w = AcGePoint3d::kOrigin + ocs.toWorld(v.point.x, v.point.y, m_elevation);
        AcGeVector3d p = Xf(m, w).asVector();
        v.point = AcGePoint2d(p.dotProduct(next.x), p.dotProduct(next.y));
        // The vertices share one plane, so they all give the same height and the last one may
        // stand for the rest.
        elevation = p.dotProduct(next.z);
        // Bulges need no change: a mirroring turns the normal over, and with it the side on which
        // a bulge is read.
        v.startWidth *= img.scale;
        v.endWidth *= img.scale;
    }
    // Without vertices, the point of the plane on its normal through the origin supplies the new
    // elevation.
    if (m_verts.empty())
        elevation =
            (Xf(m, AcGePoint3d::kOrigin + ocs.z * m_elevation).asVector()).dotProduct(next.z);
    m_elevation = elevation;
    m_constantWidth *= img.scale;
    m_thickness *= NormalScale(m, ocs.z, img.normal);
    m_normal = img.normal;
    return Acad::eOk;
}

// This serves a vertex opened on its own; when the whole polyline moves, TransformSubPositions
// sets the position directly.
Acad::ErrorStatus AcDb3dPolylineVertex::transformBy(const AcGeMatrix3d& m) {
    PT_NEED_WRITE();
    m_position = Xf(m, m_position);
    return Acad::eOk;
}

Acad::ErrorStatus AcDbPolyFaceMeshVertex::transformBy(const AcGeMatrix3d& m) {
    PT_NEED_WRITE();
    m_position = Xf(m, m_position);
    return Acad::eOk;
}

Acad::ErrorStatus AcDbPolygonMeshVertex::transformBy(const AcGeMatrix3d& m) {
    PT_NEED_WRITE();
    m_position = Xf(m, m_position);
    return Acad::eOk;
}

namespace {
// Moves the world-positioned vertices of a 3D kind; they need no open of their own.
void TransformSubPositions(AcDbComplexEntity& owner, const AcGeMatrix3d& m) {
    // Sub-entities of other kinds are left as they are, since only these three have a position to
    // move here.
    owner.forEachSubEntity([&m](AcDbEntity& e) {
        if (auto* v = dynamic_cast<AcDb3dPolylineVertex*>(&e))
            v->setPosition(Xf(m, v->position()));
        else if (auto* fv = dynamic_cast<AcDbPolyFaceMeshVertex*>(&e))
            fv->setPosition(Xf(m, fv->position()));
        else if (auto* mv = dynamic_cast<AcDbPolygonMeshVertex*>(&e))
            mv->setPosition(Xf(m, mv->position()));
    });
}
} // namespace

Acad::ErrorStatus AcDb3dPolyline::transformBy(const AcGeMatrix3d& m) {
    PT_NEED_WRITE();
    TransformSubPositions(*this, m);
    return Acad::eOk;
}

Acad::ErrorStatus AcDbPolyFaceMesh::transformBy(const AcGeMatrix3d& m) {
    PT_NEED_WRITE();
    TransformSubPositions(*this, m);
    return Acad::eOk;
}

Acad::ErrorStatus AcDbPolygonMesh::transformBy(const AcGeMatrix3d& m) {
    PT_NEED_WRITE();
    TransformSubPositions(*this, m);
    return Acad::eOk;
}

Acad::ErrorStatus AcDb2dPolyline::transformBy(const AcGeMatrix3d& m) {
    PT_NEED_WRITE();
    Ocs ocs(m_normal);
    PlaneImage img(m, ocs.x, ocs.y);
    bool curved = false;
    // A first pass only reads. Deciding before the second one keeps a refused transformation from
    // leaving some vertices moved and others not.
    forEachSubEntity([&](AcDbEntity& e) {
        if (auto* v = dynamic_cast<AcDb2dVertex*>(&e))
            curved = curved || v->bulge() != 0.0 || v->startWidth() != 0.0 || v->endWidth() != 0.0;
    });
    if ((curved || m_defaultStartWidth != 0.0 || m_defaultEndWidth != 0.0) && !img.similar)
        return Acad::eCannotScaleNonUniformly;
    Ocs next(img.normal);
    // This value stands if the polyline has no vertices; otherwise the pass below replaces it.
    double elevation =
        Xf(m, AcGePoint3d::kOrigin + ocs.z * m_elevation).asVector().dotProduct(next.z);
    forEachSubEntity([&](AcDbEntity& e) {
        auto* v = dynamic_cast<AcDb2dVertex*>(&e);
        if (v == nullptr)
            return;
        AcGePoint3d p = v->position();
        AcGeVector3d w =
            Xf(m, AcGePoint3d::kOrigin + ocs.toWorld(p.x, p.y, m_elevation)).asVector();
        // The height goes into m_elevation for the whole polyline, so the vertex itself keeps 0.
        v->setPosition(AcGePoint3d(w.dotProduct(next.x), w.dotProduct(next.y), 0));
        v->setStartWidth(v->startWidth() * img.scale);
        v->setEndWidth(v->endWidth() * img.scale);
        elevation = w.dotProduct(next.z);
    });
    m_elevation = elevation;
    m_defaultStartWidth *= img.scale;
    m_defaultEndWidth *= img.scale;
    m_thickness *= NormalScale(m, ocs.z, img.normal);
    m_normal = img.normal;
    return Acad::eOk;
}

Acad::ErrorStatus AcDbBlockReference::transformBy(const AcGeMatrix3d& m) {
    PT_NEED_WRITE();
    Ocs ocs(m_normal);
    // The axes are already turned by the rotation, so the image of the first one gives the new
    // rotation directly.
    AcGeVector3d bx = ocs.toWorld(std::cos(m_rotation), std::sin(m_rotation));
    AcGeVector3d by = ocs.toWorld(-std::sin(m_rotation), std::cos(m_rotation));
    PlaneImage img(m, bx, by);
    // Tested before the attributes are touched, so a refused reference and its attributes stay
    // together.
    if (!img.similar)
        return Acad::eCannotScaleNonUniformly;
    // Attributes go along as the texts they are.
    Acad::ErrorStatus sub = Acad::eOk;
    // A failing attribute does not stop the others or the reference itself; its status is kept and
    // returned at the end.
    forEachSubEntity([&](AcDbEntity& e) {
        if (auto* att = dynamic_cast<AcDbAttribute*>(&e))
            if (Acad::ErrorStatus es = att->transformBy(m); es != Acad::eOk)
                sub = es;
    });
    Ocs next(img.normal);
    m_position = Xf(m, m_position);
    m_rotation = next.angleOf(img.a);
    // The plane factor serves x and y, and the signed factor along the normal serves z. Mirroring
    // X turns the normal to -Z and makes sz = 1 into -1, so the contents still rise to the same
    // side.
    m_scaleFactors = AcGeScale3d(m_scaleFactors.sx * img.scale, m_scaleFactors.sy * img.scale,
                                 m_scaleFactors.sz * NormalScale(m, ocs.z, img.normal));
    m_normal = img.normal;
    return sub;
}

Acad::ErrorStatus AcDbSpline::transformBy(const AcGeMatrix3d& m) {
    PT_NEED_WRITE();
    // A spline follows its control points under any linear transformation with translation, so
    // knots and weights stay as they are.
    for (AcGePoint3d& p : m_controlPoints)
        p = Xf(m, p);
    for (AcGePoint3d& p : m_fitPoints)
        p = Xf(m, p);
    // The tangents are vectors, so a plain move leaves them unchanged.
    m_startFitTangent = Xf(m, m_startFitTangent);
    m_endFitTangent = Xf(m, m_endFitTangent);
    return Acad::eOk;
}

Acad::ErrorStatus AcDbRay::transformBy(const AcGeMatrix3d& m) {
    PT_NEED_WRITE();
    m_basePoint = Xf(m, m_basePoint);
    // Scaling would change the length of the direction, so it is brought back to 1.
    m_unitDir = Xf(m, m_unitDir).normal();
    return Acad::eOk;
}

Acad::ErrorStatus AcDbXline::transformBy(const AcGeMatrix3d& m) {
    PT_NEED_WRITE();
    m_basePoint = Xf(m, m_basePoint);
    m_unitDir = Xf(m, m_unitDir).normal();
    return Acad::eOk;
}

// Dimensions: their defining points move; the block that shows them is the host's to
// regenerate.
namespace {
// The callers have checked for write access. The object axes are taken from the old normal before
// setNormal replaces it.
void TransformDimensionCommon(AcDbDimension& d, const AcGeMatrix3d& m) {
    Ocs ocs(d.normal());
    PlaneImage img(m, ocs.x, ocs.y);
    d.setTextPosition(Xf(m, d.textPosition()));
    d.setDimBlockPosition(Xf(m, d.dimBlockPosition()));
    d.setNormal(img.normal);
}
} // namespace

Acad::ErrorStatus AcDbRotatedDimension::transformBy(const AcGeMatrix3d& m) {
    PT_NEED_WRITE();
    TransformDimensionCommon(*this, m);
    m_xLine1Point = Xf(m, m_xLine1Point);
    m_xLine2Point = Xf(m, m_xLine2Point);
    m_dimLinePoint = Xf(m, m_dimLinePoint);
    return Acad::eOk;
}

Acad::ErrorStatus AcDbAlignedDimension::transformBy(const AcGeMatrix3d& m) {
    PT_NEED_WRITE();
    TransformDimensionCommon(*this, m);
    // The measured length follows the points: a dimension from (0,0) to (4,0) scaled by 2 spans 8.
    m_xLine1Point = Xf(m, m_xLine1Point);
    m_xLine2Point = Xf(m, m_xLine2Point);
    m_dimLinePoint = Xf(m, m_dimLinePoint);
    return Acad::eOk;
}

Acad::ErrorStatus AcDb2LineAngularDimension::transformBy(const AcGeMatrix3d& m) {
    PT_NEED_WRITE();
    TransformDimensionCommon(*this, m);
    m_xLine1Start = Xf(m, m_xLine1Start);
    m_xLine1End = Xf(m, m_xLine1End);
    m_xLine2Start = Xf(m, m_xLine2Start);
    m_xLine2End = Xf(m, m_xLine2End);
    m_arcPoint = Xf(m, m_arcPoint);
    return Acad::eOk;
}

Acad::ErrorStatus AcDb3PointAngularDimension::transformBy(const AcGeMatrix3d& m) {
    PT_NEED_WRITE();
    TransformDimensionCommon(*this, m);
    m_centerPoint = Xf(m, m_centerPoint);
    m_xLine1Point = Xf(m, m_xLine1Point);
    m_xLine2Point = Xf(m, m_xLine2Point);
    m_arcPoint = Xf(m, m_arcPoint);
    return Acad::eOk;
}

Acad::ErrorStatus AcDbRadialDimension::transformBy(const AcGeMatrix3d& m) {
    PT_NEED_WRITE();
    TransformDimensionCommon(*this, m);
    m_center = Xf(m, m_center);
    m_chordPoint = Xf(m, m_chordPoint);
    return Acad::eOk;
}

Acad::ErrorStatus AcDbDiametricDimension::transformBy(const AcGeMatrix3d& m) {
    PT_NEED_WRITE();
    TransformDimensionCommon(*this, m);
    m_chordPoint = Xf(m, m_chordPoint);
    m_farChordPoint = Xf(m, m_farChordPoint);
    return Acad::eOk;
}

Acad::ErrorStatus AcDbOrdinateDimension::transformBy(const AcGeMatrix3d& m) {
    PT_NEED_WRITE();
    TransformDimensionCommon(*this, m);
    // The origin moves along with the measured point, so a plain move leaves the distance between
    // them the same.
    m_origin = Xf(m, m_origin);
    m_definingPoint = Xf(m, m_definingPoint);
    m_leaderEndPoint = Xf(m, m_leaderEndPoint);
    return Acad::eOk;
}

// ---- Copies and explode ----

void AcDbComplexEntity::forEachSubEntity(const std::function<void(AcDbEntity&)>& fn) {
    // Sub-entities change with their owner, which is open for write: they are writable for
    // the call unless someone else has one open.
    if (AcDbDatabase* db = database())
        for (AcDbObjectId id : m_subIds) {
            auto* e = dynamic_cast<AcDbEntity*>(db->objectOf(id));
            // A sub-entity that someone has open for reading is skipped, since changing it would
            // pull its data from under that reader.
            if (e == nullptr || e->m_readers > 0)
                continue;
            // The earlier state is put back and not simply cleared, so a sub-entity that was
            // already open for write stays so.
            bool wasWriter = e->m_writer;
            e->m_writer = true;
            fn(*e);
            e->m_writer = wasWriter;
        }
    // These belong to an owner that has not been added yet. For a detached copy, as explode()
    // makes them, this is the only loop that runs.
    for (auto& p : m_pending)
        fn(*p);
}

std::unique_ptr<AcDbEntity> AcDbComplexEntity::detachedCopy() const {
    // Named with its class, because a plain call would come back to this method without end.
    std::unique_ptr<AcDbEntity> copy = AcDbEntity::detachedCopy();
    auto* complex = dynamic_cast<AcDbComplexEntity*>(copy.get());
    if (complex == nullptr)
        return copy;
    // The ids in the copy would still name the source's sub-entities, so they are dropped. Copies
    // of the live ones go into m_pending instead, in the same order, and wait there until the
    // owner is appended to a block.
    complex->m_subIds.clear();
    complex->m_seqEnd = AcDbObjectId::kNull;
    if (AcDbDatabase* db = database())
        for (AcDbObjectId id : m_subIds)
            if (auto* e = dynamic_cast<AcDbEntity*>(db->objectOf(id)); e && !e->isErased())
                if (std::unique_ptr<AcDbEntity> sub = e->detachedCopy())
                    complex->m_pending.push_back(std::move(sub));
    // The source may be detached itself, with its sub-entities still waiting; these are copied
    // after the ones already in the database.
    for (const auto& p : m_pending)
        if (std::unique_ptr<AcDbEntity> sub = p->detachedCopy())
            complex->m_pending.push_back(std::move(sub));
    return copy;
}

namespace {
// The ellipse that draws the same as a circle or an arc (parameters equal to the angles).
std::unique_ptr<AcDbEntity> AsEllipse(const AcDbEntity& e) {
    AcGePoint3d center;
    AcGeVector3d normal;
    // The starting values describe a full circle; only an arc replaces them.
    double radius = 0, start = 0, end = 2 * M_PI;
    if (auto* c = dynamic_cast<const AcDbCircle*>(&e)) {
        center = c->center();
        normal = c->normal();
        radius = c->radius();
    } else if (auto* a = dynamic_cast<const AcDbArc*>(&e)) {
        center = a->center();
        normal = a->normal();
        radius = a->radius();
        start = a->startAngle();
        end = a->endAngle();
        // An arc may run through angle 0: from 270 to 90 degrees the end becomes 450, a sweep of
        // 180. Equal angles come out as a full turn.
        while (end <= start)
            end += 2 * M_PI;
    } else {
        return nullptr;
    }
    // Written this way round, the test also turns away a radius that is not a number.
    if (!(radius > 0))
        return nullptr;
    auto ellipse = std::make_unique<AcDbEllipse>();
    Ocs ocs(normal);
    ellipse->setCenter(center);
    ellipse->setNormal(ocs.z);
    // With the major axis on the x axis of the normal and a ratio of 1, ellipse parameters and arc
    // angles are the same, so start and end can be taken over unchanged.
    ellipse->setMajorAxis(ocs.x * radius);
    ellipse->setRadiusRatio(1.0);
    ellipse->setStartAngle(start);
    ellipse->setEndAngle(end);
    ellipse->setPropertiesRaw(e.layerId(), e.linetypeId(), e.color(), e.linetypeScale(),
                              e.isVisible());
    return ellipse;
}
} // namespace

Acad::ErrorStatus
AcDbBlockReference::explode(std::vector<std::unique_ptr<AcDbEntity>>& entities) const {
    // The host explodes no arrayed reference.
    if (dynamic_cast<const AcDbMInsertBlock*>(this) != nullptr)
        return Acad::eNotApplicable;
    // The database comes from the id of the block and not from the reference, so a reference that
    // is in no drawing can be exploded too.
    AcDbDatabase* db = m_blockTableRecord.database();
    auto* block =
        db ? dynamic_cast<AcDbBlockTableRecord*>(db->objectOf(m_blockTableRecord)) : nullptr;
    if (block == nullptr || block->isErased())
        return Acad::eInvalidInput;
    AcGeMatrix3d xform = blockTransform();
    std::vector<std::unique_ptr<AcDbEntity>> out;
    for (AcDbObjectId id : block->entityIds()) {
        auto* e = dynamic_cast<AcDbEntity*>(db->objectOf(id));
        if (e == nullptr || e->isErased() || dynamic_cast<AcDbBlockBegin*>(e) ||
            dynamic_cast<AcDbBlockEnd*>(e))
            continue;
        // The work is done on copies that belong to no database, so the block's own entities stay
        // untouched for its other references.
        std::unique_ptr<AcDbEntity> copy = e->detachedCopy();
        if (!copy)
            continue;
        Acad::ErrorStatus es = copy->transformBy(xform);
        if (es == Acad::eCannotScaleNonUniformly) {
            // Scaled unevenly, circles and arcs come out as ellipses, as the host makes them.
            if (std::unique_ptr<AcDbEntity> ellipse = AsEllipse(*copy)) {
                copy = std::move(ellipse);
                // The ellipse takes the place of the refused copy and goes through the same
                // transformation. An entity with no ellipse form, such as a polyline with arcs,
                // keeps its refusal, and that ends the explode below.
                es = copy->transformBy(xform);
            }
        }
        if (es == Acad::eNotApplicable)
            continue; // nothing to place (a proxy keeps no geometry of ours)
        // Any other failure gives up the whole explode, and the copies made so far are destroyed
        // with out.
        if (es != Acad::eOk)
            return es;
        out.push_back(std::move(copy));
    }
    // Handed over only after the last entity has succeeded, so on an error the caller's list is as
    // it was; on success its former contents are replaced.
    entities = std::move(out);
    return Acad::eOk;
}
