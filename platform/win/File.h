#pragma once
// Binary files as the class library had them: open modes and sharing, errors as exceptions
// that the readers catch next to the file operation.
#include "platform/win/FileStatus.h"
#include "platform/win/Types.h"

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace win {

class CFileException : public std::exception {
public:
    enum Cause {
        none = 0,
        generic = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };

    CFileException(int cause = none, LONG lOsError = -1, std::string_view fileName = {});
    const char* what() const noexcept override;

    // The cause for an errno value of a failed call.
    static int ErrnoToCause(int err);

    int m_cause;
    LONG m_lOsError; // errno of the failed call, -1 when there was none
    std::string m_strFileName;

private:
    std::string m_strWhat;
};

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    CFile() = default;
    // Opens or throws CFileException.
    CFile(std::string_view fileName, UINT nOpenFlags);
    ~CFile(); // closes without throwing
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // The name is resolved without regard to case. shareExclusive holds a whole-file lock
    // while open that excludes every other opener (of this or another process); the other
    // sharing modes hold a shared lock, so they exclude only an exclusive opener.
    // Returns false and fills *pError (when given) on failure.
    bool Open(std::string_view fileName, UINT nOpenFlags, CFileException* pError = nullptr);

    // Reads up to nCount bytes; fewer (or 0) at the end of the file.
    UINT Read(void* lpBuf, UINT nCount);
    // Reads up to nCount bytes at an absolute offset, leaving the position where it was;
    // fewer (or 0) at the end of the file.
    UINT ReadAt(int64_t offset, void* lpBuf, UINT nCount);
    // Writes all bytes or throws (diskFull, accessDenied, ...).
    void Write(const void* lpBuf, UINT nCount);
    // New position; a position before the start throws badSeek.
    int64_t Seek(int64_t lOff, UINT nFrom);
    int64_t GetPosition() const;
    // For a file opened for reading only, the length it had when it was opened (another
    // program that writes it meanwhile does not move it); otherwise the length now.
    int64_t GetLength() const;
    void Flush();
    // Closes and throws when the close reports an error.
    void Close();
    // Closes ignoring errors.
    void Abort();

    bool IsOpen() const { return m_fd >= 0; }
    const std::string& GetFilePath() const { return m_strFilePath; }
    bool GetStatus(CFileStatus& status) const;
    static bool GetStatus(std::string_view fileName, CFileStatus& status) {
        return win::GetStatus(fileName, status);
    }
    // Removes a file; throws CFileException on failure.
    static void Remove(std::string_view fileName);

private:
    [[noreturn]] void ThrowErrno(int err) const;
    int m_fd = -1;
    int64_t m_nOpenLength = -1; // the length when opened, for a read-only handle
    std::string m_strFilePath;
};

} // namespace win
