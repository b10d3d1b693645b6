#include "src/library/FolderState.h"

#include "platform/win/FileStatus.h"
#include "platform/win/Path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <string_view>

std::string FolderProblemText(const std::string& path) {
    const std::string resolved = win::ResolvePath(path);
    struct stat st {};
    if (::stat(resolved.c_str(), &st) != 0) {
        if (errno == ENOTDIR)
            return "This is not a folder.";
        // Only a name that leads nowhere is missing: a folder behind one the user may not
        // enter, or behind a loop of links, is there and cannot be read.
        return errno == ENOENT ? "The folder does not exist." : "The folder cannot be read.";
    }
    if (!S_ISDIR(st.st_mode))
        return "This is not a folder.";
    DIR* dir = ::opendir(resolved.c_str());
    if (!dir)
        return "The folder cannot be read.";
    // An entry the scan would take ("*.dwg", any kind); the first one answers, so that a
    // large folder costs no more than a small one (the properties dialog asks every second).
    bool bAny = false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        win::CFileStatus status;
        if (name != "." && name != ".." && win::MatchWildcard("*.dwg", name) &&
            win::GetStatus(win::PathJoin(resolved, name), status)) {
            bAny = true;
            break;
        }
    }
    ::closedir(dir);
    return bAny ? "" : "The folder holds no drawings.";
}
