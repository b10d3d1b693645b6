#include "src/module/ModuleGlobals.h"

#include <string>
#include <type_traits>

#include "src/base/ModuleGlobal.h"
#include "src/host/CommandReactor.h"
#include "src/host/HostGlobals.h"
#include "src/insert/Insert.h"
#include "src/library/Directory.h"
#include "src/loader/Loader.h"
#include "src/schemes/Schemes.h"
#include "src/schemes/dialogs/NewMapPrompt.h"
#include "src/settings/Settings.h"
#include "src/ui/Browser.h"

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
    ConstructSchemesGlobals();
    InstallSchemeDialogs();
    ConstructInsertGlobals();
    ConstructHostGlobals();
    ConstructReactorGlobals();
    ConstructLoaderGlobals();
    ConstructUiGlobals();
}

void DestroyModuleGlobals() {
    if (!s_bConstructed)
        return;
    s_bConstructed = false;
    // Exactly the reverse of the list above.
    DestroyUiGlobals();
    DestroyLoaderGlobals();
    DestroyReactorGlobals();
    DestroyHostGlobals();
    DestroyInsertGlobals();
    DestroySchemesGlobals();
    DestroySettingsGlobals();
    DestroyLibraryGlobals();
}

bool ModuleGlobalsConstructed() {
    return s_bConstructed;
}
