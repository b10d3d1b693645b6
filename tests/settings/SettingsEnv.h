/*
 * Gives each test a private set of settings files and program globals, and undoes it afterwards.
 * SetUp makes the folder, points the registry store into it, builds the globals and then calls
 * StartSession, which needs those globals. A test typically fills the directory list, saves, calls
 * StartSession to forget the memory state, and loads again from the files that stayed on disk.
 * Printed text and message boxes end up in members of the fixture, so the handlers must be removed
 * before it goes.
 */
#pragma once
// A clean settings world for one test: its own folder with the ini file, the cache file and
// the registry store, fresh globals, and the command line and message boxes captured.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cad/Host.h"
#include "platform/win/IniFile.h"
#include "platform/win/Registry.h"
#include "platform/win/Window.h"
#include "src/library/Directory.h"
#include "src/schemes/Schemes.h"
#include "src/settings/Settings.h"
#include "tests/support/TempDir.h"

namespace pt_test {

// Reads without newline translation. A file that cannot be opened gives an empty string, the same
// as an empty file.
inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces the content in place. The stream closes on return, so a SetMTime that follows is not
// undone by a late flush.
inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Sets access and modification time in whole seconds; the nanoseconds become zero.
inline void SetMTime(const std::string& path, time_t t) {
    struct utimbuf times {
        t, t
    };
    ::utime(path.c_str(), &times);
}

// A missing file gives 0, because the structure starts zeroed.
inline time_t MTime(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mtime;
}

class SettingsEnv : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder.emplace("pt-settings");
        m_dir = m_folder->str();
        win::SetRegistryStorePath(Path("registry.reg"));
        ConstructLibraryGlobals();
        ConstructSettingsGlobals();
        ConstructSchemesGlobals();
        StartSession();
        // This sink and the handler below capture the fixture, so TearDown has to clear them while
        // it still exists.
        cad::SetOutputSink([this](const std::string& text) { m_printed += text; });
        win::SetMessageBoxHandler(
            [this](win::HWND, const std::string& text, const std::string& caption, win::UINT) {
                // Recorded as caption, a bar, then text. Answering IDOK at once keeps a test from
                // waiting for a user.
                m_boxes.push_back(caption + "|" + text);
                return win::IDOK;
            });
    }

    void TearDown() override {
        win::SetMessageBoxHandler(nullptr);
        cad::SetOutputSink(nullptr);
        DestroySchemesGlobals();
        DestroySettingsGlobals();
        DestroyLibraryGlobals();
        win::SetRegistryStorePath("");
        m_folder.reset();
    }

    // What a new run of the program starts with: no directories, default settings, the
    // files located in the test's folder.
    void StartSession() {
        // Only memory is reset: the ini file, cache and registry store stay, which is what lets a
        // following load see an earlier save.
        DeleteAllDirectories();
        g_schemes->clear();
        *g_settings = ProgramSettings();
        g_settings->IniPath = Path("partorium.ini");
        g_settings->CachePath = Path("partorium.cache");
    }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    std::string IniFile() const { return g_settings->IniPath; }
    std::string CacheFile() const { return g_settings->CachePath; }

    // The default is a character no test stores, so a missing key can be told from one with an
    // empty value.
    std::string Ini(const char* section, const char* key, const char* def = "\x01") const {
        char buf[8192] = {};
        win::GetPrivateProfileString(section, key, def, buf, sizeof buf, IniFile().c_str());
        return buf;
    }

    // The list owns the directory through a pointer, so the returned reference stays good while
    // others are added or moved, until this one is removed. Duplicates are not checked.
    Directory& AddDirectory(const std::string& path, const std::string& description = "") {
        Directory* d = g_directories->emplace_back(std::make_unique<Directory>()).get();
        d->m_strPath = path;
        d->m_strDescription = description;
        return *d;
    }

    static Block& AddBlock(Directory& d, const std::string& name) {
        auto& b = d.m_blocks.emplace_back(std::make_unique<Block>());
        b->m_strName = name;
        return *b;
    }

    std::vector<std::string> DirectoryPaths() const {
        std::vector<std::string> out;
        for (const auto& d : *g_directories)
            out.push_back(d->m_strPath);
        return out;
    }

    // Compares letter case exactly and returns null when nothing matches, so callers that
    // dereference at once rely on the folder being listed.
    Directory* FindDirectory(const std::string& path) const {
        for (const auto& d : *g_directories)
            if (d->m_strPath == path)
                return d.get();
        return nullptr;
    }

    std::optional<ptest::TempDir> m_folder; // made by each SetUp, removed by its TearDown
    std::string m_dir;
    std::string m_printed;
    std::vector<std::string> m_boxes;
};

} // namespace pt_test
