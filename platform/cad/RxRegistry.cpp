// The system registry, the class dictionary with the editor, the dynamic linker's locks,
// and the editor's reactor list.
#include "platform/cad/Host.h"
#include "platform/cad/HostState.h"
#include "platform/cad/aced.h"
#include <algorithm>

// Keeps one process-wide set of host objects that modules reach by name, and passes editor events
// on to the reactors they add. A module starts at acrxSysRegistry, looks an object up by key and
// narrows it with the cast of its class, which compares class names. The editor found that way is
// the one cad::Editor returns, so a reactor added by a module hears what the host announces
// through the notify methods. The dictionaries hold plain pointers and delete nothing, and locking
// of applications is handed on to the host's own state.
AcRxObject::~AcRxObject() = default;

AcRxDictionary* AcRxDictionary::cast(AcRxObject* obj) {
    return obj && std::string_view(obj->className()) == "AcRxDictionary"
               ? static_cast<AcRxDictionary*>(obj)
               : nullptr;
}

AcRxObject* AcRxDictionary::at(const char* key) const {
    if (!key)
        return nullptr;
    auto it = m_entries.find(key);
    return it == m_entries.end() ? nullptr : it->second;
}

AcRxObject* AcRxDictionary::atPut(const char* key, AcRxObject* obj) {
    if (!key)
        return nullptr;
    // A missing key gets a null slot first, so the old value returned for a new key is null. A
    // replaced object is handed back and not deleted.
    AcRxObject*& slot = m_entries[key];
    AcRxObject* old = slot;
    slot = obj;
    return old;
}

AcRxObject* AcRxDictionary::remove(const char* key) {
    if (!key)
        return nullptr;
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return nullptr;
    AcRxObject* old = it->second;
    m_entries.erase(it);
    return old;
}

AcRxDynamicLinker* AcRxDynamicLinker::cast(AcRxObject* obj) {
    return obj && std::string_view(obj->className()) == "AcRxDynamicLinker"
               ? static_cast<AcRxDynamicLinker*>(obj)
               : nullptr;
}

bool AcRxDynamicLinker::unlockApplication(void* appId) const {
    return cad::SetApplicationLocked(appId, false);
}

bool AcRxDynamicLinker::lockApplication(void* appId) const {
    return cad::SetApplicationLocked(appId, true);
}

bool AcRxDynamicLinker::isApplicationLocked(const char* name) const {
    // A null name counts as not locked and is not looked up.
    return name && cad::IsApplicationLocked(name);
}

// These empty bodies let a reactor override just the events it cares about.
void AcEditorReactor::unknownCommand(const char*) {}
void AcEditorReactor::commandWillStart(const char*) {}
void AcEditorReactor::commandEnded(const char*) {}
void AcEditorReactor::commandCancelled(const char*) {}
void AcEditorReactor::commandFailed(const char*) {}
void AcEditorReactor::lispWillStart(const char*) {}
void AcEditorReactor::lispEnded() {}
void AcEditorReactor::lispCancelled() {}
void AcEditorReactor::beginDwgOpen(const char*) {}
void AcEditorReactor::endDwgOpen(const char*) {}
void AcEditorReactor::beginClose() {}
void AcEditorReactor::beginQuit() {}

AcEditor* AcEditor::cast(AcRxObject* obj) {
    return obj && std::string_view(obj->className()) == "AcEditor" ? static_cast<AcEditor*>(obj)
                                                                   : nullptr;
}

void AcEditor::addReactor(AcEditorReactor* reactor) {
    // A reactor added twice is kept once, so it gets one call per event and a single removeReactor
    // takes it out.
    if (reactor && std::find(m_reactors.begin(), m_reactors.end(), reactor) == m_reactors.end())
        m_reactors.push_back(reactor);
}

void AcEditor::removeReactor(AcEditorReactor* reactor) {
    // Removing a reactor that is not in the list changes nothing.
    m_reactors.erase(std::remove(m_reactors.begin(), m_reactors.end(), reactor), m_reactors.end());
}

// A copy of the list is walked, but a reactor removed meanwhile is skipped: it may belong to
// a module that is being unloaded.
template <typename F> void AcEditor::notifyAll(F f) {
    // With A, B and C listed, if A removes B during its call, B is skipped and C is still called.
    // A reactor added during the walk is first called at the next event. Walking the copy also
    // keeps the loop valid when m_reactors reallocates.
    std::vector<AcEditorReactor*> copy = m_reactors;
    for (AcEditorReactor* r : copy)
        if (std::find(m_reactors.begin(), m_reactors.end(), r) != m_reactors.end())
            f(r);
}

void AcEditor::notifyWillStart(const char* n) {
    notifyAll([n](AcEditorReactor* r) { r->commandWillStart(n); });
}
void AcEditor::notifyEnded(const char* n) {
    notifyAll([n](AcEditorReactor* r) { r->commandEnded(n); });
}
void AcEditor::notifyCancelled(const char* n) {
    notifyAll([n](AcEditorReactor* r) { r->commandCancelled(n); });
}
void AcEditor::notifyFailed(const char* n) {
    notifyAll([n](AcEditorReactor* r) { r->commandFailed(n); });
}
void AcEditor::notifyUnknown(const char* n) {
    notifyAll([n](AcEditorReactor* r) { r->unknownCommand(n); });
}
void AcEditor::notifyBeginClose() {
    notifyAll([](AcEditorReactor* r) { r->beginClose(); });
}
void AcEditor::notifyBeginQuit() {
    notifyAll([](AcEditorReactor* r) { r->beginQuit(); });
}

namespace {

struct Registry {
    AcRxDictionary system;
    AcRxDictionary classes;
    AcRxDynamicLinker linker;
    AcEditor editor;
    Registry() {
        // The dictionaries store addresses of members of this same struct, so a Registry must stay
        // where it was built and not be copied.
        system.atPut("ClassDictionary", &classes);
        system.atPut("DynamicLinker", &linker);
        classes.atPut("AcEditor", &editor);
        // the real host keeps the editor in the system registry itself too
        system.atPut("AcEditor", &editor);
    }
};

Registry& TheRegistry() {
    // Built on the first call, so it can be used while static objects of other files are still
    // being set up.
    static Registry* r = new Registry; // lives as long as the process: modules may hold it
    return *r;
}

} // namespace

extern "C" AcRxDictionary* acrxSysRegistry() {
    return &TheRegistry().system;
}

namespace cad {
AcEditor* Editor() {
    return &TheRegistry().editor;
}
} // namespace cad

extern "C" bool acedGetCurrentColors(AcColorSettings* colours) {
    if (!colours)
        return false;
    *colours = AcColorSettings{};
    // The mask clears the top byte and keeps the three colour bytes: 0xFF102030 becomes
    // 0x00102030.
    colours->dwGfxModelBkColor = cad::GetHostOptions().background & 0x00FFFFFF;
    colours->dwGfxLayoutBkColor = 0x00FFFFFF;
    colours->dwParallelBkColor = 0x00FFFFFF;
    // Follows the model background, so it must come after that field is set.
    colours->dwBEditBkColor = colours->dwGfxModelBkColor;
    colours->dwCmdLineBkColor = 0x00FFFFFF;
    colours->dwCmdLineTextColor = 0x00000000;
    colours->dwModelCrossHairColor = 0x00FFFFFF;
    colours->dwLayoutCrossHairColor = 0x00000000;
    return true;
}
