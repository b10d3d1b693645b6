// A Block's two thumbnails in its Directory's image lists.
#include "src/drawing/BlockFile.h"
#include "src/drawing/Thumbnails.h"

#include "platform/win/Raster.h"
#include "platform/win/UiThread.h"
#include "src/library/Block.h"
#include "src/library/Directory.h"

void RenderBlockImages(Directory& directory, Block& block, std::vector<uint8_t>& bitmap,
                       const std::vector<double>& points) {
    const int nType = block.m_nType;
    const bool replace = block.m_nImage != 0;
    RecolourPreview(bitmap, nType, ContrastEntryRule::ImageList);

    if (directory.m_bLargeImages) {
        win::Bitmap large(kLargeImageWidth, kLargeImageHeight);
        win::RasterDC dc(large);
        DrawThumbnail(dc, bitmap, nType, kLargeImageWidth, kLargeImageHeight, 2, points);
        if (directory.m_imlLarge.IsCreated()) {
            if (replace) {
                directory.m_imlLarge.Replace(block.m_nImage, large);
            } else {
                const int index = directory.m_imlLarge.Add(large);
                if (index >= 0)
                    block.m_nImage = index;
            }
        }
    }

    win::Bitmap small(kSmallImageWidth, kSmallImageHeight);
    win::RasterDC dc(small);
    DrawThumbnail(dc, bitmap, nType, kSmallImageWidth, kSmallImageHeight, 4, points);
    if (!directory.m_imlSmall.IsCreated())
        return;
    if (replace) {
        directory.m_imlSmall.Replace(block.m_nImage, small);
        win::RunOnUiThread([&directory] {
            if (&directory == g_pCurrentDirectory)
                if (BlockPaneRedrawFn redraw = g_pfnRedrawBlockPane.load())
                    redraw(directory);
        });
    } else {
        const int index = directory.m_imlSmall.Add(small);
        if (index >= 0)
            block.m_nImage = index;
    }
}
