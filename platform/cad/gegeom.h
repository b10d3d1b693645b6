#pragma once
// The host's geometry library: points, vectors, matrices and planes with a global tolerance.

// Tolerances for comparing points and vectors.
class AcGeTol {
public:
    constexpr AcGeTol() = default;
    constexpr double equalPoint() const { return m_point; }
    constexpr double equalVector() const { return m_vector; }
    void setEqualPoint(double v) { m_point = v; }
    void setEqualVector(double v) { m_vector = v; }

private:
    double m_point = 1e-10;
    double m_vector = 1e-12;
};

// The tolerance that calls without one of their own use. Changed only on the host's thread.
struct AcGeContext {
    static AcGeTol gTol;
};

class AcGeMatrix3d;
class AcGePlane;

class AcGeVector2d {
public:
    constexpr AcGeVector2d() = default;
    constexpr AcGeVector2d(double xx, double yy) : x(xx), y(yy) {}
    double length() const;
    AcGeVector2d operator+(const AcGeVector2d& v) const { return {x + v.x, y + v.y}; }
    AcGeVector2d operator-(const AcGeVector2d& v) const { return {x - v.x, y - v.y}; }
    AcGeVector2d operator*(double s) const { return {x * s, y * s}; }
    bool operator==(const AcGeVector2d&) const = default;
    static const AcGeVector2d kXAxis, kYAxis;
    double x = 0, y = 0;
};

class AcGePoint2d {
public:
    constexpr AcGePoint2d() = default;
    constexpr AcGePoint2d(double xx, double yy) : x(xx), y(yy) {}
    AcGePoint2d operator+(const AcGeVector2d& v) const { return {x + v.x, y + v.y}; }
    AcGeVector2d operator-(const AcGePoint2d& p) const { return {x - p.x, y - p.y}; }
    double distanceTo(const AcGePoint2d& p) const;
    bool isEqualTo(const AcGePoint2d& p, const AcGeTol& tol = AcGeContext::gTol) const;
    bool operator==(const AcGePoint2d&) const = default;
    static const AcGePoint2d kOrigin;
    double x = 0, y = 0;
};

class AcGeVector3d {
public:
    constexpr AcGeVector3d() = default;
    constexpr AcGeVector3d(double xx, double yy, double zz) : x(xx), y(yy), z(zz) {}

    double length() const;
    double lengthSqrd() const { return x * x + y * y + z * z; }
    bool isZeroLength(const AcGeTol& tol = AcGeContext::gTol) const;
    // The unit vector in this direction; a vector of zero length (within tol) stays as it is.
    AcGeVector3d normal(const AcGeTol& tol = AcGeContext::gTol) const;
    AcGeVector3d& normalize(const AcGeTol& tol = AcGeContext::gTol);
    double dotProduct(const AcGeVector3d& v) const { return x * v.x + y * v.y + z * v.z; }
    AcGeVector3d crossProduct(const AcGeVector3d& v) const;
    AcGeVector3d& negate();
    // Rotation by angle (radians, right hand) about axis.
    AcGeVector3d& rotateBy(double angle, const AcGeVector3d& axis);
    AcGeVector3d& transformBy(const AcGeMatrix3d& m);
    // A unit vector perpendicular to this one (the arbitrary-axis rule's X axis).
    AcGeVector3d perpVector() const;
    bool isParallelTo(const AcGeVector3d& v, const AcGeTol& tol = AcGeContext::gTol) const;
    bool isEqualTo(const AcGeVector3d& v, const AcGeTol& tol = AcGeContext::gTol) const;
    double angleTo(const AcGeVector3d& v) const;

    AcGeVector3d operator+(const AcGeVector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
    AcGeVector3d operator-(const AcGeVector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }
    AcGeVector3d operator-() const { return {-x, -y, -z}; }
    AcGeVector3d operator*(double s) const { return {x * s, y * s, z * s}; }
    bool operator==(const AcGeVector3d&) const = default;

    static const AcGeVector3d kIdentity, kXAxis, kYAxis, kZAxis;
    double x = 0, y = 0, z = 0;
};

class AcGePoint3d {
public:
    constexpr AcGePoint3d() = default;
    constexpr AcGePoint3d(double xx, double yy, double zz) : x(xx), y(yy), z(zz) {}
    // A point of a plane given by its 2D coordinates in that plane.
    AcGePoint3d(const AcGePlane& plane, const AcGePoint2d& p);

    AcGePoint3d operator+(const AcGeVector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
    AcGePoint3d operator-(const AcGeVector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }
    AcGeVector3d operator-(const AcGePoint3d& p) const { return {x - p.x, y - p.y, z - p.z}; }
    AcGePoint3d& operator+=(const AcGeVector3d& v);
    bool operator==(const AcGePoint3d&) const = default;

    double distanceTo(const AcGePoint3d& p) const;
    bool isEqualTo(const AcGePoint3d& p, const AcGeTol& tol = AcGeContext::gTol) const;
    AcGeVector3d asVector() const { return {x, y, z}; }
    // Rotates about the axis through wrtPoint along vec (right hand, radians).
    AcGePoint3d& rotateBy(double angle, const AcGeVector3d& vec,
                          const AcGePoint3d& wrtPoint = AcGePoint3d::kOrigin);
    AcGePoint3d& transformBy(const AcGeMatrix3d& m);
    // Where the line through this point along projectDirection meets the plane; the point
    // itself when the direction is parallel to the plane.
    AcGePoint3d project(const AcGePlane& plane, const AcGeVector3d& projectDirection) const;
    AcGePoint3d orthoProject(const AcGePlane& plane) const;
    // This point's coordinates in the plane's own 2D system (the point is taken as lying on it).
    AcGePoint2d convert2d(const AcGePlane& plane) const;

    static const AcGePoint3d kOrigin;
    double x = 0, y = 0, z = 0;
};

struct AcGeScale3d {
    constexpr AcGeScale3d() = default;
    constexpr explicit AcGeScale3d(double s) : sx(s), sy(s), sz(s) {}
    constexpr AcGeScale3d(double x, double y, double z) : sx(x), sy(y), sz(z) {}
    bool operator==(const AcGeScale3d&) const = default;
    double sx = 1, sy = 1, sz = 1;
};

// A 4 x 4 transformation acting on column vectors (points take the translation).
class AcGeMatrix3d {
public:
    AcGeMatrix3d(); // identity
    static AcGeMatrix3d translation(const AcGeVector3d& v);
    static AcGeMatrix3d rotation(double angle, const AcGeVector3d& axis,
                                 const AcGePoint3d& center = AcGePoint3d::kOrigin);
    static AcGeMatrix3d scaling(const AcGeScale3d& s,
                                const AcGePoint3d& center = AcGePoint3d::kOrigin);
    // From a coordinate system: the image of the origin and of the three axes.
    static AcGeMatrix3d alignCoordSys(const AcGePoint3d& origin, const AcGeVector3d& xAxis,
                                      const AcGeVector3d& yAxis, const AcGeVector3d& zAxis);
    // The arbitrary-axis rule's object coordinate system of a normal, as a transformation
    // from that system into world coordinates.
    static AcGeMatrix3d planeToWorld(const AcGeVector3d& normal);
    AcGeMatrix3d operator*(const AcGeMatrix3d& m) const;
    AcGeMatrix3d& preMultBy(const AcGeMatrix3d& m);
    AcGeMatrix3d& postMultBy(const AcGeMatrix3d& m);
    double determinant() const;
    // The inverse; the identity when the matrix is singular.
    AcGeMatrix3d inverse() const;
    bool isEqualTo(const AcGeMatrix3d& m, const AcGeTol& tol = AcGeContext::gTol) const;
    double operator()(int row, int col) const { return entry[row][col]; }
    double& operator()(int row, int col) { return entry[row][col]; }
    double entry[4][4];
    static const AcGeMatrix3d kIdentity;
};

// A plane: an origin and two axes spanning it, and its unit normal.
class AcGePlane {
public:
    AcGePlane(); // the XY plane of the world
    // The 2D axes follow the arbitrary-axis rule for the normal: a normal close to the world Z
    // axis (both |x| and |y| below 1/64) takes the world Y axis crossed with the normal as its
    // u axis, any other normal the world Z axis crossed with it; v is the normal crossed with u.
    AcGePlane(const AcGePoint3d& origin, const AcGeVector3d& normal);
    AcGePlane(const AcGePoint3d& origin, const AcGeVector3d& uAxis, const AcGeVector3d& vAxis);
    const AcGePoint3d& pointOnPlane() const { return m_origin; }
    const AcGeVector3d& normal() const { return m_normal; }
    void getCoordSystem(AcGePoint3d& origin, AcGeVector3d& axis1, AcGeVector3d& axis2) const;
    double signedDistanceTo(const AcGePoint3d& p) const;
    bool isOn(const AcGePoint3d& p, const AcGeTol& tol = AcGeContext::gTol) const;
    static const AcGePlane kXYPlane;

private:
    AcGePoint3d m_origin;
    AcGeVector3d m_u, m_v, m_normal;
};

// The arbitrary-axis rule: the X axis of the object coordinate system of a normal.
AcGeVector3d acgeArbitraryXAxis(const AcGeVector3d& normal);
