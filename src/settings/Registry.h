#pragma once
// CRegistry: one connection to a registry root and at most one open key below it. Every
// operation answers true or false and keeps the system error code of the call; none throws
// and none shows a message.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/Object.h"
#include "platform/win/Registry.h"

class CRegistry : public CObject {
    DECLARE_DYNAMIC(CRegistry)
public:
    CRegistry();
    ~CRegistry() override;
    CRegistry(const CRegistry&) = delete;
    CRegistry& operator=(const CRegistry&) = delete;

    virtual bool CloseKeys();
    // pszMachine null for the local machine.
    virtual bool ConnectRoot(win::HKEY hRoot, const char* pszMachine);
    virtual bool CreateKey(const char* pszPath, const char* pszClass, uint32_t dwOptions,
                           win::REGSAM samDesired, void* pSecurity, uint32_t* pdwDisposition);
    virtual bool ReadNumber(const char* pszName, uint32_t& dwValue);
    virtual bool ReadText(const char* pszName, std::string& strValue);
    // Several numbers from one look at the store; false (values untouched) when one of them
    // is missing or not four bytes long.
    bool ReadNumbers(const std::vector<const char*>& names, std::vector<uint32_t>& values);
    virtual bool OpenKey(const char* pszPath, win::REGSAM samDesired);
    virtual bool QueryKeyInfo();
    virtual bool QueryValueRaw(const char* pszName, uint32_t dwType, void* pData, uint32_t& dwSize);
    virtual bool WriteNumber(const char* pszName, uint32_t dwValue);
    virtual bool WriteText(const char* pszName, const char* pszValue);
    virtual bool SetValueRaw(const char* pszName, uint32_t dwType, const void* pData,
                             uint32_t dwSize);

    int32_t GetLastError() const { return m_lastError; }
    const std::string& GetRootName() const { return m_rootName; }
    const std::string& GetKeyName() const { return m_keyName; }
    bool IsConnected() const { return m_hRoot != nullptr; }
    bool HasOpenKey() const { return m_hKey != nullptr; }

private:
    void Reset();
    bool Fail(int32_t nError);
    bool Succeed();

    win::HKEY m_hKey = nullptr;
    win::HKEY m_hRoot = nullptr;
    int32_t m_lastError = 0;
    std::string m_className;
    std::string m_computerName;
    std::string m_keyName;
    std::string m_rootName;
    uint32_t m_subkeyCount = 0;
    uint32_t m_valueCount = 0;
    uint32_t m_maxSubkeyNameLength = 0;
    uint32_t m_maxClassLength = 0;
    uint32_t m_maxValueNameLength = 0;
    uint32_t m_maxValueDataLength = 0;
    uint32_t m_securityDescriptorLength = 0;
    uint64_t m_lastWriteTime = 0;
};
