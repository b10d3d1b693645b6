/*
 * Wraps the Win32 registry calls in methods that answer with a bool and leave the error code in
 * m_lastError. The expected order is ConnectRoot, then OpenKey or CreateKey, then reads and writes
 * on the key held in m_hKey, and finally CloseKeys, which the destructor also runs. The typed
 * readers and writers check their arguments and pass the work to QueryValueRaw and SetValueRaw;
 * ReadNumbers makes its own call. Registry calls run inside Guard, and their results end in Fail
 * or Succeed, so m_lastError describes the latest operation.
 */
#include "src/settings/Registry.h"

#include <cstring>
#include <exception>

using namespace win;

IMPLEMENT_DYNAMIC(CRegistry, CObject)

namespace {

// Compares one by one because HKEY values are pointers and cannot be switch labels. Only the
// predefined handles match; a handle to an opened key gives "Unknown".
const char* RootName(HKEY hRoot) {
    if (hRoot == HKEY_LOCAL_MACHINE)
        return "HKEY_LOCAL_MACHINE";
    if (hRoot == HKEY_CLASSES_ROOT)
        return "HKEY_CLASSES_ROOT";
    if (hRoot == HKEY_USERS)
        return "HKEY_USERS";
    if (hRoot == HKEY_CURRENT_USER)
        return "HKEY_CURRENT_USER";
    if (hRoot == HKEY_PERFORMANCE_DATA)
        return "HKEY_PERFORMANCE_DATA";
    if (hRoot == HKEY_CURRENT_CONFIG)
        return "HKEY_CURRENT_CONFIG";
    if (hRoot == HKEY_DYN_DATA)
        return "HKEY_DYN_DATA";
    return "Unknown";
}

// Whatever a registry call throws is recorded, never passed on.
template <class Fn> LONG Guard(Fn&& fn) {
    // An exception becomes an ordinary error code, so callers need only the one test against
    // ERROR_SUCCESS.
    try {
        return fn();
    } catch (...) {
        return ERROR_EXCEPTION_IN_SERVICE;
    }
}

} // namespace

CRegistry::CRegistry() {
    Reset();
}

CRegistry::~CRegistry() {
    // A virtual call made from a destructor reaches this class's own CloseKeys, not an override in
    // a derived class.
    if (m_hRoot != nullptr)
        CloseKeys();
    Reset();
}

// Only forgets the handles and does not close them, so an open handle has to be closed before this
// runs.
void CRegistry::Reset() {
    m_hKey = nullptr;
    m_hRoot = nullptr;
    m_lastError = 0;
    m_className.clear();
    m_computerName.clear();
    m_keyName.clear();
    m_rootName.clear();
    m_subkeyCount = m_valueCount = 0;
    m_maxSubkeyNameLength = m_maxClassLength = 0;
    m_maxValueNameLength = m_maxValueDataLength = 0;
    m_securityDescriptorLength = 0;
    m_lastWriteTime = 0;
}

// Returns false so that a caller can record the code and leave in one statement.
bool CRegistry::Fail(int32_t nError) {
    m_lastError = nError;
    return false;
}

bool CRegistry::Succeed() {
    m_lastError = 0;
    return true;
}

bool CRegistry::ConnectRoot(HKEY hRoot, const char* pszMachine) {
    HKEY hConnected = nullptr;
    if (hRoot == HKEY_CLASSES_ROOT || hRoot == HKEY_CURRENT_USER) {
        // These belong to the user who runs us; there is nothing to connect to elsewhere.
        if (pszMachine != nullptr)
            return Fail(ERROR_INVALID_HANDLE);
        // The predefined handle is used directly, without a connect call.
        hConnected = hRoot;
    } else {
        LONG rc = Guard([&] { return RegConnectRegistryA(pszMachine, hRoot, &hConnected); });
        if (rc != ERROR_SUCCESS)
            return Fail(rc);
    }
    m_hRoot = hConnected;
    if (pszMachine != nullptr) {
        m_computerName = pszMachine;
    } else {
        char name[260] = {};
        DWORD size = sizeof name;
        // The computer name is only information: if the lookup fails, it stays empty and the
        // connection still succeeds.
        bool ok = false;
        try {
            ok = GetComputerNameA(name, &size);
        } catch (...) {
        }
        m_computerName = ok ? std::string(name) : std::string();
    }
    // Takes the caller's predefined handle, since the connected one may differ and would then
    // match no name.
    m_rootName = RootName(hRoot);
    return Succeed();
}

bool CRegistry::OpenKey(const char* pszPath, REGSAM samDesired) {
    // The old key is closed before the new one is tried, so after a failed open no key is open.
    if (m_hKey != nullptr) {
        Guard([&] { return RegCloseKey(m_hKey); });
        m_hKey = nullptr;
    }
    HKEY hKey = nullptr;
    LONG rc = Guard([&] { return RegOpenKeyExA(m_hRoot, pszPath, 0, samDesired, &hKey); });
    if (rc != ERROR_SUCCESS)
        return Fail(rc);
    m_hKey = hKey;
    // The result is ignored on purpose of the flow below: a key opened without query rights still
    // counts as open, and Succeed clears the error the query may have left.
    QueryKeyInfo();
    m_keyName = pszPath ? pszPath : "";
    return Succeed();
}

bool CRegistry::CreateKey(const char* pszPath, const char* pszClass, uint32_t dwOptions,
                          REGSAM samDesired, void* pSecurity, uint32_t* pdwDisposition) {
    // Checked before the old key is closed, so a call refused here leaves that key open.
    if (pszPath == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    if (m_hKey != nullptr) {
        Guard([&] { return RegCloseKey(m_hKey); });
        m_hKey = nullptr;
    }
    HKEY hKey = nullptr;
    DWORD disposition = 0;
    LONG rc = Guard([&] {
        return RegCreateKeyExA(m_hRoot, pszPath, 0, pszClass ? pszClass : "", dwOptions, samDesired,
                               pSecurity, &hKey, &disposition);
    });
    if (rc != ERROR_SUCCESS)
        return Fail(rc);
    m_hKey = hKey;
    // Written only on success; it tells whether the key was created or already existed.
    if (pdwDisposition != nullptr)
        *pdwDisposition = disposition;
    m_keyName = pszPath;
    return Succeed();
}

bool CRegistry::CloseKeys() {
    // The key goes before the root it was opened under. The result of this close is dropped; only
    // the root's close decides the answer.
    if (m_hKey != nullptr) {
        Guard([&] { return RegCloseKey(m_hKey); });
        m_hKey = nullptr;
    }
    if (m_hRoot == nullptr)
        return Succeed();
    LONG rc = Guard([&] { return RegCloseKey(m_hRoot); });
    // On failure m_hRoot is kept, so IsConnected stays true and the close can be tried again.
    if (rc != ERROR_SUCCESS)
        return Fail(rc);
    m_hRoot = nullptr;
    Reset();
    return true;
}

bool CRegistry::QueryKeyInfo() {
    char cls[2048] = {};
    // One less than the buffer, which keeps a byte for the terminating zero.
    DWORD clsLen = 2047;
    DWORD subkeys = 0, maxSubkey = 0, maxClass = 0, values = 0, maxValueName = 0, maxValueData = 0,
          security = 0;
    FILETIME written;
    LONG rc = Guard([&] {
        return RegQueryInfoKeyA(m_hKey, cls, &clsLen, nullptr, &subkeys, &maxSubkey, &maxClass,
                                &values, &maxValueName, &maxValueData, &security, &written);
    });
    if (rc != ERROR_SUCCESS)
        return Fail(rc);
    m_subkeyCount = subkeys;
    m_maxSubkeyNameLength = maxSubkey;
    m_maxClassLength = maxClass;
    m_valueCount = values;
    m_maxValueNameLength = maxValueName;
    m_maxValueDataLength = maxValueData;
    m_securityDescriptorLength = security;
    // The high half is widened to 64 bits before the shift, which would otherwise overflow its 32
    // bits. High 1 and low 5 give 4294967301.
    m_lastWriteTime = (uint64_t{written.dwHighDateTime} << 32) | written.dwLowDateTime;
    cls[sizeof cls - 1] = '\0';
    m_className = cls;
    return Succeed();
}

// On entry dwSize is the capacity of pData, on success the number of bytes read; a failure leaves
// it alone. A null name is let through and means the key's default value, while ReadNumber and
// ReadText refuse it.
bool CRegistry::QueryValueRaw(const char* pszName, uint32_t dwType, void* pData, uint32_t& dwSize) {
    DWORD type = dwType;
    DWORD size = dwSize;
    LONG rc = Guard([&] {
        return RegQueryValueExA(m_hKey, pszName, nullptr, &type, static_cast<BYTE*>(pData), &size);
    });
    if (rc != ERROR_SUCCESS)
        return Fail(rc);
    dwSize = size;
    return Succeed();
}

bool CRegistry::ReadNumber(const char* pszName, uint32_t& dwValue) {
    if (pszName == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    // Read into a copy, so that a failed read leaves the caller's value as it was.
    uint32_t value = dwValue;
    uint32_t size = sizeof value;
    if (!QueryValueRaw(pszName, REG_DWORD, &value, size))
        return false;
    dwValue = value;
    return true;
}

bool CRegistry::ReadText(const char* pszName, std::string& strValue) {
    if (pszName == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    // Zero-filled, so a shorter value stored without its terminating zero still ends correctly.
    char buf[2048] = {};
    uint32_t size = sizeof buf;
    if (!QueryValueRaw(pszName, REG_SZ, buf, size)) {
        strValue.clear();
        return false;
    }
    // A value that fills the whole buffer has no room for its end; it cannot be read.
    if (size >= sizeof buf && buf[sizeof buf - 1] != '\0') {
        strValue.clear();
        return Fail(ERROR_MORE_DATA);
    }
    buf[sizeof buf - 1] = '\0';
    strValue = buf;
    return true;
}

bool CRegistry::ReadNumbers(const std::vector<const char*>& names, std::vector<uint32_t>& values) {
    std::vector<VALENTA> list(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == nullptr)
            return Fail(ERROR_INVALID_PARAMETER);
        // The API takes non-const name pointers, hence the cast. It fills in the length and
        // position of each value.
        list[i] = VALENTA{const_cast<char*>(names[i]), 0, 0, 0};
    }
    // Room for exactly four bytes per name, so three names get 12 bytes.
    std::vector<char> buffer(sizeof(uint32_t) * names.size());
    DWORD size = static_cast<DWORD>(buffer.size());
    LONG rc = Guard([&] {
        return RegQueryMultipleValuesA(m_hKey, list.data(), static_cast<DWORD>(list.size()),
                                       buffer.data(), &size);
    });
    if (rc != ERROR_SUCCESS)
        return Fail(rc);
    std::vector<uint32_t> read(names.size());
    for (size_t i = 0; i < list.size(); ++i) {
        // The shared buffer limits only the total, so each length is checked separately.
        if (list[i].ve_valuelen != sizeof(uint32_t))
            return Fail(ERROR_INVALID_DATA);
        // Copied bytewise because ve_valueptr points into a char buffer and need not be aligned
        // for a uint32_t.
        std::memcpy(&read[i], reinterpret_cast<const void*>(list[i].ve_valueptr), sizeof(uint32_t));
    }
    // Replaced only after every value has passed, so a failure halfway leaves the caller's list
    // intact.
    values = std::move(read);
    return Succeed();
}

bool CRegistry::WriteNumber(const char* pszName, uint32_t dwValue) {
    if (pszName == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    return SetValueRaw(pszName, REG_DWORD, &dwValue, sizeof dwValue);
}

bool CRegistry::WriteText(const char* pszName, const char* pszValue) {
    if (pszName == nullptr || pszValue == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    // The stored size includes the terminating zero: "abc" is written as 4 bytes.
    return SetValueRaw(pszName, REG_SZ, pszValue, static_cast<uint32_t>(std::strlen(pszValue) + 1));
}

bool CRegistry::SetValueRaw(const char* pszName, uint32_t dwType, const void* pData,
                            uint32_t dwSize) {
    if (pszName == nullptr || pData == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    LONG rc = Guard([&] {
        return RegSetValueExA(m_hKey, pszName, 0, dwType, static_cast<const BYTE*>(pData), dwSize);
    });
    if (rc != ERROR_SUCCESS)
        return Fail(rc);
    return Succeed();
}
