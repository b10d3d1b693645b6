#pragma once
// Process-wide state of the host integration: product title, registered functions, the
// start-up event and the start-up and shut-down flags.
#include <string>
#include <vector>

#include "platform/win/Event.h"
#include "platform/win/System.h"
#include "src/base/ModuleGlobal.h"

extern ModuleGlobal<std::string> g_strProductTitle;
// Host function names registered for the current drawing; a name's code is its 1-based index.
extern ModuleGlobal<std::vector<std::string>> g_registeredFunctions;
// Signalled once start-up has loaded the settings and attached the reactor; never reset.
extern ModuleGlobal<win::CEvent> g_evAppReady;
// Start folder of the folder browser: the host's current folder at start-up.
extern ModuleGlobal<std::string> g_strBrowseFolder;
extern ModuleGlobal<win::OSVERSIONINFO> g_osVersion;
extern bool g_bFirstDrawing;
extern bool g_bShutdownDone;

void ConstructHostGlobals();
void DestroyHostGlobals();
