/*
 * Writes and reads the sidecar JSON of a recording with nlohmann's ordered_json, and works out the
 * start times it holds. formatSidecar builds the object with a fixed key order, and parseSidecar
 * reads it back field by field: a missing field, or one of the wrong type, keeps its default
 * rather than failing the parse. The path helpers derive both file names by swapping a trailing
 * ".txt". readSourceStart parses an EDF or WFDB start into a CivilTime, which isoStartAfter moves
 * with std::chrono and prints as ISO; parseIsoStart reads that form back.
 */
#include "recording/recording_sidecar.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/file_io.h"

namespace tracemark {

namespace {

using Json = nlohmann::ordered_json;

// Written as "kind"; parseSidecar refuses any object whose kind differs, so an unrelated JSON file
// beside a recording is not taken for its sidecar.
constexpr const char* kKind = "tracemark recording";

std::string withoutExtension(const std::string& path, std::string_view extension) {
    // The path must be longer than the extension: "rec.txt" gives "rec", while a bare ".txt" is
    // kept whole.
    if (path.size() > extension.size() && path.ends_with(extension))
        return path.substr(0, path.size() - extension.size());
    return path;
}

/// A string of the object, "" when it has none or another kind of value.
std::string textOf(const Json& object, const char* key) {
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

/// A number of the object as T; T{} when it has none, or one T cannot hold.
template <typename T>
T numberOf(const Json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_number()) return T{};
    // The range test below works on this double. For int32_t, digits is 31, so the limit is 2^31
    // and 2147483647.0 still passes. For double the limit is 2^53, so larger rates read as 0.
    const double value = found->get<double>();
    // 2^digits, exact as a double, is the first value past the type (its largest may round up to it).
    if (!std::isfinite(value) || value < static_cast<double>(std::numeric_limits<T>::lowest()) ||
        value >= std::ldexp(1.0, std::numeric_limits<T>::digits))
        return T{};
    // The cast truncates toward zero, so 2.9 seconds reads as 2 and -0.5 as 0.
    return static_cast<T>(value);
}

std::vector<std::string> textsOf(const Json& object, const char* key) {
    std::vector<std::string> texts;
    auto found = object.find(key);
    if (found == object.end() || !found->is_array()) return texts;
    // Items that are not strings are skipped, not refused.
    for (const Json& item : *found)
        if (item.is_string()) texts.push_back(item.get<std::string>());
    return texts;
}

/// Digits of text from at, count of them exactly; -1 when they are not.
int digitsAt(const std::string& text, std::size_t at, std::size_t count) {
    // With count at most 4 here, value cannot overflow; for example "07" gives 7.
    if (at + count > text.size()) return -1;
    int value = 0;
    for (std::size_t k = at; k < at + count; ++k) {
        if (text[k] < '0' || text[k] > '9') return -1;
        value = value * 10 + (text[k] - '0');
    }
    return value;
}

/// "hh:mm:ss" or "hh:mm:ss.sss" (fewer decimals too) at the start of text.
bool readClock(const std::string& text, CivilTime& time) {
    time.hour = digitsAt(text, 0, 2);
    time.minute = digitsAt(text, 3, 2);
    time.second = digitsAt(text, 6, 2);
    // The || stops at the first failed field, and a second that was read means the text has at
    // least 8 characters, so text[2] and text[5] exist when they are checked.
    if (time.hour < 0 || time.minute < 0 || time.second < 0 || text[2] != ':' || text[5] != ':') return false;
    time.millisecond = 0;
    if (text.size() > 8 && text[8] == '.') {
        // Up to three decimals, at scales 100, 10 and 1: ".5" gives 500 ms, ".25" gives 250, and
        // ".1234" gives 123 because the fourth digit is ignored.
        int scale = 100;
        for (std::size_t k = 9; k < text.size() && k < 12 && text[k] >= '0' && text[k] <= '9'; ++k) {
            time.millisecond += (text[k] - '0') * scale;
            scale /= 10;
        }
    }
    // A second of 60 is let through as a leap second; isoStartAfter then carries it into the next
    // minute.
    return time.hour < 24 && time.minute < 60 && time.second < 61;
}

bool validDate(const CivilTime& time) {
    using namespace std::chrono;
    // ok() rejects a month above 12 and a day past the month's end, such as day 31 in month 4.
    return year_month_day{year{time.year}, month{static_cast<unsigned>(time.month)},
                          day{static_cast<unsigned>(time.day)}}
        .ok();
}

/// The date and time of a start as a source gives it.
bool readSourceStart(const std::string& start, CivilTime& time) {
    auto splitAt = start.find(' ');
    if (splitAt == std::string::npos) return false;
    std::string first = start.substr(0, splitAt), second = start.substr(splitAt + 1);
    // EDF is told apart by a 10-character first word with '-' at position 4; any other first word
    // is tried as WFDB.
    if (first.size() == 10 && first[4] == '-') {  // EDF: "YYYY-MM-DD hh:mm:ss"
        time.year = digitsAt(first, 0, 4);
        time.month = digitsAt(first, 5, 2);
        time.day = digitsAt(first, 8, 2);
        return time.year >= 0 && time.month >= 1 && time.day >= 1 && readClock(second, time) &&
               validDate(time);
    }
    // WFDB: the date "dd/mm/yyyy" after or before the time.
    if (first.find('/') == std::string::npos) std::swap(first, second);
    if (first.size() != 10 || first[2] != '/' || first[5] != '/') return false;
    time.day = digitsAt(first, 0, 2);
    time.month = digitsAt(first, 3, 2);
    time.year = digitsAt(first, 6, 4);
    return time.year >= 0 && time.month >= 1 && time.day >= 1 && readClock(second, time) && validDate(time);
}

}  // namespace

std::string formatSidecar(const RecordingSidecar& sidecar) {
    Json leads = Json::array();
    for (std::size_t k = 0; k < sidecar.leads.size(); ++k) {
        const SidecarLead& lead = sidecar.leads[k];
        // The "lead" number is written from the position in the array; parseSidecar ignores it and
        // uses the order of the items instead.
        leads.push_back(Json{{"lead", k + 1},
                             {"label", lead.label},
                             {"unit", lead.unit},
                             {"source_unit", lead.sourceUnit},
                             {"source_samples_per_second", lead.sourceSamplesPerSecond},
                             {"source_signal", lead.sourceSignal}});
    }
    // samples_per_second is always written as 1000 and never read back. An empty startIso or
    // beatsFile becomes null, which parseSidecar takes as absent.
    Json json{
        {"kind", kKind},
        {"samples_per_second", 1000},
        {"seconds", sidecar.seconds},
        {"start_ms", sidecar.startMs},
        {"start", sidecar.startIso.empty() ? Json(nullptr) : Json(sidecar.startIso)},
        {"source", Json{{"file", sidecar.sourceFile},
                        {"format", sidecar.sourceFormat},
                        {"start", sidecar.sourceStart},
                        {"patient", sidecar.patient},
                        {"recording", sidecar.recordingLine}}},
        {"leads", leads},
        {"annotations", Json{{"files", sidecar.annotationFiles}, {"channels", sidecar.annotationChannels}}},
        {"beats", sidecar.beatsFile.empty() ? Json(nullptr)
                                            : Json{{"file", sidecar.beatsFile},
                                                   {"source", sidecar.beatsSource},
                                                   {"count", sidecar.beatCount}}}};
    // Invalid UTF-8 cannot reach here (the import keeps record text as UTF-8), but never throw on it.
    return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::optional<RecordingSidecar> parseSidecar(std::string_view text, std::string& why) {
    // With exceptions off, text that is not JSON yields a discarded value instead of a throw.
    Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        why = "not a JSON object";
        return std::nullopt;
    }
    // A missing "kind" reads as "", which also fails this test.
    if (textOf(json, "kind") != kKind) {
        why = std::string("its \"kind\" is not \"") + kKind + "\"";
        return std::nullopt;
    }
    RecordingSidecar sidecar;
    // A value outside the int32_t range reads as 0 seconds.
    sidecar.seconds = numberOf<int32_t>(json, "seconds");
    sidecar.startMs = numberOf<int64_t>(json, "start_ms");
    sidecar.startIso = textOf(json, "start");
    if (auto source = json.find("source"); source != json.end() && source->is_object()) {
        sidecar.sourceFile = textOf(*source, "file");
        sidecar.sourceFormat = textOf(*source, "format");
        sidecar.sourceStart = textOf(*source, "start");
        sidecar.patient = textOf(*source, "patient");
        sidecar.recordingLine = textOf(*source, "recording");
    }
    if (auto leads = json.find("leads"); leads != json.end() && leads->is_array()) {
        for (const Json& item : *leads) {
            // A skipped item shifts every later lead down by one position.
            if (!item.is_object()) continue;
            SidecarLead lead;
            lead.label = textOf(item, "label");
            lead.unit = textOf(item, "unit");
            lead.sourceUnit = textOf(item, "source_unit");
            lead.sourceSamplesPerSecond = numberOf<double>(item, "source_samples_per_second");
            lead.sourceSignal = numberOf<int32_t>(item, "source_signal");
            sidecar.leads.push_back(std::move(lead));
        }
    }
    if (auto notes = json.find("annotations"); notes != json.end() && notes->is_object()) {
        sidecar.annotationFiles = textsOf(*notes, "files");
        sidecar.annotationChannels = textsOf(*notes, "channels");
    }
    if (auto beats = json.find("beats"); beats != json.end() && beats->is_object()) {
        sidecar.beatsFile = textOf(*beats, "file");
        sidecar.beatsSource = textOf(*beats, "source");
        sidecar.beatCount = numberOf<int32_t>(*beats, "count");
    }
    return sidecar;
}

std::string sidecarPathFor(const std::string& recordingPath) {
    // "rec.txt" gives "rec.json"; "rec.dat" gives "rec.dat.json".
    return withoutExtension(recordingPath, ".txt") + ".json";
}

std::string beatsPathFor(const std::string& recordingPath) {
    // "rec.txt" gives "rec.beats.txt".
    return withoutExtension(recordingPath, ".txt") + ".beats.txt";
}

std::string sidecarLeadLabel(const RecordingSidecar* sidecar, int32_t lead) {
    // A null sidecar, or a lead outside 1..leads.size(), gives "".
    if (!sidecar || lead < 1 || lead > static_cast<int32_t>(sidecar->leads.size())) return "";
    return sidecar->leads[static_cast<std::size_t>(lead - 1)].label;
}

std::vector<std::string> leadLabelsBeside(const std::string& recordingPath) {
    std::string content, why;
    // The sidecar is read only up to 1 << 20 bytes (1 MiB). A file that is absent, too large or
    // unreadable gives no labels, and so does a parse failure; its reason is dropped.
    if (recordingPath.empty() || !readWholeFile(sidecarPathFor(recordingPath), content, 1 << 20).ok())
        return {};
    std::optional<RecordingSidecar> sidecar = parseSidecar(content, why);
    std::vector<std::string> labels;
    if (sidecar)
        for (const SidecarLead& lead : sidecar->leads) labels.push_back(lead.label);
    return labels;
}

std::string isoStartAfter(const std::string& sourceStart, int64_t offsetMs) {
    CivilTime time;
    if (!readSourceStart(sourceStart, time)) return "";
    using namespace std::chrono;
    const sys_days date{year{time.year} / month{static_cast<unsigned>(time.month)} /
                        day{static_cast<unsigned>(time.day)}};
    // Everything is summed as milliseconds since the epoch, and offsetMs may be negative. For
    // example, 23:59:59.500 plus 1000 ms rolls over to 00:00:00.500 of the next day.
    const sys_time<milliseconds> moved = date + hours{time.hour} + minutes{time.minute} +
                                         seconds{time.second} + milliseconds{time.millisecond} +
                                         milliseconds{offsetMs};
    // floor, not truncation, keeps the time of day non-negative for instants before the epoch.
    const sys_days movedDate = floor<days>(moved);
    const year_month_day ymd{movedDate};
    const hh_mm_ss<milliseconds> clock{moved - movedDate};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    std::string iso = text;
    // The ".sss" part is added only when the milliseconds are non-zero, so a whole-second start
    // prints without a fraction.
    if (clock.subseconds().count() != 0) {
        std::snprintf(text, sizeof text, ".%03d", static_cast<int>(clock.subseconds().count()));
        iso += text;
    }
    return iso;
}

bool parseIsoStart(const std::string& iso, CivilTime& time) {
    // The 'T' must sit at position 10, and readClock reads only the start of what follows, so a
    // trailing suffix such as "Z" after the clock is ignored.
    if (iso.size() < 19 || iso[4] != '-' || iso[7] != '-' || iso[10] != 'T') return false;
    time.year = digitsAt(iso, 0, 4);
    time.month = digitsAt(iso, 5, 2);
    time.day = digitsAt(iso, 8, 2);
    return time.year >= 0 && time.month >= 1 && time.day >= 1 && readClock(iso.substr(11), time) &&
           validDate(time);
}

}  // namespace tracemark
