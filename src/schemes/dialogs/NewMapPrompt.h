#pragma once
// Installs the scheme dialogs where they are reached from below: the browser's Schemes
// button opens the editor, and the scheme lookup asks for the map of an unknown key in the
// New Map dialog.
void InstallSchemeDialogs();
