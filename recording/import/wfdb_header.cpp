/*
 * Parses a WFDB header text line by line into a WfdbHeader. Blank and # lines are skipped, the
 * first other line goes to parseRecordLine, and each later line becomes a segment or goes to
 * parseSignalLine, depending on whether the record line gave a segment count. fieldsOf splits
 * lines at blanks and keeps where each field starts, so a signal's description can run to the
 * line's end. Helpers return an optional reason, which parseWfdbHeader prefixes with the line
 * number, stopping at the first. Counts the record line announces are checked against the lines
 * read once the text ends.
 */
#include "recording/import/wfdb_header.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "recording/import/header_numbers.h"
#include "recording/import/record_limits.h"

namespace tracemark {

namespace {

// Rates above this are refused by parseRecordLine, matching the 1e9 its message quotes.
constexpr double kMaxFrameRate = 1e9;

// Only space and tab separate fields; parseWfdbHeader has already removed a line's final carriage
// return.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

/// The fields of a line separated by blanks, each with where it starts.
struct Field {
    std::string_view text;
    // Offset of the field in its line, used to take a description together with its inner blanks.
    std::size_t at;
};

std::vector<Field> fieldsOf(std::string_view line) {
    std::vector<Field> fields;
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && isBlank(line[pos])) ++pos;
        std::size_t start = pos;
        while (pos < line.size() && !isBlank(line[pos])) ++pos;
        // Trailing blanks leave pos equal to start, so no empty field is added; a line of blanks
        // only gives no fields.
        if (pos > start) fields.push_back({line.substr(start, pos - start), start});
    }
    return fields;
}

std::string lineError(int line, const std::string& why) {
    return "line " + std::to_string(line) + ": " + why;
}

/// The record line: NAME[/SEGMENTS] SIGNALS [RATE[/COUNTER[(BASE)]] [FRAMES [TIME [DATE]]]].
std::optional<std::string> parseRecordLine(std::string_view line, WfdbHeader& header) {
    // fields is not empty here: parseWfdbHeader passes only lines whose first character is not
    // blank.
    std::vector<Field> fields = fieldsOf(line);
    header.recordName = std::string(fields[0].text);
    // A slash is read only as NAME/SEGMENTS: 'rec/3' gives name 'rec' and 3 segments, while
    // 'dir/rec' fails as a path since the part after its slash is not all digits.
    if (std::size_t slash = header.recordName.find('/'); slash != std::string::npos) {
        std::string_view after = std::string_view(header.recordName).substr(slash + 1);
        bool segmentCount = !after.empty() && std::all_of(after.begin(), after.end(),
                                                          [](char c) { return c >= '0' && c <= '9'; });
        if (!segmentCount)
            return "the record line names '" + header.recordName +
                   "', a path: a header names its record without folders";
        int64_t segments = 0;
        // All digits can still give 0, as in 'rec/0', which fails here.
        if (!parseWholeNumber(after, segments) || segments < 1)
            return "the record line gives no segment count in '" + header.recordName + "'";
        if (auto why = countOutOfRange("segment count", segments, kMaxRecordSegments)) return why;
        header.segmentCount = static_cast<int>(segments);
        // The name is cut only after the checks, so error messages show the field as written.
        header.recordName.erase(slash);
    }
    // A negative count fails here; 0 passes and is refused by parseWfdbHeader once the text ends.
    if (fields.size() < 2 || !parseWholeNumber(fields[1].text, header.signalCount) || header.signalCount < 0)
        return std::string("the record line gives no signal count");
    if (fields.size() >= 3) {
        // Only the part before a counter frequency or base is read: for '360/720(0)' the rate is
        // 360 and the rest is not checked.
        std::string_view rate = fields[2].text.substr(0, fields[2].text.find_first_of("/("));
        if (!parseFiniteDecimal(rate, header.frameRate) || header.frameRate <= 0)
            return "the sampling rate '" + std::string(fields[2].text) + "' is not a positive number";
        if (header.frameRate > kMaxFrameRate)
            return "the sampling rate '" + std::string(fields[2].text) + "' lies beyond 1e9 per second";
    }
    if (fields.size() >= 4) {
        int64_t frames = 0;
        if (!parseWholeNumber(fields[3].text, frames) || frames < 0)
            return "the sample count '" + std::string(fields[3].text) + "' is not a whole number";
        if (auto why = countOutOfRange("sample count", frames, kMaxRecordFrames)) return why;
        // A count of 0 leaves frameCount empty, so 0 and an absent field mean the same.
        if (frames > 0) header.frameCount = frames;
    }
    // Start time and date are kept as text without any check.
    if (fields.size() >= 5) header.startTime = std::string(fields[4].text);
    if (fields.size() >= 6) header.startDate = std::string(fields[5].text);
    return std::nullopt;
}

/// FORMAT[xSAMPLES][:SKEW][+OFFSET]
std::optional<std::string> parseFormatField(std::string_view text, WfdbSignal& signal) {
    std::string_view rest = text;
    // Takes the run of digits at the front of rest, with one leading minus allowed, and consumes
    // it whether or not parseWholeNumber accepts it.
    auto number = [&rest](auto& value) {
        std::size_t end = 0;
        while (end < rest.size() &&
               (std::isdigit(static_cast<unsigned char>(rest[end])) || (end == 0 && rest[0] == '-')))
            ++end;
        bool ok = parseWholeNumber(rest.substr(0, end), value);
        rest.remove_prefix(end);
        return ok;
    };
    // Marks may follow in any order: '212x2:1+512' gives format 212, 2 samples per frame, skew 1
    // and byte offset 512.
    if (!number(signal.format)) return "the format '" + std::string(text) + "' is not a number";
    while (!rest.empty()) {
        char mark = rest.front();
        rest.remove_prefix(1);
        if (mark == 'x') {
            // When no number follows 'x', read is false and the mark falls through to the check
            // below, which fails since 'x' is neither ':' nor '+'.
            bool read = number(signal.samplesPerFrame);
            if (read && (signal.samplesPerFrame < 1 || signal.samplesPerFrame > kMaxWfdbSamplesPerFrame))
                return "the samples per frame in '" + std::string(text) + "' lie outside 1 to 1000000";
            if (read) continue;
        }
        // Any other character after a number, such as a letter, ends parsing with the error below.
        bool ok = mark == ':'   ? number(signal.skew)
                  : mark == '+' ? number(signal.byteOffset) && signal.byteOffset >= 0
                                : false;
        if (!ok) return "the format field '" + std::string(text) + "' cannot be read";
        if (mark == '+')
            if (auto why = countOutOfRange("byte offset", signal.byteOffset, kMaxRecordBytes)) return why;
    }
    return std::nullopt;
}

/// GAIN[(BASELINE)][/UNITS]
std::optional<std::string> parseGainField(std::string_view text, WfdbSignal& signal, bool& baselineGiven) {
    std::string_view gain = text;
    // Units are split off at the first slash, so later slashes stay in them: '200(0)/mV' gives
    // units 'mV', baseline 0 and gain 200.
    if (std::size_t slash = gain.find('/'); slash != std::string_view::npos) {
        signal.units = std::string(gain.substr(slash + 1));
        gain = gain.substr(0, slash);
    }
    if (std::size_t open = gain.find('('); open != std::string_view::npos) {
        std::size_t close = gain.find(')', open);
        // The closing parenthesis must end the gain text: '200(5)x' or a missing ')' fails.
        if (close != gain.size() - 1 ||
            !parseWholeNumber(gain.substr(open + 1, close - open - 1), signal.baseline))
            return "the gain field '" + std::string(text) + "' has no readable baseline";
        baselineGiven = true;
        gain = gain.substr(0, open);
    }
    if (!parseFiniteDecimal(gain, signal.gain)) return "the gain '" + std::string(text) + "' is not a number";
    if (signal.gain < 0)
        return "the gain '" + std::string(text) + "' is negative: a WFDB gain is steps per unit, above 0";
    if (signal.gain == 0) signal.gain = 200;  // an uncalibrated signal: the format's default gain
    // One step must stay a finite value: 1/gain of a denormal gain is not.
    if (!std::isnormal(signal.gain) || !std::isfinite(1.0 / signal.gain))
        return "the gain '" + std::string(text) + "' lies outside the range of a number";
    return std::nullopt;
}

/// FILE FORMAT [GAIN [RESOLUTION [ZERO [INITIAL [CHECKSUM [BLOCKSIZE [DESCRIPTION]]]]]]]
std::optional<std::string> parseSignalLine(std::string_view line, WfdbSignal& signal) {
    std::vector<Field> fields = fieldsOf(line);
    // fields[0] exists for the same reason as in parseRecordLine.
    signal.fileName = std::string(fields[0].text);
    if (fields.size() < 2) return std::string("the signal line gives no format");
    if (auto why = parseFormatField(fields[1].text, signal)) return why;
    bool baselineGiven = false;
    if (fields.size() >= 3)
        if (auto why = parseGainField(fields[2].text, signal, baselineGiven)) return why;
    // Fields 3 to 7 are read in order and reading stops at the first absent one; initial value and
    // checksum go through locals so that an absent field leaves the signal's optional empty.
    struct Whole {
        std::size_t field;
        const char* name;
        int* value;
    };
    int initial = 0, checksum = 0, blockSize = 0;
    const Whole wholes[] = {{3, "ADC resolution", &signal.adcResolution},
                            {4, "ADC zero", &signal.adcZero},
                            {5, "initial value", &initial},
                            {6, "checksum", &checksum},
                            {7, "block size", &blockSize}};
    for (const Whole& whole : wholes) {
        if (fields.size() <= whole.field) break;
        if (!parseWholeNumber(fields[whole.field].text, *whole.value))
            return std::string("the ") + whole.name + " '" + std::string(fields[whole.field].text) +
                   "' is not a whole number";
    }
    // More than 5 fields means field 5, the initial value, was present.
    if (fields.size() > 5) signal.initialValue = initial;
    if (fields.size() > 6) signal.checksum = checksum;
    // The description starts at field 8 and runs to the end of the line with its inner blanks,
    // only trailing blanks removed.
    if (fields.size() > 8) {
        std::string_view description = line.substr(fields[8].at);
        while (!description.empty() && isBlank(description.back())) description.remove_suffix(1);
        signal.description = std::string(description);
    }
    // Without a (BASELINE) in the gain field the baseline is the ADC zero, which is 0 when that
    // field is absent too.
    if (!baselineGiven) signal.baseline = signal.adcZero;
    return std::nullopt;
}

}  // namespace

Outcome<WfdbHeader> parseWfdbHeader(std::string_view text) {
    WfdbHeader header;
    bool haveRecordLine = false;
    int lineNumber = 0;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // end is npos for a last line without a newline, so the whole rest is consumed and the
        // loop ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::size_t first = 0;
        while (first < line.size() && isBlank(line[first])) ++first;
        line.remove_prefix(first);
        // Only a # as the first non-blank character marks a comment line.
        if (line.empty() || line.front() == '#') continue;
        if (!haveRecordLine) {
            if (auto why = parseRecordLine(line, header))
                return Outcome<WfdbHeader>::failure(lineError(lineNumber, *why));
            haveRecordLine = true;
        } else if (header.segmentCount > 0) {
            // Lines beyond the announced segments are skipped, not refused.
            if (static_cast<int>(header.segments.size()) == header.segmentCount) continue;
            std::vector<Field> fields = fieldsOf(line);
            // fields[0] exists because the line has a non-blank first character; frames stay 0
            // until parsed.
            WfdbSegment segment{std::string(fields[0].text), 0};
            if (fields.size() < 2 || !parseWholeNumber(fields[1].text, segment.frames) || segment.frames < 0)
                return Outcome<WfdbHeader>::failure(
                    lineError(lineNumber, "the segment line gives no sample count"));
            if (auto why = countOutOfRange("segment length", segment.frames, kMaxRecordFrames))
                return Outcome<WfdbHeader>::failure(lineError(lineNumber, *why));
            header.segments.push_back(std::move(segment));
        } else if (static_cast<int>(header.signals.size()) < header.signalCount) {
            WfdbSignal signal;
            if (auto why = parseSignalLine(line, signal))
                return Outcome<WfdbHeader>::failure(lineError(lineNumber, *why));
            header.signals.push_back(std::move(signal));
        }
        // Lines after the last signal line are information the import does not use.
    }
    if (!haveRecordLine) return Outcome<WfdbHeader>::failure("no record line");
    // Checked before the segment return, so a segmented header with signal count 0 fails too.
    if (header.signalCount == 0) return Outcome<WfdbHeader>::failure("the record has no signals");
    if (static_cast<int>(header.segments.size()) < header.segmentCount)
        return Outcome<WfdbHeader>::failure("the record line announces " +
                                            std::to_string(header.segmentCount) + " segments, but " +
                                            std::to_string(header.segments.size()) + " are listed");
    // A segmented record returns without a signal check, as its signal lines are never read.
    if (header.segmentCount > 0) return header;
    if (static_cast<int>(header.signals.size()) < header.signalCount)
        return Outcome<WfdbHeader>::failure("the record line announces " +
                                            std::to_string(header.signalCount) + " signals, but " +
                                            std::to_string(header.signals.size()) + " are listed");
    return header;
}

// 'data/100.hea' gives 'data/'; only '/' counts as a separator.
std::string folderOfHeader(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace tracemark
