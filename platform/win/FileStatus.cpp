/*
 * Turns statx answers into status records with 32-bit times and sizes. GetStatus queries a path as
 * spelled and falls back on ResolvePath after a miss, while GetStatusAt queries a name relative to
 * an open folder. Both hand the answer to FillStatus, which clamps the numbers, sets the attribute
 * bits and forms the absolute name by text alone. The caller's record is assigned only after a
 * query has succeeded.
 */
#include "platform/win/FileStatus.h"

#include "platform/win/Path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace win {

Time32 ToTime32(int64_t seconds) {
    if (seconds < INT32_MIN)
        return INT32_MIN;
    if (seconds > INT32_MAX)
        return INT32_MAX;
    return static_cast<Time32>(seconds);
}

namespace {
// Absolute form of a path, with "." and ".." taken out lexically (as the platform's full path
// names were formed, without following links).
// Whether the absolute path is already in that form: no empty, "." or ".." component, no
// separator at the end (a listing asks this for every file).
bool IsPlainAbsolute(std::string_view path) {
    // A lone "/" is turned down here as well; FullPathName then rebuilds it as "/".
    if (path.size() < 2 || path.front() != kPathSeparator || path.back() == kPathSeparator)
        return false;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] != kPathSeparator)
            continue;
        // The last character is no separator, so rest is not empty. In "/a//b" the separator after
        // a is followed by an empty part, and the path is refused.
        std::string_view rest = path.substr(i + 1);
        const size_t end = rest.find(kPathSeparator);
        const std::string_view part = rest.substr(0, end);
        if (part.empty() || part == "." || part == "..")
            return false;
    }
    return true;
}

std::string FullPathName(const std::string& path) {
    if (IsPlainAbsolute(path))
        return path;
    std::string absolute = path;
    if (absolute.empty() || absolute.front() != kPathSeparator) {
        char cwd[PATH_MAX];
        // Without a current folder the path goes back as given, still relative.
        if (!::getcwd(cwd, sizeof cwd))
            return path;
        absolute = PathJoin(cwd, path);
    }
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= absolute.size()) {
        size_t slash = absolute.find(kPathSeparator, pos);
        if (slash == std::string::npos)
            slash = absolute.size();
        std::string part = absolute.substr(pos, slash - pos);
        // "/a/./b/../c" leaves a and c, giving "/a/c"; a ".." at the root has nothing to drop and
        // is ignored.
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        pos = slash + 1;
    }
    std::string result;
    for (const std::string& part : parts)
        result += kPathSeparator + part;
    return result.empty() ? std::string(1, kPathSeparator) : result;
}

// The record of a statx answer; readOnly: IsReadOnlyMode's answer for it.
void FillStatus(const struct statx& stx, bool readOnly, const std::string& path,
                CFileStatus& status) {
    CFileStatus result;
    // statx succeeds even where no birth time is kept, so the mask is tested before stx_btime is
    // used.
    result.m_ctime =
        ToTime32((stx.stx_mask & STATX_BTIME) ? stx.stx_btime.tv_sec : stx.stx_ctime.tv_sec);
    result.m_mtime = ToTime32(stx.stx_mtime.tv_sec);
    result.m_atime = ToTime32(stx.stx_atime.tv_sec);
    result.m_size = stx.stx_size > static_cast<uint64_t>(INT32_MAX)
                        ? INT32_MAX
                        : static_cast<int32_t>(stx.stx_size);
    if (readOnly)
        result.m_attribute |= kAttrReadOnly;
    if (S_ISDIR(stx.stx_mode))
        result.m_attribute |= kAttrDirectory;
    std::string full = FullPathName(path);
    // The record starts zeroed and the copy stops one short of the array, so a cut name still ends
    // in a zero byte.
    std::strncpy(result.m_szFullName, full.c_str(), sizeof result.m_szFullName - 1);
    status = result;
}
} // namespace

bool GetStatusAt(int dirFd, const char* name, const std::string& path, CFileStatus& status,
                 bool bReadOnly) {
    struct statx stx;
    if (::statx(dirFd, name, 0, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0)
        return false;
    // The access check costs a query and runs only when the bit is wanted and the mode lets
    // somebody write. Root can pass that check on a file without write bits, hence the mode test.
    const bool readOnly = bReadOnly && ((stx.stx_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
                                        ::faccessat(dirFd, name, W_OK, 0) != 0);
    FillStatus(stx, readOnly, path, status);
    return true;
}

bool GetStatus(std::string_view path, CFileStatus& status) {
    if (path.empty())
        return false;
    // A path that exists as spelled resolves to itself: only a miss pays for the resolving.
    std::string resolved(path);
    struct statx stx;
    if (::statx(AT_FDCWD, resolved.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0) {
        resolved = ResolvePath(path);
        // An unchanged spelling would only miss again, so it is not queried twice.
        if (resolved == path ||
            ::statx(AT_FDCWD, resolved.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0)
            return false;
    }
    FillStatus(stx, IsReadOnlyMode(resolved.c_str(), stx.stx_mode), resolved, status);
    return true;
}

bool IsReadOnlyMode(const char* path, unsigned mode) {
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path, W_OK) != 0;
}

} // namespace win
