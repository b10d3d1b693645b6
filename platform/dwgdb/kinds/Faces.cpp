// Faces: SOLID and TRACE (four corners in the entity's own system, filled) and 3DFACE (four
// world corners, edges that can be hidden). For each kind, in this order: built from the
// decoder's record, written to .dwg (after the common entity data), written to DXF, drawn.
#include "platform/dwgdb/DxfOut.h"
#include "platform/dwgdb/EntityKind.h"
#include "platform/dwgdb/Ocs.h"
#include "platform/dwgdb/Painter.h"

namespace dwg {

namespace {

// SOLID and TRACE: two classes of the same data. The corners zig-zag: 1, 2, 4, 3 go round.

template <class Ent> AcDbEntity* BuildCorners(const BuildIn& in) {
    const auto& f = std::get<FaceGeom>(in.e.geometry);
    const OcsToWorld ocs(f.extrusion);
    auto* ent = new Ent;
    for (int i = 0; i < 4; ++i)
        ent->setPointAt(i, ocs.ToWcs(f.corners[i]));
    ent->setThickness(f.thickness);
    ent->setNormal(V3(f.extrusion));
    return ent;
}
template <class Ent> void DwgCorners(DwgOut& o, Ent& e) {
    const OcsFromWorld ocs(e.normal());
    AcGePoint3d pts[4];
    for (int i = 0; i < 4; ++i) {
        e.getPointAt(i, pts[i]);
        pts[i] = ocs.FromWcs(pts[i]);
    }
    o.d.BD(e.thickness());
    o.d.BD(pts[0].z);
    for (const auto& q : pts)
        o.d.RD2(q.x, q.y);
    o.d.BD3(e.normal());
}
template <class Ent> void DxfCorners(DxfEntity& o, const char* kind, Ent& e) {
    o.Common(kind, e);
    o.x.G(100, "AcDbTrace");
    for (int i = 0; i < 4; ++i) {
        AcGePoint3d q;
        e.getPointAt(i, q);
        o.x.Pt(10 + i, o.x.ToOcs(e.normal(), q));
    }
    if (e.thickness() != 0)
        o.x.R(39, e.thickness());
    o.x.Normal(e.normal());
}
void DxfSolid(DxfEntity& o, AcDbSolid& e) {
    DxfCorners(o, "SOLID", e);
}
void DxfTrace(DxfEntity& o, AcDbTrace& e) {
    DxfCorners(o, "TRACE", e);
}
template <class Ent> void DrawCorners(Pen& p, Ent& e) {
    AcGePoint3d q[4];
    for (int i = 0; i < 4; ++i)
        e.getPointAt(i, q[i]);
    p.p.Fill({p.Project(q[0]), p.Project(q[1]), p.Project(q[3]), p.Project(q[2])});
}

// 3DFACE: bit i of the invisible edges hides the edge from corner i to the next.

AcDbEntity* BuildFace(const BuildIn& in) {
    const auto& f = std::get<FaceGeom>(in.e.geometry);
    auto* ent = new AcDbFace;
    for (int i = 0; i < 4; ++i)
        ent->setVertexAt(i, P3(f.corners[i]));
    ent->setInvisibleEdges(f.invisibleEdges);
    return ent;
}
void DwgFace(DwgOut& o, AcDbFace& f) {
    for (int i = 0; i < 4; ++i) {
        AcGePoint3d q;
        f.getVertexAt(i, q);
        o.d.BD3(q);
    }
    o.d.BS(static_cast<int16_t>(f.invisibleEdges()));
}
void DxfFace(DxfEntity& o, AcDbFace& f) {
    o.Common("3DFACE", f);
    o.x.G(100, "AcDbFace");
    for (int i = 0; i < 4; ++i) {
        AcGePoint3d q;
        f.getVertexAt(i, q);
        o.x.Pt(10 + i, q);
    }
    if (f.invisibleEdges())
        o.x.G(70, f.invisibleEdges());
}
void DrawFace(Pen& p, AcDbFace& f) {
    AcGePoint3d q[4];
    for (int i = 0; i < 4; ++i)
        f.getVertexAt(i, q[i]);
    for (int i = 0; i < 4; ++i)
        if (!(f.invisibleEdges() & (1 << i)))
            p.p.Segment(p.Project(q[i]), p.Project(q[(i + 1) % 4]));
}

constexpr EntityKind kFaces[] = {
    {ObjectType::Solid, "AcDbSolid", BuildCorners<AcDbSolid>, As<DwgCorners<AcDbSolid>>,
     As<DxfSolid>, As<DrawCorners<AcDbSolid>>},
    {ObjectType::Trace, "AcDbTrace", BuildCorners<AcDbTrace>, As<DwgCorners<AcDbTrace>>,
     As<DxfTrace>, As<DrawCorners<AcDbTrace>>},
    {ObjectType::Face3d, "AcDbFace", BuildFace, As<DwgFace>, As<DxfFace>, As<DrawFace>},
};

} // namespace

std::span<const EntityKind> FaceKinds() {
    return kFaces;
}

} // namespace dwg
