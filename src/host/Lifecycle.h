#pragma once
// The module's reactions to the host's application messages, callable from tests without
// going through acrxEntryPoint.
#include "platform/cad/rxapp.h"

// One application message: start-up, drawing changes, unload and quit. Always 0.
int OnAppMessage(AcRx::AppMsgCode msg, void* appId);
// A drawing was opened: the host functions, and at the first drawing the settings and the
// reactor.
void OnLoadDrawing();
// A drawing is closing: the functions are withdrawn from the last to the first.
void OnUnloadDrawing();
// Runs once: reactor off, loader stopped, settings and cache saved, Directories destroyed.
void Shutdown();
