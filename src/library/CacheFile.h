#pragma once
// The cache file: every directory with its options, pictures and blocks, and the block
// pane's column widths, so that the library shows at once on the next start.
#include <cstdint>
#include <string>

#include "src/library/Directory.h"

// The block pane's six column widths, stored in the cache beside the directories.
using BlockColumnWidths = int32_t[6];

// Reads the cache file at cachePath into the block pane widths and directories, which must
// be empty. Returns the settings file time stored at its head, or -1 when there is no cache
// or it was damaged (then it is deleted and nothing is kept).
int64_t ReadCacheFile(const std::string& cachePath, BlockColumnWidths& widths,
                      DirectoryList& directories);

// Writes the cache file at cachePath through a temporary file renamed into place, so that a
// failed or interrupted write keeps the previous cache; its head is the time of the settings
// file at iniPath. Only while the loader's worker is not running. Returns false (after
// telling the user) when the cache could not be written.
bool WriteCacheFile(const std::string& cachePath, const std::string& iniPath,
                    const BlockColumnWidths& widths, const DirectoryList& directories);
