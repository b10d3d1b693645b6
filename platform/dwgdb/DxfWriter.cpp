// DXF export: tagged text, one group code and one value a line each.
#include "platform/dwgdb/DxfWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "platform/cad/dbents.h"
#include "platform/cad/dbmain.h"
#include "platform/cad/dbsymtb.h"
#include "platform/dwgdb/DwgWriter.h"
#include "platform/dwgdb/DwgOriginal.h"
#include "platform/dwgdb/DxfOut.h"
#include "platform/dwgdb/EntityKind.h"
#include "platform/win/Numbers.h"

namespace dwg {

namespace {

// Degrees per radian, for angles written through R directly.
constexpr double kDeg = kDxfDegrees;

// The dimension variables with their group codes in a DIMSTYLE record (the header takes the
// same variables as $NAME with codes by value type).
struct DimVarCode {
    const char* name;
    int code;
};
// DIMTXSTY is not listed, because its value is a handle, which Value would write as empty text;
// Header and the DIMSTYLE records resolve it on their own.
constexpr DimVarCode kDimVars[] = {
    {"DIMPOST", 3},    {"DIMAPOST", 4},   {"DIMBLK", 5},     {"DIMBLK1", 6},   {"DIMBLK2", 7},
    {"DIMSCALE", 40},  {"DIMASZ", 41},    {"DIMEXO", 42},    {"DIMDLI", 43},   {"DIMEXE", 44},
    {"DIMRND", 45},    {"DIMDLE", 46},    {"DIMTP", 47},     {"DIMTM", 48},    {"DIMTXT", 140},
    {"DIMCEN", 141},   {"DIMTSZ", 142},   {"DIMALTF", 143},  {"DIMLFAC", 144}, {"DIMTVP", 145},
    {"DIMTFAC", 146},  {"DIMGAP", 147},   {"DIMTOL", 71},    {"DIMLIM", 72},   {"DIMTIH", 73},
    {"DIMTOH", 74},    {"DIMSE1", 75},    {"DIMSE2", 76},    {"DIMTAD", 77},   {"DIMZIN", 78},
    {"DIMALT", 170},   {"DIMALTD", 171},  {"DIMTOFL", 172},  {"DIMSAH", 173},  {"DIMTIX", 174},
    {"DIMSOXD", 175},  {"DIMCLRD", 176},  {"DIMCLRE", 177},  {"DIMCLRT", 178}, {"DIMUNIT", 270},
    {"DIMDEC", 271},   {"DIMTDEC", 272},  {"DIMALTU", 273},  {"DIMALTTD", 274}, {"DIMAUNIT", 275},
    {"DIMJUST", 280},  {"DIMSD1", 281},   {"DIMSD2", 282},   {"DIMTOLJ", 283}, {"DIMTZIN", 284},
    {"DIMALTZ", 285},  {"DIMALTTZ", 286}, {"DIMFIT", 287},   {"DIMUPT", 288},
};

// Makes one text per instance: the sections append to m_out and draw new handles from m_next, and
// Write empties the buffer at the end. m_carried and the handle counter are not reset, so each
// export takes a new object.
class Dxf : public DxfOut {
public:
    Dxf(AcDbDatabase& db, const DxfWriteOptions& o, std::map<std::string, int>* leftOut)
        : DxfOut(db, o.precision, leftOut) {}
    std::string Write();

private:
    // A stored value under the code its type takes.
    void Value(const AcDbHeaderValue* v, int intCode, int realCode, int textCode) {
        // The type held decides the code, not the variable's name. The header passes 70, 40 and 1,
        // so a double goes under 40 and a string under 1; a DIMSTYLE record passes the same code
        // three times, since there the code alone identifies the variable.
        if (const auto* i = std::get_if<int16_t>(v))
            G(intCode, *i);
        else if (const auto* l = std::get_if<int32_t>(v))
            G(intCode, *l);
        else if (const auto* d = std::get_if<double>(v))
            R(realCode, *d);
        else if (const auto* t = std::get_if<std::string>(v))
            G(textCode, *t);
        else
            G(textCode, ""); // no value of a kind DXF keeps here
    }
    void NameBlocks();

    void Header();
    void Tables();
    void Table(AcDbTableKind kind, const char* name, const char* subclass,
               const std::function<void(AcDbSymbolTableRecord&)>& body);
    void Blocks();
    void Entities(AcDbBlockTableRecord& block, bool paper);
    void Objects();

    // Handles for the root and group dictionaries that Objects writes when the drawing has no root
    // of its own; Write reserves them before any section is made.
    uint64_t m_dict = 0, m_groupDict = 0;
    std::set<uint64_t> m_carried; // objects of the file written into the OBJECTS section
};

// Runs after all other sections, because $HANDSEED must lie above every handle they drew from
// m_next. It must not draw a handle itself once the seed is written.
void Dxf::Header() {
    G(0, "SECTION");
    G(2, "HEADER");
    G(9, "$ACADVER");
    G(1, "AC1014");
    G(9, "$HANDSEED");
    H(5, m_next);
    G(9, "$INSBASE");
    Pt(10, m_db.insbase());
    // The extents are written only when the drawing stores them as 3D points; a missing variable
    // or one of another type leaves out the name together with its value, so no $NAME stands
    // without its groups.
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
    // The current dimension style and the dimension variables the drawing has.
    const AcDbHeaderValue* dimstyle = m_db.headerVar("DIMSTYLE");
    // The variable holds a handle but DXF wants a name, so it is looked up without creating an id.
    // When it leads to no named table record the whole variable is left out.
    if (const auto* h = dimstyle ? std::get_if<AcDbHandle>(dimstyle) : nullptr) {
        AcDbObjectId id;
        if (m_db.getAcDbObjectId(id, false, *h) == Acad::eOk && !NameOf(id).empty()) {
            G(9, "$DIMSTYLE");
            G(2, NameOf(id));
        }
    }
    for (const DimVarCode& v : kDimVars) {
        // Every variable in the table gets its name and one value. Value writes an empty text for
        // a type it does not handle, so the name is never left without a group.
        const AcDbHeaderValue value = StoredHeaderValue(m_db, v.name);
        G(9, std::string("$") + v.name);
        Value(&value, 70, 40, 1);
    }
    if (const AcDbHeaderValue* t = m_db.headerVar("DIMTXSTY"))
        if (const auto* h = std::get_if<AcDbHandle>(t)) {
            AcDbObjectId id;
            if (m_db.getAcDbObjectId(id, false, *h) == Acad::eOk && !NameOf(id).empty()) {
                G(9, "$DIMTXSTY");
                G(7, NameOf(id));
            }
        }
    // With no usable current layer the text falls back to layer 0, as entities do in Common.
    const std::string clayer = NameOf(m_db.clayer());
    G(9, "$CLAYER");
    G(8, clayer.empty() ? "0" : clayer);
    G(9, "$CECOLOR");
    G(62, m_db.cecolor().colorIndex());
    for (const auto& [name, date] :
         {std::pair{"$TDCREATE", m_db.tdcreate()}, std::pair{"$TDUPDATE", m_db.tdupdate()}}) {
        // A date that was never set is omitted instead of being written as day zero.
        if (date.isZero())
            continue;
        G(9, name);
        // DXF keeps a date as a Julian day with the time as its fraction: day 2451545 with
        // 43200000 ms past midnight gives 2451545.5.
        R(40, date.julianDay() + date.msecPastMidnight() / 86400000.0);
    }
    G(9, "$MEASUREMENT");
    G(70, m_db.headerInt("MEASUREMENT", 0));
    G(0, "ENDSEC");
}

// Writes one table: its head, then for each live record the shared groups followed by those the
// body adds. The records are collected first because the head states their number, and erased ones
// must not be counted.
void Dxf::Table(AcDbTableKind kind, const char* name, const char* subclass,
                const std::function<void(AcDbSymbolTableRecord&)>& body) {
    auto* table = Get<AcDbSymbolTable>(m_db.tableId(kind));
    std::vector<AcDbSymbolTableRecord*> recs;
    if (table)
        for (AcDbObjectId id : table->recordIds())
            if (auto* r = Get<AcDbSymbolTableRecord>(id); r && !r->isErased())
                recs.push_back(r);
    // A drawing without this table still gets an empty one, under a new handle. That handle comes
    // from m_next, so Write must have moved it past all existing handles before this runs.
    const uint64_t th = table ? HandleOf(table->objectId()) : m_next++;
    G(0, "TABLE");
    G(2, name);
    H(5, th);
    H(330, 0);
    G(100, "AcDbSymbolTable");
    G(70, static_cast<int>(recs.size()));
    for (auto* r : recs) {
        G(0, name);
        // A dimension style's handle goes under 105, since 5 in that record is already DIMBLK, as
        // kDimVars shows.
        H(kind == AcDbTableKind::kDimStyle ? 105 : 5, HandleOf(r->objectId()));
        H(330, th);
        G(100, "AcDbSymbolTableRecord");
        G(100, subclass);
        // Blocks takes its names from BlockName too, so the record and the BLOCK entry agree even
        // where NameBlocks added a number.
        G(2, kind == AcDbTableKind::kBlock ? BlockName(r->objectId()) : r->name());
        // A block's low eight flag bits are cleared here, and Blocks writes the low five with the
        // BLOCK entry. Flags of 0x142 give 256 in the record and 2 in the entry.
        G(70, r->flags() & ~(kind == AcDbTableKind::kBlock ? 0xFF : 0));
        // An empty function means the record has no groups beyond the shared ones, as for APPID
        // and BLOCK_RECORD; calling it unchecked would throw.
        if (body)
            body(*r);
        // Fields of a release 2000 record that this (release 14) text has no place for.
        if (const DwgOriginal* original = OriginalOf(*r); original && m_leftOut)
            for (const std::string& field : original->release14Lacks)
                ++(*m_leftOut)[field];
    }
    G(0, "ENDTAB");
}

void Dxf::Tables() {
    G(0, "SECTION");
    G(2, "TABLES");
    Table(AcDbTableKind::kViewport, "VPORT", "AcDbViewportTableRecord",
          [&](AcDbSymbolTableRecord& r) {
              // Table checks only that a record is a symbol table record, so this cast, like those
              // in the other bodies, relies on each table holding records of its own class.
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
              // A VPORT record takes the aspect ratio where a VIEW record takes the width: 16 wide
              // and 9 high gives about 1.78. A height of zero gives 1.0 instead of a division by
              // zero.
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
        // DXF marks a layer as off by a negative colour, so colour 7 becomes -7 and the number
        // itself is kept.
        G(62, l.isOff() ? -c : c);
        const std::string lt = NameOf(l.linetypeObjectId());
        // A layer whose linetype cannot be resolved is still given a linetype name.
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
    Table(AcDbTableKind::kView, "VIEW", "AcDbViewTableRecord", [&](AcDbSymbolTableRecord& r) {
        auto& v = static_cast<AcDbViewTableRecord&>(r);
        R(40, v.height());
        Pt2(10, v.centerPoint().x, v.centerPoint().y);
        R(41, v.width());
        Pt(11, v.viewDirection());
        Pt(12, v.target());
        R(42, v.lensLength());
        R(43, v.frontClipDistance());
        R(44, v.backClipDistance());
        R(50, v.viewTwist() * kDeg);
        G(71, v.viewMode());
    });
    Table(AcDbTableKind::kUCS, "UCS", "AcDbUCSTableRecord", [&](AcDbSymbolTableRecord& r) {
        auto& u = static_cast<AcDbUCSTableRecord&>(r);
        Pt(10, u.origin);
        Pt(11, u.xAxis);
        Pt(12, u.yAxis);
    });
    Table(AcDbTableKind::kRegApp, "APPID", "AcDbRegAppTableRecord", {});
    Table(AcDbTableKind::kDimStyle, "DIMSTYLE", "AcDbDimStyleTableRecord",
          [&](AcDbSymbolTableRecord& r) {
              // Every variable: the style's own, else the drawing's current one.
              auto& ds = static_cast<AcDbDimStyleTableRecord&>(r);
              for (const DimVarCode& v : kDimVars) {
                  const AcDbHeaderValue* own = ds.var(v.name);
                  const AcDbHeaderValue value = own ? *own : StoredHeaderValue(m_db, v.name);
                  // One code for all three types: DIMSCALE is 40 here whether the stored value is
                  // an integer or a real.
                  Value(&value, v.code, v.code, v.code);
              }
              // The style's own text style comes first, then the drawing's. The break keeps it to
              // one 340 group, and with no handle in either the group is omitted.
              for (const AcDbHeaderValue* t : {ds.var("DIMTXSTY"), m_db.headerVar("DIMTXSTY")})
                  if (const auto* h = t ? std::get_if<AcDbHandle>(t) : nullptr) {
                      H(340, h->value());
                      break;
                  }
          });
    Table(AcDbTableKind::kBlock, "BLOCK_RECORD", "AcDbBlockTableRecord", {});
    G(0, "ENDSEC");
}

} // namespace

// Every pair in the text ends up here, whichever helper wrote it. The code is padded to three
// places, so code 0 becomes two spaces and a 0, and longer codes simply take more room.
void DxfOut::G(int code, const std::string& v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%3d\n", code);
    m_out += buf;
    // A line end inside a value would split the pair.
    for (char c : v)
        m_out += (c == '\n' || c == '\r') ? ' ' : c;
    m_out += '\n';
}

void DxfOut::R(int code, double v) {
    // DXF has no notation for infinity or NaN, so such a value becomes 0 and the file stays
    // readable as numbers.
    if (!std::isfinite(v))
        v = 0;
    G(code, win::FormatGeneral(v, m_prec)); // a point in every locale
}

// Gives an empty string for a null id, or for an object that is no table record; callers test for
// that to choose a default or to leave a group out.
std::string DxfOut::NameOf(AcDbObjectId id) const {
    auto* r = Get<AcDbSymbolTableRecord>(id);
    return r ? r->name() : std::string();
}

void DxfOut::Common(const char* kind, const AcDbEntity& e, uint64_t handle, uint64_t owner,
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
    // From here on, groups are written only where they differ from what a reader assumes without
    // them: BYLAYER linetype, colour 256 (BYLAYER), linetype scale 1 and visible.
    if (!lt.empty() && lt != "BYLAYER")
        G(6, lt);
    if (e.colorIndex() != 256)
        G(62, e.colorIndex());
    if (e.linetypeScale() != 1.0)
        R(48, e.linetypeScale());
    if (!e.isVisible())
        G(60, 1);
}

namespace {


} // namespace

// Finds the entity's row by its class and lets the row's function write all groups, usually
// beginning with Common through DxfEntity. A class without a row, or a row without a DXF function,
// adds nothing to the text.
void DxfOut::Entity(AcDbEntity& e, uint64_t owner, bool paper) {
    const EntityKind* kind = KindOfEntity(e);
    if (kind && kind->dxf) {
        DxfEntity out{*this, HandleOf(e.objectId()), owner, paper};
        kind->dxf(out, e);
    }
}

// When the drawing has no SEQEND entity for this one, the layer, colour and other common
// properties come from the complex entity itself, and the handle is a new one.
void DxfOut::Seqend(AcDbComplexEntity& c, uint64_t owner, bool paper) {
    auto* end = Get<AcDbEntity>(c.sequenceEndId());
    Common("SEQEND", end ? *end : c, end ? HandleOf(end->objectId()) : m_next++, owner, paper);
}

namespace {

// All entities of a block name its block record as owner. Erased ones, and ids that lead to no
// entity, are passed over.
void Dxf::Entities(AcDbBlockTableRecord& block, bool paper) {
    const uint64_t owner = HandleOf(block.objectId());
    for (AcDbObjectId id : block.entityIds())
        if (auto* e = Get<AcDbEntity>(id); e && !e->isErased())
            Entity(*e, owner, paper);
}

// Writes BLOCKS and then ENTITIES, since both draw on the block records. Each live block gets a
// BLOCK and ENDBLK pair even when it is empty.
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
            // A block without its begin entity gets a new handle here, and one without its end
            // entity gets another at ENDBLK, because both need a handle of their own.
            H(5, begin ? HandleOf(begin->objectId()) : m_next++);
            H(330, bh);
            G(100, "AcDbEntity");
            G(8, "0");
            G(100, "AcDbBlockBegin");
            G(2, BlockName(id));
            G(70, b->flags() & 0x1F);
            Pt(10, b->origin());
            G(3, BlockName(id));
            G(1, b->pathName());
            // Model space has its BLOCK and ENDBLK like the others, but its entities wait for the
            // ENTITIES section below; writing them here too would repeat their handles.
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

// The file's dictionaries, xrecords, groups, dictionary variables and placeholders that hang
// from its named-object dictionary, as they were (entries to objects this text does not carry
// are left out of them, and so are a group's entities it does not hold); a drawing without
// one gets a root dictionary with an empty group dictionary.
void Dxf::Objects() {
    G(0, "SECTION");
    G(2, "OBJECTS");
    // Finds the stored record behind a handle. Zero, an unknown handle, an erased object and an
    // object the host decodes itself all give null, which carried takes as not written.
    auto originalAt = [&](uint64_t h) -> const DwgOriginal* {
        AcDbObjectId id;
        if (!h || m_db.getAcDbObjectId(id, false, AcDbHandle(h)) != Acad::eOk)
            return nullptr;
        const AcDbObject* o = m_db.objectOf(id);
        return o && !o->isErased() && IsProxyObject(*o) ? OriginalOf(*o) : nullptr;
    };
    // Xrecords with codes of extended data (1000 and up) would read as that in DXF.
    auto carried = [](const DwgOriginal* o) {
        // The same test decides whether an object is written and whether a dictionary may list it,
        // so no entry points to an object this section skips. A change to what is written below
        // must be matched here.
        if (!o)
            return false;
        if (o->dictionary || o->group || o->dictionaryVar || o->placeholder)
            return true;
        if (!o->xrecord)
            return false;
        for (const auto& [code, value] : o->xrecord->items)
            if (code >= 1000 || code < 0)
                return false;
        return true;
    };
    uint64_t root = 0;
    if (const AcDbHeaderValue* v = m_db.headerVar("DICTIONARY_NAMED_OBJECTS"))
        if (const auto* h = std::get_if<AcDbHandle>(v))
            root = h->value();
    // Also taken when the header names no root, as originalAt(0) is null. The early return leaves
    // m_carried empty, so Write then counts every live proxy object as left out.
    if (const DwgOriginal* o = originalAt(root); !o || !o->dictionary) {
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
        return;
    }
    // Walks the dictionaries breadth first: the list grows while it is read, so it is indexed and
    // the handle copied out, because push_back may move the elements.
    std::vector<uint64_t> todo{root};
    for (size_t next = 0; next < todo.size(); ++next) {
        const uint64_t h = todo[next];
        const DwgOriginal* o = originalAt(h);
        // An object reachable by two entries is written once, and dictionaries that refer to each
        // other cannot keep the loop going, since a second insert of the same handle fails.
        if (!carried(o) || !m_carried.insert(h).second)
            continue;
        if (o->dictionary) {
            const DictionaryRecord& d = *o->dictionary;
            G(0, d.withDefault ? "ACDBDICTIONARYWDFLT" : "DICTIONARY");
            H(5, h);
            // The root has no owner, so 0 is written whatever its record says.
            H(330, h == root ? 0 : d.owner);
            G(100, "AcDbDictionary");
            if (d.hardOwner)
                G(280, d.hardOwner);
            for (const auto& [name, item] : d.items) {
                if (!carried(originalAt(item)))
                    continue;
                G(3, name);
                // DXF tells ownership by the code: 360 is a hard owner reference and 350 a soft
                // one.
                H(d.hardOwner ? 360 : 350, item);
                todo.push_back(item);
            }
            if (d.withDefault && carried(originalAt(d.defaultEntry))) {
                G(100, "AcDbDictionaryWithDefault");
                H(340, d.defaultEntry);
                todo.push_back(d.defaultEntry);
            }
            continue;
        }
        if (o->group) {
            // Its entities that this text holds.
            G(0, "GROUP");
            H(5, h);
            H(330, o->group->owner);
            G(100, "AcDbGroup");
            G(300, o->group->description);
            G(70, o->group->unnamed);
            G(71, o->group->selectable);
            for (const Handle e : o->group->entities) {
                AcDbObjectId id;
                if (m_db.getAcDbObjectId(id, false, AcDbHandle(e)) != Acad::eOk)
                    continue;
                const auto* ent = dynamic_cast<const AcDbEntity*>(m_db.objectOf(id));
                if (ent && !ent->isErased() && !dynamic_cast<const AcDbProxyEntity*>(ent))
                    H(340, e);
            }
            continue;
        }
        if (o->dictionaryVar) {
            G(0, "DICTIONARYVAR");
            H(5, h);
            H(330, o->dictionaryVar->owner);
            G(100, "DictionaryVariables");
            G(280, o->dictionaryVar->schema);
            G(1, o->dictionaryVar->value);
            continue;
        }
        if (o->placeholder) {
            G(0, "ACDBPLACEHOLDER");
            H(5, h);
            // A placeholder has no record with an owner of its own here, so the owner comes from
            // the object's raw data.
            H(330, o->raw.owner);
            continue;
        }
        G(0, "XRECORD");
        H(5, h);
        H(330, o->xrecord->owner);
        G(100, "AcDbXrecord");
        // What remains is an xrecord, as carried lets nothing else through. Each item is written
        // by the type it holds, under the code it was stored with.
        for (const auto& [code, value] : o->xrecord->items) {
            if (const auto* i = std::get_if<int64_t>(&value)) {
                G(code, std::to_string(*i));
            } else if (const auto* r = std::get_if<double>(&value)) {
                R(code, *r);
            } else if (const auto* p = std::get_if<Point3>(&value)) {
                // A point spreads over three groups: stored under code 10, it is written as 10, 20
                // and 30.
                Pt(code, AcGePoint3d(p->x, p->y, p->z));
            } else if (const auto* t = std::get_if<std::string>(&value)) {
                G(code, *t);
            } else if (const auto* b = std::get_if<std::vector<uint8_t>>(&value)) {
                static const char kHex[] = "0123456789ABCDEF";
                std::string hex;
                for (uint8_t c : *b) {
                    // Two digits for each byte, high half first, so 0x0F becomes 0F and the length
                    // stays even.
                    hex += kHex[c >> 4];
                    hex += kHex[c & 15];
                }
                G(code, hex);
            } else if (const auto* ref = std::get_if<HandleValue>(&value)) {
                H(code, ref->value);
            }
        }
    }
    G(0, "ENDSEC");
}

// Fills m_blockNames in two passes. Names that can stay are claimed first, so a generated number
// never takes a name that a later block already has. It must run before Tables and Blocks, which
// read the map through BlockName.
void Dxf::NameBlocks() {
    auto* table = Get<AcDbSymbolTable>(m_db.blockTableId());
    if (!table)
        return;
    auto upper = [](std::string t) {
        for (char& c : t)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return t;
    };
    std::set<std::string> used;
    std::vector<std::pair<AcDbObjectId, std::string>> pending;
    for (AcDbObjectId id : table->recordIds()) {
        auto* b = Get<AcDbBlockTableRecord>(id);
        if (!b || b->isErased())
            continue;
        const std::string name = b->name();
        // Anonymous names (a star and one letter) always get their number.
        const bool anonymous = name.size() == 2 && name[0] == '*';
        // Names are compared in upper case, so Door and DOOR count as repeated: the first keeps
        // its name and the second waits for a number.
        if (!anonymous && used.insert(upper(name)).second)
            m_blockNames[id] = name;
        else
            pending.emplace_back(id, name);
    }
    // *D1, *D2, ... as other programs number them; a repeated name from 0 (*PAPER_SPACE0).
    std::map<std::string, int> next;
    for (const auto& [id, name] : pending) {
        const bool anonymous = name.size() == 2 && name[0] == '*';
        // One counter serves each name. If emplace finds the name there already, the count goes on
        // from where it stood.
        auto [it, fresh] = next.emplace(upper(name), anonymous ? 1 : 0);
        std::string unique;
        // Numbers in use are skipped: with *D1 already claimed by another block, the first plain
        // *D becomes *D2 and the next *D3.
        do
            unique = name + std::to_string(it->second++);
        while (!used.insert(upper(unique)).second);
        m_blockNames[id] = unique;
    }
}

// The order matters: load everything, move m_next past all handles, name the blocks, write the
// sections and only then the header, which is put in front.
std::string Dxf::Write() {
    m_db.loadAllObjects();
    // At least 1, since handle 0 means no object. The loop then raises it above every handle in
    // use, because the stored seed may be too low: seed 0x50 with an object at 0x7A gives 0x7B.
    m_next = std::max<uint64_t>(m_db.handseed().value(), 1);
    for (size_t i = 0; i < m_db.objectCount(); ++i)
        if (AcDbObject* o = m_db.objectAt(i))
            m_next = std::max(m_next, o->getAcDbHandle().value() + 1);
    m_dict = m_next++;
    m_groupDict = m_next++;
    NameBlocks();
    G(0, "SECTION");
    G(2, "CLASSES");
    G(0, "ENDSEC");
    Tables();
    Blocks();
    Objects();
    G(0, "EOF");
    // What the file held and this text does not.
    for (size_t i = 0; i < m_db.objectCount(); ++i)
        if (AcDbObject* o = m_db.objectAt(i); o && !o->isErased() && IsProxyObject(*o) &&
                                              !m_carried.count(o->getAcDbHandle().value()))
            LeftOut(*o);
    // The header comes first but names the handle seed, known only now.
    std::string body = std::move(m_out);
    // A moved-from string has unspecified contents, so it is cleared before Header appends to it.
    m_out.clear();
    Header();
    return m_out + body;
}

} // namespace

// Counts are added to what leftOut already holds, so a caller who wants the figures of one export
// passes an empty map.
std::string WriteDxfText(AcDbDatabase& db, const DxfWriteOptions& options,
                         std::map<std::string, int>* leftOut) {
    Dxf d(db, options, leftOut);
    return d.Write();
}

// Uses the default options. The whole text is made in memory before the file is touched.
bool WriteDxfFile(AcDbDatabase& db, const std::string& path, std::string* error,
                  std::map<std::string, int>* leftOut) {
    const std::string text = WriteDxfText(db, {}, leftOut);
    return WriteFileAtomically(path, std::vector<uint8_t>(text.begin(), text.end()), error);
}

} // namespace dwg
