#include "src/host/CommandReactor.h"

#include "platform/cad/rxregistry.h"
#include "platform/win/System.h"
#include "src/host/HostGlobals.h"
#include "src/insert/CommandCompletion.h"

ModuleGlobal<CCommandReactor> g_reactor;

// What the insert actions left pending is finished in src/insert, beside the actions.
void CCommandReactor::commandEnded(const char* cmdStr) {
    OnCommandEnded(cmdStr);
}
void CCommandReactor::commandCancelled(const char* cmdStr) {
    OnCommandCancelled(cmdStr);
}
void CCommandReactor::commandFailed(const char* cmdStr) {
    OnCommandFailed(cmdStr);
}

AcEditor* FindEditor() {
    AcRxDictionary* pRegistry = acrxSysRegistry();
    if (pRegistry == nullptr)
        return nullptr;
    AcRxDictionary* pClasses = AcRxDictionary::cast(pRegistry->at("ClassDictionary"));
    if (pClasses == nullptr)
        return nullptr;
    return AcEditor::cast(pClasses->at("AcEditor"));
}

void AttachReactor() {
    win::GetVersionEx(g_osVersion.Get());
    char szFolder[win::MAX_PATH] = {};
    const win::DWORD nLength = win::GetCurrentDirectory(sizeof szFolder, szFolder);
    // A longer folder than the platform handled leaves the browser at its own default.
    *g_strBrowseFolder = nLength > 0 && nLength < sizeof szFolder ? szFolder : "";
    if (AcEditor* pEditor = FindEditor())
        pEditor->addReactor(g_reactor.Get());
    g_evAppReady->SetEvent();
}

void DetachReactor() {
    if (AcEditor* pEditor = FindEditor())
        pEditor->removeReactor(g_reactor.Get());
}

void ConstructReactorGlobals() {
    g_reactor.Construct();
}

// Shutdown has taken the reactor off the editor; at process exit the host may be gone already,
// so destruction does not touch it.
void DestroyReactorGlobals() {
    g_reactor.Destroy();
}
