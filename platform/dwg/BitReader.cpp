/*
 * Turns a bit-addressed byte buffer into the primitive values of the .dwg format, from fixed-size
 * integers up to handles, strings and points. Larger readers are built from smaller ones, down to
 * Bits and, close to the end of the range, BitsNearTheEnd, where running out is noticed. They
 * share the position, the end and a failure flag that nothing here clears again. A read that runs
 * out moves the position to the end, so later reads get zero bits. Handle resolution and the CRC
 * are free functions that need no reader.
 */
#include "platform/dwg/BitReader.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace dwg {

// Codes 6 and 8 mean the neighbouring handle and ignore the value; A and C add or subtract it.
// Code 0xC with value 3 inside object 0x50 gives 0x4D. Every other code is taken as absolute.
uint64_t ResolveHandle(const HandleRef& ref, uint64_t self) {
    switch (ref.code) {
    case 0x6:
        return self + 1;
    case 0x8:
        return self - 1;
    case 0xA:
        return self + ref.value;
    case 0xC:
        return self - ref.value;
    default:
        return ref.value;
    }
}

namespace {
// Slicing by eight: table k gives the effect of a byte followed by k zero bytes.
using CrcTables = std::array<std::array<uint16_t, 256>, 8>;
// Row 0 is the ordinary bytewise table. Each later row pushes the row before it through one more
// zero byte, so the rows must be filled in ascending order.
constexpr CrcTables MakeCrcTables() {
    CrcTables t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xA001 : c >> 1;
        t[0][i] = static_cast<uint16_t>(c);
    }
    for (size_t k = 1; k < 8; ++k)
        for (unsigned i = 0; i < 256; ++i)
            t[k][i] = static_cast<uint16_t>((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
    return t;
}
constexpr CrcTables kCrc = MakeCrcTables();
} // namespace

// The running value is 16 bits wide, so it mixes into just the first two bytes of each block of
// eight. Byte 0 has seven bytes after it and therefore uses table 7. The bytewise tail gives the
// same result, so data may be split anywhere.
uint16_t Crc16(uint16_t seed, const uint8_t* data, size_t size) {
    unsigned crc = seed;
    for (; size >= 8; size -= 8, data += 8) {
        const unsigned a = crc ^ (data[0] | unsigned{data[1]} << 8);
        crc = kCrc[7][a & 0xFF] ^ kCrc[6][a >> 8] ^ kCrc[5][data[2]] ^ kCrc[4][data[3]] ^
              kCrc[3][data[4]] ^ kCrc[2][data[5]] ^ kCrc[1][data[6]] ^ kCrc[0][data[7]];
    }
    for (; size > 0; --size, ++data)
        crc = (crc >> 8) ^ kCrc[0][(crc ^ *data) & 0xFF];
    return static_cast<uint16_t>(crc);
}

BitReader::BitReader(const uint8_t* data, size_t size, size_t beginBit, size_t endBit)
    : m_data(data) {
    // Saturates instead of letting the bit count overflow.
    const size_t total = size > SIZE_MAX / 8 ? SIZE_MAX : size * 8;
    m_end = std::min(endBit, total);
    // Keeps m_pos <= m_end, which BitsLeft relies on for its unsigned subtraction.
    m_pos = std::min(beginBit, m_end);
    if (beginBit > m_end)
        m_failed = true;
}

// The end itself is a valid target. Seeking back does not undo an earlier failure.
void BitReader::Seek(size_t bit) {
    if (bit > m_end) {
        m_failed = true;
        m_pos = m_end;
        return;
    }
    m_pos = bit;
}

void BitReader::SkipBits(size_t n) {
    if (n > BitsLeft()) {
        m_failed = true;
        m_pos = m_end;
        return;
    }
    m_pos += n;
}

void BitReader::SkipBytes(size_t n) {
    // Dividing the bits left, rather than multiplying n, keeps a huge n from overflowing.
    if (n > BitsLeft() / 8) {
        m_failed = true;
        m_pos = m_end;
        return;
    }
    m_pos += n * 8;
}

// Alignment counts from the start of the buffer, not from beginBit: at bit 13 it skips 3.
void BitReader::AlignByte() {
    const size_t rem = m_pos % 8;
    if (rem)
        SkipBits(8 - rem);
}

// Bits also sends n == 0 here, because n - 1 wraps. For 6 bits at position 13 it loads bytes 1 and
// 2, skips 5 bits and shifts right by 16 - 5 - 6 = 5.
uint32_t BitReader::BitsNearTheEnd(unsigned n) {
    if (n == 0)
        return 0;
    if (n > BitsLeft()) {
        m_failed = true;
        m_pos = m_end;
        return 0;
    }
    // Gather the (at most five) bytes the bits lie in, then cut the bits out.
    const size_t first = m_pos / 8;
    const unsigned skip = m_pos % 8;
    const size_t last = (m_pos + n - 1) / 8;
    uint64_t window = 0;
    for (size_t i = first; i <= last; ++i)
        window = (window << 8) | m_data[i];
    const unsigned width = static_cast<unsigned>(last - first + 1) * 8;
    m_pos += n;
    const uint64_t mask = n == 64 ? ~0ull : ((1ull << n) - 1);
    return static_cast<uint32_t>((window >> (width - skip - n)) & mask);
}

// Stops after the first zero bit, so the possible results are 0, 2 (10), 6 (110) and 7 (111).
uint8_t BitReader::B3() {
    uint8_t v = 0;
    for (int i = 0; i < 3; ++i) {
        const bool bit = B();
        v = static_cast<uint8_t>((v << 1) | (bit ? 1 : 0));
        if (!bit)
            break;
    }
    return v;
}

uint16_t BitReader::RS() {
    const uint32_t lo = RC();
    const uint32_t hi = RC();
    return static_cast<uint16_t>(lo | (hi << 8));
}

uint32_t BitReader::RL() {
    const uint32_t lo = RS();
    const uint32_t hi = RS();
    return lo | (hi << 16);
}

double BitReader::RD() {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<uint64_t>(RC()) << (8 * i);
    // Drops a half-read pattern, which could otherwise pass for a real number.
    if (m_failed)
        return 0.0;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

int16_t BitReader::BS() {
    switch (BB()) {
    case 0:
        return static_cast<int16_t>(RS());
    case 1:
        // Unsigned byte, so this short form covers 0 to 255 and no negatives.
        return RC();
    case 2:
        return 0;
    default:
        return 256;
    }
}

int32_t BitReader::BL() {
    switch (BB()) {
    case 0:
        return static_cast<int32_t>(RL());
    case 1:
        return RC();
    case 2:
        return 0;
    default:
        // Unlike BS, the fourth code has no meaning here.
        m_failed = true;
        return 0;
    }
}

uint64_t BitReader::BLL() {
    const unsigned n = B3();
    uint64_t v = 0;
    for (unsigned i = 0; i < n; ++i)
        v |= static_cast<uint64_t>(RC()) << (8 * i);
    return v;
}

double BitReader::BD() {
    switch (BB()) {
    case 0:
        return RD();
    case 1:
        return 1.0;
    case 2:
        return 0.0;
    default:
        m_failed = true;
        return 0.0;
    }
}

// Seven bits per byte, lowest group first, with 0x80 meaning more follow. The last byte gives 0x40
// to the sign and keeps six bits: 0x82 0x41 is -(2 + 128) = -130.
int64_t BitReader::MC() {
    uint64_t v = 0;
    for (int k = 0; k < 9; ++k) {
        const uint8_t b = RC();
        // Must be tested inside the loop, since the zero from an exhausted reader looks like a
        // valid last byte.
        if (m_failed)
            return 0;
        if (b & 0x80) {
            v |= static_cast<uint64_t>(b & 0x7F) << (7 * k);
            continue;
        }
        const bool negative = (b & 0x40) != 0;
        v |= static_cast<uint64_t>(b & 0x3F) << (7 * k);
        const auto s = static_cast<int64_t>(v & 0x7FFFFFFFFFFFFFFFull);
        return negative ? -s : s;
    }
    m_failed = true; // longer than any 64-bit value
    return 0;
}

// As MC but without a sign bit, so 0x82 0x01 is 130.
uint64_t BitReader::UMC() {
    uint64_t v = 0;
    for (int k = 0; k < 9; ++k) {
        const uint8_t b = RC();
        if (m_failed)
            return 0;
        v |= static_cast<uint64_t>(b & 0x7F) << (7 * k);
        if (!(b & 0x80))
            return v;
    }
    m_failed = true;
    return 0;
}

// Fifteen bits per word, low word first: 0x8001 0x0002 is 1 + 2 * 32768 = 65537. Three words can
// hold 45 bits, hence the range test.
uint32_t BitReader::MS() {
    uint64_t v = 0;
    for (int k = 0; k < 3; ++k) {
        const uint16_t w = RS();
        if (m_failed)
            return 0;
        v |= static_cast<uint64_t>(w & 0x7FFF) << (15 * k);
        if (!(w & 0x8000))
            return v > UINT32_MAX ? (m_failed = true, 0u) : static_cast<uint32_t>(v);
    }
    m_failed = true;
    return 0;
}

// The first byte holds the code and the byte count; value bytes follow high byte first, unlike the
// integers. 0x51 0x2F is code 5, value 0x2F.
HandleRef BitReader::H() {
    HandleRef ref;
    const uint8_t b = RC();
    ref.code = b >> 4;
    const unsigned counter = b & 0x0F;
    if (counter > 8) {
        m_failed = true;
        return {};
    }
    for (unsigned i = 0; i < counter; ++i)
        ref.value = (ref.value << 8) | RC();
    if (m_failed)
        return {};
    return ref;
}

std::string BitReader::T() {
    const int16_t len = BS();
    // Checked before the string is allocated, so a false length costs no memory.
    if (len < 0 || static_cast<size_t>(len) > BitsLeft() / 8) {
        m_failed = true;
        return {};
    }
    std::string s(static_cast<size_t>(len), '\0');
    for (auto& c : s)
        c = static_cast<char>(RC());
    if (!s.empty() && s.back() == '\0')
        s.pop_back();
    return s;
}

// Patches the low bytes of the default's bit pattern. Code 1 replaces the low four; code 2
// replaces six, with bytes 4 and 5 stored ahead of bytes 0 to 3.
double BitReader::DD(double def) {
    uint64_t bits;
    std::memcpy(&bits, &def, sizeof bits);
    switch (BB()) {
    case 0:
        return def;
    case 1: {
        bits &= 0xFFFFFFFF00000000ull;
        for (int i = 0; i < 4; ++i)
            bits |= static_cast<uint64_t>(RC()) << (8 * i);
        break;
    }
    case 2: {
        bits &= 0xFFFF000000000000ull;
        const uint64_t b4 = RC();
        const uint64_t b5 = RC();
        bits |= (b4 << 32) | (b5 << 40);
        for (int i = 0; i < 4; ++i)
            bits |= static_cast<uint64_t>(RC()) << (8 * i);
        break;
    }
    default:
        return RD();
    }
    if (m_failed)
        return 0.0;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

Point2 BitReader::RD2() {
    Point2 p;
    p.x = RD();
    p.y = RD();
    return p;
}

Point3 BitReader::RD3() {
    Point3 p;
    p.x = RD();
    p.y = RD();
    p.z = RD();
    return p;
}

Point2 BitReader::BD2() {
    Point2 p;
    p.x = BD();
    p.y = BD();
    return p;
}

Point3 BitReader::BD3() {
    Point3 p;
    p.x = BD();
    p.y = BD();
    p.z = BD();
    return p;
}

Point2 BitReader::DD2(const Point2& def) {
    Point2 p;
    p.x = DD(def.x);
    p.y = DD(def.y);
    return p;
}

Point3 BitReader::DD3(const Point3& def) {
    Point3 p;
    p.x = DD(def.x);
    p.y = DD(def.y);
    p.z = DD(def.z);
    return p;
}

double BitReader::BT(bool r2000) {
    if (r2000 && B())
        return 0.0;
    return BD();
}

Point3 BitReader::BE(bool r2000) {
    if (r2000 && B())
        return {0, 0, 1};
    return BD3();
}

uint32_t BitReader::Count(int64_t raw, size_t minBitsEach) {
    if (raw < 0) {
        m_failed = true;
        return 0;
    }
    // At least 1, to avoid dividing by zero. With 100 bits left and 6 per item, 16 passes and 17
    // fails.
    const size_t each = std::max<size_t>(minBitsEach, 1);
    if (static_cast<uint64_t>(raw) > BitsLeft() / each) {
        m_failed = true;
        return 0;
    }
    return static_cast<uint32_t>(raw);
}

} // namespace dwg
