// PNG output through libpng.
#include "apps/ptdwg/PngWriter.h"

#include <png.h>

#include "platform/win/AtomicFile.h"

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

// Encodes a bitmap as PNG into a string through libpng, row by row, and only then hands the
// finished bytes to ReplaceFileAtomically. Encoding and saving errors both come back as false with
// a text in error.
bool WritePng(const win::Bitmap& bitmap, const std::string& path, std::string& error) {
    // Made in memory and saved whole, so that a failed run never leaves half a picture.
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory";
        return false;
    }
    std::vector<png_byte> row(size_t(bitmap.Width()) * 3);
    // libpng reports errors by jumping back here, so this must precede the calls that write. The
    // row buffer is built earlier, outside the stretch a jump can cut across.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = path + ": could not write the PNG";
        return false;
    }
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, png_size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), n);
        },
        [](png_structp) {});
    png_set_IHDR(png, info, png_uint_32(bitmap.Width()), png_uint_32(bitmap.Height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < bitmap.Height(); ++y) {
        const uint32_t* src = bitmap.Row(y);
        for (int x = 0; x < bitmap.Width(); ++x) {
            // A pixel holds red in bits 16 to 23 and blue lowest: 0x112233 becomes the bytes 11,
            // 22, 33.
            row[3 * x] = png_byte(src[x] >> 16);
            row[3 * x + 1] = png_byte(src[x] >> 8);
            row[3 * x + 2] = png_byte(src[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // The encoder is already freed here, so a failed save has nothing left to release.
    int err = 0;
    if (!win::ReplaceFileAtomically(path, bytes, &err)) {
        error = path + ": " + std::strerror(err);
        return false;
    }
    return true;
}
