/*
 * Maps the module calls onto the dynamic linker. A handle is the pointer dlopen returned, merely
 * cast, so the other calls pass it straight to dlsym, dlinfo and dlclose. Failed loads and lookups
 * set the last error and leave a text in a per-thread string; success does not clear that text, so
 * it means something only right after a failure.
 */
#include "platform/win/Module.h"

#include <dlfcn.h>
#include <link.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace win {

namespace {
thread_local std::string t_moduleError;

void RecordError(DWORD code, const char* fallback) {
    // Reading dlerror also clears it. Callers empty it before their own linker call, so a text
    // found here belongs to that call and not to an earlier one.
    const char* text = ::dlerror();
    t_moduleError = text ? text : fallback;
    SetLastError(code);
}

std::string ProgramPath() {
    char buffer[PATH_MAX];
    // readlink writes no terminating NUL, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}
} // namespace

HMODULE LoadLibrary(const char* lpFileName) {
    if (!lpFileName || !*lpFileName) {
        t_moduleError = "no module name";
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ::dlerror();
    // RTLD_NOW makes an unresolved function fail here instead of at its first call; RTLD_LOCAL
    // keeps the library's symbols out of the lookups of libraries loaded later.
    void* handle = ::dlopen(lpFileName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        RecordError(ERROR_MOD_NOT_FOUND, "cannot load module");
        return nullptr;
    }
    return static_cast<HMODULE>(handle);
}

FARPROC GetProcAddress(HMODULE hModule, const char* lpProcName) {
    if (!hModule || !lpProcName) {
        t_moduleError = "no module or symbol name";
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ::dlerror();
    void* symbol = ::dlsym(hModule, lpProcName);
    // A symbol whose address really is null also counts as not found; dlerror then has no text and
    // the fallback is used.
    if (!symbol) {
        RecordError(ERROR_PROC_NOT_FOUND, "symbol not found");
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

bool FreeLibrary(HMODULE hModule) {
    if (!hModule) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    ::dlerror();
    if (::dlclose(hModule) != 0) {
        RecordError(ERROR_INVALID_HANDLE, "cannot unload module");
        return false;
    }
    return true;
}

std::string GetModuleError() {
    return t_moduleError;
}

DWORD GetModuleFileName(HMODULE hModule, char* lpFilename, DWORD nSize) {
    if (!lpFilename || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::string path;
    if (!hModule) {
        path = ProgramPath();
    } else {
        link_map* map = nullptr;
        if (::dlinfo(hModule, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name)
            path = map->l_name;
        if (path.empty())
            path = ProgramPath(); // the main program's own entry has no name
        char real[PATH_MAX];
        if (!path.empty() && ::realpath(path.c_str(), real))
            path = real;
    }
    if (path.empty()) {
        lpFilename[0] = '\0';
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    // nSize is at least 1 here, so the subtraction cannot wrap. A 10-character path with nSize 8
    // copies 7 characters, returns 7 and sets ERROR_INSUFFICIENT_BUFFER.
    size_t n = path.size() < nSize - 1 ? path.size() : nSize - 1;
    std::memcpy(lpFilename, path.data(), n);
    lpFilename[n] = '\0';
    if (n < path.size())
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return static_cast<DWORD>(n);
}

std::string ModuleFileNameOf(const void* address) {
    Dl_info info;
    if (!address || ::dladdr(address, &info) == 0 || !info.dli_fname)
        return {};
    std::string path = info.dli_fname;
    if (path.empty() || path.find('/') == std::string::npos)
        path = ProgramPath();
    char real[PATH_MAX];
    if (::realpath(path.c_str(), real))
        path = real;
    return path;
}

} // namespace win
