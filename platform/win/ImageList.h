#pragma once
// Image lists: pictures of one fixed size kept at 16 colours (the standard 4-bit palette,
// two pixels a byte), with the image-list stream for the archive. A mutex inside lets the
// loader's worker add pictures while the UI thread copies them out.
#include "platform/win/Raster.h"
#include "platform/win/WinTypes.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CArchive;

// Creation flags; only the 4-bit colour depth without a mask is kept.
constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR = 0x0000;
constexpr UINT ILC_COLOR4 = 0x0004;

class CImageList {
public:
    CImageList() = default;
    ~CImageList() = default;
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    // Sizes from 1 to 4096; flags ILC_COLOR or ILC_COLOR4; counts at least 0 (a growth of
    // 0 counts as 1). Replaces any previous list.
    bool Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
    bool DeleteImageList();
    // True between Create (or a successful Read) and DeleteImageList.
    bool IsCreated() const;

    int GetImageCount() const;
    // False when the list does not exist.
    bool GetImageSize(int& cx, int& cy) const;

    // Appends the bitmap's pictures: a bitmap n times the picture width gives n pictures;
    // each is converted to the 16 colours. The index of the first, or -1 (no list, or a
    // bitmap narrower or lower than one picture).
    int Add(const win::Bitmap& bitmap);
    // Replaces picture nImage with the top-left picture of the bitmap.
    bool Replace(int nImage, const win::Bitmap& bitmap);
    // The same for a picture already of the 16 colours (one picture, the top-left one).
    int Add(const win::Picture16& picture);
    bool Replace(int nImage, const win::Picture16& picture);
    // Room for nImages pictures in all, so that adding up to that many moves none of them
    // again; memory otherwise follows the pictures actually added. False when the list does
    // not exist, nImages is negative or there is no memory for that many (the list is left
    // as it was).
    bool Reserve(int nImages);
    // Removes picture nImage (later ones move down), or every picture for -1.
    bool Remove(int nImage);

    // Draws picture nImage with its top-left corner at (x, y).
    bool Draw(win::RasterDC& dc, int nImage, int x, int y) const;
    // Copies picture nImage as cx * cy xRGB pixels, rows top-down.
    bool GetPixels(int nImage, std::vector<uint32_t>& out) const;
    // Writes picture nImage as cx * cy * 3 bytes of red, green and blue, rows top-down (the
    // layout of a toolkit image), straight from the 16 colours.
    bool GetRgb(int nImage, unsigned char* rgb) const;
    // The palette index (0..15) of one pixel, -1 outside.
    int GetPixelIndex(int nImage, int x, int y) const;
    // Changes with every change of the list, so that a copy can tell it is behind.
    uint64_t GetChangeCount() const;

    // The image-list stream, little-endian: a 28-byte header (WORD "IL" 0x4C49, WORD
    // version 0x0101, WORD count, WORD capacity, WORD growth, WORD cx, WORD cy, DWORD
    // background CLR_NONE, WORD flags ILC_COLOR4, four WORD overlay indexes 0xFFFF), then
    // the pictures as one bitmap file (14-byte file header, BITMAPINFOHEADER, the 16
    // colours, rows bottom-up) four pictures wide, picture i in column i % 4 of row i / 4,
    // at least one row of pictures. Lists of more than 65535 pictures are not written.
    bool Write(CArchive* pArchive) const;
    // Replaces the list with the one in the stream. A damaged stream gives false and leaves
    // the list as it was; errors of the archive itself (its end) are thrown.
    bool Read(CArchive* pArchive);

private:
    void StorePicture(size_t nImage, const win::Bitmap& bitmap, int xOffset);
    void StorePicture(size_t nImage, const win::Picture16& picture);
    size_t PictureBytes() const { return size_t(m_rowBytes) * size_t(m_cy); }

    mutable std::mutex m_mutex;
    bool m_bCreated = false;
    int m_cx = 0;
    int m_cy = 0;
    int m_rowBytes = 0; // (cx + 1) / 2
    int m_nGrow = 1;
    size_t m_capacity = 0; // pictures allocated for
    size_t m_count = 0;
    uint64_t m_changes = 0;
    // m_count pictures of m_cy rows, high nibble first, one after another in one allocation:
    // a large list's lone allocation goes back to the system when the list goes, where
    // thousands of small ones would leave the heap holding their pages.
    std::vector<BYTE> m_pixels;
    BYTE* Picture(size_t nImage) { return m_pixels.data() + nImage * PictureBytes(); }
    const BYTE* Picture(size_t nImage) const { return m_pixels.data() + nImage * PictureBytes(); }
    // Room for n more pictures, grown by half again at least, so that adding one at a time
    // copies each picture a bounded number of times.
    void Grow(size_t n) {
        const size_t need = (m_count + n) * PictureBytes();
        if (need > m_pixels.capacity())
            m_pixels.reserve(std::max(need, m_pixels.capacity() + m_pixels.capacity() / 2));
        m_pixels.resize(need);
    }
};
