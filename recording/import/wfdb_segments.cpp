/*
 * Opens a WFDB record of several segments. openWfdbSegments walks the header's segment list and
 * opens each named segment's own header once, however often it is listed; each "~" becomes a gap.
 * The record's channels come from the layout header when the first segment's length is 0, else
 * from the first segment with samples. matchChannels maps each record channel to one of a
 * segment's channels and checks its rate and length. SegmentedRecord::read splits every range
 * asked for into the parts it overlaps, reads each part once and copies the values into place;
 * samples in gaps or in channels a segment lacks stay NaN.
 */
#include "recording/import/wfdb_segments.h"

#include <algorithm>
#include <limits>
#include <map>

#include "platform/file_io.h"
#include "recording/import/named_files.h"
#include "recording/import/record_limits.h"

namespace tracemark {

namespace {

/// A record of several segments, each a record of its own (or "~", a gap).
/// Its channels are those of the layout header (variable layout: a segment
/// holds some of them, found by their labels) or of the first segment (fixed
/// layout: every segment holds them all, in that order).
class SegmentedRecord : public SourceRecord {
public:
    // firstFrame is the record's frame where the part begins: the sum of the lengths of the parts
    // before it.
    struct Part {
        int64_t firstFrame = 0, frames = 0;
        std::shared_ptr<SourceRecord> record;  // null for a gap; one for every listing of a segment
        // Indexed by the record's channel; the value is a channel index in the part's own record.
        std::vector<int> signalOf;             // the part's channel of each channel, -1 when absent
    };

    SegmentedRecord(WfdbHeader header, std::vector<SourceChannel> channels, std::vector<int> samplesPerFrame,
                    std::vector<Part> parts)
        : header_(std::move(header)),
          channels_(std::move(channels)),
          samplesPerFrame_(std::move(samplesPerFrame)),
          parts_(std::move(parts)) {}

    // The count includes the gaps ("~"), since each is a part.
    std::string formatName() const override { return "WFDB, " + std::to_string(parts_.size()) + " segments"; }
    /// The null segments ("~"): no signal has samples there.
    std::vector<RecordGap> gaps() const override {
        // Frames become seconds by the record's frame rate: at 250 frames per second, a gap at
        // frame 500 of 250 frames spans 2.0 to 3.0.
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
        // Filled with NaN first, so samples of gaps and of channels a segment lacks are read as
        // missing.
        std::vector<std::vector<double>> values;
        for (const SampleRange& range : ranges)
            values.emplace_back(static_cast<std::size_t>(range.count),
                                std::numeric_limits<double>::quiet_NaN());
        // One read of each segment for all the leads: a segment's signal files are read and checked once.
        for (Part& part : parts_) {
            if (!part.record) continue;
            std::vector<SampleRange> pieces;  // the part's samples of each range it holds any of
            std::vector<std::size_t> rangeOf;
            // A part holds the channel's samples [firstFrame * perFrame, (firstFrame + frames) *
            // perFrame). With 2 per frame, a part at frame 100 of 50 frames holds 200 to 300; a
            // range of 100 samples from 250 gives from 250 and to 300.
            for (std::size_t r = 0; r < ranges.size(); ++r) {
                const SampleRange& range = ranges[r];
                const int64_t perFrame = samplesPerFrame_[static_cast<std::size_t>(range.channel)];
                const int64_t first = part.firstFrame * perFrame,
                              end = (part.firstFrame + part.frames) * perFrame;
                const int64_t from = std::max(range.first, first);
                const int64_t to = std::min(range.first + range.count, end);
                const int signal = part.signalOf[static_cast<std::size_t>(range.channel)];
                if (from >= to || signal < 0) continue;
                // The piece counts from the segment's own first sample: 250 - 200 = 50 in the
                // example, 50 samples long.
                pieces.push_back({signal, from - first, to - from});
                rangeOf.push_back(r);
            }
            if (pieces.empty()) continue;
            // Set before each read, so that a segment's checksum mismatch fails or warns as this
            // record's strictness says.
            part.record->setStrict(strict_);
            Result read = part.record->read(pieces);
            // The warnings are taken before the failure is checked, so those from a failed read
            // are kept here as well.
            for (std::string& warning : part.record->takeWarnings()) warnings_.push_back(std::move(warning));
            if (!read.ok()) return Result::failure(read.error());
            for (std::size_t piece = 0; piece < pieces.size(); ++piece) {
                const SampleRange& range = ranges[rangeOf[piece]];
                const int64_t from =
                    part.firstFrame * samplesPerFrame_[static_cast<std::size_t>(range.channel)] +
                    pieces[piece].first;
                // from - range.first is where the piece begins within the range's values: 250 -
                // 250 = 0 in the example.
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

/// The channels of a variable layout: the signals of its layout header (the first segment), without files.
std::optional<std::string> readLayoutHeader(const WfdbHeader& header, const std::string& folder,
                                            bool followLinks, std::vector<SourceChannel>& channels,
                                            std::vector<int>& samplesPerFrame) {
    // The layout header names no signal files; only its signals' labels, units and samples per
    // frame are used.
    std::string text;
    Outcome<std::string> layoutPath =
        fileNamedInFolder(folder, header.segments.front().name + ".hea", "the layout header", followLinks);
    if (!layoutPath.ok()) return layoutPath.error();
    // The read is bounded by kMaxWfdbHeaderBytes.
    if (FileResult result = readWholeFile(layoutPath.value(), text, kMaxWfdbHeaderBytes); !result.ok())
        return header.segments.front().name + ".hea cannot be read (" + systemErrorText(result.error) + ")";
    Outcome<WfdbHeader> layout = parseWfdbHeader(text);
    if (!layout.ok()) return header.segments.front().name + ".hea: " + layout.error();
    for (std::size_t k = 0; k < layout->signals.size(); ++k) {
        const WfdbSignal& signal = layout->signals[k];
        SourceChannel channel;
        // An unlabelled signal is named by its place, so that it can still be matched by label in
        // matchChannels.
        channel.label = signal.description.empty() ? "signal " + std::to_string(k + 1)
                                                   : utf8FromRecordText(signal.description);
        channel.unit = utf8FromRecordText(signal.units);
        // The rate comes from the record's frame rate, not the layout header's.
        channel.samplesPerSecond = header.frameRate * signal.samplesPerFrame;
        channel.step = 1.0 / signal.gain;
        channel.resolutionBits = signal.adcResolution;
        channels.push_back(std::move(channel));
        // sampleCount is left unset here; openWfdbSegments sets it from the total of the segments'
        // frames.
        samplesPerFrame.push_back(signal.samplesPerFrame);
    }
    return std::nullopt;
}

/// Finds each of the record's channels in a segment's own (by place in a fixed layout, by label in a
/// variable one) and checks its rate and length; part.signalOf gets where each lies (-1: absent).
std::optional<std::string> matchChannels(const std::string& name, const std::vector<SourceChannel>& own,
                                         const std::vector<SourceChannel>& channels,
                                         const std::vector<int>& samplesPerFrame, int64_t segmentFrames,
                                         bool variable, SegmentedRecord::Part& part) {
    // Fixed layout: by place. Variable layout: the first of the segment's channels with the same
    // label, so a duplicate label always matches its first occurrence.
    for (std::size_t k = 0; k < channels.size(); ++k) {
        int found = -1;
        if (!variable && k < own.size()) found = static_cast<int>(k);
        for (std::size_t j = 0; variable && j < own.size() && found < 0; ++j)
            if (own[j].label == channels[k].label) found = static_cast<int>(j);
        // Rates are compared exactly, as doubles.
        if (found >= 0 && own[found].samplesPerSecond != channels[k].samplesPerSecond)
            return name + " records " + channels[k].label + " at " +
                   std::to_string(own[found].samplesPerSecond) +
                   " samples per second, not at the record's rate";
        // The segment must hold at least the frames the record's header lists for it, times the
        // channel's samples per frame.
        if (found >= 0 && own[found].sampleCount < segmentFrames * samplesPerFrame[k])
            return name + " holds fewer samples than the record's header gives it";
        part.signalOf.push_back(found);
    }
    // Checked after the loop, so a fixed-layout segment with extra signals is refused too.
    if (!variable && own.size() != channels.size())
        return name + " has " + std::to_string(own.size()) + " signals, not the " +
               std::to_string(channels.size()) + " of the first segment";
    return std::nullopt;
}

}  // namespace

Outcome<std::unique_ptr<SourceRecord>> openWfdbSegments(WfdbHeader header, const std::string& folder,
                                                        bool followLinks) {
    using Result = Outcome<std::unique_ptr<SourceRecord>>;
    std::vector<SourceChannel> channels;
    std::vector<int> samplesPerFrame;
    // A first segment of length 0 marks a variable layout; it is then the layout header, and the
    // loop starts at segment 1.
    bool variable = header.segments.front().frames == 0;
    if (variable)
        if (auto why = readLayoutHeader(header, folder, followLinks, channels, samplesPerFrame))
            return Result::failure(*why);
    std::vector<SegmentedRecord::Part> parts;
    // The map shares one opened record among every listing of a name.
    std::map<std::string, std::shared_ptr<SourceRecord>> opened;  // each segment once, however often listed
    int64_t frames = 0;
    for (std::size_t s = variable ? 1 : 0; s < header.segments.size(); ++s) {
        const WfdbSegment& segment = header.segments[s];
        // The part starts at the frames counted so far, before this segment's length is added.
        SegmentedRecord::Part part{frames, segment.frames, nullptr, {}};
        // frames is the running total of the segments' lengths, checked against kMaxRecordFrames.
        if (auto why = addCount("segment length", frames, segment.frames, kMaxRecordFrames))
            return Result::failure(*why);
        if (segment.name != "~") {
            std::string name = "segment " + segment.name;
            // A reference into the map: a record opened here is kept for later listings of the
            // same name.
            std::shared_ptr<SourceRecord>& record = opened[segment.name];
            if (!record) {
                Outcome<std::string> path =
                    fileNamedInFolder(folder, segment.name + ".hea", name, followLinks);
                if (!path.ok()) return Result::failure(path.error());
                Outcome<std::unique_ptr<SourceRecord>> segmentRecord =
                    openWfdbSegment(path.value(), followLinks);
                if (!segmentRecord.ok()) return Result::failure(name + ": " + segmentRecord.error());
                record = std::move(segmentRecord.value());
            }
            part.record = record;
            const std::vector<SourceChannel>& own = part.record->channels();
            // Empty only in a fixed layout before the first segment with samples; every later
            // segment is matched against these channels.
            if (channels.empty())  // fixed layout: the first segment's signals
                for (const SourceChannel& channel : own) {
                    // Samples per frame are the channel's rate over the record's frame rate,
                    // rounded and bounded: 500 per second at 250 frames per second gives 2.
                    std::optional<int64_t> perFrame =
                        roundedWithin(channel.samplesPerSecond / header.frameRate, kMaxWfdbSamplesPerFrame);
                    if (!perFrame || *perFrame < 1)
                        return Result::failure(name + " records " + channel.label +
                                               " at a rate that is no whole multiple of the record's");
                    channels.push_back(channel);
                    samplesPerFrame.push_back(static_cast<int>(*perFrame));
                }
            if (auto why =
                    matchChannels(name, own, channels, samplesPerFrame, segment.frames, variable, part))
                return Result::failure(*why);
        }
        parts.push_back(std::move(part));
    }
    // A fixed layout of gaps only leaves no channels.
    if (channels.empty())
        return Result::failure("the record of several segments has no segment with samples");
    // Each channel's length spans the whole record, gaps included.
    for (std::size_t k = 0; k < channels.size(); ++k) channels[k].sampleCount = frames * samplesPerFrame[k];
    return Result(std::make_unique<SegmentedRecord>(std::move(header), std::move(channels),
                                                    std::move(samplesPerFrame), std::move(parts)));
}

}  // namespace tracemark
