#pragma once
// What the builder keeps of an object it does not decode (the host holds it as a proxy), so
// that a save writes it back as the file held it.
#include <memory>
#include <vector>

#include "platform/cad/dbents.h"
#include "platform/dwg/DwgRecords.h"

namespace dwg {

struct DwgOriginal : AcDbOriginalData {
    RawObject raw;
    // The file's classes: raw objects of class types need them in the saved file.
    std::shared_ptr<const std::vector<DwgClass>> classes;
};

// The original of a proxy object or entity that came from a .dwg file, else nullptr.
inline const DwgOriginal* OriginalOf(const AcDbObject& o) {
    const AcDbOriginalData* d = nullptr;
    if (auto* e = dynamic_cast<const AcDbProxyEntity*>(&o))
        d = e->originalData().get();
    else if (auto* p = dynamic_cast<const AcDbProxyObject*>(&o))
        d = p->originalData().get();
    return dynamic_cast<const DwgOriginal*>(d);
}

} // namespace dwg
