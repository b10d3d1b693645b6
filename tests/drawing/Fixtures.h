#pragma once
// Small drawing files and bitmaps built by the tests, and a temporary folder for them.
#include "tests/support/Drawings.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace fixtures {

using Bytes = std::vector<uint8_t>;

inline void PutLE32(Bytes& b, std::size_t at, uint32_t v) {
    if (b.size() < at + 4)
        b.resize(at + 4);
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}
inline void PutLE16(Bytes& b, std::size_t at, uint16_t v) {
    if (b.size() < at + 2)
        b.resize(at + 2);
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// An uncompressed bottom-up DIB; pixel (x, y) counted from the bottom row gets pixel(x, y).
template <class Fn> Bytes MakeDib(int w, int h, int bits, uint32_t clrUsed, Fn pixel) {
    const int colours = bits <= 8 ? (clrUsed ? int(clrUsed) : 1 << bits) : int(clrUsed);
    const int stride = ((w * bits + 31) / 32) * 4;
    Bytes b(40 + 4 * colours + stride * h, 0);
    PutLE32(b, 0, 40);
    PutLE32(b, 4, uint32_t(w));
    PutLE32(b, 8, uint32_t(h));
    PutLE16(b, 12, 1);
    PutLE16(b, 14, uint16_t(bits));
    PutLE32(b, 20, uint32_t(stride * h));
    PutLE32(b, 32, clrUsed);
    // Palette: grey ramp with a non-zero reserved byte, as real previews have.
    for (int i = 0; i < colours; ++i) {
        b[40 + 4 * i] = b[40 + 4 * i + 1] = b[40 + 4 * i + 2] = uint8_t(i);
        b[40 + 4 * i + 3] = 0x5A;
    }
    uint8_t* rows = b.data() + 40 + 4 * colours;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned v = pixel(x, y);
            uint8_t* row = rows + y * stride;
            if (bits == 8)
                row[x] = uint8_t(v);
            else if (bits == 4)
                row[x / 2] |= uint8_t((v & 15) << (x % 2 ? 0 : 4));
            else if (bits == 1)
                row[x / 8] |= uint8_t((v & 1) << (7 - x % 8));
            else if (bits == 24) {
                row[3 * x] = uint8_t(v);
                row[3 * x + 1] = uint8_t(v >> 8);
                row[3 * x + 2] = uint8_t(v >> 16);
            }
        }
    return b;
}

inline Bytes MakeDib8(int w, int h, unsigned index = 1) {
    return MakeDib(w, h, 8, 256, [index](int, int) { return index; });
}

struct Entry {
    uint8_t code;
    Bytes data;
    // Overrides of the offset and size written into the table (to describe broken files).
    int64_t offset = -1;
    int64_t size = -1;
};

// A drawing with the version string, the seeker at 0x0D and an image section at 0x58 with
// the given entries, their data following the table; then `tail` bytes of padding.
inline Bytes MakeDrawing(const std::string& version, const std::vector<Entry>& entries,
                         std::size_t tail = 16) {
    Bytes b(0x58, 0);
    for (std::size_t i = 0; i < version.size() && i < 6; ++i)
        b[i] = uint8_t(version[i]);
    PutLE32(b, 0x0D, 0x58);
    Bytes section(16, 0xEE); // start sentinel: not checked by the reader
    PutLE32(section, 16, 0);
    section.push_back(uint8_t(entries.size()));
    std::size_t dataAt = 0x58 + section.size() + 9 * entries.size();
    Bytes table, data;
    for (const Entry& e : entries) {
        const std::size_t at = dataAt + data.size();
        table.push_back(e.code);
        Bytes tmp;
        PutLE32(tmp, 0, uint32_t(e.offset >= 0 ? e.offset : int64_t(at)));
        PutLE32(tmp, 4, uint32_t(e.size >= 0 ? e.size : int64_t(e.data.size())));
        table.insert(table.end(), tmp.begin(), tmp.end());
        data.insert(data.end(), e.data.begin(), e.data.end());
    }
    // The overall size counts from the count byte to the end of the image data.
    PutLE32(section, 16, uint32_t(1 + table.size() + data.size()));
    b.insert(b.end(), section.begin(), section.end());
    b.insert(b.end(), table.begin(), table.end());
    b.insert(b.end(), data.begin(), data.end());
    b.resize(b.size() + tail, 0xCC);
    return b;
}

inline Bytes DescEntry(const std::string& text, std::size_t size = 80) {
    Bytes b(size, 0);
    for (std::size_t i = 0; i < text.size() && i < size; ++i)
        b[i] = uint8_t(text[i]);
    return b;
}

// A folder under the system's temporary folder, removed with everything in it.
using TempDir = ptest::TempDir;

inline void WriteFile(const std::string& path, const Bytes& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
inline void WriteText(const std::string& path, const std::string& text) {
    WriteFile(path, Bytes(text.begin(), text.end()));
}
inline Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

using ptest::CopyDrawing;

// A bitmap file: the 14-byte file header, then the DIB.
inline Bytes MakeBmpFile(const Bytes& dib) {
    Bytes b{'B', 'M'};
    PutLE32(b, 2, uint32_t(14 + dib.size()));
    PutLE32(b, 6, 0);
    PutLE32(b, 10, 14 + 40 + 1024);
    b.insert(b.end(), dib.begin(), dib.end());
    return b;
}

} // namespace fixtures
