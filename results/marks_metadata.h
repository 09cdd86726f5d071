#pragma once
// The metadata file beside a peakR file: how its marks were made.
//
// <name>pr.json beside <name>pr.csv, one JSON object: the program and its
// version, the recording, its leads and seconds, the detection ratio and how it
// was chosen, when the file was written, and whether the marks are the
// calculation's own ("automatic") or were changed by hand ("corrected"). The
// batch writes it with every peakR file; the window writes it again on every
// save, and opens a recording again at the ratio it names.
//
// One struct, read and written whole: a field added here is added to both.

#include <optional>
#include <string>
#include <string_view>

#include "platform/file_io.h"

namespace tracemark {

struct MarksMetadata {
    std::string program;    // "tracemark-batch" or "tracemark"
    std::string version;    // the program's version
    std::string recording;  // the recording's path, as the program was given it
    int leads = 0;
    int seconds = 0;
    float ratio = 0.1f;       // the detection ratio the beats were found at
    std::string ratioChosen;  // "default", "given" (a number on the command line), "auto", "window" (the
                              // dialogue or a)
    std::string beats;        // how the beats were found: "detected at ratio R" or "given by FILE (N beats)"
    std::string written;      // UTC time, "2026-12-15T08:30:00Z"
    bool corrected =
        false;  // the marks were changed by hand ("corrected"), or are the calculation's ("automatic")
};

/// The metadata file of a peakR file: a final ".csv" replaced by ".json" (anything else gets ".json" added).
std::string metadataPathFor(std::string_view peakFilePath);

/// The file's bytes: a JSON object, one field a line, in UTF-8, ending with a line end.
std::string formatMarksMetadata(const MarksMetadata& metadata);

/// Reads a metadata file's content; nullopt when it is no JSON object or lacks the ratio. Fields
/// it does not know (of a later version) are skipped, whatever their values.
std::optional<MarksMetadata> parseMarksMetadata(std::string_view content);

/// Reads the metadata file at path; nullopt when there is none or it cannot be read.
std::optional<MarksMetadata> readMarksMetadata(const std::string& path);

/// Writes metadata to path whole (written then renamed), leaving an older file intact on failure.
FileResult writeMarksMetadata(const std::string& path, const MarksMetadata& metadata);

/// The current time as metadata writes it.
std::string metadataTimeNow();

}  // namespace tracemark
