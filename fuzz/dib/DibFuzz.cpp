// Decodes the bytes as a device-independent bitmap and draws it every way a thumbnail can:
// the three stretching modes, shrinking and enlarging, with and without the border, then
// into an image list.
#include "platform/win/Dib.h"
#include "platform/win/ImageList.h"
#include "platform/win/Raster.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The bytes also as drawing calls with arbitrary coordinates: every primitive must clip and
// finish whatever it is given.
void DrawCalls(const uint8_t* data, size_t size) {
    win::Bitmap b(17, 11);
    win::RasterDC dc(b);
    auto next = [&](size_t& at) {
        int32_t v = 0;
        if (at + 4 <= size)
            std::memcpy(&v, data + at, 4);
        at += 4;
        return v;
    };
    size_t at = 0;
    for (int n = 0; n < 16 && at < size; ++n) {
        const uint8_t op = data[at++];
        int a = next(at), c = next(at), d = next(at), e = next(at);
        if (op & 0x10)
            dc.SelectPen(win::NULL_PEN);
        else
            dc.SelectPen(win::Pen::Solid(COLORREF(a)));
        dc.SelectBrush(op & 0x20 ? win::NULL_BRUSH : win::Brush::Solid(COLORREF(c)));
        switch (op % 5) {
        case 0:
            dc.Rectangle(a, c, d, e);
            break;
        case 1:
            dc.Ellipse(a, c, d, e);
            break;
        case 2:
            dc.MoveTo(a, c);
            dc.LineTo(d, e);
            break;
        case 3:
            dc.FillRect(a, c, d, e, dc.GetBrush());
            break;
        default:
            dc.BitBlt(a, c, d, e, b, a ^ c, d ^ e);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DrawCalls(data, size);
    // A private copy, as the renderer has, so the colour table can be changed in place.
    std::vector<BYTE> bytes(data, data + size);
    size_t nColors = 0;
    if (RGBQUAD* table = win::DibColorTable(bytes.data(), bytes.size(), &nColors)) {
        if (nColors > 0)
            table[0] = RGBQUAD{0, 0, 0, 0};
        if (nColors > 225)
            table[225] = RGBQUAD{255, 255, 255, 0};
        else if (nColors > 7)
            table[7] = RGBQUAD{255, 255, 255, 0};
    }
    win::DibView dib;
    if (!dib.Parse(bytes.data(), bytes.size()))
        return 0;
    const int w = dib.Width(), h = dib.Height();
    // Readers take no more of an entry than the header says the picture needs: that first
    // part must parse as the whole does.
    const uint64_t needed = win::DibBytesNeeded(bytes.data(), bytes.size());
    win::DibView part;
    if (needed < 40 || needed > bytes.size() || !part.Parse(bytes.data(), size_t(needed)) ||
        part.Width() != w || part.Height() != h)
        std::abort();
    win::Bitmap large(130, 96), small(66, 49);
    win::Picture16 large16(130, 96), small16(66, 49);
    for (int mode : {win::BLACKONWHITE, win::WHITEONBLACK, win::HALFTONE, win::COLORONCOLOR}) {
        // The same calls in full colour and at the 16 colours: the second must be the first's
        // nearest colours.
        auto drawLarge = [&](win::DrawSurface& dc) {
            dc.SetStretchBltMode(mode);
            dc.SelectBrush(win::Brush::Solid(RGB(0, 0, 0)));
            dc.Rectangle(0, 0, 130, 96);
            dc.StretchDIBits(65 - w / 4, 48 - h / 4, w / 2, h / 2, 1, 1, w - 2, h - 2, dib);
            dc.StretchDIBits(65 - w / 4, 48 - h / 4, w / 2, h / 2, 0, 0, w, h, dib);
        };
        auto drawSmall = [&](win::DrawSurface& dc) {
            dc.SetStretchBltMode(mode);
            dc.StretchDIBits(33 - w / 8, 24 - h / 8, w / 4, h / 4, 0, 0, w, h, dib);
        };
        win::RasterDC dc(large), ds(small);
        win::Picture16DC dc16(large16), ds16(small16);
        drawLarge(dc);
        drawLarge(dc16);
        drawSmall(ds);
        drawSmall(ds16);
        for (const auto& [full, at16] : {std::pair{&large, &large16}, std::pair{&small, &small16}})
            for (int y = 0; y < full->Height(); ++y)
                for (int x = 0; x < full->Width(); ++x)
                    if (win::NearestVga16(full->Row(y)[x]) != at16->Row(y)[x])
                        std::abort();
    }
    // Enlarging only while the target stays small.
    if (int64_t(w) * h <= 4096) {
        win::Bitmap big(260, 190);
        win::RasterDC db(big);
        db.StretchDIBits(1, 1, 258, 188, 0, 0, w, h, dib);
    }
    CImageList il;
    il.Create(130, 96, ILC_COLOR4, 1, 1);
    il.Add(large);
    std::vector<uint32_t> px;
    il.GetPixels(0, px);
    return 0;
}
