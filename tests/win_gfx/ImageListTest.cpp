#include "platform/win/ImageList.h"
#include "platform/win/Archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using win::Bitmap;

// A picture whose pixel (x, y) has one of the 16 colours, depending on seed, x and y.
Bitmap Pattern(int w, int h, int seed) {
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.Row(y)[x] = win::kVga16[(seed + x * 3 + y * 5) % 16];
    return b;
}

Bitmap Uniform(int w, int h, uint32_t xrgb) {
    Bitmap b(w, h);
    std::fill(b.Pixels().begin(), b.Pixels().end(), xrgb);
    return b;
}

std::vector<uint32_t> PixelsOf(const CImageList& il, int i) {
    std::vector<uint32_t> out;
    EXPECT_TRUE(il.GetPixels(i, out));
    return out;
}

TEST(ImageList, AddReplaceAndCount) {
    CImageList il;
    EXPECT_EQ(il.Add(Pattern(66, 49, 0)), -1); // not created
    EXPECT_FALSE(il.Create(66, 49, ILC_COLOR4 | ILC_MASK, 100, 100));
    ASSERT_TRUE(il.Create(66, 49, ILC_COLOR4, 100, 100));
    EXPECT_EQ(il.GetImageCount(), 0);
    EXPECT_EQ(il.Add(Pattern(66, 49, 1)), 0);
    EXPECT_EQ(il.Add(Pattern(66, 49, 2)), 1);
    EXPECT_EQ(il.Add(Pattern(65, 49, 2)), -1); // narrower than a picture
    EXPECT_EQ(il.Add(Pattern(66, 48, 2)), -1);
    EXPECT_EQ(il.GetImageCount(), 2);

    uint64_t before = il.GetChangeCount();
    ASSERT_TRUE(il.Replace(1, Pattern(66, 49, 7)));
    EXPECT_NE(il.GetChangeCount(), before);
    EXPECT_EQ(PixelsOf(il, 1), Pattern(66, 49, 7).Pixels());
    EXPECT_EQ(PixelsOf(il, 0), Pattern(66, 49, 1).Pixels());
    EXPECT_FALSE(il.Replace(2, Pattern(66, 49, 7)));
    EXPECT_FALSE(il.Replace(-1, Pattern(66, 49, 7)));
    EXPECT_EQ(il.GetImageCount(), 2);

    // A bitmap three pictures wide adds three pictures.
    Bitmap strip(3 * 66, 49);
    win::RasterDC dc(strip);
    for (int k = 0; k < 3; ++k)
        dc.BitBlt(k * 66, 0, 66, 49, Pattern(66, 49, 10 + k), 0, 0);
    EXPECT_EQ(il.Add(strip), 2);
    EXPECT_EQ(il.GetImageCount(), 5);
    EXPECT_EQ(PixelsOf(il, 4), Pattern(66, 49, 12).Pixels());

    ASSERT_TRUE(il.Remove(0));
    EXPECT_EQ(PixelsOf(il, 0), Pattern(66, 49, 7).Pixels());
    EXPECT_EQ(il.GetImageCount(), 4);
    ASSERT_TRUE(il.DeleteImageList());
    EXPECT_FALSE(il.IsCreated());
    EXPECT_EQ(il.GetImageCount(), 0);
}

TEST(ImageList, KeepsPicturesAtSixteenColours) {
    CImageList il;
    ASSERT_TRUE(il.Create(2, 1, ILC_COLOR4, 1, 1));
    Bitmap b(2, 1);
    b.Row(0)[0] = 0xF01010; // nearly red
    b.Row(0)[1] = 0xB0B0B0; // nearly light grey
    ASSERT_EQ(il.Add(b), 0);
    EXPECT_EQ(PixelsOf(il, 0), (std::vector<uint32_t>{0xFF0000, 0xC0C0C0}));
    EXPECT_EQ(il.GetPixelIndex(0, 0, 0), 9);
    EXPECT_EQ(il.GetPixelIndex(0, 1, 0), 7);
    EXPECT_EQ(il.GetPixelIndex(0, 2, 0), -1);
    unsigned char rgb[6];
    ASSERT_TRUE(il.GetRgb(0, rgb));
    EXPECT_EQ(std::vector<unsigned char>(rgb, rgb + 6),
              (std::vector<unsigned char>{0xFF, 0, 0, 0xC0, 0xC0, 0xC0}));
    EXPECT_FALSE(il.GetRgb(1, rgb));
}

TEST(ImageList, DrawsIntoARasterClipped) {
    CImageList il;
    ASSERT_TRUE(il.Create(2, 2, ILC_COLOR4, 1, 1));
    ASSERT_EQ(il.Add(Uniform(2, 2, 0xFFFFFF)), 0);
    Bitmap target(3, 3);
    win::RasterDC dc(target);
    ASSERT_TRUE(il.Draw(dc, 0, 2, -1));
    EXPECT_EQ(target.Pixels(), (std::vector<uint32_t>{0, 0, 0xFFFFFF, 0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(il.Draw(dc, 1, 0, 0));
}

std::vector<BYTE> Store(const CImageList& a, const CImageList& b) {
    CMemArchiveStream mem;
    CArchive ar(&mem, CArchive::store);
    EXPECT_TRUE(a.Write(&ar));
    EXPECT_TRUE(b.Write(&ar));
    ar << int(12345);
    ar.Close();
    return mem.Data();
}

TEST(ImageList, StreamRoundTripKeepsPicturesAtTheirIndexes) {
    // An even width (two pixels a byte) and an odd one, and counts that fill the last row of
    // four pictures partly and not at all.
    for (int w : {66, 5}) {
        SCOPED_TRACE(w);
        CImageList a, b;
        ASSERT_TRUE(a.Create(w, 7, ILC_COLOR4, 100, 100));
        ASSERT_TRUE(b.Create(w, 3, ILC_COLOR4, 1, 1));
        for (int i = 0; i < 6; ++i)
            a.Add(Pattern(w, 7, i));
        std::vector<BYTE> bytes = Store(a, b);

        CMemArchiveStream mem(bytes.data(), bytes.size());
        CArchive ar(&mem, CArchive::load);
        CImageList ra, rb;
        ASSERT_TRUE(rb.Create(1, 1, ILC_COLOR4, 0, 0)); // replaced by what is read
        ASSERT_TRUE(ra.Read(&ar));
        ASSERT_TRUE(rb.Read(&ar));
        int tail = 0;
        ar >> tail;
        EXPECT_EQ(tail, 12345); // each stream ended where it should
        ASSERT_EQ(ra.GetImageCount(), 6);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(PixelsOf(ra, i), Pattern(w, 7, i).Pixels()) << i;
        int cx = 0, cy = 0;
        ASSERT_TRUE(rb.GetImageSize(cx, cy));
        EXPECT_EQ(cx, w);
        EXPECT_EQ(cy, 3);
        EXPECT_EQ(rb.GetImageCount(), 0);
        // The list read goes on growing as the written one would.
        EXPECT_EQ(ra.Add(Pattern(w, 7, 9)), 6);
    }
}

TEST(ImageList, StreamIsAListHeaderAndAFourBitBitmapFile) {
    CImageList il;
    ASSERT_TRUE(il.Create(3, 2, ILC_COLOR4, 10, 5));
    Bitmap b(3, 2);
    b.Row(0)[0] = 0xFFFFFF; // top-left white, the rest black
    il.Add(b);
    CMemArchiveStream mem;
    CArchive ar(&mem, CArchive::store);
    ASSERT_TRUE(il.Write(&ar));
    ar.Close();
    const std::vector<BYTE>& d = mem.Data();
    // 12 pixels a row of pictures: 6 bytes, padded to 8; two rows.
    ASSERT_EQ(d.size(), 28u + 14 + 40 + 64 + 16);
    EXPECT_EQ(std::vector<BYTE>(d.begin(), d.begin() + 14),
              std::vector<BYTE>({'I', 'L', 0x01, 0x01, 1, 0, 10, 0, 5, 0, 3, 0, 2, 0}));
    EXPECT_EQ(d[28], 'B');
    EXPECT_EQ(d[29], 'M');
    BITMAPINFOHEADER h;
    std::memcpy(&h, &d[28 + 14], sizeof h);
    EXPECT_EQ(h.biWidth, 12);
    EXPECT_EQ(h.biHeight, 2);
    EXPECT_EQ(h.biBitCount, 4);
    EXPECT_EQ(h.biClrUsed, 16u);
    // Bottom-up: the last row stored first, so the white pixel opens the second row.
    EXPECT_EQ(d[28 + 14 + 40 + 64 + 8], 0xF0);
    EXPECT_EQ(d[28 + 14 + 40 + 64], 0x00);
}

TEST(ImageList, DamagedStreamFailsCleanly) {
    CImageList a, b;
    ASSERT_TRUE(a.Create(6, 4, ILC_COLOR4, 4, 4));
    for (int i = 0; i < 5; ++i)
        a.Add(Pattern(6, 4, i));
    ASSERT_TRUE(b.Create(2, 2, ILC_COLOR4, 1, 1));
    const std::vector<BYTE> good = Store(a, b);

    // Every shortened stream: an archive exception or a refusal, the target list unchanged.
    for (size_t n = 0; n < good.size() - 4; ++n) {
        CMemArchiveStream mem(good.data(), n);
        CArchive ar(&mem, CArchive::load);
        CImageList r;
        ASSERT_TRUE(r.Create(3, 3, ILC_COLOR4, 1, 1));
        r.Add(Pattern(3, 3, 0));
        bool ok = true;
        try {
            ok = r.Read(&ar) && r.Read(&ar);
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
            ok = false;
        }
        EXPECT_FALSE(ok) << n;
    }

    auto readPatched = [&](size_t offset, BYTE value) {
        std::vector<BYTE> bytes = good;
        bytes[offset] = value;
        CMemArchiveStream mem(bytes.data(), bytes.size());
        CArchive ar(&mem, CArchive::load);
        CImageList r;
        r.Create(3, 3, ILC_COLOR4, 1, 1);
        r.Add(Pattern(3, 3, 0));
        bool ok = r.Read(&ar);
        if (!ok) {
            int cx = 0, cy = 0;
            r.GetImageSize(cx, cy);
            EXPECT_EQ(cx, 3);
            EXPECT_EQ(r.GetImageCount(), 1);
        }
        return ok;
    };
    EXPECT_FALSE(readPatched(0, 'X'));          // magic
    EXPECT_FALSE(readPatched(10, 0));           // picture width 0
    EXPECT_FALSE(readPatched(18, 0x11));        // a mask
    EXPECT_FALSE(readPatched(28, 'C'));         // bitmap file signature
    EXPECT_FALSE(readPatched(28 + 14 + 14, 8)); // another depth
    EXPECT_FALSE(readPatched(28 + 14 + 4, 7));  // width not four pictures
    EXPECT_FALSE(readPatched(4, 9));            // more pictures than the rows hold
}

TEST(ImageList, HugeCountsInAShortStreamAllocateNothing) {
    // A header claiming 65535 pictures of 4096 x 4096, with no rows behind it.
    CImageList big;
    ASSERT_TRUE(big.Create(4096, 1, ILC_COLOR4, 0, 1));
    CMemArchiveStream mem;
    {
        CArchive ar(&mem, CArchive::store);
        ASSERT_TRUE(big.Write(&ar));
        ar.Close();
    }
    std::vector<BYTE> bytes(mem.Data().begin(), mem.Data().begin() + 28 + 14 + 40 + 64);
    bytes[4] = 0xFF;
    bytes[5] = 0xFF;
    bytes[12] = 0x00; // 4096 rows a picture
    bytes[13] = 0x10;
    uint32_t height = 4096 * 16384;
    std::memcpy(&bytes[28 + 14 + 8], &height, 4);
    CMemArchiveStream in(bytes.data(), bytes.size());
    CArchive ar(&in, CArchive::load);
    CImageList r;
    EXPECT_THROW(r.Read(&ar), CArchiveException);
    EXPECT_FALSE(r.IsCreated());
}

TEST(ImageList, WorkerAddsWhileUiThreadCopies) {
    CImageList il;
    ASSERT_TRUE(il.Create(16, 8, ILC_COLOR4, 2, 2));
    il.Add(Uniform(16, 8, 0xFFFFFF));
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 300; ++i) {
            il.Add(Uniform(16, 8, win::kVga16[i % 16]));
            il.Replace(0, Uniform(16, 8, win::kVga16[(i + 1) % 16]));
        }
        done = true;
    });
    std::vector<uint32_t> px;
    int torn = 0;
    while (!done) {
        int n = il.GetImageCount();
        for (int i : {0, n - 1}) {
            if (i >= 0 && il.GetPixels(i, px))
                torn += std::count(px.begin(), px.end(), px[0]) != long(px.size());
        }
    }
    worker.join();
    EXPECT_EQ(torn, 0); // every copy is one whole picture
    EXPECT_EQ(il.GetImageCount(), 301);
}

} // namespace

namespace {

// A 16-colour picture whose pixel (x, y) has index (seed + 7x + 3y) % 16, with junk in the
// high nibble of every byte (only the low one is the index).
win::Picture16 IndexPattern(int w, int h, int seed) {
    win::Picture16 p;
    p.Create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.Row(y)[x] = uint8_t(((seed + 7 * x + 3 * y) % 16) | ((x * 5 + y) % 16) << 4);
    return p;
}

void ExpectIndexPattern(const CImageList& il, int nImage, int w, int h, int seed) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(il.GetPixelIndex(nImage, x, y), (seed + 7 * x + 3 * y) % 16)
                << "picture " << nImage << " of width " << w << " at " << x << "," << y;
}

} // namespace

TEST(ImageList, SixteenColourPicturesOfEveryWidthKeepEveryPixel) {
    // Widths around each step of the packing (whole blocks of pixels, odd remainders) and
    // the two thumbnail sizes.
    for (int w : {1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 66, 97, 130}) {
        CImageList il;
        ASSERT_TRUE(il.Create(w, 5, ILC_COLOR4, 0, 1));
        ASSERT_EQ(il.Add(IndexPattern(w, 5, 1)), 0);
        ASSERT_EQ(il.Add(IndexPattern(w + 3, 6, 2)), 1); // larger: its top-left part
        ASSERT_TRUE(il.Replace(0, IndexPattern(w, 5, 9)));
        ExpectIndexPattern(il, 0, w, 5, 9);
        ExpectIndexPattern(il, 1, w, 5, 2);
    }
}

TEST(ImageList, RoomReservedKeepsThePicturesAndAddsAfterThem) {
    CImageList il;
    EXPECT_FALSE(il.Reserve(10)); // not created
    ASSERT_TRUE(il.Create(130, 96, ILC_COLOR4, 0, 1));
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(il.Add(IndexPattern(130, 96, i)), i);
    EXPECT_FALSE(il.Reserve(-1));
    EXPECT_TRUE(il.Reserve(2)); // less than it holds: nothing lost
    EXPECT_TRUE(il.Reserve(500));
    EXPECT_EQ(il.GetImageCount(), 3);
    for (int i = 3; i < 600; ++i) // within the room and past it
        ASSERT_EQ(il.Add(IndexPattern(130, 96, i)), i);
    for (int i : {0, 1, 2, 3, 499, 500, 599})
        ExpectIndexPattern(il, i, 130, 96, i);
}
