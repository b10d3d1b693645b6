#pragma once
// The .dwg reader and writer live above this library (platform/dwgdb, on the std-only codec
// in platform/dwg) and register themselves here when the host library is loaded, so that
// readDwgFile and OPEN reach them without this folder depending on them.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/cad/acadstrc.h"

class AcDbDatabase;

namespace cad {

struct DwgIo {
    // Fills a database built without a default drawing from a file's bytes.
    Acad::ErrorStatus (*read)(std::vector<uint8_t> bytes, const std::string& name,
                              AcDbDatabase& db) = nullptr;
    // The same from a file of `size` bytes read in parts through readAt (false when a range
    // cannot be read), so that only what the drawing's structure points at is read.
    Acad::ErrorStatus (*readFrom)(uint64_t size,
                                  const std::function<bool(uint64_t, uint8_t*, size_t)>& readAt,
                                  const std::string& name, AcDbDatabase& db) = nullptr;
    // Saves the database as a .dwg file; false with a message in `error`.
    bool (*write)(AcDbDatabase& db, const std::string& path, std::string* error) = nullptr;
    // As readFrom, but only the header variables and the viewport table (the other tables
    // empty, no entities): what readDwgHeaderAndViewports reads.
    Acad::ErrorStatus (*readViewportsFrom)(
        uint64_t size, const std::function<bool(uint64_t, uint8_t*, size_t)>& readAt,
        const std::string& name, AcDbDatabase& db) = nullptr;
};

void SetDwgIo(const DwgIo& io);
const DwgIo& GetDwgIo();

} // namespace cad
