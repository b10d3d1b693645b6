/*
 * Builds the host integration's shared state on request instead of at load time, and tears it down
 * in reverse; the holders are empty until ConstructHostGlobals has run.
 */
#include "src/host/HostGlobals.h"

ModuleGlobal<std::string> g_strProductTitle;
ModuleGlobal<std::vector<std::string>> g_registeredFunctions;
ModuleGlobal<win::CEvent> g_evAppReady;
ModuleGlobal<std::string> g_strBrowseFolder;
ModuleGlobal<win::OSVERSIONINFO> g_osVersion;
bool g_bFirstDrawing = true;
bool g_bShutdownDone = false;

void ConstructHostGlobals() {
    g_strProductTitle.Construct("Partorium 3.17");
    g_registeredFunctions.Construct();
    // Unsignalled at first and manual-reset: once set, it stays set for later waiters too.
    g_evAppReady.Construct(false, true);
    g_strBrowseFolder.Construct();
    g_osVersion.Construct();
    // A module loaded again in the same process starts as if fresh.
    g_bFirstDrawing = true;
    g_bShutdownDone = false;
}

void DestroyHostGlobals() {
    g_osVersion.Destroy();
    g_strBrowseFolder.Destroy();
    g_evAppReady.Destroy();
    g_registeredFunctions.Destroy();
    g_strProductTitle.Destroy();
}
