#include "platform/win/Raster.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

// Coordinates far outside the bitmap are pulled in to just beyond its edges, which draws
// the same pixels and keeps every loop within the bitmap.
int Pull(int64_t v, int64_t size) {
    return int(std::clamp<int64_t>(v, -2, size + 2));
}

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

// The shapes of both device contexts, over any picture with Width, Height and Row: a
// full-colour bitmap (pixels xRGB) or a picture of the 16 colours (pixels their indexes).
// `px` turns a pen's or brush's colour into a pixel, so both draw the same pixels.
template <class Pic, class Px> void PlotIn(Pic& pic, int x, int y, Px px) {
    if (x >= 0 && y >= 0 && x < pic.Width() && y < pic.Height())
        pic.Row(y)[x] = px;
}

template <class Pic, class Px> void HLineIn(Pic& pic, int x0, int x1, int y, Px px) { // x1 exclusive
    if (y < 0 || y >= pic.Height())
        return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, pic.Width());
    if (x0 < x1)
        std::fill(pic.Row(y) + x0, pic.Row(y) + x1, px);
}

template <class Pic, class ToPx>
void FillRectIn(Pic& pic, int left, int top, int right, int bottom, const Brush& brush, ToPx px) {
    if (brush.null)
        return;
    const auto fill = px(brush.color);
    const int x0 = std::max(left, 0), x1 = std::min(right, pic.Width());
    const int y0 = std::max(top, 0), y1 = std::min(bottom, pic.Height());
    if (x0 >= x1 || y0 >= y1)
        return;
    if (x0 == 0 && x1 == pic.Width()) { // whole rows lie one after another
        std::fill(pic.Row(y0), pic.Row(y0) + size_t(x1) * size_t(y1 - y0), fill);
        return;
    }
    for (int y = y0; y < y1; ++y)
        std::fill(pic.Row(y) + x0, pic.Row(y) + x1, fill);
}

template <class Pic, class ToPx>
void RectangleIn(Pic& pic, const Pen& pen, const Brush& brush, int left, int top, int right,
                 int bottom, ToPx px) {
    int64_t l = left, t = top, r = right, b = bottom;
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
    const int64_t W = pic.Width(), H = pic.Height();
    if (pen.null) {
        // Without a pen the filled area is one pixel smaller each way.
        FillRectIn(pic, Pull(l, W), Pull(t, H), Pull(r - 1, W), Pull(b - 1, H), brush, px);
        return;
    }
    if (r - l < 1 || b - t < 1)
        return;
    const int L = Pull(l, W), T = Pull(t, H), R = Pull(r, W), B = Pull(b, H);
    // The whole box filled, then its outline drawn over the outer ring: the same pixels as
    // filling only the inside, with whole rows filled at once.
    FillRectIn(pic, L, T, R, B, brush, px);
    const auto line = px(pen.color);
    HLineIn(pic, L, R, T, line);
    HLineIn(pic, L, R, B - 1, line);
    for (int y = std::max(T, 0); y < std::min<int64_t>(B, H); ++y) {
        PlotIn(pic, L, y, line);
        PlotIn(pic, R - 1, y, line);
    }
}

template <class Pic, class ToPx>
void EllipseIn(Pic& pic, const Pen& pen, const Brush& brush, int left, int top, int right,
               int bottom, ToPx px) {
    int64_t l = left, t = top, r = right, b = bottom;
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
    const int64_t w = r - l, h = b - t;
    if (w < 1 || h < 1)
        return;
    const int64_t W = pic.Width(), H = pic.Height();
    // Pixel centres inside the ellipse that touches the outer edges of the box.
    const double cx = double(l) + double(w - 1) / 2.0, cy = double(t) + double(h - 1) / 2.0;
    const double a = double(w) / 2.0, bb = double(h) / 2.0;
    auto span = [&](int64_t i, int& xl, int& xr) {
        double dy = (double(t + i) - cy) / bb;
        double half = a * std::sqrt(std::max(0.0, 1.0 - dy * dy));
        double fl = std::ceil(cx - half - 1e-9), fr = std::floor(cx + half + 1e-9);
        if (fl > fr) // keep the outline closed on a thin box
            fl = fr = std::round(cx);
        xl = Pull(int64_t(std::clamp(fl, -4.0, double(W) + 4)), W);
        xr = Pull(int64_t(std::clamp(fr, -4.0, double(W) + 4)), W);
    };
    const auto line = px(pen.color);
    const auto fill = px(brush.color);
    const int64_t iBegin = std::max<int64_t>(0, -t), iEnd = std::min<int64_t>(h, H - t);
    for (int64_t i = iBegin; i < iEnd; ++i) {
        const int y = int(t + i);
        int l0, r0;
        span(i, l0, r0);
        // The outline reaches over to where the next row out begins, so it stays connected.
        int64_t outer = (double(y) <= cy) ? i - 1 : i + 1;
        int lEnd, rBegin;
        if (outer < 0 || outer >= h) {
            lEnd = r0;
            rBegin = l0;
        } else {
            int lo, ro;
            span(outer, lo, ro);
            lEnd = std::max(l0, lo - 1);
            rBegin = std::min(r0, ro + 1);
        }
        if (pen.null) {
            if (!brush.null)
                HLineIn(pic, l0, r0 + 1, y, fill);
            continue;
        }
        if (!brush.null && lEnd + 1 < rBegin)
            HLineIn(pic, lEnd + 1, rBegin, y, fill);
        HLineIn(pic, l0, lEnd + 1, y, line);
        HLineIn(pic, rBegin, r0 + 1, y, line);
    }
}

// A line from (x0, y0) to (x1, y1) without its end pixel.
template <class Pic, class ToPx>
void LineIn(Pic& pic, const Pen& pen, int64_t x0, int64_t y0, int64_t x1, int64_t y1, ToPx px) {
    if (pen.null)
        return;
    bool drawEnd = false;
    const int64_t w = pic.Width(), h = pic.Height();
    if (std::max(std::abs(x1 - x0), std::abs(y1 - y0)) > 4 * (w + h) + 16) {
        // A far-reaching line: walk only the part near the bitmap.
        double fx0 = double(x0), fy0 = double(y0), fx1 = double(x1), fy1 = double(y1);
        if (!ClipSegment(fx0, fy0, fx1, fy1, -2, -2, double(w + 1), double(h + 1)))
            return;
        drawEnd = std::llround(fx1) != x1 || std::llround(fy1) != y1;
        x0 = std::llround(fx0), y0 = std::llround(fy0);
        x1 = std::llround(fx1), y1 = std::llround(fy1);
    }
    const auto line = px(pen.color);
    int64_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int64_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int64_t err = dx + dy;
    // Strict comparisons: at a tie the step along the minor axis waits for the next pixel.
    while (x0 != x1 || y0 != y1) {
        PlotIn(pic, int(x0), int(y0), line);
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
        PlotIn(pic, int(x0), int(y0), line);
}

uint32_t XrgbPixel(COLORREF c) {
    return XrgbFromColorref(c);
}
uint8_t Vga16Pixel(COLORREF c) {
    return uint8_t(NearestVga16(XrgbFromColorref(c)));
}

// Where the stretch writes a target row: straight into a full-colour bitmap.
struct BitmapRows {
    Bitmap& pic;
    int Width() const { return pic.Width(); }
    int Height() const { return pic.Height(); }
    uint32_t* Begin(int64_t j, int64_t i0, size_t) { return pic.Row(int(j)) + i0; }
    void End(int64_t, int64_t, size_t) {}
};

// Into a picture of the 16 colours: one row of full colour, then each pixel's nearest.
struct Picture16Rows {
    Picture16& pic;
    std::vector<uint32_t> row;
    Vga16Cache cache;
    int Width() const { return pic.Width(); }
    int Height() const { return pic.Height(); }
    uint32_t* Begin(int64_t, int64_t, size_t n) {
        if (row.size() < n)
            row.resize(n);
        return row.data();
    }
    void End(int64_t j, int64_t i0, size_t n) {
        uint8_t* out = pic.Row(int(j)) + i0;
        // Runs of one colour (the background) are common: look the last one up once.
        uint32_t last = 0xFFFFFFFF;
        uint8_t index = 0;
        for (size_t k = 0; k < n; ++k) {
            if (row[k] != last) {
                last = row[k];
                index = uint8_t(cache.Lookup(last));
            }
            out[k] = index;
        }
    }
};

// ORs each group of S index bytes' colours into acc: the inner loop of a shrink by S.
template <int S>
void CombineIndexed(uint32_t* acc, size_t nCols, const BYTE* src, const uint32_t* colors) {
    for (size_t k = 0; k < nCols; ++k, src += S) {
        uint32_t v = acc[k];
        for (int c = 0; c < S; ++c)
            v |= colors[src[c]];
        acc[k] = v;
    }
}

template <class Rows>
bool StretchInto(Rows& dest, int xDest, int yDest, int wDest, int hDest, const DibView& dib,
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
    // 8-bit pictures (every real preview) are combined straight from their index bytes.
    const bool indexed = dib.BitCount() == 8 && (mode == BLACKONWHITE || mode == WHITEONBLACK);
    uint32_t flipped[256];
    if (indexed)
        for (int i = 0; i < 256; ++i)
            flipped[i] = dib.Color(i) ^ (mode == BLACKONWHITE ? 0xFFFFFFu : 0u);
    // Columns of one width each, side by side (a thumbnail at a whole divisor): 0 if not.
    int span = c1[0] - c0[0];
    for (size_t k = 0; k < nCols && span; ++k)
        if (c0[k] != colLo + int(k) * span || c1[k] - c0[k] != span)
            span = 0;

    for (int64_t j = j0; j < j1; ++j) {
        int64_t rel = j - yDest;
        int64_t a = rel * hSrc / hDest, b = (rel + 1) * hSrc / hDest;
        int r0 = int(a), r1 = int(std::max(a + 1, b));
        uint32_t* out = dest.Begin(j, i0, nCols);
        switch (mode) {
        case BLACKONWHITE:
        case WHITEONBLACK: {
            // AND with all bits set, or OR with none, as one loop: v = ~(~v | ~s) for AND.
            const uint32_t flip = mode == BLACKONWHITE ? 0xFFFFFFu : 0u;
            std::fill(acc.begin(), acc.end(), 0u);
            for (int sy = r0; sy < r1; ++sy) {
                if (indexed) {
                    const BYTE* src = dib.RawRow(ySrc + sy) + xSrc;
                    if (span == 2)
                        CombineIndexed<2>(acc.data(), nCols, src + colLo, flipped);
                    else if (span == 4)
                        CombineIndexed<4>(acc.data(), nCols, src + colLo, flipped);
                    else
                        for (size_t k = 0; k < nCols; ++k) {
                            uint32_t v = acc[k];
                            for (int c = c0[k]; c < c1[k]; ++c)
                                v |= flipped[src[c]];
                            acc[k] = v;
                        }
                    continue;
                }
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
        dest.End(j, i0, nCols);
    }
    return true;
}

// rel * num / den for rel = from, from + 1, ... without a division each (rel, num >= 0,
// den > 0).
class Steps {
public:
    Steps(int64_t from, int64_t num, int64_t den)
        : m_q(num / den), m_r(num % den), m_den(den), m_at(from * num / den),
          m_rem(from * num % den) {}
    // The value at the current rel, moving on to the next.
    int64_t Next() {
        const int64_t v = m_at;
        m_at += m_q;
        m_rem += m_r;
        if (m_rem >= m_den) {
            m_rem -= m_den;
            ++m_at;
        }
        return v;
    }
    // The value at the current rel (the one after the last Next).
    int64_t Peek() const { return m_at; }

private:
    int64_t m_q, m_r, m_den, m_at, m_rem;
};

// An 8-bit picture into a picture of the 16 colours by index bytes, for the modes that
// combine a target pixel from its source pixels by AND, by OR or by taking the first: the
// same pixels as StretchInto through Picture16Rows. Most of a preview is one index (the
// background): eight source bytes of every row of a target row are compared at once, and
// the target columns that lie in a stretch of one index take that entry's nearest colour
// without combining.
class IndexedInto16 {
public:
    IndexedInto16(const DibView& dib, int mode) : m_dib(dib), m_mode(mode) {
        m_flip = mode == BLACKONWHITE ? 0xFFFFFFu : 0u;
        std::fill(std::begin(m_nearest), std::end(m_nearest), uint8_t(kUnknown));
    }

    bool Stretch(Picture16& pic, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc,
                 int wSrc, int hSrc) {
        if (!m_dib.IsValid() || wDest <= 0 || hDest <= 0 || wSrc <= 0 || hSrc <= 0)
            return false;
        if (xSrc < 0 || ySrc < 0 || int64_t(xSrc) + wSrc > m_dib.Width() ||
            int64_t(ySrc) + hSrc > m_dib.Height())
            return false;
        const int64_t i0 = std::max<int64_t>(0, xDest),
                      i1 = std::min<int64_t>(pic.Width(), int64_t(xDest) + wDest);
        const int64_t j0 = std::max<int64_t>(0, yDest),
                      j1 = std::min<int64_t>(pic.Height(), int64_t(yDest) + hDest);
        if (i0 >= i1 || j0 >= j1)
            return true;
        // Source columns [m_first[k], m_end[k]) of each target column (the first one alone
        // for COLORONCOLOR), counted from the row's start.
        const size_t nCols = size_t(i1 - i0);
        m_first.resize(nCols);
        m_end.resize(nCols);
        Steps cols(i0 - xDest, wSrc, wDest);
        for (size_t k = 0; k < nCols; ++k) {
            const int64_t a = cols.Next();
            m_first[k] = int(a) + xSrc;
            m_end[k] = m_mode == COLORONCOLOR ? m_first[k] + 1
                                              : int(std::max(a + 1, cols.Peek())) + xSrc;
        }
        // Columns of one width side by side (a shrink by a whole divisor): m_span, or 0.
        m_span = m_end[0] - m_first[0];
        for (size_t k = 1; k < nCols && m_span; ++k)
            if (m_first[k] != m_end[k - 1] || m_end[k] - m_first[k] != m_span)
                m_span = 0;
        Steps rows(j0 - yDest, hSrc, hDest);
        for (int64_t j = j0; j < j1; ++j) {
            const int64_t a = rows.Next();
            const int r0 = int(a),
                      r1 = m_mode == COLORONCOLOR ? r0 + 1 : int(std::max(a + 1, rows.Peek()));
            m_rows.clear();
            for (int r = r0; r < r1; ++r)
                m_rows.push_back(m_dib.RawRow(ySrc + r));
            uint8_t* out = pic.Row(int(j)) + i0;
            if (m_span == 2 && r1 - r0 == 2)
                RowOfBlocks<2>(out, nCols);
            else if (m_span == 4 && r1 - r0 == 4)
                RowOfBlocks<4>(out, nCols);
            else
                RowOfAny(out, nCols);
        }
        return true;
    }

private:
    static constexpr int kUnknown = 0xFF;

    // The nearest of the 16 to palette entry i, looked up once a picture.
    uint8_t Nearest(BYTE i) {
        uint8_t& n = m_nearest[i];
        if (n == kUnknown)
            n = uint8_t(NearestVga16(m_dib.Color(i)));
        return n;
    }

    // Bytes from x on (up to last) that equal b in each of the first nRows rows (all rows
    // for 0), in steps of eight: at least the true count less seven, all the caller needs.
    template <size_t nRowsFixed = 0> size_t RunOf(BYTE b, int x, int last) const {
        const uint64_t same = uint64_t(b) * 0x0101010101010101u;
        const BYTE* const* rows = m_rows.data();
        const size_t nRows = nRowsFixed ? nRowsFixed : m_rows.size();
        size_t run = 0;
#if defined(__SSE2__)
        // Sixteen at a time while they last: the same count as eight at a time gives.
        const __m128i want = _mm_set1_epi8(char(b));
        while (x + int(run) + 16 <= last) {
            __m128i eq = _mm_set1_epi8(char(0xFF)); // the bytes equal to b in every row
            for (size_t r = 0; r < nRows; ++r)
                eq = _mm_and_si128(eq, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                                          rows[r] + x + run)),
                                                      want));
            const unsigned differ = ~unsigned(_mm_movemask_epi8(eq)) & 0xFFFFu;
            if (differ)
                return run + size_t(std::countr_zero(differ));
            run += 16;
        }
#endif
        while (x + int(run) + 8 <= last) {
            uint64_t d = 0; // the bytes that differ from b in some row
            for (size_t r = 0; r < nRows; ++r) {
                uint64_t w;
                std::memcpy(&w, rows[r] + x + run, 8);
                d |= w ^ same;
            }
            if (d) {
                const int at = std::endian::native == std::endian::little ? std::countr_zero(d)
                                                                         : std::countl_zero(d);
                return run + size_t(at / 8);
            }
            run += 8;
        }
        return run;
    }

    // A target row of blocks of S x S source pixels side by side (the shrinks by 2 and 4 of
    // both thumbnails of most previews).
    template <int S> void RowOfBlocks(uint8_t* out, size_t nCols) {
        constexpr int kShift = S == 2 ? 1 : 2;
        static_assert(S == 1 << kShift);
        const int x0 = m_first[0], last = x0 + int(nCols) * S;
        size_t k = 0;
        while (k < nCols) {
            const int x = x0 + int(k) * S;
            const BYTE b = m_rows[0][x];
            const size_t k1 = std::min(nCols, k + (RunOf<S>(b, x, last) >> kShift));
            if (k1 > k) {
                std::memset(out + k, Nearest(b), k1 - k);
                k = k1;
                continue;
            }
            out[k] = Block<S>(x);
            ++k;
        }
    }

    // Any other target row: columns of any widths, any number of rows.
    void RowOfAny(uint8_t* out, size_t nCols) {
        const int* first = m_first.data();
        const int* end = m_end.data();
        const int last = end[nCols - 1]; // no byte at or past it is read
        size_t k = 0;
        while (k < nCols) {
            const int x = first[k];
            const BYTE b = m_rows[0][x];
            // The target columns wholly inside the stretch of b take its colour.
            const size_t nRows = m_rows.size();
            const int runEnd = x + int(nRows == 2   ? RunOf<2>(b, x, last)
                                       : nRows == 4 ? RunOf<4>(b, x, last)
                                                    : RunOf(b, x, last));
            size_t k1 = k; // columns end in order: eight at a time, then one at a time
            while (k1 + 8 <= nCols && end[k1 + 7] <= runEnd)
                k1 += 8;
            while (k1 < nCols && end[k1] <= runEnd)
                ++k1;
            if (k1 > k) {
                std::memset(out + k, Nearest(b), k1 - k);
                k = k1;
                continue;
            }
            // Blocks of 2 x 2 and 4 x 4 are the most of a shrink by nearly 2 or 4.
            const int width = end[k] - first[k];
            if (width == 2 && m_rows.size() == 2)
                out[k] = Block<2>(first[k]);
            else if (width == 4 && m_rows.size() == 4)
                out[k] = Block<4>(first[k]);
            else
                out[k] = Combined(first[k], end[k]);
            ++k;
        }
    }

    // One target pixel from S x S source pixels from column c0 on, the block's bytes packed
    // into words (bytes past them repeat the first): the colours of its distinct indexes
    // combined, one each, found a whole word at a time.
    template <int S> uint8_t Block(int c0) {
        const BYTE* const* rows = m_rows.data();
        const BYTE b = rows[0][c0];
        constexpr uint64_t kOnes = 0x0101010101010101u;
        constexpr int N = S == 4 ? 2 : 1;
        uint64_t w[N];
        if constexpr (S == 2) {
            uint16_t r0, r1;
            std::memcpy(&r0, rows[0] + c0, 2);
            std::memcpy(&r1, rows[1] + c0, 2);
            w[0] = (uint64_t(b) * kOnes << 32) | (uint64_t(r1) << 16) | r0;
        } else {
            uint32_t r[4];
            for (int i = 0; i < 4; ++i)
                std::memcpy(&r[i], rows[i] + c0, 4);
            w[0] = (uint64_t(r[1]) << 32) | r[0];
            w[1] = (uint64_t(r[3]) << 32) | r[2];
        }
        // m: the top bit of every byte not yet combined.
        uint64_t m[N], any = 0;
        for (int i = 0; i < N; ++i)
            any |= m[i] = NonZeroBytes(w[i] ^ (uint64_t(b) * kOnes));
        return any ? Mixed<N>(w, m, b) : Nearest(b);
    }

    // The combined colour's nearest of a block packed in w whose bytes not yet combined have
    // the top bit set in m (the others are b).
    template <int N> uint8_t Mixed(const uint64_t (&w)[N], uint64_t (&m)[N], BYTE b) {
        constexpr uint64_t kOnes = 0x0101010101010101u;
        uint64_t any;
        uint32_t v = m_dib.Color(b) ^ m_flip;
        do {
            const int i = (N == 1 || m[0]) ? 0 : 1;
            const BYTE c = BYTE(w[i] >> (std::countr_zero(m[i]) & ~7));
            v |= m_dib.Color(c) ^ m_flip;
            any = 0;
            for (int k = 0; k < N; ++k)
                any |= m[k] &= NonZeroBytes(w[k] ^ (uint64_t(c) * kOnes));
        } while (any);
        return uint8_t(m_cache.Lookup(v ^ m_flip));
    }

    // The top bit of each byte of t that is not zero, the rest clear.
    static uint64_t NonZeroBytes(uint64_t t) {
        constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
        return (((t & kLow7) + kLow7) | t) & ~kLow7;
    }

    // One target pixel from the source columns [c0, c1) of the rows.
    uint8_t Combined(int c0, int c1) {
        const BYTE b = m_rows[0][c0];
        uint32_t v = 0;
        bool uniform = true;
        for (const BYTE* row : m_rows)
            for (int c = c0; c < c1; ++c) {
                uniform = uniform && row[c] == b;
                v |= m_dib.Color(row[c]) ^ m_flip;
            }
        return uniform ? Nearest(b) : uint8_t(m_cache.Lookup(v ^ m_flip));
    }

    const DibView& m_dib;
    int m_mode;
    uint32_t m_flip;
    uint8_t m_nearest[256];
    Vga16Cache m_cache;
    std::vector<int> m_first, m_end;
    int m_span = 0;
    std::vector<const BYTE*> m_rows;
};

} // namespace

void RasterDC::SetPixel(int x, int y, COLORREF color) {
    PlotIn(*m_bmp, x, y, XrgbFromColorref(color));
}

COLORREF RasterDC::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_bmp->Width() || y >= m_bmp->Height())
        return CLR_INVALID;
    return ColorrefFromXrgb(m_bmp->Row(y)[x]);
}

void RasterDC::FillRect(int left, int top, int right, int bottom, const Brush& brush) {
    FillRectIn(*m_bmp, left, top, right, bottom, brush, XrgbPixel);
}

void RasterDC::Rectangle(int left, int top, int right, int bottom) {
    RectangleIn(*m_bmp, m_pen, m_brush, left, top, right, bottom, XrgbPixel);
}

void RasterDC::Ellipse(int left, int top, int right, int bottom) {
    EllipseIn(*m_bmp, m_pen, m_brush, left, top, right, bottom, XrgbPixel);
}

void RasterDC::MoveTo(int x, int y) {
    m_x = x;
    m_y = y;
}

void RasterDC::LineTo(int x, int y) {
    const int64_t x0 = m_x, y0 = m_y;
    m_x = x;
    m_y = y;
    LineIn(*m_bmp, m_pen, x0, y0, x, y, XrgbPixel);
}

void RasterDC::BitBlt(int xDest, int yDest, int width, int height, const Bitmap& src, int xSrc,
                      int ySrc) {
    // Only the part inside both bitmaps.
    int64_t i0 = std::max<int64_t>({0, -int64_t(xDest), -int64_t(xSrc)});
    int64_t j0 = std::max<int64_t>({0, -int64_t(yDest), -int64_t(ySrc)});
    int64_t i1 =
        std::min<int64_t>({width, int64_t(m_bmp->Width()) - xDest, int64_t(src.Width()) - xSrc});
    int64_t j1 =
        std::min<int64_t>({height, int64_t(m_bmp->Height()) - yDest, int64_t(src.Height()) - ySrc});
    if (i0 >= i1)
        return;
    // Within one bitmap, rows go in the order that reads each before it is overwritten.
    const bool up = &src == m_bmp && yDest > ySrc;
    for (int64_t k = j0; k < j1; ++k) {
        int64_t j = up ? j1 - 1 - (k - j0) : k;
        std::memmove(m_bmp->Row(int(yDest + j)) + xDest + i0, src.Row(int(ySrc + j)) + xSrc + i0,
                     size_t(i1 - i0) * sizeof(uint32_t));
    }
}

bool RasterDC::StretchDIBits(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc,
                             int wSrc, int hSrc, const DibView& dib) {
    return StretchDib(*m_bmp, xDest, yDest, wDest, hDest, dib, xSrc, ySrc, wSrc, hSrc,
                      m_stretchMode);
}

bool StretchDib(Bitmap& dest, int xDest, int yDest, int wDest, int hDest, const DibView& dib,
                int xSrc, int ySrc, int wSrc, int hSrc, int mode) {
    BitmapRows rows{dest};
    return StretchInto(rows, xDest, yDest, wDest, hDest, dib, xSrc, ySrc, wSrc, hSrc, mode);
}

bool Picture16::Create(int width, int height) {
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

Pen Picture16DC::SelectPen(const Pen& pen) {
    return std::exchange(m_pen, pen);
}
Brush Picture16DC::SelectBrush(const Brush& brush) {
    return std::exchange(m_brush, brush);
}

int Picture16DC::SetStretchBltMode(int mode) {
    if (mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    return std::exchange(m_stretchMode, mode);
}

void Picture16DC::Rectangle(int left, int top, int right, int bottom) {
    RectangleIn(*m_pic, m_pen, m_brush, left, top, right, bottom, Vga16Pixel);
}

void Picture16DC::Ellipse(int left, int top, int right, int bottom) {
    EllipseIn(*m_pic, m_pen, m_brush, left, top, right, bottom, Vga16Pixel);
}

void Picture16DC::MoveTo(int x, int y) {
    m_x = x;
    m_y = y;
}

void Picture16DC::LineTo(int x, int y) {
    const int64_t x0 = m_x, y0 = m_y;
    m_x = x;
    m_y = y;
    LineIn(*m_pic, m_pen, x0, y0, x, y, Vga16Pixel);
}

void Picture16DC::FillRect(int left, int top, int right, int bottom, const Brush& brush) {
    FillRectIn(*m_pic, left, top, right, bottom, brush, Vga16Pixel);
}

bool Picture16DC::StretchDIBits(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc,
                                int wSrc, int hSrc, const DibView& dib) {
    if (dib.IsValid() && dib.BitCount() == 8 &&
        (m_stretchMode == BLACKONWHITE || m_stretchMode == WHITEONBLACK ||
         m_stretchMode == COLORONCOLOR)) {
        IndexedInto16 stretch(dib, m_stretchMode);
        return stretch.Stretch(*m_pic, xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc);
    }
    Picture16Rows rows{*m_pic, {}, {}};
    return StretchInto(rows, xDest, yDest, wDest, hDest, dib, xSrc, ySrc, wSrc, hSrc,
                       m_stretchMode);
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
