// Feeds arbitrary bytes to the .dwg decoder and walks whatever it accepts. The bytes are read
// as a file is (the structure first, in parts) and also decoded whole: both must agree, but
// for a file refused as far larger than its structure.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dwg/DwgFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dwg::DwgFile file;
    dwg::ByteSource src;
    src.size = size;
    src.readAt = [&](uint64_t offset, uint8_t* out, size_t n) {
        if (offset > size || size - offset < n)
            std::abort(); // the reader asks only for what the file holds
        std::memcpy(out, data + offset, n);
        return true;
    };
    const dwg::Status s = file.Read(src);
    {
        dwg::DwgFile whole;
        const dwg::Status w = whole.Load(std::vector<uint8_t>(data, data + size));
        const bool refusedAsTooLarge =
            s == dwg::Status::damaged && !file.Errors().empty() &&
            std::strstr(file.Errors().back().c_str(), "far more than") != nullptr;
        if (s != w && !refusedAsTooLarge)
            std::abort();
        if (s == dwg::Status::ok && file.ObjectCount() != whole.ObjectCount())
            std::abort();
    }
    if (s != dwg::Status::ok)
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
