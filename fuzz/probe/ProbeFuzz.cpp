// Arbitrary bytes read as a drawing, then everything the module does with such a drawing:
// the probe, inserting it as a block into a drawing, exploding a reference to that block and
// erasing its layers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/cad/dbents.h"
#include "platform/cad/dbsymtb.h"
#include "platform/dwgdb/DwgReader.h"
#include "platform/win/Dib.h"
#include "src/drawing/DrawingProbe.h"
#include "src/library/Block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AcDbDatabase side(Adesk::kFalse);
    if (dwg::ReadDwgData(std::vector<uint8_t>(data, data + size), "fuzz.dwg", side) != Acad::eOk)
        return 0;
    BITMAPINFOHEADER bih{};
    bih.biWidth = 180;
    bih.biHeight = 130;
    ProbeDatabase(side, 15, true, &bih);

    AcDbDatabase dest;
    AcDbObjectId blockId;
    if (dest.insert(blockId, "FUZZ", &side) != Acad::eOk)
        return 0;
    AcDbBlockReference ref(AcGePoint3d(1, 2, 0), blockId);
    ref.setRotation(0.5);
    std::vector<std::unique_ptr<AcDbEntity>> parts;
    ref.explode(parts);

    AcDbLayerTable* layers = nullptr;
    if (dest.getLayerTable(layers, AcDb::kForRead) != Acad::eOk)
        return 0;
    AcDbObjectIdArray ids = layers->recordIds();
    layers->close();
    for (AcDbObjectId id : ids) {
        AcDbObject* obj = nullptr;
        if (acdbOpenAcDbObject(obj, id, AcDb::kForWrite) == Acad::eOk) {
            obj->erase();
            obj->close();
        }
    }
    return 0;
}
