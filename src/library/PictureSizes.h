#pragma once
// Picture sizes of the two image lists, which are also the thumbnails' sizes.
inline constexpr int kLargePictureWidth = 130;
inline constexpr int kLargePictureHeight = 96;
inline constexpr int kSmallPictureWidth = 66;
inline constexpr int kSmallPictureHeight = 49;
