#pragma once
// The marks as an annotation-only EDF+ file: a continuous recording (EDF+C)
// of one "EDF Annotations" signal, data records of 1 s, each opening with the
// time-keeping annotation list of its start and holding every mark whose
// onset lies in its second, as "+onset" (seconds, 3 decimals) with its text.

#include <cstdint>
#include <string>
#include <vector>

namespace tracemark {

struct EdfMarkText {
    int64_t sample = 0;  // 0 or more, 1000 per second
    std::string text;    // UTF-8, without the bytes 0x00, 0x14 and 0x15
};

/// Who and when the file is of. The two lines follow the EDF+ rules: patient
/// "code sex birthdate name" and recording "Startdate dd-MMM-yyyy ...", each
/// of printable ASCII; empty lines become "X X X X" and "Startdate X X X X"
/// (the date made the file's own when known).
struct EdfIdentity {
    std::string patient, recording;
    bool startKnown = false;
    int year = 1985, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

/// The exact bytes of the file: at least seconds data records, more when a
/// mark lies later; marks in sample order.
std::string formatEdfAnnotations(const std::vector<EdfMarkText>& marks, int32_t seconds,
                                 const EdfIdentity& identity);

/// The recording line of a source with its start date replaced by the file's
/// (the date is the line's second field): "Startdate 01-JAN-2002 X X X".
std::string edfRecordingLine(const std::string& sourceLine, const EdfIdentity& identity);

}  // namespace tracemark
