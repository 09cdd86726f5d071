/*
 * Builds and writes the sidecar description of an imported recording and its optional beat-time
 * list. describeImport copies record metadata into a RecordingSidecar, then takes beats from
 * either a WFDB annotation file, decoded by readMitBeatSamples, or EDF+/BDF+ annotation signals,
 * decoded by edfBeatOnsets and edfAnnotationOnsets. Both sources are shifted onto the recording's
 * msec axis by recordingMs and clipped to the segment by beatsInSegment. writeImportSidecar must
 * run after describeImport, because it fills in the beat file name and count before it formats the
 * sidecar.
 */
#include "recording/import/import_sidecar.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "platform/file_io.h"

namespace tracemark {

namespace {

constexpr std::size_t kMaxAnnotationFileBytes = 64u << 20;
constexpr int64_t kMaxEdfAnnotationBytes = 64 << 20;  // read from all the data records together

/// The field of a header as a whole number, blanks around it allowed.
std::optional<int64_t> wholeField(const std::string& header, std::size_t at, std::size_t width) {
    if (at + width > header.size()) return std::nullopt;
    std::string text = header.substr(at, width);
    const std::size_t first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
    if (first == std::string::npos) return std::nullopt;
    text = text.substr(first, last - first + 1);
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Strips trailing spaces only; an all-space field becomes empty.
std::string trimmed(std::string text) {
    const std::size_t last = text.find_last_not_of(' ');
    text.resize(last == std::string::npos ? 0 : last + 1);
    return text;
}

/// The record's path without ".hea": where its annotation files lie as BASE.NAME.
std::string wfdbBase(const std::string& recordPath) {
    // "rec/100.hea" gives "rec/100", so the annotator "atr" is looked up at "rec/100.atr"; any
    // other path is used unchanged.
    return recordPath.ends_with(".hea") ? recordPath.substr(0, recordPath.size() - 4) : recordPath;
}

bool isEdfFormat(const std::string& format) { return format.starts_with("EDF") || format.starts_with("BDF"); }

/// A time on the recording's axis (line 1 is 1 msec) of a time in seconds of the source.
int64_t recordingMs(double sourceSeconds, int64_t startMs) {
    // Shifts by the segment's start and adds 1 so that the source time startMs lands on msec 1;
    // for example, 2.5 s with startMs 1000 gives 2500 − 1000 + 1 = 1501.
    return std::llround(sourceSeconds * 1000.0 - static_cast<double>(startMs)) + 1;
}

/// The beats between the first and the last msec of the segment, ascending, each once.
std::vector<int64_t> beatsInSegment(std::vector<int64_t> times, int seconds) {
    // Sorting and dropping duplicates comes before clipping, so with seconds 10 only times
    // 1..10000 survive, each once.
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    std::erase_if(times, [&](int64_t t) { return t < 1 || t > seconds * 1000LL; });
    return times;
}

/// The onsets (seconds) of the annotations labelled label in the EDF+/BDF+ file at path.
Outcome<std::vector<double>> edfBeatOnsets(const std::string& path, const std::string& label) {
    using Result = Outcome<std::vector<double>>;
    std::string header;
    if (FileResult read = readFilePart(path, 0, 256, header); !read.ok() || header.size() < 256)
        return Result::failure("its header cannot be read for the annotations");
    // Each count is read from a fixed-width text field of the 256-byte main header; a negative
    // record count, or a signal count outside 1..4096, is refused before it sizes the next read.
    const auto records = wholeField(header, 236, 8), signals = wholeField(header, 252, 4);
    if (!records || !signals || *records < 0 || *signals < 1 || *signals > 4096)
        return Result::failure("its header gives no count of data records and signals for the annotations");
    const std::size_t count = static_cast<std::size_t>(*signals);
    // Rereads from offset 0 so that header holds the main header plus one 256-byte signal header
    // per signal; the label and sample-count offsets below index into this combined string.
    if (FileResult read = readFilePart(path, 0, 256 * (count + 1), header);
        !read.ok() || header.size() < 256 * (count + 1))
        return Result::failure("its signal headers cannot be read for the annotations");
    // Samples take 3 bytes when the header starts with this marker and 2 otherwise, and every
    // signal's byte count scales by it.
    const int64_t bytesPerSample = header.starts_with(
                                       "\xff"
                                       "BIOSEMI")
                                       ? 3
                                       : 2;
    int64_t recordBytes = 0;
    std::vector<std::pair<int64_t, int64_t>> notes;  // offset in the record, length
    for (std::size_t k = 0; k < count; ++k) {
        // The signal headers are stored field by field across all signals: labels 16 bytes each
        // from 256, and sample counts 8 bytes each from 256 + 216 × count.
        const auto samples = wholeField(header, 256 + count * 216 + 8 * k, 8);
        if (!samples || *samples < 0 || *samples > (1 << 24))
            return Result::failure("signal " + std::to_string(k + 1) + " has no count of samples per record");
        const std::string signalLabel = trimmed(header.substr(256 + 16 * k, 16));
        // Each annotation signal is remembered by its byte offset within one data record. For
        // example, with two signals of 256 and 60 samples in 2-byte samples, recordBytes ends at
        // 632 and an annotation second signal sits at offset 512 with length 120.
        if (isEdfAnnotationLabel(signalLabel)) notes.emplace_back(recordBytes, *samples * bytesPerSample);
        recordBytes += *samples * bytesPerSample;
    }
    if (notes.empty()) return Result::failure("it has no annotation signal for --beat-label");
    int64_t total = 0;
    for (const auto& note : notes) total += note.second;
    // Bounds the reads below, which fetch each annotation signal of every data record separately
    // rather than the whole file.
    if (total * *records > kMaxEdfAnnotationBytes)
        return Result::failure("its annotations take more than 64 MB");
    std::vector<double> onsets;
    // Data records follow the combined headers directly, so record r's annotation bytes start at
    // dataStart + r × recordBytes + offset.
    const int64_t dataStart = 256 * (static_cast<int64_t>(count) + 1);
    for (int64_t r = 0; r < *records; ++r)
        for (const auto& [offset, length] : notes) {
            std::string bytes;
            FileResult read = readFilePart(path, static_cast<uint64_t>(dataStart + r * recordBytes + offset),
                                           static_cast<std::size_t>(length), bytes);
            if (!read.ok() || static_cast<int64_t>(bytes.size()) < length)
                return Result::failure("data record " + std::to_string(r + 1) +
                                       " cannot be read for its annotations");
            // Onsets are appended in file order; sorting and de-duplication are left to
            // beatsInSegment.
            for (double onset : edfAnnotationOnsets(bytes, label)) onsets.push_back(onset);
        }
    return onsets;
}

}  // namespace

bool isMitBeatType(int type) {
    // N L R a V F J A S E j / Q, B, ?, e n, f, r
    return (type >= 1 && type <= 13) || type == 25 || type == 30 || type == 34 || type == 35 || type == 38 ||
           type == 41;
}

Outcome<std::vector<int64_t>> readMitBeatSamples(const std::string& bytes) {
    using Result = Outcome<std::vector<int64_t>>;
    std::vector<int64_t> beats;
    int64_t time = 0;
    std::size_t at = 0;
    // Reads a little-endian 16-bit word and advances at; it returns false, without advancing, when
    // fewer than 2 bytes remain.
    auto word = [&](unsigned& w) {
        if (at + 2 > bytes.size()) return false;
        w = static_cast<unsigned char>(bytes[at]) |
            static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8;
        at += 2;
        return true;
    };
    for (unsigned w = 0;;) {
        // Running out of words exactly at the end is accepted like a terminating zero word; only a
        // trailing odd byte is an error.
        if (!word(w)) return at == bytes.size() ? Result(beats) : Result::failure("it ends inside a word");
        // The top 6 bits are the annotation code and the low 10 bits its number; for example, word
        // 0x0405 gives code 1 and number 5, adding 5 samples and recording a beat.
        const int code = static_cast<int>(w >> 10), number = static_cast<int>(w & 0x3ff);
        if (code == 0 && number == 0) break;
        if (code == 59) {  // SKIP: a 32-bit interval, high half first
            unsigned high = 0, low = 0;
            if (!word(high) || !word(low)) return Result::failure("it ends inside a long interval");
            // The two words form a signed 32-bit step, so high 0x0001 and low 0x0000 add 65536
            // samples, and a negative step moves time back.
            time += static_cast<int32_t>(high << 16 | low);
        } else if (code == 63) {  // AUX: its bytes, padded to a word
            // The text length is rounded up to whole words, so a 3-byte text skips 4 bytes.
            at += static_cast<std::size_t>(number + number % 2);
            if (at > bytes.size()) return Result::failure("it ends inside an annotation's text");
        } else if (code < 59) {
            // Every ordinary code advances the time, beat or not, so non-beat annotations still
            // shift the beats after them.
            time += number;
            if (time < 0) return Result::failure("an annotation lies before the record's start");
            if (isMitBeatType(code)) beats.push_back(time);
        }  // NUM, SUB, CHN: fields that do not move the time
    }
    return beats;
}

std::vector<double> edfAnnotationOnsets(const std::string& bytes, const std::string& label) {
    std::vector<double> onsets;
    std::size_t from = 0;
    // Each NUL-terminated stretch is one annotation list; consecutive NULs give empty lists, which
    // are skipped.
    while (from < bytes.size()) {
        std::size_t end = bytes.find('\0', from);
        if (end == std::string::npos) end = bytes.size();
        const std::string list = bytes.substr(from, end - from);
        from = end + 1;
        const std::size_t firstText = list.find('\x14');
        if (list.empty() || firstText == std::string::npos) continue;
        // The onset ends at the first separator, so in "+3\x150.2\x14beat\x14" the duration after
        // it is dropped and "3" is parsed once its leading '+' is removed, which from_chars does
        // not accept.
        std::string onsetText = list.substr(0, list.find_first_of("\x14\x15"));
        if (!onsetText.empty() && onsetText[0] == '+') onsetText.erase(0, 1);
        double onset = 0;
        auto [parsedEnd, error] =
            std::from_chars(onsetText.data(), onsetText.data() + onsetText.size(), onset);
        if (error != std::errc() || parsedEnd != onsetText.data() + onsetText.size() || !std::isfinite(onset))
            continue;
        // Every text field after the onset is compared with label, so a list holding the label
        // twice yields its onset twice; the empty field after the last separator matches only an
        // empty label.
        for (std::size_t at = firstText + 1; at < list.size();) {
            std::size_t next = list.find('\x14', at);
            if (next == std::string::npos) next = list.size();
            if (list.compare(at, next - at, label) == 0 && next - at == label.size()) onsets.push_back(onset);
            at = next + 1;
        }
    }
    return onsets;
}

Outcome<ImportSidecar> describeImport(SourceRecord& record, const ImportDescription& description,
                                      std::string& err) {
    using Result = Outcome<ImportSidecar>;
    ImportSidecar described;
    RecordingSidecar& sidecar = described.sidecar;
    const std::vector<SourceChannel>& channels = record.channels();
    sidecar.sourceFile = description.recordPath;
    sidecar.sourceFormat = record.formatName();
    sidecar.sourceStart = record.startText();
    sidecar.startIso = isoStartAfter(sidecar.sourceStart, description.startMs);
    sidecar.startMs = description.startMs;
    sidecar.seconds = description.seconds;
    for (std::size_t k = 0; k < description.leads.size(); ++k) {
        // The leads index channels without a range check, so each must be a valid channel index;
        // rates[k] must exist for each lead too.
        const SourceChannel& channel = channels[static_cast<std::size_t>(description.leads[k])];
        std::string unit = channel.unit;
        std::string lower = unit;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const bool voltage = lower == "mv" || lower == "uv" || lower == "v" || lower == "nv" ||
                             lower == "\xc2\xb5v" || lower == "\xce\xbcv";
        // Only voltage units are relabelled, to the unit the import writes; the source's own unit
        // is kept beside it, and the source signal number is stored 1-based.
        if (voltage) unit = description.microVolts ? "uV" : "mV";
        sidecar.leads.push_back({channel.label, unit, channel.unit, static_cast<double>(description.rates[k]),
                                 description.leads[k] + 1});
    }
    for (const SourceChannel& channel : channels)
        if (channel.annotations) sidecar.annotationChannels.push_back(channel.label);
    if (isEdfFormat(sidecar.sourceFormat)) {
        std::string header;
        // The patient and recording fields are taken from fixed header bytes 8..88 and 88..168; if
        // the header cannot be read whole, both are simply left unset.
        if (readFilePart(description.recordPath, 0, 168, header).ok() && header.size() == 168) {
            sidecar.patient = trimmed(header.substr(8, 80));
            sidecar.recordingLine = trimmed(header.substr(88, 80));
        }
    }
    const bool wfdb = sidecar.sourceFormat.starts_with("WFDB");
    if (wfdb) sidecar.annotationFiles = record.annotationFiles();

    // The option checks follow the metadata fill-in but come before any annotation file is opened.
    if (description.beatLabel && !isEdfFormat(sidecar.sourceFormat))
        return Result::failure("--beat-label reads the annotations of an EDF+ or BDF+ file");
    if (description.annotator && !wfdb)
        return Result::failure("--annotations reads the annotation files of a WFDB record");
    if (wfdb) {
        const std::string annotator = description.annotator.value_or("atr");
        const std::string path = wfdbBase(description.recordPath) + "." + annotator;
        std::error_code error;
        // Without --annotations, a record with no atr file is not an error; beatTimesMs stays
        // empty, so no beats file is written.
        if (!description.annotator && !std::filesystem::exists(path, error)) return described;
        std::string bytes;
        FileResult read = readWholeFile(path, bytes, kMaxAnnotationFileBytes);
        Outcome<std::vector<int64_t>> samples =
            read.ok() ? readMitBeatSamples(bytes)
                      : Outcome<std::vector<int64_t>>::failure("cannot be read (" +
                                                               systemErrorText(read.error) + ")");
        if (!samples.ok()) {
            const std::string why = "the annotation file " + path + ": " + samples.error();
            if (description.annotator) return Result::failure(why);
            // A default annotator that cannot be used only warns, and the sidecar is still
            // returned without beats.
            err += "tracemark-import: warning: " + why + "; no beats written\n";
            return described;
        }
        // Sample numbers are converted with the first selected lead's rate, so leads must not be
        // empty.
        const double rate = channels[static_cast<std::size_t>(description.leads[0])].samplesPerSecond;
        std::vector<int64_t> times;
        for (int64_t sample : samples.value())
            times.push_back(recordingMs(static_cast<double>(sample) / rate, description.startMs));
        described.beatTimesMs = beatsInSegment(std::move(times), description.seconds);
        // If the path has no '/', npos + 1 wraps to 0 and the whole path is kept.
        sidecar.beatsSource = path.substr(path.find_last_of('/') + 1);
    } else if (description.beatLabel) {
        Outcome<std::vector<double>> onsets = edfBeatOnsets(description.recordPath, *description.beatLabel);
        if (!onsets.ok()) return Result::failure(onsets.error());
        std::vector<int64_t> times;
        for (double onset : onsets.value()) times.push_back(recordingMs(onset, description.startMs));
        described.beatTimesMs = beatsInSegment(std::move(times), description.seconds);
        sidecar.beatsSource = "EDF Annotations: " + *description.beatLabel;
    }
    return described;
}

std::optional<std::string> writeImportSidecar(ImportSidecar& described, const std::string& outputPath,
                                              std::string& out) {
    const std::string beatsPath = beatsPathFor(outputPath);
    // The beats file is written before the sidecar so that its name and count can be set in the
    // sidecar before it is formatted.
    if (described.beatTimesMs) {
        std::string text;
        for (int64_t time : *described.beatTimesMs) text += std::to_string(time) + "\n";
        if (FileResult written = replaceFileSafely(beatsPath, text); !written.ok())
            return beatsPath + " cannot be written (" + systemErrorText(written.error) + ")";
        described.sidecar.beatsFile = beatsPath.substr(beatsPath.find_last_of('/') + 1);
        // A count above INT32_MAX would not fit this field.
        described.sidecar.beatCount = static_cast<int32_t>(described.beatTimesMs->size());
    } else {
        std::error_code ignored;
        std::filesystem::remove(beatsPath, ignored);  // an older import's beats are not this record's
    }
    const std::string sidecarPath = sidecarPathFor(outputPath);
    if (FileResult written = replaceFileSafely(sidecarPath, formatSidecar(described.sidecar)); !written.ok())
        return sidecarPath + " cannot be written (" + systemErrorText(written.error) + ")";
    // The report line is added only after both files have been written.
    if (described.beatTimesMs)
        out += "beats: " + std::to_string(described.beatTimesMs->size()) + " from " +
               described.sidecar.beatsSource + " in " + beatsPath + "\n";
    return std::nullopt;
}

}  // namespace tracemark
