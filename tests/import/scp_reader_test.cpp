// The import's own SCP-ECG reader: the WFDB package's test file against its
// standard decoding, files written here in each encoding with their values
// checked, a subtracted reference beat added back, bimodal compression, an
// interval of 1667 µs read as 600 per second, and damage refused with the section.

#include "recording/import/scp_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "control/import_command.h"
#include "recording/import/resample.h"
#include "tests/import/scp_writer.h"
#include "tests/test_support.h"

namespace tracemark {
namespace {

namespace fs = std::filesystem;
using testing::le;
using testing::ScratchDir;

// Checks decodeScpEcg and the import command against SCP-ECG input of two kinds: the shared test
// file, compared with its standard decoding in expected/test.dat, and files built in memory from
// known integers. Known values pass through scpDifferences, then raw 16-bit storage or
// scpHuffmanCoded, into section bodies that scpWholeFile frames with headers, pointers and CRCs,
// and the decoded microvolts must equal each value times the step. The damage tests change single
// fields of a good file and rewrite only the CRCs that would otherwise fail first, so each file
// carries exactly the fault named in its expected message. Tests that need the shared file skip
// when it is absent.
const fs::path kScp = fs::path(TRACEMARK_ORIGINAL_DATA_DIR).parent_path() / "scp";

// Reads the whole file as bytes in binary mode; a file that cannot be opened gives an empty
// string.
std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

/// Two leads of 600 known values: a wave, and a sawtooth with steps that need
/// the codes of 8 and 16 bits.
std::vector<std::vector<int>> knownLeads() {
    // Lead 0 is a sine of amplitude 800 with a period of 250 samples.
    std::vector<std::vector<int>> leads(2);
    for (int i = 0; i < 600; ++i) {
        leads[0].push_back(static_cast<int>(std::lround(800 * std::sin(2 * M_PI * i / 250.0))));
        // Lead 1 runs from -150 to 149 every 300 samples, with 2500 added at multiples of 97 and
        // -90 at multiples of 41; at i = 0 both apply, giving -150 + 2500 - 90 = 2260.
        leads[1].push_back(i % 300 - 150 + (i % 97 == 0 ? 2500 : 0) + (i % 41 == 0 ? -90 : 0));
    }
    return leads;
}

TEST(ScpReader, TheWfdbPackagesTestFileAsItsStandardDecoding) {
    if (!fs::exists(kScp / "test.scp") || !fs::exists(kScp / "expected" / "test.dat"))
        GTEST_SKIP() << "the shared SCP-ECG file is not there";
    Outcome<ScpEcg> ecg = decodeScpEcg(fileBytes(kScp / "test.scp"));
    ASSERT_TRUE(ecg.ok()) << ecg.error();
    // The shared file is stored with a subtracted reference beat, so the decoder must have added
    // it back.
    EXPECT_TRUE(ecg->referenceBeatAdded);
    EXPECT_EQ(ecg->samplesPerSecond, 500);
    ASSERT_EQ(ecg->leads.size(), 8u);
    // The standard decoding: 12 leads of 16-bit samples at 200 per mV (5 uV);
    // the file holds I, II and V1 to V6 (the others are derived from them).
    const std::string expected = fileBytes(kScp / "expected" / "test.dat");
    // 5000 samples of 12 leads at 2 bytes each; 5000 samples at 500 per second is 10 s.
    ASSERT_EQ(expected.size(), 5000u * 12 * 2);
    const std::vector<std::pair<std::string, int>> columns = {{"I", 0},  {"II", 1}, {"V1", 6},  {"V2", 7},
                                                              {"V3", 8}, {"V4", 9}, {"V5", 10}, {"V6", 11}};
    for (std::size_t k = 0; k < columns.size(); ++k) {
        const ScpEcg::Lead& lead = ecg->leads[k];
        EXPECT_EQ(lead.label, columns[k].first);
        ASSERT_EQ(lead.microvolts.size(), 5000u);
        double worst = 0;
        for (std::size_t i = 0; i < 5000; ++i) {
            // Samples are interleaved frame by frame, little-endian: sample i of column c starts
            // at byte 2 * (12i + c), so sample 1 of V1 (column 6) is at byte 36.
            std::size_t at = 2 * (12 * i + static_cast<std::size_t>(columns[k].second));
            auto digital = static_cast<int16_t>(static_cast<unsigned char>(expected[at]) |
                                                static_cast<unsigned char>(expected[at + 1]) << 8);
            // One step of the standard decoding is 5 uV, so the tolerance below allows a
            // difference of one step.
            worst = std::max(worst, std::fabs(lead.microvolts[i] - 5.0 * digital));
        }
        EXPECT_LE(worst, 5.0) << lead.label;
    }
}

// Runs the whole import on the shared file and compares its text output with the standard decoding
// resampled by the same routine.
TEST(ScpReader, TheWfdbPackagesTestFileImports) {
    if (!fs::exists(kScp / "test.scp")) GTEST_SKIP() << "the shared SCP-ECG file is not there";
    ScratchDir dir;
    std::string out, err;
    ASSERT_EQ(
        runImport({"--drives", dir.path().string(), "--unit", "uV", (kScp / "test.scp").string()}, out, err),
        0)
        << err;
    EXPECT_NE(out.find("8 leads, 10 s from 0 s, resampled from 500 to 1000 samples per second"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("columns: I, II, V1, V2, V3, V4, V5, V6"), std::string::npos) << out;
    // Each column against the standard decoding brought to 1000 per second the same way.
    if (!fs::exists(kScp / "expected" / "test.dat")) return;
    const std::string expected = fileBytes(kScp / "expected" / "test.dat");
    // The import writes the drive's data under d/data/map, one whitespace-separated row per
    // sample, one column per lead.
    std::ifstream written(dir.path() / "d/data/map/test.txt");
    std::vector<std::vector<double>> rows;
    for (std::string line; std::getline(written, line);) {
        std::istringstream fields(line);
        rows.emplace_back(std::istream_iterator<double>(fields), std::istream_iterator<double>());
    }
    // 10 s at 1000 samples per second.
    ASSERT_EQ(rows.size(), 10000u);
    const int columns[] = {0, 1, 6, 7, 8, 9, 10, 11};
    for (int k = 0; k < 8; ++k) {
        std::vector<double> standard;
        for (std::size_t i = 0; i < 5000; ++i) {
            std::size_t at = 2 * (12 * i + static_cast<std::size_t>(columns[k]));
            standard.push_back(5.0 * static_cast<int16_t>(static_cast<unsigned char>(expected[at]) |
                                                          static_cast<unsigned char>(expected[at + 1]) << 8));
        }
        // resampleTo1000 brings the 500-per-second standard decoding to the import's rate, so both
        // sides go through the same resampling.
        std::vector<double> resampled = resampleTo1000(standard, 500);
        ASSERT_EQ(resampled.size(), 10000u);
        double worst = 0;
        for (std::size_t j = 0; j < 10000; ++j) worst = std::max(worst, std::fabs(rows[j][k] - resampled[j]));
        EXPECT_LE(worst, 8.0) << "column "
                              << k + 1;  // 6.1 uV at most: the 5 uV steps of the standard decoding
    }
}

// One encoding under test: how section 6's values are stored, the order of differences applied
// before storing (0, 1 or 2), the sample interval written into section 6, and the samples per
// second the decoder must report for it.
struct EncodingCase {
    const char* name;
    enum { Raw, DefaultTable, OwnTable, TwoTables } coding;
    int differences;
    int microseconds;
    double rate;
};

class ScpEncodings : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(ScpEncodings, GiveTheirValuesBack) {
    const EncodingCase& c = GetParam();
    const std::vector<std::vector<int>> leads = knownLeads();
    // A table of the test's own: 0, ±1, ±2 in 2 to 4 bits, else 16 bits; a
    // second table that codes small values in other bits; switches between the two.
    const std::vector<testing::ScpCode> own = {{"00", 0},  {"010", 1},  {"011", -1},
                                               {"100", 2}, {"101", -2}, {"110", 0, 16}};
    // The two-table case extends the test's own table with a switch code "111" to table 2, and
    // gives table 2 a switch "000" back to table 1; both tables stay prefix-free.
    std::vector<testing::ScpCode> first = own, second = {{"1", 0}, {"011", 1}, {"010", -1}, {"001", 0, 16}};
    first.push_back({"111", 0, 0, 2});
    second.push_back({"000", 0, 0, 1});
    std::vector<std::vector<testing::ScpCode>> tables;
    if (c.coding == EncodingCase::DefaultTable) tables = {testing::scpDefaultCodes()};
    if (c.coding == EncodingCase::OwnTable) tables = {own};
    if (c.coding == EncodingCase::TwoTables) tables = {first, second};
    std::vector<std::string> coded;
    for (const std::vector<int>& lead : leads) {
        std::vector<int> stored = testing::scpDifferences(lead, c.differences);
        if (c.coding == EncodingCase::Raw) {
            std::string bytes;
            // Raw storage keeps each value as two little-endian bytes; the cast through uint16_t
            // stores negative values in two's complement.
            for (int value : stored) bytes += le(static_cast<uint32_t>(static_cast<uint16_t>(value)), 2);
            coded.push_back(bytes);
        } else {
            coded.push_back(
                testing::scpHuffmanCoded(stored, tables, c.coding == EncodingCase::TwoTables ? 7 : 0));
        }
    }
    std::map<int, std::string> sections = {
        {3, testing::scpLeadSection({1, 3}, 600, false)},
        {6, testing::scpDataSection(2500, c.microseconds, c.differences, false, coded)}};
    // For the default-table cases section 2 holds only the 16-bit number 19999 and no codes.
    if (c.coding == EncodingCase::DefaultTable) sections[2] = le(19999, 2);
    if (c.coding == EncodingCase::OwnTable || c.coding == EncodingCase::TwoTables)
        sections[2] = testing::scpHuffmanSection(tables);
    Outcome<ScpEcg> ecg = decodeScpEcg(testing::scpWholeFile(sections));
    ASSERT_TRUE(ecg.ok()) << ecg.error();
    EXPECT_EQ(ecg->samplesPerSecond, c.rate);
    EXPECT_EQ(ecg->microsecondsPerSample, c.microseconds);
    // The start comes from the date and time that scpWholeFile puts into section 1 when none is
    // given.
    EXPECT_EQ(ecg->start, "2024-03-05 06:07:08");
    EXPECT_EQ(ecg->microvoltsPerStep, 2.5);
    ASSERT_EQ(ecg->leads.size(), 2u);
    EXPECT_EQ(ecg->leads[0].label, "I");
    EXPECT_EQ(ecg->leads[1].label, "V1");
    for (std::size_t k = 0; k < 2; ++k) {
        ASSERT_EQ(ecg->leads[k].microvolts.size(), 600u);
        for (std::size_t i = 0; i < 600; ++i)
            ASSERT_EQ(ecg->leads[k].microvolts[i], 2.5 * leads[k][i]) << "lead " << k << " sample " << i;
    }
}

// 1667 us must be reported as exactly 600 per second, while 3000 us must give the unrounded 1e6 /
// 3000.
INSTANTIATE_TEST_SUITE_P(
    Each, ScpEncodings,
    ::testing::Values(EncodingCase{"raw", EncodingCase::Raw, 0, 2000, 500},
                      EncodingCase{"raw_first", EncodingCase::Raw, 1, 2000, 500},
                      EncodingCase{"default", EncodingCase::DefaultTable, 0, 2000, 500},
                      EncodingCase{"default_first", EncodingCase::DefaultTable, 1, 2000, 500},
                      EncodingCase{"default_second", EncodingCase::DefaultTable, 2, 2000, 500},
                      EncodingCase{"own_second", EncodingCase::OwnTable, 2, 1000, 1000},
                      EncodingCase{"two_tables_first", EncodingCase::TwoTables, 1, 4000, 250},
                      EncodingCase{"default_1667us", EncodingCase::DefaultTable, 2, 1667, 600},
                      EncodingCase{"raw_3000us", EncodingCase::Raw, 0, 3000, 1e6 / 3000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScpReader, ASubtractedReferenceBeatIsAddedBack) {
    // The truth: lead I is a residual (5 uV steps) plus, in the zone of each
    // beat of type 0, a reference beat of 1.25 uV steps; beats of type 1 keep
    // their values as they are. Outside the zones the residual is a straight
    // line, which the smoothing there keeps; inside it has noise of its own.
    const int samples = 1000, referenceSamples = 100, referenceFiducial = 40;
    // The reference beat is a Gaussian of height 4000 peaking at index 39, which is sample 40
    // counted from 1, the reference's fiducial point.
    std::vector<int> reference(referenceSamples), residual(samples);
    for (int r = 0; r < referenceSamples; ++r)
        reference[r] = static_cast<int>(std::lround(4000 * std::exp(-std::pow((r - 39) / 6.0, 2))));
    // Beats are {type, start, fiducial, end} in samples from 1; the type-1 beat must not receive
    // the reference.
    const std::vector<testing::ScpBeat> beats = {{0, 101, 140, 200}, {1, 1, 400, 1}, {0, 611, 650, 710}};
    for (int i = 0; i < samples; ++i) {
        residual[i] = i - 500;
        for (const auto& beat : beats)
            if (beat.type == 0 && i + 1 > beat.start && i + 1 < beat.end) residual[i] = (i * 7) % 23 - 11;
    }
    std::vector<double> truth(samples);
    for (int i = 0; i < samples; ++i) truth[i] = 5.0 * residual[i];
    for (const auto& beat : beats) {
        if (beat.type) continue;
        for (int s = beat.start; s <= beat.end; ++s)
            truth[s - 1] += 1.25 * reference[s - beat.fiducial + referenceFiducial - 1];
    }
    auto codes = std::vector<std::vector<testing::ScpCode>>{testing::scpDefaultCodes()};
    // Section 4's reference length of 200 ms matches 100 samples at 2000 us; section 5 stores the
    // reference at 1.25 uV steps and section 6 the residual at 5 uV steps.
    std::string file = testing::scpWholeFile(
        {{2, le(19999, 2)},
         {3, testing::scpLeadSection({1}, samples, true)},
         {4, testing::scpBeatSection(referenceSamples * 2, referenceFiducial, beats)},
         {5,
          testing::scpDataSection(1250, 2000, 2, false,
                                  {testing::scpHuffmanCoded(testing::scpDifferences(reference, 2), codes)})},
         {6,
          testing::scpDataSection(5000, 2000, 2, false,
                                  {testing::scpHuffmanCoded(testing::scpDifferences(residual, 2), codes)})}});
    Outcome<ScpEcg> ecg = decodeScpEcg(file);
    ASSERT_TRUE(ecg.ok()) << ecg.error();
    EXPECT_TRUE(ecg->referenceBeatAdded);
    ASSERT_EQ(ecg->leads[0].microvolts.size(), static_cast<std::size_t>(samples));
    // Exact equality: every value is a multiple of 1.25 or 5 and is exactly representable.
    for (int i = 0; i < samples; ++i) ASSERT_EQ(ecg->leads[0].microvolts[i], truth[i]) << i;
}

TEST(ScpReader, BimodalCompressionAtTheFullRate) {
    // A ramp of 4 steps a sample: outside the protected zones one value for
    // two samples (their mean, at their middle), which straight lines give back exactly.
    const int samples = 400;
    // Protected zones, inclusive, in samples from 1; outside them the rhythm data keep one value
    // per pair of samples.
    const std::vector<std::pair<int, int>> zones = {{101, 160}, {301, 330}};
    auto isProtected = [&zones](int s) {
        for (const auto& zone : zones)
            if (s >= zone.first && s <= zone.second) return true;
        return false;
    };
    std::vector<int> stored;
    // Pairs never cross a zone: samples 1-100, 161-300 and 331-400 each have an even count, so 400
    // samples are stored as 50 + 60 + 70 + 30 + 35 = 245 values.
    for (int s = 1; s <= samples;) {
        if (isProtected(s)) {
            stored.push_back(4 * s);
            ++s;
        } else {
            // The mean of 4s and 4(s + 1) is 4s + 2.
            stored.push_back(4 * s + 2);  // the mean of samples s and s + 1
            s += 2;
        }
    }
    auto codes = std::vector<std::vector<testing::ScpCode>>{testing::scpDefaultCodes()};
    // Section 6 is written at 4000 us, half the full rate, with first differences and the bimodal
    // flag; section 5's 2000 us gives the 500 per second expected below, and its single
    // zero-valued reference beat with only type-1 beats adds nothing.
    std::string file = testing::scpWholeFile(
        {{2, le(19999, 2)},
         {3, testing::scpLeadSection({2}, samples, false)},
         {4, testing::scpBeatSection(100, 40, {{1, 1, 130, 1}, {1, 1, 315, 1}}, zones)},
         {5, testing::scpDataSection(1000, 2000, 0, false, {testing::scpHuffmanCoded({0}, codes)})},
         {6,
          testing::scpDataSection(1000, 4000, 1, true,
                                  {testing::scpHuffmanCoded(testing::scpDifferences(stored, 1), codes)})}});
    Outcome<ScpEcg> ecg = decodeScpEcg(file);
    ASSERT_TRUE(ecg.ok()) << ecg.error();
    EXPECT_TRUE(ecg->bimodal);
    EXPECT_EQ(ecg->samplesPerSecond, 500);
    ASSERT_EQ(ecg->leads[0].microvolts.size(), static_cast<std::size_t>(samples));
    // With a step of 1000 nV, sample s must decode to 4 uV times s, both where values were stored
    // one per sample and where they were stored one per pair.
    for (int s = 1; s <= samples; ++s) ASSERT_DOUBLE_EQ(ecg->leads[0].microvolts[s - 1], 4.0 * s) << s;
}

TEST(ScpReader, AnIntervalOf1667MicrosecondsImportsAt600PerSecond) {
    ScratchDir dir;
    std::vector<int> wave;
    // 1800 samples at 1667 us make 3 s at the 600 per second the decoder must report.
    for (int i = 0; i < 1800; ++i)
        wave.push_back(static_cast<int>(std::lround(300 * std::sin(2 * M_PI * i / 600.0))));
    auto codes = std::vector<std::vector<testing::ScpCode>>{testing::scpDefaultCodes()};
    std::string path =
        dir.write("device.scp",
                  testing::scpWholeFile(
                      {{2, le(19999, 2)},
                       {3, testing::scpLeadSection({2}, 1800, false)},
                       {6, testing::scpDataSection(
                               5000, 1667, 2, false,
                               {testing::scpHuffmanCoded(testing::scpDifferences(wave, 2), codes)})}}))
            .string();
    std::string out, err;
    ASSERT_EQ(runImport({"--drives", (dir.path() / "drives").string(), path}, out, err), 0) << err;
    EXPECT_NE(out.find("1 lead, 3 s from 0 s, resampled from 600 to 1000 samples per second"),
              std::string::npos)
        << out;
    std::string list;
    // --list reports the format, the duration and the start date from section 1.
    ASSERT_EQ(runImport({"--list", path}, list, err), 0) << err;
    EXPECT_NE(list.find("SCP-ECG, 1 lead, 3 s"), std::string::npos) << list;
    EXPECT_NE(list.find("start: 2024-03-05 06:07:08"), std::string::npos) << list;
}

TEST(ScpReader, DamageIsRefusedNamingTheSection) {
    auto codes = std::vector<std::vector<testing::ScpCode>>{testing::scpDefaultCodes()};
    const std::string good = testing::scpWholeFile(
        {{2, le(19999, 2)},
         {3, testing::scpLeadSection({1}, 300, false)},
         {6, testing::scpDataSection(5000, 2000, 2, false,
                                     {testing::scpHuffmanCoded(std::vector<int>(300, 1), codes)})}});
    // The undamaged file must decode, so each failure below comes from its single change.
    ASSERT_TRUE(decodeScpEcg(good).ok()) << decodeScpEcg(good).error();
    // Section 0's pointers: 10 bytes a section after its 16-byte header, at byte 6.
    auto pointer = [](int id) { return static_cast<std::size_t>(6 + 16 + 10 * id); };
    // Returns a copy with `bytes` little-endian bytes of value written at `at`.
    auto put = [](std::string file, std::size_t at, uint32_t value, int bytes) {
        file.replace(at, static_cast<std::size_t>(bytes), le(value, bytes));
        return file;
    };
    // Reads a 4-byte little-endian value from the undamaged file.
    auto get = [&good](std::size_t at) {
        uint32_t value = 0;
        for (int k = 3; k >= 0; --k)
            value = value << 8 | static_cast<unsigned char>(good[at + static_cast<std::size_t>(k)]);
        return value;
    };
    // A pointer holds its id in 2 bytes, the length in 4 at +2 and the offset in 4 at +6; the
    // offset counts from 1.
    const uint32_t sixAt = get(pointer(6) + 6), sixLength = get(pointer(6) + 2);
    struct Damage {
        std::string file;
        std::string why;
    };
    std::string flipped = good;
    // Byte 30 of section 6 lies past its 16-byte header and 8 bytes of data header (step,
    // interval, differences, bimodal flag, one lead length), inside the coded values; only the
    // file CRC is rewritten, so section 6's CRC fails.
    flipped[sixAt - 1 + 30] ^= 0x40;  // a byte of section 6's data
    // Where a pointer is changed, scpWithCrcs rewrites section 0's CRC and the file's, so only the
    // intended check fails; bytes 6 + 4 are section 0's own length field; the byte at 6 + 16 + 4
    // lies in section 0's pointer table, whose CRC is left stale.
    const std::vector<Damage> damages = {
        {good.substr(0, good.size() - 2), "its length field says"},
        {put(good, 2, static_cast<uint32_t>(good.size() + 10), 4), "its length field says"},
        {put(good, 0, 0x1234, 2), "the file's CRC does not match its contents"},
        {testing::scpWithFileCrc(flipped), "section 6's CRC does not match its contents"},
        {testing::scpWithCrcs(put(good, pointer(6) + 6, static_cast<uint32_t>(good.size() + 1), 4)),
         "section 6 lies outside the file"},
        {testing::scpWithCrcs(put(good, pointer(6) + 2, sixLength - 2, 4)),
         "section 6's header gives its length"},
        {testing::scpWithCrcs(put(good, pointer(3) + 6, sixAt, 4)), "section 3's header names section 6"},
        {testing::scpWithCrcs(put(good, pointer(3) + 2, 8, 4)), "section 3 lies outside the file"},
        {testing::scpWithFileCrc(put(good, 6 + 4, 8, 4)), "section 0 lies outside the file"},
        {testing::scpWithFileCrc(put(good, 6 + 16 + 4, 0x41, 1)),
         "section 0's CRC does not match its contents"},
        {testing::scpWithFileCrc(put(good, 6 + 4, static_cast<uint32_t>(good.size()), 4)),
         "section 0 lies outside the file"},
    };
    for (const Damage& damage : damages) {
        Outcome<ScpEcg> ecg = decodeScpEcg(damage.file);
        ASSERT_FALSE(ecg.ok()) << damage.why;
        // Every refusal must begin with this prefix; rfind at position 0 tests for a prefix.
        EXPECT_EQ(ecg.error().rfind("the SCP-ECG file is damaged: ", 0), 0u) << ecg.error();
        EXPECT_NE(ecg.error().find(damage.why), std::string::npos) << ecg.error();
    }
}

TEST(ScpReader, TheImportSaysADamagedFileIsDamaged) {
    auto codes = std::vector<std::vector<testing::ScpCode>>{testing::scpDefaultCodes()};
    std::string file = testing::scpWholeFile(
        {{2, le(19999, 2)},
         {3, testing::scpLeadSection({1}, 1000, false)},
         {6, testing::scpDataSection(5000, 2000, 2, false,
                                     {testing::scpHuffmanCoded(std::vector<int>(1000, 3), codes)})}});
    ScratchDir dir;
    std::string flipped = file;
    // Section 6 is the highest id present and is written last, so a byte 3 from the end is in its
    // data; the file CRC is rewritten and section 6's is not.
    flipped[flipped.size() - 3] ^= 0x10;  // in section 6's data
    const std::string path = dir.write("bad.scp", testing::scpWithFileCrc(flipped)).string();
    std::string out, err;
    EXPECT_EQ(runImport({"--drives", (dir.path() / "drives").string(), path}, out, err), 1);
    EXPECT_EQ(err, "tracemark-import: " + path +
                       ": the SCP-ECG file is damaged: section 6's CRC does not match its contents\n");
    // A refused file must leave no drives directory behind.
    EXPECT_FALSE(fs::exists(dir.path() / "drives"));
    // A file cut short: its length field no longer fits, and libbiosig is not asked.
    const std::string cut = dir.write("cut.scp", file.substr(0, file.size() - 40)).string();
    err.clear();
    EXPECT_EQ(runImport({"--drives", (dir.path() / "drives").string(), cut}, out, err), 1);
    EXPECT_NE(err.find(": the SCP-ECG file is damaged: "), std::string::npos) << err;
}

TEST(ScpReader, RhythmDataShortOfTheirLeadAreRefused) {
    // Without section 2 and with no differences, section 6 holds raw 2-byte values: 598 bytes are
    // 299 values against the 300 samples section 3 gives the lead.
    const std::string file = testing::scpWholeFile(
        {{3, testing::scpLeadSection({1}, 300, false)},
         {6, testing::scpDataSection(5000, 2000, 0, false, {std::string(2 * 299, '\0')})}});
    Outcome<ScpEcg> ecg = decodeScpEcg(file);
    ASSERT_FALSE(ecg.ok());
    EXPECT_EQ(
        ecg.error(),
        "the SCP-ECG file is damaged: section 6 holds 299 values of lead I, section 3 promises 300 samples");
}

}  // namespace
}  // namespace tracemark
