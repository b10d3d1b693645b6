#pragma once
// Small PNG files built by the tests, chunk by chunk, so that each can be damaged on purpose.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

using PngBytes = std::vector<uint8_t>;

inline void PutBE32(PngBytes& b, uint32_t v) {
    for (int i = 3; i >= 0; --i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// One chunk: length, type, data and the CRC over type and data (crcDelta spoils it).
inline PngBytes PngChunk(const std::string& type, const PngBytes& data, uint32_t crcDelta = 0) {
    PngBytes b;
    PutBE32(b, uint32_t(data.size()));
    PngBytes body(type.begin(), type.end());
    body.insert(body.end(), data.begin(), data.end());
    b.insert(b.end(), body.begin(), body.end());
    PutBE32(b, uint32_t(crc32(0, body.data(), uInt(body.size()))) + crcDelta);
    return b;
}

inline PngBytes PngHeader(uint32_t w, uint32_t h, int depth, int colorType) {
    PngBytes d;
    PutBE32(d, w);
    PutBE32(d, h);
    d.push_back(uint8_t(depth));
    d.push_back(uint8_t(colorType));
    d.push_back(0); // deflate
    d.push_back(0); // adaptive filtering
    d.push_back(0); // not interlaced
    return d;
}

inline PngBytes Deflate(const PngBytes& raw) {
    uLongf size = compressBound(uLong(raw.size()));
    PngBytes out(size);
    compress2(out.data(), &size, raw.data(), uLong(raw.size()), 9);
    out.resize(size);
    return out;
}

struct PngParts {
    PngBytes ihdr;
    std::vector<PngBytes> before; // chunks between IHDR and IDAT (PLTE, tRNS, text...)
    PngBytes idat;                // compressed rows
    PngBytes after;               // chunks after IDAT, IEND included
};

inline PngBytes JoinPng(const PngParts& p) {
    PngBytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto add = [&](const PngBytes& c) { b.insert(b.end(), c.begin(), c.end()); };
    add(PngChunk("IHDR", p.ihdr));
    for (const PngBytes& c : p.before)
        add(c);
    add(PngChunk("IDAT", p.idat));
    add(p.after);
    return b;
}

// Rows of filter type 0 packed at the given depth from index(x, y) (top row first).
template <class Fn> PngBytes PackedRows(int w, int h, int bitsPerPixel, Fn value) {
    PngBytes raw;
    const int rowBytes = (w * bitsPerPixel + 7) / 8;
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);
        PngBytes row(std::size_t(rowBytes), 0);
        for (int x = 0; x < w; ++x) {
            const uint32_t v = value(x, y);
            if (bitsPerPixel >= 8) {
                for (int k = 0; k < bitsPerPixel / 8; ++k)
                    row[std::size_t(x * bitsPerPixel / 8 + k)] =
                        uint8_t(v >> (bitsPerPixel - 8 - 8 * k));
            } else {
                const int bit = x * bitsPerPixel;
                row[std::size_t(bit / 8)] |=
                    uint8_t((v & ((1u << bitsPerPixel) - 1)) << (8 - bitsPerPixel - bit % 8));
            }
        }
        raw.insert(raw.end(), row.begin(), row.end());
    }
    return raw;
}

// A palette picture: colours as 0xRRGGBB, index(x, y) from the top row.
template <class Fn>
PngParts PalettePngParts(int w, int h, int depth, const std::vector<uint32_t>& colours,
                         Fn index) {
    PngParts p;
    p.ihdr = PngHeader(uint32_t(w), uint32_t(h), depth, 3);
    PngBytes plte;
    for (uint32_t c : colours) {
        plte.push_back(uint8_t(c >> 16));
        plte.push_back(uint8_t(c >> 8));
        plte.push_back(uint8_t(c));
    }
    p.before.push_back(PngChunk("PLTE", plte));
    p.idat = Deflate(PackedRows(w, h, depth, index));
    p.after = PngChunk("IEND", {});
    return p;
}

template <class Fn>
PngBytes PalettePng(int w, int h, int depth, const std::vector<uint32_t>& colours, Fn index) {
    return JoinPng(PalettePngParts(w, h, depth, colours, index));
}

// A true-colour picture (colour type 2, or 6 with alpha) of 8 bits per sample; pixel(x, y)
// gives 0xRRGGBB, or 0xRRGGBBAA with alpha.
template <class Fn> PngBytes TrueColourPng(int w, int h, bool alpha, Fn pixel) {
    PngParts p;
    p.ihdr = PngHeader(uint32_t(w), uint32_t(h), 8, alpha ? 6 : 2);
    p.idat = Deflate(PackedRows(w, h, alpha ? 32 : 24, pixel));
    p.after = PngChunk("IEND", {});
    return JoinPng(p);
}

// The palette of the real previews in small: background, white and a few colours.
inline std::vector<uint32_t> PreviewPalette() {
    std::vector<uint32_t> colours(256, 0);
    colours[0] = 0x212830;
    colours[1] = 0xFFFFFF;
    colours[2] = 0x212830;
    colours[225] = 0xFFFFFF;
    colours[245] = 0xFFFFFF;
    colours[190] = 0xFF0000;
    return colours;
}

} // namespace fixtures
