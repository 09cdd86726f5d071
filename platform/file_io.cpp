#include "platform/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <new>
#include <system_error>

#include "platform/utf8.h"

namespace tracemark {

namespace {

/// Closes a descriptor once; the close result of a written file matters, so
/// callers that wrote call release() and close it themselves.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

FileResult lastError() { return {errno}; }

constexpr std::size_t kNameLimit = 255;  // bytes of one file name on the file systems in use
constexpr std::string_view kTemporaryMark = ".tmp-";
// ".tmp-", a process id and a counter of at most 10 digits each, and a dash.
constexpr std::size_t kTemporarySuffixRoom = kTemporaryMark.size() + 10 + 1 + 10;
constexpr int kMaxLinks = 40;  // as the system itself follows at most 40 links

/// A path with a byte 0 inside names a different file than it says.
bool holdsNul(const std::string& path) { return path.find('\0') != std::string::npos; }

std::string folderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// The file a path finally names once its symbolic links are followed; a
/// link to a file not yet there names that file.
FileResult followLinks(const std::string& path, std::string& target) {
    target = path;
    for (int hops = 0; hops < kMaxLinks; ++hops) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0) return errno == ENOENT ? FileResult{} : lastError();
        if (!S_ISLNK(info.st_mode)) return {};
        char buffer[4096];
        ssize_t n = ::readlink(target.c_str(), buffer, sizeof buffer);
        if (n < 0) return lastError();
        if (static_cast<std::size_t>(n) == sizeof buffer) return {ENAMETOOLONG};
        std::string link(buffer, static_cast<std::size_t>(n));
        target = link.starts_with('/') ? link : folderOf(target) + "/" + link;
    }
    return {ELOOP};
}

/// The part of the temporary names of one target that does not change: the
/// target's name, cut at a character boundary to leave room for the suffix.
std::string temporaryPrefixFor(std::string_view target) {
    std::size_t keep = std::min(target.size(), kNameLimit - kTemporarySuffixRoom);
    while (keep > 0 && keep < target.size() && isUtf8Continuation(static_cast<unsigned char>(target[keep])))
        --keep;
    return std::string(target.substr(0, keep)) + std::string(kTemporaryMark);
}

/// Reads "PID-N" in full; false for anything else.
bool parseTemporarySuffix(std::string_view rest, long& pid) {
    std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 >= rest.size()) return false;
    auto digitsOnly = [](std::string_view text) {
        return text.find_first_not_of("0123456789") == std::string_view::npos && text.size() <= 10;
    };
    if (!digitsOnly(rest.substr(0, dash)) || !digitsOnly(rest.substr(dash + 1))) return false;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + dash, pid);
    return ec == std::errc() && end == rest.data() + dash && pid > 0;
}

/// Removes the temporary files of target that processes no longer running
/// left behind (a killed run). Those of a running process are its own business.
void removeStaleTemporaries(const std::string& folder, const std::string& targetName) {
    const std::string prefix = temporaryPrefixFor(targetName);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (!name.starts_with(prefix)) continue;
        long pid = 0;
        if (!parseTemporarySuffix(name.substr(prefix.size()), pid) || pid == ::getpid()) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

/// Creates a file beside target that no one else uses, for the new content.
/// The name is unique per process and call, so parallel saves never meet.
int createTemporaryBeside(const std::string& target, std::string& temporaryPath) {
    static std::atomic<unsigned> counter{0};
    const std::string folder = folderOf(target);
    const std::string name = nameOf(target);
    for (;;) {
        temporaryPath = folder + "/" + temporaryNameFor(name, static_cast<long>(::getpid()), counter++);
        int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
}

/// Refuses to replace a file the operator protected, or one that is no file.
FileResult checkReplaceable(const std::string& target, bool& exists, struct stat& info) {
    exists = ::stat(target.c_str(), &info) == 0;
    if (!exists) return errno == ENOENT ? FileResult{} : lastError();
    if (S_ISDIR(info.st_mode)) return {EISDIR};
    if (!S_ISREG(info.st_mode)) return {kNotRegularFile};
    // The permission bits count even for a user whom the system lets write anyway.
    if ((info.st_mode & 0222) == 0) return {kWriteProtected};
    if (::access(target.c_str(), W_OK) != 0)
        return errno == EACCES ? FileResult{kWriteProtected} : lastError();
    return {};
}

/// Gives the new file fd the owner and group of the old file; false when the
/// system permits neither (the group alone is kept where it permits that).
bool keepOwner(int fd, const struct stat& old) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) return false;
    if (now.st_uid == old.st_uid && now.st_gid == old.st_gid) return true;
    if (::fchown(fd, old.st_uid, old.st_gid) == 0) return true;
    if (now.st_gid != old.st_gid) (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    return false;
}

}  // namespace

FileResult syncFolder(const std::string& folder) {
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return lastError();
    // A file system that cannot sync a folder (EINVAL) keeps its names by its own means.
    if (::fsync(dir.get()) != 0 && errno != EINVAL) return lastError();
    return {};
}

namespace {

FileResult writeFile(const std::string& path, std::string_view content, bool replace,
                     const std::function<void()>& beforeCommit = {}) {
    if (holdsNul(path)) return {EINVAL};
    std::string target;
    if (replace) {
        if (FileResult followed = followLinks(path, target); !followed.ok()) return followed;
    } else {
        target = path;
        struct stat info {};
        if (::lstat(target.c_str(), &info) == 0) return {EEXIST};
    }
    bool exists = false;
    struct stat old {};
    if (FileResult checked = checkReplaceable(target, exists, old); !checked.ok()) return checked;
    removeStaleTemporaries(folderOf(target), nameOf(target));

    std::string temporaryPath;
    Descriptor file(createTemporaryBeside(target, temporaryPath));
    if (file.get() < 0) return lastError();
    FileResult result;
    const bool ownerNotKept = exists && !keepOwner(file.get(), old);
    // After the owner: a change of owner clears the set-user-ID bits.
    if (exists && ::fchmod(file.get(), old.st_mode & 07777) != 0) result = lastError();
    if (result.ok()) result = writeAndSync(file.get(), content);
    // close can report a failed write-back (on network file systems, say).
    if (::close(file.release()) != 0 && result.ok()) result = lastError();
    if (result.ok() && beforeCommit) beforeCommit();
    if (result.ok()) {
        if (replace) {
            if (::rename(temporaryPath.c_str(), target.c_str()) != 0) result = lastError();
        } else if (::link(temporaryPath.c_str(), target.c_str()) != 0) {
            // link never replaces: a file that appeared meanwhile stays.
            result = lastError();
        }
    }
    if (!result.ok() || !replace) ::unlink(temporaryPath.c_str());
    // The rename lives in the folder: until the folder reaches the disk, a power cut can bring the old file
    // back.
    if (result.ok()) result = syncFolder(folderOf(target));
    result.ownerNotKept = result.ok() && ownerNotKept;
    return result;
}

}  // namespace

namespace {

/// The device and inode of path, its links followed; false when it is not there.
bool identityOf(const std::string& path, dev_t& device, ino_t& inode) {
    struct stat info {};
    if (holdsNul(path) || ::stat(path.c_str(), &info) != 0) return false;
    device = info.st_dev;
    inode = info.st_ino;
    return true;
}

}  // namespace

std::string fileIdentity(const std::string& path) {
    std::string target;
    if (!followLinks(path, target).ok()) target = path;
    dev_t device = 0;
    ino_t inode = 0;
    auto key = [&device, &inode] { return std::to_string(device) + ":" + std::to_string(inode); };
    if (identityOf(target, device, inode)) return key();
    if (identityOf(folderOf(target), device, inode)) return key() + "/" + nameOf(target);
    return "?" + target;
}

bool namesSameFile(const std::string& a, const std::string& b) { return fileIdentity(a) == fileIdentity(b); }

std::string fileStamp(const std::string& path) {
    struct stat info {};
    if (holdsNul(path) || ::stat(path.c_str(), &info) != 0) return "";
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" +
           std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec);
}

bool isFolder(const std::string& path) {
    struct stat info {};
    return !holdsNul(path) && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string temporaryNameFor(std::string_view target, long pid, unsigned n) {
    return temporaryPrefixFor(target) + std::to_string(pid) + "-" + std::to_string(n);
}

namespace {

/// EISDIR for a folder, kNotRegularFile for a FIFO, a socket or a device
/// (its links followed); nothing for a regular file or a path that is not there.
FileResult kindRefusal(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};  // open says why
    if (S_ISDIR(info.st_mode)) return {EISDIR};
    if (!S_ISREG(info.st_mode)) return {kNotRegularFile};
    return {};
}

/// Opens path for reading when it is a regular file of at most maxBytes: a
/// FIFO is opened without waiting for a writer and refused, like a device.
FileResult openRegularFile(const std::string& path, std::size_t maxBytes, int& fd, std::size_t& size) {
    if (holdsNul(path)) return {EINVAL};
    // Decided before opening: opening a socket or a terminal fails in the system's words, and opening
    // some devices does something. Every kind that is no file gets the same reason.
    if (FileResult kind = kindRefusal(path); !kind.ok()) return kind;
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0) return lastError();
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return lastError();
    if (S_ISDIR(info.st_mode)) return {EISDIR};
    if (!S_ISREG(info.st_mode)) return {kNotRegularFile};
    if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > maxBytes) return {kFileTooLarge};
    int flags = ::fcntl(file.get(), F_GETFL);
    if (flags >= 0) ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
    size = static_cast<std::size_t>(info.st_size);
    fd = file.release();
    return {};
}

}  // namespace

FileResult readWholeFile(const std::string& path, std::string& content, std::size_t maxBytes) {
    int fd = -1;
    std::size_t size = 0;
    if (FileResult opened = openRegularFile(path, maxBytes, fd, size); !opened.ok()) return opened;
    Descriptor file(fd);
    try {
        // A recording is megabytes: size the buffer from the file, not by doubling.
        std::string read;
        read.reserve(size);
        char buffer[65536];
        for (;;) {
            ssize_t n = ::read(file.get(), buffer, sizeof buffer);
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                return lastError();
            }
            // A file that grows while it is read is held to the same limit.
            if (read.size() + static_cast<std::size_t>(n) > maxBytes) return {kFileTooLarge};
            read.append(buffer, static_cast<std::size_t>(n));
        }
        content = std::move(read);
    } catch (const std::bad_alloc&) {
        return {ENOMEM};
    }
    return {};
}

FileResult readFilePart(const std::string& path, uint64_t offset, std::size_t length, std::string& content) {
    int fd = -1;
    std::size_t size = 0;
    if (FileResult opened = openRegularFile(path, kAnyFileSize, fd, size); !opened.ok()) return opened;
    Descriptor file(fd);
    std::string read;
    try {
        read.resize(offset >= size ? 0 : std::min<uint64_t>(length, size - offset));
    } catch (const std::bad_alloc&) {
        return {ENOMEM};
    }
    std::size_t done = 0;
    while (done < read.size()) {
        ssize_t n =
            ::pread(file.get(), read.data() + done, read.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return lastError();
        if (n == 0) break;  // the file shrank meanwhile
        done += static_cast<std::size_t>(n);
    }
    read.resize(done);
    content = std::move(read);
    return {};
}

FileReader::~FileReader() {
    if (fd_ >= 0) ::close(fd_);
}

FileResult FileReader::open(const std::string& path, std::size_t maxBytes) {
    int fd = -1;
    std::size_t size = 0;
    if (FileResult opened = openRegularFile(path, maxBytes, fd, size); !opened.ok()) return opened;
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    left_ = maxBytes;
    return {};
}

FileResult FileReader::read(char* at, std::size_t room, std::size_t& got) {
    got = 0;
    for (;;) {
        ssize_t n = ::read(fd_, at, room);
        if (n >= 0) {
            got = static_cast<std::size_t>(n);
            // A file that grows while it is read is held to the limit it was opened with.
            if (got > left_) return {kFileTooLarge};
            left_ -= got;
            return {};
        }
        if (errno != EINTR) return lastError();
    }
}

FileResult writeAndSync(int fd, std::string_view content) {
    while (!content.empty()) {
        ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    // A full disk may only show when the data reaches it.
    if (::fsync(fd) != 0) return lastError();
    return {};
}

FileResult replaceFileSafely(const std::string& path, std::string_view content) {
    return writeFile(path, content, true);
}

FileResult writeNewFileSafely(const std::string& path, std::string_view content) {
    return writeFile(path, content, false);
}

FileResult writeFileSafelyThen(const std::string& path, std::string_view content, bool replace,
                               const std::function<void()>& beforeCommit) {
    return writeFile(path, content, replace, beforeCommit);
}

std::string fileErrorReason(int error) {
    switch (error) {
        case kNotRegularFile:
            return "通常のファイルではありません";
        case kFileTooLarge:
        case EFBIG:
            return "ファイルが大きすぎます";
        case kWriteProtected:
            return "書込み禁止のファイルです";
        case ENOENT:
            return "ファイルまたはフォルダがありません";
        case ENOTDIR:
            return "フォルダがありません";
        case EACCES:
        case EPERM:
            return "アクセスが許可されていません";
        case EISDIR:
            return "同じ名前のフォルダがあります";
        case ENOSPC:
            return "ディスクがいっぱいです";
        case EDQUOT:
            return "ディスクの割り当てを超えました";
        case EROFS:
            return "書込み禁止のディスクです";
        case EIO:
            return "ディスクの入出力エラーです";
        case ENOMEM:
            return "メモリが足りません";
        default:
            return systemErrorText(error);
    }
}

std::string systemErrorText(int error) {
    switch (error) {
        case kNotRegularFile:
            return "not a regular file";
        case kFileTooLarge:
            return "larger than any valid file of its kind";
        case kWriteProtected:
            return "the file is write-protected";
        default:
            return std::generic_category().message(error);
    }
}

}  // namespace tracemark
