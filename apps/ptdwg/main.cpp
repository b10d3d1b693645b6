// ptdwg: the format, description and preview of library drawings, from the shell.
//   ptdwg info FILE...
//   ptdwg preview FILE OUT.png [--enlarged] [--marks] [--background RRGGBB]
//   ptdwg describe FILE "text"
//   ptdwg catalog FOLDER OUT.pdf [--paper A4|Letter] [--dpi N]
//   ptdwg thumbnail INPUT OUTPUT.png SIZE
#include "apps/ptdwg/Commands.h"
#include "apps/ptdwg/PngWriter.h"
#include "src/drawing/BlockFile.h"
#include "src/drawing/DrawingProbe.h"
#include "src/drawing/Thumbnails.h"
#include "src/library/Block.h"
#include "src/library/TypeLabels.h"

#include "platform/win/Dib.h"
#include "platform/win/FileStatus.h"
#include "platform/win/Raster.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads library drawings from the shell: prints their format, description and preview size, saves
// a preview as PNG, or writes a new description. The main function picks a handler by the first
// word and returns its result as the exit status. The handlers here read the file into a
// DrawingFileInfo first and decide from its fields what can be done or which message explains the
// failure. Messages go to stderr, and stdout carries only the info lines.
int Usage() {
    std::fputs("usage: ptdwg info FILE...\n"
               "       ptdwg preview FILE OUT.png [--enlarged] [--marks] [--background RRGGBB]\n"
               "       ptdwg describe FILE \"text\"\n"
               "       ptdwg catalog FOLDER OUT.pdf [--paper A4|Letter] [--dpi N]\n"
               "       ptdwg thumbnail INPUT OUTPUT.png SIZE\n",
               stderr);
    return 2;
}

// Returns 1 so that callers can report and leave in one statement.
int Fail(const std::string& message) {
    std::fprintf(stderr, "ptdwg: %s\n", message.c_str());
    return 1;
}

// Why a drawing gives no picture: none in the file, or one that is damaged.
int NoPreview(const char* path, const DrawingFileInfo& info) {
    // The PNG code is tested before the general nonzero test below, which would otherwise catch it
    // and call it a bitmap.
    if (info.nPreviewCode == kPngEntryCode)
        return Fail(std::string(path) + ": the drawing's PNG preview is damaged");
    if (info.nPreviewCode)
        return Fail(std::string(path) + ": the drawing's preview bitmap is damaged");
    // A file error is blamed on the preview section only if the version was read and that format
    // has such a section; otherwise the drawing simply counts as having no preview.
    if (info.bFileError && info.bVersionRead && info.nType >= kFirstPreviewFormat)
        return Fail(std::string(path) + ": the drawing's preview section is damaged");
    return Fail(std::string(path) + ": the drawing has no preview" +
                (info.nType < kFirstPreviewFormat ? " (and no bitmap beside it)" : ""));
}

// Why a drawing did not open: in use by another program, or what the system said.
int CannotOpen(const char* path, const DrawingFileInfo& info) {
    if (info.nOpenError == EWOULDBLOCK)
        return Fail(std::string(path) + ": the drawing is in use by another program");
    // With an error number of 0 the message ends without a system reason.
    return Fail(std::string(path) + ": cannot open the drawing" +
                (info.nOpenError ? std::string(": ") + std::strerror(info.nOpenError) : ""));
}

int Info(int argc, char** argv) {
    int status = 0;
    for (int i = 2; i < argc; ++i) {
        const DrawingFileInfo info = ReadDrawingFile(argv[i]);
        if (!info.bOpened) {
            // One unreadable file does not stop the run: the rest are still listed, and the status
            // stays 1 even if later files open.
            status = CannotOpen(argv[i], info);
            continue;
        }
        std::string preview = "no preview";
        if (info.bitmap) {
            const auto& b = *info.bitmap;
            // Width and height are stored lowest byte first at offsets 4 and 8, so B4 00 00 00
            // reads as 180. The top byte is made unsigned before the shift, as shifting it as an
            // int could reach the sign bit.
            const int w = int(b[4] | b[5] << 8 | b[6] << 16 | unsigned(b[7]) << 24);
            const int h = int(b[8] | b[9] << 8 | b[10] << 16 | unsigned(b[11]) << 24);
            preview = "preview " + std::to_string(w) + " x " + std::to_string(h);
            if (info.nPreviewCode == kPngEntryCode)
                preview += " (PNG)";
        } else if (info.nPreviewCode) {
            preview = std::string("damaged preview") +
                      (info.nPreviewCode == kPngEntryCode ? " (PNG)" : " (bitmap)");
        }
        // An entry that exists but is empty prints as description "", which keeps it apart from a
        // drawing without an entry.
        std::string desc = info.bHasDescEntry ? "description \"" + info.strDescEntry + "\""
                                              : "no description entry";
        std::printf("%s: %s, %s, %s%s\n", argv[i], TypeLabel(info.nType), preview.c_str(), desc.c_str(),
                    info.bFileError ? ", damaged" : "");
    }
    return status;
}

bool ParseColor(const char* text, uint32_t& colorref) {
    // The length is checked first because strtoul would also take shorter or longer numbers.
    if (std::strlen(text) != 6)
        return false;
    char* end = nullptr;
    const unsigned long rgb = std::strtoul(text, &end, 16);
    if (*end)
        return false;
    // Swaps red and blue, since a COLORREF keeps red in its lowest byte: FF8000 becomes 0x0080FF.
    colorref = uint32_t((rgb >> 16) & 0xFF) | uint32_t(rgb & 0xFF00) | uint32_t((rgb & 0xFF) << 16);
    return true;
}

int Preview(int argc, char** argv) {
    if (argc < 4)
        return Usage();
    bool enlarged = false;
    bool marks = false;
    uint32_t background = 0; // the host's default model space background: black
    for (int i = 4; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--enlarged"))
            enlarged = true;
        else if (!std::strcmp(argv[i], "--marks"))
            marks = true;
        else if (!std::strcmp(argv[i], "--background") && i + 1 < argc) {
            // Stepping i here consumes the value, so the loop does not take the colour for an
            // option.
            if (!ParseColor(argv[++i], background))
                return Fail(std::string("not a colour RRGGBB: ") + argv[i]);
        } else
            return Usage();
    }
    // None of the drawing calls below takes the background as an argument, so it has to be set
    // before them.
    SetPreviewColors(background);
    DrawingFileInfo info = ReadDrawingFile(argv[2], false);
    if (!info.bOpened)
        return CannotOpen(argv[2], info);
    if (!info.bitmap)
        return NoPreview(argv[2], info);
    // The insertion base point, as the host sees the drawing (needs a drawing it can read).
    std::vector<double> points;
    // Marks are an extra: if the probe fails, points stays empty and the picture is still written,
    // with a warning.
    if (marks) {
        std::optional<DrawingProbeResult> probe = ProbeDrawing(
            argv[2], info.nType, true, reinterpret_cast<const BITMAPINFOHEADER*>(info.bitmap->data()));
        if (probe)
            points = probe->points;
        else
            std::fprintf(stderr, "ptdwg: %s: the host could not read the drawing: no marks\n",
                         argv[2]);
    }
    win::Bitmap picture;
    if (enlarged) {
        picture.Create(kPreviewFrameWidth + 3, kPreviewFrameHeight + 3);
        win::RasterDC dc(picture);
        if (!DrawPreviewBitmap(dc, *info.bitmap, info.nType, points, 0, 0, 1, true))
            return Fail(std::string(argv[2]) + ": the preview cannot be drawn");
    } else {
        picture.Create(kLargePictureWidth, kLargePictureHeight);
        win::RasterDC dc(picture);
        // Must come before DrawThumbnail, which draws from this same bitmap.
        RecolourPreview(*info.bitmap, info.nType, ContrastEntryRule::ImageList);
        DrawThumbnail(dc, *info.bitmap, info.nType, kLargePictureWidth, kLargePictureHeight, 2, points);
        // The image lists keep 16 colours: show the thumbnail as the block pane does.
        win::ConvertToVga16(picture);
    }
    std::string error;
    if (!WritePng(picture, argv[3], error))
        return Fail(error);
    return 0;
}

int Describe(int argc, char** argv) {
    if (argc != 4)
        return Usage();
    const std::string text = argv[3];
    // Counts bytes, not characters, so a UTF-8 letter with an accent uses more than one. A text of
    // exactly the maximum length passes, and a longer one is refused before the drawing is opened.
    if (text.size() > kMaxDescriptionLength)
        return Fail("a description has at most " + std::to_string(kMaxDescriptionLength) +
                    " bytes (" + std::to_string(text.size()) + " given)");
    const DrawingFileInfo info = ReadDrawingFile(argv[2]);
    if (!info.bOpened)
        return CannotOpen(argv[2], info);
    // This and the next two tests come before the write so that each obstacle gets its own message
    // and the drawing is left untouched.
    if (info.nType < kFirstPreviewFormat)
        return Fail(std::string(argv[2]) + ": format " + TypeLabel(info.nType) +
                    " keeps no description");
    if (!info.bHasDescEntry)
        return Fail(std::string(argv[2]) + ": the drawing has no description entry");
    // If the status cannot be read, the write is still tried and reports its own failure.
    if (win::CFileStatus status;
        win::GetStatus(argv[2], status) && (status.m_attribute & win::kAttrReadOnly))
        return Fail(std::string(argv[2]) + ": the drawing is read-only, description not saved");
    if (!WriteDrawingDescription(argv[2], text))
        return Fail(std::string(argv[2]) + ": could not write to file, description not saved");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Every command needs at least one argument, so the handlers can use argv[2] without a test of
    // their own; those that need more check argc again.
    if (argc < 3)
        return Usage();
    const std::string command = argv[1];
    if (command == "info")
        return Info(argc, argv);
    if (command == "preview")
        return Preview(argc, argv);
    if (command == "describe")
        return Describe(argc, argv);
    if (command == "catalog")
        return RunCatalog(argc, argv);
    if (command == "thumbnail")
        return RunThumbnail(argc, argv);
    // An unknown command gets the usage text and status 2.
    return Usage();
}
