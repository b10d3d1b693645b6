// The module's side of the host contract: the order of start-up, drawing changes and
// shut-down. The exported entry points that deliver the messages are in src/module.
#include "src/host/Lifecycle.h"

#include "platform/cad/ads.h"
#include "platform/cad/rxregistry.h"
#include "src/host/CommandReactor.h"
#include "src/host/Commands.h"
#include "src/host/HostGlobals.h"
#include "src/host/MakerLibrary.h"
#include "src/insert/Insert.h"
#include "src/library/Directory.h"
#include "src/loader/Loader.h"
#include "src/settings/Settings.h"

namespace {

struct HostFunction {
    const char* name;
    int (*function)();
};

// Registered in this order for every drawing; a function's code is its position.
constexpr HostFunction kHostFunctions[] = {
    {"c:partorium", MainCommand},
    {"partorium", MainCommand},
    {"c:PTIns", PTInsCommand},
};

void OnInitApp(void* appId) {
    LoadMakerLibrary();
    ads_printf("VORN %s Loaded!  Cmds: PARTORIUM,(PARTORIUM),PTIns\n", g_strProductTitle->c_str());
    if (AcRxDictionary* pRegistry = acrxSysRegistry())
        if (AcRxDynamicLinker* pLinker = AcRxDynamicLinker::cast(pRegistry->at("DynamicLinker")))
            pLinker->unlockApplication(appId);
}

} // namespace

void OnLoadDrawing() {
    NotifyMakerInitDone();
    for (const HostFunction& function : kHostFunctions) {
        g_registeredFunctions->push_back(function.name);
        const short nCode = static_cast<short>(g_registeredFunctions->size());
        ads_defun(function.name, nCode);
        ads_regfunc(function.function, nCode);
    }
    if (g_bFirstDrawing) {
        g_bFirstDrawing = false;
        LoadSettings();
        AttachReactor();
    }
    // Blocks asked about belong to the drawing that was closed.
    g_askedBlocks->clear();
}

void OnUnloadDrawing() {
    // Last registered first.
    while (!g_registeredFunctions->empty()) {
        const short nCode = static_cast<short>(g_registeredFunctions->size());
        ads_regfunc(nullptr, nCode);
        ads_undef(g_registeredFunctions->back().c_str(), nCode);
        g_registeredFunctions->pop_back();
    }
}

void Shutdown() {
    if (g_bShutdownDone)
        return;
    // Set first, so that nothing below can start a second shut-down.
    g_bShutdownDone = true;
    DetachReactor();
    // The cache must be written from records no other thread changes.
    RequestLoaderStop();
    WaitForLoaderEnd();
    SaveSettings(true);
    DeleteAllDirectories();
}

int OnAppMessage(AcRx::AppMsgCode msg, void* appId) {
    switch (msg) {
    case AcRx::kInitAppMsg:
        OnInitApp(appId);
        break;
    case AcRx::kLoadDwgMsg:
        OnLoadDrawing();
        break;
    case AcRx::kUnloadDwgMsg:
        OnUnloadDrawing();
        break;
    case AcRx::kUnloadAppMsg:
        Shutdown();
        ReleaseMakerLibrary();
        break;
    case AcRx::kQuitMsg:
        Shutdown();
        break;
    default:
        break;
    }
    return 0;
}
