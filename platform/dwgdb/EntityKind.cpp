#include "platform/dwgdb/EntityKind.h"

#include <string_view>
#include <unordered_map>

namespace dwg {

ObjectType TypeOf(const AcDbObject& e) {
    static const std::unordered_map<std::string_view, ObjectType> types = {
#define PT_DWG_TYPE_ENTRY(Class, Type) {#Class, ObjectType::Type},
        PT_DWG_ENTITY_CLASSES(PT_DWG_TYPE_ENTRY)
#undef PT_DWG_TYPE_ENTRY
    };
    const auto it = types.find(e.kindName());
    return it == types.end() ? ObjectType::Unused : it->second;
}

} // namespace dwg
