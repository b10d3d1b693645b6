#pragma once
// The class library's object archive: a buffered stream of little-endian numbers,
// length-prefixed single-byte strings, counts, and objects with class tags (the class name
// and schema at its first use, an index afterwards) and references by index.
//
// Everything read is checked: a count or length is compared with the bytes left before
// anything is allocated, and a bad tag, unknown class, wrong schema or premature end throws
// CArchiveException.
#include "platform/win/Object.h"
#include "platform/win/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

class CArchiveException : public CException {
public:
    enum {
        none,
        genericException,
        readOnly,
        endOfFile,
        writeOnly,
        badIndex,
        badClass,
        badSchema,
    };
    explicit CArchiveException(int cause = genericException) : m_cause(cause) {}
    std::string GetErrorMessage() const override;
    int m_cause;
};

// Where an archive's bytes come from or go to. Errors of the medium are the medium's own
// exceptions (a file's CFileException); a short read is not an error here.
class CArchiveStream {
public:
    virtual ~CArchiveStream() = default;
    // Reads up to n bytes; returns how many were read (0 at the end).
    virtual size_t Read(void* p, size_t n) = 0;
    virtual void Write(const void* p, size_t n) = 0;
    // Bytes that a reader can still get.
    virtual uint64_t BytesLeft() const = 0;
};

// A growable memory buffer to write to, or a copy of given bytes to read from.
class CMemArchiveStream : public CArchiveStream {
public:
    CMemArchiveStream() = default;
    CMemArchiveStream(const void* data, size_t size);
    size_t Read(void* p, size_t n) override;
    void Write(const void* p, size_t n) override;
    uint64_t BytesLeft() const override { return m_data.size() - m_pos; }
    const std::vector<BYTE>& Data() const { return m_data; }
    void Rewind() { m_pos = 0; }

private:
    std::vector<BYTE> m_data;
    size_t m_pos = 0;
};

// Any file class with the class library's shape: Read(void*, UINT) returning the count,
// Write(const void*, UINT), GetLength() and GetPosition(). The length and position are
// asked once; the file is not expected to change under a reading archive.
template <class File> class CFileArchiveStream : public CArchiveStream {
public:
    explicit CFileArchiveStream(File& file) : m_file(file) {}
    size_t Read(void* p, size_t n) override {
        size_t got = size_t(m_file.Read(p, UINT(n)));
        m_read += got;
        return got;
    }
    void Write(const void* p, size_t n) override { m_file.Write(p, UINT(n)); }
    uint64_t BytesLeft() const override {
        if (m_left < 0) {
            auto len = int64_t(m_file.GetLength()), pos = int64_t(m_file.GetPosition());
            m_left = pos < len ? len - pos : 0;
            m_read = 0;
        }
        return uint64_t(m_left) > m_read ? uint64_t(m_left) - m_read : 0;
    }

private:
    File& m_file;
    mutable int64_t m_left = -1;
    mutable uint64_t m_read = 0;
};

class CArchive {
public:
    enum Mode { store = 0, load = 1 };

    CArchive(CArchiveStream* pStream, UINT nMode, int nBufSize = 4096);
    // Over a file object of the class library's shape (see CFileArchiveStream).
    template <class File>
    requires(!std::is_base_of_v<CArchiveStream, File>)
        CArchive(File* pFile, UINT nMode, int nBufSize = 4096)
        : CArchive(new CFileArchiveStream<File>(*pFile), nMode, nBufSize, true) {}
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;
    // Flushes a storing archive that was neither closed nor aborted (errors are lost then:
    // call Close to see them).
    ~CArchive();

    bool IsStoring() const { return !m_bLoading; }

    // Writes what is buffered; the archive is unusable afterwards.
    void Close();
    // Drops what is buffered without writing it.
    void Abort();
    void Flush();

    // Raw bytes. Read returns fewer than asked only at the end of the data.
    UINT Read(void* p, UINT n);
    void Write(const void* p, UINT n);
    // Reads exactly n bytes or throws endOfFile.
    void ReadExact(void* p, size_t n);
    // Bytes a reader can still get (buffered and in the medium).
    uint64_t BytesLeft() const;
    // Throws endOfFile unless count items of at least itemSize bytes each can still be read.
    void CheckAvailable(uint64_t count, uint64_t itemSize) const;

    CArchive& operator<<(BYTE v) { return PutLE(v); }
    CArchive& operator<<(char v) { return PutLE(BYTE(v)); }
    CArchive& operator<<(WORD v) { return PutLE(v); }
    CArchive& operator<<(short v) { return PutLE(uint16_t(v)); }
    CArchive& operator<<(int v) { return PutLE(uint32_t(v)); } // also LONG
    CArchive& operator<<(DWORD v) { return PutLE(v); }         // also UINT
    CArchive& operator<<(int64_t v) = delete;                  // 32 bits: cast on purpose
    CArchive& operator<<(float v);
    CArchive& operator<<(double v);
    CArchive& operator<<(const std::string& s) {
        WriteString(s);
        return *this;
    }
    CArchive& operator<<(const char* s) = delete; // store a std::string

    CArchive& operator>>(BYTE& v) { return GetLE(v); }
    CArchive& operator>>(char& v) { return GetLE(reinterpret_cast<BYTE&>(v)); }
    CArchive& operator>>(WORD& v) { return GetLE(v); }
    CArchive& operator>>(short& v) { return GetLE(reinterpret_cast<uint16_t&>(v)); }
    CArchive& operator>>(int& v) { return GetLE(reinterpret_cast<uint32_t&>(v)); }
    CArchive& operator>>(DWORD& v) { return GetLE(v); }
    CArchive& operator>>(float& v);
    CArchive& operator>>(double& v);
    CArchive& operator>>(std::string& s) {
        s = ReadString();
        return *this;
    }

    // Strings: length in one byte below 255, else 0xFF and a WORD below 0xFFFE, else 0xFF,
    // 0xFFFF and a DWORD; then the bytes.
    void WriteString(const std::string& s);
    std::string ReadString();

    // Element counts: a WORD below 0xFFFF, else 0xFFFF and a DWORD.
    void WriteCount(DWORD n);
    DWORD ReadCount();

    // Objects: null, a reference to one stored before in this archive, or a class tag and
    // the object's own Serialize.
    void WriteObject(const CObject* pOb);
    // Reads an object (or a reference, or null); throws badClass when it is not of the
    // requested class (null: any). A new object that fails to read is deleted.
    CObject* ReadObject(const CRuntimeClass* pClassRefRequested);
    // As ReadObject, for an owner: a null or a reference to an object read before is refused
    // (badIndex), so that no object gets two owners.
    CObject* ReadOwnedObject(const CRuntimeClass* pClassRefRequested);

    void WriteClass(const CRuntimeClass* pClassRef);
    const CRuntimeClass* ReadClass(const CRuntimeClass* pClassRefRequested = nullptr,
                                   UINT* pSchema = nullptr, DWORD* pObTag = nullptr);
    // The schema read for the object being loaded (for versionable classes); -1 once taken.
    UINT GetObjectSchema();

private:
    CArchive(CArchiveStream* pStream, UINT nMode, int nBufSize, bool bOwnStream);
    template <class T> CArchive& PutLE(T v) {
        BYTE b[sizeof(T)];
        for (size_t i = 0; i < sizeof(T); ++i)
            b[i] = BYTE(uint64_t(v) >> (8 * i));
        Write(b, sizeof(T));
        return *this;
    }
    template <class T> CArchive& GetLE(T& v) {
        BYTE b[sizeof(T)];
        ReadExact(b, sizeof(T));
        uint64_t x = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            x |= uint64_t(b[i]) << (8 * i);
        v = T(x);
        return *this;
    }
    void CheckMode(bool wantLoading) const;
    void FillBuffer();
    void WriteTag(DWORD index, bool isClass);

    CArchiveStream* m_pStream;
    std::unique_ptr<CArchiveStream> m_ownedStream;
    bool m_bLoading;
    bool m_bClosed = false;
    std::vector<BYTE> m_buf;
    size_t m_bufPos = 0; // next byte to read / write
    size_t m_bufEnd = 0; // loading: end of valid bytes
    UINT m_nObjectSchema = UINT(-1);
    bool m_bLastWasNew = false; // the last ReadObject created its object

    // Storing: index of every class and object written (index 0 is null).
    std::unordered_map<const void*, DWORD> m_storeMap;
    // Loading: what each index stands for.
    struct LoadEntry {
        const CRuntimeClass* pClass;
        CObject* pObject;
    };
    std::vector<LoadEntry> m_loadArray;
};

// Object lists with the archive's count: the count, then each object.
template <class T, class Container> void WriteObjectList(CArchive& ar, const Container& list) {
    ar.WriteCount(DWORD(list.size()));
    for (const T* p : list)
        ar.WriteObject(p);
}

// Appends each object read to the list, which owns them (also when an exception leaves it
// partly read). Every object needs at least two bytes, so the count is checked first.
template <class T, class Container> void ReadObjectList(CArchive& ar, Container& list) {
    DWORD n = ar.ReadCount();
    ar.CheckAvailable(n, 2);
    for (DWORD i = 0; i < n; ++i)
        list.push_back(static_cast<T*>(ar.ReadOwnedObject(T::GetThisClass())));
}
