#pragma once
// Export of a drawing database as DXF text (release 14 layout): header, tables with their
// records, blocks, entities and the root dictionary.
#include <map>
#include <string>

class AcDbDatabase;

namespace dwg {

struct DxfWriteOptions {
    int precision = 16; // significant digits of real numbers
};

// `leftOut`, when given, gets what the text does not hold, by kind (objects and entities the
// host does not decode).
std::string WriteDxfText(AcDbDatabase& db, const DxfWriteOptions& options = {},
                         std::map<std::string, int>* leftOut = nullptr);
// Through a temporary file renamed into place; false with a message when it cannot be written.
bool WriteDxfFile(AcDbDatabase& db, const std::string& path, std::string* error = nullptr,
                  std::map<std::string, int>* leftOut = nullptr);

} // namespace dwg
