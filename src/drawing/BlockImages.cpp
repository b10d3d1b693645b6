// A Block's two thumbnails in its Directory's image lists.
#include "src/drawing/Thumbnails.h"

#include "platform/win/Dib.h"
#include "platform/win/Raster.h"
#include "src/library/Directory.h"

BlockImagesResult RenderBlockImages(Directory& directory, int nImage, int nType,
                                    std::vector<uint8_t>& bitmap,
                                    const std::vector<double>& points) {
    BlockImagesResult result{nImage, false};
    const bool replace = nImage != 0;
    RecolourPreview(bitmap, nType, ContrastEntryRule::ImageList);
    win::DibView dib; // parsed once for both thumbnails, after recolouring
    dib.Parse(bitmap.data(), bitmap.size());

    // Drawn straight at the lists' 16 colours: no full-colour copy to convert. The pictures
    // are the thread's own, reused drawing after drawing (the lists copy what they keep).
    thread_local win::Picture16 large, small;
    if (directory.m_bLargeImages) {
        large.Create(kLargePictureWidth, kLargePictureHeight);
        win::Picture16DC dc(large);
        DrawThumbnail(dc, dib, nType, kLargePictureWidth, kLargePictureHeight, 2, points);
        if (directory.m_imlLarge.IsCreated()) {
            if (replace) {
                directory.m_imlLarge.Replace(nImage, large);
            } else {
                const int index = directory.m_imlLarge.Add(large);
                if (index >= 0)
                    result.nImage = index;
            }
        }
    }

    small.Create(kSmallPictureWidth, kSmallPictureHeight);
    win::Picture16DC dc(small);
    DrawThumbnail(dc, dib, nType, kSmallPictureWidth, kSmallPictureHeight, 4, points);
    if (!directory.m_imlSmall.IsCreated())
        return result;
    if (replace) {
        directory.m_imlSmall.Replace(nImage, small);
        result.bReplaced = true;
    } else {
        const int index = directory.m_imlSmall.Add(small);
        if (index >= 0)
            result.nImage = index;
    }
    return result;
}
