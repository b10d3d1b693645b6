/*
 * Wraps a POSIX file descriptor in a file class that reports failures as exceptions carrying a
 * portable cause, the errno and the file name. Opening finds the file, rejects kinds that cannot
 * serve as files, takes a lock, truncates if asked, and only then hands the descriptor to the
 * object. Reads and writes loop until the whole count is done, so callers see a short read only at
 * the end of the file. Most operations on a closed object throw invalidFile, while flushing,
 * closing and aborting do nothing. The descriptor also carries the lock, so closing it lets other
 * openers in.
 */
#include "platform/win/File.h"

#include "platform/win/Path.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace win {

namespace {
const char* CauseText(int cause) {
    switch (cause) {
    case CFileException::none:
        return "no error";
    case CFileException::fileNotFound:
        return "file not found";
    case CFileException::badPath:
        return "bad path";
    case CFileException::tooManyOpenFiles:
        return "too many open files";
    case CFileException::accessDenied:
        return "access denied";
    case CFileException::invalidFile:
        return "invalid file";
    case CFileException::removeCurrentDir:
        return "cannot remove the current folder";
    case CFileException::directoryFull:
        return "folder full";
    case CFileException::badSeek:
        return "bad seek";
    case CFileException::hardIO:
        return "hardware error";
    case CFileException::sharingViolation:
        return "sharing violation";
    case CFileException::lockViolation:
        return "lock violation";
    case CFileException::diskFull:
        return "disk full";
    case CFileException::endOfFile:
        return "end of file";
    default:
        return "file error";
    }
}
} // namespace

CFileException::CFileException(int cause, LONG lOsError, std::string_view fileName)
    : m_cause(cause), m_lOsError(lOsError), m_strFileName(fileName) {
    // The text is built here so that what(), which is noexcept, only hands out a pointer and
    // allocates nothing. A missing a.txt reads "file not found: a.txt".
    m_strWhat = std::string(CauseText(cause));
    if (!m_strFileName.empty())
        m_strWhat += ": " + m_strFileName;
}

const char* CFileException::what() const noexcept {
    return m_strWhat.c_str();
}

// Several errno values share one cause, and unlisted ones become generic, so callers store the
// errno in the exception beside the cause.
int CFileException::ErrnoToCause(int err) {
    switch (err) {
    case 0:
        return none;
    case ENOENT:
        return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return badPath;
    case EMFILE:
    case ENFILE:
        return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return accessDenied;
    case EBADF:
        return invalidFile;
    case EBUSY:
        return removeCurrentDir;
    case EINVAL:
    case ESPIPE:
    case EOVERFLOW:
        return badSeek;
    case EIO:
        return hardIO;
    case EWOULDBLOCK:
        return sharingViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return diskFull;
    default:
        return generic;
    }
}

// A failed Open() leaves m_fd at -1, so nothing is left to close when this throws, although the
// destructor does not run for an object whose constructor threw.
CFile::CFile(std::string_view fileName, UINT nOpenFlags) {
    CFileException error;
    if (!Open(fileName, nOpenFlags, &error))
        throw error;
}

// Abort() rather than Close(), because Close() can throw, and an exception leaving a destructor
// ends the program.
CFile::~CFile() {
    Abort();
}

bool CFile::Open(std::string_view fileName, UINT nOpenFlags, CFileException* pError) {
    // Whatever was open is closed first, so a failed Open() leaves the object closed and not on
    // its former file. *pError is written only on failure.
    Abort();
    auto fail = [&](int cause, int err) {
        if (pError)
            *pError = CFileException(cause, err, fileName);
        return false;
    };
    if (fileName.empty())
        return fail(CFileException::badPath, ENOENT);

    int flags = O_CLOEXEC;
    switch (nOpenFlags & 0x3) {
    case modeRead:
        flags |= O_RDONLY;
        break;
    case modeWrite:
        flags |= O_WRONLY;
        break;
    case modeReadWrite:
        flags |= O_RDWR;
        break;
    default:
        return fail(CFileException::generic, EINVAL);
    }
    const bool create = (nOpenFlags & modeCreate) != 0;
    if (create)
        flags |= O_CREAT;

    // Non-blocking only while opening: a named pipe where a file is expected must not hang.
    // A name that is there as spelled is opened at once; only a miss pays for finding it
    // without regard to case. A file to create is found first, so that an existing one
    // spelled otherwise is opened instead of a second one made beside it.
    std::string path;
    int fd = -1;
    if (create) {
        path = ResolvePath(fileName);
        fd = ::open(path.c_str(), flags | O_NONBLOCK, 0666);
    } else {
        path.assign(fileName);
        fd = ::open(path.c_str(), flags | O_NONBLOCK);
        if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
            // ResolvePath() may change errno, so the reason of the first attempt is kept and put
            // back when there is no other spelling to try.
            const int err = errno;
            std::string resolved = ResolvePath(fileName);
            if (resolved != path) {
                path = std::move(resolved);
                fd = ::open(path.c_str(), flags | O_NONBLOCK);
            } else {
                errno = err;
            }
        }
    }
    if (fd < 0) {
        // Saved at once, since later calls may overwrite errno; the failure paths below do the
        // same before close().
        int err = errno;
        return fail(CFileException::ErrnoToCause(err), err);
    }
    struct stat st;
    // The kind is checked on the open descriptor and not on the name, so the answer is about the
    // very file that was opened.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return fail(CFileException::accessDenied, EISDIR);
    }
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
        ::close(fd);
        return fail(CFileException::accessDenied, ENXIO);
    }
    // The flag means nothing to a regular file's reads and writes; only a device keeps it
    // off (two calls a file saved).
    if (!S_ISREG(st.st_mode))
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Lock before truncating, so that a file another opener holds exclusively stays whole.
    const int lockKind = (nOpenFlags & 0x70) == shareExclusive ? LOCK_EX : LOCK_SH;
    // LOCK_NB makes a conflict fail at once instead of waiting for the other holder. The lock
    // belongs to this opening of the file, so two CFile objects in one process can conflict as
    // well. Any share mode but shareExclusive takes the shared lock.
    while (::flock(fd, lockKind | LOCK_NB) != 0) {
        int err = errno;
        if (err == EINTR)
            continue;
        ::close(fd);
        return fail(err == EWOULDBLOCK ? CFileException::sharingViolation
                                       : CFileException::ErrnoToCause(err),
                    err);
    }
    if (create && !(nOpenFlags & modeNoTruncate) && ::ftruncate(fd, 0) != 0) {
        int err = errno;
        ::close(fd);
        return fail(CFileException::ErrnoToCause(err), err);
    }
    // The object takes ownership only here; each failure above closes fd itself, so m_fd never
    // holds a half-opened file.
    m_fd = fd;
    m_strFilePath = std::move(path);
    // Through a handle that cannot write, the length is the one found while opening.
    m_nOpenLength = (flags & O_ACCMODE) == O_RDONLY && S_ISREG(st.st_mode) ? st.st_size : -1;
    return true;
}

void CFile::ThrowErrno(int err) const {
    throw CFileException(CFileException::ErrnoToCause(err), err, m_strFilePath);
}

namespace {
// Up to n bytes through readSome(out, wanted, doneSoFar), which answers as read() does: short
// reads and interruptions go on, the end of the file stops; throwError never returns.
template <class ReadSome, class ThrowError>
UINT ReadUpTo(char* out, UINT nCount, ReadSome readSome, ThrowError throwError) {
    // An error after some bytes have arrived still throws, so the partial count is lost to the
    // caller. A request for 100 bytes answered with 60 and then 0 returns 60.
    UINT total = 0;
    while (total < nCount) {
        const ssize_t n = readSome(out + total, nCount - total, total);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwError(errno);
        }
        if (n == 0)
            break;
        total += static_cast<UINT>(n);
    }
    return total;
}
} // namespace

// Starts at the descriptor's current position and moves it on by the bytes read, unlike ReadAt().
UINT CFile::Read(void* lpBuf, UINT nCount) {
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, EBADF, m_strFilePath);
    return ReadUpTo(
        static_cast<char*>(lpBuf), nCount,
        [&](char* out, UINT wanted, UINT) { return ::read(m_fd, out, wanted); },
        [&](int err) { ThrowErrno(err); });
}

UINT CFile::ReadAt(int64_t offset, void* lpBuf, UINT nCount) {
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, EBADF, m_strFilePath);
    if (offset < 0)
        throw CFileException(CFileException::badSeek, EINVAL, m_strFilePath);
    return ReadUpTo(
        static_cast<char*>(lpBuf), nCount,
        [&](char* out, UINT wanted, UINT done) {
            // pread() leaves the current position alone, so it does not disturb Read(), Write() or
            // GetPosition(). The bytes already done are added because each retry must name its own
            // offset.
            return ::pread(m_fd, out, wanted, static_cast<off_t>(offset) + done);
        },
        [&](int err) { ThrowErrno(err); });
}

void CFile::Write(const void* lpBuf, UINT nCount) {
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, EBADF, m_strFilePath);
    const auto* in = static_cast<const char*>(lpBuf);
    UINT total = 0;
    // A short write goes on from where it stopped. When a later round fails, the bytes already
    // written stay in the file and the position has moved past them.
    while (total < nCount) {
        ssize_t n = ::write(m_fd, in + total, nCount - total);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowErrno(errno);
        }
        // Without this a write that takes nothing would repeat forever; it is reported as a full
        // disk.
        if (n == 0)
            ThrowErrno(ENOSPC);
        total += static_cast<UINT>(n);
    }
}

int64_t CFile::Seek(int64_t lOff, UINT nFrom) {
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, EBADF, m_strFilePath);
    int whence = nFrom == begin     ? SEEK_SET
                 : nFrom == current ? SEEK_CUR
                 : nFrom == end     ? SEEK_END
                                    : -1;
    if (whence < 0)
        throw CFileException(CFileException::badSeek, EINVAL, m_strFilePath);
    off_t pos = ::lseek(m_fd, static_cast<off_t>(lOff), whence);
    // Every failure here is a badSeek, whatever the errno; a target before the start of the file
    // is one such case.
    if (pos < 0)
        throw CFileException(CFileException::badSeek, errno, m_strFilePath);
    return pos;
}

int64_t CFile::GetPosition() const {
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, EBADF, m_strFilePath);
    // Moving by 0 from the current position changes nothing and returns where it is.
    off_t pos = ::lseek(m_fd, 0, SEEK_CUR);
    if (pos < 0)
        ThrowErrno(errno);
    return pos;
}

int64_t CFile::GetLength() const {
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, EBADF, m_strFilePath);
    // Set by Open() for regular files opened read-only, which saves a system call; -1 means the
    // length can change through this handle and must be asked for each time.
    if (m_nOpenLength >= 0)
        return m_nOpenLength;
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        ThrowErrno(errno);
    return st.st_size;
}

void CFile::Flush() {
    // fsync() gives EINVAL for descriptors that do not support syncing, such as some devices, and
    // that is no failure here.
    if (m_fd >= 0 && ::fsync(m_fd) != 0 && errno != EINVAL)
        ThrowErrno(errno);
}

void CFile::Close() {
    if (m_fd < 0)
        return;
    int fd = m_fd;
    // Cleared before close(), so that if this throws, the destructor does not close the same
    // number again, which by then may belong to another file.
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        ThrowErrno(errno);
}

// Ignores the result of close(), so it can run in the destructor and before a new Open(). Call
// Close() where a late write error matters.
void CFile::Abort() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool CFile::GetStatus(CFileStatus& status) const {
    // The status is looked up by path and not through the descriptor, so it describes what has
    // that name now.
    return m_fd >= 0 && win::GetStatus(m_strFilePath, status);
}

void CFile::Remove(std::string_view fileName) {
    // The name is matched without regard to case, as in Open(), but the exception carries it as
    // the caller spelled it.
    std::string path = ResolvePath(fileName);
    if (::unlink(path.c_str()) != 0) {
        int err = errno;
        throw CFileException(CFileException::ErrnoToCause(err), err, fileName);
    }
}

} // namespace win
