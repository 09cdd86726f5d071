#pragma once
// The WFDB record format (PhysioNet): a text header NAME.hea and one or more
// signal files beside it (or in its subfolders). Signal formats 8, 16, 24, 32,
// 61, 80, 160, 212, 310, 311 and (FLAC) 508, 516 and 524; skewed signals; records of several segments
// (fixed layout, or variable layout with a layout header). The header is read
// in wfdb_header, the signal formats decoded in wfdb_formats, a record of one
// segment read in wfdb_record, one of several in wfdb_segments.

#include <memory>
#include <string>

#include "recording/import/source_record.h"
#include "recording/import/wfdb_formats.h"
#include "recording/import/wfdb_header.h"

namespace tracemark {

/// Opens the record whose header is at headerPath; the signal files are read
/// from the header's folder. Checks that every signal file holds the samples
/// the header promises; the checksums are checked when the samples are read
/// (a checksum of 0 in a header without a sample count holds a place only).
/// The initial value of a signal matters only in the difference format 8,
/// where it starts the sum. A sample holding the format's invalid marker is
/// read as NaN. Every file the header names (signal files, segments, the
/// layout header) follows fileNamedInFolder's rule; followLinks lets
/// symbolic links lead out of the header's folder.
Outcome<std::unique_ptr<SourceRecord>> openWfdbRecord(const std::string& headerPath,
                                                      bool followLinks = false);

}  // namespace tracemark
