#include "control/edit_replay.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "peaks/detection.h"
#include "platform/command_line.h"
#include "platform/file_io.h"
#include "platform/windows.h"
#include "recording/preprocess.h"
#include "recording/store.h"
#include "recording/wave_reader.h"
#include "results/calculation.h"
#include "results/peak_file.h"

namespace tracemark {

namespace {

using Json = nlohmann::json;

constexpr std::size_t kMaxLogBytes = 256u << 20;

std::string messageLine(const std::string& text) { return "tracemark-export: " + text + "\n"; }

/// The entries of a log, or the line that refuses it.
std::optional<std::vector<Json>> logEntries(const std::string& content, const std::string& log,
                                            std::string& why) {
    std::vector<Json> entries;
    std::size_t lineNumber = 0;
    for (std::size_t from = 0; from < content.size();) {
        std::size_t end = content.find('\n', from);
        if (end == std::string::npos) end = content.size();
        const std::string line = content.substr(from, end - from);
        from = end + 1;
        ++lineNumber;
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        Json entry = Json::parse(line, nullptr, false);
        if (entry.is_discarded() || !entry.is_object() || !entry.contains("action") ||
            !entry["action"].is_string()) {
            why = log + " line " + std::to_string(lineNumber) + ": not an entry of the edit log";
            return std::nullopt;
        }
        entry["line"] = lineNumber;
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool isWhole(const Json& value, int64_t low, int64_t high) {
    return value.is_number_integer() && value.get<int64_t>() >= low && value.get<int64_t>() <= high;
}

/// A number as the 32-bit float it was written from; nothing for another value or one no float holds.
std::optional<float> floatOf(const Json& item) {
    if (!item.is_number()) return std::nullopt;
    const double value = item.get<double>();
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(value);
}

/// The floats of an array of numbers, at most limit of them; nothing when it is none.
std::optional<std::vector<float>> floatsOf(const Json& value, std::size_t limit) {
    if (!value.is_array() || value.size() > limit) return std::nullopt;
    std::vector<float> floats;
    for (const Json& item : value) {
        const std::optional<float> number = floatOf(item);
        if (!number) return std::nullopt;
        floats.push_back(*number);
    }
    return floats;
}

/// Whether every value is a mark a peakR file holds (0 for none): the table
/// can hold no other, and the file the replay writes must load again.
bool allFitTheFile(const std::vector<float>& marks) {
    return std::all_of(marks.begin(), marks.end(), [](float mark) { return markFitsField(mark); });
}

/// Applies one entry to the store; the reason it cannot be, if any.
std::optional<std::string> apply(const Json& entry, RecordingStore& store) {
    const std::string action = entry["action"].get<std::string>();
    if (action == "calculate") {
        const auto beats = floatsOf(entry.value("beats", Json()), kMaxBeats - 1);
        const std::optional<float> ratio = floatOf(entry.value("ratio", Json()));
        if (!beats || !ratio) return "a calculation without its beats";
        for (float beat : *beats)
            if (beat < 0 || beat > kMaxSamples) return "a calculation at a beat outside any recording";
        store.amplitudeRatio = *ratio;
        for (int k = 1; k <= kMaxBeats; ++k)
            store.beatList(k) =
                k <= static_cast<int>(beats->size()) ? (*beats)[static_cast<std::size_t>(k - 1)] : 0.0f;
        rebuildBeatTimes(store);
        NoLines discarded;
        calculatePeakR(store, discarded);
    } else if (action == "load") {
        const Json& table = entry.value("table", Json());
        if (!table.is_array() || table.size() > kMaxPeakRows) return "a load without its table";
        for (int row = 1; row <= kMaxPeakRows; ++row) {
            std::optional<std::vector<float>> values;
            if (row <= static_cast<int>(table.size())) {
                values = floatsOf(table[static_cast<std::size_t>(row - 1)], kMaxLeads);
                if (!values || static_cast<int>(values->size()) != store.leadCount)
                    return "a load of other leads";
                if (!allFitTheFile(*values)) return "a load of a mark no peakR file holds";
            }
            for (int lead = 1; lead <= store.leadCount; ++lead)
                store.peakR(row, lead) = values ? (*values)[static_cast<std::size_t>(lead - 1)] : 0.0f;
        }
        store.peakRowCount = static_cast<int32_t>(table.size());
    } else if (action == "add" || action == "remove" || action == "move" || action == "undo" ||
               action == "redo") {
        const Json lead = entry.value("lead", Json()), rows = entry.value("rows", Json());
        const auto column = floatsOf(entry.value("column", Json()), kMaxPeakRows);
        if (!isWhole(lead, 1, store.leadCount) || !isWhole(rows, 0, kMaxPeakRows) || !column)
            return "a change without its lead, rows or column";
        if (!allFitTheFile(*column)) return "a change to a mark no peakR file holds";
        for (int row = 1; row <= kMaxPeakRows; ++row)
            store.peakR(row, lead.get<int>()) =
                row <= static_cast<int>(column->size()) ? (*column)[static_cast<std::size_t>(row - 1)] : 0.0f;
        store.peakRowCount = rows.get<int32_t>();
    }  // ratio, save and what a later version adds change no mark
    return std::nullopt;
}

}  // namespace

void checkReplayOptions(const std::string& log, const std::string& recording,
                        const std::vector<std::string>& outputs, bool otherFiles) {
    if (recording.empty())
        refuseCommandLine("--replay needs --recording REC.txt, the recording the marks were made on");
    if (outputs.size() != 1) refuseCommandLine("--replay writes one peakR file: give its name once");
    if (otherFiles) refuseCommandLine("--replay writes the peakR file alone");
    if (namesSameFile(outputs[0], log)) refuseCommandLine("the peakR file to write is the log " + log);
    if (namesSameFile(outputs[0], recording))
        refuseCommandLine("the peakR file to write is the recording " + recording);
}

namespace {

/// The table the log's entries before end give (end just after a save, or the log's end), from the
/// last calculation or load before it, formatted as the program saves it; nullopt, with the line
/// that says why in err, when the log or the recording cannot give it.
std::optional<std::string> tableUpTo(const std::vector<Json>& entries, std::size_t end,
                                     const std::string& log, const std::string& recording, int32_t seconds,
                                     std::string& err) {
    // A calculation or a load sets the whole table: the replay starts at the last one before the end.
    std::size_t start = end;
    for (std::size_t k = end; k > 0; --k)
        if (entries[k - 1]["action"] == "calculate" || entries[k - 1]["action"] == "load") {
            start = k - 1;
            break;
        }
    int32_t leads = 0;
    if (start < end) {
        const Json& entry = entries[start];
        if (isWhole(entry.value("leads", Json()), 1, kMaxLeads)) leads = entry["leads"].get<int32_t>();
        if (seconds == 0 && isWhole(entry.value("seconds", Json()), 1, kMaxSamples / kSamplesPerSecond))
            seconds = entry["seconds"].get<int32_t>();
    }
    if (leads == 0 || seconds == 0) {
        err += messageLine(log + ": no calculation or load before its last save gives the leads and seconds");
        return std::nullopt;
    }
    auto store = std::make_unique<RecordingStore>();
    store->leadCount = leads;
    store->recordSeconds = seconds;
    store->sampleCount = seconds * kSamplesPerSecond;
    const WaveReadResult read = readWaveFile(recording, leads, store->sampleCount, store->wave);
    if (read.status != WaveReadResult::Status::Ok) {
        err += messageLine(recording + ": line " + std::to_string(read.line) + " does not hold " +
                           std::to_string(leads) + " leads of values for " + std::to_string(seconds) + " s");
        return std::nullopt;
    }
    NoLines discarded;
    preprocessLeads(*store, discarded);  // the calculation reads the centred leads and their slopes
    for (std::size_t k = start; k < end; ++k)
        if (auto fault = apply(entries[k], *store)) {
            err += messageLine(log + " line " + std::to_string(entries[k]["line"].get<std::size_t>()) + ": " +
                               *fault);
            return std::nullopt;
        }
    return formatPeakFile(*store);
}

/// The saved peakR file beside the log (NAMEpr.csv beside NAMEpr.log), as it is now; "" when there
/// is none.
std::string savedBeside(const std::string& log) {
    if (!log.ends_with("pr.log")) return "";
    std::string saved;
    if (!readWholeFile(log.substr(0, log.size() - 4) + ".csv", saved, kMaxPeakFileBytes).ok()) return "";
    return saved;
}

}  // namespace

int runReplay(const std::string& log, const std::string& recording, int32_t seconds,
              const std::string& output, std::string& err) {
    std::string content, why;
    if (FileResult read = readWholeFile(log, content, kMaxLogBytes); !read.ok()) {
        err += messageLine(log + ": cannot be read (" + systemErrorText(read.error) + ")");
        return 1;
    }
    const std::optional<std::vector<Json>> entries = logEntries(content, log, why);
    if (!entries) {
        err += messageLine(why);
        return 1;
    }
    // The saved table: up to the last save, or the whole log when it has none.
    std::vector<std::size_t> saves;
    for (std::size_t k = 0; k < entries->size(); ++k)
        if ((*entries)[k]["action"] == "save") saves.push_back(k + 1);
    const std::size_t end = saves.empty() ? entries->size() : saves.back();
    std::optional<std::string> table = tableUpTo(*entries, end, log, recording, seconds, err);
    if (!table) return 1;
    // A save's entry is written when its file is whole, just before the file takes its name: a run
    // ended between the two leaves the log one save ahead of the file. The file beside the log then
    // holds the save before.
    if (saves.size() >= 2) {
        const std::string saved = savedBeside(log);
        std::string ignored;
        if (!saved.empty() && saved != *table)
            if (std::optional<std::string> before =
                    tableUpTo(*entries, saves[saves.size() - 2], log, recording, seconds, ignored);
                before && *before == saved)
                table = before;
    }
    if (FileResult written = replaceFileSafely(output, *table); !written.ok()) {
        err += messageLine(output + ": cannot be written (" + systemErrorText(written.error) + ")");
        return 1;
    }
    return 0;
}

}  // namespace tracemark
