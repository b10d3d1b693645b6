/*
 * Checks how entities change under a matrix, both directly through transformBy and by exploding a
 * block reference, which gives transformed copies of the block's entities. Expected values are
 * worked out by hand from the block's origin and the reference's scale, rotation and position.
 * Other tests cover uneven scaling, which turns circles and arcs into ellipses but is refused for
 * polylines with arc segments, and mirroring. The last one shows that an entity in a database must
 * be open for write.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/cad/dbents.h"
#include "platform/cad/dbsymtb.h"

namespace {

constexpr double kPi = std::numbers::pi;

void ExpectPoint(const AcGePoint3d& p, double x, double y, double z = 0) {
    EXPECT_NEAR(p.x, x, 1e-9);
    EXPECT_NEAR(p.y, y, 1e-9);
    EXPECT_NEAR(p.z, z, 1e-9);
}

// The block must already be open for write and stays open, so a caller can add several entities in
// a row. Only the entity is closed.
AcDbObjectId Append(AcDbBlockTableRecord* block, AcDbEntity* e) {
    AcDbObjectId id;
    EXPECT_EQ(block->appendAcDbEntity(id, e), Acad::eOk);
    e->close();
    return id;
}

// A block with its origin at (1, 0): a line, a circle, an arc, a text, a bulged lightweight
// polyline and a 2D polyline, referenced at (10, 0) rotated a quarter turn at scale s.
struct BlockScene {
    // Declared first and so destroyed last: the reference below, which holds an id into this
    // database, goes before it.
    AcDbDatabase db;
    AcDbObjectId blockId;
    AcDbBlockReference ref;
    // The block joins the table before it gets any entities, so they enter the database as they
    // are appended. The reference itself is never added to the database; it only holds the block's
    // id.
    explicit BlockScene(AcGeScale3d scale = AcGeScale3d(2)) {
        AcDbBlockTable* bt = nullptr;
        EXPECT_EQ(db.getBlockTable(bt, AcDb::kForWrite), Acad::eOk);
        auto* block = new AcDbBlockTableRecord;
        block->setName("PART");
        block->setOrigin(AcGePoint3d(1, 0, 0));
        EXPECT_EQ(bt->add(blockId, block), Acad::eOk);
        bt->close();
        Append(block, new AcDbLine(AcGePoint3d(1, 0, 0), AcGePoint3d(2, 0, 0)));
        auto* circle = new AcDbCircle;
        circle->setCenter(AcGePoint3d(1, 1, 0));
        circle->setRadius(1);
        Append(block, circle);
        auto* arc = new AcDbArc;
        arc->setCenter(AcGePoint3d(1, 0, 0));
        arc->setRadius(1);
        arc->setEndAngle(kPi / 2);
        Append(block, arc);
        auto* text = new AcDbText;
        text->setPosition(AcGePoint3d(1, 0, 0));
        text->setHeight(1);
        Append(block, text);
        auto* lw = new AcDbPolyline;
        // A bulge is the tangent of a quarter of the arc's angle, so 1.0 makes the segment from
        // (1, 0) to (2, 0) a half circle.
        lw->addVertexAt(0, AcGePoint2d(1, 0), 1.0);
        lw->addVertexAt(1, AcGePoint2d(2, 0));
        Append(block, lw);
        auto* pline = new AcDb2dPolyline;
        for (double x : {1.0, 3.0}) {
            auto* v = new AcDb2dVertex;
            v->setPosition(AcGePoint3d(x, 0, 0));
            AcDbObjectId vid;
            pline->appendVertex(vid, v);
        }
        Append(block, pline);
        block->close();
        ref.setBlockTableRecord(blockId);
        ref.setPosition(AcGePoint3d(10, 0, 0));
        ref.setRotation(kPi / 2);
        ref.setScaleFactors(scale);
    }
};

// A point loses the block origin, is scaled by 2, turned from (x, y) to (-y, x) and moved by (10,
// 0). The line's end (2, 0) becomes (1, 0), (2, 0), (0, 2) and at last (10, 2). The circle's
// centre (1, 1) goes through (0, 1), (0, 2) and (-2, 0) to (8, 0).
TEST(Explode, PlacesCopiesOfTheBlockAsTheReferenceShowsIt) {
    BlockScene scene;
    std::vector<std::unique_ptr<AcDbEntity>> parts;
    ASSERT_EQ(scene.ref.explode(parts), Acad::eOk);
    ASSERT_EQ(parts.size(), 6u);
    for (const auto& p : parts)
        EXPECT_FALSE(p->isDatabaseResident());

    // The parts come in the order in which the scene appended its entities, so each index stands
    // for a known kind.
    auto* line = dynamic_cast<AcDbLine*>(parts[0].get());
    ASSERT_NE(line, nullptr);
    ExpectPoint(line->startPoint(), 10, 0);
    ExpectPoint(line->endPoint(), 10, 2);
    auto* circle = dynamic_cast<AcDbCircle*>(parts[1].get());
    ASSERT_NE(circle, nullptr);
    ExpectPoint(circle->center(), 8, 0);
    EXPECT_NEAR(circle->radius(), 2, 1e-12);
    auto* arc = dynamic_cast<AcDbArc*>(parts[2].get());
    ASSERT_NE(arc, nullptr);
    EXPECT_NEAR(arc->startAngle(), kPi / 2, 1e-12);
    EXPECT_NEAR(arc->endAngle(), kPi, 1e-12);
    auto* text = dynamic_cast<AcDbText*>(parts[3].get());
    ASSERT_NE(text, nullptr);
    EXPECT_NEAR(text->height(), 2, 1e-12);
    EXPECT_NEAR(text->rotation(), kPi / 2, 1e-12);
    auto* lw = dynamic_cast<AcDbPolyline*>(parts[4].get());
    ASSERT_NE(lw, nullptr);
    AcGePoint2d p;
    lw->getPointAt(1, p);
    EXPECT_NEAR(p.x, 10, 1e-9);
    EXPECT_NEAR(p.y, 2, 1e-9);
    double bulge = 0;
    lw->getBulgeAt(0, bulge);
    // A bulge describes an angle and not a length, so even scaling and rotation leave it exactly
    // as it was.
    EXPECT_EQ(bulge, 1.0);

    // The 2D polyline's vertices are copies that join a database with their owner.
    AcDbBlockTableRecord* ms = nullptr;
    ASSERT_EQ(acdbOpenObject(ms, scene.db.modelSpaceId(), AcDb::kForWrite), Acad::eOk);
    // Once appended, the entity belongs to the database, so the unique_ptr has to let go of it or
    // it would be deleted twice.
    AcDbEntity* pline = parts[5].release();
    ASSERT_EQ(ms->appendAcDbEntity(pline), Acad::eOk);
    ms->close();
    auto* poly = dynamic_cast<AcDb2dPolyline*>(pline);
    ASSERT_EQ(poly->vertexIds().size(), 2u);
    auto* v = dynamic_cast<AcDb2dVertex*>(scene.db.objectOf(poly->vertexIds()[1]));
    // The second vertex, (3, 0), becomes (2, 0), (4, 0), (0, 4) and then (10, 4).
    ExpectPoint(v->position(), 10, 4);
    pline->close();
    // The block itself is unchanged.
    AcDbBlockTableRecord* block = nullptr;
    ASSERT_EQ(acdbOpenObject(block, scene.blockId, AcDb::kForRead), Acad::eOk);
    auto* original = dynamic_cast<AcDbLine*>(scene.db.objectOf(block->entityIds()[0]));
    ExpectPoint(original->endPoint(), 2, 0);
    block->close();
}

TEST(Explode, UnevenScalingOfArcSegmentsInPolylinesIsRefused) {
    // The scene holds a lightweight polyline with an arc segment, which no kind can show.
    BlockScene scene(AcGeScale3d(1, 2, 1));
    std::vector<std::unique_ptr<AcDbEntity>> parts;
    EXPECT_EQ(scene.ref.explode(parts), Acad::eCannotScaleNonUniformly);
    // One entity that cannot be shown fails the whole call: the line and circle ahead of it in the
    // block are not handed out either.
    EXPECT_TRUE(parts.empty());
    // The array keeps its default scale, so this refusal is due to its kind and has a status of
    // its own.
    AcDbMInsertBlock array;
    array.setBlockTableRecord(scene.blockId);
    EXPECT_EQ(array.explode(parts), Acad::eNotApplicable);
    // A straight line takes the same uneven scaling without trouble: its end (1, 1) moves to (1,
    // 2).
    AcDbLine line(AcGePoint3d(0, 0, 0), AcGePoint3d(1, 1, 0));
    EXPECT_EQ(line.transformBy(AcGeMatrix3d::scaling(AcGeScale3d(1, 2, 1))), Acad::eOk);
    ExpectPoint(line.endPoint(), 1, 2);
}

TEST(Explode, UnevenlyScaledCirclesAndArcsBecomeEllipses) {
    AcDbDatabase db;
    AcDbBlockTable* bt = nullptr;
    ASSERT_EQ(db.getBlockTable(bt, AcDb::kForWrite), Acad::eOk);
    auto* block = new AcDbBlockTableRecord;
    block->setName("ROUND");
    AcDbObjectId blockId;
    ASSERT_EQ(bt->add(blockId, block), Acad::eOk);
    bt->close();
    auto* circle = new AcDbCircle;
    circle->setRadius(1);
    circle->setColorIndex(5);
    Append(block, circle);
    auto* arc = new AcDbArc;
    arc->setRadius(1);
    arc->setEndAngle(kPi / 2);
    Append(block, arc);
    block->close();

    AcDbBlockReference ref(AcGePoint3d(0, 0, 0), blockId);
    ref.setScaleFactors(AcGeScale3d(1, 3, 1));
    std::vector<std::unique_ptr<AcDbEntity>> parts;
    ASSERT_EQ(ref.explode(parts), Acad::eOk);
    ASSERT_EQ(parts.size(), 2u);
    auto* full = dynamic_cast<AcDbEllipse*>(parts[0].get());
    ASSERT_NE(full, nullptr);
    // The ellipse is a new object of another kind, so the circle's properties have to be carried
    // over to it.
    EXPECT_EQ(full->colorIndex(), 5);
    // Radius 1 stretched by 3 along y gives a half axis of 3 there and 1 along x, hence the ratio
    // 1/3.
    EXPECT_NEAR(full->majorAxis().length(), 3, 1e-9);
    EXPECT_NEAR(full->radiusRatio(), 1.0 / 3, 1e-9);
    // The quarter arc from (1, 0) to (0, 1) runs from (1, 0) to (0, 3).
    auto* quarter = dynamic_cast<AcDbEllipse*>(parts[1].get());
    ASSERT_NE(quarter, nullptr);
    // Computes the point at parameter t, because the ellipse's angles count from its major axis
    // and no longer match the arc's. With major axis (0, 3, 0) and normal +z, the minor axis is
    // (-1, 0, 0), so (1, 0) lies at three quarters of a turn and (0, 3) at a full one.
    auto at = [quarter](double t) {
        AcGeVector3d major = quarter->majorAxis();
        AcGeVector3d minor = quarter->normal().crossProduct(major) * quarter->radiusRatio();
        return quarter->center() + major * std::cos(t) + minor * std::sin(t);
    };
    ExpectPoint(at(quarter->startAngle()), 1, 0);
    ExpectPoint(at(quarter->endAngle()), 0, 3);
}

TEST(Transform, EllipsesKeepTheirLongerAxisAsMajor) {
    AcDbEllipse e;
    e.setMajorAxis(AcGeVector3d(1, 0, 0));
    // Ratio 1 is a circle, so the scaling makes the former minor axis the longer one, and the two
    // must change places to keep the ratio at most 1.
    e.setRadiusRatio(1);
    ASSERT_EQ(e.transformBy(AcGeMatrix3d::scaling(AcGeScale3d(1, 3, 1))), Acad::eOk);
    EXPECT_NEAR(e.majorAxis().length(), 3, 1e-9);
    // The major axis may point either way along y, hence the absolute value.
    EXPECT_NEAR(std::fabs(e.majorAxis().y), 3, 1e-9);
    EXPECT_NEAR(e.radiusRatio(), 1.0 / 3, 1e-9);
}

// Mirroring in x sends the start (1, 0) to (-1, 0) and leaves the end (0, 1) alone. It also
// reverses the turning sense, so the angles only make sense in the plane of the arc's new normal.
// With centre at the origin and radius 1, cosine and sine give the points directly.
TEST(Transform, MirroredArcsKeepTheirEnds) {
    AcDbArc arc;
    arc.setRadius(1);
    arc.setEndAngle(kPi / 2);
    ASSERT_EQ(arc.transformBy(AcGeMatrix3d::scaling(AcGeScale3d(-1, 1, 1))), Acad::eOk);
    // The ends, in the arc's new plane, are the mirrored ends.
    AcGePlane plane(arc.center(), arc.normal());
    AcGePoint3d s(plane, AcGePoint2d(std::cos(arc.startAngle()), std::sin(arc.startAngle())));
    AcGePoint3d e(plane, AcGePoint2d(std::cos(arc.endAngle()), std::sin(arc.endAngle())));
    ExpectPoint(s, -1, 0);
    ExpectPoint(e, 0, 1);
}

TEST(Transform, NeedsWriteAccess) {
    AcDbDatabase db;
    AcDbBlockTableRecord* ms = nullptr;
    ASSERT_EQ(acdbOpenObject(ms, db.modelSpaceId(), AcDb::kForWrite), Acad::eOk);
    AcDbObjectId id = Append(ms, new AcDbLine);
    ms->close();
    AcDbEntity* e = nullptr;
    // Open for read is not enough to transform an entity in a database, while the free-standing
    // entities above needed no open at all.
    ASSERT_EQ(acdbOpenAcDbEntity(e, id, AcDb::kForRead), Acad::eOk);
    EXPECT_EQ(e->transformBy(AcGeMatrix3d::translation(AcGeVector3d(1, 0, 0))),
              Acad::eNotOpenForWrite);
    e->close();
}

} // namespace
