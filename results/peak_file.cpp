#include "results/peak_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "answers/list_values.h"
#include "platform/lines.h"
#include "recording/edit_log.h"
#include "recording/file_paths.h"

namespace tracemark {

namespace {

constexpr int kCountColumns = 3;
constexpr int kFieldColumns = 9;  // 8 for the number, 1 for the comma

/// One mark as its 9 columns: rounded half away from zero, as a fixed-point
/// edit with no decimals rounds, with the point that marks it as a real.
/// Writes the field into buffer and returns its length (9 when it fits).
int formatField(float mark, char (&buffer)[64]) {
    double whole = std::round(static_cast<double>(mark));
    if (whole == 0.0) whole = 0.0;  // no "-0." for a mark just below 0
    return std::isfinite(whole) ? std::snprintf(buffer, sizeof buffer, "%#8.0f,", whole) : 0;
}

void appendField(std::string& line, float mark) {
    char buffer[64];
    line.append(formatField(mark, buffer) == kFieldColumns ? buffer : "********,");
}

/// The lines of content; a final line end closes the last line, "\r\n" counts as a line end.
std::vector<std::string_view> splitLines(std::string_view content) {
    std::vector<std::string_view> lines;
    while (!content.empty()) {
        std::size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        content.remove_prefix(end + 1);
    }
    return lines;
}

/// Columns first..first+width-1 (1-based) of line without their blanks; a
/// line too short reads as padded with blanks.
std::string fieldWithoutBlanks(std::string_view line, std::size_t first, std::size_t width) {
    std::string field;
    for (std::size_t column = first; column < first + width && column <= line.size(); ++column)
        if (line[column - 1] != ' ') field.push_back(line[column - 1]);
    return field;
}

PeakFileRead faultAt(int line, std::string fault) {
    PeakFileRead read;
    read.faultLine = line;
    read.fault = std::move(fault);
    return read;
}

/// Reads the count from line 1 into read, or returns the fault.
bool readCount(std::string_view line, PeakFileRead& read) {
    std::string field = fieldWithoutBlanks(line, 1, kCountColumns);
    int32_t count = 0;
    if (!field.empty() && !parseInteger(field, count)) {
        read = faultAt(1, "行数が数値ではありません");
        return false;
    }
    if (count < 0 || count > kMaxPeakRows) {
        read = faultAt(1, "行数" + std::to_string(count) + "が0から200の範囲にありません");
        return false;
    }
    read.rowCount = count;
    return true;
}

/// Appends the leadCount marks of one row line to read, or returns the fault.
bool readRow(std::string_view line, int lineNumber, int leadCount, PeakFileRead& read) {
    for (int lead = 1; lead <= leadCount; ++lead) {
        std::size_t first = static_cast<std::size_t>(kFieldColumns) * (lead - 1) + 1;
        std::string field = fieldWithoutBlanks(line, first, kFieldColumns - 1);
        float mark = 0.0f;
        if (!field.empty() && !parseReal(field, mark)) {
            read = faultAt(lineNumber, std::to_string(lead) + "番目の値が数値ではありません");
            return false;
        }
        // What loads must save as a file that loads again.
        if (!markFitsField(mark)) {
            read = faultAt(lineNumber, std::to_string(lead) + "番目の値" + field + "が8桁の欄に収まりません");
            return false;
        }
        read.marks.push_back(mark);
    }
    return true;
}

}  // namespace

bool markFitsField(float mark) {
    char buffer[64];
    return formatField(mark, buffer) == kFieldColumns;
}

std::string formatPeakFile(const RecordingStore& store) {
    assert(store.peakRowCount >= 0 && store.peakRowCount <= kMaxPeakRows &&
           "the row count must fit the table");
    std::string content = intField(store.peakRowCount, kCountColumns) + "\n";
    for (int row = 1; row <= store.peakRowCount; ++row) {
        for (int lead = 1; lead <= store.leadCount; ++lead) appendField(content, store.peakR(row, lead));
        content.push_back('\n');
    }
    return content;
}

PeakFileRead parsePeakFile(std::string_view content, int leadCount) {
    std::vector<std::string_view> lines = splitLines(content);
    if (lines.empty()) return faultAt(1, "行がありません(空のファイルです)");
    PeakFileRead read;
    if (!readCount(lines[0], read)) return read;
    read.marks.reserve(static_cast<std::size_t>(read.rowCount) * leadCount);
    for (int row = 1; row <= read.rowCount; ++row) {
        int lineNumber = row + 1;
        if (lineNumber > static_cast<int>(lines.size()))
            return faultAt(lineNumber, "行がありません(行数は" + std::to_string(read.rowCount) + ")");
        if (!readRow(lines[lineNumber - 1], lineNumber, leadCount, read)) return read;
    }
    return read;
}

int32_t layoutLeadCount(std::string_view content, int32_t rowCount) {
    std::vector<std::string_view> lines = splitLines(content);
    std::size_t longest = 0;
    for (std::size_t at = 1; at < lines.size() && at <= static_cast<std::size_t>(rowCount); ++at) {
        // Blanks after the last comma hold no value: they are no further lead.
        std::size_t used = lines[at].find_last_not_of(" \t\r");
        longest = std::max(longest, used == std::string_view::npos ? 0 : used + 1);
    }
    return static_cast<int32_t>((longest + kFieldColumns - 1) / kFieldColumns);
}

void replacePeakTable(RecordingStore& store, const PeakFileRead& read) {
    assert(read.ok() && read.marks.size() == static_cast<std::size_t>(read.rowCount) * store.leadCount &&
           "only a good read for the current lead count replaces the table");
    std::size_t next = 0;
    for (int row = 1; row <= kMaxPeakRows; ++row)
        for (int lead = 1; lead <= store.leadCount; ++lead)
            store.peakR(row, lead) = row <= read.rowCount ? read.marks[next++] : 0.0f;
    store.peakRowCount = read.rowCount;
}

bool loadPeakTable(RecordingStore& store, std::string_view content, PeakFileRead& read) {
    // The whole file is checked before the table changes, so a bad file costs no marks.
    read = parsePeakFile(content, store.leadCount);
    if (!read.ok()) return false;
    replacePeakTable(store, read);
    store.peakRUnsaved = false;
    logLoad(store);
    store.peakROrigin = PeakOrigin::Loaded;
    store.peakRHandChanged = false;
    return true;
}

void rememberPeakFile(RecordingStore& store) {
    store.peakStampPath = peakFileOnHost(store);
    store.peakStamp = fileStamp(store.peakStampPath);
}

bool peakFileChangedElsewhere(const RecordingStore& store) {
    const std::string path = peakFileOnHost(store);
    if (store.peakStampPath != path) return false;
    const std::string now = fileStamp(path);
    return !now.empty() && now != store.peakStamp;
}

}  // namespace tracemark
