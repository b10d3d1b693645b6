#include "platform/win/FileFind.h"

#include "platform/win/FolderListing.h"
#include "platform/win/Path.h"

#include <dirent.h>

#include <cerrno>

namespace win {

std::vector<FoundFile> FindFiles(std::string_view pattern, unsigned flags) {
    std::vector<FoundFile> found;
    std::string folder = PathFolder(pattern);
    std::string namePattern = PathFileName(pattern);
    if (namePattern.empty())
        return found;
    if (namePattern == "*.*") // the platform's way of saying "everything"
        namePattern = "*";
    std::string resolvedFolder = ResolvePath(folder);
    DIR* dir = ::opendir(resolvedFolder.empty() ? "." : resolvedFolder.c_str());
    if (!dir)
        return found;
    const bool bReadOnly = (flags & kFindNoReadOnly) == 0;
    // Every name is read anyway: the folder's side files are then looked up in this listing.
    ListingRecorder recorder(resolvedFolder, ::dirfd(dir));
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0)
                recorder.Drop(); // a listing cut short says nothing of the names after it
            break;
        }
        std::string_view name = entry->d_name;
        recorder.Add(name);
        if (name == "." || name == ".." || !MatchWildcard(namePattern, name))
            continue;
        // A folder says what it is in the listing itself (a link to one does not).
        if (entry->d_type == DT_DIR && !(flags & kFindDirectories))
            continue;
        FoundFile file;
        file.m_strName = name;
        file.m_strPath = PathJoin(resolvedFolder, name);
        // The entry's status relative to the open folder: its name as listed needs no
        // resolving, and only the last component is looked up.
        if (!GetStatusAt(::dirfd(dir), entry->d_name, file.m_strPath, file.m_status, bReadOnly))
            continue; // vanished, or a dangling link
        file.m_bDirectory = (file.m_status.m_attribute & kAttrDirectory) != 0;
        if (file.m_bDirectory && !(flags & kFindDirectories))
            continue;
        found.push_back(std::move(file));
    }
    ::closedir(dir);
    recorder.Keep();
    return found;
}

} // namespace win
