// What tracemark-import writes beside the recording: the sidecar REC.json and
// the record's beats REC.beats.txt, on the shared original records (the beats
// of record 100 against the independent conversion of the same annotations in
// ../real) and on tiny EDF+ files written here.

#include "recording/import/import_sidecar.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../test_support.h"
#include "control/import_command.h"
#include "record_writers.h"

namespace tracemark {
namespace {

namespace fs = std::filesystem;
using testing::contentOf;
using testing::EdfSignal;
using testing::ScratchDir;
using Json = nlohmann::json;

const fs::path kOriginal = TRACEMARK_ORIGINAL_DATA_DIR;
const fs::path kReal = TRACEMARK_REAL_DATA_DIR;

struct Imported {
    int status = -1;
    std::string out, err;
    fs::path text;  // the recording written
};

Imported importInto(const ScratchDir& dir, const std::string& name, std::vector<std::string> args) {
    Imported ran;
    args.insert(args.begin(), {"--drives", dir.path().string(), "--name", name, "--force"});
    ran.status = runImport(args, ran.out, ran.err);
    ran.text = dir.path() / "d/data/map" / (name + ".txt");
    return ran;
}

Json sidecarOf(const fs::path& text) {
    return Json::parse(contentOf(fs::path(text).replace_extension(".json")));
}

TEST(ImportSidecar, TheWfdbRecordAndItsExpertBeats) {
    if (!fs::exists(kOriginal / "100.hea") || !fs::is_directory(kReal)) GTEST_SKIP() << "no shared records";
    ScratchDir dir;
    // The beats of the two segments match the independent conversion of the same annotations line for line.
    for (const auto& [start, seconds, converted] :
         {std::tuple{"0", "30", "mitdb_100_0000s_30s.beats.txt"},
          std::tuple{"1170", "10", "mitdb_100_1170s_10s.beats.txt"}}) {
        SCOPED_TRACE(converted);
        const Imported ran = importInto(
            dir, "mit100", {"--start", start, "--seconds", seconds, (kOriginal / "100.hea").string()});
        ASSERT_EQ(ran.status, 0) << ran.err;
        const fs::path beats = dir.path() / "d/data/map/mit100.beats.txt";
        EXPECT_EQ(contentOf(beats), contentOf(kReal / converted));
        EXPECT_NE(ran.out.find("beats: "), std::string::npos) << ran.out;
        const Json sidecar = sidecarOf(ran.text);
        EXPECT_EQ(sidecar["kind"], "tracemark recording");
        EXPECT_EQ(sidecar["start_ms"], std::stoll(start) * 1000);
        EXPECT_EQ(sidecar["source"]["format"], "WFDB");
        EXPECT_EQ(sidecar["leads"].size(), 2u);
        EXPECT_EQ(sidecar["leads"][0]["label"], "MLII");
        EXPECT_EQ(sidecar["leads"][1]["label"], "V5");
        EXPECT_EQ(sidecar["leads"][1]["unit"], "mV");
        EXPECT_EQ(sidecar["leads"][1]["source_samples_per_second"], 360);
        EXPECT_EQ(sidecar["leads"][1]["source_signal"], 2);
        EXPECT_EQ(sidecar["annotations"]["files"], Json::array({"100.atr"}));
        EXPECT_EQ(sidecar["beats"]["file"], "mit100.beats.txt");
        EXPECT_EQ(sidecar["beats"]["source"], "100.atr");
    }
    // An annotator asked for and not there refuses the import before anything is written.
    const Imported missing =
        importInto(dir, "none", {"--annotations", "qrs", (kOriginal / "100.hea").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("100.qrs: cannot be read"), std::string::npos) << missing.err;
    EXPECT_FALSE(fs::exists(missing.text));
}

/// Lead 1's marks of a peakR file of leads leads (fields of 9 columns).
std::vector<long> leadOneMarks(const std::string& peakFile) {
    std::istringstream in(peakFile);
    std::string line;
    std::getline(in, line);
    std::vector<long> marks;
    while (std::getline(in, line))
        if (long mark = std::lround(std::stod(line.substr(0, 8))); mark != 0) marks.push_back(mark);
    return marks;
}

TEST(ImportSidecar, TheBatchMarksAtTheExpertBeatsOfTheImport) {
    if (!fs::exists(kOriginal / "100.hea") || !fs::is_directory(kReal)) GTEST_SKIP() << "no shared records";
    ScratchDir dir;
    for (const auto& [start, seconds, converted] :
         {std::tuple{"0", "30", "mitdb_100_0000s_30s.beats.txt"},
          std::tuple{"1170", "10", "mitdb_100_1170s_10s.beats.txt"}}) {
        SCOPED_TRACE(converted);
        const Imported imported = importInto(
            dir, "mit100", {"--start", start, "--seconds", seconds, (kOriginal / "100.hea").string()});
        ASSERT_EQ(imported.status, 0) << imported.err;
        const testing::ProgramRun batch = testing::runProgramBeside(
            "tracemark-batch", dir.path(),
            {"--force", "--beats", (dir.path() / "d/data/map/mit100.beats.txt").string(),
             imported.text.string()});
        ASSERT_EQ(batch.status, 0) << batch.err;
        // Every expert beat the calculation can mark (from 101 msec to 200 msec before the end) has one
        // lead-1 mark within 100 msec, and every mark has its beat.
        std::vector<long> experts;
        std::istringstream in(contentOf(kReal / converted));
        for (long beat; in >> beat;)
            if (beat >= 101 && beat <= std::stol(seconds) * 1000 - 200) experts.push_back(beat);
        const std::vector<long> marks = leadOneMarks(contentOf(dir.path() / "d/data/map/mit100pr.csv"));
        ASSERT_EQ(marks.size(), experts.size());
        long farthest = 0;
        for (std::size_t k = 0; k < marks.size(); ++k)
            farthest = std::max(farthest, std::labs(marks[k] - experts[k]));
        EXPECT_LE(farthest, 100);
        std::printf("%s: %zu expert beats marked, lead 1 at most %ld msec from its beat\n", converted,
                    experts.size(), farthest);
    }
}

TEST(ImportSidecar, ARecordWithoutBeatsAndTheLeadsOfTwoSignalFiles) {
    if (!fs::exists(kOriginal / "s0010_re.hea")) GTEST_SKIP() << "no shared records";
    ScratchDir dir;
    // An older import's beats under the same name are not this record's.
    dir.write("d/data/map/ptb.beats.txt", "500\n");
    const Imported ran = importInto(dir, "ptb", {"--unit", "uV", (kOriginal / "s0010_re.hea").string()});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_FALSE(fs::exists(dir.path() / "d/data/map/ptb.beats.txt"));
    const Json sidecar = sidecarOf(ran.text);
    ASSERT_EQ(sidecar["leads"].size(), 15u);
    EXPECT_EQ(sidecar["leads"][0]["label"], "i");
    EXPECT_EQ(sidecar["leads"][14]["label"], "vz");
    EXPECT_EQ(sidecar["leads"][14]["unit"], "uV");
    EXPECT_EQ(sidecar["leads"][14]["source_unit"], "mV");
    EXPECT_EQ(sidecar["leads"][14]["source_samples_per_second"], 1000);
    EXPECT_TRUE(sidecar["beats"].is_null());
    EXPECT_EQ(sidecar["annotations"]["files"], Json::array());
}

TEST(ImportSidecar, TheEdfRecordsStartPatientAndAnnotationSignal) {
    if (!fs::exists(kOriginal / "test_generator_2.edf")) GTEST_SKIP() << "no shared records";
    ScratchDir dir;
    const Imported ran = importInto(dir, "gen",
                                    {"--start", "1.5", "--seconds", "5", "--leads", "ECG",
                                     (kOriginal / "test_generator_2.edf").string()});
    ASSERT_EQ(ran.status, 0) << ran.err;
    const Json sidecar = sidecarOf(ran.text);
    EXPECT_EQ(sidecar["source"]["start"], "2009-12-10 12:44:02");
    EXPECT_EQ(sidecar["start"], "2009-12-10T12:44:03.500");  // the segment's own start
    EXPECT_EQ(sidecar["source"]["patient"], "X X X X");
    EXPECT_EQ(sidecar["source"]["recording"], "Startdate 10-DEC-2009 X X test_generator");
    EXPECT_EQ(sidecar["annotations"]["channels"], Json::array({"EDF Annotations"}));
    EXPECT_EQ(sidecar["leads"][0]["label"], "ECG");
    EXPECT_EQ(sidecar["leads"][0]["source_unit"], "uV");
    EXPECT_EQ(sidecar["leads"][0]["unit"], "mV");
    EXPECT_EQ(sidecar["leads"][0]["source_signal"], 4);
}

/// Annotation bytes as the 16-bit samples of an annotation signal.
std::vector<int> talSamples(std::string bytes, int samples) {
    bytes.resize(static_cast<std::size_t>(2 * samples), '\0');
    std::vector<int> values;
    for (std::size_t k = 0; k < bytes.size(); k += 2)
        values.push_back(static_cast<unsigned char>(bytes[k]) | static_cast<unsigned char>(bytes[k + 1])
                                                                    << 8);
    return values;
}

TEST(ImportSidecar, TheEdfAnnotationsOfTheBeatLabel) {
    ScratchDir dir;
    EdfSignal lead;
    lead.samplesPerRecord = 1000;
    for (int i = 0; i < 3000; ++i) lead.samples.push_back(i % 800 == 0 ? 1000 : 0);
    EdfSignal notes;
    notes.label = "EDF Annotations";
    notes.unit = "";
    notes.samplesPerRecord = 30;
    // Record 1 holds two beats and a text that only starts like the label; record 3 one beat.
    const std::string record1 =
        std::string("+0\x14\x14\0+0.5\x14N\x14\0+0.75\x14Nx\x14\0+0.999\x14N\x14\0", 34);
    const std::string record2 = std::string("+1\x14\x14\0", 5);
    const std::string record3 = std::string(
        "+2\x14\x14\0+2.2\x15"
        "0.1\x14"
        "N\x14\0",
        16);
    std::vector<int> samples = talSamples(record1, 30);
    for (const std::string& bytes : {record2, record3})
        for (int value : talSamples(bytes, 30)) samples.push_back(value);
    notes.samples = samples;
    dir.write("beats.edf", testing::edfFile({lead, notes}, 3));
    const Imported ran = importInto(
        dir, "edfbeats",
        {"--beat-label", "N", "--start", "0.5", "--seconds", "2", (dir.path() / "beats.edf").string()});
    ASSERT_EQ(ran.status, 0) << ran.err;
    // On the segment's axis from 0.5 s: 0.5 s is its first msec, 0.999 s its 500th, 2.2 s (with its
    // duration) its 1701st.
    EXPECT_EQ(contentOf(dir.path() / "d/data/map/edfbeats.beats.txt"), "1\n500\n1701\n");
    EXPECT_EQ(sidecarOf(ran.text)["beats"]["source"], "EDF Annotations: N");
    // Beat labels belong to EDF+, annotators to WFDB.
    const Imported wrong =
        importInto(dir, "x", {"--annotations", "atr", (dir.path() / "beats.edf").string()});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("--annotations reads the annotation files of a WFDB record"), std::string::npos);
}

TEST(ImportSidecar, DamagedAnnotationFiles) {
    // clang-format off
    struct Case { std::string bytes; const char* error; } cases[] = {
        {std::string("\x05", 1), "it ends inside a word"},                   // half a word
        {std::string("\x00\xec\x00\x00", 4), "it ends inside a long interval"},  // SKIP without its count
        {std::string("\x05\x04\x03\xfc" "ab", 6), "it ends inside an annotation's text"},  // AUX of 3, 2 there
        {std::string("\x00\xec\xff\xff\x00\x00\x05\x04", 8), "an annotation lies before the record's start"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const Outcome<std::vector<int64_t>> read = readMitBeatSamples(c.bytes);
        ASSERT_FALSE(read.ok()) << c.error;
        EXPECT_EQ(read.error(), c.error);
    }
    // N at 5, a rhythm change (+, 28) at 6 that is no beat, V at 10, the end.
    const Outcome<std::vector<int64_t>> read =
        readMitBeatSamples(std::string("\x05\x04\x01\x70\x04\x14\x00\x00", 8));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value(), (std::vector<int64_t>{5, 10}));
}

}  // namespace
}  // namespace tracemark
