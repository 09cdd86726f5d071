/*
 * Builds each edit-log entry as one JSON line and appends it to the log beside the store's peakR
 * file. Each public log function gathers its action's fields as JSON text, editLogLine puts the
 * time, user and version in front of them, and append writes the finished line in one append-mode
 * write. A store that names no peakR file gets no entry, and a log that cannot be opened drops the
 * entry without a word. Every float goes through number, so a logged value reads back as the same
 * float.
 */
#include "recording/edit_log.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/version.h"
#include "recording/file_paths.h"

namespace tracemark {

namespace {

// std::to_chars without a format or precision writes the shortest text that reads back as exactly
// this float, so 32 bytes always suffice.
std::string number(float value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

std::string jsonText(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string userName() {
    // Falls back to the numeric effective user id when the password database has no entry or no
    // name for it.
    if (const passwd* entry = getpwuid(geteuid()); entry && entry->pw_name) return entry->pw_name;
    return std::to_string(geteuid());
}

std::string utcNow() {
    using namespace std::chrono;
    // Truncates to whole milliseconds first, then splits that instant into its UTC calendar day
    // and the time since midnight, giving the YYYY-MM-DDTHH:MM:SS.mmmZ form.
    const auto now = floor<milliseconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> clock{now - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    return text;
}

/// Whether the store names a peakR file of its own: a run's store does, a bare one does not.
bool hasPeakFile(const RecordingStore& store) {
    // The peakFilePath field counts only when it holds something other than blanks.
    return !store.givenPeakFilePath.empty() ||
           store.peakFilePath.view().find_first_not_of(' ') != std::string_view::npos;
}

/// Appends the entry's line to the log of the store's peakR file, in one write;
/// a folder that is not there or a log that cannot be written leave it out.
void append(const RecordingStore& store, const std::string& fields) {
    if (!hasPeakFile(store)) return;
    const std::string path = editLogPathFor(peakFileOnHost(store));
    const std::string line = editLogLine(fields) + "\n";
    // With O_APPEND and a single write, each entry lands whole at the end of the log; a missing
    // log is created with mode 0644.
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t written = write(fd, line.data(), line.size());
    close(fd);
}

std::string columnText(const PeakTable& peakR, int32_t lead, int32_t rows) {
    std::string text = "[";
    // Zeros inside the range are written too, so row positions in the array match the table's
    // rows.
    for (int32_t row = 1; row <= rows; ++row) {
        if (row > 1) text += ',';
        text += number(peakR(row, lead));
    }
    return text + "]";
}

/// The rows a column is logged to: the row count, or further when a mark lies past it.
int32_t loggedRows(const PeakTable& peakR, int32_t lead, int32_t rowCount) {
    int32_t rows = rowCount;
    // Scans down from kMaxPeakRows and stops at the highest nonzero row past rowCount: with
    // rowCount 3 and a mark at row 5, rows 1 to 5 are logged and row 4 appears as 0.
    for (int32_t row = kMaxPeakRows; row > rows; --row)
        if (peakR(row, lead) != 0.0f) return row;
    return rows;
}

}  // namespace

std::string editLogPathFor(const std::string& peakFilePath) {
    // "abcpr.csv" gives "abcpr.log"; "abc.dat" gives "abc.dat.log".
    if (peakFilePath.ends_with(".csv")) return peakFilePath.substr(0, peakFilePath.size() - 4) + ".log";
    return peakFilePath + ".log";
}

std::string editLogLine(const std::string& fields) {
    return "{\"time\":" + jsonText(utcNow()) + ",\"user\":" + jsonText(userName()) +
           ",\"version\":" + jsonText(kVersion) + "," + fields + "}";
}

void logCalculation(const RecordingStore& store) {
    // The check is repeated here so the JSON text is not built for a store that gets no entry.
    if (!hasPeakFile(store)) return;
    std::string beats = "[";
    for (int k = 1; k <= kMaxBeats; ++k) {
        // beatList is read from index 1 to kMaxBeats, and its listed values keep that index order.
        if (store.beatList(k) == 0.0f) continue;  // an empty entry
        if (beats.size() > 1) beats += ',';
        beats += number(store.beatList(k));
    }
    beats += "]";
    append(store, "\"action\":\"calculate\",\"ratio\":" + number(store.amplitudeRatio) +
                      ",\"leads\":" + std::to_string(store.leadCount) +
                      ",\"seconds\":" + std::to_string(store.recordSeconds) + ",\"beats\":" + beats +
                      ",\"rows\":" + std::to_string(store.peakRowCount));
}

void logLoad(const RecordingStore& store) {
    if (!hasPeakFile(store)) return;
    std::string table = "[";
    // Row by row, each inner array holding leads 1 to leadCount.
    for (int32_t row = 1; row <= store.peakRowCount; ++row) {
        if (row > 1) table += ',';
        table += '[';
        for (int32_t lead = 1; lead <= store.leadCount; ++lead) {
            if (lead > 1) table += ',';
            table += number(store.peakR(row, lead));
        }
        table += ']';
    }
    table += "]";
    append(store, "\"action\":\"load\",\"leads\":" + std::to_string(store.leadCount) +
                      ",\"seconds\":" + std::to_string(store.recordSeconds) +
                      ",\"rows\":" + std::to_string(store.peakRowCount) + ",\"table\":" + table);
}

void logSave(const RecordingStore& store) {
    // logSave and logRatio leave the peakR-file check to append.
    append(store, "\"action\":\"save\",\"rows\":" + std::to_string(store.peakRowCount));
}

void logRatio(const RecordingStore& store, float oldRatio) {
    append(store,
           "\"action\":\"ratio\",\"old\":" + number(oldRatio) + ",\"new\":" + number(store.amplitudeRatio));
}

void logColumnChange(const RecordingStore& store, ColumnChange kind, int32_t lead,
                     const std::array<float, kMaxPeakRows>& before) {
    if (!hasPeakFile(store)) return;
    // The mark that went and the mark that came: the values of the column before that are not
    // there after, and the other way round (the press sorts the column, so rows may shift).
    std::vector<float> was, is;
    for (int32_t row = 1; row <= kMaxPeakRows; ++row) {
        // before is indexed from 0, so row r of the table is before[r - 1].
        if (before[static_cast<std::size_t>(row - 1)] != 0.0f)
            was.push_back(before[static_cast<std::size_t>(row - 1)]);
        if (store.peakR(row, lead) != 0.0f) is.push_back(store.peakR(row, lead));
    }
    std::vector<float> gone, came;
    // Values are compared exactly and only for presence: a mark that merely moved to another row
    // after the sort is in both lists, and a duplicate value counts once.
    for (float value : was)
        if (std::find(is.begin(), is.end(), value) == is.end()) gone.push_back(value);
    for (float value : is)
        if (std::find(was.begin(), was.end(), value) == was.end()) came.push_back(value);
    // Undo and redo keep their names whatever changed. An edit with nothing gone is "add", even
    // one that changed nothing, with old and new then both null.
    const char* action = kind == ColumnChange::Undo   ? "undo"
                         : kind == ColumnChange::Redo ? "redo"
                         : gone.empty()               ? "add"
                         : came.empty()               ? "remove"
                                                      : "move";
    int32_t row = 0;
    const float mark = !came.empty() ? came.front() : !gone.empty() ? gone.front() : 0.0f;
    // The beat is the row where the new mark sits now, or, when a mark was only removed, the row
    // it held before; 0 when neither list has a value. Before [100, 300] and after [100, 200, 300]
    // give 200 in came and beat 2.
    for (int32_t r = 1; r <= kMaxPeakRows && row == 0; ++r)
        if ((!came.empty() && store.peakR(r, lead) == mark) ||
            (came.empty() && before[static_cast<std::size_t>(r - 1)] == mark))
            row = r;
    const int32_t rows = loggedRows(store.peakR, lead, store.peakRowCount);
    append(store, std::string("\"action\":\"") + action + "\",\"lead\":" + std::to_string(lead) +
                      ",\"beat\":" + std::to_string(row) +
                      ",\"old\":" + (gone.empty() ? "null" : number(gone.front())) +
                      ",\"new\":" + (came.empty() ? "null" : number(came.front())) +
                      ",\"rows\":" + std::to_string(store.peakRowCount) +
                      ",\"column\":" + columnText(store.peakR, lead, rows));
}

}  // namespace tracemark
