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
