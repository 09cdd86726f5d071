// tracemark-export's standard annotation files (--wfdb, --edf, --events), each
// read back by a reader that is not ours: the MIT annotation format read by a
// reader written here from its description (annot(5)), the EDF+ file by
// EDFlib, the events table split at its tabs and its description by
// nlohmann::json; round trips on the real recordings give every mark back.

#include <edflib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

#include "control/export_command.h"
#include "results/edf_annotations.h"
#include "results/lead_name_column.h"
#include "results/wfdb_files.h"
#include "test_support.h"
#include "tsv_rows.h"

namespace tracemark {
namespace {

namespace fs = std::filesystem;
using testing::contentOf;
using testing::exportRun;
using testing::ProgramRun;
using testing::ScratchDir;
using testing::tsvRows;

// ---------------------------------------------------------------- a reader of the MIT annotation format

/// One annotation as annot(5) describes it.
struct MitAnnotation {
    int64_t time = 0;
    int type = 0, chan = 0, num = 0, sub = 0;
    std::string aux;
    bool operator==(const MitAnnotation&) const = default;
};

/// Reads the words: a code in the high 6 bits and a number in the low 10. Codes
/// 1 to 49 are annotations, their number the interval from the previous one;
/// SKIP (59) adds the 32-bit interval that follows (high 16 bits first); NUM
/// (60), SUB (61) and CHN (62) set the field of the latest annotation (NUM and
/// CHN also of those after it); AUX (63) gives it the next I bytes (a pad byte
/// when I is odd); code 0 with number 0 ends the file. A first annotation
/// NOTE (22) at time 0 with "## time resolution: R" gives the rate and is no mark.
std::vector<MitAnnotation> readMitAnnotations(const std::string& bytes, int64_t& timeResolution) {
    std::vector<MitAnnotation> read;
    int64_t time = 0;
    int chan = 0, num = 0;
    std::size_t at = 0;
    auto word = [&]() -> unsigned {
        EXPECT_LE(at + 2, bytes.size()) << "the file ends inside a word";
        if (at + 2 > bytes.size()) return 0;
        const unsigned w = static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1])
                                                                       << 8;
        at += 2;
        return w;
    };
    for (;;) {
        const unsigned w = word();
        const int code = static_cast<int>(w >> 10), number = static_cast<int>(w & 0x3ff);
        if (code == 0 && number == 0) break;
        if (code == 59) {
            const unsigned high = word(), low = word();
            time += static_cast<int32_t>(high << 16 | low);
        } else if (code == 60 || code == 61 || code == 62) {
            EXPECT_FALSE(read.empty()) << "a modifier before any annotation";
            if (read.empty()) break;
            if (code == 60) read.back().num = num = number;
            if (code == 61) read.back().sub = number;
            if (code == 62) read.back().chan = chan = number;
        } else if (code == 63) {
            EXPECT_FALSE(read.empty());
            if (read.empty() || at + static_cast<std::size_t>(number) > bytes.size()) break;
            read.back().aux = bytes.substr(at, static_cast<std::size_t>(number));
            at += static_cast<std::size_t>(number + number % 2);
        } else {
            time += number;
            read.push_back({time, code, chan, num, 0, ""});
        }
    }
    EXPECT_EQ(at, bytes.size()) << "bytes after the end word";
    timeResolution = 0;
    const std::string note = "## time resolution: ";
    if (!read.empty() && read[0].type == 22 && read[0].time == 0 && read[0].aux.starts_with(note)) {
        timeResolution = std::stoll(read[0].aux.substr(note.size()));
        read.erase(read.begin());
    }
    return read;
}

// ---------------------------------------------------------------- the marks of a peakR file

/// (sample, lead) of every mark of a peakR file laid out for leads: fields of
/// 9 columns, a mark at t msec at sample t - 1, each once.
std::set<std::pair<int64_t, int>> marksOfPeakFile(const std::string& content, int leads) {
    std::istringstream in(content);
    std::string line;
    std::getline(in, line);
    const int rows = std::stoi(line.substr(0, 3));
    std::set<std::pair<int64_t, int>> marks;
    for (int row = 0; row < rows && std::getline(in, line); ++row)
        for (int lead = 1; lead <= leads; ++lead) {
            const double value = std::stod(line.substr(static_cast<std::size_t>(9 * (lead - 1)), 8));
            if (value != 0) marks.insert({std::llround(value) - 1, lead});
        }
    return marks;
}

// ---------------------------------------------------------------- the writers' layouts

TEST(WfdbAnnotations, TheWordsOfEachCase) {
    int64_t resolution = -1;
    // A long interval goes before its annotation as SKIP; a new chan follows it as CHN.
    const std::string skipped =
        formatWfdbAnnotations({{100, 0, 1, ""}, {5000, 3, 22, ""}, {5001, 3, 22, ""}}, 0);
    EXPECT_EQ(skipped, std::string("\x64\x04"          // N, interval 100
                                   "\x00\xec"          // SKIP
                                   "\x00\x00\x24\x13"  // 4900 = 0x00001324: high word 0, low word 0x1324
                                   "\x00\x58"          // ", interval 0
                                   "\x03\xf8"          // CHN 3
                                   "\x01\x58"          // ", interval 1 (chan stays 3)
                                   "\x00\x00",
                                   16));
    EXPECT_EQ(readMitAnnotations(skipped, resolution),
              (std::vector<MitAnnotation>{
                  {100, 1, 0, 0, 0, ""}, {5000, 22, 3, 0, 0, ""}, {5001, 22, 3, 0, 0, ""}}));
    // An odd text is padded to a whole word; an interval of exactly 1023 needs no SKIP, 1024 does.
    const std::string texts =
        formatWfdbAnnotations({{1023, 0, 1, "small"}, {2047, 1, 22, "delay;shared"}}, 0);
    EXPECT_EQ(texts.substr(0, 10), std::string("\xff\x07\x05\xfcsmall\x00", 10));
    EXPECT_EQ(readMitAnnotations(texts, resolution),
              (std::vector<MitAnnotation>{{1023, 1, 0, 0, 0, "small"}, {2047, 22, 1, 0, 0, "delay;shared"}}));
    EXPECT_EQ(formatWfdbAnnotations({}, 0), std::string("\0\0", 2));
    // The time resolution note comes first and is no mark.
    EXPECT_EQ(readMitAnnotations(formatWfdbAnnotations({{7, 0, 1, ""}}, 360), resolution),
              (std::vector<MitAnnotation>{{7, 1, 0, 0, 0, ""}}));
    EXPECT_EQ(resolution, 360);
}

TEST(WfdbRecord, TheHeaderAndTheSignalsAtTheirGain) {
    const float lead1[3] = {0.1234f, -1.5f, 3.2767f}, lead2[3] = {40.0f, -40.0f, 0.0f};
    const std::vector<WfdbSignal> signals = {{"MLII", "mV", lead1}, {"lead 2", "", lead2}};
    EXPECT_EQ(wfdbGainFor(lead1, 3), 10000);  // 3.2767 mV is 32767 steps: still fits
    EXPECT_EQ(wfdbGainFor(lead2, 3), 100);
    EXPECT_EQ(formatWfdbHeader("rec", signals, 3, "10:00:00 01/02/2003"),
              "rec 2 1000 3 10:00:00 01/02/2003\n"
              "rec.dat 16 10000/mV 16 0 1234 19001 0 MLII\n"  // 1234 - 15000 + 32767
              "rec.dat 16 100 16 0 4000 0 0 lead 2\n");
    EXPECT_EQ(formatWfdbSignals(signals, 3),
              std::string("\xd2\x04\xa0\x0f\x68\xc5\x60\xf0\xff\x7f\x00\x00", 12));
    EXPECT_TRUE(isWfdbRecordName("mit_100"));
    EXPECT_FALSE(isWfdbRecordName("a.b"));
    EXPECT_FALSE(isWfdbRecordName(""));
}

TEST(EdfAnnotations, EveryRecordOpensWithItsTimeAndHoldsTheMarksOfItsSecond) {
    EdfIdentity identity;
    const std::string file = formatEdfAnnotations({{5, "LAT@@I"}, {1999, "LAT@@II"}}, 1, identity);
    // Two records (the mark at 1.999 s needs the second); the larger list sets the size.
    const std::string first = std::string("+0\x14\x14\0+0.005\x14LAT@@I\x14\0", 20);
    const std::string second = std::string("+1\x14\x14\0+1.999\x14LAT@@II\x14\0", 21);
    ASSERT_EQ(file.size(), 512u + 2 * 22);
    EXPECT_EQ(file.substr(236, 8), "2       ");        // data records
    EXPECT_EQ(file.substr(256 + 216, 8), "11      ");  // samples (2 bytes each) per record
    EXPECT_EQ(file.substr(512, 22), first + std::string(2, '\0'));
    EXPECT_EQ(file.substr(534, 22), second + std::string(1, '\0'));
    EXPECT_EQ(file.substr(88, 80).substr(0, 12), "Startdate X ");
    EXPECT_EQ(edfRecordingLine("Startdate 02-MAR-2002 EMG561 BK/JOP Sony.", {"", "", true, 2009, 12, 10}),
              "Startdate 10-DEC-2009 EMG561 BK/JOP Sony.");
}

// ---------------------------------------------------------------- round trips on the real recordings

struct ReadEdf {
    std::vector<std::pair<int64_t, std::string>> marks;  // onset in msec (from 100 ns units), text
    int startYear = 0, startMonth = 0, startDay = 0;
    std::string patient;
};

ReadEdf readWithEdflib(const fs::path& path) {
    ReadEdf read;
    edf_hdr_struct header{};
    const int opened = edfopen_file_readonly(path.c_str(), &header, EDFLIB_READ_ALL_ANNOTATIONS);
    EXPECT_EQ(opened, 0) << "EDFlib refuses the file: " << header.filetype;
    if (opened != 0) return read;
    EXPECT_EQ(header.filetype, EDFLIB_FILETYPE_EDFPLUS);
    EXPECT_EQ(header.edfsignals, 0);  // the annotations only
    for (long long n = 0; n < header.annotations_in_file; ++n) {
        edf_annotation_struct annotation{};
        EXPECT_EQ(edf_get_annotation(header.handle, static_cast<int>(n), &annotation), 0);
        EXPECT_EQ(annotation.onset % 10000, 0);  // whole msec
        read.marks.push_back({annotation.onset / 10000, annotation.annotation});
    }
    read.startYear = header.startdate_year;
    read.startMonth = header.startdate_month;
    read.startDay = header.startdate_day;
    read.patient = header.patient_name;
    edfclose_file(header.handle);
    return read;
}

TEST(StandardExport, TheRealRecordingsRoundTripThroughIndependentReaders) {
    const fs::path folder = TRACEMARK_REAL_DATA_DIR;
    if (!fs::is_directory(folder)) GTEST_SKIP() << folder << " is absent";
    std::vector<fs::path> recordings;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".txt" && !entry.path().string().ends_with(".beats.txt"))
            recordings.push_back(entry.path());
    std::sort(recordings.begin(), recordings.end());
    ASSERT_FALSE(recordings.empty());
    ScratchDir dir;
    for (const fs::path& recording : recordings) {
        SCOPED_TRACE(recording.filename().string());
        const std::string name = recording.stem().string();
        ProgramRun batch = testing::runProgramBeside(
            "tracemark-batch", dir.path(),
            {"--ratio", "auto", "--out-dir", dir.path().string(), recording.string()});
        ASSERT_EQ(batch.status, 0) << batch.err;
        const fs::path peakFile = dir.path() / (name + "pr.csv");
        const fs::path base = dir.path() / "out" / name;
        fs::create_directories(base.parent_path());
        ProgramRun ran =
            exportRun({"--wfdb", base.string(), "--edf", base.string() + ".edf", "--events",
                       base.string() + ".tsv", "--recording", recording.string(), peakFile.string()});
        ASSERT_EQ(ran.status, 0) << ran.err;

        // The leads of the recording: the values of its first line.
        const std::string lines = contentOf(recording);
        std::istringstream firstLine(lines.substr(0, lines.find('\n')));
        int leads = 0;
        for (std::string value; firstLine >> value;) ++leads;
        const std::set<std::pair<int64_t, int>> expected = marksOfPeakFile(contentOf(peakFile), leads);
        ASSERT_GT(expected.size(), 10u);

        int64_t resolution = -1;
        std::set<std::pair<int64_t, int>> wfdb;
        for (const MitAnnotation& a : readMitAnnotations(contentOf(base.string() + ".lat"), resolution)) {
            EXPECT_EQ(a.type, a.chan == 0 ? 1 : 22);
            wfdb.insert({a.time, a.chan + 1});
        }
        EXPECT_EQ(wfdb, expected);

        std::set<std::pair<int64_t, int>> edf;
        for (const auto& [onsetMs, text] : readWithEdflib(base.string() + ".edf").marks) {
            ASSERT_TRUE(text.starts_with("LAT@@lead ")) << text;
            edf.insert({onsetMs, std::stoi(text.substr(10))});
        }
        EXPECT_EQ(edf, expected);

        const auto rows = tsvRows(contentOf(base.string() + ".tsv"));
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0], (std::vector<std::string>{"onset", "duration", "sample", "trial_type", "channel",
                                                     "beat", "delay_ms", "doubtful", "reason"}));
        std::set<std::pair<int64_t, int>> events;
        for (std::size_t r = 1; r < rows.size(); ++r) {
            ASSERT_EQ(rows[r].size(), 9u);
            const int64_t sample = std::stoll(rows[r][2]);
            EXPECT_EQ(std::llround(std::stod(rows[r][0]) * 1000), sample);
            events.insert({sample, std::stoi(rows[r][4].substr(5))});
        }
        EXPECT_EQ(events, expected);
        EXPECT_EQ(rows.size() - 1, expected.size());

        // The signals: the recording's values at the header's gain.
        std::istringstream header(contentOf(base.string() + ".hea"));
        std::string line;
        std::getline(header, line);
        const std::string values = contentOf(recording);
        EXPECT_EQ(line, name + " " + std::to_string(leads) + " 1000 " +
                            std::to_string(std::count(values.begin(), values.end(), '\n')));
        std::vector<double> gains;
        for (std::string fields[9]; std::getline(header, line);) {
            std::istringstream in(line);
            for (std::string& field : fields) in >> field;
            EXPECT_EQ(fields[0], name + ".dat");
            EXPECT_EQ(fields[1], "16");
            gains.push_back(std::stod(fields[2]));
        }
        ASSERT_EQ(static_cast<int>(gains.size()), leads);
        const std::string dat = contentOf(base.string() + ".dat");
        std::istringstream text(values);
        double worst = 0;
        for (std::size_t at = 0; at + 2 <= dat.size(); at += 2) {
            double value = 0;
            text >> value;
            const int16_t steps = static_cast<int16_t>(static_cast<unsigned char>(dat[at]) |
                                                       static_cast<unsigned char>(dat[at + 1]) << 8);
            const double gain = gains[(at / 2) % gains.size()];
            worst = std::max(worst, std::fabs(steps / gain - value) * gain);
        }
        EXPECT_LE(worst, 0.5 + 1e-3);
        std::printf("%s: %zu marks; WFDB %zu, EDF+ %zu, events %zu\n", name.c_str(), expected.size(),
                    wfdb.size(), edf.size(), events.size());
    }
}

TEST(StandardExport, LeadNamesStartAndSourceSamplesComeFromTheSidecar) {
    ScratchDir dir;
    const fs::path recording = dir.write("rec.txt", testing::regularBeats(false));
    dir.write("rec.json", R"({"kind": "tracemark recording", "seconds": 10, "start_ms": 2000,
        "start": "2003-02-01T23:59:59", "source": {"file": "x.edf", "format": "EDF+",
        "patient": "MCH-0234567 F 02-MAY-1951 Haagse_Harry", "recording": "Startdate 01-FEB-2003 EMG561 BK Sony"},
        "leads": [{"label": "MLII", "unit": "mV", "source_samples_per_second": 360},
                  {"label": "V5", "unit": "mV", "source_samples_per_second": 360}]})");
    ProgramRun batch = testing::runProgramBeside("tracemark-batch", dir.path(), {recording.string()});
    ASSERT_EQ(batch.status, 0) << batch.err;
    const std::string peakFile = (dir.path() / "recpr.csv").string(), base = (dir.path() / "w").string();
    ProgramRun ran = exportRun({"--wfdb", base, "--edf", base + ".edf", "--events", base + ".tsv",
                                "--recording", recording, peakFile});
    ASSERT_EQ(ran.status, 0) << ran.err;
    const std::set<std::pair<int64_t, int>> expected = marksOfPeakFile(contentOf(peakFile), 2);

    const std::string header = contentOf(base + ".hea");
    EXPECT_TRUE(header.starts_with("w 2 1000 10000 23:59:59 01/02/2003\n")) << header;
    EXPECT_NE(header.find(" 0 MLII\n"), std::string::npos) << header;
    EXPECT_NE(header.find("/mV 16 0 "), std::string::npos) << header;
    // At the source's 360 a second from --start's 2 s: (2000 + sample) × 0.36, rounded.
    int64_t resolution = 0;
    std::set<std::pair<int64_t, int>> source;
    for (const MitAnnotation& a : readMitAnnotations(contentOf(base + ".lat360"), resolution))
        source.insert({a.time, a.chan + 1});
    EXPECT_EQ(resolution, 360);
    std::set<std::pair<int64_t, int>> atSource;
    for (const auto& [sample, lead] : expected) atSource.insert({std::llround((2000 + sample) * 0.36), lead});
    EXPECT_EQ(source, atSource);

    const ReadEdf edf = readWithEdflib(base + ".edf");
    EXPECT_EQ(edf.marks.size(), expected.size());
    for (const auto& [onset, text] : edf.marks) EXPECT_TRUE(text == "LAT@@MLII" || text == "LAT@@V5") << text;
    EXPECT_EQ(std::tie(edf.startYear, edf.startMonth, edf.startDay), std::make_tuple(2003, 2, 1));
    EXPECT_EQ(edf.patient, "Haagse Harry");

    const auto rows = tsvRows(contentOf(base + ".tsv"));
    EXPECT_EQ(rows[1][4] == "MLII" || rows[1][4] == "V5", true) << rows[1][4];
    // The description names every column of the table.
    const nlohmann::json described = nlohmann::json::parse(contentOf(base + ".json"));
    for (const std::string& column : rows[0]) EXPECT_TRUE(described.contains(column)) << column;
    EXPECT_EQ(described.size(), rows[0].size());
}

TEST(LeadNameColumn, AddedAtTheEndWhenTheLeadsHaveNames) {
    const std::string csv = "beat,lead,x\n1,1,5\n1,2,6\n,3,7\n";
    EXPECT_EQ(withLeadNameColumn(csv, {}), csv);  // no names: the table as it was
    EXPECT_EQ(withLeadNameColumn(csv, {"MLII", "V5, chest"}),
              "beat,lead,x,lead_name\n1,1,5,MLII\n1,2,6,\"V5, chest\"\n,3,7,\n");  // quoted; lead 3 unnamed
    EXPECT_EQ(withLeadNameColumn("page,lead\n", {"I"}), "page,lead,lead_name\n");
}

TEST(StandardExport, TheTablesNameTheLeadsOfTheSidecar) {
    ScratchDir dir;
    const std::string peakFile = dir.write("abcpr.csv", "  1\n   1000.,   1010.,\n").string();
    const std::string csv = (dir.path() / "m.csv").string(), pages = (dir.path() / "p.csv").string();
    ASSERT_EQ(exportRun({"--csv", csv, "--pages", pages, "--seconds", "2", peakFile}).status, 0);
    EXPECT_EQ(contentOf(csv).substr(0, contentOf(csv).find('\n')),
              "beat,lead,time_ms,beat_ms,delay_ms,doubtful,reason");
    // The sidecar beside the recording the peakR file belongs to (abc.json beside abcpr.csv).
    dir.write("abc.json", R"({"kind": "tracemark recording", "leads": [{"label": "II"}, {"label": ""}]})");
    ASSERT_EQ(exportRun({"--csv", csv, "--pages", pages, "--seconds", "2", peakFile}).status, 0);
    EXPECT_EQ(contentOf(csv),
              "beat,lead,time_ms,beat_ms,delay_ms,doubtful,reason,lead_name\n"
              "1,1,1000,1000,0,0,,II\n"
              "1,2,1010,1000,10,0,,lead 2\n");
    EXPECT_EQ(contentOf(pages), "page,lead,start_ms,end_ms,reasons,lead_name\n");
    // A sidecar that is no sidecar is said and left aside.
    dir.write("abc.json", "[1, 2]");
    const ProgramRun ran = exportRun({"--csv", csv, peakFile});
    EXPECT_EQ(ran.status, 0);
    EXPECT_NE(ran.err.find("abc.json: not a JSON object: the leads are named by their numbers"),
              std::string::npos)
        << ran.err;
}

TEST(StandardExport, WithoutTheRecordingTheRecordHasNoSignals) {
    ScratchDir dir;
    const std::string peakFile =
        dir.write("abcpr.csv", "  2\n   1000.,   1010.,\n   2000.,   2010.,\n").string();
    const std::string base = (dir.path() / "abc").string();
    ASSERT_EQ(exportRun({"--wfdb", base, "--source-rate", "250", "--seconds", "3", peakFile}).status, 0);
    EXPECT_EQ(contentOf(base + ".hea"), "abc 0 1000 3000\n");  // an annotation-only record
    EXPECT_FALSE(fs::exists(base + ".dat"));
    int64_t resolution = 0;
    std::vector<std::tuple<int64_t, int, int>> read;
    for (const MitAnnotation& a : readMitAnnotations(contentOf(base + ".lat250"), resolution))
        read.emplace_back(a.time, a.chan, a.type);
    EXPECT_EQ(resolution, 250);
    // 999 msec from the start at 250 a second is sample 249.75, rounded to 250; 1009 is 252.25.
    EXPECT_EQ(read, (std::vector<std::tuple<int64_t, int, int>>{
                        {250, 0, 1}, {252, 1, 22}, {500, 0, 1}, {502, 1, 22}}));
}

TEST(StandardExport, Refusals) {
    ScratchDir dir;
    const std::string peakFile = dir.write("abcpr.csv", "  1\n   1000.,   1010.,\n").string();
    const std::string recording = dir.write("abc.txt", testing::regularBeats(false)).string();
    const std::string folder = dir.path().string();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;  // a part of the message
    } cases[] = {
        // An output naming an input, or another output.
        {{"--edf", peakFile, peakFile}, 2, "--edf names the peakR file"},
        {{"--events", recording, "--recording", recording, peakFile}, 2, "--events names the recording"},
        {{"--wfdb", folder + "/abcpr", "--csv", folder + "/abcpr.lat", peakFile},
         2,
         "--wfdb and --csv name the same"},
        {{"--events", folder + "/e.tsv", "--edf", folder + "/e.json", peakFile},
         2,
         "--edf and --events name the same"},
        // What WFDB cannot name, and a rate without its record.
        {{"--wfdb", folder + "/a.b", peakFile}, 2, "record name REC of 1 to 40"},
        {{"--edf", folder + "/x.edf", "--source-rate", "360", peakFile}, 2, "--source-rate goes with --wfdb"},
        {{"--wfdb", folder + "/x", "--source-rate", "0", peakFile}, 2, "--source-rate"},
        // A folder that is not there (or cannot be written) fails as the other files do.
        {{"--wfdb", folder + "/none/x", peakFile}, 1, "none/x.lat: cannot be written"},
        {{"--edf", folder + "/none/x.edf", peakFile}, 1, "none/x.edf: cannot be written"},
        {{"--events", folder + "/none/x.tsv", peakFile}, 1, "none/x.tsv: cannot be written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const ProgramRun ran = exportRun(c.args);
        EXPECT_EQ(ran.status, c.status);
        EXPECT_NE(ran.err.find(c.err), std::string::npos) << ran.err;
    }
    EXPECT_FALSE(fs::exists(folder + "/abcpr.lat"));
}

TEST(StandardExport, MarksPastTheLastSampleOfAnAnnotationFileAreLeftOutAndSaid) {
    ScratchDir dir;
    const std::string peakFile = dir.write("abcpr.csv", "  2\n   1000.,\n9999999.,\n").string();
    const std::string base = (dir.path() / "abc").string();
    struct Case {
        std::vector<std::string> options;  // the source's rate, given or from the sidecar
        const char* sidecar;               // abc.json, "" for none
        std::vector<int64_t> times;        // the marks at the source's rate
    } cases[] = {
        // 9 999 998 msec at a million a second lie past sample 2^31 - 1.
        {{"--source-rate", "1000000"}, "", {999000}},
        // A start the sidecar gives near the end of any clock: no mark lies before that end.
        {{},
         R"({"kind": "tracemark recording", "start_ms": 9223372036854774784,
             "leads": [{"label": "II", "source_samples_per_second": 360}]})",
         {}},
        {{"--source-rate", "250"},
         R"({"kind": "tracemark recording", "start_ms": -9223372036854775808, "leads": []})",
         {}},
    };
    for (const Case& c : cases) {
        fs::remove(dir.path() / "abc.json");
        if (*c.sidecar) dir.write("abc.json", c.sidecar);
        std::vector<std::string> args = {"--wfdb", base};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(peakFile);
        const ProgramRun ran = exportRun(args);
        ASSERT_EQ(ran.status, 0) << ran.err;
        const std::string rate = c.options.empty() ? "360" : c.options[1];
        const int32_t pastEnd = 2 - static_cast<int32_t>(c.times.size());
        int64_t resolution = 0;
        std::vector<int64_t> read;
        for (const MitAnnotation& a : readMitAnnotations(contentOf(base + ".lat" + rate), resolution))
            read.push_back(a.time);
        EXPECT_EQ(std::to_string(resolution), rate);
        EXPECT_EQ(read, c.times) << rate;
        // Marks before the record's start (a start far back) are no marks past its end.
        if (c.options.empty() || c.options[1] != "250") {
            EXPECT_NE(ran.err.find(std::to_string(pastEnd) + " mark(s) not in " + base + ".lat" + rate +
                                   ": at that rate they lie past sample 2147483647"),
                      std::string::npos)
                << ran.err;
        }
        fs::remove(base + ".lat" + rate);
    }
}

}  // namespace
}  // namespace tracemark
