// The project's own EDF/BDF reader on files written here: each signal at its
// own rate, EDF+D gaps, annotation-only files, BDF trigger channels, and a read
// near the end of a long file that stays small.

#include "recording/import/edf_reader.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "control/import_command.h"
#include "tests/import/record_writers.h"
#include "tests/test_support.h"

namespace tracemark {
namespace {

namespace fs = std::filesystem;
using testing::EdfSignal;
using testing::ScratchDir;

/// The digital samples of an annotation signal holding these bytes, padded with NULs.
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

/// An EDF+D file: lead I at 4 per second in three 1 s data records that start at 0, 1 and 3 s.
std::string discontinuousFile() {
    EdfSignal lead, notes;
    lead.samplesPerRecord = 4;
    for (int i = 0; i < 12; ++i) lead.samples.push_back(100 * (i + 1));
    notes.label = "EDF Annotations";
    notes.unit = "";
    notes.samplesPerRecord = 8;
    notes.samples = annotationSamples({"+0\x14\x14", "+1\x14\x14", "+3\x14\x14"}, 8);
    std::string file = testing::edfFile({lead, notes}, 3);
    file.replace(192, 5, "EDF+D");
    return file;
}

TEST(EdfReader, EachSignalAtItsOwnRate) {
    // 1000, 975 and 999 samples per 1 s data record: each signal is read at
    // its own rate, its own samples, also from a later data record.
    ScratchDir dir;
    std::vector<EdfSignal> signals(3);
    int rates[] = {1000, 975, 999};
    for (int k = 0; k < 3; ++k) {
        signals[k].label = "L" + std::to_string(k + 1);
        signals[k].samplesPerRecord = rates[k];
        for (int i = 0; i < 3 * rates[k]; ++i) signals[k].samples.push_back((k + 1) * 10000 + i);
    }
    auto record = openEdfRecord(dir.write("mix.edf", testing::edfFile(signals, 3)).string());
    ASSERT_TRUE(record.ok()) << record.error();
    const auto& channels = record.value()->channels();
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(channels[k].samplesPerSecond, rates[k]);
        EXPECT_EQ(channels[k].sampleCount, 3 * rates[k]);
        EXPECT_EQ(channels[k].resolutionBits, 16);
    }
    auto values = record.value()->read({{1, 970, 10}, {2, 1990, 3}, {0, 0, 2}});
    ASSERT_TRUE(values.ok()) << values.error();
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(values.value()[0][i], 0.001 * (20000 + 970 + i), 1e-9) << i;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(values.value()[1][i], 0.001 * (30000 + 1990 + i), 1e-9) << i;
    EXPECT_NEAR(values.value()[2][1], 10.001, 1e-9);

    // The whole command writes all three at 1000 per second.
    ScratchDir drives;
    std::string out, err;
    int status = runImport(
        {"--drives", drives.path().string(), "--seconds", "2", (dir.path() / "mix.edf").string()}, out, err);
    EXPECT_EQ(status, 0) << err;
    EXPECT_NE(out.find("3 leads, 2 s from 0 s, resampled from 975, 999, 1000 to 1000"), std::string::npos)
        << out;
}

TEST(EdfReader, Bdf24BitAndTheTriggerChannel) {
    ScratchDir dir;
    EdfSignal lead, status;
    lead.label = "Fp1";
    lead.unit = "uV";
    lead.physicalMin = "-8388608";
    lead.physicalMax = "8388607";
    lead.digitalMin = -8388608;
    lead.digitalMax = 8388607;
    lead.samplesPerRecord = 3;
    lead.samples = {-8388608, -1, 0, 1, 70000, 8388607};
    status = lead;
    status.label = "Status";
    status.unit = "Boolean";
    auto record =
        openEdfRecord(dir.write("r.bdf", testing::edfFile({lead, status}, 2, "1", "X", "", true)).string());
    ASSERT_TRUE(record.ok()) << record.error();
    EXPECT_EQ(record.value()->formatName(), "BDF");
    EXPECT_TRUE(record.value()->channels()[1].trigger);
    EXPECT_TRUE(record.value()->channels()[1].annotations);
    auto values = record.value()->read({{0, 0, 6}});
    ASSERT_TRUE(values.ok()) << values.error();
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(values.value()[0][i], lead.samples[i], 1e-6) << i;

    std::string out, err;
    ASSERT_EQ(runImport({"--list", (dir.path() / "r.bdf").string()}, out, err), 0) << err;
    EXPECT_NE(out.find("\n   -  Status (trigger channel, never a lead)\n"), std::string::npos) << out;
}

TEST(EdfReader, GapsOfADiscontinuousFile) {
    ScratchDir dir;
    std::string path = dir.write("d.edf", discontinuousFile()).string();
    auto record = openEdfRecord(path);
    ASSERT_TRUE(record.ok()) << record.error();
    EXPECT_EQ(record.value()->channels()[0].sampleCount, 16);  // 4 s on the record's time axis
    ASSERT_EQ(record.value()->gaps().size(), 1u);
    EXPECT_EQ(record.value()->gaps()[0].from, 2);
    EXPECT_EQ(record.value()->gaps()[0].to, 3);
    auto values = record.value()->read({{0, 6, 8}});
    ASSERT_TRUE(values.ok()) << values.error();
    const std::vector<double>& v = values.value()[0];
    EXPECT_NEAR(v[0], 0.7, 1e-9);  // the second data record's third sample
    EXPECT_NEAR(v[1], 0.8, 1e-9);
    for (int i = 2; i < 6; ++i) EXPECT_TRUE(std::isnan(v[i])) << i;  // 2 to 3 s: the gap
    EXPECT_NEAR(v[6], 0.9, 1e-9);                                    // the third data record, at 3 s

    // The command refuses a segment over the gap with the lead and its time; --list shows it.
    ScratchDir drives;
    std::string out, err;
    EXPECT_EQ(runImport({"--drives", drives.path().string(), path}, out, err), 1);
    EXPECT_EQ(
        err,
        "tracemark-import: " + path +
            ": lead I has no value at 2 s (a sample marked missing or a gap in the record, in or next to "
            "the segment): --start and --seconds can choose a stretch without one (--list shows the "
            "gaps)\n");
    EXPECT_FALSE(fs::exists(drives.path() / "d"));
    out.clear();
    ASSERT_EQ(runImport({"--list", path}, out, err), 0);
    EXPECT_NE(out.find("\ngap: no samples from 2 s to 3 s\n"), std::string::npos) << out;
}

TEST(EdfReader, RefusalsWithTheReason) {
    EdfSignal notes;
    notes.label = "EDF Annotations";
    notes.unit = "";
    notes.samplesPerRecord = 8;
    // Data records of 24 bytes after a header of 768: 8 of lead I, then 16 of annotations.
    std::string badTime = discontinuousFile();
    badTime.replace(768 + 24 + 8 + 1, 1, "x");  // the second data record's onset "+1" becomes "+x"
    std::string backwards = discontinuousFile();
    backwards.replace(768 + 48 + 8 + 1, 1, "0");  // the third starts at 0 s
    struct Case {
        const char* what;
        std::string file;
        std::string error;
    } cases[] = {
        {"annotations only (a hypnogram)", testing::edfFile({notes}, 2, "0"),
         "the EDF+ file holds only annotations (such as a hypnogram), no signal to import"},
        {"no start time", badTime,
         "data record 2 of the discontinuous (EDF+D) file has no readable start time"},
        {"out of order", backwards, "data record 3 starts at 0 s, before the data record before it ends"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        std::string path = dir.write("bad.edf", c.file).string();
        std::string out, err;
        EXPECT_EQ(runImport({"--drives", (dir.path() / "drives").string(), path}, out, err), 1) << c.what;
        EXPECT_EQ(err, "tracemark-import: " + path + ": " + c.error + "\n") << c.what;
        EXPECT_FALSE(fs::exists(dir.path() / "drives")) << c.what;
    }
}

/// The annotation signal's digital samples holding these bytes in BDF's 3-byte samples.
std::vector<int> bdfAnnotationSamples(const std::vector<std::string>& perRecord, int samplesPerRecord) {
    std::vector<int> samples;
    for (std::string text : perRecord) {
        text.resize(static_cast<std::size_t>(samplesPerRecord) * 3, '\0');
        for (std::size_t k = 0; k < text.size(); k += 3)
            samples.push_back(static_cast<unsigned char>(text[k]) |
                              static_cast<unsigned char>(text[k + 1]) << 8 |
                              static_cast<unsigned char>(text[k + 2]) << 16);
    }
    return samples;
}

TEST(EdfReader, TheHeaderFieldsMeanWhatTheFormatSays) {
    ScratchDir dir;
    auto open = [&](const std::string& name, const std::string& file) {
        auto record = openEdfRecord(dir.write(name, file).string());
        EXPECT_TRUE(record.ok()) << name << ": " << record.error();
        return record;
    };
    EdfSignal lead;
    lead.samplesPerRecord = 4;
    lead.samples = {1, 2, 3, 4};

    // Two-digit years: 85 to 99 are 1985 to 1999, 00 to 84 are 2000 to 2084.
    for (auto [yy, year] : {std::pair{"85", "1985"}, std::pair{"99", "1999"}, std::pair{"84", "2084"}}) {
        std::string file = testing::edfFile({lead}, 1);
        file[174] = yy[0], file[175] = yy[1];
        auto record = open("year.edf", file);
        ASSERT_TRUE(record.ok());
        EXPECT_EQ(record.value()->startText(), std::string(year) + "-12-10 12:44:02") << yy;
    }

    // The resolution: enough bits for every digital value from the minimum to the maximum.
    for (auto [low, high, bits] :
         {std::tuple{0, 1024, 11}, std::tuple{0, 1023, 10}, std::tuple{-1000, 1000, 11}}) {
        EdfSignal ranged = lead;
        ranged.digitalMin = low, ranged.digitalMax = high;
        auto record = open("bits.edf", testing::edfFile({ranged}, 1));
        ASSERT_TRUE(record.ok());
        EXPECT_EQ(record.value()->channels()[0].resolutionBits, bits) << low << " to " << high;
    }

    // "Status" is the trigger channel of BDF files only: in an EDF file it is a lead like any other.
    EdfSignal status = lead;
    status.label = "Status";
    auto edf = open("status.edf", testing::edfFile({lead, status}, 1));
    ASSERT_TRUE(edf.ok());
    EXPECT_FALSE(edf.value()->channels()[1].trigger);
    EXPECT_FALSE(edf.value()->channels()[1].annotations);

    // BDF+D: the data records' start times are read from 3-byte samples.
    EdfSignal wide = lead, notes;
    wide.digitalMin = -8388608, wide.digitalMax = 8388607;
    wide.physicalMin = "-8388608", wide.physicalMax = "8388607";
    notes.label = "BDF Annotations";
    notes.unit = "";
    notes.samplesPerRecord = 6;
    notes.digitalMin = -8388608, notes.digitalMax = 8388607;
    notes.samples = bdfAnnotationSamples({"+0\x14\x14", "+2\x14\x14"}, 6);
    wide.samples = {1, 2, 3, 4, 5, 6, 7, 8};
    std::string bdf = testing::edfFile({wide, notes}, 2, "1", "Startdate 10-DEC-2009 X X X", "", true);
    for (std::size_t k = 0; k < 5; ++k) bdf[192 + k] = "BDF+D"[k];
    auto gapped = open("gapped.bdf", bdf);
    ASSERT_TRUE(gapped.ok());
    ASSERT_EQ(gapped.value()->gaps().size(), 1u);
    EXPECT_EQ(gapped.value()->gaps()[0].from, 1);
    EXPECT_EQ(gapped.value()->gaps()[0].to, 2);
}

TEST(EdfReader, DataRecordsOfADiscontinuousFileMayNeitherOverlapNorGoBack) {
    // The second data record starts at -1 s, or the third at 1 s while the second lasts to 2 s.
    std::string negative = discontinuousFile();
    negative[768 + 24 + 8] = '-';
    std::string overlapping = discontinuousFile();
    overlapping[768 + 48 + 8 + 1] = '1';
    for (auto [file, error] :
         {std::pair{negative, "data record 2 starts at -1 s, before the data record before it ends"},
          std::pair{overlapping, "data record 3 starts at 1 s, before the data record before it ends"}}) {
        ScratchDir dir;
        std::string path = dir.write("bad.edf", file).string();
        std::string out, err;
        EXPECT_EQ(runImport({"--drives", (dir.path() / "drives").string(), path}, out, err), 1) << error;
        EXPECT_EQ(err, "tracemark-import: " + path + ": " + error + "\n");
    }
}

TEST(EdfReader, ALateSegmentOfALongFileStaysSmall) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
    // 24 hours of 12 leads at 1000 per second (2 GB, sparse: only the header and
    // the last minute are written) read near its end in a child process whose
    // address space may grow by 256 MB at most.
    ScratchDir dir;
    std::vector<EdfSignal> signals(12);
    for (int k = 0; k < 12; ++k) signals[k].label = std::string("L").append(std::to_string(k + 1));
    constexpr int kRecords = 24 * 3600;
    std::string header = testing::edfFile(signals, 0);
    header.replace(236, 8, testing::field(std::to_string(kRecords), 8));
    fs::path path = dir.write("long.edf", header);
    int64_t recordBytes = 12 * 1000 * 2;
    {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        std::string record(static_cast<std::size_t>(recordBytes), '\0');
        for (int k = 0; k < 12; ++k) record[static_cast<std::size_t>(k * 2000)] = static_cast<char>(k + 1);
        file.seekp(static_cast<std::streamoff>(header.size() + recordBytes * (kRecords - 60)));
        for (int r = 0; r < 60; ++r) file.write(record.data(), static_cast<std::streamsize>(record.size()));
    }
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        std::ifstream statm("/proc/self/statm");
        uint64_t pages = 0;
        statm >> pages;
        limit.rlim_cur = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) + (256u << 20);
        setrlimit(RLIMIT_AS, &limit);
        std::string out, err;
        int status = runImport({"--drives", (dir.path() / "drives").string(), "--start", "86350", "--seconds",
                                "30", path.string()},
                               out, err);
        _exit(status);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream written(dir.path() / "drives/d/data/map/long.txt");
    std::string first;
    std::getline(written, first);
    EXPECT_EQ(first, "0.0010 0.0020 0.0030 0.0040 0.0050 0.0060 0.0070 0.0080 0.0090 0.0100 0.0110 0.0120");
#endif
}

}  // namespace
}  // namespace tracemark
