#pragma once
// Replacing a whole file so that a crash leaves either the old or the new contents: a uniquely
// named temporary file in the same folder, synced to disk, renamed over the target, and the
// folder synced so that the rename is on disk too. Every writer of user data goes through here.
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace win {

// Reads a whole file of at most maxBytes. False when it cannot be read or is larger
// (errno-style reason in *err when given: ENOENT for a missing file, EFBIG for a large one).
bool ReadWholeFile(const std::string& path, size_t maxBytes, std::string& contents,
                   int* err = nullptr);

// Writes a new version of one file. Open() makes the temporary file, Write() fills it, Commit()
// puts it in the target's place; anything else (a failure, or the writer going away first)
// removes the temporary file and leaves the target as it was. An existing file keeps its
// permissions; a new one gets 0666 less the process's umask. A read-only file (no write
// permission at all, or none for this process) is never replaced, not even by root: Open()
// fails with EACCES. From Open() to the end the writer holds an exclusive lock on the
// target's folder, which every writer and RemoveStaleTempFiles() take, so that two processes
// writing one file take turns and the last one wins whole; under it, Open() first removes
// what writers of the same file that were killed left behind.
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    bool Open(const std::string& path) { return Open(path, false); }
    // With bKeepSpare, the version a commit replaces stays beside the file as its spare
    // (".NAME.spare"), and the next version is written over that spare in place and swapped
    // with the file in one rename: no file is made or deleted (on many file systems the
    // dearest part of a small replacement). A spare that is not plainly this writer's own
    // (another owner, a second name, not a regular file), or that a reader of an older
    // version still holds (ReadWholeFile's shared lock), is left alone; a temporary file is used then, as without the flag.
    bool Open(const std::string& path, bool bKeepSpare);
    bool Write(const void* data, size_t size);
    bool Commit();
    // Removes the temporary file; the target stays as it was.
    void Discard();

    // The errno of the first failure (0 while there was none).
    int Error() const { return m_error; }
    bool IsOpen() const { return m_fd >= 0; }

private:
    bool Fail(int error);
    bool OpenSpare(const std::string& folder, dev_t dev, ino_t ino, unsigned mode);

    std::string m_target;
    std::string m_temp;
    int m_fd = -1;
    bool m_bSpare = false;  // m_temp is the spare, to be swapped with the target
    off_t m_spareSize = 0;  // what the spare held before it was written over
    size_t m_written = 0; // bytes written to the temporary file
    size_t m_started = 0; // of which the disk was asked to take so far
    int m_folderFd = -1; // holds the folder's lock
    int m_error = 0;
};

// Writes contents as the new file at path. False (path untouched, errno-style reason in *err
// when given) on any failure.
bool ReplaceFileAtomically(const std::string& path, std::string_view contents, int* err = nullptr,
                           bool bKeepSpare = false);

// Removes the temporary files that writers of path killed before they finished left in its
// folder (".NAME.XXXXXX"; never the spare); returns how many. Under the folder's lock, so that no temporary
// file of a writer still at work is taken.
int RemoveStaleTempFiles(const std::string& path);

// Text for a failure of the writer: "cannot write PATH: REASON".
std::string DescribeWriteError(const std::string& path, int error);

} // namespace win
