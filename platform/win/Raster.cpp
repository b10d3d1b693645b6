#include "platform/win/Raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace win {

bool Bitmap::Create(int width, int height) {
    if (width < 1 || height < 1) {
        m_width = m_height = 0;
        m_pixels.clear();
        return false;
    }
    m_width = width;
    m_height = height;
    m_pixels.assign(size_t(width) * size_t(height), 0);
    return true;
}

Pen RasterDC::SelectPen(const Pen& pen) {
    return std::exchange(m_pen, pen);
}
Brush RasterDC::SelectBrush(const Brush& brush) {
    return std::exchange(m_brush, brush);
}

int RasterDC::SetStretchBltMode(int mode) {
    if (mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    return std::exchange(m_stretchMode, mode);
}

void RasterDC::Plot(int x, int y, uint32_t px) {
    if (x >= 0 && y >= 0 && x < m_bmp->Width() && y < m_bmp->Height())
        m_bmp->Row(y)[x] = px;
}

void RasterDC::HLine(int x0, int x1, int y, uint32_t px) {
    if (y < 0 || y >= m_bmp->Height())
        return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, m_bmp->Width());
    if (x0 < x1)
        std::fill(m_bmp->Row(y) + x0, m_bmp->Row(y) + x1, px);
}

void RasterDC::SetPixel(int x, int y, COLORREF color) {
    Plot(x, y, XrgbFromColorref(color));
}

COLORREF RasterDC::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_bmp->Width() || y >= m_bmp->Height())
        return CLR_INVALID;
    return ColorrefFromXrgb(m_bmp->Row(y)[x]);
}

void RasterDC::FillRect(int left, int top, int right, int bottom, const Brush& brush) {
    if (brush.null)
        return;
    uint32_t px = XrgbFromColorref(brush.color);
    for (int y = std::max(top, 0); y < std::min(bottom, m_bmp->Height()); ++y)
        HLine(left, right, y, px);
}

void RasterDC::Rectangle(int left, int top, int right, int bottom) {
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    if (m_pen.null) {
        // Without a pen the filled area is one pixel smaller each way.
        FillRect(left, top, right - 1, bottom - 1, m_brush);
        return;
    }
    if (right - left < 1 || bottom - top < 1)
        return;
    FillRect(left + 1, top + 1, right - 1, bottom - 1, m_brush);
    uint32_t pen = XrgbFromColorref(m_pen.color);
    HLine(left, right, top, pen);
    HLine(left, right, bottom - 1, pen);
    for (int y = top; y < bottom; ++y) {
        Plot(left, y, pen);
        Plot(right - 1, y, pen);
    }
}

void RasterDC::Ellipse(int left, int top, int right, int bottom) {
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    int w = right - left, h = bottom - top;
    if (w < 1 || h < 1)
        return;
    // Pixel centres inside the ellipse that touches the outer edges of the box.
    const double cx = left + (w - 1) / 2.0, cy = top + (h - 1) / 2.0;
    const double a = w / 2.0, b = h / 2.0;
    std::vector<int> xl(static_cast<size_t>(h)), xr(static_cast<size_t>(h));
    for (int i = 0; i < h; ++i) {
        double dy = (top + i - cy) / b;
        double half = a * std::sqrt(std::max(0.0, 1.0 - dy * dy));
        xl[size_t(i)] = int(std::ceil(cx - half - 1e-9));
        xr[size_t(i)] = int(std::floor(cx + half + 1e-9));
        if (xl[size_t(i)] > xr[size_t(i)]) // keep the outline closed on a thin box
            xl[size_t(i)] = xr[size_t(i)] = int(std::lround(cx));
    }
    uint32_t pen = XrgbFromColorref(m_pen.color);
    uint32_t fill = XrgbFromColorref(m_brush.color);
    for (int i = 0; i < h; ++i) {
        int y = top + i;
        // The outline reaches over to where the next row out begins, so it stays connected.
        int outer = (y <= cy) ? i - 1 : i + 1;
        int l = xl[size_t(i)], r = xr[size_t(i)];
        int lEnd = l, rBegin = r;
        if (outer < 0 || outer >= h) {
            lEnd = r;
            rBegin = l;
        } else {
            lEnd = std::max(l, xl[size_t(outer)] - 1);
            rBegin = std::min(r, xr[size_t(outer)] + 1);
        }
        if (!m_brush.null && lEnd + 1 < rBegin)
            HLine(lEnd + 1, rBegin, y, fill);
        if (m_pen.null) {
            if (!m_brush.null)
                HLine(l, r + 1, y, fill);
            continue;
        }
        HLine(l, lEnd + 1, y, pen);
        HLine(rBegin, r + 1, y, pen);
    }
}

void RasterDC::MoveTo(int x, int y) {
    m_x = x;
    m_y = y;
}

namespace {

// Cuts the segment to the box [lo, hi] on both axes (Liang-Barsky); false when it misses.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, double lox, double loy, double hix,
                 double hiy) {
    double t0 = 0, t1 = 1, dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - lox, hix - x0, y0 - loy, hiy - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    double ax = x0 + t0 * dx, ay = y0 + t0 * dy, bx = x0 + t1 * dx, by = y0 + t1 * dy;
    x0 = ax, y0 = ay, x1 = bx, y1 = by;
    return true;
}

} // namespace

void RasterDC::LineTo(int x, int y) {
    int64_t x0 = m_x, y0 = m_y, x1 = x, y1 = y;
    m_x = x;
    m_y = y;
    if (m_pen.null)
        return;
    bool drawEnd = false;
    const int64_t w = m_bmp->Width(), h = m_bmp->Height();
    if (std::max(std::abs(x1 - x0), std::abs(y1 - y0)) > 4 * (w + h) + 16) {
        // A far-reaching line: walk only the part near the bitmap.
        double fx0 = double(x0), fy0 = double(y0), fx1 = double(x1), fy1 = double(y1);
        if (!ClipSegment(fx0, fy0, fx1, fy1, -2, -2, double(w + 1), double(h + 1)))
            return;
        drawEnd = std::llround(fx1) != x1 || std::llround(fy1) != y1;
        x0 = std::llround(fx0), y0 = std::llround(fy0);
        x1 = std::llround(fx1), y1 = std::llround(fy1);
    }
    uint32_t pen = XrgbFromColorref(m_pen.color);
    int64_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int64_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int64_t err = dx + dy;
    // Strict comparisons: at a tie the step along the minor axis waits for the next pixel.
    while (x0 != x1 || y0 != y1) {
        Plot(int(x0), int(y0), pen);
        int64_t e2 = 2 * err;
        if (e2 > dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 < dx) {
            err += dx;
            y0 += sy;
        }
    }
    if (drawEnd)
        Plot(int(x0), int(y0), pen);
}

void RasterDC::BitBlt(int xDest, int yDest, int width, int height, const Bitmap& src, int xSrc,
                      int ySrc) {
    for (int j = 0; j < height; ++j) {
        int sy = ySrc + j, dy = yDest + j;
        if (sy < 0 || sy >= src.Height() || dy < 0 || dy >= m_bmp->Height())
            continue;
        for (int i = 0; i < width; ++i) {
            int sx = xSrc + i, dx = xDest + i;
            if (sx >= 0 && sx < src.Width() && dx >= 0 && dx < m_bmp->Width())
                m_bmp->Row(dy)[dx] = src.Row(sy)[sx];
        }
    }
}

bool RasterDC::StretchDIBits(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc,
                             int wSrc, int hSrc, const DibView& dib) {
    return StretchDib(*m_bmp, xDest, yDest, wDest, hDest, dib, xSrc, ySrc, wSrc, hSrc,
                      m_stretchMode);
}

bool StretchDib(Bitmap& dest, int xDest, int yDest, int wDest, int hDest, const DibView& dib,
                int xSrc, int ySrc, int wSrc, int hSrc, int mode) {
    if (!dib.IsValid() || wDest <= 0 || hDest <= 0 || wSrc <= 0 || hSrc <= 0)
        return false;
    if (xSrc < 0 || ySrc < 0 || int64_t(xSrc) + wSrc > dib.Width() ||
        int64_t(ySrc) + hSrc > dib.Height())
        return false;
    // Target pixels inside the bitmap.
    int64_t i0 = std::max<int64_t>(0, xDest),
            i1 = std::min<int64_t>(dest.Width(), int64_t(xDest) + wDest);
    int64_t j0 = std::max<int64_t>(0, yDest),
            j1 = std::min<int64_t>(dest.Height(), int64_t(yDest) + hDest);
    if (i0 >= i1 || j0 >= j1)
        return true;

    // Source columns [c0, c1) meeting each target column.
    const size_t nCols = size_t(i1 - i0);
    std::vector<int> c0(nCols), c1(nCols);
    for (size_t k = 0; k < nCols; ++k) {
        int64_t rel = i0 + int64_t(k) - xDest;
        int64_t a = rel * wSrc / wDest, b = (rel + 1) * wSrc / wDest;
        c0[k] = int(a);
        c1[k] = int(std::max(a + 1, b));
    }
    const int colLo = c0.front(), colHi = c1.back();
    std::vector<uint32_t> row(size_t(colHi - colLo));
    std::vector<uint32_t> acc(nCols);
    std::vector<uint32_t> sums(mode == HALFTONE ? nCols * 4 : 0);
    int cachedRow = -1;
    auto fetch = [&](int sy) {
        if (sy != cachedRow) {
            dib.ReadRow(ySrc + sy, xSrc + colLo, colHi - colLo, row.data());
            cachedRow = sy;
        }
        return row.data() - colLo;
    };

    for (int64_t j = j0; j < j1; ++j) {
        int64_t rel = j - yDest;
        int64_t a = rel * hSrc / hDest, b = (rel + 1) * hSrc / hDest;
        int r0 = int(a), r1 = int(std::max(a + 1, b));
        uint32_t* out = dest.Row(int(j)) + i0;
        switch (mode) {
        case BLACKONWHITE:
        case WHITEONBLACK: {
            // AND with all bits set, or OR with none, as one loop: v = ~(~v | ~s) for AND.
            const uint32_t flip = mode == BLACKONWHITE ? 0xFFFFFFu : 0u;
            std::fill(acc.begin(), acc.end(), 0u);
            for (int sy = r0; sy < r1; ++sy) {
                const uint32_t* src = fetch(sy);
                for (size_t k = 0; k < nCols; ++k) {
                    uint32_t v = acc[k];
                    for (int c = c0[k]; c < c1[k]; ++c)
                        v |= src[c] ^ flip;
                    acc[k] = v;
                }
            }
            for (size_t k = 0; k < nCols; ++k)
                out[k] = acc[k] ^ flip;
            break;
        }
        case HALFTONE: {
            std::fill(sums.begin(), sums.end(), 0u);
            for (int sy = r0; sy < r1; ++sy) {
                const uint32_t* src = fetch(sy);
                for (size_t k = 0; k < nCols; ++k) {
                    uint32_t* s = &sums[4 * k];
                    for (int c = c0[k]; c < c1[k]; ++c) {
                        s[0] += (src[c] >> 16) & 255;
                        s[1] += (src[c] >> 8) & 255;
                        s[2] += src[c] & 255;
                        s[3] += 1;
                    }
                }
            }
            for (size_t k = 0; k < nCols; ++k) {
                const uint32_t* s = &sums[4 * k];
                uint32_t n = s[3], h = n / 2;
                out[k] = (((s[0] + h) / n) << 16) | (((s[1] + h) / n) << 8) | ((s[2] + h) / n);
            }
            break;
        }
        default: { // COLORONCOLOR
            const uint32_t* src = fetch(r0);
            for (size_t k = 0; k < nCols; ++k)
                out[k] = src[c0[k]];
        }
        }
    }
    return true;
}

const uint32_t kVga16[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

int NearestVga16(uint32_t xrgb) {
    int r = int((xrgb >> 16) & 255), g = int((xrgb >> 8) & 255), b = int(xrgb & 255);
    int best = 0, bestDist = INT32_MAX;
    for (int i = 0; i < 16; ++i) {
        int dr = r - int(kVga16[i] >> 16), dg = g - int((kVga16[i] >> 8) & 255),
            db = b - int(kVga16[i] & 255);
        int d = dr * dr + dg * dg + db * db;
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best;
}

void ConvertToVga16(Bitmap& bitmap) {
    Vga16Cache cache;
    for (uint32_t& p : bitmap.Pixels())
        p = kVga16[cache.Lookup(p)];
}

} // namespace win
