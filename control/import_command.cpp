#include "control/import_command.h"

// Sections: options; leads, units and numbers; the segment; the command.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <numeric>
#include <set>

#include "control/value_text.h"
#include "platform/command_line.h"
#include "platform/file_io.h"
#include "platform/host_path.h"
#include "platform/utf8.h"
#include "platform/version.h"
#include "recording/import/import_sidecar.h"
#include "recording/import/resample.h"

namespace tracemark {

namespace {

constexpr int kMaxLeadsWritten = 20;  // the program's tables hold 20 leads
constexpr int kMaxSeconds = 30;       // and 30 s
constexpr std::size_t kNameLength = 12;
constexpr int kMaxBridgeMs = 10000;                // the longest gap --bridge fills
constexpr int kMinRate = 1, kMaxRate = 1'000'000;  // samples per second the import takes
// The largest value written, in the unit written: the program holds 32-bit
// floats, and a value beyond this is a gain or unit gone wrong, not a heart.
constexpr double kMaxWrittenValue = 1e9;

const char* const kHelpStart = R"(Usage: tracemark-import [options] RECORD

Turns a recording in a standard format into a recording the program opens:
one text line per msec, the leads across, in <DIR>/d/data/map/NAME.txt, where
the program looks when it is started in DIR and asked for drive d.

RECORD is an EDF/EDF+ or BDF/BDF+ file (read by the command's own reader:
only the leads and data records the segment needs), an SCP-ECG file (read by
the command's own reader: a subtracted reference beat is added back), a GDF
or HL7 aECG file (read with libbiosig), or the header NAME.hea of a WFDB record
(signal formats 8, 16, 24, 32, 61, 80, 160, 212, 310, 311 and the FLAC
formats 508, 516 and 524; format 0 is a null signal, every sample missing;
its signal files are read from the header's folder or its subfolders;
records of several segments).

A segment that holds a sample the record marks missing (WFDB's invalid
value) or a gap between the data records of an EDF+D file is refused with
the lead and the time of the first one: --start and --seconds can choose a
stretch without one (--list shows the gaps). One just beside the segment is
handled as the record's end.

Options:
)";

const char* const kHelpEnd = R"(
Leads recorded at 1000 samples per second are copied sample for sample. Any
other whole rate is resampled to 1000 per second with libsoxr's high-quality
setting, fed with up to 1 s of the record on each side of the segment; a
rate that is no whole number (12.8, 599.88) is resampled at its true ratio,
from a sample that falls on a whole msec. Each value has as many decimals as
keep the lead's resolution, at least 4.

The file is written whole to a temporary file and then renamed. On success the
command prints the answers to type into the program's start-up dialogue, the
columns (and their units when one is no voltage) and, when the record gives
its start, the segment's start in the record's time. Beside it NAME.json
describes the recording: each lead's label, unit, original rate and source
signal, the source file and its start, the segment's start and the
annotations found; NAME.beats.txt, when the record holds beats, gives one
beat a line in msec on the recording's time axis (its first line is 1 msec).

Exit status: 0 when the recording was written (or listed), 1 when the record
cannot be read or the request cannot be met (one line on standard error
saying which and why; nothing is written), 2 for a mistake on the command line.
)";

// ---------------------------------------------------------------- options

bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string> listItems(const std::string& list) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = list.find(',', start);
        items.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return items;
        start = comma + 1;
    }
}

/// A number range "7-12" as its two ends, when the item is one.
std::optional<std::pair<int64_t, int64_t>> numberRange(const std::string& item) {
    std::size_t dash = item.find('-');
    if (allDigits(item)) return std::pair{std::atoll(item.c_str()), std::atoll(item.c_str())};
    if (dash != std::string::npos && allDigits(item.substr(0, dash)) && allDigits(item.substr(dash + 1)))
        return std::pair{std::atoll(item.substr(0, dash).c_str()), std::atoll(item.substr(dash + 1).c_str())};
    return std::nullopt;
}

std::optional<std::string> leadListMistake(const std::string& list) {
    for (const std::string& item : listItems(list)) {
        if (item.empty()) return "--leads has an empty item in '" + list + "'";
        if (auto range = numberRange(item)) {
            if (range->first < 1) return "--leads counts leads from 1, not '" + item + "'";
            if (range->first > range->second) return "--leads: the range '" + item + "' runs backwards";
        }
    }
    return std::nullopt;
}

/// Seconds with at most three decimals that count, as whole msec.
std::optional<int64_t> wholeMilliseconds(const std::string& text) {
    std::size_t dot = text.find('.');
    std::string whole = text.substr(0, dot);
    std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
    if (!allDigits(whole) || whole.size() > 9 || (dot != std::string::npos && !allDigits(fraction)))
        return std::nullopt;
    if (fraction.size() > 3 && fraction.find_first_not_of('0', 3) != std::string::npos) return std::nullopt;
    fraction = (fraction + "000").substr(0, 3);
    return std::atoll(whole.c_str()) * 1000 + std::atoll(fraction.c_str());
}

}  // namespace

namespace {

/// The help's column of the options' texts.
constexpr std::size_t kHelpColumn = 19;

/// The options, read into options.
CommandLineTable importOptionTable(ImportOptions& options) {
    auto leads = [&options](const std::string&, const std::string& value) -> std::optional<std::string> {
        if (auto mistake = leadListMistake(value)) return mistake;
        options.leads = value;
        return std::nullopt;
    };
    auto start = [&options](const std::string& name, const std::string& value) -> std::optional<std::string> {
        std::optional<int64_t> ms = wholeMilliseconds(value);
        if (!ms) return valueMistake(name, "seconds from 0 in whole msec (such as 12.5)", value);
        options.startMs = *ms;
        return std::nullopt;
    };
    auto unit = [&options](const std::string& name, const std::string& value) -> std::optional<std::string> {
        if (value == "mV")
            options.unit = OutputUnit::MilliVolt;
        else if (value == "uV" || value == "µV")
            options.unit = OutputUnit::MicroVolt;
        else
            return valueMistake(name, "mV or uV", value);
        return std::nullopt;
    };
    auto name = [&options](const std::string& option,
                           const std::string& value) -> std::optional<std::string> {
        if (!fitsFileNameAnswer(value))
            return option + " '" + value +
                   "' does not fit the program's file name answer: 1 to 12 letters, digits, _ and -";
        options.name = value;
        return std::nullopt;
    };
    auto annotations = [&options](const std::string& option,
                                  const std::string& value) -> std::optional<std::string> {
        if (value.empty() || value.find('/') != std::string::npos || value.starts_with("."))
            return valueMistake(option, "the annotator's name (such as atr)", value);
        options.annotator = value;
        return std::nullopt;
    };
    auto keepIn = [](std::optional<std::string>& target) {
        return [&target](const std::string&, const std::string& value) -> std::optional<std::string> {
            target = value;
            return std::nullopt;
        };
    };
    return {
        flagOption({"--list"}, options.list,
                   {{"--list",
                     "print the record's leads (number, label, unit, samples\n"
                     "per second, digital steps per unit, ADC bits), its\n"
                     "duration, start date and time, the gaps of an EDF+D\n"
                     "file and the null segments of a WFDB record, each\n"
                     "lead's runs of samples marked missing (from, length),\n"
                     "the annotation files found beside a WFDB header, and\n"
                     "write nothing"}}),
        valueOption({"--leads"}, leads,
                    {{"--leads LIST",
                      "the leads to write, in this order: numbers and ranges\n"
                      "counted from 1 as --list shows them (1,2,7-12), or labels\n"
                      "(II,V1). Default: every lead in a voltage unit, at most 20.\n"
                      "A lead in another unit is written as it is, only when named"}}),
        valueOption({"--start"}, start,
                    {{"--start SECONDS", "where the segment starts, in seconds (default 0; whole msec)"}}),
        wholeNumberOption({"--seconds"}, 1, kMaxSeconds,
                          [&options](int64_t seconds) { options.seconds = static_cast<int>(seconds); },
                          {{"--seconds S",
                            "how long it is: a whole number from 1 to 30 (default: the\n"
                            "rest of the record, at most 30)"}}),
        valueOption({"--unit"}, unit,
                    {{"--unit mV|uV",
                      "the unit of the values written (default mV); each lead is\n"
                      "converted from its own unit (mV, uV, µV, V, nV)"}}),
        valueOption({"--name"}, name,
                    {{"--name NAME",
                      "the file name answer: 1 to 12 letters, digits, _ and -\n"
                      "(default: the record's name, shortened to fit)"}}),
        valueOption({"--drives"}, keepIn(options.drives),
                    {{"--drives DIR",
                      "the drive root (default: TRACEMARK_DRIVES, else the\n"
                      "current folder); missing folders are created"}})
            .refusingEmpty(),
        flagOption({"--force"}, options.force, {{"--force", "replace an existing recording of that name"}}),
        wholeNumberOption({"--bridge"}, 1, kMaxBridgeMs, [&options](int64_t ms) { options.bridgeMs = ms; },
                          {{"--bridge MS",
                            "fill each gap of at most MS msec (samples marked missing,\n"
                            "a gap between data records or segments) with a straight\n"
                            "line between its neighbours, with a warning for each\n"
                            "(lead, time, length); off by default"}}),
        flagOption({"--strict"}, options.strict,
                   {{"--strict",
                     "refuse a WFDB record whose checksum does not match its\n"
                     "samples (by default a warning names the lead and both\n"
                     "sums, and the record is read on, as the WFDB library does)"}}),
        valueOption({"--annotations"}, annotations,
                    {{"--annotations NAME",
                      "the WFDB annotation file NAME beside the header whose\n"
                      "beats are written to NAME.beats.txt (default: atr, when\n"
                      "the record has one)"}}),
        valueOption({"--beat-label"}, keepIn(options.beatLabel),
                    {{"--beat-label TEXT",
                      "the text of the EDF+/BDF+ annotations that are beats,\n"
                      "written to NAME.beats.txt"}})
            .refusingEmpty(),
        flagOption({"--follow-links"}, options.followLinks,
                   {{"--follow-links",
                     "read the files a WFDB header names (signal files,\n"
                     "segments, the layout header) also when they are symbolic\n"
                     "links leading out of the header's folder (refused without)"}}),
        flagOption({"--help", "-h"}, options.help, {{"--help", "show this help and exit"}}),
        flagOption({"--version"}, options.version, {{"--version", "show the version and exit"}}),
    };
}

/// What --help shows.
const std::string kHelp = [] {
    ImportOptions unread;
    return kHelpStart + commandLineHelp(importOptionTable(unread), kHelpColumn) + kHelpEnd;
}();

}  // namespace

Outcome<ImportOptions> parseImportOptions(const std::vector<std::string>& args) {
    using Result = Outcome<ImportOptions>;
    ImportOptions options;
    std::vector<std::string> records;
    auto record = [&records](const std::string& word) -> std::optional<std::string> {
        records.push_back(word);
        return std::nullopt;
    };
    if (auto mistake = readCommandLine(args, importOptionTable(options), record))
        return Result::failure(*mistake);
    if (options.help || options.version) return options;
    if (records.empty()) return Result::failure("no record given");
    if (records.size() > 1)
        return Result::failure("one record at a time, not " + std::to_string(records.size()));
    options.record = records.front();
    return options;
}

// ---------------------------------------------------------------- leads, units and numbers

std::optional<double> milliVoltsPerUnit(const std::string& unit) {
    std::string lower;
    for (char c : unit) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (lower == "mv") return 1.0;
    if (lower == "uv" || lower == "\xc2\xb5v" || lower == "\xce\xbcv")
        return 1e-3;  // u, micro sign, Greek mu
    if (lower == "v") return 1e3;
    if (lower == "nv") return 1e-6;
    return std::nullopt;
}

std::vector<int> leadNumbers(const std::vector<SourceChannel>& channels) {
    std::vector<int> numbers;
    int next = 1;
    for (const SourceChannel& channel : channels) numbers.push_back(channel.annotations ? 0 : next++);
    return numbers;
}

Outcome<std::vector<int>> selectLeads(const std::vector<SourceChannel>& channels,
                                      const std::optional<std::string>& list) {
    using Result = Outcome<std::vector<int>>;
    std::vector<int> numbers = leadNumbers(channels);
    std::vector<int> chosen;
    if (!list) {
        int voltage = 0;
        for (std::size_t k = 0; k < channels.size(); ++k)
            if (numbers[k] && milliVoltsPerUnit(channels[k].unit))
                chosen.push_back(static_cast<int>(k)), ++voltage;
        if (chosen.empty())
            return Result::failure("the record has no lead in a voltage unit: name the leads with --leads");
        if (voltage > kMaxLeadsWritten)
            return Result::failure(
                "the record has " + std::to_string(voltage) +
                " voltage leads, more than the 20 the program holds: choose them with --leads");
        return chosen;
    }
    int leadCount = *std::max_element(numbers.begin(), numbers.end());
    auto channelOfNumber = [&numbers](int64_t number) {
        return static_cast<int>(std::find(numbers.begin(), numbers.end(), number) - numbers.begin());
    };
    for (const std::string& item : listItems(*list)) {
        if (auto range = numberRange(item)) {
            if (range->second > leadCount)
                return Result::failure("--leads: there is no lead " + std::to_string(range->second) +
                                       " (the record has " + std::to_string(leadCount) + ")");
            for (int64_t number = range->first; number <= range->second; ++number) {
                chosen.push_back(channelOfNumber(number));
                if (chosen.size() > static_cast<std::size_t>(kMaxLeadsWritten)) break;
            }
        } else {
            std::vector<int> exact, folded;
            for (std::size_t k = 0; k < channels.size(); ++k) {
                if (!numbers[k]) continue;
                if (channels[k].label == item) exact.push_back(static_cast<int>(k));
                if (std::equal(channels[k].label.begin(), channels[k].label.end(), item.begin(), item.end(),
                               [](char a, char b) {
                                   return std::tolower(static_cast<unsigned char>(a)) ==
                                          std::tolower(static_cast<unsigned char>(b));
                               }))
                    folded.push_back(static_cast<int>(k));
            }
            const std::vector<int>& found = exact.empty() ? folded : exact;
            if (found.empty())
                return Result::failure("--leads: no lead is labelled '" + item +
                                       "' (--list shows the labels)");
            if (found.size() > 1)
                return Result::failure("--leads: " + std::to_string(found.size()) + " leads are labelled '" +
                                       item + "': name it by its number");
            chosen.push_back(found.front());
        }
        if (chosen.size() > static_cast<std::size_t>(kMaxLeadsWritten))
            return Result::failure("--leads names more than the 20 leads the program holds");
    }
    return chosen;
}

int decimalsFor(double step) {
    if (!(step > 0) || !std::isfinite(step)) return 4;
    for (int decimals = 4; decimals < 10; ++decimals) {
        double scaled = step * std::pow(10.0, decimals);
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * scaled) return decimals;
    }
    int decimals = static_cast<int>(std::ceil(-std::log10(step / 20)));
    return std::clamp(decimals, 4, 12);
}

std::string formatValue(double value, int decimals) {
    char buffer[512];  // the largest double in fixed notation, with 12 decimals
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (error != std::errc()) return "0";
    std::string text(buffer, end);
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

bool fitsFileNameAnswer(const std::string& name) {
    return !name.empty() && name.size() <= kNameLength && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-';
    });
}

std::string printableText(std::string_view text) {
    static const char* const kHex = "0123456789abcdef";
    std::string shown;
    for (std::size_t at = 0; at < text.size(); ++at) {
        auto byte = static_cast<unsigned char>(text[at]);
        // C1 controls (U+0080 to U+009F, as two bytes) move a terminal too.
        bool c1 = byte == 0xc2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
                  static_cast<unsigned char>(text[at + 1]) <= 0x9f;
        if (c1) byte = static_cast<unsigned char>(text[++at]);
        if (byte >= 0x20 && byte != 0x7f && !c1) {
            shown.push_back(static_cast<char>(byte));
        } else if (byte == '\n' || byte == '\r' || byte == '\t') {
            shown += byte == '\n' ? "\\n" : byte == '\r' ? "\\r" : "\\t";
        } else {
            shown += c1 ? "\\u00" : "\\x";
            shown.push_back(kHex[byte >> 4]);
            shown.push_back(kHex[byte & 15]);
        }
    }
    return shown;
}

std::string fittedDefaultName(const std::string& baseName) {
    std::string name;
    for (char c : baseName) {
        if (name.size() == kNameLength) break;
        name.push_back(fitsFileNameAnswer(std::string(1, c)) ? c : '_');
    }
    return name.empty() ? "record" : name;
}

// ---------------------------------------------------------------- the segment

namespace {

/// Seconds as the operator reads them: up to 3 decimals, none when whole.
std::string secondsText(double seconds) {
    std::string text = formatValue(seconds, 3);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

/// The rate as the import takes it (a whole number when it is one to 1e-9, else the
/// record's own), or the line that says why there is none.
Outcome<double> leadRate(const SourceChannel& channel) {
    double rate = channel.samplesPerSecond;
    std::string lead = "lead " + channel.label + " has ";
    if (!(rate >= kMinRate * (1 - 1e-9) && rate <= kMaxRate * (1 + 1e-9))) {
        // As the operator reads it: 1000000000, 0.5, 1e-300.
        char shortest[32] = "no";
        if (std::isfinite(rate)) *std::to_chars(shortest, shortest + sizeof shortest - 1, rate).ptr = '\0';
        std::string shown = rate >= 1e-3 && rate < 1e15 ? secondsText(rate) : shortest;
        return Outcome<double>::failure(lead + shown +
                                        " samples per second, outside 1 to 1000000 per second");
    }
    double rounded = std::round(rate);
    if (std::fabs(rate - rounded) <= 1e-9 * rounded) return rounded;
    // Resampled at the true ratio, from a sample that lies on a whole msec.
    if (wholeMillisecondBlock(rate) == 0)
        return Outcome<double>::failure(
            lead + secondsText(rate) +
            " samples per second, whose samples do not fall on whole msec within " +
            std::to_string(kMaxMillisecondBlock) + " samples");
    return rate;
}

/// Whether a rate is a whole number (as leadRate gives it).
bool isWholeRate(double rate) { return rate == std::round(rate); }

/// What to read of one lead and where its segment lies in what was read.
struct LeadPlan {
    int channel = 0;
    double rate = 0;
    SampleRange range;
    int64_t skipMs = 0;  // msec between the first sample read and the segment's start (resampled leads)
};

/// The line refusing a lead with a value (times factor) that is not finite
/// or lies beyond what is written, if it has one.
std::optional<std::string> valuesTooLarge(const SourceChannel& channel, const std::vector<double>& values,
                                          double factor, OutputUnit unit) {
    for (double value : values)
        if (!(std::fabs(value * factor) <= kMaxWrittenValue))
            return "lead " + channel.label + " has values beyond ±1000000000 " +
                   (unit == OutputUnit::MicroVolt ? "uV" : "mV") + " (check its gain and unit)";
    return std::nullopt;
}

/// The plan of a lead of a rate that is no whole number: up to 1 s either
/// side as for the others, from a sample on a whole msec (the samples of a
/// block of wholeMillisecondBlock(rate) samples last whole msec).
LeadPlan planUnevenLead(const SourceChannel& channel, int index, double rate, int64_t startMs,
                        int64_t segmentMs) {
    LeadPlan plan{index, rate, {index, 0, 0}, 0};
    const int64_t block = wholeMillisecondBlock(rate);
    const auto context = static_cast<int64_t>(std::ceil(rate));
    const auto startSample = static_cast<int64_t>(std::floor(static_cast<double>(startMs) * rate / 1000));
    const int64_t first = std::max<int64_t>(0, startSample - context) / block * block;
    const auto endSample =
        static_cast<int64_t>(std::ceil(static_cast<double>(startMs + segmentMs) * rate / 1000));
    const int64_t last = std::min(channel.sampleCount, endSample + context);
    plan.range = {index, first, last - first};
    plan.skipMs = startMs - std::llround(static_cast<double>(first) * 1000 / rate);
    return plan;
}

LeadPlan planLead(const SourceChannel& channel, int index, double trueRate, int64_t startMs,
                  int64_t segmentMs) {
    if (!isWholeRate(trueRate)) return planUnevenLead(channel, index, trueRate, startMs, segmentMs);
    const int rate = static_cast<int>(trueRate);
    LeadPlan plan{index, trueRate, {index, 0, 0}, 0};
    if (rate == 1000) {
        plan.range = {index, startMs, segmentMs};
        return plan;
    }
    // Up to 1 s either side, starting at a sample that lies on a whole msec.
    int64_t block = rate / std::gcd(rate, 1000);
    int64_t startSample = startMs * rate / 1000;
    int64_t first = std::max<int64_t>(0, startSample - rate) / block * block;
    int64_t endSample = ((startMs + segmentMs) * rate + 999) / 1000;
    int64_t last = std::min(channel.sampleCount, endSample + rate);
    plan.range = {index, first, last - first};
    plan.skipMs = startMs - first * 1000 / rate;
    return plan;
}

std::string leadsText(std::size_t count) { return std::to_string(count) + (count == 1 ? " lead" : " leads"); }

std::string joinedLabels(const std::vector<SourceChannel>& channels, const std::vector<int>& leads) {
    std::string text;
    for (int lead : leads) text += (text.empty() ? "" : ", ") + printableText(channels[lead].label);
    return text;
}

/// A number as the operator reads it: up to 6 significant digits.
std::string shortNumber(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

/// Pads by characters, not bytes: labels and units may hold ° or µ.
std::string padded(std::string text, std::size_t width) {
    std::size_t shown = std::count_if(
        text.begin(), text.end(), [](char c) { return !isUtf8Continuation(static_cast<unsigned char>(c)); });
    if (shown < width) text.append(width - shown, ' ');
    return text;
}

/// Runs of missing values of each lead, for --list: samples the record marks
/// missing (WFDB's invalid value, a null signal), apart from the record's gaps
/// (listed on their own). Each lead is read in stretches; a record too long
/// to read within the import's time is not scanned, and says so.
void listMissingRuns(SourceRecord& record, std::string& out) {
    constexpr int64_t kStretch = int64_t{1} << 20, kMostScanned = int64_t{1} << 23;
    constexpr int kMostRunsShown = 20;
    const std::vector<SourceChannel>& channels = record.channels();
    const std::vector<RecordGap> gaps = record.gaps();
    int64_t total = 0;
    for (const SourceChannel& channel : channels)
        if (!channel.annotations) total += channel.sampleCount;
    if (total > kMostScanned) {
        out += "missing: not looked for (the record holds more than " + std::to_string(kMostScanned) +
               " samples); an import names the first in its segment\n";
        return;
    }
    for (std::size_t k = 0; k < channels.size(); ++k) {
        const SourceChannel& channel = channels[k];
        if (channel.annotations || !(channel.samplesPerSecond > 0)) continue;
        const double rate = channel.samplesPerSecond;
        auto inGap = [&gaps, rate](int64_t sample) {
            const double t = static_cast<double>(sample) / rate;
            return std::any_of(gaps.begin(), gaps.end(), [t](const RecordGap& gap) {
                return t >= gap.from - 1e-9 && t < gap.to - 1e-9;
            });
        };
        std::vector<std::pair<int64_t, int64_t>> runs;  // first sample, samples
        for (int64_t first = 0; first < channel.sampleCount; first += kStretch) {
            const int64_t count = std::min(kStretch, channel.sampleCount - first);
            auto read = record.read({{static_cast<int>(k), first, count}});
            record.takeWarnings();  // the import itself gives them
            if (!read.ok()) {
                out += "missing: not looked for (" + read.error() + ")\n";
                return;
            }
            const std::vector<double>& values = read.value()[0];
            for (int64_t i = 0; i < static_cast<int64_t>(values.size()); ++i) {
                if (std::isfinite(values[static_cast<std::size_t>(i)]) || inGap(first + i)) continue;
                if (!runs.empty() && runs.back().first + runs.back().second == first + i)
                    ++runs.back().second;
                else
                    runs.push_back({first + i, 1});
            }
        }
        for (std::size_t r = 0; r < runs.size() && r < kMostRunsShown; ++r)
            out += "missing: lead " + printableText(channel.label) + " from " +
                   secondsText(static_cast<double>(runs[r].first) / rate) + " s, " +
                   std::to_string(runs[r].second) + (runs[r].second == 1 ? " sample (" : " samples (") +
                   secondsText(static_cast<double>(runs[r].second) / rate) + " s)\n";
        if (runs.size() > kMostRunsShown)
            out += "missing: lead " + printableText(channel.label) + ", " +
                   std::to_string(runs.size() - kMostRunsShown) + " more runs\n";
    }
}

void listRecord(const SourceRecord& record, const std::string& path, std::string& out) {
    const std::vector<SourceChannel>& channels = record.channels();
    std::vector<int> numbers = leadNumbers(channels);
    double seconds = 0;
    int leads = 0;
    for (std::size_t k = 0; k < channels.size(); ++k) {
        if (!numbers[k]) continue;
        ++leads;
        if (channels[k].samplesPerSecond > 0)  // 0: a rate the record does not tell
            seconds = std::max(seconds, channels[k].sampleCount / channels[k].samplesPerSecond);
    }
    out += printableText(path) + ": " + printableText(record.formatName()) + ", " +
           leadsText(static_cast<std::size_t>(leads)) + ", " + secondsText(seconds) + " s\n";
    if (std::string start = record.startText(); !start.empty())
        out += "start: " + printableText(start) + "\n";
    out += "lead  label             unit    samples per second  steps per unit  ADC bits\n";
    for (std::size_t k = 0; k < channels.size(); ++k) {
        const SourceChannel& channel = channels[k];
        std::string label = printableText(channel.label);
        std::string unit = channel.unit.empty() ? "-" : printableText(channel.unit);
        if (!numbers[k]) {
            out +=
                "   -  " + label +
                (channel.trigger ? " (trigger channel, never a lead)\n" : " (annotations, never a lead)\n");
            continue;
        }
        char number[16];
        std::snprintf(number, sizeof number, "%4d  ", numbers[k]);
        out += number + padded(label, 17) + " " + padded(unit, 7) + " " +
               padded(secondsText(channel.samplesPerSecond), 19) + " " +
               padded(channel.step > 0 ? (channel.inverted ? "-" : "") + shortNumber(1 / channel.step) : "-",
                      15) +
               " " + (channel.resolutionBits > 0 ? std::to_string(channel.resolutionBits) : "-");
        out += milliVoltsPerUnit(channel.unit) ? "\n"
                                               : "  (not a voltage: written only when named in --leads)\n";
    }
    for (const RecordGap& gap : record.gaps())
        out += "gap: no samples from " + secondsText(gap.from) + " s to " + secondsText(gap.to) + " s\n";
    std::vector<std::string> notes = record.annotationFiles();
    if (!notes.empty()) {
        out += "annotation files:";
        for (const std::string& note : notes) {
            out.push_back(' ');
            out += printableText(note);
        }
        out += "\n";
    }
}

/// The first missing value (NaN) of a lead's samples read, as the line that
/// refuses the segment; nothing when every value is there.
std::optional<std::string> firstMissingValue(const SourceChannel& channel, const SampleRange& range,
                                             const std::vector<double>& values, double rate) {
    auto missing = std::find_if(values.begin(), values.end(), [](double v) { return !std::isfinite(v); });
    if (missing == values.end()) return std::nullopt;
    double seconds = static_cast<double>(range.first + (missing - values.begin())) / rate;
    return "lead " + channel.label + " has no value at " + secondsText(seconds) +
           " s (a sample marked missing or a gap in the record, in or next to the segment): --start and "
           "--seconds can choose a stretch without one (--list shows the gaps)";
}

/// The samples read of a lead whose times lie inside the segment, as
/// indexes [first, end) into what was read (the rest is the resampler's context).
std::pair<std::size_t, std::size_t> segmentSamples(const LeadPlan& lead, int64_t segmentMs,
                                                   std::size_t count) {
    if (lead.rate == 1000) return {0, count};
    auto index = [&lead, count](int64_t ms) {
        double at = std::ceil(static_cast<double>(ms) * lead.rate / 1000 - 1e-9);
        return static_cast<std::size_t>(std::clamp(at, 0.0, static_cast<double>(count)));
    };
    return {index(lead.skipMs), index(lead.skipMs + segmentMs)};
}

/// Missing values (a gap, samples marked missing) in the resampler's context
/// on either side of the segment, though not in it, are filled as the
/// resampler fills beyond the record's ends: with the point reflection of the
/// values about the last sample before the gap, so that the segment comes out
/// as if the record ended there.
void reflectIntoContextGaps(std::vector<double>& values, std::size_t first, std::size_t end) {
    auto missing = [&values](std::size_t k) { return !std::isfinite(values[k]); };
    if (first >= end) return;
    // Before the segment: about the sample after the last missing one.
    std::size_t last = first;
    while (last > 0 && !missing(last - 1)) --last;
    if (last > 0 && !missing(last)) {
        std::size_t edge = last, runEnd = edge;
        while (runEnd < values.size() && !missing(runEnd)) ++runEnd;
        for (std::size_t k = 1; k <= edge; ++k)
            values[edge - k] = 2 * values[edge] - values[std::min(edge + k, runEnd - 1)];
    }
    // After the segment: about the sample before the first missing one.
    std::size_t next = end;
    while (next < values.size() && !missing(next)) ++next;
    if (next < values.size() && next > 0 && !missing(next - 1)) {
        std::size_t edge = next - 1, runStart = edge;
        while (runStart > 0 && !missing(runStart - 1)) --runStart;
        for (std::size_t k = 1; edge + k < values.size(); ++k)
            values[edge + k] = 2 * values[edge] - values[edge - std::min(k, edge - runStart)];
    }
}

/// True when a lead spends most of its time at its lowest or highest level,
/// as a flat line or a square wave (a calibration signal) does: an ECG sits
/// between its peaks nearly all the time.
bool looksLikeNoEcg(const std::vector<double>& values) {
    if (values.empty()) return false;
    const auto limits = std::minmax_element(values.begin(), values.end());
    // Plain values, not the bindings: clang before 16 cannot capture those.
    const double low = *limits.first, high = *limits.second;
    const double range = high - low;
    if (range == 0) return true;
    const double near = 0.02 * range;
    const auto atALimit = std::count_if(values.begin(), values.end(), [&](double value) {
        return value - low <= near || high - value <= near;
    });
    return static_cast<double>(atALimit) > 0.6 * static_cast<double>(values.size());
}

}  // namespace

// ---------------------------------------------------------------- the steps of the command

namespace {

/// What the command writes: the leads (channel indexes in column order), their
/// whole rates, the segment, the file and what to read of each lead.
struct ImportPlan {
    std::vector<int> leads;
    std::vector<double> rates;
    int seconds = 0;
    int64_t segmentMs = 0;
    std::string name;
    std::string notes;  // lines for the operator before the report (a name made to fit)
    std::string outputPath;
    std::vector<LeadPlan> leadPlans;
    std::optional<int64_t> bridgeMs;  // --bridge
    std::string recordStart;          // when the record started, as it gives it ("" when it does not)
};

/// The unit of each column, when one of them is not the unit written
/// ("mV, ° (as the record gives it)"); "" when all are.
std::string columnUnits(const std::vector<SourceChannel>& channels, const std::vector<int>& leads,
                        OutputUnit unit) {
    auto voltage = [&channels](int lead) { return milliVoltsPerUnit(channels[lead].unit).has_value(); };
    if (std::all_of(leads.begin(), leads.end(), voltage)) return "";
    std::string text;
    for (int lead : leads) {
        const std::string& own = channels[lead].unit;
        std::string shown =
            voltage(lead) ? (unit == OutputUnit::MicroVolt ? "uV" : "mV")
                          : (own.empty() ? "no unit" : printableText(own)) + " (as the record gives it)";
        text += (text.empty() ? "" : ", ") + shown;
    }
    return text;
}

/// The segment's start in the record's own time: its start ("YYYY-MM-DD
/// hh:mm:ss", "DD/MM/YYYY hh:mm:ss" or "hh:mm:ss", each with a fraction of a
/// second or none) plus startMs; "" when the start is none of these.
std::string segmentStart(const std::string& recordStart, int64_t startMs) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
    std::string text = recordStart;
    bool dated = false;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %n", &year, &month, &day, &used) == 3 && used > 0) {
        dated = true;
    } else if (std::sscanf(text.c_str(), "%2d/%2d/%4d %n", &day, &month, &year, &used) == 3 && used > 0) {
        dated = true;
    } else {
        used = 0;
    }
    std::string time = text.substr(static_cast<std::size_t>(used));
    int consumed = 0;
    if (std::sscanf(time.c_str(), "%2d:%2d:%2d%n", &hour, &minute, &second, &consumed) != 3) return "";
    double fraction = 0;
    std::string rest = time.substr(static_cast<std::size_t>(consumed));
    if (!rest.empty()) {
        if (rest[0] != '.' || !allDigits(rest.substr(1)) || rest.size() > 10) return "";
        fraction = std::atof(("0" + rest).c_str());
    }
    if (hour > 23 || minute > 59 || second > 60 ||
        (dated && (month < 1 || month > 12 || day < 1 || day > 31)))
        return "";
    const int64_t totalMs = std::llround(fraction * 1000) + startMs;
    std::tm moment{};
    moment.tm_year = dated ? year - 1900 : 70;
    moment.tm_mon = dated ? month - 1 : 0;
    moment.tm_mday = dated ? day : 1;
    moment.tm_hour = hour;
    moment.tm_min = minute;
    moment.tm_sec = second + static_cast<int>(totalMs / 1000);
    std::time_t at = timegm(&moment);
    std::tm shown{};
    if (at == static_cast<std::time_t>(-1) || !gmtime_r(&at, &shown)) return "";
    char out[64];
    if (dated)
        std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", shown.tm_year + 1900,
                      shown.tm_mon + 1, shown.tm_mday, shown.tm_hour, shown.tm_min, shown.tm_sec);
    else
        std::snprintf(out, sizeof out, "%02d:%02d:%02d", shown.tm_hour, shown.tm_min, shown.tm_sec);
    std::string result = out;
    if (totalMs % 1000) {
        char milli[8];
        std::snprintf(milli, sizeof milli, ".%03d", static_cast<int>(totalMs % 1000));
        result += milli;
        while (result.back() == '0') result.pop_back();
    }
    return result;
}

/// Each lead's rate, or the line that refuses the first that has none.
Outcome<std::vector<double>> leadRates(const std::vector<SourceChannel>& channels,
                                       const std::vector<int>& leads) {
    std::vector<double> rates;
    for (int lead : leads) {
        Outcome<double> rate = leadRate(channels[lead]);
        if (!rate.ok()) return Outcome<std::vector<double>>::failure(rate.error());
        rates.push_back(rate.value());
    }
    return rates;
}

/// The whole seconds of the segment, which must lie inside every lead written.
Outcome<int> segmentSeconds(const std::vector<SourceChannel>& channels, const std::vector<int>& leads,
                            const std::vector<double>& rates, const ImportOptions& options) {
    double recordSeconds = INFINITY;
    for (std::size_t k = 0; k < leads.size(); ++k)
        recordSeconds =
            std::min(recordSeconds, static_cast<double>(channels[leads[k]].sampleCount) / rates[k]);
    // Whole msec: a lead of rate r holds sampleCount samples, which last
    // sampleCount × 1000 / r msec; only whole msec of it can be written.
    int64_t recordMs = INT64_MAX;
    for (std::size_t k = 0; k < leads.size(); ++k)
        recordMs = std::min(
            recordMs,
            isWholeRate(rates[k])
                ? channels[leads[k]].sampleCount * 1000 / static_cast<int64_t>(rates[k])
                : static_cast<int64_t>(std::floor(
                      static_cast<double>(channels[leads[k]].sampleCount) * 1000 / rates[k] + 1e-6)));
    std::string duration = "the record lasts " + secondsText(recordSeconds) + " s";
    if (options.seconds) {
        const int seconds = *options.seconds;
        if (options.startMs + seconds * 1000LL > recordMs)
            return Outcome<int>::failure("the segment from " + secondsText(options.startMs / 1000.0) +
                                         " s for " + std::to_string(seconds) +
                                         " s reaches past the record's end: " + duration);
        return seconds;
    }
    int64_t restMs = recordMs - options.startMs;
    if (restMs < 1000)
        return Outcome<int>::failure("less than 1 s of the record lies after " +
                                     secondsText(options.startMs / 1000.0) + " s: " + duration);
    return static_cast<int>(std::min<int64_t>(kMaxSeconds, restMs / 1000));
}

/// The recording's name (with the note when the record's own name was made to
/// fit) and its path in the drive folder.
void chooseOutputFile(const ImportOptions& options, ImportPlan& plan) {
    if (options.name) {
        plan.name = *options.name;
    } else {
        std::string base = recordBaseName(options.record);
        plan.name = fittedDefaultName(base);
        if (plan.name != base)
            plan.notes += "name: '" + printableText(base) +
                          "' does not fit the file name answer (1 to 12 letters, digits, _ and -): it is '" +
                          plan.name + "' (--name chooses another)\n";
    }
    std::string root = options.drives ? *options.drives : "";
    if (root.empty()) {
        const char* fromEnvironment = std::getenv("TRACEMARK_DRIVES");
        root = fromEnvironment && *fromEnvironment ? fromEnvironment : ".";
    }
    plan.outputPath = hostPathUnder(root, "d:\\data\\map\\" + plan.name + ".txt");
}

/// The plan of the command, or the line that refuses the request: leads, rates,
/// segment, file (not replaced without --force) and what to read of each lead.
Outcome<ImportPlan> planImport(const ImportOptions& options, const std::vector<SourceChannel>& channels) {
    ImportPlan plan;
    Outcome<std::vector<int>> selected = selectLeads(channels, options.leads);
    if (!selected.ok()) return Outcome<ImportPlan>::failure(selected.error());
    plan.leads = selected.value();
    Outcome<std::vector<double>> rates = leadRates(channels, plan.leads);
    if (!rates.ok()) return Outcome<ImportPlan>::failure(rates.error());
    plan.rates = rates.value();
    Outcome<int> seconds = segmentSeconds(channels, plan.leads, plan.rates, options);
    if (!seconds.ok()) return Outcome<ImportPlan>::failure(seconds.error());
    plan.seconds = seconds.value();
    plan.segmentMs = plan.seconds * 1000LL;
    chooseOutputFile(options, plan);
    plan.bridgeMs = options.bridgeMs;
    std::error_code exists;
    if (!options.force && std::filesystem::exists(plan.outputPath, exists))
        return Outcome<ImportPlan>::failure(plan.outputPath + " exists already; --force replaces it");
    for (std::size_t k = 0; k < plan.leads.size(); ++k)
        plan.leadPlans.push_back(
            planLead(channels[plan.leads[k]], plan.leads[k], plan.rates[k], options.startMs, plan.segmentMs));
    return plan;
}

/// The samples of each lead as the plan reads them, in the record's unit.
Outcome<std::vector<std::vector<double>>> readLeads(SourceRecord& record, const ImportPlan& plan) {
    std::vector<SampleRange> ranges;
    for (const LeadPlan& lead : plan.leadPlans) ranges.push_back(lead.range);
    return record.read(ranges);
}

/// Each lead's segment in the unit written, and its decimals.
struct ImportColumns {
    std::vector<std::vector<double>> values;
    std::vector<int> decimals;
    std::vector<std::string> warnings;  // a gap bridged, one line each
    // Judged on lead 1's own samples: resampling overshoots each step of a square
    // wave, and its extremes would then no longer be the levels it holds.
    bool firstLeadLooksLikeNoEcg = false;
};

/// Fills each run of missing values of at most bridgeMs msec that has a value
/// on both sides with the straight line between them (--bridge); a line for
/// the operator for each.
void bridgeShortGaps(const SourceChannel& channel, const LeadPlan& lead, int64_t bridgeMs,
                     std::vector<double>& values, std::vector<std::string>& warnings) {
    std::size_t k = 0;
    while (k < values.size()) {
        if (std::isfinite(values[k])) {
            ++k;
            continue;
        }
        std::size_t end = k;
        while (end < values.size() && !std::isfinite(values[end])) ++end;
        const double seconds = static_cast<double>(end - k) / lead.rate;
        if (k > 0 && end < values.size() && seconds * 1000 <= static_cast<double>(bridgeMs) + 1e-9) {
            const double before = values[k - 1], after = values[end];
            const auto span = static_cast<double>(end - k + 1);
            for (std::size_t i = k; i < end; ++i)
                values[i] = before + (after - before) * static_cast<double>(i - k + 1) / span;
            const std::size_t count = end - k;
            warnings.push_back(
                "lead " + channel.label + " has no value for " + std::to_string(count) +
                (count == 1 ? " sample" : " samples") + " from " +
                secondsText(static_cast<double>(lead.range.first + static_cast<int64_t>(k)) / lead.rate) +
                " s (" + secondsText(seconds) + " s): bridged with a straight line (--bridge)");
        }
        k = end;
    }
}

/// The leads read turned into the segment's columns at 1000 per second in the
/// unit written, or the line that refuses the first lead that cannot be.
Outcome<ImportColumns> convertLeads(const std::vector<SourceChannel>& channels, const ImportPlan& plan,
                                    std::vector<std::vector<double>>& read, OutputUnit unit) {
    ImportColumns columns;
    double outputPerMilliVolt = unit == OutputUnit::MicroVolt ? 1000.0 : 1.0;
    for (std::size_t k = 0; k < plan.leadPlans.size(); ++k) {
        const LeadPlan& lead = plan.leadPlans[k];
        const SourceChannel& channel = channels[lead.channel];
        std::vector<double>& values = read[k];
        if (static_cast<int64_t>(values.size()) != lead.range.count)
            return Outcome<ImportColumns>::failure("the reader returned too few samples");
        // A gap (NaN) would be written as text the program cannot read, and the
        // resampler would spread it over its neighbours: one beside the segment
        // is handled as the record's end, one inside it refuses the segment.
        if (plan.bridgeMs) bridgeShortGaps(channel, lead, *plan.bridgeMs, values, columns.warnings);
        auto [first, end] = segmentSamples(lead, plan.segmentMs, values.size());
        reflectIntoContextGaps(values, first, end);
        if (auto missing = firstMissingValue(channel, lead.range, values, lead.rate))
            return Outcome<ImportColumns>::failure(*missing);
        std::optional<double> perUnit = milliVoltsPerUnit(channel.unit);
        double factor = perUnit ? *perUnit * outputPerMilliVolt : 1.0;
        if (auto why = valuesTooLarge(channel, values, factor, unit))
            return Outcome<ImportColumns>::failure(*why);
        if (k == 0) columns.firstLeadLooksLikeNoEcg = looksLikeNoEcg(values);
        if (lead.rate != 1000) {
            std::vector<double> resampled = isWholeRate(lead.rate)
                                                ? resampleTo1000(values, static_cast<int>(lead.rate))
                                                : resampleTo1000AtRatio(values, lead.rate);
            if (static_cast<int64_t>(resampled.size()) < lead.skipMs + plan.segmentMs)
                return Outcome<ImportColumns>::failure("the resampler failed");
            values.assign(resampled.begin() + lead.skipMs, resampled.begin() + lead.skipMs + plan.segmentMs);
        }
        if (factor != 1.0)
            for (double& value : values) value *= factor;
        // The resampler may overshoot a little near a step.
        if (auto why = valuesTooLarge(channel, values, 1.0, unit))
            return Outcome<ImportColumns>::failure(*why);
        columns.decimals.push_back(decimalsFor(channel.step * factor));
        columns.values.push_back(std::move(values));
    }
    return columns;
}

/// Writes the columns as the recording's text, one line per msec, into its
/// folder (made when missing); the line of the failure, if any.
std::optional<std::string> writeRecording(const ImportColumns& columns, const ImportPlan& plan) {
    RecordingText text(columns.values, columns.decimals, static_cast<std::size_t>(plan.segmentMs));
    std::error_code made;
    std::filesystem::create_directories(std::filesystem::path(plan.outputPath).parent_path(), made);
    if (made) return "the folder of " + plan.outputPath + " cannot be made (" + made.message() + ")";
    if (FileResult written = replaceFileSafely(plan.outputPath, text.text()); !written.ok())
        return plan.outputPath + " cannot be written (" + systemErrorText(written.error) + ")";
    return std::nullopt;
}

/// What was written, the answers that open it and its columns to out; a
/// lead 1 that does not look like an ECG warned about on err.
void reportImport(const ImportOptions& options, const std::vector<SourceChannel>& channels,
                  const ImportPlan& plan, const ImportColumns& columns, std::string& out, std::string& err) {
    bool resampled =
        std::any_of(plan.rates.begin(), plan.rates.end(), [](double rate) { return rate != 1000; });
    std::set<double> sourceRates(plan.rates.begin(), plan.rates.end());
    std::string rateText;
    for (double rate : sourceRates) rateText += (rateText.empty() ? "" : ", ") + secondsText(rate);
    out += plan.notes;
    out += "wrote " + printableText(plan.outputPath) + ": " + leadsText(plan.leads.size()) + ", " +
           std::to_string(plan.seconds) + " s from " + secondsText(options.startMs / 1000.0) + " s, " +
           (resampled ? "resampled from " + rateText + " to 1000 samples per second"
                      : std::string("copied sample for sample (1000 per second)")) +
           ", in " + (options.unit == OutputUnit::MicroVolt ? "uV" : "mV") + "\n";
    out += "answers: y, y, " + plan.name + ", " + std::to_string(plan.leads.size()) + ", " +
           std::to_string(plan.seconds) + "\n";
    const std::string units = columnUnits(channels, plan.leads, options.unit);
    out += "columns: " + joinedLabels(channels, plan.leads) + "\n";
    if (!units.empty()) out += "units: " + units + "\n";
    const std::string firstLabel = printableText(channels[plan.leads[0]].label);
    out += "beats are detected on lead 1: " + firstLabel + "\n";
    if (std::string start = segmentStart(plan.recordStart, options.startMs); !start.empty())
        out += "segment start: " + start + " (the record's start " + printableText(plan.recordStart) +
               " plus " + secondsText(options.startMs / 1000.0) + " s)\n";
    if (columns.firstLeadLooksLikeNoEcg)
        err += "tracemark-import: warning: lead 1 (" + firstLabel +
               ") does not look like an ECG: it stays at its lowest or highest level most of the time, as a "
               "flat line or a square wave does; --leads chooses the leads, the first one named becomes lead "
               "1\n";
}

}  // namespace

// ---------------------------------------------------------------- the command

int runImport(const std::vector<std::string>& args, std::string& out, std::string& err) {
    Outcome<ImportOptions> parsed = parseImportOptions(args);
    if (!parsed.ok()) {
        err += commandLineMistakeLines("tracemark-import", parsed.error());
        return kCommandLineMistakeExit;
    }
    const ImportOptions& options = parsed.value();
    if (options.help) {
        out += kHelp;
        return 0;
    }
    if (options.version) {
        out += versionLine("tracemark-import");
        return 0;
    }
    // Record text may hold anything: each message stays one printable line.
    auto fail = [&err, &options](const std::string& why) {
        err += "tracemark-import: " + printableText(options.record + ": " + why) + "\n";
        return 1;
    };

    Outcome<std::unique_ptr<SourceRecord>> opened = openSourceRecord(options.record, options.followLinks);
    if (!opened.ok()) return fail(opened.error());
    SourceRecord& record = *opened.value();
    for (const std::string& warning : record.takeWarnings())  // what the reader made of its header
        err += "tracemark-import: warning: " + printableText(options.record + ": " + warning) + "\n";
    const std::vector<SourceChannel>& channels = record.channels();
    if (options.list) {
        listRecord(record, options.record, out);
        record.setStrict(false);
        listMissingRuns(record, out);
        return 0;
    }
    Outcome<ImportPlan> plan = planImport(options, channels);
    if (!plan.ok()) return fail(plan.error());
    plan.value().recordStart = record.startText();
    record.setStrict(options.strict);
    Outcome<std::vector<std::vector<double>>> read = readLeads(record, plan.value());
    for (const std::string& warning : record.takeWarnings())
        err += "tracemark-import: warning: " + printableText(options.record + ": " + warning) + "\n";
    if (!read.ok()) return fail(read.error());
    Outcome<ImportColumns> columns = convertLeads(channels, plan.value(), read.value(), options.unit);
    if (!columns.ok()) return fail(columns.error());
    for (const std::string& warning : columns->warnings)
        err += "tracemark-import: warning: " + printableText(options.record + ": " + warning) + "\n";
    Outcome<ImportSidecar> described =
        describeImport(record,
                       {options.record, plan->leads, plan->rates, plan->seconds, options.startMs,
                        options.unit == OutputUnit::MicroVolt, options.annotator, options.beatLabel},
                       err);
    if (!described.ok()) return fail(described.error());
    if (auto failure = writeRecording(columns.value(), plan.value())) return fail(*failure);
    std::string beatsLine;
    if (auto failure = writeImportSidecar(described.value(), plan->outputPath, beatsLine))
        return fail(*failure);
    reportImport(options, channels, plan.value(), columns.value(), out, err);
    out += beatsLine;
    return 0;
}

}  // namespace tracemark
