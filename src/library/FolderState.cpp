#include "src/library/FolderState.h"

#include "platform/win/FileFind.h"
#include "platform/win/Path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

std::string FolderProblemText(const std::string& path) {
    const std::string resolved = win::ResolvePath(path);
    struct stat st {};
    if (::stat(resolved.c_str(), &st) != 0)
        return errno == ENOTDIR ? "This is not a folder." : "The folder does not exist.";
    if (!S_ISDIR(st.st_mode))
        return "This is not a folder.";
    DIR* dir = ::opendir(resolved.c_str());
    if (!dir)
        return "The folder cannot be read.";
    ::closedir(dir);
    // Listed as the scan lists it.
    if (win::FindFiles(win::PathJoin(path, "*.dwg"), win::kFindDirectories).empty())
        return "The folder holds no drawings.";
    return "";
}
