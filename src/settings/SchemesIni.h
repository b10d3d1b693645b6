#pragma once
// The scheme table (src/schemes) in the initialisation file.

// Reads the scheme table from the initialisation file (g_settings->IniPath).
void ReadSchemes();
class SettingsIniWriter;

// Writes the scheme table into the initialisation file at pszIniPath, or into the copy the
// settings save holds in memory; with bFinal each scheme is released once written.
void WriteSchemes(bool bFinal, const char* pszIniPath);
void WriteSchemes(bool bFinal, SettingsIniWriter& ini);
