#include "recording/import/wfdb_reader.h"

// Sections: the header; the signal formats; the record.

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <set>

#include "platform/file_io.h"
#include "recording/import/header_numbers.h"
#include "recording/import/named_files.h"
#include "recording/import/record_limits.h"
#include "recording/import/wfdb_flac.h"

namespace tracemark {

// ---------------------------------------------------------------- the header

namespace {

// Ranges that keep the arithmetic on counts, rates and sizes inside int64
// (a header is text anyone can write): far beyond any real record.
constexpr int kMaxSamplesPerFrame = 1'000'000;
constexpr double kMaxFrameRate = 1e9;
constexpr std::size_t kMaxHeaderBytes = 16u << 20;
// Signal files up to this size are read whole, so that the checksums, which
// cover every sample, are checked; of a larger one only the frames needed.
constexpr int64_t kWholeSignalFileBytes = 64 << 20;
// A signal file is read this many bytes at a time (less the end of a group of samples).
constexpr int64_t kSignalPieceBytes = 1 << 20;
// The densest FLAC: a frame of 65536 samples of a channel, constant, in 10 bytes.
constexpr int64_t kLeastFlacFrameBytes = 10;
constexpr int64_t kMostFlacFrameSamples = 65536;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

/// The fields of a line separated by blanks, each with where it starts.
struct Field {
    std::string_view text;
    std::size_t at;
};

std::vector<Field> fieldsOf(std::string_view line) {
    std::vector<Field> fields;
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && isBlank(line[pos])) ++pos;
        std::size_t start = pos;
        while (pos < line.size() && !isBlank(line[pos])) ++pos;
        if (pos > start) fields.push_back({line.substr(start, pos - start), start});
    }
    return fields;
}

std::string lineError(int line, const std::string& why) {
    return "line " + std::to_string(line) + ": " + why;
}

/// The record line: NAME[/SEGMENTS] SIGNALS [RATE[/COUNTER[(BASE)]] [FRAMES [TIME [DATE]]]].
std::optional<std::string> parseRecordLine(std::string_view line, WfdbHeader& header) {
    std::vector<Field> fields = fieldsOf(line);
    header.recordName = std::string(fields[0].text);
    if (std::size_t slash = header.recordName.find('/'); slash != std::string::npos) {
        std::string_view after = std::string_view(header.recordName).substr(slash + 1);
        bool segmentCount = !after.empty() && std::all_of(after.begin(), after.end(),
                                                          [](char c) { return c >= '0' && c <= '9'; });
        if (!segmentCount)
            return "the record line names '" + header.recordName +
                   "', a path: a header names its record without folders";
        int64_t segments = 0;
        if (!parseWholeNumber(after, segments) || segments < 1)
            return "the record line gives no segment count in '" + header.recordName + "'";
        if (auto why = countOutOfRange("segment count", segments, kMaxRecordSegments)) return why;
        header.segmentCount = static_cast<int>(segments);
        header.recordName.erase(slash);
    }
    if (fields.size() < 2 || !parseWholeNumber(fields[1].text, header.signalCount) || header.signalCount < 0)
        return std::string("the record line gives no signal count");
    if (fields.size() >= 3) {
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
        if (frames > 0) header.frameCount = frames;
    }
    if (fields.size() >= 5) header.startTime = std::string(fields[4].text);
    if (fields.size() >= 6) header.startDate = std::string(fields[5].text);
    return std::nullopt;
}

/// FORMAT[xSAMPLES][:SKEW][+OFFSET]
std::optional<std::string> parseFormatField(std::string_view text, WfdbSignal& signal) {
    std::string_view rest = text;
    auto number = [&rest](auto& value) {
        std::size_t end = 0;
        while (end < rest.size() &&
               (std::isdigit(static_cast<unsigned char>(rest[end])) || (end == 0 && rest[0] == '-')))
            ++end;
        bool ok = parseWholeNumber(rest.substr(0, end), value);
        rest.remove_prefix(end);
        return ok;
    };
    if (!number(signal.format)) return "the format '" + std::string(text) + "' is not a number";
    while (!rest.empty()) {
        char mark = rest.front();
        rest.remove_prefix(1);
        if (mark == 'x') {
            bool read = number(signal.samplesPerFrame);
            if (read && (signal.samplesPerFrame < 1 || signal.samplesPerFrame > kMaxSamplesPerFrame))
                return "the samples per frame in '" + std::string(text) + "' lie outside 1 to 1000000";
            if (read) continue;
        }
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
    if (std::size_t slash = gain.find('/'); slash != std::string_view::npos) {
        signal.units = std::string(gain.substr(slash + 1));
        gain = gain.substr(0, slash);
    }
    if (std::size_t open = gain.find('('); open != std::string_view::npos) {
        std::size_t close = gain.find(')', open);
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
    signal.fileName = std::string(fields[0].text);
    if (fields.size() < 2) return std::string("the signal line gives no format");
    if (auto why = parseFormatField(fields[1].text, signal)) return why;
    bool baselineGiven = false;
    if (fields.size() >= 3)
        if (auto why = parseGainField(fields[2].text, signal, baselineGiven)) return why;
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
    if (fields.size() > 5) signal.initialValue = initial;
    if (fields.size() > 6) signal.checksum = checksum;
    if (fields.size() > 8) {
        std::string_view description = line.substr(fields[8].at);
        while (!description.empty() && isBlank(description.back())) description.remove_suffix(1);
        signal.description = std::string(description);
    }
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
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::size_t first = 0;
        while (first < line.size() && isBlank(line[first])) ++first;
        line.remove_prefix(first);
        if (line.empty() || line.front() == '#') continue;
        if (!haveRecordLine) {
            if (auto why = parseRecordLine(line, header))
                return Outcome<WfdbHeader>::failure(lineError(lineNumber, *why));
            haveRecordLine = true;
        } else if (header.segmentCount > 0) {
            if (static_cast<int>(header.segments.size()) == header.segmentCount) continue;
            std::vector<Field> fields = fieldsOf(line);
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
    if (header.signalCount == 0) return Outcome<WfdbHeader>::failure("the record has no signals");
    if (static_cast<int>(header.segments.size()) < header.segmentCount)
        return Outcome<WfdbHeader>::failure("the record line announces " +
                                            std::to_string(header.segmentCount) + " segments, but " +
                                            std::to_string(header.segments.size()) + " are listed");
    if (header.segmentCount > 0) return header;
    if (static_cast<int>(header.signals.size()) < header.signalCount)
        return Outcome<WfdbHeader>::failure("the record line announces " +
                                            std::to_string(header.signalCount) + " signals, but " +
                                            std::to_string(header.signals.size()) + " are listed");
    return header;
}

// ---------------------------------------------------------------- the signal formats

bool wfdbFormatKnown(int format) {
    for (int known : {8, 16, 24, 32, 61, 80, 160, 212, 310, 311, 508, 516, 524})
        if (format == known) return true;
    return false;
}

bool wfdbFlacFormat(int format) { return format == 508 || format == 516 || format == 524; }

std::optional<int> wfdbInvalidValue(int format) {
    switch (format) {
        case 16:
        case 61:
        case 160:
        case 516:
            return -32768;
        case 24:
        case 524:
            return -8388608;
        case 32:
            return std::numeric_limits<int32_t>::min();
        case 80:
        case 508:
            return -128;
        case 212:
            return -2048;
        case 310:
        case 311:
            return -512;
    }
    return std::nullopt;  // format 8 stores differences: a sample cannot be marked
}

int64_t wfdbSamplesIn(int format, int64_t bytes) {
    switch (format) {
        case 16:
        case 61:
        case 160:
            return bytes / 2;
        case 8:
        case 80:
            return bytes;
        case 24:
            return bytes / 3;
        case 32:
            return bytes / 4;
        case 212:  // two samples in three bytes; the first needs two of them
            return bytes / 3 * 2 + (bytes % 3 >= 2 ? 1 : 0);
        case 310:  // three samples in two 16-bit words; the third needs both words
            return bytes / 4 * 3 + (bytes % 4 >= 2 ? 1 : 0);
        case 311:  // three samples in one 32-bit word, 10 bits each from the low end
            return bytes / 4 * 3 + (bytes % 4 >= 2 ? 1 : 0) + (bytes % 4 >= 3 ? 1 : 0);
    }
    return 0;
}

namespace {

/// The samples of format that a group of bytes holds, and the group's bytes;
/// a group starts a sample at its first byte.
std::pair<int64_t, int64_t> wfdbGroup(int format) {
    switch (format) {
        case 16:
        case 61:
        case 160:
            return {1, 2};
        case 24:
            return {1, 3};
        case 32:
            return {1, 4};
        case 212:
            return {2, 3};
        case 310:
        case 311:
            return {3, 4};
    }
    return {1, 1};
}

int signExtend(unsigned value, int bits) {
    unsigned sign = 1u << (bits - 1);
    return static_cast<int>((value ^ sign)) - static_cast<int>(sign);
}

/// Calls visit(value) for the first count samples of bytes, in file order.
template <typename Visit>
void forEachSample(int format, std::string_view bytes, int64_t count, Visit visit) {
    auto byte = [&bytes](int64_t at) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])); };
    auto limited = [&bytes](int64_t at) {
        return at < static_cast<int64_t>(bytes.size())
                   ? static_cast<unsigned>(static_cast<unsigned char>(bytes[at]))
                   : 0u;
    };
    int64_t done = 0;
    switch (format) {
        case 16:
            for (; done < count; ++done) visit(signExtend(byte(2 * done) | byte(2 * done + 1) << 8, 16));
            return;
        case 61:  // big-endian
            for (; done < count; ++done) visit(signExtend(byte(2 * done) << 8 | byte(2 * done + 1), 16));
            return;
        case 160:  // offset binary
            for (; done < count; ++done)
                visit(static_cast<int>(byte(2 * done) | byte(2 * done + 1) << 8) - 32768);
            return;
        case 24:
            for (; done < count; ++done)
                visit(signExtend(byte(3 * done) | byte(3 * done + 1) << 8 | byte(3 * done + 2) << 16, 24));
            return;
        case 32:
            for (; done < count; ++done)
                visit(static_cast<int32_t>(byte(4 * done) | byte(4 * done + 1) << 8 |
                                           byte(4 * done + 2) << 16 | byte(4 * done + 3) << 24));
            return;
        case 8:  // differences, summed by the caller
            for (; done < count; ++done) visit(signExtend(byte(done), 8));
            return;
        case 80:
            for (; done < count; ++done) visit(static_cast<int>(byte(done)) - 128);
            return;
        case 212:
            for (int64_t group = 0; done < count; ++group) {
                unsigned b0 = byte(3 * group), b1 = byte(3 * group + 1), b2 = limited(3 * group + 2);
                visit(signExtend(b0 | (b1 & 0x0f) << 8, 12));
                if (++done < count) visit(signExtend(b2 | (b1 & 0xf0) << 4, 12)), ++done;
            }
            return;
        case 310:
            for (int64_t group = 0; done < count; ++group) {
                unsigned w0 = byte(4 * group) | byte(4 * group + 1) << 8;
                unsigned w1 = limited(4 * group + 2) | limited(4 * group + 3) << 8;
                visit(signExtend(w0 >> 1 & 0x3ff, 10));
                if (++done < count) visit(signExtend(w1 >> 1 & 0x3ff, 10)), ++done;
                if (done < count) visit(signExtend((w0 >> 11 & 0x1f) | (w1 >> 11 & 0x1f) << 5, 10)), ++done;
            }
            return;
        case 311:
            for (int64_t group = 0; done < count; ++group) {
                unsigned w = byte(4 * group) | byte(4 * group + 1) << 8 | limited(4 * group + 2) << 16 |
                             limited(4 * group + 3) << 24;
                for (int k = 0; k < 3 && done < count; ++k, ++done)
                    visit(signExtend(w >> (10 * k) & 0x3ff, 10));
            }
            return;
    }
}

}  // namespace

std::vector<int> decodeWfdbSamples(int format, std::string_view bytes, int64_t count) {
    std::vector<int> samples(static_cast<std::size_t>(std::max<int64_t>(count, 0)));
    int* next = samples.data();
    forEachSample(format, bytes, count, [&next](int value) { *next++ = value; });
    return samples;
}

// ---------------------------------------------------------------- the record

namespace {

/// The signals that share one signal file.
struct SignalFile {
    std::string name;
    int format = 0;
    int64_t byteOffset = 0;
    std::vector<int> signals;     // indexes into the header's signals, in file order
    int64_t samplesPerFrame = 0;  // samples of all its signals in one frame
};

std::string folderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

int64_t fileSize(const std::string& path, int& error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        error = errno;
        return -1;
    }
    // A FIFO or a device would block or never end when read.
    if (!S_ISREG(info.st_mode)) error = kNotRegularFile;
    return static_cast<int64_t>(info.st_size);
}

/// A null signal (format 0): WFDB defines all its samples as missing, and it has no file.
bool isNullSignal(const WfdbSignal& signal) { return signal.format == 0; }

class WfdbRecord : public SourceRecord {
public:
    WfdbRecord(WfdbHeader header, std::vector<SignalFile> files, std::string folder, bool frameCountGiven)
        : header_(std::move(header)),
          files_(std::move(files)),
          folder_(std::move(folder)),
          frameCountGiven_(frameCountGiven) {
        for (const WfdbSignal& signal : header_.signals) {
            SourceChannel channel;
            channel.label = utf8FromRecordText(signal.description);
            channel.unit = utf8FromRecordText(signal.units);
            channel.samplesPerSecond = header_.frameRate * signal.samplesPerFrame;
            channel.sampleCount = (*header_.frameCount - signal.skew) * signal.samplesPerFrame;
            channel.step = 1.0 / signal.gain;
            channel.resolutionBits = signal.adcResolution;
            // Converters from EDF+ list its annotations as a signal of their own.
            channel.annotations = isEdfAnnotationLabel(signal.description);
            channels_.push_back(std::move(channel));
        }
        for (std::size_t k = 0; k < channels_.size(); ++k)
            if (channels_[k].label.empty()) channels_[k].label = "signal " + std::to_string(k + 1);
    }

    std::string formatName() const override { return "WFDB"; }
    std::string startText() const override {
        std::string text = header_.startDate;
        if (!header_.startTime.empty()) text += (text.empty() ? "" : " ") + header_.startTime;
        return text;
    }
    const std::vector<SourceChannel>& channels() const override { return channels_; }

    /// NAME.EXT beside the header, other than the header, the signal files and
    /// files of other kinds that records are often kept with.
    std::vector<std::string> annotationFiles() const override {
        static const std::set<std::string> kNotAnnotations = {"hea", "dat", "mat",  "edf",  "xws",
                                                              "txt", "csv", "json", "html", "png",
                                                              "pdf", "md5", "zip",  "gz"};
        std::vector<std::string> found;
        std::error_code error;
        std::string prefix = header_.recordName + ".";
        for (const auto& entry :
             std::filesystem::directory_iterator(folder_.empty() ? "." : folder_, error)) {
            std::string name = entry.path().filename().string();
            if (!name.starts_with(prefix) || !entry.is_regular_file(error)) continue;
            std::string extension = name.substr(prefix.size());
            bool signalFile = std::any_of(files_.begin(), files_.end(),
                                          [&name](const SignalFile& file) { return file.name == name; });
            if (!extension.empty() && !signalFile && !kNotAnnotations.count(extension)) found.push_back(name);
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    Outcome<std::vector<std::vector<double>>> read(const std::vector<SampleRange>& ranges) override {
        std::vector<std::vector<double>> values(ranges.size());
        for (std::size_t index = 0; index < files_.size(); ++index) {
            const SignalFile& file = files_[index];
            bool wanted = std::any_of(ranges.begin(), ranges.end(), [&file](const SampleRange& range) {
                return std::find(file.signals.begin(), file.signals.end(), range.channel) !=
                       file.signals.end();
            });
            if (!wanted) continue;
            if (auto why = readFile(index, ranges, values))
                return Outcome<std::vector<std::vector<double>>>::failure(*why);
        }
        fillNullSignals(ranges, values);
        return values;
    }

private:
    /// The ranges of null signals (format 0), which have no file: every sample missing.
    void fillNullSignals(const std::vector<SampleRange>& ranges,
                         std::vector<std::vector<double>>& values) const {
        for (std::size_t r = 0; r < ranges.size(); ++r)
            if (isNullSignal(header_.signals[static_cast<std::size_t>(ranges[r].channel)]))
                values[r].assign(static_cast<std::size_t>(ranges[r].count),
                                 std::numeric_limits<double>::quiet_NaN());
    }

    /// Decodes the file and keeps the ranges asked for: all of it, once, when
    /// it is small enough to check the checksums, which cover every sample;
    /// else only the frames the ranges need. Read a piece at a time either way.
    std::optional<std::string> readFile(std::size_t index, const std::vector<SampleRange>& ranges,
                                        std::vector<std::vector<double>>& values) {
        const SignalFile& file = files_[index];
        const std::string path = folder_ + file.name;
        int error = 0;
        int64_t dataBytes = fileSize(path, error) - file.byteOffset;
        if (error) return file.name + " cannot be read (" + systemErrorText(error) + ")";
        if (dataBytes < 0) return file.name + " is shorter than its byte offset";
        const bool flac = wfdbFlacFormat(file.format);
        const int64_t frames = *header_.frameCount;
        // A FLAC stream's size is that of its samples decoded (4 bytes each), not of its file.
        const bool small = flac ? frames <= kWholeSignalFileBytes / 4 / file.samplesPerFrame
                                : dataBytes <= kWholeSignalFileBytes;
        const bool whole = small && !checked_[index];
        // The frames to decode. A skewed signal's sample of frame f is stored in frame f + skew;
        // format 8 holds differences, summed from the start; a FLAC stream is decoded from its start.
        int64_t firstFrame = whole ? 0 : frames, endFrame = whole ? frames : 0;
        for (const SampleRange& range : ranges) {
            if (whole ||
                std::find(file.signals.begin(), file.signals.end(), range.channel) == file.signals.end())
                continue;
            const WfdbSignal& signal = header_.signals[static_cast<std::size_t>(range.channel)];
            const int64_t perFrame = signal.samplesPerFrame;
            firstFrame = std::min(firstFrame, range.first / perFrame + signal.skew);
            endFrame =
                std::max(endFrame, (range.first + range.count + perFrame - 1) / perFrame + signal.skew);
        }
        endFrame = std::min(endFrame, frames);
        // Format 8: the frames before the segment count only by their sum.
        const int64_t summedOnly = file.format == 8 ? firstFrame * file.samplesPerFrame : 0;
        if (file.format == 8) firstFrame = 0;
        if (firstFrame >= endFrame) return std::nullopt;
        auto [groupSamples, groupBytes] = wfdbGroup(file.format);
        const int64_t firstSample = firstFrame * file.samplesPerFrame / groupSamples * groupSamples;
        const int64_t total = endFrame * file.samplesPerFrame - firstSample;

        // Where each sample of a frame goes: which signal, and its number within that signal's frame.
        std::vector<int> signalAt, slotAt;
        for (int signal : file.signals)
            for (int slot = 0; slot < header_.signals[signal].samplesPerFrame; ++slot)
                signalAt.push_back(signal), slotAt.push_back(slot);
        std::vector<int16_t> sums(header_.signals.size(), 0);
        // Format 8: the sum of the differences, wide enough for a long record that drifts one way
        // from an initial value near the limit of an int.
        std::vector<int64_t> running(header_.signals.size(), 0);
        for (int signal : file.signals) running[signal] = header_.signals[signal].initialValue.value_or(0);
        std::optional<int> invalid = wfdbInvalidValue(file.format);
        // The ranges that read each signal, and each range's room made once.
        std::vector<std::vector<std::size_t>> rangesOf(header_.signals.size());
        for (std::size_t r = 0; r < ranges.size(); ++r)
            if (std::find(file.signals.begin(), file.signals.end(), ranges[r].channel) !=
                file.signals.end()) {
                rangesOf[static_cast<std::size_t>(ranges[r].channel)].push_back(r);
                values[r].reserve(values[r].size() + static_cast<std::size_t>(ranges[r].count));
            }
        int64_t at = firstSample;
        auto visit = [&](int code) {
            int64_t frame = at / file.samplesPerFrame;
            int inFrame = static_cast<int>(at % file.samplesPerFrame);
            ++at;
            int signal = signalAt[inFrame];
            const WfdbSignal& description = header_.signals[signal];
            const int64_t value = file.format == 8 ? running[signal] += code : code;
            sums[signal] =
                static_cast<int16_t>(static_cast<uint16_t>(sums[signal]) + static_cast<uint16_t>(value));
            // A skewed signal's sample of frame f is stored in frame f + skew.
            int64_t sample = (frame - description.skew) * description.samplesPerFrame + slotAt[inFrame];
            if (sample < 0) return;
            // The format's marker of a missing sample is no value.
            double physical = value == invalid
                                  ? std::numeric_limits<double>::quiet_NaN()
                                  : (static_cast<double>(value) - description.baseline) / description.gain;
            for (std::size_t r : rangesOf[static_cast<std::size_t>(signal)]) {
                const SampleRange& range = ranges[r];
                if (sample >= range.first && sample < range.first + range.count)
                    values[r].push_back(physical);
            }
        };
        if (flac) {
            Outcome<int64_t> decoded =
                decodeFlacSamples(path, firstSample, total, std::function<void(int)>(visit));
            if (!decoded.ok()) return file.name + " " + decoded.error();
            if (decoded.value() < total)
                return file.name + " is truncated: it holds " +
                       std::to_string((firstSample + decoded.value()) / file.samplesPerFrame) + " of the " +
                       std::to_string(frames) + " frames the header promises";
        } else {
            const int64_t startByte = firstSample / groupSamples * groupBytes;
            const int64_t endByte = (firstSample + total + groupSamples - 1) / groupSamples * groupBytes;
            const int64_t pieceBytes = kSignalPieceBytes / groupBytes * groupBytes;
            std::string content;
            for (int64_t byte = startByte, left = total; left > 0;) {
                const int64_t length = std::min(pieceBytes, endByte - byte);
                if (FileResult result = readFilePart(path, static_cast<uint64_t>(file.byteOffset + byte),
                                                     static_cast<std::size_t>(length), content);
                    !result.ok())
                    return file.name + " cannot be read (" + systemErrorText(result.error) + ")";
                const int64_t held = wfdbSamplesIn(file.format, static_cast<int64_t>(content.size()));
                const int64_t count = std::min(left, held);
                if (count < std::min(left, length / groupBytes * groupSamples) || count <= 0)
                    return truncated(file, byte + static_cast<int64_t>(content.size()));
                const int64_t summed = std::clamp<int64_t>(summedOnly - at, 0, count);
                if (summed > 0) {
                    sumDifferences(std::string_view(content).substr(0, static_cast<std::size_t>(summed)), at,
                                   file, running);
                    at += summed;
                }
                forEachSample(file.format, std::string_view(content).substr(static_cast<std::size_t>(summed)),
                              count - summed, visit);
                left -= count;
                byte += length;
            }
        }
        for (int signal : whole ? file.signals : std::vector<int>{}) {
            const WfdbSignal& description = header_.signals[signal];
            std::string name = "signal " + std::to_string(signal + 1) + " (" + channels_[signal].label + ")";
            // Without a sample count in the header, a checksum of 0 only holds the place of the fields after
            // it.
            bool placeholder = !frameCountGiven_ && description.checksum == 0;
            if (description.checksum && !placeholder &&
                static_cast<int16_t>(*description.checksum) != sums[signal]) {
                std::string mismatch = name + " fails its checksum: the header says " +
                                       std::to_string(*description.checksum) + ", the samples in " +
                                       file.name + " sum to " + std::to_string(sums[signal]);
                if (strict_) return mismatch;
                // The WFDB library itself only warns, after the last sample, and
                // goes on: some writers leave 0 or a wrong sum there.
                warnings_.push_back(mismatch + "; its values are read on (--strict refuses the record)");
            }
        }
        // Checked once: a segment listed many times, or a second read, takes only the frames it needs.
        if (whole) checked_[index] = true;
        return std::nullopt;
    }

    /// Adds the format-8 differences of bytes, the first of which is sample at of the file, to the
    /// running sums of their signals: the samples before a segment, never visited one by one.
    void sumDifferences(std::string_view bytes, int64_t at, const SignalFile& file,
                        std::vector<int64_t>& running) const {
        const std::size_t slots = static_cast<std::size_t>(file.samplesPerFrame);
        std::vector<int64_t> slotSums(slots, 0);
        if (slots == 1) {
            int64_t sum = 0;
            for (char c : bytes) sum += static_cast<signed char>(c);
            slotSums[0] = sum;
        } else {
            std::size_t slot = static_cast<std::size_t>(at % file.samplesPerFrame);
            for (char c : bytes) {
                slotSums[slot] += static_cast<signed char>(c);
                if (++slot == slots) slot = 0;
            }
        }
        std::size_t slot = 0;
        for (int signal : file.signals)
            for (int k = 0; k < header_.signals[signal].samplesPerFrame; ++k)
                running[signal] += slotSums[slot++];
    }

    std::string truncated(const SignalFile& file, int64_t bytes) const {
        int64_t framesHeld = wfdbSamplesIn(file.format, bytes) / file.samplesPerFrame;
        return file.name + " is truncated: it holds " + std::to_string(framesHeld) + " of the " +
               std::to_string(*header_.frameCount) + " frames the header promises";
    }

    WfdbHeader header_;
    std::vector<SignalFile> files_;
    std::string folder_;
    bool frameCountGiven_;
    std::vector<SourceChannel> channels_;
    std::vector<bool> checked_ = std::vector<bool>(files_.size(), false);  // read whole and checked
};

/// The frames a FLAC signal file holds, when its stream fits the signals the header gives it.
Outcome<int64_t> flacFrames(const std::string& path, int64_t fileBytes, const SignalFile& file) {
    using Result = Outcome<int64_t>;
    if (file.byteOffset != 0) return Result::failure("has a byte offset, which a FLAC stream cannot have");
    if (file.samplesPerFrame != static_cast<int>(file.signals.size()))
        return Result::failure(
            "holds a signal of several samples per frame, which FLAC files cannot hold here");
    Outcome<FlacStream> stream = flacStreamInfo(path);
    if (!stream.ok()) return Result::failure(stream.error());
    int bits = file.format - 500;
    if (stream->channels != static_cast<int>(file.signals.size()) || stream->bitsPerSample > bits)
        return Result::failure("holds " + std::to_string(stream->channels) + " channels of " +
                               std::to_string(stream->bitsPerSample) + " bits, not the " +
                               std::to_string(file.signals.size()) + " signals of " + std::to_string(bits) +
                               " bits the header gives it");
    // No FLAC frame holds more than 65536 samples of a channel in fewer than 10 bytes: a stream that says
    // it holds more than its bytes can is a bomb, and one that does not say is counted only that far.
    // (A file beyond 1 TB counts as 1 TB, so that the product stays inside int64.)
    const int64_t most =
        (std::min<int64_t>(fileBytes, int64_t{1} << 40) / kLeastFlacFrameBytes + 1) * kMostFlacFrameSamples;
    if (stream->frames > most)
        return Result::failure("says it holds " + std::to_string(stream->frames) +
                               " samples of each channel, more than " + std::to_string(fileBytes) +
                               " bytes of FLAC can hold");
    if (stream->frames > 0) return stream->frames;
    const int64_t channels = static_cast<int64_t>(file.signals.size());
    Outcome<int64_t> counted = decodeFlacSamples(path, 0, (most + 1) * channels, [](int) {});
    if (!counted.ok()) return Result::failure(counted.error());
    return counted.value() / channels;
}

Outcome<std::unique_ptr<SourceRecord>> openRecord(const std::string& headerPath, bool asSegment,
                                                  bool followLinks);

/// A record of several segments, each a record of its own (or "~", a gap).
/// Its channels are those of the layout header (variable layout: a segment
/// holds some of them, found by their labels) or of the first segment (fixed
/// layout: every segment holds them all, in that order).
class SegmentedRecord : public SourceRecord {
public:
    struct Part {
        int64_t firstFrame = 0, frames = 0;
        std::shared_ptr<SourceRecord> record;  // null for a gap; one for every listing of a segment
        std::vector<int> signalOf;             // the part's channel of each channel, -1 when absent
    };

    SegmentedRecord(WfdbHeader header, std::vector<SourceChannel> channels, std::vector<int> samplesPerFrame,
                    std::vector<Part> parts)
        : header_(std::move(header)),
          channels_(std::move(channels)),
          samplesPerFrame_(std::move(samplesPerFrame)),
          parts_(std::move(parts)) {}

    std::string formatName() const override { return "WFDB, " + std::to_string(parts_.size()) + " segments"; }
    /// The null segments ("~"): no signal has samples there.
    std::vector<RecordGap> gaps() const override {
        std::vector<RecordGap> found;
        for (const Part& part : parts_)
            if (!part.record)
                found.push_back({static_cast<double>(part.firstFrame) / header_.frameRate,
                                 static_cast<double>(part.firstFrame + part.frames) / header_.frameRate});
        return found;
    }
    const std::vector<SourceChannel>& channels() const override { return channels_; }
    std::string startText() const override {
        std::string text = header_.startDate;
        if (!header_.startTime.empty()) text += (text.empty() ? "" : " ") + header_.startTime;
        return text;
    }

    Outcome<std::vector<std::vector<double>>> read(const std::vector<SampleRange>& ranges) override {
        using Result = Outcome<std::vector<std::vector<double>>>;
        std::vector<std::vector<double>> values;
        for (const SampleRange& range : ranges)
            values.emplace_back(static_cast<std::size_t>(range.count),
                                std::numeric_limits<double>::quiet_NaN());
        // One read of each segment for all the leads: a segment's signal files are read and checked once.
        for (Part& part : parts_) {
            if (!part.record) continue;
            std::vector<SampleRange> pieces;  // the part's samples of each range it holds any of
            std::vector<std::size_t> rangeOf;
            for (std::size_t r = 0; r < ranges.size(); ++r) {
                const SampleRange& range = ranges[r];
                const int64_t perFrame = samplesPerFrame_[static_cast<std::size_t>(range.channel)];
                const int64_t first = part.firstFrame * perFrame,
                              end = (part.firstFrame + part.frames) * perFrame;
                const int64_t from = std::max(range.first, first);
                const int64_t to = std::min(range.first + range.count, end);
                const int signal = part.signalOf[static_cast<std::size_t>(range.channel)];
                if (from >= to || signal < 0) continue;
                pieces.push_back({signal, from - first, to - from});
                rangeOf.push_back(r);
            }
            if (pieces.empty()) continue;
            part.record->setStrict(strict_);
            Result read = part.record->read(pieces);
            for (std::string& warning : part.record->takeWarnings()) warnings_.push_back(std::move(warning));
            if (!read.ok()) return Result::failure(read.error());
            for (std::size_t piece = 0; piece < pieces.size(); ++piece) {
                const SampleRange& range = ranges[rangeOf[piece]];
                const int64_t from =
                    part.firstFrame * samplesPerFrame_[static_cast<std::size_t>(range.channel)] +
                    pieces[piece].first;
                std::copy(read.value()[piece].begin(), read.value()[piece].end(),
                          values[rangeOf[piece]].begin() + (from - range.first));
            }
        }
        return values;
    }

private:
    WfdbHeader header_;
    std::vector<SourceChannel> channels_;
    std::vector<int> samplesPerFrame_;
    std::vector<Part> parts_;
};

Outcome<std::unique_ptr<SourceRecord>> openSegmentedRecord(WfdbHeader header, const std::string& folder,
                                                           bool followLinks) {
    using Result = Outcome<std::unique_ptr<SourceRecord>>;
    std::vector<SourceChannel> channels;
    std::vector<int> samplesPerFrame;
    bool variable = header.segments.front().frames == 0;
    if (variable) {
        // The layout header: the signals of the whole record, without files.
        std::string text;
        Outcome<std::string> layoutPath = fileNamedInFolder(folder, header.segments.front().name + ".hea",
                                                            "the layout header", followLinks);
        if (!layoutPath.ok()) return Result::failure(layoutPath.error());
        if (FileResult result = readWholeFile(layoutPath.value(), text, kMaxHeaderBytes); !result.ok())
            return Result::failure(header.segments.front().name + ".hea cannot be read (" +
                                   systemErrorText(result.error) + ")");
        Outcome<WfdbHeader> layout = parseWfdbHeader(text);
        if (!layout.ok()) return Result::failure(header.segments.front().name + ".hea: " + layout.error());
        for (std::size_t k = 0; k < layout->signals.size(); ++k) {
            const WfdbSignal& signal = layout->signals[k];
            SourceChannel channel;
            channel.label = signal.description.empty() ? "signal " + std::to_string(k + 1)
                                                       : utf8FromRecordText(signal.description);
            channel.unit = utf8FromRecordText(signal.units);
            channel.samplesPerSecond = header.frameRate * signal.samplesPerFrame;
            channel.step = 1.0 / signal.gain;
            channel.resolutionBits = signal.adcResolution;
            channels.push_back(std::move(channel));
            samplesPerFrame.push_back(signal.samplesPerFrame);
        }
    }
    std::vector<SegmentedRecord::Part> parts;
    std::map<std::string, std::shared_ptr<SourceRecord>> opened;  // each segment once, however often listed
    int64_t frames = 0;
    for (std::size_t s = variable ? 1 : 0; s < header.segments.size(); ++s) {
        const WfdbSegment& segment = header.segments[s];
        SegmentedRecord::Part part{frames, segment.frames, nullptr, {}};
        if (auto why = addCount("segment length", frames, segment.frames, kMaxRecordFrames))
            return Result::failure(*why);
        if (segment.name != "~") {
            std::string name = "segment " + segment.name;
            std::shared_ptr<SourceRecord>& record = opened[segment.name];
            if (!record) {
                Outcome<std::string> path =
                    fileNamedInFolder(folder, segment.name + ".hea", name, followLinks);
                if (!path.ok()) return Result::failure(path.error());
                Outcome<std::unique_ptr<SourceRecord>> segmentRecord =
                    openRecord(path.value(), true, followLinks);
                if (!segmentRecord.ok()) return Result::failure(name + ": " + segmentRecord.error());
                record = std::move(segmentRecord.value());
            }
            part.record = record;
            const std::vector<SourceChannel>& own = part.record->channels();
            if (channels.empty())  // fixed layout: the first segment's signals
                for (const SourceChannel& channel : own) {
                    std::optional<int64_t> perFrame =
                        roundedWithin(channel.samplesPerSecond / header.frameRate, kMaxSamplesPerFrame);
                    if (!perFrame || *perFrame < 1)
                        return Result::failure(name + " records " + channel.label +
                                               " at a rate that is no whole multiple of the record's");
                    channels.push_back(channel);
                    samplesPerFrame.push_back(static_cast<int>(*perFrame));
                }
            for (std::size_t k = 0; k < channels.size(); ++k) {
                int found = -1;
                if (!variable && k < own.size()) found = static_cast<int>(k);
                for (std::size_t j = 0; variable && j < own.size() && found < 0; ++j)
                    if (own[j].label == channels[k].label) found = static_cast<int>(j);
                if (found >= 0 && own[found].samplesPerSecond != channels[k].samplesPerSecond)
                    return Result::failure(name + " records " + channels[k].label + " at " +
                                           std::to_string(own[found].samplesPerSecond) +
                                           " samples per second, not at the record's rate");
                if (found >= 0 && own[found].sampleCount < segment.frames * samplesPerFrame[k])
                    return Result::failure(name + " holds fewer samples than the record's header gives it");
                part.signalOf.push_back(found);
            }
            if (!variable && own.size() != channels.size())
                return Result::failure(name + " has " + std::to_string(own.size()) + " signals, not the " +
                                       std::to_string(channels.size()) + " of the first segment");
        }
        parts.push_back(std::move(part));
    }
    if (channels.empty())
        return Result::failure("the record of several segments has no segment with samples");
    for (std::size_t k = 0; k < channels.size(); ++k) channels[k].sampleCount = frames * samplesPerFrame[k];
    return Result(std::make_unique<SegmentedRecord>(std::move(header), std::move(channels),
                                                    std::move(samplesPerFrame), std::move(parts)));
}

Outcome<std::unique_ptr<SourceRecord>> openRecord(const std::string& headerPath, bool asSegment,
                                                  bool followLinks) {
    using Result = Outcome<std::unique_ptr<SourceRecord>>;
    std::string text;
    if (FileResult result = readWholeFile(headerPath, text, kMaxHeaderBytes); !result.ok())
        return Result::failure("cannot be read (" + systemErrorText(result.error) + ")");
    Outcome<WfdbHeader> header = parseWfdbHeader(text);
    if (!header.ok()) return Result::failure(header.error());
    if (header->segmentCount > 0) {
        // A segment is a record of one segment: never a record of several again.
        if (asSegment) return Result::failure("is itself a record of several segments");
        return openSegmentedRecord(std::move(header.value()), folderOf(headerPath), followLinks);
    }

    std::vector<SignalFile> files;
    std::set<std::string> fileNames;  // a set: a header of many thousand signals is checked at once
    for (std::size_t k = 0; k < header->signals.size(); ++k) {
        const WfdbSignal& signal = header->signals[k];
        std::string name = "signal " + std::to_string(k + 1);
        if (isNullSignal(signal)) continue;
        if (!wfdbFormatKnown(signal.format))
            return Result::failure(
                name + " is in format " + std::to_string(signal.format) +
                "; the formats read are 8, 16, 24, 32, 61, 80, 160, 212, 310, 311, 508, 516 and 524");
        if (signal.skew < 0)
            return Result::failure(name + " has a negative skew (" + std::to_string(signal.skew) + ")");
        if (signal.fileName == "-")
            return Result::failure(name + " comes from standard input, which is not supported");
        if (files.empty() || files.back().name != signal.fileName) {
            // Each file once: a header of many signals of one file is checked at once.
            if (Outcome<std::string> path =
                    fileNamedInFolder(folderOf(headerPath), signal.fileName, name, followLinks);
                !path.ok())
                return Result::failure(path.error());
            if (!fileNames.insert(signal.fileName).second)
                return Result::failure("the signals of " + signal.fileName + " are not listed together");
            files.push_back({signal.fileName, signal.format, signal.byteOffset, {}, 0});
        } else if (files.back().format != signal.format) {
            return Result::failure("the signals of " + signal.fileName + " are in different formats");
        }
        files.back().signals.push_back(static_cast<int>(k));
        files.back().samplesPerFrame += signal.samplesPerFrame;
        // The frame's layout is held sample by sample while the file is read.
        if (files.back().samplesPerFrame > kMaxSamplesPerFrame)
            return Result::failure("the samples per frame of " + signal.fileName +
                                   " sum to more than 1000000");
    }

    bool frameCountGiven = header->frameCount.has_value();
    if (!frameCountGiven && files.empty())
        return Result::failure(
            "gives no sample count, and its signals (format 0) have no file to count them in");
    std::string folder = folderOf(headerPath);
    for (const SignalFile& file : files) {
        int error = 0;
        int64_t size = fileSize(folder + file.name, error);
        if (size < 0) return Result::failure(file.name + " cannot be read (" + systemErrorText(error) + ")");
        if (error == kNotRegularFile) return Result::failure(file.name + " is not a regular file");
        int64_t frames =
            wfdbSamplesIn(file.format, std::max<int64_t>(0, size - file.byteOffset)) / file.samplesPerFrame;
        if (wfdbFlacFormat(file.format)) {
            Outcome<int64_t> held = flacFrames(folder + file.name, size, file);
            if (!held.ok()) return Result::failure(file.name + " " + held.error());
            frames = held.value();
        }
        if (!header->frameCount) {
            if (auto why = countOutOfRange("number of frames in " + file.name, frames, kMaxRecordFrames))
                return Result::failure(*why);
            header->frameCount = frames;
        }
        if (frames < *header->frameCount)
            return Result::failure(file.name + " is truncated: it holds " + std::to_string(frames) +
                                   " of the " + std::to_string(*header->frameCount) +
                                   " frames the header promises");
    }
    int maxSkew = 0;
    for (const WfdbSignal& signal : header->signals) maxSkew = std::max(maxSkew, signal.skew);
    if (*header->frameCount <= maxSkew) return Result::failure("the record holds no samples");
    return Result(
        std::make_unique<WfdbRecord>(std::move(header.value()), std::move(files), folder, frameCountGiven));
}

}  // namespace

Outcome<std::unique_ptr<SourceRecord>> openWfdbRecord(const std::string& headerPath, bool followLinks) {
    return openRecord(headerPath, false, followLinks);
}

}  // namespace tracemark
