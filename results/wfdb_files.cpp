/*
 * Writes a record in the WFDB format: annotations as 16-bit little-endian words, signals as 16-bit
 * samples interleaved sample by sample, and the text header that describes them. formatWfdbSignals
 * and formatWfdbHeader each work out a signal's gain from its values through wfdbGainFor, so they
 * agree only when given the same values and sample count.
 */
#include "results/wfdb_files.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>

namespace tracemark {

namespace {

// The top 6 bits hold code and the low 10 hold number, written low byte first: code 1 with number
// 300 gives 0x052C, written as 0x2C 0x05.
void appendWord(std::string& out, int code, int number) {
    const unsigned word = (static_cast<unsigned>(code) << 10) | (static_cast<unsigned>(number) & 0x3ff);
    out.push_back(static_cast<char>(word & 0xff));
    out.push_back(static_cast<char>(word >> 8));
}

void appendAux(std::string& out, const std::string& aux) {
    appendWord(out, kWfdbAux, static_cast<int>(aux.size()));
    out += aux;
    // Odd-length text gets a padding NUL, so the next word starts on an even byte.
    if (aux.size() % 2) out.push_back('\0');
}

/// The step count of a value at gain, within the 16 bits (-32768 is the readers' "no sample").
int stepsOf(float value, double gain) {
    // The value is rounded to the nearest step and kept within ±32767: 0.0123 at gain 10000 gives
    // 123.
    const double steps = std::nearbyint(static_cast<double>(value) * gain);
    return static_cast<int>(std::clamp(steps, -32767.0, 32767.0));
}

/// A gain as the header writes it: "1000", "0.1".
std::string gainText(double gain) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", gain);
    return text;
}

/// A field of the header: no blanks (they separate the fields), no line ends.
std::string headerField(std::string text) {
    for (char& c : text)
        if (c == ' ' || c == '\t' || static_cast<unsigned char>(c) < 0x20) c = '_';
    return text;
}

}  // namespace

std::string formatWfdbAnnotations(const std::vector<WfdbAnnotation>& annotations, int64_t timeResolution) {
    std::string out;
    int64_t previous = 0;
    int32_t chan = 0;
    if (timeResolution > 0) {
        appendWord(out, kWfdbNote, 0);
        appendAux(out, "## time resolution: " + std::to_string(timeResolution));
    }
    for (const WfdbAnnotation& annotation : annotations) {
        assert(annotation.sample >= previous && "annotations in time order");
        assert(annotation.aux.size() <= 255 && "an annotation's text fits its count");
        const int64_t interval = annotation.sample - previous;
        // An interval over 10 bits is written as a skip word and then two 6+10-bit words holding
        // the 32-bit interval, high half first. For example, 5000 gives (0, 0) then (4, 904),
        // since 4·1024 + 904 = 5000. The annotation's own word then carries interval 0.
        if (interval > 1023) {
            appendWord(out, kWfdbSkip, 0);
            const uint32_t count = static_cast<uint32_t>(interval);
            appendWord(out, static_cast<int>(count >> 26), static_cast<int>((count >> 16) & 0x3ff));
            appendWord(out, static_cast<int>((count >> 10) & 0x3f), static_cast<int>(count & 0x3ff));
            appendWord(out, annotation.type, 0);
        } else {
            appendWord(out, annotation.type, static_cast<int>(interval));
        }
        // A channel word is written only when the channel differs from the last one written, and
        // that starts at 0.
        if (annotation.chan != chan) {
            appendWord(out, kWfdbChn, annotation.chan);
            chan = annotation.chan;
        }
        if (!annotation.aux.empty()) appendAux(out, annotation.aux);
        previous = annotation.sample;
    }
    appendWord(out, 0, 0);
    return out;
}

double wfdbGainFor(const float* values, int32_t sampleCount) {
    float largest = 0;
    for (int32_t i = 0; i < sampleCount; ++i)
        if (std::isfinite(values[i])) largest = std::max(largest, std::fabs(values[i]));
    double gain = 10000;
    while (gain > 1e-6 && std::nearbyint(static_cast<double>(largest) * gain) > 32767) gain /= 10;
    return gain;
}

std::string formatWfdbSignals(const std::vector<WfdbSignal>& signals, int32_t sampleCount) {
    std::vector<double> gains;
    for (const WfdbSignal& signal : signals) gains.push_back(wfdbGainFor(signal.values, sampleCount));
    std::string out;
    out.reserve(static_cast<std::size_t>(sampleCount) * signals.size() * 2);
    for (int32_t i = 0; i < sampleCount; ++i)
        for (std::size_t s = 0; s < signals.size(); ++s) {
            const int steps = stepsOf(signals[s].values[i], gains[s]);
            const unsigned bits = static_cast<unsigned>(steps) & 0xffff;
            out.push_back(static_cast<char>(bits & 0xff));
            out.push_back(static_cast<char>(bits >> 8));
        }
    return out;
}

std::string formatWfdbHeader(const std::string& recordName, const std::vector<WfdbSignal>& signals,
                             int32_t sampleCount, const std::string& baseTime) {
    std::string out =
        recordName + " " + std::to_string(signals.size()) + " 1000 " + std::to_string(sampleCount);
    if (!baseTime.empty()) out += " " + baseTime;
    out += "\n";
    for (const WfdbSignal& signal : signals) {
        const double gain = wfdbGainFor(signal.values, sampleCount);
        int checksum = 0;
        for (int32_t i = 0; i < sampleCount; ++i) checksum += stepsOf(signal.values[i], gain);
        // The checksum keeps the low 16 bits of the sum of all steps, read as signed: a sum of
        // 40000 writes -25536.
        const int16_t folded = static_cast<int16_t>(static_cast<uint16_t>(checksum & 0xffff));
        // The fields are the file, format 16, the gain with an optional unit, ADC resolution 16,
        // ADC zero 0, the first sample's steps, the checksum, block size 0 and the description.
        out += recordName + ".dat 16 " + gainText(gain);
        if (!signal.unit.empty()) {
            out += '/';
            out += headerField(signal.unit);
        }
        out += " 16 0 " + std::to_string(sampleCount > 0 ? stepsOf(signal.values[0], gain) : 0) + " " +
               std::to_string(folded) + " 0 " + signal.description + "\n";
    }
    return out;
}

bool isWfdbRecordName(const std::string& name) {
    return !name.empty() && name.size() <= 40 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

}  // namespace tracemark
