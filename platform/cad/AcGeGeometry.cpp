// Geometry of the host: vectors, points, matrices and planes.
#include "platform/cad/gegeom.h"

#include <cmath>

// Supplies the vectors, points, matrices and planes on which the host's geometry runs, with no
// state beyond a shared default tolerance. Matrices are 4 x 4 and act on column vectors, so the
// right-hand factor of a product takes effect first. Points take the translation column of a
// matrix and directions ignore it. A plane holds an origin, two axes and a normal, and conversion
// between 2D and 3D goes through getCoordSystem. Degenerate input, such as an axis without length
// or a singular matrix, yields a fallback value instead of an error.
AcGeTol AcGeContext::gTol;

const AcGeVector2d AcGeVector2d::kXAxis{1, 0};
const AcGeVector2d AcGeVector2d::kYAxis{0, 1};
const AcGePoint2d AcGePoint2d::kOrigin{0, 0};
const AcGeVector3d AcGeVector3d::kIdentity{0, 0, 0};
const AcGeVector3d AcGeVector3d::kXAxis{1, 0, 0};
const AcGeVector3d AcGeVector3d::kYAxis{0, 1, 0};
const AcGeVector3d AcGeVector3d::kZAxis{0, 0, 1};
const AcGePoint3d AcGePoint3d::kOrigin{0, 0, 0};
const AcGeMatrix3d AcGeMatrix3d::kIdentity;
// The default constructor reads kOrigin and the axis constants, so this stands below them: objects
// in one file are initialised in the order of their definitions.
const AcGePlane AcGePlane::kXYPlane;

double AcGeVector2d::length() const {
    return std::hypot(x, y);
}

double AcGePoint2d::distanceTo(const AcGePoint2d& p) const {
    return std::hypot(x - p.x, y - p.y);
}

bool AcGePoint2d::isEqualTo(const AcGePoint2d& p, const AcGeTol& tol) const {
    return distanceTo(p) <= tol.equalPoint();
}

double AcGeVector3d::length() const {
    return std::sqrt(lengthSqrd());
}

bool AcGeVector3d::isZeroLength(const AcGeTol& tol) const {
    return length() <= tol.equalVector();
}

AcGeVector3d AcGeVector3d::normal(const AcGeTol& tol) const {
    double len = length();
    // The negated comparison also sends a NaN length into this branch. A vector too short to have
    // a direction comes back unchanged, which is why callers test the result with isZeroLength
    // before relying on unit length.
    if (!(len > tol.equalVector()))
        return *this;
    return {x / len, y / len, z / len};
}

AcGeVector3d& AcGeVector3d::normalize(const AcGeTol& tol) {
    *this = normal(tol);
    return *this;
}

AcGeVector3d AcGeVector3d::crossProduct(const AcGeVector3d& v) const {
    // Right-handed: kXAxis crossed with kYAxis gives kZAxis, and swapping the operands flips the
    // sign.
    return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
}

AcGeVector3d& AcGeVector3d::negate() {
    x = -x;
    y = -y;
    z = -z;
    return *this;
}

AcGeVector3d& AcGeVector3d::rotateBy(double angle, const AcGeVector3d& axis) {
    return transformBy(AcGeMatrix3d::rotation(angle, axis));
}

AcGeVector3d& AcGeVector3d::transformBy(const AcGeMatrix3d& m) {
    // Column 3 is left out because a direction has no position to move. The sum goes into r first,
    // since each new component needs the old x, y and z.
    AcGeVector3d r{m(0, 0) * x + m(0, 1) * y + m(0, 2) * z, m(1, 0) * x + m(1, 1) * y + m(1, 2) * z,
                   m(2, 0) * x + m(2, 1) * y + m(2, 2) * z};
    *this = r;
    return *this;
}

AcGeVector3d AcGeVector3d::perpVector() const {
    return acgeArbitraryXAxis(*this);
}

// Opposite directions count as parallel too. With both vectors at unit length, the length of the
// cross product is the sine of the angle between them, so the tolerance acts as a small angle in
// radians. A vector without length is parallel to nothing.
bool AcGeVector3d::isParallelTo(const AcGeVector3d& v, const AcGeTol& tol) const {
    AcGeVector3d a = normal(tol), b = v.normal(tol);
    if (a.isZeroLength(tol) || b.isZeroLength(tol))
        return false;
    return a.crossProduct(b).length() <= tol.equalVector();
}

bool AcGeVector3d::isEqualTo(const AcGeVector3d& v, const AcGeTol& tol) const {
    return (*this - v).length() <= tol.equalVector();
}

double AcGeVector3d::angleTo(const AcGeVector3d& v) const {
    // Gives an unsigned angle from 0 to pi without normalising either vector. It stays accurate
    // near 0 and pi, where an arc cosine loses digits.
    return std::atan2(crossProduct(v).length(), dotProduct(v));
}

AcGeVector3d acgeArbitraryXAxis(const AcGeVector3d& normal) {
    AcGeVector3d n = normal.normal();
    if (n.isZeroLength())
        return AcGeVector3d::kXAxis;
    constexpr double kLimit = 1.0 / 64.0;
    // Close to the Z axis, kZAxis x n would nearly vanish, so kYAxis takes its place. For n = (0,
    // 0, 1) the result is (1, 0, 0); for n = (1, 0, 0) the other branch gives (0, 1, 0).
    AcGeVector3d ax = (std::fabs(n.x) < kLimit && std::fabs(n.y) < kLimit)
                          ? AcGeVector3d::kYAxis.crossProduct(n)
                          : AcGeVector3d::kZAxis.crossProduct(n);
    return ax.normal();
}

// The 2D coordinates count multiples of the plane's axes, so axes that are not of unit length
// scale the result. convert2d is the way back.
AcGePoint3d::AcGePoint3d(const AcGePlane& plane, const AcGePoint2d& p) {
    AcGePoint3d o;
    AcGeVector3d u, v;
    plane.getCoordSystem(o, u, v);
    *this = o + u * p.x + v * p.y;
}

AcGePoint3d& AcGePoint3d::operator+=(const AcGeVector3d& v) {
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
}

double AcGePoint3d::distanceTo(const AcGePoint3d& p) const {
    return (*this - p).length();
}

bool AcGePoint3d::isEqualTo(const AcGePoint3d& p, const AcGeTol& tol) const {
    return distanceTo(p) <= tol.equalPoint();
}

AcGePoint3d& AcGePoint3d::rotateBy(double angle, const AcGeVector3d& vec,
                                   const AcGePoint3d& wrtPoint) {
    return transformBy(AcGeMatrix3d::rotation(angle, vec, wrtPoint));
}

AcGePoint3d& AcGePoint3d::transformBy(const AcGeMatrix3d& m) {
    // The bottom row of the matrix is not used, so there is no perspective division.
    AcGePoint3d r{m(0, 0) * x + m(0, 1) * y + m(0, 2) * z + m(0, 3),
                  m(1, 0) * x + m(1, 1) * y + m(1, 2) * z + m(1, 3),
                  m(2, 0) * x + m(2, 1) * y + m(2, 2) * z + m(2, 3)};
    *this = r;
    return *this;
}

AcGePoint3d AcGePoint3d::project(const AcGePlane& plane,
                                 const AcGeVector3d& projectDirection) const {
    const AcGeVector3d& n = plane.normal();
    double denom = projectDirection.dotProduct(n);
    // The limit grows with the length of the direction, so scaling the direction does not change
    // the outcome. A direction that runs along the plane, or has no length, leaves the point where
    // it is.
    if (std::fabs(denom) <= AcGeContext::gTol.equalVector() * projectDirection.length())
        return *this;
    // Solves (point + t * direction - pointOnPlane) . n = 0 for t. On the XY plane, the point (1,
    // 2, 5) with direction (0, 0, -2) gives t = -5 / -2 = 2.5 and lands on (1, 2, 0).
    double t = (plane.pointOnPlane() - *this).dotProduct(n) / denom;
    return *this + projectDirection * t;
}

AcGePoint3d AcGePoint3d::orthoProject(const AcGePlane& plane) const {
    return project(plane, plane.normal());
}

AcGePoint2d AcGePoint3d::convert2d(const AcGePlane& plane) const {
    AcGePoint3d o;
    AcGeVector3d u, v;
    plane.getCoordSystem(o, u, v);
    AcGeVector3d d = *this - o;
    // Solve d = a*u + b*v in the least-squares sense: exact for points on the plane, and
    // right for axes that are not orthonormal.
    double uu = u.dotProduct(u), uv = u.dotProduct(v), vv = v.dotProduct(v);
    double du = d.dotProduct(u), dv = d.dotProduct(v);
    double det = uu * vv - uv * uv;
    // det is the squared area spanned by the two axes; it vanishes when they are parallel or one
    // of them is zero, and no unique solution exists.
    if (std::fabs(det) < 1e-300)
        return {0, 0};
    // With u = (2, 0, 0), v = (0, 1, 0) and d = (4, 3, 7), du is 8, dv is 3 and det is 4, giving
    // (2, 3); the 7 off the plane drops out.
    return {(du * vv - dv * uv) / det, (dv * uu - du * uv) / det};
}

AcGeMatrix3d::AcGeMatrix3d() {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            entry[r][c] = r == c ? 1.0 : 0.0;
}

AcGeMatrix3d AcGeMatrix3d::translation(const AcGeVector3d& v) {
    AcGeMatrix3d m;
    m(0, 3) = v.x;
    m(1, 3) = v.y;
    m(2, 3) = v.z;
    return m;
}

AcGeMatrix3d AcGeMatrix3d::rotation(double angle, const AcGeVector3d& axis,
                                    const AcGePoint3d& center) {
    AcGeVector3d k = axis.normal();
    AcGeMatrix3d m;
    // Without a usable axis the result is the identity, whatever the angle and centre.
    if (k.isZeroLength())
        return m;
    double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
    // Axis-angle formula for a unit axis, with the angle in radians. A quarter turn about Z makes
    // m(1, 0) equal to 1, so X turns towards Y.
    m(0, 0) = t * k.x * k.x + c;
    m(0, 1) = t * k.x * k.y - s * k.z;
    m(0, 2) = t * k.x * k.z + s * k.y;
    m(1, 0) = t * k.x * k.y + s * k.z;
    m(1, 1) = t * k.y * k.y + c;
    m(1, 2) = t * k.y * k.z - s * k.x;
    m(2, 0) = t * k.x * k.z - s * k.y;
    m(2, 1) = t * k.y * k.z + s * k.x;
    m(2, 2) = t * k.z * k.z + c;
    // Rotate about the centre: move it to the origin, rotate, move back.
    AcGeVector3d cv = center.asVector();
    AcGeVector3d rc = cv;
    rc.transformBy(m);
    // The translation is the centre minus its rotated image, which keeps the centre fixed. For a
    // half turn about Z at (1, 0, 0), rc.x is -1 and the translation 2, so the centre maps to -1 +
    // 2 = 1.
    m(0, 3) = cv.x - rc.x;
    m(1, 3) = cv.y - rc.y;
    m(2, 3) = cv.z - rc.z;
    return m;
}

AcGeMatrix3d AcGeMatrix3d::scaling(const AcGeScale3d& s, const AcGePoint3d& center) {
    AcGeMatrix3d m;
    m(0, 0) = s.sx;
    m(1, 1) = s.sy;
    m(2, 2) = s.sz;
    // Keeps the centre in place: at x = 10 with factor 3 the translation is -20, and 3 * 10 - 20
    // is 10 again.
    m(0, 3) = center.x * (1 - s.sx);
    m(1, 3) = center.y * (1 - s.sy);
    m(2, 3) = center.z * (1 - s.sz);
    return m;
}

AcGeMatrix3d AcGeMatrix3d::alignCoordSys(const AcGePoint3d& origin, const AcGeVector3d& xAxis,
                                         const AcGeVector3d& yAxis, const AcGeVector3d& zAxis) {
    // The axes become the columns as given, without normalising, so the matrix takes local
    // coordinates to world coordinates.
    AcGeMatrix3d m;
    const AcGeVector3d* axes[3] = {&xAxis, &yAxis, &zAxis};
    for (int c = 0; c < 3; ++c) {
        m(0, c) = axes[c]->x;
        m(1, c) = axes[c]->y;
        m(2, c) = axes[c]->z;
    }
    m(0, 3) = origin.x;
    m(1, 3) = origin.y;
    m(2, 3) = origin.z;
    return m;
}

AcGeMatrix3d AcGeMatrix3d::planeToWorld(const AcGeVector3d& normal) {
    AcGeVector3d n = normal.normal();
    if (n.isZeroLength())
        n = AcGeVector3d::kZAxis;
    AcGeVector3d ax = acgeArbitraryXAxis(n);
    AcGeVector3d ay = n.crossProduct(ax).normal();
    return alignCoordSys(AcGePoint3d::kOrigin, ax, ay, n);
}

AcGeMatrix3d AcGeMatrix3d::operator*(const AcGeMatrix3d& o) const {
    AcGeMatrix3d r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += entry[i][k] * o.entry[k][j];
            r.entry[i][j] = s;
        }
    return r;
}

// m acts after the transformation already held here.
AcGeMatrix3d& AcGeMatrix3d::preMultBy(const AcGeMatrix3d& m) {
    *this = m * *this;
    return *this;
}

// m acts before the transformation already held here.
AcGeMatrix3d& AcGeMatrix3d::postMultBy(const AcGeMatrix3d& m) {
    *this = *this * m;
    return *this;
}

namespace {
// Inverse of a 4 x 4 matrix by Gauss-Jordan elimination with partial pivoting.
bool invert4(const double in[4][4], double out[4][4]) {
    double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j)
            a[i][j] = j < 4 ? in[i][j] : (j - 4 == i ? 1.0 : 0.0);
    for (int c = 0; c < 4; ++c) {
        int p = c;
        // Taking the largest remaining entry as pivot limits rounding error and copes with a zero
        // on the diagonal.
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c]))
                p = r;
        if (std::fabs(a[p][c]) < 1e-300)
            return false;
        if (p != c)
            for (int j = 0; j < 8; ++j)
                std::swap(a[p][j], a[c][j]);
        // Copied first, because the loop overwrites a[c][c]; f below is copied for the same
        // reason.
        double d = a[c][c];
        for (int j = 0; j < 8; ++j)
            a[c][j] /= d;
        for (int r = 0; r < 4; ++r)
            if (r != c) {
                double f = a[r][c];
                for (int j = 0; j < 8; ++j)
                    a[r][j] -= f * a[c][j];
            }
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[i][j] = a[i][j + 4];
    return true;
}
} // namespace

double AcGeMatrix3d::determinant() const {
    // Cofactor expansion over the first row of the 4 x 4 matrix.
    auto det3 = [this](int r0, int r1, int r2, int c0, int c1, int c2) {
        const auto& e = entry;
        return e[r0][c0] * (e[r1][c1] * e[r2][c2] - e[r1][c2] * e[r2][c1]) -
               e[r0][c1] * (e[r1][c0] * e[r2][c2] - e[r1][c2] * e[r2][c0]) +
               e[r0][c2] * (e[r1][c0] * e[r2][c1] - e[r1][c1] * e[r2][c0]);
    };
    return entry[0][0] * det3(1, 2, 3, 1, 2, 3) - entry[0][1] * det3(1, 2, 3, 0, 2, 3) +
           entry[0][2] * det3(1, 2, 3, 0, 1, 3) - entry[0][3] * det3(1, 2, 3, 0, 1, 2);
}

AcGeMatrix3d AcGeMatrix3d::inverse() const {
    AcGeMatrix3d r;
    // A singular matrix gives the identity, and nothing in the result marks that case.
    if (!invert4(entry, r.entry))
        return AcGeMatrix3d();
    return r;
}

bool AcGeMatrix3d::isEqualTo(const AcGeMatrix3d& m, const AcGeTol& tol) const {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (std::fabs(entry[i][j] - m.entry[i][j]) > tol.equalVector())
                return false;
    return true;
}

AcGePlane::AcGePlane()
    : m_origin(AcGePoint3d::kOrigin), m_u(AcGeVector3d::kXAxis), m_v(AcGeVector3d::kYAxis),
      m_normal(AcGeVector3d::kZAxis) {}

AcGePlane::AcGePlane(const AcGePoint3d& origin, const AcGeVector3d& normal) : m_origin(origin) {
    m_normal = normal.normal();
    if (m_normal.isZeroLength())
        m_normal = AcGeVector3d::kZAxis;
    m_u = acgeArbitraryXAxis(m_normal);
    m_v = m_normal.crossProduct(m_u).normal();
}

AcGePlane::AcGePlane(const AcGePoint3d& origin, const AcGeVector3d& uAxis,
                     const AcGeVector3d& vAxis)
    : m_origin(origin), m_u(uAxis), m_v(vAxis) {
    // Only the normal is brought to unit length. m_u and m_v keep the lengths and the angle they
    // came with, so getCoordSystem may return axes that are not orthonormal.
    m_normal = uAxis.crossProduct(vAxis).normal();
    if (m_normal.isZeroLength()) {
        // Degenerate axes: fall back to the XY orientation rather than a plane without normal.
        m_u = AcGeVector3d::kXAxis;
        m_v = AcGeVector3d::kYAxis;
        m_normal = AcGeVector3d::kZAxis;
    }
}

void AcGePlane::getCoordSystem(AcGePoint3d& origin, AcGeVector3d& axis1,
                               AcGeVector3d& axis2) const {
    origin = m_origin;
    axis1 = m_u;
    axis2 = m_v;
}

double AcGePlane::signedDistanceTo(const AcGePoint3d& p) const {
    // Positive on the side the normal points to.
    return (p - m_origin).dotProduct(m_normal);
}

bool AcGePlane::isOn(const AcGePoint3d& p, const AcGeTol& tol) const {
    return std::fabs(signedDistanceTo(p)) <= tol.equalPoint();
}
