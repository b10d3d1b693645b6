#pragma once
// The cache the module reads when the host starts, as the insert tests set it up: one library
// folder holding the block "Door Frame", with the folder's options a test chooses.
#include "platform/cad/Host.h"
#include "src/library/Block.h"
#include "src/library/CacheFile.h"
#include "src/library/Directory.h"
#include "src/module/ModuleGlobals.h"
#include "src/settings/Settings.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace e2einsert {

// Writes cacheFile for the folder lib; options sets the folder's fields before writing.
inline bool WriteLibraryCache(const std::filesystem::path& cacheFile,
                              const std::filesystem::path& lib,
                              const std::function<void(Directory&)>& options) {
    cad::HostOptions host;
    host.gui = false;
    cad::InitHost(host);
    ConstructModuleGlobals();
    g_settings->CachePath = cacheFile.string();
    auto pDirectory = std::make_unique<Directory>();
    pDirectory->m_strPath = lib.string();
    options(*pDirectory);
    auto pBlock = std::make_unique<Block>();
    pBlock->m_strName = "Door Frame";
    pDirectory->m_blocks.push_back(std::move(pBlock));
    g_directories->push_back(std::move(pDirectory));
    const bool bWritten = WriteCacheFile(g_settings->CachePath, g_settings->IniPath,
                                         g_settings->BlockColumnWidths, *g_directories);
    DestroyModuleGlobals();
    return bWritten;
}

} // namespace e2einsert
