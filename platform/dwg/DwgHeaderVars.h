#pragma once
// Decoding of the header-variables section's bit stream (every variable, in file order).
#include "platform/dwg/BitReader.h"
#include "platform/dwg/DwgRecords.h"

namespace dwg {

// Reads the variables from `r` into `out`; false when the stream ended before the last of
// the variables that every file of the version has.
bool ReadHeaderVariables(BitReader& r, Version version, HeaderVars& out);

} // namespace dwg
