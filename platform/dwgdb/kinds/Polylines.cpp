// Polylines: LWPOLYLINE, and POLYLINE of its four kinds (2D, 3D, polyface mesh, polygon mesh)
// with their VERTEX sub-entities and SEQEND. By concern: built from the decoder's records,
// written to .dwg (after the common entity data), written to DXF, drawn.
#include <cstdlib>

#include "platform/dwgdb/DxfOut.h"
#include "platform/dwgdb/EntityKind.h"
#include "platform/dwgdb/Ocs.h"
#include "platform/dwgdb/Painter.h"

namespace dwg {

namespace {

// Built from the records. A 2D polyline's vertices get its elevation from the builder.

AcDbEntity* BuildPolyline2d(const BuildIn& in) {
    const auto& p = std::get<PolylineGeom>(in.e.geometry);
    auto* ent = new AcDb2dPolyline;
    const int curve = p.curveType;
    // The curve type outranks flag bit 2: 5 gives type 2, 6 gives type 3, and only without either
    // does the bit choose between 1 and 0. DwgPolyline2d and DxfPolyline2d turn the type back into
    // these numbers, so the three mappings must change together.
    ent->setPolyType(curve == 5 ? 2 : curve == 6 ? 3 : (p.flags & 2) ? 1 : 0);
    ent->setClosed(p.flags & 1);
    ent->setElevation(p.elevation);
    ent->setThickness(p.thickness);
    ent->setNormal(V3(p.extrusion));
    ent->setDefaultStartWidth(p.startWidth);
    ent->setDefaultEndWidth(p.endWidth);
    return ent;
}

AcDbEntity* BuildPolyline3d(const BuildIn& in) {
    const auto& p = std::get<PolylineGeom>(in.e.geometry);
    auto* ent = new AcDb3dPolyline;
    ent->setPolyType(p.curveType == 5 ? 1 : p.curveType == 6 ? 2 : 0);
    ent->setClosed(p.flags & 1);
    return ent;
}

// The counts are taken from the record as they stand, not counted from the sub-entities, and both
// writers put these stored numbers out again.
AcDbEntity* BuildPolyFaceMesh(const BuildIn& in) {
    const auto& p = std::get<PolylineGeom>(in.e.geometry);
    auto* ent = new AcDbPolyFaceMesh;
    ent->setNumVertices(p.numVertices);
    ent->setNumFaces(p.numFaces);
    return ent;
}

AcDbEntity* BuildPolygonMesh(const BuildIn& in) {
    const auto& p = std::get<PolylineGeom>(in.e.geometry);
    auto* ent = new AcDbPolygonMesh;
    ent->setMSize(p.mCount);
    ent->setNSize(p.nCount);
    ent->setMeshFlags(p.flags);
    return ent;
}

AcDbEntity* BuildVertex2d(const BuildIn& in) {
    const auto& v = std::get<VertexGeom>(in.e.geometry);
    auto* ent = new AcDb2dVertex;
    ent->setPosition(P3(v.point));
    ent->setBulge(v.bulge);
    ent->setStartWidth(v.startWidth);
    ent->setEndWidth(v.endWidth);
    ent->setTangent(v.tangentDir);
    ent->setVertexFlags(v.flags);
    return ent;
}

AcDbEntity* BuildVertex3d(const BuildIn& in) {
    const auto& v = std::get<VertexGeom>(in.e.geometry);
    auto* ent = new AcDb3dPolylineVertex;
    ent->setPosition(P3(v.point));
    ent->setVertexFlags(v.flags);
    return ent;
}

AcDbEntity* BuildMeshVertex(const BuildIn& in) {
    auto* ent = new AcDbPolygonMeshVertex;
    ent->setPosition(P3(std::get<VertexGeom>(in.e.geometry).point));
    return ent;
}

AcDbEntity* BuildPfaceVertex(const BuildIn& in) {
    auto* ent = new AcDbPolyFaceMeshVertex;
    ent->setPosition(P3(std::get<VertexGeom>(in.e.geometry).point));
    return ent;
}

AcDbEntity* BuildFaceRecord(const BuildIn& in) {
    const auto& v = std::get<VertexGeom>(in.e.geometry);
    auto* ent = new AcDbFaceRecord;
    // Indices are 1-based places in the mesh's list of vertices; 0 marks an unused slot and a
    // minus sign hides the edge that starts at that corner. DrawPolyFaceMesh depends on the signs
    // being kept.
    ent->setVertexIndices({v.faceIndex[0], v.faceIndex[1], v.faceIndex[2], v.faceIndex[3]});
    return ent;
}

AcDbEntity* BuildLwPolyline(const BuildIn& in) {
    const auto& lw = std::get<LwPolylineGeom>(in.e.geometry);
    auto* ent = new AcDbPolyline;
    ent->setClosed(lw.flags & 512);
    ent->setElevation(lw.elevation);
    ent->setThickness(lw.thickness);
    ent->setConstantWidth(lw.constWidth);
    ent->setNormal(V3(lw.extrusion));
    for (size_t i = 0; i < lw.points.size(); ++i) {
        // The bulge and width lists may be shorter than the points, or empty. A vertex past their
        // end is straight and takes the constant width, so it gives DwgLwPolyline no reason to
        // write either list.
        const double bulge = i < lw.bulges.size() ? lw.bulges[i] : 0.0;
        const Point2 w =
            i < lw.widths.size() ? lw.widths[i] : Point2{lw.constWidth, lw.constWidth};
        ent->addVertexAt(static_cast<unsigned>(i), P2d(lw.points[i]), bulge, w.x, w.y);
    }
    return ent;
}

// Written to .dwg.

// A polyline's first and last vertex and its SEQEND.
void VertexHandles(DwgOut& o) {
    // These go to the handle stream, apart from the data in o.d, and are read by position, so
    // their order is part of the format.
    o.h.H(kSoftPointer, o.subs.First());
    o.h.H(kSoftPointer, o.subs.Last());
    o.h.H(kHardOwner, o.subs.seqend);
}
void DwgPolyline2d(DwgOut& o, AcDb2dPolyline& pl) {
    BitWriter& d = o.d;
    // Reverses the choice in BuildPolyline2d. Types 2 and 3 need both flag 4 and the curve type: a
    // closed polyline of type 3 goes out as flags 5 and curve 6, one of type 1 as flags 3 and
    // curve 0.
    int16_t flags = pl.isClosed() ? 1 : 0, curve = 0;
    switch (pl.polyType()) {
    case 1:
        flags |= 2;
        break;
    case 2:
        flags |= 4;
        curve = 5;
        break;
    case 3:
        flags |= 4;
        curve = 6;
        break;
    }
    d.BS(flags);
    d.BS(curve);
    d.BD(pl.defaultStartWidth());
    d.BD(pl.defaultEndWidth());
    d.BD(pl.thickness());
    d.BD(pl.elevation());
    d.BD3(pl.normal());
    VertexHandles(o);
}
void DwgPolyline3d(DwgOut& o, AcDb3dPolyline& p) {
    BitWriter& d = o.d;
    // In .dwg the type byte is 1 or 2, while the builder tests the record for 5 and 6 and DXF
    // group 75 takes 5 and 6.
    d.RC(p.polyType() == 1 ? 1 : p.polyType() == 2 ? 2 : 0);
    d.RC(p.isClosed() ? 1 : 0);
    VertexHandles(o);
}
void DwgPolyFaceMesh(DwgOut& o, AcDbPolyFaceMesh& pf) {
    BitWriter& d = o.d;
    d.BS(static_cast<int16_t>(pf.numVertices()));
    d.BS(static_cast<int16_t>(pf.numFaces()));
    VertexHandles(o);
}
void DwgPolygonMesh(DwgOut& o, AcDbPolygonMesh& pm) {
    BitWriter& d = o.d;
    d.BS(static_cast<int16_t>(pm.meshFlags()));
    // The builder takes only sizes and flags, so there is nothing to put in this field or in the
    // two after the sizes. Zeros hold their places: a missing value would shift all that follows.
    d.BS(0);
    d.BS(static_cast<int16_t>(pm.mSize()));
    d.BS(static_cast<int16_t>(pm.nSize()));
    d.BS(0);
    d.BS(0);
    VertexHandles(o);
}
void DwgVertex2d(DwgOut& o, AcDb2dVertex& v) {
    BitWriter& d = o.d;
    d.RC(static_cast<uint8_t>(v.vertexFlags()));
    const AcGePoint3d pos = v.position();
    d.BD3(AcGePoint3d(pos.x, pos.y, 0)); // the polyline's elevation gives z
    // A shared positive width is written once, negated: 0.5 and 0.5 become the single value -0.5,
    // and the sign tells a reader that no end width follows. Two zero widths go out in full, as a
    // negated zero is not less than 0.
    if (v.startWidth() == v.endWidth() && v.startWidth() > 0) {
        d.BD(-v.startWidth());
    } else {
        d.BD(v.startWidth());
        d.BD(v.endWidth());
    }
    d.BD(v.bulge());
    d.BD(v.tangent());
}
void DwgVertex3d(DwgOut& o, AcDb3dPolylineVertex& v) {
    BitWriter& d = o.d;
    d.RC(static_cast<uint8_t>(v.vertexFlags()));
    d.BD3(v.position());
}
void DwgMeshVertex(DwgOut& o, AcDbPolygonMeshVertex& v) {
    BitWriter& d = o.d;
    d.RC(64);
    d.BD3(v.position());
}
void DwgPfaceVertex(DwgOut& o, AcDbPolyFaceMeshVertex& v) {
    BitWriter& d = o.d;
    d.RC(192);
    d.BD3(v.position());
}
void DwgFaceRecord(DwgOut& o, AcDbFaceRecord& f) {
    BitWriter& d = o.d;
    for (int16_t i : f.vertexIndices())
        d.BS(i);
}
void DwgLwPolyline(DwgOut& o, AcDbPolyline& lw) {
    BitWriter& d = o.d;
    const auto& vs = lw.vertices();
    // A first pass decides whether the optional lists are needed. One vertex with a bulge, or with
    // a width other than the constant one, is enough to have that whole list written.
    bool bulges = false, widths = false;
    for (const auto& v : vs) {
        bulges |= v.bulge != 0;
        widths |= v.startWidth != lw.constantWidth() || v.endWidth != lw.constantWidth();
    }
    const AcGeVector3d n = lw.normal();
    // Each bit announces a field or list written below, except 512, which only says closed. A
    // closed polyline at elevation 3 with one bulge and nothing else set gets 512 + 8 + 16 = 536.
    const int16_t flags = static_cast<int16_t>(
        (lw.isClosed() ? 512 : 0) | (lw.constantWidth() != 0 ? 4 : 0) |
        (lw.elevation() != 0 ? 8 : 0) | (lw.thickness() != 0 ? 2 : 0) |
        (n == AcGeVector3d::kZAxis ? 0 : 1) | (bulges ? 16 : 0) | (widths ? 32 : 0));
    d.BS(flags);
    // The optional values follow in the order 4, 8, 2, 1, which is not the order of the bits. A
    // value written without its bit, or the reverse, would make a reader lose its place.
    if (flags & 4)
        d.BD(lw.constantWidth());
    if (flags & 8)
        d.BD(lw.elevation());
    if (flags & 2)
        d.BD(lw.thickness());
    if (flags & 1)
        d.BD3(n);
    const auto count = static_cast<int32_t>(vs.size());
    d.BL(count);
    if (bulges)
        d.BL(count);
    if (widths)
        d.BL(count);
    for (const auto& v : vs)
        d.RD2(v.point.x, v.point.y);
    if (bulges)
        for (const auto& v : vs)
            d.BD(v.bulge);
    if (widths)
        for (const auto& v : vs)
            d.BD2(v.startWidth, v.endWidth);
}

// Written to DXF.

// A vertex's groups after the AcDbVertex marker: the subclass its polyline gives, except for
// a face record's.
void DxfVertexGroups(DxfOut& x, AcDbEntity& e, const char* vertexClass) {
    switch (TypeOf(e)) {
    case ObjectType::Vertex2d: {
        auto& v = static_cast<AcDb2dVertex&>(e);
        x.G(100, vertexClass);
        x.Pt(10, v.position());
        if (v.startWidth() != 0)
            x.R(40, v.startWidth());
        if (v.endWidth() != 0)
            x.R(41, v.endWidth());
        if (v.bulge() != 0)
            x.R(42, v.bulge());
        if (v.tangent() != 0)
            x.Deg(50, v.tangent());
        x.G(70, v.vertexFlags());
        break;
    }
    case ObjectType::Vertex3d: {
        auto& v = static_cast<AcDb3dPolylineVertex&>(e);
        x.G(100, vertexClass);
        x.Pt(10, v.position());
        x.G(70, 32 | v.vertexFlags());
        break;
    }
    case ObjectType::VertexMesh:
        x.G(100, vertexClass);
        x.Pt(10, static_cast<AcDbPolygonMeshVertex&>(e).position());
        x.G(70, 64);
        break;
    case ObjectType::VertexPface:
        x.G(100, vertexClass);
        x.Pt(10, static_cast<AcDbPolyFaceMeshVertex&>(e).position());
        x.G(70, 192);
        break;
    case ObjectType::VertexPfaceFace: {
        x.G(100, "AcDbFaceRecord");
        // A face has no place of its own, so the point is the origin. The group code below keeps
        // the slot: indices 1, 2, 3, 0 give 71, 72 and 73, and no 74.
        x.Pt(10, AcGePoint3d());
        x.G(70, 128);
        const auto idx = static_cast<AcDbFaceRecord&>(e).vertexIndices();
        for (int i = 0; i < 4; ++i)
            if (idx[i] != 0)
                x.G(71 + i, idx[i]);
        break;
    }
    default:
        break;
    }
}
// POLYLINE of every kind: its own groups, then VERTEX entities and the SEQEND.
void Vertices(DxfEntity& o, AcDbComplexEntity& c, const char* vertexClass) {
    DxfOut& x = o.x;
    for (AcDbObjectId id : c.subEntityIds()) {
        // An id that gives no object, or an erased one, is passed over. Seqend is still called
        // when no vertex is left, since group 66 has already announced a sequence.
        auto* v = x.Get<AcDbEntity>(id);
        if (!v || v->isErased())
            continue;
        x.Common("VERTEX", *v, x.HandleOf(id), o.h, o.paper);
        x.G(100, "AcDbVertex");
        DxfVertexGroups(x, *v, vertexClass);
    }
    x.Seqend(c, o.h, o.paper);
}
void DxfPolyline2d(DxfEntity& o, AcDb2dPolyline& p) {
    DxfOut& x = o.x;
    o.Common("POLYLINE", p);
    x.G(100, "AcDb2dPolyline");
    x.G(66, 1);
    x.Pt(10, AcGePoint3d(0, 0, p.elevation()));
    if (p.thickness() != 0)
        x.R(39, p.thickness());
    x.G(70, (p.isClosed() ? 1 : 0) | (p.polyType() == 1 ? 2 : 0) | (p.polyType() >= 2 ? 4 : 0));
    if (p.defaultStartWidth() != 0)
        x.R(40, p.defaultStartWidth());
    if (p.defaultEndWidth() != 0)
        x.R(41, p.defaultEndWidth());
    if (p.polyType() >= 2)
        x.G(75, p.polyType() == 2 ? 5 : 6);
    x.Normal(p.normal());
    // This must stay last, after the normal: it starts new entities, and a group written after it
    // would no longer belong to the POLYLINE. The same holds for the other three kinds.
    Vertices(o, p, "AcDb2dVertex");
}
void DxfPolyline3d(DxfEntity& o, AcDb3dPolyline& p) {
    DxfOut& x = o.x;
    o.Common("POLYLINE", p);
    x.G(100, "AcDb3dPolyline");
    x.G(66, 1);
    x.Pt(10, AcGePoint3d());
    x.G(70, 8 | (p.isClosed() ? 1 : 0) | (p.polyType() ? 4 : 0));
    if (p.polyType())
        x.G(75, p.polyType() == 1 ? 5 : 6);
    Vertices(o, p, "AcDb3dPolylineVertex");
}
void DxfPolyFaceMesh(DxfEntity& o, AcDbPolyFaceMesh& p) {
    DxfOut& x = o.x;
    o.Common("POLYLINE", p);
    x.G(100, "AcDbPolyFaceMesh");
    x.G(66, 1);
    x.Pt(10, AcGePoint3d());
    x.G(70, 64);
    x.G(71, p.numVertices());
    x.G(72, p.numFaces());
    Vertices(o, p, "AcDbPolyFaceMeshVertex");
}
void DxfPolygonMesh(DxfEntity& o, AcDbPolygonMesh& p) {
    DxfOut& x = o.x;
    o.Common("POLYLINE", p);
    x.G(100, "AcDbPolygonMesh");
    x.G(66, 1);
    x.Pt(10, AcGePoint3d());
    // 16 is set whether or not the stored flags have it: 1 and 17 both give 17.
    x.G(70, 16 | (p.meshFlags() & ~16));
    x.G(71, p.mSize());
    x.G(72, p.nSize());
    Vertices(o, p, "AcDbPolygonMeshVertex");
}
void DxfLwPolyline(DxfEntity& o, AcDbPolyline& lw) {
    DxfOut& x = o.x;
    o.Common("LWPOLYLINE", lw);
    x.G(100, "AcDbPolyline");
    x.G(90, static_cast<int>(lw.numVerts()));
    x.G(70, lw.isClosed() ? 1 : 0);
    if (lw.constantWidth() != 0)
        x.R(43, lw.constantWidth());
    if (lw.elevation() != 0)
        x.R(38, lw.elevation());
    if (lw.thickness() != 0)
        x.R(39, lw.thickness());
    for (const auto& v : lw.vertices()) {
        x.Pt2(10, v.point.x, v.point.y);
        // Both widths are written when either differs from the constant one: a taper from 0.2 to 0
        // at a constant width of 0.2 gives 40 as well as 41. They belong to the point just before
        // them.
        if (v.startWidth != lw.constantWidth() || v.endWidth != lw.constantWidth()) {
            x.R(40, v.startWidth);
            x.R(41, v.endWidth);
        }
        if (v.bulge != 0)
            x.R(42, v.bulge);
    }
    x.Normal(lw.normal());
}

// Drawn.

void DrawLwPolyline(Pen& pen, AcDbPolyline& lw) {
    Painter& p = pen.p;
    const AcGeMatrix3d ocs = AcGeMatrix3d::planeToWorld(lw.normal());
    const auto& vs = lw.vertices();
    if (vs.empty())
        return;
    // The first point is put in once, and the segments below are then handed the same list.
    // Nothing here clears pen.pts, so it must be empty on entry.
    pen.pts.push_back(
        p.Project(pen.ctx.xf * ocs, AcGePoint3d(vs[0].point.x, vs[0].point.y, lw.elevation())));
    const size_t n = vs.size();
    // An open polyline of 4 vertices has 3 segments, a closed one 4, the last going from vertex 3
    // to vertex 0 through the modulo.
    for (size_t i = 0; i + 1 < n + (lw.isClosed() ? 1 : 0); ++i) {
        const auto& a0 = vs[i];
        const auto& b0 = vs[(i + 1) % n];
        p.BulgeSegment(pen.ctx.xf, ocs, {a0.point.x, a0.point.y}, {b0.point.x, b0.point.y},
                       a0.bulge, lw.elevation(), pen.pts);
    }
    p.Polyline(pen.pts);
}
void DrawPolyline2d(Pen& pen, AcDb2dPolyline& pl) {
    Painter& p = pen.p;
    const AcGeMatrix3d ocs = AcGeMatrix3d::planeToWorld(pl.normal());
    std::vector<AcDb2dVertex*> vs;
    // Dropping vertices before the segments are formed makes neighbours of those that remain, so
    // the curve runs through them and closes on the first one kept.
    for (auto* v : SubsOfKind<AcDb2dVertex>(p.Db(), pl, ObjectType::Vertex2d))
        if (!(v->vertexFlags() & 16)) // spline frame control points are not drawn
            vs.push_back(v);
    if (vs.empty())
        return;
    const double z = pl.elevation();
    pen.pts.push_back(
        p.Project(pen.ctx.xf * ocs, AcGePoint3d(vs[0]->position().x, vs[0]->position().y, z)));
    const size_t n = vs.size();
    for (size_t i = 0; i + 1 < n + (pl.isClosed() ? 1 : 0); ++i) {
        const auto a0 = vs[i]->position(), b0 = vs[(i + 1) % n]->position();
        p.BulgeSegment(pen.ctx.xf, ocs, {a0.x, a0.y}, {b0.x, b0.y}, vs[i]->bulge(), z, pen.pts);
    }
    p.Polyline(pen.pts);
}
void DrawPolyline3d(Pen& pen, AcDb3dPolyline& p3) {
    Painter& p = pen.p;
    for (auto* v : SubsOfKind<AcDb3dPolylineVertex>(p.Db(), p3, ObjectType::Vertex3d, false))
        pen.pts.push_back(pen.Project(v->position()));
    p.Polyline(pen.pts, p3.isClosed());
}
void DrawPolygonMesh(Pen& pen, AcDbPolygonMesh& pm) {
    Painter& p = pen.p;
    std::vector<AcGePoint3d> vs;
    for (auto* v : SubsOfKind<AcDbPolygonMeshVertex>(p.Db(), pm, ObjectType::VertexMesh, false))
        vs.push_back(v->position());
    const int m = pm.mSize(), n = pm.nSize();
    // Both sizes must be positive before the casts, or a negative one would become huge. A 3 by 4
    // mesh needs 12 vertices; with fewer nothing is drawn, which keeps the indexing below in
    // range.
    if (m <= 0 || n <= 0 || static_cast<size_t>(m) * static_cast<size_t>(n) > vs.size())
        return;
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) {
            // Vertices lie row by row: with n = 4, vertex (1, 2) is number 6 and is joined to 7 in
            // its row and 10 in the next. Looking only forward draws each edge once.
            const P2 q = pen.Project(vs[size_t(i) * n + j]);
            if (j + 1 < n)
                p.Segment(q, pen.Project(vs[size_t(i) * n + j + 1]));
            if (i + 1 < m)
                p.Segment(q, pen.Project(vs[size_t(i + 1) * n + j]));
        }
}
void DrawPolyFaceMesh(Pen& pen, AcDbPolyFaceMesh& pf) {
    Painter& p = pen.p;
    std::vector<AcGePoint3d> vs;
    for (auto* v : SubsOfKind<AcDbPolyFaceMeshVertex>(p.Db(), pf, ObjectType::VertexPface, false))
        vs.push_back(v->position());
    for (auto* f : SubsOfKind<AcDbFaceRecord>(p.Db(), pf, ObjectType::VertexPfaceFace, false)) {
        // Leaving out the zeros lets a triangle close: 1, 2, 3, 0 gives the edges 1-2, 2-3 and
        // 3-1.
        std::vector<int> corner;
        for (int16_t i : f->vertexIndices())
            if (i != 0)
                corner.push_back(i);
        for (size_t k = 0; k < corner.size(); ++k) {
            // Only the sign of an edge's first corner hides it. With corners 1, -2, 3 the edges
            // 1-2 and 3-1 are drawn and 2-3 is not. Zeros are gone, so taking 1 off cannot wrap,
            // and an index past the list skips its edge.
            const int a0 = corner[k], b0 = corner[(k + 1) % corner.size()];
            const size_t ia = static_cast<size_t>(std::abs(a0)) - 1;
            const size_t ib = static_cast<size_t>(std::abs(b0)) - 1;
            if (a0 > 0 && ia < vs.size() && ib < vs.size())
                p.Segment(pen.Project(vs[ia]), pen.Project(vs[ib]));
        }
    }
}

// In each row the functions stand in the order build, .dwg, DXF, draw. kComplex marks the four
// kinds that have vertices as sub-entities; LWPOLYLINE holds its points itself and goes without.
constexpr EntityKind kPolylines[] = {
    {ObjectType::LwPolyline, "AcDbPolyline", BuildLwPolyline, As<DwgLwPolyline>,
     As<DxfLwPolyline>, As<DrawLwPolyline>},
    {ObjectType::Polyline2d, "AcDb2dPolyline", BuildPolyline2d, As<DwgPolyline2d>,
     As<DxfPolyline2d>, As<DrawPolyline2d>, kComplex},
    {ObjectType::Polyline3d, "AcDb3dPolyline", BuildPolyline3d, As<DwgPolyline3d>,
     As<DxfPolyline3d>, As<DrawPolyline3d>, kComplex},
    {ObjectType::PolylinePface, "AcDbPolyFaceMesh", BuildPolyFaceMesh, As<DwgPolyFaceMesh>,
     As<DxfPolyFaceMesh>, As<DrawPolyFaceMesh>, kComplex},
    {ObjectType::PolylineMesh, "AcDbPolygonMesh", BuildPolygonMesh, As<DwgPolygonMesh>,
     As<DxfPolygonMesh>, As<DrawPolygonMesh>, kComplex},
    // Vertices are written to DXF and drawn by their polylines.
    {ObjectType::Vertex2d, "AcDb2dVertex", BuildVertex2d, As<DwgVertex2d>, nullptr, nullptr},
    {ObjectType::Vertex3d, "AcDb3dPolylineVertex", BuildVertex3d, As<DwgVertex3d>, nullptr,
     nullptr},
    {ObjectType::VertexMesh, "AcDbPolygonMeshVertex", BuildMeshVertex, As<DwgMeshVertex>, nullptr,
     nullptr},
    {ObjectType::VertexPface, "AcDbPolyFaceMeshVertex", BuildPfaceVertex, As<DwgPfaceVertex>,
     nullptr, nullptr},
    {ObjectType::VertexPfaceFace, "AcDbFaceRecord", BuildFaceRecord, As<DwgFaceRecord>, nullptr,
     nullptr},
};

} // namespace

std::span<const EntityKind> PolylineKinds() {
    return kPolylines;
}

} // namespace dwg
