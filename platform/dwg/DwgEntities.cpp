// Entities: common data and handles, the geometry of the kinds the host draws, and the walk
// along a block's entity chain.
#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "platform/dwg/BitWriter.h"
#include "platform/dwg/DwgFile.h"
#include "platform/dwg/DwgObject.h"

namespace dwg {

namespace {

// Sixteen digits and the terminator fit the buffer. The result is upper case without a prefix.
std::string Hex(uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(v));
    return buf;
}

// Fields of TEXT, ATTRIB and ATTDEF that come before the attribute-only ones.
void ReadTextFields(BitReader& d, bool r2000, TextGeom& t) {
    // A set flag bit means the field is absent and TextGeom's initial value stays. The alignment
    // point is coded against the insertion point, which therefore has to be read first.
    if (r2000) {
        const uint8_t flags = d.RC();
        if (!(flags & 0x01))
            t.elevation = d.RD();
        t.insertion = d.RD2();
        if (!(flags & 0x02))
            t.alignment = d.DD2(t.insertion);
        t.extrusion = d.BE(true);
        t.thickness = d.BT(true);
        if (!(flags & 0x04))
            t.oblique = d.RD();
        if (!(flags & 0x08))
            t.rotation = d.RD();
        t.height = d.RD();
        if (!(flags & 0x10))
            t.widthFactor = d.RD();
        t.text = d.T();
        if (!(flags & 0x20))
            t.generation = d.BS();
        if (!(flags & 0x40))
            t.hAlign = d.BS();
        if (!(flags & 0x80))
            t.vAlign = d.BS();
        return;
    }
    t.elevation = d.BD();
    t.insertion = d.RD2();
    t.alignment = d.RD2();
    t.extrusion = d.BD3();
    t.thickness = d.BD();
    t.oblique = d.BD();
    t.rotation = d.BD();
    t.height = d.BD();
    t.widthFactor = d.BD();
    t.text = d.T();
    t.generation = d.BS();
    t.hAlign = d.BS();
    t.vAlign = d.BS();
}

// What a kind's decoder reads from: the object's data and handle streams.
struct In {
    // DecodeEntity binds d to this object's own data stream, so reads through either advance the
    // same position.
    DwgFile::Object& obj;
    BitReader& d;
    bool r2000;
    // Handles come from a stream of their own. Their order among themselves matters, not their
    // place between reads from d.
    Handle H() { return obj.ReadHandle(); }
};

// One decoder per kind of geometry: false when the kind is not decoded.
using DecodeFn = bool (*)(In&, Geometry&);

bool DecodeText(In& in, Geometry& g) {
    TextGeom t;
    ReadTextFields(in.d, in.r2000, t);
    // ATTRIB and ATTDEF continue with the tag, field length and flags, and ATTDEF alone adds a
    // prompt. The style handle is common to all three kinds.
    if (in.obj.type != ObjectType::Text) {
        t.tag = in.d.T();
        t.fieldLength = in.d.BS();
        t.attFlags = in.d.RC();
        if (in.obj.type == ObjectType::Attdef)
            t.prompt = in.d.T();
    }
    t.style = in.H();
    g = std::move(t);
    return true;
}

bool DecodeBlock(In& in, Geometry& g) {
    g = BlockGeom{in.d.T()};
    return true;
}

// Leaves the geometry empty but still reports success, so DecodeEntity goes on to check that the
// common data ended exactly at the object's bit size.
bool DecodeMark(In&, Geometry&) { // ENDBLK, SEQEND: common data only
    return true;
}

// From R2000 a two-bit code shortens common scales. 3 is 1,1,1 with nothing stored; 1 fixes x at 1
// and codes y and z against 1; 2 stores one factor for all axes; 0 stores x and codes y and z
// against it.
Point3 ReadInsertScale(BitReader& d, bool r2000) {
    if (!r2000)
        return d.BD3();
    Point3 s{1, 1, 1};
    switch (d.BB()) {
    case 3:
        break;
    case 1:
        s.y = d.DD(1.0);
        s.z = d.DD(1.0);
        break;
    case 2:
        s.x = d.RD();
        s.y = s.z = s.x;
        break;
    default:
        s.x = d.RD();
        s.y = d.DD(s.x);
        s.z = d.DD(s.x);
        break;
    }
    return s;
}

bool DecodeInsert(In& in, Geometry& out) {
    BitReader& d = in.d;
    InsertGeom g;
    g.position = d.BD3();
    g.scale = ReadInsertScale(d, in.r2000);
    g.rotation = d.BD();
    g.extrusion = d.BD3();
    g.hasAttribs = d.B();
    // The grid fields exist for MINSERT alone; reading them for INSERT would run past its data.
    if (in.obj.type == ObjectType::Minsert) {
        g.columns = d.BS();
        g.rows = d.BS();
        g.columnSpacing = d.BD();
        g.rowSpacing = d.BD();
    }
    g.blockHeader = in.H();
    // These three handles are stored only when the flag is set. ReadEntity later walks from
    // firstAttrib to lastAttrib to collect the attributes.
    if (g.hasAttribs) {
        g.firstAttrib = in.H();
        g.lastAttrib = in.H();
        g.seqend = in.H();
    }
    out = g;
    return true;
}

bool DecodeVertex2d(In& in, Geometry& g) {
    BitReader& d = in.d;
    VertexGeom v;
    v.flags = d.RC();
    v.point = d.BD3();
    v.startWidth = d.BD();
    // A stored -2.5 gives 2.5 at both ends, and no second width follows in the stream.
    if (v.startWidth < 0) { // one negative width stands for both
        v.startWidth = -v.startWidth;
        v.endWidth = v.startWidth;
    } else {
        v.endWidth = d.BD();
    }
    v.bulge = d.BD();
    v.tangentDir = d.BD();
    g = v;
    return true;
}

bool DecodeVertex3d(In& in, Geometry& g) { // VERTEX_3D, _MESH, _PFACE
    VertexGeom v;
    v.flags = in.d.RC();
    v.point = in.d.BD3();
    g = v;
    return true;
}

bool DecodeFaceRecord(In& in, Geometry& g) {
    VertexGeom v;
    // Supplied here, not read: the record holds nothing but face indices. They are signed, so a
    // negative index survives.
    v.flags = 128;
    for (auto& i : v.faceIndex)
        i = in.d.BS();
    g = v;
    return true;
}

// Shared by the four polyline decoders. ReadEntity uses the first and last handles to collect the
// vertices as children.
void ReadVertexHandles(In& in, PolylineGeom& p) {
    p.firstVertex = in.H();
    p.lastVertex = in.H();
    p.seqend = in.H();
}

bool DecodePolyline2d(In& in, Geometry& g) {
    BitReader& d = in.d;
    PolylineGeom p;
    p.flags = d.BS();
    p.curveType = d.BS();
    p.startWidth = d.BD();
    p.endWidth = d.BD();
    p.thickness = d.BT(in.r2000);
    p.elevation = d.BD();
    p.extrusion = d.BE(in.r2000);
    ReadVertexHandles(in, p);
    g = p;
    return true;
}

// This kind stores two bytes instead of flags and a curve type, so both are rebuilt to match the
// other polylines. Spline byte 1 with closed byte 1 gives flags 8 + 4 + 1 = 13 and curve type 5;
// spline byte 2 gives type 6.
bool DecodePolyline3d(In& in, Geometry& g) {
    PolylineGeom p;
    const uint8_t spline = in.d.RC();
    const uint8_t closed = in.d.RC();
    p.flags = 8;
    if (spline & 3) {
        p.flags |= 4;
        p.curveType = (spline & 1) ? 5 : 6;
    }
    if (closed & 1)
        p.flags |= 1;
    ReadVertexHandles(in, p);
    g = p;
    return true;
}

bool DecodePolylinePface(In& in, Geometry& g) {
    PolylineGeom p;
    p.flags = 64;
    p.numVertices = in.d.BS();
    p.numFaces = in.d.BS();
    ReadVertexHandles(in, p);
    g = p;
    return true;
}

bool DecodePolylineMesh(In& in, Geometry& g) {
    BitReader& d = in.d;
    PolylineGeom p;
    p.flags = d.BS();
    p.curveType = d.BS();
    p.mCount = d.BS();
    p.nCount = d.BS();
    p.mDensity = d.BS();
    p.nDensity = d.BS();
    ReadVertexHandles(in, p);
    g = p;
    return true;
}

bool DecodeCircle(In& in, Geometry& g) { // CIRCLE and ARC
    BitReader& d = in.d;
    CircleGeom c;
    c.center = d.BD3();
    c.radius = d.BD();
    c.thickness = d.BT(in.r2000);
    c.extrusion = d.BE(in.r2000);
    // A circle stores no angles and keeps the initial values of CircleGeom.
    if (in.obj.type == ObjectType::Arc) {
        c.startAngle = d.BD();
        c.endAngle = d.BD();
    }
    g = c;
    return true;
}

bool DecodeLine(In& in, Geometry& g) {
    BitReader& d = in.d;
    LineGeom l;
    // The newer layout stores x and y as start and end pairs, each end coded against its start, so
    // the axes interleave and start.x must be known before end.x. One leading bit drops both z
    // values, which then stay as LineGeom sets them.
    if (in.r2000) {
        const bool zIsZero = d.B();
        l.start.x = d.RD();
        l.end.x = d.DD(l.start.x);
        l.start.y = d.RD();
        l.end.y = d.DD(l.start.y);
        if (!zIsZero) {
            l.start.z = d.RD();
            l.end.z = d.DD(l.start.z);
        }
    } else {
        l.start = d.BD3();
        l.end = d.BD3();
    }
    l.thickness = d.BT(in.r2000);
    l.extrusion = d.BE(in.r2000);
    g = l;
    return true;
}

// A shared prefix, then the points in an order that differs by kind, then two handles. The order
// of reads within each case is the stored layout and can't be rearranged to match the field names.
bool DecodeDimension(In& in, Geometry& out) { // every DIMENSION_* kind
    BitReader& d = in.d;
    DimensionGeom g;
    g.extrusion = d.BD3();
    g.textMidpoint = d.RD2();
    g.elevation = d.BD();
    g.flags1 = d.RC();
    g.userText = d.T();
    g.textRotation = d.BD();
    g.horizontalDir = d.BD();
    g.insertionScale = d.BD3();
    g.insertionRotation = d.BD();
    if (in.r2000) {
        // These four values are not kept, but they must be consumed for pt12 to be read from the
        // right position.
        d.BS(); // attachment
        d.BS(); // line spacing style
        d.BD(); // line spacing factor
        d.BD(); // actual measurement
    }
    g.pt12 = d.RD2();
    switch (in.obj.type) {
    case ObjectType::DimOrdinate:
        g.pt10 = d.BD3();
        g.pt13 = d.BD3();
        g.pt14 = d.BD3();
        g.flags2 = d.RC();
        break;
    case ObjectType::DimLinear:
    case ObjectType::DimAligned:
        g.pt13 = d.BD3();
        g.pt14 = d.BD3();
        g.pt10 = d.BD3();
        g.extLineRotation = d.BD();
        // An aligned dimension has no such field; reading one would leave the position beyond the
        // object's data.
        if (in.obj.type == ObjectType::DimLinear)
            g.dimRotation = d.BD();
        break;
    case ObjectType::DimAng3Pt:
        g.pt10 = d.BD3();
        g.pt13 = d.BD3();
        g.pt14 = d.BD3();
        g.pt15 = d.BD3();
        break;
    case ObjectType::DimAng2Ln: {
        const Point2 p = d.RD2();
        // This point is stored in 2D and takes its z from the elevation read in the shared prefix.
        g.pt16 = {p.x, p.y, g.elevation};
        g.pt13 = d.BD3();
        g.pt14 = d.BD3();
        g.pt15 = d.BD3();
        g.pt10 = d.BD3();
        break;
    }
    case ObjectType::DimRadius:
        g.pt10 = d.BD3();
        g.pt15 = d.BD3();
        g.leaderLength = d.BD();
        break;
    default: // diameter: the far chord point first
        g.pt15 = d.BD3();
        g.pt10 = d.BD3();
        g.leaderLength = d.BD();
        break;
    }
    g.dimstyle = in.H();
    g.block = in.H();
    out = g;
    return true;
}

bool DecodePoint(In& in, Geometry& g) {
    BitReader& d = in.d;
    PointGeom p;
    p.position = d.BD3();
    p.thickness = d.BT(in.r2000);
    p.extrusion = d.BE(in.r2000);
    p.xAxisAngle = d.BD();
    g = p;
    return true;
}

bool DecodeFace3d(In& in, Geometry& g) {
    BitReader& d = in.d;
    FaceGeom f;
    if (in.r2000) {
        // Both bits precede the coordinates. The first is inverted: when set, no edge flags are
        // stored at the end.
        const bool noFlags = d.B();
        const bool zIsZero = d.B();
        f.corners[0].x = d.RD();
        f.corners[0].y = d.RD();
        if (!zIsZero)
            f.corners[0].z = d.RD();
        // Each corner is coded against the one before it, z included. The z bit therefore covers
        // the first corner alone, and later corners still read a z code.
        for (int i = 1; i < 4; ++i)
            f.corners[i] = d.DD3(f.corners[i - 1]);
        if (!noFlags)
            f.invisibleEdges = d.BS();
    } else {
        for (auto& c : f.corners)
            c = d.BD3();
        f.invisibleEdges = d.BS();
    }
    g = f;
    return true;
}

bool DecodeSolid(In& in, Geometry& g) { // SOLID and TRACE
    BitReader& d = in.d;
    FaceGeom f;
    f.thickness = d.BT(in.r2000);
    // The corners are stored in 2D, so the shared elevation has to be read before them.
    const double elevation = d.BD();
    for (auto& c : f.corners) {
        const Point2 p = d.RD2();
        c = {p.x, p.y, elevation};
    }
    f.extrusion = d.BE(in.r2000);
    g = f;
    return true;
}

// Seeking to the object's bit size satisfies the end position test in DecodeEntity even though
// fields were skipped. A failure in the fields read before it remains recorded.
bool DecodeViewport(In& in, Geometry& g) {
    ViewportGeom v;
    v.center = in.d.BD3();
    v.width = in.d.BD();
    v.height = in.d.BD();
    g = v;
    // The rest (R2000 view data) is not needed; the handle stream is reached by size.
    in.d.Seek(in.obj.bitsize);
    return true;
}

bool DecodeEllipse(In& in, Geometry& out) {
    BitReader& d = in.d;
    EllipseGeom g;
    g.center = d.BD3();
    g.majorAxis = d.BD3();
    g.extrusion = d.BD3();
    g.axisRatio = d.BD();
    g.startParam = d.BD();
    g.endParam = d.BD();
    out = g;
    return true;
}

bool DecodeSpline(In& in, Geometry& g) {
    BitReader& d = in.d;
    SplineGeom s;
    s.scenario = d.BL();
    s.degree = d.BL();
    // A scenario leaves the counts it does not read at zero, so their loops below do nothing.
    uint32_t knots = 0, ctrl = 0, fit = 0;
    if (s.scenario == 2) {
        s.fitTolerance = d.BD();
        s.startTangent = d.BD3();
        s.endTangent = d.BD3();
        // A point is three BD values of at least two bits each, hence 6 as the minimum. A knot is
        // one BD, hence 2.
        fit = d.Count(d.BL(), 6);
    } else if (s.scenario == 1) {
        s.rational = d.B();
        s.closed = d.B();
        s.periodic = d.B();
        s.knotTolerance = d.BD();
        s.controlTolerance = d.BD();
        knots = d.Count(d.BL(), 2);
        ctrl = d.Count(d.BL(), 6);
        s.weighted = d.B();
    } else {
        // Any other scenario has no known layout; failing makes DecodeEntity discard the geometry.
        d.Fail();
    }
    for (uint32_t i = 0; i < knots && !d.Failed(); ++i)
        s.knots.push_back(d.BD());
    // Weights are interleaved, each one directly after its control point, so the two lists can't
    // be read in separate loops.
    for (uint32_t i = 0; i < ctrl && !d.Failed(); ++i) {
        s.controlPoints.push_back(d.BD3());
        if (s.weighted)
            s.weights.push_back(d.BD());
    }
    for (uint32_t i = 0; i < fit && !d.Failed(); ++i)
        s.fitPoints.push_back(d.BD3());
    g = std::move(s);
    return true;
}

bool DecodeRay(In& in, Geometry& g) { // RAY and XLINE
    RayGeom r;
    r.point = in.d.BD3();
    r.direction = in.d.BD3();
    g = r;
    return true;
}

bool DecodeMText(In& in, Geometry& g) {
    BitReader& d = in.d;
    MTextGeom m;
    m.insertion = d.BD3();
    m.extrusion = d.BD3();
    m.xAxis = d.BD3();
    m.width = d.BD();
    m.height = d.BD();
    m.attachment = d.BS();
    m.drawingDirection = d.BS();
    m.extentsHeight = d.BD();
    m.extentsWidth = d.BD();
    m.text = d.T();
    if (in.r2000) {
        m.lineSpacingStyle = d.BS();
        m.lineSpacingFactor = d.BD();
        // The bit is not kept, but skipping the read would leave the position one short of the
        // end.
        d.B();
    }
    m.style = in.H();
    g = std::move(m);
    return true;
}

bool DecodeLwPolyline(In& in, Geometry& g) {
    BitReader& d = in.d;
    LwPolylineGeom p;
    // Here a set bit means the field is present, the reverse of the flags in text entities.
    p.flags = d.BS();
    if (p.flags & 4)
        p.constWidth = d.BD();
    if (p.flags & 8)
        p.elevation = d.BD();
    if (p.flags & 2)
        p.thickness = d.BD();
    if (p.flags & 1)
        p.extrusion = d.BD3();
    // The counts stand together ahead of the lists they belong to. The minimum sizes are loose
    // bounds, and the loops also stop as soon as the reader fails.
    const uint32_t points = d.Count(d.BL(), 2);
    const uint32_t bulges = (p.flags & 16) ? d.Count(d.BL(), 2) : 0;
    const uint32_t widths = (p.flags & 32) ? d.Count(d.BL(), 4) : 0;
    for (uint32_t i = 0; i < points && !d.Failed(); ++i) {
        // The first point is stored in full and later ones are coded against their predecessor; i
        // > 0 ensures that back() has an element.
        if (in.r2000 && i > 0)
            p.points.push_back(d.DD2(p.points.back()));
        else
            p.points.push_back(d.RD2());
    }
    for (uint32_t i = 0; i < bulges && !d.Failed(); ++i)
        p.bulges.push_back(d.BD());
    for (uint32_t i = 0; i < widths && !d.Failed(); ++i)
        p.widths.push_back(d.BD2());
    g = std::move(p);
    return true;
}

struct Decoder {
    ObjectType type;
    DecodeFn fn;
};

// A kind missing here keeps its common data without geometry. A decoder added to the table must
// leave the data stream exactly at the object's bit size, or DecodeEntity rejects its result.
constexpr Decoder kDecoders[] = {
    {ObjectType::Text, DecodeText},
    {ObjectType::Attrib, DecodeText},
    {ObjectType::Attdef, DecodeText},
    {ObjectType::Block, DecodeBlock},
    {ObjectType::Endblk, DecodeMark},
    {ObjectType::Seqend, DecodeMark},
    {ObjectType::Insert, DecodeInsert},
    {ObjectType::Minsert, DecodeInsert},
    {ObjectType::Vertex2d, DecodeVertex2d},
    {ObjectType::Vertex3d, DecodeVertex3d},
    {ObjectType::VertexMesh, DecodeVertex3d},
    {ObjectType::VertexPface, DecodeVertex3d},
    {ObjectType::VertexPfaceFace, DecodeFaceRecord},
    {ObjectType::Polyline2d, DecodePolyline2d},
    {ObjectType::Polyline3d, DecodePolyline3d},
    {ObjectType::PolylinePface, DecodePolylinePface},
    {ObjectType::PolylineMesh, DecodePolylineMesh},
    {ObjectType::Arc, DecodeCircle},
    {ObjectType::Circle, DecodeCircle},
    {ObjectType::Line, DecodeLine},
    {ObjectType::DimOrdinate, DecodeDimension},
    {ObjectType::DimLinear, DecodeDimension},
    {ObjectType::DimAligned, DecodeDimension},
    {ObjectType::DimAng3Pt, DecodeDimension},
    {ObjectType::DimAng2Ln, DecodeDimension},
    {ObjectType::DimRadius, DecodeDimension},
    {ObjectType::DimDiameter, DecodeDimension},
    {ObjectType::Point, DecodePoint},
    {ObjectType::Face3d, DecodeFace3d},
    {ObjectType::Solid, DecodeSolid},
    {ObjectType::Trace, DecodeSolid},
    {ObjectType::Viewport, DecodeViewport},
    {ObjectType::Ellipse, DecodeEllipse},
    {ObjectType::Spline, DecodeSpline},
    {ObjectType::Ray, DecodeRay},
    {ObjectType::Xline, DecodeRay},
    {ObjectType::MText, DecodeMText},
    {ObjectType::LwPolyline, DecodeLwPolyline},
};

DecodeFn DecoderFor(ObjectType type) {
    for (const auto& d : kDecoders)
        if (d.type == type)
            return d.fn;
    return nullptr;
}

} // namespace

// Copies the common fields, reads the common handles, then lets the kind's decoder continue in
// both streams from where those reads stopped. Problems are reported through Error and not
// returned, so callers look at geometryValid. The record must come in fresh, because the flag is
// set on success but not reset on failure.
void DwgFile::DecodeEntity(Object& obj, EntityRecord& e) {
    e.type = obj.type;
    e.kind = KindName(obj.type);
    e.handle = obj.handle;
    e.entmode = obj.entmode;
    e.color = obj.color;
    e.linetypeScale = obj.ltscale;
    e.invisible = obj.invisibility & 1;
    e.noLinks = obj.noLinks;
    if (!ReadCommonEntityHandles(obj, e)) {
        Error("entity " + Hex(obj.handle) + " (" + e.kind + "): damaged handles");
        return;
    }
    // Release 13 to 2000 keep LWPOLYLINE as a class; it decodes as the fixed kind.
    DecodeFn decode = DecoderFor(obj.type);
    // Matched by name, since the object's own type number has no entry in the table.
    if (!decode && e.kind == TypeName(ObjectType::LwPolyline))
        decode = DecoderFor(ObjectType::LwPolyline);
    if (!decode)
        return; // common data only
    In in{obj, obj.data, m_version == Version::R2000};
    decode(in, e.geometry);
    // Besides running out of data, stopping at any other bit than the recorded size shows that the
    // layout was misread, even if the values look plausible. The geometry is dropped then, while
    // the common data stays.
    if (obj.data.Failed() || obj.data.Position() != obj.bitsize || obj.hs.Failed()) {
        Error("entity " + Hex(obj.handle) + " (" + e.kind + "): data not as expected");
        e.geometry = std::monostate{};
        return;
    }
    e.geometryValid = true;
}

// The handles have no labels, so their meaning follows from their order, and those not wanted must
// still be read to reach the next. An owner is stored only when entmode is 0; otherwise e.owner is
// left as it came.
bool DwgFile::ReadCommonEntityHandles(Object& obj, EntityRecord& e) {
    // The common handles come first in the handle stream.
    if (obj.entmode == 0)
        e.owner = obj.ReadHandle();
    for (uint32_t i = 0; i < obj.numReactors; ++i)
        obj.ReadHandle();
    obj.ReadHandle(); // extension dictionary
    // A lambda because the links come before the layer in R2000 but after the linetype in other
    // versions. Without stored links prev and next stay unset, and the chain walks step to the
    // next handle number.
    auto links = [&] {
        if (!obj.noLinks) {
            e.prev = obj.ReadHandle();
            e.next = obj.ReadHandle();
        }
    };
    if (m_version == Version::R2000) {
        links();
        e.layer = obj.ReadHandle();
        e.linetypeFlags = obj.ltFlags;
        if (obj.ltFlags == 3)
            e.linetype = obj.ReadHandle();
        if (obj.psFlags == 3)
            obj.ReadHandle();
    } else {
        // Bit positions are noted in this branch alone. RelinkedEntity cuts the record at them to
        // replace the layer and the links.
        obj.layerAt = obj.hs.Position();
        e.layer = obj.ReadHandle();
        obj.layerEnd = obj.hs.Position();
        if (!obj.isByLayerLt) {
            // Gives e.linetypeFlags the value that goes with an explicit linetype handle in the
            // R2000 branch, so users need not know the version.
            e.linetypeFlags = 3;
            e.linetype = obj.ReadHandle();
        }
        obj.linksAt = obj.hs.Position();
        links();
        obj.commonEnd = obj.hs.Position();
    }
    return !obj.hs.Failed();
}

// Collects what RelinkedEntity needs along with an unchanged copy of the object's bytes. If the
// object can't be opened, out is untouched; if its handles turn out damaged, out is already partly
// filled and must not be used.
bool DwgFile::ReadRaw(Handle h, RawObject& out) {
    Object obj;
    if (!OpenObject(h, obj))
        return false;
    out = RawObject{};
    out.version = m_version;
    out.type = obj.type;
    out.kind = KindName(obj.type);
    out.handle = h;
    out.entity = obj.entity;
    out.handlesAt = obj.bitsize;
    if (obj.entity) {
        EntityRecord e;
        if (!ReadCommonEntityHandles(obj, e))
            return false;
        out.owner = e.owner;
        out.noLinks = obj.noLinks;
        out.noLinksBit = obj.noLinksBit;
        out.layerAt = obj.layerAt;
        out.layerEnd = obj.layerEnd;
        out.linksAt = obj.linksAt;
        out.commonEnd = obj.commonEnd;
    } else {
        out.owner = obj.ReadObjectHandles();
        if (obj.hs.Failed())
            return false;
    }
    // The bytes between the object's size and its checksum (OpenObject checked the bounds).
    const size_t offset = MapOffset(h);
    // A second reader parses the size prefix at the object's offset. MS consumes whole 16-bit
    // words, so the position after it is on a byte boundary and the division is exact.
    BitReader sizeReader(m_bytes.data(), m_bytes.size(), offset * 8);
    const uint32_t size = sizeReader.MS();
    const size_t dataAt = sizeReader.Position() / 8;
    out.bytes.assign(m_bytes.begin() + static_cast<std::ptrdiff_t>(dataAt),
                     m_bytes.begin() + static_cast<std::ptrdiff_t>(dataAt + size));
    return true;
}

std::vector<Handle> DwgFile::ObjectHandles() const {
    std::vector<Handle> out;
    out.reserve(m_map.size());
    for (const auto& [h, offset] : m_map)
        out.push_back(h);
    return out;
}

// Binary search, so m_map must be sorted by handle. An unknown handle gives 0, which can't be told
// from an entry with offset 0; ReadRaw calls this only after OpenObject has succeeded.
size_t DwgFile::MapOffset(Handle h) const {
    const auto it = std::lower_bound(m_map.begin(), m_map.end(), h,
                                     [](const auto& e, Handle v) { return e.first < v; });
    return it != m_map.end() && it->first == h ? it->second : 0;
}

// Rebuilds the record by copying the stretches around the flag, the layer and the old links, so
// the noted positions must be in ascending order. They are noted only for versions other than
// R2000. Everything before the layer handle keeps its bit position, as the flag is replaced one
// for one; what follows may shift, and the result can differ in length from raw.bytes.
std::vector<uint8_t> RelinkedEntity(const RawObject& raw, Handle layer, Handle prev, Handle next) {
    const size_t end = raw.bytes.size() * 8;
    BitWriter w;
    w.AppendBits(raw.bytes.data(), 0, raw.noLinksBit);
    w.B(false); // the links are stored from now on
    w.AppendBits(raw.bytes.data(), raw.noLinksBit + 1, raw.layerAt);
    w.H(kHardPointer, layer);
    // Copied unchanged, so a linetype handle between the layer and the links is kept.
    w.AppendBits(raw.bytes.data(), raw.layerEnd, raw.linksAt);
    w.H(kSoftPointer, prev);
    w.H(kSoftPointer, next);
    w.AppendBits(raw.bytes.data(), raw.commonEnd, end);
    return w.Bytes();
}

// True means that the entity was opened, not that its geometry was understood; geometryValid tells
// that. The decode budget is charged before any other work, and out is untouched when false is
// returned.
bool DwgFile::ReadEntity(Handle h, EntityRecord& out) {
    if (!SpendDecode())
        return false;
    Object obj;
    if (!OpenObject(h, obj))
        return false;
    if (!obj.entity) {
        Error("object " + Hex(h) + " (" + KindName(obj.type) + ") is no entity");
        return false;
    }
    out = EntityRecord{};
    DecodeEntity(obj, out);
    // Rejected geometry is a monostate and matches neither case, so no children are sought through
    // handles that may be damaged.
    if (const auto* g = std::get_if<InsertGeom>(&out.geometry); g && g->hasAttribs)
        ReadChildren(out, g->firstAttrib, g->lastAttrib);
    else if (const auto* p = std::get_if<PolylineGeom>(&out.geometry))
        ReadChildren(out, p->firstVertex, p->lastVertex);
    return true;
}

// Children go through DecodeEntity and not ReadEntity, so a child's own children are not followed
// and the walk can't recurse. A null first handle is no error. Children read before a problem stay
// in the parent.
void DwgFile::ReadChildren(EntityRecord& parent, Handle first, Handle last) {
    if (!first)
        return;
    std::unordered_set<Handle> seen;
    Handle h = first;
    // Ends on a null handle, on one already visited, which would be a loop, or after more steps
    // than the file has objects. All three lead to the error below, because a sound chain returns
    // at its last handle.
    while (h && seen.insert(h).second && seen.size() <= m_map.size()) {
        EntityRecord child;
        Object obj;
        if (!SpendDecode())
            return;
        if (!OpenObject(h, obj) || !obj.entity) {
            Error("entity " + Hex(parent.handle) + ": sub-entity " + Hex(h) + " unreadable");
            return;
        }
        DecodeEntity(obj, child);
        // Without stored links the next entity has the next handle number, so 0x4F is followed by
        // 0x50. Taken before child is moved away.
        const Handle next = child.noLinks ? h + 1 : child.next;
        parent.children.push_back(std::move(child));
        if (h == last)
            return;
        h = next;
    }
    Error("entity " + Hex(parent.handle) + ": sub-entity chain broken");
}

// Returns the entities in chain order, with attributes and vertices nested in their parents
// through ReadEntity. A block without a first entity gives an empty list and no error. A broken
// chain is reported, and what was read up to there is still returned.
std::vector<EntityRecord> DwgFile::BlockEntities(const BlockHeaderRecord& block) {
    std::vector<EntityRecord> out;
    if (!block.firstEntity)
        return out;
    std::unordered_set<Handle> seen;
    Handle h = block.firstEntity;
    while (h && seen.insert(h).second && seen.size() <= m_map.size()) {
        EntityRecord e;
        // Also taken when the decode budget is used up, so the list may be cut short in an
        // undamaged file.
        if (!ReadEntity(h, e)) {
            Error("block " + block.name + ": entity " + Hex(h) + " unreadable");
            return out;
        }
        const Handle next = e.noLinks ? h + 1 : e.next;
        out.push_back(std::move(e));
        // Tested after the entity is stored, so the last one is included and its own next link is
        // not followed.
        if (h == block.lastEntity)
            return out;
        h = next;
    }
    Error("block " + block.name + ": entity chain broken");
    return out;
}

} // namespace dwg
