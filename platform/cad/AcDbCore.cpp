// Object ids, handles, colours, dates, the open/close discipline of objects and entities'
// common properties.
#include "platform/cad/dbents.h"
#include "platform/cad/dbsymtb.h"
#include "platform/win/Path.h"

#include <atomic>
#include <cstdio>
#include <ctime>

namespace Acad {
// Ties an id to its object through a stub and guards the object with a writer flag and a reader
// count. acdbOpenAcDbObject takes one of these holds, upgradeOpen and downgradeOpen trade one for
// the other, and close gives it back, telling the database when it was a write. The setters return
// eNotOpenForWrite unless the writer flag is set, and those of entity properties can pass the
// change on to owned entities. Dates go through a Julian day number, which is where odd days and
// times are carried or refused. Dictionaries and the entity name calls at the end build on the
// same ids.
const char* statusName(ErrorStatus es) {
    switch (es) {
// Builds the case and its text from the same enumerator, so the two cannot drift apart. A new
// status needs one more line in this list.
#define PT_ES(n)                                                                                   \
    case n:                                                                                        \
        return #n;
        PT_ES(eOk)
        PT_ES(eNotImplementedYet)
        PT_ES(eNotApplicable)
        PT_ES(eInvalidInput)
        PT_ES(eOutOfMemory)
        PT_ES(eBufferTooSmall)
        PT_ES(eInvalidOpenState)
        PT_ES(eHandleExists)
        PT_ES(eNullHandle)
        PT_ES(eUnknownHandle)
        PT_ES(eHandleInUse)
        PT_ES(eNullObjectPointer)
        PT_ES(eNullObjectId)
        PT_ES(eNullBlockName)
        PT_ES(eNullEntityPointer)
        PT_ES(eIllegalEntityType)
        PT_ES(eKeyNotFound)
        PT_ES(eDuplicateKey)
        PT_ES(eInvalidIndex)
        PT_ES(eAlreadyInDb)
        PT_ES(eDeletedEntry)
        PT_ES(eInvalidSymbolTableName)
        PT_ES(eWrongObjectType)
        PT_ES(eWrongDatabase)
        PT_ES(eInvalidDwgVersion)
        PT_ES(eNotOpenForRead)
        PT_ES(eNotOpenForWrite)
        PT_ES(eNotThatKindOfClass)
        PT_ES(eInvalidBlockName)
        PT_ES(eDuplicateRecordName)
        PT_ES(eWasErased)
        PT_ES(eWasOpenForRead)
        PT_ES(eWasOpenForWrite)
        PT_ES(eWasNotOpenForWrite)
        PT_ES(eNotInDatabase)
        PT_ES(eNoDatabase)
        PT_ES(eSelfReference)
        PT_ES(eIllegalReplacement)
        PT_ES(eNoInputFiler)
        PT_ES(eDwgNotRecognized)
        PT_ES(eDwgCRCDoesNotMatch)
        PT_ES(eDwgSentinelDoesNotMatch)
        PT_ES(eDwgObjectImproperlyRead)
        PT_ES(eBadDwgHeader)
        PT_ES(eFileNotFound)
        PT_ES(eFileAccessErr)
        PT_ES(eFileLockedByOtherProgram)
        PT_ES(eCannotBeErasedByCaller)
        PT_ES(eInvalidLayer)
        PT_ES(eCannotEraseCurrentLayer)
        PT_ES(eNoEntitiesInBlock)
        PT_ES(eCannotScaleNonUniformly)
#undef PT_ES
    }
    // Reached by a value that has no case above, such as a number cast to the enumeration.
    return "eUnknownStatus";
}
} // namespace Acad

// ---- Handles and ids ----

std::string AcDbHandle::toString() const {
    // A 64-bit value takes at most 16 hex digits and the closing NUL, so 24 bytes are enough.
    // There are no leading zeros: 255 gives "FF".
    char buf[24];
    std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(m_value));
    return buf;
}

const AcDbObjectId AcDbObjectId::kNull;

// A stub can exist before its object does (getAcDbObjectId makes such stubs), so a non-null id may
// still be invalid.
bool AcDbObjectId::isValid() const {
    return m_stub && m_stub->object && !m_stub->object->isErased();
}

// Not the opposite of isValid: for a null id, or a stub without an object, both are false.
bool AcDbObjectId::isErased() const {
    return m_stub && m_stub->object && m_stub->object->isErased();
}

// Needs the stub alone, so it also answers for a handle whose object has not been added yet.
AcDbHandle AcDbObjectId::handle() const {
    return m_stub ? m_stub->handle : AcDbHandle();
}

AcDbDatabase* AcDbObjectId::database() const {
    return m_stub ? m_stub->db : nullptr;
}

// ---- Colour ----

Acad::ErrorStatus AcCmColor::setColorIndex(uint16_t index) {
    // A refused index leaves the colour as it was.
    if (index > kByLayer)
        return Acad::eInvalidInput;
    m_index = index;
    return Acad::eOk;
}

// ---- Dates ----

namespace {
// 24 * 60 * 60 * 1000.
constexpr int64_t kMsPerDay = 86400000;
constexpr int64_t kFirstJulianDay = 1721426; // 0001-01-01
constexpr int64_t kLastJulianDay = 5373484;  // 9999-12-31

// Integer arithmetic that relies on division truncating towards zero: (m - 14) / 12 is -1 for
// January and February and 0 otherwise, so those two months count with the year before and the
// leap day falls at its end. 1 January 2000 gives 2483334 + 336 - 51 + 1 - 32075 = 2451545.
int64_t julianFromCivil(int64_t y, int64_t m, int64_t d) {
    return (1461 * (y + 4800 + (m - 14) / 12)) / 4 + (367 * (m - 2 - 12 * ((m - 14) / 12))) / 12 -
           (3 * ((y + 4900 + (m - 14) / 12) / 100)) / 4 + d - 32075;
}
} // namespace

// Goes through setJulianDate, so the same carrying and the same range apply.
AcDbDate::AcDbDate(int32_t julianDay, int32_t msecPastMidnight) {
    setJulianDate(julianDay, msecPastMidnight);
}

void AcDbDate::setJulianDate(int32_t julianDay, int32_t msecPastMidnight) {
    // Milliseconds outside one day carry into the day number.
    int64_t ms = msecPastMidnight;
    // 64 bits, so that neither the carry nor the products below can overflow.
    int64_t jd = julianDay;
    // Rounds down for negative times too: -1 ms gives a carry of -1 and leaves 86399999 ms, the
    // last millisecond of the day before. Plain division would give 0 and leave the time negative.
    int64_t carry = ms >= 0 ? ms / kMsPerDay : -((-ms + kMsPerDay - 1) / kMsPerDay);
    jd += carry;
    ms -= carry * kMsPerDay;
    // Tested after the carry, which can push a day at either end out of range. The time of day is
    // reset along with the date.
    if (jd < kFirstJulianDay || jd > kLastJulianDay) {
        *this = AcDbDate();
        return;
    }
    // The inverse of julianFromCivil. For 2451545, l is 2520114 and n is 68 (the count of 400-year
    // spans); then l becomes 36465, i 99, l 337 and j 11, which gives day 1, month 1 and year 100
    // * 19 + 99 + 1 = 2000.
    int64_t l = jd + 68569;
    int64_t n = 4 * l / 146097;
    l = l - (146097 * n + 3) / 4;
    int64_t i = 4000 * (l + 1) / 1461001;
    l = l - 1461 * i / 4 + 31;
    int64_t j = 80 * l / 2447;
    m_day = static_cast<short>(l - 2447 * j / 80);
    // 1 when j is 11 or 12, that is January or February, which belong to the following year in
    // this count; 0 for March to December.
    l = j / 11;
    m_month = static_cast<short>(j + 2 - 12 * l);
    m_year = static_cast<short>(100 * (n - 49) + i + l);
    // By now ms lies within one day, so the hour needs no remainder.
    m_hour = static_cast<short>(ms / 3600000);
    m_minute = static_cast<short>(ms / 60000 % 60);
    m_second = static_cast<short>(ms / 1000 % 60);
    m_msec = static_cast<short>(ms % 1000);
}

// Without this test the formula would turn year 0, month 0, day 0 into an ordinary looking day
// number.
int32_t AcDbDate::julianDay() const {
    if (isZero())
        return 0;
    return static_cast<int32_t>(julianFromCivil(m_year, m_month, m_day));
}

// The largest result, for 23:59:59.999, is 86399999 and fits easily.
int32_t AcDbDate::msecPastMidnight() const {
    return ((m_hour * 60 + m_minute) * 60 + m_second) * 1000 + m_msec;
}

void AcDbDate::getDate(short& month, short& day, short& year) const {
    month = m_month;
    day = m_day;
    year = m_year;
}

void AcDbDate::setDate(int month, int day, int year) {
    // Normalised through the day number, so that 31 February becomes 3 March as it would
    // for the host; out of range gives the zero date.
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1 || year > 9999) {
        // The date alone is cleared here; the time of day stays.
        m_year = m_month = m_day = 0;
        return;
    }
    // Saved first, because setJulianDate overwrites the time fields as well as the date.
    int32_t ms = msecPastMidnight();
    setJulianDate(static_cast<int32_t>(julianFromCivil(year, month, day)), ms);
}

void AcDbDate::getTime(short& hour, short& min, short& sec, short& msec) const {
    hour = m_hour;
    min = m_minute;
    sec = m_second;
    msec = m_msec;
}

// The total is checked, not the single parts: 10:75 is taken as 11:15, while 24:00 or a negative
// total becomes midnight. The date is left alone. Widening the hour first keeps the products from
// overflowing.
void AcDbDate::setTime(int hour, int min, int sec, int msec) {
    int64_t ms = ((static_cast<int64_t>(hour) * 60 + min) * 60 + sec) * 1000 + msec;
    if (ms < 0 || ms >= kMsPerDay)
        ms = 0;
    m_hour = static_cast<short>(ms / 3600000);
    m_minute = static_cast<short>(ms / 60000 % 60);
    m_second = static_cast<short>(ms / 1000 % 60);
    m_msec = static_cast<short>(ms % 1000);
}

// Local time, not UTC. The C library counts months from 0 and years from 1900, hence the two
// additions; nanoseconds are cut down to whole milliseconds.
AcDbDate AcDbDate::now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    AcDbDate d;
    d.setDate(tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
    d.setTime(tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ts.tv_nsec / 1000000));
    return d;
}

// ---- Objects ----

AcDbObject::AcDbObject() = default;
AcDbObject::~AcDbObject() = default;

// Gives a null id as long as the object has not been added to a database.
AcDbObjectId AcDbObject::objectId() const {
    return AcDbObjectId(m_stub);
}

AcDbHandle AcDbObject::getAcDbHandle() const {
    return m_stub ? m_stub->handle : AcDbHandle();
}

AcDbDatabase* AcDbObject::database() const {
    return m_stub ? m_stub->db : nullptr;
}

Acad::ErrorStatus AcDbObject::assertWriteEnabled() const {
    return m_writer ? Acad::eOk : Acad::eNotOpenForWrite;
}

// Sets the link from the object to its owner. The owner's own list of contents is not touched, so
// the caller has to keep the two in step.
Acad::ErrorStatus AcDbObject::setOwnerId(AcDbObjectId owner) {
    if (!m_writer)
        return Acad::eNotOpenForWrite;
    m_ownerId = owner;
    return Acad::eOk;
}

Acad::ErrorStatus AcDbObject::erase(bool erasing) {
    if (!m_writer)
        return Acad::eNotOpenForWrite;
    // Owned objects are found through the stub's database, so an object outside one cannot be
    // erased.
    if (!m_stub)
        return Acad::eNotInDatabase;
    // Erasing twice is reported, while bringing back an object that is not erased counts as
    // success.
    if (erasing == m_erased)
        return erasing ? Acad::eWasErased : Acad::eOk;
    // Erasing sets a flag; the object stays in memory, so it can be brought back and pointers to
    // it stay good.
    m_erased = erasing;
    // What the object owns goes and comes back with it.
    for (AcDbObjectId sub : ownedIds())
        if (AcDbObject* o = m_stub->db->objectOf(sub))
            o->m_erased = erasing;
    return Acad::eOk;
}

// Works for the sole reader: a count of 1 becomes 0 and the writer flag is set. With a second
// reader the object could change under it, so the call fails and the count stays.
Acad::ErrorStatus AcDbObject::upgradeOpen() {
    if (m_writer)
        return Acad::eWasOpenForWrite;
    if (m_readers == 0)
        return Acad::eNotOpenForRead;
    if (m_readers > 1)
        return Acad::eWasOpenForRead;
    m_readers = 0;
    m_writer = true;
    return Acad::eOk;
}

// The writer becomes the one reader, so a later close still has a hold to give back.
Acad::ErrorStatus AcDbObject::downgradeOpen() {
    if (!m_writer)
        return Acad::eNotOpenForWrite;
    m_writer = false;
    m_readers = 1;
    return Acad::eOk;
}

Acad::ErrorStatus AcDbObject::close() {
    if (!m_stub)
        return Acad::eNotInDatabase;
    // A writer and readers exclude each other, so one close releases exactly one hold.
    if (m_writer) {
        m_writer = false;
        // Symbol tables and their records are reported with bit 2, other objects with bit 1. The
        // report is made for every write-open that is closed, whether or not something was
        // changed.
        bool table = dynamic_cast<AcDbSymbolTableRecord*>(this) != nullptr ||
                     dynamic_cast<AcDbSymbolTable*>(this) != nullptr;
        m_stub->db->markModified(table ? 2 : 1);
        return Acad::eOk;
    }
    if (m_readers > 0) {
        --m_readers;
        return Acad::eOk;
    }
    return Acad::eNotOpenForRead;
}

// Null means that this kind of object cannot be copied. DatabaseCopier then maps its id to null.
std::unique_ptr<AcDbObject> AcDbObject::clone() const {
    return nullptr;
}

// For objects that hold no ids of their own to translate.
void AcDbObject::remapIds(const std::function<AcDbObjectId(AcDbObjectId)>&) {}

void AcDbObject::copyObjectDataFrom(const AcDbObject&) {}

std::unique_ptr<AcDbObject> AcDbProxyObject::clone() const {
    auto c = std::make_unique<AcDbProxyObject>();
    c->m_dxfName = m_dxfName;
    return c;
}

bool AcDbDictionary::has(std::string_view key) const {
    AcDbObjectId id;
    return getAt(key, id) == Acad::eOk;
}

// A linear search without regard to ASCII case. On failure the caller's id is left as it was.
Acad::ErrorStatus AcDbDictionary::getAt(std::string_view key, AcDbObjectId& id) const {
    for (const auto& [k, v] : m_entries)
        if (acdbNamesEqual(k, key)) {
            id = v;
            return Acad::eOk;
        }
    return Acad::eKeyNotFound;
}

Acad::ErrorStatus AcDbDictionary::setAt(const std::string& key, AcDbObjectId id) {
    if (!isWriteEnabled())
        return Acad::eNotOpenForWrite;
    if (key.empty())
        return Acad::eInvalidInput;
    // An existing key takes the new id but keeps its first spelling; a new key goes to the end.
    for (auto& [k, v] : m_entries)
        if (acdbNamesEqual(k, key)) {
            v = id;
            return Acad::eOk;
        }
    m_entries.emplace_back(key, id);
    return Acad::eOk;
}

// Drops the entry and leaves the object it named alone.
Acad::ErrorStatus AcDbDictionary::remove(std::string_view key) {
    if (!isWriteEnabled())
        return Acad::eNotOpenForWrite;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (acdbNamesEqual(it->first, key)) {
            m_entries.erase(it);
            return Acad::eOk;
        }
    return Acad::eKeyNotFound;
}

// The copied ids still point into the source's database until remapIds translates them.
std::unique_ptr<AcDbObject> AcDbDictionary::clone() const {
    auto c = std::make_unique<AcDbDictionary>();
    c->m_entries = m_entries;
    return c;
}

void AcDbDictionary::remapIds(const std::function<AcDbObjectId(AcDbObjectId)>& map) {
    for (auto& e : m_entries)
        e.second = map(e.second);
}

// ---- Opening ----

Acad::ErrorStatus acdbOpenAcDbObject(AcDbObject*& obj, AcDbObjectId id, AcDb::OpenMode mode,
                                     bool openErased) {
    // Cleared first, so a caller that ignores the status holds null and not a stale pointer.
    obj = nullptr;
    AcDbObjectStub* stub = id.stub();
    if (stub == nullptr)
        return Acad::eNullObjectId;
    AcDbObject* o = stub->object.get();
    // The handle is known but has no object yet.
    if (o == nullptr)
        return Acad::eUnknownHandle;
    if (o->m_erased && !openErased)
        return Acad::eWasErased;
    // Comes before the mode is looked at, because a writer shuts out readers and other writers
    // alike.
    if (o->m_writer)
        return Acad::eWasOpenForWrite;
    if (mode == AcDb::kForWrite) {
        if (o->m_readers > 0)
            return Acad::eWasOpenForRead;
        o->m_writer = true;
    } else if (mode == AcDb::kForRead || mode == AcDb::kForNotify) {
        // The host's limit of simultaneous readers of one object.
        if (o->m_readers >= 256)
            return Acad::eInvalidOpenState;
        // Opening for notification takes a reader's hold and is closed the same way.
        ++o->m_readers;
    } else {
        return Acad::eInvalidInput;
    }
    obj = o;
    return Acad::eOk;
}

Acad::ErrorStatus acdbOpenAcDbEntity(AcDbEntity*& ent, AcDbObjectId id, AcDb::OpenMode mode,
                                     bool openErased) {
    return acdbOpenObject(ent, id, mode, openErased);
}

// ---- Entities ----

namespace {
// Reads the object through the stub without opening it, so it works whatever state the record is
// in. A null id, a missing object and an object that is no record all give an empty name.
std::string recordName(AcDbObjectId id) {
    if (id.stub() == nullptr || !id.stub()->object)
        return {};
    auto* rec = dynamic_cast<const AcDbSymbolTableRecord*>(id.stub()->object.get());
    return rec ? rec->name() : std::string();
}

// A live record of the given table kind, by name, in db.
Acad::ErrorStatus findRecord(AcDbDatabase* db, AcDbTableKind kind, const char* name,
                             AcDbObjectId& id) {
    if (db == nullptr)
        return Acad::eNoDatabase;
    if (name == nullptr || *name == '\0')
        return Acad::eInvalidInput;
    // A missing table gives null here as well, and is reported like a missing name.
    auto* table = dynamic_cast<AcDbSymbolTable*>(db->objectOf(db->tableId(kind)));
    if (table == nullptr)
        return Acad::eKeyNotFound;
    return table->getAt(name, id);
}

// Looks in the tables of the id's own database. Whether that is the entity's database is for the
// caller to check.
bool isRecordOf(AcDbObjectId id, AcDbTableKind kind) {
    AcDbDatabase* db = id.database();
    if (db == nullptr || !id.isValid())
        return false;
    auto* table = dynamic_cast<AcDbSymbolTable*>(db->objectOf(db->tableId(kind)));
    return table != nullptr && table->has(id);
}
} // namespace

// Changes the entity first, then the entities it owns, one level deep. The owned ones are not
// opened, so the write hold on the owner covers them; owned objects that are no entities are
// passed over.
template <class F> Acad::ErrorStatus AcDbEntity::forSubents(bool doSubents, F&& f) {
    if (!isWriteEnabled())
        return Acad::eNotOpenForWrite;
    f(*this);
    if (doSubents && database() != nullptr)
        for (AcDbObjectId sub : ownedIds())
            if (auto* e = dynamic_cast<AcDbEntity*>(database()->objectOf(sub)))
                f(*e);
    return Acad::eOk;
}

// Read from the record at each call, so a renamed layer shows under its new name.
std::string AcDbEntity::layer() const {
    return recordName(m_layerId);
}

std::string AcDbEntity::linetype() const {
    return recordName(m_linetypeId);
}

// An entity that is in no database yet looks the name up in the current drawing. The open state is
// tested before the name, so eNotOpenForWrite comes ahead of a failed look-up.
Acad::ErrorStatus AcDbEntity::setLayer(const char* name, bool doSubents) {
    if (!isWriteEnabled())
        return Acad::eNotOpenForWrite;
    AcDbObjectId id;
    Acad::ErrorStatus es =
        findRecord(database() ? database() : acdbCurDwg(), AcDbTableKind::kLayer, name, id);
    if (es != Acad::eOk)
        return es;
    return setLayer(id, doSubents);
}

Acad::ErrorStatus AcDbEntity::setLayer(AcDbObjectId layerId, bool doSubents) {
    if (!isRecordOf(layerId, AcDbTableKind::kLayer))
        return Acad::eInvalidLayer;
    // An entity outside a database has nothing to compare with and takes the layer from wherever
    // it comes.
    if (database() != nullptr && layerId.database() != database())
        return Acad::eWrongDatabase;
    return forSubents(doSubents, [&](AcDbEntity& e) { e.m_layerId = layerId; });
}

// Works like setLayer, with one difference: an id that is no linetype gives eInvalidInput.
Acad::ErrorStatus AcDbEntity::setLinetype(const char* name, bool doSubents) {
    if (!isWriteEnabled())
        return Acad::eNotOpenForWrite;
    AcDbObjectId id;
    Acad::ErrorStatus es =
        findRecord(database() ? database() : acdbCurDwg(), AcDbTableKind::kLinetype, name, id);
    if (es != Acad::eOk)
        return es;
    return setLinetype(id, doSubents);
}

Acad::ErrorStatus AcDbEntity::setLinetype(AcDbObjectId linetypeId, bool doSubents) {
    if (!isRecordOf(linetypeId, AcDbTableKind::kLinetype))
        return Acad::eInvalidInput;
    if (database() != nullptr && linetypeId.database() != database())
        return Acad::eWrongDatabase;
    return forSubents(doSubents, [&](AcDbEntity& e) { e.m_linetypeId = linetypeId; });
}

Acad::ErrorStatus AcDbEntity::setColor(const AcCmColor& color, bool doSubents) {
    // Checked here as well, because a colour can be constructed without going through
    // setColorIndex.
    if (color.colorIndex() > AcCmColor::kByLayer)
        return Acad::eInvalidInput;
    return forSubents(doSubents, [&](AcDbEntity& e) { e.m_color = color; });
}

Acad::ErrorStatus AcDbEntity::setColorIndex(uint16_t index, bool doSubents) {
    AcCmColor c;
    if (c.setColorIndex(index) != Acad::eOk)
        return Acad::eInvalidInput;
    return setColor(c, doSubents);
}

Acad::ErrorStatus AcDbEntity::setLinetypeScale(double scale) {
    if (!isWriteEnabled())
        return Acad::eNotOpenForWrite;
    // Written as a negation so that NaN is refused too, which scale <= 0.0 would let through.
    if (!(scale > 0.0))
        return Acad::eInvalidInput;
    m_linetypeScale = scale;
    return Acad::eOk;
}

Acad::ErrorStatus AcDbEntity::setVisibility(bool visible) {
    if (!isWriteEnabled())
        return Acad::eNotOpenForWrite;
    m_visible = visible;
    return Acad::eOk;
}

// Takes the database given, else the entity's own, else the current drawing. Visibility is not
// reset.
Acad::ErrorStatus AcDbEntity::setDatabaseDefaults(AcDbDatabase* db) {
    if (!isWriteEnabled())
        return Acad::eNotOpenForWrite;
    if (db == nullptr)
        db = database() ? database() : acdbCurDwg();
    if (db == nullptr)
        return Acad::eNoDatabase;
    m_layerId = db->clayer();
    m_linetypeId = db->celtype();
    m_color = db->cecolor();
    m_linetypeScale = 1.0;
    return Acad::eOk;
}

// Asks for no write-open and leaves owned entities alone. DatabaseCopier uses it to put back
// properties whose records could not be copied.
void AcDbEntity::setPropertiesRaw(AcDbObjectId layer, AcDbObjectId linetype, AcCmColor color,
                                  double ltScale, bool visible) {
    m_layerId = layer;
    m_linetypeId = linetype;
    m_color = color;
    m_linetypeScale = ltScale;
    m_visible = visible;
}

std::unique_ptr<AcDbObject> AcDbEntity::clone() const {
    return std::unique_ptr<AcDbObject>(new AcDbEntity(*this));
}

// The map may return null for a record that is gone; the caller then has to supply a default.
void AcDbEntity::remapIds(const std::function<AcDbObjectId(AcDbObjectId)>& map) {
    m_layerId = map(m_layerId);
    m_linetypeId = map(m_linetypeId);
}

// ---- The host's current drawing and entity names ----

namespace {
// Owns the database although it is a raw pointer: acdbHostSetCurDwg takes and returns the
// ownership.
AcDbDatabase* g_curDwg = nullptr; // host thread only
} // namespace

AcDbDatabase* acdbCurDwg() {
    return g_curDwg;
}

// The old drawing goes back to the caller and is destroyed there unless it is kept. Passing null
// leaves no current drawing.
std::unique_ptr<AcDbDatabase> acdbHostSetCurDwg(std::unique_ptr<AcDbDatabase> db) {
    std::unique_ptr<AcDbDatabase> old(g_curDwg);
    g_curDwg = db.release();
    return old;
}

// A name is the pair of handle and database serial. The serial keeps a name made for one drawing
// from matching an equal handle in another.
Acad::ErrorStatus acdbGetAdsName(long (&name)[2], AcDbObjectId id) {
    name[0] = name[1] = 0;
    if (id.isNull())
        return Acad::eNullObjectId;
    if (id.stub()->object == nullptr)
        return Acad::eUnknownHandle;
    name[0] = static_cast<long>(id.handle().value());
    name[1] = static_cast<long>(id.database()->serial());
    return Acad::eOk;
}

Acad::ErrorStatus acdbGetObjectId(AcDbObjectId& id, const long (&name)[2]) {
    id = AcDbObjectId::kNull;
    AcDbDatabase* db = acdbCurDwg();
    if (db == nullptr)
        return Acad::eNoDatabase;
    // A zeroed name, as acdbGetAdsName leaves it on failure, stops here. So does a name from a
    // drawing that is no longer current.
    if (name[0] <= 0 || static_cast<uint64_t>(name[1]) != db->serial())
        return Acad::eInvalidInput;
    AcDbObjectId found;
    // Asks without creating, so looking up an unknown handle adds no stub. The result goes to a
    // local first, which keeps id null on failure.
    if (db->getAcDbObjectId(found, false, AcDbHandle(static_cast<uint64_t>(name[0]))) !=
            Acad::eOk ||
        db->objectOf(found) == nullptr)
        return Acad::eUnknownHandle;
    id = found;
    return Acad::eOk;
}

bool acdbNamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Unsigned, and folding a to z alone: bytes above 127 have to match exactly, whatever the
        // locale.
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z')
            x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<unsigned char>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

std::string acdbUpper(std::string_view s) {
    return win::ToUpperAscii(s);
}
