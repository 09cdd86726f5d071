/*
 * Turns a saved peakR table into files that other tools read, with no window. The command line is
 * read through a table of options into ExportOptions and checked as a whole. runExport then either
 * hands a --replay run to runReplay, or reads the peakR file (its lead count from the layout
 * first, then its values), optionally reads the recording, builds one DoubtfulReview, and writes
 * every file asked for from it. Help, messages and failures are appended to the out and err
 * strings rather than printed, and the status is 0, 1 or 2.
 */
#include "control/export_command.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "control/edit_replay.h"
#include "peaks/activation.h"
#include "peaks/doubtful.h"
#include "platform/file_io.h"
#include "platform/font_glyphs.h"
#include "platform/png_file.h"
#include "platform/version.h"
#include "recording/wave_reader.h"
#include "results/activation_csv.h"
#include "results/lead_name_column.h"
#include "results/marks_csv.h"
#include "results/peak_file.h"
#include "review/overview.h"

namespace tracemark {
namespace {

// ---------------------------------------------------------------- options and usage

constexpr int kMinWidth = 400, kMaxWidth = 6000;

// exportHelp joins this head, the lines generated from the own option table, the tail below, and
// then the standard annotation files' help.
const char* const kHelpStart = R"(Usage: tracemark-export [--csv FILE] [--png FILE] [--width PX] PEAKFILE
       tracemark-export [--csv FILE] [--png FILE] [--pages FILE]
                        [--recording REC.txt] [--seconds S] PEAKFILE
       tracemark-export [--beats-summary FILE] [--groups FILE]
                        [--cycle-lengths FILE] [--recording REC.txt] PEAKFILE

Writes the marks of a peakR file (the file the interactive program saves, for
example samplepr.csv) in forms that other tools read, without opening a window.

Options:
)";

const char* const kHelpEnd = R"(
The number of leads is taken from the file's layout (9 columns per lead).
A file the interactive program would refuse to load is refused here with the
same reason. Each file is written in full to a temporary file in its folder
first and only then renamed over an older file, so a failure never leaves half
a file.

Exit status: 0 when every file asked for was written, 1 when the peakR file
was refused or a file could not be written, 2 for a mistake on the command line.
)";

// refuseCommandLine throws a CommandLineMistake that optionsToWrite catches; being noreturn,
// refuse lets the checks below go on without an else after each refusal.
[[noreturn]] void refuse(std::string message) { refuseCommandLine(std::move(message)); }

/// Sets the factor NAME=VALUE of --rule; the mistake's words when it is none.
std::optional<std::string> setRuleFactor(ReviewTuning& tuning, const std::string& setting) {
    // A setting with no '=' gives npos, so name is the whole setting and the npos test below
    // refuses it even when that name is valid, as for "small" alone.
    const std::size_t equals = setting.find('=');
    const std::string name = setting.substr(0, equals);
    // For "long=1.2" the name is "long" and factor points at longIntervalFactor; an unknown name
    // leaves it null.
    float* factor = name == "small"  ? &tuning.smallAmplitudeFactor
                    : name == "long" ? &tuning.longIntervalFactor
                    : name == "edge" ? &tuning.edgeGapFactor
                                     : nullptr;
    // The mistake's words are returned, not thrown, to the option table that called the rule.
    if (equals == std::string::npos || !factor)
        return valueMistake("--rule", "small=F, long=F or edge=F", setting);
    const std::string value = setting.substr(equals + 1);
    float parsed = 0;
    // from_chars must consume the whole value: "1.2x" stops at the x and is refused.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    // The range test is negated so a NaN, which fails every comparison, is refused too;
    // "edge=0.01" is refused, "edge=5" accepted.
    if (error != std::errc() || end != value.data() + value.size() || !(parsed >= 0.05f && parsed <= 5.0f))
        return valueMistake("--rule " + name, "a number from 0.05 to 5", value);
    *factor = parsed;
    // The factor is written only after every check, so a refused setting leaves the tuning
    // unchanged.
    return std::nullopt;
}

/// The help's column of the options' texts.
constexpr std::size_t kHelpColumn = 16;

/// The command's own options (those of the standard annotation files come
/// from their table), read into options.
CommandLineTable ownOptionTable(ExportOptions& options) {
    // The rule lambda holds a reference to options, so the table it is put in must be used while
    // options lives, as parseExportOptions does in one call.
    auto rule = [&options](const std::string&, const std::string& value) {
        return setRuleFactor(options.tuning, value);
    };
    // Each entry ties its spellings to the field it fills and to its help text; the whole-number
    // options carry their allowed range with them.
    return {
        textOption({"--csv"}, options.csv,
                   {{"--csv FILE",
                     "write the marks as a CSV table, one row per mark:\n"
                     "  beat,lead,time_ms,beat_ms,delay_ms,doubtful,reason\n"
                     "beat is the number of the lead-1 mark the mark belongs to\n"
                     "(the nearest within 200 msec; beats numbered from 1 in time\n"
                     "order), delay_ms its time minus the beat's, doubtful 1 for a\n"
                     "mark that needs a look, reason the codes of why, separated by\n"
                     "';' (small, short, long, delay, shared, no_beat, no_mark,\n"
                     "duplicate: the beat of the mark before, marked twice;\n"
                     "boundary: steep only where the slopes are cut at a whole\n"
                     "second). A\n"
                     "beat with no mark on a lead is a row with time_ms empty; a mark\n"
                     "with no beat has beat, beat_ms and delay_ms empty. UTF-8,\n"
                     "commas, no padding: pandas.read_csv and spreadsheets read it as\n"
                     "it is."}}),
        textOption({"--png"}, options.png,
                   {{"--png FILE",
                     "write the activation overview as a PNG picture: one row per\n"
                     "lead, one column per beat, each cell coloured by the delay\n"
                     "(2nd to 98th percentile, legend in msec), grey where a lead has\n"
                     "no mark, outlined in red where a mark needs a look"}}),
        wholeNumberOption({"--width"}, options.width, kMinWidth, kMaxWidth,
                          {{"--width PX",
                            "width of the picture in pixels, 400 to 6000 (default 1600);\n"
                            "the height is 3/5 of it"}}),
        textOption({"--pages"}, options.pages,
                   {{"--pages FILE",
                     "write the pages that the correction's Tab key visits, in its\n"
                     "order, as a CSV table, one row per page:\n"
                     "  page,lead,start_ms,end_ms,reasons\n"
                     "page is counted within its lead from 1 as the correction\n"
                     "counts it, start_ms and end_ms are the first and last msec the\n"
                     "page draws, reasons the codes of what it shows that needs a\n"
                     "look (also edge_start, edge_end: a beat may hide before the\n"
                     "first or after the last mark of lead 1; hidden: most leads\n"
                     "show a beat between two marks of lead 1). Needs --seconds or\n"
                     "--recording"}}),
        textOption({"--beats-summary"}, options.beatsSummary,
                   {{"--beats-summary FILE",
                     "write one row per beat (beat,time_ms,group,shape_group,\n"
                     "earliest_lead,latest_lead,total_activation_ms,cycle_length_ms,\n"
                     "leads_marked,leads_doubtful): its group of activation sequence\n"
                     "(or unique), its lead-1 shape group, its earliest and latest\n"
                     "lead, the time from the earliest to the latest mark, the\n"
                     "interval from the previous beat on lead 1, and the leads with a\n"
                     "mark and with a doubtful mark"}}),
        textOption({"--groups"}, options.groups,
                   {{"--groups FILE",
                     "write one row per group of beats activated in one sequence\n"
                     "(group,beats,share,earliest_lead,template_delay_ms_lead_1..N,\n"
                     "the median delay of each lead), the row unique last"}}),
        textOption({"--cycle-lengths"}, options.cycleLengths,
                   {{"--cycle-lengths FILE",
                     "write each lead's intervals between consecutive marks\n"
                     "(lead,intervals,mean_ms,sd_ms,dominant_ms; dominant: the most\n"
                     "frequent, in 5-msec steps)"}}),
        textOption({"--recording"}, options.recording,
                   {{"--recording REC.txt",
                     "the recording the marks were made on (one line per msec, lead\n"
                     "1 first): the review then also judges the size and the shape\n"
                     "of each beat, and looks on every lead for beats that lead 1\n"
                     "does not show, as the interactive program does"}}),
        wholeNumberOption({"--seconds"}, options.seconds, 1, kMaxSamples / kSamplesPerSecond,
                          {{"--seconds S",
                            "recorded seconds, 1 to 30 (default: the recording's lines\n"
                            "divided by 1000, rounded up)"}}),
        valueOption({"--rule"}, rule,
                    {{"--rule NAME=VALUE",
                      "for measuring the review on annotated recordings: sets one of\n"
                      "its measured factors (may be given again for another): small\n"
                      "(of the reference size, default 0.5), long (of the reference\n"
                      "interval, default 1.6), edge (of the reference interval before\n"
                      "the first and after the last mark, default 0.8); each 0.05 to 5"}}),
        flagOption({"--help", "-h"}, options.help, {{"--help", "show this help and exit"}}),
        flagOption({"--version"}, options.version, {{"--version", "show the version and exit"}}),
    };
}

/// Every option, read into options; no value may be empty.
CommandLineTable exportOptionTable(ExportOptions& options) {
    // The own options come first, the standard annotation files' options are appended after them.
    CommandLineTable table = ownOptionTable(options);
    for (CommandLineOption& option : standardExportOptionTable(options.standard))
        table.push_back(std::move(option));
    // Every option with a value field refuses an empty value, since an empty output name means
    // "not asked" in all the checks and writes below.
    for (CommandLineOption& option : table) option.emptyRefused = option.value != nullptr;
    return table;
}

/// What --help shows: the command's options, then those of the standard annotation files.
std::string exportHelp() {
    // A throwaway ExportOptions, needed only to build the table whose help texts are shown;
    // nothing is read into it.
    ExportOptions unread;
    return kHelpStart + commandLineHelp(ownOptionTable(unread), kHelpColumn) + kHelpEnd +
           standardExportHelp();
}

/// The activation's tables: none names the same file as another output, the
/// peakR file or the recording.
void checkActivationOutputs(const ExportOptions& options) {
    // The six outputs in a fixed order; the loop below relies on the first three being --csv,
    // --png and --pages.
    const std::pair<const char*, const std::string*> outputs[] = {
        {"--csv", &options.csv},       {"--png", &options.png},
        {"--pages", &options.pages},   {"--beats-summary", &options.beatsSummary},
        {"--groups", &options.groups}, {"--cycle-lengths", &options.cycleLengths}};
    // Starting at the fourth entry, each activation table is compared with every output before it,
    // including the other activation tables; the first three among themselves are compared in
    // checkExportOptions.
    for (std::size_t i = 3; i < std::size(outputs); ++i) {
        const auto& [option, output] = outputs[i];
        // An output not asked for is skipped, and so is any earlier one not asked for.
        if (output->empty()) continue;
        for (std::size_t j = 0; j < i; ++j)
            if (!outputs[j].second->empty() && namesSameFile(*output, *outputs[j].second))
                refuse(option + std::string(" and ") + outputs[j].first + " name the same file");
        // peakFiles[0] exists here because checkExportOptions refuses an empty list before calling
        // this.
        if (namesSameFile(*output, options.peakFiles[0]))
            refuse(option + std::string(" names the peakR file ") + options.peakFiles[0]);
        if (!options.recording.empty() && namesSameFile(*output, options.recording))
            refuse(option + std::string(" names the recording ") + options.recording);
    }
}

}  // namespace

// Bare words that are not options are collected as peakR files; the callback never refuses one, so
// their count is left to checkExportOptions.
ExportOptions parseExportOptions(const std::vector<std::string>& args) {
    ExportOptions options;
    auto peakFile = [&options](const std::string& word) -> std::optional<std::string> {
        options.peakFiles.push_back(word);
        return std::nullopt;
    };
    // The table is built and read in this one call, while options is still alive for the rule
    // lambda's reference.
    if (auto mistake = readCommandLine(args, exportOptionTable(options), peakFile)) refuse(*mistake);
    return options;
}

void checkExportOptions(const ExportOptions& options) {
    // With --replay only the replay's rules apply and nothing below is checked: the peakR files
    // given become its outputs, and any other output asked makes otherFiles true, which it
    // refuses.
    if (!options.standard.replay.empty())
        return checkReplayOptions(options.standard.replay, options.recording, options.peakFiles,
                                  !options.csv.empty() || !options.png.empty() || !options.pages.empty() ||
                                      !options.beatsSummary.empty() || !options.groups.empty() ||
                                      !options.cycleLengths.empty() || asksStandardFiles(options.standard));
    // Exactly one peakR file is allowed outside a replay.
    if (options.peakFiles.empty()) refuse("no peakR file given");
    if (options.peakFiles.size() > 1) refuse("one peakR file at a time");
    // Although the message names three options, the test counts every output, the activation
    // tables and the standard files included.
    if (options.csv.empty() && options.png.empty() && options.pages.empty() && options.beatsSummary.empty() &&
        options.groups.empty() && options.cycleLengths.empty() && !asksStandardFiles(options.standard))
        refuse("nothing to write: give --csv FILE, --png FILE or --pages FILE");
    // The activation tables are checked before the first three outputs, which decides only which
    // message shows when both are wrong.
    checkActivationOutputs(options);
    // Files compared by identity: a link or another spelling of a folder is the same file.
    if (!options.csv.empty() && namesSameFile(options.csv, options.png))
        refuse("--csv and --png name the same file");
    // --pages is compared with both other outputs, so no two of the first three name one file.
    if (!options.pages.empty() &&
        (namesSameFile(options.pages, options.csv) || namesSameFile(options.pages, options.png)))
        refuse("--pages names the same file as --csv or --png");
    // The pages span the recorded seconds, which come from --seconds or from the recording's
    // lines.
    if (!options.pages.empty() && options.seconds == 0 && options.recording.empty())
        refuse("--pages needs --seconds S or --recording REC.txt");
    // None of the first three outputs may name the peakR file or the recording, so writing never
    // replaces the inputs.
    for (const auto& [option, output] : {std::pair{"--csv", &options.csv}, std::pair{"--png", &options.png},
                                         std::pair{"--pages", &options.pages}}) {
        if (output->empty()) continue;
        if (namesSameFile(*output, options.peakFiles[0]))
            refuse(option + std::string(" names the peakR file ") + options.peakFiles[0]);
        if (!options.recording.empty() && namesSameFile(*output, options.recording))
            refuse(option + std::string(" names the recording ") + options.recording);
    }
    // The outputs already asked here are passed on, so the standard files' check can refuse one
    // that repeats any of them.
    std::vector<std::pair<std::string, std::string>> others;
    for (const auto& [option, output] : {std::pair{"--csv", &options.csv}, std::pair{"--png", &options.png},
                                         std::pair{"--pages", &options.pages}})
        if (!output->empty()) others.emplace_back(option, *output);
    checkStandardExportOptions(options.standard, options.peakFiles[0], options.recording, others);
}

// ---------------------------------------------------------------- reading the peakR file

ExportTable readExportTable(const std::string& path) {
    // Once refusal is set the rest of the table is left as it is and must not be used.
    ExportTable table;
    // Every refusal starts with this sentence naming the file, followed by the particular reason,
    // in the words the interactive program uses for the same fault.
    const std::string cannot = "peakRデータ" + path + "を読込めません。";
    std::string content;
    if (FileResult opened = readWholeFile(path, content, kMaxPeakFileBytes); !opened.ok()) {
        table.refusal = cannot + fileErrorReason(opened.error) + "。";
        return table;
    }
    // The count and the row lines first, for the layout; then the values.
    PeakFileRead read = parsePeakFile(content, 0);
    // Only after a read of the count and the row lines is the layout known; per the help, 9
    // columns make one lead.
    if (read.ok()) {
        table.leadCount = layoutLeadCount(content, read.rowCount);
        // A layout wider than the table can hold is refused before the second read, which would
        // fill that many leads.
        if (table.leadCount > kMaxLeads) {
            table.refusal = cannot + "1行の値が" + std::to_string(kMaxLeads) + "誘導を超えています(" +
                            std::to_string(table.leadCount) + "誘導)。";
            return table;
        }
        // The second read, with the lead count known, takes the values themselves.
        read = parsePeakFile(content, table.leadCount);
    }
    // A failure of either read is reported with its line in the file.
    if (!read.ok()) {
        table.refusal = cannot + std::to_string(read.faultLine) + "行目: " + read.fault + "。";
        return table;
    }
    table.rowCount = read.rowCount;
    // The marks come row by row, lead fastest: with 2 leads the fourth mark, marks[3], is row 2,
    // lead 2; rows and leads are counted from 1.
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
    // Lines holding only spaces, tabs or a carriage return are not counted, so blank lines do not
    // lengthen the recording.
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
    // A last line without a newline still counts: "1 2\n\n3 4" gives 2.
    return lines + filled;
}

}  // namespace

// With no lead count given, at most one lead is read.
ExportRecording readExportRecording(const std::string& path, int32_t seconds) {
    return readExportRecording(path, seconds, 1);
}

// leads is an upper bound; the number of values on the recording's first line can lower it.
ExportRecording readExportRecording(const std::string& path, int32_t seconds, int32_t leads) {
    ExportRecording recording;
    std::string content;
    if (FileResult opened = readWholeFile(path, content, kMaxRecordingFileBytes); !opened.ok()) {
        recording.refusal = path + ": cannot be read (" + fileErrorReason(opened.error) + ")";
        return recording;
    }
    // Without --seconds the length is the filled lines divided by the samples per second, in whole
    // seconds, clamped so a very short recording still gives 1 second and a long one is cut to the
    // maximum.
    if (seconds == 0)
        seconds = std::clamp(filledLines(content) / kSamplesPerSecond, 1, kMaxSamples / kSamplesPerSecond);
    recording.sampleCount = seconds * kSamplesPerSecond;
    recording.wave = std::make_unique<BigObject<WaveTable>>();
    // With no newline at all, find gives npos and substr takes the whole content as the first
    // line.
    const std::size_t lineEnd = content.find('\n');
    std::istringstream firstLine(content.substr(0, lineEnd));
    int32_t values = 0;
    for (std::string value; firstLine >> value;) ++values;
    // The leads read are the fewer of those asked and those on the first line, clamped to
    // 1..kMaxLeads: a peakR table of 8 leads on a first line of 12 values reads 8, on one of 5
    // reads 5, and an empty first line still reads 1.
    recording.leads = std::clamp(std::min(leads, values), 1, kMaxLeads);
    const WaveReadResult read = parseWave(content, recording.leads, recording.sampleCount, **recording.wave);
    // The refusal tells a recording too short for the seconds apart from a value that is not a
    // number.
    if (read.status != WaveReadResult::Status::Ok)
        recording.refusal = path + ": line " + std::to_string(read.line) + " is " +
                            (read.status == WaveReadResult::Status::EndOfFile
                                 ? "the last: the recording is shorter than " + std::to_string(seconds) + " s"
                                 : "not a number");
    return recording;
}

// ---------------------------------------------------------------- writing

namespace {

// Only '/' separates folders here; the name is used in the picture's title.
std::string fileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// The line of a program's message to standard error.
std::string messageLine(std::string_view text) { return "tracemark-export: " + std::string(text) + "\n"; }

/// Writes content whole to path; the line of its failure, if any. A file
/// written whose owner could not be kept adds its line to err.
std::optional<std::string> writeFailure(const std::string& path, std::string_view content, std::string& err) {
    // Empty content is taken as a picture that could not be encoded and is refused before any file
    // is touched, so an older file stays whole.
    if (content.empty()) return path + ": cannot be written (the picture could not be encoded)";
    FileResult written = replaceFileSafely(path, content);
    // The owner warning is independent of success: it is added even when the write itself
    // succeeded.
    if (written.ownerNotKept)
        err +=
            messageLine(path + ": written, but it now belongs to you: its owner and group could not be kept");
    if (written.ok()) return std::nullopt;
    return path + ": cannot be written (" + systemErrorText(written.error) + ")";
}

/// The overview as a PNG; a font that cannot be opened adds its warning to err.
std::string overviewPng(const ExportOptions& options, const OverviewGrid& grid, std::string& err) {
    // A font that cannot be opened only warns; the picture is then drawn with an empty glyph set
    // instead.
    const FontGlyphs font = openFontGlyphs();
    if (!font.warning.empty()) err += "tracemark-export:" + font.warning + "\n";
    NoGlyphs none;
    // The height is derived from the width, as the help says.
    PixelCanvas canvas(options.width, overviewHeightFor(options.width));
    drawOverview(canvas, font.glyphs ? *font.glyphs : none, grid,
                 overviewTitle(fileNameOf(options.peakFiles[0]), grid), OverviewKeys::Hidden);
    return encodePng(canvas);
}

/// Writes the activation's tables asked for, adding the lines of those not written to failures.
void writeActivationFiles(const ExportOptions& options, const DoubtfulReview& review, std::string& err,
                          std::vector<std::string>& failures) {
    // The analysis is computed only when at least one of its three tables is asked for.
    if (options.beatsSummary.empty() && options.groups.empty() && options.cycleLengths.empty()) return;
    const ActivationAnalysis analysis = analyseActivation(review);
    // Each table is formatted only when its path is asked; the empty content of one not asked is
    // never written, since the loop skips empty paths.
    const std::pair<const std::string*, std::string> tables[] = {
        {&options.beatsSummary,
         options.beatsSummary.empty() ? "" : formatBeatsSummaryCsv(analysis.summary, analysis.groups)},
        {&options.groups, options.groups.empty() ? "" : formatGroupsCsv(analysis.groups, review.leadCount())},
        {&options.cycleLengths, options.cycleLengths.empty() ? "" : formatCycleLengthsCsv(analysis.cycles)}};
    // A failed table does not stop the others from being written.
    for (const auto& [path, content] : tables)
        if (!path->empty())
            if (auto failure = writeFailure(*path, content, err)) failures.push_back(*failure);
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
    // Pages, marks, picture and activation tables are written in that order, each attempted
    // whatever became of the ones before.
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
    writeActivationFiles(options, review, err, failures);
    return failures;
}

// ---------------------------------------------------------------- the run

/// The options of a command line that asks for files; nothing (and the help,
/// the version or the mistake written, with status set) when it asks for no file.
std::optional<ExportOptions> optionsToWrite(const std::vector<std::string>& args, std::string& out,
                                            std::string& err, int& status) {
    // Parsing and checking share one try, so a mistake found by either ends up in err with status
    // 2.
    try {
        ExportOptions options = parseExportOptions(args);
        // Status is set to 0 before the help and version returns, so those exit with 0 and write
        // no file.
        status = 0;
        // --help is answered before the checks, so it shows the help even when no peakR file is
        // given.
        if (options.help) {
            out += exportHelp();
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

// Without files to write the status from optionsToWrite is returned as it is; a replay goes to
// runReplay; otherwise the peakR file, then the recording, are read, and a refusal of either ends
// the run with 1 before any file is written.
int runExport(const std::vector<std::string>& args, std::string& out, std::string& err) {
    int status = 0;
    const std::optional<ExportOptions> options = optionsToWrite(args, out, err, status);
    if (!options) return status;
    // In a replay the one peakR file name given is the file to write, not one to read.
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
        // The table's lead count bounds the leads read, so the review never sees more leads in the
        // recording than in the table.
        recording = readExportRecording(options->recording, options->seconds, table.leadCount);
        if (recording.refusal) {
            err += messageLine(*recording.refusal);
            return 1;
        }
    }
    // Without a recording the review gets no wave and no samples and judges the marks alone; with
    // one it also gets the wave and the leads read.
    const ReviewRecording seen =
        options->recording.empty()
            ? ReviewRecording{nullptr, 0, options->tuning}
            : ReviewRecording{recording.wave->get(), recording.sampleCount, options->tuning, recording.leads};
    const DoubtfulReview review = reviewMarks(*table.peakR, table.rowCount, table.leadCount, seen);
    // A given --seconds wins; otherwise the recording's sample count gives it, and with neither it
    // is 0, which only the pages would need and the checks refuse.
    const int32_t seconds =
        options->seconds != 0 ? options->seconds : recording.sampleCount / kSamplesPerSecond;
    // The sidecar is sought from the recording and the peakR file; what goes wrong while looking
    // is added to err.
    const std::optional<RecordingSidecar> sidecar =
        findExportSidecar(options->recording, options->peakFiles[0], err);
    std::vector<std::string> failures = writeFiles(
        *options, review, seconds, sidecarLeadNames(sidecar ? &*sidecar : nullptr, table.leadCount), err);
    // The standard annotation files are written after the command's own files, and their failures
    // join the same list.
    for (std::string& failure : writeStandardFiles(
             options->standard, {&review, sidecar ? &*sidecar : nullptr, options->recording, seconds}, err))
        failures.push_back(std::move(failure));
    // All failures are reported together after every write was tried, and any one of them makes
    // the status 1.
    for (const std::string& failure : failures) err += messageLine(failure);
    return failures.empty() ? 0 : 1;
}

}  // namespace tracemark
