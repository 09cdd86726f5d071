/*
 * Produces the bytes of an EDF+ file holding only annotations. The file starts with the 256-byte
 * main header and the 256-byte header of the single "EDF Annotations" signal. Each data record is
 * one second. Each record holds a time-keeping annotation list for its start, followed by the
 * marks whose onset falls in that second. All records are padded with zero bytes to the length of
 * the longest, rounded up to an even byte count. field() makes each header field printable and
 * sets its width.
 */
#include "results/edf_annotations.h"

#include <algorithm>
#include <cstdio>

namespace tracemark {

namespace {

/// text as a field of width: printable ASCII only, blank-padded, cut when longer.
std::string field(std::string text, std::size_t width) {
    // Any byte outside printable ASCII, including every byte of a multi-byte UTF-8 character,
    // becomes '_'. resize then pads the text with blanks or cuts it to the width.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) c = '_';
    text.resize(width, ' ');
    return text;
}

std::string number(int64_t value) { return std::to_string(value); }

/// "+12.345": an onset in seconds of a sample at 1000 per second.
std::string onsetText(int64_t sample) {
    char text[32];
    // The whole seconds and the milliseconds are split by integer division: sample 12345 gives
    // "+12.345" and sample 7 gives "+0.007".
    std::snprintf(text, sizeof text, "+%lld.%03lld", static_cast<long long>(sample / 1000),
                  static_cast<long long>(sample % 1000));
    return text;
}

std::string dateOfLine(const EdfIdentity& identity) {
    static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    // "X" is the EDF+ placeholder for an unknown start date.
    if (!identity.startKnown) return "X";
    char text[16];
    // Example: day 1, month 1, year 2002 gives "01-JAN-2002".
    std::snprintf(text, sizeof text, "%02d-%s-%04d", identity.day, kMonths[(identity.month - 1) % 12],
                  identity.year);
    return text;
}

}  // namespace

std::string edfRecordingLine(const std::string& sourceLine, const EdfIdentity& identity) {
    std::string rest = " X X X";
    // For a line starting "Startdate ", everything after the second field is kept. "Startdate
    // 05-MAR-2001 E1 tech" keeps " E1 tech", and "Startdate X" keeps nothing. Any other line gets
    // " X X X".
    if (sourceLine.starts_with("Startdate ")) {
        const std::size_t dateEnd = sourceLine.find(' ', 10);
        rest = dateEnd == std::string::npos ? "" : sourceLine.substr(dateEnd);
    }
    return "Startdate " + dateOfLine(identity) + rest;
}

std::string formatEdfAnnotations(const std::vector<EdfMarkText>& marks, int32_t seconds,
                                 const EdfIdentity& identity) {
    // The record count is at least seconds and at least 1. It is raised so the last mark's second
    // has a record: a last mark at sample 65000 needs 66 records. This reads back() as the latest
    // mark, so marks must be in sample order.
    int64_t records = std::max<int64_t>(seconds, 1);
    if (!marks.empty()) records = std::max(records, marks.back().sample / 1000 + 1);
    // Each record's annotation lists, then the room the largest needs (an even count of bytes).
    std::vector<std::string> lists(static_cast<std::size_t>(records));
    for (int64_t r = 0; r < records; ++r) {
        std::string& list = lists[static_cast<std::size_t>(r)];
        // Each list opens with the time-keeping annotation "+r" followed by two 0x14 bytes and,
        // from the next loop, a closing 0 byte.
        list.assign(1, '+');
        list += number(r);
        list.append(2, '\x14');
    }
    for (std::string& list : lists) list.push_back('\0');
    // Each mark is appended to the list of its second as "+onset", 0x14, the text, 0x14 and a 0
    // byte.
    for (const EdfMarkText& mark : marks)
        lists[static_cast<std::size_t>(mark.sample / 1000)] +=
            onsetText(mark.sample) + "\x14" + mark.text + "\x14" + std::string(1, '\0');
    std::size_t bytes = 0;
    for (const std::string& list : lists) bytes = std::max(bytes, list.size());
    // Each EDF sample takes two bytes, so an odd size is rounded up: a longest list of 37 bytes
    // gives 38 bytes, or 19 samples per record.
    bytes += bytes % 2;
    const std::size_t samplesPerRecord = bytes / 2;

    // An empty patient line becomes the EDF+ placeholder "X X X X".
    const std::string patient = identity.patient.empty() ? "X X X X" : identity.patient;
    const std::string recording = edfRecordingLine(identity.recording, identity);
    char date[16], time[16];
    // The header date is dd.mm.yy and keeps only year % 100, so 2002 is written "02".
    std::snprintf(date, sizeof date, "%02d.%02d.%02d", identity.day, identity.month, identity.year % 100);
    std::snprintf(time, sizeof time, "%02d.%02d.%02d", identity.hour, identity.minute, identity.second);
    std::string out;
    // The main header fields add up to 256 bytes. The header size "512" counts this header plus
    // the one 256-byte signal header. Each record lasts "1" second and holds "1" signal.
    out += field("0", 8) + field(patient, 80) + field(recording, 80) + field(date, 8) + field(time, 8) +
           field("512", 8) + field("EDF+C", 44) + field(number(records), 8) + field("1", 8) + field("1", 4);
    // The signal header fields also add up to 256 bytes. Transducer, unit and prefiltering are
    // left blank, and both the physical and the digital range are set to -32768..32767.
    out += field("EDF Annotations", 16) + field("", 80) + field("", 8) + field("-32768", 8) +
           field("32767", 8) + field("-32768", 8) + field("32767", 8) + field("", 80) +
           field(number(static_cast<int64_t>(samplesPerRecord)), 8) + field("", 32);
    for (std::string& list : lists) {
        // Padding every list with zero bytes to the common size gives all records the same length,
        // as the declared samples per record requires.
        list.resize(bytes, '\0');
        out += list;
    }
    return out;
}

}  // namespace tracemark
