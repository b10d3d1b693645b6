// The drawing database: object storage by handle, header variables, tables, the default
// drawing and the insertion of one database into another as a block definition.
#include "platform/cad/dbents.h"
#include "platform/cad/dbsymtb.h"

#include "platform/cad/Host.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <new>
#include <unordered_map>

#include "platform/cad/DwgIo.h"
#include "platform/win/File.h"

namespace {
// Keeps each object behind a stub allocated on its own, owned by m_stubs and found through
// m_byHandle, so that ids, which point at stubs, survive the growth of both. Objects come from
// buildDefaultDrawing, from a reader registered with cad::SetDwgIo, or from another database
// through insert and DatabaseCopier. Header variables sit in an array with a hash table of
// positions beside it, and may wait in a header source until one is needed. Changes collect as
// bits in m_dbmod, which is cleared once a drawing has been built or read.
std::atomic<uint64_t> g_nextSerial{1};
} // namespace

// Serials start at 1 and go up by one per database. The counter is atomic, so databases made on
// different threads get different numbers.
AcDbDatabase::AcDbDatabase(Adesk::Boolean buildDefault) : m_serial(g_nextSerial++) {
    if (buildDefault)
        buildDefaultDrawing();
}

// While the loop runs, an id of an object already dropped leads to a stub with a null object, so
// objectOf and isValid still give a proper answer.
AcDbDatabase::~AcDbDatabase() {
    // Objects may look at each other while they go: drop them before their stubs.
    for (auto& s : m_stubs)
        s->object.reset();
}

// Lets a caller walk the objects in the order their stubs were made. Null means an index past the
// end or a stub without an object; erased objects are returned.
AcDbObject* AcDbDatabase::objectAt(size_t i) const {
    return i < m_stubs.size() ? m_stubs[i]->object.get() : nullptr;
}

// An id of another database gives null, which callers use as the check that it belongs here.
// Erased objects are returned, so callers that care test for that.
AcDbObject* AcDbDatabase::objectOf(AcDbObjectId id) const {
    AcDbObjectStub* s = id.stub();
    if (s == nullptr || s->db != this)
        return nullptr;
    return s->object.get();
}

// The handle must not be in m_byHandle yet, or the entry of the older stub would be replaced.
AcDbObjectStub* AcDbDatabase::newStub(AcDbHandle h) {
    auto stub = std::make_unique<AcDbObjectStub>();
    stub->db = this;
    stub->handle = h;
    AcDbObjectStub* p = stub.get();
    m_stubs.push_back(std::move(stub));
    m_byHandle[h.value()] = p;
    // Keeps the next free handle above the highest one used: after handle 0x50 it is 0x51.
    if (h.value() >= m_nextHandle)
        m_nextHandle = h.value() + 1;
    return p;
}

// On success the database owns the object; on failure the caller still does. The open state is
// left as it was, so a newly made object must still be closed.
Acad::ErrorStatus AcDbDatabase::addAcDbObject(AcDbObjectId& id, AcDbObject* obj) {
    id = AcDbObjectId::kNull;
    if (obj == nullptr)
        return Acad::eNullObjectPointer;
    if (obj->isDatabaseResident())
        return Acad::eAlreadyInDb;
    // A handle already taken, with or without an object, is passed over.
    while (m_byHandle.count(m_nextHandle) != 0)
        ++m_nextHandle;
    AcDbObjectStub* s = newStub(AcDbHandle(m_nextHandle));
    s->object.reset(obj);
    obj->m_stub = s;
    id = AcDbObjectId(s);
    // Runs after the stub is in place, so the complex entity already has its database while it
    // flushes.
    if (auto* complex = dynamic_cast<AcDbComplexEntity*>(obj))
        complex->flushPending();
    return Acad::eOk;
}

// With createIfNotFound an unknown handle gets a stub without an object. A reference can thus be
// stored before its target, and comes alive when addObjectAt fills that stub.
Acad::ErrorStatus AcDbDatabase::getAcDbObjectId(AcDbObjectId& id, bool createIfNotFound,
                                                const AcDbHandle& handle) {
    id = AcDbObjectId::kNull;
    if (handle.isNull())
        return Acad::eNullHandle;
    auto it = m_byHandle.find(handle.value());
    if (it != m_byHandle.end()) {
        id = AcDbObjectId(it->second);
        return Acad::eOk;
    }
    if (!createIfNotFound)
        return Acad::eUnknownHandle;
    id = AcDbObjectId(newStub(handle));
    return Acad::eOk;
}

// Puts an object at a handle fixed beforehand. On failure the caller keeps the object.
Acad::ErrorStatus AcDbDatabase::addObjectAt(AcDbObjectId& id, AcDbObject* obj,
                                            const AcDbHandle& handle) {
    id = AcDbObjectId::kNull;
    if (obj == nullptr)
        return Acad::eNullObjectPointer;
    if (obj->isDatabaseResident())
        return Acad::eAlreadyInDb;
    if (handle.isNull())
        return Acad::eNullHandle;
    AcDbObjectStub* s;
    auto it = m_byHandle.find(handle.value());
    if (it != m_byHandle.end()) {
        // Filling the stub that is already there makes the ids handed out for it lead to the
        // object.
        s = it->second;
        // An erased object still occupies its handle.
        if (s->object)
            return Acad::eHandleInUse;
    } else {
        s = newStub(handle);
    }
    s->object.reset(obj);
    obj->m_stub = s;
    // Unlike addAcDbObject, this leaves the object closed, ready to be opened by whoever needs it.
    obj->m_writer = false;
    obj->m_readers = 0;
    id = AcDbObjectId(s);
    return Acad::eOk;
}

Acad::ErrorStatus AcDbDatabase::setTable(AcDbTableKind kind, AcDbObjectId tableId) {
    if (kind == AcDbTableKind::kCount)
        return Acad::eInvalidInput;
    // objectOf also refuses a table of another database. The kind is compared because code here
    // relies on the slot to tell what a table holds.
    auto* t = dynamic_cast<AcDbSymbolTable*>(objectOf(tableId));
    if (t == nullptr || t->tableKind() != kind)
        return Acad::eWrongObjectType;
    m_tables[static_cast<int>(kind)] = tableId;
    return Acad::eOk;
}

AcDbObjectId AcDbDatabase::tableId(AcDbTableKind kind) const {
    if (kind == AcDbTableKind::kCount)
        return {};
    return m_tables[static_cast<int>(kind)];
}

template <class T>
Acad::ErrorStatus AcDbDatabase::getTable(AcDbTableKind kind, T*& table, AcDb::OpenMode mode) {
    // Stays null unless the open succeeds.
    table = nullptr;
    AcDbObjectId id = tableId(kind);
    if (id.isNull())
        return Acad::eNullObjectId;
    return acdbOpenObject(table, id, mode);
}

// When this or one of the eight getters below succeeds, the table stays open in the mode asked
// for, and the caller has to close it.
Acad::ErrorStatus AcDbDatabase::getBlockTable(AcDbBlockTable*& t, AcDb::OpenMode m) {
    return getTable(AcDbTableKind::kBlock, t, m);
}
Acad::ErrorStatus AcDbDatabase::getLayerTable(AcDbLayerTable*& t, AcDb::OpenMode m) {
    return getTable(AcDbTableKind::kLayer, t, m);
}
Acad::ErrorStatus AcDbDatabase::getTextStyleTable(AcDbTextStyleTable*& t, AcDb::OpenMode m) {
    return getTable(AcDbTableKind::kTextStyle, t, m);
}
Acad::ErrorStatus AcDbDatabase::getLinetypeTable(AcDbLinetypeTable*& t, AcDb::OpenMode m) {
    return getTable(AcDbTableKind::kLinetype, t, m);
}
Acad::ErrorStatus AcDbDatabase::getViewTable(AcDbViewTable*& t, AcDb::OpenMode m) {
    return getTable(AcDbTableKind::kView, t, m);
}
Acad::ErrorStatus AcDbDatabase::getUCSTable(AcDbUCSTable*& t, AcDb::OpenMode m) {
    return getTable(AcDbTableKind::kUCS, t, m);
}
Acad::ErrorStatus AcDbDatabase::getViewportTable(AcDbViewportTable*& t, AcDb::OpenMode m) {
    return getTable(AcDbTableKind::kViewport, t, m);
}
Acad::ErrorStatus AcDbDatabase::getRegAppTable(AcDbRegAppTable*& t, AcDb::OpenMode m) {
    return getTable(AcDbTableKind::kRegApp, t, m);
}
Acad::ErrorStatus AcDbDatabase::getDimStyleTable(AcDbDimStyleTable*& t, AcDb::OpenMode m) {
    return getTable(AcDbTableKind::kDimStyle, t, m);
}

namespace {
// Reads the table without opening it, so it works even while the table is open for write. A
// missing table or name gives a null id.
AcDbObjectId recordByName(const AcDbDatabase& db, AcDbTableKind kind, std::string_view name) {
    auto* t = dynamic_cast<AcDbSymbolTable*>(db.objectOf(db.tableId(kind)));
    AcDbObjectId id;
    if (t != nullptr)
        t->getAt(name, id);
    return id;
}
} // namespace

// Looked up by name at each call; nothing is cached that a change of the block table could make
// stale.
AcDbObjectId AcDbDatabase::modelSpaceId() const {
    return recordByName(*this, AcDbTableKind::kBlock, ACDB_MODEL_SPACE);
}
AcDbObjectId AcDbDatabase::paperSpaceId() const {
    return recordByName(*this, AcDbTableKind::kBlock, ACDB_PAPER_SPACE);
}
AcDbObjectId AcDbDatabase::byLayerLinetype() const {
    return recordByName(*this, AcDbTableKind::kLinetype, "BYLAYER");
}
AcDbObjectId AcDbDatabase::byBlockLinetype() const {
    return recordByName(*this, AcDbTableKind::kLinetype, "BYBLOCK");
}
AcDbObjectId AcDbDatabase::continuousLinetype() const {
    return recordByName(*this, AcDbTableKind::kLinetype, "CONTINUOUS");
}

// ---- Header variables ----

void AcDbDatabase::markModified(int bits) {
    // Bits add up until the next reset. Callers here use 1 for objects, 2 for symbol tables and
    // their records and 4 for header variables. Only the current drawing passes its bits on to the
    // host.
    m_dbmod |= bits;
    if (this == acdbCurDwg())
        cad::MarkDrawingModified(bits);
}

namespace {
char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

uint64_t HeaderNameHash(std::string_view name) {
    // Eight letters at a time with each byte's 0x20 bit cleared, so that both cases of a
    // letter hash alike (as do a few other pairs, which the comparison tells apart).
    const char* p = name.data();
    size_t n = name.size();
    uint64_t h = n * 0x9E3779B97F4A7C15ull;
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t w;
        // Copied instead of read through a cast, as the name need not be aligned for a 64-bit
        // read.
        std::memcpy(&w, p, 8);
        h = (h ^ (w & 0xDFDFDFDFDFDFDFDFull)) * 0x100000001B3ull;
    }
    // The zero to seven bytes that are left. "CLAYER" has six letters, skips the loop and is
    // packed here as a whole.
    uint64_t w = 0;
    for (size_t i = 0; i < n; ++i)
        w |= uint64_t{static_cast<unsigned char>(p[i]) & 0xDFu} << (8 * i);
    h = (h ^ w) * 0x100000001B3ull;
    // The low bits pick the slot: mix the high ones down.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    return h ^ (h >> 33);
}

// Has the last word after the hash, which also lets unlike characters such as '@' and '`' meet.
bool SameHeaderName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i]))
            return false;
    return true;
}
} // namespace

// Returns the slot that holds the name, or the free one where it would go. The mask needs a slot
// count that is a power of two, and an empty table has no valid mask, so callers deal with that
// case first.
size_t AcDbDatabase::headerSlot(std::string_view name) const {
    // The table is never more than half full, so the walk ends at a free slot.
    const size_t mask = m_headerSlots.size() - 1;
    size_t i = static_cast<size_t>(HeaderNameHash(name)) & mask;
    // A slot holds the position in m_headerVars plus one, so 0 can mean free. On a clash the next
    // slot is tried, wrapping round at the end.
    while (m_headerSlots[i] != 0 && !SameHeaderName(m_headerVars[m_headerSlots[i] - 1].name, name))
        i = (i + 1) & mask;
    return i;
}

// Makes room for capacity variables at half load or less, in powers of two from 64 up: 40
// variables need 80 slots and get 128. The table does not shrink.
void AcDbDatabase::rehashHeaderVars(size_t capacity) {
    size_t slots = 64;
    while (slots < 2 * capacity)
        slots *= 2;
    if (slots <= m_headerSlots.size())
        return;
    // Positions depend on the mask, so the slots are emptied and filled again from the array,
    // which itself stays in place.
    m_headerSlots.assign(slots, 0);
    for (size_t k = 0; k < m_headerVars.size(); ++k)
        m_headerSlots[headerSlot(m_headerVars[k].name)] = static_cast<uint32_t>(k + 1);
}

// The held-back values come in first; taken later, they would overwrite the value being set here.
void AcDbDatabase::setHeaderVarAt(std::string_view name, bool copyName, AcDbHeaderValue&& value) {
    takeHeaderSource();
    markModified(4);
    insertHeaderVar(name, copyName, std::move(value));
}

// Does not mark the database as modified, which lets takeHeaderSource use it for values that were
// there from the start.
void AcDbDatabase::insertHeaderVar(std::string_view name, bool copyName, AcDbHeaderValue&& value) {
    if (m_headerSlots.empty())
        rehashHeaderVars(m_headerVars.size() + 1);
    size_t slot = headerSlot(name);
    if (m_headerSlots[slot] != 0) {
        // The entry keeps its place and its stored name; the value alone changes.
        m_headerVars[m_headerSlots[slot] - 1].value = std::move(value);
        return;
    }
    // Keeps the table at most half full. With 64 slots the 33rd variable needs 66, so the table
    // grows to 128; the slot found before is then worthless and is looked up again.
    if (2 * (m_headerVars.size() + 1) > m_headerSlots.size()) {
        rehashHeaderVars(m_headerVars.size() + 1);
        slot = headerSlot(name);
    }
    // The entry holds a view, so its characters need a home: a copy in m_headerNames, in capitals.
    // Without copyName the caller's characters must outlive the database.
    if (copyName) {
        std::string& kept = m_headerNames.emplace_front(name);
        for (char& c : kept)
            c = UpperAscii(c);
        name = kept;
    }
    m_headerVars.push_back(HeaderVar{name, std::move(value)});
    // The size after the push is the position plus one, just what a slot stores.
    m_headerSlots[slot] = static_cast<uint32_t>(m_headerVars.size());
}

void AcDbDatabase::setHeaderVar(std::string_view name, AcDbHeaderValue value) {
    setHeaderVarAt(name, true, std::move(value));
}

// Saves the copy of the name, so upperName must already be in capitals, as headerVarNames returns
// it unchanged, and its characters must stay alive, as those of a literal do.
void AcDbDatabase::setHeaderVarStatic(std::string_view upperName, AcDbHeaderValue value) {
    setHeaderVarAt(upperName, false, std::move(value));
}

// The source is taken first, so that its variables are counted in both sizes.
void AcDbDatabase::reserveHeaderVars(size_t n) {
    takeHeaderSource();
    m_headerVars.reserve(m_headerVars.size() + n);
    rehashHeaderVars(m_headerVars.size() + n);
}

// With no variables set yet, the source is merely kept, and headerVar asks it for single values
// until something needs the whole set.
void AcDbDatabase::setHeaderSource(std::shared_ptr<const AcDbHeaderSource> source) {
    takeHeaderSource(); // an earlier one's first
    m_headerSource = std::move(source);
    if (!m_headerVars.empty())
        takeHeaderSource(); // the source's values would have to win over these: all at once
}

void AcDbDatabase::takeHeaderSource() const {
    if (!m_headerSource)
        return;
    // Taken out of the member before the values arrive, so that a nested call finds nothing to do.
    // The local pointer keeps the source alive until giveAll is done.
    const std::shared_ptr<const AcDbHeaderSource> source = std::move(m_headerSource);
    m_headerSource.reset();
    // The variables as the reader had them: filling in what was held back, no change of the
    // database (nothing marked modified), hence callable from a const look-up.
    auto* self = const_cast<AcDbDatabase*>(this);
    self->m_headerVars.reserve(m_headerVars.size() + source->count());
    self->rehashHeaderVars(m_headerVars.size() + source->count());
    source->giveAll([self](std::string_view name, AcDbHeaderValue&& value) {
        self->insertHeaderVar(name, false, std::move(value));
    });
}

const AcDbHeaderValue* AcDbDatabase::headerVar(std::string_view name) const {
    if (m_headerSource) {
        // Values found earlier are answered from here, so asking again does not go back to the
        // source.
        for (const FoundHeaderVar& v : m_headerFound)
            if (SameHeaderName(v.name, name))
                return &v.value;
        char upper[64];
        // A name longer than the buffer is not looked up singly; it falls through to taking the
        // whole source.
        if (name.size() <= sizeof upper) {
            for (size_t i = 0; i < name.size(); ++i)
                upper[i] = UpperAscii(name[i]);
            bool needsAll = false;
            std::optional<AcDbHeaderValue> value =
                m_headerSource->find(std::string_view(upper, name.size()), needsAll);
            // needsAll means that the source cannot answer for one name by itself. Otherwise an
            // empty value is a definite no, and the rest stays held back.
            if (!needsAll) {
                if (!value)
                    return nullptr;
                return &m_headerFound
                            .emplace_back(FoundHeaderVar{std::string(upper, name.size()),
                                                         std::move(*value)})
                            .value;
            }
        }
        takeHeaderSource();
    }
    // A database with no variables has no slots, and headerSlot would index into nothing.
    if (m_headerSlots.empty())
        return nullptr;
    const uint32_t at = m_headerSlots[headerSlot(name)];
    // Points into the array, which may move when a variable is added. The getters below therefore
    // read the value at once and keep no pointer.
    return at == 0 ? nullptr : &m_headerVars[at - 1].value;
}

// Gives the names in the order in which they were first set.
std::vector<std::string> AcDbDatabase::headerVarNames() const {
    takeHeaderSource();
    std::vector<std::string> names;
    names.reserve(m_headerVars.size());
    for (const HeaderVar& v : m_headerVars)
        names.emplace_back(v.name);
    return names;
}

// Integers are widened, since a variable may have been stored as either. Other types count as
// missing.
double AcDbDatabase::headerReal(std::string_view name, double dflt) const {
    const AcDbHeaderValue* v = headerVar(name);
    if (v == nullptr)
        return dflt;
    if (auto* d = std::get_if<double>(v))
        return *d;
    if (auto* i = std::get_if<int16_t>(v))
        return *i;
    if (auto* l = std::get_if<int32_t>(v))
        return *l;
    return dflt;
}

// A value stored as a double is not cut to an integer but gives the default, even when it is
// whole.
int AcDbDatabase::headerInt(std::string_view name, int dflt) const {
    const AcDbHeaderValue* v = headerVar(name);
    if (v == nullptr)
        return dflt;
    if (auto* i = std::get_if<int16_t>(v))
        return *i;
    if (auto* l = std::get_if<int32_t>(v))
        return *l;
    return dflt;
}

// A missing variable, one of another type and an empty text all look the same to the caller.
std::string AcDbDatabase::headerString(std::string_view name) const {
    const AcDbHeaderValue* v = headerVar(name);
    if (v == nullptr)
        return {};
    if (auto* s = std::get_if<std::string>(v))
        return *s;
    return {};
}

AcDbDate AcDbDatabase::tdcreate() const {
    const AcDbHeaderValue* v = headerVar("TDCREATE");
    auto* d = v ? std::get_if<AcDbDate>(v) : nullptr;
    return d ? *d : AcDbDate();
}

AcDbDate AcDbDatabase::tdupdate() const {
    const AcDbHeaderValue* v = headerVar("TDUPDATE");
    auto* d = v ? std::get_if<AcDbDate>(v) : nullptr;
    return d ? *d : AcDbDate();
}

Acad::ErrorStatus AcDbDatabase::setTdcreate(const AcDbDate& d) {
    setHeaderVar("TDCREATE", d);
    return Acad::eOk;
}

Acad::ErrorStatus AcDbDatabase::setTdupdate(const AcDbDate& d) {
    setHeaderVar("TDUPDATE", d);
    return Acad::eOk;
}

AcGePoint3d AcDbDatabase::insbase() const {
    const AcDbHeaderValue* v = headerVar("INSBASE");
    if (v == nullptr)
        return {};
    if (auto* p = std::get_if<AcGePoint3d>(v))
        return *p;
    // A base point stored with two coordinates lies at height 0.
    if (auto* p2 = std::get_if<AcGePoint2d>(v))
        return {p2->x, p2->y, 0.0};
    return {};
}

Acad::ErrorStatus AcDbDatabase::setInsbase(const AcGePoint3d& p) {
    setHeaderVar("INSBASE", p);
    return Acad::eOk;
}

// A drawing without the variable counts as having it switched on.
bool AcDbDatabase::tilemode() const {
    return headerInt("TILEMODE", 1) != 0;
}

Acad::ErrorStatus AcDbDatabase::setTilemode(bool mode) {
    setHeaderVar("TILEMODE", static_cast<int16_t>(mode ? 1 : 0));
    return Acad::eOk;
}

double AcDbDatabase::dimscale() const {
    return headerReal("DIMSCALE", 1.0);
}

// The header stores a handle, which may lead nowhere. An unknown one, or one without an object,
// falls back to layer "0", so the result is null only when that layer is missing too.
AcDbObjectId AcDbDatabase::clayer() const {
    const AcDbHeaderValue* v = headerVar("CLAYER");
    if (auto* h = v ? std::get_if<AcDbHandle>(v) : nullptr) {
        auto it = m_byHandle.find(h->value());
        if (it != m_byHandle.end() && it->second->object)
            return AcDbObjectId(it->second);
    }
    return recordByName(*this, AcDbTableKind::kLayer, "0");
}

// Membership of the layer table is tested, so a record of another kind is refused even when it
// belongs to this database.
Acad::ErrorStatus AcDbDatabase::setClayer(AcDbObjectId layerId) {
    auto* layers = dynamic_cast<AcDbSymbolTable*>(objectOf(layerTableId()));
    if (layerId.database() != this)
        return Acad::eWrongDatabase;
    if (layers == nullptr || !layers->has(layerId))
        return Acad::eInvalidLayer;
    setHeaderVar("CLAYER", layerId.handle());
    return Acad::eOk;
}

// The same path as clayer, with BYLAYER as the fallback.
AcDbObjectId AcDbDatabase::celtype() const {
    const AcDbHeaderValue* v = headerVar("CELTYPE");
    if (auto* h = v ? std::get_if<AcDbHandle>(v) : nullptr) {
        auto it = m_byHandle.find(h->value());
        if (it != m_byHandle.end() && it->second->object)
            return AcDbObjectId(it->second);
    }
    return byLayerLinetype();
}

AcCmColor AcDbDatabase::cecolor() const {
    int c = headerInt("CECOLOR", AcCmColor::kByLayer);
    // The range is tested before the narrowing to 16 bits, which would turn -1 into 65535. A value
    // such as 300 becomes BYLAYER.
    return AcCmColor(c >= 0 && c <= 256 ? static_cast<uint16_t>(c) : AcCmColor::kByLayer);
}

// ---- Reading ----

namespace {
cad::DwgIo s_dwgIo; // constant-initialised: set before any registrar runs
} // namespace

void cad::SetDwgIo(const DwgIo& io) { s_dwgIo = io; }
const cad::DwgIo& cad::GetDwgIo() { return s_dwgIo; }

Acad::ErrorStatus AcDbDatabase::readDwgFile(const char* fileName) {
    return readDwgWith(fileName, cad::GetDwgIo().readFrom);
}

// Differs from readDwgFile just in the reader function it passes on; opening, locking and error
// handling are shared.
Acad::ErrorStatus AcDbDatabase::readDwgHeaderAndViewports(const char* fileName) {
    return readDwgWith(fileName, cad::GetDwgIo().readViewportsFrom);
}

Acad::ErrorStatus AcDbDatabase::readDwgWith(const char* fileName, DwgReadFrom readFrom) {
    if (fileName == nullptr || *fileName == '\0')
        return Acad::eInvalidInput;
    // Names are found without regard to case, as the host's platform does (the open looks
    // when a name is not there as spelled). Only plain files are read: the open refuses a
    // folder and a pipe (without waiting for a writer), the length check below a device.
    // Held open with a shared lock while it is read: a writer that has the drawing open
    // exclusively (a description being written in place) makes the read fail instead of
    // seeing half a file.
    win::CFile file;
    win::CFileException error;
    if (!file.Open(fileName, win::CFile::modeRead | win::CFile::shareDenyWrite, &error)) {
        switch (error.m_cause) {
        case win::CFileException::fileNotFound:
            return Acad::eFileNotFound;
        case win::CFileException::badPath:
            // A file on the way is as good as missing; a name that cannot be followed (a loop
            // of links, too long) may well be there: it cannot be read.
            return error.m_lOsError == ENOTDIR ? Acad::eFileNotFound : Acad::eFileAccessErr;
        case win::CFileException::sharingViolation:
        case win::CFileException::lockViolation:
            return Acad::eFileLockedByOtherProgram;
        default:
            return Acad::eFileAccessErr;
        }
    }
    // The reader asks for the parts it needs: a file that is no drawing, or far larger than
    // the drawing in it, is refused without being read whole.
    if (readFrom == nullptr)
        return Acad::eNotImplementedYet;
    Acad::ErrorStatus es;
    try {
        // The length goes to the reader along with readAt, so that it can judge offsets before
        // asking for them.
        const int64_t length = file.GetLength();
        if (length < 0)
            return Acad::eFileAccessErr;
        // A device has no length; only then is it told from an empty file.
        std::error_code ec;
        // The ec overload does not throw: a failed query gives false and is treated like a device.
        if (length == 0 && !std::filesystem::is_regular_file(file.GetFilePath(), ec))
            return Acad::eFileAccessErr;
        // Fills the whole range or returns false. File errors are turned into that false here, so
        // they do not travel as exceptions through the reader.
        auto readAt = [&file](uint64_t offset, uint8_t* out, size_t n) {
            try {
                while (n > 0) {
                    // Sizes are narrowed to win::UINT for each call, so a long read goes in pieces
                    // of at most 1 GiB: 2.5 GiB takes at least three rounds.
                    const size_t chunk = std::min<size_t>(n, 1u << 30);
                    const win::UINT got =
                        file.ReadAt(static_cast<int64_t>(offset), out, static_cast<win::UINT>(chunk));
                    if (got == 0)
                        return false; // the file shrank while read
                    // A read may return less than asked, so the loop moves on by what really came.
                    offset += got;
                    out += got;
                    n -= got;
                }
                return true;
            } catch (const win::CFileException&) {
                return false;
            }
        };
        es = readFrom(static_cast<uint64_t>(length), readAt, file.GetFilePath(), *this);
    } catch (const win::CFileException&) {
        // GetLength can throw too. Both handlers turn an exception into a status, as callers
        // expect one.
        return Acad::eFileAccessErr;
    } catch (const std::bad_alloc&) {
        return Acad::eOutOfMemory;
    }
    if (es == Acad::eOk) {
        // The name and the unmodified state are taken on after success. A failed read keeps the
        // earlier name.
        m_fileName = file.GetFilePath();
        m_dbmod = 0; // as read from disk
    }
    return es;
}

// Goes on after a failure, so one damaged block does not keep the others from loading, and returns
// the first error met. Without a block table there is nothing to load, which is no error.
Acad::ErrorStatus AcDbDatabase::loadAllEntities() {
    auto* blocks = dynamic_cast<AcDbSymbolTable*>(objectOf(blockTableId()));
    if (blocks == nullptr)
        return Acad::eOk;
    Acad::ErrorStatus first = Acad::eOk;
    // Loading may add blocks (never in practice); walk by index.
    for (size_t i = 0; i < blocks->recordIds().size(); ++i) {
        auto* btr = dynamic_cast<AcDbBlockTableRecord*>(objectOf(blocks->recordIds()[i]));
        if (btr == nullptr)
            continue;
        Acad::ErrorStatus es = btr->ensureEntitiesLoaded();
        if (es != Acad::eOk && first == Acad::eOk)
            first = es;
    }
    return first;
}

// Entities come first, then the remaining objects. The status speaks for the entities alone.
Acad::ErrorStatus AcDbDatabase::loadAllObjects() {
    const Acad::ErrorStatus es = loadAllEntities();
    // Moved out and nulled before the call, so it runs once, even if loading leads back here. A
    // moved-from callable is not sure to be empty, hence the explicit null.
    if (auto loader = std::move(m_objectsLoader)) {
        m_objectsLoader = nullptr;
        loader(*this);
    }
    return es;
}

// ---- A new drawing ----

namespace {
// The object passes to the database. close comes after adding, since it fails on an object without
// a stub.
template <class T> AcDbObjectId addClosed(AcDbDatabase& db, T* obj) {
    AcDbObjectId id;
    db.addAcDbObject(id, obj);
    obj->close();
    return id;
}

// The name is set before the record joins the table, which looks records up by name. The table
// must already be in a database, or the record would have no stub when it is closed.
template <class Rec> AcDbObjectId addRecord(AcDbSymbolTable* table, Rec* rec, const char* name) {
    rec->setName(name);
    AcDbObjectId id;
    table->add(id, rec);
    rec->close();
    return id;
}
} // namespace

void AcDbDatabase::buildDefaultDrawing() {
    // The order must follow AcDbTableKind, because table() below picks by that number. m_tables is
    // filled from each table's own kind.
    AcDbSymbolTable* tables[static_cast<int>(AcDbTableKind::kCount)] = {
        new AcDbBlockTable,    new AcDbLayerTable,  new AcDbTextStyleTable,
        new AcDbLinetypeTable, new AcDbViewTable,   new AcDbUCSTable,
        new AcDbViewportTable, new AcDbRegAppTable, new AcDbDimStyleTable};
    for (AcDbSymbolTable* t : tables) {
        AcDbObjectId id;
        addAcDbObject(id, t); // left open for write while the records go in
        m_tables[static_cast<int>(t->tableKind())] = id;
    }
    auto table = [&](AcDbTableKind k) { return tables[static_cast<int>(k)]; };

    // Linetypes are made first, since layer "0" needs the id of CONTINUOUS.
    auto* byBlock = new AcDbLinetypeTableRecord;
    addRecord(table(AcDbTableKind::kLinetype), byBlock, "BYBLOCK");
    auto* byLayer = new AcDbLinetypeTableRecord;
    addRecord(table(AcDbTableKind::kLinetype), byLayer, "BYLAYER");
    auto* continuous = new AcDbLinetypeTableRecord;
    continuous->setComments("Solid line");
    AcDbObjectId continuousId =
        addRecord(table(AcDbTableKind::kLinetype), continuous, "CONTINUOUS");

    auto* layer0 = new AcDbLayerTableRecord;
    layer0->setRaw(AcCmColor(7), false, continuousId);
    AcDbObjectId layer0Id = addRecord(table(AcDbTableKind::kLayer), layer0, "0");

    auto* standard = new AcDbTextStyleTableRecord;
    standard->fileName = "txt";
    AcDbObjectId standardId = addRecord(table(AcDbTableKind::kTextStyle), standard, "STANDARD");
    addRecord(table(AcDbTableKind::kDimStyle), new AcDbDimStyleTableRecord, "STANDARD");
    addRecord(table(AcDbTableKind::kRegApp), new AcDbRegAppTableRecord, "ACAD");

    auto* vport = new AcDbViewportTableRecord;
    // The middle of a view 12 wide and 9 high, the same area as LIMMIN and LIMMAX below.
    vport->setCenterPoint({6.0, 4.5});
    vport->setHeight(9.0);
    vport->setWidth(12.0);
    addRecord(table(AcDbTableKind::kViewport), vport, "*ACTIVE");

    // Both spaces must exist under these names, as modelSpaceId and paperSpaceId find them that
    // way.
    addRecord(table(AcDbTableKind::kBlock), new AcDbBlockTableRecord, ACDB_MODEL_SPACE);
    addRecord(table(AcDbTableKind::kBlock), new AcDbBlockTableRecord, ACDB_PAPER_SPACE);

    for (AcDbSymbolTable* t : tables)
        t->close();
    m_namedObjectsDict = addClosed(*this, new AcDbDictionary);

    AcDbDate now = AcDbDate::now();
    setHeaderVar("ACADVER", std::string("AC1014"));
    setHeaderVar("INSBASE", AcGePoint3d());
    // Smallest above largest marks the extents as empty: the first point compared with them
    // replaces both.
    setHeaderVar("EXTMIN", AcGePoint3d(1e20, 1e20, 1e20));
    setHeaderVar("EXTMAX", AcGePoint3d(-1e20, -1e20, -1e20));
    setHeaderVar("LIMMIN", AcGePoint2d(0, 0));
    setHeaderVar("LIMMAX", AcGePoint2d(12, 9));
    setHeaderVar("LTSCALE", 1.0);
    setHeaderVar("DIMSCALE", 1.0);
    setHeaderVar("TEXTSIZE", 0.2);
    setHeaderVar("TILEMODE", static_cast<int16_t>(1));
    // One reading of the clock serves both, so a new drawing has equal creation and update times.
    setHeaderVar("TDCREATE", now);
    setHeaderVar("TDUPDATE", now);
    setHeaderVar("CLAYER", layer0Id.handle());
    setHeaderVar("TEXTSTYLE", standardId.handle());
    // The record was closed above but belongs to the database, so the pointer is still good.
    setHeaderVar("CELTYPE", byLayer->objectId().handle());
    setHeaderVar("CECOLOR", static_cast<int16_t>(AcCmColor::kByLayer));
    // Adding objects and setting variables has marked the database as modified; a new drawing
    // starts out unmodified.
    m_dbmod = 0;
}

// ---- Insert a database as a block ----

namespace {
// Copies what the source's model space needs into the destination, merging symbol records
// by name (the destination's own records win).
class DatabaseCopier {
public:
    DatabaseCopier(AcDbDatabase& dest, AcDbDatabase& src, AcDbObjectId targetBlock)
        : m_dest(dest), m_src(src), m_target(targetBlock) {
        // Entered before anything is copied: entities owned by the source's model space thereby
        // get the target block as their owner, and model space itself is not copied.
        m_map[src.modelSpaceId().stub()] = targetBlock;
    }

    // The destination id for a source id, copying the object when needed.
    AcDbObjectId map(AcDbObjectId srcId) {
        if (srcId.isNull() || srcId.database() != &m_src)
            return {};
        // An object is copied once, however many others refer to it, and references that run in a
        // circle end here.
        auto found = m_map.find(srcId.stub());
        if (found != m_map.end())
            return found->second;
        AcDbObject* obj = m_src.objectOf(srcId);
        if (obj == nullptr || obj->isErased()) {
            // The null result is remembered too, so a lost object is not examined again.
            m_map[srcId.stub()] = {};
            return {};
        }
        AcDbObjectId result;
        if (auto* rec = dynamic_cast<AcDbSymbolTableRecord*>(obj))
            result = mapRecord(srcId, *rec);
        else
            result = copyObject(srcId, *obj);
        return result;
    }

    // Copies the entities of the source's block into the destination's, and those of every
    // block they need.
    void copyBlock(const AcDbBlockTableRecord& from, AcDbBlockTableRecord& to) {
        copyEntities(from, to);
        // Filling a block can queue further blocks. A block enters the queue when its record is
        // first copied, so this ends even when blocks refer to each other.
        while (!m_blocksToFill.empty()) {
            // Copies the pair, as pop_front destroys the element in the queue.
            auto [src, dst] = m_blocksToFill.front();
            m_blocksToFill.pop_front();
            copyEntities(*src, *dst);
        }
    }

private:
    void copyEntities(const AcDbBlockTableRecord& from, AcDbBlockTableRecord& to) {
        for (AcDbObjectId e : from.entityIds()) {
            AcDbObject* o = m_src.objectOf(e);
            if (o == nullptr || o->isErased())
                continue;
            AcDbObjectId d = map(e);
            // Null stands for an object that cannot be copied; it is left out and the rest goes
            // on.
            if (!d.isNull())
                to.appendLoaded(d);
        }
    }

    AcDbObjectId mapRecord(AcDbObjectId srcId, AcDbSymbolTableRecord& rec) {
        // The kind of table comes from the record's owner; a record without a proper owner has no
        // place in the destination.
        auto* srcTable = dynamic_cast<AcDbSymbolTable*>(m_src.objectOf(rec.ownerId()));
        if (srcTable == nullptr) {
            m_map[srcId.stub()] = {};
            return {};
        }
        AcDbTableKind kind = srcTable->tableKind();
        auto* destTable = dynamic_cast<AcDbSymbolTable*>(m_dest.objectOf(m_dest.tableId(kind)));
        if (destTable == nullptr) {
            m_map[srcId.stub()] = {};
            return {};
        }
        auto* srcBlock = dynamic_cast<AcDbBlockTableRecord*>(&rec);
        if (srcBlock != nullptr && srcBlock->isLayout()) {
            // Only model space becomes the block; paper space stays behind.
            m_map[srcId.stub()] = {};
            return {};
        }
        // Names that begin with '*' are not matched: equal anonymous names in two drawings do not
        // mean equal contents, so such a record is copied.
        bool anonymous = !rec.name().empty() && rec.name()[0] == '*';
        AcDbObjectId existing;
        if (!anonymous && destTable->getAt(rec.name(), existing) == Acad::eOk) {
            // The source's definition is dropped, even if it differs. A block found this way is
            // not queued, so its contents stay as they are in the destination.
            m_map[srcId.stub()] = existing;
            return existing;
        }
        std::unique_ptr<AcDbObject> copy = rec.clone();
        if (!copy) {
            m_map[srcId.stub()] = {};
            return {};
        }
        AcDbObjectId id;
        AcDbObject* raw = copy.release();
        m_dest.addAcDbObject(id, raw);
        destTable->appendLoaded(id);
        // Must come before remapIds: a record that refers back to this one then finds the copy
        // instead of starting another.
        m_map[srcId.stub()] = id;
        raw->remapIds([this](AcDbObjectId i) { return map(i); });
        // Closed last, so the copy is still open for write while its ids are replaced.
        raw->close();
        // Nested blocks are filled afterwards, so that deep nesting (a damaged file can chain
        // thousands of blocks) never deepens the stack.
        if (srcBlock != nullptr)
            m_blocksToFill.emplace_back(srcBlock, static_cast<AcDbBlockTableRecord*>(raw));
        return id;
    }

    AcDbObjectId copyObject(AcDbObjectId srcId, AcDbObject& obj) {
        std::unique_ptr<AcDbObject> copy = obj.clone();
        // The markers for the beginning and end of a block are not carried over; references to
        // them become null.
        if (!copy || dynamic_cast<AcDbBlockBegin*>(&obj) || dynamic_cast<AcDbBlockEnd*>(&obj)) {
            m_map[srcId.stub()] = {};
            return {};
        }
        AcDbObjectId id;
        AcDbObject* raw = copy.release();
        m_dest.addAcDbObject(id, raw);
        // Entered before the owner and the ids are mapped, as both can lead back to this object.
        m_map[srcId.stub()] = id;
        // setOwnerId works only while the copy is open for write, so this precedes close. Mapping
        // the owner may copy it first.
        raw->setOwnerId(map(obj.ownerId()));
        raw->remapIds([this](AcDbObjectId i) { return map(i); });
        // A property record the source lost (erased, or a dangling handle of a damaged file)
        // falls back to the destination's defaults rather than to no record at all.
        if (auto* ent = dynamic_cast<AcDbEntity*>(raw)) {
            AcDbObjectId layer = ent->layerId(), ltype = ent->linetypeId();
            if (layer.isNull())
                layer = recordByName(m_dest, AcDbTableKind::kLayer, "0");
            if (ltype.isNull())
                ltype = m_dest.byLayerLinetype();
            ent->setPropertiesRaw(layer, ltype, ent->color(), ent->linetypeScale(),
                                  ent->isVisible());
        }
        raw->close();
        return id;
    }

    AcDbDatabase& m_dest;
    AcDbDatabase& m_src;
    AcDbObjectId m_target;
    // Leads from a source stub to the destination id, or to a null id for what is left out.
    std::unordered_map<AcDbObjectStub*, AcDbObjectId> m_map;
    // Plain pointers are enough: the two databases own the records and outlive the copier.
    std::deque<std::pair<const AcDbBlockTableRecord*, AcDbBlockTableRecord*>> m_blocksToFill;
};
} // namespace

// The conditions are checked before the destination is changed, and blockId stays null on failure.
// An existing block of that name is emptied and filled again, otherwise a new record is made; then
// the source's model space is copied into it.
Acad::ErrorStatus AcDbDatabase::insert(AcDbObjectId& blockId, const char* blockName,
                                       AcDbDatabase* source, bool /*preserveSourceDatabase*/) {
    // The source is always copied, never taken apart, so it stays usable either way.
    blockId = AcDbObjectId::kNull;
    if (source == nullptr)
        return Acad::eNullObjectPointer;
    if (source == this)
        return Acad::eSelfReference;
    if (blockName == nullptr || *blockName == '\0')
        return Acad::eNullBlockName;
    // Such names belong to layouts and anonymous blocks, which a caller may not create or replace
    // this way.
    if (blockName[0] == '*')
        return Acad::eInvalidBlockName;
    auto* blocks = dynamic_cast<AcDbBlockTable*>(objectOf(blockTableId()));
    if (blocks == nullptr)
        return Acad::eNoDatabase;
    // The table is changed below without being opened, so a writer elsewhere must not be at work
    // on it.
    if (blocks->isWriteEnabled())
        return Acad::eWasOpenForWrite;
    auto* srcModel = dynamic_cast<AcDbBlockTableRecord*>(source->objectOf(source->modelSpaceId()));
    if (srcModel == nullptr)
        return Acad::eInvalidInput;

    AcDbBlockTableRecord* target = nullptr;
    AcDbObjectId existing;
    if (blocks->getAt(blockName, existing) == Acad::eOk) {
        target = dynamic_cast<AcDbBlockTableRecord*>(objectOf(existing));
        // Model space and paper space cannot be redefined, even if the name matches.
        if (target == nullptr || target->isLayout())
            return Acad::eInvalidBlockName;
        if (target->isWriteEnabled())
            return Acad::eWasOpenForWrite;
        if (target->openReaders() > 0)
            return Acad::eWasOpenForRead;
        // Redefinition: the old contents go, references keep pointing at the record.
        target->ensureEntitiesLoaded();
        // The old objects are flagged and not destroyed, so ids and pointers to them still lead to
        // something.
        for (AcDbObjectId e : target->ownedIds())
            if (AcDbObject* o = objectOf(e))
                o->m_erased = true;
        target->m_entities.clear();
    } else {
        auto* rec = new AcDbBlockTableRecord;
        if (rec->setName(blockName) != Acad::eOk) {
            // No database owns the record yet, so it has to be freed by hand; after addAcDbObject
            // that would be wrong.
            delete rec;
            return Acad::eInvalidBlockName;
        }
        AcDbObjectId id;
        addAcDbObject(id, rec);
        rec->close();
        blocks->appendLoaded(id);
        target = rec;
    }
    // The source's base point becomes the block's origin, also when an existing block is
    // redefined.
    target->m_origin = source->insbase();

    DatabaseCopier copier(*this, *source, target->objectId());
    copier.copyBlock(*srcModel, *target);
    blockId = target->objectId();
    return Acad::eOk;
}
