/*
 * Checks the geometry types against results worked out by hand: plane axes, projection, rotation,
 * normalising and matrix inverses. Comparisons go mostly through the ExpectNear overloads, which
 * allow 1e-12 per component, because the results come from square roots and trigonometry. Several
 * cases pin down what happens on degenerate input, such as a zero axis, a direction parallel to
 * the plane or a singular matrix, where the input or an identity comes back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/cad/gegeom.h"

namespace {

void ExpectNear(const AcGeVector3d& a, const AcGeVector3d& b) {
    EXPECT_NEAR(a.x, b.x, 1e-12);
    EXPECT_NEAR(a.y, b.y, 1e-12);
    EXPECT_NEAR(a.z, b.z, 1e-12);
}

void ExpectNear(const AcGePoint3d& a, const AcGePoint3d& b) {
    ExpectNear(a.asVector(), b.asVector());
}

// u is world Y cross the normal when the normal is close to Z, otherwise world Z cross the normal,
// and v is the normal cross u. For (0,0,-1), Y cross N gives u = (-1,0,0) and v = (0,1,0).
TEST(PlaneAxes, FollowTheArbitraryAxisRule) {
    struct Case {
        AcGeVector3d normal, u, v;
    } cases[] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, 5}, {1, 0, 0}, {0, 1, 0}}, // the normal is normalised first
        {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        AcGePlane plane(AcGePoint3d(1, 2, 3), c.normal);
        AcGePoint3d o;
        AcGeVector3d u, v;
        plane.getCoordSystem(o, u, v);
        ExpectNear(u, c.u);
        ExpectNear(v, c.v);
        ExpectNear(o, AcGePoint3d(1, 2, 3));
    }
}

TEST(PlaneAxes, NearZNormalsUseWorldYAndOthersWorldZ) {
    // Just inside and just outside the 1/64 limit on both components.
    for (double x : {0.015, 0.016}) {
        AcGeVector3d n(x, 0, 1);
        AcGePlane plane(AcGePoint3d::kOrigin, n);
        AcGePoint3d o;
        AcGeVector3d u, v;
        plane.getCoordSystem(o, u, v);
        // The limit is 0.015625. At x = 0.015 world Y gives u along (1, 0, -0.015); at 0.016 world
        // Z gives (0,1,0), so the axes jump by about a quarter turn between the two.
        AcGeVector3d world = x < 1.0 / 64 ? AcGeVector3d::kYAxis : AcGeVector3d::kZAxis;
        ExpectNear(u, world.crossProduct(n).normal());
        EXPECT_NEAR(u.dotProduct(n), 0, 1e-12);
        EXPECT_NEAR(v.length(), 1, 1e-12);
        ExpectNear(u.crossProduct(v), n.normal()); // right-handed
    }
}

TEST(Projection, AlongADirectionOntoAPlane) {
    AcGePlane xy(AcGePoint3d(0, 0, 0), AcGeVector3d(0, 0, 1));
    AcGePoint3d p(1, 2, 3);
    ExpectNear(p.project(xy, AcGeVector3d(0, 0, 1)), AcGePoint3d(1, 2, 0));
    // Reaching z = 0 from z = 3 along (1,0,1) takes -3 steps, so x goes from 1 to -2 and y stays
    // 2.
    ExpectNear(p.project(xy, AcGeVector3d(1, 0, 1)), AcGePoint3d(-2, 2, 0));
    // Parallel to the plane: nowhere to go, the point stays.
    ExpectNear(p.project(xy, AcGeVector3d(1, 0, 0)), p);
    ExpectNear(p.orthoProject(AcGePlane(AcGePoint3d(0, 0, 1), AcGeVector3d(0, 0, -1))),
               AcGePoint3d(1, 2, 1));
}

TEST(Projection, Convert2dIsTheInverseOfAPointOnThePlane) {
    AcGePlane tilted(AcGePoint3d(3, -1, 2), AcGeVector3d(1, 2, 2));
    AcGePoint2d uv(4.5, -7.25);
    // Builds the 3D point from the plane's origin and its u and v axes; convert2d must use the
    // same axes to get the pair back.
    AcGePoint3d p(tilted, uv);
    EXPECT_TRUE(tilted.isOn(p));
    AcGePoint2d back = p.convert2d(tilted);
    EXPECT_NEAR(back.x, uv.x, 1e-12);
    EXPECT_NEAR(back.y, uv.y, 1e-12);
}

TEST(Rotation, AboutAnAxisThroughAPoint) {
    const double quarter = std::numbers::pi / 2;
    AcGePoint3d a(1, 0, 0);
    ExpectNear(a.rotateBy(quarter, AcGeVector3d::kZAxis), AcGePoint3d(0, 1, 0));
    AcGePoint3d b(1, 0, 0);
    // Relative to the centre (1,1,0) the point is at (0,-1,0). A quarter turn takes that to
    // (1,0,0), hence (2,1,0).
    ExpectNear(b.rotateBy(quarter, AcGeVector3d::kZAxis, AcGePoint3d(1, 1, 0)),
               AcGePoint3d(2, 1, 0));
    AcGePoint3d c(0, 0, 1);
    // The axis has length 2, which must not affect the angle or the result.
    ExpectNear(c.rotateBy(quarter, AcGeVector3d(2, 0, 0)), AcGePoint3d(0, -1, 0));
    // A zero axis rotates nothing rather than producing NaN.
    AcGePoint3d d(1, 2, 3);
    ExpectNear(d.rotateBy(1.0, AcGeVector3d(0, 0, 0)), AcGePoint3d(1, 2, 3));
}

TEST(Vectors, NormalUsesTheGlobalTolerance) {
    ExpectNear(AcGeVector3d(0, 3, 4).normal(), AcGeVector3d(0, 0.6, 0.8));
    ExpectNear(AcGeVector3d(0, 0, 0).normal(), AcGeVector3d(0, 0, 0));
    AcGeTol coarse;
    coarse.setEqualVector(0.5);
    // A length of 0.1 is below the tolerance of 0.5, so the vector counts as zero and comes back
    // unscaled, not as (1,0,0).
    ExpectNear(AcGeVector3d(0.1, 0, 0).normal(coarse), AcGeVector3d(0.1, 0, 0));
}

TEST(Matrices, InverseUndoesABlockTransform) {
    AcGeMatrix3d m = AcGeMatrix3d::translation(AcGeVector3d(5, 6, 7)) *
                     AcGeMatrix3d::rotation(0.7, AcGeVector3d(1, 1, 0)) *
                     AcGeMatrix3d::scaling(AcGeScale3d(2, 3, 4));
    EXPECT_TRUE((m * m.inverse()).isEqualTo(AcGeMatrix3d::kIdentity, AcGeTol()));
    // Rotation and translation leave the determinant alone, so only the scale counts: 2 * 3 * 4 =
    // 24.
    EXPECT_NEAR(m.determinant(), 24.0, 1e-9);
    AcGeMatrix3d singular = AcGeMatrix3d::scaling(AcGeScale3d(1, 0, 1));
    // A zero scale in y cannot be undone, and inverse answers with the identity. Callers that need
    // to tell the cases apart have to check the determinant.
    EXPECT_TRUE(singular.inverse().isEqualTo(AcGeMatrix3d::kIdentity));
}

} // namespace
