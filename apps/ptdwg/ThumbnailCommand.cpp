// ptdwg thumbnail INPUT OUTPUT SIZE: the desktop's thumbnail of a drawing, as a file
// manager asks for it (the input a path or a file:// URI).
#include "apps/ptdwg/Commands.h"
#include "apps/ptdwg/PngWriter.h"
#include "src/drawing/BlockFile.h"
#include "src/drawing/Thumbnails.h"

#include "platform/win/Raster.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Thumbnail managers ask for 128, 256, 512 or 1024 pixels; anything else still works.
constexpr int kMaxThumbnailSize = 4096;

int Fail(const std::string& message) {
    std::fprintf(stderr, "ptdwg: %s\n", message.c_str());
    return 1;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The file a path or a file:// URI names; none for another scheme, another machine, a
// broken escape or an escaped zero byte.
std::optional<std::string> LocalPathFromInput(std::string_view input) {
    constexpr std::string_view kScheme = "file://";
    if (input.find("://") == std::string_view::npos)
        return std::string(input); // a plain path
    if (input.size() < kScheme.size() ||
        !std::equal(kScheme.begin(), kScheme.end(), input.begin(),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }))
        return std::nullopt;
    std::string_view rest = input.substr(kScheme.size());
    // Only this machine's files: no host, or "localhost".
    if (rest.substr(0, 9) == "localhost")
        rest.remove_prefix(9);
    if (rest.empty() || rest.front() != '/')
        return std::nullopt;
    // A query or fragment is no part of a file's name.
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        const int hi = i + 2 < rest.size() ? HexDigit(rest[i + 1]) : -1;
        const int lo = i + 2 < rest.size() ? HexDigit(rest[i + 2]) : -1;
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0))
            return std::nullopt; // a broken escape, or a zero byte in the name
        path += char(hi * 16 + lo);
        i += 2;
    }
    return path;
}

} // namespace

int RunThumbnail(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: ptdwg thumbnail INPUT OUTPUT.png SIZE\n", stderr);
        return 2;
    }
    const std::string_view sizeText = argv[4];
    int size = 0;
    const auto [end, ec] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
    if (ec != std::errc() || end != sizeText.data() + sizeText.size() || size < 1 ||
        size > kMaxThumbnailSize)
        return Fail(std::string("not a thumbnail size (1 to 4096 pixels): ") + argv[4]);
    const std::optional<std::string> path = LocalPathFromInput(argv[2]);
    if (!path)
        return Fail(std::string("not a local file: ") + argv[2]);

    DrawingFileInfo info = ReadDrawingFile(*path, false);
    if (!info.bOpened)
        return Fail(*path + (info.nOpenError == EWOULDBLOCK
                                 ? ": the drawing is in use by another program"
                                 : ": cannot open the drawing"));
    if (!info.bitmap) {
        if (info.nPreviewCode)
            return Fail(*path + ": the drawing's preview is damaged");
        if (info.bFileError && info.bVersionRead && info.nType >= kFirstPreviewFormat)
            return Fail(*path + ": the drawing's preview section is damaged");
        return Fail(*path + ": the drawing has no preview");
    }
    int w = 0, h = 0;
    if (!PreviewPictureSize(*info.bitmap, info.nType, w, h))
        return Fail(*path + ": the preview cannot be drawn");
    // At most SIZE on the longer side, the aspect kept; a small preview is not enlarged.
    const int longer = std::max(w, h);
    int tw = w, th = h;
    if (longer > size) {
        tw = std::max(1, int((int64_t(w) * size + longer / 2) / longer));
        th = std::max(1, int((int64_t(h) * size + longer / 2) / longer));
    }
    // On white, as paper: the drawing's background goes white and its white lines black.
    SetPreviewColors(0xFFFFFF);
    RecolourPreview(*info.bitmap, info.nType, ContrastEntryRule::ImageList);
    win::Bitmap picture(tw, th);
    {
        win::RasterDC dc(picture);
        dc.FillRect(0, 0, tw, th, win::Brush::Solid(RGB(255, 255, 255)));
        DrawPreviewPicture(dc, *info.bitmap, info.nType, tw, th);
    }
    std::string error;
    if (!WritePng(picture, argv[3], error)) {
        std::remove(argv[3]);
        return Fail(error);
    }
    return 0;
}
