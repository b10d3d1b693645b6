#pragma once
// The editor reactor that finishes what the insert, external reference and catalog actions
// leave pending when the host reports the end of their command.
#include "platform/cad/aced.h"
#include "src/base/ModuleGlobal.h"

class CCommandReactor : public AcEditorReactor {
public:
    void commandEnded(const char* cmdStr) override;
    void commandCancelled(const char* cmdStr) override;
    void commandFailed(const char* cmdStr) override;
};

extern ModuleGlobal<CCommandReactor> g_reactor;

// The host's editor object, or null when the host has none.
AcEditor* FindEditor();
// Start-up at the first drawing: the OS version, the browse folder, the reactor on the
// editor, then g_evAppReady.
void AttachReactor();
// Takes g_reactor off the editor.
void DetachReactor();

void ConstructReactorGlobals();
void DestroyReactorGlobals();
