/*
 * Keeps a list of equally sized 16-colour pictures, packed two pixels to a byte, one picture after
 * another in m_pixels. Add and Replace turn bitmaps or index pictures into nibbles through
 * StorePicture; Draw, GetPixels and GetRgb turn them back into colours through kVga16. Write and
 * Read carry the list through an archive as a small head followed by a 4-bit bitmap with four
 * pictures to a row. Create or a successful Read has to come before pictures can be added or
 * drawn. The public methods work on the list under m_mutex, and those that alter pictures also
 * raise m_changes.
 */
#include "platform/win/ImageList.h"

#include "platform/win/Archive.h"
#include "platform/win/Dib.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Put16 stores the low byte first, so the stream begins with 'I' and then 'L'.
constexpr WORD kMagic = 0x4C49; // "IL"
constexpr WORD kVersion = 0x0101;
// Create and Read both hold the sides to this limit, which keeps the int products of sides and
// picture counts in range.
constexpr int kMaxSide = 4096;
constexpr int kPicturesPerRow = 4;
// Fields up to offset 20, then four 16-bit overlay entries: 20 + 8 = 28.
constexpr size_t kHeadSize = 28;
constexpr size_t kInfoSize = 40;
constexpr DWORD CLR_NONE = 0xFFFFFFFF;

// The four helpers fix the byte order as low byte first, whatever the machine's own order is.
void Put16(BYTE* p, WORD v) {
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
}
void Put32(BYTE* p, DWORD v) {
    for (int i = 0; i < 4; ++i)
        p[i] = BYTE(v >> (8 * i));
}
WORD Get16(const BYTE* p) {
    return WORD(p[0] | (p[1] << 8));
}
DWORD Get32(const BYTE* p) {
    return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24);
}

// The even pixel of a pair is the high nibble, as in 4-bit bitmaps: x = 5 is the low nibble of
// byte 2.
int GetNibble(const BYTE* row, int x) {
    return (x & 1) ? (row[x >> 1] & 15) : (row[x >> 1] >> 4);
}
// v has to be 0 to 15; at an odd x a larger value would also set bits of the neighbouring pixel.
void SetNibble(BYTE* row, int x, int v) {
    BYTE& b = row[x >> 1];
    b = (x & 1) ? BYTE((b & 0xF0) | v) : BYTE((b & 0x0F) | (v << 4));
}

// Copies cx nibbles from src starting at nibble sx into dst starting at nibble dx.
void CopyNibbles(BYTE* dst, int dx, const BYTE* src, int sx, int cx) {
    // When both starts fall on a byte boundary whole bytes are copied, and an odd last pixel goes
    // in alone so that the destination's neighbouring nibble survives. Otherwise each nibble is
    // moved: with 5-pixel pictures the second one in a row starts at nibble 5, inside byte 2.
    if (!(dx & 1) && !(sx & 1)) {
        std::memcpy(dst + dx / 2, src + sx / 2, size_t(cx / 2));
        if (cx & 1)
            SetNibble(dst, dx + cx - 1, GetNibble(src, sx + cx - 1));
        return;
    }
    for (int i = 0; i < cx; ++i)
        SetNibble(dst, dx + i, GetNibble(src, sx + i));
}

} // namespace

// Calling this on a list already created starts it over with the new size and no pictures.
bool CImageList::Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow) {
    if (cx < 1 || cy < 1 || cx > kMaxSide || cy > kMaxSide || nInitial < 0 || nGrow < 0)
        return false;
    if ((nFlags & ~ILC_COLOR4) != 0) // no mask, no other depth
        return false;
    std::lock_guard lock(m_mutex);
    m_bCreated = true;
    m_cx = cx;
    m_cy = cy;
    // An odd width leaves the low nibble of the last byte unused: 5 pixels take 3 bytes.
    m_rowBytes = (cx + 1) / 2;
    // A step of at least 1 lets the reported capacity move on when the list is full.
    m_nGrow = std::max(nGrow, 1);
    m_count = 0;
    m_capacity = size_t(nInitial);
    // Memory follows the pictures actually added; the capacity is only reported.
    std::vector<BYTE>().swap(m_pixels);
    ++m_changes;
    return true;
}

bool CImageList::DeleteImageList() {
    std::lock_guard lock(m_mutex);
    if (!m_bCreated)
        return false;
    m_bCreated = false;
    m_cx = m_cy = m_rowBytes = 0;
    m_count = m_capacity = 0;
    // The swap gives the memory back, which clear() would not do.
    std::vector<BYTE>().swap(m_pixels);
    ++m_changes;
    return true;
}

bool CImageList::IsCreated() const {
    std::lock_guard lock(m_mutex);
    return m_bCreated;
}

int CImageList::GetImageCount() const {
    std::lock_guard lock(m_mutex);
    return int(m_count);
}

bool CImageList::GetImageSize(int& cx, int& cy) const {
    std::lock_guard lock(m_mutex);
    if (!m_bCreated)
        return false;
    cx = m_cx;
    cy = m_cy;
    return true;
}

// The count runs on through DeleteImageList and Create instead of restarting, so a kept value that
// still matches means no change in between. Reserve does not raise it, as the pictures stay the
// same.
uint64_t CImageList::GetChangeCount() const {
    std::lock_guard lock(m_mutex);
    return m_changes;
}

// Takes no lock and checks nothing: the caller holds m_mutex, has made room for nImage, and has
// seen that the bitmap covers m_cy rows and the columns xOffset to xOffset + m_cx - 1.
void CImageList::StorePicture(size_t nImage, const win::Bitmap& bitmap, int xOffset) {
    BYTE* pic = Picture(nImage);
    win::Vga16Cache cache;
    for (int y = 0; y < m_cy; ++y) {
        const uint32_t* src = bitmap.Row(y) + xOffset;
        BYTE* dst = pic + size_t(y) * size_t(m_rowBytes);
        // Runs of one colour are common: the last one is looked up once.
        uint32_t last = src[0];
        int index = cache.Lookup(last);
        // Remembers the last colour and its index across calls within the row, so only a change of
        // colour reaches the cache.
        auto nearest = [&](uint32_t c) {
            if (c != last) {
                last = c;
                index = cache.Lookup(c);
            }
            return index;
        };
        int x = 0;
        for (; x + 1 < m_cx; x += 2) {
            const int hi = nearest(src[x]);
            dst[x / 2] = BYTE((hi << 4) | nearest(src[x + 1]));
        }
        // The last pixel of an odd width goes into the high nibble, with the unused low one set to
        // 0.
        if (x < m_cx)
            dst[x / 2] = BYTE(nearest(src[x]) << 4);
    }
}

// The loops share x, each taking over where the wider one stopped. With SSE2 on a little-endian
// machine a width of 47 goes as 32 pixels, then 8, then three pairs, then pixel 46 alone. The
// caller's duties are those of the other overload.
void CImageList::StorePicture(size_t nImage, const win::Picture16& picture) {
    BYTE* pic = Picture(nImage);
    for (int y = 0; y < m_cy; ++y) {
        const uint8_t* src = picture.Row(y);
        BYTE* dst = pic + size_t(y) * size_t(m_rowBytes);
        int x = 0;
#if defined(__SSE2__)
        // Thirty-two pixels into sixteen bytes at a time: in each 16-bit lane the first
        // pixel's index moves up a nibble and the second's down a byte, then the lanes are
        // narrowed to bytes.
        const __m128i low = _mm_set1_epi8(0x0F), high = _mm_set1_epi16(0x00F0);
        const auto pairs = [&](const uint8_t* p) {
            // Indices 0x0A, 0x03 load as the lane 0x030A; moved up and masked it gives 0xA0, moved
            // down 0x03, together 0xA3. Lanes stay within 255, so the saturating pack below does
            // not alter them.
            const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), low);
            return _mm_or_si128(_mm_and_si128(_mm_slli_epi16(v, 4), high), _mm_srli_epi16(v, 8));
        };
        for (; x + 32 <= m_cx; x += 32)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x / 2),
                             _mm_packus_epi16(pairs(src + x), pairs(src + x + 16)));
#endif
        // Eight pixels into four bytes at a time: each pair of index bytes (low nibbles
        // only) becomes one byte, first pixel high, then the four bytes are gathered.
        if constexpr (std::endian::native == std::endian::little)
            for (; x + 8 <= m_cx; x += 8) {
                uint64_t w;
                std::memcpy(&w, src + x, 8);
                w &= 0x0F0F0F0F0F0F0F0Fu;
                // For indices 1 to 8 the bytes kept here are 12, 34, 56 and 78 in hex, each in a
                // 16-bit lane of its own. The next two steps close the gaps to 0x78563412, which
                // is stored as 12 34 56 78.
                uint64_t p = ((w << 4) | (w >> 8)) & 0x00FF00FF00FF00FFu;
                p = (p | (p >> 8)) & 0x0000FFFF0000FFFFu;
                const uint32_t four = uint32_t(p | (p >> 16));
                std::memcpy(dst + x / 2, &four, 4);
            }
        // The cast drops the upper bits of the first index as the mask does for the second, so the
        // tail gives the same bytes as the wide loops.
        for (; x + 1 < m_cx; x += 2)
            dst[x / 2] = BYTE((src[x] << 4) | (src[x + 1] & 15));
        if (x < m_cx)
            dst[x / 2] = BYTE(src[x] << 4);
    }
}

// Adds exactly one picture, the top left m_cx by m_cy pixels; a wider source is not cut into
// several as the Bitmap overload does. Returns the new index, or -1 when the list is not created
// or the source is too small.
int CImageList::Add(const win::Picture16& picture) {
    std::lock_guard lock(m_mutex);
    if (!m_bCreated || picture.Width() < m_cx || picture.Height() < m_cy)
        return -1;
    const size_t index = m_count;
    if (m_count + 1 > m_capacity)
        m_capacity = std::max(m_capacity + size_t(m_nGrow), m_count + 1);
    Grow(1);
    StorePicture(index, picture);
    // Counted only once stored, so an exception before this point leaves the number of pictures as
    // it was.
    ++m_count;
    ++m_changes;
    return int(index);
}

bool CImageList::Replace(int nImage, const win::Picture16& picture) {
    std::lock_guard lock(m_mutex);
    if (!m_bCreated || nImage < 0 || size_t(nImage) >= m_count || picture.Width() < m_cx ||
        picture.Height() < m_cy)
        return false;
    StorePicture(size_t(nImage), picture);
    ++m_changes;
    return true;
}

// Cuts the bitmap into pictures from left to right and returns the index of the first. With m_cx =
// 32 a width of 100 gives 3 pictures, and the last 4 columns are ignored.
int CImageList::Add(const win::Bitmap& bitmap) {
    std::lock_guard lock(m_mutex);
    if (!m_bCreated || bitmap.Width() < m_cx || bitmap.Height() < m_cy)
        return -1;
    size_t n = size_t(bitmap.Width() / m_cx);
    size_t first = m_count;
    // One growth step may be too small for the whole strip: capacity 4, step 2, count 4 and 5 new
    // pictures give max(6, 9) = 9.
    if (m_count + n > m_capacity)
        m_capacity = std::max(m_capacity + size_t(m_nGrow), m_count + n);
    Grow(n);
    for (size_t i = 0; i < n; ++i)
        StorePicture(first + i, bitmap, int(i) * m_cx);
    m_count += n;
    ++m_changes;
    return int(first);
}

// Uses only the top left picture of the bitmap, however wide it is.
bool CImageList::Replace(int nImage, const win::Bitmap& bitmap) {
    std::lock_guard lock(m_mutex);
    if (!m_bCreated || nImage < 0 || size_t(nImage) >= m_count || bitmap.Width() < m_cx ||
        bitmap.Height() < m_cy)
        return false;
    StorePicture(size_t(nImage), bitmap, 0);
    ++m_changes;
    return true;
}

bool CImageList::Reserve(int nImages) {
    std::lock_guard lock(m_mutex);
    if (!m_bCreated || nImages < 0)
        return false;
    const size_t bytes = size_t(nImages) * PictureBytes();
    // vector::reserve reports an impossible size and a lack of memory by different exceptions;
    // both derive from std::exception.
    try {
        if (bytes > m_pixels.capacity())
            m_pixels.reserve(bytes);
    } catch (const std::exception&) { // too large, or no memory for it: the list as it was
        return false;
    }
    // Raised only after the memory was obtained, and not lowered by a smaller request.
    m_capacity = std::max(m_capacity, size_t(nImages));
    return true;
}

bool CImageList::Remove(int nImage) {
    std::lock_guard lock(m_mutex);
    if (!m_bCreated)
        return false;
    // -1 empties the list, which stays created with its picture size and reported capacity;
    // clear() also keeps the vector's memory for later pictures.
    if (nImage == -1) {
        m_count = 0;
        m_pixels.clear();
    } else {
        if (nImage < 0 || size_t(nImage) >= m_count)
            return false;
        // Erasing closes the gap, so the pictures behind nImage move down and their indices drop
        // by one.
        auto at = m_pixels.begin() + ptrdiff_t(size_t(nImage) * PictureBytes());
        m_pixels.erase(at, at + ptrdiff_t(PictureBytes()));
        --m_count;
    }
    ++m_changes;
    return true;
}

// Paints opaquely, all 16 colours included, and clips to the bitmap. A picture wholly outside
// still returns true.
bool CImageList::Draw(win::RasterDC& dc, int nImage, int x, int y) const {
    std::lock_guard lock(m_mutex);
    if (!m_bCreated || nImage < 0 || size_t(nImage) >= m_count)
        return false;
    win::Bitmap& bmp = dc.GetBitmap();
    const BYTE* pic = Picture(size_t(nImage));
    for (int py = 0; py < m_cy; ++py) {
        int dy = y + py;
        if (dy < 0 || dy >= bmp.Height())
            continue;
        const BYTE* row = pic + size_t(py) * size_t(m_rowBytes);
        uint32_t* out = bmp.Row(dy);
        // At x = -3 the first pixel drawn is px = 3, landing in column 0, so out is not indexed
        // below zero.
        for (int px = std::max(0, -x); px < m_cx && x + px < bmp.Width(); ++px)
            out[x + px] = win::kVga16[GetNibble(row, px)];
    }
    return true;
}

// Gives the colours row by row from the top without padding; out is left alone when the call
// fails.
bool CImageList::GetPixels(int nImage, std::vector<uint32_t>& out) const {
    std::lock_guard lock(m_mutex);
    if (!m_bCreated || nImage < 0 || size_t(nImage) >= m_count)
        return false;
    out.resize(size_t(m_cx) * size_t(m_cy));
    const BYTE* pic = Picture(size_t(nImage));
    uint32_t* o = out.data();
    for (int py = 0; py < m_cy; ++py) {
        const BYTE* row = pic + size_t(py) * size_t(m_rowBytes);
        for (int px = 0; px < m_cx; ++px)
            *o++ = win::kVga16[GetNibble(row, px)];
    }
    return true;
}

// rgb must have room for 3 * m_cx * m_cy bytes; they are written as red, green, blue from the top
// row down, without row padding.
bool CImageList::GetRgb(int nImage, unsigned char* rgb) const {
    std::lock_guard lock(m_mutex);
    if (!rgb || !m_bCreated || nImage < 0 || size_t(nImage) >= m_count)
        return false;
    const BYTE* pic = Picture(size_t(nImage));
    for (int py = 0; py < m_cy; ++py) {
        const BYTE* row = pic + size_t(py) * size_t(m_rowBytes);
        for (int px = 0; px < m_cx; ++px) {
            uint32_t c = win::kVga16[GetNibble(row, px)];
            *rgb++ = BYTE(c >> 16);
            *rgb++ = BYTE(c >> 8);
            *rgb++ = BYTE(c);
        }
    }
    return true;
}

// Returns the colour index 0 to 15, or -1 for a picture or position outside the list.
int CImageList::GetPixelIndex(int nImage, int x, int y) const {
    std::lock_guard lock(m_mutex);
    if (!m_bCreated || nImage < 0 || size_t(nImage) >= m_count || x < 0 || y < 0 || x >= m_cx ||
        y >= m_cy)
        return -1;
    const BYTE* pic = Picture(size_t(nImage));
    return GetNibble(pic + size_t(y) * size_t(m_rowBytes), x);
}

// Holds the lock until the last row is written, so the head and the pictures describe the same
// state. The count has to fit the head's 16-bit field.
bool CImageList::Write(CArchive* pArchive) const {
    std::lock_guard lock(m_mutex);
    if (!pArchive || !m_bCreated || m_count > 0xFFFF)
        return false;
    // The pictures as one bitmap file, four to a row of pictures, rows stored bottom-up.
    const int width = m_cx * kPicturesPerRow;
    // Rounds up, 5 pictures making 2 rows; an empty list still gets one blank row, and Read
    // expects the same.
    const size_t gridRows = std::max<size_t>(1, (m_count + kPicturesPerRow - 1) / kPicturesPerRow);
    const int height = int(gridRows) * m_cy;
    // Bitmap rows are padded to 4 bytes: pictures 5 wide give 20 pixels or 80 bits, hence 12
    // bytes.
    const size_t stride = ((size_t(width) * 4 + 31) / 32) * 4;
    const DWORD offBits = DWORD(kBitmapFileHeaderSize + kInfoSize + 16 * 4);
    // Worked out in 64 bits because 65535 pictures of 4096 by 4096 need 2^39 bytes, which would
    // wrap in 32.
    const uint64_t fileSize = offBits + uint64_t(stride) * uint64_t(height);
    if (fileSize > 0xFFFFFFFFu)
        return false; // checked before anything is written, so the stream stays whole

    CArchive& ar = *pArchive;
    BYTE head[kHeadSize] = {};
    Put16(head + 0, kMagic);
    Put16(head + 2, kVersion);
    Put16(head + 4, WORD(m_count));
    // Capped rather than cut to 16 bits, since a capacity of 65536 would otherwise be stored as 0.
    Put16(head + 6, WORD(std::min<size_t>(std::max(m_capacity, m_count), 0xFFFF)));
    Put16(head + 8, WORD(std::min(m_nGrow, 0xFFFF)));
    Put16(head + 10, WORD(m_cx));
    Put16(head + 12, WORD(m_cy));
    Put32(head + 14, CLR_NONE);
    Put16(head + 18, WORD(ILC_COLOR4));
    for (int i = 0; i < 4; ++i)
        Put16(head + 20 + 2 * i, 0xFFFF); // no overlay images
    ar.Write(head, kHeadSize);

    BYTE fh[kBitmapFileHeaderSize + kInfoSize + 16 * 4] = {};
    fh[0] = 'B';
    fh[1] = 'M';
    Put32(fh + 2, DWORD(fileSize));
    Put32(fh + 10, offBits);
    BYTE* bi = fh + kBitmapFileHeaderSize;
    Put32(bi + 0, DWORD(kInfoSize));
    Put32(bi + 4, DWORD(width));
    // A positive height marks the rows as stored bottom-up, which the loop below relies on.
    Put32(bi + 8, DWORD(height));
    Put16(bi + 12, 1);
    Put16(bi + 14, 4);
    Put32(bi + 16, BI_RGB);
    Put32(bi + 20, DWORD(stride * size_t(height)));
    Put32(bi + 32, 16);
    for (int i = 0; i < 16; ++i) {
        BYTE* q = bi + kInfoSize + 4 * i;
        // Table entries are blue, green, red and a zero byte, while kVga16 holds red in bits 16 to
        // 23.
        q[0] = BYTE(win::kVga16[i]);
        q[1] = BYTE(win::kVga16[i] >> 8);
        q[2] = BYTE(win::kVga16[i] >> 16);
    }
    ar.Write(fh, sizeof fh);

    // One row of pictures at a time: the stream holds its cy rows last one first.
    std::vector<BYTE> block(stride * size_t(m_cy));
    // The last row of pictures goes first: with 5 pictures that is picture 4 alone, its three
    // empty cells left at index 0, then pictures 0 to 3.
    for (size_t g = gridRows; g-- > 0;) {
        std::fill(block.begin(), block.end(), 0);
        for (int k = 0; k < kPicturesPerRow; ++k) {
            size_t n = g * kPicturesPerRow + size_t(k);
            if (n >= m_count)
                break;
            const BYTE* pic = Picture(n);
            for (int py = 0; py < m_cy; ++py)
                CopyNibbles(block.data() + size_t(m_cy - 1 - py) * stride, k * m_cx,
                            pic + size_t(py) * size_t(m_rowBytes), 0, m_cx);
        }
        ar.Write(block.data(), UINT(block.size()));
    }
    return true;
}

// Parses everything into locals and takes the lock only to install the result, so a refused or
// broken stream leaves the list as it was, though the archive has moved on.
bool CImageList::Read(CArchive* pArchive) {
    if (!pArchive)
        return false;
    CArchive& ar = *pArchive;
    BYTE head[kHeadSize];
    ar.ReadExact(head, kHeadSize);
    const size_t count = Get16(head + 4);
    const size_t capacity = Get16(head + 6);
    const int grow = Get16(head + 8);
    const int cx = Get16(head + 10), cy = Get16(head + 12);
    const WORD flags = Get16(head + 18);
    if (Get16(head) != kMagic || Get16(head + 2) != kVersion || cx < 1 || cy < 1 || cx > kMaxSide ||
        cy > kMaxSide || (flags & ~ILC_COLOR4) != 0)
        return false;

    BYTE fh[kBitmapFileHeaderSize + kInfoSize];
    ar.ReadExact(fh, sizeof fh);
    const BYTE* bi = fh + kBitmapFileHeaderSize;
    const size_t gridRows = std::max<size_t>(1, (count + kPicturesPerRow - 1) / kPicturesPerRow);
    // Read as signed, so a top-down bitmap, which has a negative height, fails the comparison
    // below.
    const int64_t width = int32_t(Get32(bi + 4)), height = int32_t(Get32(bi + 8));
    DWORD colors = Get32(bi + 32);
    // In a bitmap header 0 stands for the full table, 16 entries at 4 bits.
    if (colors == 0)
        colors = 16;
    const DWORD offBits = Get32(fh + 10);
    // The dimensions must be those Write would give for this count and picture size. The last test
    // also keeps the gap computed further down from wrapping below zero.
    if (fh[0] != 'B' || fh[1] != 'M' || Get32(bi) != kInfoSize ||
        width != int64_t(cx) * kPicturesPerRow || height != int64_t(gridRows) * cy ||
        Get16(bi + 14) != 4 || Get32(bi + 16) != BI_RGB || colors > 16 ||
        offBits < sizeof fh + 4 * colors)
        return false;

    BYTE table[16 * 4];
    ar.ReadExact(table, 4 * colors);
    int map[16] = {};
    for (DWORD i = 0; i < colors; ++i) {
        const BYTE* q = table + 4 * i;
        // The table may hold other colours or another order; each entry is matched to the nearest
        // colour of the fixed palette.
        map[i] = win::NearestVga16((DWORD(q[2]) << 16) | (DWORD(q[1]) << 8) | q[0]);
    }
    // Whatever lies between the table and the rows.
    uint64_t gap = offBits - (sizeof fh + 4 * colors);
    ar.CheckAvailable(gap, 1);
    // Skipped through a small buffer, as the gap's length comes from the stream: 600 bytes go as
    // 256, 256 and 88.
    for (BYTE skip[256]; gap;) {
        size_t k = size_t(std::min<uint64_t>(gap, sizeof skip));
        ar.ReadExact(skip, k);
        gap -= k;
    }
    const size_t stride = ((size_t(width) * 4 + 31) / 32) * 4;
    ar.CheckAvailable(uint64_t(height), stride);

    // The rows are there, so the pictures they hold can be allocated.
    const int rowBytes = (cx + 1) / 2;
    const size_t picBytes = size_t(rowBytes) * size_t(cy);
    std::vector<BYTE> block(stride * size_t(cy));
    std::vector<BYTE> pixels(count * picBytes); // odd widths copy in nibble by nibble
    // A table whose entries all map to themselves spares the pass over each pixel.
    bool identity = true;
    for (DWORD i = 0; i < colors; ++i)
        identity = identity && map[i] == int(i);
    for (size_t g = gridRows; g-- > 0;) {
        ar.ReadExact(block.data(), block.size());
        if (!identity)
            for (int r = 0; r < cy; ++r) {
                BYTE* row = block.data() + size_t(r) * stride;
                for (int x = 0; x < int(width); ++x) {
                    int v = GetNibble(row, x);
                    // An index beyond the table has no colour to map and becomes 0.
                    SetNibble(row, x, v < int(colors) ? map[v] : 0);
                }
            }
        for (int k = 0; k < kPicturesPerRow; ++k) {
            size_t n = g * kPicturesPerRow + size_t(k);
            if (n >= count)
                break;
            BYTE* pic = pixels.data() + n * picBytes;
            // Undoes the flip made by Write: the block's last row is the top row of its pictures.
            for (int py = 0; py < cy; ++py)
                CopyNibbles(pic + size_t(py) * size_t(rowBytes), 0,
                            block.data() + size_t(cy - 1 - py) * stride, k * cx, cx);
        }
    }

    std::lock_guard lock(m_mutex);
    m_bCreated = true;
    m_cx = cx;
    m_cy = cy;
    m_rowBytes = rowBytes;
    m_nGrow = std::max(grow, 1);
    m_count = count;
    m_capacity = std::max(capacity, count);
    // The former pictures end up in the local vector, which is destroyed after the lock declared
    // later, so their memory is freed outside it.
    m_pixels.swap(pixels);
    ++m_changes;
    return true;
}
