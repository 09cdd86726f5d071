/*
 * Builds small in-memory recordings in EDF/BDF, FLAC, WFDB sample formats, SCP-ECG and HL7 aECG,
 * so tests can compare a reader's output with digital values they chose themselves. Each builder
 * is a standalone inline function that returns the whole file as a byte string. The builders share
 * two helpers: field pads header text, and le emits little-endian integers. WFDB tests can pair
 * wfdbBytes with wfdbChecksum to write a header checksum that matches the bytes. No builder keeps
 * state, so calls can come in any order.
 */
#pragma once
// Tiny records in EDF and WFDB written by the tests from known digital
// values, so that every test runs on a clean clone.

#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace tracemark::testing {

/// One EDF signal: calibration and every digital sample (all data records).
struct EdfSignal {
    std::string label = "I";
    std::string unit = "mV";
    // The default calibration maps each digital step to 0.001 of the unit, so digital -32768 reads
    // as -32.768 mV.
    std::string physicalMin = "-32.768", physicalMax = "32.767";
    int digitalMin = -32768, digitalMax = 32767;
    int samplesPerRecord = 1000;
    // Holds all records back to back: sample i of record r sits at r * samplesPerRecord + i.
    std::vector<int> samples;
};

// Cuts the text to width, then pads it with spaces, so each header field has its exact fixed size.
// For example, field("EDF+C", 44) gives 5 letters and 39 spaces.
inline std::string field(const std::string& text, std::size_t width) {
    std::string out = text.substr(0, width);
    out.resize(width, ' ');
    return out;
}

/// An EDF+ file (or a BDF file, 24-bit); recordingField and the header's record count can be spoilt by the
/// caller.
inline std::string edfFile(const std::vector<EdfSignal>& signals, int records,
                           const std::string& recordSeconds = "1",
                           const std::string& recordingField = "Startdate 10-DEC-2009 X X X",
                           std::string recordCount = "", bool bdf = false) {
    // Each header section is 256 bytes. The fixed part is 8+80+80+8+8+8+44+8+8+4, and each
    // signal's fields add another 16+80+8+8+8+8+8+80+8+32. With 2 signals the header-size field
    // therefore reads 768.
    std::size_t count = signals.size();
    // An empty recordCount means the header agrees with the data. Any other text lets a test write
    // a count that differs from the records actually written.
    if (recordCount.empty()) recordCount = std::to_string(records);
    // The BDF magic is split into two literals because "\xffBIOSEMI" would read B as a further hex
    // digit of the escape.
    std::string out = (bdf ? std::string("\xff"
                                         "BIOSEMI")
                           : field("0", 8)) +
                      field("X X X X", 80) + field(recordingField, 80) + "10.12.09" + "12.44.02" +
                      field(std::to_string(256 * (count + 1)), 8) + field(bdf ? "24BIT" : "EDF+C", 44) +
                      field(recordCount, 8) + field(recordSeconds, 8) + field(std::to_string(count), 4);
    // Writes one field for every signal before moving to the next field, because EDF groups the
    // signal headers field by field rather than signal by signal.
    auto each = [&](auto get, std::size_t width) {
        for (const EdfSignal& s : signals) out += field(get(s), width);
    };
    each([](const EdfSignal& s) { return s.label; }, 16);
    // The blank 80-byte fields are the transducer field here and the prefiltering field further
    // down. The blank 32-byte field is the per-signal reserved field.
    each([](const EdfSignal&) { return std::string(); }, 80);
    each([](const EdfSignal& s) { return s.unit; }, 8);
    each([](const EdfSignal& s) { return s.physicalMin; }, 8);
    each([](const EdfSignal& s) { return s.physicalMax; }, 8);
    each([](const EdfSignal& s) { return std::to_string(s.digitalMin); }, 8);
    each([](const EdfSignal& s) { return std::to_string(s.digitalMax); }, 8);
    each([](const EdfSignal&) { return std::string(); }, 80);
    each([](const EdfSignal& s) { return std::to_string(s.samplesPerRecord); }, 8);
    each([](const EdfSignal&) { return std::string(); }, 32);
    // Data records interleave signals: record r holds all of signal 0's samples for that record,
    // then all of signal 1's, and so on.
    for (int r = 0; r < records; ++r)
        for (const EdfSignal& s : signals)
            for (int i = 0; i < s.samplesPerRecord; ++i) {
                std::size_t at = static_cast<std::size_t>(r * s.samplesPerRecord + i);
                // Samples past the end of the vector are written as 0, so a short samples vector
                // still yields full records.
                int value = at < s.samples.size() ? s.samples[at] : 0;
                // Two's-complement little-endian output, 2 bytes per sample for EDF and 3 for BDF.
                // For example, -2 becomes FE FF, or FE FF FF in BDF.
                out.push_back(static_cast<char>(value & 0xff));
                out.push_back(static_cast<char>((value >> 8) & 0xff));
                if (bdf) out.push_back(static_cast<char>((value >> 16) & 0xff));
            }
    return out;
}

/// A FLAC file of these channels' samples (each the same length), bits a sample.
inline std::string flacFile(const std::vector<std::vector<int>>& channels, int bits) {
    // channels must be non-empty and every channel must be at least as long as channels[0]. The
    // sample rate is fixed at 250.
    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    FLAC__stream_encoder_set_channels(encoder, static_cast<unsigned>(channels.size()));
    FLAC__stream_encoder_set_bits_per_sample(encoder, static_cast<unsigned>(bits));
    FLAC__stream_encoder_set_sample_rate(encoder, 250);
    FLAC__stream_encoder_set_total_samples_estimate(encoder, channels[0].size());
    std::string bytes;
    // The write callback appends each chunk the encoder emits to the string passed in as client
    // data.
    auto write = [](const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t size, uint32_t, uint32_t,
                    void* data) {
        static_cast<std::string*>(data)->append(reinterpret_cast<const char*>(buffer), size);
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    };
    // The stream is initialised without seek, tell or metadata callbacks, and &bytes is the client
    // data the write callback receives.
    FLAC__stream_encoder_init_stream(encoder, write, nullptr, nullptr, nullptr, &bytes);
    // Interleaves the samples frame by frame, ch0[i], ch1[i], ..., which is the layout
    // process_interleaved expects. Its count argument is samples per channel.
    std::vector<FLAC__int32> interleaved;
    for (std::size_t i = 0; i < channels[0].size(); ++i)
        for (const std::vector<int>& channel : channels) interleaved.push_back(channel[i]);
    FLAC__stream_encoder_process_interleaved(encoder, interleaved.data(),
                                             static_cast<unsigned>(channels[0].size()));
    // finish flushes the buffered frames into bytes, so it must come before delete and before
    // bytes is returned.
    FLAC__stream_encoder_finish(encoder);
    FLAC__stream_encoder_delete(encoder);
    return bytes;
}

/// Samples in a WFDB signal format, in file order.
inline std::string wfdbBytes(int format, const std::vector<int>& samples) {
    std::string out;
    // put keeps only the low 8 bits. Casting a negative int to unsigned preserves its
    // two's-complement bits, so the shifts below extract the right bytes.
    auto put = [&out](unsigned byte) { out.push_back(static_cast<char>(byte & 0xff)); };
    std::size_t n = samples.size();
    // at reads 0 past the end, which fills the unused slots of a partially filled packed group.
    auto at = [&samples, n](std::size_t k) { return k < n ? static_cast<unsigned>(samples[k]) : 0u; };
    // A format not listed here yields an empty string.
    switch (format) {
        case 16:
            for (int v : samples) put(static_cast<unsigned>(v)), put(static_cast<unsigned>(v) >> 8);
            break;
        case 80:
            for (int v : samples) put(static_cast<unsigned>(v + 128));
            break;
        case 8:  // the samples given are the differences stored
            for (int v : samples) put(static_cast<unsigned>(v));
            break;
        case 24:
            for (int v : samples)
                put(static_cast<unsigned>(v)), put(static_cast<unsigned>(v) >> 8),
                    put(static_cast<unsigned>(v) >> 16);
            break;
        case 32:
            for (int v : samples)
                for (int b = 0; b < 4; ++b) put(static_cast<unsigned>(v) >> (8 * b));
            break;
        case 61:
            // Format 61 is 16-bit big-endian, with the high byte written first.
            for (int v : samples) put(static_cast<unsigned>(v) >> 8), put(static_cast<unsigned>(v));
            break;
        case 160:
            for (int v : samples)
                put(static_cast<unsigned>(v + 32768)), put(static_cast<unsigned>(v + 32768) >> 8);
            break;
        // Packs pairs of 12-bit samples into 3 bytes. For a=0x123 and b=0x456 the output is 23 41
        // 56. With an odd count, the final pair writes only its first 2 bytes.
        case 212:
            for (std::size_t k = 0; k < n; k += 2) {
                unsigned a = at(k) & 0xfff, b = at(k + 1) & 0xfff;
                put(a);
                put((a >> 8) | ((b >> 8) << 4));
                if (k + 1 < n) put(b);
            }
            break;
        case 310:
            // Packs three 10-bit samples into two little-endian 16-bit words. Bit 0 of each word
            // is 0 and bits 1–10 hold a or b. The low 5 bits of c go in bits 11–15 of w0 and its
            // high 5 bits in bits 11–15 of w1. A group holding only one sample writes w0 alone.
            for (std::size_t k = 0; k < n; k += 3) {
                unsigned a = at(k) & 0x3ff, b = at(k + 1) & 0x3ff, c = at(k + 2) & 0x3ff;
                unsigned w0 = a << 1 | (c & 0x1f) << 11, w1 = b << 1 | (c >> 5) << 11;
                put(w0), put(w0 >> 8);
                if (k + 1 < n) put(w1), put(w1 >> 8);
            }
            break;
        case 311:
            // Packs three 10-bit samples into bits 0–9, 10–19 and 20–29 of one little-endian
            // 32-bit word. A final group of 1 or 2 samples writes 2 or 3 bytes; for example, 4
            // samples give 4 + 2 bytes.
            for (std::size_t k = 0; k < n; k += 3) {
                unsigned w = (at(k) & 0x3ff) | (at(k + 1) & 0x3ff) << 10 | (at(k + 2) & 0x3ff) << 20;
                std::size_t bytes = k + 2 < n ? 4 : k + 1 < n ? 3 : 2;
                for (std::size_t b = 0; b < bytes; ++b) put(w >> (8 * b));
            }
            break;
    }
    return out;
}

/// Little-endian bytes of a value.
inline std::string le(uint32_t value, int bytes) {
    std::string out;
    // bytes must stay at most 4, because shifting a 32-bit value by 32 or more is undefined.
    for (int k = 0; k < bytes; ++k) out.push_back(static_cast<char>(value >> (8 * k) & 0xff));
    return out;
}

/// An SCP-ECG section: its 16-byte header (CRC left 0) and body, padded to an even length.
inline std::string scpSection(int id, std::string body, const std::string& reserved = std::string(6, '\0')) {
    // Padding happens before the length is computed, so the length field counts the pad byte. The
    // header is 2+2+4+2+6 = 16 bytes.
    if (body.size() % 2) body.push_back('\0');
    std::string out = le(0, 2);
    out.append(le(static_cast<uint32_t>(id), 2));
    out.append(le(static_cast<uint32_t>(16 + body.size()), 4));
    out.append("\x14\x14");
    out.append(reserved);
    out.append(body);
    return out;
}

/// An SCP-ECG file of two leads at 500 per second, not Huffman-coded: lead k
/// holds the digital values 100 (k + 1) + i (5 uV each) for i < held, while
/// its definition promises `promised` samples. With referenceBeat, section 3
/// says a reference beat was subtracted and section 4 is there.
inline std::string scpFile(int promised, int held, bool referenceBeat = false) {
    const int leads = 2;
    // The lead-definition body is the lead count, a flags byte, and then 9 bytes per lead: start
    // 1, end `promised`, and lead id k+1.
    std::string definition{static_cast<char>(leads),
                           static_cast<char>((referenceBeat ? 1 : 0) | 4 | leads << 3)};
    for (int k = 0; k < leads; ++k) {
        definition.append(le(1, 4));
        definition.append(le(static_cast<uint32_t>(promised), 4));
        definition.push_back(static_cast<char>(k + 1));
    }
    // After its first three 2-byte fields, the rhythm body lists each lead's byte length (2 *
    // held) and then each lead's samples in turn. With held = 3, lead 0 holds 100, 101, 102 and
    // lead 1 holds 200, 201, 202.
    std::string rhythm = le(5000, 2) + le(2000, 2) + std::string(2, '\0');
    for (int k = 0; k < leads; ++k) rhythm += le(static_cast<uint32_t>(2 * held), 2);
    for (int k = 0; k < leads; ++k)
        for (int i = 0; i < held; ++i) rhythm += le(static_cast<uint32_t>(100 * (k + 1) + i), 2);
    std::vector<std::pair<int, std::string>> sections = {{1, scpSection(1, "\xff\x00\x00")},
                                                         {3, scpSection(3, definition)}};
    if (referenceBeat) sections.push_back({4, scpSection(4, le(100, 2) + le(50, 2) + le(0, 2))});
    sections.push_back({6, scpSection(6, rhythm)});
    const int pointers = 12;
    // Section 0 is 16 header bytes plus 12 pointers of 10 bytes each, so 136 bytes. It starts at
    // byte 6, after the file's CRC and length, so the next section starts at byte 142.
    uint32_t zeroLength = 16 + 10 * pointers, at = 6 + zeroLength;
    std::string table, rest;
    // The pointer loop walks ids in ascending order. Sections are therefore appended to rest in id
    // order, and at advances past each one in turn.
    for (int id = 0; id < pointers; ++id) {
        auto found =
            std::find_if(sections.begin(), sections.end(), [id](const auto& s) { return s.first == id; });
        if (id == 0) {
            table += le(0, 2) + le(zeroLength, 4) + le(7, 4);
        } else if (found != sections.end()) {
            table += le(static_cast<uint32_t>(id), 2) + le(static_cast<uint32_t>(found->second.size()), 4) +
                     le(at + 1, 4);
            at += static_cast<uint32_t>(found->second.size());
            rest += found->second;
        } else {
            table += le(static_cast<uint32_t>(id), 2) + le(0, 4) + le(0, 4);
        }
    }
    std::string body = scpSection(0, table, "SCPECG") + rest;
    // The file length field counts the whole file, including its own 2-byte CRC and 4-byte length.
    return le(0, 2) + le(static_cast<uint32_t>(6 + body.size()), 4) + body;
}

/// An HL7 aECG file of lead I at 500 per second (value i % 50 × 5 uV), 2 s,
/// beginning with `prologue` (an XML declaration, a comment, ...).
inline std::string aecgFile(const std::string& prologue) {
    std::string digits;
    // Writes 1000 space-separated values that cycle 0..49. At the 0.002 s increment this covers
    // exactly 2 s.
    for (int i = 0; i < 1000; ++i) {
        if (i) digits.push_back(' ');
        digits.append(std::to_string(i % 50));
    }
    return prologue +
           "<AnnotatedECG xmlns=\"urn:hl7-org:v3\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
           "<id root=\"1.2.3\"/><code code=\"93000\" codeSystem=\"2.16.840.1.113883.6.12\"/>\n"
           "<effectiveTime><low value=\"20020101120000\"/><high value=\"20020101120002\"/></effectiveTime>\n"
           "<component><series><code code=\"RHYTHM\" codeSystem=\"2.16.840.1.113883.5.4\"/>\n"
           "<effectiveTime><low value=\"20020101120000\"/><high value=\"20020101120002\"/></effectiveTime>\n"
           "<component><sequenceSet>\n"
           "<component><sequence><code code=\"TIME_ABSOLUTE\" codeSystem=\"2.16.840.1.113883.5.4\"/>"
           "<value xsi:type=\"GLIST_TS\"><head value=\"20020101120000.000\"/>"
           "<increment value=\"0.002\" unit=\"s\"/></value></sequence></component>\n"
           "<component><sequence><code code=\"MDC_ECG_LEAD_I\" codeSystem=\"2.16.840.1.113883.6.24\"/>"
           "<value xsi:type=\"SLIST_PQ\"><origin value=\"0\" unit=\"uV\"/><scale value=\"5\" unit=\"uV\"/>"
           "<digits>" +
           digits +
           "</digits></value></sequence></component>\n"
           "</sequenceSet></component></series></component>\n"
           "</AnnotatedECG>\n";
}

/// The 16-bit checksum a WFDB header gives for a signal.
template <typename Sample = int>
int wfdbChecksum(const std::vector<Sample>& samples) {
    int16_t sum = 0;
    for (Sample v : samples)
        sum = static_cast<int16_t>(static_cast<uint16_t>(sum) + static_cast<uint16_t>(v));
    return sum;
}

}  // namespace tracemark::testing
