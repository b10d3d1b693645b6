#pragma once
// Paths and names as the original platform treated them: one separator helper, and names that
// compare without regard to ASCII letter case.
#include <memory>
#include <string>
#include <string_view>

namespace win {

inline constexpr char kPathSeparator = '/';

// folder + one separator + name; no second separator when folder already ends with one, and
// none at all when folder is empty.
std::string PathJoin(std::string_view folder, std::string_view name);

// Folder part of a path, without its trailing separator ("" for a bare name, "/" for the root).
std::string PathFolder(std::string_view path);
// Last component of a path.
std::string PathFileName(std::string_view path);

std::string ToLowerAscii(std::string_view text);
std::string ToUpperAscii(std::string_view text);
// <0, 0, >0 like strcmp, comparing ASCII letters without regard to case.
int CompareNoCase(std::string_view a, std::string_view b);
inline bool EqualsNoCase(std::string_view a, std::string_view b) {
    return CompareNoCase(a, b) == 0;
}

// '*' any run, '?' one character, everything else literal, ASCII case ignored.
bool MatchWildcard(std::string_view pattern, std::string_view name);

// The existing path that 'path' names: each component exactly when it exists, otherwise the
// one entry of its folder equal to it ignoring ASCII case. Components that match nothing are
// kept as given, so the result names a file that may still be created. Empty input gives "".
std::string ResolvePath(std::string_view path);

// For names that are mostly not there (a lock file, a side file): false when nothing of that
// name is in its folder in any case, as the folder's kept listing says while the folder stays
// unchanged (one status query of the folder, or of it and its own folder when it is missing
// as spelled); true when it may be there, also whenever that cannot be told without looking
// (a folder changed within the last seconds is always looked at).
bool MayExist(std::string_view path);

struct FolderListing;

// MayExist for several names of one folder, at the cost of one status query of the folder
// when the look is made. Answers are as of that moment.
class FolderLook {
public:
    explicit FolderLook(std::string_view folder);
    // False only when the folder's kept listing has no entry of that name in any case;
    // *pFound, when given and the listing has it: the entry's own spelling.
    bool MayHave(std::string_view name, std::string* pFound = nullptr) const;
    // The folder is not there as spelled.
    bool Missing() const { return m_bMissing; }

private:
    std::shared_ptr<const FolderListing> m_listing; // none: not known without looking
    bool m_bMissing = false;
};

} // namespace win
