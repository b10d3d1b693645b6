#pragma once
// The editor: command notifications for reactors, and the host's colours.
//   AcEditor::cast(acrxClassDictionary->at("AcEditor"))->addReactor(&reactor);
#include "platform/cad/rxregistry.h"
#include <cstdint>
#include <vector>

// Notifications in slot order; every one does nothing unless overridden. Command names are
// the global names in upper case ("INSERT").
class PT_CAD_API AcEditorReactor : public AcRxObject {
public:
    const char* className() const override { return "AcEditorReactor"; }

    virtual void unknownCommand(const char* cmdStr);
    virtual void commandWillStart(const char* cmdStr);
    virtual void commandEnded(const char* cmdStr);
    virtual void commandCancelled(const char* cmdStr);
    virtual void commandFailed(const char* cmdStr);
    virtual void lispWillStart(const char* firstLine);
    virtual void lispEnded();
    virtual void lispCancelled();
    virtual void beginDwgOpen(const char* filename);
    virtual void endDwgOpen(const char* filename);
    virtual void beginClose();
    virtual void beginQuit();
};

class PT_CAD_API AcEditor : public AcRxObject {
public:
    const char* className() const override { return "AcEditor"; }
    static AcEditor* cast(AcRxObject* obj);

    // Reactors are not owned; adding one twice keeps one entry.
    void addReactor(AcEditorReactor* reactor);
    void removeReactor(AcEditorReactor* reactor);

    // Host side: tells every reactor. Reactors removed during a notification are not called.
    void notifyWillStart(const char* name);
    void notifyEnded(const char* name);
    void notifyCancelled(const char* name);
    void notifyFailed(const char* name);
    void notifyUnknown(const char* name);
    void notifyBeginClose();
    void notifyBeginQuit();
    const std::vector<AcEditorReactor*>& reactors() const { return m_reactors; }

private:
    template <typename F> void notifyAll(F f);
    std::vector<AcEditorReactor*> m_reactors;
};

#define acedEditor AcEditor::cast(acrxClassDictionary->at("AcEditor"))

// Colours as 0x00BBGGRR (red in the low byte).
struct AcColorSettings {
    uint32_t dwGfxModelBkColor;
    uint32_t dwGfxLayoutBkColor;
    uint32_t dwParallelBkColor;
    uint32_t dwBEditBkColor;
    uint32_t dwCmdLineBkColor;
    uint32_t dwCmdLineTextColor;
    uint32_t dwModelCrossHairColor;
    uint32_t dwLayoutCrossHairColor;
};

// Fills the current colours; false when colours is null.
extern "C" PT_CAD_API bool acedGetCurrentColors(AcColorSettings* colours);
