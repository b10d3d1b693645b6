#pragma once
// What the builder keeps of an object it does not decode (the host holds it as a proxy), so
// that a save writes it back as the file held it.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cad/dbents.h"
#include "platform/dwg/DwgRecords.h"

namespace dwg {

struct DwgOriginal : AcDbOriginalData {
    RawObject raw;
    std::string name; // of a table record: written as it was only under the same name
    // Of a release 2000 table record: its fields a release 14 file has no place for
    // ("VIEW UCS", "DIMSTYLE DIMLWD"), listed as left out when it is saved as release 14.
    std::vector<std::string> release14Lacks;
    // Of a dictionary, an xrecord, a group, a dictionary variable, a placeholder: its
    // contents, decoded for texts (DXF) that carry them.
    std::optional<DictionaryRecord> dictionary;
    std::optional<XrecordRecord> xrecord;
    std::optional<GroupRecord> group;
    std::optional<DictionaryVarRecord> dictionaryVar;
    bool placeholder = false;
    // The file's classes: raw objects of class types need them in the saved file.
    std::shared_ptr<const std::vector<DwgClass>> classes;
};

// An object the host holds for a file only (no class of its own).
inline bool IsProxyObject(const AcDbObject& o) {
    return std::string_view(o.kindName()) == "AcDbProxyObject";
}

// The original of an object that came from a .dwg file, else nullptr.
inline const DwgOriginal* OriginalOf(const AcDbObject& o) {
    return dynamic_cast<const DwgOriginal*>(o.originalData().get());
}

} // namespace dwg
