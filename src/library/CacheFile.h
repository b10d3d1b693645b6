#pragma once
// The cache file: every directory with its options, pictures and blocks, and the block
// pane's column widths, so that the library shows at once on the next start.
#include <cstdint>

// Reads the cache file (g_settings->CachePath) into the block pane widths and
// g_directories, which must be empty. Returns the settings file time stored at its head, or
// -1 when there is no cache or it was damaged (then it is deleted and nothing is kept).
int64_t ReadCacheFile();

// Writes the cache file through a temporary file renamed into place, so that a failed or
// interrupted write keeps the previous cache. Only while the loader's worker is not running.
// Returns false (after telling the user) when the cache could not be written.
bool WriteCacheFile();
