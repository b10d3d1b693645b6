// Entities: common data and handles, the geometry of the kinds the host draws, and the walk
// along a block's entity chain.
#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "platform/dwg/DwgFile.h"
#include "platform/dwg/DwgObject.h"

namespace dwg {

namespace {

std::string Hex(uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(v));
    return buf;
}

// Fields of TEXT, ATTRIB and ATTDEF that come before the attribute-only ones.
void ReadTextFields(BitReader& d, bool r2000, TextGeom& t) {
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

void ReadDimension(DwgFile::Object& obj, bool r2000, DimensionGeom& g) {
    BitReader& d = obj.data;
    g.extrusion = d.BD3();
    g.textMidpoint = d.RD2();
    g.elevation = d.BD();
    g.flags1 = d.RC();
    g.userText = d.T();
    g.textRotation = d.BD();
    g.horizontalDir = d.BD();
    g.insertionScale = d.BD3();
    g.insertionRotation = d.BD();
    if (r2000) {
        d.BS(); // attachment
        d.BS(); // line spacing style
        d.BD(); // line spacing factor
        d.BD(); // actual measurement
    }
    g.pt12 = d.RD2();
    switch (obj.type) {
    case 0x14: // ordinate
        g.pt10 = d.BD3();
        g.pt13 = d.BD3();
        g.pt14 = d.BD3();
        g.flags2 = d.RC();
        break;
    case 0x15: // linear
        g.pt13 = d.BD3();
        g.pt14 = d.BD3();
        g.pt10 = d.BD3();
        g.extLineRotation = d.BD();
        g.dimRotation = d.BD();
        break;
    case 0x16: // aligned
        g.pt13 = d.BD3();
        g.pt14 = d.BD3();
        g.pt10 = d.BD3();
        g.extLineRotation = d.BD();
        break;
    case 0x17: // angular, three points
        g.pt10 = d.BD3();
        g.pt13 = d.BD3();
        g.pt14 = d.BD3();
        g.pt15 = d.BD3();
        break;
    case 0x18: { // angular, two lines
        const Point2 p = d.RD2();
        g.pt16 = {p.x, p.y, g.elevation};
        g.pt13 = d.BD3();
        g.pt14 = d.BD3();
        g.pt15 = d.BD3();
        g.pt10 = d.BD3();
        break;
    }
    case 0x19: // radius
        g.pt10 = d.BD3();
        g.pt15 = d.BD3();
        g.leaderLength = d.BD();
        break;
    case 0x1A: // diameter
        g.pt15 = d.BD3();
        g.pt10 = d.BD3();
        g.leaderLength = d.BD();
        break;
    }
    g.dimstyle = obj.ReadHandle();
    g.block = obj.ReadHandle();
}

} // namespace

void DwgFile::DecodeEntity(Object& obj, EntityRecord& e) {
    const bool r2000 = m_version == Version::R2000;
    BitReader& d = obj.data;
    e.type = obj.type;
    e.kind = KindName(obj.type);
    e.handle = obj.handle;
    e.entmode = obj.entmode;
    e.color = obj.color;
    e.linetypeScale = obj.ltscale;
    e.invisible = obj.invisibility & 1;
    e.noLinks = obj.noLinks;

    // The common handles come first in the handle stream.
    if (obj.entmode == 0)
        e.owner = obj.ReadHandle();
    for (uint32_t i = 0; i < obj.numReactors; ++i)
        obj.ReadHandle();
    obj.ReadHandle(); // extension dictionary
    auto links = [&] {
        if (!obj.noLinks) {
            e.prev = obj.ReadHandle();
            e.next = obj.ReadHandle();
        }
    };
    if (r2000) {
        links();
        e.layer = obj.ReadHandle();
        e.linetypeFlags = obj.ltFlags;
        if (obj.ltFlags == 3)
            e.linetype = obj.ReadHandle();
        if (obj.psFlags == 3)
            obj.ReadHandle();
    } else {
        e.layer = obj.ReadHandle();
        if (!obj.isByLayerLt) {
            e.linetypeFlags = 3;
            e.linetype = obj.ReadHandle();
        }
        links();
    }
    if (obj.hs.Failed()) {
        Error("entity " + Hex(obj.handle) + " (" + e.kind + "): damaged handles");
        return;
    }

    bool known = true;
    switch (obj.type) {
    case 0x01:   // TEXT
    case 0x02:   // ATTRIB
    case 0x03: { // ATTDEF
        TextGeom t;
        ReadTextFields(d, r2000, t);
        if (obj.type != 0x01) {
            t.tag = d.T();
            t.fieldLength = d.BS();
            t.attFlags = d.RC();
            if (obj.type == 0x03)
                t.prompt = d.T();
        }
        t.style = obj.ReadHandle();
        e.geometry = std::move(t);
        break;
    }
    case 0x04: // BLOCK
        e.geometry = BlockGeom{d.T()};
        break;
    case 0x05: // ENDBLK
    case 0x06: // SEQEND
        break;
    case 0x07:   // INSERT
    case 0x08: { // MINSERT
        InsertGeom g;
        g.position = d.BD3();
        if (r2000) {
            switch (d.BB()) {
            case 3:
                g.scale = {1, 1, 1};
                break;
            case 1:
                g.scale.x = 1.0;
                g.scale.y = d.DD(1.0);
                g.scale.z = d.DD(1.0);
                break;
            case 2:
                g.scale.x = d.RD();
                g.scale.y = g.scale.z = g.scale.x;
                break;
            default:
                g.scale.x = d.RD();
                g.scale.y = d.DD(g.scale.x);
                g.scale.z = d.DD(g.scale.x);
                break;
            }
        } else {
            g.scale = d.BD3();
        }
        g.rotation = d.BD();
        g.extrusion = d.BD3();
        g.hasAttribs = d.B();
        if (obj.type == 0x08) {
            g.columns = d.BS();
            g.rows = d.BS();
            g.columnSpacing = d.BD();
            g.rowSpacing = d.BD();
        }
        g.blockHeader = obj.ReadHandle();
        if (g.hasAttribs) {
            g.firstAttrib = obj.ReadHandle();
            g.lastAttrib = obj.ReadHandle();
            g.seqend = obj.ReadHandle();
        }
        e.geometry = g;
        break;
    }
    case 0x0A: { // VERTEX_2D
        VertexGeom v;
        v.flags = d.RC();
        v.point = d.BD3();
        v.startWidth = d.BD();
        if (v.startWidth < 0) {
            v.startWidth = -v.startWidth;
            v.endWidth = v.startWidth;
        } else {
            v.endWidth = d.BD();
        }
        v.bulge = d.BD();
        v.tangentDir = d.BD();
        e.geometry = v;
        break;
    }
    case 0x0B:   // VERTEX_3D
    case 0x0C:   // VERTEX_MESH
    case 0x0D: { // VERTEX_PFACE
        VertexGeom v;
        v.flags = d.RC();
        v.point = d.BD3();
        e.geometry = v;
        break;
    }
    case 0x0E: { // VERTEX_PFACE_FACE
        VertexGeom v;
        v.flags = 128;
        for (auto& i : v.faceIndex)
            i = d.BS();
        e.geometry = v;
        break;
    }
    case 0x0F: { // POLYLINE_2D
        PolylineGeom p;
        p.flags = d.BS();
        p.curveType = d.BS();
        p.startWidth = d.BD();
        p.endWidth = d.BD();
        p.thickness = d.BT(r2000);
        p.elevation = d.BD();
        p.extrusion = d.BE(r2000);
        e.geometry = p;
        break;
    }
    case 0x10: { // POLYLINE_3D
        PolylineGeom p;
        const uint8_t spline = d.RC();
        const uint8_t closed = d.RC();
        p.flags = 8;
        if (spline & 3) {
            p.flags |= 4;
            p.curveType = (spline & 1) ? 5 : 6;
        }
        if (closed & 1)
            p.flags |= 1;
        e.geometry = p;
        break;
    }
    case 0x1D: { // POLYLINE_PFACE
        PolylineGeom p;
        p.flags = 64;
        p.numVertices = d.BS();
        p.numFaces = d.BS();
        e.geometry = p;
        break;
    }
    case 0x1E: { // POLYLINE_MESH
        PolylineGeom p;
        p.flags = d.BS();
        p.curveType = d.BS();
        p.mCount = d.BS();
        p.nCount = d.BS();
        p.mDensity = d.BS();
        p.nDensity = d.BS();
        e.geometry = p;
        break;
    }
    case 0x11:   // ARC
    case 0x12: { // CIRCLE
        CircleGeom c;
        c.center = d.BD3();
        c.radius = d.BD();
        c.thickness = d.BT(r2000);
        c.extrusion = d.BE(r2000);
        if (obj.type == 0x11) {
            c.startAngle = d.BD();
            c.endAngle = d.BD();
        }
        e.geometry = c;
        break;
    }
    case 0x13: { // LINE
        LineGeom l;
        if (r2000) {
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
        l.thickness = d.BT(r2000);
        l.extrusion = d.BE(r2000);
        e.geometry = l;
        break;
    }
    case 0x14:
    case 0x15:
    case 0x16:
    case 0x17:
    case 0x18:
    case 0x19:
    case 0x1A: {
        DimensionGeom g;
        ReadDimension(obj, r2000, g);
        e.geometry = g;
        break;
    }
    case 0x1B: { // POINT
        PointGeom p;
        p.position = d.BD3();
        p.thickness = d.BT(r2000);
        p.extrusion = d.BE(r2000);
        p.xAxisAngle = d.BD();
        e.geometry = p;
        break;
    }
    case 0x1C: { // 3DFACE
        FaceGeom f;
        if (r2000) {
            const bool noFlags = d.B();
            const bool zIsZero = d.B();
            f.corners[0].x = d.RD();
            f.corners[0].y = d.RD();
            if (!zIsZero)
                f.corners[0].z = d.RD();
            for (int i = 1; i < 4; ++i)
                f.corners[i] = d.DD3(f.corners[i - 1]);
            if (!noFlags)
                f.invisibleEdges = d.BS();
        } else {
            for (auto& c : f.corners)
                c = d.BD3();
            f.invisibleEdges = d.BS();
        }
        e.geometry = f;
        break;
    }
    case 0x1F:   // SOLID
    case 0x20: { // TRACE
        FaceGeom f;
        f.thickness = d.BT(r2000);
        const double elevation = d.BD();
        for (auto& c : f.corners) {
            const Point2 p = d.RD2();
            c = {p.x, p.y, elevation};
        }
        f.extrusion = d.BE(r2000);
        e.geometry = f;
        break;
    }
    case 0x22: { // VIEWPORT
        ViewportGeom v;
        v.center = d.BD3();
        v.width = d.BD();
        v.height = d.BD();
        e.geometry = v;
        // The rest (R2000 view data) is not needed; the handle stream is reached by size.
        d.Seek(obj.bitsize);
        break;
    }
    case 0x23: { // ELLIPSE
        EllipseGeom g;
        g.center = d.BD3();
        g.majorAxis = d.BD3();
        g.extrusion = d.BD3();
        g.axisRatio = d.BD();
        g.startParam = d.BD();
        g.endParam = d.BD();
        e.geometry = g;
        break;
    }
    case 0x24: { // SPLINE
        SplineGeom s;
        s.scenario = d.BL();
        s.degree = d.BL();
        uint32_t knots = 0, ctrl = 0, fit = 0;
        if (s.scenario == 2) {
            s.fitTolerance = d.BD();
            s.startTangent = d.BD3();
            s.endTangent = d.BD3();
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
            d.Fail();
        }
        for (uint32_t i = 0; i < knots && !d.Failed(); ++i)
            s.knots.push_back(d.BD());
        for (uint32_t i = 0; i < ctrl && !d.Failed(); ++i) {
            s.controlPoints.push_back(d.BD3());
            if (s.weighted)
                s.weights.push_back(d.BD());
        }
        for (uint32_t i = 0; i < fit && !d.Failed(); ++i)
            s.fitPoints.push_back(d.BD3());
        e.geometry = std::move(s);
        break;
    }
    case 0x28:   // RAY
    case 0x29: { // XLINE
        RayGeom r;
        r.point = d.BD3();
        r.direction = d.BD3();
        e.geometry = r;
        break;
    }
    case 0x2C: { // MTEXT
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
        if (r2000) {
            m.lineSpacingStyle = d.BS();
            m.lineSpacingFactor = d.BD();
            d.B();
        }
        m.style = obj.ReadHandle();
        e.geometry = std::move(m);
        break;
    }
    default:
        known = false;
        break;
    }
    if (auto* p = std::get_if<PolylineGeom>(&e.geometry)) {
        p->firstVertex = obj.ReadHandle();
        p->lastVertex = obj.ReadHandle();
        p->seqend = obj.ReadHandle();
    }
    if (!known && e.kind == "LWPOLYLINE") {
        known = true;
        LwPolylineGeom p;
        p.flags = d.BS();
        if (p.flags & 4)
            p.constWidth = d.BD();
        if (p.flags & 8)
            p.elevation = d.BD();
        if (p.flags & 2)
            p.thickness = d.BD();
        if (p.flags & 1)
            p.extrusion = d.BD3();
        const uint32_t points = d.Count(d.BL(), 2);
        const uint32_t bulges = (p.flags & 16) ? d.Count(d.BL(), 2) : 0;
        const uint32_t widths = (p.flags & 32) ? d.Count(d.BL(), 4) : 0;
        for (uint32_t i = 0; i < points && !d.Failed(); ++i) {
            if (r2000 && i > 0)
                p.points.push_back(d.DD2(p.points.back()));
            else
                p.points.push_back(d.RD2());
        }
        for (uint32_t i = 0; i < bulges && !d.Failed(); ++i)
            p.bulges.push_back(d.BD());
        for (uint32_t i = 0; i < widths && !d.Failed(); ++i)
            p.widths.push_back(d.BD2());
        e.geometry = std::move(p);
    }
    if (!known)
        return; // common data only
    if (d.Failed() || d.Position() != obj.bitsize || obj.hs.Failed()) {
        Error("entity " + Hex(obj.handle) + " (" + e.kind + "): data not as expected");
        e.geometry = std::monostate{};
        return;
    }
    e.geometryValid = true;
}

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
    if (const auto* g = std::get_if<InsertGeom>(&out.geometry); g && g->hasAttribs)
        ReadChildren(out, g->firstAttrib, g->lastAttrib);
    else if (const auto* p = std::get_if<PolylineGeom>(&out.geometry))
        ReadChildren(out, p->firstVertex, p->lastVertex);
    return true;
}

void DwgFile::ReadChildren(EntityRecord& parent, Handle first, Handle last) {
    if (!first)
        return;
    std::unordered_set<Handle> seen;
    Handle h = first;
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
        const Handle next = child.noLinks ? h + 1 : child.next;
        parent.children.push_back(std::move(child));
        if (h == last)
            return;
        h = next;
    }
    Error("entity " + Hex(parent.handle) + ": sub-entity chain broken");
}

std::vector<EntityRecord> DwgFile::BlockEntities(const BlockHeaderRecord& block) {
    std::vector<EntityRecord> out;
    if (!block.firstEntity)
        return out;
    std::unordered_set<Handle> seen;
    Handle h = block.firstEntity;
    while (h && seen.insert(h).second && seen.size() <= m_map.size()) {
        EntityRecord e;
        if (!ReadEntity(h, e)) {
            Error("block " + block.name + ": entity " + Hex(h) + " unreadable");
            return out;
        }
        const Handle next = e.noLinks ? h + 1 : e.next;
        out.push_back(std::move(e));
        if (h == block.lastEntity)
            return out;
        h = next;
    }
    Error("block " + block.name + ": entity chain broken");
    return out;
}

} // namespace dwg
