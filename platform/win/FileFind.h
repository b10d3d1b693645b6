#pragma once
// Folder enumeration over a wild-card name ("dir/*.dwg"), matching without regard to case.
#include "platform/win/FileStatus.h"

#include <string>
#include <string_view>
#include <vector>

namespace win {

struct FoundFile {
    std::string m_strName; // the entry's own name, as the folder spells it
    std::string m_strPath; // folder + name
    bool m_bDirectory = false;
    CFileStatus m_status;
};

enum FindFlags : unsigned {
    kFindFiles = 0,       // regular files only
    kFindDirectories = 1, // folders too (never "." and "..")
    kFindNoReadOnly = 2,  // records without the read-only bit (one query an entry less)
};

// The entries of the pattern's folder whose names match its last component, in the folder's
// own order. A folder that does not exist or cannot be read gives an empty list.
std::vector<FoundFile> FindFiles(std::string_view pattern, unsigned flags = kFindFiles);

} // namespace win
