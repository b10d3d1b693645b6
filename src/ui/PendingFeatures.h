#pragma once
// Browser features that come with their own work: preferences, help, the scheme editor,
// and the enlarged preview. Each says so to the user until it exists.
class CLibraryDlg;
class Block;

void ShowPreferences(CLibraryDlg& dlg);
void ShowHelp(CLibraryDlg& dlg);
void RunSchemeEditor(CLibraryDlg& dlg);
// The scheme editor sits above the browser (src/schemes/dialogs) and installs itself here.
extern void (*g_pfnRunSchemeEditor)(CLibraryDlg& dlg);
void ShowQuickPic(CLibraryDlg& dlg, Block& block);
