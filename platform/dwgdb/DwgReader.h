#pragma once
// Reading a .dwg file into one of the host's drawing databases: the entry point that
// AcDbDatabase::readDwgFile calls.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/cad/acadstrc.h"

class AcDbDatabase;

namespace dwg {

// Fills `db` (built without a default drawing) from the file: header variables, the nine
// tables with their records, and for every block a loader that decodes its entities the first
// time they are walked. eOk when the file was readable; eFileNotFound / eFileAccessErr,
// eDwgNotRecognized, eInvalidDwgVersion or eBadDwgHeader otherwise. Problems that did not stop
// the read go to db.readErrors(), and so does the reason a damaged file was refused (one far
// larger than its structure is refused before it is read).
Acad::ErrorStatus ReadDwgFile(const std::string& path, AcDbDatabase& db);
// The same for a file's bytes already in memory; `name` becomes the database's file name.
Acad::ErrorStatus ReadDwgData(std::vector<uint8_t> bytes, const std::string& name,
                              AcDbDatabase& db);
// The same for a file of `size` bytes read in parts through readAt: the structure first, the
// file only when it is a drawing not far larger than what the structure points at.
Acad::ErrorStatus ReadDwgSource(uint64_t size,
                                const std::function<bool(uint64_t, uint8_t*, size_t)>& readAt,
                                const std::string& name, AcDbDatabase& db);

// Only the header variables and the viewport table, read from the file in parts (the other
// tables empty, no entities); the same statuses as ReadDwgSource.
Acad::ErrorStatus ReadDwgViewportsSource(
    uint64_t size, const std::function<bool(uint64_t, uint8_t*, size_t)>& readAt,
    const std::string& name, AcDbDatabase& db);

} // namespace dwg
