#pragma once
// The arbitrary-axis rule both ways: the builder turns points a planar entity stores in its
// own system into world points, the writers turn them back; and the record's points as the
// host's.
#include <cmath>

#include "platform/cad/gegeom.h"
#include "platform/dwg/BitReader.h"

namespace dwg {

inline AcGePoint3d P3(const Point3& p) {
    return {p.x, p.y, p.z};
}
inline AcGeVector3d V3(const Point3& p) {
    return {p.x, p.y, p.z};
}
inline AcGePoint2d P2d(const Point2& p) {
    return {p.x, p.y};
}

// The object coordinate system of a record's normal n, into world coordinates.
struct OcsToWorld {
    AcGeVector3d ax{1, 0, 0}, ay{0, 1, 0}, az{0, 0, 1};
    bool identity = true;
    explicit OcsToWorld(const Point3& n) {
        const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (!(len > 1e-12) || (n.x == 0 && n.y == 0 && n.z > 0))
            return; // (0,0,1), or no usable normal: world coordinates
        identity = false;
        az = {n.x / len, n.y / len, n.z / len};
        const double limit = 1.0 / 64;
        ax = (std::fabs(az.x) < limit && std::fabs(az.y) < limit)
                 ? AcGeVector3d(0, 1, 0).crossProduct(az)
                 : AcGeVector3d(0, 0, 1).crossProduct(az);
        ax = ax.normal();
        ay = az.crossProduct(ax).normal();
    }
    AcGePoint3d ToWcs(double x, double y, double z) const {
        if (identity)
            return {x, y, z};
        const AcGeVector3d v = ax * x + ay * y + az * z;
        return {v.x, v.y, v.z};
    }
    AcGePoint3d ToWcs(const Point3& p) const { return ToWcs(p.x, p.y, p.z); }
};

// The object coordinate system of an entity's normal, from world coordinates.
struct OcsFromWorld {
    AcGeVector3d ax{1, 0, 0}, ay{0, 1, 0}, az{0, 0, 1};
    bool identity = true;
    explicit OcsFromWorld(const AcGeVector3d& n) {
        const double len = n.length();
        if (!(len > 1e-12) || (n.x == 0 && n.y == 0 && n.z > 0))
            return;
        identity = false;
        az = n * (1.0 / len);
        ax = acgeArbitraryXAxis(az);
        ay = az.crossProduct(ax).normal();
    }
    AcGePoint3d FromWcs(const AcGePoint3d& p) const {
        if (identity)
            return p;
        const AcGeVector3d v = p.asVector();
        return {v.dotProduct(ax), v.dotProduct(ay), v.dotProduct(az)};
    }
};

} // namespace dwg
