/*
 * Turns one record into the program's text recording, or lists it, and reports the outcome as an
 * exit status with one line on failure. runImport parses the options, opens the record and, unless
 * listing, runs four steps in a fixed order: planImport picks leads, whole rates, the segment and
 * the output path; readLeads fetches each lead's samples in one read; convertLeads checks,
 * resamples and scales them into 1000-per-second columns; writeRecording writes the text. Each
 * step returns an Outcome or a failure line, and the first failure ends the run through fail
 * before anything is written. LeadPlan, ImportPlan and ImportColumns carry the results from one
 * step to the next, kept parallel by lead position.
 */
#include "recording/import/import_command.h"

// Sections: options; leads, units and numbers; the segment; the command.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <set>

#include "platform/command_line.h"
#include "platform/file_io.h"
#include "platform/host_path.h"
#include "platform/utf8.h"
#include "platform/version.h"
#include "recording/import/resample.h"

namespace tracemark {

namespace {

// selectLeads refuses more than this, whether the leads are chosen by default or named with
// --leads; the 20 in its messages and in kHelp is written out, not taken from here.
constexpr int kMaxLeadsWritten = 20;  // the program's tables hold 20 leads
constexpr int kMaxSeconds = 30;       // and 30 s
constexpr std::size_t kNameLength = 12;
constexpr int kMinRate = 1, kMaxRate = 1'000'000;  // samples per second the import takes
// The largest value written, in the unit written: the program holds 32-bit
// floats, and a value beyond this is a gain or unit gone wrong, not a heart.
constexpr double kMaxWrittenValue = 1e9;

// runImport prints this unchanged for --help or -h; its numbers (20 leads, 30 s, 12 characters)
// are literal text, so a change to the constants above must be repeated here.
const char* const kHelp = R"(Usage: tracemark-import [options] RECORD

Turns a recording in a standard format into a recording the program opens:
one text line per msec, the leads across, in <DIR>/d/data/map/NAME.txt, where
the program looks when it is started in DIR and asked for drive d.

RECORD is an EDF/EDF+ or BDF/BDF+ file (read by the command's own reader:
only the leads and data records the segment needs), a GDF, SCP-ECG or HL7
aECG file (read with libbiosig), or the header NAME.hea of a WFDB record
(signal formats 8, 16, 24, 32, 61, 80, 160, 212, 310, 311 and the FLAC
formats 508, 516 and 524; its signal files are read from the header's folder
or its subfolders; records of several segments).

A segment that holds a sample the record marks missing (WFDB's invalid
value) or a gap between the data records of an EDF+D file is refused with
the lead and the time of the first one: --start and --seconds can choose a
stretch without one (--list shows the gaps).

Options:
  --list           print the record's leads (number, label, unit, samples
                   per second, digital steps per unit, ADC bits), its
                   duration, start date and time, the gaps of an EDF+D
                   file and the annotation files found beside a WFDB
                   header, and write nothing
  --leads LIST     the leads to write, in this order: numbers and ranges
                   counted from 1 as --list shows them (1,2,7-12), or labels
                   (II,V1). Default: every lead in a voltage unit, at most 20.
                   A lead in another unit is written as it is, only when named
  --start SECONDS  where the segment starts, in seconds (default 0; whole msec)
  --seconds S      how long it is: a whole number from 1 to 30 (default: the
                   rest of the record, at most 30)
  --unit mV|uV     the unit of the values written (default mV); each lead is
                   converted from its own unit (mV, uV, µV, V, nV)
  --name NAME      the file name answer: 1 to 12 letters, digits, _ and -
                   (default: the record's name, shortened to fit)
  --drives DIR     the drive root (default: TRACEMARK_DRIVES, else the
                   current folder); missing folders are created
  --force          replace an existing recording of that name
  --help           show this help and exit
  --version        show the version and exit

Leads recorded at 1000 samples per second are copied sample for sample. Any
other whole rate is resampled to 1000 per second with libsoxr's high-quality
setting, fed with up to 1 s of the record on each side of the segment. Each
value has as many decimals as keep the lead's resolution, at least 4.

The file is written whole to a temporary file and then renamed. On success the
command prints the answers to type into the program's start-up dialogue.

Exit status: 0 when the recording was written (or listed), 1 when the record
cannot be read or the request cannot be met (one line on standard error
saying which and why; nothing is written), 2 for a mistake on the command line.
)";

// ---------------------------------------------------------------- options

bool allDigits(std::string_view text) {
    // False for an empty text, and true only for ASCII digits: a sign, a space or a dot makes the
    // text something other than a number, which keeps std::atoll away from anything but plain
    // digits.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Splits at every comma and keeps empty items, so "1,,2" gives "1", "", "2", a trailing comma
// gives an empty last item and "" gives one empty item; leadListMistake refuses each of these.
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
    // "7" gives {7, 7} and "7-12" gives {7, 12}; "-3" has nothing before its dash and "II" has no
    // digits, so both give nothing and are then taken as labels.
    std::size_t dash = item.find('-');
    if (allDigits(item)) return std::pair{std::atoll(item.c_str()), std::atoll(item.c_str())};
    if (dash != std::string::npos && allDigits(item.substr(0, dash)) && allDigits(item.substr(dash + 1)))
        return std::pair{std::atoll(item.substr(0, dash).c_str()), std::atoll(item.substr(dash + 1).c_str())};
    return std::nullopt;
}

// Checks only the form of the list when the command line is read; whether each number or label
// exists in the record is checked later, by selectLeads. "0" and "12-7" are refused here, labels
// always pass.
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
    // "12.5" gives 12500 ms and "1.5000" gives 1500, but "1.0005" is refused because a digit that
    // counts follows the third decimal. ".5" and "5." are refused because one side is empty, and
    // at most 9 whole digits keep the result far inside int64_t after ×1000.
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

// Each option given twice keeps its last value, because take overwrites the field; --help and
// --version return before the record count is checked, so they need no record.
Outcome<ImportOptions> parseImportOptions(const std::vector<std::string>& args) {
    using Result = Outcome<ImportOptions>;
    ImportOptions options;
    std::vector<std::string> records;
    static const CommandLineNames kNames = {
        .flags = {"--help", "-h", "--version", "--list", "--force"},
        .withValue = {"--leads", "--start", "--seconds", "--unit", "--name", "--drives"},
        .attached = {}};
    // Called by scanCommandLine once per word; a returned line is the mistake that ends parsing,
    // nothing means the word was taken.
    auto take = [&](const CommandLineWord& word) -> std::optional<std::string> {
        const std::string& name = word.name;
        if (word.positional) {
            records.push_back(name);
            return std::nullopt;
        }
        // "-h" matches none of the named flags below and so falls to the last branch, setting
        // help.
        if (kNames.flags.count(name)) {
            if (word.value) return name + " takes no value";
            if (name == "--list")
                options.list = true;
            else if (name == "--force")
                options.force = true;
            else if (name == "--version")
                options.version = true;
            else
                options.help = true;
            return std::nullopt;
        }
        const std::string& value = *word.value;
        if (name == "--leads") {
            if (auto mistake = leadListMistake(value)) return *mistake;
            options.leads = value;
        } else if (name == "--start") {
            std::optional<int64_t> ms = wholeMilliseconds(value);
            if (!ms) return "--start takes seconds from 0 in whole msec (such as 12.5), not '" + value + "'";
            options.startMs = *ms;
        } else if (name == "--seconds") {
            // allDigits refuses a sign or trailing text, and from_chars reports a number too large
            // for int, so "+5", "5s" and "99999999999" all give the same refusal; "030" is
            // accepted as 30.
            int seconds = 0;
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
            if (!allDigits(value) || error != std::errc() || seconds < 1 || seconds > kMaxSeconds)
                return "--seconds takes a whole number from 1 to 30, not '" + value + "'";
            options.seconds = seconds;
        } else if (name == "--unit") {
            // Only these three spellings are taken for the output unit; milliVoltsPerUnit accepts
            // more spellings, and any case, for the unit a lead is recorded in.
            if (value == "mV")
                options.unit = OutputUnit::MilliVolt;
            else if (value == "uV" || value == "µV")
                options.unit = OutputUnit::MicroVolt;
            else
                return "--unit takes mV or uV, not '" + value + "'";
        } else if (name == "--name") {
            if (!fitsFileNameAnswer(value))
                return "--name '" + value +
                       "' does not fit the program's file name answer: 1 to 12 letters, digits, _ and -";
            options.name = value;
        } else if (name == "--drives") {
            // Refused here because chooseOutputFile reads an empty root as no --drives at all and
            // would fall back to TRACEMARK_DRIVES or the current folder.
            if (value.empty()) return std::string("--drives needs a folder");
            options.drives = value;
        }
        return std::nullopt;
    };
    // A mistake from scanning or from take ends parsing at once, with later words unread.
    if (auto mistake = scanCommandLine(args, kNames, take)) return Result::failure(*mistake);
    if (options.help || options.version) return options;
    if (records.empty()) return Result::failure("no record given");
    if (records.size() > 1)
        return Result::failure("one record at a time, not " + std::to_string(records.size()));
    options.record = records.front();
    return options;
}

// ---------------------------------------------------------------- leads, units and numbers

std::optional<double> milliVoltsPerUnit(const std::string& unit) {
    // Case is ignored, so "mV", "MV" and "mv" all give 1; nothing means the unit is not a voltage,
    // which keeps the lead out of the default choice and writes it with a factor of 1.
    std::string lower;
    for (char c : unit) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (lower == "mv") return 1.0;
    if (lower == "uv" || lower == "\xc2\xb5v" || lower == "\xce\xbcv")
        return 1e-3;  // u, micro sign, Greek mu
    if (lower == "v") return 1e3;
    if (lower == "nv") return 1e-6;
    return std::nullopt;
}

// Annotation channels get 0 and use up no number, so channels [signal, annotations, signal] are
// numbered [1, 0, 2]; --list and --leads both count with these numbers.
std::vector<int> leadNumbers(const std::vector<SourceChannel>& channels) {
    std::vector<int> numbers;
    int next = 1;
    for (const SourceChannel& channel : channels) numbers.push_back(channel.annotations ? 0 : next++);
    return numbers;
}

// Returns channel indexes, not lead numbers, in the order the columns will be written. A record
// with more than 20 voltage leads is refused instead of cut down, so the leads written are never
// chosen silently.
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
    // The highest lead number is also the number of leads, since the numbers run 1, 2, 3 over the
    // leads.
    int leadCount = *std::max_element(numbers.begin(), numbers.end());
    auto channelOfNumber = [&numbers](int64_t number) {
        return static_cast<int>(std::find(numbers.begin(), numbers.end(), number) - numbers.begin());
    };
    for (const std::string& item : listItems(*list)) {
        if (auto range = numberRange(item)) {
            // Only the upper end is checked, because leadListMistake has already made sure that
            // first is at least 1 and at most second.
            if (range->second > leadCount)
                return Result::failure("--leads: there is no lead " + std::to_string(range->second) +
                                       " (the record has " + std::to_string(leadCount) + ")");
            // The break after 21 entries stops a range such as 1-1000000 from filling a huge list;
            // the check after the item then refuses it.
            for (int64_t number = range->first; number <= range->second; ++number) {
                chosen.push_back(channelOfNumber(number));
                if (chosen.size() > static_cast<std::size_t>(kMaxLeadsWritten)) break;
            }
        } else {
            // An item that reads as a number never gets here, so a channel labelled "7" can only
            // be chosen by its lead number. Exact matches win over case-folded ones, a label
            // shared by two leads is refused, and a lead named twice is written in two columns.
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

// step is one digital step in the unit written. The fewest decimals from 4 to 9 that show the step
// exactly are used: 0.001 mV gives 4 and 0.00025 mV gives 5. Otherwise the last decimal is made at
// most a twentieth of a step: 0.0003333 mV gives ceil(4.78) = 5. An unknown step (0, negative or
// NaN) gives 4.
int decimalsFor(double step) {
    if (!(step > 0) || !std::isfinite(step)) return 4;
    for (int decimals = 4; decimals < 10; ++decimals) {
        double scaled = step * std::pow(10.0, decimals);
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * scaled) return decimals;
    }
    int decimals = static_cast<int>(std::ceil(-std::log10(step / 20)));
    return std::clamp(decimals, 4, 12);
}

// Fixed notation, never an exponent. A negative value that rounds to zero loses its sign, so
// -0.00004 at 4 decimals is written "0.0000", not "-0.0000".
std::string formatValue(double value, int decimals) {
    char buffer[512];  // the largest double in fixed notation, with 12 decimals
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (error != std::errc()) return "0";
    std::string text(buffer, end);
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

// ASCII letters, digits, '_' and '-' only, 1 to 12 bytes.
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
        // Steps past the lead byte, so the escape shows the code point's low byte and the pair is
        // consumed as one character.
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

// Keeps the first 12 bytes and turns each byte that does not fit into '_': "ab cd" becomes
// "ab_cd", and a two-byte character such as µ becomes "__". A name that comes out empty becomes
// "record".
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
    // formatValue with 3 decimals always writes a dot, so the zero stripping stops there: "12.500"
    // becomes "12.5", "30.000" becomes "30" and "10.000" becomes "10", never "1".
    std::string text = formatValue(seconds, 3);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

/// The rate as a whole number, or the line that says why it is none.
Outcome<int> wholeRate(const SourceChannel& channel) {
    // A rate of 360.0000000001 passes and rounds to 360; 256.5 is refused as not whole; 0.5 or 1e9
    // are refused as outside the range. Rates from 0.001 up to 1e15 are shown with secondsText,
    // others as to_chars writes them ("1e-300"), and a rate that is not finite is shown as "no".
    double rate = channel.samplesPerSecond;
    std::string lead = "lead " + channel.label + " has ";
    if (!(rate >= kMinRate * (1 - 1e-9) && rate <= kMaxRate * (1 + 1e-9))) {
        // As the operator reads it: 1000000000, 0.5, 1e-300.
        char shortest[32] = "no";
        // One byte is kept back, so the terminator always fits after the longest text to_chars can
        // write.
        if (std::isfinite(rate)) *std::to_chars(shortest, shortest + sizeof shortest - 1, rate).ptr = '\0';
        std::string shown = rate >= 1e-3 && rate < 1e15 ? secondsText(rate) : shortest;
        return Outcome<int>::failure(lead + shown + " samples per second, outside 1 to 1000000 per second");
    }
    double rounded = std::round(rate);
    if (std::fabs(rate - rounded) > 1e-9 * rounded)
        return Outcome<int>::failure(lead + secondsText(rate) + " samples per second, not a whole number");
    return static_cast<int>(rounded);
}

/// What to read of one lead and where its segment lies in what was read.
struct LeadPlan {
    // The index of the channel in record.channels().
    int channel = 0;
    int rate = 0;
    // Which samples of the channel to read: the channel, the first sample and how many, counted at
    // the lead's own rate.
    SampleRange range;
    int64_t skipMs = 0;  // msec between the first sample read and the segment's start (resampled leads)
};

/// The line refusing a lead with a value (times factor) that is not finite
/// or lies beyond what is written, if it has one.
std::optional<std::string> valuesTooLarge(const SourceChannel& channel, const std::vector<double>& values,
                                          double factor, OutputUnit unit) {
    // Written as !(… <= …) so that NaN and infinities are refused too; a plain comparison with >
    // would let them pass.
    for (double value : values)
        if (!(std::fabs(value * factor) <= kMaxWrittenValue))
            return "lead " + channel.label + " has values beyond ±1000000000 " +
                   (unit == OutputUnit::MicroVolt ? "uV" : "mV") + " (check its gain and unit)";
    return std::nullopt;
}

// A lead at 1000 per second reads exactly the segment, with sample i at msec i. Example at 360 per
// second, start 5000 ms, segment 10000 ms: block is 9 (9 samples last exactly 25 ms), first is
// 1800 - 360 = 1440, a multiple of 9, endSample is 5400, last is min(sampleCount, 5760), and
// skipMs is 5000 - 4000 = 1000.
LeadPlan planLead(const SourceChannel& channel, int index, int rate, int64_t startMs, int64_t segmentMs) {
    LeadPlan plan{index, rate, {index, 0, 0}, 0};
    if (rate == 1000) {
        plan.range = {index, startMs, segmentMs};
        return plan;
    }
    // Up to 1 s either side, starting at a sample that lies on a whole msec.
    int64_t block = rate / std::gcd(rate, 1000);
    int64_t startSample = startMs * rate / 1000;
    // Rounded down to a whole block so that first × 1000 / rate is a whole msec and skipMs cuts
    // the resampled output exactly. Near the record's start the context is shorter: starting at
    // 200 ms gives first 0 and skipMs 200.
    int64_t first = std::max<int64_t>(0, startSample - rate) / block * block;
    int64_t endSample = ((startMs + segmentMs) * rate + 999) / 1000;
    // Near the record's end the context after the segment is cut to what the channel holds;
    // segmentSeconds has already made sure the segment itself fits.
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

// The duration shown is that of the longest lead, while segmentSeconds uses the shortest lead
// written, so a segment may be refused inside the duration listed here. Channels that are not
// leads are listed without a number, and steps per unit is 1 / step.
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
               padded(channel.step > 0 ? shortNumber(1 / channel.step) : "-", 15) + " " +
               (channel.resolutionBits > 0 ? std::to_string(channel.resolutionBits) : "-");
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
                                             const std::vector<double>& values, int rate) {
    // Infinities count as missing too. The time is counted from the record's start at the lead's
    // own rate: rate 250, range.first 1000 and the bad value at offset 50 give 1050 / 250 = 4.2 s.
    // Since a resampled lead's range includes the second either side, a gap just outside the
    // segment also refuses it.
    auto missing = std::find_if(values.begin(), values.end(), [](double v) { return !std::isfinite(v); });
    if (missing == values.end()) return std::nullopt;
    double seconds = static_cast<double>(range.first + (missing - values.begin())) / rate;
    return "lead " + channel.label + " has no value at " + secondsText(seconds) +
           " s (a sample marked missing or a gap in the record, in or next to the segment): --start and "
           "--seconds can choose a stretch without one (--list shows the gaps)";
}

/// True when a lead spends most of its time at its lowest or highest level,
/// as a flat line or a square wave (a calibration signal) does: an ECG sits
/// between its peaks nearly all the time.
bool looksLikeNoEcg(const std::vector<double>& values) {
    // A square wave between 0 and 1 has every value within 2 % of the range from a limit, well
    // over 60 %, so it counts; a constant lead counts at once. convertLeads calls this only after
    // firstMissingValue, so no NaN reaches minmax_element.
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
    // Channel indexes in column order; rates and leadPlans hold one entry per entry here, in the
    // same order.
    std::vector<int> leads;
    std::vector<int> rates;
    int seconds = 0;
    int64_t segmentMs = 0;
    std::string name;
    // Printed before the report on success, and only then.
    std::string notes;  // lines for the operator before the report (a name made to fit)
    std::string outputPath;
    std::vector<LeadPlan> leadPlans;
};

/// Each lead's rate as a whole number, or the line that refuses the first that has none.
Outcome<std::vector<int>> wholeRates(const std::vector<SourceChannel>& channels,
                                     const std::vector<int>& leads) {
    // Only the chosen leads are checked, so a fractional rate on a channel that is not written
    // never refuses the import.
    std::vector<int> rates;
    for (int lead : leads) {
        Outcome<int> rate = wholeRate(channels[lead]);
        if (!rate.ok()) return Outcome<std::vector<int>>::failure(rate.error());
        rates.push_back(rate.value());
    }
    return rates;
}

/// The whole seconds of the segment, which must lie inside every lead written.
Outcome<int> segmentSeconds(const std::vector<SourceChannel>& channels, const std::vector<int>& leads,
                            const std::vector<int>& rates, const ImportOptions& options) {
    // recordSeconds only feeds the messages; the check itself uses whole msec.
    double recordSeconds = INFINITY;
    for (std::size_t k = 0; k < leads.size(); ++k)
        recordSeconds =
            std::min(recordSeconds, static_cast<double>(channels[leads[k]].sampleCount) / rates[k]);
    // Whole msec: a lead of rate r holds sampleCount samples, which last
    // sampleCount × 1000 / r msec; only whole msec of it can be written.
    int64_t recordMs = INT64_MAX;
    // Each lead's duration is rounded down and the shortest lead wins: 2501 samples at 250 per
    // second give 10004 ms.
    for (std::size_t k = 0; k < leads.size(); ++k)
        recordMs = std::min(recordMs, channels[leads[k]].sampleCount * 1000 / rates[k]);
    std::string duration = "the record lasts " + secondsText(recordSeconds) + " s";
    // With --seconds the segment must fit whole; without it the rest after --start is rounded down
    // to whole seconds and capped at 30, so rest 10004 - 2500 = 7504 ms gives 7 s. A start past
    // the end makes the rest negative, which is refused like any rest below 1 s.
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
    // The name comes from --name as it is, otherwise from the record's base name made to fit, with
    // a note when anything was changed.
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
    // The root is --drives, otherwise TRACEMARK_DRIVES when set and not empty, otherwise the
    // current folder.
    std::string root = options.drives ? *options.drives : "";
    if (root.empty()) {
        const char* fromEnvironment = std::getenv("TRACEMARK_DRIVES");
        root = fromEnvironment && *fromEnvironment ? fromEnvironment : ".";
    }
    // The file's path in the program's own drive-letter form, under drive d, is given to
    // hostPathUnder together with root to get the path written.
    plan.outputPath = hostPathUnder(root, "d:\\data\\map\\" + plan.name + ".txt");
}

/// The plan of the command, or the line that refuses the request: leads, rates,
/// segment, file (not replaced without --force) and what to read of each lead.
Outcome<ImportPlan> planImport(const ImportOptions& options, const std::vector<SourceChannel>& channels) {
    // Order matters: rates are checked only for the chosen leads, the segment needs those rates,
    // and the file's existence is checked before any sample is read, so a refused overwrite costs
    // no read.
    ImportPlan plan;
    Outcome<std::vector<int>> selected = selectLeads(channels, options.leads);
    if (!selected.ok()) return Outcome<ImportPlan>::failure(selected.error());
    plan.leads = selected.value();
    Outcome<std::vector<int>> rates = wholeRates(channels, plan.leads);
    if (!rates.ok()) return Outcome<ImportPlan>::failure(rates.error());
    plan.rates = rates.value();
    Outcome<int> seconds = segmentSeconds(channels, plan.leads, plan.rates, options);
    if (!seconds.ok()) return Outcome<ImportPlan>::failure(seconds.error());
    plan.seconds = seconds.value();
    plan.segmentMs = plan.seconds * 1000LL;
    chooseOutputFile(options, plan);
    std::error_code exists;
    // With the error_code overload, exists reports false when it cannot find out, so such a path
    // is treated as free and the write itself fails later if it must.
    if (!options.force && std::filesystem::exists(plan.outputPath, exists))
        return Outcome<ImportPlan>::failure(plan.outputPath + " exists already; --force replaces it");
    for (std::size_t k = 0; k < plan.leads.size(); ++k)
        plan.leadPlans.push_back(
            planLead(channels[plan.leads[k]], plan.leads[k], plan.rates[k], options.startMs, plan.segmentMs));
    return plan;
}

/// The samples of each lead as the plan reads them, in the record's unit.
Outcome<std::vector<std::vector<double>>> readLeads(SourceRecord& record, const ImportPlan& plan) {
    // One read for all leads, so the reader can go through the data records once; its result holds
    // one vector per range, in plan order.
    std::vector<SampleRange> ranges;
    for (const LeadPlan& lead : plan.leadPlans) ranges.push_back(lead.range);
    return record.read(ranges);
}

/// Each lead's segment in the unit written, and its decimals.
struct ImportColumns {
    // One vector per lead in column order, each exactly segmentMs values long after convertLeads.
    std::vector<std::vector<double>> values;
    std::vector<int> decimals;
    // Judged on lead 1's own samples: resampling overshoots each step of a square
    // wave, and its extremes would then no longer be the levels it holds.
    bool firstLeadLooksLikeNoEcg = false;
};

/// The leads read turned into the segment's columns at 1000 per second in the
/// unit written, or the line that refuses the first lead that cannot be.
Outcome<ImportColumns> convertLeads(const std::vector<SourceChannel>& channels, const ImportPlan& plan,
                                    std::vector<std::vector<double>>& read, OutputUnit unit) {
    // Checks come before any change to the values: the count, then missing values (a NaN would
    // otherwise be refused below as too large, with a misleading line), then the size of the raw
    // values times factor. Converted samples replace the read vectors in place and are moved out,
    // so read is emptied.
    ImportColumns columns;
    double outputPerMilliVolt = unit == OutputUnit::MicroVolt ? 1000.0 : 1.0;
    for (std::size_t k = 0; k < plan.leadPlans.size(); ++k) {
        const LeadPlan& lead = plan.leadPlans[k];
        const SourceChannel& channel = channels[lead.channel];
        std::vector<double>& values = read[k];
        if (static_cast<int64_t>(values.size()) != lead.range.count)
            return Outcome<ImportColumns>::failure("the reader returned too few samples");
        // A gap (NaN) would be written as text the program cannot read, and the
        // resampler would spread it over its neighbours.
        if (auto missing = firstMissingValue(channel, lead.range, values, lead.rate))
            return Outcome<ImportColumns>::failure(*missing);
        std::optional<double> perUnit = milliVoltsPerUnit(channel.unit);
        // A lead that is not in a voltage unit keeps factor 1 and is written in its own unit,
        // whatever --unit says.
        double factor = perUnit ? *perUnit * outputPerMilliVolt : 1.0;
        if (auto why = valuesTooLarge(channel, values, factor, unit))
            return Outcome<ImportColumns>::failure(*why);
        if (k == 0) columns.firstLeadLooksLikeNoEcg = looksLikeNoEcg(values);
        // The whole read, context included, is resampled, and the segment is cut from it: with
        // skipMs 1000 and a 10000 ms segment, outputs 1000 to 10999 are kept. The size check comes
        // before the cut so it never reads past the end.
        if (lead.rate != 1000) {
            std::vector<double> resampled = resampleTo1000(values, lead.rate);
            if (static_cast<int64_t>(resampled.size()) < lead.skipMs + plan.segmentMs)
                return Outcome<ImportColumns>::failure("the resampler failed");
            values.assign(resampled.begin() + lead.skipMs, resampled.begin() + lead.skipMs + plan.segmentMs);
        }
        // Scaling comes after resampling; both are linear, so the order does not change the
        // values.
        if (factor != 1.0)
            for (double& value : values) value *= factor;
        // The resampler may overshoot a little near a step.
        if (auto why = valuesTooLarge(channel, values, 1.0, unit))
            return Outcome<ImportColumns>::failure(*why);
        // The step is taken in the unit written: a step of 0.5 uV in a uV lead written in mV is
        // 0.0005 mV, which gives 4 decimals.
        columns.decimals.push_back(decimalsFor(channel.step * factor));
        columns.values.push_back(std::move(values));
    }
    return columns;
}

/// Writes the columns as the recording's text, one line per msec, into its
/// folder (made when missing); the line of the failure, if any.
std::optional<std::string> writeRecording(const ImportColumns& columns, const ImportPlan& plan) {
    // Row i is msec i of the segment and holds one value per lead, in column order, separated by
    // single spaces; the reserve guesses about 10 bytes per value.
    std::string text;
    text.reserve(static_cast<std::size_t>(plan.segmentMs) * columns.values.size() * 10);
    for (int64_t i = 0; i < plan.segmentMs; ++i) {
        for (std::size_t k = 0; k < columns.values.size(); ++k) {
            if (k) text.push_back(' ');
            text += formatValue(columns.values[k][static_cast<std::size_t>(i)], columns.decimals[k]);
        }
        text.push_back('\n');
    }
    std::error_code made;
    // The folder is made first because the file is written straight into it; an error here refuses
    // the import before any file exists.
    std::filesystem::create_directories(std::filesystem::path(plan.outputPath).parent_path(), made);
    if (made) return "the folder of " + plan.outputPath + " cannot be made (" + made.message() + ")";
    if (FileResult written = replaceFileSafely(plan.outputPath, text); !written.ok())
        return plan.outputPath + " cannot be written (" + systemErrorText(written.error) + ")";
    return std::nullopt;
}

/// What was written, the answers that open it and its columns to out; a
/// lead 1 that does not look like an ECG warned about on err.
void reportImport(const ImportOptions& options, const std::vector<SourceChannel>& channels,
                  const ImportPlan& plan, const ImportColumns& columns, std::string& out, std::string& err) {
    // The rates are listed sorted and once each, so leads at 250, 500 and 250 per second give
    // "250, 500"; a lead at 1000 among resampled leads is listed too.
    bool resampled = std::any_of(plan.rates.begin(), plan.rates.end(), [](int rate) { return rate != 1000; });
    std::set<int> sourceRates(plan.rates.begin(), plan.rates.end());
    std::string rateText;
    for (int rate : sourceRates) rateText += (rateText.empty() ? "" : ", ") + std::to_string(rate);
    out += plan.notes;
    out += "wrote " + printableText(plan.outputPath) + ": " + leadsText(plan.leads.size()) + ", " +
           std::to_string(plan.seconds) + " s from " + secondsText(options.startMs / 1000.0) + " s, " +
           (resampled ? "resampled from " + rateText + " to 1000 samples per second"
                      : std::string("copied sample for sample (1000 per second)")) +
           ", in " + (options.unit == OutputUnit::MicroVolt ? "uV" : "mV") + "\n";
    // The order of these answers is the order in which the program's start-up dialogue asks for
    // them.
    out += "answers: y, y, " + plan.name + ", " + std::to_string(plan.leads.size()) + ", " +
           std::to_string(plan.seconds) + "\n";
    out += "columns: " + joinedLabels(channels, plan.leads) + "\n";
    const std::string firstLabel = printableText(channels[plan.leads[0]].label);
    out += "beats are detected on lead 1: " + firstLabel + "\n";
    // Only a warning: it goes to err, and the recording is already written and the exit status
    // stays 0.
    if (columns.firstLeadLooksLikeNoEcg)
        err += "tracemark-import: warning: lead 1 (" + firstLabel +
               ") does not look like an ECG: it stays at its lowest or highest level most of the time, as a "
               "flat line or a square wave does; --leads chooses the leads, the first one named becomes lead "
               "1\n";
}

}  // namespace

// ---------------------------------------------------------------- the command

int runImport(const std::vector<std::string>& args, std::string& out, std::string& err) {
    // Exit statuses: kCommandLineMistakeExit for a mistake in the options, 1 through fail for a
    // record or request that cannot be met, 0 for help, version, a listing or a recording written.
    Outcome<ImportOptions> parsed = parseImportOptions(args);
    if (!parsed.ok()) {
        err += commandLineMistakeLines("tracemark-import", parsed.error());
        return kCommandLineMistakeExit;
    }
    const ImportOptions& options = parsed.value();
    // --help is checked before --version, so with both only the help is printed.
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

    Outcome<std::unique_ptr<SourceRecord>> opened = openSourceRecord(options.record);
    if (!opened.ok()) return fail(opened.error());
    SourceRecord& record = *opened.value();
    const std::vector<SourceChannel>& channels = record.channels();
    // Listing needs only the open record: the other options are not checked, and nothing is
    // planned or written.
    if (options.list) {
        listRecord(record, options.record, out);
        return 0;
    }
    // Each step takes what the one before produced, so they can only run in this order; the first
    // failure returns 1 with nothing written.
    Outcome<ImportPlan> plan = planImport(options, channels);
    if (!plan.ok()) return fail(plan.error());
    Outcome<std::vector<std::vector<double>>> read = readLeads(record, plan.value());
    if (!read.ok()) return fail(read.error());
    Outcome<ImportColumns> columns = convertLeads(channels, plan.value(), read.value(), options.unit);
    if (!columns.ok()) return fail(columns.error());
    if (auto failure = writeRecording(columns.value(), plan.value())) return fail(*failure);
    reportImport(options, channels, plan.value(), columns.value(), out, err);
    return 0;
}

}  // namespace tracemark
