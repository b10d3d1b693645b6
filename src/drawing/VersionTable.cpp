// The drawing format code of a file's version string.
#include "src/drawing/BlockFile.h"

#include <array>
#include <utility>

namespace {

constexpr auto kVersions = std::to_array<std::pair<std::string_view, int>>({
    {"MC0.00", 1},  {"AC1.20", 2},  {"AC1.40", 3},  {"AC1.50", 4},  {"AC2.10", 5},  {"AC2.20", 6},
    {"AC2.21", 7},  {"AC2.22", 8},  {"AC1001", 9},  {"AC1002", 9},  {"AC1003", 10}, {"AC1004", 11},
    {"AC1005", 12}, {"AC1006", 12}, {"AC1007", 13}, {"AC1008", 13}, {"AC1009", 13}, {"AC1010", 14},
    {"AC1011", 14}, {"AC1012", 14}, {"AC1013", 15}, {"AC1014", 15},
    // Later releases take codes above the original sixteen, so that the codes stored in
    // caches stay what they were and newer formats still sort and compare as newer.
    {"AC1015", kFormatR2000}, {"AC1018", kFormatR2004}, {"AC1021", kFormatR2007},
    {"AC1024", kFormatR2010}, {"AC1027", kFormatR2013}, {"AC1032", kFormatR2018},
});

} // namespace

int FormatCodeFromVersion(std::string_view version) {
    // The six bytes read are terminated after the sixth: a shorter text never matches.
    if (version.size() < 6)
        return 0;
    version = version.substr(0, 6);
    for (const auto& [text, code] : kVersions)
        if (text == version)
            return code;
    return 0;
}

int HostFormatFromAcadver(std::string_view acadver, int fallback) {
    // The release number before the dot: 13 and 14 for the two releases with an image
    // section, 15 for release 2000 and so on; releases 2013 to 2017 (19 to 21) share one
    // format, as do all from 2018 (22) on.
    int major = 0;
    std::size_t i = 0;
    for (; i < acadver.size() && i < 3 && acadver[i] >= '0' && acadver[i] <= '9'; ++i)
        major = major * 10 + (acadver[i] - '0');
    if (i == 0 || (i < acadver.size() && acadver[i] >= '0' && acadver[i] <= '9'))
        return fallback;
    if (major < 13)
        return fallback;
    if (major <= 18)
        return major + 1;
    if (major <= 21)
        return kFormatR2013;
    return kFormatR2018;
}
