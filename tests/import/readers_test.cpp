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
using testing::ScratchDir;

// ---------------------------------------------------------------- WFDB header

TEST(WfdbHeader, ReadsEveryOptionalField) {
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
    EXPECT_EQ(header->frameRate, 360);
    EXPECT_EQ(header->frameCount, 650000);
    ASSERT_EQ(header->signals.size(), 4u);
    const WfdbSignal& s0 = header->signals[0];
    EXPECT_EQ(s0.fileName, "rec.dat");
    EXPECT_EQ(s0.format, 212);
    EXPECT_EQ(s0.gain, 200);
    EXPECT_EQ(s0.baseline, -7);  // written as gain(baseline): not the ADC zero 1024
    EXPECT_EQ(s0.units, "uV");
    EXPECT_EQ(s0.initialValue, 995);
    EXPECT_EQ(s0.checksum, -22131);
    EXPECT_EQ(s0.description, "MLII lead");
    const WfdbSignal& s1 = header->signals[1];
    EXPECT_EQ(s1.format, 16);
    EXPECT_EQ(s1.samplesPerFrame, 2);
    EXPECT_EQ(s1.byteOffset, 512);
    EXPECT_EQ(s1.units, "\xb0");
    EXPECT_FALSE(s1.checksum);
    EXPECT_EQ(header->signals[2].gain, 200);
    EXPECT_EQ(header->signals[2].units, "mV");
    EXPECT_EQ(header->signals[3].baseline, 5);  // no baseline given: the ADC zero
}

TEST(WfdbHeader, DefaultsWithoutRateOrLength) {
    Outcome<WfdbHeader> header = parseWfdbHeader("r 1\nr.dat 16\n");
    ASSERT_TRUE(header.ok()) << header.error();
    EXPECT_EQ(header->frameRate, 250);
    EXPECT_FALSE(header->frameCount);
}

TEST(WfdbHeader, RefusesWithTheLine) {
    // clang-format off
    struct Case { const char* text; const char* error; } cases[] = {
        {"", "no record line"},
        {"# only comments\n", "no record line"},
        {"r 3 360 100\nr.dat 16\nr.dat 16\n", "the record line announces 3 signals, but 2 are listed"},
        {"r/2 2 360 100\n", "line 1: a record of several segments (r/2) cannot be read"},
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
        EXPECT_EQ(header.error(), c.error) << c.text;
    }
}

// ---------------------------------------------------------------- WFDB signal formats

TEST(WfdbFormats, DecodeWhatWasEncoded) {
    // Each format's extremes and a few values, in odd and even counts so that
    // a group of 212, 310 and 311 ends part-filled.
    struct Case {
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
    };
    for (const Case& c : cases) {
        std::string bytes = testing::wfdbBytes(c.format, c.samples);
        auto count = static_cast<int64_t>(c.samples.size());
        EXPECT_EQ(wfdbSamplesIn(c.format, static_cast<int64_t>(bytes.size())), count) << c.format;
        EXPECT_EQ(decodeWfdbSamples(c.format, bytes, count), c.samples) << c.format;
    }
}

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
    std::string at(const std::string& name) { return (dir.path() / name).string(); }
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
    for (int f = 0; f < 3; ++f) frames16.insert(frames16.end(), {a[f], b[2 * f], b[2 * f + 1], c[f]});
    dir.write("r.dat", testing::wfdbBytes(16, frames16));
    dir.write("r.xyz", testing::wfdbBytes(212, d));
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
    EXPECT_EQ(channels[1].samplesPerSecond, 1000);
    EXPECT_EQ(channels[1].sampleCount, 6);
    EXPECT_EQ(channels[1].unit, "V");
    auto values = readAll(*record.value());
    ASSERT_TRUE(values.ok()) << values.error();
    EXPECT_EQ(values.value()[0], (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(values.value()[1], (std::vector<double>{0, 0.5, 1, 1.5, 2, 2.5}));
    EXPECT_EQ(values.value()[2], (std::vector<double>{-5, -6, -7}));
    EXPECT_EQ(values.value()[3], (std::vector<double>{1, -1, 0.07}));

    // A stretch of one signal.
    auto stretch = record.value()->read({{1, 2, 3}});
    ASSERT_TRUE(stretch.ok());
    EXPECT_EQ(stretch.value()[0], (std::vector<double>{1, 1.5, 2}));
}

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
        {"wrong initial value", "r 1 250 4\nr.dat 16 200 16 0 9 " + sum + " 0 I\n",
         testing::wfdbBytes(16, samples), "signal 1 (I) starts at 1 in r.dat, but the header says 9"},
        {"unknown format", "r 1 250 4\nr.dat 8\n", "",
         "signal 1 is in format 8; the formats read are 16, 212, 80, 310 and 311"},
        {"missing signal file", "r 1 250 4\nr.nope 16\n", "",
         "r.nope cannot be read (No such file or directory)"},
        {"signals of a file apart", "r 3 250 4\nr.dat 16\nr.xyz 16\nr.dat 16\n", "",
         "the signals of r.dat are not listed together"},
        {"more signals announced than listed", "r 2 250 4\nr.dat 16\n", "",
         "the record line announces 2 signals, but 1 are listed"},
    };
    for (const Case& c : cases) {
        ScratchDir fresh;
        fresh.write("r.hea", c.header);
        fresh.write("r.dat", c.dat);
        auto record = openWfdbRecord((fresh.path() / "r.hea").string());
        std::string error = record.ok() ? readAll(*record.value()).error() : record.error();
        EXPECT_EQ(error, c.error) << c.what;
    }
}

// ---------------------------------------------------------------- EDF/BDF header

TEST(EdfHeader, ChecksTheFixedHeader) {
    EdfSignal signal;
    signal.samplesPerRecord = 4;
    std::string good = testing::edfFile({signal}, 3);
    auto layout = checkEdfHeader(good, static_cast<int64_t>(good.size()));
    ASSERT_TRUE(layout.ok()) << layout.error();
    EXPECT_EQ(layout->recordCount, 3);
    EXPECT_EQ(layout->signals[0].samplesPerRecord, 4);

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
    b.unit =
        "\xb0"
        "C";
    b.samplesPerRecord = 2;
    b.samples = {10, 20, 30, 40};
    notes.label = "EDF Annotations";
    notes.unit = "";
    notes.samplesPerRecord = 2;
    std::string path = dir.write("r.edf", testing::edfFile({a, b, notes}, 2)).string();
    auto record = openBiosigRecord(path);
    ASSERT_TRUE(record.ok()) << record.error();
    const auto& channels = record.value()->channels();
    ASSERT_EQ(channels.size(), 3u);
    EXPECT_EQ(channels[0].label, "II");
    EXPECT_EQ(channels[0].samplesPerSecond, 4);
    EXPECT_EQ(channels[1].unit,
              "\xc2\xb0"
              "C");
    EXPECT_EQ(channels[1].samplesPerSecond, 2);
    EXPECT_TRUE(channels[2].annotations);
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
    signal.physicalMin = "-8388608";
    signal.physicalMax = "8388607";
    signal.digitalMin = -8388608;
    signal.digitalMax = 8388607;
    signal.samplesPerRecord = 3;
    signal.samples = {-8388608, -1, 0, 1, 70000, 8388607};
    std::string bdf = testing::edfFile({signal}, 2, "1", "X", "", true);
    auto layout = checkEdfHeader(bdf, static_cast<int64_t>(bdf.size()) - 3);
    EXPECT_EQ(layout.error(),
              "the BDF file is truncated: it holds 1 of the 2 data records its header promises");
    auto record = openBiosigRecord(dir.write("r.bdf", bdf).string());
    ASSERT_TRUE(record.ok()) << record.error();
    EXPECT_EQ(record.value()->formatName(), "BDF");
    auto values = record.value()->read({{0, 0, 6}});
    ASSERT_TRUE(values.ok()) << values.error();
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
    for (const Case& c : cases) {
        std::string path = dir.write("bad.edf", c.content).string();
        auto record = openBiosigRecord(path);
        ASSERT_FALSE(record.ok()) << c.what;
        EXPECT_EQ(record.error().substr(0, c.error.size()), c.error) << c.what << ": " << record.error();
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
    auto record = openBiosigRecord(path, false);
    ASSERT_FALSE(record.ok());
    EXPECT_EQ(record.error().rfind("libbiosig crashed reading it (", 0), 0u) << record.error();
}

// ---------------------------------------------------------------- resampling

TEST(Resample, KeepsASineAndItsTimes) {
    // 7 Hz at 250 per second: output j must be the sine at j msec, also at the ends.
    for (int rate : {250, 360, 128}) {
        std::vector<double> in(static_cast<std::size_t>(rate) * 4);
        for (std::size_t i = 0; i < in.size(); ++i) in[i] = std::sin(2 * M_PI * 7 * i / rate);
        std::vector<double> out = resampleTo1000(in, rate);
        ASSERT_EQ(out.size(), 4000u) << rate;
        double worstMiddle = 0;
        for (std::size_t j = 200; j < 3800; ++j)
            worstMiddle = std::max(worstMiddle, std::fabs(out[j] - std::sin(2 * M_PI * 7 * j / 1000.0)));
        EXPECT_LT(worstMiddle, 1e-4) << rate;
    }
}

}  // namespace
}  // namespace tracemark
