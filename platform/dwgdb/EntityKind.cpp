/*
 * Joins the rows of the entity families into one table, built on first use, and answers lookups by
 * type number or by the host's class name. KindOfEntity uses both: class name to type, then type
 * to row.
 */
#include "platform/dwgdb/EntityKind.h"

#include <array>
#include <string_view>
#include <unordered_map>

#include "platform/cad/dbsymtb.h"

namespace dwg {

namespace {

// Every family's rows, by type number (fixed types are below the first class number).
struct Table {
    std::array<const EntityKind*, kFirstClassNumber> byType{};
    std::unordered_map<std::string_view, ObjectType> byClass;
    Table() {
        for (const auto family : {CurveKinds(), TextKinds(), FaceKinds(), PolylineKinds(), BlockKinds(),
                                   DimensionKinds(), OtherKinds()})
            for (const EntityKind& k : family) {
                byType[TypeNumber(k.type)] = &k;
                // When a class name repeats, emplace keeps the first type, while byType above
                // keeps the last row for a type number, so the family order matters for
                // duplicates.
                byClass.emplace(k.hostClass, k.type);
            }
    }
};

const Table& Kinds() {
    static const Table table;
    return table;
}

} // namespace

const EntityKind* KindOf(ObjectType type) {
    const uint16_t n = TypeNumber(type);
    return n < kFirstClassNumber ? Kinds().byType[n] : nullptr;
}

ObjectType TypeOf(const AcDbObject& e) {
    const auto& types = Kinds().byClass;
    const auto it = types.find(e.kindName());
    return it == types.end() ? ObjectType::Unused : it->second;
}

uint64_t DwgOut::StyleHandle(AcDbObjectId id) const {
    return !id.isNull() && dynamic_cast<AcDbTextStyleTableRecord*>(db.objectOf(id)) ? HandleOf(id)
                                                                                   : 0;
}

} // namespace dwg
