#pragma once
// Symbol tables (block, layer, text style, linetype, view, UCS, viewport, application,
// dimension style), their records and iterators.
#include "platform/cad/dbmain.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class AcDbSymbolTable;
class AcDbBlockTableRecordIterator;

// A named record of a table. Names compare without regard to ASCII letter case.
class AcDbSymbolTableRecord : public AcDbObject {
public:
    const char* kindName() const override { return "AcDbSymbolTableRecord"; }
    // The name stays owned by the record: valid while it is open.
    Acad::ErrorStatus getName(const char*& name) const;
    Acad::ErrorStatus getName(std::string& name) const;
    const std::string& name() const { return m_name; }
    // Needs write. Refuses an empty name (eInvalidInput) and one that another live record of
    // the same table has (eDuplicateRecordName).
    Acad::ErrorStatus setName(const char* name);
    // Dependent on an external reference ("XREF|NAME").
    bool isDependent() const;
    // The record's flag bits as the file keeps them (70 group), for builders and dumps.
    int flags() const { return m_flags; }
    void setFlags(int flags) { m_flags = flags; }
    // For the reader: the name as the file has it, without checks.
    void setNameRaw(std::string name) { m_name = std::move(name); }

protected:
    void copyRecordDataFrom(const AcDbSymbolTableRecord& src);

private:
    std::string m_name;
    int m_flags = 0;
};

// A table: its records in table order.
class AcDbSymbolTable : public AcDbObject {
public:
    const char* kindName() const override { return "AcDbSymbolTable"; }
    virtual AcDbTableKind tableKind() const = 0;
    // Whether a live record of that name (or that id) is in the table.
    bool has(std::string_view name) const;
    bool has(AcDbObjectId id) const;
    Acad::ErrorStatus getAt(std::string_view name, AcDbObjectId& id, bool getErased = false) const;
    Acad::ErrorStatus getAt(std::string_view name, AcDbSymbolTableRecord*& rec, AcDb::OpenMode mode,
                            bool openErased = false) const;
    // Needs the table open for write and the database to be that of the table. The record
    // must be new (not in a database) or added by its builder and still in no table. It
    // stays open for write; the caller closes it. Names must be valid and unique, except that
    // anonymous blocks ("*U") and the tiled viewports named "*ACTIVE" may repeat.
    Acad::ErrorStatus add(AcDbObjectId& id, AcDbSymbolTableRecord* rec);
    Acad::ErrorStatus add(AcDbSymbolTableRecord* rec);
    // For the reader: appends a record of the file without name checks (files may hold
    // several "*ACTIVE" viewports or anonymous blocks of one name).
    Acad::ErrorStatus appendLoaded(AcDbObjectId recId);
    // Every record id in table order, erased ones included.
    const AcDbObjectIdArray& recordIds() const { return m_records; }
    // Whether a record is of the right class for this table.
    virtual bool accepts(const AcDbSymbolTableRecord* rec) const = 0;

    std::unique_ptr<AcDbObject> clone() const override { return nullptr; }

protected:
    Acad::ErrorStatus findName(std::string_view name, AcDbObjectId& id, bool getErased) const;

private:
    friend class AcDbSymbolTableIterator;
    friend class AcDbSymbolTableRecord;
    AcDbObjectIdArray m_records;
};

// Walks a table from the start (or the end), skipping erased records unless asked not to.
// The iterator stays valid while records are added; it is deleted by its user.
class AcDbSymbolTableIterator {
public:
    AcDbSymbolTableIterator(const AcDbSymbolTable* table, bool atBeginning, bool skipDeleted);
    virtual ~AcDbSymbolTableIterator() = default;
    void start(bool atBeginning = true, bool skipDeleted = true);
    bool done() const;
    void step(bool forward = true, bool skipDeleted = true);
    Acad::ErrorStatus getRecordId(AcDbObjectId& id) const;
    Acad::ErrorStatus getRecord(AcDbSymbolTableRecord*& rec, AcDb::OpenMode mode,
                                bool openErased = false) const;
    // Moves to the given record; eKeyNotFound when it is not in the table.
    Acad::ErrorStatus seek(AcDbObjectId id);

private:
    void skip(bool forward, bool skipDeleted);
    AcDbDatabase* m_db;
    AcDbObjectId m_tableId;
    std::ptrdiff_t m_pos = 0;
    bool m_skipDeleted = true;
    const AcDbObjectIdArray& records() const;
};

// Typed tables, records and iterators share their code through these templates.
template <class Rec> class AcDbSymbolTableIteratorT : public AcDbSymbolTableIterator {
public:
    using AcDbSymbolTableIterator::AcDbSymbolTableIterator;
    using AcDbSymbolTableIterator::getRecord;
    Acad::ErrorStatus getRecord(Rec*& rec, AcDb::OpenMode mode, bool openErased = false) const {
        rec = nullptr;
        AcDbObjectId id;
        Acad::ErrorStatus es = getRecordId(id);
        if (es != Acad::eOk)
            return es;
        return acdbOpenObject(rec, id, mode, openErased);
    }
};

template <class Rec, class Iter, AcDbTableKind Kind>
class AcDbSymbolTableT : public AcDbSymbolTable {
public:
    AcDbTableKind tableKind() const override { return Kind; }
    bool accepts(const AcDbSymbolTableRecord* rec) const override {
        return dynamic_cast<const Rec*>(rec) != nullptr;
    }
    using AcDbSymbolTable::getAt;
    Acad::ErrorStatus getAt(std::string_view name, Rec*& rec, AcDb::OpenMode mode,
                            bool openErased = false) const {
        rec = nullptr;
        AcDbObjectId id;
        Acad::ErrorStatus es = findName(name, id, openErased);
        if (es != Acad::eOk)
            return es;
        return acdbOpenObject(rec, id, mode, openErased);
    }
    Acad::ErrorStatus newIterator(Iter*& it, bool atBeginning = true,
                                  bool skipDeleted = true) const {
        it = new Iter(this, atBeginning, skipDeleted);
        return Acad::eOk;
    }
};

// ---- Blocks ----

class AcDbBlockTableRecord : public AcDbSymbolTableRecord {
public:
    // Decodes the block's entities on first use; set by the reader, run once.
    using LazyLoader = std::function<Acad::ErrorStatus(AcDbBlockTableRecord&)>;

    const char* kindName() const override { return "AcDbBlockTableRecord"; }
    const char* dxfName() const override { return "BLOCK_RECORD"; }

    // Needs write. The entity must be new (or added by the builder and in no block); it is
    // owned by the block from then on and stays open for write.
    Acad::ErrorStatus appendAcDbEntity(AcDbObjectId& id, AcDbEntity* ent);
    Acad::ErrorStatus appendAcDbEntity(AcDbEntity* ent);
    // Walks the block's entities (decoding them first if they wait for it).
    Acad::ErrorStatus newIterator(AcDbBlockTableRecordIterator*& it, bool atBeginning = true,
                                  bool skipDeleted = true) const;
    // Entity ids in order, erased ones included (decoding them first).
    const AcDbObjectIdArray& entityIds() const;

    AcGePoint3d origin() const { return m_origin; }
    Acad::ErrorStatus setOrigin(const AcGePoint3d& p);
    // The file of an external reference; empty for an ordinary block.
    Acad::ErrorStatus pathName(std::string& path) const;
    const std::string& pathName() const { return m_path; }
    Acad::ErrorStatus setPathName(const char* path);
    bool isFromExternalReference() const { return !m_path.empty() || (flags() & 4) != 0; }
    bool isAnonymous() const { return (flags() & 1) != 0; }
    bool hasAttributeDefinitions() const { return (flags() & 2) != 0; }
    // *MODEL_SPACE and *PAPER_SPACE (and *PAPER_SPACEn).
    bool isLayout() const;
    const std::string& comments() const { return m_comments; }
    Acad::ErrorStatus setComments(const char* text);
    // The BLOCK and ENDBLK objects the file keeps for the block (may be null).
    AcDbObjectId blockBeginId() const { return m_beginId; }
    AcDbObjectId blockEndId() const { return m_endId; }

    // For the reader.
    void setLazyLoader(LazyLoader loader);
    bool entitiesLoaded() const { return !m_loader; }
    // Runs the lazy loader if one waits (the loader appends with appendLoaded).
    Acad::ErrorStatus ensureEntitiesLoaded() const;
    Acad::ErrorStatus appendLoaded(AcDbObjectId entId);
    void setBlockBeginEnd(AcDbObjectId begin, AcDbObjectId end);
    void setOriginRaw(const AcGePoint3d& p) { m_origin = p; }
    void setPathNameRaw(std::string p) { m_path = std::move(p); }

    // The spaces and blocks that live references use cannot be erased
    // (eCannotBeErasedByCaller); erasing a block erases its entities.
    Acad::ErrorStatus erase(bool erasing = true) override;
    AcDbObjectIdArray ownedIds() const override;
    std::unique_ptr<AcDbObject> clone() const override;
    void remapIds(const std::function<AcDbObjectId(AcDbObjectId)>& map) override;

private:
    friend class AcDbDatabase;
    friend class AcDbBlockTableRecordIterator;
    AcGePoint3d m_origin;
    std::string m_path;
    std::string m_comments;
    AcDbObjectId m_beginId, m_endId;
    mutable AcDbObjectIdArray m_entities;
    mutable LazyLoader m_loader;
};

class AcDbBlockTableRecordIterator {
public:
    AcDbBlockTableRecordIterator(const AcDbBlockTableRecord* block, bool atBeginning,
                                 bool skipDeleted);
    void start(bool atBeginning = true, bool skipDeleted = true);
    bool done() const;
    void step(bool forward = true, bool skipDeleted = true);
    Acad::ErrorStatus getEntityId(AcDbObjectId& id) const;
    Acad::ErrorStatus getEntity(AcDbEntity*& ent, AcDb::OpenMode mode,
                                bool openErased = false) const;
    Acad::ErrorStatus seek(AcDbObjectId id);

private:
    void skip(bool forward, bool skipDeleted);
    const AcDbObjectIdArray& ids() const;
    AcDbDatabase* m_db;
    AcDbObjectId m_blockId;
    std::ptrdiff_t m_pos = 0;
    bool m_skipDeleted = true;
};

class AcDbBlockTableIterator : public AcDbSymbolTableIteratorT<AcDbBlockTableRecord> {
    using AcDbSymbolTableIteratorT::AcDbSymbolTableIteratorT;
};
class AcDbBlockTable
    : public AcDbSymbolTableT<AcDbBlockTableRecord, AcDbBlockTableIterator, AcDbTableKind::kBlock> {
public:
    const char* kindName() const override { return "AcDbBlockTable"; }
    const char* dxfName() const override { return "BLOCK_CONTROL"; }
};

// Names of the two spaces.
inline constexpr const char* ACDB_MODEL_SPACE = "*MODEL_SPACE";
inline constexpr const char* ACDB_PAPER_SPACE = "*PAPER_SPACE";

// ---- Layers ----

class AcDbLayerTableRecord : public AcDbSymbolTableRecord {
public:
    const char* kindName() const override { return "AcDbLayerTableRecord"; }
    const char* dxfName() const override { return "LAYER"; }
    AcCmColor color() const { return m_color; }
    Acad::ErrorStatus setColor(const AcCmColor& c);
    AcDbObjectId linetypeObjectId() const { return m_linetype; }
    Acad::ErrorStatus setLinetypeObjectId(AcDbObjectId id);
    // Off is kept apart from the colour (the file stores it as a negative colour).
    bool isOff() const { return m_off; }
    Acad::ErrorStatus setIsOff(bool off);
    bool isFrozen() const { return (flags() & 1) != 0; }
    Acad::ErrorStatus setIsFrozen(bool frozen);
    bool isLocked() const { return (flags() & 4) != 0; }
    Acad::ErrorStatus setIsLocked(bool locked);
    bool VPDFLT() const { return (flags() & 2) != 0; }
    Acad::ErrorStatus setVPDFLT(bool frozen);
    // For the reader.
    void setRaw(AcCmColor color, bool off, AcDbObjectId linetype) {
        m_color = color;
        m_off = off;
        m_linetype = linetype;
    }
    // Layer "0", the current layer and layers that live entities are on cannot be erased.
    Acad::ErrorStatus erase(bool erasing = true) override;
    std::unique_ptr<AcDbObject> clone() const override;
    void remapIds(const std::function<AcDbObjectId(AcDbObjectId)>& map) override;

private:
    AcCmColor m_color{7};
    AcDbObjectId m_linetype;
    bool m_off = false;
};
class AcDbLayerTableIterator : public AcDbSymbolTableIteratorT<AcDbLayerTableRecord> {
    using AcDbSymbolTableIteratorT::AcDbSymbolTableIteratorT;
};
class AcDbLayerTable
    : public AcDbSymbolTableT<AcDbLayerTableRecord, AcDbLayerTableIterator, AcDbTableKind::kLayer> {
public:
    const char* kindName() const override { return "AcDbLayerTable"; }
    const char* dxfName() const override { return "LAYER_CONTROL"; }
};

// ---- Text styles ----

class AcDbTextStyleTableRecord : public AcDbSymbolTableRecord {
public:
    const char* kindName() const override { return "AcDbTextStyleTableRecord"; }
    const char* dxfName() const override { return "STYLE"; }
    double textSize = 0.0;
    double xScale = 1.0;
    double obliquingAngle = 0.0;
    double priorSize = 0.2;
    int flagBits = 0; // 2 backwards, 4 upside down
    std::string fileName;
    std::string bigFontFileName;
    bool isShapeFile() const { return (flags() & 1) != 0; }
    bool isVertical() const { return (flags() & 4) != 0; }
    std::unique_ptr<AcDbObject> clone() const override;
};
class AcDbTextStyleTableIterator : public AcDbSymbolTableIteratorT<AcDbTextStyleTableRecord> {
    using AcDbSymbolTableIteratorT::AcDbSymbolTableIteratorT;
};
class AcDbTextStyleTable
    : public AcDbSymbolTableT<AcDbTextStyleTableRecord, AcDbTextStyleTableIterator,
                              AcDbTableKind::kTextStyle> {
public:
    const char* kindName() const override { return "AcDbTextStyleTable"; }
    const char* dxfName() const override { return "STYLE_CONTROL"; }
};

// ---- Linetypes ----

class AcDbLinetypeTableRecord : public AcDbSymbolTableRecord {
public:
    struct Dash {
        double length = 0.0;
        int complexType = 0; // bits: 1 absolute rotation, 2 text, 4 shape
        int shapeNumber = 0;
        AcDbObjectId styleId;
        AcGeVector2d offset;
        double scale = 1.0;
        double rotation = 0.0;
        std::string text;
    };
    const char* kindName() const override { return "AcDbLinetypeTableRecord"; }
    const char* dxfName() const override { return "LTYPE"; }
    const std::string& comments() const { return m_comments; }
    Acad::ErrorStatus setComments(const char* text);
    double patternLength() const { return m_patternLength; }
    int alignment() const { return m_alignment; } // 'A'
    int numDashes() const { return static_cast<int>(m_dashes.size()); }
    double dashLengthAt(int i) const;
    const std::vector<Dash>& dashes() const { return m_dashes; }
    // For the reader.
    void setRaw(std::string comments, double patternLength, int alignment,
                std::vector<Dash> dashes) {
        m_comments = std::move(comments);
        m_patternLength = patternLength;
        m_alignment = alignment;
        m_dashes = std::move(dashes);
    }
    // BYLAYER, BYBLOCK, CONTINUOUS and linetypes in use cannot be erased.
    Acad::ErrorStatus erase(bool erasing = true) override;
    std::unique_ptr<AcDbObject> clone() const override;
    void remapIds(const std::function<AcDbObjectId(AcDbObjectId)>& map) override;

private:
    std::string m_comments;
    double m_patternLength = 0.0;
    int m_alignment = 'A';
    std::vector<Dash> m_dashes;
};
class AcDbLinetypeTableIterator : public AcDbSymbolTableIteratorT<AcDbLinetypeTableRecord> {
    using AcDbSymbolTableIteratorT::AcDbSymbolTableIteratorT;
};
class AcDbLinetypeTable
    : public AcDbSymbolTableT<AcDbLinetypeTableRecord, AcDbLinetypeTableIterator,
                              AcDbTableKind::kLinetype> {
public:
    const char* kindName() const override { return "AcDbLinetypeTable"; }
    const char* dxfName() const override { return "LTYPE_CONTROL"; }
};

// ---- Views and viewports ----

// What a view and a viewport have in common.
class AcDbAbstractViewTableRecord : public AcDbSymbolTableRecord {
public:
    const char* kindName() const override { return "AcDbAbstractViewTableRecord"; }
    // View centre in display coordinates.
    AcGePoint2d centerPoint() const { return m_center; }
    void setCenterPoint(const AcGePoint2d& p) { m_center = p; }
    double height() const { return m_height; }
    void setHeight(double h) { m_height = h; }
    double width() const { return m_width; }
    void setWidth(double w) { m_width = w; }
    AcGePoint3d target() const { return m_target; }
    void setTarget(const AcGePoint3d& p) { m_target = p; }
    AcGeVector3d viewDirection() const { return m_direction; }
    void setViewDirection(const AcGeVector3d& v) { m_direction = v; }
    double viewTwist() const { return m_twist; }
    void setViewTwist(double a) { m_twist = a; }
    double lensLength() const { return m_lens; }
    void setLensLength(double l) { m_lens = l; }
    double frontClipDistance() const { return m_front; }
    void setFrontClipDistance(double d) { m_front = d; }
    double backClipDistance() const { return m_back; }
    void setBackClipDistance(double d) { m_back = d; }
    // The view mode bits (VIEWMODE): 1 perspective, 2 front clip, 4 back clip, 16 front at eye.
    int viewMode() const { return m_viewMode; }
    void setViewMode(int m) { m_viewMode = m; }
    bool perspectiveEnabled() const { return (m_viewMode & 1) != 0; }
    bool frontClipEnabled() const { return (m_viewMode & 2) != 0; }
    bool backClipEnabled() const { return (m_viewMode & 4) != 0; }
    bool frontClipAtEye() const { return (m_viewMode & 16) != 0; }
    int renderMode() const { return m_renderMode; }
    void setRenderMode(int m) { m_renderMode = m; }

protected:
    void copyViewDataFrom(const AcDbAbstractViewTableRecord& src);

private:
    AcGePoint2d m_center;
    double m_height = 9.0, m_width = 12.0;
    AcGePoint3d m_target;
    AcGeVector3d m_direction{0, 0, 1};
    double m_twist = 0.0, m_lens = 50.0, m_front = 0.0, m_back = 0.0;
    int m_viewMode = 0, m_renderMode = 0;
};

class AcDbViewTableRecord : public AcDbAbstractViewTableRecord {
public:
    const char* kindName() const override { return "AcDbViewTableRecord"; }
    const char* dxfName() const override { return "VIEW"; }
    bool isPaperspaceView() const { return (flags() & 1) != 0; }
    std::unique_ptr<AcDbObject> clone() const override;
};
class AcDbViewTableIterator : public AcDbSymbolTableIteratorT<AcDbViewTableRecord> {
    using AcDbSymbolTableIteratorT::AcDbSymbolTableIteratorT;
};
class AcDbViewTable
    : public AcDbSymbolTableT<AcDbViewTableRecord, AcDbViewTableIterator, AcDbTableKind::kView> {
public:
    const char* kindName() const override { return "AcDbViewTable"; }
    const char* dxfName() const override { return "VIEW_CONTROL"; }
};

// A tiled viewport of model space; "*ACTIVE" names the ones on screen.
class AcDbViewportTableRecord : public AcDbAbstractViewTableRecord {
public:
    const char* kindName() const override { return "AcDbViewportTableRecord"; }
    const char* dxfName() const override { return "VPORT"; }
    // Corners on the screen as fractions 0..1 of its width and height.
    AcGePoint2d lowerLeftCorner() const { return m_ll; }
    void setLowerLeftCorner(const AcGePoint2d& p) { m_ll = p; }
    AcGePoint2d upperRightCorner() const { return m_ur; }
    void setUpperRightCorner(const AcGePoint2d& p) { m_ur = p; }
    int ucsFollowMode = 0;
    int circleSides = 100;
    bool fastZoomsEnabled = true;
    int ucsIconMode = 3; // 1 on, 2 at origin
    bool gridEnabled = false;
    bool snapEnabled = false;
    bool isometricSnapEnabled = false;
    int snapPair = 0;
    double snapAngle = 0.0;
    AcGePoint2d snapBase;
    AcGeVector2d snapIncrements{1, 1};
    AcGeVector2d gridIncrements{0, 0};
    std::unique_ptr<AcDbObject> clone() const override;

private:
    AcGePoint2d m_ll{0, 0};
    AcGePoint2d m_ur{1, 1};
};
class AcDbViewportTableIterator : public AcDbSymbolTableIteratorT<AcDbViewportTableRecord> {
    using AcDbSymbolTableIteratorT::AcDbSymbolTableIteratorT;
};
class AcDbViewportTable
    : public AcDbSymbolTableT<AcDbViewportTableRecord, AcDbViewportTableIterator,
                              AcDbTableKind::kViewport> {
public:
    const char* kindName() const override { return "AcDbViewportTable"; }
    const char* dxfName() const override { return "VPORT_CONTROL"; }
};

// ---- UCS, applications, dimension styles ----

class AcDbUCSTableRecord : public AcDbSymbolTableRecord {
public:
    const char* kindName() const override { return "AcDbUCSTableRecord"; }
    const char* dxfName() const override { return "UCS"; }
    AcGePoint3d origin;
    AcGeVector3d xAxis{1, 0, 0};
    AcGeVector3d yAxis{0, 1, 0};
    std::unique_ptr<AcDbObject> clone() const override;
};
class AcDbUCSTableIterator : public AcDbSymbolTableIteratorT<AcDbUCSTableRecord> {
    using AcDbSymbolTableIteratorT::AcDbSymbolTableIteratorT;
};
class AcDbUCSTable
    : public AcDbSymbolTableT<AcDbUCSTableRecord, AcDbUCSTableIterator, AcDbTableKind::kUCS> {
public:
    const char* kindName() const override { return "AcDbUCSTable"; }
    const char* dxfName() const override { return "UCS_CONTROL"; }
};

class AcDbRegAppTableRecord : public AcDbSymbolTableRecord {
public:
    const char* kindName() const override { return "AcDbRegAppTableRecord"; }
    const char* dxfName() const override { return "APPID"; }
    std::unique_ptr<AcDbObject> clone() const override;
};
class AcDbRegAppTableIterator : public AcDbSymbolTableIteratorT<AcDbRegAppTableRecord> {
    using AcDbSymbolTableIteratorT::AcDbSymbolTableIteratorT;
};
class AcDbRegAppTable : public AcDbSymbolTableT<AcDbRegAppTableRecord, AcDbRegAppTableIterator,
                                                AcDbTableKind::kRegApp> {
public:
    const char* kindName() const override { return "AcDbRegAppTable"; }
    const char* dxfName() const override { return "APPID_CONTROL"; }
};

// A dimension style keeps its variables by name (DIMSCALE, DIMTXT...), as the header does.
class AcDbDimStyleTableRecord : public AcDbSymbolTableRecord {
public:
    const char* kindName() const override { return "AcDbDimStyleTableRecord"; }
    const char* dxfName() const override { return "DIMSTYLE"; }
    void setVar(const std::string& name, AcDbHeaderValue value);
    const AcDbHeaderValue* var(std::string_view name) const;
    const std::vector<std::pair<std::string, AcDbHeaderValue>>& vars() const { return m_vars; }
    std::unique_ptr<AcDbObject> clone() const override;

private:
    std::vector<std::pair<std::string, AcDbHeaderValue>> m_vars;
};
class AcDbDimStyleTableIterator : public AcDbSymbolTableIteratorT<AcDbDimStyleTableRecord> {
    using AcDbSymbolTableIteratorT::AcDbSymbolTableIteratorT;
};
class AcDbDimStyleTable
    : public AcDbSymbolTableT<AcDbDimStyleTableRecord, AcDbDimStyleTableIterator,
                              AcDbTableKind::kDimStyle> {
public:
    const char* kindName() const override { return "AcDbDimStyleTable"; }
    const char* dxfName() const override { return "DIMSTYLE_CONTROL"; }
};
