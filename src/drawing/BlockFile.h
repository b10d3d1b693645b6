#pragma once
// Reading a drawing file's format, description and preview bitmap straight from the file,
// and writing the description back into the file's preview section in place.
#include "src/library/TypeLabels.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Block;
class Directory;

// Longest description that fits the 80-byte header entry with room for its terminator.
inline constexpr std::size_t kMaxDescriptionLength = 70;
inline constexpr std::size_t kDescriptionEntrySize = 80;
// Lowest format code whose files carry an image section (the preview and the description).
inline constexpr int kFirstPreviewFormat = kFormatR13;
// Format codes of the releases after 14 (labels "R2000" to "R2018"): their files keep the
// image section of release 14, with a PNG picture from release 2013 on.
inline constexpr int kFirstLaterFormat = kFormatR2000;
inline constexpr int kLastFormat = kFormatR2018;
// Image section entry codes of the picture: a device-independent bitmap, or a PNG.
inline constexpr int kBitmapEntryCode = 2;
inline constexpr int kPngEntryCode = 6;

// Format code 0..21 of a six-byte version string; 0 for anything not in the table.
// Exact and case-sensitive; bytes after the sixth are ignored.
int FormatCodeFromVersion(std::string_view version);

// The format code of the host's own drawings from its ACADVER ("13" ... gives 14, "14.01"
// 15, "15.0" 16 and so on up to 21); fallback for a text that names no known release.
int HostFormatFromAcadver(std::string_view acadver, int fallback);

// The folder beside the drawings that holds their description side files.
inline constexpr const char* kSideFileFolder = "ZELLIB";
// Side files of a drawing path ("dir/name.dwg").
std::string LockFilePath(const std::string& drawingPath);            // "dir/name.DWK"
std::string BitmapSideFilePath(const std::string& drawingPath);      // "dir/name.bmp"
std::string DescriptionSideFilePath(const std::string& drawingPath); // "dir/ZELLIB/name.lsa"

// What one read of a drawing file found, without touching any Block.
struct DrawingFileInfo {
    bool bOpened = false;                       // the drawing opened for reading
    int nOpenError = 0; // when it did not: the errno, EWOULDBLOCK while another program has it
    bool bVersionRead = false;                  // its version string was read
    int nType = 0;                              // format code from the version string
    bool bHasDescEntry = false;                 // a code-1 entry was read
    std::string strDescEntry;                   // its text, up to the first zero byte
    bool bFileError = false;                    // a short read or an entry past the end of the file
    std::optional<std::vector<uint8_t>> bitmap; // the preview (BITMAPINFOHEADER first), checked
    int nPreviewCode = 0; // entry code of the picture read (2 or 6), also when it was unusable
};

// Reads a drawing's format code, description entry and preview bitmap, opening it once
// (exclusively). Formats below 14 take their picture from the bitmap side file. Never throws.
DrawingFileInfo ReadDrawingFile(const std::string& drawingPath, bool wantDescription = true);

// The preview alone for a drawing of the given format code: from the drawing's image section
// for codes of 14 and up (whatever its version string says now), else from the bitmap side
// file. None when there is none, it does not fit, or a file error occurs.
std::optional<std::vector<uint8_t>> ReadDrawingPreview(const std::string& drawingPath, int nType);

// The same over bytes held in memory (for formats below 14 there is no picture).
DrawingFileInfo ParseDrawingBytes(const uint8_t* data, std::size_t size);

// True when a device-independent bitmap's header, colour table and pixel rows fit in size
// bytes and it is a kind the raster draws.
bool PreviewBitmapFits(const uint8_t* data, std::size_t size);

// What one read of a Block's drawing file found, to be put into the Block where the browser
// reads it (ApplyBlockFile). Nothing of the Block changes while it is read.
struct BlockFileRead {
    bool bLocked = false; // the host has the drawing open: nothing was read
    std::optional<std::string> sideDescription; // first line of the side file in "ZELLIB"
    DrawingFileInfo info;                       // the drawing itself (its bitmap moved out)
    bool bPicture = false;                      // a preview was found and read
    // The drawing's own dates, when the probe read them (formats above code 4).
    std::optional<int32_t> timeCreated, timeUpdated;
    // The picture put into the Directory's image lists: its index, and whether it replaced
    // the Block's own pictures in place (then the pane shows them again).
    std::optional<int> nImage;
    bool bReplaced = false;
};

// Reads the Block's file: format code, description (also from the side file in "ZELLIB"),
// then probes the drawing and renders its thumbnails into the Directory's image lists (which
// may be filled from any thread). Changes nothing of the Block.
BlockFileRead ReadBlockFile(Directory& directory, const Block& block);
// Puts a read into the Block: description, format code, pending-description flags (also the
// Directory's), dates and picture index. On the thread where the browser reads them. Returns
// 1 when a picture was found and read, else 0.
int ApplyBlockFile(Directory& directory, Block& block, const BlockFileRead& read);

// The picture half of ReadBlockFile: the preview bitmap, or none.
std::optional<std::vector<uint8_t>> ReadPreviewBitmap(const Directory& directory,
                                                      const Block& block);

// Writes the Block's description into the 80-byte code-1 entry of its drawing, in place.
// False when the description is longer than 70 characters, the file does not open for
// writing, a file error occurs, the format has no image section, a drawing of a release
// after 14 has no code-1 entry, or the entry is shorter than 80 bytes or reaches past the
// end of the file (then the file is left untouched).
bool WriteBlockDescription(Directory& directory, Block& block);

// The same on a path and a text (for tools).
bool WriteDrawingDescription(const std::string& drawingPath, const std::string& description);

// Writes every pending description of the Directory's Blocks and clears the flags; returns
// how many could not be written (read-only drawings among them).
int SavePendingDescriptions(Directory& directory);

