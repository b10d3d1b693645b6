/*
 * Implements run-time class records that are linked in two independent ways: base pointers answer
 * derivation questions, and next pointers form the list of registered classes that lookup by name
 * searches. The list is threaded through the records themselves, so registering allocates nothing,
 * but a record must outlive its registration. One mutex guards the list; base chains are constant
 * and need no lock.
 */
#include "platform/win/Object.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {
std::mutex g_classLock;
const CRuntimeClass* g_pFirstClass = nullptr;
} // namespace

constinit const CRuntimeClass CObject::classCObject = {
    "CObject", int(sizeof(CObject)), 0xFFFF, nullptr, nullptr, nullptr};

CObject* CRuntimeClass::CreateObject() const {
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
    // The walk starts at this class, so a class counts as derived from itself. Records are
    // compared by address, not by name.
    for (const CRuntimeClass* p = this; p; p = p->m_pBaseClass)
        if (p == pBaseClass)
            return true;
    return false;
}

const CRuntimeClass* CRuntimeClass::FromName(const char* lpszClassName) {
    if (!lpszClassName)
        return nullptr;
    std::lock_guard lock(g_classLock);
    // New classes go to the front, so of two records with the same name the one registered last is
    // found.
    for (const CRuntimeClass* p = g_pFirstClass; p; p = p->m_pNextClass)
        if (std::strcmp(p->m_lpszClassName, lpszClassName) == 0)
            return p;
    return nullptr;
}

void AfxRegisterClass(const CRuntimeClass* pClass) {
    if (!pClass)
        return;
    std::lock_guard lock(g_classLock);
    // Linking a record twice would corrupt the list: if it were already the head, its next pointer
    // would point to itself and searches would never end.
    for (const CRuntimeClass* p = g_pFirstClass; p; p = p->m_pNextClass)
        if (p == pClass)
            return;
    pClass->m_pNextClass = g_pFirstClass;
    g_pFirstClass = pClass;
}

void AfxUnregisterClass(const CRuntimeClass* pClass) {
    std::lock_guard lock(g_classLock);
    // pp points at the link leading to the record, so the head and later entries are unlinked the
    // same way. A class that is not registered changes nothing.
    for (const CRuntimeClass** pp = &g_pFirstClass; *pp; pp = &(*pp)->m_pNextClass)
        if (*pp == pClass) {
            *pp = pClass->m_pNextClass;
            pClass->m_pNextClass = nullptr;
            return;
        }
}

const CRuntimeClass* CObject::GetRuntimeClass() const {
    return &classCObject;
}
void CObject::Serialize(CArchive&) {}
void CObject::AssertValid() const {}

void CObject::Dump(std::string& out) const {
    out += "a ";
    out += GetRuntimeClass()->m_lpszClassName;
    out += " at ";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", static_cast<const void*>(this));
    out += buf;
    out += '\n';
}

bool CObject::IsKindOf(const CRuntimeClass* pClass) const {
    return GetRuntimeClass()->IsDerivedFrom(pClass);
}

bool CObject::IsSerializable() const {
    return GetRuntimeClass()->m_wSchema != 0xFFFF;
}

const char* CException::what() const noexcept {
    // The text is built on first use and kept in the object, so the returned pointer outlives this
    // call. Building it may throw, which a noexcept function must not let out.
    if (m_strWhat.empty()) {
        try {
            m_strWhat = GetErrorMessage();
        } catch (...) {
            return "exception";
        }
    }
    return m_strWhat.c_str();
}
