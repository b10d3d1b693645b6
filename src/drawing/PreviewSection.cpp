// Walking a drawing file's image section: seeker, entry count, entries.
#include "src/drawing/PreviewSection.h"

#include "src/drawing/BlockFile.h"

#include <cstring>

namespace drawing_detail {

namespace {
constexpr uint64_t kImageSeekerOffset = 0x0D;
// The start sentinel (16 bytes) and the overall size (4 bytes) come before the count.
constexpr uint64_t kEntryCountOffset = 16 + 4;
constexpr std::size_t kEntrySize = 9;
} // namespace

void MemorySource::ReadAt(uint64_t offset, void* dst, std::size_t n) {
    if (offset > m_size || n > m_size - offset)
        throw FileError{};
    if (n)
        std::memcpy(dst, m_data + offset, n);
}

uint32_t GetLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t GetLE16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

int ReadFormatCode(ByteSource& src) {
    char version[6];
    src.ReadAt(0, version, sizeof version);
    return FormatCodeFromVersion(std::string_view(version, sizeof version));
}

ImageSection WalkImageSection(ByteSource& src) {
    uint8_t seeker[4];
    src.ReadAt(kImageSeekerOffset, seeker, sizeof seeker);
    const uint64_t base = GetLE32(seeker);
    uint8_t head[5]; // overall size (read, not used) and the entry count
    src.ReadAt(base + kEntryCountOffset - 4, head, sizeof head);
    const unsigned count = head[4];
    uint8_t table[255 * kEntrySize];
    src.ReadAt(base + kEntryCountOffset + 1, table, count * kEntrySize);
    ImageSection section;
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t* e = table + i * kEntrySize;
        const SectionEntry entry{GetLE32(e + 1), GetLE32(e + 5)};
        if (e[0] == 1)
            section.desc = entry;
        else if (e[0] == 2)
            section.bitmap = entry;
    }
    return section;
}

std::vector<uint8_t> ReadEntry(ByteSource& src, const SectionEntry& entry) {
    const uint64_t length = src.Length();
    if (entry.offset > length || entry.size > length - entry.offset)
        throw FileError{};
    std::vector<uint8_t> bytes(static_cast<std::size_t>(entry.size));
    src.ReadAt(entry.offset, bytes.data(), bytes.size());
    return bytes;
}

} // namespace drawing_detail
