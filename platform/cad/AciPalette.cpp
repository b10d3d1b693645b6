// Indices 1-9 are fixed colours; 10-249 run through 24 hues 15 degrees apart, ten shades
// each (even: full colour, odd: half way to white, darker in five steps); 250-255 are greys.
#include "platform/cad/AciPalette.h"
#include <cmath>

namespace cad {
namespace {

uint32_t Pack(double r, double g, double b) {
    auto c = [](double v) { return static_cast<uint32_t>(std::lround(v * 255.0)) & 0xFF; };
    return (c(r) << 16) | (c(g) << 8) | c(b);
}

// Hue in degrees, saturation and value in 0..1.
uint32_t FromHsv(double h, double s, double v) {
    double c = v * s;
    double x = c * (1 - std::fabs(std::fmod(h / 60.0, 2) - 1));
    double m = v - c;
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(h / 60.0) % 6) {
    case 0:
        r = c, g = x;
        break;
    case 1:
        r = x, g = c;
        break;
    case 2:
        g = c, b = x;
        break;
    case 3:
        g = x, b = c;
        break;
    case 4:
        r = x, b = c;
        break;
    default:
        r = c, b = x;
        break;
    }
    return Pack(r + m, g + m, b + m);
}

} // namespace

uint32_t AciToRgb(int index) {
    static const uint32_t kFixed[10] = {0xFFFFFF, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF,
                                        0x0000FF, 0xFF00FF, 0xFFFFFF, 0x808080, 0xC0C0C0};
    static const uint32_t kGreys[6] = {0x333333, 0x5B5B5B, 0x848484, 0xADADAD, 0xD6D6D6, 0xFFFFFF};
    if (index >= 1 && index <= 9)
        return kFixed[index];
    if (index >= 250 && index <= 255)
        return kGreys[index - 250];
    if (index < 10 || index > 249)
        return 0xFFFFFF;
    static const double kValues[5] = {1.0, 0.65, 0.5, 0.3, 0.15};
    int shade = index % 10;
    double hue = (index / 10 - 1) * 15.0;
    return FromHsv(hue, shade % 2 ? 0.5 : 1.0, kValues[shade / 2]);
}

} // namespace cad
