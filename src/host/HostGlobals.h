#pragma once
// Process-wide state of the host integration: product title, registered functions and the
// start-up and shut-down flags.
#include <string>
#include <vector>

#include "src/host/Globals.h"

extern ModuleGlobal<std::string> g_strProductTitle;
// Host function names registered for the current drawing; a name's code is its 1-based index.
extern ModuleGlobal<std::vector<std::string>> g_registeredFunctions;
extern ModuleGlobal<std::string> g_strBrowseFolder;
extern bool g_bFirstDrawing;
extern bool g_bShutdownDone;
