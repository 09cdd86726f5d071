#include "recording/recording_shape.h"

#include <array>
#include <bit>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "answers/list_values.h"
#include "recording/store.h"

namespace tracemark {

namespace {

using Status = RecordingFit::Status;

constexpr int32_t kMaxSeconds = kMaxSamples / kSamplesPerSecond;

/// The values of one line as the reader takes them; a slash ends the line.
int32_t valuesScanned(std::string_view line) {
    ListScanner scanner(line);
    int32_t count = 0;
    for (ListItem item = scanner.next();
         item.kind == ListItem::Kind::Value || item.kind == ListItem::Kind::Null; item = scanner.next())
        ++count;
    return count;
}

/// What a character is to the count below: 1 a blank, 2 a comma, slash or quote, else 0.
constexpr std::array<uint8_t, 256> kCharacterKinds = [] {
    std::array<uint8_t, 256> kinds{};
    for (unsigned char c : {' ', '\t', '\r'}) kinds[c] = 1;
    for (unsigned char c : {',', '/', '\'', '"'}) kinds[c] = 2;
    return kinds;
}();

/// The same count, taken straight off the common line: without commas, slashes
/// and quotes, the values are the runs of other characters between blanks.
int32_t valuesOf(std::string_view line) {
    int32_t count = 0;
    unsigned afterBlank = 1;
    std::size_t at = 0;
#ifdef __SSE2__
    // Sixteen characters at a time: a value starts at each other character after a blank.
    auto equal = [](__m128i text, char c) { return _mm_cmpeq_epi8(text, _mm_set1_epi8(c)); };
    for (; at + 16 <= line.size(); at += 16) {
        const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + at));
        const __m128i others = _mm_or_si128(_mm_or_si128(equal(text, ','), equal(text, '/')),
                                            _mm_or_si128(equal(text, '\''), equal(text, '"')));
        if (_mm_movemask_epi8(others) != 0) return valuesScanned(line);
        const auto blanks = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(equal(text, ' '), equal(text, '\t')), equal(text, '\r'))));
        const unsigned afterBlanks = (blanks << 1 | afterBlank) & 0xffffu;
        count += std::popcount(~blanks & afterBlanks);
        afterBlank = blanks >> 15;
    }
#endif
    for (; at < line.size(); ++at) {
        const unsigned kind = kCharacterKinds[static_cast<unsigned char>(line[at])];
        if (kind == 2) return valuesScanned(line);
        count += static_cast<int32_t>(afterBlank & (kind ^ 1));
        afterBlank = kind;
    }
    return count;
}

/// Counts the lines that hold values and checks that they all hold as many as
/// the first, line by line; settled at the first line that does not, and once
/// the lines make more than the longest recording (nothing after that changes
/// the outcome but a ragged line, which a recording too long is refused for anyway).
class Measure {
public:
    /// Takes the next line (without its line end); false once the outcome is settled.
    bool add(std::string_view line) {
        ++lineNumber_;
        const int32_t values = valuesOf(line);
        if (values == 0) return true;
        if (fit_.lines == 0) fit_.valuesPerLine = values;
        if (values != fit_.valuesPerLine) {
            fit_.status = Status::Ragged;
            fit_.line = lineNumber_;
            fit_.valuesOnLine = values;
            return false;
        }
        return ++fit_.lines < kEnoughLines;
    }
    RecordingFit result() const {
        RecordingFit fit = fit_;
        if (fit.lines == 0) fit.status = Status::Empty;
        return fit;
    }

private:
    static constexpr int32_t kEnoughLines = (kMaxSeconds + 1) * kSamplesPerSecond;
    RecordingFit fit_;
    int32_t lineNumber_ = 0;
};

/// Measures the lines of text (a last line may lack its line end) until the outcome is
/// settled; the rest of text, the start of a line, when it holds no further line end.
std::string_view measureLines(std::string_view text, Measure& measure, bool& settled) {
    while (!settled) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) break;
        settled = !measure.add(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    return text;
}

/// The fit of a measured content for the leads and seconds given (0 when not given).
RecordingFit settle(RecordingFit fit, int32_t givenLeads, int32_t givenSeconds) {
    const bool bothGiven = givenLeads > 0 && givenSeconds > 0;
    const int32_t fileSeconds = fit.lines / kSamplesPerSecond;
    if (fit.status == Status::Ok) {
        if (givenLeads > 0 && givenLeads > fit.valuesPerLine)
            fit.status = Status::MoreLeadsThanFile;
        else if (givenLeads == 0 && fit.valuesPerLine > kMaxLeads)
            fit.status = Status::TooManyLeads;
        else if (givenSeconds > 0 && givenSeconds > fileSeconds)
            fit.status = Status::MoreSecondsThanFile;
        else if (givenSeconds == 0 && fileSeconds == 0)
            fit.status = Status::TooShort;
        else if (givenSeconds == 0 && fileSeconds > kMaxSeconds)
            fit.status = Status::TooLong;
    }
    // What the content's shape leaves open, the reader decides for values that are given.
    if (bothGiven && (fit.status == Status::Empty || fit.status == Status::Ragged)) fit.status = Status::Ok;
    if (fit.ok()) {
        fit.leadCount = givenLeads > 0 ? givenLeads : fit.valuesPerLine;
        fit.seconds = givenSeconds > 0 ? givenSeconds : fileSeconds;
    }
    return fit;
}

}  // namespace

RecordingFit fitRecording(std::string_view content, int32_t givenLeads, int32_t givenSeconds) {
    Measure measure;
    bool settled = false;
    std::string_view rest = measureLines(content, measure, settled);
    if (!settled && !rest.empty()) measure.add(rest);
    return settle(measure.result(), givenLeads, givenSeconds);
}

RecordingFit fitRecordingFile(const std::string& hostPath, int32_t givenLeads, int32_t givenSeconds,
                              std::size_t maxBytes, FileResult& error) {
    FileReader file;
    if (error = file.open(hostPath, maxBytes); !error.ok()) return {};
    Measure measure;
    bool settled = false;
    // A piece at a time; the unfinished line moves to the front, and a longer line makes room.
    std::vector<char> buffer(std::size_t{1} << 16);
    std::size_t held = 0;
    while (!settled) {
        if (buffer.size() - held < buffer.size() / 2) buffer.resize(buffer.size() * 2);
        std::size_t got = 0;
        if (error = file.read(buffer.data() + held, buffer.size() - held, got); !error.ok()) return {};
        if (got == 0) {
            if (held > 0) measure.add(std::string_view(buffer.data(), held));
            break;
        }
        held += got;
        std::string_view rest = measureLines(std::string_view(buffer.data(), held), measure, settled);
        std::memmove(buffer.data(), rest.data(), rest.size());
        held = rest.size();
    }
    return settle(measure.result(), givenLeads, givenSeconds);
}

}  // namespace tracemark
