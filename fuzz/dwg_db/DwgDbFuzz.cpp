// Feeds arbitrary bytes through the whole reader into a host database and decodes every block,
// read in parts as the host reads a file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/cad/dbmain.h"
#include "platform/dwgdb/DwgReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AcDbDatabase db(Adesk::kFalse);
    const auto readAt = [&](uint64_t offset, uint8_t* out, size_t n) {
        if (offset > size || size - offset < n)
            return false;
        std::memcpy(out, data + offset, n);
        return true;
    };
    if (dwg::ReadDwgSource(size, readAt, "fuzz.dwg", db) == Acad::eOk)
        db.loadAllEntities();
    return 0;
}
