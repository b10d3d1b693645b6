#pragma once
// The host's system registry: named service objects a module finds at run time.
//   acrxSysRegistry()->at("DynamicLinker")   the dynamic linker (unlockApplication)
//   acrxSysRegistry()->at("ClassDictionary") a dictionary holding "AcEditor"
// Objects are owned by the host and live as long as the process.
#include <map>
#include <string>

#define PT_CAD_API __attribute__((visibility("default")))

class PT_CAD_API AcRxObject {
public:
    virtual ~AcRxObject();
    // Class name, used by the cast helpers instead of RTTI (the module hides its symbols).
    virtual const char* className() const = 0;
};

class PT_CAD_API AcRxDictionary : public AcRxObject {
public:
    const char* className() const override { return "AcRxDictionary"; }
    static AcRxDictionary* cast(AcRxObject* obj);

    // The entry or nullptr.
    AcRxObject* at(const char* key) const;
    // Adds or replaces an entry; the dictionary does not own it.
    AcRxObject* atPut(const char* key, AcRxObject* obj);
    AcRxObject* remove(const char* key);
    bool has(const char* key) const { return at(key) != nullptr; }

private:
    std::map<std::string, AcRxObject*> m_entries;
};

class PT_CAD_API AcRxDynamicLinker : public AcRxObject {
public:
    const char* className() const override { return "AcRxDynamicLinker"; }
    static AcRxDynamicLinker* cast(AcRxObject* obj);

    // appId is the value the host passed to acrxEntryPoint with kInitAppMsg.
    // A loaded module is locked (cannot be unloaded) until it unlocks itself.
    bool unlockApplication(void* appId) const;
    bool lockApplication(void* appId) const;
    // By the module's file name (full path or base name).
    bool isApplicationLocked(const char* name) const;
};

extern "C" PT_CAD_API AcRxDictionary* acrxSysRegistry();
#define acrxClassDictionary AcRxDictionary::cast(acrxSysRegistry()->at("ClassDictionary"))
#define acrxDynamicLinker AcRxDynamicLinker::cast(acrxSysRegistry()->at("DynamicLinker"))
