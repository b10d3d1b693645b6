// Symbol tables, their records and iterators, and the entities of block table records.
#include "platform/cad/dbents.h"
#include "platform/cad/dbsymtb.h"

#include <cstring>

namespace {
// Characters the host refuses in symbol names; a leading "*" marks anonymous and
// special records and is allowed.
bool validSymbolName(std::string_view name) {
    // The length counts bytes, not characters: 255 bytes still pass, 256 do not, and an empty name
    // is refused.
    if (name.empty() || name.size() > 255)
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        // Read as unsigned, bytes from 0x80 up stay clear of the control range below, even where
        // plain char is signed.
        unsigned char c = static_cast<unsigned char>(name[i]);
        // The control test has to come first: strchr also matches the terminator of its list, so a
        // zero byte must be settled before it gets there.
        if (c < 0x20 || std::strchr("<>/\\\":;?*|,=`", c) != nullptr) {
            // "*U12" passes because the star is in front and something follows it; "*" alone and
            // "A*" are refused.
            if (c == '*' && i == 0 && name.size() > 1)
                continue;
            return false;
        }
    }
    return true;
}

// Whether a live object of db other than self keeps a reference to target.
bool isReferenced(AcDbDatabase* db, AcDbObjectId target, const AcDbObject* self) {
    if (db == nullptr)
        return false;
    // An entity that a block's loader still holds back could not be probed, and its layer or block
    // would look unused, so everything is asked for before the scan.
    db->loadAllEntities();
    bool found = false;
    // remapIds is made to replace ids, but it shows each one it handles to the callback. Handing
    // the same id back turns it into a plain visit that changes nothing.
    auto probe = [&](AcDbObjectId id) {
        if (id == target)
            found = true;
        return id;
    };
    for (size_t i = 0; i < db->objectCount() && !found; ++i) {
        AcDbObject* o = db->objectAt(i);
        if (o == nullptr || o == self || o->isErased())
            continue;
        // Only entities and layers count as users. The style ids in the dashes of a linetype, for
        // instance, keep nothing in use.
        if (dynamic_cast<AcDbEntity*>(o) == nullptr &&
            dynamic_cast<AcDbLayerTableRecord*>(o) == nullptr)
            continue;
        // The marks that bracket blocks and vertex lists show nothing: their layer and
        // linetype do not keep a record in use.
        if (dynamic_cast<AcDbBlockBegin*>(o) || dynamic_cast<AcDbBlockEnd*>(o) ||
            dynamic_cast<AcDbSequenceEnd*>(o))
            continue;
        o->remapIds(probe);
    }
    return found;
}
// Moves pos, in the walking direction, past the erased (or vanished) objects of ids: table
// records and block entities are walked the same way.
void SkipErased(const AcDbDatabase* db, const AcDbObjectIdArray& ids, std::ptrdiff_t& pos,
                bool forward, bool skipDeleted) {
    // The size is made signed so that pos can be compared with it after running down to -1.
    const auto size = static_cast<std::ptrdiff_t>(ids.size());
    // The walk ends on a live object or just outside the list, at size or at -1, which done()
    // takes as the end. With three ids whose first two are erased, going forward from 0 stops at
    // 2, and going back from 1 stops at -1. Without skipDeleted, pos stays where it is.
    while (skipDeleted && pos >= 0 && pos < size) {
        const AcDbObject* o = db->objectOf(ids[static_cast<size_t>(pos)]);
        if (o != nullptr && !o->isErased())
            break;
        pos += forward ? 1 : -1;
    }
}

} // namespace

// ---- Records ----

Acad::ErrorStatus AcDbSymbolTableRecord::getName(const char*& name) const {
    // The pointer leads into m_name itself, so it holds only until the record is renamed or
    // destroyed; the std::string form gives a copy that outlives both.
    name = m_name.c_str();
    return Acad::eOk;
}

Acad::ErrorStatus AcDbSymbolTableRecord::getName(std::string& name) const {
    name = m_name;
    return Acad::eOk;
}

// A record that sits in no table yet is checked only for its characters here; AcDbSymbolTable::add
// checks for duplicates when the record goes in.
Acad::ErrorStatus AcDbSymbolTableRecord::setName(const char* name) {
    if (!isWriteEnabled())
        return Acad::eNotOpenForWrite;
    // The null test must stay in front, since building a string_view from a null pointer is
    // undefined.
    if (name == nullptr || !validSymbolName(name))
        return Acad::eInvalidInput;
    if (AcDbDatabase* db = database()) {
        if (auto* table = dynamic_cast<AcDbSymbolTable*>(db->objectOf(ownerId()))) {
            AcDbObjectId other;
            // Finding the record itself is no clash, so a record may be given the name it already
            // has.
            if (table->getAt(name, other) == Acad::eOk && other != objectId())
                return Acad::eDuplicateRecordName;
        }
    }
    m_name = name;
    return Acad::eOk;
}

// Either sign is enough: a bar in the name, as in "PLAN|WALLS", or bit 16 in the flags, so flags
// of 20 (16 + 4) count as dependent. setName refuses the bar, so such a name does not get in
// through it.
bool AcDbSymbolTableRecord::isDependent() const {
    return m_name.find('|') != std::string::npos || (m_flags & 16) != 0;
}

// The record clones below all pass through here, directly or by copyViewDataFrom, so a field added
// to the base record needs copying only in this place.
void AcDbSymbolTableRecord::copyRecordDataFrom(const AcDbSymbolTableRecord& src) {
    copyObjectDataFrom(src);
    m_name = src.m_name;
    m_flags = src.m_flags;
}

// ---- Tables ----

Acad::ErrorStatus AcDbSymbolTable::findName(std::string_view name, AcDbObjectId& id,
                                            bool getErased) const {
    // Cleared first, so that a caller who gets an error is left with a null id and not with an old
    // one.
    id = AcDbObjectId::kNull;
    AcDbDatabase* db = database();
    if (db == nullptr)
        return Acad::eNoDatabase;
    // A live record wins over an erased one of the same name wherever the two stand, so an erased
    // match is only remembered while the scan goes on. With an erased "A" ahead of a live "A", the
    // live one is returned even when getErased is set.
    AcDbObjectId erased;
    for (AcDbObjectId rid : m_records) {
        // An id whose object is gone or of another kind gives null in the cast and is passed over.
        auto* rec = dynamic_cast<const AcDbSymbolTableRecord*>(db->objectOf(rid));
        if (rec == nullptr || !acdbNamesEqual(rec->name(), name))
            continue;
        if (!rec->isErased()) {
            id = rid;
            return Acad::eOk;
        }
        // Of several erased records with the name, the first in table order is kept.
        if (erased.isNull())
            erased = rid;
    }
    if (getErased && !erased.isNull()) {
        id = erased;
        return Acad::eOk;
    }
    return Acad::eKeyNotFound;
}

bool AcDbSymbolTable::has(std::string_view name) const {
    AcDbObjectId id;
    return findName(name, id, false) == Acad::eOk;
}

// This form asks only whether the id is listed, so an erased record still counts, while the form
// taking a name finds live records only.
bool AcDbSymbolTable::has(AcDbObjectId id) const {
    if (!id.isValid())
        return false;
    for (AcDbObjectId rid : m_records)
        if (rid == id)
            return true;
    return false;
}

Acad::ErrorStatus AcDbSymbolTable::getAt(std::string_view name, AcDbObjectId& id,
                                         bool getErased) const {
    return findName(name, id, getErased);
}

Acad::ErrorStatus AcDbSymbolTable::getAt(std::string_view name, AcDbSymbolTableRecord*& rec,
                                         AcDb::OpenMode mode, bool openErased) const {
    rec = nullptr;
    AcDbObjectId id;
    Acad::ErrorStatus es = findName(name, id, openErased);
    if (es != Acad::eOk)
        return es;
    // openErased is needed twice: findName uses it to choose an erased record, and the open call
    // is then told to accept one.
    return acdbOpenObject(rec, id, mode, openErased);
}

Acad::ErrorStatus AcDbSymbolTable::add(AcDbSymbolTableRecord* rec) {
    AcDbObjectId id;
    return add(id, rec);
}

// Every refusal comes before the first change, so a record that is turned down has neither owner
// nor listing from this table and can be corrected and added again.
Acad::ErrorStatus AcDbSymbolTable::add(AcDbObjectId& id, AcDbSymbolTableRecord* rec) {
    id = AcDbObjectId::kNull;
    if (rec == nullptr)
        return Acad::eNullObjectPointer;
    if (!isWriteEnabled())
        return Acad::eNotOpenForWrite;
    AcDbDatabase* db = database();
    if (db == nullptr)
        return Acad::eNoDatabase;
    if (!accepts(rec))
        return Acad::eWrongObjectType;
    // A record already in this database is still welcome as long as it has no owner; it then skips
    // addAcDbObject below and is only listed.
    if (rec->isDatabaseResident() && (rec->database() != db || !rec->ownerId().isNull()))
        return Acad::eAlreadyInDb;
    // The name has to be set before the record is added, since an empty one is refused here. This
    // also lets the test of the first character below rely on there being one.
    if (!validSymbolName(rec->name()))
        return Acad::eInvalidInput;
    // Anonymous blocks ("*U", "*D") may share a name, and so may the tiled viewports that
    // together make up the active configuration; everything else is unique.
    bool anonymousBlock = tableKind() == AcDbTableKind::kBlock && rec->name()[0] == '*' &&
                          !acdbNamesEqual(rec->name(), ACDB_MODEL_SPACE) &&
                          !acdbNamesEqual(rec->name(), ACDB_PAPER_SPACE);
    bool activeViewport =
        tableKind() == AcDbTableKind::kViewport && acdbNamesEqual(rec->name(), "*ACTIVE");
    // has() sees live records only, so the name of an erased record can be taken again. The model
    // and paper space names get no exemption as anonymous blocks, so a second live one is refused.
    if (!anonymousBlock && !activeViewport && has(rec->name()))
        return Acad::eDuplicateRecordName;
    if (!rec->isDatabaseResident()) {
        Acad::ErrorStatus es = db->addAcDbObject(id, rec);
        if (es != Acad::eOk)
            return es;
    }
    // Owner, listed flag and list entry belong together and are set in one go, here as in
    // appendLoaded. An entry without the flag would let appendLoaded list the record a second
    // time.
    rec->m_ownerId = objectId();
    rec->m_listed = true;
    m_records.push_back(rec->objectId());
    id = rec->objectId();
    return Acad::eOk;
}

// Lists a record that is already in the database. It asks for no write access and checks neither
// characters nor duplicate names, so what it is given keeps its name as it stands; add() is the
// way in for new records.
Acad::ErrorStatus AcDbSymbolTable::appendLoaded(AcDbObjectId recId) {
    AcDbDatabase* db = database();
    if (db == nullptr)
        return Acad::eNoDatabase;
    auto* rec = dynamic_cast<AcDbSymbolTableRecord*>(db->objectOf(recId));
    // The cast gives null both for a null id and for an id that leads to no symbol record, and the
    // two are told apart for the caller.
    if (rec == nullptr)
        return recId.isNull() ? Acad::eNullObjectId : Acad::eWrongObjectType;
    if (!accepts(rec))
        return Acad::eWrongObjectType;
    // An owner set beforehand is accepted if it is this table, so a record may know its owner
    // before it is listed.
    if (!rec->ownerId().isNull() && rec->ownerId() != objectId())
        return Acad::eAlreadyInDb;
    // The flag answers this without a search through m_records, which would make loading a long
    // table take time with the square of its length.
    if (rec->m_listed)
        return Acad::eDuplicateKey;
    rec->m_ownerId = objectId();
    rec->m_listed = true;
    m_records.push_back(recId);
    return Acad::eOk;
}

// ---- Table iterators ----

AcDbSymbolTableIterator::AcDbSymbolTableIterator(const AcDbSymbolTable* table, bool atBeginning,
                                                 bool skipDeleted)
    : m_db(table ? table->database() : nullptr),
      m_tableId(table ? table->objectId() : AcDbObjectId()) {
    // start() reads the list through m_db and m_tableId, so both have to be set by the
    // initializers before it runs.
    start(atBeginning, skipDeleted);
}

// The list is looked up again on each call and no pointer to the table is kept. Records added
// during a walk are therefore seen, and a table that can no longer be found gives an empty list,
// which ends the walk.
const AcDbObjectIdArray& AcDbSymbolTableIterator::records() const {
    static const AcDbObjectIdArray kEmpty;
    auto* t = m_db ? dynamic_cast<const AcDbSymbolTable*>(m_db->objectOf(m_tableId)) : nullptr;
    return t ? t->m_records : kEmpty;
}

void AcDbSymbolTableIterator::skip(bool forward, bool skipDeleted) {
    SkipErased(m_db, records(), m_pos, forward, skipDeleted);
}

void AcDbSymbolTableIterator::start(bool atBeginning, bool skipDeleted) {
    m_skipDeleted = skipDeleted;
    // On an empty table both starts are done at once: forward gives 0, which is not below a size
    // of 0, and backward gives -1.
    m_pos = atBeginning ? 0 : static_cast<std::ptrdiff_t>(records().size()) - 1;
    skip(atBeginning, skipDeleted);
}

bool AcDbSymbolTableIterator::done() const {
    return m_pos < 0 || m_pos >= static_cast<std::ptrdiff_t>(records().size());
}

// Once the walk has run off either end, stepping does nothing, not even in the other direction;
// start() or seek() is needed to get back in.
void AcDbSymbolTableIterator::step(bool forward, bool skipDeleted) {
    if (done())
        return;
    // The step away from the present record comes before the skipping, or a live record would hold
    // the walk in place.
    m_pos += forward ? 1 : -1;
    skip(forward, skipDeleted);
}

Acad::ErrorStatus AcDbSymbolTableIterator::getRecordId(AcDbObjectId& id) const {
    id = AcDbObjectId::kNull;
    if (done())
        return Acad::eInvalidIndex;
    id = records()[static_cast<size_t>(m_pos)];
    return Acad::eOk;
}

Acad::ErrorStatus AcDbSymbolTableIterator::getRecord(AcDbSymbolTableRecord*& rec,
                                                     AcDb::OpenMode mode, bool openErased) const {
    rec = nullptr;
    AcDbObjectId id;
    Acad::ErrorStatus es = getRecordId(id);
    if (es != Acad::eOk)
        return es;
    return acdbOpenObject(rec, id, mode, openErased);
}

// Goes to the id even if its record is erased, and leaves the position alone when the id is not in
// the list.
Acad::ErrorStatus AcDbSymbolTableIterator::seek(AcDbObjectId id) {
    const auto& r = records();
    for (size_t i = 0; i < r.size(); ++i)
        if (r[i] == id) {
            m_pos = static_cast<std::ptrdiff_t>(i);
            return Acad::eOk;
        }
    return Acad::eKeyNotFound;
}

// ---- Blocks ----

Acad::ErrorStatus AcDbBlockTableRecord::appendAcDbEntity(AcDbEntity* ent) {
    AcDbObjectId id;
    return appendAcDbEntity(id, ent);
}

// Follows the same order as AcDbSymbolTable::add: all refusals first, then the database entry,
// then owner, flag and list together.
Acad::ErrorStatus AcDbBlockTableRecord::appendAcDbEntity(AcDbObjectId& id, AcDbEntity* ent) {
    id = AcDbObjectId::kNull;
    if (ent == nullptr)
        return Acad::eNullEntityPointer;
    if (!isWriteEnabled())
        return Acad::eNotOpenForWrite;
    AcDbDatabase* db = database();
    if (db == nullptr)
        return Acad::eNoDatabase;
    // As with records, an entity already in this database is taken if nothing owns it yet.
    if (ent->isDatabaseResident() && (ent->database() != db || !ent->ownerId().isNull()))
        return Acad::eAlreadyInDb;
    // Properties set while the entity was in no database may name another drawing's records.
    if ((!ent->layerId().isNull() && ent->layerId().database() != db) ||
        (!ent->linetypeId().isNull() && ent->linetypeId().database() != db))
        return Acad::eWrongDatabase;
    // The entities the loader brings must be listed before the new one. Otherwise they would be
    // appended behind it at a later load and the order of the block would change.
    ensureEntitiesLoaded();
    // A null layer or linetype means none was chosen, and the database's current one is filled in.
    // setPropertiesRaw writes all five properties together, so the other three are read from the
    // entity and handed back unchanged.
    if (ent->layerId().isNull() || ent->linetypeId().isNull()) {
        AcCmColor c = ent->color();
        AcDbObjectId layer = ent->layerId().isNull() ? db->clayer() : ent->layerId();
        AcDbObjectId ltype = ent->linetypeId().isNull() ? db->celtype() : ent->linetypeId();
        ent->setPropertiesRaw(layer, ltype, c, ent->linetypeScale(), ent->isVisible());
    }
    if (!ent->isDatabaseResident()) {
        Acad::ErrorStatus es = db->addAcDbObject(id, ent);
        if (es != Acad::eOk)
            return es;
    }
    ent->m_ownerId = objectId();
    ent->m_listed = true;
    m_entities.push_back(ent->objectId());
    id = ent->objectId();
    // This comes last because sub-entities collected in m_pending can only be settled once their
    // owner has an id, a database and its place in the block.
    if (auto* complex = dynamic_cast<AcDbComplexEntity*>(ent))
        complex->flushPending();
    return Acad::eOk;
}

Acad::ErrorStatus AcDbBlockTableRecord::newIterator(AcDbBlockTableRecordIterator*& it,
                                                    bool atBeginning, bool skipDeleted) const {
    // The iterator reads m_entities directly and would not set off the loader itself, so the load
    // has to happen before it is made. The caller receives a plain new object and has to delete
    // it.
    ensureEntitiesLoaded();
    it = new AcDbBlockTableRecordIterator(this, atBeginning, skipDeleted);
    return Acad::eOk;
}

// Erased entities are in the list too; explode(), for one, tests each object itself.
const AcDbObjectIdArray& AcDbBlockTableRecord::entityIds() const {
    ensureEntitiesLoaded();
    return m_entities;
}

Acad::ErrorStatus AcDbBlockTableRecord::setOrigin(const AcGePoint3d& p) {
    if (!isWriteEnabled())
        return Acad::eNotOpenForWrite;
    m_origin = p;
    return Acad::eOk;
}

Acad::ErrorStatus AcDbBlockTableRecord::pathName(std::string& path) const {
    path = m_path;
    return Acad::eOk;
}

Acad::ErrorStatus AcDbBlockTableRecord::setPathName(const char* path) {
    if (!isWriteEnabled())
        return Acad::eNotOpenForWrite;
    m_path = path ? path : "";
    return Acad::eOk;
}

// Only the beginning of the name is compared, so a paper space name with a number after it counts
// as a layout as well. erase() relies on this to refuse such blocks.
bool AcDbBlockTableRecord::isLayout() const {
    auto starts = [this](std::string_view prefix) {
        return name().size() >= prefix.size() &&
               acdbNamesEqual(std::string_view(name()).substr(0, prefix.size()), prefix);
    };
    return starts(ACDB_MODEL_SPACE) || starts(ACDB_PAPER_SPACE);
}

Acad::ErrorStatus AcDbBlockTableRecord::setComments(const char* text) {
    if (!isWriteEnabled())
        return Acad::eNotOpenForWrite;
    m_comments = text ? text : "";
    return Acad::eOk;
}

void AcDbBlockTableRecord::setLazyLoader(LazyLoader loader) {
    // Nothing is loaded yet; the loader waits until ensureEntitiesLoaded is first called.
    m_loader = std::move(loader);
}

Acad::ErrorStatus AcDbBlockTableRecord::ensureEntitiesLoaded() const {
    if (!m_loader)
        return Acad::eOk;
    // Taken out first: the loader appends entities, and a second walk must not load again.
    LazyLoader loader = std::move(m_loader);
    // A moved-from std::function may still hold something, so it is emptied expressly.
    m_loader = nullptr;
    // Const readers such as entityIds() set off the load too, which is why the const is cast away
    // here.
    return loader(const_cast<AcDbBlockTableRecord&>(*this));
}

// Calls no ensureEntitiesLoaded and asks for no write access, so a loader can use it while the
// block is being filled.
Acad::ErrorStatus AcDbBlockTableRecord::appendLoaded(AcDbObjectId entId) {
    AcDbDatabase* db = database();
    if (db == nullptr)
        return Acad::eNoDatabase;
    auto* ent = dynamic_cast<AcDbEntity*>(db->objectOf(entId));
    if (ent == nullptr)
        return entId.isNull() ? Acad::eNullObjectId : Acad::eWrongObjectType;
    if (!ent->ownerId().isNull() && ent->ownerId() != objectId())
        return Acad::eAlreadyInDb;
    if (ent->m_listed)
        return Acad::eDuplicateKey;
    ent->m_ownerId = objectId();
    ent->m_listed = true;
    m_entities.push_back(entId);
    return Acad::eOk;
}

// The two marks are kept by id apart from m_entities; ownedIds() adds them at the end.
void AcDbBlockTableRecord::setBlockBeginEnd(AcDbObjectId begin, AcDbObjectId end) {
    m_beginId = begin;
    m_endId = end;
}

Acad::ErrorStatus AcDbBlockTableRecord::erase(bool erasing) {
    if (!isWriteEnabled())
        return Acad::eNotOpenForWrite;
    // Only erasing a live block is checked; bringing one back is not. The layout test stands first
    // and spares the scan of the whole database.
    if (erasing && !isErased() && (isLayout() || isReferenced(database(), objectId(), this)))
        return Acad::eCannotBeErasedByCaller;
    // ownedIds() takes m_entities as it finds them, so the loader runs before the base class does
    // its part.
    ensureEntitiesLoaded();
    return AcDbSymbolTableRecord::erase(erasing);
}

// Lists one level below the entities as well. Entities E1 and E2, with E1 owning V1 and V2, give
// E1, E2, V1, V2, begin, end. The result starts as a copy, so adding to it does not disturb the
// loop over m_entities.
AcDbObjectIdArray AcDbBlockTableRecord::ownedIds() const {
    AcDbObjectIdArray ids = m_entities;
    for (AcDbObjectId id : m_entities)
        if (AcDbObject* o = database() ? database()->objectOf(id) : nullptr)
            for (AcDbObjectId sub : o->ownedIds())
                ids.push_back(sub);
    if (!m_beginId.isNull())
        ids.push_back(m_beginId);
    if (!m_endId.isNull())
        ids.push_back(m_endId);
    return ids;
}

// The clone is an empty block with the same data: its entities, its begin and end marks and its
// loader are not taken along.
std::unique_ptr<AcDbObject> AcDbBlockTableRecord::clone() const {
    auto c = std::make_unique<AcDbBlockTableRecord>();
    c->copyRecordDataFrom(*this);
    c->m_origin = m_origin;
    c->m_path = m_path;
    c->m_comments = m_comments;
    return c;
}

// The ids a block holds are of things it owns, not references to others, so none is offered to the
// map.
void AcDbBlockTableRecord::remapIds(const std::function<AcDbObjectId(AcDbObjectId)>&) {}

AcDbBlockTableRecordIterator::AcDbBlockTableRecordIterator(const AcDbBlockTableRecord* block,
                                                           bool atBeginning, bool skipDeleted)
    : m_db(block ? block->database() : nullptr),
      m_blockId(block ? block->objectId() : AcDbObjectId()) {
    start(atBeginning, skipDeleted);
}

// Works like records() of the table iterator, with a fresh lookup on each call and an empty list
// when the block is gone.
const AcDbObjectIdArray& AcDbBlockTableRecordIterator::ids() const {
    static const AcDbObjectIdArray kEmpty;
    auto* b = m_db ? dynamic_cast<const AcDbBlockTableRecord*>(m_db->objectOf(m_blockId)) : nullptr;
    return b ? b->m_entities : kEmpty;
}

void AcDbBlockTableRecordIterator::skip(bool forward, bool skipDeleted) {
    SkipErased(m_db, ids(), m_pos, forward, skipDeleted);
}

void AcDbBlockTableRecordIterator::start(bool atBeginning, bool skipDeleted) {
    m_skipDeleted = skipDeleted;
    m_pos = atBeginning ? 0 : static_cast<std::ptrdiff_t>(ids().size()) - 1;
    skip(atBeginning, skipDeleted);
}

bool AcDbBlockTableRecordIterator::done() const {
    return m_pos < 0 || m_pos >= static_cast<std::ptrdiff_t>(ids().size());
}

void AcDbBlockTableRecordIterator::step(bool forward, bool skipDeleted) {
    // As in the table iterator, a finished walk stays finished until start() or seek().
    if (done())
        return;
    m_pos += forward ? 1 : -1;
    skip(forward, skipDeleted);
}

Acad::ErrorStatus AcDbBlockTableRecordIterator::getEntityId(AcDbObjectId& id) const {
    id = AcDbObjectId::kNull;
    if (done())
        return Acad::eInvalidIndex;
    id = ids()[static_cast<size_t>(m_pos)];
    return Acad::eOk;
}

Acad::ErrorStatus AcDbBlockTableRecordIterator::getEntity(AcDbEntity*& ent, AcDb::OpenMode mode,
                                                          bool openErased) const {
    ent = nullptr;
    AcDbObjectId id;
    Acad::ErrorStatus es = getEntityId(id);
    if (es != Acad::eOk)
        return es;
    return acdbOpenObject(ent, id, mode, openErased);
}

// An erased entity can be the target too; an unknown id leaves the position as it was.
Acad::ErrorStatus AcDbBlockTableRecordIterator::seek(AcDbObjectId id) {
    const auto& r = ids();
    for (size_t i = 0; i < r.size(); ++i)
        if (r[i] == id) {
            m_pos = static_cast<std::ptrdiff_t>(i);
            return Acad::eOk;
        }
    return Acad::eKeyNotFound;
}

// ---- Layers ----

Acad::ErrorStatus AcDbLayerTableRecord::setColor(const AcCmColor& c) {
    if (!isWriteEnabled())
        return Acad::eNotOpenForWrite;
    // Layers have a real colour: neither BYLAYER nor BYBLOCK.
    if (c.colorIndex() < 1 || c.colorIndex() > 255)
        return Acad::eInvalidInput;
    m_color = c;
    return Acad::eOk;
}

Acad::ErrorStatus AcDbLayerTableRecord::setLinetypeObjectId(AcDbObjectId id) {
    if (!isWriteEnabled())
        return Acad::eNotOpenForWrite;
    AcDbDatabase* db = id.database();
    // The id has to lead to a live linetype in its own database, so a null id cannot be used to
    // clear the linetype.
    auto* lt = db ? dynamic_cast<AcDbLinetypeTableRecord*>(db->objectOf(id)) : nullptr;
    if (lt == nullptr || lt->isErased())
        return Acad::eInvalidInput;
    // A layer that is in no database yet accepts a linetype from any drawing; once it is in one,
    // both must share it.
    if (database() != nullptr && db != database())
        return Acad::eWrongDatabase;
    m_linetype = id;
    return Acad::eOk;
}

Acad::ErrorStatus AcDbLayerTableRecord::setIsOff(bool off) {
    if (!isWriteEnabled())
        return Acad::eNotOpenForWrite;
    // Being off has a member of its own, while frozen and locked are bits in the record flags.
    m_off = off;
    return Acad::eOk;
}

Acad::ErrorStatus AcDbLayerTableRecord::setIsFrozen(bool frozen) {
    if (!isWriteEnabled())
        return Acad::eNotOpenForWrite;
    // Only bit 1 changes: thawing a layer with flags 5 leaves 4, so it stays locked.
    setFlags(frozen ? flags() | 1 : flags() & ~1);
    return Acad::eOk;
}

Acad::ErrorStatus AcDbLayerTableRecord::setIsLocked(bool locked) {
    if (!isWriteEnabled())
        return Acad::eNotOpenForWrite;
    setFlags(locked ? flags() | 4 : flags() & ~4);
    return Acad::eOk;
}

Acad::ErrorStatus AcDbLayerTableRecord::setVPDFLT(bool frozen) {
    if (!isWriteEnabled())
        return Acad::eNotOpenForWrite;
    setFlags(frozen ? flags() | 2 : flags() & ~2);
    return Acad::eOk;
}

Acad::ErrorStatus AcDbLayerTableRecord::erase(bool erasing) {
    if (!isWriteEnabled())
        return Acad::eNotOpenForWrite;
    // The checks go from cheap to costly, with the database scan last. Bringing an erased layer
    // back skips them all.
    if (erasing && !isErased()) {
        if (acdbNamesEqual(name(), "0"))
            return Acad::eCannotBeErasedByCaller;
        // The current layer gets its own status, so it must be tested before the general check for
        // references.
        if (database() != nullptr && database()->clayer() == objectId())
            return Acad::eCannotEraseCurrentLayer;
        if (isReferenced(database(), objectId(), this))
            return Acad::eCannotBeErasedByCaller;
    }
    return AcDbSymbolTableRecord::erase(erasing);
}

std::unique_ptr<AcDbObject> AcDbLayerTableRecord::clone() const {
    auto c = std::make_unique<AcDbLayerTableRecord>();
    c->copyRecordDataFrom(*this);
    // Frozen and locked came along with the flags above. The linetype id still names the source's
    // record until remapIds is run on the clone.
    c->m_color = m_color;
    c->m_linetype = m_linetype;
    c->m_off = m_off;
    return c;
}

void AcDbLayerTableRecord::remapIds(const std::function<AcDbObjectId(AcDbObjectId)>& map) {
    // isReferenced() uses this same call to learn which linetypes are in use, so an id left out
    // here would no longer protect the record it names.
    m_linetype = map(m_linetype);
}

// ---- Other records ----

std::unique_ptr<AcDbObject> AcDbTextStyleTableRecord::clone() const {
    auto c = std::make_unique<AcDbTextStyleTableRecord>();
    c->copyRecordDataFrom(*this);
    c->textSize = textSize;
    c->xScale = xScale;
    c->obliquingAngle = obliquingAngle;
    c->priorSize = priorSize;
    c->flagBits = flagBits;
    c->fileName = fileName;
    c->bigFontFileName = bigFontFileName;
    return c;
}

Acad::ErrorStatus AcDbLinetypeTableRecord::setComments(const char* text) {
    if (!isWriteEnabled())
        return Acad::eNotOpenForWrite;
    m_comments = text ? text : "";
    return Acad::eOk;
}

double AcDbLinetypeTableRecord::dashLengthAt(int i) const {
    // An index out of range gives 0.0, which is also the length of a dot, so callers need
    // numDashes() to tell the two apart.
    if (i < 0 || i >= numDashes())
        return 0.0;
    return m_dashes[static_cast<size_t>(i)].length;
}

Acad::ErrorStatus AcDbLinetypeTableRecord::erase(bool erasing) {
    if (!isWriteEnabled())
        return Acad::eNotOpenForWrite;
    if (erasing && !isErased()) {
        // These three names are refused whether or not anything uses them; any other linetype goes
        // on to the scan for references.
        for (const char* fixed : {"BYLAYER", "BYBLOCK", "CONTINUOUS"})
            if (acdbNamesEqual(name(), fixed))
                return Acad::eCannotBeErasedByCaller;
        if (isReferenced(database(), objectId(), this))
            return Acad::eCannotBeErasedByCaller;
    }
    return AcDbSymbolTableRecord::erase(erasing);
}

std::unique_ptr<AcDbObject> AcDbLinetypeTableRecord::clone() const {
    auto c = std::make_unique<AcDbLinetypeTableRecord>();
    c->copyRecordDataFrom(*this);
    c->m_comments = m_comments;
    c->m_patternLength = m_patternLength;
    c->m_alignment = m_alignment;
    c->m_dashes = m_dashes;
    return c;
}

// A dash without a style has its id passed to the map as well, so the map must cope with whatever
// id a dash holds.
void AcDbLinetypeTableRecord::remapIds(const std::function<AcDbObjectId(AcDbObjectId)>& map) {
    for (Dash& d : m_dashes)
        d.styleId = map(d.styleId);
}

void AcDbAbstractViewTableRecord::copyViewDataFrom(const AcDbAbstractViewTableRecord& src) {
    // The record data comes first through the base; views and viewports share the rest and then
    // add only their own fields.
    copyRecordDataFrom(src);
    m_center = src.m_center;
    m_height = src.m_height;
    m_width = src.m_width;
    m_target = src.m_target;
    m_direction = src.m_direction;
    m_twist = src.m_twist;
    m_lens = src.m_lens;
    m_front = src.m_front;
    m_back = src.m_back;
    m_viewMode = src.m_viewMode;
    m_renderMode = src.m_renderMode;
}

std::unique_ptr<AcDbObject> AcDbViewTableRecord::clone() const {
    auto c = std::make_unique<AcDbViewTableRecord>();
    c->copyViewDataFrom(*this);
    return c;
}

std::unique_ptr<AcDbObject> AcDbViewportTableRecord::clone() const {
    auto c = std::make_unique<AcDbViewportTableRecord>();
    c->copyViewDataFrom(*this);
    c->m_ll = m_ll;
    c->m_ur = m_ur;
    c->ucsFollowMode = ucsFollowMode;
    c->circleSides = circleSides;
    c->fastZoomsEnabled = fastZoomsEnabled;
    c->ucsIconMode = ucsIconMode;
    c->gridEnabled = gridEnabled;
    c->snapEnabled = snapEnabled;
    c->isometricSnapEnabled = isometricSnapEnabled;
    c->snapPair = snapPair;
    c->snapAngle = snapAngle;
    c->snapBase = snapBase;
    c->snapIncrements = snapIncrements;
    c->gridIncrements = gridIncrements;
    return c;
}

std::unique_ptr<AcDbObject> AcDbUCSTableRecord::clone() const {
    auto c = std::make_unique<AcDbUCSTableRecord>();
    c->copyRecordDataFrom(*this);
    c->origin = origin;
    c->xAxis = xAxis;
    c->yAxis = yAxis;
    return c;
}

std::unique_ptr<AcDbObject> AcDbRegAppTableRecord::clone() const {
    auto c = std::make_unique<AcDbRegAppTableRecord>();
    c->copyRecordDataFrom(*this);
    return c;
}

// Names are stored in upper case, so "dimtxt" and "DIMTXT" set the same variable. An existing
// value is replaced in place, which keeps the order of the variables and leaves one entry per
// name.
void AcDbDimStyleTableRecord::setVar(const std::string& name, AcDbHeaderValue value) {
    std::string key = acdbUpper(name);
    for (auto& [k, v] : m_vars)
        if (k == key) {
            v = std::move(value);
            return;
        }
    m_vars.emplace_back(std::move(key), std::move(value));
}

// The pointer leads into m_vars, so use it before the next setVar, which may replace the value or
// move the entries. An unset variable gives null.
const AcDbHeaderValue* AcDbDimStyleTableRecord::var(std::string_view name) const {
    for (const auto& [k, v] : m_vars)
        if (acdbNamesEqual(k, name))
            return &v;
    return nullptr;
}

std::unique_ptr<AcDbObject> AcDbDimStyleTableRecord::clone() const {
    auto c = std::make_unique<AcDbDimStyleTableRecord>();
    c->copyRecordDataFrom(*this);
    c->m_vars = m_vars;
    return c;
}
