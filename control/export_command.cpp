#include "control/export_command.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "control/edit_replay.h"
#include "control/option_values.h"
#include "peaks/doubtful.h"
#include "peaks/overview.h"
#include "platform/file_io.h"
#include "platform/font_glyphs.h"
#include "platform/png_file.h"
#include "platform/version.h"
#include "recording/wave_reader.h"
#include "results/lead_name_column.h"
#include "results/marks_csv.h"
#include "results/peak_file.h"

namespace tracemark {
namespace {

// ---------------------------------------------------------------- options and usage

constexpr int kMinWidth = 400, kMaxWidth = 6000;

const char* const kHelp = R"(Usage: tracemark-export [--csv FILE] [--png FILE] [--width PX] PEAKFILE
       tracemark-export [--csv FILE] [--png FILE] [--pages FILE]
                        [--recording REC.txt] [--seconds S] PEAKFILE

Writes the marks of a peakR file (the file the interactive program saves, for
example samplepr.csv) in forms that other tools read, without opening a window.

Options:
  --csv FILE    write the marks as a CSV table, one row per mark:
                  beat,lead,time_ms,beat_ms,delay_ms,doubtful,reason
                beat is the number of the lead-1 mark the mark belongs to
                (the nearest within 200 msec; beats numbered from 1 in time
                order), delay_ms its time minus the beat's, doubtful 1 for a
                mark that needs a look, reason the codes of why, separated by
                ';' (small, short, long, delay, shared, no_beat, no_mark). A
                beat with no mark on a lead is a row with time_ms empty; a mark
                with no beat has beat, beat_ms and delay_ms empty. UTF-8,
                commas, no padding: pandas.read_csv and spreadsheets read it as
                it is.
  --png FILE    write the activation overview as a PNG picture: one row per
                lead, one column per beat, each cell coloured by the delay
                (2nd to 98th percentile, legend in msec), grey where a lead has
                no mark, outlined in red where a mark needs a look
  --width PX    width of the picture in pixels, 400 to 6000 (default 1600);
                the height is 3/5 of it
  --pages FILE  write the pages that the correction's Tab key visits, in its
                order, as a CSV table, one row per page:
                  page,lead,start_ms,end_ms,reasons
                page is counted within its lead from 1 as the correction
                counts it, start_ms and end_ms are the first and last msec the
                page draws, reasons the codes of what it shows that needs a
                look (also edge_start, edge_end: a beat may hide before the
                first or after the last mark of lead 1). Needs --seconds or
                --recording
  --recording REC.txt
                the recording the marks were made on (one line per msec, lead
                1 first): the review then also judges the size and the shape
                of each beat, as the interactive program does
  --seconds S   recorded seconds, 1 to 30 (default: the recording's lines
                divided by 1000, rounded up)
  --help        show this help and exit
  --version     show the version and exit

The number of leads is taken from the file's layout (9 columns per lead).
A file the interactive program would refuse to load is refused here with the
same reason. Each file is written in full to a temporary file in its folder
first and only then renamed over an older file, so a failure never leaves half
a file.

Exit status: 0 when every file asked for was written, 1 when the peakR file
was refused or a file could not be written, 2 for a mistake on the command line.
)";

[[noreturn]] void refuse(std::string message) { refuseCommandLine(std::move(message)); }

}  // namespace

ExportOptions parseExportOptions(const std::vector<std::string>& args) {
    ExportOptions options;
    static const CommandLineNames kNames = {
        .flags = {"--help", "-h", "--version"},
        .withValue = {"--csv", "--png", "--width", "--pages", "--recording", "--seconds"},
        .attached = {}};
    static const CommandLineNames kAllNames = [] {
        CommandLineNames all = kNames;
        all.withValue.insert(standardExportOptionNames().begin(), standardExportOptionNames().end());
        return all;
    }();
    auto take = [&](const CommandLineWord& word) -> std::optional<std::string> {
        const std::string& name = word.name;
        if (word.positional) {
            options.peakFiles.push_back(name);
            return std::nullopt;
        }
        if (kNames.flags.count(name)) {
            if (word.value) return "unknown option '" + word.written + "'";
            (name == "--version" ? options.version : options.help) = true;
            return std::nullopt;
        }
        const std::string& value = *word.value;
        if (value.empty()) return name + " needs a value";
        if (name == "--csv") options.csv = value;
        if (name == "--png") options.png = value;
        if (name == "--pages") options.pages = value;
        if (name == "--recording") options.recording = value;
        if (name == "--seconds")
            options.seconds = wholeNumberIn(name, value, 1, kMaxSamples / kSamplesPerSecond);
        if (name == "--width") options.width = wholeNumberIn(name, value, kMinWidth, kMaxWidth);
        takeStandardExportOption(name, value, options.standard);
        return std::nullopt;
    };
    if (auto mistake = scanCommandLine(args, kAllNames, take)) refuse(*mistake);
    return options;
}

void checkExportOptions(const ExportOptions& options) {
    if (!options.standard.replay.empty())
        return checkReplayOptions(options.standard.replay, options.recording, options.peakFiles,
                                  !options.csv.empty() || !options.png.empty() || !options.pages.empty() ||
                                      asksStandardFiles(options.standard));
    if (options.peakFiles.empty()) refuse("no peakR file given");
    if (options.peakFiles.size() > 1) refuse("one peakR file at a time");
    if (options.csv.empty() && options.png.empty() && options.pages.empty() &&
        !asksStandardFiles(options.standard))
        refuse("nothing to write: give --csv FILE, --png FILE or --pages FILE");
    // Files compared by identity: a link or another spelling of a folder is the same file.
    if (!options.csv.empty() && namesSameFile(options.csv, options.png))
        refuse("--csv and --png name the same file");
    if (!options.pages.empty() &&
        (namesSameFile(options.pages, options.csv) || namesSameFile(options.pages, options.png)))
        refuse("--pages names the same file as --csv or --png");
    if (!options.pages.empty() && options.seconds == 0 && options.recording.empty())
        refuse("--pages needs --seconds S or --recording REC.txt");
    for (const auto& [option, output] : {std::pair{"--csv", &options.csv}, std::pair{"--png", &options.png},
                                         std::pair{"--pages", &options.pages}}) {
        if (output->empty()) continue;
        if (namesSameFile(*output, options.peakFiles[0]))
            refuse(option + std::string(" names the peakR file ") + options.peakFiles[0]);
        if (!options.recording.empty() && namesSameFile(*output, options.recording))
            refuse(option + std::string(" names the recording ") + options.recording);
    }
    std::vector<std::pair<std::string, std::string>> others;
    for (const auto& [option, output] : {std::pair{"--csv", &options.csv}, std::pair{"--png", &options.png},
                                         std::pair{"--pages", &options.pages}})
        if (!output->empty()) others.emplace_back(option, *output);
    checkStandardExportOptions(options.standard, options.peakFiles[0], options.recording, others);
}

// ---------------------------------------------------------------- reading the peakR file

ExportTable readExportTable(const std::string& path) {
    ExportTable table;
    const std::string cannot = "peakRデータ" + path + "を読込めません。";
    std::string content;
    if (FileResult opened = readWholeFile(path, content, kMaxPeakFileBytes); !opened.ok()) {
        table.refusal = cannot + fileErrorReason(opened.error) + "。";
        return table;
    }
    // The count and the row lines first, for the layout; then the values.
    PeakFileRead read = parsePeakFile(content, 0);
    if (read.ok()) {
        table.leadCount = layoutLeadCount(content, read.rowCount);
        if (table.leadCount > kMaxLeads) {
            table.refusal = cannot + "1行の値が" + std::to_string(kMaxLeads) + "誘導を超えています(" +
                            std::to_string(table.leadCount) + "誘導)。";
            return table;
        }
        read = parsePeakFile(content, table.leadCount);
    }
    if (!read.ok()) {
        table.refusal = cannot + std::to_string(read.faultLine) + "行目: " + read.fault + "。";
        return table;
    }
    table.rowCount = read.rowCount;
    std::size_t next = 0;
    for (int32_t row = 1; row <= read.rowCount; ++row)
        for (int32_t lead = 1; lead <= table.leadCount; ++lead)
            (*table.peakR)(row, lead) = read.marks[next++];
    return table;
}

// ---------------------------------------------------------------- reading the recording

namespace {

/// The lines of content that hold something, for the length of a recording.
int32_t filledLines(std::string_view content) {
    int32_t lines = 0;
    bool filled = false;
    for (char c : content) {
        if (c == '\n') {
            lines += filled;
            filled = false;
        } else if (c != '\r' && c != ' ' && c != '\t') {
            filled = true;
        }
    }
    return lines + filled;
}

}  // namespace

ExportRecording readExportRecording(const std::string& path, int32_t seconds) {
    ExportRecording recording;
    std::string content;
    if (FileResult opened = readWholeFile(path, content, kMaxRecordingFileBytes); !opened.ok()) {
        recording.refusal = path + ": cannot be read (" + fileErrorReason(opened.error) + ")";
        return recording;
    }
    if (seconds == 0)
        seconds = std::clamp(filledLines(content) / kSamplesPerSecond, 1, kMaxSamples / kSamplesPerSecond);
    recording.sampleCount = seconds * kSamplesPerSecond;
    recording.wave = std::make_unique<BigObject<WaveTable>>();
    const WaveReadResult read = parseWave(content, 1, recording.sampleCount, **recording.wave);
    if (read.status != WaveReadResult::Status::Ok)
        recording.refusal = path + ": line " + std::to_string(read.line) + " is " +
                            (read.status == WaveReadResult::Status::EndOfFile
                                 ? "the last: the recording is shorter than " + std::to_string(seconds) + " s"
                                 : "not a number");
    return recording;
}

// ---------------------------------------------------------------- writing

namespace {

std::string fileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// The line of a program's message to standard error.
std::string messageLine(std::string_view text) { return "tracemark-export: " + std::string(text) + "\n"; }

/// Writes content whole to path; the line of its failure, if any. A file
/// written whose owner could not be kept adds its line to err.
std::optional<std::string> writeFailure(const std::string& path, std::string_view content, std::string& err) {
    if (content.empty()) return path + ": cannot be written (the picture could not be encoded)";
    FileResult written = replaceFileSafely(path, content);
    if (written.ownerNotKept)
        err +=
            messageLine(path + ": written, but it now belongs to you: its owner and group could not be kept");
    if (written.ok()) return std::nullopt;
    return path + ": cannot be written (" + systemErrorText(written.error) + ")";
}

/// The overview as a PNG; a font that cannot be opened adds its warning to err.
std::string overviewPng(const ExportOptions& options, const OverviewGrid& grid, std::string& err) {
    const FontGlyphs font = openFontGlyphs();
    if (!font.warning.empty()) err += "tracemark-export:" + font.warning + "\n";
    NoGlyphs none;
    PixelCanvas canvas(options.width, overviewHeightFor(options.width));
    drawOverview(canvas, font.glyphs ? *font.glyphs : none, grid,
                 overviewTitle(fileNameOf(options.peakFiles[0]), grid));
    return encodePng(canvas);
}

/// The overview's grid with its rows named (by number when leadNames is empty).
OverviewGrid namedGrid(const DoubtfulReview& review, const std::vector<std::string>& leadNames) {
    OverviewGrid grid = overviewGrid(review);
    grid.leadNames = leadNames;
    return grid;
}

/// Writes every file asked for, pages, marks, picture, each whatever became of
/// the others; the lines of those not written.
std::vector<std::string> writeFiles(const ExportOptions& options, const DoubtfulReview& review,
                                    int32_t seconds, const std::vector<std::string>& leadNames,
                                    std::string& err) {
    std::vector<std::string> failures;
    if (!options.pages.empty())
        if (auto failure = writeFailure(options.pages,
                                        withLeadNameColumn(formatPagesCsv(review, seconds), leadNames), err))
            failures.push_back(*failure);
    if (!options.csv.empty())
        if (auto failure =
                writeFailure(options.csv, withLeadNameColumn(formatMarksCsv(review), leadNames), err))
            failures.push_back(*failure);
    if (!options.png.empty())
        if (auto failure =
                writeFailure(options.png, overviewPng(options, namedGrid(review, leadNames), err), err))
            failures.push_back(*failure);
    return failures;
}

// ---------------------------------------------------------------- the run

/// The options of a command line that asks for files; nothing (and the help,
/// the version or the mistake written, with status set) when it asks for no file.
std::optional<ExportOptions> optionsToWrite(const std::vector<std::string>& args, std::string& out,
                                            std::string& err, int& status) {
    try {
        ExportOptions options = parseExportOptions(args);
        status = 0;
        if (options.help) {
            out += kHelp;
            out += standardExportHelp();
            return std::nullopt;
        }
        if (options.version) {
            out += versionLine("tracemark-export");
            return std::nullopt;
        }
        checkExportOptions(options);
        return options;
    } catch (const CommandLineMistake& mistake) {
        err += commandLineMistakeLines("tracemark-export", mistake.message);
        status = kCommandLineMistakeExit;
        return std::nullopt;
    }
}

}  // namespace

int runExport(const std::vector<std::string>& args, std::string& out, std::string& err) {
    int status = 0;
    const std::optional<ExportOptions> options = optionsToWrite(args, out, err, status);
    if (!options) return status;
    if (!options->standard.replay.empty())
        return runReplay(options->standard.replay, options->recording, options->seconds,
                         options->peakFiles[0], err);
    const ExportTable table = readExportTable(options->peakFiles[0]);
    if (table.refusal) {
        err += messageLine(*table.refusal);
        return 1;
    }
    ExportRecording recording;
    if (!options->recording.empty()) {
        recording = readExportRecording(options->recording, options->seconds);
        if (recording.refusal) {
            err += messageLine(*recording.refusal);
            return 1;
        }
    }
    const ReviewRecording seen = options->recording.empty()
                                     ? ReviewRecording{}
                                     : ReviewRecording{recording.wave->get(), recording.sampleCount};
    const DoubtfulReview review = reviewMarks(*table.peakR, table.rowCount, table.leadCount, seen);
    const int32_t seconds =
        options->seconds != 0 ? options->seconds : recording.sampleCount / kSamplesPerSecond;
    const std::optional<RecordingSidecar> sidecar =
        findExportSidecar(options->recording, options->peakFiles[0], err);
    std::vector<std::string> failures = writeFiles(
        *options, review, seconds, sidecarLeadNames(sidecar ? &*sidecar : nullptr, table.leadCount), err);
    for (std::string& failure : writeStandardFiles(
             options->standard, {&review, sidecar ? &*sidecar : nullptr, options->recording, seconds}, err))
        failures.push_back(std::move(failure));
    for (const std::string& failure : failures) err += messageLine(failure);
    return failures.empty() ? 0 : 1;
}

}  // namespace tracemark
