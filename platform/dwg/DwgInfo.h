#pragma once
// What the reader understood of a drawing, as text for a person: the host's DWGINFO command.
#include <string>

namespace dwg {

// The report on the drawing at `path`: version, header variables, tables with their record
// names, entities by kind (the whole file and each space), and the problems met. A file that
// cannot be read gives a report saying why (and `readable`, when given, false).
std::string DwgInfoText(const std::string& path, bool* readable = nullptr);

} // namespace dwg
