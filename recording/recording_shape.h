#pragma once
// The lead count and the seconds of a recording read off its text, for runs
// that are given a recording by its path instead of through the dialogue.
//
// The leads are the values of a line, the same on every line that holds any
// (lines without a value are skipped, as the reader skips them); the seconds
// are the whole seconds of those lines, one line per msec. Values are counted
// as the reader takes them: separated by blanks, tabs or a comma, two commas
// in a row being one (null) value, a slash ending the line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_io.h"

namespace tracemark {

/// How a recording fits the leads and seconds a run reads it with.
struct RecordingFit {
    enum class Status {
        Ok,                   // leadCount and seconds are set
        Empty,                // no line holds a value
        Ragged,               // line holds valuesOnLine values, the first line valuesPerLine
        TooManyLeads,         // valuesPerLine is more than the 20 leads a recording may have
        TooShort,             // lines make less than one second
        TooLong,              // lines make more than 30 seconds
        MoreLeadsThanFile,    // the given lead count is more than valuesPerLine
        MoreSecondsThanFile,  // the given seconds are more than the whole seconds of lines
    } status = Status::Ok;
    int32_t leadCount = 0;      // Ok: the leads to read
    int32_t seconds = 0;        // Ok: the seconds to read
    int32_t valuesPerLine = 0;  // the values of the first line that holds any
    int32_t lines = 0;          // the lines holding values (counting stops past 30 seconds)
    int32_t line = 0;           // Ragged: the line's number in the file, empty lines counted
    int32_t valuesOnLine = 0;   // Ragged: how many values it holds

    bool ok() const { return status == Status::Ok; }
};

/// The leads and seconds to read content with: a given value (0 when not
/// given) as given, the other read off the content. A given value is checked
/// against the content: more leads than its lines hold values, or more seconds
/// than it holds lines, is a mismatch; fewer read the first leads or seconds,
/// as the dialogue's answers do. With both given, a content whose shape cannot
/// be read off (empty, ragged, too long) fits as given, and the reader decides.
RecordingFit fitRecording(std::string_view content, int32_t givenLeads = 0, int32_t givenSeconds = 0);

/// The same fit for the file at hostPath, read a piece at a time (no copy of
/// the whole file is made, and the reading stops once the fit is settled).
/// A file that cannot be opened or read (not a regular file, larger than
/// maxBytes) sets error and fits nothing.
RecordingFit fitRecordingFile(const std::string& hostPath, int32_t givenLeads, int32_t givenSeconds,
                              std::size_t maxBytes, FileResult& error);

}  // namespace tracemark
