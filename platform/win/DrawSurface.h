#pragma once
// The drawing interface that thumbnails, the preview popup and printing draw through. The
// software raster implements it over memory bitmaps; a window-toolkit device context can
// implement it too. Calls work on whole primitives so that pixels stay out of virtual calls.
#include "platform/win/WinTypes.h"

namespace win {

class DibView;

// Stretching modes of StretchDIBits when several source pixels meet one target pixel.
constexpr int BLACKONWHITE = 1; // AND of the pixels: black wins
constexpr int WHITEONBLACK = 2; // OR of the pixels: white wins
constexpr int COLORONCOLOR = 3; // one of the pixels is kept
constexpr int HALFTONE = 4;     // average of the pixels

// A solid pen of width 1, or none.
struct Pen {
    COLORREF color = RGB(0, 0, 0);
    bool null = false;
    static constexpr Pen Solid(COLORREF c) { return Pen{c, false}; }
    static constexpr Pen Null() { return Pen{0, true}; }
};

// A solid brush, or none (hollow).
struct Brush {
    COLORREF color = RGB(255, 255, 255);
    bool null = false;
    static constexpr Brush Solid(COLORREF c) { return Brush{c, false}; }
    static constexpr Brush Null() { return Brush{0, true}; }
};

// The stock objects.
constexpr Brush WHITE_BRUSH = Brush::Solid(RGB(255, 255, 255));
constexpr Brush BLACK_BRUSH = Brush::Solid(RGB(0, 0, 0));
constexpr Brush NULL_BRUSH = Brush::Null();
constexpr Pen BLACK_PEN = Pen::Solid(RGB(0, 0, 0));
constexpr Pen WHITE_PEN = Pen::Solid(RGB(255, 255, 255));
constexpr Pen NULL_PEN = Pen::Null();

// Coordinates are device pixels; rectangles are (left, top)-(right, bottom) with right and
// bottom exclusive, as the Win32 interface draws them. A new surface has the black pen, the
// white brush and BLACKONWHITE selected.
class DrawSurface {
public:
    virtual ~DrawSurface() = default;

    // Each returns what was selected before, so that callers can restore it.
    virtual Pen SelectPen(const Pen& pen) = 0;
    virtual Brush SelectBrush(const Brush& brush) = 0;
    virtual int SetStretchBltMode(int mode) = 0;

    // Frame with the pen, inside filled with the brush.
    virtual void Rectangle(int left, int top, int right, int bottom) = 0;
    // The ellipse inscribed in the rectangle, outlined with the pen and filled with the brush.
    virtual void Ellipse(int left, int top, int right, int bottom) = 0;
    // A line with the pen from the current position to (x, y), its end pixel not drawn;
    // (x, y) becomes the current position.
    virtual void MoveTo(int x, int y) = 0;
    virtual void LineTo(int x, int y) = 0;
    // Fills the rectangle with the brush; no frame.
    virtual void FillRect(int left, int top, int right, int bottom, const Brush& brush) = 0;
    // Stretches the source rectangle of the picture (origin at its top-left pixel as shown)
    // into the target rectangle with the current stretching mode. False when nothing could
    // be drawn (empty or invalid rectangles, an unparsed picture).
    virtual bool StretchDIBits(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc,
                               int wSrc, int hSrc, const DibView& dib) = 0;
};

} // namespace win
