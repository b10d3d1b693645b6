/*
 * Gives the name of a stored type number and tells whether that type is an entity. Both answers
 * come from one constant table, reached through a single lookup that the two public functions
 * share. The lookup uses an array indexed by type number, filled on the first call, and searches
 * the table itself for the numbers the array does not cover. A number without a row, such as a
 * class number from 500 up, gives a null name and counts as no entity.
 */
#include "platform/dwg/DwgTypes.h"

namespace dwg {

namespace {

// One row of the table. The name points to a string literal, so a pointer handed out by TypeName
// stays valid for the whole run.
struct TypeInfo {
    ObjectType type;
    const char* name;
    bool entity;
};

// The order of the rows does not matter, since each is found by its type. A fixed type added to
// the enum needs a row here too, or it has no name and is not taken for an entity.
constexpr TypeInfo kTypes[] = {
    {ObjectType::Unused, "UNUSED", false},
    {ObjectType::Text, "TEXT", true},
    {ObjectType::Attrib, "ATTRIB", true},
    {ObjectType::Attdef, "ATTDEF", true},
    {ObjectType::Block, "BLOCK", true},
    {ObjectType::Endblk, "ENDBLK", true},
    {ObjectType::Seqend, "SEQEND", true},
    {ObjectType::Insert, "INSERT", true},
    {ObjectType::Minsert, "MINSERT", true},
    {ObjectType::Vertex2d, "VERTEX_2D", true},
    {ObjectType::Vertex3d, "VERTEX_3D", true},
    {ObjectType::VertexMesh, "VERTEX_MESH", true},
    {ObjectType::VertexPface, "VERTEX_PFACE", true},
    {ObjectType::VertexPfaceFace, "VERTEX_PFACE_FACE", true},
    {ObjectType::Polyline2d, "POLYLINE_2D", true},
    {ObjectType::Polyline3d, "POLYLINE_3D", true},
    {ObjectType::Arc, "ARC", true},
    {ObjectType::Circle, "CIRCLE", true},
    {ObjectType::Line, "LINE", true},
    {ObjectType::DimOrdinate, "DIMENSION_ORDINATE", true},
    {ObjectType::DimLinear, "DIMENSION_LINEAR", true},
    {ObjectType::DimAligned, "DIMENSION_ALIGNED", true},
    {ObjectType::DimAng3Pt, "DIMENSION_ANG3PT", true},
    {ObjectType::DimAng2Ln, "DIMENSION_ANG2LN", true},
    {ObjectType::DimRadius, "DIMENSION_RADIUS", true},
    {ObjectType::DimDiameter, "DIMENSION_DIAMETER", true},
    {ObjectType::Point, "POINT", true},
    {ObjectType::Face3d, "3DFACE", true},
    {ObjectType::PolylinePface, "POLYLINE_PFACE", true},
    {ObjectType::PolylineMesh, "POLYLINE_MESH", true},
    {ObjectType::Solid, "SOLID", true},
    {ObjectType::Trace, "TRACE", true},
    {ObjectType::Shape, "SHAPE", true},
    {ObjectType::Viewport, "VIEWPORT", true},
    {ObjectType::Ellipse, "ELLIPSE", true},
    {ObjectType::Spline, "SPLINE", true},
    {ObjectType::Region, "REGION", true},
    {ObjectType::Solid3d, "3DSOLID", true},
    {ObjectType::Body, "BODY", true},
    {ObjectType::Ray, "RAY", true},
    {ObjectType::Xline, "XLINE", true},
    {ObjectType::Dictionary, "DICTIONARY", false},
    {ObjectType::OleFrame, "OLEFRAME", true},
    {ObjectType::MText, "MTEXT", true},
    {ObjectType::Leader, "LEADER", true},
    {ObjectType::Tolerance, "TOLERANCE", true},
    {ObjectType::MLine, "MLINE", true},
    {ObjectType::BlockControl, "BLOCK_CONTROL", false},
    {ObjectType::BlockHeader, "BLOCK_HEADER", false},
    {ObjectType::LayerControl, "LAYER_CONTROL", false},
    {ObjectType::Layer, "LAYER", false},
    {ObjectType::StyleControl, "STYLE_CONTROL", false},
    {ObjectType::Style, "STYLE", false},
    {ObjectType::LtypeControl, "LTYPE_CONTROL", false},
    {ObjectType::Ltype, "LTYPE", false},
    {ObjectType::ViewControl, "VIEW_CONTROL", false},
    {ObjectType::View, "VIEW", false},
    {ObjectType::UcsControl, "UCS_CONTROL", false},
    {ObjectType::Ucs, "UCS", false},
    {ObjectType::VportControl, "VPORT_CONTROL", false},
    {ObjectType::Vport, "VPORT", false},
    {ObjectType::AppidControl, "APPID_CONTROL", false},
    {ObjectType::Appid, "APPID", false},
    {ObjectType::DimstyleControl, "DIMSTYLE_CONTROL", false},
    {ObjectType::Dimstyle, "DIMSTYLE", false},
    {ObjectType::VxControl, "VX_CONTROL", false},
    {ObjectType::VxTableRecord, "VX_TABLE_RECORD", false},
    {ObjectType::Group, "GROUP", false},
    {ObjectType::MLineStyle, "MLINESTYLE", false},
    {ObjectType::Ole2Frame, "OLE2FRAME", true},
    {ObjectType::Dummy, "DUMMY", false},
    {ObjectType::LongTransaction, "LONG_TRANSACTION", false},
    {ObjectType::LwPolyline, "LWPOLYLINE", true},
    {ObjectType::Hatch, "HATCH", true},
    {ObjectType::XRecord, "XRECORD", false},
    {ObjectType::Placeholder, "ACDBPLACEHOLDER", false},
    {ObjectType::VbaProject, "VBA_PROJECT", false},
    {ObjectType::Layout, "LAYOUT", false},
    {ObjectType::ProxyEntity, "ACAD_PROXY_ENTITY", true},
    {ObjectType::ProxyObject, "ACAD_PROXY_OBJECT", false},
};

// Looked up for every object read: an index by number, made once.
const TypeInfo* Find(ObjectType t) {
    // One past the highest number of the dense range: Layout is 0x52, so the array has 83 slots, 0
    // to 82.
    constexpr uint16_t kFixed = TypeNumber(ObjectType::Layout) + 1;
    // A local static is initialised once, even when several threads make the first call together.
    // The slots point into kTypes, which lives as long as the program, so returning the struct by
    // value is fine.
    static const auto index = [] {
        struct Index {
            const TypeInfo* byNumber[kFixed] = {};
        } x;
        // The bound check leaves out the two proxy types, 498 and 499, which would otherwise be
        // written far past the end of the array.
        for (const auto& i : kTypes)
            if (TypeNumber(i.type) < kFixed)
                x.byNumber[TypeNumber(i.type)] = &i;
        return x;
    }();
    const uint16_t n = TypeNumber(t);
    // A number in a gap of the enum, such as 9, finds an empty slot and so gives nullptr.
    if (n < kFixed)
        return index.byNumber[n];
    // Reached for the two proxy types, which match here, and for class numbers, which run through
    // the whole table without a match.
    for (const auto& i : kTypes)
        if (i.type == t)
            return &i;
    return nullptr;
}

} // namespace

const char* TypeName(ObjectType t) {
    const TypeInfo* i = Find(t);
    return i ? i->name : nullptr;
}

// Also false for a class number whose class holds entities; that is told by the class's item id,
// not by this table.
bool IsFixedEntityType(ObjectType t) {
    const TypeInfo* i = Find(t);
    return i && i->entity;
}

} // namespace dwg
