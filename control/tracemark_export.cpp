// tracemark-export: a peakR file as what other tools take in, with no window:
// a CSV table of the marks and a PNG of the activation overview that the
// chart window's "m" shows, drawn by the same code. The font's libraries are
// loaded only for the PNG, so a CSV costs little more than starting a process.
//
// Sections: options and usage; reading the peakR file; the run.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "peaks/doubtful.h"
#include "peaks/overview.h"
#include "platform/command_line.h"
#include "platform/file_io.h"
#include "platform/font_glyphs.h"
#include "platform/png_file.h"
#include "platform/version.h"
#include "recording/list_values.h"
#include "recording/store.h"
#include "recording/wave_reader.h"
#include "results/marks_csv.h"
#include "results/peak_file.h"

namespace tracemark {
namespace {

// ---------------------------------------------------------------- options and usage

constexpr int kDefaultWidth = 1600;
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

struct Options {
    std::string csv, png, pages, recording;
    int width = kDefaultWidth;
    int32_t seconds = 0;  // 0: from the recording
    bool help = false;
    bool version = false;
    std::vector<std::string> peakFiles;
};

[[noreturn]] void refuse(std::string message) { refuseCommandLine(std::move(message)); }

/// Reads the options; "--name value" and "--name=value" both work.
Options parseOptions(int argc, char** argv) {
    Options options;
    static const CommandLineNames kNames = {
        .flags = {"--help", "-h", "--version"},
        .withValue = {"--csv", "--png", "--width", "--pages", "--recording", "--seconds"},
        .attached = {}};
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
        if (name == "--seconds") {
            int32_t seconds = 0;
            if (!parseInteger(value, seconds) || seconds < 1 || seconds > kMaxSamples / kSamplesPerSecond)
                return "--seconds takes a whole number from 1 to " +
                       std::to_string(kMaxSamples / kSamplesPerSecond) + ", not '" + value + "'";
            options.seconds = seconds;
        }
        if (name == "--width") {
            int32_t width = 0;
            if (!parseInteger(value, width) || width < kMinWidth || width > kMaxWidth)
                return "--width takes a whole number from " + std::to_string(kMinWidth) + " to " +
                       std::to_string(kMaxWidth) + ", not '" + value + "'";
            options.width = width;
        }
        return std::nullopt;
    };
    if (auto mistake = scanCommandLine({argv + 1, argv + argc}, kNames, take)) refuse(*mistake);
    return options;
}

void checkComplete(const Options& options) {
    if (options.peakFiles.empty()) refuse("no peakR file given");
    if (options.peakFiles.size() > 1) refuse("one peakR file at a time");
    if (options.csv.empty() && options.png.empty() && options.pages.empty())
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
}

// ---------------------------------------------------------------- reading the peakR file

/// The file's table, or the line that refuses it in the words of the
/// interactive program's load command.
struct ReadTable {
    std::unique_ptr<PeakTable> peakR = std::make_unique<PeakTable>();
    int32_t rowCount = 0;
    int32_t leadCount = 0;
    std::optional<std::string> refusal;
};

ReadTable readTable(const std::string& path) {
    ReadTable table;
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

/// Lead 1 of the recording and its length, or the line that refuses it.
struct ReadRecording {
    std::unique_ptr<WaveTable> wave = std::make_unique<WaveTable>();
    int32_t sampleCount = 0;
    std::optional<std::string> refusal;
};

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

ReadRecording readRecording(const std::string& path, int32_t seconds) {
    ReadRecording recording;
    std::string content;
    if (FileResult opened = readWholeFile(path, content, kMaxRecordingFileBytes); !opened.ok()) {
        recording.refusal = path + ": cannot be read (" + fileErrorReason(opened.error) + ")";
        return recording;
    }
    if (seconds == 0)
        seconds = std::clamp((filledLines(content) + kSamplesPerSecond - 1) / kSamplesPerSecond, 1,
                             kMaxSamples / kSamplesPerSecond);
    recording.sampleCount = seconds * kSamplesPerSecond;
    const WaveReadResult read = parseWave(content, 1, recording.sampleCount, *recording.wave);
    if (read.status != WaveReadResult::Status::Ok)
        recording.refusal = path + ": line " + std::to_string(read.line) + " is " +
                            (read.status == WaveReadResult::Status::EndOfFile
                                 ? "the last: the recording is shorter than " + std::to_string(seconds) + " s"
                                 : "not a number");
    return recording;
}

std::string fileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---------------------------------------------------------------- the run

std::optional<std::string> writeFailure(const std::string& path, std::string_view content) {
    if (content.empty()) return path + ": cannot be written (the picture could not be encoded)";
    FileResult written = replaceFileSafely(path, content);
    if (written.ownerNotKept)
        std::fprintf(stderr,
                     "tracemark-export: %s: written, but it now belongs to you: its owner and group could "
                     "not be kept\n",
                     path.c_str());
    if (written.ok()) return std::nullopt;
    return path + ": cannot be written (" + systemErrorText(written.error) + ")";
}

std::string overviewPng(const Options& options, const OverviewGrid& grid) {
    const FontGlyphs font = openFontGlyphs();
    if (!font.warning.empty()) std::fprintf(stderr, "tracemark-export:%s\n", font.warning.c_str());
    NoGlyphs none;
    PixelCanvas canvas(options.width, overviewHeightFor(options.width));
    drawOverview(canvas, font.glyphs ? *font.glyphs : none, grid,
                 overviewTitle(fileNameOf(options.peakFiles[0]), grid));
    return encodePng(canvas);
}

int run(int argc, char** argv) {
    Options options;
    try {
        options = parseOptions(argc, argv);
        if (options.help) {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (options.version) {
            std::fputs(versionLine("tracemark-export").c_str(), stdout);
            return 0;
        }
        checkComplete(options);
    } catch (const CommandLineMistake& mistake) {
        std::fputs(commandLineMistakeLines("tracemark-export", mistake.message).c_str(), stderr);
        return kCommandLineMistakeExit;
    }
    const ReadTable table = readTable(options.peakFiles[0]);
    if (table.refusal) {
        std::fprintf(stderr, "tracemark-export: %s\n", table.refusal->c_str());
        return 1;
    }
    ReadRecording recording;
    if (!options.recording.empty()) {
        recording = readRecording(options.recording, options.seconds);
        if (recording.refusal) {
            std::fprintf(stderr, "tracemark-export: %s\n", recording.refusal->c_str());
            return 1;
        }
    }
    const ReviewRecording seen = options.recording.empty()
                                     ? ReviewRecording{}
                                     : ReviewRecording{recording.wave.get(), recording.sampleCount};
    const DoubtfulReview review = reviewMarks(*table.peakR, table.rowCount, table.leadCount, seen);
    const int32_t seconds =
        options.seconds != 0 ? options.seconds : recording.sampleCount / kSamplesPerSecond;
    std::vector<std::string> failures;
    if (!options.pages.empty())
        if (auto failure = writeFailure(options.pages, formatPagesCsv(review, seconds)))
            failures.push_back(*failure);
    if (!options.csv.empty())
        if (auto failure = writeFailure(options.csv, formatMarksCsv(review))) failures.push_back(*failure);
    if (!options.png.empty())
        if (auto failure = writeFailure(options.png, overviewPng(options, overviewGrid(review))))
            failures.push_back(*failure);
    for (const std::string& failure : failures)
        std::fprintf(stderr, "tracemark-export: %s\n", failure.c_str());
    return failures.empty() ? 0 : 1;
}

}  // namespace
}  // namespace tracemark

int main(int argc, char** argv) { return tracemark::run(argc, argv); }
