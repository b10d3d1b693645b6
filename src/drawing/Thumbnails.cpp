// Thumbnails and the enlarged preview: recolouring for the host's background, the stretching
// mode, the picture's placement and the red insertion point marks.
#include "src/drawing/Thumbnails.h"

#include "src/drawing/BlockFile.h"
#include "src/drawing/PreviewSection.h"

#include "platform/win/Dib.h"
#include "platform/win/DrawSurface.h"
#include "platform/win/Raster.h"
#include "platform/win/System.h"

#include <cmath>

namespace {

// Draws preview bitmaps in the host's colours, with red marks at the insertion points. The
// background and contrast colour are shared globals: SetPreviewColors sets them, RecolourPreview
// writes them into a bitmap's colour table, and the stretch mode follows the contrast.
// DrawPreviewBitmap recolours its own copy for the screen, while DrawThumbnail and
// DrawPreviewPicture take the colours as they come, so recolouring must happen before them. Mark
// heights count from the bitmap's bottom and are flipped to the surface's downward y.
constexpr COLORREF kMarkRed = RGB(255, 0, 0);
constexpr int kFrameMargin = 3;
// Entries of the colour table that the host's previews use for the drawing's own colour
// 7 (white on black): the 16-colour slot and its place in the 256-colour table.
constexpr int kContrastEntry16 = 7;
constexpr int kContrastEntry256 = 225;
// Release 14 and every later one draw the whole bitmap, without the border of release 13.
constexpr int kFullFormat = kFormatR14;

COLORREF ToColorref(const HostColor& c) {
    return RGB(c.red, c.green, c.blue);
}

// Perceived brightness below the middle.
bool IsDark(int red, int green, int blue) {
    // The weights add up to 1000, so the limit is 128 on the 0-255 scale. Pure red (76245) is
    // dark, pure green (149685) is not, and mid grey 128, 128, 128 lands on the limit and counts
    // as light.
    return 299 * red + 587 * green + 114 * blue < 128 * 1000;
}

bool IsNearWhite(const RGBQUAD& q) {
    constexpr int kLeast = 0xE0;
    // All three channels must reach the limit, so a bright yellow with no blue is left alone.
    return q.rgbRed >= kLeast && q.rgbGreen >= kLeast && q.rgbBlue >= kLeast;
}

// Marks far outside any picture are dropped instead of overflowing the pixel arithmetic.
bool MarkInRange(double v) {
    return std::isfinite(v) && std::fabs(v) < 1e6;
}

// Draws a circle crossed by two diagonals that reach half pixels each way. It uses the pen and
// brush already selected, so callers must select the red pen first.
void DrawMark(win::DrawSurface& dc, int x, int y, int radius, int half) {
    dc.Ellipse(x - radius, y - radius, x + radius, y + radius);
    dc.MoveTo(x - half, y - half);
    dc.LineTo(x + half, y + half);
    dc.MoveTo(x + half, y - half);
    dc.LineTo(x - half, y + half);
}

struct SourceRect {
    int x, y, w, h;
};

// The older formats' previews carry a one-pixel border that is not part of the drawing.
SourceRect PreviewSource(int nType, int w, int h) {
    // A 100 by 80 bitmap gives 98 by 78 from (1, 1). A side of 2 or less leaves nothing, which
    // PreviewPictureSize reports as false.
    if (nType < kFullFormat)
        return {1, 1, w - 2, h - 2};
    return {0, 0, w, h};
}

} // namespace

static bool IsWindows9xFamily() {
    // A negative value means the platform has not been asked yet. Relaxed order is enough because
    // the number stands alone: threads that race here at worst ask the system twice.
    int id = g_nPreviewPlatformId.load(std::memory_order_relaxed);
    if (id < 0) {
        win::OSVERSIONINFO info;
        id = win::GetVersionEx(&info) ? int(info.dwPlatformId) : int(win::VER_PLATFORM_WIN32_NT);
        g_nPreviewPlatformId.store(id, std::memory_order_relaxed);
    }
    return id == int(win::VER_PLATFORM_WIN32_WINDOWS);
}

// Takes the background as 0xRRGGBB, with red in the high byte, unlike a COLORREF. The contrast
// colour changes only for the sixteen listed backgrounds; with another one it keeps its earlier
// value.
void SetPreviewColors(uint32_t bg) {
    g_hostBackground = HostColor{uint8_t(bg >> 16), uint8_t(bg >> 8), uint8_t(bg)};
    static constexpr uint32_t kDark[] = {0x000000, 0x000080, 0x008000, 0x008080,
                                         0x800000, 0x800080, 0x808000, 0x808080};
    static constexpr uint32_t kLight[] = {0x0000FF, 0x00FF00, 0x00FFFF, 0xC0C0C0,
                                          0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    for (uint32_t c : kDark)
        if (bg == c)
            g_contrastColor = HostColor{255, 255, 255};
    for (uint32_t c : kLight)
        if (bg == c)
            g_contrastColor = HostColor{0, 0, 0};
}

int PreviewStretchMode(int nType) {
    if (nType >= kFullFormat && IsWindows9xFamily())
        return win::HALFTONE;
    // A contrast colour with red in it means light lines on a dark background. WHITEONBLACK keeps
    // light pixels when rows are merged in shrinking, and BLACKONWHITE keeps dark ones, so thin
    // lines survive either way.
    return g_contrastColor.red != 0 ? win::WHITEONBLACK : win::BLACKONWHITE;
}

void RecolourPreview(std::vector<uint8_t>& bitmap, int nType, ContrastEntryRule rule) {
    std::size_t count = 0;
    RGBQUAD* table = win::DibColorTable(bitmap.data(), bitmap.size(), &count);
    if (!table || bitmap.size() < sizeof(BITMAPINFOHEADER))
        return;
    // The colour count field of the header, read byte by byte so that the buffer's alignment does
    // not matter.
    const uint32_t clrUsed = drawing_detail::GetLE32(bitmap.data() + 32);
    const bool wide =
        nType >= kFullFormat || (rule == ContrastEntryRule::ImageList && clrUsed == 256);
    const std::size_t contrast = wide ? kContrastEntry256 : kContrastEntry16;
    // A picture drawn on a dark background draws its white lines with whichever entry holds
    // white (most real ones use 245, not 225 or 7): on a light background each of those takes
    // the contrast colour too, or the lines vanish. A picture drawn on white paper keeps it.
    const bool bLightHost = g_contrastColor == HostColor{} &&
                            !IsDark(g_hostBackground.red, g_hostBackground.green,
                                    g_hostBackground.blue);
    // Entry 0 still holds the picture's own background here. This test must run before the host's
    // background overwrites it below, or a picture drawn on black would no longer be recognised.
    if (count > 0 && bLightHost &&
        IsDark(table[0].rgbRed, table[0].rgbGreen, table[0].rgbBlue)) {
        for (std::size_t i = 1; i < count; ++i) {
            if (IsNearWhite(table[i])) {
                table[i].rgbBlue = g_contrastColor.blue;
                table[i].rgbGreen = g_contrastColor.green;
                table[i].rgbRed = g_contrastColor.red;
            }
        }
    }
    if (count > 0) {
        table[0].rgbBlue = g_hostBackground.blue;
        table[0].rgbGreen = g_hostBackground.green;
        table[0].rgbRed = g_hostBackground.red;
    }
    // Written last, so this slot gets the contrast colour whatever it held. A shorter table, such
    // as 16 colours with slot 225 chosen, is left without it.
    if (contrast < count) {
        table[contrast].rgbBlue = g_contrastColor.blue;
        table[contrast].rgbGreen = g_contrastColor.green;
        table[contrast].rgbRed = g_contrastColor.red;
    }
}

void DrawThumbnail(win::DrawSurface& dc, const std::vector<uint8_t>& bitmap, int nType, int width,
                   int height, int divisor, const std::vector<double>& points) {
    win::DibView dib;
    if (dib.Parse(bitmap.data(), bitmap.size()))
        DrawThumbnail(dc, dib, nType, width, height, divisor, points);
}

void DrawThumbnail(win::DrawSurface& dc, const win::DibView& dib, int nType, int width,
                   int height, int divisor, const std::vector<double>& points) {
    if (divisor <= 0 || !dib.IsValid())
        return;
    const int w = dib.Width();
    const int h = dib.Height();
    dc.SetStretchBltMode(PreviewStretchMode(nType));
    const win::Brush oldBrush = dc.SelectBrush(win::Brush::Solid(ToColorref(g_hostBackground)));
    const win::Pen oldPen = dc.SelectPen(win::BLACK_PEN);
    dc.Rectangle(0, 0, width, height);

    // Centres the reduced picture: a width of 100, a bitmap 180 wide and a divisor of 2 give 50 -
    // 45 = 5.
    const int x0 = width / 2 - w / (2 * divisor);
    const int y0 = height / 2 - h / (2 * divisor);
    const SourceRect src = PreviewSource(nType, w, h);
    dc.StretchDIBits(x0, y0, w / divisor, h / divisor, src.x, src.y, src.w, src.h, dib);

    // The background brush stays selected, so the mark's circles are filled with the host's
    // background.
    dc.SelectPen(win::Pen::Solid(kMarkRed));
    // Taken from the rounded height actually drawn, not from 1 / divisor: a height of 101 with
    // divisor 2 is drawn as 50, so the factor is 50 / 101.
    const double f = double(h / divisor) / h;
    for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
        const double px = points[i] * f;
        // With h 100, divisor 2 and a mark 80 above the bottom, this gives (100 - 80) * 0.5 = 10
        // pixels below the picture's top.
        const double py = (h - points[i + 1]) * f;
        if (!MarkInRange(px) || !MarkInRange(py))
            continue;
        DrawMark(dc, x0 + int(std::trunc(px)), y0 + int(std::trunc(py)), 3, 5);
    }
    dc.SelectPen(oldPen);
    dc.SelectBrush(oldBrush);
}

bool PreviewPictureSize(const std::vector<uint8_t>& bitmap, int nType, int& width, int& height) {
    win::DibView dib;
    if (!PreviewBitmapFits(bitmap.data(), bitmap.size()) || !dib.Parse(bitmap.data(), bitmap.size()))
        return false;
    const SourceRect src = PreviewSource(nType, dib.Width(), dib.Height());
    width = src.w;
    height = src.h;
    return width > 0 && height > 0;
}

// Stretches the picture over the whole width and height from the origin, without keeping its
// proportions; PreviewPictureSize gives the size to derive them from. It draws no frame and no
// marks.
void DrawPreviewPicture(win::DrawSurface& dc, const std::vector<uint8_t>& bitmap, int nType,
                        int width, int height) {
    win::DibView dib;
    if (!dib.Parse(bitmap.data(), bitmap.size()))
        return;
    dc.SetStretchBltMode(PreviewStretchMode(nType));
    const SourceRect src = PreviewSource(nType, dib.Width(), dib.Height());
    dc.StretchDIBits(0, 0, width, height, src.x, src.y, src.w, src.h, dib);
}

// The bitmap is taken by value, so recolouring it leaves the caller's bytes as they were. Off the
// screen the picture keeps its own colours and the surface its current brush.
bool DrawPreviewBitmap(win::DrawSurface& dc, std::vector<uint8_t> bitmap, int nType,
                       const std::vector<double>& points, int x, int y, int k, bool screen) {
    if (k <= 0 || !PreviewBitmapFits(bitmap.data(), bitmap.size()))
        return false;
    win::Brush oldBrush{};
    if (screen) {
        oldBrush = dc.SelectBrush(win::Brush::Solid(ToColorref(g_hostBackground)));
        dc.SetStretchBltMode(PreviewStretchMode(nType));
        RecolourPreview(bitmap, nType, ContrastEntryRule::Preview);
    } else {
        dc.SetStretchBltMode(win::BLACKONWHITE);
    }
    win::DibView dib; // parsed after recolouring: the view copies the colour table
    if (!dib.Parse(bitmap.data(), bitmap.size())) {
        // The background brush is already selected by now, so this early exit has to put the old
        // one back too.
        if (screen)
            dc.SelectBrush(oldBrush);
        return false;
    }
    const int w = dib.Width();
    const int h = dib.Height();
    dc.Rectangle(x, y, x + kPreviewFrameWidth * k + kFrameMargin,
                 y + kPreviewFrameHeight * k + kFrameMargin);
    const int W = k * w;
    const int H = k * h;
    // Centres the picture in the frame. The added 1 starts a bitmap as wide as the frame just
    // inside the outline instead of on it.
    const int X0 = x + (kPreviewFrameWidth * k / 2 - W / 2) + 1;
    const int Y0 = y + (kPreviewFrameHeight * k / 2 - H / 2) + 1;
    const SourceRect src = PreviewSource(nType, w, h);
    dc.StretchDIBits(X0, Y0, W, H, src.x, src.y, src.w, src.h, dib);

    const win::Pen oldPen = dc.SelectPen(win::Pen::Solid(kMarkRed));
    // Marks grow with the scale and are larger off the screen: at k = 2 the radius is 8 on screen
    // and 12 elsewhere.
    const int radius = screen ? 4 * k : 6 * k;
    const int half = screen ? 8 * k : 10 * k;
    // Steps by whole x, y pairs; a lone last value is ignored.
    for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
        const double px = points[i] * k;
        const double py = (h - points[i + 1]) * k;
        if (!MarkInRange(px) || !MarkInRange(py))
            continue;
        DrawMark(dc, X0 + int(std::trunc(px)), Y0 + int(std::trunc(py)), radius, half);
    }
    dc.SelectPen(oldPen);
    if (screen)
        dc.SelectBrush(oldBrush);
    return true;
}
