#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>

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

/// Creates a file beside path that no one else uses, for the new content.
/// The name is unique per process and call, so parallel saves never meet.
int createTemporaryBeside(const std::string& path, std::string& temporaryPath) {
    static std::atomic<unsigned> counter{0};
    for (;;) {
        temporaryPath = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
}

}  // namespace

FileResult readWholeFile(const std::string& path, std::string& content) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return lastError();
    // A recording is megabytes: size the buffer from the file, not by doubling.
    std::string read;
    struct stat info {};
    if (::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode))
        read.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        read.append(buffer, static_cast<std::size_t>(n));
    }
    content = std::move(read);
    return {};
}

FileReader::~FileReader() {
    if (fd_ >= 0) ::close(fd_);
}

FileResult FileReader::open(const std::string& path) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return lastError();
    if (fd_ >= 0) ::close(fd_);
    fd_ = file.release();
    return {};
}

FileResult FileReader::read(char* at, std::size_t room, std::size_t& got) {
    got = 0;
    for (;;) {
        ssize_t n = ::read(fd_, at, room);
        if (n >= 0) {
            got = static_cast<std::size_t>(n);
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
    std::string temporaryPath;
    Descriptor file(createTemporaryBeside(path, temporaryPath));
    if (file.get() < 0) return lastError();
    FileResult result = writeAndSync(file.get(), content);
    // close can report a failed write-back (on network file systems, say).
    if (::close(file.release()) != 0 && result.ok()) result = lastError();
    if (result.ok() && ::rename(temporaryPath.c_str(), path.c_str()) != 0) result = lastError();
    if (!result.ok()) ::unlink(temporaryPath.c_str());
    return result;
}

std::string fileErrorReason(int error) {
    switch (error) {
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
        case EFBIG:
            return "ファイルが大きすぎます";
        case EROFS:
            return "書込み禁止のディスクです";
        case EIO:
            return "ディスクの入出力エラーです";
        default:
            return systemErrorText(error);
    }
}

std::string systemErrorText(int error) { return std::generic_category().message(error); }

}  // namespace tracemark
