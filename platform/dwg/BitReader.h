#pragma once
// Bounds-checked reader of the bit-coded streams inside a .dwg file.
// Reading past the end never throws: it sets the failure flag and yields zeros, so a
// decoder can read a whole record and check once at the end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace dwg {

struct Point2 {
    double x = 0, y = 0;
};
struct Point3 {
    double x = 0, y = 0, z = 0;
};

// A handle reference as stored: the code says how the value relates to the owner.
struct HandleRef {
    uint8_t code = 0;
    uint64_t value = 0;
};

// Handle value of a reference read inside the object whose own handle is `self`.
uint64_t ResolveHandle(const HandleRef& ref, uint64_t self);

// CRC-16 (reflected, polynomial 0x8005) as the format uses it; pass the previous result
// as `seed` to continue over several pieces.
uint16_t Crc16(uint16_t seed, const uint8_t* data, size_t size);

class BitReader {
public:
    BitReader() = default;
    // Reads bits [beginBit, endBit) of data[0, size); endBit is clamped to the data.
    BitReader(const uint8_t* data, size_t size, size_t beginBit = 0, size_t endBit = SIZE_MAX);

    bool Failed() const { return m_failed; }
    void Fail() { m_failed = true; }
    size_t Position() const { return m_pos; }
    size_t End() const { return m_end; }
    size_t BitsLeft() const { return m_end - m_pos; }
    // Moves to an absolute bit position; outside the readable range fails.
    void Seek(size_t bit);
    void SkipBits(size_t n);
    void SkipBytes(size_t n);
    void AlignByte();

    // n <= 32, first bit read is the most significant.
    uint32_t Bits(unsigned n) {
        // Away from the end (eight whole bytes left from the one the bits start in), the
        // bits are cut from those bytes at once.
        const size_t first = m_pos / 8;
        if (n - 1 < 32 && first + 8 <= m_end / 8) {
            uint64_t w;
            std::memcpy(&w, m_data + first, 8);
            w = __builtin_bswap64(w); // the first byte the most significant
            const unsigned skip = static_cast<unsigned>(m_pos % 8);
            m_pos += n;
            return static_cast<uint32_t>((w << skip) >> (64 - n));
        }
        return BitsNearTheEnd(n);
    }
    bool B() { return Bits(1) != 0; }
    uint8_t BB() { return static_cast<uint8_t>(Bits(2)); }
    uint8_t B3();
    int16_t BS();
    int32_t BL();
    uint64_t BLL();
    double BD();
    uint8_t RC() { return static_cast<uint8_t>(Bits(8)); }
    uint16_t RS();
    uint32_t RL();
    double RD();
    int64_t MC();
    uint64_t UMC();
    uint32_t MS();
    HandleRef H();
    uint64_t H(uint64_t self) { return ResolveHandle(H(), self); }
    std::string T();
    double DD(double def);
    int16_t CMC() { return BS(); }
    Point2 RD2();
    Point3 RD3();
    Point2 BD2();
    Point3 BD3();
    Point2 DD2(const Point2& def);
    Point3 DD3(const Point3& def);
    // Thickness and extrusion: plain BD/3BD before R2000, a one-bit default from R2000 on.
    double BT(bool r2000);
    Point3 BE(bool r2000);
    // A count that is about to drive a loop: negative or larger than the bits left allow
    // (at `minBitsEach` per item) fails and gives 0, so no input makes a loop run long.
    uint32_t Count(int64_t raw, size_t minBitsEach);

private:
    uint32_t BitsNearTheEnd(unsigned n);

    const uint8_t* m_data = nullptr;
    size_t m_pos = 0;
    size_t m_end = 0;
    bool m_failed = false;
};

} // namespace dwg
