// The .dwg writer: the inverse of the decoder and the builder, for release 14.
#include "platform/dwgdb/DwgWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <unistd.h>
#include <unordered_map>

#include "platform/cad/dbents.h"
#include "platform/cad/dbmain.h"
#include "platform/cad/dbsymtb.h"
#include "platform/dwg/BitReader.h"
#include "platform/dwg/BitWriter.h"
#include "platform/dwg/DwgHeaderVars.h"
#include "platform/dwg/DwgSentinels.h"
#include "platform/dwgdb/DwgOriginal.h"
#include "platform/dwgdb/EntityKind.h"
#include "platform/dwgdb/Ocs.h"
#include "platform/dwgdb/Render.h"
#include "platform/win/AtomicFile.h"
#include "platform/win/Raster.h"

namespace dwg {

namespace {

// Builds the complete drawing file in memory: Write settles handles first, then fills one buffer
// with object records, and afterwards makes the sections whose contents depend on where those
// records landed. Objects are composed as two bit streams, data and handles, which Finish joins
// and FinishRaw frames with a size and checksum while noting the offset in m_map. Objects kept
// from a release 14 file can skip that and go out as their old bytes. The header section, the
// object map and the preview come after the objects, because they need the final handle seed, the
// set of written handles and absolute offsets. The free functions at the end wrap this for callers
// and render the preview picture.
constexpr uint16_t kCodePage1252 = 30;
// Longer descriptions are cut to this length. The entry that holds them has 80 zeroed bytes, so at
// least ten zeros always follow the text.
constexpr size_t kDescriptionMax = 70;
constexpr size_t kHeaderEntrySize = 80;



// One object being written: its data stream and its handle stream.
struct ObjectOut {
    // The two streams grow side by side while an object is composed. Neither carries tags, so the
    // order of the calls on each one is the layout a reader relies on.
    BitWriter data;
    BitWriter handles;
    // Bit position in data of the 32-bit length that Begin writes as zero and Finish patches.
    size_t bitsizeAt = 0;
};

// Serves one Write call: the handle counter, the object buffer and the map accumulate and are not
// reset. It keeps references to the database and the options, so both must outlive it.
class Writer {
public:
    Writer(AcDbDatabase& db, const DwgWriteOptions& options) : m_db(db), m_options(options) {}
    std::vector<uint8_t> Write();

    // A null id gives 0, which is also how an absent reference is written to the handle stream, so
    // results can go straight to H.
    uint64_t HandleOf(AcDbObjectId id) const { return id.isNull() ? 0 : id.handle().value(); }

private:
    uint64_t NewHandle() { return m_nextHandle++; }
    // Gives nullptr for a null id, an id without an object and an object of another class. Erased
    // objects do come back, so callers that must skip them test for that themselves.
    template <class T> T* Get(AcDbObjectId id) const {
        return id.isNull() ? nullptr : dynamic_cast<T*>(m_db.objectOf(id));
    }
    // A handle the database's header gives for an object we make, when no other object has it.
    uint64_t ReuseOrNew(const char* headerName);

    ObjectOut Begin(ObjectType type, uint64_t handle, bool entity);
    void Finish(uint64_t handle, ObjectOut& o);
    // An object's bytes between its size and its checksum.
    void FinishRaw(uint64_t handle, const std::vector<uint8_t>& body);
    // The file's original of a proxy when this file can hold it as it was, else nullptr.
    const DwgOriginal* WritableOriginal(const AcDbObject& o) const;
    void LeftOut(const AcDbObject& o);
    // What of a record read from a release 2000 file is not written (its fields a release 14
    // file has no place for).
    void LeftOutFields(const AcDbObject& o);
    // The layer and the neighbours may have changed since the file was read, so these are passed
    // in anew while the rest of the bytes stay.
    void WriteRawEntity(const AcDbEntity& e, const DwgOriginal& original, uint64_t prev,
                        uint64_t next);
    void WriteRawObjects();
    // A table record the host keeps less of than the file: as the file held it, when it can.
    bool WriteRecordAsItWas(const AcDbSymbolTableRecord& r);
    std::vector<uint8_t> ClassesSection() const;
    void BeginNonEntity(ObjectOut& o, uint64_t owner);

    void WriteControl(ObjectType type, uint64_t handle, const std::vector<uint64_t>& entries,
                      const std::vector<uint64_t>& extra);
    void RecordPrefix(ObjectOut& o, const AcDbSymbolTableRecord& rec, uint64_t owner);
    void WriteTables();
    void WriteBlockEntities(AcDbBlockTableRecord& block, uint64_t beginHandle, uint64_t endHandle);
    // Writes a chain of entities (prev/next stored); entmode as given.
    void WriteChain(const std::vector<AcDbEntity*>& ents, uint64_t owner, int entmode);
    bool Writable(const AcDbEntity* e) const;
    void WriteEntity(AcDbEntity& e, uint64_t owner, int entmode, uint64_t prev, uint64_t next);
    uint64_t SeqendOf(AcDbComplexEntity& c, uint64_t handle);
    void WriteSimpleEntity(ObjectType type, uint64_t handle, const AcDbEntity* props, uint64_t owner,
                           int entmode, uint64_t prev, uint64_t next,
                           const std::function<void(ObjectOut&)>& body = {});
    void CommonEntity(ObjectOut& o, const AcDbEntity* e, uint64_t owner, int entmode, uint64_t prev,
                      uint64_t next);
    void WriteDictionaries();

    std::vector<uint8_t> HeaderSection();
    std::vector<uint8_t> PreviewSection(size_t at);

    AcDbDatabase& m_db;
    const DwgWriteOptions& m_options;
    std::vector<uint8_t> m_objects; // object data as it lands in the file, from m_objectsAt
    size_t m_objectsAt = 0;
    // The ordering matters: the object map stores handle differences without a sign, which works
    // because this is walked in ascending handle order.
    std::map<uint64_t, uint32_t> m_map; // handle -> file offset
    // Kept above the handles of the database's objects and above those already given out. Its
    // final value is written as HANDSEED.
    uint64_t m_nextHandle = 1;
    // Keyed by header variable name, so HeaderSection can merge these handles into its own list
    // without translating them.
    std::unordered_map<std::string, uint64_t> m_made; // handles of objects the writer adds
    // Taken once at the start of Write. They stay 0 when the drawing lacks the object, and 0 is
    // then written as a null reference.
    uint64_t m_layer0 = 0, m_byLayer = 0, m_byBlock = 0, m_continuous = 0;
    uint64_t m_modelSpace = 0, m_paperSpace = 0;
    std::unordered_map<uint64_t, uint64_t> m_seqEnds; // complex entity -> its SEQEND handle
    std::set<uint64_t> m_reused; // header handles given to objects the writer makes
    std::set<std::string> m_fromFile; // objects the writer would make that the file had
    std::shared_ptr<const std::vector<DwgClass>> m_classes; // of the file read, if any
    std::map<std::string, int> m_leftOut;
};

// Keeps a header handle stable over a read and a write where possible. With m_nextHandle at 0x50,
// a header handle 0x60 is free without a lookup and moves the counter to 0x61; 0x20 is taken only
// if no object has it, and the counter stays.
uint64_t Writer::ReuseOrNew(const char* headerName) {
    const AcDbHeaderValue* v = m_db.headerVar(headerName);
    if (const auto* h = v ? std::get_if<AcDbHandle>(v) : nullptr; h && !h->isNull()) {
        // The file's own handle, unless an object or an earlier made one has it.
        const uint64_t x = h->value();
        AcDbObjectId id;
        // The first test catches a handle that two header variables share: the earlier made object
        // has no entry in the database, so the lookup alone would call it free.
        if (!m_reused.count(x) &&
            (x >= m_nextHandle || m_db.getAcDbObjectId(id, false, *h) != Acad::eOk)) {
            // Without this a later NewHandle could count up to x and give it out a second time.
            m_nextHandle = std::max(m_nextHandle, x + 1);
            m_reused.insert(x);
            return x;
        }
    }
    const uint64_t n = NewHandle();
    // A fresh handle is below m_nextHandle from now on and has no database object, so a later
    // header variable with the same number would pass the lookup. Recording it here prevents that.
    m_reused.insert(n);
    return n;
}

// Writes what all objects start with: type, own handle, an empty extended data list and the length
// placeholder. What the caller adds next must follow directly, reactor count or entity mode first.
ObjectOut Writer::Begin(ObjectType type, uint64_t handle, bool entity) {
    ObjectOut o;
    o.data.BS(static_cast<int16_t>(TypeNumber(type)));
    o.data.H(0, handle);
    o.data.BS(0); // no extended data
    if (entity)
        o.data.B(false); // no proxy graphics
    // The fields before this vary in bit length, so the position has to be remembered; it differs
    // from object to object and need not fall on a byte boundary.
    o.bitsizeAt = o.data.Position();
    o.data.RL(0);
    return o;
}

// The start of a non-entity object that is not a table record. Table records use RecordPrefix
// instead, because their name and reference flags come between the reactor count and the rest.
void Writer::BeginNonEntity(ObjectOut& o, uint64_t owner) {
    o.data.BL(0); // reactors
    o.handles.H(kSoftPointer, owner);
    o.handles.H(kHardOwner, 0); // extension dictionary
}

// Completes an object made by Begin. The stored length is that of the data stream alone, which is
// how a reader finds where the handles begin, so it must be patched before the handle stream is
// appended.
void Writer::Finish(uint64_t handle, ObjectOut& o) {
    o.data.PatchRL(o.bitsizeAt, static_cast<uint32_t>(o.data.Position()));
    o.data.Append(o.handles);
    FinishRaw(handle, o.data.Bytes());
}

// Frames finished bytes as a file record: size, body, checksum. Rebuilt objects and objects copied
// from the file both end here, so this is the one place where m_map and m_objects grow, and they
// stay in step.
void Writer::FinishRaw(uint64_t handle, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> rec;
    // MS size: 15 bits per word.
    size_t size = body.size();
    // The low 15 bits go first and the top bit says that another word follows. A body of 40000
    // bytes (0x9C40) gives the words 0x9C40 and 0x0001: 0x1C40 with the top bit set, then the
    // remaining 1. The loop runs at least once, so a size word is written even for an empty body.
    do {
        uint16_t word = static_cast<uint16_t>(size & 0x7FFF);
        size >>= 15;
        if (size)
            word |= 0x8000;
        PutLE16(rec, word);
    } while (size);
    PutBytes(rec, body.data(), body.size());
    // The checksum covers the size words as well as the body, so it can be taken only after both
    // are in rec.
    PutLE16(rec, Crc16(kCrcSeed, rec.data(), rec.size()));
    // The offset is relative to the object buffer; Write adds the buffer's place in the file when
    // it builds the map. It has to be taken before the record is appended. If a handle is written
    // twice, the map points at the later record.
    m_map[handle] = static_cast<uint32_t>(m_objectsAt + m_objects.size());
    PutBytes(m_objects, rec.data(), rec.size());
}

// Writes a table's control object. The entries are soft owned and counted; the extra handles are
// hard owned, come last and are left out of the count, so a reader must know from the type how
// many to expect and in which order.
void Writer::WriteControl(ObjectType type, uint64_t handle, const std::vector<uint64_t>& entries,
                          const std::vector<uint64_t>& extra) {
    ObjectOut o = Begin(type, handle, false);
    o.data.BL(0); // reactors
    // Only the ordinary entries are counted. A drawing with three blocks besides model and paper
    // space stores 3 here and five handles after the two null ones.
    o.data.BL(static_cast<int32_t>(entries.size()));
    o.handles.H(kSoftPointer, 0);
    o.handles.H(kHardOwner, 0);
    for (uint64_t e : entries)
        o.handles.H(kSoftOwner, e);
    for (uint64_t e : extra)
        o.handles.H(kHardOwner, e);
    Finish(handle, o);
}

// Starts a table record in both streams. It must run right after Begin and before the record's own
// fields and handles, since those are read by position after these.
void Writer::RecordPrefix(ObjectOut& o, const AcDbSymbolTableRecord& rec, uint64_t owner) {
    o.data.BL(0); // reactors
    o.data.T(rec.name());
    // Bit 64 of the DXF flags says that the record is referenced; bit 16, two lines down, that it
    // depends on an external reference. The other flag bits are written by the record types that
    // use them.
    o.data.B((rec.flags() & 64) != 0);
    o.data.BS(0); // xref index + 1: not from an xref
    o.data.B((rec.flags() & 16) != 0);
    o.handles.H(kSoftPointer, owner);
    o.handles.H(kHardOwner, 0);
    o.handles.H(kHardPointer, 0); // xref block
}

// Decides which entities of a block go out in its chain. WriteTables uses it for the first and
// last handle in the block header and WriteBlockEntities for the chain itself; both must use the
// same test, or the header would name an entity that the chain lacks.
bool Writer::Writable(const AcDbEntity* e) const {
    if (e == nullptr || e->isErased())
        return false;
    // Marks are written by their owners; kinds kept as proxies are not written.
    switch (TypeOf(*e)) {
    case ObjectType::ProxyEntity:
        return WritableOriginal(*e) != nullptr;
    case ObjectType::Unused:
    case ObjectType::Block:
    case ObjectType::Endblk:
    case ObjectType::Seqend:
        return false;
    default:
        return true;
    }
}

// Writes the properties that all entities share, with the matching handles. A null e gives the
// defaults: layer 0, colour BYLAYER (256), linetype BYLAYER, scale 1 and visible, which is what
// block marks without an object of their own get.
void Writer::CommonEntity(ObjectOut& o, const AcDbEntity* e, uint64_t owner, int entmode,
                          uint64_t prev, uint64_t next) {
    uint64_t layer = m_layer0, ltype = 0;
    int16_t color = 256;
    double ltscale = 1.0;
    bool invisible = false;
    if (e) {
        // A layer id whose object is gone falls back to layer 0, so the entity does not point at a
        // missing record.
        if (!e->layerId().isNull() && m_db.objectOf(e->layerId()))
            layer = HandleOf(e->layerId());
        // BYLAYER is expressed by the flag below and takes no handle. The same goes for a missing
        // linetype, so ltype stays 0 in both cases.
        if (!e->linetypeId().isNull() && m_db.objectOf(e->linetypeId()) &&
            HandleOf(e->linetypeId()) != m_byLayer)
            ltype = HandleOf(e->linetypeId());
        color = static_cast<int16_t>(e->colorIndex());
        ltscale = e->linetypeScale();
        invisible = !e->isVisible();
    }
    BitWriter& d = o.data;
    // 2 means model space, 1 paper space, and 0 that the owner is named by a handle.
    d.BB(static_cast<unsigned>(entmode));
    d.BL(0); // reactors
    // This flag tells the reader whether a linetype handle is present. It must agree with the test
    // before that handle is written below, or the handles after it would be read one place off.
    d.B(ltype == 0);
    // False makes the reader expect the previous and next handles, also where both are null.
    d.B(false); // links are stored
    d.BS(color);
    d.BD(ltscale);
    d.BS(invisible ? 1 : 0);
    BitWriter& h = o.handles;
    // In modes 1 and 2 the mode itself identifies the owner, so no owner handle is stored. The
    // remaining order is extension dictionary, layer, linetype if any, previous, next.
    if (entmode == 0)
        h.H(kSoftPointer, owner);
    h.H(kHardOwner, 0);
    h.H(kHardPointer, layer);
    if (ltype)
        h.H(kHardPointer, ltype);
    h.H(kSoftPointer, prev);
    h.H(kSoftPointer, next);
}

// For entities the writer composes itself, the BLOCK, ENDBLK and SEQEND marks. The body runs after
// the common part, so what it writes lands in the type's own fields; without one the entity ends
// there.
void Writer::WriteSimpleEntity(ObjectType type, uint64_t handle, const AcDbEntity* props,
                               uint64_t owner, int entmode, uint64_t prev, uint64_t next,
                               const std::function<void(ObjectOut&)>& body) {
    ObjectOut o = Begin(type, handle, true);
    CommonEntity(o, props, owner, entmode, prev, next);
    if (body)
        body(o);
    Finish(handle, o);
}

// The links come from the vector's order: for 0x30, 0x31, 0x32 the middle one gets 0x30 and 0x32,
// and the outer ends get 0. Entities that are not to be written must be filtered out beforehand,
// or a neighbour would link to a record that does not exist.
void Writer::WriteChain(const std::vector<AcDbEntity*>& ents, uint64_t owner, int entmode) {
    for (size_t i = 0; i < ents.size(); ++i) {
        const uint64_t prev = i > 0 ? HandleOf(ents[i - 1]->objectId()) : 0;
        const uint64_t next = i + 1 < ents.size() ? HandleOf(ents[i + 1]->objectId()) : 0;
        WriteEntity(*ents[i], owner, entmode, prev, next);
    }
}


// Writes one entity and, for a complex one, its sub-entities and closing SEQEND. It recurses
// through WriteChain: a polyline's vertices come back here with the polyline as their owner.
void Writer::WriteEntity(AcDbEntity& e, uint64_t owner, int entmode, uint64_t prev, uint64_t next) {
    // An entity whose original bytes can be used is not rebuilt from its fields; only its layer
    // and links are refreshed.
    if (const DwgOriginal* original = WritableOriginal(e))
        return WriteRawEntity(e, *original, prev, next);
    const uint64_t handle = HandleOf(e.objectId());
    // Polylines always end with a SEQEND, block references only when they have attributes.
    SubEntities subs;
    const EntityKind* kind = KindOfEntity(e);
    AcDbComplexEntity* complex =
        kind && (kind->traits & kComplex) ? static_cast<AcDbComplexEntity*>(&e) : nullptr;
    // The sub-entities and the SEQEND handle are settled before the entity's own record is
    // written, because they are handed to the type's encoder through subs.
    if (complex) {
        for (AcDbObjectId id : complex->subEntityIds())
            if (auto* s = Get<AcDbEntity>(id); s && !s->isErased())
                subs.items.push_back(s);
        const ObjectType type = TypeOf(e);
        if (!subs.items.empty() || (type != ObjectType::Insert && type != ObjectType::Minsert))
            subs.seqend = SeqendOf(*complex, handle);
    }
    ObjectOut o = Begin(TypeOf(e), handle, true);
    CommonEntity(o, &e, owner, entmode, prev, next);
    if (kind && kind->dwg) {
        // The encoder appends the type's own fields to the same two streams, so it must come after
        // CommonEntity and before Finish.
        DwgOut out{o.data, o.handles, m_db, subs};
        kind->dwg(out, e);
    }
    Finish(handle, o);
    // No SEQEND also means no sub-entities, because a non-empty list has given it a handle above.
    if (!subs.seqend)
        return;
    // The sub-entities use mode 0 with this entity's handle as owner, even when the entity itself
    // lies directly in model or paper space.
    WriteChain(subs.items, handle, 0);
    const AcDbEntity* endProps = Get<AcDbEntity>(complex->sequenceEndId());
    // Without a stored SEQEND the mark takes the layer, colour and other common properties of the
    // entity it closes.
    WriteSimpleEntity(ObjectType::Seqend, subs.seqend, endProps ? endProps : &e, handle, 0, 0, 0);
}

// The handle is remembered per complex entity, so asking again gives the same one instead of using
// up a new handle each time.
uint64_t Writer::SeqendOf(AcDbComplexEntity& c, uint64_t handle) {
    const auto it = m_seqEnds.find(handle);
    if (it != m_seqEnds.end())
        return it->second;
    const uint64_t h = Get<AcDbEntity>(c.sequenceEndId()) ? HandleOf(c.sequenceEndId()) : NewHandle();
    m_seqEnds[handle] = h;
    return h;
}

// The single test for copying an object's old bytes. nullptr means that the caller has to rebuild
// the object from its fields or count it as left out.
const DwgOriginal* Writer::WritableOriginal(const AcDbObject& o) const {
    const DwgOriginal* original = OriginalOf(o);
    // Release 2000 objects have another layout; a copy (an insert) has other handles, and
    // its references would point into the drawing it came from.
    if (!original || original->raw.version == Version::R2000 ||
        original->raw.handle != HandleOf(o.objectId()))
        return nullptr;
    return original;
}

// Counts by the kind recorded with the original when there is one, since that names what the
// object was in its file; else by its DXF name.
void Writer::LeftOut(const AcDbObject& o) {
    const DwgOriginal* original = OriginalOf(o);
    ++m_leftOut[original ? original->raw.kind : o.dxfName()];
}

// Adds one for each field of each object, so two views that both lose the same field count 2 under
// its name. Objects without an original add nothing.
void Writer::LeftOutFields(const AcDbObject& o) {
    if (const DwgOriginal* original = OriginalOf(o))
        for (const std::string& field : original->release14Lacks)
            ++m_leftOut[field];
}

void Writer::WriteRawEntity(const AcDbEntity& e, const DwgOriginal& original, uint64_t prev,
                            uint64_t next) {
    const uint64_t handle = HandleOf(e.objectId());
    uint64_t layer = m_layer0;
    if (!e.layerId().isNull() && m_db.objectOf(e.layerId()))
        layer = HandleOf(e.layerId());
    // The body is framed anew, so the size and the checksum match the relinked bytes.
    FinishRaw(handle, RelinkedEntity(original.raw, layer, prev, next));
}

// The objects of the file the host has no class for, as they were.
bool Writer::WriteRecordAsItWas(const AcDbSymbolTableRecord& r) {
    const DwgOriginal* original = WritableOriginal(r);
    // The old bytes contain the old name. A renamed record is refused here, and the caller then
    // rebuilds it with the new one.
    if (!original || original->name != r.name())
        return false;
    FinishRaw(HandleOf(r.objectId()), original->raw.bytes);
    return true;
}

// Copies the kept objects that are reached neither through a table nor through a block. It must
// run before HeaderSection, which drops references to handles that have no entry in m_map.
void Writer::WriteRawObjects() {
    for (size_t i = 0; i < m_db.objectCount(); ++i) {
        AcDbObject* o = m_db.objectAt(i);
        if (!o || o->isErased() || !IsProxyObject(*o))
            continue;
        const DwgOriginal* original = OriginalOf(*o);
        if (!original)
            continue;
        // The stored bytes are used unchanged, references included. That works because
        // WritableOriginal accepts only an object that still has the handle it was read with.
        if (WritableOriginal(*o))
            FinishRaw(HandleOf(o->objectId()), original->raw.bytes);
        else
            LeftOut(*o);
    }
}

// Writes the BLOCK mark, the entities and the ENDBLK mark. The two mark handles come from the
// caller because the block header, already written, names them.
void Writer::WriteBlockEntities(AcDbBlockTableRecord& block, uint64_t beginHandle,
                                uint64_t endHandle) {
    const uint64_t owner = HandleOf(block.objectId());
    // Only the entities of the two spaces get a mode of their own. The marks around them are
    // written with mode 0 and an owner handle in those spaces too.
    const int entmode = owner == m_modelSpace ? 2 : owner == m_paperSpace ? 1 : 0;
    const AcDbEntity* begin = Get<AcDbEntity>(block.blockBeginId());
    const AcDbEntity* end = Get<AcDbEntity>(block.blockEndId());
    WriteSimpleEntity(ObjectType::Block, beginHandle, begin, owner, 0, 0, 0,
                      [&](ObjectOut& o) { o.data.T(block.name()); });
    std::vector<AcDbEntity*> ents;
    // Proxies that cannot be written are counted for the caller's report. Erased entities and
    // stray marks are dropped without a count.
    for (AcDbObjectId id : block.entityIds()) {
        auto* e = Get<AcDbEntity>(id);
        if (Writable(e))
            ents.push_back(e);
        else if (e && !e->isErased() && TypeOf(*e) == ObjectType::ProxyEntity)
            LeftOut(*e);
    }
    WriteChain(ents, owner, entmode);
    WriteSimpleEntity(ObjectType::Endblk, endHandle, end, owner, 0, 0, 0);
}

// Declared ahead because dimension styles, written by WriteTables, use the same conversion as the
// header variables.
HeaderValue ValueFor(const AcDbHeaderValue* have, const HeaderVarSpec& spec);
void WriteValue(BitWriter& w, HeaderVarType type, const HeaderValue& v);

// Writes the nine tables, each as a control object followed by its records. Handles for missing
// block marks and SEQENDs are drawn along the way, so HANDSEED is not final until this has run.
void Writer::WriteTables() {
    // Live records of a table in its own order. A missing table gives an empty list, and erased
    // records are skipped, so neither the control object nor the loops see them.
    auto recordsOf = [&](AcDbTableKind kind) {
        std::vector<AcDbSymbolTableRecord*> out;
        if (auto* t = Get<AcDbSymbolTable>(m_db.tableId(kind)))
            for (AcDbObjectId id : t->recordIds())
                if (auto* r = Get<AcDbSymbolTableRecord>(id); r && !r->isErased())
                    out.push_back(r);
        return out;
    };
    auto handlesOf = [&](const std::vector<AcDbSymbolTableRecord*>& recs) {
        std::vector<uint64_t> out;
        for (auto* r : recs)
            out.push_back(HandleOf(r->objectId()));
        return out;
    };
    auto controlHandle = [&](AcDbTableKind kind) { return HandleOf(m_db.tableId(kind)); };

    // Blocks: the control lists the ordinary blocks, then model and paper space.
    {
        const auto recs = recordsOf(AcDbTableKind::kBlock);
        // Model and paper space are kept out of the counted entries because WriteControl adds them
        // as extras; listed in both places they would appear twice. Their records are still
        // written by the loop below.
        std::vector<uint64_t> entries;
        for (auto* r : recs) {
            const uint64_t h = HandleOf(r->objectId());
            if (h != m_modelSpace && h != m_paperSpace)
                entries.push_back(h);
        }
        const uint64_t control = controlHandle(AcDbTableKind::kBlock);
        WriteControl(ObjectType::BlockControl, control, entries, {m_modelSpace, m_paperSpace});
        for (auto* r : recs) {
            auto& b = static_cast<AcDbBlockTableRecord&>(*r);
            const uint64_t h = HandleOf(b.objectId());
            // A mark that is missing or erased gets a new handle here, before the header is
            // written, so the header and the mark written later agree.
            const uint64_t begin = Get<AcDbEntity>(b.blockBeginId()) && !b.blockBeginId().isErased()
                                       ? HandleOf(b.blockBeginId())
                                       : NewHandle();
            const uint64_t end = Get<AcDbEntity>(b.blockEndId()) && !b.blockEndId().isErased()
                                     ? HandleOf(b.blockEndId())
                                     : NewHandle();
            // Collected only for the first and last handle. The chain itself is built again in
            // WriteBlockEntities with the same test.
            std::vector<uint64_t> ents;
            for (AcDbObjectId id : b.entityIds())
                if (Writable(Get<AcDbEntity>(id)))
                    ents.push_back(HandleOf(id));
            ObjectOut o = Begin(ObjectType::BlockHeader, h, false);
            RecordPrefix(o, b, control);
            // Bits 4 and 8 of the DXF block flags: an external reference and an overlaid one.
            const bool xref = (b.flags() & 4) != 0, overlaid = (b.flags() & 8) != 0;
            o.data.B(b.isAnonymous());
            o.data.B(b.hasAttributeDefinitions());
            o.data.B(xref);
            o.data.B(overlaid);
            o.data.BD3(b.origin());
            o.data.T(b.pathName());
            o.handles.H(kHardOwner, begin);
            // The reader uses the two flags written above to decide whether first and last handles
            // follow. For an external reference they are omitted altogether, while an empty
            // ordinary block writes two null ones.
            if (!xref && !overlaid) {
                o.handles.H(kSoftPointer, ents.empty() ? 0 : ents.front());
                o.handles.H(kSoftPointer, ents.empty() ? 0 : ents.back());
            }
            o.handles.H(kHardOwner, end);
            Finish(h, o);
            WriteBlockEntities(b, begin, end);
        }
    }
    {
        const auto recs = recordsOf(AcDbTableKind::kLayer);
        const uint64_t control = controlHandle(AcDbTableKind::kLayer);
        WriteControl(ObjectType::LayerControl, control, handlesOf(recs), {});
        for (auto* r : recs) {
            auto& l = static_cast<AcDbLayerTableRecord&>(*r);
            ObjectOut o = Begin(ObjectType::Layer, HandleOf(l.objectId()), false);
            RecordPrefix(o, l, control);
            o.data.B(l.isFrozen());
            o.data.B(l.isOff());
            o.data.B(l.VPDFLT());
            o.data.B(l.isLocked());
            const int16_t color = static_cast<int16_t>(l.color().colorIndex());
            // A layer that is off has its colour negated, as in DXF: colour 7 becomes -7. The off
            // flag above is written as well.
            o.data.BS(l.isOff() ? static_cast<int16_t>(-color) : color);
            o.handles.H(kHardPointer, HandleOf(l.linetypeObjectId()));
            Finish(HandleOf(l.objectId()), o);
        }
    }
    {
        const auto recs = recordsOf(AcDbTableKind::kLinetype);
        const uint64_t control = controlHandle(AcDbTableKind::kLinetype);
        // As with the two spaces, BYLAYER and BYBLOCK are not counted as entries and follow as
        // extras, BYBLOCK first. They still get ordinary records in the loop.
        std::vector<uint64_t> entries;
        for (auto* r : recs) {
            const uint64_t h = HandleOf(r->objectId());
            if (h != m_byLayer && h != m_byBlock)
                entries.push_back(h);
        }
        WriteControl(ObjectType::LtypeControl, control, entries, {m_byBlock, m_byLayer});
        for (auto* r : recs) {
            auto& lt = static_cast<AcDbLinetypeTableRecord&>(*r);
            ObjectOut o = Begin(ObjectType::Ltype, HandleOf(lt.objectId()), false);
            RecordPrefix(o, lt, control);
            o.data.T(lt.comments());
            o.data.BD(lt.patternLength());
            o.data.RC(static_cast<uint8_t>(lt.alignment()));
            const auto& dashes = lt.dashes();
            // The count is stored in one byte, so at most 255 dashes are written. The loop uses
            // the same n, which keeps the count and the dashes that follow in agreement.
            const size_t n = std::min<size_t>(dashes.size(), 255);
            o.data.RC(static_cast<uint8_t>(n));
            for (size_t i = 0; i < n; ++i) {
                const auto& dash = dashes[i];
                o.data.BD(dash.length);
                o.data.BS(static_cast<int16_t>(dash.shapeNumber));
                o.data.RD(dash.offset.x);
                o.data.RD(dash.offset.y);
                o.data.BD(dash.scale);
                o.data.BD(dash.rotation);
                o.data.BS(static_cast<int16_t>(dash.complexType));
                // One handle for each dash, null here, so that the handle stream has as many as
                // the count promises.
                o.handles.H(kHardPointer, 0);
            }
            // This area has a fixed length and no count of its own, so all 256 bytes are written
            // whatever the dashes are.
            for (int i = 0; i < 256; ++i)
                o.data.RC(0);
            Finish(HandleOf(lt.objectId()), o);
        }
    }
    {
        const auto recs = recordsOf(AcDbTableKind::kTextStyle);
        const uint64_t control = controlHandle(AcDbTableKind::kTextStyle);
        WriteControl(ObjectType::StyleControl, control, handlesOf(recs), {});
        for (auto* r : recs) {
            auto& s = static_cast<AcDbTextStyleTableRecord&>(*r);
            ObjectOut o = Begin(ObjectType::Style, HandleOf(s.objectId()), false);
            RecordPrefix(o, s, control);
            // From here to the big font name the fields stand in the order of the record's layout.
            // The sizes are bit-coded doubles, which vary in length, so leaving one out would
            // shift the rest.
            o.data.B(s.isVertical());
            o.data.B(s.isShapeFile());
            o.data.BD(s.textSize);
            o.data.BD(s.xScale);
            o.data.BD(s.obliquingAngle);
            o.data.RC(static_cast<uint8_t>(s.flagBits));
            o.data.BD(s.priorSize);
            o.data.T(s.fileName);
            o.data.T(s.bigFontFileName);
            Finish(HandleOf(s.objectId()), o);
        }
    }
    {
        const auto recs = recordsOf(AcDbTableKind::kViewport);
        const uint64_t control = controlHandle(AcDbTableKind::kViewport);
        WriteControl(ObjectType::VportControl, control, handlesOf(recs), {});
        for (auto* r : recs) {
            auto& v = static_cast<AcDbViewportTableRecord&>(*r);
            // Viewports are rebuilt from their fields and not copied, so what release 14 has no
            // place for is counted for each one that has an original.
            LeftOutFields(v);
            ObjectOut o = Begin(ObjectType::Vport, HandleOf(v.objectId()), false);
            BitWriter& d = o.data;
            RecordPrefix(o, v, control);
            d.BD(v.height());
            d.BD(v.width());
            // Points in the plane are raw doubles, while the heights, widths and 3D points around
            // them are bit-coded; the two forms cannot be exchanged.
            d.RD2(v.centerPoint().x, v.centerPoint().y);
            d.BD3(v.target());
            d.BD3(v.viewDirection());
            d.BD(v.viewTwist());
            d.BD(v.lensLength());
            d.BD(v.frontClipDistance());
            d.BD(v.backClipDistance());
            // Four bits are stored, so higher mode bits are dropped: a mode of 17 is written as 1.
            d.Bits(static_cast<uint32_t>(v.viewMode()) & 0xF, 4);
            d.RD2(v.lowerLeftCorner().x, v.lowerLeftCorner().y);
            d.RD2(v.upperRightCorner().x, v.upperRightCorner().y);
            d.B(v.ucsFollowMode != 0);
            d.BS(static_cast<int16_t>(v.circleSides));
            d.B(v.fastZoomsEnabled);
            // The field is two bits wide; the mask keeps other bits of the mode out of the stream.
            d.BB(static_cast<unsigned>(v.ucsIconMode) & 3);
            d.B(v.gridEnabled);
            d.RD2(v.gridIncrements.x, v.gridIncrements.y);
            d.B(v.snapEnabled);
            d.B(v.isometricSnapEnabled);
            d.BS(static_cast<int16_t>(v.snapPair));
            d.BD(v.snapAngle);
            d.RD2(v.snapBase.x, v.snapBase.y);
            d.RD2(v.snapIncrements.x, v.snapIncrements.y);
            Finish(HandleOf(v.objectId()), o);
        }
    }
    // Tables whose records the host keeps by name only: as the file held them, unless new or
    // renamed.
    auto named = [&](AcDbTableKind kind, ObjectType controlType, ObjectType recordType,
                     const std::function<void(const AcDbSymbolTableRecord&, BitWriter&)>& body) {
        // The control object lists the records in the same way whether they are copied or rebuilt,
        // because a copied record keeps its handle.
        const auto recs = recordsOf(kind);
        const uint64_t control = controlHandle(kind);
        WriteControl(controlType, control, handlesOf(recs), {});
        for (auto* r : recs) {
            if (WriteRecordAsItWas(*r))
                continue;
            // Reached only by records that are rebuilt. A copied one keeps all its fields, so
            // nothing of it is counted.
            LeftOutFields(*r);
            ObjectOut o = Begin(recordType, HandleOf(r->objectId()), false);
            RecordPrefix(o, *r, control);
            // The body gets only the data stream. The handles of these records are complete after
            // RecordPrefix.
            body(*r, o.data);
            Finish(HandleOf(r->objectId()), o);
        }
    };
    named(AcDbTableKind::kView, ObjectType::ViewControl, ObjectType::View,
          [](const AcDbSymbolTableRecord& r, BitWriter& d) {
              const auto& v = static_cast<const AcDbViewTableRecord&>(r);
              d.BD(v.height());
              d.BD(v.width());
              d.RD2(v.centerPoint().x, v.centerPoint().y);
              d.BD3(v.target());
              d.BD3(v.viewDirection());
              d.BD(v.viewTwist());
              d.BD(v.lensLength());
              d.BD(v.frontClipDistance());
              d.BD(v.backClipDistance());
              // The same four-bit mode as in a viewport record, followed here by the flag that
              // tells a paper space view from a model space one.
              d.Bits(static_cast<uint32_t>(v.viewMode()) & 0xF, 4);
              d.B(v.isPaperspaceView());
          });
    named(AcDbTableKind::kUCS, ObjectType::UcsControl, ObjectType::Ucs,
          [](const AcDbSymbolTableRecord& r, BitWriter& d) {
              const auto& u = static_cast<const AcDbUCSTableRecord&>(r);
              d.BD3(u.origin);
              d.BD3(u.xAxis);
              d.BD3(u.yAxis);
          });
    // Beyond the name the writer has nothing to store for a registered application, so the byte
    // after the prefix is zero.
    named(AcDbTableKind::kRegApp, ObjectType::AppidControl, ObjectType::Appid,
          [](const AcDbSymbolTableRecord&, BitWriter& d) { d.RC(0); });
    // A dimension style keeps the dimension variables in the order the header keeps them
    // (from DIMTOL to DIMCLRT), its text style in the handle stream. Values are the record's,
    // else the drawing's current ones.
    {
        const auto recs = recordsOf(AcDbTableKind::kDimStyle);
        const uint64_t control = controlHandle(AcDbTableKind::kDimStyle);
        WriteControl(ObjectType::DimstyleControl, control, handlesOf(recs), {});
        // Fetched once, since the list depends only on the release. Its order is the order in
        // which the values go into each record.
        const std::vector<HeaderVarSpec> specs = DimStyleVariables(Version::R14);
        for (auto* r : recs) {
            if (WriteRecordAsItWas(*r))
                continue;
            LeftOutFields(*r);
            auto& ds = static_cast<AcDbDimStyleTableRecord&>(*r);
            ObjectOut o = Begin(ObjectType::Dimstyle, HandleOf(ds.objectId()), false);
            RecordPrefix(o, ds, control);
            uint64_t textStyle = 0;
            for (const HeaderVarSpec& spec : specs) {
                // The lookup has three steps: the style's own value, then the header's, then the
                // default inside ValueFor. A style that sets only DIMTXT therefore takes the rest
                // from the drawing.
                const AcDbHeaderValue* have = ds.var(spec.name);
                WriteValue(o.data, spec.type,
                           ValueFor(have ? have : m_db.headerVar(spec.name), spec));
            }
            o.data.B(false); // the flag release 14 keeps after the variables
            // Tries the style's text style and then the drawing's DIMTXSTY. A null handle in the
            // first does not end the search, because textStyle is still 0 when the second is
            // tried.
            for (const AcDbHeaderValue* t : {ds.var("DIMTXSTY"), m_db.headerVar("DIMTXSTY")})
                if (const auto* h = t ? std::get_if<AcDbHandle>(t) : nullptr; h && !textStyle)
                    textStyle = h->value();
            // The last resort is the current text style. If that is missing too, the reference is
            // written as null.
            if (!textStyle)
                if (const AcDbHeaderValue* t = m_db.headerVar("TEXTSTYLE"))
                    if (const auto* h = std::get_if<AcDbHandle>(t))
                        textStyle = h->value();
            o.handles.H(kHardPointer, textStyle);
            Finish(HandleOf(ds.objectId()), o);
        }
    }
}

// Writes the objects a reader expects beside the tables when the file had none that can be kept.
// Write must have filled m_made and m_fromFile before this.
void Writer::WriteDictionaries() {
    const uint64_t root = m_made["DICTIONARY_NAMED_OBJECTS"];
    const uint64_t group = m_made["DICTIONARY_ACAD_GROUP"];
    const uint64_t mlstyle = m_made["DICTIONARY_ACAD_MLINESTYLE"];
    auto dict = [&](uint64_t handle, uint64_t owner,
                    const std::vector<std::pair<std::string, uint64_t>>& items) {
        ObjectOut o = Begin(ObjectType::Dictionary, handle, false);
        BeginNonEntity(o, owner);
        o.data.BL(static_cast<int32_t>(items.size()));
        o.data.RC(0);
        for (const auto& [name, h] : items) {
            // A name and its handle belong together by position alone: the third name in the data
            // stream goes with the third item handle.
            o.data.T(name);
            o.handles.H(kSoftOwner, h);
        }
        Finish(handle, o);
    };
    // The root decides for all three. A root kept from the file has its own entries, so no new
    // group and line style dictionaries are made for it.
    if (!m_fromFile.count("DICTIONARY_NAMED_OBJECTS")) {
        dict(root, 0, {{"ACAD_GROUP", group}, {"ACAD_MLINESTYLE", mlstyle}});
        dict(group, root, {});
        dict(mlstyle, root, {});
    }
    // The viewport entity header table: empty, but readers expect its control object.
    if (!m_fromFile.count("VPORT_ENTITY_HEADER_CONTROL"))
        WriteControl(ObjectType::VxControl, m_made["VPORT_ENTITY_HEADER_CONTROL"], {}, {});
}

// Defaults of a new drawing for the variables a database does not hold.
HeaderValue DefaultValue(const char* name, HeaderVarType type) {
    // Looked up by variable name. A real or a short that is in neither table defaults to zero, so
    // only values other than zero have to be listed, though some zeros are.
    static const std::unordered_map<std::string, double> reals = {{"UNKNOWN1", 412148564080.0},
                                                                  {"UNKNOWN2", 1.0},
                                                                  {"UNKNOWN3", 1.0},
                                                                  {"UNKNOWN4", 1.0},
                                                                  {"LTSCALE", 1.0},
                                                                  {"TEXTSIZE", 0.2},
                                                                  {"TRACEWID", 0.05},
                                                                  {"SKETCHINC", 0.1},
                                                                  {"FILLETRAD", 0.5},
                                                                  {"PDSIZE", 0.0},
                                                                  {"FACETRES", 0.5},
                                                                  {"CMLSCALE", 1.0},
                                                                  {"CELTSCALE", 1.0},
                                                                  {"DIMSCALE", 1.0},
                                                                  {"DIMASZ", 0.18},
                                                                  {"DIMEXO", 0.0625},
                                                                  {"DIMDLI", 0.38},
                                                                  {"DIMEXE", 0.18},
                                                                  {"DIMTXT", 0.18},
                                                                  {"DIMCEN", 0.09},
                                                                  {"DIMALTF", 25.4},
                                                                  {"DIMLFAC", 1.0},
                                                                  {"DIMTFAC", 1.0},
                                                                  {"DIMGAP", 0.09}};
    static const std::unordered_map<std::string, int16_t> shorts = {
        {"REGENMODE", 1},  {"FILLMODE", 1},      {"QTEXTMODE", 0},  {"PSLTSCALE", 1},
        {"ATTREQ", 1},     {"ATTDIA", 0},        {"TILEMODE", 1},   {"VISRETAIN", 1},
        {"DIMASO", 1},     {"DIMSHO", 1},        {"SPLFRAME", 0},   {"WORLDVIEW", 1},
        {"DELOBJ", 1},     {"PROXYGRAPHICS", 1}, {"DRAGMODE", 2},   {"TREEDEPTH", 3020},
        {"LUNITS", 2},     {"LUPREC", 4},        {"AUNITS", 0},     {"AUPREC", 0},
        {"OSMODE", 0},     {"ATTMODE", 1},       {"COORDS", 1},     {"PICKSTYLE", 1},
        {"SPLINESEGS", 8}, {"SURFU", 6},         {"SURFV", 6},      {"SURFTYPE", 6},
        {"SURFTAB1", 6},   {"SURFTAB2", 6},      {"SPLINETYPE", 6}, {"SHADEDGE", 3},
        {"SHADEDIF", 70},  {"MAXACTVP", 48},     {"ISOLINES", 4},   {"TEXTQLTY", 50},
        {"CECOLOR", 256},  {"DIMCLRD", 0},       {"DIMCLRE", 0},    {"DIMCLRT", 0},
        {"DIMTOFL", 0},    {"DIMTIH", 1},        {"DIMTOH", 1},     {"DIMALTD", 2},
        {"DIMUNIT", 2},    {"DIMAUNIT", 0},      {"DIMDEC", 4},     {"DIMTDEC", 4},
        {"DIMALTU", 2},    {"DIMALTTD", 2},      {"DIMFIT", 3},     {"UNKNOWN11", 0}};
    const std::string n = name;
    switch (type) {
    // These four types are all held as a 16-bit integer. WriteValue extracts exactly that
    // alternative, and std::get throws on any other, so the type returned here matters as much as
    // the value.
    case HeaderVarType::B:
    case HeaderVarType::BS:
    case HeaderVarType::RC:
    case HeaderVarType::CMC: {
        const auto it = shorts.find(n);
        return int16_t{it == shorts.end() ? int16_t{0} : it->second};
    }
    case HeaderVarType::BL:
        return int32_t{0};
    case HeaderVarType::BD: {
        const auto it = reals.find(n);
        return it == reals.end() ? 0.0 : it->second;
    }
    case HeaderVarType::TV:
        if (n == "MENUNAME")
            return std::string("acad");
        if (n == "UNKNOWN5")
            return std::string("m");
        return std::string();
    case HeaderVarType::H:
        // A null hard pointer. A header variable that names an object stays valid this way when
        // the drawing has none to name.
        return HandleValue{5, 0};
    case HeaderVarType::Date:
        return JulianDate{};
    case HeaderVarType::P3:
        if (n == "UCSXDIR" || n == "PUCSXDIR")
            return Point3{1, 0, 0};
        if (n == "UCSYDIR" || n == "PUCSYDIR")
            return Point3{0, 1, 0};
        // The minimum lies above the maximum, which marks extents that contain nothing yet: the
        // first point added is below the one and above the other.
        if (n == "EXTMIN" || n == "PEXTMIN")
            return Point3{1e20, 1e20, 1e20};
        if (n == "EXTMAX" || n == "PEXTMAX")
            return Point3{-1e20, -1e20, -1e20};
        return Point3{};
    case HeaderVarType::P2:
        if (n == "LIMMAX" || n == "PLIMMAX")
            return Point2{12, 9};
        return Point2{};
    }
    // Not reached for the types listed above; it gives the function a result for any other value.
    return int16_t{0};
}

// A stored value of the variable's type: the database's when it has one of that type.
HeaderValue ValueFor(const AcDbHeaderValue* have, const HeaderVarSpec& spec) {
    // Starting from the default means that a missing value, or a stored one of the wrong type,
    // still leaves v with the alternative that WriteValue needs.
    HeaderValue v = DefaultValue(spec.name, spec.type);
    if (have) {
        switch (spec.type) {
        case HeaderVarType::B:
        case HeaderVarType::BS:
        case HeaderVarType::RC:
        case HeaderVarType::CMC:
            // Short variables accept a stored 32-bit integer and narrow it, so 256 arrives as 256
            // in either width. The other types take only their exact counterpart.
            if (const auto* i = std::get_if<int16_t>(have))
                v = *i;
            else if (const auto* l = std::get_if<int32_t>(have))
                v = static_cast<int16_t>(*l);
            break;
        case HeaderVarType::BL:
            if (const auto* l = std::get_if<int32_t>(have))
                v = *l;
            break;
        case HeaderVarType::BD:
            if (const auto* d = std::get_if<double>(have))
                v = *d;
            break;
        case HeaderVarType::TV:
            if (const auto* s = std::get_if<std::string>(have))
                v = *s;
            break;
        case HeaderVarType::H:
            // The code is set to 5, a hard pointer. HeaderSection replaces it for the handles it
            // decides itself.
            if (const auto* h = std::get_if<AcDbHandle>(have))
                v = HandleValue{5, h->value()};
            break;
        case HeaderVarType::Date:
            if (const auto* d = std::get_if<AcDbDate>(have))
                v = JulianDate{d->julianDay(), d->msecPastMidnight()};
            break;
        case HeaderVarType::P3:
            if (const auto* p = std::get_if<AcGePoint3d>(have))
                v = Point3{p->x, p->y, p->z};
            break;
        case HeaderVarType::P2:
            if (const auto* p = std::get_if<AcGePoint2d>(have))
                v = Point2{p->x, p->y};
            break;
        }
    }
    return v;
}

// Encodes one value in the form its type has in the file. The variant must hold the alternative
// for that type, as ValueFor guarantees; the header and the dimension styles both write through
// here.
void WriteValue(BitWriter& w, HeaderVarType type, const HeaderValue& v) {
    switch (type) {
    case HeaderVarType::B:
        w.B(std::get<int16_t>(v) != 0);
        break;
    case HeaderVarType::BS:
    case HeaderVarType::CMC:
        w.BS(std::get<int16_t>(v));
        break;
    case HeaderVarType::RC:
        w.RC(static_cast<uint8_t>(std::get<int16_t>(v)));
        break;
    case HeaderVarType::BL:
        w.BL(std::get<int32_t>(v));
        break;
    case HeaderVarType::BD:
        w.BD(std::get<double>(v));
        break;
    case HeaderVarType::TV:
        w.T(std::get<std::string>(v));
        break;
    case HeaderVarType::H: {
        const auto& h = std::get<HandleValue>(v);
        // A null handle goes out with code 5 whatever code it came with; others keep their own,
        // such as 3 for a table's control object.
        w.H(h.value ? h.code : 5, h.value);
        break;
    }
    // Two integers, the Julian day and the milliseconds since midnight, in that order.
    case HeaderVarType::Date: {
        const auto& d = std::get<JulianDate>(v);
        w.BL(d.day);
        w.BL(d.ms);
        break;
    }
    case HeaderVarType::P3: {
        const auto& p = std::get<Point3>(v);
        w.BD(p.x);
        w.BD(p.y);
        w.BD(p.z);
        break;
    }
    case HeaderVarType::P2: {
        // Two raw doubles, unlike a 3D point, whose three coordinates are bit-coded.
        const auto& p = std::get<Point2>(v);
        w.RD2(p.x, p.y);
        break;
    }
    }
}

// Must run after all objects are written: HANDSEED takes the counter's final value, and references
// are checked against m_map, which is complete only then.
std::vector<uint8_t> Writer::HeaderSection() {
    // Handles the writer decides: the tables, spaces and objects it made.
    std::unordered_map<std::string, uint64_t> handles = {
        {"BLOCK_CONTROL", HandleOf(m_db.tableId(AcDbTableKind::kBlock))},
        {"LAYER_CONTROL", HandleOf(m_db.tableId(AcDbTableKind::kLayer))},
        {"STYLE_CONTROL", HandleOf(m_db.tableId(AcDbTableKind::kTextStyle))},
        {"LTYPE_CONTROL", HandleOf(m_db.tableId(AcDbTableKind::kLinetype))},
        {"VIEW_CONTROL", HandleOf(m_db.tableId(AcDbTableKind::kView))},
        {"UCS_CONTROL", HandleOf(m_db.tableId(AcDbTableKind::kUCS))},
        {"VPORT_CONTROL", HandleOf(m_db.tableId(AcDbTableKind::kViewport))},
        {"APPID_CONTROL", HandleOf(m_db.tableId(AcDbTableKind::kRegApp))},
        {"DIMSTYLE_CONTROL", HandleOf(m_db.tableId(AcDbTableKind::kDimStyle))},
        {"BLOCK_RECORD_MODEL_SPACE", m_modelSpace},
        {"BLOCK_RECORD_PAPER_SPACE", m_paperSpace},
        {"LTYPE_BYLAYER", m_byLayer},
        {"LTYPE_BYBLOCK", m_byBlock},
        {"LTYPE_CONTINUOUS", m_continuous},
        {"HANDSEED", m_nextHandle}};
    // The names in m_made are header variable names, so the loop over the variables finds them
    // like the fixed ones above.
    for (const auto& [name, h] : m_made)
        handles[name] = h;

    BitWriter w;
    for (const HeaderVarSpec& spec : HeaderVariableList(Version::R14)) {
        HeaderValue v = ValueFor(m_db.headerVar(spec.name), spec);
        // A handle the writer decides wins over the one stored in the database. HANDSEED is a
        // plain number and gets code 0; the others are written with code 3. Any remaining
        // reference to an object that was not written, such as an entity left out, becomes null.
        if (const auto it = handles.find(spec.name); it != handles.end())
            v = HandleValue{static_cast<uint8_t>(std::string(spec.name) == "HANDSEED" ? 0 : 3),
                            it->second};
        else if (auto* h = std::get_if<HandleValue>(&v); h && h->value && !m_map.count(h->value))
            *h = HandleValue{5, 0}; // the object it named is not in this file
        WriteValue(w, spec.type, v);
    }
    // Four shorts end the section. They come from the database when the file read had them, else
    // they are -1.
    for (const char* name :
         {"UNKNOWN_TRAILING1", "UNKNOWN_TRAILING2", "UNKNOWN_TRAILING3", "UNKNOWN_TRAILING4"}) {
        const AcDbHeaderValue* have = m_db.headerVar(name);
        const int16_t* i = have ? std::get_if<int16_t>(have) : nullptr;
        w.BS(i ? *i : int16_t{-1});
    }
    std::vector<uint8_t> out;
    PutBytes(out, kHeaderStart, 16);
    const std::vector<uint8_t>& data = w.Bytes();
    PutLE32(out, static_cast<uint32_t>(data.size()));
    PutBytes(out, data.data(), data.size());
    // The checksum starts after the 16-byte start marker and covers the four size bytes and the
    // data, hence 4 + data.size().
    PutLE16(out, Crc16(kCrcSeed, out.data() + 16, 4 + data.size()));
    PutBytes(out, kHeaderEnd, 16);
    return out;
}

// The file's classes when objects of it are kept (their types are class numbers), else none.
std::vector<uint8_t> Writer::ClassesSection() const {
    BitWriter w;
    // Numbers are written exactly as read, because copied objects use them as their type. Without
    // classes the section still goes out with its markers, a zero size and a checksum, as the file
    // header points at it.
    if (m_classes)
        for (const DwgClass& c : *m_classes) {
            w.BS(c.number);
            w.BS(c.version);
            w.T(c.appName);
            w.T(c.cppName);
            w.T(c.dxfName);
            w.B(c.wasZombie);
            w.BS(c.itemClassId);
        }
    std::vector<uint8_t> out;
    PutBytes(out, kClassesStart, 16);
    const std::vector<uint8_t>& data = w.Bytes();
    PutLE32(out, static_cast<uint32_t>(data.size()));
    PutBytes(out, data.data(), data.size());
    PutLE16(out, Crc16(kCrcSeed, out.data() + 16, 4 + data.size()));
    PutBytes(out, kClassesEnd, 16);
    return out;
}

// Builds the description entry and the optional picture. The directory inside holds offsets from
// the start of the file, so the section's final place must be known before this is called.
std::vector<uint8_t> Writer::PreviewSection(size_t at) {
    std::vector<uint8_t> entry(kHeaderEntrySize, 0);
    const size_t n = std::min(m_options.description.size(), kDescriptionMax);
    std::memcpy(entry.data(), m_options.description.data(), n);
    std::vector<uint8_t> dib;
    if (m_options.preview)
        dib = RenderPreviewDib(m_db, m_options.previewWidth, m_options.previewHeight);
    // One directory entry for the description, and a second when a picture was asked for and
    // rendered.
    const uint8_t count = dib.empty() ? 1 : 2;
    // Skips the marker (16), the size (4), the count (1) and nine bytes per directory entry: one
    // for the code and four each for offset and size. With at = 1000 and two entries the data
    // starts at 1039 and the picture, after the 80-byte description, at 1119.
    const size_t dataAt = at + 16 + 4 + 1 + 9 * size_t{count};
    std::vector<uint8_t> out;
    PutBytes(out, kImageStart, 16);
    // Counts what lies between this field and the end marker: the count byte, the directory and
    // the data.
    PutLE32(out, static_cast<uint32_t>(1 + 9 * count + entry.size() + dib.size()));
    out.push_back(count);
    out.push_back(1);
    PutLE32(out, static_cast<uint32_t>(dataAt));
    PutLE32(out, static_cast<uint32_t>(entry.size()));
    if (!dib.empty()) {
        // Code 2 marks the entry as a bitmap; code 1 above is the description.
        out.push_back(2);
        PutLE32(out, static_cast<uint32_t>(dataAt + entry.size()));
        PutLE32(out, static_cast<uint32_t>(dib.size()));
    }
    PutBytes(out, entry.data(), entry.size());
    PutBytes(out, dib.data(), dib.size());
    PutBytes(out, kImageEnd, 16);
    return out;
}

// The order of the steps is fixed by what depends on what: handles, then objects, then the header
// section, then the map with absolute offsets, and last the preview, which needs its own place in
// the file.
std::vector<uint8_t> Writer::Write() {
    // Entities are decoded on demand; everything is needed now.
    m_db.loadAllObjects();
    // A stored seed can be lower than a handle in use. With a seed of 0x40 and an object at 0x5A
    // the loop below ends at 0x5B, so new handles do not collide with existing ones.
    m_nextHandle = std::max<uint64_t>(m_db.handseed().value(), 1);
    for (size_t i = 0; i < m_db.objectCount(); ++i)
        if (AcDbObject* o = m_db.objectAt(i))
            m_nextHandle = std::max(m_nextHandle, o->getAcDbHandle().value() + 1);
    m_modelSpace = HandleOf(m_db.modelSpaceId());
    m_paperSpace = HandleOf(m_db.paperSpaceId());
    m_byLayer = HandleOf(m_db.byLayerLinetype());
    m_byBlock = HandleOf(m_db.byBlockLinetype());
    m_continuous = HandleOf(m_db.continuousLinetype());
    if (auto* layers = Get<AcDbSymbolTable>(m_db.layerTableId())) {
        AcDbObjectId id;
        if (layers->getAt("0", id) == Acad::eOk)
            m_layer0 = HandleOf(id);
    }
    // The first object that can be copied supplies the class list. Without one the list stays
    // null, since no record written then needs the file's class numbers.
    for (size_t i = 0; i < m_db.objectCount() && !m_classes; ++i)
        if (const DwgOriginal* o = m_db.objectAt(i) ? WritableOriginal(*m_db.objectAt(i)) : nullptr)
            m_classes = o->classes;
    // Has to be done before WriteTables: handles that NewHandle gives out there are not noted in
    // m_reused, so a later header handle could be mistaken for a free one.
    for (const char* name : {"DICTIONARY_NAMED_OBJECTS", "DICTIONARY_ACAD_GROUP",
                             "DICTIONARY_ACAD_MLINESTYLE", "VPORT_ENTITY_HEADER_CONTROL"}) {
        // The file's own object when it is kept as it was; else one the writer makes.
        const AcDbHeaderValue* v = m_db.headerVar(name);
        const auto* h = v ? std::get_if<AcDbHandle>(v) : nullptr;
        AcDbObjectId id;
        // The object must exist, be live and be copyable as it was. If one of these fails, the
        // name gets a handle for an object that WriteDictionaries makes, possibly the same number.
        if (h && !h->isNull() && m_db.getAcDbObjectId(id, false, *h) == Acad::eOk &&
            m_db.objectOf(id) && WritableOriginal(*m_db.objectOf(id)) && !id.isErased()) {
            m_made[name] = h->value();
            m_fromFile.insert(name);
        } else {
            m_made[name] = ReuseOrNew(name);
        }
    }

    // Layout: file header, header variables, classes, objects, object map, template, preview.
    constexpr uint32_t kLocators = 5;
    // 0x19 is the fixed part: 6 bytes of version, 5 zeros, 2 release bytes, 4 for the preview
    // offset, 2 more single bytes, 2 for the code page and 4 for the count. With five 9-byte
    // locators, the checksum and the end marker that makes 25 + 45 + 2 + 16 = 88.
    const size_t fileHeaderSize = 0x19 + 9 * kLocators + 2 + 16;
    // The header's size does not depend on handle values beyond a few bytes; objects are
    // written first into memory, then the sections are placed in front of them.
    const std::vector<uint8_t> classes = ClassesSection();

    // The header variables' size is known only once HANDSEED is; the objects are written at
    // offset 0 of their own buffer and moved by a constant later.
    m_objectsAt = 0;
    WriteTables();
    WriteDictionaries();
    WriteRawObjects();

    std::vector<uint8_t> header = HeaderSection();
    // Now that the header's size is known, this is what gets added to the offsets in m_map.
    const size_t objectsAt = fileHeaderSize + header.size() + classes.size();

    // Object map pages: deltas restart at each page; pages stay below 2032 bytes.
    std::vector<uint8_t> map;
    {
        // Seven bits per byte, lowest first, with the top bit set while more follow. In signed
        // form the last byte holds six bits and the sign in 0x40. Unsigned 300 gives 0xAC 0x02.
        // Signed -100 gives 0xE4 0x40, the second byte carrying only the sign.
        auto modular = [](std::vector<uint8_t>& out, int64_t value, bool isSigned) {
            uint64_t mag = static_cast<uint64_t>(value < 0 ? -value : value);
            const bool neg = value < 0;
            for (;;) {
                const uint8_t limit = isSigned ? 0x40 : 0x80;
                if (mag < limit) {
                    out.push_back(static_cast<uint8_t>(mag | (isSigned && neg ? 0x40 : 0)));
                    return;
                }
                out.push_back(static_cast<uint8_t>((mag & 0x7F) | 0x80));
                mag >>= 7;
            }
        };
        std::vector<uint8_t> page;
        uint64_t lastHandle = 0;
        int64_t lastOffset = 0;
        auto flush = [&] {
            std::vector<uint8_t> p;
            // The size counts its own two bytes but not the checksum. Size and checksum are stored
            // high byte first, unlike the other sizes and checksums in the file.
            const size_t s = page.size() + 2;
            p.push_back(static_cast<uint8_t>(s >> 8));
            p.push_back(static_cast<uint8_t>(s));
            PutBytes(p, page.data(), page.size());
            const uint16_t crc = Crc16(kCrcSeed, p.data(), p.size());
            p.push_back(static_cast<uint8_t>(crc >> 8));
            p.push_back(static_cast<uint8_t>(crc));
            PutBytes(map, p.data(), p.size());
            page.clear();
            // A page must be readable by itself, so its first pair is relative to zero.
            lastHandle = 0;
            lastOffset = 0;
        };
        // Handles ascend here, but offsets need not: records lie in the order they were written,
        // so an offset difference can be negative and uses the signed form.
        for (const auto& [h, off] : m_map) {
            std::vector<uint8_t> pair;
            const int64_t abs = static_cast<int64_t>(objectsAt + off);
            modular(pair, static_cast<int64_t>(h - lastHandle), false);
            modular(pair, abs - lastOffset, true);
            // 2030 bytes of pairs plus the size field make 2032. The pair that does not fit was
            // computed against the old page's last entry, so after the flush it is encoded again
            // from zero.
            if (page.size() + pair.size() > 2030) {
                flush();
                pair.clear();
                modular(pair, static_cast<int64_t>(h), false);
                modular(pair, abs, true);
            }
            PutBytes(page, pair.data(), pair.size());
            lastHandle = h;
            lastOffset = abs;
        }
        // An empty page is not flushed here, because a page of size 2 means the end of the map.
        if (!page.empty())
            flush();
        flush(); // the closing page of size 2
    }

    // Four bytes: a zero length, so no text follows, and the MEASUREMENT value, 0 when the drawing
    // has none stored as a short.
    std::vector<uint8_t> tmpl;
    PutLE16(tmpl, 0);
    const AcDbHeaderValue* meas = m_db.headerVar("MEASUREMENT");
    const int16_t* mv = meas ? std::get_if<int16_t>(meas) : nullptr;
    PutLE16(tmpl, static_cast<uint16_t>(mv ? *mv : 0));

    // These places follow the order in which the sections are appended below. Moving one means
    // changing both, or the locators would point at the wrong bytes.
    const size_t headerAt = fileHeaderSize;
    const size_t classesAt = headerAt + header.size();
    const size_t mapAt = objectsAt + m_objects.size();
    const size_t tmplAt = mapAt + map.size();
    const size_t imageAt = tmplAt + tmpl.size();
    std::vector<uint8_t> image = PreviewSection(imageAt);

    std::vector<uint8_t> out;
    const char version[6] = {'A', 'C', '1', '0', '1', '4'};
    PutBytes(out, reinterpret_cast<const uint8_t*>(version), 6);
    out.insert(out.end(), 5, 0);
    out.push_back(0); // maintenance release
    out.push_back(1);
    // The offset of the preview is stored here and not among the locators.
    PutLE32(out, static_cast<uint32_t>(imageAt));
    out.push_back(0); // written by release 14 itself
    out.push_back(0);
    PutLE16(out, kCodePage1252);
    PutLE32(out, kLocators);
    auto locator = [&](uint8_t number, size_t offset, size_t size) {
        out.push_back(number);
        PutLE32(out, static_cast<uint32_t>(offset));
        PutLE32(out, static_cast<uint32_t>(size));
    };
    locator(0, headerAt, header.size());
    locator(1, classesAt, classes.size());
    locator(2, mapAt, map.size());
    // The locator is present but empty. The count above says five, and the header size was
    // computed for five.
    locator(3, 0, 0);
    locator(4, tmplAt, tmpl.size());
    // Covers the whole file so far, the 25 fixed bytes and the 45 of the locators, so the locators
    // must be complete before it.
    PutLE16(out, Crc16(kCrcSeed, out.data(), out.size()));
    PutBytes(out, kFileHeaderEnd, 16);
    PutBytes(out, header.data(), header.size());
    PutBytes(out, classes.data(), classes.size());
    PutBytes(out, m_objects.data(), m_objects.size());
    PutBytes(out, map.data(), map.size());
    PutBytes(out, tmpl.data(), tmpl.size());
    PutBytes(out, image.data(), image.size());
    // Assigned at the end and replaces the map's earlier contents; callers that do not want the
    // counts leave the pointer null.
    if (m_options.leftOut)
        *m_options.leftOut = m_leftOut;
    return out;
}

} // namespace

// Takes a new Writer for each call, so nothing carries over between files. The database is not
// const because writing loads the entities that have not been decoded yet.
std::vector<uint8_t> WriteDwgData(AcDbDatabase& db, const DwgWriteOptions& options) {
    Writer w(db, options);
    return w.Write();
}

// Gives the value as ValueFor would convert it for the file, defaults included, so a variable the
// database lacks still has an answer. Handles that HeaderSection decides at write time are not
// reflected here.
AcDbHeaderValue StoredHeaderValue(AcDbDatabase& db, const std::string& name) {
    for (const HeaderVarSpec& spec : HeaderVariableList(Version::R14)) {
        if (name != spec.name)
            continue;
        // Turns each alternative of the file's value type back into the host's. It needs one
        // overload for each alternative, or std::visit does not compile.
        struct Conv {
            AcDbHeaderValue operator()(int16_t i) const { return i; }
            AcDbHeaderValue operator()(int32_t i) const { return i; }
            AcDbHeaderValue operator()(double d) const { return d; }
            AcDbHeaderValue operator()(const Point2& p) const { return AcGePoint2d(p.x, p.y); }
            AcDbHeaderValue operator()(const Point3& p) const {
                return AcGePoint3d(p.x, p.y, p.z);
            }
            AcDbHeaderValue operator()(const std::string& t) const { return t; }
            AcDbHeaderValue operator()(const HandleValue& h) const { return AcDbHandle(h.value); }
            AcDbHeaderValue operator()(const JulianDate& d) const { return AcDbDate(d.day, d.ms); }
        };
        return std::visit(Conv{}, ValueFor(db.headerVar(spec.name), spec));
    }
    // Names that release 14 does not store get the database's value unconverted, or a short zero
    // when there is none.
    const AcDbHeaderValue* have = db.headerVar(name);
    return have ? *have : AcDbHeaderValue(int16_t{0});
}

// The map is sorted, so the text is too: {A: 2, B: 1} becomes "A 2, B 1". An empty map gives an
// empty string.
std::string LeftOutText(const std::map<std::string, int>& leftOut) {
    std::string out;
    for (const auto& [kind, n] : leftOut)
        out += (out.empty() ? "" : ", ") + kind + " " + std::to_string(n);
    return out;
}

// Returns false on failure and then fills error with a readable reason, if the caller passed one.
// On success error is left as it was.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                         std::string* error) {
    int err = 0;
    if (win::ReplaceFileAtomically(
            path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
            &err))
        return true;
    if (error)
        *error = win::DescribeWriteError(path, err);
    return false;
}

// All bytes are built before the file is touched, so trouble while encoding leaves an existing
// file unchanged.
bool WriteDwgFile(AcDbDatabase& db, const std::string& path, const DwgWriteOptions& options,
                  std::string* error) {
    return WriteFileAtomically(path, WriteDwgData(db, options), error);
}

// Renders model space into a bitmap with 8 bits per pixel, in the form PreviewSection embeds: info
// header, palette and pixels, without a bitmap file header.
std::vector<uint8_t> RenderPreviewDib(AcDbDatabase& db, int width, int height) {
    width = std::clamp(width, 1, 1024);
    height = std::clamp(height, 1, 1024);
    // The picture shows the drawing's current view (its *ACTIVE viewport) when it has a plan
    // view, with the viewport's proportions, so that points of the view fall on the picture
    // where readers expect them; otherwise the extents.
    RenderView view;
    bool haveView = false;
    if (auto* table = dynamic_cast<AcDbSymbolTable*>(db.objectOf(db.viewportTableId())))
        for (AcDbObjectId id : table->recordIds()) {
            auto* vp = dynamic_cast<AcDbViewportTableRecord*>(db.objectOf(id));
            if (!vp || vp->isErased() || vp->name() != "*ACTIVE")
                continue;
            // A plan view looks straight down: x and y are zero, z is positive and there is no
            // twist. The sizes must be positive and finite because they are used to scale the
            // picture.
            const AcGeVector3d dir = vp->viewDirection();
            if (vp->height() > 0 && vp->width() > 0 && std::isfinite(vp->height()) &&
                std::isfinite(vp->width()) && dir.x == 0 && dir.y == 0 && dir.z > 0 &&
                vp->viewTwist() == 0) {
                view.centerX = vp->centerPoint().x;
                view.centerY = vp->centerPoint().y;
                view.width = vp->width();
                view.height = vp->height();
                haveView = true;
            }
            // Only the first *ACTIVE record counts. When the screen is split into several
            // viewports, the others do not affect the picture.
            break;
        }
    if (haveView)
        height = std::clamp(static_cast<int>(std::lround(width * view.height / view.width)), 16,
                            2 * width);
    else
        view = ExtentsView(db, db.modelSpaceId(), width, height);
    win::Bitmap bmp(width, height);
    win::RasterDC dc(bmp);
    RenderOptions opts;
    // Black is palette entry 0, so background pixels become index 0.
    opts.background = RGB(0, 0, 0);
    RenderBlock(db, db.modelSpaceId(), dc, width, height, view, opts);

    // Every drawn colour is one of the palette's; others (none expected) go to the nearest.
    std::unordered_map<uint32_t, uint8_t> index;
    uint32_t palette[256];
    // Runs downwards so that when two entries have the same colour, the lower index is the one
    // left in the map. Entry 0 is fixed as black and is not looked up.
    for (int i = 255; i >= 0; --i) {
        const COLORREF c = i == 0 ? RGB(0, 0, 0) : AciToRgb(i);
        palette[i] = (uint32_t{GetRValue(c)} << 16) | (uint32_t{GetGValue(c)} << 8) | GetBValue(c);
        index[palette[i]] = static_cast<uint8_t>(i);
    }
    // Maps a pixel to a palette index, first by exact colour and then by the smallest squared
    // distance over red, green and blue. The top byte is masked off because it is not part of the
    // colour.
    auto nearest = [&](uint32_t px) {
        px &= 0xFFFFFF;
        if (const auto it = index.find(px); it != index.end())
            return it->second;
        int best = 0;
        long bestD = -1;
        for (int i = 0; i < 256; ++i) {
            const long dr = long((px >> 16) & 255) - long((palette[i] >> 16) & 255);
            const long dg = long((px >> 8) & 255) - long((palette[i] >> 8) & 255);
            const long db2 = long(px & 255) - long(palette[i] & 255);
            const long d = dr * dr + dg * dg + db2 * db2;
            // bestD is -1 until the first entry has been measured. The strict comparison keeps the
            // lower index when two are equally near.
            if (bestD < 0 || d < bestD) {
                bestD = d;
                best = i;
            }
        }
        // The result is remembered, so the search over 256 entries runs once per distinct colour
        // and not once per pixel.
        index[px] = static_cast<uint8_t>(best);
        return static_cast<uint8_t>(best);
    };
    // Bitmap rows are padded to a multiple of four bytes: a width of 253 gives 256, and 256 stays
    // 256.
    const size_t stride = (static_cast<size_t>(width) + 3) & ~size_t{3};
    std::vector<uint8_t> dib;
    // The 40-byte Windows bitmap info header. The positive height means that rows are stored from
    // the bottom up, which the pixel loop below follows.
    PutLE32(dib, 40);
    PutLE32(dib, static_cast<uint32_t>(width));
    PutLE32(dib, static_cast<uint32_t>(height));
    PutLE16(dib, 1);
    PutLE16(dib, 8);
    PutLE32(dib, 0); // no compression
    PutLE32(dib, static_cast<uint32_t>(stride * height));
    PutLE32(dib, 0);
    PutLE32(dib, 0);
    PutLE32(dib, 256);
    PutLE32(dib, 0);
    // Palette entries are stored as blue, green, red and a zero byte, the reverse of how palette
    // packs them.
    for (uint32_t c : palette) {
        dib.push_back(static_cast<uint8_t>(c));
        dib.push_back(static_cast<uint8_t>(c >> 8));
        dib.push_back(static_cast<uint8_t>(c >> 16));
        dib.push_back(0);
    }
    // Starts with the bottom row, as the header's positive height requires. Each row is filled up
    // with zeros to the stride, so the total matches the image size in the header.
    for (int y = height - 1; y >= 0; --y) {
        const uint32_t* row = bmp.Row(y);
        for (int x = 0; x < width; ++x)
            dib.push_back(nearest(row[x]));
        dib.insert(dib.end(), stride - static_cast<size_t>(width), 0);
    }
    return dib;
}

} // namespace dwg
