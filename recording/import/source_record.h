#pragma once
// A recording in a format of the field (WFDB, EDF, BDF, GDF, SCP, aECG), as
// the import sees it: its channels with their calibration, and a way to read
// the physical values of a stretch of each.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tracemark {

/// A value or the one line that says why there is none.
template <typename T>
class Outcome {
public:
    Outcome(T value) : value_(std::move(value)) {}
    static Outcome failure(std::string message) {
        Outcome outcome;
        outcome.error_ = std::move(message);
        return outcome;
    }
    bool ok() const { return value_.has_value(); }
    const std::string& error() const { return error_; }
    T& value() { return *value_; }
    const T& value() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }

private:
    Outcome() = default;
    std::optional<T> value_;
    std::string error_;
};

/// One channel of a record.
struct SourceChannel {
    std::string label;  ///< as the record names it, in UTF-8
    std::string unit;   ///< as the record names it, in UTF-8 ("" when none)
    double samplesPerSecond = 0;
    int64_t sampleCount = 0;   ///< samples of this channel in the whole record
    double step = 0;           ///< physical value of one digital step, in unit (0 when unknown)
    bool annotations = false;  ///< an annotation channel (EDF+ "EDF Annotations"): never a lead
    bool trigger = false;      ///< a trigger channel (BDF "Status"); annotations is set too: never a lead
    int resolutionBits = 0;    ///< of the converter (0 when the record does not say)
    bool inverted = false;     ///< the record's values fall as its digital values rise (step is their size)
};

/// A stretch of a record without samples, in seconds from its start.
struct RecordGap {
    double from = 0, to = 0;
};

/// Whether an EDF/BDF signal label names the annotation channel of EDF+/BDF+.
inline bool isEdfAnnotationLabel(std::string_view label) {
    return label == "EDF Annotations" || label == "BDF Annotations";
}

/// Which samples of which channel to read: [first, first + count), counted from 0.
struct SampleRange {
    int channel = 0;
    int64_t first = 0;
    int64_t count = 0;
};

class SourceRecord {
public:
    virtual ~SourceRecord() = default;
    /// "WFDB", "EDF+", ...: for the operator.
    virtual std::string formatName() const = 0;
    virtual const std::vector<SourceChannel>& channels() const = 0;
    /// When the recording started, as the record gives it ("" when it does not).
    virtual std::string startText() const { return ""; }
    /// The gaps in the record's time (EDF+D), where every channel reads NaN.
    virtual std::vector<RecordGap> gaps() const { return {}; }
    /// The files of annotations found beside the record (WFDB: NAME.atr, ...).
    virtual std::vector<std::string> annotationFiles() const { return {}; }
    /// The physical values (in each channel's own unit) of every range, in
    /// order; every range lies inside its channel. A sample the record marks
    /// missing, or a time in a gap, is NaN. Fails with one line when the record
    /// turns out damaged.
    virtual Outcome<std::vector<std::vector<double>>> read(const std::vector<SampleRange>& ranges) = 0;

    /// Whether a fault the format lets readers go on past (a WFDB checksum
    /// that does not match its samples) refuses the record (the default) or
    /// only gives a warning.
    void setStrict(bool strict) { strict_ = strict; }
    /// The warnings read() gave since the last call, one line each, for the operator.
    std::vector<std::string> takeWarnings() { return std::exchange(warnings_, {}); }

protected:
    bool strict_ = true;
    std::vector<std::string> warnings_;
};

/// Text in UTF-8: valid UTF-8 is kept, anything else is taken as Latin-1
/// (older records write ° as the single byte 0xB0).
std::string utf8FromRecordText(const std::string& text);

/// The last path component without its final extension ("/x/100.hea" -> "100").
std::string recordBaseName(const std::string& path);

/// Opens the record at path: a WFDB header (".hea", or a path without an
/// extension beside which NAME.hea lies), EDF/BDF and SCP-ECG files with the
/// project's own readers, any other file (GDF, aECG) through libbiosig in a
/// child process. followLinks: the files a header names may be symbolic links
/// leading out of its folder.
Outcome<std::unique_ptr<SourceRecord>> openSourceRecord(const std::string& path, bool followLinks = false);

}  // namespace tracemark
