#include "platform/win/AtomicFile.h"

#include "platform/win/FileStatus.h"
#include "platform/win/Path.h"

#include <dirent.h>
#include <sys/file.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace win {

namespace {
mode_t ProcessUmask() {
    // umask() cannot be read without being changed, which would race with other threads.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 022;
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}
} // namespace

bool ReadWholeFile(const std::string& path, size_t maxBytes, std::string& contents, int* err) {
    auto fail = [&](int e) {
        if (err)
            *err = e;
        return false;
    };
    int fd = -1;
    struct stat st;
    // Read under a shared lock, so that a writer never writes over the file meanwhile (a
    // file kept as a spare is written over in place). A file locked exclusively is a spare
    // being written that was the file when it was opened: the name is opened again. Never
    // waited for: should the lock stay taken, the file is read as it is.
    for (int attempt = 0;; ++attempt) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return fail(errno);
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return fail(EISDIR);
        }
        int locked;
        while ((locked = ::flock(fd, LOCK_SH | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (locked == 0 || errno != EWOULDBLOCK || attempt == 8)
            break;
        ::close(fd);
    }
    std::string data;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int e = errno;
            ::close(fd);
            return fail(e);
        }
        if (n == 0)
            break;
        if (data.size() + static_cast<size_t>(n) > maxBytes) {
            ::close(fd);
            return fail(EFBIG);
        }
        data.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    contents = std::move(data);
    return true;
}

namespace {
// An exclusive lock on the folder, for as long as the descriptor stays open; -1 when the
// folder cannot be opened (then nothing is written there either).
int LockFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    return fd;
}

std::string FolderOf(const std::string& path) {
    std::string folder = PathFolder(path);
    return folder.empty() ? "." : folder;
}

// ".NAME." and six of mkstemp's letters.
bool IsTempNameOf(const std::string& entry, const std::string& prefix) {
    if (entry.size() != prefix.size() + 6 || entry.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t i = prefix.size(); i < entry.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(entry[i])))
            return false;
    return true;
}
// Removes the temporary files of writers of path from the folder open (and locked) as folderFd.
int RemoveTempFilesIn(int folderFd, const std::string& path) {
    const std::string prefix = "." + PathFileName(path) + ".";
    int removed = 0;
    if (DIR* dir = ::fdopendir(::dup(folderFd))) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            struct stat st;
            if (IsTempNameOf(name, prefix) &&
                ::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(st.st_mode) && ::unlinkat(folderFd, name.c_str(), 0) == 0)
                ++removed;
        }
        ::closedir(dir);
    }
    return removed;
}
} // namespace

AtomicFileWriter::~AtomicFileWriter() {
    Discard();
}

bool AtomicFileWriter::Fail(int error) {
    if (m_error == 0)
        m_error = error ? error : EIO;
    Discard();
    return false;
}

namespace {
// The spare of path: a dot, its name and ".spare" (a dot among the last six characters: never
// one of the temporary files' names).
std::string SpareOf(const std::string& folder, const std::string& path) {
    return PathJoin(folder, "." + PathFileName(path) + ".spare");
}

// The spare was the file two saves ago: a reader that opened it then may still be reading
// it, and must not see it written under it. Readers hold a shared lock on the file while
// they read (ReadWholeFile); the writer takes the spare exclusively, without waiting, and
// holds it until it is closed, before the swap. A lease would tell of readers that take no
// lock too, but its break sends the holder SIGIO, which ends a process by default.
bool NobodyReads(int fd) {
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}
} // namespace

bool AtomicFileWriter::OpenSpare(const std::string& folder, dev_t dev, ino_t ino, unsigned mode) {
    const std::string spare = SpareOf(folder, m_target);
    bool bMade = false;
    // Never through a link, never blocking on something that is not a file.
    int fd = ::open(spare.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(spare.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        bMade = fd >= 0;
    }
    if (fd < 0)
        return false;
    // Written over only when nothing else can be: this writer's own file, of one name, on
    // the target's file system (which the swap needs).
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
        st.st_uid != ::geteuid() || st.st_dev != dev || st.st_ino == ino ||
        ((st.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0) || (!bMade && !NobodyReads(fd))) {
        ::close(fd);
        if (bMade)
            ::unlink(spare.c_str());
        return false;
    }
    m_fd = fd;
    m_temp = spare;
    m_bSpare = true;
    m_spareSize = st.st_size;
    return true;
}

bool AtomicFileWriter::Open(const std::string& path, bool bKeepSpare) {
    Discard();
    m_error = 0;
    m_written = m_started = 0;
    m_bSpare = false;
    m_spareSize = 0;
    m_target = path;
    if (path.empty())
        return Fail(ENOENT);
    const std::string folder = FolderOf(path);
    m_folderFd = LockFolder(folder);
    // A link is replaced by the file, as a rename does, and never swapped into the spare.
    struct stat st;
    bool exists = ::lstat(path.c_str(), &st) == 0;
    const bool bPlainFile = exists && S_ISREG(st.st_mode);
    if (exists && S_ISLNK(st.st_mode))
        exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return Fail(EISDIR);
    // The file's own protection holds for every writer, whatever the process may do.
    if (exists && IsReadOnlyMode(path.c_str(), st.st_mode))
        return Fail(EACCES);
    // What an earlier writer of this file left when it was killed goes now.
    if (m_folderFd >= 0)
        RemoveTempFilesIn(m_folderFd, path);
    // The spare is swapped with the file: only beside a file, and only under the folder's lock.
    if (bKeepSpare && bPlainFile && m_folderFd >= 0 &&
        OpenSpare(folder, st.st_dev, st.st_ino, st.st_mode & 07777))
        return true;
    // Unique per writer, so that two processes saving one file never share a temporary file.
    m_temp = PathJoin(folder, "." + PathFileName(path) + ".XXXXXX");
    m_fd = ::mkostemp(m_temp.data(), O_CLOEXEC);
    if (m_fd < 0) {
        m_temp.clear();
        return Fail(errno);
    }
    const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~ProcessUmask());
    if (::fchmod(m_fd, mode) != 0)
        return Fail(errno);
    return true;
}

bool AtomicFileWriter::Write(const void* data, size_t size) {
    if (m_fd < 0)
        return Fail(m_error ? m_error : EBADF);
    if (!WriteAll(m_fd, std::string_view(static_cast<const char*>(data), size)))
        return Fail(errno);
    m_written += size;
    // A large file goes to the disk while the rest is still being made, instead of all of it
    // in Commit's sync afterwards. Only a start: the sync still waits for every byte.
    constexpr size_t kWritebackStep = 8u << 20;
    if (m_written - m_started >= kWritebackStep) {
        ::sync_file_range(m_fd, off64_t(m_started), off64_t(m_written - m_started),
                          SYNC_FILE_RANGE_WRITE);
        m_started = m_written;
    }
    return true;
}

bool AtomicFileWriter::Commit() {
    if (m_fd < 0)
        return Fail(m_error ? m_error : EBADF);
    // What the spare held beyond the new version goes (written over in place, a longer
    // old version would leave its tail).
    if (m_bSpare && off_t(m_written) < m_spareSize && ::ftruncate(m_fd, off_t(m_written)) != 0)
        return Fail(errno);
    // The contents reach the disk before the name does: otherwise a crash could leave the
    // new name on an empty file.
    if (::fsync(m_fd) != 0)
        return Fail(errno);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return Fail(errno);
    // The spare and the file swap names in one step, so the old version becomes the spare;
    // where the file system cannot swap (or the file went meanwhile), a plain rename.
    bool bSwapped = false;
    if (m_bSpare) {
        bSwapped = ::renameat2(AT_FDCWD, m_temp.c_str(), AT_FDCWD, m_target.c_str(),
                               RENAME_EXCHANGE) == 0;
        if (!bSwapped && errno != EINVAL && errno != ENOSYS && errno != ENOENT)
            return Fail(errno);
    }
    if (!bSwapped && ::rename(m_temp.c_str(), m_target.c_str()) != 0)
        return Fail(errno);
    m_temp.clear();
    // The rename itself must reach the disk too.
    if (m_folderFd >= 0) {
        ::fsync(m_folderFd);
    } else {
        int dirFd = ::open(FolderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            ::fsync(dirFd);
            ::close(dirFd);
        }
    }
    Discard();
    return true;
}

void AtomicFileWriter::Discard() {
    // A spare written over in part holds nothing worth keeping: it goes like a temporary file.
    m_bSpare = false;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
    if (m_folderFd >= 0) {
        ::close(m_folderFd);
        m_folderFd = -1;
    }
}

int RemoveStaleTempFiles(const std::string& path) {
    const int lockFd = LockFolder(FolderOf(path));
    if (lockFd < 0)
        return 0;
    const int removed = RemoveTempFilesIn(lockFd, path);
    ::close(lockFd);
    return removed;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view contents, int* err,
                           bool bKeepSpare) {
    AtomicFileWriter writer;
    const bool ok = writer.Open(path, bKeepSpare) && writer.Write(contents.data(), contents.size()) &&
                    writer.Commit();
    if (!ok) {
        if (err)
            *err = writer.Error();
        errno = writer.Error();
    }
    return ok;
}

std::string DescribeWriteError(const std::string& path, int error) {
    return "cannot write " + path + ": " + std::strerror(error);
}

} // namespace win
