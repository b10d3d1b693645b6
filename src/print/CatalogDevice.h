#pragma once
// What the catalog draws on: the drawing primitives of the thumbnails (so the enlarged preview
// is drawn by the same code as on screen), plus text, a wide pen, pictures and the pages of a
// print job. Coordinates are device units of the printable area, (0, 0) at its top-left.
#include <string>
#include <string_view>

#include "platform/win/DrawSurface.h"

namespace win {
class Bitmap;
}

class CatalogDevice : public win::DrawSurface {
public:
    // Printable area in device units, and the device's resolution in dots per inch.
    virtual int PageWidth() const = 0;
    virtual int PageHeight() const = 0;
    virtual int DpiX() const = 0;
    virtual int DpiY() const = 0;

    // The catalog's font at a size in points (converted to device units by the device).
    virtual void SelectFont(double points) = 0;
    // Height of one line of the selected font, and the advance of a UTF-8 text on one line.
    virtual int LineHeight() const = 0;
    // The font's size itself (no leading): the tightest spacing at which lines stay readable.
    virtual int EmHeight() const = 0;
    virtual int TextWidth(std::string_view utf8) const = 0;
    // One line of text with the top of its line box at (x, y), in the text colour; with an
    // opaque background the line box is filled with the background colour first.
    virtual void TextLine(int x, int y, std::string_view utf8) = 0;
    virtual void SetTextColor(COLORREF color) = 0;
    virtual void SetBackground(bool opaque, COLORREF color) = 0;
    // Text and pictures are cut to this rectangle until ClearClip.
    virtual void ClipTo(int left, int top, int right, int bottom) = 0;
    virtual void ClearClip() = 0;

    // A rectangle outlined inside its edges with a pen of the given width and filled.
    virtual void WideFrame(int left, int top, int right, int bottom, int penWidth, COLORREF pen,
                           COLORREF fill) = 0;
    // Stretches a part of a picture into the target rectangle.
    virtual void StretchPicture(int xDest, int yDest, int wDest, int hDest, const win::Bitmap& src,
                                int xSrc, int ySrc, int wSrc, int hSrc) = 0;

    // The print job: 0 on success, else a non-zero code (a system error number where there
    // is one). ErrorText says what went wrong in words.
    virtual long StartDoc(const std::string& jobName) = 0;
    virtual long StartPage() = 0;
    virtual long EndPage() = 0;
    virtual long EndDoc() = 0;
    // Drops the job: nothing reaches the printer or the output file.
    virtual void AbortDoc() = 0;
    virtual std::string ErrorText() const { return {}; }
};
