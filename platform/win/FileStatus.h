#pragma once
// File status records: times in 32-bit seconds since 1970 UTC, as the cache file stores them.
#include "platform/win/Types.h"

#include <string>
#include <string_view>

namespace win {

using Time32 = int32_t;

// Bit 0 of m_attribute: the user may not write the file.
inline constexpr BYTE kAttrReadOnly = 0x01;
inline constexpr BYTE kAttrDirectory = 0x10;

struct CFileStatus {
    Time32 m_ctime = 0; // creation (birth time where the file system keeps it, else change time)
    Time32 m_mtime = 0; // last write
    Time32 m_atime = 0; // last access
    int32_t m_size = 0; // bytes; files of 2 GiB and more report INT32_MAX
    BYTE m_attribute = 0;
    char m_szFullName[MAX_PATH] = {}; // absolute path, truncated to fit
};

// Fills status for the file or folder that path names (resolved without regard to case).
// False, and status untouched, when nothing is there.
bool GetStatus(std::string_view path, CFileStatus& status);

// The same for the entry name (exactly as spelled) of the open folder dirFd, one query
// relative to it; path is the entry's path, for the full name. bReadOnly false leaves the
// read-only bit out of the record, which saves a second query (a listing that does not show
// it).
bool GetStatusAt(int dirFd, const char* name, const std::string& path, CFileStatus& status,
                 bool bReadOnly = true);

// The read-only rule of the status, for the file at exactly this path with this st_mode:
// nobody may write it (root included), or this process may not.
bool IsReadOnlyMode(const char* path, unsigned mode);

// 64-bit seconds to the 32-bit time of the records, clamped to its range.
Time32 ToTime32(int64_t seconds);

} // namespace win
