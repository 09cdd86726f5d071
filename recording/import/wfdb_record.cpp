#include "recording/import/wfdb_record.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <set>

#include "platform/file_io.h"
#include "recording/import/named_files.h"
#include "recording/import/record_limits.h"
#include "recording/import/wfdb_flac.h"
#include "recording/import/wfdb_formats.h"

namespace tracemark {

namespace {

// Signal files up to this size are read whole, so that the checksums, which
// cover every sample, are checked; of a larger one only the frames needed.
constexpr int64_t kWholeSignalFileBytes = 64 << 20;
// A signal file is read this many bytes at a time (less the end of a group of samples).
constexpr int64_t kSignalPieceBytes = 1 << 20;
// The densest FLAC: a frame of 65536 samples of a channel, constant, in 10 bytes.
constexpr int64_t kLeastFlacFrameBytes = 10;
constexpr int64_t kMostFlacFrameSamples = 65536;

/// The signals that share one signal file.
struct SignalFile {
    std::string name;
    int format = 0;
    int64_t byteOffset = 0;
    std::vector<int> signals;     // indexes into the header's signals, in file order
    int64_t samplesPerFrame = 0;  // samples of all its signals in one frame
};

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
        auto [firstFrame, endFrame] = framesToDecode(file, ranges, whole);
        const WfdbFormat& format = *findWfdbFormat(file.format);
        const bool differences = format.packing == WfdbPacking::Differences8;
        // Format 8: the frames before the segment count only by their sum.
        const int64_t summedOnly = differences ? firstFrame * file.samplesPerFrame : 0;
        if (differences) firstFrame = 0;
        if (firstFrame >= endFrame) return std::nullopt;
        const int64_t groupSamples = format.groupSamples;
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
            const int64_t value = differences ? running[signal] += code : code;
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
        } else if (auto why = readPieces(file, path, firstSample, total, summedOnly, at, running, visit)) {
            return why;
        }
        if (whole)
            if (auto why = checkSums(file, sums)) return why;
        // Checked once: a segment listed many times, or a second read, takes only the frames it needs.
        if (whole) checked_[index] = true;
        return std::nullopt;
    }

    /// Reads the samples [firstSample, firstSample + total) of a signal file of bytes a piece at a time
    /// and gives each to visit; the samples before summedOnly (format 8) are only added to running.
    /// at is the file's sample that visit takes next.
    template <typename Visit>
    std::optional<std::string> readPieces(const SignalFile& file, const std::string& path,
                                          int64_t firstSample, int64_t total, int64_t summedOnly, int64_t& at,
                                          std::vector<int64_t>& running, Visit& visit) const {
        const WfdbFormat& format = *findWfdbFormat(file.format);
        const int64_t groupSamples = format.groupSamples, groupBytes = format.groupBytes;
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
            forEachWfdbSample(format, std::string_view(content).substr(static_cast<std::size_t>(summed)),
                              count - summed, visit);
            left -= count;
            byte += length;
        }
        return std::nullopt;
    }

    /// The frames [first, end) to decode for the ranges. A skewed signal's sample of frame f is stored
    /// in frame f + skew; format 8 holds differences, summed from the start; a FLAC stream is decoded
    /// from its start.
    std::pair<int64_t, int64_t> framesToDecode(const SignalFile& file, const std::vector<SampleRange>& ranges,
                                               bool whole) const {
        const int64_t frames = *header_.frameCount;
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
        return {firstFrame, endFrame};
    }

    /// Checks the sums of a file read whole against the checksums of its signals.
    std::optional<std::string> checkSums(const SignalFile& file, const std::vector<int16_t>& sums) {
        for (int signal : file.signals) {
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
    int bits = findWfdbFormat(file.format)->bits;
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

/// The signal files of the header's signals, each once, with the signals it
/// holds in file order; null signals (format 0) have none.
Outcome<std::vector<SignalFile>> signalFilesOf(const WfdbHeader& header, const std::string& headerPath,
                                               bool followLinks) {
    using Files = Outcome<std::vector<SignalFile>>;
    std::vector<SignalFile> files;
    std::set<std::string> fileNames;  // a set: a header of many thousand signals is checked at once
    for (std::size_t k = 0; k < header.signals.size(); ++k) {
        const WfdbSignal& signal = header.signals[k];
        std::string name = "signal " + std::to_string(k + 1);
        if (isNullSignal(signal)) continue;
        if (!wfdbFormatKnown(signal.format))
            return Files::failure(
                name + " is in format " + std::to_string(signal.format) +
                "; the formats read are 8, 16, 24, 32, 61, 80, 160, 212, 310, 311, 508, 516 and 524");
        if (signal.skew < 0)
            return Files::failure(name + " has a negative skew (" + std::to_string(signal.skew) + ")");
        if (signal.fileName == "-")
            return Files::failure(name + " comes from standard input, which is not supported");
        if (files.empty() || files.back().name != signal.fileName) {
            // Each file once: a header of many signals of one file is checked at once.
            if (Outcome<std::string> path =
                    fileNamedInFolder(folderOfHeader(headerPath), signal.fileName, name, followLinks);
                !path.ok())
                return Files::failure(path.error());
            if (!fileNames.insert(signal.fileName).second)
                return Files::failure("the signals of " + signal.fileName + " are not listed together");
            files.push_back({signal.fileName, signal.format, signal.byteOffset, {}, 0});
        } else if (files.back().format != signal.format) {
            return Files::failure("the signals of " + signal.fileName + " are in different formats");
        }
        files.back().signals.push_back(static_cast<int>(k));
        files.back().samplesPerFrame += signal.samplesPerFrame;
        // The frame's layout is held sample by sample while the file is read.
        if (files.back().samplesPerFrame > kMaxWfdbSamplesPerFrame)
            return Files::failure("the samples per frame of " + signal.fileName +
                                  " sum to more than 1000000");
    }
    return files;
}

}  // namespace

Outcome<std::unique_ptr<SourceRecord>> openWfdbSignalFiles(WfdbHeader header, const std::string& headerPath,
                                                           bool followLinks) {
    using Result = Outcome<std::unique_ptr<SourceRecord>>;
    Outcome<std::vector<SignalFile>> listed = signalFilesOf(header, headerPath, followLinks);
    if (!listed.ok()) return Result::failure(listed.error());
    std::vector<SignalFile> files = std::move(listed.value());

    bool frameCountGiven = header.frameCount.has_value();
    if (!frameCountGiven && files.empty())
        return Result::failure(
            "gives no sample count, and its signals (format 0) have no file to count them in");
    std::string folder = folderOfHeader(headerPath);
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
        if (!header.frameCount) {
            if (auto why = countOutOfRange("number of frames in " + file.name, frames, kMaxRecordFrames))
                return Result::failure(*why);
            header.frameCount = frames;
        }
        if (frames < *header.frameCount)
            return Result::failure(file.name + " is truncated: it holds " + std::to_string(frames) +
                                   " of the " + std::to_string(*header.frameCount) +
                                   " frames the header promises");
    }
    int maxSkew = 0;
    for (const WfdbSignal& signal : header.signals) maxSkew = std::max(maxSkew, signal.skew);
    if (*header.frameCount <= maxSkew) return Result::failure("the record holds no samples");
    return Result(std::make_unique<WfdbRecord>(std::move(header), std::move(files), folder, frameCountGiven));
}

}  // namespace tracemark
