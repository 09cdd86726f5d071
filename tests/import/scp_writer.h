#pragma once
// SCP-ECG files written by the tests from known values, as the format's
// description lays them out: every section with its CRC, the rhythm data
// raw or Huffman-coded (the default table, or a table of the test's own),
// with first or second differences, a reference beat in section 5 and the
// beats of section 4. Written apart from the reader, from the description.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/import/record_writers.h"

namespace tracemark::testing {

/// The CRC of SCP-ECG: CCITT, 0x1021, from 0xFFFF, bit by bit.
inline uint16_t scpTestCrc(const std::string& bytes, std::size_t from) {
    unsigned crc = 0xffff;
    for (std::size_t k = from; k < bytes.size(); ++k) {
        for (int bit = 7; bit >= 0; --bit) {
            unsigned in = (static_cast<unsigned char>(bytes[k]) >> bit) & 1u;
            unsigned top = (crc >> 15) & 1u;
            crc = (crc << 1) & 0xffff;
            if (top ^ in) crc ^= 0x1021;
        }
    }
    return static_cast<uint16_t>(crc);
}

/// One code of a Huffman table: its bits as text ("101"), and then either the
/// value it stands for, `extra` bits of the value itself, or a switch to table `switchTo`.
struct ScpCode {
    std::string bits;
    int value = 0;
    int extra = 0;
    int switchTo = 0;  // from 1; 0: no switch
};

/// The default table, as the standard lists it.
inline std::vector<ScpCode> scpDefaultCodes() {
    return {{"0", 0},           {"100", 1},           {"101", -1},          {"1100", 2},
            {"1101", -2},       {"11100", 3},         {"11101", -3},        {"111100", 4},
            {"111101", -4},     {"1111100", 5},       {"1111101", -5},      {"11111100", 6},
            {"11111101", -6},   {"111111100", 7},     {"111111101", -7},    {"1111111100", 8},
            {"1111111101", -8}, {"1111111110", 0, 8}, {"1111111111", 0, 16}};
}

/// Section 2's bytes of tables of codes.
inline std::string scpHuffmanSection(const std::vector<std::vector<ScpCode>>& tables) {
    std::string body = le(static_cast<uint32_t>(tables.size()), 2);
    for (const auto& table : tables) {
        body += le(static_cast<uint32_t>(table.size()), 2);
        for (const ScpCode& code : table) {
            uint32_t reversed = 0;  // the first bit of the code is the least significant
            for (std::size_t k = 0; k < code.bits.size(); ++k)
                if (code.bits[k] == '1') reversed |= 1u << k;
            body.push_back(static_cast<char>(code.bits.size()));
            body.push_back(static_cast<char>(code.bits.size() + code.extra));
            body.push_back(static_cast<char>(code.switchTo ? 0 : 1));
            body += le(
                static_cast<uint32_t>(static_cast<uint16_t>(code.switchTo ? code.switchTo : code.value)), 2);
            body += le(reversed, 4);
        }
    }
    return body;
}

/// The values after first or second differences.
inline std::vector<int> scpDifferences(const std::vector<int>& values, int order) {
    std::vector<int> out = values;
    if (order == 0) return out;
    for (std::size_t n = static_cast<std::size_t>(order); n < values.size(); ++n)
        out[n] = order == 1 ? values[n] - values[n - 1] : values[n] - 2 * values[n - 1] + values[n - 2];
    return out;
}

/// Values coded with a table: each by its own code when the table has one,
/// else by the shortest code of extra bits that holds it. With `switchEvery`,
/// after that many values the coder switches between tables 1 and 2 (through
/// their switch codes).
inline std::string scpHuffmanCoded(const std::vector<int>& values,
                                   const std::vector<std::vector<ScpCode>>& tables, int switchEvery = 0) {
    std::string bits;
    std::size_t table = 0;
    for (std::size_t n = 0; n < values.size(); ++n) {
        if (switchEvery && n && n % static_cast<std::size_t>(switchEvery) == 0) {
            for (const ScpCode& code : tables[table])
                if (code.switchTo) {
                    bits += code.bits;
                    table = static_cast<std::size_t>(code.switchTo - 1);
                    break;
                }
        }
        const ScpCode* chosen = nullptr;
        for (const ScpCode& code : tables[table])
            if (!code.switchTo && !code.extra && code.value == values[n]) chosen = &code;
        if (chosen) {
            bits += chosen->bits;
            continue;
        }
        for (const ScpCode& code : tables[table])
            if (code.extra && values[n] >= -(1 << (code.extra - 1)) && values[n] < (1 << (code.extra - 1)) &&
                (!chosen || code.extra < chosen->extra))
                chosen = &code;
        bits += chosen->bits;
        for (int b = chosen->extra - 1; b >= 0; --b) bits.push_back((values[n] >> b) & 1 ? '1' : '0');
    }
    while (bits.size() % 8) bits.push_back('0');
    std::string bytes;
    for (std::size_t k = 0; k < bits.size(); k += 8) {
        int byte = 0;
        for (int b = 0; b < 8; ++b) byte = byte << 1 | (bits[k + static_cast<std::size_t>(b)] == '1');
        bytes.push_back(static_cast<char>(byte));
    }
    return bytes;
}

/// The data of section 5 or 6: step (nV), interval (µs), differences, bimodal, each lead's bytes.
inline std::string scpDataSection(int nanovolts, int microseconds, int differences, bool bimodal,
                                  const std::vector<std::string>& leads) {
    std::string body = le(static_cast<uint32_t>(nanovolts), 2) + le(static_cast<uint32_t>(microseconds), 2);
    body.push_back(static_cast<char>(differences));
    body.push_back(static_cast<char>(bimodal ? 1 : 0));
    for (const std::string& lead : leads) body += le(static_cast<uint32_t>(lead.size()), 2);
    for (const std::string& lead : leads) body += lead;
    return body;
}

/// Section 3: each lead's code, samples 1 to `samples`; flags bit 0 when a reference beat was subtracted.
inline std::string scpLeadSection(const std::vector<int>& codes, int samples, bool subtracted) {
    std::string body{static_cast<char>(codes.size()),
                     static_cast<char>((subtracted ? 1 : 0) | 4 | static_cast<int>(codes.size()) << 3)};
    for (int code : codes) body += le(1, 4) + le(static_cast<uint32_t>(samples), 4) + static_cast<char>(code);
    return body;
}

/// One beat of section 4: type, start, fiducial point and end of its zone (samples from 1).
struct ScpBeat {
    int type = 0;
    int start = 0, fiducial = 0, end = 0;
};

/// Section 4: the reference beat's length (ms) and fiducial point, the beats, and
/// (when given) their protected zones.
inline std::string scpBeatSection(int referenceMs, int referenceFiducial, const std::vector<ScpBeat>& beats,
                                  const std::vector<std::pair<int, int>>& zones = {}) {
    std::string body = le(static_cast<uint32_t>(referenceMs), 2) +
                       le(static_cast<uint32_t>(referenceFiducial), 2) +
                       le(static_cast<uint32_t>(beats.size()), 2);
    for (const ScpBeat& beat : beats)
        body += le(static_cast<uint32_t>(beat.type), 2) + le(static_cast<uint32_t>(beat.start), 4) +
                le(static_cast<uint32_t>(beat.fiducial), 4) + le(static_cast<uint32_t>(beat.end), 4);
    for (const auto& zone : zones)
        body += le(static_cast<uint32_t>(zone.first), 4) + le(static_cast<uint32_t>(zone.second), 4);
    return body;
}

/// A whole file of the given section bodies (by id), each with its header and CRC,
/// section 1 holding the date and time 2024-03-05 06:07:08.
inline std::string scpWholeFile(std::map<int, std::string> bodies) {
    if (!bodies.count(1))
        bodies[1] = std::string("\x19\x04\x00", 3) + le(2024, 2) + "\x03\x05" +
                    std::string("\x1a\x03\x00", 3) + "\x06\x07\x08" + std::string("\xff\x00\x00", 3);
    auto section = [](int id, std::string body, const std::string& reserved) {
        if (body.size() % 2) body.push_back('\0');
        std::string out = le(0, 2) + le(static_cast<uint32_t>(id), 2) +
                          le(static_cast<uint32_t>(16 + body.size()), 4) + "\x14\x14" + reserved + body;
        uint16_t crc = scpTestCrc(out, 2);
        out[0] = static_cast<char>(crc & 0xff);
        out[1] = static_cast<char>(crc >> 8);
        return out;
    };
    const int pointers = 12;
    const uint32_t zeroLength = 16 + 10 * pointers;
    uint32_t at = 6 + zeroLength;
    std::string table, rest;
    for (int id = 0; id < pointers; ++id) {
        if (id == 0) {
            table += le(0, 2) + le(zeroLength, 4) + le(7, 4);
        } else if (bodies.count(id)) {
            std::string whole = section(id, bodies[id], std::string(6, '\0'));
            table +=
                le(static_cast<uint32_t>(id), 2) + le(static_cast<uint32_t>(whole.size()), 4) + le(at + 1, 4);
            at += static_cast<uint32_t>(whole.size());
            rest += whole;
        } else {
            table += le(static_cast<uint32_t>(id), 2) + le(0, 4) + le(0, 4);
        }
    }
    std::string file = le(0, 2) + le(static_cast<uint32_t>(6 + zeroLength + rest.size()), 4) +
                       section(0, table, "SCPECG") + rest;
    uint16_t crc = scpTestCrc(file, 2);
    file[0] = static_cast<char>(crc & 0xff);
    file[1] = static_cast<char>(crc >> 8);
    return file;
}

/// The file's CRC written anew (after a test changed a byte).
inline std::string scpWithFileCrc(std::string file) {
    uint16_t crc = scpTestCrc(file, 2);
    file[0] = static_cast<char>(crc & 0xff);
    file[1] = static_cast<char>(crc >> 8);
    return file;
}

/// Section 0's CRC and the file's written anew (after a test changed a pointer).
inline std::string scpWithCrcs(std::string file) {
    std::size_t zeroLength = static_cast<unsigned char>(file[10]) | static_cast<unsigned char>(file[11]) << 8;
    uint16_t crc = scpTestCrc(file.substr(6, zeroLength), 2);
    file[6] = static_cast<char>(crc & 0xff);
    file[7] = static_cast<char>(crc >> 8);
    return scpWithFileCrc(file);
}

}  // namespace tracemark::testing
