// The three entry points the host looks up in the module.
#include "platform/cad/rxapp.h"
#include "src/host/Lifecycle.h"
#include "src/module/ModuleGlobals.h"

#define PT_EXPORT extern "C" __attribute__((visibility("default")))

PT_EXPORT int acrxEntryPoint(AcRx::AppMsgCode msg, void* appId) {
    // Messages before _SetacrxPtp or after the globals are gone find nothing to work on.
    if (!ModuleGlobalsConstructed())
        return 0;
    return OnAppMessage(msg, appId);
}

PT_EXPORT long acrxGetApiVersion() {
    return ACRX_API_VERSION;
}

PT_EXPORT int _SetacrxPtp() {
    ConstructModuleGlobals();
    return 0;
}

// The globals go with the module: at unload, or at process exit when it was never unloaded.
__attribute__((destructor)) static void DestroyGlobalsAtDetach() {
    DestroyModuleGlobals();
}
