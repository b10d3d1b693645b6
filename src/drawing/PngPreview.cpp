// Decoding the PNG previews of later releases into a device-independent bitmap, through
// libpng, reading only the bytes of the entry.
#include "src/drawing/PngPreview.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <unordered_map>

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t kInfoHeaderSize = 40;
// The same bounds as a bitmap preview.
constexpr png_uint_32 kMaxSide = 0x7FFF;
// Deflate cannot expand by more than about 1032 to 1: a picture whose rows need more bytes
// than that many times the entry's size claims a size its bytes cannot hold.
constexpr uint64_t kMaxInflateRatio = 1032;
// No chunk of a preview needs more (the palette is 768 bytes).
constexpr png_alloc_size_t kMaxChunkBytes = 1 << 20;

// Ancillary chunks that nothing here uses: skipped unread (their CRC still counts).
constexpr png_byte kIgnoredChunks[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0"
                                      "pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0sTER\0tEXt\0tIME\0zTXt";

struct Input {
    const uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

void ReadFromInput(png_structp png, png_bytep out, png_size_t n) {
    auto* in = static_cast<Input*>(png_get_io_ptr(png));
    if (n > in->size - in->pos)
        png_error(png, "truncated");
    std::memcpy(out, in->data + in->pos, n);
    in->pos += n;
}

void IgnoreWarning(png_structp, png_const_charp) {}
void StopOnError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

struct Header {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool palette = false;
    std::size_t rowBytes = 0; // after the transforms
    png_colorp colors = nullptr;
    int colorCount = 0;
};

// Everything below that libpng may leave by its error jump holds no C++ object.
bool ReadHeader(png_structp png, png_infop info, std::size_t inputSize, Header& h) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    int depth = 0, type = 0, interlace = 0;
    png_get_IHDR(png, info, &h.width, &h.height, &depth, &type, &interlace, nullptr, nullptr);
    const uint64_t sourceRow = png_get_rowbytes(png, info);
    if (h.width == 0 || h.height == 0 ||
        (sourceRow + 1) * h.height > kMaxInflateRatio * inputSize + 1024)
        return false;
    h.palette = type == PNG_COLOR_TYPE_PALETTE;
    if (h.palette) {
        if (!png_get_PLTE(png, info, &h.colors, &h.colorCount) || h.colorCount <= 0)
            return false;
        if (depth < 8)
            png_set_packing(png);
    } else {
        // Eight-bit red, green, blue and alpha, whatever the file holds.
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        if (!(type & PNG_COLOR_MASK_ALPHA))
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    if (interlace != PNG_INTERLACE_NONE)
        png_set_interlace_handling(png);
    png_read_update_info(png, info);
    h.rowBytes = png_get_rowbytes(png, info);
    const std::size_t want = h.palette ? std::size_t(h.width) : std::size_t(h.width) * 4;
    return h.rowBytes == want;
}

bool ReadRows(png_structp png, png_infop info, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    png_read_end(png, info); // a missing end or a damaged last chunk is no picture either
    return true;
}

void PutLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

std::vector<uint8_t> MakeDib(uint32_t width, uint32_t height, int bits, int colors,
                             std::size_t& stride) {
    stride = ((std::size_t(width) * bits + 31) / 32) * 4;
    std::vector<uint8_t> dib(kInfoHeaderSize + 4 * std::size_t(colors) + stride * height, 0);
    uint8_t* p = dib.data();
    PutLE32(p, kInfoHeaderSize);
    PutLE32(p + 4, width);
    PutLE32(p + 8, height);
    p[12] = 1;
    p[14] = uint8_t(bits);
    PutLE32(p + 20, uint32_t(stride * height));
    PutLE32(p + 32, uint32_t(colors));
    return dib;
}

void PutColor(std::vector<uint8_t>& dib, int index, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* q = dib.data() + kInfoHeaderSize + 4 * std::size_t(index);
    q[0] = b;
    q[1] = g;
    q[2] = r;
}

// Red, green, blue and alpha rows laid on white and stored as a DIB: indexed by frequency
// when they have few colours (so that the background is entry 0), else 24-bit.
std::vector<uint8_t> DibFromRgba(const std::vector<uint8_t>& rgba, const Header& h) {
    const std::size_t count = std::size_t(h.width) * h.height;
    std::vector<uint32_t> pixels(count);
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t* s = &rgba[4 * i];
        const unsigned a = s[3];
        uint32_t c = 0;
        for (int k = 0; k < 3; ++k)
            c = c << 8 | ((s[k] * a + 255 * (255 - a) + 127) / 255);
        pixels[i] = c;
    }
    std::unordered_map<uint32_t, std::size_t> freq;
    for (uint32_t c : pixels) {
        ++freq[c];
        if (freq.size() > 256)
            break;
    }
    std::size_t stride = 0;
    if (freq.size() > 256) {
        std::vector<uint8_t> dib = MakeDib(h.width, h.height, 24, 0, stride);
        uint8_t* rows = dib.data() + kInfoHeaderSize;
        for (std::size_t y = 0; y < h.height; ++y) {
            uint8_t* out = rows + (h.height - 1 - y) * stride;
            for (std::size_t x = 0; x < h.width; ++x) {
                const uint32_t c = pixels[y * h.width + x];
                out[3 * x] = uint8_t(c);
                out[3 * x + 1] = uint8_t(c >> 8);
                out[3 * x + 2] = uint8_t(c >> 16);
            }
        }
        return dib;
    }
    std::vector<std::pair<uint32_t, std::size_t>> order(freq.begin(), freq.end());
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    std::unordered_map<uint32_t, uint8_t> index;
    std::vector<uint8_t> dib = MakeDib(h.width, h.height, 8, int(order.size()), stride);
    for (std::size_t i = 0; i < order.size(); ++i) {
        const uint32_t c = order[i].first;
        index[c] = uint8_t(i);
        PutColor(dib, int(i), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
    }
    uint8_t* rows = dib.data() + kInfoHeaderSize + 4 * order.size();
    for (std::size_t y = 0; y < h.height; ++y) {
        uint8_t* out = rows + (h.height - 1 - y) * stride;
        for (std::size_t x = 0; x < h.width; ++x)
            out[x] = index[pixels[y * h.width + x]];
    }
    return dib;
}

struct ReadStruct {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadStruct() { png_destroy_read_struct(&png, &info, nullptr); }
};

} // namespace

bool LooksLikePng(const uint8_t* data, std::size_t size) {
    return data && size >= sizeof kSignature && std::memcmp(data, kSignature, 8) == 0;
}

std::optional<std::vector<uint8_t>> DibFromPng(const uint8_t* data, std::size_t size) {
    if (!LooksLikePng(data, size))
        return std::nullopt;
    ReadStruct rs;
    rs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, StopOnError, IgnoreWarning);
    if (!rs.png)
        return std::nullopt;
    rs.info = png_create_info_struct(rs.png);
    if (!rs.info)
        return std::nullopt;
    Input in{data, size, 0};
    png_set_read_fn(rs.png, &in, ReadFromInput);
    png_set_user_limits(rs.png, kMaxSide, kMaxSide);
    png_set_chunk_malloc_max(rs.png, kMaxChunkBytes);
    // A wrong CRC in any chunk is damage, not something to warn about and use.
    png_set_crc_action(rs.png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_set_keep_unknown_chunks(rs.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(rs.png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks,
                                int(sizeof kIgnoredChunks / 5));

    Header h;
    if (!ReadHeader(rs.png, rs.info, size, h))
        return std::nullopt;

    std::vector<png_bytep> rows(h.height);
    if (h.palette) {
        std::size_t stride = 0;
        std::vector<uint8_t> dib = MakeDib(h.width, h.height, 8, h.colorCount, stride);
        for (int i = 0; i < h.colorCount; ++i)
            PutColor(dib, i, h.colors[i].red, h.colors[i].green, h.colors[i].blue);
        uint8_t* first = dib.data() + kInfoHeaderSize + 4 * std::size_t(h.colorCount);
        for (std::size_t y = 0; y < h.height; ++y)
            rows[y] = first + (h.height - 1 - y) * stride; // the DIB is stored bottom-up
        if (!ReadRows(rs.png, rs.info, rows.data()))
            return std::nullopt;
        return dib;
    }
    std::vector<uint8_t> rgba(h.rowBytes * h.height);
    for (std::size_t y = 0; y < h.height; ++y)
        rows[y] = rgba.data() + y * h.rowBytes;
    if (!ReadRows(rs.png, rs.info, rows.data()))
        return std::nullopt;
    return DibFromRgba(rgba, h);
}
