// Feeds arbitrary bytes through the whole reader into a host database and decodes every block.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/cad/dbmain.h"
#include "platform/dwgdb/DwgReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AcDbDatabase db(Adesk::kFalse);
    if (dwg::ReadDwgData(std::vector<uint8_t>(data, data + size), "fuzz.dwg", db) == Acad::eOk)
        db.loadAllEntities();
    return 0;
}
