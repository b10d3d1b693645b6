#pragma once
// Decoding of the header-variables section's bit stream (every variable, in file order).
#include "platform/dwg/BitReader.h"
#include "platform/dwg/DwgRecords.h"

#include <vector>

namespace dwg {

// Reads the variables from `r` into `out`; false when the stream ended before the last of
// the variables that every file of the version has.
bool ReadHeaderVariables(BitReader& r, Version version, HeaderVars& out);

// How a header variable is stored.
enum class HeaderVarType : uint8_t { B, BS, BL, BD, RC, TV, H, CMC, Date, P3, P2 };
struct HeaderVarSpec {
    const char* name;
    HeaderVarType type;
};
// The variables a file of the version keeps, in file order (for writers). CPSNID is left
// out; the trailing values are not listed.
std::vector<HeaderVarSpec> HeaderVariableList(Version version);
// One value as the header stores it (dimension styles store theirs the same way).
HeaderValue ReadHeaderValue(BitReader& r, HeaderVarType type);
// The variables a dimension style record of the version keeps, in their order.
std::vector<HeaderVarSpec> DimStyleVariables(Version version);

} // namespace dwg
