// Decodes the bytes as a PNG preview and as the PNG entry of a release 2013 drawing, which
// must give the same picture, and draws the picture every way the browser does. A bytes
// that start a drawing go through the reader as they are.
#include "src/drawing/BlockFile.h"
#include "src/drawing/PngPreview.h"
#include "src/drawing/Thumbnails.h"

#include "platform/win/Raster.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kR2013 = kFormatR2013;

void PutLE32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// The bytes as the one PNG entry of a release 2013 drawing's image section.
std::vector<uint8_t> InDrawing(const uint8_t* data, size_t size) {
    std::vector<uint8_t> b(0x58 + 16 + 5 + 9, 0);
    std::memcpy(b.data(), "AC1027", 6);
    PutLE32(b, 0x0D, 0x58);
    const std::size_t table = 0x58 + 16;
    PutLE32(b, table, uint32_t(1 + 9 + size));
    b[table + 4] = 1;
    b[table + 5] = 6;
    PutLE32(b, table + 6, uint32_t(b.size()));
    PutLE32(b, table + 10, uint32_t(size));
    b.insert(b.end(), data, data + size);
    return b;
}

void DrawAll(std::vector<uint8_t> bitmap) {
    const std::vector<double> points{90, 65};
    RecolourPreview(bitmap, kR2013, ContrastEntryRule::ImageList);
    win::Bitmap large(kLargePictureWidth, kLargePictureHeight);
    win::RasterDC dcLarge(large);
    DrawThumbnail(dcLarge, bitmap, kR2013, kLargePictureWidth, kLargePictureHeight, 2, points);
    win::Bitmap small(kSmallPictureWidth, kSmallPictureHeight);
    win::RasterDC dcSmall(small);
    DrawThumbnail(dcSmall, bitmap, kR2013, kSmallPictureWidth, kSmallPictureHeight, 4, points);
    win::Bitmap enlarged(kPreviewFrameWidth + 3, kPreviewFrameHeight + 3);
    win::RasterDC dcEnlarged(enlarged);
    DrawPreviewBitmap(dcEnlarged, bitmap, kR2013, points, 0, 0, 1, true);
    int w = 0, h = 0;
    if (PreviewPictureSize(bitmap, kR2013, w, h)) {
        win::Bitmap thumb(w < 64 ? w : 64, h < 64 ? h : 64);
        win::RasterDC dc(thumb);
        DrawPreviewPicture(dc, bitmap, kR2013, thumb.Width(), thumb.Height());
    }
}

[[noreturn]] void Fault(const char* what) {
    std::fprintf(stderr, "fuzz_png: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 6 && std::memcmp(data, "AC10", 4) == 0) {
        const DrawingFileInfo info = ParseDrawingBytes(data, size);
        if (info.bitmap)
            DrawAll(*info.bitmap);
        return 0;
    }
    const auto dib = DibFromPng(data, size);
    if (dib) {
        if (!PreviewBitmapFits(dib->data(), dib->size()))
            Fault("a decoded picture does not fit its own header");
        // Deflate expands at most about 1032 times, a pixel of one bit at most 24 times.
        if (dib->size() > 1064 + 24 * 1032 * uint64_t(size) + 4096)
            Fault("a picture larger than its bytes can hold");
        DrawAll(*dib);
    }
    const std::vector<uint8_t> drawing = InDrawing(data, size);
    const DrawingFileInfo info = ParseDrawingBytes(drawing.data(), drawing.size());
    if (info.nType != kR2013 || info.nPreviewCode != kPngEntryCode || info.bitmap != dib)
        Fault("the drawing's PNG entry reads other than the PNG alone");
    return 0;
}
