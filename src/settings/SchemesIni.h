#pragma once
// The scheme table (src/schemes) in the initialisation file.

// Reads the scheme table from the initialisation file (g_settings->IniPath).
void ReadSchemes();
// Writes the scheme table into the initialisation file at pszIniPath (the settings save
// stages its changes in a copy); with bFinal each scheme is released once written.
void WriteSchemes(bool bFinal, const char* pszIniPath);
