/*
 * Runs the batch marker. The options are read and checked, and the peakR file of each recording
 * worked out, before any recording is touched. Then each recording is read, preprocessed, detected
 * and calculated, and its peakR file is written. markAll hands out the recordings to worker
 * threads through a shared atomic index, and each worker keeps one store and one detection work
 * area, reset between recordings. Outcomes are stored by recording index, so the report that
 * follows keeps the given order whichever worker finishes first.
 */
#include "control/batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "answers/list_values.h"
#include "control/pipeline.h"
#include "peaks/given_beats.h"
#include "peaks/ratio_choice.h"
#include "platform/big_memory.h"
#include "platform/command_line.h"
#include "platform/file_io.h"
#include "platform/version.h"
#include "recording/edit_log.h"
#include "recording/file_paths.h"
#include "recording/preprocess.h"
#include "recording/recording_shape.h"
#include "recording/store.h"
#include "recording/store_reuse.h"
#include "recording/wave_reader.h"
#include "results/batch_files.h"
#include "results/calculation.h"
#include "results/marks_metadata.h"
#include "results/peak_file.h"

namespace tracemark {
namespace {

// ---------------------------------------------------------------- options and usage

constexpr int kMaxJobs = 256;

// The text before the option list; batchHelp puts the option table's help, aligned at kHelpColumn,
// between this and kHelpEnd.
const char* const kHelpStart = R"(Usage: tracemark-batch [--leads N] [--seconds S] [options] RECORDING.txt...

Marks recordings without an operator. For each recording it does what the
interactive program does before the operator steps in: reads the recording,
removes each lead's mean and computes the slope of every lead at every msec,
detects the beats on lead 1, and calculates the peakR marks (as the menu's
"c" would). It then writes the peakR file that the interactive program saves
and loads, so the operator only loads it ("o") and corrects it ("r").

A recording is a text file of one line per msec with one value per lead, as
the interactive program reads it. Paths are paths of this machine: no drive
letters, no \data\map\ folder. Without --leads and --seconds each
recording's own are read off it: the leads are the values of a line (the same
on every line), the seconds the whole seconds of lines; so recordings of
different sizes are marked in one run (tracemark-batch DIR/*.txt).

Options:
)";

const char* const kHelpEnd = R"(
Files written: the peakR file of REC.txt is RECpr.csv (the path without a
final ".txt", then "pr.csv"), beside the recording or in --out-dir, and
with it RECpr.json: the ratio used and how it was chosen, the program and its
version, the recording, its leads and seconds, the time written and whether
the marks are automatic (tracemark reopens the recording at that ratio). Every
file is written in full to a temporary file in its folder first and only then
renamed over an older file, so a failure never leaves half a file. An
existing peakR file is only replaced with --force; a symbolic link is
followed and a write-protected file is never replaced. --beats-out and
--slopes-out may name neither a recording nor a peakR file of the run.
Recordings that are not regular files, or larger than any recording could
be (64 MB), are refused without being read.

Messages: the regression messages that the interactive program shows in its
console while preprocessing, and the calculation's count lines, are
discarded. Each recording that fails gets one line on standard error:
  REC: cannot be opened (REASON)
  REC: not a number at line L
  REC: ends after line L
  REC: holds no values
  REC: line L holds V values, the lines before it P
  REC: P values a line, more than 20 leads (--leads chooses the first)
  REC: N lines, less than one second
  REC: more than 30 seconds of lines (--seconds 30 reads the first 30)
  REC: P values a line, fewer than --leads N
  REC: N lines, fewer than --seconds S
  REC: no data (leads 1 to 3 are flat from 100 to 1000 msec)
  REC: lead N is too large to centre or to take slopes of
  FILE: cannot be written (REASON)
  FILE: is a folder, not a peakR file
and the other recordings are still processed. A peakR file that is already
there gets the line
  FILE: kept, it exists (--force replaces it)
and a replaced file of another owner that the system does not let keep its
owner and group gets
  FILE: written, but it now belongs to you: its owner and group could not be kept
The lines come after all recordings are done, in the order the recordings
were given. Every run ends with one summary line, also a run of one recording:
  tracemark-batch: M marked, K kept, F failed
When standard error is a terminal and there is more than one recording, a
progress line is kept there while the run goes on.

Exit status: 0 when every recording was marked or kept, 1 when any failed,
2 for a mistake on the command line.
)";

/// The help's column of the options' texts.
constexpr std::size_t kHelpColumn = 21;

/// The options, read into options.
CommandLineTable batchOptionTable(BatchOptions& options) {
    // The word "auto" turns autoRatio on and ratioGiven off; any other word turns autoRatio off
    // and ratioGiven on, and must parse as a number. Each --ratio sets both flags anew, so the
    // last one given decides.
    auto ratio = [&options](const std::string& name, const std::string& value) -> std::optional<std::string> {
        options.autoRatio = value == "auto";
        options.ratioGiven = !options.autoRatio;
        if (!options.autoRatio && !parseReal(value, options.ratio))
            return valueMistake(name, "a number", value);
        return std::nullopt;
    };
    return {
        wholeNumberOption({"--leads"}, options.leads, 1, kMaxLeads,
                          {{"--leads N",
                            "leads in every recording, 1 to 20 (default: read off\n"
                            "each; fewer than a line holds read the first leads)"}}),
        wholeNumberOption({"--seconds"}, options.seconds, 1, kMaxSamples / kSamplesPerSecond,
                          {{"--seconds S",
                            "recorded seconds of every recording, 1 to 30 (default:\n"
                            "read off each; fewer than it holds read the first ones)"}}),
        valueOption({"--ratio"}, ratio,
                    {{"--ratio R",
                      "sensitivity of the beat detection: the threshold as a\n"
                      "fraction of lead 1's largest slope (default 0.1)"},
                     {"--ratio auto",
                      "the ratio from 0.1 to 1.0 (in steps of 0.05) whose beats\n"
                      "are spaced most like a heart's: fewest intervals under\n"
                      "250 msec or half the upper quartile (extra beats) or\n"
                      "over 1.8 times the median (missed beats), the smallest\n"
                      "such ratio; each recording marked gets a line on\n"
                      "standard output: REC: ratio R (auto)"}}),
        textOption({"--out-dir"}, options.outDir,
                   {{"--out-dir DIR",
                     "write the peakR files into DIR instead of beside the\n"
                     "recordings (DIR must exist)"}}),
        textOption({"--beats-out"}, options.beatsOut,
                   {{"--beats-out FILE",
                     "also write the detected beat times in msec, ascending,\n"
                     "one per line (only with one recording)"}}),
        textOption({"--beats"}, options.beats,
                   {{"--beats FILE",
                     "mark at the beats of FILE instead of the detected ones:\n"
                     "one time in msec a line (tracemark-import writes a\n"
                     "record's expert beats as NAME.beats.txt); the marks are\n"
                     "calculated at them as the program's \"c\" does (only with\n"
                     "one recording, not with --ratio auto)"}}),
        textOption({"--slopes-out"}, options.slopesOut,
                   {{"--slopes-out FILE",
                     "also write the slopes: one line per msec, the leads\n"
                     "across separated by a blank, each with 9 significant\n"
                     "digits so that it reads back as the same 32-bit float\n"
                     "(only with one recording)"}}),
        flagOption({"--force"}, options.force,
                   {{"--force",
                     "replace peakR files that are already there; without it\n"
                     "an existing peakR file (one the operator may have\n"
                     "corrected) is kept byte for byte"}}),
        wholeNumberOption({"-j"}, options.jobs, 1, kMaxJobs,
                          {{"-j N",
                            "process N recordings at a time (default 1); every file\n"
                            "written is the same whatever N is"}})
            .writtenAttached(),
        flagOption({"--help", "-h"}, options.help, {{"--help", "show this help and exit"}}),
        flagOption({"--version"}, options.version, {{"--version", "show the version and exit"}}),
    };
}

/// What --help shows.
std::string batchHelp() {
    // A throwaway options object: the table binds its handlers to some options, and only its help
    // texts are read here.
    BatchOptions unread;
    return kHelpStart + commandLineHelp(batchOptionTable(unread), kHelpColumn) + kHelpEnd;
}

// Never returns, so each check below stops at the first mistake it finds and no later check runs.
[[noreturn]] void refuse(std::string message) { refuseCommandLine(std::move(message)); }

}  // namespace

BatchOptions parseOptions(int argc, char** argv) {
    BatchOptions options;
    // Each word that is not an option becomes a recording, in the order given. Duplicates are kept
    // here; peakFilesOf refuses them when their peakR files would be one file.
    auto recording = [&options](const std::string& word) -> std::optional<std::string> {
        options.recordings.push_back(word);
        return std::nullopt;
    };
    // argv[0], the program's name, is skipped.
    if (auto mistake = readCommandLine({argv + 1, argv + argc}, batchOptionTable(options), recording))
        refuse(*mistake);
    return options;
}

void checkComplete(const BatchOptions& options) {
    if (options.recordings.empty()) refuse("no recording given");
    // The beat and slope files name a single file each, so they are refused when more than one
    // recording would write to them.
    if ((!options.beatsOut.empty() || !options.slopesOut.empty()) && options.recordings.size() != 1)
        refuse("--beats-out and --slopes-out take exactly one recording");
    if (!options.beats.empty() && options.recordings.size() != 1)
        refuse("--beats takes exactly one recording");
    // --beats replaces the detected beats, while --ratio auto picks a ratio by the beats it
    // detects, so the two cannot be used together.
    if (!options.beats.empty() && options.autoRatio)
        refuse("--beats gives the beats: --ratio auto has none to choose");
}

/// The peakR file of every recording, refused when two would be the same file.
std::vector<std::string> peakFilesOf(const BatchOptions& options) {
    std::vector<std::string> files;
    std::set<std::string> seen;  // the files by identity: a link or another spelling is the same file
    for (const std::string& recording : options.recordings) {
        files.push_back(peakFileFor(recording, options.outDir));
        // insert's second member is false when an identity was already seen. So a recording given
        // twice, or two recordings whose peakR files resolve to one file, is refused before any
        // recording is read.
        if (!seen.insert(fileIdentity(files.back())).second)
            refuse("two recordings would write the same file " + files.back());
    }
    return files;
}

// Each extra output is checked against every recording, every peakR file, the beats file, and the
// other extra output. Writing it would otherwise overwrite an input or a file of the run.
void checkExtraOutputs(const BatchOptions& options, const std::vector<std::string>& peakFiles) {
    std::vector<std::pair<std::string, std::string>> extras;
    if (!options.beatsOut.empty()) extras.emplace_back("--beats-out", options.beatsOut);
    if (!options.slopesOut.empty()) extras.emplace_back("--slopes-out", options.slopesOut);
    for (const auto& [option, path] : extras) {
        for (const std::string& recording : options.recordings)
            if (namesSameFile(path, recording)) refuse(option + " names the recording " + recording);
        for (const std::string& peakFile : peakFiles)
            if (namesSameFile(path, peakFile)) refuse(option + " names the peakR file " + peakFile);
        if (!options.beats.empty() && namesSameFile(path, options.beats))
            refuse(option + " names the beats file " + options.beats);
    }
    // This check runs only when both extra outputs are given.
    if (extras.size() == 2 && namesSameFile(options.beatsOut, options.slopesOut))
        refuse("--beats-out and --slopes-out name the same file");
}

// ---------------------------------------------------------------- one recording

namespace {

// Turns a read status into the one-line message of the help text; a status not listed here counts
// as no failure.
std::optional<std::string> readFailure(const std::string& recording, const WaveReadResult& read) {
    switch (read.status) {
        case WaveReadResult::Status::Ok:
            return std::nullopt;
        case WaveReadResult::Status::OpenFailed:
            return recording + ": cannot be opened (" + read.detail + ")";
        case WaveReadResult::Status::FormatError:
            return recording + ": not a number at line " + std::to_string(read.line);
        case WaveReadResult::Status::EndOfFile:
            return recording + ": ends after line " + std::to_string(read.line);
    }
    return std::nullopt;
}

std::string cannotBeWritten(const std::string& path, const FileResult& written) {
    return path + ": cannot be written (" + systemErrorText(written.error) + ")";
}

// The content goes through replaceFileSafely, so a failed write is reported with the system's
// error text.
std::optional<std::string> writeFailure(const std::string& path, std::string_view content) {
    FileResult written = replaceFileSafely(path, content);
    if (written.ok()) return std::nullopt;
    return cannotBeWritten(path, written);
}

constexpr const char* kOwnerNotKept =
    "written, but it now belongs to you: its owner and group could not be kept";

/// Why a recording's leads and seconds do not fit, in one line; nullopt when they do.
std::optional<std::string> misfit(const std::string& recording, const RecordingFit& fit,
                                  const BatchOptions& options) {
    using Status = RecordingFit::Status;
    // Formed once, because the Ragged, TooManyLeads and MoreLeadsThanFile messages all need it.
    const std::string perLine = std::to_string(fit.valuesPerLine);
    switch (fit.status) {
        case Status::Ok:
            return std::nullopt;
        case Status::Empty:
            return recording + ": holds no values";
        case Status::Ragged:
            return recording + ": line " + std::to_string(fit.line) + " holds " +
                   std::to_string(fit.valuesOnLine) + " values, the lines before it " + perLine;
        case Status::TooManyLeads:
            return recording + ": " + perLine +
                   " values a line, more than 20 leads (--leads chooses the first)";
        case Status::TooShort:
            return recording + ": " + std::to_string(fit.lines) + " lines, less than one second";
        case Status::TooLong:
            return recording + ": more than 30 seconds of lines (--seconds 30 reads the first 30)";
        case Status::MoreLeadsThanFile:
            return recording + ": " + perLine + " values a line, fewer than --leads " +
                   std::to_string(options.leads);
        case Status::MoreSecondsThanFile:
            return recording + ": " + std::to_string(fit.lines) + " lines, fewer than --seconds " +
                   std::to_string(options.seconds);
    }
    return std::nullopt;
}

/// Reads a recording into store with the leads and seconds of options, each
/// one not given read off the recording (its lines are counted in pieces
/// before its values are read, so that no copy of the whole file is made).
std::optional<std::string> readRecordingOf(RecordingStore& store, const BatchOptions& options,
                                           const std::string& recording) {
    // A zero for either value means it was not given. fitRecordingFile then gets the values as
    // given and the byte limit, and its fit sets both the leads and the seconds.
    int32_t leads = options.leads, seconds = options.seconds;
    if (leads == 0 || seconds == 0) {
        FileResult opened;
        const RecordingFit fit = fitRecordingFile(recording, leads, seconds, kMaxRecordingFileBytes, opened);
        // An open failure is reported before the fit's status, as a fit of a file that cannot be
        // opened tells nothing.
        if (!opened.ok()) return recording + ": cannot be opened (" + systemErrorText(opened.error) + ")";
        if (!fit.ok()) return misfit(recording, fit, options);
        leads = fit.leadCount;
        seconds = fit.seconds;
    }
    store.leadCount = leads;
    store.recordSeconds = seconds;
    // The number of samples read is the whole seconds times kSamplesPerSecond, so any lines past
    // the last whole second, or past --seconds, are not read.
    store.sampleCount = seconds * kSamplesPerSecond;
    store.amplitudeRatio = options.ratio;
    const WaveReadResult read =
        readWaveFileInPieces(recording, store.leadCount, store.sampleCount, store.wave);
    return readFailure(recording, read);
}

RecordingOutcome failed(std::string line) {
    return {RecordingOutcome::Kind::Failed, std::move(line), std::nullopt};
}
RecordingOutcome kept(const std::string& peakFile) {
    return {RecordingOutcome::Kind::Kept, peakFile + ": kept, it exists (--force replaces it)", std::nullopt};
}

// lstat does not follow links, so a symbolic link counts as there even when it points nowhere.
bool fileIsThere(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

/// Huge pages pay where a recording fills much of each (one 2 MiB clear instead of 512 faults):
/// from a quarter of the largest recording on (about 8 bytes a value). A smaller one clears
/// only the plain pages it touches.
Pages pagesFor(const std::string& recording) {
    // A recording whose size cannot be read gets huge pages, the choice that suits the largest
    // recording.
    constexpr int64_t kHugePagesFromBytes = int64_t{kMaxLeads} * kMaxSamples / 4 * 8;
    struct stat info {};
    bool large = ::stat(recording.c_str(), &info) != 0 || info.st_size >= kHugePagesFromBytes;
    return large ? Pages::Huge : Pages::Plain;
}

/// The metadata file beside a peakR file just written: how its marks were made.
std::optional<std::string> writeBatchMetadata(const RecordingStore& store, const BatchOptions& options,
                                              const std::string& recording, const std::string& peakFile) {
    MarksMetadata metadata;
    metadata.program = "tracemark-batch";
    metadata.version = kVersion;
    metadata.recording = recording;
    metadata.leads = store.leadCount;
    metadata.seconds = store.recordSeconds;
    metadata.ratio = store.amplitudeRatio;
    // auto wins over a number, and "default" means no --ratio was given.
    metadata.ratioChosen = options.autoRatio ? "auto" : options.ratioGiven ? "given" : "default";
    metadata.beats = beatsOriginText(options.beats, beatCountOf(store), store.amplitudeRatio);
    metadata.written = metadataTimeNow();
    const std::string path = metadataPathFor(peakFile);
    const FileResult written = writeMarksMetadata(path, metadata);
    if (!written.ok()) return cannotBeWritten(path, written);
    return std::nullopt;
}

RecordingOutcome markRecordingUnguarded(RecordingStore& store, DetectionWork& detection,
                                        const BatchOptions& options, const std::string& recording,
                                        const std::string& peakFile) {
    // With --beats-out or --slopes-out the recording is always processed, so those files are
    // written even when the peakR file exists. The peakR file is still replaced only with --force:
    // the write below reports EEXIST.
    const bool extras = !options.beatsOut.empty() || !options.slopesOut.empty();
    // A folder is no peakR file: neither kept nor replaced.
    if (isFolder(peakFile)) return failed(peakFile + ": is a folder, not a peakR file");
    // Nothing to do for a file that stays; the check at writing time is the one that counts.
    if (!options.force && !extras && fileIsThere(peakFile)) return kept(peakFile);
    // Nothing of the recording before may show through: a null value in a
    // recording keeps the sample it stands for, and detection keeps work lists.
    // A worker's first recording finds both as they were made, all zero already.
    if (store.leadCount != 0) resetForRecording(store, detection);
    std::optional<std::string> unread;
    NoLines discarded;  // the interactive program's console lines have no place in a batch run
    // prepareRecording reads the recording through this lambda. The failure line stays in unread,
    // where the Unread case below finds it.
    const auto read = [&] {
        unread = readRecordingOf(store, options, recording);
        return !unread;
    };
    const Refusal refusal = prepareRecording(store, detection, discarded, read);
    switch (refusal) {
        case Refusal::None:
            break;
        case Refusal::Unread:
            return failed(*unread);
        // The interactive program sends the operator back to its dialogue at the first, and
        // stops at its chart with "No data!" at the second; the batch writes nothing for either.
        case Refusal::NonFiniteLead:
        case Refusal::NoSignal:
            return failed(refusalLine(refusal, recording, store, RefusalWording::Batch));
    }
    std::optional<float> chosenRatio;
    // The chosen ratio is kept aside, so the report lists it only for recordings that end up
    // marked.
    if (options.autoRatio) chosenRatio = detectAtChosenRatio(store, detection).ratio;
    // Given beats replace the detected ones after preprocessing. Their times are checked against
    // the recording's sample count before they are used.
    if (!options.beats.empty()) {
        const GivenBeats given = readGivenBeats(options.beats, store.sampleCount);
        if (given.refusal) return failed(options.beats + ": " + *given.refusal);
        useGivenBeats(store, given.timesMs);
    }
    calculatePeakR(store, discarded);
    RecordingOutcome outcome;
    const std::string content = formatPeakFile(store);
    // The log beside the peakR file opens with the calculation the file holds, written when the file is
    // whole and just before it takes its name, so that a kill between the two leaves no file the log lacks.
    FileResult written = writeFileSafelyThen(peakFile, content, options.force, [&store, &peakFile] {
        const std::string given = store.givenPeakFilePath;
        store.givenPeakFilePath = peakFile;
        logCalculation(store);
        logSave(store);
        store.givenPeakFilePath = given;
    });
    // EEXIST without --force means the file was there at writing time. That happens when the early
    // check was skipped because of extra outputs, or when the file appeared since. The file is
    // kept, and the extra outputs are still written below.
    if (written.error == EEXIST && !options.force)
        outcome = kept(peakFile);
    else if (!written.ok())
        return failed(cannotBeWritten(peakFile, written));
    else if (written.ownerNotKept)
        outcome.line = peakFile + ": " + kOwnerNotKept;
    // A kept recording gets no metadata file: its existing peakR file was not made by this run.
    if (outcome.kind == RecordingOutcome::Kind::Marked) {
        store.givenPeakFilePath = peakFile;
        if (auto failure = writeBatchMetadata(store, options, recording, peakFile)) return failed(*failure);
    }
    // The extra outputs are written for both marked and kept recordings. A failure here turns the
    // outcome into a failure even though the peakR file was already written.
    if (!options.beatsOut.empty())
        if (auto failure = writeFailure(options.beatsOut, formatBeatTimes(store))) return failed(*failure);
    if (!options.slopesOut.empty())
        if (auto failure = writeFailure(options.slopesOut, formatSlopes(store))) return failed(*failure);
    if (outcome.kind == RecordingOutcome::Kind::Marked) outcome.chosenRatio = chosenRatio;
    return outcome;
}

}  // namespace

// Only std::bad_alloc is caught; the failure line names the recording.
RecordingOutcome markRecording(RecordingStore& store, DetectionWork& detection, const BatchOptions& options,
                               const std::string& recording, const std::string& peakFile) {
    // A lack of memory is the failure of this recording alone: the run goes on with the next.
    try {
        return markRecordingUnguarded(store, detection, options, recording, peakFile);
    } catch (const std::bad_alloc&) {
        return failed(recording + ": cannot be marked (out of memory)");
    }
}

// ---------------------------------------------------------------- the run

namespace {

/// The progress line on standard error, when someone is watching it.
class Progress {
public:
    // The progress line is shown only when stderr is a terminal and there is more than one
    // recording to count.
    explicit Progress(std::size_t total) : total_(total), shown_(total > 1 && isatty(STDERR_FILENO)) {}

    // Workers call this at the same time, so the count and the line are guarded by the mutex. The
    // carriage return makes each line overwrite the one before.
    void oneDone() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++done_;
        if (shown_) std::fprintf(stderr, "\rtracemark-batch: %zu of %zu recordings done", done_, total_);
    }
    // Ends the progress line, so the report lines that follow start on a fresh line.
    void finish() {
        if (shown_) std::fputc('\n', stderr);
    }

private:
    std::mutex mutex_;
    std::size_t total_, done_ = 0;
    bool shown_;
};

}  // namespace

std::vector<RecordingOutcome> markAll(const BatchOptions& options,
                                      const std::vector<std::string>& peakFiles) {
    std::size_t count = options.recordings.size();
    // This vector holds every outcome, marked and kept ones too, at the index of its recording, so
    // each worker writes only the slots it took.
    std::vector<RecordingOutcome> failures(count);
    std::atomic<std::size_t> next{0};
    Progress progress(count);
    auto worker = [&] {
        // Kept for all the worker's recordings, on huge pages where the system offers them.
        // Made at the worker's first recording, in pages that suit its size. Its big tables are
        // left as the block holds them, zero, until a recording uses them.
        std::optional<BigObject<RecordingStore>> store;
        auto detection = std::make_unique<DetectionWork>();
        // next++ is atomic, so each index is taken by exactly one worker. A worker stops at the
        // first index past the end.
        for (std::size_t at = next++; at < count; at = next++) {
            if (!store) {
                // The store is made at a worker's first recording, with pages chosen by that
                // recording's size, and is then reused for every later one. A worker that gets no
                // recording never makes one.
                store.emplace(pagesFor(options.recordings[at]), kAlreadyZero);
                storeMemoryMayHaveChanged(store->get());
            }
            failures[at] = markRecording(**store, *detection, options, options.recordings[at], peakFiles[at]);
            progress.oneDone();
        }
    };
    std::vector<std::thread> workers;
    // Never more workers than recordings. The calling thread is one of them, so only workerCount -
    // 1 threads are started.
    std::size_t workerCount = std::min(count, static_cast<std::size_t>(options.jobs));
    for (std::size_t w = 1; w < workerCount; ++w) workers.emplace_back(worker);
    // The calling thread works too, and joins the others only after it has run out of recordings.
    worker();
    for (std::thread& thread : workers) thread.join();
    progress.finish();
    return failures;
}

int runBatch(int argc, char** argv) {
    BatchOptions options;
    std::vector<std::string> peakFiles;
    try {
        options = parseOptions(argc, argv);
        if (options.help) {
            std::fputs(batchHelp().c_str(), stdout);
            return 0;
        }
        if (options.version) {
            std::fputs(versionLine("tracemark-batch").c_str(), stdout);
            return 0;
        }
        // The checks run in order: options first, then the peakR files (which refuse duplicates),
        // then the extra outputs, which need the peakR files.
        checkComplete(options);
        peakFiles = peakFilesOf(options);
        checkExtraOutputs(options, peakFiles);
    } catch (const CommandLineMistake& mistake) {
        std::fputs(commandLineMistakeLines("tracemark-batch", mistake.message).c_str(), stderr);
        return kCommandLineMistakeExit;
    }
    int status = 0;
    // Indexed by the cast of Kind, so the order here, marked, kept and failed, must match that
    // enum.
    std::size_t counts[3] = {0, 0, 0};  // marked, kept, failed
    const std::vector<RecordingOutcome> outcomes = markAll(options, peakFiles);
    for (std::size_t at = 0; at < outcomes.size(); ++at) {
        const RecordingOutcome& outcome = outcomes[at];
        ++counts[static_cast<int>(outcome.kind)];
        if (outcome.line) std::fprintf(stderr, "%s\n", outcome.line->c_str());
        // The ratio chosen by --ratio auto goes to stdout and the messages to stderr, so the two
        // can be read apart.
        if (outcome.chosenRatio)
            std::printf("%s: ratio %g (auto)\n", options.recordings[at].c_str(),
                        double(*outcome.chosenRatio));
        // Kept recordings leave the status at 0; a single failure makes the exit status 1.
        if (outcome.kind == RecordingOutcome::Kind::Failed) status = 1;
    }
    std::fprintf(stderr, "tracemark-batch: %zu marked, %zu kept, %zu failed\n", counts[0], counts[1],
                 counts[2]);
    return status;
}

}  // namespace tracemark
