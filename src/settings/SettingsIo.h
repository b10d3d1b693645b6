#pragma once
// The settings' reading and writing of "partorium.ini" over the platform's ini functions.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/win/Types.h"

struct IniFileState {
    bool bExists = false;
    bool bReadOnly = false;
    int64_t mtime = -1;
};

IniFileState QueryIniFile(const std::string& path);

// Reads values of one initialisation file; the buffer sizes are those the values were always
// read with, the terminating zero included.
namespace win {
class CIniDocument;
}

class SettingsIni {
public:
    explicit SettingsIni(std::string path) : m_path(std::move(path)) {}
    std::string GetString(const char* section, const char* key, size_t nBuffer,
                          const char* def = "") const;
    int GetInt(const char* section, const char* key, int nDefault) const;
    // Number of keys the section holds.
    int CountKeys(const char* section) const;
    // The keys prefix + n the section holds, with their n, in the order of n.
    std::vector<std::pair<int, std::string>> NumberedKeys(const char* section,
                                                          const char* prefix) const;

protected:
    std::string m_path;
    const win::CIniDocument* m_pText = nullptr; // read instead of the file when set

private:
    win::DWORD Read(const char* section, const char* key, const char* def, char* buffer,
                    win::DWORD nSize) const;
    std::vector<std::string> ListKeys(const char* section) const;
};

// Sections with a summary of the values a save wrote into each, in the order it asked.
using SectionSummaries = std::vector<std::pair<std::string, std::string>>;

// Writes into a copy of the file held in memory (read once, every write there), which
// Stage() closes to further writes and Commit() turns into the new file's bytes and puts in
// the file's place in one atomic replacement. When the file is not to be written (read-only), every call does nothing.
class SettingsIniWriter : public SettingsIni {
public:
    SettingsIniWriter(const std::string& path, bool bWrite);
    ~SettingsIniWriter();
    SettingsIniWriter(const SettingsIniWriter&) = delete;
    SettingsIniWriter& operator=(const SettingsIniWriter&) = delete;

    bool IsWritten() const { return m_bWrite; }
    void Write(const char* section, const char* key, const char* value);
    // Deletes the keys prefix + n for n in [nFrom, nTo] that the section holds.
    void DeleteNumberedKeys(const char* section, const char* prefix, int nFrom, int nTo);
    // Whether the file is as the last save left it and that save wrote the section with this
    // summary of its values: then writing them again would change nothing. The summary is
    // kept for the next save either way (a save that does not write them must not ask).
    bool Unchanged(const std::string& section, std::string_view summary);
    // Ends the writes: later ones are not staged (and reads read the file again).
    void Stage();
    // Replaces the file with the staged bytes; false when that failed (the file is unchanged).
    bool Commit();

private:
    std::string m_target;
    bool m_bWrite = false;
    std::unique_ptr<win::CIniDocument> m_text;
    bool m_bStaged = false;
    bool m_bContinues = false; // the copy is the text the last save wrote
    // The sections' summaries as the last save asked for them, and as this one does. A save
    // asks in the last one's order as a rule (the folders stay where they are): each is then
    // found at its place, else (m_bByName) through m_lastIndex, made when first needed.
    SectionSummaries m_last, m_now;
    size_t m_nextLast = 0;
    bool m_bByName = false;
    std::vector<bool> m_taken; // of m_last, once m_lastIndex is made
    std::unordered_map<std::string, size_t> m_lastIndex;
};

// The text the last save wrote, kept for the next (with the settings' globals).
void ConstructSavedIniText();
void DestroySavedIniText();
