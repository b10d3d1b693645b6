// Dimensions: DIMENSION of its seven kinds (linear, aligned, angular by two lines or three
// points, radius, diameter, ordinate). What they share (text, style, the block that draws
// them) comes first; each kind adds its own points. For each kind, in this order: built from
// the decoder's record, written to .dwg (after the common entity data), written to DXF,
// drawn (as its block; linear and aligned ones without a block as lines between their points).
#include <string>

#include "platform/dwgdb/DxfOut.h"
#include "platform/dwgdb/EntityKind.h"
#include "platform/dwgdb/Ocs.h"
#include "platform/dwgdb/Painter.h"

namespace dwg {

namespace {

// What every kind shares.

AcDbEntity* BuildDimensionData(AcDbDimension* dim, const BuildIn& in) {
    const auto& d = std::get<DimensionGeom>(in.e.geometry);
    // The block's place and the text midpoint are stored as x and y only, in the dimension's own
    // system; the elevation is the z for both.
    const OcsToWorld ocs(d.extrusion);
    dim->setDimBlockId(in.Id(d.block));
    dim->setDimBlockPosition(ocs.ToWcs(d.pt12.x, d.pt12.y, d.elevation));
    dim->setTextPosition(ocs.ToWcs(d.textMidpoint.x, d.textMidpoint.y, d.elevation));
    dim->setDimensionText(d.userText);
    dim->setDimensionStyle(in.Id(d.dimstyle));
    dim->setNormal(V3(d.extrusion));
    dim->setElevation(d.elevation);
    dim->setTextRotation(d.textRotation);
    dim->setHorizontalRotation(d.horizontalDir);
    // The flags are kept just as the .dwg has them, with meanings that differ from DXF;
    // DxfDimensionHead translates them.
    dim->setDimensionFlags(d.flags1);
    // Handing the entity back lets each builder fill in its own points and end with this call.
    return dim;
}
const DimensionGeom& Geom(const BuildIn& in) {
    // This is a reference into the decoder's record, not a copy, so it is good only while that
    // record lives.
    return std::get<DimensionGeom>(in.e.geometry);
}
// Before the kind's points; the block's place and the text in the dimension's own system.
void DwgDimensionHead(DwgOut& o, const AcDbDimension& dim, const OcsFromWorld& ocs) {
    BitWriter& d = o.d;
    // This undoes the conversion in BuildDimensionData. The z of both points is dropped because
    // the elevation is written as a field of its own.
    const AcGePoint3d text = ocs.FromWcs(dim.textPosition());
    const AcGePoint3d blockAt = ocs.FromWcs(dim.dimBlockPosition());
    d.BD3(dim.normal());
    d.RD2(text.x, text.y);
    d.BD(dim.elevation());
    // The flags take a single byte in the file, so only the low eight bits are written.
    d.RC(static_cast<uint8_t>(dim.dimensionFlags()));
    d.T(dim.dimensionText());
    d.BD(dim.textRotation());
    d.BD(dim.horizontalRotation());
    // Nothing in BuildDimensionData supplies this triple or the number after it, so fixed values
    // hold their places; leaving them out would shift each field that follows.
    d.BD3(AcGePoint3d(1, 1, 1));
    d.BD(0.0);
    d.RD2(blockAt.x, blockAt.y);
}
// After the kind's points.
void DwgDimensionHandles(DwgOut& o, const AcDbDimension& dim) {
    // Handles are told apart by their order, style first and then block.
    o.h.H(kHardPointer, o.HandleOf(dim.dimensionStyle()));
    o.h.H(kHardPointer, o.HandleOf(dim.dimBlockId()));
}
// The groups before the kind's subclass: its DXF type and its definition point.
void DxfDimensionHead(DxfEntity& o, AcDbDimension& dim, int type, const AcGePoint3d& def) {
    DxfOut& x = o.x;
    o.Common("DIMENSION", dim);
    x.G(100, "AcDbDimension");
    x.G(2, x.BlockName(dim.dimBlockId()));
    // The definition point goes out as the kind passes it, in world coordinates, while the text
    // position next to it is turned into the dimension's own system.
    x.Pt(10, def);
    x.Pt(11, x.ToOcs(dim.normal(), dim.textPosition()));
    // The file's flags as DXF has them: 128 text placed by the user, 32 block of its own.
    const int flags = dim.dimensionFlags();
    // Bit 1 works in reverse: 128 is set when it is clear. A linear dimension (type 0) with flags
    // 2 gives 0 + 128 + 32 = 160, with flags 3 only 32.
    x.G(70, type | ((flags & 1) ? 0 : 128) | ((flags & 2) ? 32 : 0));
    x.G(1, dim.dimensionText());
    if (dim.textRotation() != 0)
        x.Deg(53, dim.textRotation());
    // A missing or unnamed style falls back to STANDARD, so group 3 is never empty.
    const std::string style = x.NameOf(dim.dimensionStyle());
    x.G(3, style.empty() ? "STANDARD" : style);
    x.Normal(dim.normal());
}
// A dimension is its block, one level down in its colour and layer; false without one.
bool DrawDimensionBlock(Pen& pen, AcDbDimension& dim) {
    // This test is what lets the linear and aligned kinds draw their own lines instead when the
    // block cannot be found.
    if (!pen.p.Db().objectOf(dim.dimBlockId()))
        return false;
    // The transform is passed on unchanged, as the block's contents are already placed where the
    // dimension stands; the stored block position is not added. The depth grows by one, so a
    // dimension counts as a level of nesting like an INSERT.
    pen.p.DrawBlock(dim.dimBlockId(), pen.ctx.xf, pen.ctx.depth + 1, pen.color, pen.layer);
    return true;
}
void DrawDimension(Pen& pen, AcDbDimension& dim) {
    // The result is dropped on purpose: the kinds drawn through here have no lines of their own,
    // so without a block nothing appears.
    DrawDimensionBlock(pen, dim);
}

// DIMENSION_LINEAR: rotated to its own angle.

AcDbEntity* BuildLinear(const BuildIn& in) {
    const DimensionGeom& d = Geom(in);
    auto* ent = new AcDbRotatedDimension;
    // The record's numbered points mean different things in each kind. Here 13 and 14 are the
    // origins of the extension lines and 10 lies on the dimension line.
    ent->setXLine1Point(P3(d.pt13));
    ent->setXLine2Point(P3(d.pt14));
    ent->setDimLinePoint(P3(d.pt10));
    ent->setRotation(d.dimRotation);
    ent->setOblique(d.extLineRotation);
    return BuildDimensionData(ent, in);
}
void DwgLinear(DwgOut& o, AcDbRotatedDimension& r) {
    const OcsFromWorld ocs(r.normal());
    DwgDimensionHead(o, r, ocs);
    o.d.BD3(r.xLine1Point());
    o.d.BD3(r.xLine2Point());
    o.d.BD3(r.dimLinePoint());
    // The oblique angle comes before the rotation here, the other way round from the DXF below.
    o.d.BD(r.oblique());
    o.d.BD(r.rotation());
    DwgDimensionHandles(o, r);
}
void DxfLinear(DxfEntity& o, AcDbRotatedDimension& r) {
    DxfDimensionHead(o, r, 0, r.dimLinePoint());
    // A rotated dimension is written as an aligned one with an angle: the points and angles go
    // under AcDbAlignedDimension, and AcDbRotatedDimension follows as a bare marker with no
    // groups.
    o.x.G(100, "AcDbAlignedDimension");
    o.x.Pt(13, r.xLine1Point());
    o.x.Pt(14, r.xLine2Point());
    // The rotation is written even when it is 0, while an oblique angle of 0 is left out.
    o.x.Deg(50, r.rotation());
    if (r.oblique() != 0)
        o.x.Deg(52, r.oblique());
    o.x.G(100, "AcDbRotatedDimension");
}
void DrawLinear(Pen& pen, AcDbRotatedDimension& rd) {
    if (DrawDimensionBlock(pen, rd))
        return;
    pen.p.Segment(pen.Project(rd.xLine1Point()), pen.Project(rd.dimLinePoint()));
    pen.p.Segment(pen.Project(rd.xLine2Point()), pen.Project(rd.dimLinePoint()));
}

// DIMENSION_ALIGNED: along its two extension lines' points.

AcDbEntity* BuildAligned(const BuildIn& in) {
    const DimensionGeom& d = Geom(in);
    auto* ent = new AcDbAlignedDimension;
    ent->setXLine1Point(P3(d.pt13));
    ent->setXLine2Point(P3(d.pt14));
    // The points are laid out as in the linear kind, but there is no rotation to store: the
    // direction follows from the two extension points.
    ent->setDimLinePoint(P3(d.pt10));
    ent->setOblique(d.extLineRotation);
    return BuildDimensionData(ent, in);
}
void DwgAligned(DwgOut& o, AcDbAlignedDimension& r) {
    const OcsFromWorld ocs(r.normal());
    DwgDimensionHead(o, r, ocs);
    o.d.BD3(r.xLine1Point());
    o.d.BD3(r.xLine2Point());
    o.d.BD3(r.dimLinePoint());
    // Unlike DwgLinear, nothing comes between the oblique angle and the handles.
    o.d.BD(r.oblique());
    DwgDimensionHandles(o, r);
}
void DxfAligned(DxfEntity& o, AcDbAlignedDimension& al) {
    // Type 1 is what marks this as aligned, since the linear kind writes the same subclass name.
    DxfDimensionHead(o, al, 1, al.dimLinePoint());
    o.x.G(100, "AcDbAlignedDimension");
    o.x.Pt(13, al.xLine1Point());
    o.x.Pt(14, al.xLine2Point());
    if (al.oblique() != 0)
        o.x.Deg(52, al.oblique());
}
void DrawAligned(Pen& pen, AcDbAlignedDimension& al) {
    if (!DrawDimensionBlock(pen, al))
        pen.p.Segment(pen.Project(al.xLine1Point()), pen.Project(al.xLine2Point()));
}

// DIMENSION_ANG2LN: the arc's point in the dimension's own system.

AcDbEntity* BuildAngular2Lines(const BuildIn& in) {
    const DimensionGeom& d = Geom(in);
    auto* ent = new AcDb2LineAngularDimension;
    // Only point 16 is in the dimension's own system; the four line ends are in world coordinates
    // and are copied as they are.
    ent->setArcPoint(OcsToWorld(d.extrusion).ToWcs(d.pt16));
    ent->setXLine1Start(P3(d.pt13));
    ent->setXLine1End(P3(d.pt14));
    ent->setXLine2Start(P3(d.pt15));
    // Point 10 is the end of the second line here, not a place on the dimension line, so
    // DxfAngular2Lines passes this end as the definition point.
    ent->setXLine2End(P3(d.pt10));
    return BuildDimensionData(ent, in);
}
void DwgAngular2Lines(DwgOut& o, AcDb2LineAngularDimension& r) {
    const OcsFromWorld ocs(r.normal());
    DwgDimensionHead(o, r, ocs);
    const AcGePoint3d arc = ocs.FromWcs(r.arcPoint());
    // The arc point goes first and as two plain doubles, unlike the 3D points after it; its z is
    // not written.
    o.d.RD2(arc.x, arc.y);
    o.d.BD3(r.xLine1Start());
    o.d.BD3(r.xLine1End());
    o.d.BD3(r.xLine2Start());
    o.d.BD3(r.xLine2End());
    DwgDimensionHandles(o, r);
}
void DxfAngular2Lines(DxfEntity& o, AcDb2LineAngularDimension& a) {
    // The second line's end goes out as group 10 in the head, which is why only its start appears
    // below, as group 15.
    DxfDimensionHead(o, a, 2, a.xLine2End());
    o.x.G(100, "AcDb2LineAngularDimension");
    o.x.Pt(13, a.xLine1Start());
    o.x.Pt(14, a.xLine1End());
    o.x.Pt(15, a.xLine2Start());
    o.x.Pt(16, o.x.ToOcs(a.normal(), a.arcPoint()));
}

// DIMENSION_ANG3PT

AcDbEntity* BuildAngular3Points(const BuildIn& in) {
    const DimensionGeom& d = Geom(in);
    auto* ent = new AcDb3PointAngularDimension;
    // Here point 10 is the arc point and is in world coordinates, whereas the two-line kind takes
    // its arc point from 16 and converts it.
    ent->setArcPoint(P3(d.pt10));
    ent->setXLine1Point(P3(d.pt13));
    ent->setXLine2Point(P3(d.pt14));
    ent->setCenterPoint(P3(d.pt15));
    return BuildDimensionData(ent, in);
}
void DwgAngular3Points(DwgOut& o, AcDb3PointAngularDimension& r) {
    const OcsFromWorld ocs(r.normal());
    DwgDimensionHead(o, r, ocs);
    // The order is 10, 13, 14, 15, the arc point in front and the centre last.
    o.d.BD3(r.arcPoint());
    o.d.BD3(r.xLine1Point());
    o.d.BD3(r.xLine2Point());
    o.d.BD3(r.centerPoint());
    DwgDimensionHandles(o, r);
}
void DxfAngular3Points(DxfEntity& o, AcDb3PointAngularDimension& a) {
    // The arc point goes out as group 10, so the subclass below holds only the two line points and
    // the centre.
    DxfDimensionHead(o, a, 5, a.arcPoint());
    o.x.G(100, "AcDb3PointAngularDimension");
    o.x.Pt(13, a.xLine1Point());
    o.x.Pt(14, a.xLine2Point());
    o.x.Pt(15, a.centerPoint());
}

// DIMENSION_RADIUS

AcDbEntity* BuildRadius(const BuildIn& in) {
    const DimensionGeom& d = Geom(in);
    auto* ent = new AcDbRadialDimension;
    // Point 10 is the centre and 15 the point on the curve; for a diameter, 10 is instead the far
    // end of the chord.
    ent->setCenter(P3(d.pt10));
    ent->setChordPoint(P3(d.pt15));
    ent->setLeaderLength(d.leaderLength);
    return BuildDimensionData(ent, in);
}
void DwgRadius(DwgOut& o, AcDbRadialDimension& r) {
    const OcsFromWorld ocs(r.normal());
    DwgDimensionHead(o, r, ocs);
    o.d.BD3(r.center());
    o.d.BD3(r.chordPoint());
    o.d.BD(r.leaderLength());
    DwgDimensionHandles(o, r);
}
void DxfRadius(DxfEntity& o, AcDbRadialDimension& r) {
    // The centre is written by the head as group 10, so only the chord point and the leader length
    // are left for the subclass.
    DxfDimensionHead(o, r, 4, r.center());
    o.x.G(100, "AcDbRadialDimension");
    o.x.Pt(15, r.chordPoint());
    o.x.R(40, r.leaderLength());
}

// DIMENSION_DIAMETER: the far chord point first, unlike the radius.

AcDbEntity* BuildDiameter(const BuildIn& in) {
    const DimensionGeom& d = Geom(in);
    auto* ent = new AcDbDiametricDimension;
    // With both ends of the chord stored, no centre is kept; it lies midway between them.
    ent->setFarChordPoint(P3(d.pt10));
    ent->setChordPoint(P3(d.pt15));
    ent->setLeaderLength(d.leaderLength);
    return BuildDimensionData(ent, in);
}
void DwgDiameter(DwgOut& o, AcDbDiametricDimension& r) {
    const OcsFromWorld ocs(r.normal());
    DwgDimensionHead(o, r, ocs);
    o.d.BD3(r.chordPoint()); // 15 before 10
    o.d.BD3(r.farChordPoint());
    o.d.BD(r.leaderLength());
    DwgDimensionHandles(o, r);
}
void DxfDiameter(DxfEntity& o, AcDbDiametricDimension& d) {
    // The far point is the definition point, so group 10 comes before 15 in DXF, the reverse of
    // the .dwg order above.
    DxfDimensionHead(o, d, 3, d.farChordPoint());
    o.x.G(100, "AcDbDiametricDimension");
    o.x.Pt(15, d.chordPoint());
    o.x.R(40, d.leaderLength());
}

// DIMENSION_ORDINATE: along x or y from its origin.

AcDbEntity* BuildOrdinate(const BuildIn& in) {
    const DimensionGeom& d = Geom(in);
    auto* ent = new AcDbOrdinateDimension;
    ent->setOrigin(P3(d.pt10));
    ent->setDefiningPoint(P3(d.pt13));
    ent->setLeaderEndPoint(P3(d.pt14));
    // Bit 1 of the second flags byte tells an x ordinate from a y one; DwgOrdinate writes it back
    // as a byte of 1 or 0.
    ent->setUsingXAxis(d.flags2 & 1);
    return BuildDimensionData(ent, in);
}
void DwgOrdinate(DwgOut& o, AcDbOrdinateDimension& r) {
    const OcsFromWorld ocs(r.normal());
    DwgDimensionHead(o, r, ocs);
    o.d.BD3(r.origin());
    o.d.BD3(r.definingPoint());
    o.d.BD3(r.leaderEndPoint());
    o.d.RC(r.isUsingXAxis() ? 1 : 0);
    DwgDimensionHandles(o, r);
}
void DxfOrdinate(DxfEntity& o, AcDbOrdinateDimension& r) {
    // The axis is part of the DXF type: an x ordinate gives 6 + 64 = 70, a y ordinate 6. With file
    // flags 3 the head then adds 32, so group 70 reads 102 or 38.
    DxfDimensionHead(o, r, 6 | (r.isUsingXAxis() ? 64 : 0), r.origin());
    o.x.G(100, "AcDbOrdinateDimension");
    o.x.Pt(13, r.definingPoint());
    o.x.Pt(14, r.leaderEndPoint());
}

// The five kinds without lines of their own share this entry; it takes the base class, so it fits
// each of them.
constexpr auto kDrawn = As<DrawDimension>;
// Each kind carries kDrawsBlock because its picture comes from a block, also the linear and
// aligned ones that can do without.
constexpr EntityKind kDimensions[] = {
    {ObjectType::DimLinear, "AcDbRotatedDimension", BuildLinear, As<DwgLinear>, As<DxfLinear>,
     As<DrawLinear>, kDrawsBlock},
    {ObjectType::DimAligned, "AcDbAlignedDimension", BuildAligned, As<DwgAligned>,
     As<DxfAligned>, As<DrawAligned>, kDrawsBlock},
    {ObjectType::DimAng2Ln, "AcDb2LineAngularDimension", BuildAngular2Lines,
     As<DwgAngular2Lines>, As<DxfAngular2Lines>, kDrawn, kDrawsBlock},
    {ObjectType::DimAng3Pt, "AcDb3PointAngularDimension", BuildAngular3Points,
     As<DwgAngular3Points>, As<DxfAngular3Points>, kDrawn, kDrawsBlock},
    {ObjectType::DimRadius, "AcDbRadialDimension", BuildRadius, As<DwgRadius>, As<DxfRadius>,
     kDrawn, kDrawsBlock},
    {ObjectType::DimDiameter, "AcDbDiametricDimension", BuildDiameter, As<DwgDiameter>,
     As<DxfDiameter>, kDrawn, kDrawsBlock},
    {ObjectType::DimOrdinate, "AcDbOrdinateDimension", BuildOrdinate, As<DwgOrdinate>,
     As<DxfOrdinate>, kDrawn, kDrawsBlock},
};

} // namespace

std::span<const EntityKind> DimensionKinds() {
    // The span points at a table with static storage, so callers may keep it.
    return kDimensions;
}

} // namespace dwg
