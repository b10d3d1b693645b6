/*
 * Reads the header fields of a bitmap in memory, works out where its colour table and rows lie,
 * and decodes rows into 0x00RRGGBB pixels. The size query, the colour table accessor and the
 * parser share one layout calculation; the size query goes by the first 40 bytes alone, while the
 * other two also require header and table to fit. Parsing checks the bounds once and keeps a
 * pointer to the rows in the caller's bytes, so those bytes must outlive the view. Row decoding
 * then checks nothing and relies on its caller's range.
 */
#include "platform/win/Dib.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

namespace win {
namespace {

// Each byte is widened to unsigned first: a BYTE promotes to int, where 0x80 shifted by 24 would
// reach the sign bit. Going byte by byte also makes alignment and host byte order irrelevant.
uint32_t Rd32(const BYTE* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t Rd16(const BYTE* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

// The header fields in host order, with where the colour table starts and how many
// entries it has; false when the header itself does not fit.
struct Layout {
    uint32_t size;
    int32_t width;
    int32_t height;
    int bits;
    uint32_t compression;
    uint64_t tableOffset;
    uint64_t tableCount;
};

// The layout the first 40 bytes give, whatever follows them.
bool HeaderLayout(const BYTE* p, size_t n, Layout& l) {
    if (!p || n < 40)
        return false;
    l.size = Rd32(p);
    if (l.size < 40)
        return false;
    l.width = int32_t(Rd32(p + 4));
    l.height = int32_t(Rd32(p + 8));
    l.bits = Rd16(p + 14);
    l.compression = Rd32(p + 16);
    uint32_t clrUsed = Rd32(p + 32);
    l.tableOffset = l.size;
    // Without room for them in the header, the three masks follow it.
    if (l.compression == BI_BITFIELDS && l.size < 52)
        l.tableOffset += 12;
    // A count of zero means a full table at these depths, so 4 bits give 16 entries. Deeper pixels
    // have no table then, but a nonzero count still moves the rows back by 4 bytes an entry.
    if (l.bits >= 1 && l.bits <= 8)
        l.tableCount = clrUsed ? clrUsed : (1u << l.bits);
    else
        l.tableCount = clrUsed;
    return true;
}

// The sums are in 64 bits, so 32-bit sizes and counts from the header cannot wrap around and pass
// the test.
bool ReadLayout(const BYTE* p, size_t n, Layout& l) {
    return HeaderLayout(p, n, l) && l.size <= n && l.tableOffset + 4 * l.tableCount <= n;
}

void MaskParams(uint32_t mask, int& shift, int& maxval) {
    if (!mask) {
        shift = 0;
        maxval = 0;
        return;
    }
    shift = std::countr_zero(mask);
    // For 0x7C00 the shift is 10 and the maximum 31. The cap keeps the maximum of a very wide mask
    // small; ReadRow() limits the scaled result to 255 to match.
    maxval = int(std::min<uint32_t>(mask >> shift, 0xFFFF));
}

} // namespace

uint64_t DibBytesNeeded(const void* data, size_t size) {
    Layout l;
    if (!HeaderLayout(static_cast<const BYTE*>(data), size, l))
        return 0;
    // Every term fits in 64 bits; the rows' product may not, and then nothing is enough.
    const uint64_t before = l.tableOffset + 4 * l.tableCount;
    const uint64_t stride = ((uint64_t(uint32_t(l.width)) * uint64_t(l.bits) + 31) / 32) * 4;
    const uint64_t height = l.height < 0 ? uint64_t(-int64_t(l.height)) : uint64_t(l.height);
    // Stride is 0 when width or depth is 0, so it is tested before dividing.
    if (stride && height > (UINT64_MAX - before) / stride)
        return UINT64_MAX;
    return before + stride * height;
}

RGBQUAD* DibColorTable(void* data, size_t size, size_t* count) {
    Layout l;
    if (!ReadLayout(static_cast<BYTE*>(data), size, l)) {
        if (count)
            *count = 0;
        return nullptr;
    }
    if (count)
        *count = size_t(l.tableCount);
    return reinterpret_cast<RGBQUAD*>(static_cast<BYTE*>(data) + l.tableOffset);
}

bool DibView::Parse(const void* data, size_t size) {
    *this = DibView();
    const BYTE* p = static_cast<const BYTE*>(data);
    Layout l;
    if (!ReadLayout(p, size, l))
        return false;
    // INT32_MIN has no positive counterpart that fits m_height. A positive width also makes the
    // stride nonzero, which the division below needs.
    if (l.width <= 0 || l.height == 0 || l.height == INT32_MIN)
        return false;
    switch (l.bits) {
    case 1:
    case 4:
    case 8:
    case 24:
        if (l.compression != BI_RGB)
            return false;
        break;
    case 16:
    case 32:
        if (l.compression != BI_RGB && l.compression != BI_BITFIELDS)
            return false;
        break;
    default:
        return false;
    }
    uint64_t rowsOffset = l.tableOffset + 4 * l.tableCount;
    // Rows are padded to whole 32-bit units: 5 pixels of 24 bits are 120 bits, which gives 4 units
    // or 16 bytes.
    uint64_t stride = ((uint64_t(l.width) * uint64_t(l.bits) + 31) / 32) * 4;
    uint64_t height = l.height < 0 ? uint64_t(-int64_t(l.height)) : uint64_t(l.height);
    uint64_t avail = size - rowsOffset; // ReadLayout checked rowsOffset <= size
    // Dividing avoids the overflow that height * stride could have.
    if (height > avail / stride)
        return false;

    m_width = l.width;
    m_height = int(height);
    m_bits = l.bits;
    m_bottomUp = l.height > 0;
    m_stride = size_t(stride);
    if (l.bits <= 8) {
        // m_palette has 256 slots, so a longer table is cut here, while rowsOffset still skips all
        // of it.
        m_colors = int(std::min<uint64_t>(l.tableCount, 256));
        for (int i = 0; i < m_colors; ++i) {
            const BYTE* q = p + l.tableOffset + 4 * size_t(i);
            m_palette[i] = (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
        }
    }
    if (l.bits == 16 || l.bits == 32) {
        if (l.compression == BI_BITFIELDS) {
            const BYTE* m = p + 40;
            for (int i = 0; i < 3; ++i)
                m_masks[i] = Rd32(m + 4 * i);
        } else if (l.bits == 16) {
            m_masks[0] = 0x7C00;
            m_masks[1] = 0x03E0;
            m_masks[2] = 0x001F;
        } else {
            m_masks[0] = 0xFF0000;
            m_masks[1] = 0x00FF00;
            m_masks[2] = 0x0000FF;
        }
        for (int i = 0; i < 3; ++i)
            MaskParams(m_masks[i], m_shift[i], m_maxval[i]);
    }
    // Set last, because IsValid() goes by this pointer: every refusal above leaves the view
    // invalid.
    m_rows = p + rowsOffset;
    return true;
}

void DibView::ReadRow(int y, int x, int count, uint32_t* out) const {
    const BYTE* row = m_rows + size_t(m_bottomUp ? m_height - 1 - y : y) * m_stride;
    switch (m_bits) {
    case 1:
        for (int i = 0; i < count; ++i) {
            int px = x + i;
            // The leftmost pixel is the highest bit: px 10 is bit 5 of byte 1.
            out[i] = m_palette[(row[px >> 3] >> (7 - (px & 7))) & 1];
        }
        break;
    case 4:
        for (int i = 0; i < count; ++i) {
            int px = x + i;
            BYTE b = row[px >> 1];
            out[i] = m_palette[(px & 1) ? (b & 15) : (b >> 4)];
        }
        break;
    case 8:
        for (int i = 0; i < count; ++i)
            out[i] = m_palette[row[x + i]];
        break;
    case 24:
        for (int i = 0; i < count; ++i) {
            const BYTE* q = row + 3 * size_t(x + i);
            out[i] = (uint32_t(q[2]) << 16) | (uint32_t(q[1]) << 8) | q[0];
        }
        break;
    case 16:
    case 32: {
        bool plain =
            m_bits == 32 && m_masks[0] == 0xFF0000 && m_masks[1] == 0xFF00 && m_masks[2] == 0xFF;
        for (int i = 0; i < count; ++i) {
            uint32_t v =
                m_bits == 16 ? Rd16(row + 2 * size_t(x + i)) : Rd32(row + 4 * size_t(x + i));
            if (plain) {
                out[i] = v & 0xFFFFFF;
                continue;
            }
            uint32_t c[3];
            for (int k = 0; k < 3; ++k) {
                if (!m_maxval[k]) {
                    c[k] = 0;
                    continue;
                }
                uint64_t part = (v & m_masks[k]) >> m_shift[k];
                uint64_t mx = uint64_t(m_maxval[k]);
                // Scales to 0..255 with rounding: 16 of 31 gives (4080 + 15) / 31 = 132, and 31 of
                // 31 gives 255.
                c[k] = uint32_t(std::min<uint64_t>(255, (part * 255 + mx / 2) / mx));
            }
            out[i] = (c[0] << 16) | (c[1] << 8) | c[2];
        }
        break;
    }
    default:
        for (int i = 0; i < count; ++i)
            out[i] = 0;
    }
}

} // namespace win
