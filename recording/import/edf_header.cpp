/*
 * Validates the fixed header of an EDF or BDF file field by field, fills an EdfLayout and fails
 * with one line naming the first field at fault. checkEdfHeader first checks the 256-byte general
 * part: dates, the EDF+ marking, the counts and the header size. It then reads each signal's
 * fields through readSignalFields. Last, it compares the data records the header promises with the
 * whole ones the file size can hold. The small parsers trim padding and check a fixed shape before
 * any number is taken.
 */
#include "recording/import/edf_header.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "recording/import/header_numbers.h"

namespace tracemark {

namespace {

// Strips trailing blanks and NULs but only leading blanks, so a field padded on the right with
// either reads the same.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return text;
}

bool decimalField(std::string_view text, double& value) { return parseFiniteDecimal(trimmed(text), value); }

/// "dd.mm.yy" or "hh.mm.ss": two digits, a dot, two digits, a dot, two digits.
bool dottedTriple(std::string_view text) {
    // Only the shape is checked here, so 31.02.99 passes; plausibleStart in the reader judges
    // whether the digits form a real date.
    if (text.size() != 8 || text[2] != '.' || text[5] != '.') return false;
    for (int at : {0, 1, 3, 4, 6, 7})
        if (!std::isdigit(static_cast<unsigned char>(text[at]))) return false;
    return true;
}

/// The EDF+ start date subfield: "X" or dd-MMM-yyyy with an English month.
bool edfPlusDate(std::string_view text) {
    // Any value other than 'X' must be 11 characters like 10-DEC-2009, with digits at the day and
    // year places.
    if (text == "X") return true;
    static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    if (text.size() != 11 || text[2] != '-' || text[6] != '-') return false;
    for (int at : {0, 1, 7, 8, 9, 10})
        if (!std::isdigit(static_cast<unsigned char>(text[at]))) return false;
    // The month is upper-cased before the lookup, so 10-Dec-2009 passes as well.
    std::string month(text.substr(3, 3));
    std::transform(month.begin(), month.end(), month.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    return std::any_of(std::begin(kMonths), std::end(kMonths),
                       [&month](const char* m) { return month == m; });
}

}  // namespace

bool edfWholeField(std::string_view text, int64_t& value) { return parseWholeNumber(trimmed(text), value); }

bool looksLikeEdf(std::string_view head) {
    // The BDF magic is split into two literals because '\xff' followed directly by 'B' would
    // continue the hex escape and form a single wrong character.
    return head.starts_with("0       ") || head.starts_with(
                                               "\xff"
                                               "BIOSEMI");
}

namespace {

/// The fields of signal s (from 0) of a header of signalCount signals, whose bytes head holds:
/// each field holds every signal's in turn. Fails with what the header gives the signal wrongly.
std::optional<std::string> readSignalFields(std::string_view head, int64_t signalCount, int64_t s,
                                            EdfLayout::Signal& signal) {
    // Each field is stored for all signals one after another, so field (offset, width) of signal s
    // sits at 256 + offset × signalCount + width × s. With 3 signals, the unit (offset 96, width
    // 8) of signal 1 starts at 256 + 288 + 8 = 552.
    auto field = [&head, signalCount](int64_t offset, int64_t width, int64_t signal) {
        return head.substr(static_cast<std::size_t>(256 + offset * signalCount + width * signal),
                           static_cast<std::size_t>(width));
    };
    signal.label = std::string(trimmed(field(0, 16, s)));
    signal.unit = std::string(trimmed(field(96, 8, s)));
    double physicalMin = 0, physicalMax = 0;
    int64_t digitalMin = 0, digitalMax = 0;
    std::string which = "signal " + std::to_string(s + 1);
    // The physical minimum may exceed the maximum (an inverted channel) but may not equal it,
    // which would give a scale of 0.
    if (!decimalField(field(104, 8, s), physicalMin) || !decimalField(field(112, 8, s), physicalMax) ||
        physicalMin == physicalMax)
        return "gives " + which + " no usable physical range";
    // The digital pair must ascend strictly because its difference divides every scale computed
    // from it.
    if (!edfWholeField(field(120, 8, s), digitalMin) || !edfWholeField(field(128, 8, s), digitalMax) ||
        digitalMin >= digitalMax)
        return "gives " + which + " no usable digital range";
    signal.physicalMin = physicalMin, signal.physicalMax = physicalMax;
    signal.digitalMin = digitalMin, signal.digitalMax = digitalMax;
    // At least one sample per signal keeps the record size positive, and checkEdfHeader divides by
    // that size.
    if (!edfWholeField(field(216, 8, s), signal.samplesPerRecord) || signal.samplesPerRecord < 1 ||
        signal.samplesPerRecord > 100000000)
        return "gives " + which + " no samples per data record";
    return std::nullopt;
}

}  // namespace

Outcome<EdfLayout> checkEdfHeader(std::string_view head, int64_t fileSize) {
    using Result = Outcome<EdfLayout>;
    EdfLayout layout;
    // BDF is told apart from EDF by the first byte alone.
    layout.bdf = head.starts_with("\xff");
    const char* kind = layout.bdf ? "BDF" : "EDF";
    auto bad = [kind](const std::string& why) {
        return Result::failure(std::string("the ") + kind + " header " + why);
    };
    // Every general-part field read below lies within the first 256 bytes, so after this check no
    // substr starts past the end.
    if (head.size() < 256) return bad("is cut short (" + std::to_string(head.size()) + " of 256 bytes)");
    if (!dottedTriple(head.substr(168, 8))) return bad("has no start date dd.mm.yy");
    if (!dottedTriple(head.substr(176, 8))) return bad("has no start time hh.mm.ss");
    layout.startDate = std::string(head.substr(168, 8));
    layout.startTime = std::string(head.substr(176, 8));
    std::string_view reserved = head.substr(192, 44);
    // The marking opens the 44-byte reserved field; a 'D' right after 'EDF+' or 'BDF+' marks a
    // discontinuous file.
    layout.plus = reserved.starts_with("EDF+") || reserved.starts_with("BDF+");
    layout.discontinuous = layout.plus && reserved.substr(4).starts_with("D");
    if (layout.plus && !trimmed(head.substr(88, 80)).starts_with("Startdate ")) {
        // Marked EDF+ without the fields EDF+ adds: a plain EDF file, as its other readers take it.
        layout.plus = layout.discontinuous = false;
        layout.readAsPlain = std::string("the header is marked ") + kind +
                             "+ but its recording field has no 'Startdate': read as plain " + kind;
    }
    if (layout.plus) {
        std::string_view recording = trimmed(head.substr(88, 80));
        // The check above guarantees the 10-character 'Startdate ', so the date is the text after
        // it up to the next blank.
        std::string_view date = recording.substr(10);
        date = date.substr(0, date.find(' '));
        if (!edfPlusDate(date)) return bad("has a malformed EDF+ start date '" + std::string(date) + "'");
    }
    int64_t headerBytes = 0, signalCount = 0;
    // A count of -1 is allowed; further down it is replaced by the number of records the file size
    // holds.
    if (!edfWholeField(head.substr(236, 8), layout.recordCount) || layout.recordCount < -1)
        return bad("has no readable number of data records");
    // A duration of 0 is allowed for a file of annotations only: checked below.
    bool durationGiven = decimalField(head.substr(244, 8), layout.recordSeconds) && layout.recordSeconds > 0;
    if (!edfWholeField(head.substr(252, 4), signalCount) || signalCount < 1 || signalCount > 4096)
        return bad("has no readable number of signals");
    // Must be exactly 256 bytes per signal plus 256 for the general part, e.g. 768 for 2 signals.
    if (!edfWholeField(head.substr(184, 8), headerBytes) || headerBytes != 256 * (signalCount + 1))
        return bad("gives " + std::string(trimmed(head.substr(184, 8))) + " header bytes for " +
                   std::to_string(signalCount) + " signals");
    if (static_cast<int64_t>(head.size()) < headerBytes)
        return bad("is cut short (" + std::to_string(head.size()) + " of " + std::to_string(headerBytes) +
                   " bytes)");

    int64_t samplesPerRecord = 0;
    for (int64_t s = 0; s < signalCount; ++s) {
        EdfLayout::Signal signal;
        if (auto why = readSignalFields(head, signalCount, s, signal)) return bad(*why);
        samplesPerRecord += signal.samplesPerRecord;
        layout.signals.push_back(std::move(signal));
    }
    layout.headerBytes = headerBytes;
    // Checked before the duration, so an annotation-only file with a duration of 0 gets this
    // message instead.
    if (std::all_of(layout.signals.begin(), layout.signals.end(),
                    [](const EdfLayout::Signal& signal) { return isEdfAnnotationLabel(signal.label); }))
        return Result::failure(std::string("the ") + kind +
                               "+ file holds only annotations (such as a hypnogram), no signal to import");
    if (!durationGiven) return bad("has no positive duration of a data record");
    int64_t recordBytes = samplesPerRecord * (layout.bdf ? 3 : 2);
    // Only whole records after the header count. Two EDF signals of 256 samples make 1024-byte
    // records, so a file of 768 + 10 × 1024 + 500 bytes holds 10.
    int64_t held = fileSize > headerBytes ? (fileSize - headerBytes) / recordBytes : 0;
    if (layout.recordCount == -1) layout.recordCount = held;
    if (held < layout.recordCount)
        return Result::failure(std::string("the ") + kind + " file is truncated: it holds " +
                               std::to_string(held) + " of the " + std::to_string(layout.recordCount) +
                               " data records its header promises");
    // Also reached when the count was -1 and the file holds no whole record.
    if (layout.recordCount == 0)
        return Result::failure(std::string("the ") + kind + " file holds no data records");
    return layout;
}

}  // namespace tracemark
