#pragma once
// The program's help: an HTML help book beside the module file, opened on its contents page.
#include <string>

class CLibraryDlg;

// The book's name. The help viewer reads books packed as ".htb" (a zip of HTML pages with
// their contents and index); the base name is the program's own.
inline constexpr const char* kHelpFileName = "partorium.htb";

// The folder of the file that holds this code (the module), a separator and the book's name;
// the name alone when the module's path is unknown.
std::string HelpFilePath();

// The Help button and F1: the book on its contents page, modal over the browser. A book that
// is missing or damaged is said in one message.
void ShowHelp(CLibraryDlg& dlg);
