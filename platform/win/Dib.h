#pragma once
// Device-independent bitmaps held in memory: the header layout of the Win32 interface and a
// checked, non-owning view that decodes pixel rows on demand.
#include "platform/win/WinTypes.h"

#include <cstddef>
#include <cstdint>

// Compression codes of biCompression.
constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
constexpr DWORD BI_BITFIELDS = 3;

// The 40-byte header; all fields little-endian in the bytes.
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight; // positive: rows stored bottom-up
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4);

// A bitmap file starts with this many bytes before the BITMAPINFOHEADER.
constexpr size_t kBitmapFileHeaderSize = 14;

namespace win {

// Pixels in memory are 32-bit xRGB (0x00RRGGBB), the screen format of the raster.
constexpr uint32_t XrgbFromColorref(COLORREF c) {
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}
constexpr COLORREF ColorrefFromXrgb(uint32_t p) {
    return RGB(BYTE(p >> 16), BYTE(p >> 8), BYTE(p));
}

// The colour table of a DIB in memory (the entries after biSize bytes), for changing
// entries in place. Null when the header or the table does not fit in size bytes;
// count receives the number of entries present.
RGBQUAD* DibColorTable(void* data, size_t size, size_t* count);

// The bytes a DIB takes as its header says (header, masks, colour table, rows), so that a
// reader can take no more than that from a larger entry; 0 when size is less than a header.
// DibView parses any first part of the DIB at least this long as it parses the whole.
uint64_t DibBytesNeeded(const void* data, size_t size);

// A checked view of a DIB (BITMAPINFOHEADER, optional masks, colour table, rows) that it
// does not own. Parse refuses anything whose header, table or rows do not fit in the bytes
// given, and any compression but BI_RGB (and BI_BITFIELDS for 16 and 32 bits). The colour
// table is taken at Parse: change entries first, then parse.
class DibView {
public:
    DibView() = default;
    bool Parse(const void* data, size_t size);
    bool IsValid() const { return m_rows != nullptr; }

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    uint32_t Color(int i) const { return m_palette[i & 255]; }
    int BitCount() const { return m_bits; }
    // The stored bytes of row y (0 = top row as shown), which must lie inside the picture.
    const BYTE* RawRow(int y) const {
        return m_rows + size_t(m_bottomUp ? m_height - 1 - y : y) * m_stride;
    }

    // Decodes count pixels of row y (0 = top row as shown) from column x into out as xRGB.
    // The range must lie inside the picture.
    void ReadRow(int y, int x, int count, uint32_t* out) const;

private:
    const BYTE* m_rows = nullptr; // first stored row
    size_t m_stride = 0;
    bool m_bottomUp = true;
    int m_width = 0;
    int m_height = 0;
    int m_bits = 0;
    int m_colors = 0;
    uint32_t m_masks[3] = {};
    int m_shift[3] = {};
    int m_maxval[3] = {};
    uint32_t m_palette[256] = {}; // indexes past the table read as black
};

} // namespace win
