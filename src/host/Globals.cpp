#include "src/host/Globals.h"

#include <string>
#include <type_traits>

// The holder must never need a load-time constructor or an exit-time destructor.
static_assert(std::is_trivially_destructible_v<ModuleGlobal<std::string>>);
[[maybe_unused]] constinit static ModuleGlobal<std::string> s_constantInitCheck;

namespace {
bool s_bConstructed = false;
}

void ConstructModuleGlobals() {
    if (s_bConstructed)
        return;
    s_bConstructed = true;
    // Order matters: a subsystem comes after the ones whose globals it uses.
    ConstructLibraryGlobals();
    ConstructSettingsGlobals();
    ConstructInsertGlobals();
    ConstructHostGlobals();
    ConstructReactorGlobals();
    ConstructLoaderGlobals();
}

void DestroyModuleGlobals() {
    if (!s_bConstructed)
        return;
    s_bConstructed = false;
    // Exactly the reverse of the list above.
    DestroyLoaderGlobals();
    DestroyReactorGlobals();
    DestroyHostGlobals();
    DestroyInsertGlobals();
    DestroySettingsGlobals();
    DestroyLibraryGlobals();
}

bool ModuleGlobalsConstructed() {
    return s_bConstructed;
}
