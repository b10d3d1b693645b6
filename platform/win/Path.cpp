#include "platform/win/Path.h"
#include "platform/win/FolderListing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace win {

// A folder's names by their ASCII lower case (the smallest spelling where several fold alike),
// with the folder's identity and times when it was read.
struct FolderListing {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    timespec ctime{};
    std::unordered_map<std::string, std::string> byLowerName;
};

namespace {
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry of folder equal to name ignoring case; when several are, the smallest by bytes,
// so that the choice does not depend on the folder's order.
bool ScanEntryNoCase(const std::string& folder, const std::string& name, std::string& found) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return false;
    bool any = false;
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view entryName = entry->d_name;
        if (entryName == "." || entryName == "..")
            continue;
        if (EqualsNoCase(entryName, name) && (!any || entryName < found)) {
            found = entryName;
            any = true;
        }
    }
    ::closedir(dir);
    return any;
}

// Looking up side files that do not exist (lock files, side bitmaps) would read a whole
// folder per drawing, which is quadratic in the folder's size. A folder's listing is kept
// while the folder is unchanged (same inode and times). A folder changed within the last
// two seconds is never kept: its time may not yet show a change made in the same clock
// tick, the same rule that keeps an index of files from trusting racily clean entries.
std::mutex g_listingLock;
// Shared: a look at a folder keeps the listing it found while the folder's entry is replaced.
std::unordered_map<std::string, std::shared_ptr<const FolderListing>> g_listings;
constexpr size_t kMaxListings = 8;
constexpr time_t kRacyWindowSeconds = 2;

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool Settled(const struct stat& st) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec - st.st_mtim.tv_sec > kRacyWindowSeconds &&
           now.tv_sec - st.st_ctim.tv_sec > kRacyWindowSeconds;
}

std::shared_ptr<FolderListing> NewListing(const struct stat& st) {
    auto listing = std::make_shared<FolderListing>();
    listing->dev = st.st_dev;
    listing->ino = st.st_ino;
    listing->mtime = st.st_mtim;
    listing->ctime = st.st_ctim;
    return listing;
}

void AddName(FolderListing& listing, std::string_view name) {
    if (name == "." || name == "..")
        return;
    auto [slot, added] = listing.byLowerName.try_emplace(ToLowerAscii(name), name);
    if (!added && name < slot->second)
        slot->second = name;
}

// The kept listing of the settled folder whose status is st, read again when the folder
// changed; none when the folder cannot be read.
std::shared_ptr<const FolderListing> KeptListing(const std::string& key, const struct stat& st) {
    std::lock_guard lock(g_listingLock);
    auto it = g_listings.find(key);
    if (it != g_listings.end() && it->second->dev == st.st_dev && it->second->ino == st.st_ino &&
        SameTime(it->second->mtime, st.st_mtim) && SameTime(it->second->ctime, st.st_ctim))
        return it->second;
    if (it == g_listings.end() && g_listings.size() >= kMaxListings)
        g_listings.clear();
    DIR* dir = ::opendir(key.c_str());
    if (!dir)
        return nullptr;
    auto listing = NewListing(st);
    errno = 0;
    while (const dirent* entry = ::readdir(dir))
        AddName(*listing, entry->d_name);
    const bool complete = errno == 0;
    ::closedir(dir);
    if (!complete)
        return nullptr; // what is missing from it may be there
    g_listings.insert_or_assign(key, listing);
    return listing;
}

const std::string* FindInListing(const FolderListing& listing, std::string_view name) {
    auto entry = listing.byLowerName.find(ToLowerAscii(name));
    return entry == listing.byLowerName.end() ? nullptr : &entry->second;
}

bool FindEntryNoCase(const std::string& folder, const std::string& name, std::string& found) {
    const std::string key = folder.empty() ? "." : folder;
    struct stat st;
    if (::stat(key.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (!Settled(st))
        return ScanEntryNoCase(folder, name, found);
    const std::shared_ptr<const FolderListing> listing = KeptListing(key, st);
    const std::string* entry = listing ? FindInListing(*listing, name) : nullptr;
    if (entry)
        found = *entry;
    return entry != nullptr;
}

bool IsPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find(kPathSeparator) == std::string_view::npos;
}
} // namespace

FolderLook::FolderLook(std::string_view folder) {
    const std::string key = folder.empty() ? "." : std::string(folder);
    struct stat st;
    if (::stat(key.c_str(), &st) != 0) {
        m_bMissing = errno == ENOENT;
        return;
    }
    if (!S_ISDIR(st.st_mode) || !Settled(st))
        return;
    m_listing = KeptListing(key, st);
}

bool FolderLook::MayHave(std::string_view name, std::string* pFound) const {
    if (!m_listing || !IsPlainName(name))
        return true;
    const std::string* entry = FindInListing(*m_listing, name);
    if (entry && pFound)
        *pFound = *entry;
    return entry != nullptr;
}

ListingRecorder::ListingRecorder(std::string_view folder, int dirFd)
    : m_key(folder.empty() ? "." : folder) {
    struct stat st;
    if (::fstat(dirFd, &st) == 0 && S_ISDIR(st.st_mode) && Settled(st))
        m_listing = NewListing(st);
}

ListingRecorder::~ListingRecorder() = default;

void ListingRecorder::Add(std::string_view name) {
    if (m_listing)
        AddName(*m_listing, name);
}

void ListingRecorder::Keep() {
    if (!m_listing)
        return;
    std::lock_guard lock(g_listingLock);
    if (g_listings.size() >= kMaxListings && !g_listings.count(m_key))
        g_listings.clear();
    g_listings.insert_or_assign(m_key, std::move(m_listing));
}

bool MayExist(std::string_view path) {
    const std::string folder = PathFolder(path);
    const std::string name = PathFileName(path);
    const FolderLook look(folder);
    if (!look.Missing())
        return look.MayHave(name);
    // The folder as spelled is not there: is it in another case, says its own folder?
    if (folder.empty() || folder == path || !IsPlainName(PathFileName(folder)))
        return true;
    std::string found;
    if (!FolderLook(PathFolder(folder)).MayHave(PathFileName(folder), &found))
        return false;
    if (found.empty() || found == PathFileName(folder))
        return true; // there after all, or not known
    return FolderLook(PathJoin(PathFolder(folder), found)).MayHave(name);
}

std::string PathJoin(std::string_view folder, std::string_view name) {
    std::string result(folder);
    if (!result.empty() && result.back() != kPathSeparator)
        result += kPathSeparator;
    result += name;
    return result;
}

std::string PathFolder(std::string_view path) {
    size_t slash = path.find_last_of(kPathSeparator);
    if (slash == std::string_view::npos)
        return {};
    std::string_view folder = path.substr(0, slash);
    while (!folder.empty() && folder.back() == kPathSeparator)
        folder.remove_suffix(1);
    if (folder.empty())
        return std::string(1, kPathSeparator);
    return std::string(folder);
}

std::string PathFileName(std::string_view path) {
    size_t slash = path.find_last_of(kPathSeparator);
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ToLowerAscii(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = LowerAscii(c);
    return result;
}

std::string ToUpperAscii(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = UpperAscii(c);
    return result;
}

int CompareNoCase(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        auto ca = static_cast<unsigned char>(LowerAscii(a[i]));
        auto cb = static_cast<unsigned char>(LowerAscii(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool MatchWildcard(std::string_view pattern, std::string_view name) {
    // Greedy match with one back-track point: linear in practice, never exponential.
    size_t p = 0, n = 0;
    size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::string ResolvePath(std::string_view path) {
    std::string whole(path);
    if (whole.empty() || Exists(whole))
        return whole;

    std::vector<std::string_view> parts;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t slash = path.find(kPathSeparator, pos);
        if (slash == std::string_view::npos)
            slash = path.size();
        if (slash > pos)
            parts.push_back(path.substr(pos, slash - pos));
        pos = slash + 1;
    }
    const bool absolute = path.front() == kPathSeparator;
    const bool trailing = path.back() == kPathSeparator && !parts.empty();

    std::string result = absolute ? std::string(1, kPathSeparator) : std::string();
    // Most misses are a name absent from a folder that exists as spelled (a lock file, a side
    // file, their folder): when the parent or the grandparent exists, every name above it
    // exists as spelled too, and only the names below it are looked up.
    size_t from = 0;
    if (parts.size() >= 2) {
        std::string prefix = result;
        std::vector<std::string> prefixes; // of 1 .. size - 1 components
        for (size_t i = 0; i + 1 < parts.size(); ++i)
            prefixes.push_back(prefix = PathJoin(prefix, parts[i]));
        for (size_t k = prefixes.size(); k > 0 && k + 1 >= prefixes.size(); --k) {
            if (Exists(prefixes[k - 1])) {
                from = k;
                result = prefixes[k - 1];
                break;
            }
        }
    }
    bool resolving = true;
    for (size_t i = from; i < parts.size(); ++i) {
        std::string part(parts[i]);
        if (resolving && part != "." && part != "..") {
            std::string exact = PathJoin(result, part);
            // The whole path as spelled is already known to be missing.
            if (exact == whole || !Exists(exact)) {
                std::string found;
                if (FindEntryNoCase(result, part, found))
                    part = found;
                else
                    resolving = false; // nothing below a missing component can exist
            }
        }
        result = PathJoin(result, part);
    }
    if (trailing)
        result += kPathSeparator;
    return result;
}

} // namespace win
