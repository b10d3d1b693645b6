// Blocks: INSERT and MINSERT (a block drawn where the reference stands, with the reference's
// attributes as sub-entities), and the marks BLOCK, ENDBLK and SEQEND, which their owners
// write. For each kind, in this order: built from the decoder's record, written to .dwg
// (after the common entity data), written to DXF, drawn.
#include <algorithm>
#include <vector>

#include "platform/dwgdb/DxfOut.h"
#include "platform/dwgdb/EntityKind.h"
#include "platform/dwgdb/Ocs.h"
#include "platform/dwgdb/Painter.h"

namespace dwg {

namespace {

// INSERT and MINSERT: the array of a MINSERT after what the two share.

void BuildReferenceData(AcDbBlockReference& ent, const InsertGeom& i, const BuildIn& in) {
    ent.setBlockTableRecord(in.Id(i.blockHeader));
    ent.setPosition(OcsToWorld(i.extrusion).ToWcs(i.position));
    ent.setScaleFactors(AcGeScale3d(i.scale.x, i.scale.y, i.scale.z));
    ent.setRotation(i.rotation);
    ent.setNormal(V3(i.extrusion));
}
AcDbEntity* BuildInsert(const BuildIn& in) {
    auto* ent = new AcDbBlockReference;
    BuildReferenceData(*ent, std::get<InsertGeom>(in.e.geometry), in);
    return ent;
}
AcDbEntity* BuildMinsert(const BuildIn& in) {
    const auto& i = std::get<InsertGeom>(in.e.geometry);
    auto* ent = new AcDbMInsertBlock;
    ent->setColumns(i.columns);
    ent->setRows(i.rows);
    ent->setColumnSpacing(i.columnSpacing);
    ent->setRowSpacing(i.rowSpacing);
    BuildReferenceData(*ent, i, in);
    return ent;
}

// The attributes' handles follow only when the reference has some.
void DwgReference(DwgOut& o, AcDbBlockReference& br, const AcDbMInsertBlock* mi) {
    BitWriter& d = o.d;
    d.BD3(OcsFromWorld(br.normal()).FromWcs(br.position()));
    const AcGeScale3d s = br.scaleFactors();
    d.BD3(AcGePoint3d(s.sx, s.sy, s.sz));
    d.BD(br.rotation());
    d.BD3(br.normal());
    d.B(!o.subs.items.empty());
    if (mi) {
        d.BS(static_cast<int16_t>(mi->columns()));
        d.BS(static_cast<int16_t>(mi->rows()));
        d.BD(mi->columnSpacing());
        d.BD(mi->rowSpacing());
    }
    o.h.H(kHardPointer, o.HandleOf(br.blockTableRecord()));
    if (!o.subs.items.empty()) {
        o.h.H(kSoftPointer, o.subs.First());
        o.h.H(kSoftPointer, o.subs.Last());
        o.h.H(kHardOwner, o.subs.seqend);
    }
}
void DwgInsert(DwgOut& o, AcDbBlockReference& br) {
    DwgReference(o, br, nullptr);
}
void DwgMinsert(DwgOut& o, AcDbMInsertBlock& mi) {
    DwgReference(o, mi, &mi);
}

// DXF has one kind for both; the attributes follow as ATTRIB entities and a SEQEND.
void DxfReference(DxfEntity& o, AcDbBlockReference& br, const AcDbMInsertBlock* mi) {
    DxfOut& x = o.x;
    std::vector<AcDbEntity*> atts;
    for (AcDbObjectId id : br.attributeIds())
        if (auto* s = x.Get<AcDbEntity>(id); s && !s->isErased())
            atts.push_back(s);
    o.Common("INSERT", br);
    x.G(100, "AcDbBlockReference");
    if (!atts.empty())
        x.G(66, 1);
    x.G(2, x.BlockName(br.blockTableRecord()));
    x.Pt(10, x.ToOcs(br.normal(), br.position()));
    const AcGeScale3d s = br.scaleFactors();
    if (s.sx != 1)
        x.R(41, s.sx);
    if (s.sy != 1)
        x.R(42, s.sy);
    if (s.sz != 1)
        x.R(43, s.sz);
    if (br.rotation() != 0)
        x.Deg(50, br.rotation());
    if (mi) {
        x.G(70, mi->columns());
        x.G(71, mi->rows());
        x.R(44, mi->columnSpacing());
        x.R(45, mi->rowSpacing());
    }
    x.Normal(br.normal());
    for (auto* a : atts)
        x.Entity(*a, o.h, o.paper);
    if (!atts.empty())
        x.Seqend(br, o.h, o.paper);
}
void DxfInsert(DxfEntity& o, AcDbBlockReference& br) {
    DxfReference(o, br, nullptr);
}
void DxfMinsert(DxfEntity& o, AcDbMInsertBlock& mi) {
    DxfReference(o, mi, &mi);
}

// The block one level down, in the reference's colour and layer for BYBLOCK.
void DrawInsert(Pen& pen, AcDbBlockReference& br) {
    pen.p.DrawBlock(br.blockTableRecord(), pen.ctx.xf * br.blockTransform(), pen.ctx.depth + 1,
                    pen.color, pen.layer);
    for (auto* att : SubsOfKind<AcDbAttribute>(pen.p.Db(), br, ObjectType::Attrib))
        pen.p.DrawEntity(*att, pen.ctx);
}
void DrawMinsert(Pen& pen, AcDbMInsertBlock& mi) {
    const int rows = std::clamp(mi.rows(), 1, 1000), cols = std::clamp(mi.columns(), 1, 1000);
    const AcGeMatrix3d rot = AcGeMatrix3d::rotation(mi.rotation(), mi.normal());
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            AcGeVector3d off(c * mi.columnSpacing(), r * mi.rowSpacing(), 0);
            off.transformBy(AcGeMatrix3d::planeToWorld(mi.normal()) * rot);
            pen.p.DrawBlock(mi.blockTableRecord(),
                            pen.ctx.xf * AcGeMatrix3d::translation(off) * mi.blockTransform(),
                            pen.ctx.depth + 1, pen.color, pen.layer);
        }
}

// BLOCK, ENDBLK and SEQEND: common data only (a BLOCK's name is written by its block).

template <class Ent> AcDbEntity* BuildMark(const BuildIn&) {
    return new Ent;
}

constexpr EntityKind kBlocks[] = {
    {ObjectType::Insert, "AcDbBlockReference", BuildInsert, As<DwgInsert>, As<DxfInsert>,
     As<DrawInsert>, kComplex | kDrawsBlock},
    {ObjectType::Minsert, "AcDbMInsertBlock", BuildMinsert, As<DwgMinsert>, As<DxfMinsert>,
     As<DrawMinsert>, kComplex | kDrawsBlock},
    {ObjectType::Block, "AcDbBlockBegin", BuildMark<AcDbBlockBegin>, nullptr, nullptr, nullptr},
    {ObjectType::Endblk, "AcDbBlockEnd", BuildMark<AcDbBlockEnd>, nullptr, nullptr, nullptr},
    {ObjectType::Seqend, "AcDbSequenceEnd", BuildMark<AcDbSequenceEnd>, nullptr, nullptr,
     nullptr},
};

} // namespace

std::span<const EntityKind> BlockKinds() {
    return kBlocks;
}

} // namespace dwg
