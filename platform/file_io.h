#pragma once
// Whole-file reading and safe whole-file writing, with the system's
// error number kept so each front end can word the cause in its own language.

#include <string>
#include <string_view>

#include "platform/big_memory.h"

namespace tracemark {

/// The outcome of a file operation: error 0 on success, else the errno value.
struct FileResult {
    int error = 0;
    bool ok() const { return error == 0; }
};

/// Reads the whole file at path into content (replaced only on success).
FileResult readWholeFile(const std::string& path, std::string& content);

/// Reads the whole file at path into buffer, whose memory is kept for the next file; the text
/// is buffer.text() (empty on failure).
FileResult readWholeFile(const std::string& path, ReadBuffer& buffer);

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
