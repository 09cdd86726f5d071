#include "recording/wave_reader.h"

#include "platform/file_io.h"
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

/// Reads the first leadCount values of a line that holds them all as plain decimals separated
/// by blanks, as parseReal would; false, with nothing stored, for any other line.
bool readPlainLine(std::string_view line, int leadCount, float* values) {
    const char* at = line.data();
    const char* const end = at + line.size();
    for (int j = 0; j < leadCount; ++j) {
        while (at < end && (*at == ' ' || *at == '\t' || *at == '\r')) ++at;
        at = parsePlainReal(at, end, values[j]);
        if (!at) return false;
    }
    return true;
}

}  // namespace

WaveReadResult parseWave(std::string_view content, int leadCount, int sampleCount, WaveTable& wave) {
    using Status = WaveReadResult::Status;
    LineCursor lines(content);
    for (int i = 1; i <= sampleCount; ++i) {
        std::string_view line;
        if (!lines.next(line)) return {Status::EndOfFile, lines.number(), {}};
        // The common line first; anything else goes through the whole value syntax.
        float plain[kMaxLeads];
        if (leadCount <= kMaxLeads && readPlainLine(line, leadCount, plain)) {
            for (int j = 1; j <= leadCount; ++j) wave(i, j) = plain[j - 1];
            continue;
        }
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
    std::string content;
    FileResult opened = readWholeFile(hostPath, content);
    if (!opened.ok()) return {WaveReadResult::Status::OpenFailed, 0, systemErrorText(opened.error)};
    return parseWave(content, leadCount, sampleCount, wave);
}

}  // namespace tracemark

namespace tracemark {

WaveReadResult readWaveFile(const std::string& hostPath, int leadCount, int sampleCount, WaveTable& wave,
                            ReadBuffer& buffer) {
    FileResult opened = readWholeFile(hostPath, buffer);
    if (!opened.ok()) return {WaveReadResult::Status::OpenFailed, 0, systemErrorText(opened.error)};
    return parseWave(buffer.text(), leadCount, sampleCount, wave);
}

}  // namespace tracemark
