// The builder: turns the decoder's records into the host's database objects.
#include "platform/dwgdb/DwgReader.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <type_traits>

#include "platform/cad/dbents.h"
#include "platform/cad/dbmain.h"
#include "platform/cad/dbsymtb.h"
#include "platform/dwg/DwgFile.h"
#include "platform/dwgdb/DwgOriginal.h"
#include "platform/dwgdb/EntityKind.h"
#include "platform/dwgdb/Ocs.h"
#include "platform/dwgdb/Release14Form.h"

namespace dwg {

namespace {


// One overload for each alternative of HeaderValue, so a new alternative that nothing here accepts
// stops the build instead of being lost at run time.
AcDbHeaderValue Convert(const HeaderValue& v) {
    struct Conv {
        AcDbHeaderValue operator()(int16_t i) const { return i; }
        AcDbHeaderValue operator()(int32_t i) const { return i; }
        AcDbHeaderValue operator()(double d) const { return d; }
        AcDbHeaderValue operator()(const Point2& p) const { return P2d(p); }
        AcDbHeaderValue operator()(const Point3& p) const { return P3(p); }
        AcDbHeaderValue operator()(const std::string& s) const { return s; }
        // Only the handle's value goes on; its reference code is dropped.
        AcDbHeaderValue operator()(const HandleValue& h) const { return AcDbHandle(h.value); }
        AcDbHeaderValue operator()(const JulianDate& d) const { return AcDbDate(d.day, d.ms); }
    };
    return std::visit(Conv{}, v);
}

// Whether two values are the same (a value that is no number, such as NaN, never is).
bool SameValue(const HeaderValue& a, const HeaderValue& b) {
    // The index is compared first, so the std::get below always asks for the alternative that b
    // holds and cannot throw. An int16_t 1 and an int32_t 1 therefore count as different.
    return a.index() == b.index() && std::visit(
                                         [&b](const auto& x) {
                                             using T = std::decay_t<decltype(x)>;
                                             const T& y = std::get<T>(b);
                                             if constexpr (std::is_same_v<T, Point2>)
                                                 return x.x == y.x && x.y == y.y;
                                             else if constexpr (std::is_same_v<T, Point3>)
                                                 return x.x == y.x && x.y == y.y && x.z == y.z;
                                             else if constexpr (std::is_same_v<T, HandleValue>)
                                                 return x.code == y.code && x.value == y.value;
                                             else if constexpr (std::is_same_v<T, JulianDate>)
                                                 return x.day == y.day && x.ms == y.ms;
                                             else
                                                 return x == y;
                                         },
                                         a);
}

// Builds one file into one database; lives as long as the database (lazy entity loading).
class Builder : public std::enable_shared_from_this<Builder> {
public:
    Builder(std::unique_ptr<DwgFile> file, AcDbDatabase& db) : m_file(std::move(file)), m_db(db) {}

    // lazyHeader: the database takes the header variables from the file when it needs them
    // (a read for looking at a few of them), not all of them now.
    void BuildHeaderAndTables(bool lazyHeader);

    // The header variables as the database has them: the file's, in its order, then for
    // release 2000 the dimension variables in their release 14 form, then MEASUREMENT.
    void GiveHeaderVars(const std::function<void(std::string_view, AcDbHeaderValue&&)>& put) const;
    // An estimate for reserving space: the three extra places are for the variables that may come
    // on top of the file's list. A file of release 13 or 14 adds only MEASUREMENT.
    size_t HeaderVarCount() const { return m_file->Header().all.size() + 3; }
    std::optional<AcDbHeaderValue> FindHeaderVar(std::string_view upperName, bool& needsAll) const;

private:
    // Passing true creates the id when the handle is not bound yet, so a record can refer to an
    // object that is added later or never. Handle 0 means no reference and gives a null id.
    AcDbObjectId Id(Handle h) {
        AcDbObjectId id;
        if (h)
            m_db.getAcDbObjectId(id, true, AcDbHandle(h));
        return id;
    }
    // Adds an object under its file handle; false (and the object deleted) when it cannot be.
    bool Add(AcDbObject* obj, Handle h, AcDbObjectId owner, AcDbObjectId& id);
    template <class Table> AcDbObjectId AddTable(AcDbTableKind kind, Handle control);
    template <class Rec>
    void AddRecord(AcDbObjectId table, const TableRecord& src, Rec* rec, int flags);
    Acad::ErrorStatus LoadBlock(AcDbBlockTableRecord& rec, Handle block);
    AcDbEntity* MakeEntity(const EntityRecord& e);
    bool AddEntity(const EntityRecord& e, AcDbObjectId owner, AcDbObjectId& id);
    void Properties(AcDbEntity* ent, const EntityRecord& e);
    void FlushErrors();
    std::shared_ptr<DwgOriginal> Original(Handle h);
    std::string BlockName(Handle h) const;
    // Decodes what a DXF text can carry of an object the host keeps as the file held it.
    void DecodeForText(Handle h, DwgOriginal& o);
    // A style's variables, those of release 2000 also in their release 14 form; gives what
    // release 14 has no place for.
    std::vector<std::string> DimVarsOf(const DimStyleRecord& r, std::vector<HeaderVariable>& vars) const;

public:
    void LoadObjects();

private:
    std::unique_ptr<DwgFile> m_file;
    std::shared_ptr<const std::vector<DwgClass>> m_classes;
    AcDbDatabase& m_db;
    size_t m_errorsReported = 0;
};

// Takes ownership of obj in both cases. After a false return the pointer is dangling, so callers
// go on with the id and not with the object.
bool Builder::Add(AcDbObject* obj, Handle h, AcDbObjectId owner, AcDbObjectId& id) {
    if (!owner.isNull())
        obj->setOwnerId(owner);
    if (m_db.addObjectAt(id, obj, AcDbHandle(h)) != Acad::eOk) {
        delete obj;
        m_db.readErrors().push_back("object " + AcDbHandle(h).toString() + " added twice");
        return false;
    }
    return true;
}

// A table is stored under its control object's handle and without an owner. With no control
// handle, or one already taken, the result is a null id, and AddRecord then drops the records
// meant for that table.
template <class Table> AcDbObjectId Builder::AddTable(AcDbTableKind kind, Handle control) {
    AcDbObjectId id;
    if (!control || !Add(new Table, control, {}, id))
        return {};
    m_db.setTable(kind, id);
    return id;
}

// Takes ownership of rec, which may be gone when this returns. The caller passes the flag bits of
// its own kind of table, and the bits shared by all tables are added here: a frozen (1), locked
// (4) and referenced (64) layer ends up with 69.
template <class Rec>
void Builder::AddRecord(AcDbObjectId table, const TableRecord& src, Rec* rec, int flags) {
    rec->setNameRaw(src.name);
    rec->setFlags(flags | (src.xrefDependent ? 16 : 0) | (src.referenced ? 64 : 0));
    if (table.isNull()) {
        delete rec; // the file's table control is unreadable: nowhere to keep the record
        return;
    }
    AcDbObjectId id;
    if (!Add(rec, src.handle, table, id))
        return;
    // Listed only after the record is stored, so the table never names a record that Add refused.
    if (auto* t = dynamic_cast<AcDbSymbolTable*>(m_db.objectOf(table)))
        t->appendLoaded(id);
}

void Builder::GiveHeaderVars(
    const std::function<void(std::string_view, AcDbHeaderValue&&)>& put) const {
    const HeaderVars& h = m_file->Header();
    for (const auto& v : h.all)
        put(v.name, Convert(v.value));
    if (m_file->GetVersion() == Version::R2000) {
        // The current dimension variables in the form release 14 files name them as well.
        // Only those it changed or added are set again.
        std::vector<HeaderVariable> vars = h.all;
        // The comparison below goes by position, so it relies on this call changing values in
        // place and adding new variables at the end only.
        DimVarsForRelease14(vars, [&](Handle b) { return BlockName(b); });
        for (size_t i = 0; i < vars.size(); ++i)
            if (i >= h.all.size() || !SameValue(vars[i].value, h.all[i].value))
                put(vars[i].name, Convert(vars[i].value));
    }
    // Given apart because it is not in the header's list: it comes from the template section.
    put("MEASUREMENT", int16_t{h.measurement});
}

// An empty result means two things: with needsAll set, the caller has to take the whole set
// through GiveHeaderVars; without it, the file has no such variable. needsAll is only ever set to
// true here, so the caller has to start it at false.
std::optional<AcDbHeaderValue> Builder::FindHeaderVar(std::string_view upperName,
                                                      bool& needsAll) const {
    const HeaderVars& h = m_file->Header();
    if (upperName == "MEASUREMENT")
        return int16_t{h.measurement};
    // Release 2000's dimension variables in their release 14 form come from several others.
    if (m_file->GetVersion() == Version::R2000 && upperName.substr(0, 3) == "DIM") {
        // Even a DIM name that the list holds is not answered from it, since its release 14 form
        // may have another value.
        needsAll = true;
        return std::nullopt;
    }
    // The first letters are compared before the whole names to pass over most of the list quickly.
    // front() needs a name that is not empty, which HeaderSource::find sees to.
    for (const auto& v : h.all)
        if (v.name[0] == upperName.front() && upperName == v.name)
            return Convert(v.value);
    return std::nullopt;
}

namespace {
// Lets the database ask the builder for header variables on demand. It holds the builder by a
// strong reference, so the decoded file stays available for as long as the source does.
class HeaderSource final : public AcDbHeaderSource {
public:
    explicit HeaderSource(std::shared_ptr<const Builder> builder) : m_builder(std::move(builder)) {}
    std::optional<AcDbHeaderValue> find(std::string_view upperName, bool& needsAll) const override {
        return upperName.empty() ? std::nullopt : m_builder->FindHeaderVar(upperName, needsAll);
    }
    size_t count() const override { return m_builder->HeaderVarCount(); }
    void giveAll(const std::function<void(std::string_view, AcDbHeaderValue&&)>& put) const override {
        m_builder->GiveHeaderVars(put);
    }

private:
    std::shared_ptr<const Builder> m_builder;
};
} // namespace

// Fills the database with what must be there at once: the header, then each table followed by its
// records, since a record needs its table's id as owner. The contents of blocks and the objects
// without a host class are left to the two loaders set here, which call LoadBlock and LoadObjects
// later.
void Builder::BuildHeaderAndTables(bool lazyHeader) {
    const HeaderVars& h = m_file->Header();
    if (lazyHeader) {
        // shared_from_this needs the builder to be owned by a shared_ptr already, which is why
        // Build creates it with make_shared.
        m_db.setHeaderSource(std::make_shared<HeaderSource>(shared_from_this()));
    } else {
        m_db.reserveHeaderVars(HeaderVarCount()); // MEASUREMENT, DIMUNIT and DIMFIT of release 2000
        GiveHeaderVars([this](std::string_view name, AcDbHeaderValue&& value) {
            // The names are static text, as HeaderVariable asks, so they outlive the temporary
            // list that GiveHeaderVars takes some of them from.
            m_db.setHeaderVarStatic(name, std::move(value));
        });
    }
    m_db.setOriginalFileVersion(m_file->VersionString());

    const AcDbObjectId blocks = AddTable<AcDbBlockTable>(AcDbTableKind::kBlock, h.blockControl);
    for (const auto& b : m_file->Blocks()) {
        auto* rec = new AcDbBlockTableRecord;
        rec->setOriginRaw(P3(b.basePoint));
        rec->setPathNameRaw(b.xrefPath);
        if (!b.description.empty())
            rec->setComments(b.description.c_str());
        // The BLOCK and ENDBLK marks are small; read them now so the ids are bound.
        const AcDbObjectId begin = Id(b.blockEntity), end = Id(b.endBlock);
        // The ids are made before their entities exist; the loop after AddRecord stores the marks
        // under the same handles and so fills them.
        rec->setBlockBeginEnd(begin, end);
        // The loader runs long after this loop, so it takes the handle by value and looks the
        // block up again then.
        const Handle handle = b.handle;
        // The loader does not keep the builder alive; the database does, through keepAlive in
        // Build. Should the builder be gone, loading the block reports eNoDatabase.
        std::weak_ptr<Builder> self = weak_from_this();
        rec->setLazyLoader([self, handle](AcDbBlockTableRecord& r) {
            const auto builder = self.lock();
            return builder ? builder->LoadBlock(r, handle) : Acad::eNoDatabase;
        });
        // Bit 1 is anonymous, 2 has attribute definitions, 4 external reference, 8 overlay; an
        // overlaid reference gives 12. From here on rec belongs to the database or is deleted.
        AddRecord(blocks, b, rec,
                  (b.anonymous ? 1 : 0) | (b.hasAttdefs ? 2 : 0) | (b.isXref ? 4 : 0) |
                      (b.isOverlaid ? 8 : 0));
        // A block without a mark, or with one that cannot be read, is still kept; only the mark is
        // missing then.
        for (const Handle mark : {b.blockEntity, b.endBlock}) {
            EntityRecord e;
            if (!mark || !m_file->ReadEntity(mark, e))
                continue;
            AcDbObjectId id;
            AddEntity(e, Id(b.handle), id);
        }
    }
    const AcDbObjectId layers = AddTable<AcDbLayerTable>(AcDbTableKind::kLayer, h.layerControl);
    for (const auto& l : m_file->Layers()) {
        auto* rec = new AcDbLayerTableRecord;
        // Colour numbers above 256 fall back to 7. Whether the layer is off goes in as a value of
        // its own, not as the sign of the colour.
        rec->setRaw(AcCmColor(static_cast<uint16_t>(l.color <= 256 ? l.color : 7)), l.off,
                    Id(l.linetype));
        // Bit 1 is frozen, 2 frozen in new viewports, 4 locked.
        AddRecord(layers, l, rec,
                  (l.frozen ? 1 : 0) | (l.frozenInNew ? 2 : 0) | (l.locked ? 4 : 0));
    }
    const AcDbObjectId ltypes =
        AddTable<AcDbLinetypeTable>(AcDbTableKind::kLinetype, h.ltypeControl);
    for (const auto& lt : m_file->Linetypes()) {
        auto* rec = new AcDbLinetypeTableRecord;
        std::vector<AcDbLinetypeTableRecord::Dash> dashes;
        for (const auto& d : lt.dashes) {
            AcDbLinetypeTableRecord::Dash dash;
            dash.length = d.length;
            dash.complexType = d.shapeFlag;
            dash.shapeNumber = d.shapeCode;
            dash.offset = {d.offset.x, d.offset.y};
            dash.scale = d.scale;
            dash.rotation = d.rotation;
            dashes.push_back(dash);
        }
        rec->setRaw(lt.description, lt.patternLength, lt.alignment, std::move(dashes));
        AddRecord(ltypes, lt, rec, 0);
    }
    const AcDbObjectId styles =
        AddTable<AcDbTextStyleTable>(AcDbTableKind::kTextStyle, h.styleControl);
    for (const auto& s : m_file->TextStyles()) {
        auto* rec = new AcDbTextStyleTableRecord;
        rec->textSize = s.fixedHeight;
        rec->xScale = s.widthFactor;
        rec->obliquingAngle = s.obliqueAngle;
        rec->priorSize = s.lastHeight;
        rec->flagBits = s.generation;
        rec->fileName = s.fontFile;
        rec->bigFontFileName = s.bigFontFile;
        // Bit 1 marks a shape file and 4 vertical text. The generation bits are a separate field
        // and do not belong in these flags.
        AddRecord(styles, s, rec, (s.isShapeFile ? 1 : 0) | (s.vertical ? 4 : 0));
    }
    const AcDbObjectId vports =
        AddTable<AcDbViewportTable>(AcDbTableKind::kViewport, h.vportControl);
    for (const auto& v : m_file->Viewports()) {
        auto* rec = new AcDbViewportTableRecord;
        rec->setCenterPoint(P2d(v.viewCenter));
        rec->setHeight(v.viewHeight);
        rec->setWidth(v.viewWidth);
        rec->setTarget(P3(v.viewTarget));
        rec->setViewDirection(V3(v.viewDirection));
        rec->setViewTwist(v.viewTwist);
        rec->setLensLength(v.lensLength);
        rec->setFrontClipDistance(v.frontClip);
        rec->setBackClipDistance(v.backClip);
        rec->setViewMode(v.viewMode);
        rec->setLowerLeftCorner(P2d(v.lowerLeft));
        rec->setUpperRightCorner(P2d(v.upperRight));
        rec->ucsFollowMode = v.ucsFollow;
        rec->circleSides = v.circleZoom;
        rec->fastZoomsEnabled = v.fastZoom;
        rec->ucsIconMode = v.ucsIcon;
        rec->gridEnabled = v.gridOn;
        rec->snapEnabled = v.snapOn;
        rec->isometricSnapEnabled = v.snapStyle;
        rec->snapPair = v.snapIsopair;
        rec->snapAngle = v.snapRotation;
        rec->snapBase = P2d(v.snapBase);
        rec->snapIncrements = {v.snapSpacing.x, v.snapSpacing.y};
        rec->gridIncrements = {v.gridSpacing.x, v.gridSpacing.y};
        // The render mode and UCS fields of a release 2000 viewport are not set on the record;
        // LoadObjects attaches the original bytes, which still have them.
        AddRecord(vports, v, rec, 0);
    }
    const AcDbObjectId views = AddTable<AcDbViewTable>(AcDbTableKind::kView, h.viewControl);
    for (const auto& v : m_file->Views()) {
        auto* rec = new AcDbViewTableRecord;
        rec->setCenterPoint(P2d(v.center));
        rec->setHeight(v.height);
        rec->setWidth(v.width);
        rec->setTarget(P3(v.target));
        rec->setViewDirection(V3(v.direction));
        rec->setViewTwist(v.twist);
        rec->setLensLength(v.lensLength);
        rec->setFrontClipDistance(v.frontClip);
        rec->setBackClipDistance(v.backClip);
        rec->setViewMode(v.viewMode);
        rec->setRenderMode(v.renderMode);
        // Bit 1 marks a paper space view. The UCS saved with the view is not set here and stays in
        // the original that LoadObjects attaches.
        AddRecord(views, v, rec, v.paperSpace ? 1 : 0);
    }
    const AcDbObjectId ucss = AddTable<AcDbUCSTable>(AcDbTableKind::kUCS, h.ucsControl);
    for (const auto& u : m_file->Ucss()) {
        // Only the origin and the two axes go into the host's record; the elevation and the
        // orthographic fields of release 2000 remain in the kept original.
        auto* rec = new AcDbUCSTableRecord;
        rec->origin = P3(u.origin);
        rec->xAxis = V3(u.xAxis);
        rec->yAxis = V3(u.yAxis);
        AddRecord(ucss, u, rec, 0);
    }
    const AcDbObjectId apps = AddTable<AcDbRegAppTable>(AcDbTableKind::kRegApp, h.appidControl);
    for (const auto& r : m_file->AppIds())
        AddRecord(apps, r, new AcDbRegAppTableRecord, 0);
    const AcDbObjectId dims =
        AddTable<AcDbDimStyleTable>(AcDbTableKind::kDimStyle, h.dimstyleControl);
    for (const auto& r : m_file->DimStyles()) {
        auto* rec = new AcDbDimStyleTableRecord;
        std::vector<HeaderVariable> vars;
        // The returned names, those release 14 has no place for, are not needed here; LoadObjects
        // calls this again to collect them.
        DimVarsOf(r, vars);
        for (const auto& v : vars)
            rec->setVar(v.name, Convert(v.value));
        // Set only when the style names a text style, so that no null handle is stored.
        if (r.textStyle)
            rec->setVar("DIMTXSTY", AcDbHandle(r.textStyle));
        AddRecord(dims, r, rec, 0);
    }
    std::weak_ptr<Builder> self = weak_from_this();
    // Like the block loaders, this holds the builder weakly and does nothing once it is gone.
    m_db.setObjectsLoader([self](AcDbDatabase&) {
        if (const auto builder = self.lock())
            builder->LoadObjects();
    });
    // Passes on what the decoder has reported so far, including errors from reading the block
    // marks above.
    FlushErrors();
}

// Gives an empty name for handle 0 or a handle that belongs to no block, so callers need no check
// of their own.
std::string Builder::BlockName(Handle h) const {
    const BlockHeaderRecord* b = m_file->FindBlock(h);
    return b ? b->name : std::string();
}

// For releases 13 and 14 the variables pass through unchanged and nothing is reported as lacking.
// For release 2000 the four arrow handles, which the record keeps outside its list, are added
// first, because the conversion works on that list and turns block handles into names.
std::vector<std::string> Builder::DimVarsOf(const DimStyleRecord& r,
                                            std::vector<HeaderVariable>& vars) const {
    vars = r.vars;
    if (m_file->GetVersion() != Version::R2000)
        return {};
    // Code 5 is a hard pointer. A handle of 0 is added as well and stands for the closed filled
    // arrow.
    vars.push_back({"DIMLDRBLK", HandleValue{5, r.leaderArrow}});
    vars.push_back({"DIMBLK", HandleValue{5, r.arrow}});
    vars.push_back({"DIMBLK1", HandleValue{5, r.arrow1}});
    vars.push_back({"DIMBLK2", HandleValue{5, r.arrow2}});
    return DimVarsForRelease14(vars, [&](Handle b) { return BlockName(b); });
}

// Fills at most one of the optional contents, chosen by type or kind. When the decoding fails they
// all stay empty, and the raw bytes in o are still there for a save. The kind is compared by name
// because a class has no fixed number: it depends on the file.
void Builder::DecodeForText(Handle h, DwgOriginal& o) {
    const ObjectType type = o.raw.type;
    const std::string& kind = o.raw.kind;
    Handle owner = 0;
    if (DictionaryRecord d; (type == ObjectType::Dictionary || kind == "ACDBDICTIONARYWDFLT") &&
                            m_file->ReadDictionary(h, d))
        o.dictionary = std::move(d);
    else if (XrecordRecord x; kind == "XRECORD" && m_file->ReadXrecord(h, x))
        o.xrecord = std::move(x);
    else if (GroupRecord g; kind == "GROUP" && m_file->ReadGroup(h, g))
        o.group = std::move(g);
    else if (DictionaryVarRecord v; kind == "DICTIONARYVAR" && m_file->ReadDictionaryVar(h, v))
        o.dictionaryVar = std::move(v);
    else if (kind == "ACDBPLACEHOLDER")
        o.placeholder = m_file->ReadPlaceholder(h, owner);
}

// Called after each stage of loading, so the counter remembers what has been passed on. With three
// errors after the tables and two more after a block, the second call hands over only entries 3
// and 4.
void Builder::FlushErrors() {
    const auto& errors = m_file->Errors();
    for (; m_errorsReported < errors.size(); ++m_errorsReported)
        m_db.readErrors().push_back(errors[m_errorsReported]);
}

void Builder::Properties(AcDbEntity* ent, const EntityRecord& e) {
    const HeaderVars& h = m_file->Header();
    // BYLAYER is the starting value, so flag 0 and any value the switch does not know end up
    // there.
    Handle lt = h.ltypeByLayer;
    switch (e.linetypeFlags) {
    case 1:
        lt = h.ltypeByBlock;
        break;
    case 2:
        lt = h.ltypeContinuous;
        break;
    case 3:
        lt = e.linetype;
        break;
    }
    // A colour outside 0 to 256 becomes 256, BYLAYER: both -1 and 300 do.
    const uint16_t color = e.color >= 0 && e.color <= 256 ? static_cast<uint16_t>(e.color) : 256;
    ent->setPropertiesRaw(Id(e.layer), Id(lt), AcCmColor(color), e.linetypeScale, !e.invisible);
}

// Builds the host's own entity when the geometry was read cleanly and the kind has a build
// function. Anything else becomes a proxy that carries the original bytes, so a save can write it
// back. The caller owns the result until Add takes it.
AcDbEntity* Builder::MakeEntity(const EntityRecord& e) {
    if (e.geometryValid) {
        // Release 13 to 2000 keep LWPOLYLINE as a class; it is built as the fixed kind.
        const bool lw = std::holds_alternative<LwPolylineGeom>(e.geometry);
        // For a lightweight polyline e.type is the file's class number, which would not lead to
        // the fixed kind, so the geometry decides instead.
        const EntityKind* kind = KindOf(lw ? ObjectType::LwPolyline : e.type);
        if (kind && kind->build)
            return kind->build(BuildIn{e, m_db});
    }
    auto* proxy = new AcDbProxyEntity;
    proxy->setOriginalDxfName(e.kind);
    // Original gives nullptr when the raw bytes cannot be read; the proxy then has only its name.
    proxy->setOriginalData(Original(e.handle));
    return proxy;
}

// Reads an object's raw bytes for keeping, or gives nullptr when that fails. The contents for
// texts are not decoded here; LoadObjects does that for the objects it wraps.
std::shared_ptr<DwgOriginal> Builder::Original(Handle h) {
    auto o = std::make_shared<DwgOriginal>();
    if (!m_file->ReadRaw(h, o->raw))
        return nullptr;
    // The class list is copied from the file once, on first use, and then shared by every
    // original, instead of one copy for each object.
    if (!m_classes)
        m_classes = std::make_shared<const std::vector<DwgClass>>(m_file->Classes());
    o->classes = m_classes;
    return o;
}

// Works in two passes. The first attaches the original bytes to table records that the host holds
// only in part; the second wraps the objects still absent from the database in proxies. The second
// must come last, since it takes whatever has no object yet as not handled.
void Builder::LoadObjects() {
    // Records the host keeps less of than the file (by name only, or without all their
    // contents): as the file held them, under the name they had there.
    // Those of release 2000 also say what of them release 14 has no place for.
    auto keep = [&](const TableRecord& r, std::vector<std::string> lacks) {
        AcDbObjectId id;
        // Looks the id up without creating it: a record that was dropped while the tables were
        // built must not get an empty id here.
        if (m_db.getAcDbObjectId(id, false, AcDbHandle(r.handle)) != Acad::eOk)
            return;
        AcDbObject* rec = m_db.objectOf(id);
        // An original that is already attached is left alone, so a second run does not replace it.
        if (!rec || rec->originalData())
            return;
        if (auto original = Original(r.handle)) {
            original->name = r.name;
            if (original->raw.version == Version::R2000)
                original->release14Lacks = std::move(lacks);
            rec->setOriginalData(std::move(original));
        }
    };
    for (const auto& r : m_file->Views())
        keep(r, Release14Lacks(r));
    for (const auto& r : m_file->Ucss())
        keep(r, Release14Lacks(r));
    for (const auto& r : m_file->AppIds())
        keep(r, {});
    for (const auto& r : m_file->DimStyles()) {
        std::vector<HeaderVariable> vars;
        std::vector<std::string> lacks;
        for (const std::string& name : DimVarsOf(r, vars))
            lacks.push_back("DIMSTYLE " + name);
        keep(r, std::move(lacks));
    }
    if (m_file->GetVersion() == Version::R2000)
        for (const auto& r : m_file->Viewports())
            keep(r, Release14Lacks(r));
    // Every object of the map that the host has no class for: kept as it was, for a save.
    for (const Handle h : m_file->ObjectHandles()) {
        AcDbObjectId id;
        // An id alone proves nothing, because Id creates one for every handle referred to. Only an
        // id with an object behind it means that the object is loaded.
        if (m_db.getAcDbObjectId(id, false, AcDbHandle(h)) == Acad::eOk && m_db.objectOf(id))
            continue;
        // Entities came with their blocks (loaded before this); one still missing is in no
        // block's chain and is kept here, so that a save does not drop it unsaid.
        auto original = Original(h);
        // Without its bytes there is nothing to keep, so the object gets no proxy.
        if (!original)
            continue;
        DecodeForText(h, *original);
        auto* proxy = new AcDbProxyObject;
        proxy->setOriginalDxfName(original->raw.kind);
        // The kind and the owner have to be read before the original is moved into the proxy on
        // the next line.
        const Handle owner = original->raw.owner;
        proxy->setOriginalData(std::move(original));
        Add(proxy, h, Id(owner), id);
    }
    FlushErrors();
}

// Stores an entity and then, by recursion, its vertices or attributes. The parent goes first
// because its id is the owner of the children. If the parent is refused, none of its children are
// added. True means that the entity itself was stored, even when a child or the sequence end was
// not.
bool Builder::AddEntity(const EntityRecord& e, AcDbObjectId owner, AcDbObjectId& id) {
    AcDbEntity* ent = MakeEntity(e);
    Properties(ent, e);
    if (!Add(ent, e.handle, owner, id))
        return false;
    if (e.children.empty())
        return true;
    // Null when the stored object is no complex entity, as with a proxy. Children are then still
    // added under their owner but not linked to it, and the sequence end is not read.
    auto* complex = dynamic_cast<AcDbComplexEntity*>(m_db.objectOf(id));
    const auto* pline = std::get_if<PolylineGeom>(&e.geometry);
    for (const auto& child : e.children) {
        AcDbObjectId childId;
        bool added;
        if (e.type == ObjectType::Polyline2d && pline &&
            std::holds_alternative<VertexGeom>(child.geometry)) {
            // The file keeps 2D vertices at z 0; they lie at the polyline's elevation.
            EntityRecord atElevation = child;
            // Changed in a copy because the record is const: with an elevation of 2.5, a vertex at
            // (1, 1, 0) is stored at (1, 1, 2.5).
            std::get<VertexGeom>(atElevation.geometry).point.z = pline->elevation;
            added = AddEntity(atElevation, id, childId);
        } else {
            added = AddEntity(child, id, childId);
        }
        if (added && complex)
            complex->appendLoadedSubEntity(childId);
    }
    // Only inserts and polylines name a sequence end; for other geometry the handle stays 0 and
    // the step below is skipped.
    Handle seqend = 0;
    if (const auto* i = std::get_if<InsertGeom>(&e.geometry))
        seqend = i->seqend;
    else if (const auto* p = std::get_if<PolylineGeom>(&e.geometry))
        seqend = p->seqend;
    EntityRecord end;
    AcDbObjectId endId;
    // The order of the tests matters: the end is read only when there is an entity to hold it, and
    // added only when it was read.
    if (complex && seqend && m_file->ReadEntity(seqend, end) && AddEntity(end, id, endId))
        complex->setSequenceEndRaw(endId);
    return true;
}

// Runs when the host first needs the contents of a block. A handle without a block header counts
// as an empty block, not as an error.
Acad::ErrorStatus Builder::LoadBlock(AcDbBlockTableRecord& rec, Handle block) {
    const BlockHeaderRecord* b = m_file->FindBlock(block);
    if (!b)
        return Acad::eOk;
    const AcDbObjectId owner = Id(block);
    for (const auto& e : m_file->BlockEntities(*b)) {
        AcDbObjectId id;
        // An entity whose handle is already taken is left out of the block's list; Add has noted
        // it among the read errors.
        if (AddEntity(e, owner, id))
            rec.appendLoaded(id);
    }
    FlushErrors();
    return Acad::eOk;
}

} // namespace

namespace {

// The common end of all the read functions: turns the decoder's status into the host's error code,
// and builds only when the status is ok. In the other cases the database gets no tables and the
// file is released on return.
Acad::ErrorStatus Build(std::unique_ptr<DwgFile> file, Status status, const std::string& path,
                        AcDbDatabase& db, bool lazyHeader = false) {
    switch (status) {
    case Status::ok:
        break;
    case Status::cannotOpen: {
        std::error_code ec;
        // The overload with an error code does not throw, so a path that cannot even be examined
        // is reported as not found.
        return std::filesystem::exists(path, ec) ? Acad::eFileAccessErr : Acad::eFileNotFound;
    }
    case Status::notDrawing:
        return Acad::eDwgNotRecognized;
    case Status::unsupportedVersion:
        return Acad::eInvalidDwgVersion;
    case Status::damaged:
        // why, for DWGINFO-like reports of the caller
        for (const std::string& e : file->Errors())
            db.readErrors().push_back(e);
        return Acad::eBadDwgHeader;
    }
    // A shared_ptr is required, because building the tables takes weak and shared references to
    // the builder itself.
    auto builder = std::make_shared<Builder>(std::move(file), db);
    db.setOriginalFileName(path);
    builder->BuildHeaderAndTables(lazyHeader);
    // The loaders refer to the builder only weakly. Without this line it would be destroyed on
    // return, and the blocks could no longer be loaded.
    db.keepAlive(builder);
    return Acad::eOk;
}

} // namespace

Acad::ErrorStatus ReadDwgFile(const std::string& path, AcDbDatabase& db) {
    auto file = std::make_unique<DwgFile>();
    // The status is taken before the file is moved into Build, which still needs the file's error
    // list when the status is damaged.
    const Status s = file->Open(path);
    return Build(std::move(file), s, path, db);
}

Acad::ErrorStatus ReadDwgSource(uint64_t size,
                                const std::function<bool(uint64_t, uint8_t*, size_t)>& readAt,
                                const std::string& name, AcDbDatabase& db) {
    auto file = std::make_unique<DwgFile>();
    const Status s = file->Read({size, readAt});
    return Build(std::move(file), s, name, db);
}

Acad::ErrorStatus ReadDwgViewportsSource(
    uint64_t size, const std::function<bool(uint64_t, uint8_t*, size_t)>& readAt,
    const std::string& name, AcDbDatabase& db) {
    auto file = std::make_unique<DwgFile>();
    // Reads only the header and viewports, and the last argument of Build leaves the header
    // variables to be fetched on demand, which suits a caller that wants just a few values.
    const Status s = file->Read({size, readAt}, Scope::headerAndViewports);
    return Build(std::move(file), s, name, db, true);
}

Acad::ErrorStatus ReadDwgData(std::vector<uint8_t> bytes, const std::string& name,
                              AcDbDatabase& db) {
    auto file = std::make_unique<DwgFile>();
    // The bytes are moved on, so the drawing is not copied for this call.
    const Status s = file->Load(std::move(bytes));
    return Build(std::move(file), s, name, db);
}

} // namespace dwg
