#include "recording/recording_shape.h"

#include "answers/list_values.h"
#include "recording/store.h"

namespace tracemark {

namespace {

using Status = RecordingFit::Status;

constexpr int32_t kMaxSeconds = kMaxSamples / kSamplesPerSecond;

/// The values of one line as the reader takes them; a slash ends the line.
int32_t valuesOf(std::string_view line) {
    ListScanner scanner(line);
    int32_t count = 0;
    for (ListItem item = scanner.next();
         item.kind == ListItem::Kind::Value || item.kind == ListItem::Kind::Null; item = scanner.next())
        ++count;
    return count;
}

/// Counts the lines that hold values and checks that they all hold as many as
/// the first; stops at the first line that does not, and once the lines make
/// more than the longest recording (nothing after that changes the outcome
/// but a ragged line, which a recording too long is refused for anyway).
RecordingFit measure(std::string_view content) {
    RecordingFit fit;
    constexpr int32_t kEnoughLines = (kMaxSeconds + 1) * kSamplesPerSecond;
    int32_t lineNumber = 0;
    while (!content.empty() && fit.lines < kEnoughLines) {
        const std::size_t end = content.find('\n');
        const std::string_view line = content.substr(0, end);
        content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
        ++lineNumber;
        const int32_t values = valuesOf(line);
        if (values == 0) continue;
        if (fit.lines == 0) fit.valuesPerLine = values;
        if (values != fit.valuesPerLine) {
            fit.status = Status::Ragged;
            fit.line = lineNumber;
            fit.valuesOnLine = values;
            return fit;
        }
        ++fit.lines;
    }
    if (fit.lines == 0) fit.status = Status::Empty;
    return fit;
}

}  // namespace

RecordingFit fitRecording(std::string_view content, int32_t givenLeads, int32_t givenSeconds) {
    RecordingFit fit = measure(content);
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

}  // namespace tracemark
