// A stand-in for the maker's library: says on the host's command line what it was given.
#include "platform/cad/ads.h"
#include "platform/win/Window.h"

#define VORN_EXPORT extern "C" __attribute__((visibility("default")))

VORN_EXPORT void AddProgram(const char* title, win::HWND mainWindow) {
    const bool bMain = mainWindow != nullptr && mainWindow == adsw_acadMainWnd();
    ads_printf("vorndll: AddProgram \"%s\" %s\n", title ? title : "(null)",
               bMain ? "main-window" : "other-window");
}

VORN_EXPORT void InitDone(const char* title) {
    ads_printf("vorndll: InitDone \"%s\"\n", title ? title : "(null)");
}

VORN_EXPORT void DeleteProgram(const char* title) {
    ads_printf("vorndll: DeleteProgram \"%s\"\n", title ? title : "(null)");
}
