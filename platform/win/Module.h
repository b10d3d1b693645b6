#pragma once
// Loading shared libraries and looking up their symbols.
#include "platform/win/Types.h"

#include <string>

namespace win {

struct ModuleHandle;
using HMODULE = ModuleHandle*;
using FARPROC = void (*)();

// Null on failure; GetModuleError() then says why. The library's own code runs on load.
HMODULE LoadLibrary(const char* lpFileName);
FARPROC GetProcAddress(HMODULE hModule, const char* lpProcName);
bool FreeLibrary(HMODULE hModule);
// The dynamic linker's text for the calling thread's last failed load or lookup.
std::string GetModuleError();

// Full path of the module; null is the main program. Returns the characters copied (cut to
// nSize - 1, always NUL-terminated), 0 on failure.
DWORD GetModuleFileName(HMODULE hModule, char* lpFilename, DWORD nSize);
// Full path of the shared object (or program) that contains address; "" when unknown.
std::string ModuleFileNameOf(const void* address);

} // namespace win
