/*
 * Writes a header, then the colour masks, the palette and the padded pixel rows into one byte
 * vector. The fields are taken as they stand and are not checked against each other, so the caller
 * keeps the palette in step with clrUsed and bits.
 */
#pragma once
// Builds small device-independent bitmaps byte by byte for the tests.
#include "platform/win/Dib.h"

#include <cstdint>
#include <cstring>
#include <vector>

struct DibBuilder {
    int width = 1, height = 1, bits = 8;
    DWORD compression = BI_RGB;
    DWORD clrUsed = 0;
    std::vector<RGBQUAD> palette;
    std::vector<DWORD> masks; // written after the header (BI_BITFIELDS)
    // Pixels row by row from the top as they are shown: palette indexes for <= 8 bits,
    // raw values otherwise.
    std::vector<uint32_t> pixels;

    // Rows are padded to whole 4-byte units: 3 pixels of 24 bits are 72 bits, and (72 + 31) / 32 =
    // 3 units give 12 bytes.
    size_t Stride() const { return ((size_t(width) * bits + 31) / 32) * 4; }

    std::vector<BYTE> Build(bool topDown = false) const {
        BITMAPINFOHEADER h{};
        h.biSize = 40;
        h.biWidth = width;
        // A negative height marks rows stored from the top down.
        h.biHeight = topDown ? -height : height;
        h.biPlanes = 1;
        h.biBitCount = WORD(bits);
        h.biCompression = compression;
        h.biClrUsed = clrUsed;
        std::vector<BYTE> out(sizeof h);
        std::memcpy(out.data(), &h, sizeof h);
        for (DWORD m : masks)
            Append(out, &m, 4);
        for (const RGBQUAD& q : palette)
            Append(out, &q, 4);
        for (int r = 0; r < height; ++r) {
            // Bottom-up files start with the lowest row, so with height 2 the first row written is
            // y = 1.
            int y = topDown ? r : height - 1 - r;
            std::vector<BYTE> row(Stride(), 0);
            for (int x = 0; x < width; ++x) {
                uint32_t v = pixels.empty() ? 0 : pixels[size_t(y) * size_t(width) + size_t(x)];
                switch (bits) {
                case 1:
                    // The leftmost pixel sits in the highest bit, and for 4 bits in the high half
                    // of the byte.
                    row[size_t(x / 8)] |= BYTE((v & 1) << (7 - x % 8));
                    break;
                case 4:
                    row[size_t(x / 2)] |= BYTE((v & 15) << (x % 2 ? 0 : 4));
                    break;
                default:
                    for (int k = 0; k < bits / 8; ++k)
                        row[size_t(x * bits / 8 + k)] = BYTE(v >> (8 * k));
                }
            }
            out.insert(out.end(), row.begin(), row.end());
        }
        return out;
    }

    static void Append(std::vector<BYTE>& out, const void* p, size_t n) {
        const BYTE* b = static_cast<const BYTE*>(p);
        out.insert(out.end(), b, b + n);
    }
};

// The table stores blue first, so 0x102030 becomes 30 20 10 and a zero byte.
inline RGBQUAD Quad(uint32_t xrgb) {
    return RGBQUAD{BYTE(xrgb), BYTE(xrgb >> 8), BYTE(xrgb >> 16), 0};
}
