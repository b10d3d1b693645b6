/*
 * Fills a drawing database through one builder object that keeps a current target block, layer,
 * colour and linetype. The record methods look a name up first and make a record only when there
 * is none. The entity methods build a heap object in the z = 0 plane and hand it to Add, which
 * opens the target block, applies the current properties, appends and closes. Set the target and
 * properties before the entity calls they are meant for, since Add reads them at that moment.
 * Failures come back as a null id.
 */
#include "platform/dwgdb/DwgWriterBuild.h"

#include <cmath>
#include <cstdio>

#include "platform/win/Numbers.h"

namespace dwg {

namespace {

constexpr double kRad = 3.14159265358979323846 / 180.0;

// Gives a null id both when the table is not there and when it has no record of that name, so
// callers need a single isNull test.
template <class Table>
AcDbObjectId FindRecord(AcDbDatabase& db, AcDbObjectId table, const std::string& name) {
    auto* t = dynamic_cast<AcDbSymbolTable*>(db.objectOf(table));
    AcDbObjectId id;
    if (t && t->getAt(name, id) == Acad::eOk)
        return id;
    return {};
}

// Adds a record to a table, closing both.
AcDbObjectId AddRecord(AcDbDatabase& db, AcDbTableKind kind, AcDbSymbolTableRecord* rec,
                       const std::string& name) {
    AcDbSymbolTable* table = nullptr;
    AcDbObject* obj = nullptr;
    // Until the table accepts it, the record belongs to this function, so each failure path
    // deletes it before returning null.
    if (acdbOpenAcDbObject(obj, db.tableId(kind), AcDb::kForWrite) != Acad::eOk) {
        delete rec;
        return {};
    }
    table = dynamic_cast<AcDbSymbolTable*>(obj);
    AcDbObjectId id;
    // The name is set before the record goes into the table, because FindRecord later looks it up
    // by that name.
    rec->setName(name.c_str());
    if (!table || table->add(id, rec) != Acad::eOk) {
        delete rec;
        obj->close();
        return {};
    }
    rec->close();
    obj->close();
    return id;
}

} // namespace

// The builder owns this database until Release hands it over. m_db keeps pointing at it
// afterwards, so the builder may be used after Release only while the new owner keeps the database
// alive.
DrawingBuilder::DrawingBuilder() : m_owned(std::make_unique<AcDbDatabase>(true)) {
    m_db = m_owned.get();
    Init();
}

// The database stays the caller's and must outlive the builder. m_owned stays empty, so Release
// returns null here.
DrawingBuilder::DrawingBuilder(AcDbDatabase& db) : m_db(&db) {
    Init();
}

// Entities go on layer "0" until SetLayer is called. If that layer is not found m_layer stays
// null, and Add leaves the layer that setDatabaseDefaults gave.
void DrawingBuilder::Init() {
    m_layer = FindRecord<AcDbLayerTable>(*m_db, m_db->layerTableId(), "0");
}

AcDbObjectId DrawingBuilder::TargetBlock() const {
    return m_target.isNull() ? m_db->modelSpaceId() : m_target;
}

// For an existing layer the other arguments are ignored and its record is returned unchanged.
AcDbObjectId DrawingBuilder::Layer(const std::string& name, int color, const std::string& linetype,
                                   bool off, bool frozen, bool locked) {
    if (AcDbObjectId id = FindRecord<AcDbLayerTable>(*m_db, m_db->layerTableId(), name);
        !id.isNull())
        return id;
    auto* rec = new AcDbLayerTableRecord;
    rec->setColor(AcCmColor(static_cast<uint16_t>(color)));
    // A linetype name not yet in the drawing is created here without dashes. To get a pattern,
    // call Linetype with its dashes first, because a later call would only return this empty
    // record.
    AcDbObjectId lt = linetype.empty() ? m_db->continuousLinetype() : Linetype(linetype, "", {});
    rec->setLinetypeObjectId(lt);
    rec->setIsOff(off);
    rec->setIsFrozen(frozen);
    rec->setIsLocked(locked);
    return AddRecord(*m_db, AcDbTableKind::kLayer, rec, name);
}

AcDbObjectId DrawingBuilder::Linetype(const std::string& name, const std::string& description,
                                      const std::vector<double>& dashes) {
    if (AcDbObjectId id = FindRecord<AcDbLinetypeTable>(*m_db, m_db->linetypeTableId(), name);
        !id.isNull())
        return id;
    auto* rec = new AcDbLinetypeTableRecord;
    std::vector<AcDbLinetypeTableRecord::Dash> ds;
    double total = 0;
    for (double d : dashes) {
        AcDbLinetypeTableRecord::Dash dash;
        dash.length = d;
        // The pattern length counts gaps, which are negative, by their absolute size: dashes of
        // 0.5 and -0.25 give 0.75.
        total += std::fabs(d);
        ds.push_back(dash);
    }
    rec->setRaw(description, total, 'A', std::move(ds));
    return AddRecord(*m_db, AcDbTableKind::kLinetype, rec, name);
}

AcDbObjectId DrawingBuilder::TextStyle(const std::string& name, const std::string& font,
                                       double widthFactor) {
    if (AcDbObjectId id =
            FindRecord<AcDbTextStyleTable>(*m_db, m_db->tableId(AcDbTableKind::kTextStyle), name);
        !id.isNull())
        return id;
    auto* rec = new AcDbTextStyleTableRecord;
    rec->fileName = font;
    rec->xScale = widthFactor;
    return AddRecord(*m_db, AcDbTableKind::kTextStyle, rec, name);
}

// An anonymous block skips the lookup, so the call asks for a new record each time instead of
// reusing one with the same name.
AcDbObjectId DrawingBuilder::Block(const std::string& name, const AcGePoint3d& origin,
                                   bool anonymous) {
    if (!anonymous)
        if (AcDbObjectId id = FindRecord<AcDbBlockTable>(*m_db, m_db->blockTableId(), name);
            !id.isNull())
            return id;
    auto* rec = new AcDbBlockTableRecord;
    rec->setOrigin(origin);
    // Bit 1 of the block flags marks the block as anonymous.
    if (anonymous)
        rec->setFlags(rec->flags() | 1);
    return AddRecord(*m_db, AcDbTableKind::kBlock, rec, name);
}

// Takes ownership of the entity: it is deleted when the block cannot be opened or the append
// fails, so callers must not touch the pointer after the call and should work with the returned
// id.
AcDbObjectId DrawingBuilder::Add(AcDbEntity* ent) {
    AcDbBlockTableRecord* block = nullptr;
    if (acdbOpenObject(block, TargetBlock(), AcDb::kForWrite) != Acad::eOk) {
        delete ent;
        return {};
    }
    // The defaults come first because the builder's own layer and colour must override them.
    ent->setDatabaseDefaults(m_db);
    if (!m_layer.isNull())
        ent->setLayer(m_layer);
    // Colour 256, the builder's starting value, means BYLAYER and 0 means BYBLOCK.
    ent->setColorIndex(static_cast<uint16_t>(m_color));
    AcDbObjectId id;
    if (block->appendAcDbEntity(id, ent) != Acad::eOk) {
        delete ent;
        block->close();
        return {};
    }
    // By name only once in the database: before, the name would be looked up in the host's
    // current drawing.
    if (!m_linetype.empty())
        ent->setLinetype(m_linetype.c_str());
    ent->close();
    block->close();
    return id;
}

AcDbObjectId DrawingBuilder::Line(double x0, double y0, double x1, double y1) {
    return Add(new AcDbLine(AcGePoint3d(x0, y0, 0), AcGePoint3d(x1, y1, 0)));
}

AcDbObjectId DrawingBuilder::Circle(double cx, double cy, double r) {
    auto* c = new AcDbCircle;
    c->setCenter(AcGePoint3d(cx, cy, 0));
    c->setRadius(r);
    return Add(c);
}

// Takes degrees and stores radians, so 90 becomes about 1.5708.
AcDbObjectId DrawingBuilder::Arc(double cx, double cy, double r, double startDeg, double endDeg) {
    auto* a = new AcDbArc;
    a->setCenter(AcGePoint3d(cx, cy, 0));
    a->setRadius(r);
    a->setStartAngle(startDeg * kRad);
    a->setEndAngle(endDeg * kRad);
    return Add(a);
}

// The major axis is a vector from the centre, and the ratio is the minor axis length over the
// major. Unlike Arc, the start and end are passed on unconverted, in radians; the defaults, 0 to 2
// pi, give a full ellipse.
AcDbObjectId DrawingBuilder::Ellipse(double cx, double cy, double majorX, double majorY,
                                     double ratio, double startParam, double endParam) {
    auto* e = new AcDbEllipse;
    e->setCenter(AcGePoint3d(cx, cy, 0));
    e->setMajorAxis(AcGeVector3d(majorX, majorY, 0));
    e->setRadiusRatio(ratio);
    e->setStartAngle(startParam);
    e->setEndAngle(endParam);
    return Add(e);
}

AcDbObjectId DrawingBuilder::Polyline(const std::vector<AcGePoint2d>& pts, bool closed,
                                      const std::vector<double>& bulges, double width) {
    auto* p = new AcDbPolyline;
    // A bulge is the tangent of a quarter of the segment's arc angle, so 0 is straight and 1 a
    // half circle. A list shorter than the points leaves the remaining segments straight.
    for (size_t i = 0; i < pts.size(); ++i)
        p->addVertexAt(static_cast<unsigned>(i), pts[i], i < bulges.size() ? bulges[i] : 0.0, width,
                       width);
    p->setClosed(closed);
    p->setConstantWidth(width);
    return Add(p);
}

AcDbObjectId DrawingBuilder::Polyline2d(const std::vector<AcGePoint3d>& pts, bool closed,
                                        const std::vector<double>& bulges) {
    auto* p = new AcDb2dPolyline;
    p->setClosed(closed);
    for (size_t i = 0; i < pts.size(); ++i) {
        auto* v = new AcDb2dVertex;
        // The z of the given points is dropped, which keeps the polyline flat at elevation 0.
        v->setPosition(AcGePoint3d(pts[i].x, pts[i].y, 0));
        v->setBulge(i < bulges.size() ? bulges[i] : 0.0);
        AcDbObjectId vid;
        p->appendVertex(vid, v);
    }
    return Add(p);
}

// The corners are stored in the order given. A solid runs its edges from the first to the second,
// then to the fourth and third, so passing a rectangle's corners in ring order draws a bow tie.
AcDbObjectId DrawingBuilder::Solid(const AcGePoint2d& a, const AcGePoint2d& b, const AcGePoint2d& c,
                                   const AcGePoint2d& d) {
    auto* s = new AcDbSolid;
    const AcGePoint2d pts[4] = {a, b, c, d};
    for (int i = 0; i < 4; ++i)
        s->setPointAt(i, AcGePoint3d(pts[i].x, pts[i].y, 0));
    return Add(s);
}

AcDbObjectId DrawingBuilder::Point(double x, double y) {
    auto* p = new AcDbPoint;
    p->setPosition(AcGePoint3d(x, y, 0));
    return Add(p);
}

AcDbObjectId DrawingBuilder::Text(double x, double y, double height, const std::string& text,
                                  double rotationDeg, int hAlign) {
    auto* t = new AcDbText;
    t->setPosition(AcGePoint3d(x, y, 0));
    // A left-justified text, hAlign 0, is placed by its position alone. Other modes are placed by
    // the alignment point, so it gets the same coordinates.
    t->setAlignmentPoint(hAlign ? AcGePoint3d(x, y, 0) : AcGePoint3d());
    t->setHeight(height);
    t->setRotation(rotationDeg * kRad);
    t->setTextString(text);
    t->setHorizontalMode(hAlign);
    t->setTextStyle(m_db->tableId(AcDbTableKind::kTextStyle).isNull()
                        ? AcDbObjectId()
                        : FindRecord<AcDbTextStyleTable>(
                              *m_db, m_db->tableId(AcDbTableKind::kTextStyle), "STANDARD"));
    return Add(t);
}

AcDbObjectId DrawingBuilder::MText(double x, double y, double height, double width,
                                   const std::string& text) {
    auto* t = new AcDbMText;
    t->setLocation(AcGePoint3d(x, y, 0));
    t->setTextHeight(height);
    t->setWidth(width);
    t->setContents(text);
    t->setTextStyle(FindRecord<AcDbTextStyleTable>(*m_db, m_db->tableId(AcDbTableKind::kTextStyle),
                                                   "STANDARD"));
    return Add(t);
}

AcDbObjectId DrawingBuilder::Insert(const std::string& block, double x, double y, double scale,
                                    double rotationDeg) {
    const AcDbObjectId bid = FindRecord<AcDbBlockTable>(*m_db, m_db->blockTableId(), block);
    // An unknown block name returns null before a reference is made, so nothing needs freeing.
    if (bid.isNull())
        return {};
    auto* r = new AcDbBlockReference(AcGePoint3d(x, y, 0), bid);
    r->setScaleFactors(AcGeScale3d(scale));
    r->setRotation(rotationDeg * kRad);
    return Add(r);
}

AcDbObjectId DrawingBuilder::AttributeDefinition(double x, double y, double height,
                                                 const std::string& tag, const std::string& prompt,
                                                 const std::string& value) {
    auto* a = new AcDbAttributeDefinition;
    a->setPosition(AcGePoint3d(x, y, 0));
    a->setHeight(height);
    a->setTag(tag);
    a->setPrompt(prompt);
    a->setTextString(value);
    a->setTextStyle(FindRecord<AcDbTextStyleTable>(*m_db, m_db->tableId(AcDbTableKind::kTextStyle),
                                                   "STANDARD"));
    const AcDbObjectId id = Add(a);
    // Bit 2 of the block flags says that the block holds attribute definitions. It goes on the
    // record of the current target, the same block Add has just used.
    if (auto* b = dynamic_cast<AcDbBlockTableRecord*>(m_db->objectOf(TargetBlock())))
        b->setFlags(b->flags() | 2);
    return id;
}

// Measures along the axis with the larger difference, a tie counting as horizontal. From (0,0) to
// (10,2) with offset 3 and text height 1, it measures 10 and puts the dimension line at y = 2 + 3
// = 5, with extension lines running on to 5.5.
AcDbObjectId DrawingBuilder::LinearDimension(double x0, double y0, double x1, double y1,
                                             double offset, double textHeight) {
    const bool horizontal = std::fabs(x1 - x0) >= std::fabs(y1 - y0);
    const double measured = horizontal ? std::fabs(x1 - x0) : std::fabs(y1 - y0);
    const std::string text = win::FormatFixed(measured, 2);
    // The block that shows the dimension, in world coordinates.
    const AcDbObjectId saved = m_target;
    const AcDbObjectId layer = m_layer;
    const int color = m_color;
    // The counter goes up before use, so a builder's first dimension block is named *D1.
    const AcDbObjectId dimBlock = Block("*D" + std::to_string(++m_dimCount), AcGePoint3d(), true);
    m_target = dimBlock;
    m_layer = Layer("0");
    m_color = 0;               // BYBLOCK: the dimension's colour
    double dx0, dy0, dx1, dy1; // dimension line ends
    if (horizontal) {
        const double y = std::max(y0, y1) + offset;
        dx0 = x0, dy0 = y, dx1 = x1, dy1 = y;
        Line(x0, y0, x0, y + textHeight * 0.5);
        Line(x1, y1, x1, y + textHeight * 0.5);
    } else {
        const double x = std::max(x0, x1) + offset;
        dx0 = x, dy0 = y0, dx1 = x, dy1 = y1;
        Line(x0, y0, x + textHeight * 0.5, y0);
        Line(x1, y1, x + textHeight * 0.5, y1);
    }
    Line(dx0, dy0, dx1, dy1);
    // Arrow heads as small solids pointing at the extension lines.
    const double len = std::hypot(dx1 - dx0, dy1 - dy0);
    // Points that coincide give a line of no length and no direction, so the arrow heads are
    // skipped rather than dividing by zero.
    if (len > 0) {
        const double ux = (dx1 - dx0) / len, uy = (dy1 - dy0) / len;
        const double a = textHeight, w = textHeight / 6;
        for (int end = 0; end < 2; ++end) {
            const double px = end ? dx1 : dx0, py = end ? dy1 : dy0;
            const double s = end ? -1 : 1;
            const AcGePoint2d tip(px, py);
            // Each head is one text height long and a third of that wide. With the tip at (0,5),
            // height 1 and the line running right, the base corners are (1,5.167) and (1,4.833).
            // For the far end s is -1, which turns the head back along the line.
            const AcGePoint2d b(px + s * ux * a - uy * w, py + s * uy * a + ux * w);
            const AcGePoint2d c(px + s * ux * a + uy * w, py + s * uy * a - ux * w);
            // Repeating the last corner makes the four-point solid a triangle.
            Solid(tip, b, c, c);
        }
    }
    const double mx = (dx0 + dx1) / 2, my = (dy0 + dy1) / 2;
    // The text is centred on the middle of the line and lifted off it by 0.4 of its height; in the
    // example it stands at (5,5.4). A vertical dimension moves it right instead and turns it 90
    // degrees.
    Text(horizontal ? mx : mx + textHeight * 0.4, horizontal ? my + textHeight * 0.4 : my,
         textHeight, text, horizontal ? 0 : 90, 1);
    // The caller's target, layer and colour must be back before the final Add, or the dimension
    // would land inside its own block.
    m_target = saved;
    m_layer = layer;
    m_color = color;

    auto* dim = new AcDbRotatedDimension;
    dim->setXLine1Point(AcGePoint3d(x0, y0, 0));
    dim->setXLine2Point(AcGePoint3d(x1, y1, 0));
    dim->setDimLinePoint(AcGePoint3d(dx1, dy1, 0));
    dim->setRotation(horizontal ? 0 : 90 * kRad);
    dim->setDimBlockId(dimBlock);
    dim->setTextPosition(AcGePoint3d(mx, my, 0));
    dim->setDimensionStyle(
        FindRecord<AcDbDimStyleTable>(*m_db, m_db->tableId(AcDbTableKind::kDimStyle), "STANDARD"));
    dim->setMeasurement(measured);
    return Add(dim);
}

} // namespace dwg
