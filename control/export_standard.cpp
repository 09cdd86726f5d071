/*
 * Writes the marks of a peakR review as standard annotation files: a WFDB record (header, signal
 * file from the recording, an annotation file at 1000 samples per second and, when a rate is
 * known, a second at the source record's rate), an annotation-only EDF+ file, and a BIDS events
 * table with its JSON description. The option table and help feed the command's parser, and
 * checkStandardExportOptions refuses clashing outputs before anything is written.
 * findExportSidecar supplies lead names, units, start and rate. writeStandardFiles turns the
 * review into exported marks once and hands them and the lead names to each writer. A file that
 * cannot be written becomes a returned failure line and does not stop the others; warnings go to
 * err.
 */
#include "control/export_standard.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/command_line.h"
#include "platform/file_io.h"
#include "recording/wave_reader.h"
#include "results/edf_annotations.h"
#include "results/events_table.h"
#include "results/exported_marks.h"
#include "results/wfdb_files.h"

namespace tracemark {

namespace {

// Upper bound for --source-rate and for a sidecar's rate to be taken, matching the "1 to 1000000"
// of the help.
constexpr int32_t kMaxSourceRate = 1000000;
// A sidecar larger than 1 MiB is not read whole; the limit is passed to readWholeFile.
constexpr std::size_t kMaxSidecarBytes = 1 << 20;

// The raw string opens with a line break, so this section starts on a line of its own after the
// text before it.
const char* const kStandardHelpStart = R"(
Standard annotation files (each lead named by the recording's sidecar REC.json,
written by tracemark-import beside REC.txt; "lead N" where there is none):
)";

/// The help's column of the options' texts, as the command's others.
constexpr std::size_t kHelpColumn = 16;

// Never returns: refuseCommandLine ends the check by throwing, so the callers need no return after
// a refusal.
[[noreturn]] void refuse(std::string message) { refuseCommandLine(std::move(message)); }

std::string messageLine(const std::string& text) { return "tracemark-export: " + text + "\n"; }

// Returns nothing when the file was written, else the line the caller collects as a failure. The
// warning about a lost owner goes to err even when the write succeeded, so both can come from one
// call.
std::optional<std::string> writeFailure(const std::string& path, const std::string& content,
                                        std::string& err) {
    FileResult written = replaceFileSafely(path, content);
    if (written.ownerNotKept)
        err +=
            messageLine(path + ": written, but it now belongs to you: its owner and group could not be kept");
    if (written.ok()) return std::nullopt;
    return path + ": cannot be written (" + systemErrorText(written.error) + ")";
}

// "out/rec1" gives "rec1", and a path with no slash comes back whole; used for the WFDB record
// name.
std::string fileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The sidecar's labels in its lead order; without a sidecar the list is empty, and exportLeadNames
// gets that empty list.
std::vector<std::string> leadLabels(const RecordingSidecar* sidecar) {
    std::vector<std::string> labels;
    if (sidecar)
        for (const SidecarLead& lead : sidecar->leads) labels.push_back(lead.label);
    return labels;
}

/// The source record's rate for the second annotation file: the option's, else
/// the sidecar's lead 1 when it is whole; 0 when unknown.
int64_t sourceRateOf(const StandardExportOptions& options, const RecordingSidecar* sidecar) {
    // The option wins over the sidecar; only the sidecar's first lead is looked at.
    if (options.sourceRate > 0) return options.sourceRate;
    if (!sidecar || sidecar->leads.empty()) return 0;
    const double rate = sidecar->leads[0].sourceSamplesPerSecond;
    // A rate is taken only when whole and in range: 250.0 gives 250, while 256.5 or 0.5 give 0,
    // and then no second annotation file is written.
    return rate >= 1 && rate <= kMaxSourceRate && rate == std::floor(rate) ? static_cast<int64_t>(rate) : 0;
}

// chan is lead - 1, so lead 1 is chan 0; only a doubtful mark carries text, its reason codes.
WfdbAnnotation annotationOf(const ExportedMark& mark, int64_t sample) {
    return {sample, mark.lead - 1, mark.lead == 1 ? kWfdbNormalBeat : kWfdbNote,
            mark.reasons != kNotDoubtful ? reasonCodes(mark.reasons) : std::string()};
}

/// The last sample an annotation file holds: its intervals are 32-bit and so
/// are the times of many of its readers.
constexpr double kLastAnnotationSample = 2147483647.0;

/// The marks at the source's samples: (start + sample) × rate / 1000, rounded;
/// of several marks of a lead at one source sample, the first. Marks past the
/// last sample an annotation file holds are left out and counted in pastEnd
/// (a start the sidecar gives may lie anywhere).
std::vector<WfdbAnnotation> sourceAnnotations(const std::vector<ExportedMark>& marks, int64_t rate,
                                              int64_t startMs, int32_t& pastEnd) {
    std::vector<WfdbAnnotation> annotations;
    // Indexed by the lead number itself, hence kMaxLeads + 1 entries; -1 matches no kept sample
    // because negative samples are skipped.
    std::vector<int64_t> lastOfLead(kMaxLeads + 1, -1);
    pastEnd = 0;
    for (const ExportedMark& mark : marks) {
        // Example: start 2000 ms, mark at msec 500, rate 250: (2000 + 500) × 250 / 1000 = 625.
        const double at = std::round((static_cast<double>(startMs) + static_cast<double>(mark.sample)) *
                                     static_cast<double>(rate) / 1000.0);
        // Written as a negated comparison so that a NaN also lands in pastEnd instead of being
        // cast.
        if (!(at <= kLastAnnotationSample)) {
            ++pastEnd;
            continue;
        }
        const int64_t sample = static_cast<int64_t>(at);
        // Compares only with the last sample kept for this lead: at rate 250, marks at msec 1000
        // and 1001 round to 250 and 250.25 → 250, so the second is dropped. A negative source
        // sample is dropped without being counted.
        if (sample < 0 || sample == lastOfLead[static_cast<std::size_t>(mark.lead)]) continue;
        lastOfLead[static_cast<std::size_t>(mark.lead)] = sample;
        annotations.push_back(annotationOf(mark, sample));
    }
    // Orders the file by sample, then chan; a stable sort keeps the input order of equal keys.
    std::stable_sort(annotations.begin(), annotations.end(),
                     [](const WfdbAnnotation& a, const WfdbAnnotation& b) {
                         return a.sample != b.sample ? a.sample < b.sample : a.chan < b.chan;
                     });
    return annotations;
}

/// "hh:mm:ss dd/mm/yyyy" (with ".sss" when the msec are not 0) of a sidecar's start; "" when unknown.
std::string wfdbBaseTime(const RecordingSidecar* sidecar) {
    // Empty when there is no sidecar or its start does not parse; the msec part is added only when
    // nonzero, so a whole second gives just "hh:mm:ss".
    CivilTime time;
    if (!sidecar || !parseIsoStart(sidecar->startIso, time)) return "";
    char text[48];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", time.hour, time.minute, time.second);
    std::string base = text;
    if (time.millisecond) {
        std::snprintf(text, sizeof text, ".%03d", time.millisecond);
        base += text;
    }
    std::snprintf(text, sizeof text, " %02d/%02d/%04d", time.day, time.month, time.year);
    return base + text;
}

// Writes .dat first, then .lat, .latRATE and .hea last, because the header needs the signals and
// the length found while reading the recording. If the recording cannot be read, nothing of the
// record is written.
void writeWfdb(const StandardExportOptions& options, const StandardExportInput& input,
               const std::vector<ExportedMark>& marks, const std::vector<std::string>& names,
               std::vector<std::string>& failures, std::string& err) {
    const std::string record = fileNameOf(options.wfdb);
    const int32_t leadCount = input.review->leadCount();
    std::vector<WfdbSignal> signals;
    std::unique_ptr<WaveTable> wave;
    // A length of 0 seconds leaves the sample count unknown until the recording or the marks give
    // it.
    int32_t sampleCount = input.seconds * kSamplesPerSecond;
    if (!input.recording.empty()) {
        wave = std::make_unique<WaveTable>();
        // Reads as many leads as the review has, so a recording with fewer leads on a line refuses
        // the whole record.
        const WaveReadResult read = readWaveFile(input.recording, leadCount, sampleCount, *wave);
        if (read.status != WaveReadResult::Status::Ok) {
            failures.push_back(options.wfdb + ".dat: not written: " + input.recording + " line " +
                               std::to_string(read.line) + " does not hold " + std::to_string(leadCount) +
                               " leads of values");
            return;
        }
        // Each signal takes its name from names and its unit from the sidecar lead at the same
        // position, or "" where the sidecar has no such lead.
        for (int32_t lead = 1; lead <= leadCount; ++lead) {
            const SidecarLead* described =
                input.sidecar && lead <= static_cast<int32_t>(input.sidecar->leads.size())
                    ? &input.sidecar->leads[static_cast<std::size_t>(lead - 1)]
                    : nullptr;
            signals.push_back({names[static_cast<std::size_t>(lead - 1)], described ? described->unit : "",
                               wave->column(lead)});
        }
        if (auto failure = writeFailure(options.wfdb + ".dat", formatWfdbSignals(signals, sampleCount), err))
            failures.push_back(*failure);
    } else if (sampleCount == 0) {
        sampleCount = marks.empty() ? 0 : static_cast<int32_t>(marks.back().sample + 1);
    }
    std::vector<WfdbAnnotation> annotations;
    // The marks go in at their own samples, the recording's first line being sample 0; rate 0 is
    // passed for this file.
    for (const ExportedMark& mark : marks) annotations.push_back(annotationOf(mark, mark.sample));
    if (auto failure = writeFailure(options.wfdb + ".lat", formatWfdbAnnotations(annotations, 0), err))
        failures.push_back(*failure);
    if (const int64_t rate = sourceRateOf(options, input.sidecar); rate > 0) {
        const int64_t startMs = input.sidecar ? input.sidecar->startMs : 0;
        // For rate 250 the path is DIR/REC.lat250.
        const std::string path = options.wfdb + ".lat" + std::to_string(rate);
        int32_t pastEnd = 0;
        const std::vector<WfdbAnnotation> annotations = sourceAnnotations(marks, rate, startMs, pastEnd);
        if (pastEnd > 0)
            err += messageLine(std::to_string(pastEnd) + " mark(s) not in " + path +
                               ": at that rate they lie past sample 2147483647, the last an annotation "
                               "file holds");
        if (auto failure = writeFailure(path, formatWfdbAnnotations(annotations, rate), err))
            failures.push_back(*failure);
    }
    // Without a recording, signals is empty, so the header describes no signal file.
    if (auto failure =
            writeFailure(options.wfdb + ".hea",
                         formatWfdbHeader(record, signals, sampleCount, wfdbBaseTime(input.sidecar)), err))
        failures.push_back(*failure);
}

// A blank identity without a sidecar; the start fields are filled, and startKnown set, only when
// startIso parses, and its msec are not kept.
EdfIdentity edfIdentityOf(const RecordingSidecar* sidecar) {
    EdfIdentity identity;
    if (!sidecar) return identity;
    identity.patient = sidecar->patient;
    identity.recording = sidecar->recordingLine;
    CivilTime time;
    if (parseIsoStart(sidecar->startIso, time)) {
        identity.startKnown = true;
        identity.year = time.year;
        identity.month = time.month;
        identity.day = time.day;
        identity.hour = time.hour;
        identity.minute = time.minute;
        identity.second = time.second;
    }
    return identity;
}

/// A lead name as annotation text: the bytes EDF+ keeps for its own structure become blanks.
std::string edfText(const std::string& name) {
    std::string text = "LAT@@" + name;
    for (char& c : text)
        if (c == '\0' || c == '\x14' || c == '\x15') c = ' ';
    return text;
}

}  // namespace

// Binds each option to a field of options; the texts in the second part are what
// standardExportHelp prints.
CommandLineTable standardExportOptionTable(StandardExportOptions& options) {
    return {
        textOption({"--wfdb"}, options.wfdb,
                   {{"--wfdb DIR/REC",
                     "write the marks as a WFDB record: DIR/REC.hea (1000 samples\n"
                     "per second), with --recording the recording's leads as\n"
                     "DIR/REC.dat (format 16, their names and units from the\n"
                     "sidecar), and the annotation file DIR/REC.lat: one annotation\n"
                     "per mark at its sample (the recording's first line is sample\n"
                     "0), chan = lead - 1, type N for the marks of lead 1 and \"\n"
                     "(a note) for those of the other leads, the codes of a doubtful\n"
                     "mark as its text; of several marks of a lead at one sample,\n"
                     "one. When the source record's rate is known (the sidecar, or\n"
                     "--source-rate), DIR/REC.latRATE gives the marks at the source\n"
                     "record's own samples (its first sample 0, --start of the import\n"
                     "included), opening with a \"## time resolution: RATE\" note"}}),
        wholeNumberOption({"--source-rate"}, options.sourceRate, 1, kMaxSourceRate,
                          {{"--source-rate HZ",
                            "the source record's samples per second, 1 to 1000000, for\n"
                            "the second annotation file of --wfdb"}}),
        textOption({"--edf"}, options.edf,
                   {{"--edf FILE.edf",
                     "write the marks as an annotation-only EDF+ file (EDF+C, one\n"
                     "\"EDF Annotations\" signal, data records of 1 s): each mark an\n"
                     "annotation at its onset in seconds, 3 decimals, with the text\n"
                     "LAT@@LEADNAME; the patient and start copied from the source\n"
                     "when the sidecar knows them"}}),
        textOption({"--replay"}, options.replay,
                   {{"--replay LOG --recording REC.txt PEAKFILE_OUT",
                     "build the saved peakR file again from the recording and its\n"
                     "edit log (NAMEpr.log, beside NAMEpr.csv): the calculations at\n"
                     "the beats the log names, the tables loaded and every change\n"
                     "of a mark, up to the log's last save; PEAKFILE_OUT is then\n"
                     "what the program saved, byte for byte"}}),
        textOption({"--events"}, options.events,
                   {{"--events FILE.tsv",
                     "write the marks as a BIDS events table (onset, duration,\n"
                     "sample, trial_type, channel, beat, delay_ms, doubtful,\n"
                     "reason; n/a where a value is missing) and FILE.json, which\n"
                     "describes its columns"}}),
    };
}

// --replay and --source-rate alone ask for no file here.
bool asksStandardFiles(const StandardExportOptions& options) {
    return !options.wfdb.empty() || !options.edf.empty() || !options.events.empty();
}

// .dat is listed even though it is written only with --recording, so it is checked against clashes
// either way.
std::vector<std::pair<std::string, std::string>> standardExportOutputs(const StandardExportOptions& options) {
    std::vector<std::pair<std::string, std::string>> outputs;
    if (!options.wfdb.empty())
        for (const char* extension : {".hea", ".dat", ".lat"})
            outputs.emplace_back("--wfdb", options.wfdb + extension);
    if (!options.edf.empty()) outputs.emplace_back("--edf", options.edf);
    if (!options.events.empty()) {
        outputs.emplace_back("--events", options.events);
        outputs.emplace_back("--events", eventsJsonPathFor(options.events));
    }
    return outputs;
}

// Throws at the first problem found, in the order of the checks below.
void checkStandardExportOptions(const StandardExportOptions& options, const std::string& peakFile,
                                const std::string& recording,
                                const std::vector<std::pair<std::string, std::string>>& otherOutputs) {
    if (!options.wfdb.empty() && !isWfdbRecordName(fileNameOf(options.wfdb)))
        refuse("--wfdb needs DIR/REC with a record name REC of 1 to 40 letters, digits and _: '" +
               fileNameOf(options.wfdb) + "'");
    if (options.sourceRate > 0 && options.wfdb.empty()) refuse("--source-rate goes with --wfdb DIR/REC");
    if (!options.events.empty() && namesSameFile(options.events, eventsJsonPathFor(options.events)))
        refuse("--events needs a file name that is not its own .json: " + options.events);
    const auto outputs = standardExportOutputs(options);
    // Files of the same option are not compared with each other, since their extensions differ;
    // the .tsv and its .json were checked above.
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        const auto& [option, path] = outputs[k];
        if (namesSameFile(path, peakFile)) refuse(option + " names the peakR file " + peakFile);
        if (!recording.empty() && namesSameFile(path, recording))
            refuse(option + " names the recording " + recording);
        for (const auto& [otherOption, otherPath] : otherOutputs)
            if (namesSameFile(path, otherPath))
                refuse(option + " and " + otherOption + " name the same file");
        for (std::size_t j = k + 1; j < outputs.size(); ++j)
            if (outputs[j].first != option && namesSameFile(path, outputs[j].second))
                refuse(option + " and " + outputs[j].first + " name the same file");
    }
}

std::string standardExportHelp() {
    StandardExportOptions unread;
    return kStandardHelpStart + commandLineHelp(standardExportOptionTable(unread), kHelpColumn);
}

// Example: with no recording, "a/run3pr.csv" gives "a/run3.json". A missing file is silent; an
// unreadable or unparsable one warns, and either way the leads fall back to their numbers.
std::optional<RecordingSidecar> findExportSidecar(const std::string& recording, const std::string& peakFile,
                                                  std::string& err) {
    std::string path;
    if (!recording.empty()) {
        path = sidecarPathFor(recording);
    } else if (peakFile.ends_with("pr.csv")) {
        path = peakFile.substr(0, peakFile.size() - 6) + ".json";
    } else {
        return std::nullopt;
    }
    std::string content;
    FileResult read = readWholeFile(path, content, kMaxSidecarBytes);
    if (read.error == ENOENT) return std::nullopt;
    if (!read.ok()) {
        err += messageLine("warning: " + path + ": cannot be read (" + systemErrorText(read.error) +
                           "): the leads are named by their numbers");
        return std::nullopt;
    }
    std::string why;
    std::optional<RecordingSidecar> sidecar = parseSidecar(content, why);
    if (!sidecar)
        err += messageLine("warning: " + path + ": " + why + ": the leads are named by their numbers");
    return sidecar;
}

// Empty without a sidecar, not the numbered names writeStandardFiles builds.
std::vector<std::string> sidecarLeadNames(const RecordingSidecar* sidecar, int32_t leadCount) {
    if (!sidecar) return {};
    return exportLeadNames(leadLabels(sidecar), leadCount);
}

// Returns the failure lines, empty when no file was asked or all were written.
std::vector<std::string> writeStandardFiles(const StandardExportOptions& options,
                                            const StandardExportInput& input, std::string& err) {
    std::vector<std::string> failures;
    if (!asksStandardFiles(options)) return failures;
    int32_t leftOut = 0;
    // The marks are built once and shared by every format; those left out are reported once here.
    const std::vector<ExportedMark> marks = exportedMarks(*input.review, leftOut);
    if (leftOut > 0)
        err += messageLine(
            std::to_string(leftOut) +
            " mark(s) not in the annotation files: a second mark of a lead at the same msec, or a "
            "mark before the recording's first msec");
    const std::vector<std::string> names =
        exportLeadNames(leadLabels(input.sidecar), input.review->leadCount());
    // A copy, so a length unknown to the caller can be taken from the sidecar without changing the
    // caller's input; both WFDB and EDF use it.
    StandardExportInput known = input;
    if (known.seconds == 0 && input.sidecar) known.seconds = input.sidecar->seconds;
    if (!options.wfdb.empty()) writeWfdb(options, known, marks, names, failures, err);
    if (!options.edf.empty()) {
        std::vector<EdfMarkText> texts;
        for (const ExportedMark& mark : marks)
            texts.push_back({mark.sample, edfText(names[static_cast<std::size_t>(mark.lead - 1)])});
        if (auto failure = writeFailure(
                options.edf, formatEdfAnnotations(texts, known.seconds, edfIdentityOf(input.sidecar)), err))
            failures.push_back(*failure);
    }
    if (!options.events.empty()) {
        if (auto failure = writeFailure(options.events, formatEventsTsv(marks, names), err))
            failures.push_back(*failure);
        if (auto failure = writeFailure(eventsJsonPathFor(options.events), eventsJson(), err))
            failures.push_back(*failure);
    }
    return failures;
}

}  // namespace tracemark
