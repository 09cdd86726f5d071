// The WFDB reader, the EDF/BDF header check and the libbiosig reader, on tiny
// records written here.

#include <gtest/gtest.h>

#include <cmath>

#include "recording/import/biosig_reader.h"
#include "recording/import/resample.h"
#include "recording/import/wfdb_reader.h"
#include "tests/import/record_writers.h"
#include "tests/test_support.h"

namespace tracemark {
namespace {

using testing::EdfSignal;
using testing::flacFile;
using testing::ScratchDir;

// ---------------------------------------------------------------- WFDB header

TEST(WfdbHeader, ReadsEveryOptionalField) {
    // The text mixes CRLF line ends, a comment before the record line, an indented comment and a
    // blank line between signal lines; the parser has to skip all of these and still find four
    // signal lines in order.
    Outcome<WfdbHeader> header = parseWfdbHeader(
        "# a comment before the record line\r\n"
        "rec 4 360/1024(0) 650000 12:44:02 10/12/2009\r\n"
        "rec.dat 212 200(-7)/uV 11 1024 995 -22131 0 MLII lead\r\n"
        "\r\n"
        "rec.dat 16x2+512 32.7675/\xb0\r\n"  // ends at gain/unit
        "rec.xyz 80 0\r\n"                   // gain 0: uncalibrated, the default 200
        "   # an indented comment\r\n"
        "rec.xyz 80 100 10 5\r\n");
    ASSERT_TRUE(header.ok()) << header.error();
    EXPECT_EQ(header->recordName, "rec");
    // Only the part before '/' is the frame rate: the 1024(0) after it leaves frameRate at 360.
    EXPECT_EQ(header->frameRate, 360);
    EXPECT_EQ(header->frameCount, 650000);
    // Four signal lines as the record line announces, though comments and a blank line come
    // between them.
    ASSERT_EQ(header->signals.size(), 4u);
    const WfdbSignal& s0 = header->signals[0];
    EXPECT_EQ(s0.fileName, "rec.dat");
    EXPECT_EQ(s0.format, 212);
    // The gain is the number before the parenthesis of "200(-7)/uV"; the unit is the text after
    // '/'.
    EXPECT_EQ(s0.gain, 200);
    EXPECT_EQ(s0.baseline, -7);  // written as gain(baseline): not the ADC zero 1024
    EXPECT_EQ(s0.units, "uV");
    EXPECT_EQ(s0.initialValue, 995);
    // A negative checksum is kept with its sign.
    EXPECT_EQ(s0.checksum, -22131);
    // Every field after the checksum column makes up the description, spaces included: "MLII lead"
    // stays one string.
    EXPECT_EQ(s0.description, "MLII lead");
    const WfdbSignal& s1 = header->signals[1];
    EXPECT_EQ(s1.format, 16);
    // "16x2+512" carries three values: format 16, 2 samples per frame after 'x', and a byte offset
    // of 512 after '+'.
    EXPECT_EQ(s1.samplesPerFrame, 2);
    EXPECT_EQ(s1.byteOffset, 512);
    // The unit is kept as its raw byte, not converted to UTF-8 (the EDF path through libbiosig
    // below does convert it).
    EXPECT_EQ(s1.units, "\xb0");
    // That line stops at gain/unit, so the checksum is an empty optional rather than 0.
    EXPECT_FALSE(s1.checksum);
    EXPECT_EQ(header->signals[2].gain, 200);
    // Without a unit after the gain the unit defaults to mV.
    EXPECT_EQ(header->signals[2].units, "mV");
    EXPECT_EQ(header->signals[3].baseline, 5);  // no baseline given: the ADC zero
}

// A record line of only name and signal count gets the frame rate 250 and no frame count.
TEST(WfdbHeader, DefaultsWithoutRateOrLength) {
    Outcome<WfdbHeader> header = parseWfdbHeader("r 1\nr.dat 16\n");
    ASSERT_TRUE(header.ok()) << header.error();
    EXPECT_EQ(header->frameRate, 250);
    // frameCount is an optional; with no length it stays empty instead of being 0.
    EXPECT_FALSE(header->frameCount);
}

// Each error that comes from one line names that line; mismatched counts across the whole header
// and an empty header carry no line number.
TEST(WfdbHeader, RefusesWithTheLine) {
    // clang-format off
    struct Case { const char* text; const char* error; } cases[] = {
        {"", "no record line"},
        {"# only comments\n", "no record line"},
        {"r 3 360 100\nr.dat 16\nr.dat 16\n", "the record line announces 3 signals, but 2 are listed"},
        {"r/2 2 360 100\n", "the record line announces 2 segments, but 0 are listed"},
        {"r/2 2 360 100\nr_1 50\nr_2\n", "line 3: the segment line gives no sample count"},
        {"data/r 2 360 100\n", "line 1: the record line names 'data/r', a path: a header names its record without folders"},
        {"r x 360\n", "line 1: the record line gives no signal count"},
        {"r 1 fast\n", "line 1: the sampling rate 'fast' is not a positive number"},
        {"r 0 360\n", "the record has no signals"},
        {"r 1 360\n\nr.dat 16y\n", "line 3: the format field '16y' cannot be read"},
        {"r 1 360\nr.dat 16 200(x)/mV\n", "line 2: the gain field '200(x)/mV' has no readable baseline"},
        {"r 1 360\nr.dat 16 200 12 0 1.5\n", "line 2: the initial value '1.5' is not a whole number"},
        {"r 1 360\nr.dat\n", "line 2: the signal line gives no format"},
    };
    // clang-format on
    for (const Case& c : cases) {
        Outcome<WfdbHeader> header = parseWfdbHeader(c.text);
        ASSERT_FALSE(header.ok()) << c.text;
        // The message is compared whole, so changing any wording breaks these cases.
        EXPECT_EQ(header.error(), c.error) << c.text;
    }
}

// ---------------------------------------------------------------- WFDB signal formats

TEST(WfdbFormats, DecodeWhatWasEncoded) {
    // Each format's extremes and a few values, in odd and even counts so that
    // a group of 212, 310 and 311 ends part-filled.
    struct Case {
        // The samples are digital values exactly as the format stores them.
        int format;
        std::vector<int> samples;
    } cases[] = {
        {16, {0, 1, -1, 32767, -32768, 1234}},
        {80, {0, 127, -128, 5, -7}},
        {212, {0, 2047, -2048, -1, 995, 1011, 7}},
        {310, {0, 511, -512, -1, 300, -300, 17}},
        {310, {1, 2, 3, 4}},
        {311, {0, 511, -512, -1, 300}},
        {311, {1, 2, 3, -4, 5, -6}},
        {8, {0, 127, -128, -1, 5}},  // differences as stored
        {24, {0, 8388607, -8388608, -1, 70000}},
        {32, {0, 2147483647, -2147483647 - 1, -1, 70000}},
        {61, {0, 32767, -32768, -1, 1234}},
        {160, {0, 32767, -32768, -1, 1234}},
    };
    // Each case encodes with the test writer, then checks the byte count and the decoding against
    // the samples it started from.
    for (const Case& c : cases) {
        std::string bytes = testing::wfdbBytes(c.format, c.samples);
        auto count = static_cast<int64_t>(c.samples.size());
        // The writer's byte length must map back to exactly the sample count: for 7 samples of 212
        // that is 11 bytes, three whole groups plus the two bytes that hold the seventh sample.
        EXPECT_EQ(wfdbSamplesIn(c.format, static_cast<int64_t>(bytes.size())), count) << c.format;
        // The samples come back raw: format 8 returns its stored differences here, and only
        // reading a record adds them up.
        EXPECT_EQ(decodeWfdbSamples(c.format, bytes, count), c.samples) << c.format;
    }
}

// Traced from the table: 212 gives 2 samples per 3 bytes, so 9 bytes give 6, 10 still 6, 11 give
// 7; for 310 and 311, 8 bytes give 6 and 10 give 7, but at 11 bytes 310 stays at 7 while 311
// reaches 8.
TEST(WfdbFormats, AFileCutInsideAGroupCountsOnlyTheWholeSamples) {
    // A sample needs all of its bits: one byte into a group of 212 (three
    // bytes, two samples) holds none, two bytes hold the first.
    // clang-format off
    struct Case { int format; int64_t bytes, samples; } cases[] = {
        {212, 9, 6}, {212, 10, 6}, {212, 11, 7},
        {310, 8, 6}, {310, 9, 6},  {310, 10, 7}, {310, 11, 7},
        {311, 8, 6}, {311, 9, 6},  {311, 10, 7}, {311, 11, 8},
        {16, 5, 2},  {80, 5, 5},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(wfdbSamplesIn(c.format, c.bytes), c.samples) << c.format << " in " << c.bytes << " bytes";
}

// ---------------------------------------------------------------- WFDB records

struct WfdbFixture : ::testing::Test {
    ScratchDir dir;
    // Paths are built inside this fixture's scratch folder, where the records are written.
    std::string at(const std::string& name) { return (dir.path() / name).string(); }
    // Asks for each channel from sample 0 over its whole sampleCount; the result holds one vector
    // per range, in the order asked.
    Outcome<std::vector<std::vector<double>>> readAll(SourceRecord& record) {
        std::vector<SampleRange> ranges;
        for (std::size_t k = 0; k < record.channels().size(); ++k)
            ranges.push_back({static_cast<int>(k), 0, record.channels()[k].sampleCount});
        return record.read(ranges);
    }
};

TEST_F(WfdbFixture, SeveralSignalsPerFileAndSeveralFiles) {
    // Three signals in format 16 in one file (one with two samples per frame)
    // and one in format 212 in another; each signal has its own calibration.
    std::vector<int> a = {10, 20, 30}, b = {1, 2, 3, 4, 5, 6}, c = {-5, -6, -7}, d = {100, -100, 7};
    std::vector<int> frames16;
    // Each frame of the file holds A, then B's two samples, then C, the same order the header
    // lists the signals and matching B's "x2".
    for (int f = 0; f < 3; ++f) frames16.insert(frames16.end(), {a[f], b[2 * f], b[2 * f + 1], c[f]});
    dir.write("r.dat", testing::wfdbBytes(16, frames16));
    dir.write("r.xyz", testing::wfdbBytes(212, d));
    // Each signal has its own gain(baseline)/unit, an initial value and the checksum of its
    // digital samples.
    dir.write("r.hea",
              "r 4 500 3\n"
              "r.dat 16 10(0)/mV 16 0 10 " +
                  std::to_string(testing::wfdbChecksum(a)) +
                  " 0 A\n"
                  "r.dat 16x2 2(1)/V 16 0 1 " +
                  std::to_string(testing::wfdbChecksum(b)) +
                  " 0 B\n"
                  "r.dat 16 1/uV 16 0 -5 " +
                  std::to_string(testing::wfdbChecksum(c)) +
                  " 0 C\n"
                  "r.xyz 212 100 12 0 100 " +
                  std::to_string(testing::wfdbChecksum(d)) + " 0 D\n");
    auto record = openWfdbRecord(at("r.hea"));
    ASSERT_TRUE(record.ok()) << record.error();
    const auto& channels = record.value()->channels();
    ASSERT_EQ(channels.size(), 4u);
    // B has two samples per frame at 500 frames per second, which makes 1000 per second and, over
    // 3 frames, 6 samples.
    EXPECT_EQ(channels[1].samplesPerSecond, 1000);
    EXPECT_EQ(channels[1].sampleCount, 6);
    EXPECT_EQ(channels[1].unit, "V");
    auto values = readAll(*record.value());
    ASSERT_TRUE(values.ok()) << values.error();
    // Physical value is (digital - baseline) / gain: A is 10/10 = 1; B is (1 - 1)/2 = 0 and (2 -
    // 1)/2 = 0.5; C's gain 1 keeps it as stored; D has no baseline, so the ADC zero 0 applies and
    // 7/100 gives 0.07.
    EXPECT_EQ(values.value()[0], (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(values.value()[1], (std::vector<double>{0, 0.5, 1, 1.5, 2, 2.5}));
    EXPECT_EQ(values.value()[2], (std::vector<double>{-5, -6, -7}));
    EXPECT_EQ(values.value()[3], (std::vector<double>{1, -1, 0.07}));

    // A stretch of one signal.
    auto stretch = record.value()->read({{1, 2, 3}});
    ASSERT_TRUE(stretch.ok());
    EXPECT_EQ(stretch.value()[0], (std::vector<double>{1, 1.5, 2}));
}

// Every damaged record yields one error line, whether it is refused while opening or while
// reading.
TEST_F(WfdbFixture, DamagedRecordsGiveOneLine) {
    std::vector<int> samples = {1, 2, 3, 4};
    std::string sum = std::to_string(testing::wfdbChecksum(samples));
    struct Case {
        const char* what;
        std::string header;
        std::string dat;
        std::string error;  // from opening, or else from reading
    } cases[] = {
        {"truncated signal file", "r 1 250 5\nr.dat 16\n", testing::wfdbBytes(16, samples),
         "r.dat is truncated: it holds 4 of the 5 frames the header promises"},
        {"odd byte of format 16", "r 1 250 4\nr.dat 16\n", testing::wfdbBytes(16, samples).substr(0, 7),
         "r.dat is truncated: it holds 3 of the 4 frames the header promises"},
        {"wrong checksum", "r 1 250 4\nr.dat 16 200 16 0 1 " + std::to_string(std::stoi(sum) + 1) + " 0 I\n",
         testing::wfdbBytes(16, samples),
         "signal 1 (I) fails its checksum: the header says " + std::to_string(std::stoi(sum) + 1) +
             ", the samples in r.dat sum to " + sum},
        {"checksum 0 with a sample count", "r 1 250 4\nr.dat 16 200 16 0 1 0 0 I\n",
         testing::wfdbBytes(16, samples),
         "signal 1 (I) fails its checksum: the header says 0, the samples in r.dat sum to " + sum},
        {"unknown format", "r 1 250 4\nr.dat 9\n", "",
         "signal 1 is in format 9; the formats read are 8, 16, 24, 32, 61, 80, 160, 212, 310, 311, 508, 516 "
         "and "
         "524"},
        {"negative skew", "r 1 250 4\nr.dat 16:-2\n", testing::wfdbBytes(16, samples),
         "signal 1 has a negative skew (-2)"},
        {"signal file above the header's folder", "r 1 250 4\n../r.dat 16\n", "",
         "signal 1 lies outside the header's folder (../r.dat): only files in it or in its subfolders are "
         "read"},
        {"signal file at an absolute path", "r 1 250 4\n/tmp/r.dat 16\n", "",
         "signal 1 lies outside the header's folder (/tmp/r.dat): only files in it or in its subfolders are "
         "read"},
        {"missing signal file", "r 1 250 4\nr.nope 16\n", "",
         "r.nope cannot be read (No such file or directory)"},
        {"signals of a file apart", "r 3 250 4\nr.dat 16\nr.xyz 16\nr.dat 16\n", "",
         "the signals of r.dat are not listed together"},
        {"more signals announced than listed", "r 2 250 4\nr.dat 16\n", "",
         "the record line announces 2 signals, but 1 are listed"},
    };
    // A fresh folder for each case keeps one case's files away from the next.
    for (const Case& c : cases) {
        ScratchDir fresh;
        fresh.write("r.hea", c.header);
        // r.dat is written even when empty, so "missing signal file" fails only on the r.nope the
        // header names.
        fresh.write("r.dat", c.dat);
        auto record = openWfdbRecord((fresh.path() / "r.hea").string());
        // Some faults are only seen once samples are read, so the error is taken from read() when
        // opening succeeds.
        std::string error = record.ok() ? readAll(*record.value()).error() : record.error();
        EXPECT_EQ(error, c.error) << c.what;
    }
}

// Unlike the "checksum 0 with a sample count" case above, this header gives no frame count, so its
// zero checksums are not held against the samples.
TEST_F(WfdbFixture, WhatTheFormatAllowsIsAccepted) {
    // The initial value counts only in the difference format: here it is the
    // unused -32768 of format 16 and is ignored; a checksum of 0 in a header
    // without a sample count only holds a place.
    std::vector<int> samples = {1, 2, 3, 4};
    dir.write("r.dat", testing::wfdbBytes(16, samples));
    dir.write("r.hea", "r 2 250\nr.dat 16 1 16 0 -32768 0 0 I\nr.dat 16 1 16 0 9 0 0 II\n");
    auto record = openWfdbRecord(at("r.hea"));
    ASSERT_TRUE(record.ok()) << record.error();
    auto values = readAll(*record.value());
    ASSERT_TRUE(values.ok()) << values.error();
    EXPECT_EQ(values.value()[0], (std::vector<double>{1, 3}));

    // Format 8: each byte is the difference from the sample before, the first
    // from the initial value.
    dir.write("d.dat", testing::wfdbBytes(8, {5, -2, 0, 127, -128}));
    // Each difference is added to the sample before it, starting from -100: -95, -97, -97, then
    // +127 gives 30 and -128 gives -98; the checksum is taken over these summed values.
    dir.write("d.hea", "d 1 250 5\nd.dat 8 1 8 0 -100 " +
                           std::to_string(testing::wfdbChecksum({-95, -97, -97, 30, -98})) + " 0 I\n");
    auto differences = openWfdbRecord(at("d.hea"));
    ASSERT_TRUE(differences.ok()) << differences.error();
    values = readAll(*differences.value());
    ASSERT_TRUE(values.ok()) << values.error();
    EXPECT_EQ(values.value()[0], (std::vector<double>{-95, -97, -97, 30, -98}));
}

// 2147483600 + 127 = 2147483727, above the largest 32-bit int (2147483647); the running sum must
// be wider than int for the values to keep rising.
TEST_F(WfdbFixture, DifferencesSumBeyondTheRangeOfAnInt) {
    // An initial value near the largest int and rising differences: the samples go on rising.
    const std::vector<int64_t> expected = {2147483727, 2147483854, 2147483854};
    dir.write("up.dat", testing::wfdbBytes(8, {127, 127, 0}));
    // The checksum is computed from the int64 values, so it too has to be correct beyond int
    // range.
    dir.write("up.hea", "up 1 250 3\nup.dat 8 1 8 0 2147483600 " +
                            std::to_string(testing::wfdbChecksum(expected)) + " 0 I\n");
    auto record = openWfdbRecord(at("up.hea"));
    ASSERT_TRUE(record.ok()) << record.error();
    auto values = readAll(*record.value());
    ASSERT_TRUE(values.ok()) << values.error();
    EXPECT_EQ(values.value()[0], std::vector<double>(expected.begin(), expected.end()));
}

TEST_F(WfdbFixture, InvalidMarkersAreNoValue) {
    // The most negative value of each format marks a missing sample.
    struct Case {
        int format;
        int marker;
    } cases[] = {{16, -32768}, {61, -32768}, {160, -32768}, {24, -8388608}, {32, -2147483647 - 1},
                 {80, -128},   {212, -2048}, {310, -512},   {311, -512}};
    for (const Case& c : cases) {
        ScratchDir fresh;
        std::vector<int> samples = {4, c.marker, 6};
        fresh.write("r.dat", testing::wfdbBytes(c.format, samples));
        // Gain 2 with no baseline uses the ADC zero 0, so 4 and 6 come out as 2 and 3 while the
        // marker is NaN and not scaled.
        fresh.write("r.hea", "r 1 250 3\nr.dat " + std::to_string(c.format) + " 2 16 0 0 " +
                                 std::to_string(testing::wfdbChecksum(samples)) + " 0 I\n");
        auto record = openWfdbRecord((fresh.path() / "r.hea").string());
        ASSERT_TRUE(record.ok()) << c.format << ": " << record.error();
        auto values = readAll(*record.value());
        ASSERT_TRUE(values.ok()) << c.format << ": " << values.error();
        // The samples around the marker keep their values, so one missing sample does not shift
        // the others.
        EXPECT_EQ(values.value()[0][0], 2) << c.format;
        EXPECT_TRUE(std::isnan(values.value()[0][1])) << c.format;
        EXPECT_EQ(values.value()[0][2], 3) << c.format;
    }
}

// A skew moves each sample of a signal later by that many frames and takes them off its length.
TEST_F(WfdbFixture, SkewAndSubfolders) {
    // Signal B is recorded 2 frames late: its sample of frame f is stored in
    // frame f + 2, so it has 2 samples fewer. Its file lies in a subfolder.
    std::vector<int> frames = {10, 0, 11, 0, 12, 20, 13, 21, 14, 22};
    dir.write("signals/r.dat", testing::wfdbBytes(16, frames));
    // In "16:2" the part after ':' is the skew; the checksums 60 (10 + ... + 14) and 63 (20 + 21 +
    // 22) cover only the samples each signal really has.
    dir.write("r.hea",
              "r 2 250 5 12:44:02 10/12/2009\nsignals/r.dat 16 1 12 0 10 60 0 A\nsignals/r.dat 16:2 1 12 0 0 "
              "63 0 B\n");
    // Files beside the header that share the record's name; only r.atr and r.qrs are expected
    // among the annotation files, not r.edf.
    dir.write("r.atr", "x");
    dir.write("r.qrs", "x");
    dir.write("r.edf", "x");
    auto record = openWfdbRecord(at("r.hea"));
    ASSERT_TRUE(record.ok()) << record.error();
    EXPECT_EQ(record.value()->channels()[0].sampleCount, 5);
    // Of B's 5 stored slots, the first 2 come before its first sample, leaving 3.
    EXPECT_EQ(record.value()->channels()[1].sampleCount, 3);
    // resolutionBits is the ADC resolution column (12), not the storage format's 16 bits.
    EXPECT_EQ(record.value()->channels()[1].resolutionBits, 12);
    // startText puts the date before the time, the reverse of the header's order.
    EXPECT_EQ(record.value()->startText(), "10/12/2009 12:44:02");
    EXPECT_EQ(record.value()->annotationFiles(), (std::vector<std::string>{"r.atr", "r.qrs"}));
    auto values = readAll(*record.value());
    ASSERT_TRUE(values.ok()) << values.error();
    EXPECT_EQ(values.value()[0], (std::vector<double>{10, 11, 12, 13, 14}));
    EXPECT_EQ(values.value()[1], (std::vector<double>{20, 21, 22}));
}

// The record line "s/3" announces three segments; a "~" line of 2 is a gap of 2 frames with no
// samples.
TEST_F(WfdbFixture, RecordsOfSeveralSegments) {
    // Fixed layout: two segments of signals A and B with a gap of 2 frames
    // ("~") between them.
    dir.write("s_1.dat", testing::wfdbBytes(16, {1, 10, 2, 20, 3, 30}));
    dir.write("s_1.hea", "s_1 2 250 3\ns_1.dat 16 1 16 0 0 6 0 A\ns_1.dat 16 1 16 0 0 60 0 B\n");
    dir.write("s_2.dat", testing::wfdbBytes(16, {4, 40}));
    dir.write("s_2.hea", "s_2 2 250 1\ns_2.dat 16 2 16 0 0 4 0 A\ns_2.dat 16 2 16 0 0 40 0 B\n");
    dir.write("s.hea", "s/3 2 250 6 10:00:00\ns_1 3\n~ 2\ns_2 1\n");
    auto fixed = openWfdbRecord(at("s.hea"));
    ASSERT_TRUE(fixed.ok()) << fixed.error();
    ASSERT_EQ(fixed.value()->channels().size(), 2u);
    EXPECT_EQ(fixed.value()->channels()[1].label, "B");
    // B's length counts every segment and the gap: 3 + 2 + 1 = 6.
    EXPECT_EQ(fixed.value()->channels()[1].sampleCount, 6);
    EXPECT_EQ(fixed.value()->startText(), "10:00:00");
    auto values = readAll(*fixed.value());
    ASSERT_TRUE(values.ok()) << values.error();
    const std::vector<double>& b = values.value()[1];
    EXPECT_EQ(b[0], 10);
    EXPECT_EQ(b[2], 30);
    // The gap's two frames read as NaN, like invalid markers.
    EXPECT_TRUE(std::isnan(b[3]) && std::isnan(b[4]));
    EXPECT_EQ(b[5], 20);  // segment 2's own gain: 40 steps of 2 per unit

    // Variable layout: the layout header lists A and B; segment v_2 holds
    // only B, so A has no value there.
    dir.write("v_layout.hea", "v_layout 2 250 0\n~ 0 1/mV 16 0 0 0 0 A\n~ 0 1/mV 16 0 0 0 0 B\n");
    dir.write("v_2.dat", testing::wfdbBytes(16, {7, 8}));
    dir.write("v_2.hea", "v_2 1 250 2\nv_2.dat 16 1 16 0 0 15 0 B\n");
    dir.write("v.hea", "v/3 2 250 5\nv_layout 0\ns_1 3\nv_2 2\n");
    auto variable = openWfdbRecord(at("v.hea"));
    ASSERT_TRUE(variable.ok()) << variable.error();
    // The layout segment carries no samples, so only the two segments holding data are counted.
    EXPECT_EQ(variable.value()->formatName(), "WFDB, 2 segments");
    values = readAll(*variable.value());
    ASSERT_TRUE(values.ok()) << values.error();
    // A's third sample comes from s_1; from index 3 v_2 has no A, so it reads as NaN.
    EXPECT_EQ(values.value()[0][2], 3);
    EXPECT_TRUE(std::isnan(values.value()[0][3]));
    // B runs on across the segments: 10, 20, 30 from s_1 at gain 1, then 7 and 8 from v_2.
    EXPECT_EQ(values.value()[1], (std::vector<double>{10, 20, 30, 7, 8}));

    // A segment that is itself of several segments, or missing, is refused.
    dir.write("w.hea", "w/1 2 250 6\ns 6\n");
    EXPECT_EQ(openWfdbRecord(at("w.hea")).error(), "segment s: is itself a record of several segments");
    dir.write("x.hea", "x/1 2 250 6\nnope 6\n");
    EXPECT_EQ(openWfdbRecord(at("x.hea")).error(),
              "segment nope: cannot be read (No such file or directory)");
}

TEST_F(WfdbFixture, FlacFormats) {
    // Two signals in one FLAC file per format, with each format's extremes and
    // its invalid marker (the most negative value) read as no value.
    struct Case {
        int format, bits;
    } cases[] = {{508, 8}, {516, 16}, {524, 24}};
    for (const Case& c : cases) {
        ScratchDir fresh;
        // top is the largest value for the bit width: 127, 32767 or 8388607; -(top + 1) is the
        // marker.
        int top = (1 << (c.bits - 1)) - 1;
        std::vector<int> a = {0, top, -top, 5, -(top + 1)}, b = {1, 2, 3, 4, 5};
        fresh.write("f.dat", flacFile({a, b}, c.bits));
        std::string format = std::to_string(c.format);
        // Gain 1 with no baseline gives physical values equal to the digital ones, which the loop
        // below compares directly.
        fresh.write("f.hea", "f 2 250 5\nf.dat " + format + " 1 " + std::to_string(c.bits) + " 0 0 " +
                                 std::to_string(testing::wfdbChecksum(a)) + " 0 A\nf.dat " + format + " 1 " +
                                 std::to_string(c.bits) + " 0 1 " + std::to_string(testing::wfdbChecksum(b)) +
                                 " 0 B\n");
        auto record = openWfdbRecord((fresh.path() / "f.hea").string());
        ASSERT_TRUE(record.ok()) << c.format << ": " << record.error();
        auto values = readAll(*record.value());
        ASSERT_TRUE(values.ok()) << c.format << ": " << values.error();
        for (int i = 0; i < 4; ++i) EXPECT_EQ(values.value()[0][i], a[i]) << c.format << " " << i;
        // The marker is the last sample of A, so it shows that values after the decoded frames are
        // not shifted.
        EXPECT_TRUE(std::isnan(values.value()[0][4])) << c.format;
        EXPECT_EQ(values.value()[1], (std::vector<double>{1, 2, 3, 4, 5})) << c.format;
    }
    // A FLAC file of another shape than the header says, or truncated, is refused.
    dir.write("g.dat", flacFile({{1, 2, 3}}, 16));
    // Two signals in g.dat call for two FLAC channels, but the file holds one.
    dir.write("g.hea", "g 2 250 3\ng.dat 516\ng.dat 516\n");
    EXPECT_EQ(openWfdbRecord(at("g.hea")).error(),
              "g.dat holds 1 channels of 16 bits, not the 2 signals of 16 bits the header gives it");
    // One signal for 4 frames against 3 samples in the file.
    dir.write("h.hea", "h 1 250 4\ng.dat 516\n");
    EXPECT_EQ(openWfdbRecord(at("h.hea")).error(),
              "g.dat is truncated: it holds 3 of the 4 frames the header promises");
}

TEST_F(WfdbFixture, ShortAndDamagedPartsAreRefused) {
    // A record line with no segments; a segment's line asking one frame more than its header holds.
    dir.write("s_1.dat", testing::wfdbBytes(16, {1, 10, 2, 20, 3, 30}));
    dir.write("s_1.hea", "s_1 2 250 3\ns_1.dat 16 1 16 0 0 6 0 A\ns_1.dat 16 1 16 0 0 60 0 B\n");
    // The "/0" after the name gives zero segments, which is refused as no segment count.
    dir.write("none.hea", "none/0 2 250 0\n");
    EXPECT_EQ(openWfdbRecord(at("none.hea")).error(),
              "line 1: the record line gives no segment count in 'none/0'");
    // The second segment line asks s_1 for 4 frames, but s_1.hea holds 3.
    dir.write("long.hea", "long/2 2 250 7\ns_1 3\ns_1 4\n");
    EXPECT_EQ(openWfdbRecord(at("long.hea")).error(),
              "segment s_1 holds fewer samples than the record's header gives it");
    // The same segment may stand twice when each line asks no more than it holds.
    dir.write("fits.hea", "fits/2 2 250 6\ns_1 3\ns_1 3\n");
    EXPECT_TRUE(openWfdbRecord(at("fits.hea")).ok());

    // A FLAC stream whose frames are damaged.
    std::vector<int> ramp;
    // A varied but repeatable signal, so the FLAC frames carry real data for the damage to hit.
    for (int i = 0; i < 4000; ++i) ramp.push_back((i * 37) % 1000 - 500);
    std::string damaged = flacFile({ramp}, 16);
    // Flips bits in a byte near the end, inside the compressed frames rather than the stream's
    // header.
    damaged[damaged.size() - 40] ^= 0x55;
    dir.write("d.dat", damaged);
    dir.write("d.hea", "d 1 250 4000\nd.dat 516\n");
    auto record = openWfdbRecord(at("d.hea"));
    // The damage may show only when decoding, so the read error counts as well.
    std::string error = record.ok() ? readAll(*record.value()).error() : record.error();
    EXPECT_EQ(error, "d.dat is a damaged FLAC stream");
}

// ---------------------------------------------------------------- EDF/BDF header

TEST(EdfHeader, ChecksTheFixedHeader) {
    EdfSignal signal;
    signal.samplesPerRecord = 4;
    std::string good = testing::edfFile({signal}, 3);
    // The header bytes and the file size are given apart, so truncation can be tested by a smaller
    // size without cutting the string.
    auto layout = checkEdfHeader(good, static_cast<int64_t>(good.size()));
    ASSERT_TRUE(layout.ok()) << layout.error();
    EXPECT_EQ(layout->recordCount, 3);
    EXPECT_EQ(layout->signals[0].samplesPerRecord, 4);

    // A size of 0 means the whole content's length, as the call in the loop shows.
    struct Case {
        const char* what;
        std::string file;
        int64_t size;
        std::string error;
    } cases[] = {
        {"cut short", good.substr(0, 100), 100, "the EDF header is cut short (100 of 256 bytes)"},
        {"malformed EDF+ start date", testing::edfFile({signal}, 3, "1", "Startdate 010JAN-2020 X X X"), 0,
         "the EDF header has a malformed EDF+ start date '010JAN-2020'"},
        {"truncated data", good, static_cast<int64_t>(good.size()) - 1,
         "the EDF file is truncated: it holds 2 of the 3 data records its header promises"},
        {"no record count", testing::edfFile({signal}, 3, "1", "Startdate X X X X", "many"), 0,
         "the EDF header has no readable number of data records"},
        {"zero duration", testing::edfFile({signal}, 3, "0"), 0,
         "the EDF header has no positive duration of a data record"},
        {"header bytes", good.substr(0, 184) + "999     " + good.substr(192), 0,
         "the EDF header gives 999 header bytes for 1 signals"},
        {"digital range", good.substr(0, 256 + 120) + "5       " + "5       " + good.substr(256 + 136), 0,
         "the EDF header gives signal 1 no usable digital range"},
    };
    for (const Case& c : cases) {
        // Each case's size either stands in for a shorter file or falls back to the file string's
        // own length.
        auto checked = checkEdfHeader(c.file, c.size ? c.size : static_cast<int64_t>(c.file.size()));
        ASSERT_FALSE(checked.ok()) << c.what;
        EXPECT_EQ(checked.error(), c.error) << c.what;
    }
}

TEST(BiosigRecord, ReadsAnEdfWithItsLabelsAndUnits) {
    ScratchDir dir;
    EdfSignal a, b, notes;
    a.label = "II";
    a.samplesPerRecord = 4;
    a.samples = {-32768, -1, 0, 1, 2, 3, 4, 32767};  // the digital limits stay values
    b.label = "temp";
    // A single byte \xb0 before "C", the degree sign in Latin-1.
    b.unit =
        "\xb0"
        "C";
    b.samplesPerRecord = 2;
    b.samples = {10, 20, 30, 40};
    notes.label = "EDF Annotations";
    notes.unit = "";
    notes.samplesPerRecord = 2;
    // edfFile takes the signals and the number of data records; with samplesPerRecord 4 and 2 per
    // record, the rates checked below are 4 and 2 per second.
    std::string path = dir.write("r.edf", testing::edfFile({a, b, notes}, 2)).string();
    auto record = openBiosigRecord(path);
    ASSERT_TRUE(record.ok()) << record.error();
    const auto& channels = record.value()->channels();
    ASSERT_EQ(channels.size(), 3u);
    EXPECT_EQ(channels[0].label, "II");
    EXPECT_EQ(channels[0].samplesPerSecond, 4);
    // The Latin-1 degree byte comes back as its UTF-8 pair \xc2\xb0.
    EXPECT_EQ(channels[1].unit,
              "\xc2\xb0"
              "C");
    EXPECT_EQ(channels[1].samplesPerSecond, 2);
    // The annotation channel is listed as a channel and flagged, not dropped.
    EXPECT_TRUE(channels[2].annotations);
    // step is the physical size of one digital step: -32768 becomes -32.768 in the values below.
    EXPECT_NEAR(channels[0].step, 0.001, 1e-12);

    // The second data record too: libbiosig 2.5 misreads reads that start there.
    auto values = record.value()->read({{0, 0, 8}, {1, 1, 3}});
    ASSERT_TRUE(values.ok()) << values.error();
    std::vector<double> expectedA = {-32.768, -0.001, 0, 0.001, 0.002, 0.003, 0.004, 32.767};
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(values.value()[0][i], expectedA[i], 1e-9) << i;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(values.value()[1][i], 0.001 * (20 + 10 * i), 1e-9) << i;
}

TEST(BiosigRecord, ReadsABdfWith24BitSamples) {
    ScratchDir dir;
    EdfSignal signal;
    signal.label = "Fp1";
    signal.unit = "uV";
    // Physical range equal to the digital range gives a step of 1, so values come back as the
    // digital samples.
    signal.physicalMin = "-8388608";
    signal.physicalMax = "8388607";
    signal.digitalMin = -8388608;
    signal.digitalMax = 8388607;
    signal.samplesPerRecord = 3;
    signal.samples = {-8388608, -1, 0, 1, 70000, 8388607};
    // The last argument makes the file BDF, with 3-byte samples.
    std::string bdf = testing::edfFile({signal}, 2, "1", "X", "", true);
    // Each record holds 3 samples of 3 bytes; 3 bytes fewer leave only the first of the 2 records
    // whole.
    auto layout = checkEdfHeader(bdf, static_cast<int64_t>(bdf.size()) - 3);
    EXPECT_EQ(layout.error(),
              "the BDF file is truncated: it holds 1 of the 2 data records its header promises");
    auto record = openBiosigRecord(dir.write("r.bdf", bdf).string());
    ASSERT_TRUE(record.ok()) << record.error();
    EXPECT_EQ(record.value()->formatName(), "BDF");
    auto values = record.value()->read({{0, 0, 6}});
    ASSERT_TRUE(values.ok()) << values.error();
    // The tolerance allows for floating-point scaling of 24-bit values.
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(values.value()[0][i], signal.samples[i], 1e-6) << i;
}

TEST(BiosigRecord, DamagedFilesGiveOneLine) {
    ScratchDir dir;
    EdfSignal signal;
    signal.samplesPerRecord = 4;
    struct Case {
        const char* what;
        std::string content;
        std::string error;
    } cases[] = {
        {"garbage", std::string(300, 'x'), "libbiosig cannot read it: "},
        {"empty", "", "libbiosig cannot read it: "},
        {"malformed start date", testing::edfFile({signal}, 2, "1", "Startdate 010JAN-2020 X X X"),
         "the EDF header has a malformed EDF+ start date '010JAN-2020'"},
        {"truncated", testing::edfFile({signal}, 2).substr(0, 512 + 10),
         "the EDF file is truncated: it holds 1 of the 2 data records its header promises"},
    };
    // Each case reuses bad.edf, overwriting what the case before wrote.
    for (const Case& c : cases) {
        std::string path = dir.write("bad.edf", c.content).string();
        auto record = openBiosigRecord(path);
        ASSERT_FALSE(record.ok()) << c.what;
        // Only the prefix is compared, since libbiosig's own text can follow it.
        EXPECT_EQ(record.error().substr(0, c.error.size()), c.error) << c.what << ": " << record.error();
        // The whole error must stay on one line, whatever the library adds.
        EXPECT_EQ(record.error().find('\n'), std::string::npos) << c.what;
    }
}

TEST(BiosigRecord, ACrashOfTheLibraryIsOneLine) {
    // libbiosig 2.5 dereferences a null pointer on this start date; the header
    // check refuses it first, and without the check the child's crash is told.
    ScratchDir dir;
    EdfSignal signal;
    signal.samplesPerRecord = 4;
    std::string path =
        dir.write("bad.edf", testing::edfFile({signal}, 2, "1", "Startdate 010JAN-2020 X X X")).string();
    // false turns off the header check that would refuse this date first, so the library itself
    // reads it.
    auto record = openBiosigRecord(path, false);
    ASSERT_FALSE(record.ok());
    // rfind at position 0 is a prefix test; what follows the opening parenthesis may vary.
    EXPECT_EQ(record.error().rfind("libbiosig crashed reading it (", 0), 0u) << record.error();
}

// 300 records of 1000 samples are 300000 doubles of 8 bytes, 2.4 MB against a limit of 1 << 20
// bytes.
TEST(BiosigRecord, ItsLimitsGiveOneLineNamingThem) {
    // 300 s at 1000 per second come back as 2.4 MB of doubles: more than a
    // limit of 1 MB. A time limit of 0 s has passed before the child answers.
    ScratchDir dir;
    EdfSignal signal;
    std::string path = dir.write("r.edf", testing::edfFile({signal}, 300)).string();
    // The limits are seconds, then bytes: 120 s and 1 MB; opening fits within them, only the large
    // read does not.
    auto record = openBiosigRecord(path, true, {120, 1 << 20});
    ASSERT_TRUE(record.ok()) << record.error();
    // The read asks for every sample at once, going over the memory limit.
    auto values = record.value()->read({{0, 0, 300000}});
    EXPECT_EQ(
        values.error(),
        "libbiosig needs more than the reader's memory limit of 1 MB to read it: fewer --leads, a shorter or "
        "earlier segment, or the record converted to EDF may help");
    // A time limit of 0 s with 2 GB of memory: the reader fails on time already at opening.
    auto late = openBiosigRecord(path, true, {0, int64_t{2} << 30});
    EXPECT_EQ(
        late.error(),
        "libbiosig did not finish reading it within the reader's time limit of 0 s: a shorter or earlier "
        "segment, fewer --leads, or the record converted to EDF may help");
}

// ---------------------------------------------------------------- resampling

TEST(Resample, KeepsASineAndItsTimes) {
    // 7 Hz at 250 per second: output j must be the sine at j msec, also at the ends.
    for (int rate : {250, 360, 128}) {
        // Four seconds of input at each rate: 1000, 1440 or 512 samples.
        std::vector<double> in(static_cast<std::size_t>(rate) * 4);
        for (std::size_t i = 0; i < in.size(); ++i) in[i] = std::sin(2 * M_PI * 7 * i / rate);
        // Sample j of the output lands at j msec, so 4 s give 4000 values whatever the input rate.
        std::vector<double> out = resampleTo1000(in, rate);
        ASSERT_EQ(out.size(), 4000u) << rate;
        double worstMiddle = 0;
        // The check runs from 200 msec to 3.8 s, where the filter has input on both sides.
        for (std::size_t j = 200; j < 3800; ++j)
            worstMiddle = std::max(worstMiddle, std::fabs(out[j] - std::sin(2 * M_PI * 7 * j / 1000.0)));
        // 1e-4 of a unit sine bounds the filter's error in that stretch.
        EXPECT_LT(worstMiddle, 1e-4) << rate;
    }
}

}  // namespace
}  // namespace tracemark
