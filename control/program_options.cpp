/*
 * Turns the command line into ProgramOptions. One table of option readers fills the options, and
 * programHelp reads the same table to build the help text. parseProgramOptions collects words that
 * are not options as recordings, then replaces --queue with a folder's *.txt files or a list
 * file's lines. It then refuses combinations that cannot go together. Every refusal goes through
 * refuseCommandLine and does not return.
 */
#include "control/program_options.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "answers/list_values.h"
#include "platform/command_line.h"
#include "platform/file_io.h"
#include "recording/store.h"

namespace tracemark {

namespace {

// The help's opening text. commandLineHelp's lines for the table's options come after it, then
// kHelpEnd.
const char* const kHelpStart = R"(Usage: tracemark
       tracemark [--leads N] [--seconds S] [--ratio R|auto] RECORDING.txt...
       tracemark [--leads N] [--seconds S] [--ratio R|auto] --queue DIR|LIST

Marks the activation times of a multi-lead electrogram: finds the beats on
lead 1, makes one row of peakR marks per beat, and lets the operator review
and correct them in the chart window.

With no argument the program asks in the console for the drive, the
detection ratio, the file name (d:\data\map\NAME.txt under the drive root),
the leads and the seconds, as it always has.

Given recordings by their paths (any path, any name length), it opens them
one after another without those questions:
  - the leads are the values of a line (the same on every line) and the
    seconds the whole seconds of lines (one line per msec), unless given;
    a given value more than the file holds is reported in one line;
  - the peakR file is the path without ".txt", then "pr.csv", beside the
    recording; when it exists it is loaded at once, so the review can start;
  - a recording that cannot be read is reported in one line and skipped.
The chart window and its menu then work as after the questions. With more
than one recording, or with --queue, "x" (after its save question) goes on to
the next recording, "q" ends the whole queue with the same save question,
and the last row of the chart says which recording of how many is shown.

Options:
)";

const char* const kHelpEnd = R"(
Exit status: 0 after the last recording (or "q"), 1 when a recording could
not be read or the window could not open, 2 for a mistake on the command line.
)";

/// The help's column of the options' texts.
constexpr std::size_t kHelpColumn = 19;

/// The options, read into options; --queue's place into queuePlace.
CommandLineTable programOptionTable(ProgramOptions& options, std::optional<std::string>& queuePlace) {
    // An exact "auto" switches to the chosen ratio. Any other value must parse as a real number,
    // or its mistake text is handed back to readCommandLine. A later --ratio resets autoRatio, so
    // the last one given decides the mode.
    auto ratio = [&options](const std::string& name, const std::string& value) -> std::optional<std::string> {
        options.autoRatio = value == "auto";
        options.ratioGiven = true;  // a number or auto: it wins over a metadata file's ratio
        if (!options.autoRatio && !parseReal(value, options.ratio))
            return valueMistake(name, "a number", value);
        return std::nullopt;
    };
    auto queue = [&queuePlace](const std::string& name,
                               const std::string& value) -> std::optional<std::string> {
        // Unlike --ratio, a second --queue is refused rather than replacing the first.
        if (queuePlace) return name + " is given twice";
        queuePlace = value;
        return std::nullopt;
    };
    // The upper bounds are kMaxLeads and the whole seconds kMaxSamples holds. The help texts spell
    // these out as numbers, so a change to either bound must be made in the help text too.
    return {
        wholeNumberOption({"--leads"}, options.leads, 1, kMaxLeads,
                          {{"--leads N", "leads of every recording, 1 to 20 (default: read off it)"}}),
        wholeNumberOption({"--seconds"}, options.seconds, 1, kMaxSamples / kSamplesPerSecond,
                          {{"--seconds S", "seconds of every recording, 1 to 30 (default: read off it)"}}),
        valueOption({"--ratio"}, ratio,
                    {{"--ratio R",
                      "detection ratio, the threshold as a fraction of lead 1's\n"
                      "steepest fall (default 0.1)"},
                     {"--ratio auto",
                      "the ratio from 0.1 to 1.0 whose beats are spaced most like\n"
                      "a heart's, chosen for each recording and named on the\n"
                      "console"}}),
        textOption({"--beats"}, options.beats,
                   {{"--beats FILE",
                     "the beats of the one recording given, one time in msec a\n"
                     "line (such as NAME.beats.txt of tracemark-import), in\n"
                     "place of the detected ones: the chart shows them and \"c\"\n"
                     "calculates the marks at them (not with --ratio auto)"}}),
        valueOption({"--queue"}, queue,
                    {{"--queue DIR", "every *.txt recording of the folder DIR, in name order"},
                     {"--queue LIST",
                      "the recordings LIST names, one a line (blank lines and\n"
                      "lines starting with # skipped; relative to LIST's folder)"}}),
        flagOption({"--help", "-h"}, options.help, {{"--help", "show this help and exit"}}),
        flagOption({"--version"}, options.version, {{"--version", "show the version and exit"}}),
    };
}

/// A list of recordings of a megabyte holds thousands of paths: anything larger is no list.
constexpr std::size_t kMaxListBytes = std::size_t{1} << 20;

// Marked noreturn so callers such as queueOf can go on after a refusal without an else branch.
[[noreturn]] void refuse(std::string message) { refuseCommandLine(std::move(message)); }

/// A folder's recordings, or the recordings a list file names.
std::vector<std::string> queueOf(const std::string& place) {
    namespace fs = std::filesystem;
    // The error_code overload keeps a missing path from throwing: is_directory gives false, and
    // the list branch then reports the read failure with its system error.
    std::error_code error;
    if (fs::is_directory(place, error)) return recordingsInFolder(place);
    std::string content;
    // The read is bounded by kMaxListBytes.
    FileResult read = readWholeFile(place, content, kMaxListBytes);
    if (!read.ok()) refuse("--queue: " + place + " cannot be read (" + systemErrorText(read.error) + ")");
    // For a bare list name, parent_path is empty, so its relative lines stay as written and
    // resolve against the working directory.
    return recordingsListed(content, fs::path(place).parent_path().string());
}

}  // namespace

std::vector<std::string> recordingsInFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    std::error_code error;
    // With the error_code form, a folder that cannot be opened gives an empty result.
    // parseProgramOptions then refuses it as holding no recording.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const fs::path& path = entry.path();
        // The extension test is case-sensitive, so ".TXT" files are skipped. is_regular_file
        // follows links, so a link to a recording counts.
        if (path.extension() == ".txt" && entry.is_regular_file(error)) found.push_back(path.string());
    }
    // Sorting is by the whole path string in byte order, so "b10.txt" comes before "b9.txt".
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<std::string> recordingsListed(const std::string& content, const std::string& listFolder) {
    namespace fs = std::filesystem;
    std::vector<std::string> listed;
    std::size_t at = 0;
    // Lines are split on '\n'. Stepping to end + 1 skips the newline, and a last line without one
    // is still taken.
    while (at < content.size()) {
        std::size_t end = content.find('\n', at);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(at, end - at);
        at = end + 1;
        // Trailing CR, spaces and tabs are removed so CRLF lists work. Leading blanks stay, so an
        // indented "#" line is read as a path.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        fs::path path(line);
        // An absolute line, or any line when listFolder is empty, is kept unchanged. Otherwise it
        // is joined under listFolder.
        listed.push_back(path.is_absolute() || listFolder.empty() ? line
                                                                  : (fs::path(listFolder) / path).string());
    }
    return listed;
}

ProgramOptions parseProgramOptions(int argc, char** argv) {
    ProgramOptions options;
    std::optional<std::string> queuePlace;
    // Every word that is not an option becomes a recording, in command-line order.
    auto recording = [&options](const std::string& word) -> std::optional<std::string> {
        options.recordings.push_back(word);
        return std::nullopt;
    };
    // argv + 1 skips the program's own name.
    if (auto mistake =
            readCommandLine({argv + 1, argv + argc}, programOptionTable(options, queuePlace), recording))
        refuse(*mistake);
    // --help and --version skip every later check, so they work even beside a queue that would be
    // refused.
    if (options.help || options.version) return options;
    if (queuePlace) {
        if (!options.recordings.empty()) refuse("--queue takes the place of recordings on the command line");
        // --queue sets queue even when it yields one recording, so that run still gets the queue
        // line and "q".
        options.recordings = queueOf(*queuePlace);
        options.queue = true;
        if (options.recordings.empty()) refuse("--queue: " + *queuePlace + " holds no recording");
    } else if (argc > 1 && options.recordings.empty()) {
        refuse("no recording given (without options the program asks for it)");
    }
    // --beats needs exactly one recording named on the command line; a queue is refused even if it
    // holds only one.
    if (!options.beats.empty() && (options.queue || options.recordings.size() != 1))
        refuse("--beats goes with one recording given by its path");
    if (!options.beats.empty() && options.autoRatio)
        refuse("--beats gives the beats: --ratio auto has none to choose");
    return options;
}

const char* programHelp() {
    // Built once on first call. The table is read with throwaway options, so nothing is parsed.
    // The returned pointer stays valid for the rest of the program.
    static const std::string help = [] {
        ProgramOptions unread;
        std::optional<std::string> place;
        return kHelpStart + commandLineHelp(programOptionTable(unread, place), kHelpColumn) + kHelpEnd;
    }();
    return help.c_str();
}

}  // namespace tracemark
