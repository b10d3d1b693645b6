#pragma once
// Replacing a whole file so that a crash leaves either the old or the new contents: a temporary
// file in the same folder, flushed to disk, renamed over the target.
#include <string>
#include <string_view>

namespace win {

// Reads a whole file of at most maxBytes. False when it cannot be read or is larger
// (errno-style reason in *err when given: ENOENT for a missing file, EFBIG for a large one).
bool ReadWholeFile(const std::string& path, size_t maxBytes, std::string& contents,
                   int* err = nullptr);

// Writes contents as the new file at path. An existing file keeps its permissions; a new one
// gets 0666 less the process's umask. False (and path untouched) on any failure.
bool ReplaceFileAtomically(const std::string& path, std::string_view contents);

} // namespace win
