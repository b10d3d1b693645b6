/*
 * Feeds bitmaps from DibBuilder to win::DibView and compares the pixels with expected 0xRRGGBB
 * values, top row first. The depth cases are decoded in both row orders, and the refusal cases are
 * made by cutting or patching one valid bitmap. The last test edits the colour table inside the
 * bytes and decodes them again to see the change.
 */
#include "tests/win_gfx/DibBuilder.h"

#include "platform/win/Dib.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A failed Parse gives an empty vector and leaves w and h alone. A parsed picture cannot be empty,
// since zero sizes are refused, so the two results stay distinct.
std::vector<uint32_t> Decode(const std::vector<BYTE>& bytes, int* w = nullptr, int* h = nullptr) {
    win::DibView v;
    if (!v.Parse(bytes.data(), bytes.size()))
        return {};
    if (w)
        *w = v.Width();
    if (h)
        *h = v.Height();
    std::vector<uint32_t> out(size_t(v.Width()) * size_t(v.Height()));
    for (int y = 0; y < v.Height(); ++y)
        v.ReadRow(y, 0, v.Width(), out.data() + size_t(y) * size_t(v.Width()));
    return out;
}

struct DepthCase {
    std::string name;
    DibBuilder dib;
    std::vector<uint32_t> expected; // top row first
};

std::vector<DepthCase> DepthCases() {
    std::vector<DepthCase> cases;
    {
        DibBuilder b; // 1 bit, 9 pixels wide so a row spills into a second byte
        // The ninth pixel of each row lands in the top bit of the second byte, and the row is
        // padded to 4 bytes.
        b.bits = 1, b.width = 9, b.height = 2;
        b.palette = {Quad(0x102030), Quad(0xF0E0D0)};
        b.pixels = {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 0};
        std::vector<uint32_t> e;
        for (uint32_t p : b.pixels)
            e.push_back(p ? 0xF0E0D0 : 0x102030);
        cases.push_back({"1 bit", b, e});
    }
    {
        DibBuilder b;
        // Only 3 of the 16 possible colours are stored, so the pixels start right after the third
        // entry.
        b.bits = 4, b.width = 3, b.height = 2, b.clrUsed = 3;
        b.palette = {Quad(0x000000), Quad(0xFF0000), Quad(0x00FF00)};
        // Index 9 lies past the 3 colours used and reads black.
        b.pixels = {1, 2, 0, 2, 9, 1};
        cases.push_back({"4 bits, short table", b, {0xFF0000, 0x00FF00, 0, 0x00FF00, 0, 0xFF0000}});
    }
    {
        DibBuilder b; // biClrUsed 0 means all 256 entries
        b.bits = 8, b.width = 2, b.height = 2;
        for (int i = 0; i < 256; ++i)
            b.palette.push_back(Quad(uint32_t(i) * 0x010101));
        b.pixels = {0, 255, 7, 128};
        cases.push_back({"8 bits", b, {0, 0xFFFFFF, 0x070707, 0x808080}});
    }
    {
        DibBuilder b; // 5-5-5
        b.bits = 16, b.width = 2, b.height = 1;
        // 0x7C00 is full red in five bits, and 0x001F with 0x03E0 is full blue and green. Full
        // five-bit values must widen to 0xFF and not stop at 0xF8.
        b.pixels = {0x7C00, 0x001F | 0x03E0};
        cases.push_back({"16 bits 5-5-5", b, {0xFF0000, 0x00FFFF}});
    }
    {
        DibBuilder b; // 5-6-5 through masks
        b.bits = 16, b.width = 1, b.height = 1, b.compression = BI_BITFIELDS;
        // Green has six bits here, so the same pixel read as 5-5-5 would give another colour.
        b.masks = {0xF800, 0x07E0, 0x001F};
        b.pixels = {0x07E0};
        cases.push_back({"16 bits bitfields", b, {0x00FF00}});
    }
    {
        DibBuilder b;
        b.bits = 24, b.width = 3, b.height = 2; // 9-byte rows padded to 12
        b.pixels = {0x112233, 0x445566, 0x778899, 0xAABBCC, 0xDDEEFF, 0x000001};
        cases.push_back({"24 bits", b, b.pixels});
    }
    {
        DibBuilder b;
        b.bits = 32, b.width = 2, b.height = 1;
        b.pixels = {0xFF123456, 0x00ABCDEF}; // the top byte means nothing
        cases.push_back({"32 bits", b, {0x123456, 0xABCDEF}});
    }
    return cases;
}

TEST(Dib, DecodesEveryDepthBottomUpAndTopDown) {
    for (const auto& c : DepthCases()) {
        SCOPED_TRACE(c.name);
        int w = 0, h = 0;
        // Both row orders must give the same picture; the negative height of a top-down bitmap
        // must not show in the result.
        EXPECT_EQ(Decode(c.dib.Build(), &w, &h), c.expected);
        EXPECT_EQ(w, c.dib.width);
        EXPECT_EQ(h, c.dib.height);
        EXPECT_EQ(Decode(c.dib.Build(true)), c.expected);
    }
}

TEST(Dib, ReadsPartOfARow) {
    DibBuilder b;
    b.bits = 4, b.width = 5, b.height = 1, b.clrUsed = 16;
    for (int i = 0; i < 16; ++i)
        b.palette.push_back(Quad(uint32_t(i)));
    b.pixels = {1, 2, 3, 4, 5};
    auto bytes = b.Build();
    win::DibView v;
    ASSERT_TRUE(v.Parse(bytes.data(), bytes.size()));
    uint32_t out[3];
    // Starts at pixel 1, which is the low half of the first byte 0x12, so the read does not begin
    // on a byte boundary.
    v.ReadRow(0, 1, 3, out);
    EXPECT_EQ(out[0], 2u);
    EXPECT_EQ(out[1], 3u);
    EXPECT_EQ(out[2], 4u);
}

TEST(Dib, RefusesWhatIsNoPicture) {
    DibBuilder ok;
    // This bitmap has 60 bytes: 40 of header, 8 for two colours and three rows of 4.
    ok.bits = 8, ok.width = 4, ok.height = 3, ok.clrUsed = 2;
    ok.palette = {Quad(0), Quad(0xFFFFFF)};
    const auto good = ok.Build();
    ASSERT_FALSE(Decode(good).empty());

    // Each case changes a fresh copy, so a refusal can be traced to a single field.
    auto with = [&](auto change) {
        auto b = good;
        change(b);
        return b;
    };
    // The offsets used below are those of BITMAPINFOHEADER: 0 size, 4 width, 8 height, 14 bit
    // count, 16 compression and 32 colours used.
    auto field32 = [](std::vector<BYTE>& b, size_t off, uint32_t v) {
        std::memcpy(&b[off], &v, 4);
    };
    auto field16 = [](std::vector<BYTE>& b, size_t off, uint16_t v) {
        std::memcpy(&b[off], &v, 2);
    };
    // The cuts each stop one byte short of a complete header, palette or last row. The large
    // numbers aim at overflow: 0x40000000 colours of 4 bytes come to 0 in 32 bits, and the height
    // 0x80000000 has no positive counterpart in an int.
    struct Bad {
        std::string name;
        std::vector<BYTE> bytes;
    } bad[] = {
        {"empty", {}},
        {"header cut", std::vector<BYTE>(good.begin(), good.begin() + 39)},
        {"palette cut", std::vector<BYTE>(good.begin(), good.begin() + 40 + 7)},
        {"last row cut", std::vector<BYTE>(good.begin(), good.end() - 1)},
        {"RLE8", with([&](auto& b) { field32(b, 16, BI_RLE8); })},
        {"RLE4", with([&](auto& b) { field32(b, 16, BI_RLE4); })},
        {"bitfields on 8 bits", with([&](auto& b) { field32(b, 16, BI_BITFIELDS); })},
        {"JPEG", with([&](auto& b) { field32(b, 16, 4); })},
        {"2 bits", with([&](auto& b) { field16(b, 14, 2); })},
        {"0 bits", with([&](auto& b) { field16(b, 14, 0); })},
        {"zero width", with([&](auto& b) { field32(b, 4, 0); })},
        {"negative width", with([&](auto& b) { field32(b, 4, uint32_t(-4)); })},
        {"zero height", with([&](auto& b) { field32(b, 8, 0); })},
        {"most negative height", with([&](auto& b) { field32(b, 8, 0x80000000u); })},
        {"header size too small", with([&](auto& b) { field32(b, 0, 12); })},
        {"header size past the end", with([&](auto& b) { field32(b, 0, 4000); })},
        {"colours past the end", with([&](auto& b) { field32(b, 32, 0x40000000u); })},
        {"huge height", with([&](auto& b) { field32(b, 8, 0x7FFFFFFFu); })},
        {"huge width", with([&](auto& b) { field32(b, 4, 0x7FFFFFFFu); })},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        win::DibView v;
        EXPECT_FALSE(v.Parse(c.bytes.data(), c.bytes.size()));
        // After a refused Parse the view must also report itself as not valid.
        EXPECT_FALSE(v.IsValid());
    }
}

TEST(Dib, ColorTableIsChangedInPlace) {
    DibBuilder b;
    b.bits = 8, b.width = 1, b.height = 1, b.clrUsed = 8;
    b.palette.assign(8, Quad(0x123456));
    b.pixels = {7};
    auto bytes = b.Build();
    size_t n = 0;
    // The pointer leads into the given bytes and not to a copy, so the write to entry 7 below
    // changes what the one pixel decodes to.
    RGBQUAD* table = win::DibColorTable(bytes.data(), bytes.size(), &n);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(n, 8u);
    table[7] = Quad(0xFFFFFF);
    EXPECT_EQ(Decode(bytes), std::vector<uint32_t>{0xFFFFFF});
    // A table that does not fit is not handed out.
    EXPECT_EQ(win::DibColorTable(bytes.data(), 40 + 4 * 7, &n), nullptr);
    // Eight entries need 40 + 32 = 72 bytes and only 68 were offered. The count drops from 8 to 0,
    // so a loop over n does nothing.
    EXPECT_EQ(n, 0u);
}

} // namespace
