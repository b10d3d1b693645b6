#pragma once
// The one table of entity kinds, keyed by the file's object type: the host's class of each
// kind and what each concern does with it (build it from the decoder's record, write it to a
// .dwg file, write it to DXF, draw it). The rows of a family of kinds, with all their code,
// are in one file under kinds/; the generic parts (bit streams, object framing, DXF groups,
// the painter's primitives) stay with the writers and the renderer, which look a kind up
// here instead of testing classes.
#include <cstdint>
#include <span>

#include "platform/cad/dbents.h"
#include "platform/dwg/BitWriter.h"
#include "platform/dwg/DwgRecords.h"
#include "platform/dwg/DwgTypes.h"

namespace dwg {

// What a kind's builder reads: the record, and the ids of the file's handles.
struct BuildIn {
    const EntityRecord& e;
    AcDbDatabase& db;
    AcDbObjectId Id(Handle h) const {
        AcDbObjectId id;
        if (h)
            db.getAcDbObjectId(id, true, AcDbHandle(h));
        return id;
    }
};

// The sub-entities a complex entity is written with (vertices, attributes) and its SEQEND.
struct SubEntities {
    std::vector<AcDbEntity*> items;
    uint64_t seqend = 0;
    uint64_t First() const { return items.empty() ? 0 : items.front()->objectId().handle().value(); }
    uint64_t Last() const { return items.empty() ? 0 : items.back()->objectId().handle().value(); }
};

// What a kind's .dwg encoder writes into: the object's data and handle streams, after the
// common entity data.
struct DwgOut {
    BitWriter& d;
    BitWriter& h;
    AcDbDatabase& db;
    const SubEntities& subs;
    static uint64_t HandleOf(AcDbObjectId id) { return id.isNull() ? 0 : id.handle().value(); }
    // A text style's handle; 0 when the id is no text style.
    uint64_t StyleHandle(AcDbObjectId id) const;
};

class DxfOut;     // DxfOut.h
struct DxfEntity; // DxfOut.h
struct Pen;       // Painter.h

// One row of the table. A null function: that concern leaves the kind out (not written, no
// picture); a null builder keeps the kind as a proxy with the file's bytes.
struct EntityKind {
    ObjectType type;
    const char* hostClass; // the class's kindName()
    AcDbEntity* (*build)(const BuildIn&);
    void (*dwg)(DwgOut&, AcDbEntity&);
    void (*dxf)(DxfEntity&, AcDbEntity&);
    void (*draw)(Pen&, AcDbEntity&);
    unsigned traits = 0; // KindTraits
};

enum KindTraits : unsigned {
    kComplex = 1,    // an AcDbComplexEntity: sub-entities and a SEQEND
    kDrawsBlock = 2, // drawn as a block, which takes its linetype for BYBLOCK
};

// The kind's row for a host entity, or nullptr.
inline const EntityKind* KindOfEntity(const AcDbObject& o);
// The sub-entities of a complex entity that are of one kind (and not erased, unless asked),
// as their class.
template <class Sub>
std::vector<Sub*> SubsOfKind(AcDbDatabase& db, const AcDbComplexEntity& c, ObjectType kind,
                             bool skipErased = true);

// A concern's function for one class as a row's function over any entity: As<DrawLine>.
template <auto F> struct KindThunk;
template <class Out, class C, void (*F)(Out&, C&)> struct KindThunk<F> {
    static void Call(Out& out, AcDbEntity& e) { F(out, static_cast<C&>(e)); }
};
template <auto F> constexpr auto As = &KindThunk<F>::Call;

// The families of kinds/, one function each.
std::span<const EntityKind> CurveKinds();
std::span<const EntityKind> TextKinds();
std::span<const EntityKind> FaceKinds();
std::span<const EntityKind> PolylineKinds();
std::span<const EntityKind> BlockKinds();
std::span<const EntityKind> DimensionKinds();
std::span<const EntityKind> OtherKinds();

// The row of a type, or nullptr when no family has it.
const EntityKind* KindOf(ObjectType type);

// The file's type of a host entity; Unused for a class the table does not name (and for
// every object that is no entity).
ObjectType TypeOf(const AcDbObject& o);
// The object as an entity of a listed class, else nullptr.
inline AcDbEntity* AsEntity(AcDbObject* o) {
    return o && TypeOf(*o) != ObjectType::Unused ? static_cast<AcDbEntity*>(o) : nullptr;
}

inline const EntityKind* KindOfEntity(const AcDbObject& o) {
    return KindOf(TypeOf(o));
}

template <class Sub>
std::vector<Sub*> SubsOfKind(AcDbDatabase& db, const AcDbComplexEntity& c, ObjectType kind,
                             bool skipErased) {
    std::vector<Sub*> out;
    for (AcDbObjectId id : c.subEntityIds()) {
        AcDbObject* o = db.objectOf(id);
        if (o && TypeOf(*o) == kind && !(skipErased && o->isErased()))
            out.push_back(static_cast<Sub*>(o));
    }
    return out;
}

} // namespace dwg
