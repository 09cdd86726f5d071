#pragma once
// Whole-file reading and safe whole-file writing, with the system's
// error number kept so each front end can word the cause in its own language.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tracemark {

/// Causes of our own beside the system's error numbers (which are positive).
inline constexpr int kNotRegularFile = -1;  // a FIFO, a device, a socket
inline constexpr int kFileTooLarge = -2;    // larger than any good file of its kind
inline constexpr int kWriteProtected = -3;  // the operator took the write permission away

/// The outcome of a file operation: error 0 on success, else the errno value
/// or one of the causes above.
struct FileResult {
    int error = 0;
    /// A replaced file of another owner or group could not keep them (the
    /// system lets only its owner's group members keep the group, and only the
    /// superuser the owner): the new file belongs to the one who saved it.
    bool ownerNotKept = false;
    bool ok() const { return error == 0; }
};

/// Reads the whole file at path into content (replaced only on success).
/// Only a regular file of at most maxBytes is read: anything else is refused
/// before a byte is read, so a FIFO never blocks, a device is never read
/// without end and no size ends the run for want of memory.
FileResult readWholeFile(const std::string& path, std::string& content, std::size_t maxBytes);

/// Reads length bytes of the file at path from offset into content (replaced
/// only on success; fewer at the file's end). Only a regular file is read, as
/// readWholeFile does.
FileResult readFilePart(const std::string& path, uint64_t offset, std::size_t length, std::string& content);

/// A limit for readWholeFile where no size is too large by itself (a file
/// recorded for hours); a file that does not fit in memory still fails with ENOMEM.
inline constexpr std::size_t kAnyFileSize = static_cast<std::size_t>(-1);

/// A file read from its start in pieces, for a text too big to want all of it in memory at once.
class FileReader {
public:
    FileReader() = default;
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    /// Opens path for reading, as readWholeFile opens it: only a regular file of
    /// at most maxBytes, and no more than maxBytes are read from it.
    FileResult open(const std::string& path, std::size_t maxBytes);
    /// Reads the next at most room bytes to at; got is 0 at the end of the file.
    FileResult read(char* at, std::size_t room, std::size_t& got);

private:
    int fd_ = -1;
    std::size_t left_ = 0;  // bytes that may still be read
};

/// True when a and b name one file: the same device and inode when both are
/// there (symbolic links followed), else the same name in the same folder
/// (the folders compared the same way), so a file still to be written counts too.
bool namesSameFile(const std::string& a, const std::string& b);

/// What namesSameFile compares: equal for two paths exactly when they name one file.
std::string fileIdentity(const std::string& path);

/// What tells one state of the file at path (its links followed) from another: its device, inode,
/// size and time of the last change of its content, in nanoseconds; "" when there is no file.
/// Another program's save changes it (a new inode by a rename, or a new time and size in place).
std::string fileStamp(const std::string& path);

/// True when path, its links followed, names a folder.
bool isFolder(const std::string& path);

/// Replaces the file at path with content so that it is either the old file or
/// the complete new one: the content goes to a new file in the same folder,
/// which is flushed to the disk and closed, and only then renamed over path;
/// then the folder is flushed too, so the new name survives a power cut.
/// A symbolic link is followed: the file it points to is the one replaced,
/// with the temporary file beside it. An existing file keeps its permissions,
/// and its owner and group where the system permits (else ownerNotKept);
/// a write-protected one is not replaced (kWriteProtected). Temporary files
/// that a killed run left for the same file are removed first. On any failure
/// the temporary file is removed and path is left as it was.
FileResult replaceFileSafely(const std::string& path, std::string_view content);

/// Writes content to path as replaceFileSafely does, but only when no file
/// (nor link) is there yet: otherwise EEXIST and the old file stays byte for byte.
FileResult writeNewFileSafely(const std::string& path, std::string_view content);

/// replaceFileSafely (replace) or writeNewFileSafely, with beforeCommit called
/// once the new file is whole on the disk, just before it takes the final name:
/// a record of the save (an append to a log) made there is never behind the file.
FileResult writeFileSafelyThen(const std::string& path, std::string_view content, bool replace,
                               const std::function<void()>& beforeCommit);

/// The name of the temporary file for target (a bare file name) written by
/// process pid as its n-th: target, cut to leave room, then ".tmp-PID-N".
/// It never exceeds the file-name limit of 255 bytes.
std::string temporaryNameFor(std::string_view target, long pid, unsigned n);

/// Flushes the folder's entries (a rename, a new name) to the disk, as
/// replaceFileSafely and writeNewFileSafely do after their rename.
FileResult syncFolder(const std::string& folder);

/// Writes all of content to the open descriptor fd and flushes it to the disk.
FileResult writeAndSync(int fd, std::string_view content);

/// The cause of a file error for the operator, in Japanese.
std::string fileErrorReason(int error);

/// The cause of a file error in the system's own words.
std::string systemErrorText(int error);

}  // namespace tracemark
