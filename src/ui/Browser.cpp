/*
 * Sets the browser the host's commands open, and clears it again.
 */
#include "src/ui/Browser.h"

#include "src/host/Commands.h"

void ConstructUiGlobals() {
    SetBrowserOpener(RunLibraryBrowser);
}

void DestroyUiGlobals() {
    SetBrowserOpener(nullptr);
}
