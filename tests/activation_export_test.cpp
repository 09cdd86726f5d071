// tracemark-export's tables of the activation (--beats-summary, --groups,
// --cycle-lengths) on the bundled recordings, read back by a reader written
// here from the format's description (RFC 4180 as pandas.read_csv takes it: a
// header, commas, no padding, an empty field for a missing value), not by the
// writer's code.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "control/export_command.h"
#include "test_support.h"

namespace tracemark {
namespace {

namespace fs = std::filesystem;
using testing::contentOf;
using testing::ProgramRun;
using testing::ScratchDir;

/// A CSV table as its header names and rows of fields.
struct Table {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;

    /// The field of a column by its name, in row r (from 0).
    const std::string& at(std::size_t r, const std::string& column) const {
        for (std::size_t c = 0; c < header.size(); ++c)
            if (header[c] == column) return rows.at(r).at(c);
        throw std::out_of_range("no column " + column);
    }
    double number(std::size_t r, const std::string& column) const {
        const std::string& field = at(r, column);
        char* end = nullptr;
        const double value = std::strtod(field.c_str(), &end);
        EXPECT_TRUE(!field.empty() && *end == '\0') << column << " '" << field << "' is no number";
        return value;
    }
};

/// Reads text as RFC 4180 says: records end with a line end, fields are split at
/// commas, a field in double quotes may hold commas and doubled quotes. Fails the
/// test on a record whose field count differs from the header's, on padding
/// (blanks around a field) and on a missing last line end.
Table readCsv(const std::string& text) {
    Table table;
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c == '\n') {
            records.push_back(fields);
            fields.assign(1, "");
        } else if (c != '\r') {
            fields.back() += c;
        }
    }
    EXPECT_TRUE(!text.empty() && text.back() == '\n') << "the last record ends its line";
    EXPECT_FALSE(records.empty());
    if (records.empty()) return table;
    table.header = records.front();
    table.rows.assign(records.begin() + 1, records.end());
    for (const auto& row : table.rows) {
        EXPECT_EQ(row.size(), table.header.size()) << "a row of " << row.size() << " fields";
        for (const std::string& field : row)
            EXPECT_TRUE(field.empty() || (field.front() != ' ' && field.back() != ' '))
                << "'" << field << "'";
    }
    return table;
}

struct Tables {
    Table beats, groups, cycles;
};

/// The batch's marks of a bundled recording, and the three tables the export writes of them.
Tables exportBundled(const ScratchDir& dir, const fs::path& recording, bool withRecording) {
    ProgramRun batch = testing::runProgramBeside(
        "tracemark-batch", dir.path(), {"--force", "--out-dir", dir.path().string(), recording.string()});
    EXPECT_EQ(batch.status, 0) << batch.err;
    const fs::path peakFile = dir.path() / (recording.stem().string() + "pr.csv");
    const std::string beats = (dir.path() / "b.csv").string(), groups = (dir.path() / "g.csv").string(),
                      cycles = (dir.path() / "c.csv").string();
    std::vector<std::string> args = {"--beats-summary", beats, "--groups", groups, "--cycle-lengths", cycles};
    if (withRecording) args.insert(args.end(), {"--recording", recording.string()});
    args.push_back(peakFile.string());
    ProgramRun ran;
    ran.status = runExport(args, ran.out, ran.err);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.out, "");
    return {readCsv(contentOf(beats)), readCsv(contentOf(groups)), readCsv(contentOf(cycles))};
}

TEST(ActivationExport, TheSampleIsOneSequenceAtOneRate) {
    ScratchDir dir;
    const Tables t = exportBundled(dir, TRACEMARK_SAMPLE, true);
    EXPECT_EQ(t.beats.header,
              (std::vector<std::string>{"beat", "time_ms", "group", "shape_group", "earliest_lead",
                                        "latest_lead", "total_activation_ms", "cycle_length_ms",
                                        "leads_marked", "leads_doubtful"}));
    ASSERT_EQ(t.beats.rows.size(), 12u);
    EXPECT_EQ(t.beats.at(0, "cycle_length_ms"), "") << "the first beat has no previous one";
    for (std::size_t r = 0; r < t.beats.rows.size(); ++r) {
        EXPECT_EQ(t.beats.number(r, "beat"), static_cast<double>(r + 1));
        EXPECT_EQ(t.beats.at(r, "group"), "1");
        EXPECT_EQ(t.beats.at(r, "shape_group"), "1");
        // The sample's leads activate in one order, lead 1 first and lead 9 last, 43 to 45 msec apart.
        EXPECT_EQ(t.beats.at(r, "earliest_lead"), "1");
        EXPECT_EQ(t.beats.at(r, "latest_lead"), "9");
        EXPECT_NEAR(t.beats.number(r, "total_activation_ms"), 44, 1.5);
        if (r > 0) {
            EXPECT_NEAR(t.beats.number(r, "cycle_length_ms"), 820, 1.5);
        }
        EXPECT_EQ(t.beats.at(r, "leads_marked"), "12");
        EXPECT_EQ(t.beats.at(r, "leads_doubtful"), "0");
    }

    ASSERT_EQ(t.groups.header.size(), 4u + 12u);
    EXPECT_EQ(t.groups.header[3], "earliest_lead");
    EXPECT_EQ(t.groups.header[4], "template_delay_ms_lead_1");
    EXPECT_EQ(t.groups.header[15], "template_delay_ms_lead_12");
    ASSERT_EQ(t.groups.rows.size(), 2u);
    EXPECT_EQ(t.groups.at(0, "group"), "1");
    EXPECT_EQ(t.groups.number(0, "beats"), 12);
    EXPECT_EQ(t.groups.number(0, "share"), 1);
    EXPECT_EQ(t.groups.at(0, "earliest_lead"), "1");
    EXPECT_EQ(t.groups.number(0, "template_delay_ms_lead_1"), 0);
    EXPECT_NEAR(t.groups.number(0, "template_delay_ms_lead_9"), 44, 1.5);
    std::vector<std::string> unique = {"unique", "0", "0"};
    unique.resize(16);  // no earliest lead, no template
    EXPECT_EQ(t.groups.rows[1], unique);

    EXPECT_EQ(t.cycles.header,
              (std::vector<std::string>{"lead", "intervals", "mean_ms", "sd_ms", "dominant_ms"}));
    ASSERT_EQ(t.cycles.rows.size(), 12u);
    for (std::size_t r = 0; r < 12; ++r) {
        EXPECT_EQ(t.cycles.number(r, "lead"), static_cast<double>(r + 1));
        EXPECT_EQ(t.cycles.number(r, "intervals"), 11);
        EXPECT_NEAR(t.cycles.number(r, "mean_ms"), 820, 0.5);
        EXPECT_LT(t.cycles.number(r, "sd_ms"), 1.5);
        EXPECT_EQ(t.cycles.number(r, "dominant_ms"), 820);
    }
}

TEST(ActivationExport, TheIrregularRecordingsEarlyBeatAndItsDoubtfulMarks) {
    ScratchDir dir;
    const Tables t = exportBundled(dir, TRACEMARK_IRREGULAR_SAMPLE, true);
    ASSERT_EQ(t.beats.rows.size(), 12u);
    std::map<std::string, std::string> doubtfulByBeat;
    for (std::size_t r = 0; r < t.beats.rows.size(); ++r)
        if (t.beats.at(r, "leads_doubtful") != "0")
            doubtfulByBeat[t.beats.at(r, "beat")] = t.beats.at(r, "leads_doubtful");
    // Beat 4: lead 7 late; beat 7: the early beat (short); beat 10: lead 10's mark off its beat.
    EXPECT_EQ(doubtfulByBeat, (std::map<std::string, std::string>{{"4", "1"}, {"7", "1"}, {"10", "1"}}));
    EXPECT_EQ(t.beats.number(6, "cycle_length_ms"), 368);
    EXPECT_EQ(t.beats.at(3, "latest_lead"), "7");
    // The early beat starts at the same site: one sequence still, and its cycle length
    // shows on every lead as a spread around the dominant one.
    EXPECT_EQ(t.groups.at(0, "beats"), "12");
    for (std::size_t r = 0; r < 12; ++r) {
        EXPECT_EQ(t.cycles.number(r, "dominant_ms"), 820);
        EXPECT_GT(t.cycles.number(r, "sd_ms"), 100);
    }
}

TEST(ActivationExport, TheTablesWithoutTheRecordingAndTheirRefusals) {
    ScratchDir dir;
    const fs::path peakFile = dir.write("abcpr.csv",
                                        "  3\n"
                                        "   1000.,   1010.,   1030.,\n"
                                        "   2000.,   2090.,      0.,\n"
                                        "   3000.,   3010.,   3030.,\n");
    const std::string groups = (dir.path() / "g.csv").string();
    ProgramRun ran;
    ran.status = runExport({"--groups", groups, peakFile.string()}, ran.out, ran.err);
    ASSERT_EQ(ran.status, 0) << ran.err;
    // Beat 2 (lead 2 90 msec late, lead 3 unmarked) is unlike beats 1 and 3.
    EXPECT_EQ(contentOf(groups),
              "group,beats,share,earliest_lead,template_delay_ms_lead_1,template_delay_ms_lead_2,"
              "template_delay_ms_lead_3\n"
              "1,2,0.6667,1,0,10,30\n"
              "unique,1,0.3333,,,,\n");
    // clang-format off
    struct Case { std::vector<std::string> args; std::string message; } cases[] = {
        {{"--groups", "same", "--csv", "same", peakFile.string()}, "--groups and --csv name the same file"},
        {{"--cycle-lengths", "x", "--beats-summary", "x", peakFile.string()},
         "--cycle-lengths and --beats-summary name the same file"},
        {{"--beats-summary", peakFile.string(), peakFile.string()},
         "--beats-summary names the peakR file " + peakFile.string()},
        {{"--groups", "", peakFile.string()}, "--groups needs a value"},
    };
    // clang-format on
    for (const Case& c : cases) {
        ProgramRun refused;
        refused.status = runExport(c.args, refused.out, refused.err);
        EXPECT_EQ(refused.status, 2) << c.message;
        EXPECT_EQ(refused.err,
                  "tracemark-export: " + c.message + "\nTry 'tracemark-export --help' for more.\n");
    }
}

}  // namespace
}  // namespace tracemark
