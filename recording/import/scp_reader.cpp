#include "recording/import/scp_reader.h"

// Sections: bytes and bits; the sections and their checks; Huffman codes;
// the leads; the record.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "platform/file_io.h"

namespace tracemark {

namespace {

// ---------------------------------------------------------------- bytes and bits

constexpr std::size_t kSectionHeader = 16;  // CRC, id, length, version, protocol, 6 reserved bytes

uint32_t little(std::string_view bytes, std::size_t at, int size) {
    uint32_t value = 0;
    for (int k = size - 1; k >= 0; --k) value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
    return value;
}

int16_t littleSigned16(std::string_view bytes, std::size_t at) {
    return static_cast<int16_t>(static_cast<uint16_t>(little(bytes, at, 2)));
}

/// Bits of a byte string, the most significant bit of each byte first.
class BitReader {
public:
    explicit BitReader(std::string_view bytes) : bytes_(bytes) {}
    bool atEnd() const { return bit_ >= bytes_.size() * 8; }
    /// The next bit; 0 past the end.
    uint32_t next() {
        if (atEnd()) return 0;
        auto byte = static_cast<unsigned char>(bytes_[bit_ / 8]);
        uint32_t value = byte >> (7 - bit_ % 8) & 1u;
        ++bit_;
        return value;
    }
    /// count (1 to 32) bits as a two's complement number; nothing past the end.
    std::optional<int64_t> signedBits(int count) {
        if (bit_ + static_cast<std::size_t>(count) > bytes_.size() * 8) return std::nullopt;
        uint64_t value = 0;
        for (int k = 0; k < count; ++k) value = value << 1 | next();
        if (value >> (count - 1) & 1u) return static_cast<int64_t>(value) - (int64_t{1} << count);
        return static_cast<int64_t>(value);
    }

private:
    std::string_view bytes_;
    std::size_t bit_ = 0;
};

// ---------------------------------------------------------------- the sections and their checks

std::string sectionName(int id) { return "section " + std::to_string(id); }

/// The sections' bodies (after their headers) by id, each checked: where
/// section 0 points, its own header (id and length) and its CRC.
Outcome<std::map<int, std::string_view>> checkedSections(std::string_view bytes) {
    using Result = Outcome<std::map<int, std::string_view>>;
    auto damaged = [](const std::string& why) {
        return Result::failure("the SCP-ECG file is damaged: " + why);
    };
    if (bytes.size() < 6 + kSectionHeader) return damaged("it is shorter than its first section");
    uint32_t fileLength = little(bytes, 2, 4);
    if (fileLength != bytes.size())
        return damaged("its length field says " + std::to_string(fileLength) + " bytes, the file has " +
                       std::to_string(bytes.size()));
    if (uint16_t crc = static_cast<uint16_t>(little(bytes, 0, 2)); crc != 0 && crc != scpCrc(bytes.substr(2)))
        return damaged("the file's CRC does not match its contents");
    // Each section's header, and its CRC (0: none written).
    auto checkSection = [&](int id, std::size_t index, std::size_t length) -> std::optional<std::string> {
        const std::string name = sectionName(id);
        if (index == 0 || length < kSectionHeader || index - 1 > bytes.size() ||
            length > bytes.size() - (index - 1))
            return name + " lies outside the file (at byte " + std::to_string(index) + ", " +
                   std::to_string(length) + " bytes)";
        std::string_view section = bytes.substr(index - 1, length);
        if (little(section, 2, 2) != static_cast<uint32_t>(id))
            return name + "'s header names section " + std::to_string(little(section, 2, 2));
        if (little(section, 4, 4) != length)
            return name + "'s header gives its length as " + std::to_string(little(section, 4, 4)) +
                   " bytes, section 0 as " + std::to_string(length);
        if (uint16_t crc = static_cast<uint16_t>(little(section, 0, 2));
            crc != 0 && crc != scpCrc(section.substr(2)))
            return name + "'s CRC does not match its contents";
        return std::nullopt;
    };
    const std::size_t zeroLength = little(bytes, 6 + 4, 4);
    if (auto why = checkSection(0, 7, zeroLength)) return damaged(*why);
    std::map<int, std::string_view> sections;
    for (std::size_t at = 6 + kSectionHeader; at + 10 <= 6 + zeroLength; at += 10) {
        int id = static_cast<int>(little(bytes, at, 2));
        std::size_t length = little(bytes, at + 2, 4), index = little(bytes, at + 6, 4);
        if (id == 0 || length == 0) continue;  // no such section
        if (sections.count(id)) return damaged("section 0 points at " + sectionName(id) + " twice");
        if (auto why = checkSection(id, index, length)) return damaged(*why);
        sections[id] = bytes.substr(index - 1 + kSectionHeader, length - kSectionHeader);
    }
    return sections;
}

/// "YYYY-MM-DD hh:mm:ss" from section 1's date (tag 25) and time (tag 26) of acquisition.
std::string startOf(std::string_view one) {
    std::string date, time;
    for (std::size_t at = 0; at + 3 <= one.size();) {
        int tag = static_cast<unsigned char>(one[at]);
        std::size_t length = little(one, at + 1, 2);
        if (tag == 255 || at + 3 + length > one.size()) break;
        std::string_view value = one.substr(at + 3, length);
        char text[32];
        if (tag == 25 && length == 4) {
            std::snprintf(text, sizeof text, "%04u-%02u-%02u", little(value, 0, 2), little(value, 2, 1),
                          little(value, 3, 1));
            date = text;
        } else if (tag == 26 && length == 3) {
            std::snprintf(text, sizeof text, "%02u:%02u:%02u", little(value, 0, 1), little(value, 1, 1),
                          little(value, 2, 1));
            time = text;
        }
        at += 3 + length;
    }
    if (date.empty()) return time;
    const int month = std::atoi(date.substr(5, 2).c_str()), day = std::atoi(date.substr(8, 2).c_str());
    if (month < 1 || month > 12 || day < 1 || day > 31) date += " (as the file gives it: no date)";
    return time.empty() ? date : date + " " + time;
}

// ---------------------------------------------------------------- Huffman codes

struct CodeStructure {
    int prefixBits = 0;  // bits of the code
    int totalBits = 0;   // with the bits of the value that follows it, if any
    bool switchesTable = false;
    int baseValue = 0;  // the value, or (when switching) the table to switch to, from 1
    uint32_t code = 0;  // the prefix, its first bit the most significant
};
using HuffmanTable = std::vector<CodeStructure>;

/// The first `bits` bits of a base code as section 2 stores it (its first bit
/// the least significant), turned round.
uint32_t turnedRound(uint32_t stored, int bits) {
    uint32_t code = 0;
    for (int k = 0; k < bits; ++k) code = code << 1 | (stored >> k & 1u);
    return code;
}

/// The default table of the standard: 0 as "0"; ±v (v from 1 to 8) as v
/// ones, a zero and the sign ("100" is 1, "101" is -1); any other value as
/// ten bits of ones and 8 or 16 bits of the value itself.
HuffmanTable defaultTable() {
    HuffmanTable table{{1, 1, false, 0, 0}};
    for (int value = 1; value <= 8; ++value) {
        const uint32_t ones = ((1u << value) - 1) << 2;  // value ones, a zero, the sign
        table.push_back({value + 2, value + 2, false, value, ones});
        table.push_back({value + 2, value + 2, false, -value, ones | 1u});
    }
    table.push_back({10, 18, false, 0, 0x3feu});  // nine ones and a zero, then 8 bits of the value
    table.push_back({10, 26, false, 0, 0x3ffu});  // ten ones, then 16 bits of the value
    return table;
}

Outcome<std::vector<HuffmanTable>> huffmanTables(std::string_view two) {
    using Result = Outcome<std::vector<HuffmanTable>>;
    auto cut = [] {
        return Result::failure("the SCP-ECG file is damaged: section 2 (Huffman tables) is cut short");
    };
    if (two.size() < 2) return cut();
    const uint32_t count = little(two, 0, 2);
    if (count == 19999) return std::vector<HuffmanTable>{defaultTable()};
    if (count == 0) return Result::failure("the SCP-ECG file is damaged: section 2 holds no Huffman table");
    std::vector<HuffmanTable> tables;
    std::size_t at = 2;
    for (uint32_t t = 0; t < count; ++t) {
        if (at + 2 > two.size()) return cut();
        uint32_t structures = little(two, at, 2);
        at += 2;
        if (structures == 0 || at + 9 * std::size_t{structures} > two.size()) return cut();
        HuffmanTable table;
        for (uint32_t s = 0; s < structures; ++s, at += 9) {
            CodeStructure code;
            code.prefixBits = static_cast<unsigned char>(two[at]);
            code.totalBits = static_cast<unsigned char>(two[at + 1]);
            code.switchesTable = two[at + 2] == 0;
            code.baseValue = littleSigned16(two, at + 3);
            if (code.prefixBits < 1 || code.prefixBits > 32 || code.totalBits < code.prefixBits ||
                code.totalBits - code.prefixBits > 32 ||
                (code.switchesTable && (code.baseValue < 1 || code.baseValue > static_cast<int>(count))))
                return Result::failure("the SCP-ECG file is damaged: section 2 has a code of " +
                                       std::to_string(code.prefixBits) + " bits in " +
                                       std::to_string(code.totalBits) + " that cannot be");
            code.code = turnedRound(little(two, at + 5, 4), code.prefixBits);
            table.push_back(code);
        }
        tables.push_back(std::move(table));
    }
    return tables;
}

/// Up to `wanted` values of one lead's Huffman-coded bytes (fewer when its bytes end first).
std::vector<int64_t> huffmanDecoded(std::string_view bytes, const std::vector<HuffmanTable>& tables,
                                    int64_t wanted) {
    std::vector<int64_t> values;
    // A code has a bit at least.
    values.reserve(
        static_cast<std::size_t>(std::clamp<int64_t>(wanted, 0, 8 * static_cast<int64_t>(bytes.size()))));
    BitReader bits(bytes);
    const HuffmanTable* table = &tables.front();
    while (static_cast<int64_t>(values.size()) < wanted && !bits.atEnd()) {
        uint32_t code = 0;
        const CodeStructure* found = nullptr;
        for (int length = 1; length <= 32 && !found && !bits.atEnd(); ++length) {
            code = code << 1 | bits.next();
            for (const CodeStructure& candidate : *table)
                if (candidate.prefixBits == length && candidate.code == code) {
                    found = &candidate;
                    break;
                }
        }
        if (!found) break;  // the padding of the last byte, or no code of this table
        if (found->switchesTable) {
            table = &tables[static_cast<std::size_t>(found->baseValue - 1)];
            continue;
        }
        if (found->totalBits > found->prefixBits) {
            std::optional<int64_t> value = bits.signedBits(found->totalBits - found->prefixBits);
            if (!value) break;
            values.push_back(*value);
        } else {
            values.push_back(found->baseValue);
        }
    }
    return values;
}

// ---------------------------------------------------------------- the leads

/// What section 5 or 6 says of its data: the step, the interval, the
/// differences and each lead's bytes.
struct EncodedData {
    int nanovoltsPerStep = 0;
    int microsecondsPerSample = 0;
    int differences = 0;  // 0 none, 1 first, 2 second
    bool bimodal = false;
    std::vector<std::string_view> leadBytes;
};

Outcome<EncodedData> encodedData(std::string_view body, int id, std::size_t leadCount) {
    const std::string name = sectionName(id);
    auto damaged = [&name](const std::string& why) {
        return Outcome<EncodedData>::failure("the SCP-ECG file is damaged: " + name + " " + why);
    };
    if (body.size() < 6 + 2 * leadCount) return damaged("is cut short");
    EncodedData data;
    data.nanovoltsPerStep = static_cast<int>(little(body, 0, 2));
    data.microsecondsPerSample = static_cast<int>(little(body, 2, 2));
    data.differences = static_cast<unsigned char>(body[4]);
    data.bimodal = id == 6 && body[5] != 0;
    if (data.nanovoltsPerStep == 0) return damaged("gives 0 nV per step");
    if (data.microsecondsPerSample == 0) return damaged("gives a sample interval of 0 µs");
    if (data.differences > 2)
        return damaged("names differences of order " + std::to_string(data.differences));
    std::size_t at = 6 + 2 * leadCount;
    for (std::size_t k = 0; k < leadCount; ++k) {
        std::size_t length = little(body, 6 + 2 * k, 2);
        if (at + length > body.size())
            return damaged("promises " + std::to_string(length) + " bytes of lead " + std::to_string(k + 1) +
                           " beyond its end");
        data.leadBytes.push_back(body.substr(at, length));
        at += length;
    }
    return data;
}

/// Up to `wanted` values of one lead, decoded and with the differences undone.
std::vector<int64_t> leadValues(std::string_view bytes, const std::vector<HuffmanTable>* tables,
                                int differences, int64_t wanted) {
    std::vector<int64_t> values;
    if (tables) {
        values = huffmanDecoded(bytes, *tables, wanted);
    } else {
        for (std::size_t at = 0; at + 2 <= bytes.size() && static_cast<int64_t>(values.size()) < wanted;
             at += 2)
            values.push_back(littleSigned16(bytes, at));
    }
    // Damaged differences may run away: held at ±2^40 steps (far beyond any
    // voltage, which the import then refuses), so that the sums cannot overflow.
    constexpr int64_t kFarthest = int64_t{1} << 40;
    if (differences > 0)
        for (std::size_t n = static_cast<std::size_t>(differences); n < values.size(); ++n) {
            values[n] += differences == 1 ? values[n - 1] : 2 * values[n - 1] - values[n - 2];
            values[n] = std::clamp(values[n], -kFarthest, kFarthest);
        }
    return values;
}

/// The labels of the lead codes of section 3.
std::string leadLabel(int code) {
    static const std::array<const char*, 31> kFirst = {
        "unspecified", "I",   "II",  "V1",  "V2",  "V3", "V4", "V5", "V6",  "V7",  "V2R",
        "V3R",         "V4R", "V5R", "V6R", "V7R", "X",  "Y",  "Z",  "CC5", "CM5", "LA",
        "RA",          "LL",  "fI",  "fE",  "fC",  "fA", "fM", "fF", "fH"};
    static const std::map<int, const char*> kMore = {{61, "III"},  {62, "aVR"}, {63, "aVL"}, {64, "aVF"},
                                                     {65, "-aVR"}, {66, "V8"},  {67, "V9"},  {68, "V8R"},
                                                     {69, "V9R"},  {84, "V10"}, {86, "V10R"}};
    if (code >= 0 && code < static_cast<int>(kFirst.size())) return kFirst[static_cast<std::size_t>(code)];
    if (auto found = kMore.find(code); found != kMore.end()) return found->second;
    return "lead " + std::to_string(code);
}

/// A beat of section 4: its type and where its subtraction zone lies (samples from 1).
struct Beat {
    int type = 0;
    int64_t start = 0, fiducial = 0, end = 0;
};

struct BeatTable {
    int64_t referenceMs = 0;
    int64_t referenceFiducial = 0;  // samples from the reference beat's start, from 1
    std::vector<Beat> beats;
    std::vector<std::pair<int64_t, int64_t>> protectedZones;  // samples from 1, both ends in

    /// Why the zones of the beats of type 0 (those a reference beat was
    /// subtracted from) do not follow each other; "" when they do.
    std::string zonesOutOfOrder() const {
        int64_t lastEnd = 0;
        for (const Beat& beat : beats) {
            if (beat.type != 0) continue;
            if (beat.start < 1 || beat.end < beat.start || beat.start <= lastEnd)
                return "the SCP-ECG file is damaged: section 4 gives a beat the zone " +
                       std::to_string(beat.start) + " to " + std::to_string(beat.end) +
                       ", not after the zone before it";
            lastEnd = beat.end;
        }
        return "";
    }
};

Outcome<BeatTable> beatTable(std::string_view four) {
    auto cut = [] {
        return Outcome<BeatTable>::failure("the SCP-ECG file is damaged: section 4 is cut short");
    };
    if (four.size() < 6) return cut();
    BeatTable table;
    table.referenceMs = little(four, 0, 2);
    table.referenceFiducial = little(four, 2, 2);
    std::size_t count = little(four, 4, 2);
    if (four.size() < 6 + 14 * count) return cut();
    for (std::size_t k = 0; k < count; ++k) {
        std::size_t at = 6 + 14 * k;
        table.beats.push_back({static_cast<int>(little(four, at, 2)), little(four, at + 2, 4),
                               little(four, at + 6, 4), little(four, at + 10, 4)});
    }
    // The protected zones follow when the section holds them.
    std::size_t zones = 6 + 14 * count;
    if (four.size() >= zones + 8 * count)
        for (std::size_t k = 0; k < count; ++k)
            table.protectedZones.push_back(
                {little(four, zones + 8 * k, 4), little(four, zones + 8 * k + 4, 4)});
    return table;
}

/// Which of `samples` samples (from 1) lie in any of the zones (each from its first to its last sample).
std::vector<bool> inZones(int64_t samples, const std::vector<std::pair<int64_t, int64_t>>& zones) {
    std::vector<int> change(static_cast<std::size_t>(samples) + 1, 0);
    for (const auto& [first, last] : zones) {
        const int64_t from = std::max<int64_t>(first, 1), to = std::min(last, samples);
        if (from > to) continue;
        ++change[static_cast<std::size_t>(from - 1)];
        --change[static_cast<std::size_t>(to)];
    }
    std::vector<bool> inside(static_cast<std::size_t>(samples));
    int depth = 0;
    for (std::size_t k = 0; k < inside.size(); ++k) inside[k] = (depth += change[k]) > 0;
    return inside;
}

/// The rhythm data of bimodal compression at the full rate: inside the
/// protected zones one value per sample, elsewhere one per `factor` samples,
/// which stands at the middle of its samples and is joined to its neighbours
/// by straight lines (an ECG sampled fast enough to be decimated is smooth there).
std::vector<double> bimodalExpanded(const std::vector<int64_t>& stored, int64_t samples, int64_t factor,
                                    const std::vector<std::pair<int64_t, int64_t>>& zones) {
    const std::vector<bool> inZone = inZones(samples, zones);
    auto isProtected = [&inZone](int64_t sample) {
        return inZone[static_cast<std::size_t>(sample - 1)];
    };  // from 1
    // Where each stored value stands (samples from 0, halves allowed).
    std::vector<double> at;
    std::vector<double> value;
    std::size_t next = 0;
    for (int64_t s = 0; s < samples && next < stored.size();) {
        if (isProtected(s + 1)) {
            at.push_back(static_cast<double>(s));
            value.push_back(static_cast<double>(stored[next++]));
            ++s;
            continue;
        }
        int64_t run = 0;
        while (run < factor && s + run < samples && !isProtected(s + run + 1)) ++run;
        at.push_back(static_cast<double>(s) + static_cast<double>(run - 1) / 2);
        value.push_back(static_cast<double>(stored[next++]));
        s += run;
    }
    std::vector<double> expanded(static_cast<std::size_t>(samples), std::nan(""));
    if (at.empty()) return expanded;
    if (at.size() == 1) {
        std::fill(expanded.begin(), expanded.end(), value.front());
        return expanded;
    }
    // Between two values on the line that joins them; before the first and
    // after the last (half a decimated stretch at most) on the line of the nearest two.
    std::size_t k = 0;
    for (int64_t s = 0; s < samples; ++s) {
        auto t = static_cast<double>(s);
        while (k + 2 < at.size() && at[k + 1] <= t) ++k;
        double w = (t - at[k]) / (at[k + 1] - at[k]);
        expanded[static_cast<std::size_t>(s)] = value[k] + w * (value[k + 1] - value[k]);
    }
    return expanded;
}

/// The residual of a subtracted reference beat is stored in coarse steps
/// outside the beats' zones: there it is smoothed, each sample the mean of
/// itself and its two neighbours, as the standard decoding does before the
/// reference beat is added back; inside the zones, and for the two samples
/// after each (as the standard decoding keeps them), it is kept as it is.
void smoothOutsideBeats(std::vector<double>& residual, const std::vector<Beat>& beats) {
    std::vector<std::pair<int64_t, int64_t>> zones;
    for (const Beat& beat : beats)
        if (beat.type == 0) zones.push_back({beat.start, beat.end + 2});
    const std::vector<bool> kept = inZones(static_cast<int64_t>(residual.size()), zones);
    const std::vector<double> read = residual;
    for (std::size_t i = 1; i + 1 < read.size(); ++i)
        if (!kept[i] && !std::isnan(read[i - 1]) && !std::isnan(read[i + 1]))
            residual[i] = (read[i - 1] + read[i] + read[i + 1]) / 3;
}

// ---------------------------------------------------------------- the record

class ScpRecord final : public SourceRecord {
public:
    explicit ScpRecord(ScpEcg ecg) : ecg_(std::move(ecg)) {
        for (const ScpEcg::Lead& lead : ecg_.leads) {
            SourceChannel channel;
            channel.label = lead.label;
            channel.unit = "uV";
            channel.samplesPerSecond = ecg_.samplesPerSecond;
            channel.sampleCount = static_cast<int64_t>(lead.microvolts.size());
            channel.step = ecg_.microvoltsPerStep;
            channels_.push_back(channel);
        }
    }
    std::string formatName() const override { return "SCP-ECG"; }
    const std::vector<SourceChannel>& channels() const override { return channels_; }
    std::string startText() const override { return ecg_.start; }
    Outcome<std::vector<std::vector<double>>> read(const std::vector<SampleRange>& ranges) override {
        std::vector<std::vector<double>> values;
        for (const SampleRange& range : ranges) {
            const std::vector<double>& lead = ecg_.leads[static_cast<std::size_t>(range.channel)].microvolts;
            values.emplace_back(lead.begin() + range.first, lead.begin() + range.first + range.count);
        }
        return values;
    }

private:
    ScpEcg ecg_;
    std::vector<SourceChannel> channels_;
};

}  // namespace

uint16_t scpCrc(std::string_view bytes) {
    uint16_t crc = 0xffff;
    for (char c : bytes) {
        crc ^= static_cast<uint16_t>(static_cast<unsigned char>(c) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
    }
    return crc;
}

bool looksLikeScpFile(std::string_view head, uint64_t fileSize) {
    if (head.size() >= 22 && head.substr(16, 6) == "SCPECG") return true;
    return head.size() >= 32 && little(head, 2, 4) == fileSize && little(head, 8, 2) == 0 &&
           little(head, 22, 2) == 0 && little(head, 24, 4) == little(head, 10, 4) && little(head, 28, 4) == 7;
}

namespace {

/// The samples of one lead in the rhythm data, [start, end] counted from 1, and the lead's code.
struct LeadSpan {
    int64_t start, end;
    int code;
};

/// Section 3: each lead's samples, whether the reference beat was subtracted, and the last sample.
struct LeadDefinition {
    std::vector<LeadSpan> spans;
    bool subtracted = false;
    int64_t lastSample = 0;
};

std::string damagedText(const std::string& why) { return "the SCP-ECG file is damaged: " + why; }

Outcome<LeadDefinition> leadDefinition(std::optional<std::string_view> three) {
    using Result = Outcome<LeadDefinition>;
    if (!three) return Result::failure("the SCP-ECG file has no lead definition (section 3)");
    if (three->size() < 2) return Result::failure(damagedText("section 3 is cut short"));
    const std::size_t leadCount = static_cast<unsigned char>((*three)[0]);
    if (leadCount == 0) return Result::failure("the SCP-ECG file defines no lead (section 3)");
    if (three->size() < 2 + 9 * leadCount) return Result::failure(damagedText("section 3 is cut short"));
    LeadDefinition definition;
    definition.subtracted = ((*three)[1] & 1) != 0;
    for (std::size_t k = 0; k < leadCount; ++k) {
        LeadSpan span{little(*three, 2 + 9 * k, 4), little(*three, 6 + 9 * k, 4),
                      static_cast<unsigned char>((*three)[10 + 9 * k])};
        if (span.start < 1 || span.end < span.start)
            return Result::failure(damagedText("section 3 gives lead " + std::to_string(k + 1) +
                                               " the samples " + std::to_string(span.start) + " to " +
                                               std::to_string(span.end)));
        definition.spans.push_back(span);
        definition.lastSample = std::max(definition.lastSample, span.end);
    }
    if (definition.lastSample * static_cast<int64_t>(leadCount) > kScpMaxSamples)
        return Result::failure("the SCP-ECG file holds " + std::to_string(definition.lastSample) +
                               " samples of each of " + std::to_string(leadCount) +
                               " leads, more than the import reads (" + std::to_string(kScpMaxSamples) +
                               " in all)");
    return definition;
}

/// A lead of the rhythm data (section 6, its bytes leadBytes) in microvolts, from the file's first
/// sample on (NaN before its own first); bimodal: the beats whose protected zones keep the full rate.
Outcome<ScpEcg::Lead> rhythmLead(const LeadSpan& span, std::string_view leadBytes, const EncodedData& rhythm,
                                 const std::vector<HuffmanTable>* coding, const BeatTable* bimodal,
                                 int64_t factor) {
    const int64_t samples = span.end - span.start + 1;
    std::vector<int64_t> stored = leadValues(leadBytes, coding, rhythm.differences, samples);
    std::vector<double> steps;
    if (bimodal) {
        steps = bimodalExpanded(stored, samples, factor, bimodal->protectedZones);
    } else {
        steps.assign(stored.begin(), stored.end());
    }
    if (static_cast<int64_t>(steps.size()) < samples ||
        std::any_of(steps.begin(), steps.end(), [](double v) { return std::isnan(v); }) ||
        (!bimodal && static_cast<int64_t>(stored.size()) < samples)) {
        int64_t held = bimodal ? static_cast<int64_t>(stored.size()) : static_cast<int64_t>(steps.size());
        return Outcome<ScpEcg::Lead>::failure(damagedText(
            "section 6 holds " + std::to_string(held) + " values of lead " + leadLabel(span.code) +
            ", section 3 promises " + std::to_string(samples) + " samples"));
    }
    ScpEcg::Lead lead;
    lead.label = leadLabel(span.code);
    // Samples before the lead's first are not in the file.
    lead.microvolts.assign(static_cast<std::size_t>(span.start - 1), std::nan(""));
    for (double step : steps) lead.microvolts.push_back(step * rhythm.nanovoltsPerStep / 1000.0);
    return lead;
}

/// Adds the lead's reference beat (section 5, its bytes referenceBytes) back in each zone of a beat
/// of type 0, its fiducial point on the beat's, after smoothing the rhythm data outside the beats.
std::optional<std::string> addReferenceBeat(ScpEcg::Lead& lead, std::string_view referenceBytes,
                                            const BeatTable& beats, const EncodedData& reference,
                                            const std::vector<HuffmanTable>* coding, int64_t lastSample) {
    smoothOutsideBeats(lead.microvolts, beats.beats);
    const int64_t referenceSamples = beats.referenceMs * 1000 / reference.microsecondsPerSample;
    std::vector<int64_t> beat = leadValues(referenceBytes, coding, reference.differences, referenceSamples);
    if (static_cast<int64_t>(beat.size()) < referenceSamples)
        return damagedText("section 5 holds " + std::to_string(beat.size()) + " values of lead " +
                           lead.label + "'s reference beat, section 4 promises " +
                           std::to_string(referenceSamples));
    for (const Beat& b : beats.beats) {
        if (b.type != 0) continue;
        for (int64_t s = std::max<int64_t>(b.start, 1); s <= b.end && s <= lastSample; ++s) {
            int64_t r = s - b.fiducial + beats.referenceFiducial;  // from 1
            if (r < 1 || r > referenceSamples) continue;
            std::size_t at = static_cast<std::size_t>(s - 1);
            if (at < lead.microvolts.size())
                lead.microvolts[at] += static_cast<double>(beat[static_cast<std::size_t>(r - 1)]) *
                                       reference.nanovoltsPerStep / 1000.0;
        }
    }
    return std::nullopt;
}

}  // namespace

Outcome<ScpEcg> decodeScpEcg(std::string_view bytes) {
    using Result = Outcome<ScpEcg>;
    auto damaged = [](const std::string& why) {
        return Result::failure("the SCP-ECG file is damaged: " + why);
    };
    Outcome<std::map<int, std::string_view>> found = checkedSections(bytes);
    if (!found.ok()) return Result::failure(found.error());
    const std::map<int, std::string_view>& sections = found.value();
    auto section = [&sections](int id) -> std::optional<std::string_view> {
        auto at = sections.find(id);
        return at == sections.end() ? std::nullopt : std::optional(at->second);
    };
    ScpEcg ecg;
    if (auto one = section(1)) ecg.start = startOf(*one);

    // Section 3: the leads and their samples.
    Outcome<LeadDefinition> definition = leadDefinition(section(3));
    if (!definition.ok()) return Result::failure(definition.error());
    const std::vector<LeadSpan>& spans = definition->spans;
    const std::size_t leadCount = spans.size();
    const bool subtractedFlag = definition->subtracted;
    const int64_t lastSample = definition->lastSample;

    // Section 2: the Huffman tables (none: 16-bit values).
    std::vector<HuffmanTable> tables;
    if (auto two = section(2)) {
        Outcome<std::vector<HuffmanTable>> read = huffmanTables(*two);
        if (!read.ok()) return Result::failure(read.error());
        tables = std::move(read.value());
    }
    const std::vector<HuffmanTable>* coding = tables.empty() ? nullptr : &tables;

    // Section 6: the rhythm data.
    std::optional<std::string_view> six = section(6);
    if (!six) return Result::failure("the SCP-ECG file has no rhythm data (section 6)");
    Outcome<EncodedData> rhythm = encodedData(*six, 6, leadCount);
    if (!rhythm.ok()) return Result::failure(rhythm.error());
    ecg.bimodal = rhythm->bimodal;

    // Sections 4 and 5: the beats and the reference beat.
    std::optional<BeatTable> beats;
    if (auto four = section(4)) {
        Outcome<BeatTable> read = beatTable(*four);
        if (!read.ok()) return Result::failure(read.error());
        beats = std::move(read.value());
    }
    const bool subtracted = subtractedFlag && beats &&
                            std::any_of(beats->beats.begin(), beats->beats.end(),
                                        [](const Beat& beat) { return beat.type == 0; });
    if (subtracted)
        if (std::string why = beats->zonesOutOfOrder(); !why.empty()) return Result::failure(why);
    std::optional<EncodedData> reference;
    if (subtracted || ecg.bimodal) {
        std::optional<std::string_view> five = section(5);
        if (!five)
            return Result::failure(
                "the SCP-ECG file has no reference beat (section 5), which its rhythm data need");
        Outcome<EncodedData> read = encodedData(*five, 5, leadCount);
        if (!read.ok()) return Result::failure(read.error());
        reference = std::move(read.value());
    }
    if (ecg.bimodal && !beats)
        return Result::failure(
            "the SCP-ECG file's rhythm data are compressed in two rates (section 6) "
            "without the protected zones of section 4");

    // The full rate: the reference beat's when the rhythm data were decimated outside the beats.
    int64_t factor = 1;
    ecg.microsecondsPerSample = rhythm->microsecondsPerSample;
    if (ecg.bimodal) {
        if (rhythm->microsecondsPerSample % reference->microsecondsPerSample != 0)
            return damaged("section 6's sample interval (" + std::to_string(rhythm->microsecondsPerSample) +
                           " µs) is no multiple of section 5's (" +
                           std::to_string(reference->microsecondsPerSample) + " µs)");
        factor = rhythm->microsecondsPerSample / reference->microsecondsPerSample;
        ecg.microsecondsPerSample = reference->microsecondsPerSample;
    }
    if (subtracted && reference->microsecondsPerSample != ecg.microsecondsPerSample)
        return damaged("the reference beat (section 5, " + std::to_string(reference->microsecondsPerSample) +
                       " µs) and the rhythm data (section 6, " + std::to_string(ecg.microsecondsPerSample) +
                       " µs) have different sample intervals");
    const double rate = 1e6 / ecg.microsecondsPerSample;
    ecg.samplesPerSecond =
        std::fabs(rate - std::round(rate)) <= 0.001 * std::round(rate) ? std::round(rate) : rate;
    ecg.microvoltsPerStep = rhythm->nanovoltsPerStep / 1000.0;

    for (std::size_t k = 0; k < leadCount; ++k) {
        Outcome<ScpEcg::Lead> read = rhythmLead(spans[k], rhythm->leadBytes[k], rhythm.value(), coding,
                                                ecg.bimodal ? &*beats : nullptr, factor);
        if (!read.ok()) return Result::failure(read.error());
        ScpEcg::Lead& lead = read.value();
        if (subtracted) {
            if (auto why =
                    addReferenceBeat(lead, reference->leadBytes[k], *beats, *reference, coding, lastSample))
                return Result::failure(*why);
            ecg.referenceBeatAdded = true;
        }
        ecg.leads.push_back(std::move(lead));
    }
    // Leads that end early are held to the shortest.
    std::size_t shortest = SIZE_MAX;
    for (const ScpEcg::Lead& lead : ecg.leads) shortest = std::min(shortest, lead.microvolts.size());
    for (ScpEcg::Lead& lead : ecg.leads) lead.microvolts.resize(shortest);
    return ecg;
}

Outcome<std::unique_ptr<SourceRecord>> openScpRecord(const std::string& path) {
    using Result = Outcome<std::unique_ptr<SourceRecord>>;
    std::string content;
    if (FileResult read = readWholeFile(path, content, kScpMaxFileBytes); !read.ok())
        return Result::failure("cannot be read (" + systemErrorText(read.error) + ")");
    Outcome<ScpEcg> ecg = decodeScpEcg(content);
    if (!ecg.ok()) return Result::failure(ecg.error());
    return std::unique_ptr<SourceRecord>(std::make_unique<ScpRecord>(std::move(ecg.value())));
}

}  // namespace tracemark
