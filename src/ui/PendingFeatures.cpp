// Until these features are built, each says so in a message box owned by the browser.
#include "src/ui/PendingFeatures.h"

#include "src/ui/LibraryDlg.h"

void (*g_pfnRunSchemeEditor)(CLibraryDlg& dlg) = nullptr;

void RunSchemeEditor(CLibraryDlg& dlg) {
    if (g_pfnRunSchemeEditor)
        g_pfnRunSchemeEditor(dlg);
    else
        dlg.Message("The layer mapping scheme editor is not built yet.", win::MB_OK);
}

