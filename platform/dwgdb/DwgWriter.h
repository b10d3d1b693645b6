#pragma once
// Writing one of the host's drawing databases as a release 14 .dwg file: header variables,
// classes, every table with its records, the entities of every block, the object map and the
// preview section (the 80-byte header entry with the description and an 8-bit bitmap of the
// drawing in plan view). What the reader reads back is what was written.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/cad/dbmain.h"

namespace dwg {

struct DwgWriteOptions {
    // Kept in the preview section's header entry; cut to 70 bytes, as readers expect.
    std::string description;
    bool preview = true;
    int previewWidth = 180;
    int previewHeight = 120;
    // When given: what the saved file does not hold, by kind (objects of a release 2000
    // drawing that have no release 14 form, copies of undecoded objects from another drawing).
    std::map<std::string, int>* leftOut = nullptr;
};

// A header variable as a release 14 file stores it: the database's value in the variable's
// type, else the value a new drawing has.
AcDbHeaderValue StoredHeaderValue(AcDbDatabase& db, const std::string& name);

// "HATCH 2, LAYOUT 3": a left-out list as the host prints it.
std::string LeftOutText(const std::map<std::string, int>& leftOut);

// The file's bytes. Objects the host does not decode are written as the file they came from
// held them, where that file was of release 13 or 14.
std::vector<uint8_t> WriteDwgData(AcDbDatabase& db, const DwgWriteOptions& options = {});

// Writes the file through a temporary file renamed into place, so a failed save leaves an
// existing file as it was. False with a message in `error` when the file cannot be written.
bool WriteDwgFile(AcDbDatabase& db, const std::string& path, const DwgWriteOptions& options,
                  std::string* error = nullptr);

// The preview picture as the writer stores it: a device-independent bitmap (info header,
// 256-colour table of the host palette, rows bottom-up) of model space in plan view.
std::vector<uint8_t> RenderPreviewDib(AcDbDatabase& db, int width, int height);

// Saves `bytes` to `path` through a temporary file in the same folder.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                         std::string* error);

} // namespace dwg
