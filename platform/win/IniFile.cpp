#include "platform/win/IniFile.h"

#include "platform/win/AtomicFile.h"
#include "platform/win/FileStatus.h"
#include "platform/win/Path.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace win {

namespace {

// Larger files are not read as settings; writes to them fail rather than lose their contents.
constexpr size_t kMaxIniBytes = 32u << 20;

// Serialises read-modify-write cycles of this process.
std::mutex s_iniLock;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

struct Line {
    enum Kind { Other, Section, Entry };
    std::string text; // without its line ending
    std::string eol;  // "\n", "\r\n" or "" for a last line without one
    Kind kind = Other;
    // Section name or key, and value, trimmed; kept as offsets so that lines can move.
    size_t namePos = 0, nameLen = 0, valuePos = 0, valueLen = 0;
    std::string_view Name() const { return std::string_view(text).substr(namePos, nameLen); }
    std::string_view Value() const { return std::string_view(text).substr(valuePos, valueLen); }
    void SetName(std::string_view part) {
        namePos = static_cast<size_t>(part.data() - text.data());
        nameLen = part.size();
    }
    void SetValue(std::string_view part) {
        valuePos = static_cast<size_t>(part.data() - text.data());
        valueLen = part.size();
    }
};

char LowerByte(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Names compared and hashed without regard to ASCII case, looked up by any string_view
// (no lower-case copy per lookup).
struct NoCaseHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const {
        uint64_t h = 14695981039346656037ull;
        for (char c : text)
            h = (h ^ uint8_t(LowerByte(c))) * 1099511628211ull;
        return size_t(h);
    }
};
struct NoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i] && LowerByte(a[i]) != LowerByte(b[i]))
                return false;
        return true;
    }
};
template <class T> using NoCaseMap = std::unordered_map<std::string, T, NoCaseHash, NoCaseEqual>;

// A section's keys -> the offset of their first line from the header; built when a key is
// first looked for.
struct SectionKeys {
    bool built = false;
    NoCaseMap<size_t> first;
};

struct SectionInfo {
    size_t header = 0; // its first header line
    SectionKeys keys;
};

struct IniText {
    std::vector<Line> lines;
    std::string eol = "\n"; // what new lines end with: the file's own convention
    bool eolKnown = false;  // the file had a line ending to take it from
    // Lower-case section name -> its first header line and keys; only while kept up to date
    // (writes keep it; others drop it).
    mutable NoCaseMap<SectionInfo> firstSection;
    bool indexed = false;
    // The section found last: a save writes a run of keys into each section.
    mutable SectionInfo* last = nullptr;

    void Index() {
        firstSection.clear();
        last = nullptr;
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].kind == Line::Section)
                firstSection.emplace(std::string(lines[i].Name()), SectionInfo{i, {}});
        indexed = true;
    }
};

void Classify(Line& line, bool first) {
    std::string_view text = line.text;
    if (first && text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    text = Trim(text);
    line.kind = Line::Other;
    if (text.empty() || text.front() == ';')
        return;
    if (text.front() == '[') {
        // Up to the last bracket, so that names holding "]" read back as written.
        size_t close = text.rfind(']');
        std::string_view name = close == std::string_view::npos || close == 0
                                    ? text.substr(1)
                                    : text.substr(1, close - 1);
        line.kind = Line::Section;
        line.SetName(Trim(name));
        return;
    }
    line.kind = Line::Entry;
    size_t eq = text.find('=');
    if (eq == std::string_view::npos) {
        line.SetName(text);
        line.SetValue(text.substr(text.size()));
    } else {
        line.SetName(Trim(text.substr(0, eq)));
        line.SetValue(Trim(text.substr(eq + 1)));
    }
}

void Parse(const std::string& contents, IniText& ini) {
    size_t pos = 0;
    bool eolSeen = false;
    while (pos < contents.size()) {
        size_t nl = contents.find('\n', pos);
        Line line;
        if (nl == std::string::npos) {
            line.text = contents.substr(pos);
            pos = contents.size();
        } else {
            size_t end = nl;
            if (end > pos && contents[end - 1] == '\r')
                --end;
            line.text = contents.substr(pos, end - pos);
            line.eol = contents.substr(end, nl + 1 - end);
            pos = nl + 1;
            if (!eolSeen) {
                ini.eol = line.eol;
                ini.eolKnown = true;
                eolSeen = true;
            }
        }
        ini.lines.push_back(std::move(line));
    }
    for (size_t i = 0; i < ini.lines.size(); ++i)
        Classify(ini.lines[i], i == 0);
}

// Reads the file; false when it exists but cannot be read (or is too large).
bool Load(const std::string& path, IniText& ini, bool& exists) {
    std::string contents;
    int err = 0;
    exists = true;
    if (!ReadWholeFile(path, kMaxIniBytes, contents, &err)) {
        exists = false;
        return err == ENOENT || err == ENOTDIR;
    }
    Parse(contents, ini);
    return true;
}

// What identifies one version of a file: a write by us renames a new file into place, and
// any other change moves the times or the size.
struct FileKey {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    int64_t mtime = 0, ctime = 0;
    bool operator==(const FileKey&) const = default;
};

FileKey KeyOf(const struct stat& st) {
    return FileKey{st.st_dev, st.st_ino, st.st_size,
                   st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
                   st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec};
}

// The last file read, parsed, so that a run of reads of one file parses it once.
// Guarded by s_iniLock.
struct IniCache {
    std::string path;
    FileKey key;
    IniText text;
};
IniCache* s_cache = nullptr;

// The parsed file for reading; an empty text when it is missing or unreadable.
// Caller holds s_iniLock; the result stays valid until the next call.
const IniText& ReadCached(const std::string& path) {
    static const IniText* const s_empty = new IniText;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return *s_empty;
    FileKey key = KeyOf(st);
    if (s_cache && s_cache->path == path && s_cache->key == key)
        return s_cache->text;
    IniText text;
    bool exists = false;
    if (!Load(path, text, exists) || !exists)
        return *s_empty;
    text.Index();
    if (!s_cache)
        s_cache = new IniCache;
    s_cache->path = path;
    s_cache->key = key;
    s_cache->text = std::move(text);
    return s_cache->text;
}

void ForgetCached() {
    if (s_cache)
        s_cache->path.clear();
}

// The index entry of the first section 'name' (indexed text only), or null.
SectionInfo* FindSectionInfo(const IniText& ini, std::string_view name) {
    if (ini.last && ini.last->header < ini.lines.size() &&
        EqualsNoCase(ini.lines[ini.last->header].Name(), name))
        return ini.last;
    auto it = ini.firstSection.find(name);
    if (it == ini.firstSection.end())
        return nullptr;
    ini.last = &it->second;
    return ini.last;
}

// Index of the first line of section 'name', or npos.
size_t FindSection(const IniText& ini, std::string_view name, size_t from = 0) {
    if (ini.indexed && from == 0) {
        const SectionInfo* info = FindSectionInfo(ini, name);
        return info ? info->header : std::string::npos;
    }
    for (size_t i = from; i < ini.lines.size(); ++i)
        if (ini.lines[i].kind == Line::Section && EqualsNoCase(ini.lines[i].Name(), name))
            return i;
    return std::string::npos;
}

// One past the last line of the section that starts at 'header'.
size_t SectionEnd(const IniText& ini, size_t header) {
    size_t i = header + 1;
    while (i < ini.lines.size() && ini.lines[i].kind != Line::Section)
        ++i;
    return i;
}

// The first line of key in the indexed section, through its key index.
size_t FindIndexedKey(const IniText& ini, SectionInfo& info, std::string_view key) {
    SectionKeys& keys = info.keys;
    if (!keys.built) {
        keys.first.clear();
        const size_t end = SectionEnd(ini, info.header);
        for (size_t i = info.header + 1; i < end; ++i)
            if (ini.lines[i].kind == Line::Entry)
                keys.first.emplace(std::string(ini.lines[i].Name()), i - info.header);
        keys.built = true;
    }
    auto it = keys.first.find(key);
    return it == keys.first.end() ? std::string::npos : info.header + it->second;
}

size_t FindKey(const IniText& ini, size_t header, std::string_view key) {
    if (ini.indexed && ini.last && ini.last->header == header)
        return FindIndexedKey(ini, *ini.last, key);
    size_t end = SectionEnd(ini, header);
    for (size_t i = header + 1; i < end; ++i)
        if (ini.lines[i].kind == Line::Entry && EqualsNoCase(ini.lines[i].Name(), key))
            return i;
    return std::string::npos;
}

DWORD CopyOut(std::string_view text, char* buffer, DWORD size) {
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

// A list of names, each with its NUL, then one more NUL; a list that does not fit is cut and
// ends with two NULs, returning size - 2.
DWORD CopyList(const std::vector<std::string_view>& names, char* buffer, DWORD size) {
    std::string list;
    for (std::string_view name : names) {
        list.append(name);
        list.push_back('\0');
    }
    if (size == 1) {
        buffer[0] = '\0';
        return 0;
    }
    if (list.size() + 1 <= size) {
        std::memcpy(buffer, list.data(), list.size());
        buffer[list.size()] = '\0';
        if (list.empty() && size > 1)
            buffer[1] = '\0';
        return static_cast<DWORD>(list.size());
    }
    std::memcpy(buffer, list.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

bool HasLineBreak(std::string_view text) {
    // Two scans: find_first_of looks for every character of its set at every position.
    return text.find('\n') != std::string_view::npos || text.find('\r') != std::string_view::npos;
}

std::string Serialize(const IniText& ini) {
    size_t size = 0;
    for (const Line& line : ini.lines)
        size += line.text.size() + line.eol.size();
    // Copied into place: appending twice per line cost more than the bytes (12,000 lines
    // at 1,000 folders).
    std::string out(size, '\0');
    char* p = out.data();
    for (const Line& line : ini.lines) {
        std::memcpy(p, line.text.data(), line.text.size());
        p += line.text.size();
        if (line.eol.size() == 1) {
            *p++ = line.eol[0];
        } else {
            std::memcpy(p, line.eol.data(), line.eol.size());
            p += line.eol.size();
        }
    }
    return out;
}

void InsertLine(IniText& ini, size_t at, std::string text) {
    // The line before the new one must end, or the two would run together.
    // A last line that ends in a bare CR gets its LF: the two then read as one line ending,
    // exactly as the written file will read back.
    if (at > 0 && ini.lines[at - 1].eol.empty()) {
        Line& previous = ini.lines[at - 1];
        if (!previous.text.empty() && previous.text.back() == '\r') {
            previous.text.pop_back();
            previous.eol = "\r\n";
            Classify(previous, at - 1 == 0);
        } else {
            previous.eol = ini.eol;
        }
        if (!ini.eolKnown) {
            ini.eol = previous.eol;
            ini.eolKnown = true;
        }
    }
    Line line;
    line.text = std::move(text);
    line.eol = ini.eol;
    Classify(line, at == 0);
    ini.lines.insert(ini.lines.begin() + static_cast<ptrdiff_t>(at), std::move(line));
}

// Carries out one write on the parsed text: a null key deletes the section, a null value the
// key, anything else sets the key.
void Apply(IniText& ini, std::string_view section, const std::string_view* keyName,
           const char* lpString) {
    // A batch keeps its index through the writes (an update moves no line, an insert moves
    // the headers below it by one), so that saving a file of any size costs time in
    // proportion to it; deletions build the index again.
    const bool keepIndex = ini.indexed;
    bool reindex = false;
    const bool hasKey = keyName != nullptr;
    std::string_view key = hasKey ? *keyName : std::string_view();
    size_t header = FindSection(ini, section);
    if (!hasKey) {
        reindex = header != std::string::npos;
        ini.indexed = false; // the search for further copies must not take the old index
        while (header != std::string::npos) {
            size_t end = SectionEnd(ini, header);
            ini.lines.erase(ini.lines.begin() + static_cast<ptrdiff_t>(header),
                            ini.lines.begin() + static_cast<ptrdiff_t>(end));
            header = FindSection(ini, section, header);
        }
    } else if (!lpString) {
        if (header != std::string::npos) {
            // Each deletion moves the lines below it: the keys are found by a plain search
            // (without the section's key index) and the index is built again after.
            ini.last = nullptr;
            size_t entry;
            while ((entry = FindKey(ini, header, key)) != std::string::npos) {
                ini.lines.erase(ini.lines.begin() + static_cast<ptrdiff_t>(entry));
                reindex = true;
            }
        }
    } else {
        const std::string_view value = lpString;
        if (header == std::string::npos) {
            if (!ini.lines.empty() && !Trim(ini.lines.back().text).empty())
                InsertLine(ini, ini.lines.size(), "");
            InsertLine(ini, ini.lines.size(), "[" + std::string(section) + "]");
            if (ini.indexed)
                ini.firstSection.emplace(std::string(ini.lines.back().Name()),
                                         SectionInfo{ini.lines.size() - 1, {}});
            InsertLine(ini, ini.lines.size(), std::string(key) + "=" + std::string(value));
        } else {
            size_t entry = FindKey(ini, header, key);
            if (entry != std::string::npos) {
                Line& line = ini.lines[entry];
                // A value written as it stands changes nothing (most of a save).
                const size_t nameLen = line.nameLen;
                if (!(line.namePos == 0 && line.text.size() == nameLen + 1 + value.size() &&
                      line.text[nameLen] == '=' &&
                      line.text.compare(nameLen + 1, value.size(), value) == 0)) {
                    std::string text;
                    text.reserve(nameLen + 1 + value.size());
                    text.append(line.Name()).append("=").append(value);
                    line.text = std::move(text);
                    Classify(line, entry == 0);
                }
            } else {
                // After the section's last non-blank line, so blank separators stay below it.
                size_t at = SectionEnd(ini, header);
                while (at > header + 1 && Trim(ini.lines[at - 1].text).empty())
                    --at;
                InsertLine(ini, at, std::string(key) + "=" + std::string(value));
                if (ini.indexed) {
                    // Headers below move down by one. The new line follows every key of its
                    // own section, so none of those moves: the new key only joins them.
                    if (at + 1 < ini.lines.size())
                        for (auto& [name, info] : ini.firstSection)
                            if (info.header >= at)
                                ++info.header;
                    if (SectionInfo* info = FindSectionInfo(ini, section);
                        info && info->header == header && info->keys.built)
                        info->keys.first.emplace(std::string(key), at - header);
                }
            }
        }
    }
    // Whatever line is first now reads as a first line (a byte-order mark is skipped there).
    if (!ini.lines.empty())
        Classify(ini.lines.front(), true);
    if (keepIndex && reindex)
        ini.Index();
    else if (!keepIndex)
        ini.indexed = false;
}

// The file a write goes to: found without regard to case, and through a link, not over it.
std::string WritePath(const char* lpFileName) {
    std::string path = ResolvePath(lpFileName);
    char real[PATH_MAX];
    if (::realpath(path.c_str(), real))
        path = real;
    return path;
}

// The file's lines for changing; false when it must not or cannot be written.
bool LoadForWriting(const std::string& path, IniText& ini) {
    CFileStatus status;
    if (GetStatus(path, status) && (status.m_attribute & (kAttrReadOnly | kAttrDirectory)))
        return false;
    bool exists = false;
    return Load(path, ini, exists);
}

// Writes held for one file until the batch ends.
struct IniBatch {
    std::string given; // the name the batch was opened with
    std::string path;
    IniText text;
    int depth = 0;
    bool dirty = false;
    bool failed = false; // read-only or unreadable when the batch began: writes fail
};
IniBatch* s_batch = nullptr;

// Whether the open batch is for this file; the name it was opened with needs no resolving,
// which would cost system calls on every key of a save.
bool IsBatchFile(const char* lpFileName) {
    return s_batch && (s_batch->given == lpFileName || s_batch->path == WritePath(lpFileName));
}

} // namespace

namespace {

// A read of the parsed text by the rules of GetPrivateProfileString.
DWORD Lookup(const IniText& ini, const char* lpAppName, const char* lpKeyName,
             std::string_view fallback, char* lpReturnedString, DWORD nSize) {
    if (!lpAppName) {
        std::vector<std::string_view> names;
        for (const Line& line : ini.lines)
            if (line.kind == Line::Section)
                names.push_back(line.Name());
        return CopyList(names, lpReturnedString, nSize);
    }
    size_t header = FindSection(ini, Trim(lpAppName));
    if (!lpKeyName) {
        std::vector<std::string_view> keys;
        if (header != std::string::npos) {
            size_t end = SectionEnd(ini, header);
            for (size_t i = header + 1; i < end; ++i)
                if (ini.lines[i].kind == Line::Entry)
                    keys.push_back(ini.lines[i].Name());
        }
        return CopyList(keys, lpReturnedString, nSize);
    }
    if (header != std::string::npos) {
        size_t entry = FindKey(ini, header, Trim(lpKeyName));
        if (entry != std::string::npos)
            return CopyOut(Unquote(ini.lines[entry].Value()), lpReturnedString, nSize);
    }
    return CopyOut(fallback, lpReturnedString, nSize);
}

std::string_view TrimDefault(const char* lpDefault) {
    std::string_view fallback = lpDefault ? lpDefault : "";
    while (!fallback.empty() && (fallback.back() == ' ' || fallback.back() == '\t'))
        fallback.remove_suffix(1);
    return fallback;
}

// The section and key of a write, trimmed; false for a write that would change other entries
// of the file (a line break anywhere, a key that would read back as something else).
bool CheckWrite(const char* lpAppName, const char* lpKeyName, const char* lpString,
                std::string_view& section, std::string_view& key) {
    if (!lpAppName)
        return false;
    section = Trim(lpAppName);
    if (HasLineBreak(lpAppName) || (lpKeyName && HasLineBreak(lpKeyName)) ||
        (lpString && HasLineBreak(lpString)))
        return false;
    key = lpKeyName ? Trim(lpKeyName) : std::string_view();
    return !lpKeyName || !(key.empty() || key.find('=') != std::string_view::npos ||
                           key.front() == '[' || key.front() == ';');
}

} // namespace

DWORD GetPrivateProfileString(const char* lpAppName, const char* lpKeyName, const char* lpDefault,
                              char* lpReturnedString, DWORD nSize, const char* lpFileName) {
    if (!lpReturnedString || nSize == 0)
        return 0;
    const std::string_view fallback = TrimDefault(lpDefault);

    static const IniText* const s_none = new IniText;
    std::lock_guard<std::mutex> guard(s_iniLock);
    const IniText* source = s_none;
    if (lpFileName && *lpFileName) {
        if (IsBatchFile(lpFileName))
            source = &s_batch->text; // writes not yet on disk
        else
            source = &ReadCached(ResolvePath(lpFileName));
    }
    return Lookup(*source, lpAppName, lpKeyName, fallback, lpReturnedString, nSize);
}

namespace {

// A value read as an integer the way the platform reads it (see GetPrivateProfileInt).
UINT ParseProfileInt(const char* buffer) {
    const char* p = buffer;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    unsigned base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    } else if (p[0] == '0' && (p[1] == 'o' || p[1] == 'O')) {
        base = 8;
        p += 2;
    } else if (p[0] == '0' && (p[1] == 'b' || p[1] == 'B')) {
        base = 2;
        p += 2;
    }
    uint32_t value = 0; // wraps like the platform's own conversion
    for (;; ++p) {
        unsigned digit;
        if (*p >= '0' && *p <= '9')
            digit = static_cast<unsigned>(*p - '0');
        else if (*p >= 'a' && *p <= 'f')
            digit = static_cast<unsigned>(*p - 'a' + 10);
        else if (*p >= 'A' && *p <= 'F')
            digit = static_cast<unsigned>(*p - 'A' + 10);
        else
            break;
        if (digit >= base)
            break;
        value = value * base + digit;
    }
    return negative ? 0u - value : value;
}

} // namespace


UINT GetPrivateProfileInt(const char* lpAppName, const char* lpKeyName, int nDefault,
                          const char* lpFileName) {
    if (!lpAppName || !lpKeyName)
        return static_cast<UINT>(nDefault);
    char buffer[64];
    if (GetPrivateProfileString(lpAppName, lpKeyName, "", buffer, sizeof buffer, lpFileName) == 0)
        return static_cast<UINT>(nDefault);
    return ParseProfileInt(buffer);
}

bool WritePrivateProfileString(const char* lpAppName, const char* lpKeyName, const char* lpString,
                               const char* lpFileName) {
    if (!lpFileName || !*lpFileName)
        return false;
    std::string_view section, key;
    if (!CheckWrite(lpAppName, lpKeyName, lpString, section, key))
        return false;

    std::lock_guard<std::mutex> guard(s_iniLock);
    if (IsBatchFile(lpFileName)) {
        if (s_batch->failed)
            return false;
        Apply(s_batch->text, section, lpKeyName ? &key : nullptr, lpString);
        s_batch->dirty = true;
        return true;
    }
    std::string path = WritePath(lpFileName);
    IniText ini;
    if (!LoadForWriting(path, ini))
        return false;
    Apply(ini, section, lpKeyName ? &key : nullptr, lpString);
    ForgetCached();
    return ReplaceFileAtomically(path, Serialize(ini));
}

CIniWriteBatch::CIniWriteBatch(const char* lpFileName) {
    if (!lpFileName || !*lpFileName)
        return;
    std::lock_guard<std::mutex> guard(s_iniLock);
    std::string path = WritePath(lpFileName);
    if (s_batch) {
        if (s_batch->path == path) {
            ++s_batch->depth; // joins the batch already open for this file
            m_bActive = true;
        }
        return; // another file's batch is open: this one writes through
    }
    s_batch = new IniBatch;
    s_batch->given = lpFileName;
    s_batch->path = path;
    s_batch->depth = 1;
    s_batch->failed = !LoadForWriting(path, s_batch->text);
    s_batch->text.Index();
    m_bActive = true;
}

CIniWriteBatch::~CIniWriteBatch() {
    if (!m_bActive)
        return;
    Commit();
    std::lock_guard<std::mutex> guard(s_iniLock);
    if (--s_batch->depth == 0) {
        delete s_batch;
        s_batch = nullptr;
    }
}

bool CIniWriteBatch::Commit() {
    if (!m_bActive)
        return true;
    std::lock_guard<std::mutex> guard(s_iniLock);
    if (s_batch->depth > 1 || !s_batch->dirty)
        return true; // the outermost batch writes
    ForgetCached();
    if (!ReplaceFileAtomically(s_batch->path, Serialize(s_batch->text)))
        return false;
    s_batch->dirty = false;
    return true;
}

struct CIniDocument::Impl {
    IniText text;
};

CIniDocument::CIniDocument() : m_impl(std::make_unique<Impl>()) {
    m_impl->text.Index();
}

CIniDocument::~CIniDocument() = default;

bool CIniDocument::Load(const std::string& path) {
    Impl fresh;
    if (!LoadForWriting(path, fresh.text))
        return false;
    fresh.text.Index();
    *m_impl = std::move(fresh);
    return true;
}

DWORD CIniDocument::GetString(const char* lpAppName, const char* lpKeyName, const char* lpDefault,
                              char* lpReturnedString, DWORD nSize) const {
    if (!lpReturnedString || nSize == 0)
        return 0;
    return Lookup(m_impl->text, lpAppName, lpKeyName, TrimDefault(lpDefault), lpReturnedString,
                  nSize);
}

UINT CIniDocument::GetInt(const char* lpAppName, const char* lpKeyName, int nDefault) const {
    char buffer[64];
    if (!lpAppName || !lpKeyName || GetString(lpAppName, lpKeyName, "", buffer, sizeof buffer) == 0)
        return static_cast<UINT>(nDefault);
    return ParseProfileInt(buffer);
}

bool CIniDocument::Write(const char* lpAppName, const char* lpKeyName, const char* lpString) {
    std::string_view section, key;
    if (!CheckWrite(lpAppName, lpKeyName, lpString, section, key))
        return false;
    Apply(m_impl->text, section, lpKeyName ? &key : nullptr, lpString);
    return true;
}

std::string CIniDocument::Serialize() const {
    return win::Serialize(m_impl->text);
}

} // namespace win
