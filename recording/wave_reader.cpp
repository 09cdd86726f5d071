#include "recording/wave_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include "recording/list_values.h"

namespace tracemark {

namespace {

/// Walks the content line by line, counting lines.
class LineCursor {
public:
    explicit LineCursor(std::string_view content) : rest_(content) {}

    /// The next line without its end; false at the end of the content.
    bool next(std::string_view& line) {
        if (rest_.empty()) return false;
        std::size_t end = rest_.find('\n');
        line = rest_.substr(0, end);
        rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end + 1);
        ++number_;
        return true;
    }
    int number() const { return number_; }

private:
    std::string_view rest_;
    int number_ = 0;
};

}  // namespace

WaveReadResult parseWave(std::string_view content, int leadCount, int sampleCount, WaveTable& wave) {
    using Status = WaveReadResult::Status;
    LineCursor lines(content);
    for (int i = 1; i <= sampleCount; ++i) {
        std::string_view line;
        if (!lines.next(line)) return {Status::EndOfFile, lines.number(), {}};
        ListScanner scanner(line);
        for (int j = 1; j <= leadCount;) {
            ListItem item = scanner.next();
            if (item.kind == ListItem::Kind::EndOfLine) {
                // Too few values on this line: the time step goes on on the next.
                if (!lines.next(line)) return {Status::EndOfFile, lines.number(), {}};
                scanner = ListScanner(line, scanner.afterValue());
                continue;
            }
            if (item.kind == ListItem::Kind::Slash) break;
            if (item.kind == ListItem::Kind::Value && !parseReal(item.text, wave(i, j)))
                return {Status::FormatError, lines.number(), {}};
            ++j;
        }
    }
    return {};
}

WaveReadResult readWaveFile(const std::string& hostPath, int leadCount, int sampleCount, WaveTable& wave) {
    std::FILE* file = std::fopen(hostPath.c_str(), "rb");
    if (!file) return {WaveReadResult::Status::OpenFailed, 0, std::strerror(errno)};
    // One read of the whole file into one buffer sized from the file's length.
    std::string content;
    struct stat info {};
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(file);
        return {WaveReadResult::Status::OpenFailed, 0, "not a regular file"};
    }
    content.resize(static_cast<std::size_t>(info.st_size));
    content.resize(std::fread(content.data(), 1, content.size(), file));
    bool failed = std::ferror(file);
    int savedErrno = errno;
    std::fclose(file);
    if (failed) return {WaveReadResult::Status::OpenFailed, 0, std::strerror(savedErrno)};
    return parseWave(content, leadCount, sampleCount, wave);
}

}  // namespace tracemark
