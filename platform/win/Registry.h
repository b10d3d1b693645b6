#pragma once
// The registry: roots, keys below them by backslash-separated paths, named values. Kept in one
// REGEDIT4 text file (the store) that every call reads afresh and every change rewrites whole
// through a temporary file and a rename, so that processes see each other's writes.
// A store that does not parse reads as empty and is never overwritten: changes fail with
// ERROR_REGISTRY_CORRUPT until it is repaired or removed.
#include "platform/win/Types.h"

#include <string>

namespace win {

struct RegKey;
using HKEY = RegKey*;

// The predefined roots are fixed handle values, never freed.
inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(uintptr_t{0x80000000});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t{0x80000001});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t{0x80000002});
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(uintptr_t{0x80000003});
inline HKEY const HKEY_PERFORMANCE_DATA = reinterpret_cast<HKEY>(uintptr_t{0x80000004});
inline HKEY const HKEY_CURRENT_CONFIG = reinterpret_cast<HKEY>(uintptr_t{0x80000005});
inline HKEY const HKEY_DYN_DATA = reinterpret_cast<HKEY>(uintptr_t{0x80000006});

using REGSAM = DWORD;
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// 100-ns intervals since 1601, as the platform counts key write times.
struct FILETIME {
    DWORD dwLowDateTime = 0;
    DWORD dwHighDateTime = 0;
};

// Where the store lives. Default: $CADHOST_PROFILE/registry.reg, else
// $XDG_CONFIG_HOME/cadhost/registry.reg, else ~/.config/cadhost/registry.reg.
// An empty path goes back to the default.
void SetRegistryStorePath(const std::string& path);
std::string GetRegistryStorePath();
// Empty when the store reads well (or does not exist yet), else why it does not.
std::string RegistryStoreProblem();

// Every call returns ERROR_SUCCESS or a system error code; none throws.
// Only the local machine can be connected (null, empty or this machine's name).
LONG RegConnectRegistryA(const char* lpMachineName, HKEY hKey, HKEY* phkResult);
LONG RegOpenKeyExA(HKEY hKey, const char* lpSubKey, DWORD ulOptions, REGSAM samDesired,
                   HKEY* phkResult);
// Opens the key, creating it and its missing parents as needed; *lpdwDisposition (when given)
// says which.
LONG RegCreateKeyExA(HKEY hKey, const char* lpSubKey, DWORD Reserved, const char* lpClass,
                     DWORD dwOptions, REGSAM samDesired, const void* lpSecurityAttributes,
                     HKEY* phkResult, DWORD* lpdwDisposition);
LONG RegCloseKey(HKEY hKey);
// lpValueName null or "" is the key's default value. With lpData null only the type and size
// are reported; a buffer smaller than the data gives ERROR_MORE_DATA and the needed size.
LONG RegQueryValueExA(HKEY hKey, const char* lpValueName, DWORD* lpReserved, DWORD* lpType,
                      BYTE* lpData, DWORD* lpcbData);
// One value of a RegQueryMultipleValuesA call: the name in, the rest out (ve_valueptr points
// into the caller's buffer).
struct VALENTA {
    char* ve_valuename;
    DWORD ve_valuelen;
    uintptr_t ve_valueptr;
    DWORD ve_type;
};
// Several values of one key from one look at the store. Every value must exist, else
// ERROR_FILE_NOT_FOUND and nothing is filled in; a buffer (null or) smaller than all their data
// gives ERROR_MORE_DATA and *ldwTotsize the size needed.
LONG RegQueryMultipleValuesA(HKEY hKey, VALENTA* val_list, DWORD num_vals, char* lpValueBuf,
                             DWORD* ldwTotsize);
LONG RegSetValueExA(HKEY hKey, const char* lpValueName, DWORD Reserved, DWORD dwType,
                    const BYTE* lpData, DWORD cbData);
LONG RegDeleteValueA(HKEY hKey, const char* lpValueName);
// Removes a key that has no subkeys.
LONG RegDeleteKeyA(HKEY hKey, const char* lpSubKey);
// Any output pointer may be null. The class text is copied into lpClass (*lpcClass bytes).
LONG RegQueryInfoKeyA(HKEY hKey, char* lpClass, DWORD* lpcClass, DWORD* lpReserved,
                      DWORD* lpcSubKeys, DWORD* lpcMaxSubKeyLen, DWORD* lpcMaxClassLen,
                      DWORD* lpcValues, DWORD* lpcMaxValueNameLen, DWORD* lpcMaxValueLen,
                      DWORD* lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime);

// This machine's name (the host name); false with ERROR_INSUFFICIENT_BUFFER when *nSize is too
// small, *nSize then being the size needed.
bool GetComputerNameA(char* lpBuffer, DWORD* nSize);

} // namespace win
