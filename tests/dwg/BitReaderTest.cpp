/*
 * Checks a bit-level reader and a checksum against values known in advance. The inputs are literal
 * bytes or come from a small writer that packs fields of any width without padding, so a two-bit
 * prefix can sit straight before its data. Reads on one reader share a cursor, so the expectations
 * have to run in the order the fields were written. Malformed input must raise the failure flag,
 * and the results checked with it are zero or empty.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/dwg/BitReader.h"

using dwg::BitReader;

namespace {

// Bits written most significant first, as the format stores them.
struct BitWriter {
    std::vector<uint8_t> bytes;
    size_t bits = 0;
    void Put(uint64_t v, unsigned n) {
        // Testing before decrementing lets the unsigned index run from n - 1 down to 0 without
        // wrapping; n = 0 writes nothing.
        for (unsigned i = n; i-- > 0;) {
            // A zero byte is added at each byte boundary, so only one bits need setting: Put(1, 2)
            // then Put(200, 8) gives 0x72, 0x00.
            if (bits % 8 == 0)
                bytes.push_back(0);
            if ((v >> i) & 1)
                bytes.back() |= static_cast<uint8_t>(0x80 >> (bits % 8));
            ++bits;
        }
    }
    void Bytes(std::initializer_list<uint8_t> bs) {
        for (uint8_t b : bs)
            Put(b, 8);
    }
    void Double(double d) {
        uint64_t u;
        std::memcpy(&u, &d, 8);
        // The lowest byte goes first, whatever the byte order of the host.
        for (int i = 0; i < 8; ++i)
            Put((u >> (8 * i)) & 0xFF, 8);
    }
};

TEST(BitReader, ModularNumbersAndHandlesDecodeAsTheFormatDefines) {
    {
        const uint8_t b[] = {0x82, 0x24, 0x85, 0x4B};
        BitReader r(b, sizeof b);
        // 0x82 gives 2 and its top bit says that more follows; 0x24 gives 36 << 7, so 4608 + 2.
        EXPECT_EQ(r.MC(), 4610);
        // In the last byte 0x40 is the sign: 0x4B holds 11 and the sign, so -(11 * 128 + 5).
        EXPECT_EQ(r.MC(), -1413);
        EXPECT_FALSE(r.Failed());
    }
    {
        const uint8_t b[] = {0x31, 0xF4, 0x8D, 0x00};
        BitReader r(b, sizeof b);
        // Little-endian words with 15 value bits each: 0x7431 + (0x8D << 15) = 29745 + 4620288.
        EXPECT_EQ(r.MS(), 4650033u);
    }
    {
        const uint8_t b[] = {0x52, 0x05, 0xE7, 0x60, 0xC1, 0x03};
        BitReader r(b, sizeof b);
        // 0x52 is code 5 with two value bytes, highest first.
        const dwg::HandleRef h = r.H();
        EXPECT_EQ(h.code, 5);
        EXPECT_EQ(h.value, 0x5E7u);
        EXPECT_EQ(r.H(0x40), 0x41u); // code 6: own handle + 1
        EXPECT_EQ(r.H(0x40), 0x3Du); // code C: own handle - offset
    }
}

TEST(BitReader, BitPairPrefixesSelectEachForm) {
    BitWriter v;
    v.Put(0, 2), v.Bytes({0xFE, 0xFF});
    v.Put(1, 2), v.Put(200, 8);
    v.Put(2, 2);
    v.Put(3, 2);
    v.Put(0, 2), v.Bytes({0x78, 0x56, 0x34, 0x12});
    v.Put(0, 2), v.Double(2.5);   // BD raw
    v.Put(1, 2);                  // BD 1.0
    v.Put(2, 2);                  // BD 0.0
    v.Put(0, 2);                  // DD keeps the default
    v.Put(3, 2), v.Double(-7.25); // DD full
    BitReader r(v.bytes.data(), v.bytes.size());
    // Prefix 0 takes a signed 16-bit value, prefix 1 an unsigned byte, so 200 stays positive;
    // prefixes 2 and 3 mean 0 and 256 without data.
    EXPECT_EQ(r.BS(), -2);
    EXPECT_EQ(r.BS(), 200);
    EXPECT_EQ(r.BS(), 0);
    EXPECT_EQ(r.BS(), 256);
    EXPECT_EQ(r.BL(), 0x12345678);
    EXPECT_EQ(r.BD(), 2.5);
    EXPECT_EQ(r.BD(), 1.0);
    EXPECT_EQ(r.BD(), 0.0);
    EXPECT_EQ(r.DD(3.5), 3.5);
    EXPECT_EQ(r.DD(3.5), -7.25);
    EXPECT_FALSE(r.Failed());
}

TEST(BitReader, DefaultDoublePatchesOnlyTheStoredBytes) {
    const double def = 1234.5678;
    uint64_t u;
    std::memcpy(&u, &def, 8);
    BitWriter w;
    w.Put(1, 2); // four low bytes replaced
    w.Bytes({0x11, 0x22, 0x33, 0x44});
    w.Put(2, 2); // bytes 4 and 5, then the four low bytes
    w.Bytes({0x55, 0x66, 0x11, 0x22, 0x33, 0x44});
    BitReader r(w.bytes.data(), w.bytes.size());
    auto asBits = [](double d) {
        uint64_t b;
        std::memcpy(&b, &d, 8);
        return b;
    };
    EXPECT_EQ(asBits(r.DD(def)), (u & 0xFFFFFFFF00000000ull) | 0x44332211ull);
    // The first two stored bytes land in bits 32 to 47, 0x55 being the lower, and the default
    // keeps its top two bytes.
    EXPECT_EQ(asBits(r.DD(def)), (u & 0xFFFF000000000000ull) | 0x665544332211ull);
}

TEST(BitReader, ReadingPastTheEndFailsWithZerosAndNeverOverruns) {
    const uint8_t b[] = {0xFF, 0xFF};
    // The limit counts bits: 12 of the 16 present may be read.
    BitReader r(b, sizeof b, 0, 12);
    EXPECT_EQ(r.Bits(8), 0xFFu);
    EXPECT_EQ(r.RL(), 0u); // only 4 bits left
    EXPECT_TRUE(r.Failed());
    EXPECT_EQ(r.RD(), 0.0);
    EXPECT_EQ(r.T(), "");

    // A text whose length claims more bytes than exist.
    BitWriter w;
    // The length reads as 0x7FFF, while two bytes follow.
    w.Put(0, 2), w.Bytes({0xFF, 0x7F});
    w.Bytes({'a', 'b'});
    BitReader t(w.bytes.data(), w.bytes.size());
    EXPECT_EQ(t.T(), "");
    EXPECT_TRUE(t.Failed());

    // Counts larger than the remaining bits can hold are refused.
    BitReader c(b, sizeof b);
    // 1000 items of 8 bits need 8000 bits and 16 are there; two items below fit exactly.
    EXPECT_EQ(c.Count(1000, 8), 0u);
    EXPECT_TRUE(c.Failed());
    BitReader c2(b, sizeof b);
    EXPECT_EQ(c2.Count(2, 8), 2u);
    EXPECT_FALSE(c2.Failed());

    // A handle with more than 8 value bytes, and an endless modular number.
    const uint8_t bad[] = {0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The low half of 0x0F asks for 15 value bytes.
    BitReader h(bad, sizeof bad);
    h.H();
    EXPECT_TRUE(h.Failed());
    const uint8_t endless[] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    BitReader m(endless, sizeof endless);
    EXPECT_EQ(m.MC(), 0);
    EXPECT_TRUE(m.Failed());
}

TEST(BitReader, TextDropsOneTrailingNul) {
    BitWriter w;
    w.Put(1, 2), w.Put(3, 8);
    w.Bytes({'a', 'b', 0});
    w.Put(1, 2), w.Put(2, 8);
    w.Bytes({'c', 'd'});
    BitReader r(w.bytes.data(), w.bytes.size());
    // The stored length 3 includes the NUL, which the cursor must pass for the second text to
    // decode.
    EXPECT_EQ(r.T(), "ab");
    EXPECT_EQ(r.T(), "cd");
    EXPECT_FALSE(r.Failed());
}

TEST(Crc16, MatchesTheTableTheFormatUses) {
    const uint8_t one[] = {0x01};
    // From a zero start, one byte yields its own table entry.
    EXPECT_EQ(dwg::Crc16(0, one, 1), 0xC0C1);
    const uint8_t ff[] = {0xFF};
    EXPECT_EQ(dwg::Crc16(0, ff, 1), 0x4040);
    // Feeding in pieces of any length gives the same as feeding byte by byte.
    uint8_t data[37];
    for (size_t i = 0; i < sizeof data; ++i)
        data[i] = static_cast<uint8_t>(i * 37 + 11);
    uint16_t byByte = 0xC0C1;
    for (uint8_t b : data)
        byByte = dwg::Crc16(byByte, &b, 1);
    // The bound is inclusive, so an empty first piece and an empty last piece are covered too.
    for (size_t split = 0; split <= sizeof data; ++split)
        EXPECT_EQ(dwg::Crc16(dwg::Crc16(0xC0C1, data, split), data + split, sizeof data - split),
                  byByte)
            << split;
}

} // namespace
