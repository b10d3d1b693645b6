// Loading and saving the settings: registry values, "partorium.ini" and the cache file.
#include "src/settings/Settings.h"


#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "platform/cad/ads.h"
#include "platform/win/AtomicFile.h"
#include "platform/win/Path.h"
#include "src/library/CacheFile.h"
#include "src/library/Directory.h"
#include "src/schemes/Schemes.h"
#include "src/settings/Registry.h"
#include "src/settings/SchemesIni.h"
#include "src/settings/SettingsIo.h"

ModuleGlobal<ProgramSettings> g_settings;

void ConstructSettingsGlobals() {
    g_settings.Construct();
    ConstructSavedIniText();
}

void DestroySettingsGlobals() {
    DestroySavedIniText();
    g_settings.Destroy();
}

namespace {

const char kOptions[] = "Partorium Options";
const char kPaths[] = "Paths";

std::string Format(const char* fmt, int n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, fmt, n);
    return buf;
}

const char* YesNo(bool b) {
    return b ? "Yes" : "No";
}

// "Yes"/"No" in any letter case; anything else leaves the flag as it was.
template <class Flag> void ParseYesNo(const std::string& text, Flag& flag) {
    if (strcasecmp(text.c_str(), "Yes") == 0)
        flag = 1;
    else if (strcasecmp(text.c_str(), "No") == 0)
        flag = 0;
}

// The file keeps "%f" numbers with a point whatever the user's locale: the host sets the
// locale for dates, and a comma here would make the file unreadable elsewhere.
std::string FormatFixed6(double d) {
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 6);
    return ec == std::errc() ? std::string(buf, end) : std::string("0.000000");
}

// The leading number of the text, as strtod would read it in the C locale; 0 for none.
double ParseDecimal(const std::string& text) {
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    bool bNegative = false;
    if (*p == '+' || *p == '-')
        bNegative = *p++ == '-';
    if (*p == '+' || *p == '-')
        return 0.0;
    double d = 0.0;
    auto [end, ec] = std::from_chars(p, text.c_str() + text.size(), d);
    if (ec != std::errc() || end == p)
        return 0.0;
    return bNegative ? -d : d;
}

const char* ScaleKeyword(int nMode) {
    switch (nMode) {
    case 0:
        return "1-to-1";
    case 1:
        return "Drawing";
    case 2:
        return "Prompt";
    default:
        return nullptr;
    }
}

void ParseScale(const std::string& text, int32_t& nMode) {
    for (int i = 0; i < 3; ++i)
        if (strcasecmp(text.c_str(), ScaleKeyword(i)) == 0)
            nMode = i;
}

// The options of a folder that was not in the cache.
void ReadDirectoryOptions(const SettingsIni& ini, Directory& dir) {
    const char* sec = dir.m_strPath.c_str();
    ParseScale(ini.GetString(sec, "Scale", 20), dir.m_nScaleMode);
    std::string rot = ini.GetString(sec, "Rotation", 20);
    if (strcasecmp(rot.c_str(), "Prompt") == 0) {
        dir.m_bPromptRotation = 1;
    } else if (!rot.empty()) {
        dir.m_bPromptRotation = 0;
        dir.m_dRotation = ParseDecimal(rot);
    }
    ParseYesNo(ini.GetString(sec, "Explode", 20), dir.m_bExplode);
    ParseYesNo(ini.GetString(sec, "MultipleInsert", 20), dir.m_bMultiple);
    ParseYesNo(ini.GetString(sec, "Repeat", 20), dir.m_bRepeat);
    ParseYesNo(ini.GetString(sec, "ShowInsertionPoints", 20), dir.m_bShowInsPts);
    int32_t bLarge = dir.m_bLargeImages;
    ParseYesNo(ini.GetString(sec, "UseLargeImages", 20), bLarge);
    if ((bLarge != 0) != (dir.m_bLargeImages != 0)) {
        // The image lists were made for the default; a folder without large pictures keeps
        // no large list.
        dir.m_bLargeImages = bLarge != 0;
        dir.CreateImageLists();
    }
    dir.m_nView = ini.GetInt(sec, "View", 3);
    int nSort = dir.m_nSortKey;
    if (ParseSortStyle(ini.GetString(sec, "SortStyle", 20).c_str(), nSort))
        dir.m_nSortKey = nSort;
    dir.m_strScheme = ini.GetString(sec, "CurrentScheme", 256);
}

// The keys of a folder's section with their values, in the order they are written.
using Entries = std::vector<std::pair<const char*, std::string>>;

void DirectoryOptions(const Directory& dir, Entries& out) {
    out.clear();
    out.emplace_back("Description", dir.m_strDescription);
    if (const char* kw = ScaleKeyword(dir.m_nScaleMode))
        out.emplace_back("Scale", kw);
    out.emplace_back("Rotation", dir.m_bPromptRotation ? std::string("Prompt")
                                                       : FormatFixed6(dir.m_dRotation));
    out.emplace_back("Explode", YesNo(dir.m_bExplode));
    out.emplace_back("MultipleInsert", YesNo(dir.m_bMultiple));
    out.emplace_back("Repeat", YesNo(dir.m_bRepeat));
    out.emplace_back("ShowInsertionPoints", YesNo(dir.m_bShowInsPts));
    out.emplace_back("UseLargeImages", YesNo(dir.m_bLargeImages));
    out.emplace_back("View", std::to_string(dir.m_nView));
    if (const char* kw = SortStyleKeyword(dir.m_nSortKey))
        out.emplace_back("SortStyle", kw);
    out.emplace_back("CurrentScheme", dir.m_strScheme);
}

template <class T> void AppendRaw(std::string& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// What Unchanged compares: the fields the section's values are made from, as they are in
// memory (two equal summaries make equal values; nothing needs formatting to tell). Made in
// one buffer kept for every folder of a save.
void Summarize(const Directory& dir, std::string& summary) {
    summary.clear();
    AppendRaw(summary, dir.m_nScaleMode);
    AppendRaw(summary, dir.m_nSortKey);
    AppendRaw(summary, dir.m_bPromptRotation);
    AppendRaw(summary, dir.m_dRotation);
    AppendRaw(summary, dir.m_nView);
    const uint8_t flags[5] = {dir.m_bExplode, dir.m_bMultiple, dir.m_bRepeat, dir.m_bShowInsPts,
                              dir.m_bLargeImages};
    AppendRaw(summary, flags);
    AppendRaw(summary, dir.m_strDescription.size());
    summary += dir.m_strDescription;
    summary += dir.m_strScheme;
}

// A folder's section; not again when the last save wrote the same values into the file as
// it still is (most folders of a large library at most saves).
void WriteDirectoryOptions(SettingsIniWriter& ini, const Directory& dir, Entries& entries,
                           std::string& summary) {
    Summarize(dir, summary);
    if (ini.Unchanged(dir.m_strPath, summary))
        return;
    DirectoryOptions(dir, entries);
    const char* sec = dir.m_strPath.c_str();
    for (const auto& [key, value] : entries)
        ini.Write(sec, key, value.c_str());
}

bool ReadRegistryNumber(CRegistry& reg, const char* name, int32_t& value) {
    uint32_t v = static_cast<uint32_t>(value);
    if (!reg.ReadNumber(name, v))
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

// Every write to the registry store rewrites and syncs the whole store: a value that holds
// what it would be given is left alone.
void StageRegistryNumber(CRegistry& reg, const char* name, int32_t value,
                         std::vector<std::pair<std::string, uint32_t>>& out) {
    uint32_t stored = 0;
    if (!reg.ReadNumber(name, stored) || stored != static_cast<uint32_t>(value))
        out.emplace_back(name, static_cast<uint32_t>(value));
}

// The same for several numbers, compared in one read of the store when every one of them is
// there (as after the first save): each read looks at the store file again.
void StageRegistryNumbers(CRegistry& reg,
                          const std::vector<std::pair<std::string, int32_t>>& wanted,
                          std::vector<std::pair<std::string, uint32_t>>& out) {
    std::vector<const char*> names;
    for (const auto& [name, value] : wanted)
        names.push_back(name.c_str());
    std::vector<uint32_t> stored;
    if (!reg.ReadNumbers(names, stored)) {
        for (const auto& [name, value] : wanted)
            StageRegistryNumber(reg, name.c_str(), value, out);
        return;
    }
    for (size_t i = 0; i < wanted.size(); ++i)
        if (stored[i] != static_cast<uint32_t>(wanted[i].second))
            out.emplace_back(wanted[i].first, static_cast<uint32_t>(wanted[i].second));
}

void StageRegistryText(CRegistry& reg, const char* name, const std::string& value,
                       std::vector<std::pair<std::string, std::string>>& out) {
    std::string stored;
    if (!reg.ReadText(name, stored) || stored != value)
        out.emplace_back(name, value);
}

} // namespace

void LocateSettingsFiles() {
    ProgramSettings& s = *g_settings;
    char found[512] = {};
    if (ads_findfile("partorium.ini", found) != RTNORM) {
        found[0] = '\0';
        if (ads_findfile("acad14.cfg", found) != RTNORM)
            found[0] = '\0';
    }
    found[sizeof found - 1] = '\0';
    std::string folder(found);
    size_t slash = folder.find_last_of('/');
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
    s.IniPath = folder + "partorium.ini";
    s.CachePath = folder + "partorium.cache";
}

bool LoadSettings() {
    if (!g_directories->empty())
        return false;
    ProgramSettings& s = *g_settings;
    if (s.IniPath.empty())
        LocateSettingsFiles();
    // What saves killed before they finished left beside the file goes first.
    if (!s.IniPath.empty())
        win::RemoveStaleTempFiles(win::ResolvePath(s.IniPath));
    IniFileState iniState = QueryIniFile(s.IniPath);
    SettingsIni ini(s.IniPath);

    CRegistry reg;
    reg.ConnectRoot(win::HKEY_LOCAL_MACHINE, nullptr);
    reg.OpenKey(kRegistryKeyPath, win::KEY_ALL_ACCESS);

    if (ReadRegistryNumber(reg, "DColumnWidth1", s.DirectoryColumnWidths[0])) {
        ReadRegistryNumber(reg, "DColumnWidth2", s.DirectoryColumnWidths[1]);
        ReadRegistryNumber(reg, "DColumnWidth3", s.DirectoryColumnWidths[2]);
    } else {
        for (int i = 0; i < 3; ++i)
            s.DirectoryColumnWidths[i] = kDefaultDirectoryColumnWidths[i];
    }
    if (!ReadRegistryNumber(reg, "DialogWidth", s.DialogWidth) ||
        !ReadRegistryNumber(reg, "DialogHeight", s.DialogHeight))
        s.DialogWidth = s.DialogHeight = 0;

    std::string cache;
    if (!reg.ReadText("CacheFileLocation", cache))
        cache = ini.GetString(kOptions, "CacheFile", 260);
    if (!cache.empty())
        s.CachePath = cache;

    if (!ReadRegistryNumber(reg, "BlockInsert", s.ExistingBlockResolution))
        s.ExistingBlockResolution = ini.GetInt(kOptions, "BlockInsert", 0);

    ReadSchemes();

    int64_t cacheTime = ReadCacheFile(s.CachePath, s.BlockColumnWidths, *g_directories);
    if (iniState.bExists && !iniState.bReadOnly && cacheTime != -1 && iniState.mtime == cacheTime) {
        reg.CloseKeys();
        return true;
    }

    if (ReadRegistryNumber(reg, "ColumnWidth1", s.BlockColumnWidths[0])) {
        for (int n = 2; n <= 6; ++n)
            ReadRegistryNumber(reg, Format("ColumnWidth%d", n).c_str(), s.BlockColumnWidths[n - 1]);
    } else {
        for (int n = 1; n <= 6; ++n)
            s.BlockColumnWidths[n - 1] =
                ini.GetInt(kOptions, Format("Column%dWidth", n).c_str(), kDefaultBlockColumnWidths[n - 1]);
    }

    std::vector<std::string> paths;
    const int nPaths = ini.GetInt(kPaths, "NumPaths", 0);
    // Only the keys the section holds are read: a gap (one folder's key deleted by hand)
    // loses no other folder, and a damaged count cannot make the loop endless.
    for (const auto& [n, key] : ini.NumberedKeys(kPaths, "Path")) {
        if (n > nPaths)
            break;
        std::string p = ini.GetString(kPaths, key.c_str(), 8191);
        // A missing entry names no folder; as "" it would become the file system's root.
        if (!p.empty())
            paths.push_back(std::move(p));
    }

    // Cached folders that are no longer listed go.
    for (auto it = g_directories->begin(); it != g_directories->end();) {
        bool bListed = false;
        for (const std::string& p : paths)
            if (win::EqualsNoCase(p, (*it)->m_strPath)) {
                bListed = true;
                break;
            }
        if (bListed) {
            ++it;
        } else {
            if (g_pCurrentDirectory == it->get())
                g_pCurrentDirectory = nullptr;
            it = g_directories->erase(it);
        }
    }

    std::set<Directory*> fresh;
    std::vector<Directory*> listed;
    for (const std::string& p : paths) {
        Directory* found = nullptr;
        for (const auto& d : *g_directories)
            if (d->m_strPath == p) {
                found = d.get();
                break;
            }
        if (!found) {
            found = g_directories->emplace_back(std::make_unique<Directory>()).get();
            found->m_strPath = p;
            fresh.insert(found);
        }
        listed.push_back(found);
    }

    for (Directory* d : listed) {
        d->m_strDescription = ini.GetString(d->m_strPath.c_str(), "Description", 511);
        if (fresh.count(d))
            ReadDirectoryOptions(ini, *d);
    }
    reg.CloseKeys();
    return true;
}

StagedSettings::StagedSettings() = default;
StagedSettings::~StagedSettings() = default;
StagedSettings::StagedSettings(StagedSettings&&) noexcept = default;
StagedSettings& StagedSettings::operator=(StagedSettings&&) noexcept = default;

bool StagedSettings::Write() {
    bool bOk = true;
    if (!m_numbers.empty() || !m_texts.empty()) {
        CRegistry reg;
        reg.ConnectRoot(win::HKEY_LOCAL_MACHINE, nullptr);
        if (!reg.OpenKey(kRegistryKeyPath, win::KEY_ALL_ACCESS))
            reg.CreateKey(kRegistryKeyPath, nullptr, 0, win::KEY_WRITE, nullptr, nullptr);
        for (const auto& [name, value] : m_numbers)
            bOk = reg.WriteNumber(name.c_str(), value) && bOk;
        for (const auto& [name, value] : m_texts)
            bOk = reg.WriteText(name.c_str(), value.c_str()) && bOk;
        reg.CloseKeys();
        m_numbers.clear();
        m_texts.clear();
    }
    if (m_ini) {
        bOk = m_ini->Commit() && bOk;
        m_ini.reset();
    }
    return bOk;
}

StagedSettings StageSettings(bool bFinal) {
    ProgramSettings& s = *g_settings;
    StagedSettings staged;
    IniFileState iniState = QueryIniFile(s.IniPath);
    bool bWriteIni = !(iniState.bExists && iniState.bReadOnly);

    CRegistry reg;
    reg.ConnectRoot(win::HKEY_LOCAL_MACHINE, nullptr);
    reg.OpenKey(kRegistryKeyPath, win::KEY_ALL_ACCESS);
    auto& numbers = staged.m_numbers;

    // Every change to the ini file goes into a staged copy that replaces it in one rename,
    // so that an interrupted save leaves the old file or the new one, never a mixture.
    staged.m_ini = std::make_unique<SettingsIniWriter>(s.IniPath, bWriteIni);
    SettingsIniWriter& ini = *staged.m_ini;

    std::vector<std::pair<std::string, int32_t>> wanted;
    for (int n = 1; n <= 6; ++n) {
        ini.Write(kOptions, Format("Column%dWidth", n).c_str(),
                  std::to_string(s.BlockColumnWidths[n - 1]).c_str());
        wanted.emplace_back(Format("ColumnWidth%d", n), s.BlockColumnWidths[n - 1]);
    }
    for (int n = 1; n <= 3; ++n)
        wanted.emplace_back(Format("DColumnWidth%d", n), s.DirectoryColumnWidths[n - 1]);
    wanted.emplace_back("DialogWidth", std::max(s.DialogWidth, 0));
    wanted.emplace_back("DialogHeight", std::max(s.DialogHeight, 0));
    wanted.emplace_back("BlockInsert", s.ExistingBlockResolution);
    StageRegistryNumbers(reg, wanted, numbers);
    ini.Write(kOptions, "CacheFile", s.CachePath.c_str());
    StageRegistryText(reg, "CacheFileLocation", s.CachePath, staged.m_texts);
    ini.Write(kOptions, "BlockInsert", std::to_string(s.ExistingBlockResolution).c_str());
    reg.CloseKeys();

    if (ini.IsWritten()) {
        int nCount = static_cast<int>(g_directories->size());
        // The folder list, unless the last save wrote the same one (a line break is never
        // in a section name, so this cannot be one).
        std::string list;
        for (const auto& d : *g_directories) {
            list += d->m_strPath;
            list += '\0';
        }
        if (!ini.Unchanged("\n" + std::string(kPaths), list)) {
            int nOld = ini.GetInt(kPaths, "NumPaths", 0);
            // Only keys that exist need deleting; a damaged count must not make this endless.
            ini.DeleteNumberedKeys(kPaths, "Path", nCount + 1, nOld);
            ini.Write(kPaths, "NumPaths", std::to_string(nCount).c_str());
            int n = 1;
            for (const auto& d : *g_directories)
                ini.Write(kPaths, Format("Path%d", n++).c_str(), d->m_strPath.c_str());
        }
        Entries entries;
        std::string summary;
        for (const auto& d : *g_directories)
            WriteDirectoryOptions(ini, *d, entries, summary);
        WriteSchemes(bFinal, ini);
    }
    ini.Stage();
    return staged;
}

void SaveSettings(bool bFinal) {
    ProgramSettings& s = *g_settings;
    StageSettings(bFinal).Write();
    if (bFinal)
        WriteCacheFile(s.CachePath, s.IniPath, s.BlockColumnWidths, *g_directories);
}
