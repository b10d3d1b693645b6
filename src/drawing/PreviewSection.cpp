// Walking a drawing file's image section: seeker, entry count, entries.
#include "src/drawing/PreviewSection.h"

#include "src/drawing/BlockFile.h"

#include <algorithm>
#include <cstring>

namespace drawing_detail {

namespace {
// Finds and reads the pictures and description embedded in a drawing file, through a ByteSource.
// The header yields the image seeker, the seeker leads to a table of entries, and an entry gives
// the place and length of its bytes. WalkImageSection therefore needs the seeker from
// ReadFileHeader or ReadImageSeeker first, and its result feeds ReadEntry and
// DescriptionEntryWritable. Data too short for what it declares ends in a thrown FileError.
constexpr uint64_t kImageSeekerOffset = 0x0D;
// The image section opens with a 16-byte sentinel, which is not checked.
constexpr uint64_t kSentinelSize = 16;
constexpr std::size_t kEntrySize = 9;
} // namespace

void MemorySource::ReadAt(uint64_t offset, void* dst, std::size_t n) {
    // Subtracting after the first test cannot wrap, while offset + n could. With 10 bytes, offset
    // 8 and n 3, the test is 3 > 2 and throws.
    if (offset > m_size || n > m_size - offset)
        throw FileError{};
    if (n)
        std::memcpy(dst, m_data + offset, n);
}

uint32_t GetLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

FileHeader ReadFileHeader(ByteSource& src) {
    uint8_t head[kImageSeekerOffset + 4];
    const uint64_t length = src.Length();
    const std::size_t want = length < sizeof head ? std::size_t(length) : sizeof head;
    if (want < 6)
        throw FileError{};
    src.ReadAt(0, head, want);
    FileHeader header;
    header.nType = FormatCodeFromVersion(std::string_view(reinterpret_cast<char*>(head), 6));
    // Older formats need just the 6 version bytes and keep a seeker of 0; from kFirstPreviewFormat
    // on, all 17 bytes must be there.
    if (header.nType >= kFirstPreviewFormat) {
        if (want < sizeof head)
            throw FileError{};
        header.imageSeeker = GetLE32(head + kImageSeekerOffset);
    }
    return header;
}

uint32_t ReadImageSeeker(ByteSource& src) {
    uint8_t seeker[4];
    src.ReadAt(kImageSeekerOffset, seeker, sizeof seeker);
    return GetLE32(seeker);
}

ImageSection WalkImageSection(ByteSource& src, uint32_t imageSeeker) {
    // The overall size (read, not used), the count and at most 255 entries.
    uint8_t table[5 + 255 * kEntrySize];
    const uint64_t at = uint64_t(imageSeeker) + kSentinelSize;
    const uint64_t length = src.Length();
    if (at > length)
        throw FileError{};
    const std::size_t want = std::size_t(std::min<uint64_t>(sizeof table, length - at));
    if (want < 5)
        throw FileError{};
    src.ReadAt(at, table, want);
    const unsigned count = table[4];
    // The count is one byte, so even 255 entries (5 + 255 * 9 = 2300 bytes) fit the buffer; this
    // test catches a table cut off by the end of the source.
    if (want < 5 + count * kEntrySize)
        throw FileError{};
    ImageSection section;
    section.tableEnd = at + 5 + count * kEntrySize;
    // The overall size counts from the count byte (at + 4) on.
    section.dataEnd = at + 4 + GetLE32(table);
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t* e = table + 5 + i * kEntrySize;
        const SectionEntry entry{GetLE32(e + 1), GetLE32(e + 5)};
        section.entries.push_back(entry);
        if (e[0] == 1) {
            section.desc = entry;
            section.descIndex = i;
        } else if (e[0] == 2) {
            section.bitmap = entry;
        } else if (e[0] == 6) {
            section.png = entry;
        }
    }
    return section;
}

// The size is that of the text to be written, not the entry's stored size. With the data ending at
// 500 and the entry at 400, up to 100 bytes pass.
bool DescriptionEntryWritable(const ImageSection& section, uint64_t size) {
    if (!section.desc || !section.descIndex)
        return false;
    const uint64_t begin = section.desc->offset;
    if (begin < section.tableEnd || begin > section.dataEnd || size > section.dataEnd - begin)
        return false;
    for (std::size_t i = 0; i < section.entries.size(); ++i) {
        const SectionEntry& other = section.entries[i];
        // The entry itself is skipped by its index, not its code, so a second description entry
        // still counts as a neighbour to protect.
        if (i == *section.descIndex || other.size == 0)
            continue;
        // Offsets and sizes are 32-bit values, so their sum cannot wrap.
        if (other.offset < begin + size && begin < other.offset + other.size)
            return false;
    }
    return true;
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
