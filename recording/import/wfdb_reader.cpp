/*
 * Opens a WFDB record from its header path: the text is read up to kMaxWfdbHeaderBytes, parsed,
 * and handed to openWfdbSegments when it lists segments or to openWfdbSignalFiles otherwise.
 * openWfdbRecord and openWfdbSegment differ only in whether a header of several segments is
 * allowed.
 */
#include "recording/import/wfdb_reader.h"

#include "platform/file_io.h"
#include "recording/import/wfdb_record.h"
#include "recording/import/wfdb_segments.h"

namespace tracemark {

namespace {

// asSegment is true only through openWfdbSegment, which limits nesting to one level.
Outcome<std::unique_ptr<SourceRecord>> openRecord(const std::string& headerPath, bool asSegment,
                                                  bool followLinks) {
    using Result = Outcome<std::unique_ptr<SourceRecord>>;
    std::string text;
    if (FileResult result = readWholeFile(headerPath, text, kMaxWfdbHeaderBytes); !result.ok())
        return Result::failure("cannot be read (" + systemErrorText(result.error) + ")");
    Outcome<WfdbHeader> header = parseWfdbHeader(text);
    if (!header.ok()) return Result::failure(header.error());
    if (header->segmentCount > 0) {
        // A segment is a record of one segment: never a record of several again.
        if (asSegment) return Result::failure("is itself a record of several segments");
        // Segments get the header's folder, where their own headers are looked for; a single
        // record gets the full header path.
        return openWfdbSegments(std::move(header.value()), folderOfHeader(headerPath), followLinks);
    }
    return openWfdbSignalFiles(std::move(header.value()), headerPath, followLinks);
}

}  // namespace

Outcome<std::unique_ptr<SourceRecord>> openWfdbRecord(const std::string& headerPath, bool followLinks) {
    return openRecord(headerPath, false, followLinks);
}

Outcome<std::unique_ptr<SourceRecord>> openWfdbSegment(const std::string& headerPath, bool followLinks) {
    return openRecord(headerPath, true, followLinks);
}

}  // namespace tracemark
