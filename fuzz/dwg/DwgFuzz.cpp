// Feeds arbitrary bytes to the .dwg decoder and walks whatever it accepts. The bytes are read
// as a file is (the structure first, in parts) and also decoded whole: both must agree, but
// for a file refused as far larger than its structure. A read of the header variables and
// viewports alone must give what the read of everything gives.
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
        dwg::DwgFile part;
        const dwg::Status p = part.Read(src, dwg::Scope::headerAndViewports);
        if (p != s)
            std::abort();
        if (s == dwg::Status::ok) {
            const auto& a = part.Header().all;
            const auto& b = file.Header().all;
            if (a.size() != b.size() || part.Header().measurement != file.Header().measurement)
                std::abort();
            for (size_t i = 0; i < a.size(); ++i)
                if (a[i].name != b[i].name || a[i].value.index() != b[i].value.index())
                    std::abort();
            const auto& v = part.Viewports();
            const auto& w = file.Viewports();
            if (v.size() != w.size())
                std::abort();
            for (size_t i = 0; i < v.size(); ++i) {
                const double x[] = {v[i].viewHeight, v[i].viewWidth, v[i].viewTwist,
                                    v[i].viewTarget.x, v[i].lowerLeft.y, v[i].upperRight.x};
                const double y[] = {w[i].viewHeight, w[i].viewWidth, w[i].viewTwist,
                                    w[i].viewTarget.x, w[i].lowerLeft.y, w[i].upperRight.x};
                if (v[i].handle != w[i].handle || v[i].name != w[i].name ||
                    std::memcmp(x, y, sizeof x) != 0)
                    std::abort();
            }
        }
    }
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
