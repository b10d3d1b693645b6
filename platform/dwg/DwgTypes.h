#pragma once
// The kinds of objects a .dwg file holds, by the type number the file stores. Numbers of 500
// and above are the file's classes (see DwgFile::Classes); they are kept in the same type.
#include <cstdint>

namespace dwg {

enum class ObjectType : uint16_t {
    Unused = 0x00,
    Text = 0x01,
    Attrib = 0x02,
    Attdef = 0x03,
    Block = 0x04,
    Endblk = 0x05,
    Seqend = 0x06,
    Insert = 0x07,
    Minsert = 0x08,
    Vertex2d = 0x0A,
    Vertex3d = 0x0B,
    VertexMesh = 0x0C,
    VertexPface = 0x0D,
    VertexPfaceFace = 0x0E,
    Polyline2d = 0x0F,
    Polyline3d = 0x10,
    Arc = 0x11,
    Circle = 0x12,
    Line = 0x13,
    DimOrdinate = 0x14,
    DimLinear = 0x15,
    DimAligned = 0x16,
    DimAng3Pt = 0x17,
    DimAng2Ln = 0x18,
    DimRadius = 0x19,
    DimDiameter = 0x1A,
    Point = 0x1B,
    Face3d = 0x1C,
    PolylinePface = 0x1D,
    PolylineMesh = 0x1E,
    Solid = 0x1F,
    Trace = 0x20,
    Shape = 0x21,
    Viewport = 0x22,
    Ellipse = 0x23,
    Spline = 0x24,
    Region = 0x25,
    Solid3d = 0x26,
    Body = 0x27,
    Ray = 0x28,
    Xline = 0x29,
    Dictionary = 0x2A,
    OleFrame = 0x2B,
    MText = 0x2C,
    Leader = 0x2D,
    Tolerance = 0x2E,
    MLine = 0x2F,
    BlockControl = 0x30,
    BlockHeader = 0x31,
    LayerControl = 0x32,
    Layer = 0x33,
    StyleControl = 0x34,
    Style = 0x35,
    LtypeControl = 0x38,
    Ltype = 0x39,
    ViewControl = 0x3C,
    View = 0x3D,
    UcsControl = 0x3E,
    Ucs = 0x3F,
    VportControl = 0x40,
    Vport = 0x41,
    AppidControl = 0x42,
    Appid = 0x43,
    DimstyleControl = 0x44,
    Dimstyle = 0x45,
    VxControl = 0x46,
    VxTableRecord = 0x47,
    Group = 0x48,
    MLineStyle = 0x49,
    Ole2Frame = 0x4A,
    Dummy = 0x4B,
    LongTransaction = 0x4C,
    LwPolyline = 0x4D,
    Hatch = 0x4E,
    XRecord = 0x4F,
    Placeholder = 0x50,
    VbaProject = 0x51,
    Layout = 0x52,
    ProxyEntity = 0x1F2,
    ProxyObject = 0x1F3,
};

// The first type number of the file's classes.
constexpr uint16_t kFirstClassNumber = 500;
// The class item ids that tell entity classes from object classes.
constexpr int16_t kEntityClassId = 0x1F2, kObjectClassId = 0x1F3;

constexpr uint16_t TypeNumber(ObjectType t) {
    return static_cast<uint16_t>(t);
}

// The name of a type with a fixed number (LINE, VERTEX_2D, BLOCK_HEADER, ...), or nullptr.
const char* TypeName(ObjectType t);
// True for the fixed types that are entities (graphical objects).
bool IsFixedEntityType(ObjectType t);

} // namespace dwg
