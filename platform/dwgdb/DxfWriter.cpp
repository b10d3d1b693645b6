// DXF export: tagged text, one group code and one value a line each.
#include "platform/dwgdb/DxfWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "platform/cad/dbents.h"
#include "platform/cad/dbmain.h"
#include "platform/cad/dbsymtb.h"
#include "platform/dwgdb/DwgWriter.h"

namespace dwg {

namespace {

constexpr double kDeg = 180.0 / 3.14159265358979323846;

class Dxf {
public:
    Dxf(AcDbDatabase& db, const DxfWriteOptions& o) : m_db(db), m_prec(o.precision) {}
    std::string Write();

private:
    void G(int code, const std::string& v) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%3d\n", code);
        m_out += buf;
        // A line end inside a value would split the pair.
        for (char c : v)
            m_out += (c == '\n' || c == '\r') ? ' ' : c;
        m_out += '\n';
    }
    void G(int code, int v) { G(code, std::to_string(v)); }
    void R(int code, double v) {
        if (!std::isfinite(v))
            v = 0;
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.*g", m_prec, v);
        G(code, buf);
    }
    void Pt(int code, const AcGePoint3d& p) {
        R(code, p.x);
        R(code + 10, p.y);
        R(code + 20, p.z);
    }
    void Pt(int code, const AcGeVector3d& v) { Pt(code, AcGePoint3d(v.x, v.y, v.z)); }
    void Pt2(int code, double x, double y) {
        R(code, x);
        R(code + 10, y);
    }
    void Normal(const AcGeVector3d& n) {
        if (!(n == AcGeVector3d::kZAxis))
            Pt(210, n);
    }
    void H(int code, uint64_t h) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(h));
        G(code, buf);
    }
    uint64_t HandleOf(AcDbObjectId id) const { return id.isNull() ? 0 : id.handle().value(); }
    template <class T> T* Get(AcDbObjectId id) const {
        return id.isNull() ? nullptr : dynamic_cast<T*>(m_db.objectOf(id));
    }
    std::string NameOf(AcDbObjectId id) const {
        auto* r = Get<AcDbSymbolTableRecord>(id);
        return r ? r->name() : std::string();
    }
    AcGePoint3d ToOcs(const AcGeVector3d& n, const AcGePoint3d& p) const {
        AcGePoint3d q = p;
        q.transformBy(AcGeMatrix3d::planeToWorld(n).inverse());
        return q;
    }

    void Header();
    void Tables();
    void Table(AcDbTableKind kind, const char* name, const char* subclass,
               const std::function<void(AcDbSymbolTableRecord&)>& body);
    void Blocks();
    void Entities(AcDbBlockTableRecord& block, bool paper);
    void Entity(AcDbEntity& e, uint64_t owner, bool paper);
    void Common(const char* kind, const AcDbEntity& e, uint64_t handle, uint64_t owner, bool paper);
    void TextBody(const AcDbText& t);
    void Objects();

    AcDbDatabase& m_db;
    int m_prec;
    std::string m_out;
    uint64_t m_next = 1;
    uint64_t m_dict = 0, m_groupDict = 0;
};

void Dxf::Header() {
    G(0, "SECTION");
    G(2, "HEADER");
    G(9, "$ACADVER");
    G(1, "AC1014");
    G(9, "$HANDSEED");
    H(5, m_next);
    G(9, "$INSBASE");
    Pt(10, m_db.insbase());
    for (const char* name : {"EXTMIN", "EXTMAX"}) {
        const AcDbHeaderValue* v = m_db.headerVar(name);
        if (const auto* p = v ? std::get_if<AcGePoint3d>(v) : nullptr) {
            G(9, std::string("$") + name);
            Pt(10, *p);
        }
    }
    for (const char* name : {"LIMMIN", "LIMMAX"}) {
        const AcDbHeaderValue* v = m_db.headerVar(name);
        if (const auto* p = v ? std::get_if<AcGePoint2d>(v) : nullptr) {
            G(9, std::string("$") + name);
            Pt2(10, p->x, p->y);
        }
    }
    G(9, "$TILEMODE");
    G(70, m_db.tilemode() ? 1 : 0);
    G(9, "$LTSCALE");
    R(40, m_db.headerReal("LTSCALE", 1.0));
    G(9, "$TEXTSIZE");
    R(40, m_db.headerReal("TEXTSIZE", 0.2));
    G(9, "$DIMSCALE");
    R(40, m_db.headerReal("DIMSCALE", 1.0));
    const std::string clayer = NameOf(m_db.clayer());
    G(9, "$CLAYER");
    G(8, clayer.empty() ? "0" : clayer);
    G(9, "$CECOLOR");
    G(62, m_db.cecolor().colorIndex());
    for (const auto& [name, date] :
         {std::pair{"$TDCREATE", m_db.tdcreate()}, std::pair{"$TDUPDATE", m_db.tdupdate()}}) {
        if (date.isZero())
            continue;
        G(9, name);
        R(40, date.julianDay() + date.msecPastMidnight() / 86400000.0);
    }
    G(9, "$MEASUREMENT");
    G(70, m_db.headerInt("MEASUREMENT", 0));
    G(0, "ENDSEC");
}

void Dxf::Table(AcDbTableKind kind, const char* name, const char* subclass,
                const std::function<void(AcDbSymbolTableRecord&)>& body) {
    auto* table = Get<AcDbSymbolTable>(m_db.tableId(kind));
    std::vector<AcDbSymbolTableRecord*> recs;
    if (table)
        for (AcDbObjectId id : table->recordIds())
            if (auto* r = Get<AcDbSymbolTableRecord>(id); r && !r->isErased())
                recs.push_back(r);
    const uint64_t th = table ? HandleOf(table->objectId()) : m_next++;
    G(0, "TABLE");
    G(2, name);
    H(5, th);
    H(330, 0);
    G(100, "AcDbSymbolTable");
    G(70, static_cast<int>(recs.size()));
    for (auto* r : recs) {
        G(0, name);
        H(kind == AcDbTableKind::kDimStyle ? 105 : 5, HandleOf(r->objectId()));
        H(330, th);
        G(100, "AcDbSymbolTableRecord");
        G(100, subclass);
        G(2, r->name());
        G(70, r->flags() & ~(kind == AcDbTableKind::kBlock ? 0xFF : 0));
        if (body)
            body(*r);
    }
    G(0, "ENDTAB");
}

void Dxf::Tables() {
    G(0, "SECTION");
    G(2, "TABLES");
    Table(AcDbTableKind::kViewport, "VPORT", "AcDbViewportTableRecord",
          [&](AcDbSymbolTableRecord& r) {
              auto& v = static_cast<AcDbViewportTableRecord&>(r);
              Pt2(10, v.lowerLeftCorner().x, v.lowerLeftCorner().y);
              Pt2(11, v.upperRightCorner().x, v.upperRightCorner().y);
              Pt2(12, v.centerPoint().x, v.centerPoint().y);
              Pt2(13, v.snapBase.x, v.snapBase.y);
              Pt2(14, v.snapIncrements.x, v.snapIncrements.y);
              Pt2(15, v.gridIncrements.x, v.gridIncrements.y);
              Pt(16, v.viewDirection());
              Pt(17, v.target());
              R(40, v.height());
              R(41, v.height() != 0 ? v.width() / v.height() : 1.0);
              R(42, v.lensLength());
              R(43, v.frontClipDistance());
              R(44, v.backClipDistance());
              R(50, v.snapAngle * kDeg);
              R(51, v.viewTwist() * kDeg);
              G(71, v.viewMode());
              G(72, v.circleSides);
              G(73, v.fastZoomsEnabled ? 1 : 0);
              G(74, v.ucsIconMode);
              G(75, v.snapEnabled ? 1 : 0);
              G(76, v.gridEnabled ? 1 : 0);
              G(77, v.isometricSnapEnabled ? 1 : 0);
              G(78, v.snapPair);
          });
    Table(AcDbTableKind::kLinetype, "LTYPE", "AcDbLinetypeTableRecord",
          [&](AcDbSymbolTableRecord& r) {
              auto& lt = static_cast<AcDbLinetypeTableRecord&>(r);
              G(3, lt.comments());
              G(72, 65);
              G(73, lt.numDashes());
              R(40, lt.patternLength());
              for (const auto& d : lt.dashes()) {
                  R(49, d.length);
                  G(74, 0);
              }
          });
    Table(AcDbTableKind::kLayer, "LAYER", "AcDbLayerTableRecord", [&](AcDbSymbolTableRecord& r) {
        auto& l = static_cast<AcDbLayerTableRecord&>(r);
        const int c = l.color().colorIndex();
        G(62, l.isOff() ? -c : c);
        const std::string lt = NameOf(l.linetypeObjectId());
        G(6, lt.empty() ? "CONTINUOUS" : lt);
    });
    Table(AcDbTableKind::kTextStyle, "STYLE", "AcDbTextStyleTableRecord",
          [&](AcDbSymbolTableRecord& r) {
              auto& s = static_cast<AcDbTextStyleTableRecord&>(r);
              R(40, s.textSize);
              R(41, s.xScale);
              R(50, s.obliquingAngle * kDeg);
              G(71, s.flagBits);
              R(42, s.priorSize);
              G(3, s.fileName);
              G(4, s.bigFontFileName);
          });
    Table(AcDbTableKind::kView, "VIEW", "AcDbViewTableRecord", {});
    Table(AcDbTableKind::kUCS, "UCS", "AcDbUCSTableRecord", {});
    Table(AcDbTableKind::kRegApp, "APPID", "AcDbRegAppTableRecord", {});
    Table(AcDbTableKind::kDimStyle, "DIMSTYLE", "AcDbDimStyleTableRecord", {});
    Table(AcDbTableKind::kBlock, "BLOCK_RECORD", "AcDbBlockTableRecord", {});
    G(0, "ENDSEC");
}

void Dxf::Common(const char* kind, const AcDbEntity& e, uint64_t handle, uint64_t owner,
                 bool paper) {
    G(0, kind);
    H(5, handle);
    H(330, owner);
    G(100, "AcDbEntity");
    if (paper)
        G(67, 1);
    const std::string layer = NameOf(e.layerId());
    G(8, layer.empty() ? "0" : layer);
    const std::string lt = NameOf(e.linetypeId());
    if (!lt.empty() && lt != "BYLAYER")
        G(6, lt);
    if (e.colorIndex() != 256)
        G(62, e.colorIndex());
    if (e.linetypeScale() != 1.0)
        R(48, e.linetypeScale());
    if (!e.isVisible())
        G(60, 1);
}

void Dxf::TextBody(const AcDbText& t) {
    G(100, "AcDbText");
    if (t.thickness() != 0)
        R(39, t.thickness());
    Pt(10, ToOcs(t.normal(), t.position()));
    R(40, t.height());
    G(1, t.textString());
    if (t.rotation() != 0)
        R(50, t.rotation() * kDeg);
    if (t.widthFactor() != 1)
        R(41, t.widthFactor());
    if (t.oblique() != 0)
        R(51, t.oblique() * kDeg);
    const std::string style = NameOf(t.textStyle());
    G(7, style.empty() ? "STANDARD" : style);
    if (t.generationFlags())
        G(71, t.generationFlags());
    if (t.horizontalMode())
        G(72, t.horizontalMode());
    if (t.horizontalMode() || t.verticalMode())
        Pt(11, ToOcs(t.normal(), t.alignmentPoint()));
    Normal(t.normal());
}

void Dxf::Entity(AcDbEntity& e, uint64_t owner, bool paper) {
    const uint64_t h = HandleOf(e.objectId());
    auto seqend = [&](AcDbComplexEntity& c) {
        auto* end = Get<AcDbEntity>(c.sequenceEndId());
        Common("SEQEND", end ? *end : e, end ? HandleOf(end->objectId()) : m_next++, h, paper);
    };
    if (auto* l = dynamic_cast<AcDbLine*>(&e)) {
        Common("LINE", e, h, owner, paper);
        G(100, "AcDbLine");
        if (l->thickness() != 0)
            R(39, l->thickness());
        Pt(10, l->startPoint());
        Pt(11, l->endPoint());
        Normal(l->normal());
    } else if (auto* a = dynamic_cast<AcDbArc*>(&e)) {
        Common("ARC", e, h, owner, paper);
        G(100, "AcDbCircle");
        if (a->thickness() != 0)
            R(39, a->thickness());
        Pt(10, ToOcs(a->normal(), a->center()));
        R(40, a->radius());
        Normal(a->normal());
        G(100, "AcDbArc");
        R(50, a->startAngle() * kDeg);
        R(51, a->endAngle() * kDeg);
    } else if (auto* c = dynamic_cast<AcDbCircle*>(&e)) {
        Common("CIRCLE", e, h, owner, paper);
        G(100, "AcDbCircle");
        if (c->thickness() != 0)
            R(39, c->thickness());
        Pt(10, ToOcs(c->normal(), c->center()));
        R(40, c->radius());
        Normal(c->normal());
    } else if (auto* p = dynamic_cast<AcDbPoint*>(&e)) {
        Common("POINT", e, h, owner, paper);
        G(100, "AcDbPoint");
        Pt(10, p->position());
        if (p->thickness() != 0)
            R(39, p->thickness());
        Normal(p->normal());
        if (p->ecsRotation() != 0)
            R(50, p->ecsRotation() * kDeg);
    } else if (auto* ad = dynamic_cast<AcDbAttributeDefinition*>(&e)) {
        Common("ATTDEF", e, h, owner, paper);
        TextBody(*ad);
        G(100, "AcDbAttributeDefinition");
        G(3, ad->prompt());
        G(2, ad->tag());
        G(70, ad->attFlags());
        if (ad->verticalMode())
            G(74, ad->verticalMode());
    } else if (auto* at = dynamic_cast<AcDbAttribute*>(&e)) {
        Common("ATTRIB", e, h, owner, paper);
        TextBody(*at);
        G(100, "AcDbAttribute");
        G(2, at->tag());
        G(70, at->attFlags());
        if (at->verticalMode())
            G(74, at->verticalMode());
    } else if (auto* t = dynamic_cast<AcDbText*>(&e)) {
        Common("TEXT", e, h, owner, paper);
        TextBody(*t);
        G(100, "AcDbText");
        if (t->verticalMode())
            G(73, t->verticalMode());
    } else if (auto* m = dynamic_cast<AcDbMText*>(&e)) {
        Common("MTEXT", e, h, owner, paper);
        G(100, "AcDbMText");
        Pt(10, m->location());
        R(40, m->textHeight());
        R(41, m->width());
        G(71, m->attachment());
        G(72, m->flowDirection());
        // Long contents go in chunks of 250 bytes, the last one under code 1.
        std::string s = m->contents();
        while (s.size() > 250) {
            G(3, s.substr(0, 250));
            s.erase(0, 250);
        }
        G(1, s);
        const std::string style = NameOf(m->textStyle());
        G(7, style.empty() ? "STANDARD" : style);
        Normal(m->normal());
        Pt(11, m->direction());
    } else if (auto* br = dynamic_cast<AcDbBlockReference*>(&e)) {
        auto* mi = dynamic_cast<AcDbMInsertBlock*>(br);
        std::vector<AcDbEntity*> atts;
        for (AcDbObjectId id : br->attributeIds())
            if (auto* s = Get<AcDbEntity>(id); s && !s->isErased())
                atts.push_back(s);
        Common("INSERT", e, h, owner, paper);
        G(100, "AcDbBlockReference");
        if (!atts.empty())
            G(66, 1);
        G(2, NameOf(br->blockTableRecord()));
        Pt(10, ToOcs(br->normal(), br->position()));
        const AcGeScale3d s = br->scaleFactors();
        if (s.sx != 1)
            R(41, s.sx);
        if (s.sy != 1)
            R(42, s.sy);
        if (s.sz != 1)
            R(43, s.sz);
        if (br->rotation() != 0)
            R(50, br->rotation() * kDeg);
        if (mi) {
            G(70, mi->columns());
            G(71, mi->rows());
            R(44, mi->columnSpacing());
            R(45, mi->rowSpacing());
        }
        Normal(br->normal());
        for (auto* a2 : atts)
            Entity(*a2, h, paper);
        if (!atts.empty())
            seqend(*br);
    } else if (auto* cx = dynamic_cast<AcDbComplexEntity*>(&e);
               cx && (dynamic_cast<AcDb2dPolyline*>(&e) || dynamic_cast<AcDb3dPolyline*>(&e) ||
                      dynamic_cast<AcDbPolyFaceMesh*>(&e) || dynamic_cast<AcDbPolygonMesh*>(&e))) {
        Common("POLYLINE", e, h, owner, paper);
        int flags = 0;
        const char* subclass = "AcDb2dPolyline";
        const char* vertexClass = "AcDb2dVertex";
        if (auto* p2 = dynamic_cast<AcDb2dPolyline*>(&e)) {
            G(100, subclass);
            G(66, 1);
            Pt(10, AcGePoint3d(0, 0, p2->elevation()));
            if (p2->thickness() != 0)
                R(39, p2->thickness());
            flags = (p2->isClosed() ? 1 : 0) | (p2->polyType() == 1 ? 2 : 0) |
                    (p2->polyType() >= 2 ? 4 : 0);
            G(70, flags);
            if (p2->defaultStartWidth() != 0)
                R(40, p2->defaultStartWidth());
            if (p2->defaultEndWidth() != 0)
                R(41, p2->defaultEndWidth());
            if (p2->polyType() >= 2)
                G(75, p2->polyType() == 2 ? 5 : 6);
            Normal(p2->normal());
        } else if (auto* p3 = dynamic_cast<AcDb3dPolyline*>(&e)) {
            G(100, "AcDb3dPolyline");
            vertexClass = "AcDb3dPolylineVertex";
            G(66, 1);
            Pt(10, AcGePoint3d());
            G(70, 8 | (p3->isClosed() ? 1 : 0) | (p3->polyType() ? 4 : 0));
            if (p3->polyType())
                G(75, p3->polyType() == 1 ? 5 : 6);
        } else if (auto* pf = dynamic_cast<AcDbPolyFaceMesh*>(&e)) {
            G(100, "AcDbPolyFaceMesh");
            vertexClass = "AcDbPolyFaceMeshVertex";
            G(66, 1);
            Pt(10, AcGePoint3d());
            G(70, 64);
            G(71, pf->numVertices());
            G(72, pf->numFaces());
        } else if (auto* pm = dynamic_cast<AcDbPolygonMesh*>(&e)) {
            G(100, "AcDbPolygonMesh");
            vertexClass = "AcDbPolygonMeshVertex";
            G(66, 1);
            Pt(10, AcGePoint3d());
            G(70, 16 | (pm->meshFlags() & ~16));
            G(71, pm->mSize());
            G(72, pm->nSize());
        }
        for (AcDbObjectId id : cx->subEntityIds()) {
            auto* v = Get<AcDbEntity>(id);
            if (!v || v->isErased())
                continue;
            Common("VERTEX", *v, HandleOf(id), h, paper);
            G(100, "AcDbVertex");
            if (auto* v2 = dynamic_cast<AcDb2dVertex*>(v)) {
                G(100, vertexClass);
                Pt(10, v2->position());
                if (v2->startWidth() != 0)
                    R(40, v2->startWidth());
                if (v2->endWidth() != 0)
                    R(41, v2->endWidth());
                if (v2->bulge() != 0)
                    R(42, v2->bulge());
                if (v2->tangent() != 0)
                    R(50, v2->tangent() * kDeg);
                G(70, v2->vertexFlags());
            } else if (auto* v3 = dynamic_cast<AcDb3dPolylineVertex*>(v)) {
                G(100, vertexClass);
                Pt(10, v3->position());
                G(70, 32 | v3->vertexFlags());
            } else if (auto* vm = dynamic_cast<AcDbPolygonMeshVertex*>(v)) {
                G(100, vertexClass);
                Pt(10, vm->position());
                G(70, 64);
            } else if (auto* vf = dynamic_cast<AcDbPolyFaceMeshVertex*>(v)) {
                G(100, vertexClass);
                Pt(10, vf->position());
                G(70, 192);
            } else if (auto* fr = dynamic_cast<AcDbFaceRecord*>(v)) {
                G(100, "AcDbFaceRecord");
                Pt(10, AcGePoint3d());
                G(70, 128);
                const auto idx = fr->vertexIndices();
                for (int i = 0; i < 4; ++i)
                    if (idx[i] != 0)
                        G(71 + i, idx[i]);
            }
        }
        seqend(*cx);
    } else if (auto* lw = dynamic_cast<AcDbPolyline*>(&e)) {
        Common("LWPOLYLINE", e, h, owner, paper);
        G(100, "AcDbPolyline");
        G(90, static_cast<int>(lw->numVerts()));
        G(70, lw->isClosed() ? 1 : 0);
        if (lw->constantWidth() != 0)
            R(43, lw->constantWidth());
        if (lw->elevation() != 0)
            R(38, lw->elevation());
        if (lw->thickness() != 0)
            R(39, lw->thickness());
        for (const auto& v : lw->vertices()) {
            Pt2(10, v.point.x, v.point.y);
            if (v.startWidth != lw->constantWidth() || v.endWidth != lw->constantWidth()) {
                R(40, v.startWidth);
                R(41, v.endWidth);
            }
            if (v.bulge != 0)
                R(42, v.bulge);
        }
        Normal(lw->normal());
    } else if (dynamic_cast<AcDbSolid*>(&e) || dynamic_cast<AcDbTrace*>(&e)) {
        auto* so = dynamic_cast<AcDbSolid*>(&e);
        auto* tr = dynamic_cast<AcDbTrace*>(&e);
        Common(so ? "SOLID" : "TRACE", e, h, owner, paper);
        G(100, "AcDbTrace");
        const AcGeVector3d n = so ? so->normal() : tr->normal();
        for (int i = 0; i < 4; ++i) {
            AcGePoint3d q;
            if (so)
                so->getPointAt(i, q);
            else
                tr->getPointAt(i, q);
            Pt(10 + i, ToOcs(n, q));
        }
        const double th = so ? so->thickness() : tr->thickness();
        if (th != 0)
            R(39, th);
        Normal(n);
    } else if (auto* f = dynamic_cast<AcDbFace*>(&e)) {
        Common("3DFACE", e, h, owner, paper);
        G(100, "AcDbFace");
        for (int i = 0; i < 4; ++i) {
            AcGePoint3d q;
            f->getVertexAt(i, q);
            Pt(10 + i, q);
        }
        if (f->invisibleEdges())
            G(70, f->invisibleEdges());
    } else if (auto* el = dynamic_cast<AcDbEllipse*>(&e)) {
        Common("ELLIPSE", e, h, owner, paper);
        G(100, "AcDbEllipse");
        Pt(10, el->center());
        Pt(11, el->majorAxis());
        Normal(el->normal());
        R(40, el->radiusRatio());
        R(41, el->startAngle());
        R(42, el->endAngle());
    } else if (auto* sp = dynamic_cast<AcDbSpline*>(&e)) {
        Common("SPLINE", e, h, owner, paper);
        G(100, "AcDbSpline");
        G(70, sp->splineFlags() | 8);
        G(71, sp->degree());
        G(72, static_cast<int>(sp->knots().size()));
        G(73, static_cast<int>(sp->controlPoints().size()));
        G(74, static_cast<int>(sp->fitPoints().size()));
        R(42, sp->knotTolerance());
        R(43, sp->controlPointTolerance());
        R(44, sp->fitTolerance());
        for (double k : sp->knots())
            R(40, k);
        const bool weighted = sp->weights().size() == sp->controlPoints().size();
        for (size_t i = 0; i < sp->controlPoints().size(); ++i) {
            Pt(10, sp->controlPoints()[i]);
            if (weighted && !sp->weights().empty())
                R(41, sp->weights()[i]);
        }
        for (const auto& q : sp->fitPoints())
            Pt(11, q);
    } else if (auto* ray = dynamic_cast<AcDbRay*>(&e)) {
        Common("RAY", e, h, owner, paper);
        G(100, "AcDbRay");
        Pt(10, ray->basePoint());
        Pt(11, ray->unitDir());
    } else if (auto* xl = dynamic_cast<AcDbXline*>(&e)) {
        Common("XLINE", e, h, owner, paper);
        G(100, "AcDbXline");
        Pt(10, xl->basePoint());
        Pt(11, xl->unitDir());
    } else if (auto* dim = dynamic_cast<AcDbDimension*>(&e)) {
        int type = 0;
        AcGePoint3d def;
        if (auto* o = dynamic_cast<AcDbOrdinateDimension*>(dim)) {
            type = 6 | (o->isUsingXAxis() ? 64 : 0);
            def = o->origin();
        } else if (auto* r = dynamic_cast<AcDbRotatedDimension*>(dim)) {
            def = r->dimLinePoint();
        } else if (auto* al = dynamic_cast<AcDbAlignedDimension*>(dim)) {
            type = 1;
            def = al->dimLinePoint();
        } else if (auto* a2 = dynamic_cast<AcDb2LineAngularDimension*>(dim)) {
            type = 2;
            def = a2->xLine2End();
        } else if (auto* a3 = dynamic_cast<AcDb3PointAngularDimension*>(dim)) {
            type = 5;
            def = a3->arcPoint();
        } else if (auto* rd = dynamic_cast<AcDbRadialDimension*>(dim)) {
            type = 4;
            def = rd->center();
        } else if (auto* dd = dynamic_cast<AcDbDiametricDimension*>(dim)) {
            type = 3;
            def = dd->farChordPoint();
        }
        Common("DIMENSION", e, h, owner, paper);
        G(100, "AcDbDimension");
        G(2, NameOf(dim->dimBlockId()));
        Pt(10, def);
        Pt(11, ToOcs(dim->normal(), dim->textPosition()));
        G(70, type);
        G(1, dim->dimensionText());
        if (dim->textRotation() != 0)
            R(53, dim->textRotation() * kDeg);
        const std::string style = NameOf(dim->dimensionStyle());
        G(3, style.empty() ? "STANDARD" : style);
        Normal(dim->normal());
        if (auto* o = dynamic_cast<AcDbOrdinateDimension*>(dim)) {
            G(100, "AcDbOrdinateDimension");
            Pt(13, o->definingPoint());
            Pt(14, o->leaderEndPoint());
        } else if (auto* r = dynamic_cast<AcDbRotatedDimension*>(dim)) {
            G(100, "AcDbAlignedDimension");
            Pt(13, r->xLine1Point());
            Pt(14, r->xLine2Point());
            R(50, r->rotation() * kDeg);
            if (r->oblique() != 0)
                R(52, r->oblique() * kDeg);
            G(100, "AcDbRotatedDimension");
        } else if (auto* al = dynamic_cast<AcDbAlignedDimension*>(dim)) {
            G(100, "AcDbAlignedDimension");
            Pt(13, al->xLine1Point());
            Pt(14, al->xLine2Point());
            if (al->oblique() != 0)
                R(52, al->oblique() * kDeg);
        } else if (auto* a2 = dynamic_cast<AcDb2LineAngularDimension*>(dim)) {
            G(100, "AcDb2LineAngularDimension");
            Pt(13, a2->xLine1Start());
            Pt(14, a2->xLine1End());
            Pt(15, a2->xLine2Start());
            Pt(16, ToOcs(dim->normal(), a2->arcPoint()));
        } else if (auto* a3 = dynamic_cast<AcDb3PointAngularDimension*>(dim)) {
            G(100, "AcDb3PointAngularDimension");
            Pt(13, a3->xLine1Point());
            Pt(14, a3->xLine2Point());
            Pt(15, a3->centerPoint());
        } else if (auto* rd = dynamic_cast<AcDbRadialDimension*>(dim)) {
            G(100, "AcDbRadialDimension");
            Pt(15, rd->chordPoint());
            R(40, rd->leaderLength());
        } else if (auto* dd = dynamic_cast<AcDbDiametricDimension*>(dim)) {
            G(100, "AcDbDiametricDimension");
            Pt(15, dd->chordPoint());
            R(40, dd->leaderLength());
        }
    }
    // Viewport entities and kinds the host keeps as proxies are not exported.
}

void Dxf::Entities(AcDbBlockTableRecord& block, bool paper) {
    const uint64_t owner = HandleOf(block.objectId());
    for (AcDbObjectId id : block.entityIds())
        if (auto* e = Get<AcDbEntity>(id); e && !e->isErased())
            Entity(*e, owner, paper);
}

void Dxf::Blocks() {
    G(0, "SECTION");
    G(2, "BLOCKS");
    auto* table = Get<AcDbSymbolTable>(m_db.blockTableId());
    const AcDbObjectId model = m_db.modelSpaceId();
    if (table)
        for (AcDbObjectId id : table->recordIds()) {
            auto* b = Get<AcDbBlockTableRecord>(id);
            if (!b || b->isErased())
                continue;
            const uint64_t bh = HandleOf(id);
            auto* begin = Get<AcDbEntity>(b->blockBeginId());
            auto* end = Get<AcDbEntity>(b->blockEndId());
            G(0, "BLOCK");
            H(5, begin ? HandleOf(begin->objectId()) : m_next++);
            H(330, bh);
            G(100, "AcDbEntity");
            G(8, "0");
            G(100, "AcDbBlockBegin");
            G(2, b->name());
            G(70, b->flags() & 0x1F);
            Pt(10, b->origin());
            G(3, b->name());
            G(1, b->pathName());
            if (id != model)
                Entities(*b, id == m_db.paperSpaceId());
            G(0, "ENDBLK");
            H(5, end ? HandleOf(end->objectId()) : m_next++);
            H(330, bh);
            G(100, "AcDbEntity");
            G(8, "0");
            G(100, "AcDbBlockEnd");
        }
    G(0, "ENDSEC");
    G(0, "SECTION");
    G(2, "ENTITIES");
    if (auto* ms = Get<AcDbBlockTableRecord>(model))
        Entities(*ms, false);
    G(0, "ENDSEC");
}

void Dxf::Objects() {
    G(0, "SECTION");
    G(2, "OBJECTS");
    G(0, "DICTIONARY");
    H(5, m_dict);
    H(330, 0);
    G(100, "AcDbDictionary");
    G(3, "ACAD_GROUP");
    H(350, m_groupDict);
    G(0, "DICTIONARY");
    H(5, m_groupDict);
    H(330, m_dict);
    G(100, "AcDbDictionary");
    G(0, "ENDSEC");
}

std::string Dxf::Write() {
    m_db.loadAllEntities();
    m_next = std::max<uint64_t>(m_db.handseed().value(), 1);
    for (size_t i = 0; i < m_db.objectCount(); ++i)
        if (AcDbObject* o = m_db.objectAt(i))
            m_next = std::max(m_next, o->getAcDbHandle().value() + 1);
    m_dict = m_next++;
    m_groupDict = m_next++;
    G(0, "SECTION");
    G(2, "CLASSES");
    G(0, "ENDSEC");
    Tables();
    Blocks();
    Objects();
    G(0, "EOF");
    // The header comes first but names the handle seed, known only now.
    std::string body = std::move(m_out);
    m_out.clear();
    Header();
    return m_out + body;
}

} // namespace

std::string WriteDxfText(AcDbDatabase& db, const DxfWriteOptions& options) {
    Dxf d(db, options);
    return d.Write();
}

bool WriteDxfFile(AcDbDatabase& db, const std::string& path, std::string* error) {
    const std::string text = WriteDxfText(db);
    return WriteFileAtomically(path, std::vector<uint8_t>(text.begin(), text.end()), error);
}

} // namespace dwg
