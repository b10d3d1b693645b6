#pragma once
// The walk over a drawing file's image section, shared by the reader, the writer and tools.
// Works on any random-access byte source so that files and memory read alike.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace drawing_detail {

// A short read, a seek past the end or an entry past the end of the file.
struct FileError {};

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t Length() = 0;
    // Reads exactly n bytes at offset or throws FileError (or the platform's file exception).
    virtual void ReadAt(uint64_t offset, void* dst, std::size_t n) = 0;
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    uint64_t Length() override { return m_size; }
    void ReadAt(uint64_t offset, void* dst, std::size_t n) override;

private:
    const uint8_t* m_data;
    std::size_t m_size;
};

struct SectionEntry {
    uint64_t offset = 0;
    uint64_t size = 0;
};

// The last entry of code 1, of code 2 and of code 6 (the PNG picture of later releases),
// every entry in table order, and where the table and the image data end (absolute
// offsets; the data's end as the overall size says).
struct ImageSection {
    std::optional<SectionEntry> desc;
    std::optional<SectionEntry> bitmap;
    std::optional<SectionEntry> png;
    std::optional<std::size_t> descIndex; // desc's place in entries
    std::vector<SectionEntry> entries;
    uint64_t tableEnd = 0;
    uint64_t dataEnd = 0;
};

// True when `size` bytes at the description entry's offset lie inside the image data, after
// the entry table, and overlap no other entry: only then may they be written.
bool DescriptionEntryWritable(const ImageSection& section, uint64_t size);

struct FileHeader {
    int nType = 0;
    uint32_t imageSeeker = 0; // read only for the formats with an image section
};

// The version string at offset 0 and, for formats of code 14 and up, the image seeker at
// 0x0D, in one read; throws FileError when the file is too short for them.
FileHeader ReadFileHeader(ByteSource& src);

// The image seeker alone, whatever the version string says.
uint32_t ReadImageSeeker(ByteSource& src);

// Reads the image section's entry count and table at the seeker, in one read.
ImageSection WalkImageSection(ByteSource& src, uint32_t imageSeeker);

// Reads an entry's bytes, refusing one that lies past the end of the source before
// allocating anything for it.
std::vector<uint8_t> ReadEntry(ByteSource& src, const SectionEntry& entry);

uint32_t GetLE32(const uint8_t* p);

} // namespace drawing_detail
