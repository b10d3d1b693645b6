#pragma once
// A Directory over a temporary folder, with Blocks whose drawings the tests write.
#include "src/library/Block.h"
#include "src/library/Directory.h"
#include "tests/drawing/Fixtures.h"

#include <memory>

namespace fixtures {

struct Library {
    TempDir dir;
    Directory directory;
    Library() { directory.m_strPath = dir.path().string(); }
    Block& Add(const std::string& name, const Bytes& drawing) {
        WriteFile(dir.file(name + ".dwg"), drawing);
        auto block = std::make_unique<Block>();
        block->m_strName = name;
        directory.m_blocks.push_back(std::move(block));
        return *directory.m_blocks.back();
    }
    std::string Path(const std::string& name) const { return dir.file(name); }
};

// A release 14 drawing with a description entry and, unless asked not to, a small preview.
inline Bytes R14(const std::string& desc, bool withBitmap = true) {
    std::vector<Entry> entries{{1, DescEntry(desc)}};
    if (withBitmap)
        entries.push_back({2, MakeDib8(20, 10, 4)});
    return MakeDrawing("AC1014", entries);
}

} // namespace fixtures
