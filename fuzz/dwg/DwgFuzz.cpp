// Feeds arbitrary bytes to the .dwg decoder and walks whatever it accepts.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/dwg/DwgFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dwg::DwgFile file;
    if (file.Load(std::vector<uint8_t>(data, data + size)) != dwg::Status::ok)
        return 0;
    file.CountEntitiesByKind();
    for (const auto& block : file.Blocks()) {
        for (const auto& e : file.BlockEntities(block)) {
            dwg::EntityRecord again;
            file.ReadEntity(e.handle, again);
        }
    }
    return 0;
}
