// What the import reads rather than refuses: a WFDB checksum of 0 or one that
// does not match its samples (a warning; --strict refuses the record), rates
// that are no whole number (resampled at their true ratio), and a segment
// whose samples all exist beside a gap or a missing sample (the resampler's
// context there handled as at the record's ends), null signals and segments
// of WFDB; --list shows where values are missing, --bridge fills short gaps;
// a file marked EDF+ without the EDF+ fields is read as plain EDF.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "control/import_command.h"
#include "tests/import/record_writers.h"
#include "tests/test_support.h"

namespace tracemark {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

struct Ran {
    int status = 0;
    std::string out, err;
};

Ran import(const ScratchDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), {"--drives", (dir.path() / "drives").string()});
    Ran ran;
    ran.status = runImport(args, ran.out, ran.err);
    return ran;
}

TEST(WfdbChecksums, AWrongOrPlaceholderSumIsAWarningAndStrictRefusesIt) {
    // Two leads, 2 s at 1000 per second; lead I's checksum as each case gives it.
    std::vector<int> frames, lead1;
    for (int i = 0; i < 2000; ++i) {
        frames.push_back(i % 200 - 100);
        frames.push_back(50);
        lead1.push_back(i % 200 - 100);
    }
    const int sum = testing::wfdbChecksum(lead1), sum2 = testing::wfdbChecksum(std::vector<int>(2000, 50));
    for (const int given : {0, sum + 1}) {
        ScratchDir dir;
        std::string header = "r 2 1000 2000\nr.dat 16 1000 16 0 -100 " + std::to_string(given) +
                             " 0 I\nr.dat 16 1000 16 0 50 " + std::to_string(sum2) + " 0 II\n";
        dir.write("r.hea", header);
        dir.write("r.dat", testing::wfdbBytes(16, frames));
        const std::string path = (dir.path() / "r.hea").string();
        const std::string mismatch = "signal 1 (I) fails its checksum: the header says " +
                                     std::to_string(given) + ", the samples in r.dat sum to " +
                                     std::to_string(sum);
        Ran ran = import(dir, {path});
        ASSERT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(ran.err, "tracemark-import: warning: " + path + ": " + mismatch +
                               "; its values are read on (--strict refuses the record)\n");
        EXPECT_TRUE(fs::exists(dir.path() / "drives/d/data/map/r.txt"));

        Ran strict = import(dir, {"--strict", "--name", "s", path});
        EXPECT_EQ(strict.status, 1);
        EXPECT_EQ(strict.err, "tracemark-import: " + path + ": " + mismatch + "\n");
        EXPECT_FALSE(fs::exists(dir.path() / "drives/d/data/map/s.txt"));
    }
}

/// The first column of a recording written, one value a msec.
std::vector<double> firstColumn(const fs::path& path) {
    std::ifstream in(path);
    std::vector<double> values;
    for (std::string line; std::getline(in, line);) values.push_back(std::stod(line));
    return values;
}

TEST(UnevenRates, AreResampledAtTheirTrueRatio) {
    // A sine of 1 mV (0.5 Hz at 12.8 per second in EDF; 5 Hz at 599.88 per
    // second in WFDB), written at its true times: every msec written must be
    // the sine at that msec. Taken at 12.8 or 600 per second, the values would
    // drift by tens of uV within seconds.
    struct Case {
        const char* what;
        double rate, hertz;
        std::string start;
    };
    for (const Case& c :
         {Case{"EDF 12.8", 12.8, 0.5, "0"}, Case{"EDF 12.8 later", 12.8, 0.5, "7.3"},
          Case{"WFDB 599.88", 599.88, 5, "0"}, Case{"WFDB 599.88 later", 599.88, 5, "2.517"}}) {
        ScratchDir dir;
        std::string path;
        const bool edf = c.rate < 100;
        const int samples = edf ? 64 * 4 : 6000;  // 20 s, 10 s
        std::vector<int> digital;
        for (int i = 0; i < samples; ++i)
            digital.push_back(
                static_cast<int>(std::lround(1000 * std::sin(2 * M_PI * c.hertz * i / c.rate))));
        if (edf) {
            testing::EdfSignal lead;
            lead.label = "II";
            lead.unit = "uV";
            lead.physicalMin = "-32768";
            lead.physicalMax = "32767";
            lead.samplesPerRecord = 64;
            lead.samples = digital;
            path = dir.write("slow.edf", testing::edfFile({lead}, 4, "5")).string();
        } else {
            dir.write("r.hea", "r 1 599.88 6000\nr.dat 16 1/uV 16 0 0 " +
                                   std::to_string(testing::wfdbChecksum(digital)) + " 0 II\n");
            dir.write("r.dat", testing::wfdbBytes(16, digital));
            path = (dir.path() / "r.hea").string();
        }
        Ran listed = import(dir, {"--list", path});
        ASSERT_EQ(listed.status, 0) << c.what << listed.err;
        EXPECT_NE(listed.out.find(edf ? "  12.8  " : "  599.88  "), std::string::npos)
            << c.what << listed.out;
        Ran ran = import(dir, {"--unit", "uV", "--start", c.start, "--seconds", "2", "--name", "u", path});
        ASSERT_EQ(ran.status, 0) << c.what << ran.err;
        EXPECT_NE(ran.out.find(std::string("resampled from ") + (edf ? "12.8" : "599.88") + " to 1000"),
                  std::string::npos)
            << c.what << ran.out;
        std::vector<double> written = firstColumn(dir.path() / "drives/d/data/map/u.txt");
        ASSERT_EQ(written.size(), 2000u) << c.what;
        const double startSeconds = std::stod(c.start);
        double worst = 0;
        for (std::size_t j = 0; j < written.size(); ++j) {
            double t = startSeconds + static_cast<double>(j) / 1000;
            worst = std::max(worst, std::fabs(written[j] - 1000 * std::sin(2 * M_PI * c.hertz * t)));
        }
        EXPECT_LT(worst, 2.0) << c.what;  // the digital values' rounding, 0.5 uV, and the filter's ripple
    }
}

/// EDF annotation text of each data record as the 16-bit samples of its channel.
std::vector<int> annotationSamples(const std::vector<std::string>& perRecord, int samplesPerRecord) {
    std::vector<int> samples;
    for (std::string text : perRecord) {
        text.resize(static_cast<std::size_t>(samplesPerRecord) * 2, '\0');
        for (std::size_t k = 0; k < text.size(); k += 2)
            samples.push_back(static_cast<unsigned char>(text[k]) | static_cast<unsigned char>(text[k + 1])
                                                                        << 8);
    }
    return samples;
}

TEST(GapEdges, ASegmentWhoseSamplesAllExistImportsAtEitherEdgeOfAGap) {
    // EDF+D: lead I at 4 per second, a straight line of 0.4 mV a second, in
    // data records at 0, 1 and 3 s (no samples from 2 to 3 s). The segments
    // 0-2 s and 3-4 s end and start at the gap's edges: both import, and the
    // line comes out as the line (the context beyond the edge is its
    // reflection; within 5 uV, as four samples a second give it little to go on).
    ScratchDir dir;
    testing::EdfSignal lead, notes;
    lead.samplesPerRecord = 4;
    for (int i = 0; i < 12; ++i) lead.samples.push_back(100 * (i + 1) + (i >= 8 ? 400 : 0));
    notes.label = "EDF Annotations";
    notes.unit = "";
    notes.samplesPerRecord = 8;
    notes.samples = annotationSamples({"+0\x14\x14", "+1\x14\x14", "+3\x14\x14"}, 8);
    std::string file = testing::edfFile({lead, notes}, 3);
    file.replace(192, 5, "EDF+D");
    const std::string path = dir.write("d.edf", file).string();
    for (const auto& [start, seconds] : {std::pair{"0", "2"}, std::pair{"3", "1"}}) {
        Ran ran = import(dir, {"--force", "--start", start, "--seconds", seconds, "--name", "edge", path});
        ASSERT_EQ(ran.status, 0) << start << ": " << ran.err;
        std::vector<double> written = firstColumn(dir.path() / "drives/d/data/map/edge.txt");
        ASSERT_EQ(written.size(), static_cast<std::size_t>(1000 * std::stoi(seconds)));
        for (std::size_t j = 0; j < written.size(); ++j) {
            double t = std::stod(start) + static_cast<double>(j) / 1000;
            ASSERT_NEAR(written[j], 0.1 + 0.4 * t, 5e-3) << start << " at " << j << " msec";
        }
    }
    // A segment over the gap is refused with a time inside it.
    Ran over = import(dir, {"--force", "--start", "1", "--seconds", "2", "--name", "edge", path});
    EXPECT_EQ(over.status, 1);
    EXPECT_NE(over.err.find(": lead I has no value at 2 s"), std::string::npos) << over.err;
}

TEST(GapEdges, AMissingSampleJustBeforeTheSegment) {
    // Lead B at 250 per second, constant but for WFDB's invalid value at 1.5 s:
    // a segment from the next sample on imports, and keeps the constant.
    ScratchDir dir;
    std::vector<int> frames, a, b;
    for (int i = 0; i < 1000; ++i) {
        a.push_back(i % 100);
        b.push_back(i == 375 ? -2048 : 7);
        frames.insert(frames.end(), {a.back(), b.back()});
    }
    dir.write("gap.dat", testing::wfdbBytes(212, frames));
    dir.write("gap.hea", "gap 2 250 1000\ngap.dat 212 100 12 0 0 " +
                             std::to_string(testing::wfdbChecksum(a)) + " 0 A\ngap.dat 212 100 12 0 7 " +
                             std::to_string(testing::wfdbChecksum(b)) + " 0 B\n");
    const std::string path = (dir.path() / "gap.hea").string();
    Ran ran = import(dir, {"--leads", "B", "--start", "1.504", "--seconds", "2", path});
    ASSERT_EQ(ran.status, 0) << ran.err;
    for (double value : firstColumn(dir.path() / "drives/d/data/map/gap.txt")) ASSERT_EQ(value, 0.07);
    Ran before = import(dir, {"--leads", "B", "--start", "0.5", "--seconds", "1", "--name", "before", path});
    ASSERT_EQ(before.status, 0) << before.err;
    Ran over = import(dir, {"--leads", "B", "--start", "1.5", "--seconds", "1", "--name", "over", path});
    EXPECT_EQ(over.status, 1);
    EXPECT_NE(over.err.find("lead B has no value at 1.5 s"), std::string::npos) << over.err;
}

/// A WFDB record of three segments of 2 s at 250 per second, leads I and II
/// (I a ramp, II constant): the first and last with samples, the middle one
/// `middle` ("~", or a header whose signals are null, format 0). Lead II of
/// the first segment has WFDB's invalid value at 0.5 s and from 1 s for 3 samples.
std::string segmentedRecord(const ScratchDir& dir, const std::string& middle) {
    for (const char* name : {"s_1", "s_3"}) {
        std::vector<int> frames, one, two;
        for (int i = 0; i < 500; ++i) {
            one.push_back(i);
            bool invalid = std::string(name) == "s_1" && (i == 125 || (i >= 250 && i < 253));
            two.push_back(invalid ? -32768 : 40);
            frames.insert(frames.end(), {one.back(), two.back()});
        }
        dir.write(std::string(name) + ".dat", testing::wfdbBytes(16, frames));
        dir.write(std::string(name) + ".hea",
                  std::string(name) + " 2 250 500\n" + name + ".dat 16 100 16 0 0 " +
                      std::to_string(testing::wfdbChecksum(one)) + " 0 I\n" + name + ".dat 16 100 16 0 40 " +
                      std::to_string(testing::wfdbChecksum(two)) + " 0 II\n");
    }
    dir.write("s_2.hea", "s_2 2 250 500\n~ 0 100 16 0 0 0 0 I\n~ 0 100 16 0 0 0 0 II\n");
    dir.write("s.hea", "s/3 2 250 1500\ns_1 500\n" + middle + " 500\ns_3 500\n");
    return (dir.path() / "s.hea").string();
}

TEST(NullSegments, ASegmentOfNullSignalsIsMissingAndTheSegmentAfterItImports) {
    for (const std::string middle : {"~", "s_2"}) {
        ScratchDir dir;
        const std::string path = segmentedRecord(dir, middle);
        // From 4 s, right after the null stretch: the resampler's context there is handled as at the start.
        Ran after = import(dir, {"--start", "4", "--seconds", "2", path});
        ASSERT_EQ(after.status, 0) << middle << ": " << after.err;
        std::vector<double> ramp = firstColumn(dir.path() / "drives/d/data/map/s.txt");
        ASSERT_EQ(ramp.size(), 2000u);
        for (std::size_t j = 0; j < ramp.size(); j += 4)
            EXPECT_NEAR(ramp[j], 0.01 * (j / 4), 1e-4) << middle << j;
        Ran over = import(dir, {"--leads", "I", "--start", "1", "--seconds", "2", "--name", "o", path});
        EXPECT_EQ(over.status, 1) << middle;
        EXPECT_NE(over.err.find("lead I has no value at 2 s"), std::string::npos) << middle << over.err;
    }
}

TEST(MissingValues, ListShowsTheRunsOfEachLeadAndTheNullSegments) {
    ScratchDir dir;
    Ran gap = import(dir, {"--list", segmentedRecord(dir, "~")});
    ASSERT_EQ(gap.status, 0) << gap.err;
    EXPECT_NE(gap.out.find("\ngap: no samples from 2 s to 4 s\n"
                           "missing: lead II from 0.5 s, 1 sample (0.004 s)\n"
                           "missing: lead II from 1 s, 3 samples (0.012 s)\n"),
              std::string::npos)
        << gap.out;
    ScratchDir nulls;
    Ran null = import(nulls, {"--list", segmentedRecord(nulls, "s_2")});
    ASSERT_EQ(null.status, 0) << null.err;
    EXPECT_NE(null.out.find("\nmissing: lead I from 2 s, 500 samples (2 s)\n"
                            "missing: lead II from 0.5 s, 1 sample (0.004 s)\n"
                            "missing: lead II from 1 s, 3 samples (0.012 s)\n"
                            "missing: lead II from 2 s, 500 samples (2 s)\n"),
              std::string::npos)
        << null.out;
}

TEST(MissingValues, BridgeFillsGapsUpToItsLengthWithAWarningEach) {
    ScratchDir dir;
    const std::string path = segmentedRecord(dir, "~");
    // Without --bridge, lead II's first missing sample refuses the first 2 s.
    Ran plain = import(dir, {"--seconds", "2", "--name", "p", path});
    EXPECT_EQ(plain.status, 1);
    EXPECT_NE(plain.err.find("lead II has no value at 0.5 s"), std::string::npos) << plain.err;
    // 12 msec bridges both runs (a straight line between 0.4 and 0.4 mV), 8 only the first.
    Ran bridged = import(dir, {"--bridge", "12", "--seconds", "2", "--name", "b", path});
    ASSERT_EQ(bridged.status, 0) << bridged.err;
    EXPECT_EQ(bridged.err,
              "tracemark-import: warning: " + path +
                  ": lead II has no value for 1 sample from 0.5 s (0.004 s): bridged with a straight "
                  "line (--bridge)\n"
                  "tracemark-import: warning: " +
                  path +
                  ": lead II has no value for 3 samples from 1 s (0.012 s): bridged with a straight "
                  "line (--bridge)\n");
    Ran partly = import(dir, {"--bridge", "8", "--seconds", "2", "--name", "c", path});
    EXPECT_EQ(partly.status, 1);
    EXPECT_NE(partly.err.find("lead II has no value at 1 s"), std::string::npos) << partly.err;
    // The null segment of 2 s is no short gap.
    Ran tooLong = import(dir, {"--bridge", "1000", "--start", "1", "--seconds", "2", "--name", "d", path});
    EXPECT_EQ(tooLong.status, 1);
    Ran mistake = import(dir, {"--bridge", "0", path});
    EXPECT_EQ(mistake.status, 2);
}

TEST(EdfMarkedPlus, WithoutItsFieldsIsReadAsPlainEdfWithAWarning) {
    // Marked EDF+C and EDF+D, with a recording field that is no EDF+ one and
    // no annotation channel: the data records follow each other.
    for (const char* mark : {"EDF+C", "EDF+D"}) {
        ScratchDir dir;
        testing::EdfSignal lead;
        lead.samplesPerRecord = 1000;
        for (int i = 0; i < 2000; ++i) lead.samples.push_back(i % 500);
        std::string file = testing::edfFile({lead}, 2, "1", "Recorded at the bedside");
        file.replace(192, 5, mark);
        const std::string path = dir.write("p.edf", file).string();
        Ran ran = import(dir, {path});
        ASSERT_EQ(ran.status, 0) << mark << ran.err;
        EXPECT_EQ(ran.err,
                  "tracemark-import: warning: " + path +
                      ": the header is marked EDF+ but its recording field has no 'Startdate': read as "
                      "plain EDF\n")
            << mark;
        EXPECT_NE(ran.out.find("1 lead, 2 s from 0 s, copied sample for sample"), std::string::npos)
            << ran.out;
        Ran listed = import(dir, {"--list", path});
        EXPECT_NE(listed.out.find(": EDF, 1 lead, 2 s\n"), std::string::npos) << listed.out;
    }
}

}  // namespace
}  // namespace tracemark
