#pragma once
// Finishing what the insert, external reference and catalog actions leave pending when the
// host reports that their command ended, was cancelled or failed (the editor reactor's
// notifications come here), and typing on the host's command line.
#include <string>

void OnCommandEnded(const char* cmdStr);
void OnCommandCancelled(const char* cmdStr);
void OnCommandFailed(const char* cmdStr);

// Sends text to the host main window as if typed at its command line; "\n" acts as Enter.
void TypeOnCommandLine(const std::string& text);
// CMDDIA and FILEDIA back to the values saved before the catalog command.
void RestoreDialogVariables();
