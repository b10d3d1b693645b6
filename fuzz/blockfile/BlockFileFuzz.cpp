// Feeds any bytes to the drawing reader, as a drawing held in memory and as a file on disk,
// to the description writer on that file, and to the bitmap checks and the thumbnail drawing.
#include "src/drawing/BlockFile.h"
#include "src/drawing/Thumbnails.h"

#include "platform/win/Raster.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void DrawAll(std::vector<uint8_t> bitmap, int nType) {
    const std::vector<double> points{90, 65, -1e300, 1e300, 0.5, 1e9};
    RecolourPreview(bitmap, nType, ContrastEntryRule::ImageList);
    win::Bitmap large(kLargePictureWidth, kLargePictureHeight);
    win::RasterDC dcLarge(large);
    DrawThumbnail(dcLarge, bitmap, nType, kLargePictureWidth, kLargePictureHeight, 2, points);
    win::Bitmap small(kSmallPictureWidth, kSmallPictureHeight);
    win::RasterDC dcSmall(small);
    DrawThumbnail(dcSmall, bitmap, nType, kSmallPictureWidth, kSmallPictureHeight, 4, points);
    win::Bitmap enlarged(kPreviewFrameWidth + 3, kPreviewFrameHeight + 3);
    win::RasterDC dcEnlarged(enlarged);
    DrawPreviewBitmap(dcEnlarged, bitmap, nType, points, 0, 0, 1, true);
}

std::string g_scratchDir;

void RemoveScratch() {
    std::error_code ec;
    std::filesystem::remove_all(g_scratchDir, ec);
}

// One file per process, rewritten for every input and removed at exit.
const std::string& ScratchFile() {
    static const std::string path = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ptfuzzXXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            std::abort();
        g_scratchDir = tmpl;
        std::atexit(RemoveScratch);
        return tmpl + "/f.dwg";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const DrawingFileInfo mem = ParseDrawingBytes(data, size);
    if (mem.bitmap)
        DrawAll(*mem.bitmap, mem.nType);
    // The same bytes taken as a bare bitmap, the way a side file's contents arrive.
    if (PreviewBitmapFits(data, size))
        DrawAll(std::vector<uint8_t>(data, data + size), 15);

    const std::string& path = ScratchFile();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    const DrawingFileInfo file = ReadDrawingFile(path);
    if (file.nType != mem.nType || file.bHasDescEntry != mem.bHasDescEntry ||
        file.strDescEntry != mem.strDescEntry || file.bitmap.has_value() != mem.bitmap.has_value())
        std::abort(); // the file and memory readers disagree
    // The popup's read of the preview alone finds the picture that a read without the
    // description finds (a broken description entry does not stop it).
    if (file.nType >= kFirstPreviewFormat &&
        ReadDrawingPreview(path, file.nType) != ReadDrawingFile(path, false).bitmap)
        std::abort();
    WriteDrawingDescription(path, "FUZZ");
    if (std::filesystem::file_size(path) != size)
        std::abort(); // the writer changed the file's size
    return 0;
}
