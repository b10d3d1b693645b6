#pragma once
// The program-wide settings and the two operations that load and save everything that
// persists between runs: registry values, the initialisation file and the cache file.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "src/base/ModuleGlobal.h"

// The panes' report column widths in pixels before anything is stored.
inline constexpr int32_t kDefaultDirectoryColumnWidths[3] = {80, 40, 20};
inline constexpr int32_t kDefaultBlockColumnWidths[6] = {140, 35, 150, 60, 105, 105};

struct ProgramSettings {
    std::string IniPath;   // full path of "partorium.ini", empty until located
    std::string CachePath; // full path of the cache file, empty until located
    int32_t DirectoryColumnWidths[3] = {kDefaultDirectoryColumnWidths[0],
                                        kDefaultDirectoryColumnWidths[1],
                                        kDefaultDirectoryColumnWidths[2]};
    int32_t BlockColumnWidths[6] = {kDefaultBlockColumnWidths[0], kDefaultBlockColumnWidths[1],
                                    kDefaultBlockColumnWidths[2], kDefaultBlockColumnWidths[3],
                                    kDefaultBlockColumnWidths[4], kDefaultBlockColumnWidths[5]};
    // The browser's inside size in pixels as the user left it; 0: its default size.
    int32_t DialogWidth = 0;
    int32_t DialogHeight = 0;
    // 0 ask to update, 1 ask once per block per drawing, 2 always update
    int32_t ExistingBlockResolution = 0;
};

extern ModuleGlobal<ProgramSettings> g_settings;

void ConstructSettingsGlobals();
void DestroySettingsGlobals();

// Loads the settings, the directory list and the scheme table when the directory list is
// empty and returns true; otherwise loads nothing and returns false (an opening browser then
// fills its panes from the list it has).
bool LoadSettings();
class SettingsIniWriter;

// What a save leaves for the disk: the initialisation file's new contents, staged in memory,
// and the registry values that changed. Write() puts them in place, on any thread, so that
// the thread that owns the folders does not wait for the disk.
class StagedSettings {
public:
    StagedSettings();
    ~StagedSettings();
    StagedSettings(StagedSettings&&) noexcept;
    StagedSettings& operator=(StagedSettings&&) noexcept;
    // Once; false when the file or a value could not be written (what was there stays).
    bool Write();

private:
    friend StagedSettings StageSettings(bool bFinal);
    std::unique_ptr<SettingsIniWriter> m_ini;
    std::vector<std::pair<std::string, uint32_t>> m_numbers;
    std::vector<std::pair<std::string, std::string>> m_texts;
};

// Everything a save does short of the disk, on the thread that owns the folders (nothing
// may change them meanwhile). The final save also takes the scheme table apart.
StagedSettings StageSettings(bool bFinal);
// Writes the settings back; the final save (at unload) also writes the cache file.
void SaveSettings(bool bFinal);

// Finds "partorium.ini" on the host's search path (else beside "acad14.cfg") and sets
// IniPath and CachePath.
void LocateSettingsFiles();

// Sort style codes 0..13 and their keywords; 7 and above are the lower code reversed.
const char* SortStyleKeyword(int nCode); // nullptr for a code outside 0..13
// Sets nCode and returns true when text is one of the keywords (any letter case), including
// the old spellings "Desc" and "Date".
bool ParseSortStyle(const char* text, int& nCode);

// The registry key that holds the machine-wide values, under HKEY_LOCAL_MACHINE.
inline constexpr const char* kRegistryKeyPath = "Software\\VORN, Inc.\\Partorium";
