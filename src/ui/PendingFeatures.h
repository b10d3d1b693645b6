#pragma once
// Browser features that come with their own work: the scheme editor. It says so to the user
// until it exists.
class CLibraryDlg;
class Block;

void RunSchemeEditor(CLibraryDlg& dlg);
// The scheme editor sits above the browser (src/schemes/dialogs) and installs itself here.
extern void (*g_pfnRunSchemeEditor)(CLibraryDlg& dlg);
