/*
 * Reads EDF/EDF+ and BDF/BDF+ recordings straight from the file with pread, never loading them
 * whole. openEdfRecord reads enough of the file for checkEdfHeader and bounds the record's size.
 * It then computes every data record's start: from the record duration, or for EDF+D from each
 * record's first annotation onset. It then hands the open descriptor to EdfRecord, which closes it
 * on destruction. EdfRecord builds one SourceChannel per signal on a time axis where gaps between
 * EDF+D records are sample numbers without data. It decodes requested ranges to physical values on
 * demand and leaves gaps as NaN.
 */
#include "recording/import/edf_reader.h"

// Sections: the data records' start times; the record.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/file_io.h"
#include "recording/import/edf_header.h"
#include "recording/import/record_limits.h"

namespace tracemark {

namespace {

/// The most data records of a file: their start times take 32 MB (46 days of data records of 1 s).
constexpr int64_t kMaxEdfDataRecords = 4'000'000;

/// Reads exactly size bytes at offset; false on an error or the file's end.
bool readAt(int fd, int64_t offset, std::size_t size, std::string& bytes) {
    // pread keeps no file position, so each read needs no seek; a short read resumes where it
    // stopped.
    bytes.resize(size);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, bytes.data() + done, size - done, static_cast<off_t>(offset) + done);
        // A read interrupted by a signal is retried; end of file or any other error gives false.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// ---------------------------------------------------------------- the data records' start times

/// The onset of the first TAL of a data record's annotations (its start time,
/// "+12.5\x14\x14" in EDF+), in seconds; nothing when it is not there.
std::optional<double> timeKeepingOnset(std::string_view annotations) {
    // A time-keeping onset ends at the first 0x14, and a 0x15 first means the TAL carries a
    // duration. Fewer than 2 bytes cannot hold a sign and a digit.
    std::size_t end = annotations.find_first_of("\x14\x15");
    if (end == std::string_view::npos || end < 2 || annotations[end] != '\x14') return std::nullopt;
    std::string_view onset = annotations.substr(0, end);
    bool negative = onset.front() == '-';
    // An EDF+ onset always carries a sign; it is stripped before from_chars, which rejects a
    // leading '+', and re-applied after.
    if (onset.front() != '+' && !negative) return std::nullopt;
    onset.remove_prefix(1);
    double value = 0;
    auto [stop, error] = std::from_chars(onset.data(), onset.data() + onset.size(), value);
    // The whole onset must parse to a finite number, so '+12.5x' or '+inf' give nothing.
    if (error != std::errc() || stop != onset.data() + onset.size() || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

/// The start of every data record in seconds from the first one's.
Outcome<std::vector<double>> recordStarts(int fd, const EdfLayout& layout, int64_t recordBytes) {
    using Result = Outcome<std::vector<double>>;
    // openEdfRecord checks recordCount against kMaxEdfDataRecords before this allocation, and
    // checkEdfHeader has made it at least 1.
    std::vector<double> starts(static_cast<std::size_t>(layout.recordCount));
    if (!layout.discontinuous) {
        // A continuous file needs no reading: record r starts at r × recordSeconds, e.g. 0, 2, 4
        // for 2-second records.
        for (std::size_t r = 0; r < starts.size(); ++r)
            starts[r] = static_cast<double>(r) * layout.recordSeconds;
        return starts;
    }
    int64_t offset = 0, bytesPerSample = layout.bdf ? 3 : 2;
    const EdfLayout::Signal* notes = nullptr;
    // offset becomes the byte position of the first annotation signal within a data record, the
    // summed sizes of the signals before it. Only that signal is read.
    for (const EdfLayout::Signal& signal : layout.signals) {
        if (isEdfAnnotationLabel(signal.label)) {
            notes = &signal;
            break;
        }
        offset += signal.samplesPerRecord * bytesPerSample;
    }
    if (!notes)
        return Result::failure("the discontinuous (EDF+D) file has no annotation channel for its times");
    std::string bytes;
    double first = 0;
    for (int64_t r = 0; r < layout.recordCount; ++r) {
        std::optional<double> onset;
        // Record r lies at headerBytes + r × recordBytes; a failed read and a missing onset give
        // the same message.
        if (readAt(fd, layout.headerBytes + r * recordBytes + offset,
                   static_cast<std::size_t>(notes->samplesPerRecord * bytesPerSample), bytes))
            onset = timeKeepingOnset(bytes);
        std::string which = "data record " + std::to_string(r + 1);
        if (!onset)
            return Result::failure(which + " of the discontinuous (EDF+D) file has no readable start time");
        // Every sample number made from a start must fit: the onset is bounded, and so is its sample at
        // the fastest signal's rate.
        if (auto why = decimalOutOfRange("start time", *onset, -kMaxRecordSeconds, kMaxRecordSeconds))
            return Result::failure(which + " of the discontinuous (EDF+D) file: " + *why + " s");
        if (r == 0) first = *onset;
        // Starts are kept relative to the first record's onset, so onsets 100, 101 and 105 with
        // 1-second records give 0, 1 and 5.
        double start = *onset - first;
        for (const EdfLayout::Signal& signal : layout.signals)
            if (!roundedWithin(start * static_cast<double>(signal.samplesPerRecord) / layout.recordSeconds,
                               kMaxRecordFrames))
                return Result::failure(which +
                                       " of the discontinuous (EDF+D) file starts at a sample beyond " +
                                       std::to_string(kMaxRecordFrames));
        // Records may not overlap: with 1-second records, a start of 0.5 after one at 0 fails, and
        // 1e-7 absorbs rounding of decimal onsets. This keeps starts ascending, which readRange's
        // binary search needs.
        if (r > 0 && start < starts[r - 1] + layout.recordSeconds - 1e-7) {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.6g", start);
            return Result::failure(which + " starts at " + seconds +
                                   " s, before the data record before it ends");
        }
        starts[static_cast<std::size_t>(r)] = start;
    }
    return starts;
}

// ---------------------------------------------------------------- the record

/// Whether the header's dd.mm.yy and hh.mm.ss make a date and a time of day (no 31.02. or 25.61.00).
bool plausibleStart(const EdfLayout& layout) {
    // dottedTriple has already guaranteed digits at these places, so each value is 0 to 99.
    auto two = [](const std::string& text, std::size_t at) { return std::atoi(text.substr(at, 2).c_str()); };
    const int day = two(layout.startDate, 0), month = two(layout.startDate, 3),
              year = two(layout.startDate, 6);
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
    // 29 February passes the table and is rejected here when the two-digit year is not a multiple
    // of 4.
    if (month == 2 && day == 29 && year % 4 != 0) return false;
    // Hours must be 0–23, minutes and seconds 0–59.
    return two(layout.startTime, 0) < 24 && two(layout.startTime, 3) < 60 && two(layout.startTime, 6) < 60;
}

/// "2009-12-10 12:44:02" from the header's dd.mm.yy and hh.mm.ss (years 85 to 99 are 19xx);
/// the header's own text when that is no date.
std::string startOf(const EdfLayout& layout) {
    if (!plausibleStart(layout)) return layout.startDate + " " + layout.startTime;  // as the header gives it
    int year = std::atoi(layout.startDate.substr(6, 2).c_str());
    // Two-digit years 85–99 become 1985–1999 and 00–84 become 2000–2084. For example, 10.12.09 at
    // 12.44.02 gives 2009-12-10 12:44:02.
    year += year >= 85 ? 1900 : 2000;
    std::string time = layout.startTime;
    std::replace(time.begin(), time.end(), '.', ':');
    return std::to_string(year) + "-" + layout.startDate.substr(3, 2) + "-" + layout.startDate.substr(0, 2) +
           " " + time;
}

class EdfRecord : public SourceRecord {
public:
    // Takes ownership of fd, which the destructor closes; copying is deleted so it is closed only
    // once. starts must be non-empty because the channel sample counts below read its last
    // element.
    EdfRecord(int fd, EdfLayout layout, std::vector<double> starts)
        : fd_(fd), layout_(std::move(layout)), starts_(std::move(starts)) {
        if (!layout_.readAsPlain.empty()) warnings_.push_back(layout_.readAsPlain);
        bytesPerSample_ = layout_.bdf ? 3 : 2;
        for (const EdfLayout::Signal& signal : layout_.signals) {
            // offsets_[k] is signal k's byte position within a data record, the sum of the earlier
            // signals' sizes. recordBytes_ ends as the record's full size.
            offsets_.push_back(recordBytes_);
            recordBytes_ += signal.samplesPerRecord * bytesPerSample_;
            SourceChannel channel;
            channel.label = utf8FromRecordText(signal.label);
            channel.unit = utf8FromRecordText(signal.unit);
            if (channel.label.empty()) channel.label = "channel";
            channel.samplesPerSecond = static_cast<double>(signal.samplesPerRecord) / layout_.recordSeconds;
            // Gaps count as samples on this axis. With 256 samples per 1-second record and starts
            // 0, 1 and 5, the count is 5 × 256 + 256 = 1536.
            channel.sampleCount = firstSampleOf(signal, starts_.size() - 1) + signal.samplesPerRecord;
            double scale = (signal.physicalMax - signal.physicalMin) /
                           static_cast<double>(signal.digitalMax - signal.digitalMin);
            // A negative scale (a physical range inverted against the digital one) is kept as a
            // positive step plus the inverted flag.
            channel.step = std::fabs(scale);
            channel.inverted = scale < 0;
            // Bits covering the digital range: -32768..32767 spans 65536 values, giving 16.
            channel.resolutionBits = static_cast<int>(
                std::ceil(std::log2(static_cast<double>(signal.digitalMax - signal.digitalMin) + 1)));
            channel.annotations = isEdfAnnotationLabel(signal.label);
            // BioSemi's trigger and status word: bits, not a voltage.
            channel.trigger = layout_.bdf && signal.label == "Status";
            channel.annotations = channel.annotations || channel.trigger;
            channels_.push_back(std::move(channel));
        }
    }
    ~EdfRecord() override { ::close(fd_); }

    /// The fraction of a second after the header's start time at which an
    /// EDF+ file's first data record starts (its first annotation's onset),
    /// as ".5" ("" when it starts on the second or does not say).
    std::string subSecondStart() const {
        if (!layout_.plus) return "";
        for (std::size_t k = 0; k < layout_.signals.size(); ++k) {
            if (!isEdfAnnotationLabel(layout_.signals[k].label)) continue;
            std::string bytes;
            // Reads the first data record's bytes of the first annotation signal only; a failed
            // read yields no fraction.
            if (!readAt(fd_, layout_.headerBytes + offsets_[k],
                        static_cast<std::size_t>(layout_.signals[k].samplesPerRecord * bytesPerSample_),
                        bytes))
                return "";
            std::optional<double> onset = timeKeepingOnset(bytes);
            // Only onsets strictly between 0 and 1 second count as a fraction after the header's
            // whole second.
            if (!onset || *onset <= 0 || *onset >= 1) return "";
            char text[16];
            // 0.5 prints as 0.500000; text + 1 drops the leading 0 and the loop trims the trailing
            // zeros, leaving .5.
            std::snprintf(text, sizeof text, "%.6f", *onset);
            std::string fraction = text + 1;  // ".500000"
            while (fraction.back() == '0') fraction.pop_back();
            return fraction;
        }
        return "";
    }
    EdfRecord(const EdfRecord&) = delete;
    EdfRecord& operator=(const EdfRecord&) = delete;

    std::string formatName() const override {
        return std::string(layout_.bdf ? "BDF" : "EDF") + (layout_.plus ? "+" : "");
    }
    const std::vector<SourceChannel>& channels() const override { return channels_; }
    // The fraction is appended whether startOf converted the date or returned the header's own
    // text.
    std::string startText() const override { return startOf(layout_) + subSecondStart(); }

    std::vector<RecordGap> gaps() const override {
        std::vector<RecordGap> found;
        for (std::size_t r = 1; r < starts_.size(); ++r) {
            // A gap runs from one record's end to the next one's start, e.g. records of 1 second
            // starting at 0 and 3 give a gap from 1 to 3. Differences within 1e-7 count as
            // rounding.
            double end = starts_[r - 1] + layout_.recordSeconds;
            if (starts_[r] > end + 1e-7) found.push_back({end, starts_[r]});
        }
        return found;
    }

    Outcome<std::vector<std::vector<double>>> read(const std::vector<SampleRange>& ranges) override {
        using Result = Outcome<std::vector<std::vector<double>>>;
        std::vector<std::vector<double>> values;
        for (const SampleRange& range : ranges) {
            // Each buffer starts as NaN, so samples in gaps, which readRange never writes, stay
            // NaN. The first failing range fails the whole call.
            values.emplace_back(static_cast<std::size_t>(range.count),
                                std::numeric_limits<double>::quiet_NaN());
            if (auto why = readRange(range, values.back())) return Result::failure(*why);
        }
        return values;
    }

private:
    /// The number of the signal's first sample in data record r on the record's time axis.
    int64_t firstSampleOf(const EdfLayout::Signal& signal, std::size_t r) const {
        // Rounds instead of truncating, so a start of 2.9999999 seconds at 256 samples per second
        // gives sample 768, not 767.
        return std::llround(starts_[r] * static_cast<double>(signal.samplesPerRecord) /
                            layout_.recordSeconds);
    }

    /// Fills the samples of the data records the range touches; the rest (gaps) stay NaN.
    std::optional<std::string> readRange(const SampleRange& range, std::vector<double>& values) {
        const EdfLayout::Signal& signal = layout_.signals[static_cast<std::size_t>(range.channel)];
        double scale = (signal.physicalMax - signal.physicalMin) /
                       static_cast<double>(signal.digitalMax - signal.digitalMin);
        // physical = digital × scale + offset maps digitalMin to physicalMin. Digital
        // -32768..32767 and physical -3276.8..3276.7 give a scale of 0.1 and an offset of 0.
        double offset = signal.physicalMin - scale * static_cast<double>(signal.digitalMin);
        int64_t end = range.first + range.count;
        // The last data record that starts at or before the range's first sample.
        auto after =
            std::upper_bound(starts_.begin(), starts_.end(), range.first, [&](int64_t sample, double start) {
                return sample < std::llround(start * static_cast<double>(signal.samplesPerRecord) /
                                             layout_.recordSeconds);
            });
        std::size_t r = after == starts_.begin() ? 0 : static_cast<std::size_t>(after - starts_.begin()) - 1;
        std::string bytes;
        for (; r < starts_.size(); ++r) {
            int64_t first = firstSampleOf(signal, r);
            // Records ascend, so the first one starting at or past the range's end ends the loop.
            if (first >= end) break;
            // Clips the record to the range: a range 700..800 and a record starting at 768 read
            // samples 768..800.
            int64_t from = std::max(range.first, first), to = std::min(end, first + signal.samplesPerRecord);
            if (from >= to) continue;
            // The byte position is the header, then r whole records, then the signal's place in
            // the record, then the samples skipped.
            int64_t at = layout_.headerBytes + static_cast<int64_t>(r) * recordBytes_ +
                         offsets_[static_cast<std::size_t>(range.channel)] + (from - first) * bytesPerSample_;
            if (!readAt(fd_, at, static_cast<std::size_t>((to - from) * bytesPerSample_), bytes))
                return "data record " + std::to_string(r + 1) + " cannot be read (" + systemErrorText(errno) +
                       ")";
            for (int64_t i = 0; i < to - from; ++i) {
                auto byte = [&bytes, this, i](int k) {
                    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i * bytesPerSample_ + k]));
                };
                // Samples are little-endian two's complement. Sixteen bits are cast to int16_t; 24
                // bits are shifted up by 8 and back with the sign, so FF FF FF gives -1 and 00 00
                // 80 gives -8388608.
                int32_t digital =
                    bytesPerSample_ == 2
                        ? static_cast<int16_t>(byte(0) | byte(1) << 8)
                        : static_cast<int32_t>((byte(0) | byte(1) << 8 | byte(2) << 16) << 8) >> 8;
                values[static_cast<std::size_t>(from - range.first + i)] = digital * scale + offset;
            }
        }
        return std::nullopt;
    }

    int fd_;
    EdfLayout layout_;
    std::vector<double> starts_;  // of every data record, in seconds from the first
    int64_t bytesPerSample_ = 2;
    int64_t recordBytes_ = 0;
    std::vector<int64_t> offsets_;  // of each signal within a data record, in bytes
    std::vector<SourceChannel> channels_;
};

}  // namespace

Outcome<std::unique_ptr<SourceRecord>> openEdfRecord(const std::string& path) {
    using Result = Outcome<std::unique_ptr<SourceRecord>>;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);  // a FIFO never blocks
    if (fd < 0) return Result::failure("cannot be read (" + systemErrorText(errno) + ")");
    // fail closes fd on every error before EdfRecord takes it over.
    auto fail = [fd](const std::string& why) {
        ::close(fd);
        return Result::failure(why);
    };
    struct stat info {};
    // Only a regular file gives a size that checkEdfHeader can weigh against the promised data
    // records.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return fail("is not a regular file");
    std::string head;
    // Reads the general part first (fewer bytes when the file is shorter, which checkEdfHeader
    // reports) to learn the signal count.
    if (!readAt(fd, 0, std::min<std::size_t>(256, static_cast<std::size_t>(info.st_size)), head))
        return fail("cannot be read (" + systemErrorText(errno) + ")");
    int64_t signals = 0;
    // The count from the last 4 bytes only sizes the second read; checkEdfHeader judges it. When
    // it does not parse, signals stays 0 and head keeps its first read.
    std::string_view count = std::string_view(head).substr(std::min<std::size_t>(252, head.size()));
    while (!count.empty() && count.back() == ' ') count.remove_suffix(1);
    while (!count.empty() && count.front() == ' ') count.remove_prefix(1);
    std::from_chars(count.data(), count.data() + count.size(), signals);
    // Rereads 256 × (signals + 1) bytes, capped at the file size, so head also holds the signal
    // fields.
    if (signals > 0 && signals <= 4096)
        readAt(fd, 0, std::min<std::size_t>(256 * (signals + 1), static_cast<std::size_t>(info.st_size)),
               head);
    Outcome<EdfLayout> layout = checkEdfHeader(head, static_cast<int64_t>(info.st_size));
    if (!layout.ok()) return fail(layout.error());
    // The start of every data record is kept: their number is bounded like the memory it takes.
    if (auto why = countOutOfRange("number of data records", layout->recordCount, kMaxEdfDataRecords))
        return fail(*why);
    // Each signal's total over all records must fit kMaxRecordFrames, e.g. 4,000,000 records of
    // 1000 samples would make 4 × 10^9.
    for (const EdfLayout::Signal& signal : layout->signals)
        if (!roundedWithin(
                static_cast<double>(layout->recordCount) * static_cast<double>(signal.samplesPerRecord),
                kMaxRecordFrames))
            return fail("the data records hold more than " + std::to_string(kMaxRecordFrames) +
                        " samples of a signal");
    int64_t recordBytes = 0;
    for (const EdfLayout::Signal& signal : layout->signals)
        recordBytes += signal.samplesPerRecord * (layout->bdf ? 3 : 2);
    // Reads annotation bytes for EDF+D files through fd, so fd must still be open here.
    Outcome<std::vector<double>> starts = recordStarts(fd, layout.value(), recordBytes);
    if (!starts.ok()) return fail(starts.error());
    return Result(std::make_unique<EdfRecord>(fd, std::move(layout.value()), std::move(starts.value())));
}

}  // namespace tracemark
