#pragma once
// Whole-file reading and safe whole-file writing, with the system's
// error number kept so each front end can word the cause in its own language.

#include <string>
#include <string_view>

namespace tracemark {

/// The outcome of a file operation: error 0 on success, else the errno value.
struct FileResult {
    int error = 0;
    bool ok() const { return error == 0; }
};

/// Reads the whole file at path into content (replaced only on success).
FileResult readWholeFile(const std::string& path, std::string& content);

/// A file read from its start in pieces, for a text too big to want all of it in memory at once.
class FileReader {
public:
    FileReader() = default;
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    /// Opens path for reading, as readWholeFile opens it.
    FileResult open(const std::string& path);
    /// Reads the next at most room bytes to at; got is 0 at the end of the file.
    FileResult read(char* at, std::size_t room, std::size_t& got);

private:
    int fd_ = -1;
};

/// Replaces the file at path with content so that it is either the old file or
/// the complete new one: the content goes to a new file in the same folder,
/// which is flushed to the disk and closed, and only then renamed over path.
/// On any failure the temporary file is removed and path is left as it was.
FileResult replaceFileSafely(const std::string& path, std::string_view content);

/// Writes all of content to the open descriptor fd and flushes it to the disk.
FileResult writeAndSync(int fd, std::string_view content);

/// The cause of a file error for the operator, in Japanese.
std::string fileErrorReason(int error);

/// The cause of a file error in the system's own words.
std::string systemErrorText(int error);

}  // namespace tracemark
