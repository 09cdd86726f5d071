#include "recording/wave_reader.h"

#include <cstring>
#include <vector>

#include "answers/list_values.h"
#include "platform/file_io.h"
#include "recording/plain_rows.h"

namespace tracemark {

namespace {

/// Walks the content line by line, counting lines.
class LineCursor {
public:
    explicit LineCursor(std::string_view content) : rest_(content), lastLineEnd_(lastLineEndOf(content)) {}

    /// The next line without its end; false at the end of the content.
    bool next(std::string_view& line) {
        if (rest_.empty()) return false;
        std::size_t end = rest_.find('\n');
        line = rest_.substr(0, end);
        rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end + 1);
        ++number_;
        return true;
    }
    /// Reads the next line as readPlainRow does and steps over it; false, with nothing taken,
    /// when next must give that line.
    bool nextPlainRow(int leadCount, float* values, std::ptrdiff_t stride) {
        if (!lastLineEnd_ || rest_.empty() || rest_.data() > lastLineEnd_) return false;
        const char* after = readPlainRow(rest_.data(), lastLineEnd_, leadCount, values, stride);
        if (!after) return false;
        rest_.remove_prefix(static_cast<std::size_t>(after - rest_.data()));
        ++number_;
        return true;
    }
    int number() const { return number_; }
    /// Why next gave false: the content ended.
    WaveReadResult ended() const { return {WaveReadResult::Status::EndOfFile, number_, {}}; }

private:
    static const char* lastLineEndOf(std::string_view content) {
        const std::size_t at = content.rfind('\n');
        return at == std::string_view::npos ? nullptr : content.data() + at;
    }

    std::string_view rest_;
    const char* lastLineEnd_;  // where every scan of readPlainRow stops, null when there is none
    int number_ = 0;
};

/// Walks a file line by line as LineCursor walks its whole text, reading it a piece at a time
/// into a buffer that the lines are taken from.
class FileLineCursor {
public:
    explicit FileLineCursor(FileReader& file) : file_(file), buffer_(kPiece + kAhead) {}

    /// LineCursor::nextPlainRow on the buffer, which is refilled before it runs short so that
    /// nearly every line is read this way.
    bool nextPlainRow(int leadCount, float* values, std::ptrdiff_t stride) {
        if (end_ - begin_ < kRefillBelow && !atEnd_ && error_.ok()) readMore();
        const char* start = buffer_.data() + begin_;
        const char* after = readPlainRow(start, buffer_.data() + end_, leadCount, values, stride);
        if (!after) return false;
        begin_ += static_cast<std::size_t>(after - start);
        ++number_;
        return true;
    }

    bool next(std::string_view& line) {
        for (;;) {
            const char* start = buffer_.data() + begin_;
            if (const void* found = std::memchr(start, '\n', end_ - begin_)) {
                const std::size_t length = static_cast<const char*>(found) - start;
                line = std::string_view(start, length);
                begin_ += length + 1;
                ++number_;
                return true;
            }
            if (atEnd_) {
                if (begin_ == end_) return false;
                line = std::string_view(start, end_ - begin_);  // the last line, with no line end
                begin_ = end_;
                ++number_;
                return true;
            }
            if (!readMore()) return false;
        }
    }
    int number() const { return number_; }
    WaveReadResult ended() const {
        if (!error_.ok()) return {WaveReadResult::Status::OpenFailed, 0, systemErrorText(error_.error)};
        return {WaveReadResult::Status::EndOfFile, number_, {}};
    }

private:
    static constexpr std::size_t kPiece = 64 * 1024;   // small enough for the cache, and reused by the heap
    static constexpr std::size_t kRefillBelow = 4096;  // longer than the lines of a usual recording
    // Room for a zero byte after the text, where readPlainRow's scans stop: no blank, digit nor
    // line end.
    static constexpr std::size_t kAhead = 1;

    /// Moves the unfinished line to the front (making room for a line longer than the buffer)
    /// and reads the next piece after it; false on a read error. The zero byte follows the text
    /// on every path: after a failed read the moved line ends where older bytes still lie.
    bool readMore() {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
        const std::size_t room = buffer_.size() - kAhead;
        if (room - end_ < kPiece / 2) buffer_.resize(room * 2 + kAhead);
        std::size_t got = 0;
        error_ = file_.read(buffer_.data() + end_, buffer_.size() - kAhead - end_, got);
        if (error_.ok()) end_ += got;
        buffer_[end_] = '\0';
        if (!error_.ok()) return false;
        atEnd_ = got == 0;
        return true;
    }

    FileReader& file_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0, end_ = 0;
    bool atEnd_ = false;
    FileResult error_;
    int number_ = 0;
};

/// Reads rows 1..sampleCount of wave from the lines of a LineCursor or a FileLineCursor.
template <typename Cursor>
WaveReadResult parseLines(Cursor& lines, int leadCount, int sampleCount, WaveTable& wave) {
    using Status = WaveReadResult::Status;
    for (int i = 1; i <= sampleCount; ++i) {
        // The common line first; anything else goes through the whole value syntax.
        if (lines.nextPlainRow(leadCount, &wave(i, 1), WaveTable::rows)) continue;
        std::string_view line;
        if (!lines.next(line)) return lines.ended();
        ListScanner scanner(line);
        for (int j = 1; j <= leadCount;) {
            ListItem item = scanner.next();
            if (item.kind == ListItem::Kind::EndOfLine) {
                // Too few values on this line: the time step goes on on the next.
                if (!lines.next(line)) return lines.ended();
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

}  // namespace

WaveReadResult parseWave(std::string_view content, int leadCount, int sampleCount, WaveTable& wave) {
    LineCursor lines(content);
    return parseLines(lines, leadCount, sampleCount, wave);
}

WaveReadResult readWaveFileInPieces(const std::string& hostPath, int leadCount, int sampleCount,
                                    WaveTable& wave) {
    FileReader file;
    FileResult opened = file.open(hostPath, kMaxRecordingFileBytes);
    if (!opened.ok()) return {WaveReadResult::Status::OpenFailed, 0, systemErrorText(opened.error)};
    FileLineCursor lines(file);
    return parseLines(lines, leadCount, sampleCount, wave);
}

WaveReadResult readWaveFile(const std::string& hostPath, int leadCount, int sampleCount, WaveTable& wave) {
    std::string content;
    FileResult opened = readWholeFile(hostPath, content, kMaxRecordingFileBytes);
    if (!opened.ok()) return {WaveReadResult::Status::OpenFailed, 0, systemErrorText(opened.error)};
    return parseWave(content, leadCount, sampleCount, wave);
}

}  // namespace tracemark
