#include "src/settings/SettingsIo.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <unordered_map>
#include <string_view>
#include <vector>

#include "platform/win/AtomicFile.h"
#include "platform/win/FileStatus.h"
#include "platform/win/IniFile.h"
#include "platform/win/Path.h"
#include "src/base/ModuleGlobal.h"

namespace {

// The keys prefix + n (n a positive decimal number without leading zeros: "Path01" is another
// key than "Path1"), in the order of n; of two spellings of one key the first counts.
std::vector<std::pair<int, std::string>> NumberedKeysOf(std::vector<std::string> keys,
                                                        const char* prefix) {
    const size_t len = std::string_view(prefix).size();
    std::map<int, std::string> found;
    for (std::string& key : keys) {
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

win::DWORD SettingsIni::Read(const char* section, const char* key, const char* def, char* buffer,
                             win::DWORD nSize) const {
    if (m_pText)
        return m_pText->GetString(section, key, def, buffer, nSize);
    return win::GetPrivateProfileString(section, key, def, buffer, nSize, m_path.c_str());
}

// Key lists come back NUL-separated and end with a second NUL; grow the buffer until the
// list fits (the platform reports a cut list as nSize - 2).
std::vector<std::string> SettingsIni::ListKeys(const char* section) const {
    std::vector<char> buf(4096);
    for (;;) {
        win::DWORD n = Read(section, nullptr, "", buf.data(), static_cast<win::DWORD>(buf.size()));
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

std::string SettingsIni::GetString(const char* section, const char* key, size_t nBuffer,
                                   const char* def) const {
    std::vector<char> buf(nBuffer + 1, '\0');
    Read(section, key, def, buf.data(), static_cast<win::DWORD>(nBuffer));
    return std::string(buf.data());
}

int SettingsIni::GetInt(const char* section, const char* key, int nDefault) const {
    if (m_pText)
        return static_cast<int>(m_pText->GetInt(section, key, nDefault));
    return static_cast<int>(win::GetPrivateProfileInt(section, key, nDefault, m_path.c_str()));
}

int SettingsIni::CountKeys(const char* section) const {
    return static_cast<int>(ListKeys(section).size());
}

std::vector<std::pair<int, std::string>> SettingsIni::NumberedKeys(const char* section,
                                                                   const char* prefix) const {
    return NumberedKeysOf(ListKeys(section), prefix);
}

namespace {

// What identifies one version of a file: the save replaces the file (a new inode), and any
// other change moves its times or size.
struct FileVersion {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    int64_t mtime = 0, ctime = 0;
    bool operator==(const FileVersion&) const = default;
};

bool VersionOf(const std::string& path, FileVersion& version) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    version = {st.st_dev, st.st_ino, st.st_size,
               st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
               st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec};
    return true;
}

// The text the last save wrote, with the version of the file it made: while the file is that
// version, the next save starts from it instead of reading and parsing the file again.
struct SavedText {
    std::mutex lock;
    std::string path;
    FileVersion version;
    std::unique_ptr<win::CIniDocument> text;
    SectionSummaries written;
};
ModuleGlobal<SavedText> s_saved;

// The text and summaries the last save left, while the file is still what it wrote.
bool TakeSavedText(const std::string& path, std::unique_ptr<win::CIniDocument>& text,
                   SectionSummaries& written) {
    if (!s_saved.IsConstructed())
        return false;
    std::lock_guard guard(s_saved->lock);
    text = std::move(s_saved->text);
    written = std::move(s_saved->written);
    s_saved->written.clear();
    FileVersion now;
    if (text && (s_saved->path != path || !VersionOf(path, now) || !(now == s_saved->version))) {
        text.reset();
        written.clear();
    }
    return text != nullptr;
}

void KeepSavedText(const std::string& path, std::unique_ptr<win::CIniDocument> text,
                   SectionSummaries written) {
    if (!s_saved.IsConstructed())
        return;
    std::lock_guard guard(s_saved->lock);
    s_saved->text.reset();
    s_saved->written.clear();
    if (text && VersionOf(path, s_saved->version)) {
        s_saved->path = path;
        s_saved->text = std::move(text);
        s_saved->written = std::move(written);
    }
}

} // namespace

void ConstructSavedIniText() {
    s_saved.Construct();
}

void DestroySavedIniText() {
    s_saved.Destroy();
}

SettingsIniWriter::SettingsIniWriter(const std::string& path, bool bWrite)
    : SettingsIni(""), m_target(win::ResolvePath(path)), m_bWrite(bWrite && !path.empty()) {
    if (!m_bWrite)
        return;
    // Read once and changed in memory: key by key on the disk, every write would parse and
    // replace the whole file, and a save would take time growing with the square of its size.
    m_bContinues = TakeSavedText(m_target, m_text, m_last);
    if (!m_text) {
        m_text = std::make_unique<win::CIniDocument>();
        if (!m_text->Load(m_target)) {
            m_text.reset();
            m_bWrite = false;
            return;
        }
    }
    m_pText = m_text.get();
}

SettingsIniWriter::~SettingsIniWriter() = default;

void SettingsIniWriter::Stage() {
    if (!m_text || m_bStaged)
        return;
    // The bytes are made by Commit, on the thread that writes them: nothing changes the
    // copy from here on.
    m_bStaged = true;
    m_pText = nullptr;
}

bool SettingsIniWriter::Unchanged(const std::string& section, std::string_view summary) {
    size_t at = m_last.size();
    if (!m_bByName && m_nextLast < m_last.size() && m_last[m_nextLast].first == section) {
        at = m_nextLast++;
    } else if (!m_last.empty()) {
        if (!m_bByName) {
            // Out of the last save's order: by name from here on. Those taken so far are
            // the ones before m_nextLast.
            m_bByName = true;
            m_taken.assign(m_last.size(), false);
            for (size_t i = 0; i < m_last.size(); ++i) {
                m_taken[i] = i < m_nextLast;
                if (!m_taken[i])
                    m_lastIndex.emplace(m_last[i].first, i);
            }
        }
        auto it = m_lastIndex.find(section);
        if (it != m_lastIndex.end() && !m_taken[it->second]) {
            at = it->second;
            m_taken[at] = true;
        }
    }
    if (at == m_last.size()) {
        m_now.emplace_back(section, summary);
        return false;
    }
    // Taken over whole (its strings change hands): most sections cost no copy at all.
    auto& entry = m_now.emplace_back(std::move(m_last[at]));
    const bool bSame = m_bContinues && entry.second == summary;
    if (!bSame)
        entry.second.assign(summary);
    return bSame;
}

void SettingsIniWriter::Write(const char* section, const char* key, const char* value) {
    if (m_bWrite && m_text && !m_bStaged)
        m_text->Write(section, key, value);
}

void SettingsIniWriter::DeleteNumberedKeys(const char* section, const char* prefix, int nFrom,
                                           int nTo) {
    if (!m_bWrite || !m_text || m_bStaged || nFrom > nTo)
        return;
    for (const auto& [n, key] : NumberedKeys(section, prefix))
        if (n >= nFrom && n <= nTo)
            m_text->Write(section, key.c_str(), nullptr);
}

bool SettingsIniWriter::Commit() {
    if (!m_bWrite)
        return false;
    m_bWrite = false;
    Stage();
    // The ini keeps a spare: a close then writes over it and swaps it in, making no file.
    if (!m_bStaged || !win::ReplaceFileAtomically(m_target, m_text->Serialize(), nullptr, true)) {
        m_text.reset();
        return false;
    }
    KeepSavedText(m_target, std::move(m_text), std::move(m_now));
    return true;
}
