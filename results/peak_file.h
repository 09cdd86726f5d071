#pragma once
// The peakR data file: the marks of the peakR table with their row count.
//
// Line 1 holds the row count right-aligned in 3 columns. Each further line is
// one row: per lead a field of 9 columns, the mark rounded to whole msec and
// written with a point, right-aligned in 8 columns, then a comma. The file
// holds no lead count: the current leadCount decides how many fields are
// written and read.

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_io.h"
#include "recording/store.h"

namespace tracemark {

/// The largest peakR file read: 201 lines of 20 fields are 36 KB; far more
/// room is left for longer lines, but a file of megabytes is no peakR file.
inline constexpr std::size_t kMaxPeakFileBytes = std::size_t{1} << 20;

/// True when mark saves into its 8 columns (rounded to whole msec, with the
/// point): from -999999 to 9999999. A mark that would not is refused on load.
bool markFitsField(float mark);

/// The exact bytes of the peakR file for rows 1..peakRowCount, leads
/// 1..leadCount; every line ends with "\n". Marks are rounded to whole msec,
/// halves away from zero (1234.5 saves as 1235); a mark too wide for its 8
/// columns is written as 8 asterisks, which a load refuses.
std::string formatPeakFile(const RecordingStore& store);

/// What a peakR file holds, or where it is wrong.
struct PeakFileRead {
    int32_t rowCount = 0;
    std::vector<float> marks;  // rowCount x leadCount values, one row after another
    int faultLine = 0;         // 0 when the whole content is good
    std::string fault;         // what is wrong on faultLine, for the operator

    bool ok() const { return faultLine == 0; }
};

/// Reads a peakR file's content for leadCount leads. The count is taken from
/// columns 1-3 of line 1; field j of a row from columns 9(j-1)+1 to 9j-1, blanks
/// ignored, a blank field 0, a short line read as padded with blanks, column 9j
/// skipped. A line may end in "\r\n". Lines after the last row are ignored.
/// Fails on a count that is not a number or lies outside 0..200, on a field
/// that is not a number, and on fewer row lines than the count.
PeakFileRead parsePeakFile(std::string_view content, int leadCount);

/// The number of leads a peakR file's rows are laid out for, for a reader that
/// does not know leadCount: the 9-column fields of its longest row line
/// (lines 2 to rowCount + 1; a final part field counts as one). 0 for a file
/// of no rows.
int32_t layoutLeadCount(std::string_view content, int32_t rowCount);

/// Puts a good read into the table: rows 1..rowCount of leads 1..leadCount
/// from the file, every other of the 200 rows of those leads 0.
void replacePeakTable(RecordingStore& store, const PeakFileRead& read);

/// Checks content as a peakR file for the store's leadCount and, when it is
/// good, puts it into the table; a refused content changes nothing. read
/// tells the outcome (and the fault).
bool loadPeakTable(RecordingStore& store, std::string_view content, PeakFileRead& read);

/// Remembers the peakR file as it is now (after a load or a save of it).
void rememberPeakFile(RecordingStore& store);

/// Whether the peakR file was changed by another program since this run last
/// loaded or saved it (false when it did neither, or the file is gone).
bool peakFileChangedElsewhere(const RecordingStore& store);

}  // namespace tracemark
