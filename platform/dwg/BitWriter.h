/*
 * Builds a bit stream in a growing byte vector, choosing the short form of a value where the
 * format has one. The value writers end in Bit or RC, which keep the byte vector and the bit count
 * in step, so values can start at any bit. Append and AppendBits splice in existing bits, and
 * PatchRL fills in a number that was not known when its place was written. The free functions at
 * the end append plain little-endian bytes to a vector without any bit offset.
 */
#pragma once
// Writer of the bit-coded value types of a .dwg file, the inverse of BitReader.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace dwg {

// The bit-coded value types, most significant bit first.
class BitWriter {
public:
    size_t Position() const { return m_bits; }
    // Opens a new zero byte on each byte boundary, so only one bits need setting and the unused
    // tail of the last byte stays zero.
    void Bit(bool b) {
        if (m_bits % 8 == 0)
            m_bytes.push_back(0);
        if (b)
            m_bytes.back() |= static_cast<uint8_t>(0x80 >> (m_bits % 8));
        ++m_bits;
    }
    void Bits(uint32_t v, unsigned n) {
        for (unsigned i = n; i-- > 0;)
            Bit((v >> i) & 1);
    }
    void B(bool b) { Bit(b); }
    void BB(unsigned v) { Bits(v, 2); }
    // Same result as Bits(v, 8) without the loop. At bit offset 3 the top five bits fill the open
    // byte and the low three start the next.
    void RC(uint8_t v) {
        const unsigned shift = m_bits % 8;
        if (shift == 0) {
            m_bytes.push_back(v);
        } else {
            // The high bits finish the open byte, the low ones start the next.
            m_bytes.back() |= static_cast<uint8_t>(v >> shift);
            m_bytes.push_back(static_cast<uint8_t>(v << (8 - shift)));
        }
        m_bits += 8;
    }
    void RS(uint16_t v) {
        RC(static_cast<uint8_t>(v));
        RC(static_cast<uint8_t>(v >> 8));
    }
    void RL(uint32_t v) {
        RS(static_cast<uint16_t>(v));
        RS(static_cast<uint16_t>(v >> 16));
    }
    void RD(double d) {
        uint64_t u;
        std::memcpy(&u, &d, 8);
        RL(static_cast<uint32_t>(u));
        RL(static_cast<uint32_t>(u >> 32));
    }
    // Negative values and those above 256 take the full form; the one-byte form is read back as
    // unsigned.
    void BS(int16_t v) {
        if (v == 0) {
            BB(2);
        } else if (v == 256) {
            BB(3);
        } else if (v > 0 && v < 256) {
            BB(1);
            RC(static_cast<uint8_t>(v));
        } else {
            BB(0);
            RS(static_cast<uint16_t>(v));
        }
    }
    // 256 has no short form here, since BitReader::BL fails on code 3.
    void BL(int32_t v) {
        if (v == 0) {
            BB(2);
        } else if (v > 0 && v < 256) {
            BB(1);
            RC(static_cast<uint8_t>(v));
        } else {
            BB(0);
            RL(static_cast<uint32_t>(v));
        }
    }
    // Compares bit patterns, not numbers, so -0.0 is written in full and keeps its sign.
    void BD(double d) {
        uint64_t u, one, zero = 0;
        const double kOne = 1.0;
        std::memcpy(&u, &d, 8);
        std::memcpy(&one, &kOne, 8);
        if (u == one) {
            BB(1);
        } else if (u == zero) {
            BB(2);
        } else {
            BB(0);
            RD(d);
        }
    }
    void BD2(double x, double y) {
        BD(x);
        BD(y);
    }
    // Any point or vector type with x, y and z.
    template <class P> void BD3(const P& p) {
        BD(p.x);
        BD(p.y);
        BD(p.z);
    }
    void RD2(double x, double y) {
        RD(x);
        RD(y);
    }
    // The loop collects bytes low first and they are written in reverse, without leading zeros.
    // Code 5 with value 0x12F gives 0x52 0x01 0x2F; value 0 is the first byte alone.
    void H(uint8_t code, uint64_t value) {
        uint8_t bytes[8];
        unsigned n = 0;
        for (uint64_t v = value; v != 0; v >>= 8)
            bytes[n++] = static_cast<uint8_t>(v);
        RC(static_cast<uint8_t>(code << 4 | n));
        while (n > 0)
            RC(bytes[--n]);
    }
    void T(const std::string& s) {
        // Longer text than a BS can count is cut rather than written with a wrong length.
        const size_t n = std::min<size_t>(s.size(), 0x7FFF);
        BS(static_cast<int16_t>(n));
        for (size_t i = 0; i < n; ++i)
            RC(static_cast<uint8_t>(s[i]));
    }
    void Append(const BitWriter& other) {
        const size_t whole = other.m_bits / 8;
        for (size_t i = 0; i < whole; ++i)
            RC(other.m_bytes[i]);
        for (size_t i = whole * 8; i < other.m_bits; ++i)
            Bit((other.m_bytes[i / 8] >> (7 - i % 8)) & 1);
    }
    // Bits [from, to) of a buffer, most significant bit of each byte first.
    void AppendBits(const uint8_t* src, size_t from, size_t to) {
        // Single bits are copied until the source reaches a byte boundary, then whole bytes, then
        // the remainder. The destination may be at any offset because RC shifts.
        size_t i = from;
        for (; i < to && i % 8 != 0; ++i)
            Bit((src[i / 8] >> (7 - i % 8)) & 1);
        for (; i + 8 <= to; i += 8)
            RC(src[i / 8]);
        for (; i < to; ++i)
            Bit((src[i / 8] >> (7 - i % 8)) & 1);
    }
    // Overwrites 32 bits at a bit position written before, as an RL.
    void PatchRL(size_t at, uint32_t v) {
        // k counts bits in stream order: k = 0 is bit 7 of v, k = 7 is bit 0 and k = 8 is bit 15,
        // matching RL's low byte first. All 32 bits must already exist, as nothing is appended.
        for (int k = 0; k < 32; ++k) {
            const int byte = k / 8, bit = 7 - k % 8;
            const bool on = (v >> (byte * 8 + bit)) & 1;
            const size_t pos = at + static_cast<size_t>(k);
            const uint8_t mask = static_cast<uint8_t>(0x80 >> (pos % 8));
            if (on)
                m_bytes[pos / 8] |= mask;
            else
                m_bytes[pos / 8] &= static_cast<uint8_t>(~mask);
        }
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    // Holds m_bits / 8 bytes rounded up; the last one may be partly filled.
    std::vector<uint8_t> m_bytes;
    size_t m_bits = 0;
};

inline void PutLE16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutLE32(std::vector<uint8_t>& out, uint32_t v) {
    PutLE16(out, static_cast<uint16_t>(v));
    PutLE16(out, static_cast<uint16_t>(v >> 16));
}
inline void PutBytes(std::vector<uint8_t>& out, const uint8_t* p, size_t n) {
    out.insert(out.end(), p, p + n);
}

} // namespace dwg
