#pragma once
// The host's drawing databases: object ids and handles, objects with their open/close
// discipline, colours, dates, header variables and the database itself.
// A database and its objects belong to one thread at a time; the only process-wide state is
// the host's current drawing (host thread only) and the database serial counter (atomic).
#include "platform/cad/acadstrc.h"
#include "platform/cad/gegeom.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <forward_list>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

class AcDbDatabase;
class AcDbObject;
class AcDbEntity;
class AcDbSymbolTable;
class AcDbBlockTable;
class AcDbLayerTable;
class AcDbTextStyleTable;
class AcDbLinetypeTable;
class AcDbViewTable;
class AcDbUCSTable;
class AcDbViewportTable;
class AcDbRegAppTable;
class AcDbDimStyleTable;
class AcDbBlockTableRecord;
class AcDbLayerTableRecord;
class AcDbLinetypeTableRecord;
struct AcDbObjectStub;

// A handle: the object's number inside its drawing, stable across saves.
class AcDbHandle {
public:
    constexpr AcDbHandle() = default;
    constexpr AcDbHandle(uint64_t value) : m_value(value) {}
    constexpr bool isNull() const { return m_value == 0; }
    constexpr uint64_t value() const { return m_value; }
    constexpr bool operator==(const AcDbHandle&) const = default;
    constexpr auto operator<=>(const AcDbHandle&) const = default;
    // Upper-case hexadecimal without leading zeros, as the host prints handles ("1F").
    std::string toString() const;

private:
    uint64_t m_value = 0;
};

// An object's identity in a database. Ids stay valid as long as their database lives, also
// for objects not yet read (a reference to a handle) and for erased objects.
class AcDbObjectId {
public:
    constexpr AcDbObjectId() = default;
    bool isNull() const { return m_stub == nullptr; }
    // The id refers to an object that exists (not just a handle nobody bound) and is not erased.
    bool isValid() const;
    bool isErased() const;
    AcDbHandle handle() const;
    AcDbDatabase* database() const;
    bool operator==(const AcDbObjectId&) const = default;
    bool operator<(const AcDbObjectId& o) const { return m_stub < o.m_stub; }
    static const AcDbObjectId kNull;

    // For the host's implementation only.
    explicit AcDbObjectId(AcDbObjectStub* stub) : m_stub(stub) {}
    AcDbObjectStub* stub() const { return m_stub; }

private:
    AcDbObjectStub* m_stub = nullptr;
};

struct AcDbObjectIdHash {
    size_t operator()(const AcDbObjectId& id) const {
        return std::hash<const void*>()(static_cast<const void*>(id.stub()));
    }
};
using AcDbObjectIdArray = std::vector<AcDbObjectId>;

// A colour by its index in the host's 256-colour palette (ACI): 0 BYBLOCK, 256 BYLAYER.
class AcCmColor {
public:
    static constexpr uint16_t kByBlock = 0;
    static constexpr uint16_t kByLayer = 256;
    constexpr AcCmColor() = default;
    constexpr explicit AcCmColor(uint16_t index) : m_index(index) {}
    uint16_t colorIndex() const { return m_index; }
    // Indices outside 0..256 are refused with eInvalidInput.
    Acad::ErrorStatus setColorIndex(uint16_t index);
    bool isByLayer() const { return m_index == kByLayer; }
    bool isByBlock() const { return m_index == kByBlock; }
    void setByLayer() { m_index = kByLayer; }
    void setByBlock() { m_index = kByBlock; }
    bool operator==(const AcCmColor&) const = default;

private:
    uint16_t m_index = kByLayer;
};

// A calendar date and time of day as the database keeps TDCREATE and TDUPDATE. Stored in the
// file as a Julian day number and milliseconds past midnight.
class AcDbDate {
public:
    AcDbDate() = default; // all zero: no date
    AcDbDate(int32_t julianDay, int32_t msecPastMidnight);
    // Fields; a Julian day outside the years 1..9999 (or a date never set) gives all zeros.
    void setJulianDate(int32_t julianDay, int32_t msecPastMidnight);
    int32_t julianDay() const;
    int32_t msecPastMidnight() const;
    void getDate(short& month, short& day, short& year) const;
    void setDate(int month, int day, int year);
    void getTime(short& hour, short& min, short& sec, short& msec) const;
    void setTime(int hour, int min, int sec, int msec);
    short year() const { return m_year; }
    short month() const { return m_month; }
    short day() const { return m_day; }
    short hour() const { return m_hour; }
    short minute() const { return m_minute; }
    short second() const { return m_second; }
    short millisecond() const { return m_msec; }
    bool isZero() const { return m_year == 0 && m_month == 0 && m_day == 0; }
    // The current local time of the machine.
    static AcDbDate now();
    bool operator==(const AcDbDate&) const = default;

private:
    short m_year = 0, m_month = 0, m_day = 0, m_hour = 0, m_minute = 0, m_second = 0, m_msec = 0;
};

// One header variable's value as the reader found it.
using AcDbHeaderValue = std::variant<std::monostate, int16_t, int32_t, double, std::string,
                                     AcGePoint2d, AcGePoint3d, AcDbHandle, AcDbDate>;

// What a reader keeps of an object as the file held it (its data where the host does not
// decode it, or where the host keeps less than the file has), so that a save writes it back
// unchanged. Opaque here: the reader and the writer of the format know it.
class AcDbOriginalData {
public:
    virtual ~AcDbOriginalData() = default;
};

// Base of everything a database holds. An object is used between an open
// (acdbOpenObject) and its close(): any number of readers or one writer.
class AcDbObject {
public:
    AcDbObject();
    virtual ~AcDbObject();
    AcDbObject& operator=(const AcDbObject&) = delete;

    // The host's class name ("AcDbLine") and the file format's kind name ("LINE").
    virtual const char* kindName() const { return "AcDbObject"; }
    virtual const char* dxfName() const { return "OBJECT"; }

    AcDbObjectId objectId() const;
    AcDbHandle getAcDbHandle() const;
    AcDbObjectId ownerId() const { return m_ownerId; }
    Acad::ErrorStatus setOwnerId(AcDbObjectId owner);
    AcDbDatabase* database() const;
    bool isDatabaseResident() const { return m_stub != nullptr; }

    bool isErased() const { return m_erased; }
    bool isReadEnabled() const { return m_readers > 0 || m_writer; }
    bool isWriteEnabled() const { return m_writer; }
    int openReaders() const { return m_readers; }

    // Needs the object open for write. Erasing an erased object (or unerasing a live one)
    // gives eWasErased / eInvalidInput.
    virtual Acad::ErrorStatus erase(bool erasing = true);
    // From read to write: only when this is the one reader.
    Acad::ErrorStatus upgradeOpen();
    // From write to read.
    Acad::ErrorStatus downgradeOpen();
    // Ends one open. An object that is not in a database is the caller's to delete.
    Acad::ErrorStatus close();

    // For database implementations and builders: a fresh copy of the object's own data
    // (ids still pointing into the source database), and the remapping of every id it keeps.
    virtual std::unique_ptr<AcDbObject> clone() const;
    virtual void remapIds(const std::function<AcDbObjectId(AcDbObjectId)>& map);
    // Objects this one owns and that are copied and erased with it (vertices, attributes).
    virtual AcDbObjectIdArray ownedIds() const { return {}; }

    // The object as its file held it (see AcDbOriginalData); a copy is a new object and has
    // none.
    const std::shared_ptr<const AcDbOriginalData>& originalData() const { return m_original; }
    void setOriginalData(std::shared_ptr<const AcDbOriginalData> d) { m_original = std::move(d); }

protected:
    // A copy (for clone()) has the data of its kind but no id, owner or open state: it is a
    // new object.
    AcDbObject(const AcDbObject&) : AcDbObject() {}
    void copyObjectDataFrom(const AcDbObject& src);
    Acad::ErrorStatus assertWriteEnabled() const;

private:
    friend class AcDbDatabase;
    friend class AcDbSymbolTable;
    friend class AcDbBlockTableRecord;
    friend class AcDbComplexEntity;
    friend Acad::ErrorStatus acdbOpenAcDbObject(AcDbObject*&, AcDbObjectId, AcDb::OpenMode, bool);
    AcDbObjectStub* m_stub = nullptr;
    AcDbObjectId m_ownerId;
    int m_readers = 0;
    bool m_writer = true; // a new object is open for write until its first close
    bool m_erased = false;
    bool m_listed = false; // in its owner's list of records or entities
    std::shared_ptr<const AcDbOriginalData> m_original;
};

// Anything a database holds that has no class of its own: keeps its kind and handle.
class AcDbProxyObject : public AcDbObject {
public:
    const char* kindName() const override { return "AcDbProxyObject"; }
    const char* dxfName() const override { return m_dxfName.c_str(); }
    const std::string& originalDxfName() const { return m_dxfName; }
    void setOriginalDxfName(std::string name) { m_dxfName = std::move(name); }
    std::unique_ptr<AcDbObject> clone() const override;

private:
    std::string m_dxfName = "ACAD_PROXY_OBJECT";
};

// A dictionary of named objects.
class AcDbDictionary : public AcDbObject {
public:
    const char* kindName() const override { return "AcDbDictionary"; }
    const char* dxfName() const override { return "DICTIONARY"; }
    bool has(std::string_view key) const;
    Acad::ErrorStatus getAt(std::string_view key, AcDbObjectId& id) const;
    Acad::ErrorStatus setAt(const std::string& key, AcDbObjectId id);
    Acad::ErrorStatus remove(std::string_view key);
    const std::vector<std::pair<std::string, AcDbObjectId>>& entries() const { return m_entries; }
    std::unique_ptr<AcDbObject> clone() const override;
    void remapIds(const std::function<AcDbObjectId(AcDbObjectId)>& map) override;

private:
    std::vector<std::pair<std::string, AcDbObjectId>> m_entries;
};

// Base of what lies in a block: layer, linetype, colour and the kind's geometry.
class AcDbEntity : public AcDbObject {
public:
    const char* kindName() const override { return "AcDbEntity"; }
    const char* dxfName() const override { return "ENTITY"; }

    // Layer by name: looked up in the entity's database, or in the host's current drawing
    // while the entity is in none. Unknown names give eKeyNotFound. With doSubents the
    // entity's vertices and attributes follow (they need no open of their own).
    std::string layer() const;
    AcDbObjectId layerId() const { return m_layerId; }
    Acad::ErrorStatus setLayer(const char* name, bool doSubents = true);
    Acad::ErrorStatus setLayer(AcDbObjectId layerId, bool doSubents = true);
    // Linetype: "BYLAYER", "BYBLOCK" or a name of the linetype table.
    std::string linetype() const;
    AcDbObjectId linetypeId() const { return m_linetypeId; }
    Acad::ErrorStatus setLinetype(const char* name, bool doSubents = true);
    Acad::ErrorStatus setLinetype(AcDbObjectId linetypeId, bool doSubents = true);
    AcCmColor color() const { return m_color; }
    uint16_t colorIndex() const { return m_color.colorIndex(); }
    Acad::ErrorStatus setColor(const AcCmColor& color, bool doSubents = true);
    Acad::ErrorStatus setColorIndex(uint16_t index, bool doSubents = true);
    double linetypeScale() const { return m_linetypeScale; }
    Acad::ErrorStatus setLinetypeScale(double scale);
    bool isVisible() const { return m_visible; }
    Acad::ErrorStatus setVisibility(bool visible);
    // The owning block's id is ownerId(); the entity's database defaults (layer "0",
    // linetype BYLAYER, colour BYLAYER) come from setDatabaseDefaults.
    Acad::ErrorStatus setDatabaseDefaults(AcDbDatabase* db = nullptr);

    // For the reader: sets fields without open checks or lookups.
    void setPropertiesRaw(AcDbObjectId layer, AcDbObjectId linetype, AcCmColor color,
                          double ltScale = 1.0, bool visible = true);

    std::unique_ptr<AcDbObject> clone() const override;
    void remapIds(const std::function<AcDbObjectId(AcDbObjectId)>& map) override;

    // Moves the entity's geometry by the transformation (needs write). Kinds whose shape a
    // non-uniform scaling would change into another kind refuse it with
    // eCannotScaleNonUniformly; kinds without geometry give eNotApplicable.
    virtual Acad::ErrorStatus transformBy(const AcGeMatrix3d& xform);
    // A new entity (in no database) with this one's data and copies of its sub-entities.
    virtual std::unique_ptr<AcDbEntity> detachedCopy() const;

private:
    template <class F> Acad::ErrorStatus forSubents(bool doSubents, F&& f);
    AcDbObjectId m_layerId;
    AcDbObjectId m_linetypeId;
    AcCmColor m_color;
    double m_linetypeScale = 1.0;
    bool m_visible = true;
};

// Kinds of symbol table a database has.
enum class AcDbTableKind {
    kBlock,
    kLayer,
    kTextStyle,
    kLinetype,
    kView,
    kUCS,
    kViewport,
    kRegApp,
    kDimStyle,
    kCount
};

// Header variables a reader holds and has not handed to its database yet: the database asks
// for them one at a time by name until something needs them all (a change, the list of
// names), then takes them all in, in their order.
class AcDbHeaderSource {
public:
    virtual ~AcDbHeaderSource() = default;
    // The variable of this upper-case name, or nothing; `needsAll` set instead when only the
    // whole set can tell (a value made from several others).
    virtual std::optional<AcDbHeaderValue> find(std::string_view upperName, bool& needsAll) const = 0;
    // About how many variables giveAll gives.
    virtual size_t count() const = 0;
    // Every variable, in order: upper-case names that outlive the database.
    virtual void giveAll(const std::function<void(std::string_view, AcDbHeaderValue&&)>& put) const = 0;
};

// A drawing database. Objects are owned by it and live until it is destroyed (erasing only
// marks them). Not thread-safe by itself: one thread uses a database at a time (even a look-up
// may take in header variables a reader held back).
class AcDbDatabase {
public:
    // buildDefaultDrawing false: no objects at all (a reader fills it).
    // true: the nine tables, layer "0", linetypes BYBLOCK, BYLAYER and CONTINUOUS, text style
    // and dimension style "STANDARD", the application "ACAD", *MODEL_SPACE, *PAPER_SPACE and
    // an *ACTIVE viewport, and header variables for a new drawing.
    explicit AcDbDatabase(Adesk::Boolean buildDefaultDrawing = Adesk::kTrue);
    ~AcDbDatabase();
    AcDbDatabase(const AcDbDatabase&) = delete;
    AcDbDatabase& operator=(const AcDbDatabase&) = delete;

    // Reads a .dwg file into this database (meant for one built without a default drawing).
    // eOk when the file was readable; otherwise the database may hold part of the file.
    Acad::ErrorStatus readDwgFile(const char* fileName);
    // Reads only the header variables and the viewport table of a .dwg file (the other tables
    // stay empty, no block or entity is read, and only the parts of the file those need are
    // read): for a caller that wants a drawing's dates, insertion base, TILEMODE and views.
    // Accepts and refuses the files readDwgFile does, with the same status; the database is
    // for looking at, not for inserting or saving.
    Acad::ErrorStatus readDwgHeaderAndViewports(const char* fileName);
    const std::string& originalFileName() const { return m_fileName; }
    void setOriginalFileName(std::string name) { m_fileName = std::move(name); }
    // The format version string of the file read ("AC1014"), empty for a new drawing.
    const std::string& originalFileVersion() const { return m_fileVersion; }
    void setOriginalFileVersion(std::string v) { m_fileVersion = std::move(v); }

    // Header variables by name (without "$"; any case, kept upper case), in the order they
    // were first set.
    void setHeaderVar(std::string_view name, AcDbHeaderValue value);
    // The same for a name that is upper case already and outlives the database (a literal,
    // a reader's table of names): kept as it is instead of copied.
    void setHeaderVarStatic(std::string_view upperName, AcDbHeaderValue value);
    // Room for n variables more, for a reader about to set them.
    void reserveHeaderVars(size_t n);
    // A reader's variables, taken in when first needed whole; on a database that has header
    // variables already, at once.
    void setHeaderSource(std::shared_ptr<const AcDbHeaderSource> source);
    const AcDbHeaderValue* headerVar(std::string_view name) const;
    std::vector<std::string> headerVarNames() const;
    // Typed access; an absent or mistyped variable gives the new-drawing default.
    double headerReal(std::string_view name, double dflt = 0.0) const;
    int headerInt(std::string_view name, int dflt = 0) const;
    std::string headerString(std::string_view name) const;

    AcDbDate tdcreate() const;
    AcDbDate tdupdate() const;
    Acad::ErrorStatus setTdcreate(const AcDbDate& d);
    Acad::ErrorStatus setTdupdate(const AcDbDate& d);
    AcGePoint3d insbase() const;
    Acad::ErrorStatus setInsbase(const AcGePoint3d& p);
    bool tilemode() const;
    Acad::ErrorStatus setTilemode(bool mode);
    double dimscale() const;
    // The current layer; setClayer takes only a live layer record of this database.
    AcDbObjectId clayer() const;
    Acad::ErrorStatus setClayer(AcDbObjectId layerId);
    AcDbObjectId celtype() const;
    AcCmColor cecolor() const;
    AcDbHandle handseed() const { return AcDbHandle(m_nextHandle); }
    // What changed since the database was made or read (the DBMOD bits: 1 objects, 2 symbol
    // tables, 4 header variables). Changes of the host's current drawing also reach DBMOD.
    int dbmod() const { return m_dbmod; }
    void setDbmod(int bits) { m_dbmod = bits; }
    void markModified(int bits);

    // The tables, opened like any object (close them when done).
    Acad::ErrorStatus getBlockTable(AcDbBlockTable*& table, AcDb::OpenMode mode);
    Acad::ErrorStatus getLayerTable(AcDbLayerTable*& table, AcDb::OpenMode mode);
    Acad::ErrorStatus getTextStyleTable(AcDbTextStyleTable*& table, AcDb::OpenMode mode);
    Acad::ErrorStatus getLinetypeTable(AcDbLinetypeTable*& table, AcDb::OpenMode mode);
    Acad::ErrorStatus getViewTable(AcDbViewTable*& table, AcDb::OpenMode mode);
    Acad::ErrorStatus getUCSTable(AcDbUCSTable*& table, AcDb::OpenMode mode);
    Acad::ErrorStatus getViewportTable(AcDbViewportTable*& table, AcDb::OpenMode mode);
    Acad::ErrorStatus getRegAppTable(AcDbRegAppTable*& table, AcDb::OpenMode mode);
    Acad::ErrorStatus getDimStyleTable(AcDbDimStyleTable*& table, AcDb::OpenMode mode);
    AcDbObjectId tableId(AcDbTableKind kind) const;
    AcDbObjectId blockTableId() const { return tableId(AcDbTableKind::kBlock); }
    AcDbObjectId layerTableId() const { return tableId(AcDbTableKind::kLayer); }
    AcDbObjectId linetypeTableId() const { return tableId(AcDbTableKind::kLinetype); }
    AcDbObjectId viewportTableId() const { return tableId(AcDbTableKind::kViewport); }
    AcDbObjectId namedObjectsDictionaryId() const { return m_namedObjectsDict; }
    void setNamedObjectsDictionaryId(AcDbObjectId id) { m_namedObjectsDict = id; }
    // Ids of the two spaces (null when the block table lacks them).
    AcDbObjectId modelSpaceId() const;
    AcDbObjectId paperSpaceId() const;
    // Well-known linetypes by name, null when absent.
    AcDbObjectId byLayerLinetype() const;
    AcDbObjectId byBlockLinetype() const;
    AcDbObjectId continuousLinetype() const;

    // Makes a database of the source's model space (with the layers, linetypes, styles and
    // blocks it uses) the definition of the block blockName here, replacing an existing
    // definition's contents. Existing records of the same name win over the source's.
    // The source database is left unchanged.
    Acad::ErrorStatus insert(AcDbObjectId& blockId, const char* blockName, AcDbDatabase* source,
                             bool preserveSourceDatabase = true);

    // Adds an object with a new handle (it stays open for write as a new object is).
    Acad::ErrorStatus addAcDbObject(AcDbObjectId& id, AcDbObject* obj);

    // ---- For builders (the .dwg reader) ----
    // The id of a handle; with createIfNotFound a placeholder id that a later addObjectAt
    // binds, so that forward references can be resolved in one pass.
    Acad::ErrorStatus getAcDbObjectId(AcDbObjectId& id, bool createIfNotFound,
                                      const AcDbHandle& handle);
    // Adds an object under a handle of the file. The object is closed afterwards (as read
    // from disk). eHandleInUse when another object holds the handle (the object is then
    // the caller's to delete).
    Acad::ErrorStatus addObjectAt(AcDbObjectId& id, AcDbObject* obj, const AcDbHandle& handle);
    // Installs a table (already added) as this database's table of its kind.
    Acad::ErrorStatus setTable(AcDbTableKind kind, AcDbObjectId tableId);
    // Decodes every block's entities that are still waiting to be read.
    Acad::ErrorStatus loadAllEntities();
    // What a builder adds only when a save asks for it (the objects the host has no use
    // for): run once by loadAllObjects, after the entities.
    void setObjectsLoader(std::function<void(AcDbDatabase&)> loader) {
        m_objectsLoader = std::move(loader);
    }
    Acad::ErrorStatus loadAllObjects();
    // Anything the builder wants kept alive while the database lives (the file's bytes for
    // lazy decoding).
    void keepAlive(std::shared_ptr<void> p) { m_keepAlive.push_back(std::move(p)); }
    // Messages of the reader about what it could not decode.
    std::vector<std::string>& readErrors() { return m_readErrors; }
    const std::vector<std::string>& readErrors() const { return m_readErrors; }

    // Direct access without the open discipline, for the implementation of the host and of
    // the builders (never for module code): the object of an id, or nullptr.
    AcDbObject* objectOf(AcDbObjectId id) const;
    // A number unique among the databases of the process.
    uint64_t serial() const { return m_serial; }
    // Every object ever added, in the order added (erased ones included).
    size_t objectCount() const { return m_stubs.size(); }
    AcDbObject* objectAt(size_t i) const;

private:
    friend class AcDbObject;
    using DwgReadFrom = Acad::ErrorStatus (*)(uint64_t,
                                              const std::function<bool(uint64_t, uint8_t*, size_t)>&,
                                              const std::string&, AcDbDatabase&);
    Acad::ErrorStatus readDwgWith(const char* fileName, DwgReadFrom readFrom);
    AcDbObjectStub* newStub(AcDbHandle h);
    void buildDefaultDrawing();
    template <class T>
    Acad::ErrorStatus getTable(AcDbTableKind kind, T*& table, AcDb::OpenMode mode);

    std::vector<std::unique_ptr<AcDbObjectStub>> m_stubs;
    std::unordered_map<uint64_t, AcDbObjectStub*> m_byHandle;
    uint64_t m_nextHandle = 1;
    uint64_t m_serial;
    int m_dbmod = 0;
    AcDbObjectId m_tables[static_cast<int>(AcDbTableKind::kCount)];
    AcDbObjectId m_namedObjectsDict;
    // Header variables in the order first set, found through an open-addressing table of
    // their places (index + 1, 0 for free) hashed without regard to case.
    struct HeaderVar {
        std::string_view name;
        AcDbHeaderValue value;
    };
    size_t headerSlot(std::string_view name) const;
    void setHeaderVarAt(std::string_view name, bool copyName, AcDbHeaderValue&& value);
    void insertHeaderVar(std::string_view name, bool copyName, AcDbHeaderValue&& value);
    // Takes every variable of the source in (a database's reading, not a change of it).
    void takeHeaderSource() const;
    void rehashHeaderVars(size_t capacity);
    std::vector<HeaderVar> m_headerVars;
    std::vector<uint32_t> m_headerSlots;
    std::forward_list<std::string> m_headerNames; // the names the database copied
    // Until taken in: the reader's variables, and those asked for so far (stable places).
    mutable std::shared_ptr<const AcDbHeaderSource> m_headerSource;
    struct FoundHeaderVar {
        std::string name;
        AcDbHeaderValue value;
    };
    mutable std::deque<FoundHeaderVar> m_headerFound;
    std::string m_fileName;
    std::string m_fileVersion;
    std::vector<std::shared_ptr<void>> m_keepAlive;
    std::vector<std::string> m_readErrors;
    std::function<void(AcDbDatabase&)> m_objectsLoader;
};

// What an id points at: the object once it exists.
struct AcDbObjectStub {
    AcDbDatabase* db = nullptr;
    AcDbHandle handle;
    std::unique_ptr<AcDbObject> object;
};

// Opens an object for one operation. Fails with eWasOpenForWrite when it is open for write,
// eWasOpenForRead when asked for write while it is open for read, eWasErased for an erased
// object unless openErased, eNullObjectId / eUnknownHandle for ids without an object.
Acad::ErrorStatus acdbOpenAcDbObject(AcDbObject*& obj, AcDbObjectId id, AcDb::OpenMode mode,
                                     bool openErased = false);
Acad::ErrorStatus acdbOpenAcDbEntity(AcDbEntity*& ent, AcDbObjectId id, AcDb::OpenMode mode,
                                     bool openErased = false);
// Opens as a given class: eNotThatKindOfClass (and nothing left open) when it is another.
template <class T>
Acad::ErrorStatus acdbOpenObject(T*& obj, AcDbObjectId id, AcDb::OpenMode mode,
                                 bool openErased = false) {
    obj = nullptr;
    AcDbObject* p = nullptr;
    Acad::ErrorStatus es = acdbOpenAcDbObject(p, id, mode, openErased);
    if (es != Acad::eOk)
        return es;
    T* t = dynamic_cast<T*>(p);
    if (t == nullptr) {
        p->close();
        return Acad::eNotThatKindOfClass;
    }
    obj = t;
    return Acad::eOk;
}

// The host's current drawing (host thread only). The host program owns it and replaces it at
// NEW and OPEN; the previous one is handed back to be destroyed.
AcDbDatabase* acdbCurDwg();
std::unique_ptr<AcDbDatabase> acdbHostSetCurDwg(std::unique_ptr<AcDbDatabase> db);

// Entity names of the ADS interface: the handle and the database's serial. An entity name
// resolves only in the current drawing, and only to an object that exists.
Acad::ErrorStatus acdbGetAdsName(long (&name)[2], AcDbObjectId id);
Acad::ErrorStatus acdbGetObjectId(AcDbObjectId& id, const long (&name)[2]);

// Letter case folded the way the host compares symbol names (ASCII only).
bool acdbNamesEqual(std::string_view a, std::string_view b);
std::string acdbUpper(std::string_view s);
