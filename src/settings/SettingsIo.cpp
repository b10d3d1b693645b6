#include "src/settings/SettingsIo.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string_view>
#include <vector>

#include "platform/win/AtomicFile.h"
#include "platform/win/FileStatus.h"
#include "platform/win/IniFile.h"
#include "platform/win/Path.h"

namespace {

// Key lists come back NUL-separated and end with a second NUL; grow the buffer until the
// list fits (the platform reports a cut list as nSize - 2).
std::vector<std::string> ListKeys(const std::string& file, const char* section) {
    std::vector<char> buf(4096);
    for (;;) {
        win::DWORD n = win::GetPrivateProfileString(
            section, nullptr, "", buf.data(), static_cast<win::DWORD>(buf.size()), file.c_str());
        if (n + 2 < buf.size() || buf.size() >= (64u << 20))
            break;
        buf.resize(buf.size() * 4);
    }
    std::vector<std::string> keys;
    for (const char* p = buf.data(); *p && p < buf.data() + buf.size();) {
        std::string key(p);
        p += key.size() + 1;
        keys.push_back(std::move(key));
    }
    return keys;
}

// The keys prefix + n (n a positive decimal number without leading zeros: "Path01" is another
// key than "Path1"), in the order of n; of two spellings of one key the first counts.
std::vector<std::pair<int, std::string>> NumberedKeysOf(const std::string& file,
                                                        const char* section, const char* prefix) {
    const size_t len = std::string_view(prefix).size();
    std::map<int, std::string> found;
    for (std::string& key : ListKeys(file, section)) {
        if (key.size() <= len || strncasecmp(key.c_str(), prefix, len) != 0)
            continue;
        const char* digits = key.c_str() + len;
        char* end = nullptr;
        errno = 0;
        const long n = std::strtol(digits, &end, 10);
        if (*digits < '1' || *digits > '9' || *end != '\0' || errno != 0 || n > INT_MAX)
            continue;
        found.emplace(int(n), std::move(key));
    }
    return {found.begin(), found.end()};
}

// Streams one file into the writer of another.
bool CopyInto(const std::string& from, win::AtomicFileWriter& writer) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    bool ok = true;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!writer.Write(buf, static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    ::close(in);
    return ok;
}

// Where the staged copy may live: memory-backed storage first, the file's own folder last.
std::vector<std::string> StageFolders(const std::string& target) {
    std::vector<std::string> folders;
    struct stat st {};
    if (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode))
        folders.push_back("/dev/shm");
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp)
        folders.push_back(tmp);
    folders.push_back("/tmp");
    std::string own = win::PathFolder(target);
    folders.push_back(own.empty() ? "." : own);
    return folders;
}

} // namespace

IniFileState QueryIniFile(const std::string& path) {
    IniFileState state;
    win::CFileStatus st;
    if (!path.empty() && win::GetStatus(path, st) && !(st.m_attribute & win::kAttrDirectory)) {
        state.bExists = true;
        state.bReadOnly = (st.m_attribute & win::kAttrReadOnly) != 0;
        state.mtime = st.m_mtime;
    }
    return state;
}

std::string SettingsIni::GetString(const char* section, const char* key, size_t nBuffer,
                                   const char* def) const {
    std::vector<char> buf(nBuffer + 1, '\0');
    win::GetPrivateProfileString(section, key, def, buf.data(), static_cast<win::DWORD>(nBuffer),
                                 m_path.c_str());
    return std::string(buf.data());
}

int SettingsIni::GetInt(const char* section, const char* key, int nDefault) const {
    return static_cast<int>(win::GetPrivateProfileInt(section, key, nDefault, m_path.c_str()));
}

int SettingsIni::CountKeys(const char* section) const {
    return static_cast<int>(ListKeys(m_path, section).size());
}

std::vector<std::pair<int, std::string>> SettingsIni::NumberedKeys(const char* section,
                                                                   const char* prefix) const {
    return NumberedKeysOf(m_path, section, prefix);
}

SettingsIniWriter::SettingsIniWriter(const std::string& path, bool bWrite)
    : SettingsIni(""), m_target(win::ResolvePath(path)), m_bWrite(bWrite && !path.empty()) {
    if (!m_bWrite)
        return;
    // Every key written rewrites (and syncs) the whole file; in memory that costs nothing,
    // on a disk it costs a sync per key. Only the finished file goes to the disk.
    for (const std::string& folder : StageFolders(m_target)) {
        std::string tmpl = folder + "/partorium-ini-XXXXXX";
        int fd = ::mkstemp(tmpl.data());
        if (fd < 0)
            continue;
        ::close(fd);
        m_path = tmpl;
        break;
    }
    // The staging folder may be shared; the copy keeps the 0600 it was made with.
    struct stat st {};
    win::AtomicFileWriter copy;
    if (m_path.empty() || (::stat(m_target.c_str(), &st) == 0 &&
                           !(copy.Open(m_path) && CopyInto(m_target, copy) && copy.Commit()))) {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
        m_bWrite = false;
        return;
    }
    // Key by key, the copy would be parsed and written again for every key: a save of a
    // large library would take time growing with the square of its size.
    m_batch = std::make_unique<win::CIniWriteBatch>(m_path.c_str());
}

SettingsIniWriter::~SettingsIniWriter() {
    m_batch.reset();
    if (!m_path.empty())
        ::unlink(m_path.c_str());
}

void SettingsIniWriter::Stage() {
    if (!m_batch)
        return;
    m_bStaged = m_batch->Commit();
    m_batch.reset();
}

void SettingsIniWriter::Write(const char* section, const char* key, const char* value) {
    if (m_bWrite)
        win::WritePrivateProfileString(section, key, value, m_path.c_str());
}

void SettingsIniWriter::DeleteNumberedKeys(const char* section, const char* prefix, int nFrom,
                                           int nTo) {
    if (!m_bWrite || nFrom > nTo)
        return;
    for (const auto& [n, key] : NumberedKeysOf(m_path, section, prefix))
        if (n >= nFrom && n <= nTo)
            win::WritePrivateProfileString(section, key.c_str(), nullptr, m_path.c_str());
}

bool SettingsIniWriter::Commit() {
    if (!m_bWrite)
        return false;
    m_bWrite = false;
    Stage();
    const bool bStaged = m_bStaged;
    win::AtomicFileWriter writer;
    return bStaged && writer.Open(m_target) && CopyInto(m_path, writer) && writer.Commit();
}
