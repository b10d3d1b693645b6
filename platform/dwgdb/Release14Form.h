#pragma once
// What a release 14 file keeps of the table records of a release 2000 drawing: the dimension
// variables it names otherwise, and the fields it has no place for (a save lists those as
// left out, by record kind and field).
#include <functional>
#include <string>
#include <vector>

#include "platform/dwg/DwgRecords.h"

namespace dwg {

// Gives release 2000 dimension variables (a style's or the header's) their release 14 form
// in place: DIMUNIT from DIMLUNIT and DIMFRAC, DIMFIT from DIMATFIT and DIMTMOVE, and the
// arrow blocks DIMBLK, DIMBLK1, DIMBLK2 by name instead of handle. Returns the variables
// whose values release 14 has no place for (those at their defaults are not named).
std::vector<std::string> DimVarsForRelease14(std::vector<HeaderVariable>& vars,
                                             const std::function<std::string(Handle)>& blockName);

// The fields of a release 2000 record that release 14 has no place for, as "KIND field"
// (fields at their defaults are not named).
std::vector<std::string> Release14Lacks(const ViewRecord& v);
std::vector<std::string> Release14Lacks(const UcsRecord& u);
std::vector<std::string> Release14Lacks(const ViewportRecord& v);

} // namespace dwg
