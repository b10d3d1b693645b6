#pragma once
// Thumbnails of a drawing's preview bitmap for the two image lists of its Directory, and the
// enlarged preview for the popup and the printed catalog.
#include "src/library/PictureSizes.h"

#include <atomic>
#include <cstdint>
#include <vector>

class Block;
class Directory;
namespace win {
class DibView;
class DrawSurface;
}

// A colour as blue, green and red bytes (the order of a bitmap's colour table).
struct HostColor {
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    friend bool operator==(const HostColor&, const HostColor&) = default;
};

// The host's model space background and the colour that stands out against it (white or
// black); set by the browser dialog when it opens, before the loader starts.
inline HostColor g_hostBackground{};
inline HostColor g_contrastColor{};

// Sets both from the host's background (0x00BBGGRR): the eight dark standard colours get a
// white contrast, the eight light ones black, any other colour keeps the contrast it had.
void SetPreviewColors(uint32_t backgroundColorref);

// Platform identifier that decides the stretching mode of full-colour previews; -1 asks the
// running system (the Windows 9x family is 1).
inline std::atomic<int> g_nPreviewPlatformId{-1};

// Size of the enlarged preview's frame at scale 1 (the thumbnails have the image lists' sizes,
// kLargePictureWidth and the others).
inline constexpr int kPreviewFrameWidth = 256;
inline constexpr int kPreviewFrameHeight = 188;

// Which colour table entry takes the contrast colour: the image lists also look at the
// colour count, the enlarged preview only at the format.
enum class ContrastEntryRule { ImageList, Preview };

// The stretching mode for a drawing of this format code under the current colours.
int PreviewStretchMode(int nType);

// Writes the host background into entry 0 and the contrast colour into entry 7 or 225 of
// the bitmap's colour table (entries the table lacks are left alone); on a light background
// (black contrast) a picture whose own entry 0 is dark also has every white or near-white
// entry turned to the contrast colour. The bitmap must fit.
void RecolourPreview(std::vector<uint8_t>& bitmap, int nType, ContrastEntryRule rule);

// Draws one thumbnail onto a surface of width x height: a black frame filled with the host
// background, the picture shrunk by divisor (2 or 4) about the centre, and the red marks
// of the insertion points (pixels of the bitmap, y upwards). The bitmap is recoloured already.
void DrawThumbnail(win::DrawSurface& dc, const std::vector<uint8_t>& bitmap, int nType, int width,
                   int height, int divisor, const std::vector<double>& points);
// The same from a view of the recoloured bitmap parsed already (nothing drawn if invalid).
void DrawThumbnail(win::DrawSurface& dc, const win::DibView& dib, int nType, int width,
                   int height, int divisor, const std::vector<double>& points);

// The size of the picture a preview shows: the bitmap's, less the one-pixel border of the
// formats before release 14. False when the bitmap does not fit.
bool PreviewPictureSize(const std::vector<uint8_t>& bitmap, int nType, int& width, int& height);

// Draws the picture alone, recoloured already, stretched onto (0, 0)-(width, height) with
// the stretching mode of the format (for pictures outside the browser: the desktop's
// thumbnails).
void DrawPreviewPicture(win::DrawSurface& dc, const std::vector<uint8_t>& bitmap, int nType,
                        int width, int height);

// Where RenderBlockImages put a Block's pictures.
struct BlockImagesResult {
    int nImage = 0;         // the picture index the Block is to carry
    bool bReplaced = false; // its pictures nImage were replaced in place
};

// Puts both thumbnails of a drawing of format nType into the Directory's image lists,
// replacing pictures nImage when it is not 0, else appending (the index of the new ones is
// returned; nImage when no list takes them). Recolours the bitmap in place (the caller's
// private copy).
BlockImagesResult RenderBlockImages(Directory& directory, int nImage, int nType,
                                    std::vector<uint8_t>& bitmap,
                                    const std::vector<double>& points);

// Draws the enlarged preview of a bitmap at (x, y) with the integer scale k: a frame of
// (256k + 3) x (188k + 3), the picture and the marks. screen: the popup's colours; else
// printing (no recolouring, BLACKONWHITE, the context's own brush). False when the bitmap
// does not fit.
bool DrawPreviewBitmap(win::DrawSurface& dc, std::vector<uint8_t> bitmap, int nType,
                       const std::vector<double>& points, int x, int y, int k, bool screen);

// Reads the Block's preview again, probes it for insertion points and draws it enlarged.
// False when there is no bitmap.
bool DrawBlockPreview(Directory& directory, Block& block, win::DrawSurface& dc, int x, int y, int k,
                      bool screen);
