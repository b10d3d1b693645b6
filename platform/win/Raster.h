#pragma once
// The software raster: memory bitmaps in the screen format (32-bit xRGB, rows top-down) and
// a device context over one that draws as the Win32 interface does. Plain memory, no window
// system, so the loader's worker thread can draw thumbnails.
#include "platform/win/Dib.h"
#include "platform/win/DrawSurface.h"

#include <cstdint>
#include <vector>

namespace win {

// A memory bitmap; a new one is black, as a compatible bitmap is.
class Bitmap {
public:
    Bitmap() = default;
    Bitmap(int width, int height) { Create(width, height); }
    // Sizes below 1 give an empty bitmap; false then.
    bool Create(int width, int height);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool IsEmpty() const { return m_pixels.empty(); }
    uint32_t* Row(int y) { return m_pixels.data() + size_t(y) * size_t(m_width); }
    const uint32_t* Row(int y) const { return m_pixels.data() + size_t(y) * size_t(m_width); }
    const std::vector<uint32_t>& Pixels() const { return m_pixels; }
    std::vector<uint32_t>& Pixels() { return m_pixels; }

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<uint32_t> m_pixels;
};

// A device context with one bitmap selected, clipped to it.
class RasterDC : public DrawSurface {
public:
    explicit RasterDC(Bitmap& bitmap) : m_bmp(&bitmap) {}

    Bitmap& GetBitmap() { return *m_bmp; }

    Pen SelectPen(const Pen& pen) override;
    Brush SelectBrush(const Brush& brush) override;
    int SetStretchBltMode(int mode) override;
    const Brush& GetBrush() const { return m_brush; }

    void Rectangle(int left, int top, int right, int bottom) override;
    void Ellipse(int left, int top, int right, int bottom) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void FillRect(int left, int top, int right, int bottom, const Brush& brush) override;
    bool StretchDIBits(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc,
                       int hSrc, const DibView& dib) override;

    // Outside the bitmap: SetPixel does nothing, GetPixel gives CLR_INVALID.
    void SetPixel(int x, int y, COLORREF color);
    COLORREF GetPixel(int x, int y) const;

    // Copies a block of another bitmap (plain copy, clipped on both sides).
    void BitBlt(int xDest, int yDest, int width, int height, const Bitmap& src, int xSrc, int ySrc);

private:
    Bitmap* m_bmp;
    Pen m_pen = BLACK_PEN;
    Brush m_brush = WHITE_BRUSH;
    int m_stretchMode = BLACKONWHITE;
    int m_x = 0;
    int m_y = 0;
};

constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// A picture of the 16 colours (kVga16), one index a pixel, rows top-down: what an image list
// keeps, drawn without a full-colour copy of it. A new one is black.
class Picture16 {
public:
    Picture16() = default;
    Picture16(int width, int height) { Create(width, height); }
    // Sizes below 1 give an empty picture; false then.
    bool Create(int width, int height);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    uint8_t* Row(int y) { return m_pixels.data() + size_t(y) * size_t(m_width); }
    const uint8_t* Row(int y) const { return m_pixels.data() + size_t(y) * size_t(m_width); }

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_pixels;
};

// A device context over a Picture16 that draws the shapes of RasterDC: every pixel is the
// nearest of the 16 colours to what a RasterDC draws there, so drawing here and drawing into
// a Bitmap that an image list then takes give the same picture.
class Picture16DC : public DrawSurface {
public:
    explicit Picture16DC(Picture16& picture) : m_pic(&picture) {}

    Pen SelectPen(const Pen& pen) override;
    Brush SelectBrush(const Brush& brush) override;
    int SetStretchBltMode(int mode) override;

    void Rectangle(int left, int top, int right, int bottom) override;
    void Ellipse(int left, int top, int right, int bottom) override;
    void MoveTo(int x, int y) override;
    void LineTo(int x, int y) override;
    void FillRect(int left, int top, int right, int bottom, const Brush& brush) override;
    bool StretchDIBits(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc,
                       int hSrc, const DibView& dib) override;

private:
    Picture16* m_pic;
    Pen m_pen = BLACK_PEN;
    Brush m_brush = WHITE_BRUSH;
    int m_stretchMode = BLACKONWHITE;
    int m_x = 0;
    int m_y = 0;
};

// Stretches the source rectangle of a picture into a target rectangle of a bitmap with one
// of the stretching modes; what RasterDC::StretchDIBits does, for other surfaces to reuse.
bool StretchDib(Bitmap& dest, int xDest, int yDest, int wDest, int hDest, const DibView& dib,
                int xSrc, int ySrc, int wSrc, int hSrc, int mode);

// The 16 colours of the standard 4-bit palette, in index order (black, dark red, dark
// green, dark yellow, dark blue, dark magenta, dark cyan, light grey, dark grey, red,
// green, yellow, blue, magenta, cyan, white), as xRGB.
extern const uint32_t kVga16[16];
// Index of the nearest of the 16 colours (squared distance in RGB; ties to the lower index).
int NearestVga16(uint32_t xrgb);
// Remembers recent answers of NearestVga16: pictures repeat few colours.
class Vga16Cache {
public:
    int Lookup(uint32_t xrgb) {
        xrgb &= 0xFFFFFF;
        Entry& e = m_entries[(xrgb * 0x9E3779B1u) >> 26];
        if (e.key != xrgb) {
            e.key = xrgb;
            e.index = NearestVga16(xrgb);
        }
        return e.index;
    }

private:
    struct Entry {
        uint32_t key = 0xFFFFFFFF; // no colour has the top byte set
        int index = 0;
    };
    Entry m_entries[64];
};
// Replaces every pixel by its nearest of the 16 colours.
void ConvertToVga16(Bitmap& bitmap);

} // namespace win
