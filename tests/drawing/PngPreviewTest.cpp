// The PNG previews of later releases: decoded into the bitmap the thumbnails draw, and
// refused whole when damaged, without reading or allocating past their bytes.
#include "src/drawing/BlockFile.h"
#include "src/drawing/PngPreview.h"
#include "tests/drawing/Fixtures.h"
#include "tests/drawing/PngFixtures.h"

#include "platform/win/Dib.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

using namespace fixtures;

// The largest single allocation made through operator new while tracking is on: a claimed
// size must never turn into a buffer before the bytes have shown they can fill it.
namespace {
std::atomic<bool> g_bTrack{false};
std::atomic<std::size_t> g_nPeak{0};
} // namespace

void* operator new(std::size_t n) {
    if (g_bTrack.load(std::memory_order_relaxed)) {
        std::size_t peak = g_nPeak.load();
        while (n > peak && !g_nPeak.compare_exchange_weak(peak, n)) {
        }
    }
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
// The replaced operators pair malloc with free, which the compiler cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// Every pixel of a decoded preview as xRGB, top row first.
std::vector<uint32_t> Pixels(const Bytes& dib, int& w, int& h) {
    win::DibView view;
    if (!view.Parse(dib.data(), dib.size()))
        return {};
    w = view.Width();
    h = view.Height();
    std::vector<uint32_t> out(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        view.ReadRow(y, 0, w, out.data() + std::size_t(y) * w);
    return out;
}

uint32_t LE32(const Bytes& b, std::size_t at) {
    return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16) | uint32_t(b[at + 3]) << 24;
}

int Bits(const Bytes& dib) {
    return dib[14] | dib[15] << 8;
}

// A small preview-like picture: background, a white diagonal and a red dot.
unsigned PreviewIndex(int x, int y) {
    if (x == 3 && y == 1)
        return 190;
    return x == y ? 245 : 0;
}

} // namespace

TEST(PngPreview, PalettePicturesOfEveryDepthKeepTheirPaletteAsTheColourTable) {
    const std::vector<uint32_t> small = {0x212830, 0xFFFFFF, 0x00FF00, 0x0000FF, 0x808080,
                                         0x101010, 0x202020, 0x303030, 0x404040, 0x505050,
                                         0x606060, 0x707070, 0x909090, 0xA0A0A0, 0xB0B0B0,
                                         0xC0C0C0};
    for (int depth : {1, 2, 4, 8}) {
        SCOPED_TRACE(depth);
        const int colours = depth == 8 ? 256 : 1 << depth;
        std::vector<uint32_t> palette =
            depth == 8 ? PreviewPalette()
                       : std::vector<uint32_t>(small.begin(), small.begin() + colours);
        // Odd sizes: rows that are not whole bytes at small depths, DIB rows padded to four.
        const int w = 13, h = 7;
        auto index = [&](int x, int y) {
            return depth == 8 ? PreviewIndex(x, y) : unsigned(x + 3 * y) % unsigned(colours);
        };
        const PngBytes png = PalettePng(w, h, depth, palette, index);
        const auto dib = DibFromPng(png.data(), png.size());
        ASSERT_TRUE(dib);
        EXPECT_TRUE(PreviewBitmapFits(dib->data(), dib->size()));
        EXPECT_EQ(Bits(*dib), 8);
        EXPECT_EQ(LE32(*dib, 32), uint32_t(colours)); // biClrUsed: the palette's size
        for (int i = 0; i < colours; ++i) {
            const uint8_t* q = dib->data() + 40 + 4 * i;
            EXPECT_EQ(uint32_t(q[2] << 16 | q[1] << 8 | q[0]), palette[std::size_t(i)]) << i;
        }
        // Bottom-up rows of indexes: the top row of the PNG is the last row stored.
        const std::size_t stride = (w + 3) / 4 * 4;
        const uint8_t* rows = dib->data() + 40 + 4 * colours;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(rows[std::size_t(h - 1 - y) * stride + std::size_t(x)], index(x, y))
                    << x << "," << y;
    }
}

TEST(PngPreview, TrueColourPicturesBecomeIndexedWithTheirCommonestColourFirst) {
    const int w = 9, h = 5;
    // Mostly background, some white and one half-transparent red pixel over white.
    auto pixel = [](int x, int y) -> uint32_t {
        if (x == 2 && y == 2)
            return 0xFF000080;
        if (x == 0 && y == 4)
            return 0x00000000; // fully transparent: white
        return x == y ? 0xFFFFFFFF : 0x212830FF;
    };
    const PngBytes png = TrueColourPng(w, h, true, pixel);
    const auto dib = DibFromPng(png.data(), png.size());
    ASSERT_TRUE(dib);
    EXPECT_EQ(Bits(*dib), 8);
    EXPECT_EQ(LE32(*dib, 32), 3u); // background, white, red over white
    // Entry 0 is the background, which the thumbnails give the host's colour.
    EXPECT_EQ(uint32_t(dib->at(42) << 16 | dib->at(41) << 8 | dib->at(40)), 0x212830u);
    int dw = 0, dh = 0;
    const std::vector<uint32_t> px = Pixels(*dib, dw, dh);
    ASSERT_EQ(dw, w);
    ASSERT_EQ(dh, h);
    EXPECT_EQ(px[0], 0xFFFFFFu);
    EXPECT_EQ(px[1], 0x212830u);
    EXPECT_EQ(px[2 * w + 2], 0xFF7F7Fu); // red half over white
    EXPECT_EQ(px[4 * w + 0], 0xFFFFFFu);

    // More than 256 colours: 24 bits, every pixel kept.
    auto ramp = [](int x, int y) { return uint32_t(x * 0x010203 + y * 0x030100); };
    const PngBytes many = TrueColourPng(40, 20, false, ramp);
    const auto deep = DibFromPng(many.data(), many.size());
    ASSERT_TRUE(deep);
    EXPECT_EQ(Bits(*deep), 24);
    const std::vector<uint32_t> all = Pixels(*deep, dw, dh);
    ASSERT_EQ(all.size(), 800u);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(all[std::size_t(y) * 40 + std::size_t(x)], ramp(x, y) & 0xFFFFFF);
}

TEST(PngPreview, DamagedOrForeignBytesAreNoPicture) {
    const PngParts good = PalettePngParts(16, 8, 8, PreviewPalette(), PreviewIndex);
    const PngBytes whole = JoinPng(good);
    ASSERT_TRUE(DibFromPng(whole.data(), whole.size()));

    // Every cut of the file, down to the signature: nothing is read past the bytes given
    // (run under the sanitizers, an overread shows), and none of them is a picture.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        const PngBytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(n));
        ASSERT_FALSE(DibFromPng(cut.data(), cut.size())) << "cut at " << n;
    }

    auto withIdat = [&](PngBytes idat) {
        PngParts p = good;
        p.idat = std::move(idat);
        return JoinPng(p);
    };
    PngBytes badAdler = good.idat;
    badAdler.back() ^= 0x01;
    // Rows for half the height only, in a stream that ends properly.
    const PngBytes shortRows = Deflate(PackedRows(16, 4, 8, PreviewIndex));
    PngParts noPalette = good, badText = good, badEnd = good, noEnd = good;
    noPalette.before.clear();
    badText.before.push_back(PngChunk("tEXt", {'T', 'i', 't', 'l', 'e', 0, 'x'}, 1));
    badEnd.after = PngChunk("IEND", {}, 1);
    noEnd.after.clear();
    PngBytes badIhdrCrc = whole;
    badIhdrCrc[8 + 8 + 13] ^= 0x40; // first CRC byte of IHDR
    PngBytes badIdatCrc = whole;
    badIdatCrc[whole.size() - 12 - 1] ^= 0x01; // last CRC byte of IDAT
    const Bytes dib = MakeDib8(16, 8, 3);

    const struct {
        const char* what;
        PngBytes bytes;
    } cases[] = {
        {"empty", {}},
        {"a bitmap, not a PNG", PngBytes(dib.begin(), dib.end())},
        {"signature only", PngBytes(whole.begin(), whole.begin() + 8)},
        {"wrong signature", [&] {
             PngBytes b = whole;
             b[1] = 'Q';
             return b;
         }()},
        {"wrong CRC of IHDR", badIhdrCrc},
        {"wrong CRC of IDAT", badIdatCrc},
        {"wrong CRC of an ancillary chunk", JoinPng(badText)},
        {"wrong CRC of IEND", JoinPng(badEnd)},
        {"no IEND", JoinPng(noEnd)},
        {"wrong Adler-32 of the rows", withIdat(badAdler)},
        {"fewer rows than the height", withIdat(shortRows)},
        {"palette picture without a palette", JoinPng(noPalette)},
        {"rows that are not deflate data", withIdat({1, 2, 3, 4, 5, 6, 7, 8})},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(DibFromPng(c.bytes.data(), c.bytes.size())) << c.what;
}

TEST(PngPreview, AClaimedSizeTheBytesCannotHoldAllocatesNothingForIt) {
    const struct {
        const char* what;
        uint32_t w, h;
    } cases[] = {
        {"the largest sides a bitmap may have", 0x7FFF, 0x7FFF},
        {"wider than a bitmap may be", 0x8000, 1},
        {"higher than a bitmap may be", 1, 0x8000},
        {"sides of 2^31", 0x80000000u, 0x80000000u},
        {"zero width", 0, 8},
    };
    for (const auto& c : cases) {
        PngParts p = PalettePngParts(16, 8, 8, PreviewPalette(), PreviewIndex);
        p.ihdr = PngHeader(c.w, c.h, 8, 3);
        const PngBytes png = JoinPng(p);
        g_nPeak = 0;
        g_bTrack = true;
        const bool decoded = DibFromPng(png.data(), png.size()).has_value();
        g_bTrack = false;
        EXPECT_FALSE(decoded) << c.what;
        EXPECT_LT(g_nPeak.load(), 64u * 1024) << c.what;
    }
}

TEST(PngPreview, LaterReleasesTakeTheirPictureFromTheImageSection) {
    const PngBytes png = PalettePng(16, 8, 8, PreviewPalette(), PreviewIndex);
    const Bytes pngEntry(png.begin(), png.end());
    const auto decoded = DibFromPng(png.data(), png.size());
    ASSERT_TRUE(decoded);
    const Bytes dib = MakeDib8(10, 6, 5);
    Bytes damaged = pngEntry;
    damaged[damaged.size() / 2] ^= 0xFF;

    const struct {
        const char* what;
        std::string version;
        std::vector<Entry> entries;
        int nType;
        std::optional<Bytes> picture;
        int nPreviewCode;
        bool bFileError;
    } cases[] = {
        {"R2013 with a PNG", "AC1027", {{1, DescEntry("Gate")}, {6, pngEntry}}, 20, *decoded,
         6, false},
        {"R2018 with a PNG", "AC1032", {{6, pngEntry}}, 21, *decoded, 6, false},
        {"R2004 with a bitmap", "AC1018", {{1, DescEntry("Gate")}, {2, dib}}, 17, dib, 2, false},
        {"the bitmap wins over a PNG", "AC1024", {{6, pngEntry}, {2, dib}, {3, {1, 2}}}, 19, dib,
         2, false},
        {"a damaged PNG", "AC1027", {{1, DescEntry("Gate")}, {6, damaged}}, 20, std::nullopt, 6,
         false},
        {"a bitmap in the PNG entry", "AC1027", {{6, dib}}, 20, std::nullopt, 6, false},
        {"a PNG entry past the end", "AC1032", {{6, pngEntry, -1, 1 << 30}}, 21, std::nullopt, 6,
         true},
        {"no picture entry", "AC1015", {{1, DescEntry("Gate")}}, 16, std::nullopt, 0, false},
        // The entry's code decides, not the release.
        {"R14 with a PNG", "AC1014", {{6, pngEntry}}, 15, *decoded, 6, false},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = MakeDrawing(c.version, c.entries);
        const DrawingFileInfo mem = ParseDrawingBytes(file.data(), file.size());
        WriteFile(dir.file("d.dwg"), file);
        const DrawingFileInfo disk = ReadDrawingFile(dir.file("d.dwg"));
        for (const DrawingFileInfo* info : {&mem, &disk}) {
            EXPECT_EQ(info->nType, c.nType);
            EXPECT_EQ(info->bitmap, c.picture);
            EXPECT_EQ(info->nPreviewCode, c.nPreviewCode);
            EXPECT_EQ(info->bFileError, c.bFileError);
        }
        EXPECT_EQ(ReadDrawingPreview(dir.file("d.dwg"), c.nType), c.picture);
    }
}
