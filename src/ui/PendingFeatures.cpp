// Until these features are built, each says so in a message box owned by the browser.
#include "src/ui/PendingFeatures.h"

#include "src/ui/LibraryDlg.h"

void ShowPreferences(CLibraryDlg& dlg) {
    dlg.Message("The preferences are not built yet.", win::MB_OK);
}

void ShowHelp(CLibraryDlg& dlg) {
    dlg.Message("The help file is not built yet.", win::MB_OK);
}

void (*g_pfnRunSchemeEditor)(CLibraryDlg& dlg) = nullptr;

void RunSchemeEditor(CLibraryDlg& dlg) {
    if (g_pfnRunSchemeEditor)
        g_pfnRunSchemeEditor(dlg);
    else
        dlg.Message("The layer mapping scheme editor is not built yet.", win::MB_OK);
}

void ShowQuickPic(CLibraryDlg& dlg, Block& /*block*/) {
    dlg.Message("The enlarged preview is not built yet.", win::MB_OK);
}
