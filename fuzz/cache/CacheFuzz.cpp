// The cache reader on any bytes: it never crashes, hangs or allocates beyond what the bytes
// can hold, and whatever it accepts is written and read back to the same library.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/cad/Host.h"
#include "platform/win/Window.h"
#include "src/library/CacheFile.h"
#include "src/library/Directory.h"
#include "src/settings/Settings.h"

namespace {

std::string g_dir;

void RemoveFolder() {
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
}

bool Init() {
    ConstructLibraryGlobals();
    g_settings.Construct();
    char dir[] = "/tmp/pt-cache-fuzz-XXXXXX";
    if (!::mkdtemp(dir))
        std::abort();
    g_dir = dir;
    std::atexit(RemoveFolder);
    g_settings->IniPath = std::string(dir) + "/partorium.ini";
    g_settings->CachePath = std::string(dir) + "/partorium.cache";
    cad::SetOutputSink([](const std::string&) {});
    win::SetMessageBoxHandler(
        [](win::HWND, const std::string&, const std::string&, win::UINT) { return win::IDOK; });
    return true;
}

void WriteAll(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (size && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool s_init = Init();
    (void)s_init;
    const std::string& path = g_settings->CachePath;
    WriteAll(path, data, size);
    ReadCacheFile(g_settings->CachePath, g_settings->BlockColumnWidths, *g_directories);
    // A cache that fails to read is deleted; one that is still there was accepted.
    if (::access(path.c_str(), F_OK) == 0) {
        size_t nDirs = g_directories->size();
        size_t nBlocks = 0;
        for (const auto& d : *g_directories)
            nBlocks += d->m_blocks.size();
        if (!WriteCacheFile(g_settings->CachePath, g_settings->IniPath,
                            g_settings->BlockColumnWidths, *g_directories))
            std::abort();
        DeleteAllDirectories();
        ReadCacheFile(g_settings->CachePath, g_settings->BlockColumnWidths, *g_directories);
        size_t nBlocksBack = 0;
        for (const auto& d : *g_directories)
            nBlocksBack += d->m_blocks.size();
        if (g_directories->size() != nDirs || nBlocksBack != nBlocks)
            std::abort();
    }
    DeleteAllDirectories();
    ::unlink(path.c_str());
    return 0;
}
