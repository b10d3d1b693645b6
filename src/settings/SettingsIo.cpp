#include "src/settings/SettingsIo.h"

#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <string_view>
#include <vector>

#include "platform/win/AtomicFile.h"
#include "platform/win/FileStatus.h"
#include "platform/win/IniFile.h"
#include "platform/win/Path.h"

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

SettingsIniWriter::SettingsIniWriter(const std::string& path, bool bWrite)
    : SettingsIni(""), m_target(win::ResolvePath(path)), m_bWrite(bWrite && !path.empty()) {
    if (!m_bWrite)
        return;
    // Read once and changed in memory: key by key on the disk, every write would parse and
    // replace the whole file, and a save would take time growing with the square of its size.
    m_text = std::make_unique<win::CIniDocument>();
    if (!m_text->Load(m_target)) {
        m_text.reset();
        m_bWrite = false;
        return;
    }
    m_pText = m_text.get();
}

SettingsIniWriter::~SettingsIniWriter() = default;

void SettingsIniWriter::Stage() {
    if (!m_text)
        return;
    m_staged = m_text->Serialize();
    m_bStaged = true;
    m_pText = nullptr;
    m_text.reset();
}

void SettingsIniWriter::Write(const char* section, const char* key, const char* value) {
    if (m_bWrite && m_text)
        m_text->Write(section, key, value);
}

void SettingsIniWriter::DeleteNumberedKeys(const char* section, const char* prefix, int nFrom,
                                           int nTo) {
    if (!m_bWrite || !m_text || nFrom > nTo)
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
    return m_bStaged && win::ReplaceFileAtomically(m_target, m_staged);
}
