// The host's colour palette.
#include "platform/cad/AciPalette.h"
#include <gtest/gtest.h>

namespace {

TEST(AciPalette, FixedColoursHueShadesAndGreys) {
    // Index 12 is red at 65 percent: 255 * 0.65 = 165.75, rounded to 166 or 0xA6. Index 11 is the
    // tint halfway to white. Indices outside the palette, 0 and 256 among them, give white.
    struct {
        int index;
        uint32_t rgb;
    } cases[] = {
        {1, 0xFF0000},   {2, 0xFFFF00},   {3, 0x00FF00},   {5, 0x0000FF},   {7, 0xFFFFFF},
        {8, 0x808080},   {10, 0xFF0000},  {11, 0xFF8080},  {12, 0xA60000}, // 65 %
        {18, 0x260000},  {30, 0xFF8000},  {50, 0xFFFF00},  {90, 0x00FF00},  {130, 0x00FFFF},
        {170, 0x0000FF}, {210, 0xFF00FF}, {240, 0xFF0040}, {250, 0x333333}, {255, 0xFFFFFF},
        {0, 0xFFFFFF},   {256, 0xFFFFFF}, {-3, 0xFFFFFF},
    };
    for (auto& c : cases)
        EXPECT_EQ(cad::AciToRgb(c.index), c.rgb) << c.index;
}

} // namespace
