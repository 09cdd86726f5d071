/*
 * Finds an SCP-ECG file's sections through the pointers of section 0 and reads from sections 3 and
 * 6 how its leads are stored. sectionsOf maps each section id to that section's contents after its
 * 16-byte header, and refuses any pointer that runs past the file. readScpLayout then takes the
 * lead count, the flags and each lead's sample span from section 3. When there are no Huffman
 * tables, it also takes the per-lead byte lengths from section 6.
 */
#include "recording/import/scp_sections.h"

#include <algorithm>
#include <map>

namespace tracemark {

namespace {

constexpr std::size_t kSectionHeader = 16;  // CRC, id, length, version, protocol, reserved

// Reads size bytes starting at at as an unsigned little-endian number, working from the last byte
// back; the bytes 0x10 0x27 give 10000.
uint32_t little(std::string_view bytes, std::size_t at, int size) {
    uint32_t value = 0;
    for (int k = size - 1; k >= 0; --k) value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
    return value;
}

/// The sections' contents (after their headers) by id, as section 0 points at them.
std::optional<std::map<int, std::string_view>> sectionsOf(std::string_view bytes) {
    // Section 0 follows the file's 2-byte CRC and 4-byte length.
    std::size_t zero = 6;
    if (bytes.size() < zero + kSectionHeader) return std::nullopt;
    std::size_t zeroLength = little(bytes, zero + 4, 4);
    if (zeroLength < kSectionHeader || zero + zeroLength > bytes.size()) return std::nullopt;
    std::map<int, std::string_view> sections;
    // Each pointer is 10 bytes: a 2-byte id, a 4-byte length and a 4-byte index. A later pointer
    // with the same id replaces an earlier one.
    for (std::size_t at = zero + kSectionHeader; at + 10 <= zero + zeroLength; at += 10) {
        int id = static_cast<int>(little(bytes, at, 2));
        std::size_t length = little(bytes, at + 2, 4),
                    index = little(bytes, at + 6, 4);  // index counts from 1
        // A zero length or index marks a section the file does not hold, so it is skipped rather
        // than refused.
        if (length == 0 || index == 0) continue;
        if (length < kSectionHeader || index - 1 + length > bytes.size()) return std::nullopt;
        sections[id] = bytes.substr(index - 1 + kSectionHeader, length - kSectionHeader);
    }
    return sections;
}

}  // namespace

// The mark sits in the six reserved bytes of section 0's header, which starts at byte 6.
bool looksLikeScp(std::string_view bytes) { return bytes.size() >= 22 && bytes.substr(16, 6) == "SCPECG"; }

std::optional<ScpLayout> readScpLayout(std::string_view bytes, std::string& why) {
    auto sections = sectionsOf(bytes);
    if (!sections) {
        why = "the SCP-ECG file's section 0 does not point at its sections";
        return std::nullopt;
    }
    auto three = sections->find(3), four = sections->find(4), six = sections->find(6);
    if (three == sections->end() || three->second.size() < 2) {
        why = "the SCP-ECG file has no lead definition (section 3)";
        return std::nullopt;
    }
    std::string_view leads = three->second;
    int leadCount = static_cast<unsigned char>(leads[0]);
    if (leadCount == 0 || leads.size() < 2 + 9 * static_cast<std::size_t>(leadCount)) {
        why = "the SCP-ECG file's lead definition (section 3) is cut short";
        return std::nullopt;
    }
    ScpLayout layout;
    layout.referenceBeatSubtracted = (leads[1] & 1) != 0 && four != sections->end();
    // Starts at the largest value so the first lead's span replaces it; leadCount is at least 1
    // here.
    layout.samplesPromised = INT64_MAX;
    for (int k = 0; k < leadCount; ++k) {
        // Each lead entry is 9 bytes, and a lead spans samples start to end inclusive: 1 to 5000
        // promises 5000.
        int64_t start = little(leads, 2 + 9 * k, 4), end = little(leads, 6 + 9 * k, 4);
        layout.samplesPromised = std::min(layout.samplesPromised, end - start + 1);
    }
    // Without Huffman tables (section 2) the rhythm data are 16-bit samples,
    // after 6 bytes and a 2-byte length per lead.
    if (sections->find(2) == sections->end() && six != sections->end() &&
        six->second.size() >= 6 + 2 * static_cast<std::size_t>(leadCount)) {
        int64_t held = INT64_MAX;
        for (int k = 0; k < leadCount; ++k)
            held = std::min<int64_t>(held, little(six->second, 6 + 2 * k, 2) / 2);
        layout.samplesHeld = held;
    }
    return layout;
}

}  // namespace tracemark
