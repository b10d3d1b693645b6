/*
 * Finds an optional shared library, keeps its handle and three entry points in file-level
 * variables, and hands it the product title, which must be constructed by then. LoadMakerLibrary
 * fills the pointers; NotifyMakerInitDone does nothing while they are null, and
 * ReleaseMakerLibrary puts them back to null without unloading.
 */
#include "src/host/MakerLibrary.h"

#include <string>

#include "platform/cad/ads.h"
#include "platform/win/Module.h"
#include "platform/win/Path.h"
#include "src/host/HostGlobals.h"

namespace {

using AddProgramFn = void (*)(const char* title, win::HWND mainWindow);
using InitDoneFn = void (*)(const char* title);
using DeleteProgramFn = void (*)(const char* title);

win::HMODULE s_hMakerLibrary = nullptr;
AddProgramFn s_pfnAddProgram = nullptr;
InitDoneFn s_pfnInitDone = nullptr;
DeleteProgramFn s_pfnDeleteProgram = nullptr;

constexpr const char* kLibraryNames[] = {"libvorndll.so", "vorndll.so"};

// Both names are tried beside this module before the linker's search, so a copy next to the module
// wins; null when every attempt fails.
win::HMODULE OpenMakerLibrary() {
    // The address of a function in this module leads to the module's own file rather than the
    // host's executable.
    const std::string moduleFolder =
        win::PathFolder(win::ModuleFileNameOf(reinterpret_cast<const void*>(&LoadMakerLibrary)));
    if (!moduleFolder.empty()) {
        for (const char* name : kLibraryNames) {
            const std::string path = win::PathJoin(moduleFolder, name);
            if (win::HMODULE h = win::LoadLibrary(path.c_str()))
                return h;
        }
    }
    // A bare name goes through the dynamic linker's own search (the library path).
    for (const char* name : kLibraryNames)
        if (win::HMODULE h = win::LoadLibrary(name))
            return h;
    return nullptr;
}

} // namespace

void LoadMakerLibrary() {
    s_hMakerLibrary = OpenMakerLibrary();
    if (s_hMakerLibrary == nullptr)
        return;
    // Each entry point is looked up separately and may be null without disabling the others.
    s_pfnAddProgram =
        reinterpret_cast<AddProgramFn>(win::GetProcAddress(s_hMakerLibrary, "AddProgram"));
    s_pfnInitDone = reinterpret_cast<InitDoneFn>(win::GetProcAddress(s_hMakerLibrary, "InitDone"));
    s_pfnDeleteProgram =
        reinterpret_cast<DeleteProgramFn>(win::GetProcAddress(s_hMakerLibrary, "DeleteProgram"));
    if (s_pfnAddProgram != nullptr)
        s_pfnAddProgram(g_strProductTitle->c_str(), adsw_acadMainWnd());
}

void NotifyMakerInitDone() {
    if (s_hMakerLibrary != nullptr && s_pfnInitDone != nullptr)
        s_pfnInitDone(g_strProductTitle->c_str());
}

void ReleaseMakerLibrary() {
    // The library may still hold on to what AddProgram gave it; it stays loaded.
    s_hMakerLibrary = nullptr;
    s_pfnAddProgram = nullptr;
    s_pfnInitDone = nullptr;
    s_pfnDeleteProgram = nullptr;
}
