/*
 * Keeps a registry of keys and values in one REGEDIT4 text file and answers the Win32 Reg calls
 * from it. A call that opens, reads or changes a key first turns its handle and subkey into a full
 * path, then looks that path up in a Store parsed from the file. Reading calls share a cached
 * parse from ReadStore; changing calls build a WriteCycle, which takes the locks, loads the file
 * afresh and writes the whole text back in Save. s_lock is not recursive, so a path must be
 * resolved before a WriteCycle starts and a handle made after it ends. A store that could not be
 * read or parsed carries a problem text, and changing calls then stop before Save.
 */
#include "platform/win/Registry.h"

#include "platform/win/AtomicFile.h"
#include "platform/win/Path.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace win {

namespace {

// 16 MiB, the limit LoadStore hands to ReadWholeFile; an EFBIG from there becomes the problem "too
// large".
constexpr size_t kMaxStoreBytes = 16u << 20;
// 1 MiB, checked by RegSetValueExA on the raw bytes; as hex text a byte takes about three
// characters in the file.
constexpr size_t kMaxValueBytes = 1u << 20;
constexpr std::string_view kHeader = "REGEDIT4";

struct RootName {
    HKEY key;
    const char* name;
};
const RootName kRoots[] = {
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},
    {HKEY_USERS, "HKEY_USERS"},
    {HKEY_PERFORMANCE_DATA, "HKEY_PERFORMANCE_DATA"},
    {HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG"},
    {HKEY_DYN_DATA, "HKEY_DYN_DATA"},
};

// Doubles as the test for a predefined root: null means the key is an opened handle or no valid
// handle. It compares the handle's value alone and never follows the pointer.
const char* RootNameOf(HKEY key) {
    for (const RootName& root : kRoots)
        if (root.key == key)
            return root.name;
    return nullptr;
}

bool IsRootName(std::string_view name) {
    for (const RootName& root : kRoots)
        if (EqualsNoCase(name, root.name))
            return true;
    return false;
}

// The data holds the raw bytes as the caller gave them, so a REG_SZ normally includes its closing
// zero and its size counts it.
struct Value {
    std::string name; // "" is the key's default value
    DWORD type = REG_NONE;
    std::string data;
};

// Values keep the order they were added in, which is the order Serialize writes. The index must
// match the vector's positions after each change, so change values only through SetValue and
// RemoveValue.
struct Key {
    std::string path; // root name, a backslash, the key's path
    std::vector<Value> values;
    std::unordered_map<std::string, size_t> index; // lower-case value name -> position

    const Value* FindValue(std::string_view name) const {
        auto it = index.find(ToLowerAscii(name));
        return it == index.end() ? nullptr : &values[it->second];
    }
    Value* FindValue(std::string_view name) {
        // Reuses the const lookup; casting the const away is allowed because this overload runs
        // only on a Key that is not const.
        return const_cast<Value*>(std::as_const(*this).FindValue(name));
    }
    // Replaces a value of the same name (keeping the spelling it was created with) or adds one.
    void SetValue(Value value) {
        if (Value* existing = FindValue(value.name)) {
            // Must come before the move, which overwrites the whole value including its name.
            // Setting "WIDTH" over an existing "Width" thus leaves the name "Width" with the new
            // type and data.
            value.name = existing->name;
            *existing = std::move(value);
            return;
        }
        // The position is taken before push_back, when the size is still the index of the new
        // element, and the name is read before the move empties it.
        index[ToLowerAscii(value.name)] = values.size();
        values.push_back(std::move(value));
    }
    bool RemoveValue(std::string_view name) {
        auto it = index.find(ToLowerAscii(name));
        if (it == index.end())
            return false;
        values.erase(values.begin() + static_cast<ptrdiff_t>(it->second));
        // Erasing shifts the later values down by one, so their stored positions would point one
        // too far; the index is built anew from the vector.
        index.clear();
        for (size_t i = 0; i < values.size(); ++i)
            index[ToLowerAscii(values[i].name)] = i;
        return true;
    }
};

// The whole registry in memory. A key can be explicit, with its own entry in keys, or merely
// implied by a deeper path; Find sees only the explicit ones, Exists sees both.
struct Store {
    std::vector<Key> keys;
    std::unordered_map<std::string, size_t> index; // lower-case path -> position
    std::string problem;                           // why the file did not parse; empty when it did
    // Modification time of the file in 100 ns units since 1970; stays 0 when there was no file to
    // read.
    int64_t mtime = 0;

    const Key* Find(std::string_view path) const {
        auto it = index.find(ToLowerAscii(path));
        return it == index.end() ? nullptr : &keys[it->second];
    }
    Key* Find(std::string_view path) { return const_cast<Key*>(std::as_const(*this).Find(path)); }
    // Returns the existing key when the path is known in any letter case, so the first spelling
    // stays. The pointer is good only until the next Add or Remove, since the vector may move its
    // elements.
    Key* Add(std::string_view path) {
        if (Key* key = Find(path))
            return key;
        index[ToLowerAscii(path)] = keys.size();
        keys.push_back(Key{std::string(path), {}, {}});
        return &keys.back();
    }
    // Drops this one entry and leaves deeper keys alone; RegDeleteKeyA checks for those first.
    // Positions behind the erased key shift, hence the new index.
    void Remove(std::string_view path) {
        auto it = index.find(ToLowerAscii(path));
        if (it == index.end())
            return;
        keys.erase(keys.begin() + static_cast<ptrdiff_t>(it->second));
        index.clear();
        for (size_t i = 0; i < keys.size(); ++i)
            index[ToLowerAscii(keys[i].path)] = i;
    }
    // Leaves problem and mtime as they are; Parse empties a half-read store with this and then
    // sets the problem.
    void Clear() {
        keys.clear();
        index.clear();
    }
    bool Exists(std::string_view path) const {
        if (path.find('\\') == std::string_view::npos)
            return IsRootName(path); // a root always exists
        if (Find(path))
            return true;
        // Looks for a deeper key that implies this one: with only HKEY_USERS\A\B stored,
        // HKEY_USERS\A exists too. The length test comes first so that the index stays in range,
        // and the backslash test keeps HKEY_USERS\AB from counting as a child of HKEY_USERS\A.
        for (const Key& key : keys)
            if (key.path.size() > path.size() && key.path[path.size()] == '\\' &&
                EqualsNoCase(std::string_view(key.path).substr(0, path.size()), path))
                return true;
        return false;
    }
    // Adds the key and every missing ancestor below the root, so each stays when a child goes.
    void Create(std::string_view path) {
        // For HKEY_USERS\A\B the first backslash is at 10 and the next at 12, so the first turn
        // adds HKEY_USERS\A; the second finds no further backslash and adds the full path. A bare
        // root has no backslash and adds nothing.
        size_t pos = path.find('\\');
        while (pos != std::string_view::npos) {
            size_t next = path.find('\\', pos + 1);
            Add(path.substr(0, next == std::string_view::npos ? path.size() : next));
            pos = next;
        }
    }
};

// An open key: a full path and the access it was opened with.
struct OpenKey {
    // A path rather than a pointer into a Store, because stores are parsed again and again while a
    // handle stays open.
    std::string path;
    // Kept as the caller asked for it; ResolveWithRight compares it when values are read or
    // changed.
    REGSAM access = 0;
};

} // namespace

// What a handle from NewHandle points to. It stands outside the unnamed namespace, while the base
// that holds its fields stays inside.
struct RegKey : OpenKey {};

namespace {

std::mutex s_lock; // the store path, the open handles and each write cycle
std::string* s_storePath = nullptr;
// The handles now open. A handle is looked up here before it is dereferenced or deleted, so a
// closed or made-up one gives ERROR_INVALID_HANDLE.
std::set<RegKey*>* s_handles = nullptr;

// Caller holds s_lock. The set is made on first use and never freed, so calls made during static
// destruction still find it.
std::set<RegKey*>& Handles() {
    if (!s_handles)
        s_handles = new std::set<RegKey*>;
    return *s_handles;
}

// The first variable that is set and not empty wins: CADHOST_PROFILE, then XDG_CONFIG_HOME, then
// HOME, and the current folder when none is. The environment is read anew on each call.
std::string DefaultStorePath() {
    const char* profile = std::getenv("CADHOST_PROFILE");
    if (profile && *profile)
        return PathJoin(profile, "registry.reg");
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg)
        return PathJoin(PathJoin(xdg, "cadhost"), "registry.reg");
    const char* home = std::getenv("HOME");
    return PathJoin(PathJoin(PathJoin(home && *home ? home : ".", ".config"), "cadhost"),
                    "registry.reg");
}

// Caller holds s_lock. An empty path set by SetRegistryStorePath counts as none and gives the
// default again.
std::string StorePathLocked() {
    return s_storePath && !s_storePath->empty() ? *s_storePath : DefaultStorePath();
}

// ---- the REGEDIT4 text ----

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// A quoted string at the start of text; the rest after the closing quote goes to 'rest'.
bool ParseQuoted(std::string_view text, std::string& out, std::string_view& rest) {
    // On failure 'out' may hold part of the string and 'rest' is left alone, so callers must not
    // use them then.
    if (text.empty() || text.front() != '"')
        return false;
    out.clear();
    for (size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\') {
            // A backslash at the very end has nothing to escape, so the string is not closed.
            // Escapes other than the five that Quote writes are refused too.
            if (++i >= text.size())
                return false;
            c = text[i];
            if (c == 'n')
                c = '\n';
            else if (c == 'r')
                c = '\r';
            else if (c == '0')
                c = '\0';
            else if (c != '\\' && c != '"')
                return false;
            out.push_back(c);
        } else if (c == '"') {
            rest = text.substr(i + 1);
            return true;
        } else {
            out.push_back(c);
        }
    }
    return false;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads two-digit bytes split by commas, with blanks allowed around each. "41,42" gives the two
// bytes 0x41 and 0x42; empty text gives no bytes and is valid, since a value may be empty.
bool ParseHexBytes(std::string_view text, std::string& out) {
    out.clear();
    text = TrimBlanks(text);
    if (text.empty())
        return true;
    size_t pos = 0;
    for (;;) {
        // Without another comma the count comes out huge and substr cuts it to the end of the
        // text. After a trailing comma the piece is empty, so its size is not 2 and the data is
        // refused.
        std::string_view byte = TrimBlanks(text.substr(pos, text.find(',', pos) - pos));
        if (byte.size() != 2 || HexDigit(byte[0]) < 0 || HexDigit(byte[1]) < 0)
            return false;
        out.push_back(static_cast<char>(HexDigit(byte[0]) * 16 + HexDigit(byte[1])));
        size_t comma = text.find(',', pos);
        if (comma == std::string_view::npos)
            return true;
        pos = comma + 1;
    }
}

// Chooses the type from how the data begins: a quote, dword:, hex: or hex(type):. Anything else is
// refused. It reads back the forms that FormatValue writes.
bool ParseData(std::string_view text, Value& value) {
    if (text.size() >= 1 && text.front() == '"') {
        std::string str;
        std::string_view rest;
        if (!ParseQuoted(text, str, rest) || !TrimBlanks(rest).empty())
            return false;
        value.type = REG_SZ;
        value.data = str;
        // The text form leaves the closing zero out, so it is put back here: "ab" becomes three
        // bytes, the size a caller of RegQueryValueExA sees.
        value.data.push_back('\0');
        return true;
    }
    if (text.substr(0, 6) == "dword:") {
        std::string_view digits = text.substr(6);
        // Eight hex digits are the most that fit 32 bits, so the sum below cannot overflow. Fewer
        // are accepted: dword:1f is 31.
        if (digits.empty() || digits.size() > 8)
            return false;
        uint32_t n = 0;
        for (char c : digits) {
            if (HexDigit(c) < 0)
                return false;
            n = n * 16 + static_cast<uint32_t>(HexDigit(c));
        }
        value.type = REG_DWORD;
        // Stored in the machine's own byte order, as a caller's DWORD would be; FormatValue copies
        // it back the same way.
        value.data.assign(reinterpret_cast<const char*>(&n), 4);
        return true;
    }
    if (text.substr(0, 4) == "hex:") {
        value.type = REG_BINARY;
        return ParseHexBytes(text.substr(4), value.data);
    }
    if (text.substr(0, 4) == "hex(") {
        size_t close = text.find("):");
        // The digits start at 4, so a close of 4 means there are none and one above 12 means more
        // than eight, too many for the 32-bit type.
        if (close == std::string_view::npos || close == 4 || close > 12)
            return false;
        uint32_t type = 0;
        for (char c : text.substr(4, close - 4)) {
            if (HexDigit(c) < 0)
                return false;
            type = type * 16 + static_cast<uint32_t>(HexDigit(c));
        }
        value.type = type;
        return ParseHexBytes(text.substr(close + 2), value.data);
    }
    return false;
}

// Fills the store from the text in two passes: first lines are split and continued hex data
// joined, then each line is read as a comment, header, key or value. The first error empties the
// store and ends the parse, so callers get the whole file or nothing.
void Parse(const std::string& contents, Store& store) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < contents.size()) {
        size_t nl = contents.find('\n', pos);
        if (nl == std::string::npos)
            nl = contents.size();
        std::string line = contents.substr(pos, nl - pos);
        pos = nl + 1;
        // Long hex data goes on over lines that end with a backslash.
        if (!lines.empty() && !lines.back().empty() && lines.back().back() == '\\' &&
            lines.back().find("=hex") != std::string::npos) {
            // Takes the backslash off and appends the next piece without its indent: a line ending
            // in "01,\" followed by "  02" becomes "01,02". The joined line may end with a
            // backslash again, so the data can run over many lines.
            lines.back().pop_back();
            lines.back() += TrimBlanks(line);
        } else {
            lines.push_back(std::move(line));
        }
    }
    // Clearing the keys leaves 'current' pointing at nothing, so each use of this must end the
    // parse.
    auto damaged = [&](size_t lineNo, const char* why) {
        store.Clear();
        char text[96];
        std::snprintf(text, sizeof text, "line %zu: %s", lineNo + 1, why);
        store.problem = text;
    };
    bool headerSeen = false;
    // Points into store.keys, which may move when a key is added. It stays valid because it is set
    // anew at each key line, the only place that adds one.
    Key* current = nullptr;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = TrimBlanks(lines[i]);
        // A UTF-8 byte order mark can stand only at the very start; without this step the header
        // would not compare equal.
        if (i == 0 && line.substr(0, 3) == "\xEF\xBB\xBF")
            line = TrimBlanks(line.substr(3));
        if (line.empty() || line.front() == ';')
            continue;
        if (!headerSeen) {
            if (line != kHeader)
                return damaged(i, "not a REGEDIT4 file");
            headerSeen = true;
            continue;
        }
        if (line.front() == '[') {
            // Three characters are the least, "[x]", so the path below is never empty and its
            // back() can be read.
            if (line.back() != ']' || line.size() < 3)
                return damaged(i, "bad key line");
            std::string_view path = line.substr(1, line.size() - 2);
            std::string_view root = path.substr(0, path.find('\\'));
            // Paths must start at a known root and have no empty parts, the form ResolveLocked
            // builds; another form could be stored but never looked up.
            if (!IsRootName(root) || path.find("\\\\") != std::string_view::npos ||
                path.back() == '\\')
                return damaged(i, "bad key path");
            // A key that appears twice gets the same entry, so its values merge and the later of
            // two equal names wins.
            current = store.Add(path);
            continue;
        }
        if (!current)
            return damaged(i, "value outside a key");
        Value value;
        std::string_view rest;
        // '@' stands for the default value, whose name stays empty.
        if (line.front() == '@') {
            rest = TrimBlanks(line.substr(1));
        } else if (!ParseQuoted(line, value.name, rest)) {
            return damaged(i, "bad value name");
        }
        rest = TrimBlanks(rest);
        if (rest.empty() || rest.front() != '=')
            return damaged(i, "missing '='");
        if (!ParseData(TrimBlanks(rest.substr(1)), value))
            return damaged(i, "bad value data");
        current->SetValue(std::move(value));
    }
    // Reached with text that holds only blanks or comments. A file of zero bytes is taken as an
    // empty store instead.
    if (!headerSeen && !contents.empty())
        damaged(0, "not a REGEDIT4 file");
}

// The counterpart of ParseQuoted: backslashes and quotes get a backslash in front, so the name a\b
// is written as "a\\b" and reads back unchanged.
std::string Quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        // Line breaks and zeros as escapes, so that any name stays on its line.
        if (c == '\n' || c == '\r' || c == '\0') {
            out.push_back('\\');
            out.push_back(c == '\n' ? 'n' : c == '\r' ? 'r' : '0');
            continue;
        }
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// Writes the bytes as two-digit hex and breaks long data into lines the way Parse joins them. The
// prefix counts towards the first line's width.
std::string HexData(const std::string& prefix, std::string_view data) {
    std::string out = prefix;
    size_t column = out.size();
    for (size_t i = 0; i < data.size(); ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02x", static_cast<unsigned char>(data[i]));
        out += byte;
        column += 2;
        if (i + 1 < data.size()) {
            out.push_back(',');
            ++column;
            // Breaks only after a comma, so joining leaves a valid list. With an 8-character
            // prefix the column reaches 77 after 23 bytes; continued lines start at column 2 and
            // take 25.
            if (column > 76) {
                out += "\\\n  ";
                column = 2;
            }
        }
    }
    return out;
}

// Picks the most readable form that still gives back the same type and bytes; what fits none of
// the short forms goes out as hex with its type number.
std::string FormatValue(const Value& value) {
    std::string line = value.name.empty() ? "@" : Quote(value.name);
    line.push_back('=');
    const std::string& data = value.data;
    // Quoted form only when the first zero or line break is the closing zero itself. "a" with its
    // zero passes; text without a closing zero, or with one inside, would not read back byte for
    // byte and goes out as hex(1):.
    if (value.type == REG_SZ && !data.empty() && data.back() == '\0' &&
        data.find_first_of(std::string_view("\0\n\r", 3)) == data.size() - 1) {
        line += Quote(std::string_view(data).substr(0, data.size() - 1));
    } else if (value.type == REG_DWORD && data.size() == 4) {
        uint32_t n;
        std::memcpy(&n, data.data(), 4);
        char text[16];
        std::snprintf(text, sizeof text, "dword:%08x", n);
        line += text;
    } else if (value.type == REG_BINARY) {
        line = HexData(line + "hex:", data);
    } else {
        char prefix[24];
        std::snprintf(prefix, sizeof prefix, "hex(%x):", value.type);
        line = HexData(line + prefix, data);
    }
    return line;
}

std::string Serialize(const Store& store) {
    std::string out(kHeader);
    out += "\n";
    for (const Key& key : store.keys) {
        out += "\n[" + key.path + "]\n";
        for (const Value& value : key.values)
            out += FormatValue(value) + "\n";
    }
    return out;
}

// A missing file, or a missing folder on the way to it, is simply an empty store without a
// problem, as on a first run. Other read errors set the problem, which keeps changing calls from
// replacing a file that could not be read.
Store LoadStore(const std::string& path) {
    Store store;
    std::string contents;
    int err = 0;
    if (!ReadWholeFile(path, kMaxStoreBytes, contents, &err)) {
        if (err == EFBIG)
            store.problem = "too large";
        else if (err != ENOENT && err != ENOTDIR)
            store.problem = std::strerror(err);
        return store;
    }
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
        store.mtime = st.st_mtim.tv_sec * 10000000LL + st.st_mtim.tv_nsec / 100;
    Parse(contents, store);
    return store;
}

// Declared ahead because WriteCycle::Save needs it before the read cache is defined.
void ForgetReadStore();

// Holds the in-process lock and, across processes, a lock file beside the store, for one
// read-modify-write cycle.
class WriteCycle {
public:
    // m_guard is declared before m_path, so the lock is held by the time StorePathLocked runs;
    // keep the members in that order.
    WriteCycle() : m_guard(s_lock), m_path(StorePathLocked()) {
        std::string folder = PathFolder(m_path);
        MakeFolders(folder);
        // The lock sits on a file of its own because a save puts another inode in the store's
        // place, and a lock on the store would stay with the old one.
        m_lockFd = ::open((m_path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_lockFd >= 0)
            while (::flock(m_lockFd, LOCK_EX) != 0 && errno == EINTR) {
            }
        // Loaded only once the locks are held, and not from the read cache, so changes saved by
        // another process just before are kept.
        store = LoadStore(m_path);
    }
    ~WriteCycle() {
        // Closing the descriptor also releases the flock. The in-process lock goes afterwards,
        // when the members are destroyed.
        if (m_lockFd >= 0)
            ::close(m_lockFd);
    }
    // Writes the whole store back and gives a Win32 code. Permission errors and a read-only file
    // system become ERROR_ACCESS_DENIED, others ERROR_WRITE_FAULT. The read cache is dropped after
    // the replacement, as a read in between could fill it with the old contents again.
    LONG Save() {
        int err = 0;
        // With a spare, as the settings file: a close that changes values then makes no file.
        const bool ok = ReplaceFileAtomically(m_path, Serialize(store), &err, true);
        // The spare makes the store's inode alternate between two; on a kernel whose file
        // times move by the clock tick, two writes of one size within a tick would leave the
        // same inode, size and times: what this process read before its own write is stale.
        ForgetReadStore();
        if (!ok)
            return err == EACCES || err == EPERM || err == EROFS ? ERROR_ACCESS_DENIED
                                                                 : ERROR_WRITE_FAULT;
        return ERROR_SUCCESS;
    }
    Store store;

private:
    // Makes the missing parents first, going up until a folder exists or the path runs out. The
    // result of mkdir is not looked at: another process may have made the folder meanwhile, and a
    // real failure shows up in Save.
    static void MakeFolders(const std::string& folder) {
        if (folder.empty() || folder == "/")
            return;
        struct stat st;
        if (::stat(folder.c_str(), &st) == 0)
            return;
        MakeFolders(PathFolder(folder));
        ::mkdir(folder.c_str(), 0777);
    }
    std::lock_guard<std::mutex> m_guard;
    std::string m_path;
    int m_lockFd = -1;
};

// Refuses characters that would split a key line or end a name early. The length is given because
// the set itself contains a zero.
bool ValidPart(std::string_view text) {
    return text.find_first_of(std::string_view("\n\r\0", 3)) == std::string_view::npos;
}

// The full path of hKey plus subKey (both may be empty), with empty components dropped.
// Caller holds s_lock.
LONG ResolveLocked(HKEY hKey, const char* subKey, std::string& path, REGSAM* access) {
    // Roots are tested first since they are fixed values, not pointers to a RegKey; they carry
    // full access.
    if (const char* root = RootNameOf(hKey)) {
        path = root;
        if (access)
            *access = KEY_ALL_ACCESS;
    } else if (Handles().count(hKey)) {
        // Only now may hKey be dereferenced: the set has confirmed that it is open, and s_lock
        // keeps another thread from closing it meanwhile.
        path = hKey->path;
        if (access)
            *access = hKey->access;
    } else {
        return ERROR_INVALID_HANDLE;
    }
    if (subKey) {
        std::string_view rest = subKey;
        if (!ValidPart(rest) || rest.find(']') != std::string_view::npos)
            return ERROR_INVALID_PARAMETER;
        // Takes one part per turn and skips empty ones, so "\A\\B\" under HKEY_USERS gives
        // HKEY_USERS\A\B. Parse relies on this, as it refuses empty parts.
        while (!rest.empty()) {
            size_t slash = rest.find('\\');
            std::string_view part = rest.substr(0, slash);
            if (!part.empty())
                path += "\\" + std::string(part);
            if (slash == std::string_view::npos)
                break;
            rest.remove_prefix(slash + 1);
        }
    }
    return ERROR_SUCCESS;
}

// Takes s_lock itself and copies the path out, so the handle may be closed afterwards. It must not
// be called while a WriteCycle is alive, which already holds that lock.
LONG Resolve(HKEY hKey, const char* subKey, std::string& path, REGSAM* access = nullptr) {
    std::lock_guard<std::mutex> guard(s_lock);
    return ResolveLocked(hKey, subKey, path, access);
}

// The path of an open key whose values are to be read or changed: the handle resolved, then
// the right its access must include.
LONG ResolveWithRight(HKEY hKey, REGSAM right, std::string& path) {
    REGSAM access = 0;
    if (LONG rc = Resolve(hKey, nullptr, path, &access))
        return rc;
    // Callers pass a single right, so one common bit is enough.
    return access & right ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// The set owns the new key until RegCloseKey deletes it. Takes s_lock, so no WriteCycle may be
// alive here.
HKEY NewHandle(const std::string& path, REGSAM access) {
    auto* key = new RegKey;
    key->path = path;
    key->access = access;
    std::lock_guard<std::mutex> guard(s_lock);
    Handles().insert(key);
    return key;
}

// The store read last, with what identifies that version of its file: a write swaps the
// file with its spare (another inode) or replaces it, any other change moves its times or
// size; this process's own writes forget it. A run of reads (a save
// compares a dozen values) then parses the file once, and shares that one parse.
struct ReadCache {
    std::mutex lock;
    std::string path;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    timespec mtime{}, ctime{};
    std::shared_ptr<const Store> store;
};

// Made once and never freed, like the handle set, so it outlives static destruction.
ReadCache* TheReadCache() {
    static ReadCache* const s_cache = new ReadCache;
    return s_cache;
}

// Runs inside a WriteCycle and so takes the cache lock while s_lock is held. Readers that already
// share the old store keep it alive through their own pointer.
void ForgetReadStore() {
    std::lock_guard<std::mutex> guard(TheReadCache()->lock);
    TheReadCache()->store.reset();
}

std::shared_ptr<const Store> ReadStore() {
    std::string path;
    {
        // Released before the cache lock is taken. Save takes s_lock first and the cache lock
        // second, so holding both here in the other order could deadlock.
        std::lock_guard<std::mutex> guard(s_lock);
        path = StorePathLocked();
    }
    ReadCache* const s_cache = TheReadCache();
    struct stat st;
    // Without a regular file there is nothing to identify a version by, so the result is loaded
    // but not cached.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::make_shared<const Store>(LoadStore(path));
    // Held through the parse, so threads that read at the same time wait and then share the one
    // result.
    std::lock_guard<std::mutex> guard(s_cache->lock);
    ReadCache& c = *s_cache;
    if (c.store && c.path == path && c.dev == st.st_dev && c.ino == st.st_ino &&
        c.size == st.st_size && c.mtime.tv_sec == st.st_mtim.tv_sec &&
        c.mtime.tv_nsec == st.st_mtim.tv_nsec && c.ctime.tv_sec == st.st_ctim.tv_sec &&
        c.ctime.tv_nsec == st.st_ctim.tv_nsec)
        return c.store;
    auto store = std::make_shared<const Store>(LoadStore(path));
    // Kept only when the file did not change while it was read.
    struct stat after;
    // A store with a problem is not kept either, so the next read tries the file again. The times
    // and size saved are those from before the read.
    if (store->problem.empty() && ::stat(path.c_str(), &after) == 0 &&
        after.st_ino == st.st_ino && after.st_size == st.st_size &&
        after.st_mtim.tv_nsec == st.st_mtim.tv_nsec && after.st_mtim.tv_sec == st.st_mtim.tv_sec) {
        c.path = path;
        c.dev = st.st_dev;
        c.ino = st.st_ino;
        c.size = st.st_size;
        c.mtime = st.st_mtim;
        c.ctime = st.st_ctim;
        c.store = store;
    }
    return store;
}

} // namespace

// Open handles hold registry paths, not file contents, so they go on working against the new file.
// An empty path restores the default.
void SetRegistryStorePath(const std::string& path) {
    std::lock_guard<std::mutex> guard(s_lock);
    if (!s_storePath)
        s_storePath = new std::string;
    *s_storePath = path;
}

std::string GetRegistryStorePath() {
    std::lock_guard<std::mutex> guard(s_lock);
    return StorePathLocked();
}

// Reads the file directly instead of through the cache; empty when the store is readable or does
// not exist yet.
std::string RegistryStoreProblem() {
    std::string path = GetRegistryStorePath();
    Store store = LoadStore(path);
    return store.problem.empty() ? std::string() : path + ": " + store.problem;
}

LONG RegConnectRegistryA(const char* lpMachineName, HKEY hKey, HKEY* phkResult) {
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    if (!RootNameOf(hKey))
        return ERROR_INVALID_HANDLE;
    // No name, or this machine's own with any number of leading backslashes, means the local
    // registry. The result is the root itself, which RegCloseKey accepts without doing anything.
    if (lpMachineName && *lpMachineName) {
        std::string_view machine = lpMachineName;
        while (!machine.empty() && machine.front() == '\\')
            machine.remove_prefix(1);
        char local[256];
        DWORD size = sizeof local;
        if (!GetComputerNameA(local, &size) || !EqualsNoCase(machine, local))
            return ERROR_BAD_NETPATH; // no remote registries here
    }
    *phkResult = hKey;
    return ERROR_SUCCESS;
}

// A null or empty subkey opens the same key once more, with its own access. Keys that are only
// implied by deeper ones can be opened too. The wanted access is recorded, not checked, and
// phkResult is untouched on failure.
LONG RegOpenKeyExA(HKEY hKey, const char* lpSubKey, DWORD, REGSAM samDesired, HKEY* phkResult) {
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    std::string path;
    if (LONG rc = Resolve(hKey, lpSubKey, path))
        return rc;
    const std::shared_ptr<const Store> store = ReadStore();
    if (!store->Exists(path))
        return ERROR_FILE_NOT_FOUND;
    *phkResult = NewHandle(path, samDesired);
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY hKey, const char* lpSubKey, DWORD, const char*, DWORD, REGSAM samDesired,
                     const void*, HKEY* phkResult, DWORD* lpdwDisposition) {
    if (!lpSubKey || !phkResult)
        return ERROR_INVALID_PARAMETER;
    std::string path;
    if (LONG rc = Resolve(hKey, lpSubKey, path))
        return rc;
    DWORD disposition = REG_OPENED_EXISTING_KEY;
    {
        WriteCycle cycle;
        if (!cycle.store.problem.empty())
            return ERROR_REGISTRY_CORRUPT;
        // An explicit key or a root needs no write. An implied one is written down with its
        // ancestors but still reported as existing, because it could be opened before.
        if (!cycle.store.Find(path) && path.find('\\') != std::string::npos) {
            disposition = cycle.store.Exists(path) ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
            cycle.store.Create(path);
            if (LONG rc = cycle.Save())
                return rc;
        }
    }
    if (lpdwDisposition)
        *lpdwDisposition = disposition;
    *phkResult = NewHandle(path, samDesired);
    return ERROR_SUCCESS;
}

// Roots are never in the set, so closing one just succeeds. Erasing and deleting under s_lock
// keeps ResolveLocked from reading a key that is being freed.
LONG RegCloseKey(HKEY hKey) {
    if (RootNameOf(hKey))
        return ERROR_SUCCESS;
    std::lock_guard<std::mutex> guard(s_lock);
    if (!Handles().erase(hKey))
        return ERROR_INVALID_HANDLE;
    delete hKey;
    return ERROR_SUCCESS;
}

// With a null lpData this only reports type and size. A handle to a key that was deleted, or is
// only implied, has no entry and gives ERROR_FILE_NOT_FOUND.
LONG RegQueryValueExA(HKEY hKey, const char* lpValueName, DWORD*, DWORD* lpType, BYTE* lpData,
                      DWORD* lpcbData) {
    std::string path;
    if (LONG rc = ResolveWithRight(hKey, KEY_QUERY_VALUE, path))
        return rc;
    if (lpData && !lpcbData)
        return ERROR_INVALID_PARAMETER;
    const std::shared_ptr<const Store> store = ReadStore();
    const Key* key = store->Find(path);
    std::string_view name = lpValueName ? lpValueName : "";
    if (!key)
        return ERROR_FILE_NOT_FOUND;
    if (const Value* found = key->FindValue(name)) {
        const Value& value = *found;
        if (lpType)
            *lpType = value.type;
        DWORD size = static_cast<DWORD>(value.data.size());
        // The type is already set at this point, and the needed size replaces the buffer's. For
        // "ab" with its zero and a buffer of 2, the caller gets ERROR_MORE_DATA and 3.
        if (lpData && *lpcbData < size) {
            *lpcbData = size;
            return ERROR_MORE_DATA;
        }
        if (lpData)
            std::memcpy(lpData, value.data.data(), size);
        if (lpcbData)
            *lpcbData = size;
        return ERROR_SUCCESS;
    }
    return ERROR_FILE_NOT_FOUND;
}

// Copies several values into one buffer, in two passes: the first finds them all and sums their
// sizes, the second copies. A missing name or a short buffer thus leaves the buffer and the list
// untouched.
LONG RegQueryMultipleValuesA(HKEY hKey, VALENTA* val_list, DWORD num_vals, char* lpValueBuf,
                             DWORD* ldwTotsize) {
    if (!ldwTotsize || (!val_list && num_vals))
        return ERROR_INVALID_PARAMETER;
    std::string path;
    if (LONG rc = ResolveWithRight(hKey, KEY_QUERY_VALUE, path))
        return rc;
    const std::shared_ptr<const Store> store = ReadStore();
    const Key* key = store->Find(path);
    if (!key)
        return ERROR_FILE_NOT_FOUND;
    // These point into the store, which stays alive through the shared pointer held above even if
    // a write drops it from the cache.
    std::vector<const Value*> found(num_vals);
    uint64_t total = 0;
    for (DWORD i = 0; i < num_vals; ++i) {
        const char* name = val_list[i].ve_valuename;
        found[i] = key->FindValue(name ? name : "");
        if (!found[i])
            return ERROR_FILE_NOT_FOUND;
        total += found[i]->data.size();
    }
    // The sum is kept in 64 bits because the caller's total is a DWORD; one that does not fit is
    // refused before the total is written.
    if (total > 0xFFFFFFFFu)
        return ERROR_MORE_DATA;
    // Saved first, as the same variable brings in the buffer size and takes out the needed size.
    const DWORD size = *ldwTotsize;
    *ldwTotsize = static_cast<DWORD>(total);
    if (!lpValueBuf || size < total)
        return ERROR_MORE_DATA;
    // Values lie end to end without padding: with sizes 3 and 4 the second starts at offset 3 and
    // the total is 7.
    char* out = lpValueBuf;
    for (DWORD i = 0; i < num_vals; ++i) {
        const std::string& data = found[i]->data;
        std::memcpy(out, data.data(), data.size());
        val_list[i].ve_valuelen = static_cast<DWORD>(data.size());
        val_list[i].ve_valueptr = reinterpret_cast<uintptr_t>(out);
        val_list[i].ve_type = found[i]->type;
        out += data.size();
    }
    return ERROR_SUCCESS;
}

// Stores the bytes exactly as given, so a closing zero is kept only if cbData counts it. Each call
// loads and rewrites the whole file in its own WriteCycle.
LONG RegSetValueExA(HKEY hKey, const char* lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                    DWORD cbData) {
    std::string path;
    if (LONG rc = ResolveWithRight(hKey, KEY_SET_VALUE, path))
        return rc;
    // No data with a size of 0 is allowed and stores an empty value.
    if ((!lpData && cbData) || cbData > kMaxValueBytes)
        return ERROR_INVALID_PARAMETER;
    std::string_view name = lpValueName ? lpValueName : "";
    if (!ValidPart(name))
        return ERROR_INVALID_PARAMETER;
    if (path.find('\\') == std::string::npos)
        return ERROR_ACCESS_DENIED; // the roots hold keys, not values
    WriteCycle cycle;
    if (!cycle.store.problem.empty())
        return ERROR_REGISTRY_CORRUPT;
    // The key may have been deleted through another handle or by another process since it was
    // opened.
    if (!cycle.store.Exists(path))
        return ERROR_KEY_DELETED;
    // Gives an implied key an entry of its own, so the Find that follows cannot return null. For
    // an explicit key it changes nothing but missing ancestors.
    cycle.store.Create(path);
    Key* key = cycle.store.Find(path);
    Value value{std::string(name), dwType,
                lpData ? std::string(reinterpret_cast<const char*>(lpData), cbData)
                       : std::string()};
    key->SetValue(std::move(value));
    return cycle.Save();
}

LONG RegDeleteValueA(HKEY hKey, const char* lpValueName) {
    std::string path;
    if (LONG rc = ResolveWithRight(hKey, KEY_SET_VALUE, path))
        return rc;
    std::string_view name = lpValueName ? lpValueName : "";
    WriteCycle cycle;
    if (!cycle.store.problem.empty())
        return ERROR_REGISTRY_CORRUPT;
    Key* key = cycle.store.Find(path);
    if (!key)
        return ERROR_FILE_NOT_FOUND;
    // Returns without Save when there is nothing to remove, so the file is not rewritten.
    if (!key->RemoveValue(name))
        return ERROR_FILE_NOT_FOUND;
    return cycle.Save();
}

LONG RegDeleteKeyA(HKEY hKey, const char* lpSubKey) {
    if (!lpSubKey || !*lpSubKey)
        return ERROR_INVALID_PARAMETER;
    std::string path;
    if (LONG rc = Resolve(hKey, lpSubKey, path))
        return rc;
    // Only backslashes in lpSubKey can leave the bare root here, as empty parts are dropped; a
    // root cannot be deleted.
    if (path.find('\\') == std::string::npos)
        return ERROR_ACCESS_DENIED;
    WriteCycle cycle;
    if (!cycle.store.problem.empty())
        return ERROR_REGISTRY_CORRUPT;
    if (!cycle.store.Exists(path))
        return ERROR_FILE_NOT_FOUND;
    // An implied key exists only through deeper ones, so this loop always stops for it, and Remove
    // below is reached only with an entry to remove.
    for (const Key& key : cycle.store.keys)
        if (key.path.size() > path.size() + 1 && key.path[path.size()] == '\\' &&
            EqualsNoCase(std::string_view(key.path).substr(0, path.size()), path))
            return ERROR_ACCESS_DENIED; // has subkeys
    cycle.store.Remove(path);
    return cycle.Save();
}

// Needs no particular right, as it uses Resolve alone. Outputs may be null one by one and are
// written only after the key was found; lengths leave out the closing zero of names, while data
// sizes count all stored bytes.
LONG RegQueryInfoKeyA(HKEY hKey, char* lpClass, DWORD* lpcClass, DWORD*, DWORD* lpcSubKeys,
                      DWORD* lpcMaxSubKeyLen, DWORD* lpcMaxClassLen, DWORD* lpcValues,
                      DWORD* lpcMaxValueNameLen, DWORD* lpcMaxValueLen,
                      DWORD* lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime) {
    std::string path;
    if (LONG rc = Resolve(hKey, nullptr, path))
        return rc;
    const std::shared_ptr<const Store> pStore = ReadStore();
    const Store& store = *pStore;
    if (!store.Exists(path))
        return ERROR_KEY_DELETED;
    // Direct subkeys, explicit or implied by a deeper key.
    std::vector<std::string> children;
    for (const Key& key : store.keys) {
        // The length test runs first, so the character after the prefix can be read.
        if (key.path.size() <= path.size() + 1 || key.path[path.size()] != '\\' ||
            !EqualsNoCase(std::string_view(key.path).substr(0, path.size()), path))
            continue;
        std::string child = key.path.substr(path.size() + 1);
        // Keeps only the first part below the key: under HKEY_USERS both A\B and a\C yield one
        // child, since names are compared without case.
        child = child.substr(0, child.find('\\'));
        bool known = false;
        for (const std::string& seen : children)
            known = known || EqualsNoCase(seen, child);
        if (!known)
            children.push_back(child);
    }
    DWORD maxChild = 0, maxName = 0, maxData = 0, values = 0;
    for (const std::string& child : children)
        maxChild = std::max<DWORD>(maxChild, static_cast<DWORD>(child.size()));
    // An implied key or a root without an entry has no values, so the counts stay 0.
    if (const Key* key = store.Find(path)) {
        values = static_cast<DWORD>(key->values.size());
        for (const Value& value : key->values) {
            maxName = std::max<DWORD>(maxName, static_cast<DWORD>(value.name.size()));
            maxData = std::max<DWORD>(maxData, static_cast<DWORD>(value.data.size()));
        }
    }
    if (lpClass && lpcClass && *lpcClass > 0)
        lpClass[0] = '\0'; // the text format keeps no class texts
    if (lpcClass)
        *lpcClass = 0;
    if (lpcSubKeys)
        *lpcSubKeys = static_cast<DWORD>(children.size());
    if (lpcMaxSubKeyLen)
        *lpcMaxSubKeyLen = maxChild;
    if (lpcMaxClassLen)
        *lpcMaxClassLen = 0;
    if (lpcValues)
        *lpcValues = values;
    if (lpcMaxValueNameLen)
        *lpcMaxValueNameLen = maxName;
    if (lpcMaxValueLen)
        *lpcMaxValueLen = maxData;
    if (lpcbSecurityDescriptor)
        *lpcbSecurityDescriptor = 0;
    if (lpftLastWriteTime) {
        // The store's modification time, from 1970 in 100 ns to 1601.
        uint64_t ticks = static_cast<uint64_t>(store.mtime) + 116444736000000000ULL;
        // FILETIME holds the 64-bit count as two 32-bit halves; the cast keeps the low one.
        lpftLastWriteTime->dwLowDateTime = static_cast<DWORD>(ticks);
        lpftLastWriteTime->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    }
    return ERROR_SUCCESS;
}

// nSize brings in the capacity. On success it gives the length without the zero, when the buffer
// is too small the size with it: "box" needs 4 and then reports 3.
bool GetComputerNameA(char* lpBuffer, DWORD* nSize) {
    if (!nSize)
        return false;
    char name[256] = {};
    // One byte less than the array, which starts zeroed, so a name cut to fit still ends with a
    // zero.
    if (::gethostname(name, sizeof name - 1) != 0)
        std::strcpy(name, "localhost");
    size_t length = std::strlen(name);
    if (!lpBuffer || *nSize <= length) {
        *nSize = static_cast<DWORD>(length + 1);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    std::memcpy(lpBuffer, name, length + 1);
    *nSize = static_cast<DWORD>(length);
    return true;
}

} // namespace win
