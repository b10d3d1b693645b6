#pragma once
// The initialisation-file functions with the original platform's rules: sections and keys
// without regard to case, values trimmed, the caller's buffer size truncating, defaults for
// whatever is missing; each write replaces the whole file atomically.
#include <memory>
#include <string>

#include "platform/win/Types.h"

namespace win {

// Copies the value of key in section into buffer (nSize bytes, always NUL-terminated when
// nSize > 0) and returns the number of characters copied, without the NUL. A value longer
// than nSize - 1 is cut to nSize - 1 characters and nSize - 1 is returned. A missing file,
// section or key gives lpDefault (null: ""), with its trailing blanks removed.
// Values enclosed in matching single or double quotes lose the quotes.
// A null key lists the section's keys, a null section the file's section names, each followed
// by a NUL and the list by a second NUL; a list that does not fit returns nSize - 2.
DWORD GetPrivateProfileString(const char* lpAppName, const char* lpKeyName, const char* lpDefault,
                              char* lpReturnedString, DWORD nSize, const char* lpFileName);

// The value read as an integer the way the platform reads it: optional sign, then leading
// digits (a "0x" prefix for hex), anything after them ignored; a value without digits is 0;
// a missing or empty value gives nDefault.
UINT GetPrivateProfileInt(const char* lpAppName, const char* lpKeyName, int nDefault,
                          const char* lpFileName);

// Sets key = value in section, creating the file and section as needed. A null value deletes
// the key, a null key deletes the whole section. The rest of the file is kept byte for byte.
// False (and the file untouched) when the file is read-only or cannot be written, when
// section or file name is null, and when a name or the value holds a line break or the key
// would read back as something else (empty, with "=", or starting with "[" or ";"): such a
// write would change other entries of the file.
bool WritePrivateProfileString(const char* lpAppName, const char* lpKeyName, const char* lpString,
                               const char* lpFileName);

// Holds the writes to one file in memory while it lives, so that saving many keys rewrites and
// syncs the file once instead of once per key. Reads of that file see the held writes. A write
// fails at once when the file is read-only or unreadable as the batch begins; otherwise the
// file is written by Commit or at the end of the batch, and Commit reports whether that
// worked. A batch for a file whose batch is open joins it (the outermost one writes); a batch
// for another file while one is open does nothing (its writes go straight to the file).
class CIniWriteBatch {
public:
    explicit CIniWriteBatch(const char* lpFileName);
    ~CIniWriteBatch();
    CIniWriteBatch(const CIniWriteBatch&) = delete;
    CIniWriteBatch& operator=(const CIniWriteBatch&) = delete;
    bool Commit();

private:
    bool m_bActive = false;
};

// One initialisation file's text held in memory: read once, changed by the rules of the calls
// above, and given back as the bytes to write. Nothing here touches the disk after Load, and
// nothing is shared with other files or threads.
class CIniDocument {
public:
    CIniDocument(); // empty
    ~CIniDocument();
    CIniDocument(const CIniDocument&) = delete;
    CIniDocument& operator=(const CIniDocument&) = delete;
    // Reads the file to be changed: a missing file reads as empty. False (the text as it was)
    // when the file is read-only, a folder, too large or cannot be read.
    bool Load(const std::string& path);
    // As GetPrivateProfileString on this text.
    DWORD GetString(const char* lpAppName, const char* lpKeyName, const char* lpDefault,
                    char* lpReturnedString, DWORD nSize) const;
    // As GetPrivateProfileInt on this text.
    UINT GetInt(const char* lpAppName, const char* lpKeyName, int nDefault) const;
    // As WritePrivateProfileString on this text (false for the writes it refuses).
    bool Write(const char* lpAppName, const char* lpKeyName, const char* lpString);
    // The file's new bytes: every line as it was read or written, with its line ending.
    std::string Serialize() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The same calls under their ANSI names.
inline DWORD GetPrivateProfileStringA(const char* a, const char* k, const char* d, char* r, DWORD n,
                                      const char* f) {
    return GetPrivateProfileString(a, k, d, r, n, f);
}
inline UINT GetPrivateProfileIntA(const char* a, const char* k, int d, const char* f) {
    return GetPrivateProfileInt(a, k, d, f);
}
inline bool WritePrivateProfileStringA(const char* a, const char* k, const char* s, const char* f) {
    return WritePrivateProfileString(a, k, s, f);
}

} // namespace win
