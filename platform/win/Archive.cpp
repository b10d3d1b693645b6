/*
 * Moves numbers, strings and object graphs between memory and a CArchiveStream through one buffer,
 * whose direction is fixed at construction. The typed operators end in Write or ReadExact, where
 * the mode is checked before a byte moves. WriteObject and ReadObject recurse through each
 * object's Serialize, and both sides number classes and objects in one shared sequence: m_storeMap
 * leads from pointer to index, m_loadArray from index to pointer. A change to when an index is
 * assigned must therefore be made on both sides, or later references resolve to the wrong entry.
 */
#include "platform/win/Archive.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {
// In a word tag the top bit marks a class index; without it the rest is an object index. Word
// indices stop at 0x7FFE, so the largest class tag is 0xFFFE and cannot be taken for wNewClassTag.
constexpr WORD wNullTag = 0;
constexpr WORD wNewClassTag = 0xFFFF;
constexpr WORD wClassTag = 0x8000;
constexpr WORD wBigObjectTag = 0x7FFF;
constexpr DWORD dwBigClassTag = 0x80000000;
constexpr size_t kMaxClassName = 64;
} // namespace

std::string CArchiveException::GetErrorMessage() const {
    switch (m_cause) {
    case none:
        return "No error.";
    case readOnly:
        return "Tried to write to an archive opened for loading.";
    case endOfFile:
        return "Reached the end of the archive unexpectedly.";
    case writeOnly:
        return "Tried to read from an archive opened for storing.";
    case badIndex:
        return "Invalid archive format.";
    case badClass:
        return "Tried to read an object of an unexpected or unknown class.";
    case badSchema:
        return "Tried to read an object with a different version of the class.";
    default:
        return "An unknown archive error occurred.";
    }
}

CMemArchiveStream::CMemArchiveStream(const void* data, size_t size)
    : m_data(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size) {}

size_t CMemArchiveStream::Read(void* p, size_t n) {
    // m_pos never passes the size, so the subtraction cannot wrap. At the end n becomes 0 and the
    // copy is skipped, as an empty vector may have no data pointer.
    n = std::min(n, m_data.size() - m_pos);
    if (n)
        std::memcpy(p, m_data.data() + m_pos, n);
    m_pos += n;
    return n;
}

void CMemArchiveStream::Write(const void* p, size_t n) {
    const BYTE* b = static_cast<const BYTE*>(p);
    m_data.insert(m_data.end(), b, b + n);
}

CArchive::CArchive(CArchiveStream* pStream, UINT nMode, int nBufSize)
    : CArchive(pStream, nMode, nBufSize, false) {}

CArchive::CArchive(CArchiveStream* pStream, UINT nMode, int nBufSize, bool bOwnStream)
    : m_pStream(pStream), m_bLoading((nMode & load) != 0) {
    if (bOwnStream)
        m_ownedStream.reset(pStream);
    // The minimum also covers a zero or negative size, and keeps every number smaller than the
    // buffer, so PutLE's few bytes are gathered instead of going to the stream singly.
    m_buf.resize(size_t(std::max(nBufSize, 128)));
    m_loadArray.push_back({nullptr, nullptr}); // index 0 is null
}

// The body runs before m_ownedStream is destroyed, so an owned stream can still be flushed to. A
// stream supplied by the caller must outlive a storing archive that is not yet closed.
CArchive::~CArchive() {
    if (!m_bClosed && !m_bLoading) {
        try {
            Flush();
        } catch (...) {
            // A destructor cannot report it; Close does.
        }
    }
}

void CArchive::CheckMode(bool wantLoading) const {
    if (m_bClosed)
        throw CArchiveException(CArchiveException::genericException);
    if (wantLoading && !m_bLoading)
        throw CArchiveException(CArchiveException::writeOnly);
    if (!wantLoading && m_bLoading)
        throw CArchiveException(CArchiveException::readOnly);
}

void CArchive::Close() {
    if (m_bClosed)
        return;
    // Must come before m_bClosed is set, since Flush does nothing on a closed archive.
    if (!m_bLoading)
        Flush();
    m_bClosed = true;
}

void CArchive::Abort() {
    m_bClosed = true;
    m_bufPos = m_bufEnd = 0;
}

void CArchive::Flush() {
    if (m_bLoading || m_bClosed || m_bufPos == 0)
        return;
    // The buffer counts as empty before the write, so if the stream throws, neither a later Flush
    // nor the destructor sends the same bytes again.
    size_t n = std::exchange(m_bufPos, 0);
    m_pStream->Write(m_buf.data(), n);
}

void CArchive::FillBuffer() {
    m_bufPos = 0;
    m_bufEnd = m_pStream->Read(m_buf.data(), m_buf.size());
}

UINT CArchive::Read(void* p, UINT n) {
    CheckMode(true);
    BYTE* out = static_cast<BYTE*>(p);
    size_t done = 0;
    while (done < n) {
        if (m_bufPos == m_bufEnd) {
            // With the buffer drained, a large remainder goes straight to the caller's memory.
            // With a 4096-byte buffer holding 100 bytes, a request for 5000 copies the 100, then
            // reads 4900 directly.
            if (n - done >= m_buf.size()) {
                size_t got = m_pStream->Read(out + done, n - done);
                done += got;
                if (!got)
                    break;
                continue;
            }
            FillBuffer();
            if (m_bufEnd == 0)
                break;
        }
        size_t k = std::min(size_t(n) - done, m_bufEnd - m_bufPos);
        std::memcpy(out + done, m_buf.data() + m_bufPos, k);
        m_bufPos += k;
        done += k;
    }
    return UINT(done);
}

void CArchive::ReadExact(void* p, size_t n) {
    BYTE* out = static_cast<BYTE*>(p);
    while (n) {
        // Read counts in UINT, so larger sizes are split into pieces of at most 1 GiB.
        UINT chunk = UINT(std::min<size_t>(n, 1u << 30));
        UINT got = Read(out, chunk);
        if (got < chunk)
            throw CArchiveException(CArchiveException::endOfFile);
        out += got;
        n -= got;
    }
}

void CArchive::Write(const void* p, UINT n) {
    CheckMode(false);
    const BYTE* in = static_cast<const BYTE*>(p);
    if (n >= m_buf.size()) {
        // Earlier small writes are still buffered and must reach the stream before this block, or
        // the bytes would change order.
        Flush();
        m_pStream->Write(in, n);
        return;
    }
    if (m_bufPos + n > m_buf.size())
        Flush();
    std::memcpy(m_buf.data() + m_bufPos, in, n);
    m_bufPos += n;
}

uint64_t CArchive::BytesLeft() const {
    if (!m_bLoading || m_bClosed)
        return 0;
    return (m_bufEnd - m_bufPos) + m_pStream->BytesLeft();
}

void CArchive::CheckAvailable(uint64_t count, uint64_t itemSize) const {
    // Dividing avoids the overflow that count * itemSize could have. With 7 bytes left and items
    // of 2, three fit and a count of 4 throws.
    if (itemSize && count > BytesLeft() / itemSize)
        throw CArchiveException(CArchiveException::endOfFile);
}

CArchive& CArchive::operator<<(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return PutLE(bits);
}

CArchive& CArchive::operator<<(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return PutLE(bits);
}

CArchive& CArchive::operator>>(float& v) {
    uint32_t bits;
    GetLE(bits);
    std::memcpy(&v, &bits, 4);
    return *this;
}

CArchive& CArchive::operator>>(double& v) {
    uint64_t bits;
    GetLE(bits);
    std::memcpy(&v, &bits, 8);
    return *this;
}

void CArchive::WriteString(const std::string& s) {
    if (s.size() > 0xFFFFFFFFu)
        throw CArchiveException(CArchiveException::genericException);
    size_t n = s.size();
    // A length of 254 takes one byte; 300 is stored as FF 2C 01; 65534 already needs the DWORD
    // form.
    if (n < 255) {
        PutLE(BYTE(n));
    } else if (n < 0xFFFE) {
        PutLE(BYTE(0xFF));
        PutLE(WORD(n));
    } else {
        // 0xFFFE after the marker byte stands for wide text elsewhere, so never use it.
        PutLE(BYTE(0xFF));
        PutLE(WORD(0xFFFF));
        PutLE(DWORD(n));
    }
    if (n)
        Write(s.data(), UINT(n));
}

std::string CArchive::ReadString() {
    BYTE b;
    GetLE(b);
    DWORD n = b;
    if (b == 0xFF) {
        WORD w;
        GetLE(w);
        n = w;
        if (w == 0xFFFF)
            GetLE(n);
    }
    // A corrupt length could claim up to 4 GiB, so it is refused before the string is allocated.
    CheckAvailable(n, 1);
    std::string s(n, '\0');
    ReadExact(s.data(), n);
    return s;
}

void CArchive::WriteCount(DWORD n) {
    if (n < 0xFFFF) {
        PutLE(WORD(n));
    } else {
        PutLE(WORD(0xFFFF));
        PutLE(n);
    }
}

// The count is returned unchecked; callers pass it to CheckAvailable before relying on it, as
// ReadObjectList does.
DWORD CArchive::ReadCount() {
    WORD w;
    GetLE(w);
    if (w != 0xFFFF)
        return w;
    DWORD n;
    GetLE(n);
    return n;
}

void CArchive::WriteTag(DWORD index, bool isClass) {
    if (index < wBigObjectTag) {
        PutLE(WORD(isClass ? (wClassTag | index) : index));
    } else {
        PutLE(wBigObjectTag);
        PutLE(DWORD(isClass ? (dwBigClassTag | index) : index));
    }
}

void CArchive::WriteClass(const CRuntimeClass* pClassRef) {
    CheckMode(false);
    if (!pClassRef || pClassRef->m_wSchema == 0xFFFF)
        throw CArchiveException(CArchiveException::badClass);
    auto it = m_storeMap.find(pClassRef);
    if (it != m_storeMap.end()) {
        WriteTag(it->second, true);
        return;
    }
    size_t len = std::strlen(pClassRef->m_lpszClassName);
    if (len >= kMaxClassName)
        throw CArchiveException(CArchiveException::badClass);
    PutLE(wNewClassTag);
    // Only the low 16 bits are stored, and ReadClass masks the class's own schema the same way to
    // compare.
    PutLE(WORD(pClassRef->m_wSchema));
    PutLE(WORD(len));
    Write(pClassRef->m_lpszClassName, UINT(len));
    // The map starts empty and index 0 means null, so the first class gets 1 and its first object
    // 2. A second object of that class is written as tag 0x8001 and gets 3.
    DWORD index = DWORD(m_storeMap.size() + 1);
    m_storeMap.emplace(pClassRef, index);
}

void CArchive::WriteObject(const CObject* pOb) {
    CheckMode(false);
    if (!pOb) {
        PutLE(wNullTag);
        return;
    }
    // Identity is the address, so a stored object must stay alive while the archive is in use;
    // another one reusing its address would be written as a reference to it.
    auto it = m_storeMap.find(pOb);
    if (it != m_storeMap.end()) {
        WriteTag(it->second, false);
        return;
    }
    WriteClass(pOb->GetRuntimeClass());
    DWORD index = DWORD(m_storeMap.size() + 1);
    // Registered before Serialize, so that a cycle back to this object becomes a reference instead
    // of endless recursion.
    m_storeMap.emplace(pOb, index);
    const_cast<CObject*>(pOb)->Serialize(*this);
}

const CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* pClassRefRequested, UINT* pSchema,
                                         DWORD* pObTag) {
    CheckMode(true);
    WORD wTag;
    GetLE(wTag);
    DWORD obTag;
    if (wTag == wBigObjectTag)
        GetLE(obTag);
    else
        obTag = (DWORD(wTag & wClassTag) << 16) | (wTag & ~wClassTag);
    if (pObTag)
        *pObTag = obTag;

    const CRuntimeClass* pClass = nullptr;
    UINT nSchema = 0;
    if (wTag == wNewClassTag) {
        WORD schema, len;
        GetLE(schema);
        GetLE(len);
        // The upper limit leaves room in name for the terminator.
        if (len == 0 || len >= kMaxClassName)
            throw CArchiveException(CArchiveException::badClass);
        char name[kMaxClassName];
        ReadExact(name, len);
        name[len] = '\0';
        pClass = CRuntimeClass::FromName(name);
        // A class that the lookup by name does not find is still accepted when it is the very one
        // requested.
        if (!pClass && pClassRefRequested &&
            std::strcmp(pClassRefRequested->m_lpszClassName, name) == 0)
            pClass = pClassRefRequested;
        if (!pClass || pClass->m_wSchema == 0xFFFF)
            throw CArchiveException(CArchiveException::badClass);
        bool versionable = (pClass->m_wSchema & VERSIONABLE_SCHEMA) != 0;
        if (!versionable && schema != (pClass->m_wSchema & 0xFFFF))
            throw CArchiveException(CArchiveException::badSchema);
        nSchema = schema;
        m_loadArray.push_back({pClass, nullptr});
    } else if (!(obTag & dwBigClassTag)) {
        return nullptr; // an object reference (or null)
    } else {
        DWORD index = obTag & ~dwBigClassTag;
        // An entry made for an object has no pClass, so a class tag pointing at one is refused
        // too.
        if (index == 0 || index >= m_loadArray.size() || !m_loadArray[index].pClass)
            throw CArchiveException(CArchiveException::badIndex);
        pClass = m_loadArray[index].pClass;
        nSchema = pClass->m_wSchema & 0xFFFF;
    }
    if (pClassRefRequested && !pClass->IsDerivedFrom(pClassRefRequested))
        throw CArchiveException(CArchiveException::badClass);
    if (pSchema)
        *pSchema = nSchema;
    return pClass;
}

// Serialize should take this before reading nested objects, because each new one overwrites it.
UINT CArchive::GetObjectSchema() {
    return std::exchange(m_nObjectSchema, UINT(-1));
}

CObject* CArchive::ReadObject(const CRuntimeClass* pClassRefRequested) {
    UINT nSchema = 0;
    DWORD obTag = 0;
    const CRuntimeClass* pClass = ReadClass(pClassRefRequested, &nSchema, &obTag);
    if (!pClass) {
        if (obTag >= m_loadArray.size())
            throw CArchiveException(CArchiveException::badIndex);
        m_bLastWasNew = false;
        if (obTag == 0)
            return nullptr;
        CObject* pOb = m_loadArray[obTag].pObject;
        if (!pOb)
            throw CArchiveException(CArchiveException::badIndex);
        // ReadClass returns before its own class check for references, so it is made here.
        if (pClassRefRequested && !pOb->IsKindOf(pClassRefRequested))
            throw CArchiveException(CArchiveException::badClass);
        m_bLastWasNew = false;
        return pOb;
    }
    CObject* pOb = pClass->CreateObject();
    if (!pOb)
        throw CArchiveException(CArchiveException::badClass);
    size_t index = m_loadArray.size();
    // Takes its index before Serialize, matching WriteObject, so nested objects get later indices
    // and can refer back to this one.
    m_loadArray.push_back({nullptr, pOb});
    m_nObjectSchema = nSchema;
    try {
        pOb->Serialize(*this);
    } catch (...) {
        // The entry stays, keeping later indices in place, but no longer points at the deleted
        // object.
        m_loadArray[index].pObject = nullptr;
        delete pOb;
        throw;
    }
    // Set only after Serialize, whose nested ReadObject calls change the flag.
    m_bLastWasNew = true;
    return pOb;
}

CObject* CArchive::ReadOwnedObject(const CRuntimeClass* pClassRefRequested) {
    CObject* pOb = ReadObject(pClassRefRequested);
    if (!m_bLastWasNew)
        throw CArchiveException(CArchiveException::badIndex);
    return pOb;
}
