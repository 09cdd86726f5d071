// The edit log beside the peakR file and its replay: every change of the table
// is a line, and the table built again from the recording and the log is the
// saved file byte for byte (the scratch folders of every test check their
// runs' logs so too: testing::expectLogsReplaySaves).

#include "recording/edit_log.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "control/export_command.h"
#include "peaks/mark_history.h"
#include "test_support.h"

namespace tracemark {
namespace {

namespace fs = std::filesystem;
using testing::contentOf;
using testing::ProgramRun;
using testing::ScratchDir;
using Json = nlohmann::json;

// Each line of the log must be one JSON entry: Json::parse throws on any other line, including an
// empty one, and that fails the test.
std::vector<Json> entriesOf(const fs::path& log) {
    std::vector<Json> entries;
    std::istringstream in(contentOf(log));
    for (std::string line; std::getline(in, line);) entries.push_back(Json::parse(line));
    return entries;
}

// Runs the export command in this process rather than as a child program, so its exit status,
// output and errors come back in one ProgramRun.
ProgramRun replay(const fs::path& log, const fs::path& recording, const fs::path& out) {
    ProgramRun ran;
    ran.status = runExport({"--replay", log.string(), "--recording", recording.string(), out.string()},
                           ran.out, ran.err);
    return ran;
}

// For each recording the batch must log exactly a calculation and then a save, and replaying that
// log against the recording must give the batch's peakR file byte for byte.
TEST(EditLog, TheBatchsCalculationIsTheFirstEntryAndReplaysToItsFile) {
    ScratchDir dir;
    std::vector<fs::path> recordings = {TRACEMARK_SAMPLE, TRACEMARK_IRREGULAR_SAMPLE};
    const fs::path real = TRACEMARK_REAL_DATA_DIR;
    // The real data folder is optional; it adds only .txt recordings and leaves out the .beats.txt
    // files beside them.
    if (fs::is_directory(real))
        for (const auto& entry : fs::directory_iterator(real))
            if (entry.path().extension() == ".txt" && !entry.path().string().ends_with(".beats.txt"))
                recordings.push_back(entry.path());
    for (const fs::path& recording : recordings) {
        SCOPED_TRACE(recording.filename().string());
        const fs::path copy = dir.path() / recording.filename();
        // The copy lies in the scratch folder, so the batch writes its peakR file and log there
        // and not beside the shared sample.
        fs::copy_file(recording, copy, fs::copy_options::overwrite_existing);
        const ProgramRun batch =
            testing::runProgramBeside("tracemark-batch", dir.path(), {"--ratio", "0.3", copy.string()});
        ASSERT_EQ(batch.status, 0) << batch.err;
        // The batch names its outputs after the recording's stem: rec.txt gives recpr.csv and
        // recpr.log.
        const std::string base = (dir.path() / copy.stem()).string();
        const std::vector<Json> entries = entriesOf(base + "pr.log");
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0]["action"], "calculate");
        // 0.3 has no exact float, so the entry is read back as float and compared with 0.3f, not
        // with the double 0.3.
        EXPECT_EQ(entries[0]["ratio"].get<float>(), 0.3f);  // as the store holds it
        EXPECT_TRUE(entries[0]["time"].get<std::string>().ends_with("Z"));
        EXPECT_FALSE(entries[0]["user"].get<std::string>().empty());
        EXPECT_EQ(entries[0]["version"], "0.1.0");
        EXPECT_EQ(entries[1]["action"], "save");
        const ProgramRun ran = replay(base + "pr.log", copy, dir.path() / "again.csv");
        ASSERT_EQ(ran.status, 0) << ran.err;
        EXPECT_EQ(contentOf(dir.path() / "again.csv"), contentOf(base + "pr.csv"));
    }
}

TEST(EditLog, ALogOneSaveAheadOfItsFileReplaysToTheSaveTheFileHolds) {
    // A run ended after its log's save entry and before the rename: the log names a save the file
    // beside it never got. The file holds the save before, and the replay gives it; a file that is
    // neither save's (changed elsewhere) gets the log's last save.
    ScratchDir dir;
    const fs::path recording = dir.path() / "rec.txt";
    fs::copy_file(TRACEMARK_SAMPLE, recording);
    // The first run calculates with ratio 0.2; the second, with --force and ratio 0.9, replaces
    // the file and adds to the same log.
    ASSERT_EQ(testing::runProgramBeside("tracemark-batch", dir.path(), {"--ratio", "0.2", recording.string()})
                  .status,
              0);
    const std::string first = contentOf(dir.path() / "recpr.csv");
    const std::string firstLog = contentOf(dir.path() / "recpr.log");
    ASSERT_EQ(testing::runProgramBeside("tracemark-batch", dir.path(),
                                        {"--force", "--ratio", "0.9", recording.string()})
                  .status,
              0);
    const std::string second = contentOf(dir.path() / "recpr.csv");
    ASSERT_NE(first, second);
    // The log only grows, so after the second run it is longer than after the first.
    ASSERT_GT(contentOf(dir.path() / "recpr.log").size(), firstLog.size());  // two calculations, two saves
    const fs::path again = dir.path() / "again.csv";
    // Each case sets what lies in recpr.csv before the replay and the table the replay must then
    // give.
    struct Case {
        const char* what;
        std::string fileBeside, replayed;
    } cases[] = {
        {"the file holds the last save", second, second},
        {"the file holds the save before", first, first},
        {"the file holds neither", "  1\n      0.,\n", second},
    };
    for (const Case& c : cases) {
        // The replay reads the file beside the log to choose between the log's saves, so it is
        // overwritten before each replay.
        dir.write("recpr.csv", c.fileBeside);
        const ProgramRun ran = replay((dir.path() / "recpr.log").string(), recording, again);
        ASSERT_EQ(ran.status, 0) << c.what << ": " << ran.err;
        EXPECT_EQ(contentOf(again), c.replayed) << c.what;
    }
    dir.write("recpr.csv", second);  // as the batch left it, for the check of every log at the end
}

/// A store of 2 leads and 2 s whose peakR file lies in folder (the log beside it).
std::unique_ptr<RecordingStore> storeIn(const fs::path& folder) {
    // Two leads over 2 s, held as 2000 samples, with row 2 marked at 500 for lead 1 and 510 for
    // lead 2; row 1 stays 0.
    auto store = testing::newStore();
    store->leadCount = 2;
    store->recordSeconds = 2;
    store->sampleCount = 2000;
    // The log goes beside this file, so changes to this store are written to abcpr.log in folder.
    store->givenPeakFilePath = (folder / "abcpr.csv").string();
    store->peakRowCount = 2;
    store->peakR(2, 1) = 500;
    store->peakR(2, 2) = 510;
    return store;
}

TEST(EditLog, EachChangeOfAMarkIsALineWithItsLeadRowAndTimes) {
    ScratchDir dir;
    auto store = storeIn(dir.path());
    MarkHistory history;
    // clang-format off
    struct Step { int lead; float row3, row2; const char* action; Json old, now; int beat; } steps[] = {
        {2, 1500, 510, "add", nullptr, 1500, 3},      // a new mark in a new row
        {2, 1500, 0, "remove", 510, nullptr, 2},      // a mark taken away
        {2, 1490, 0, "move", 1500, 1490, 3},          // a mark put elsewhere
    };
    // clang-format on
    for (const Step& step : steps) {
        // begin takes the lead's column before the step changes it, and commit compares it with
        // the column after to write the entry.
        MarkChange change = MarkHistory::begin(*store, step.lead, 0);
        // The steps build on each other for lead 2: rows 1 to 3 go 0,510,0 then 0,510,1500 (add,
        // beat 3), 0,0,1500 (remove of 510, beat 2) and 0,0,1490 (move, beat 3).
        store->peakR(3, step.lead) = step.row3;
        store->peakR(2, step.lead) = step.row2;
        // Row 3 is a new row for every lead, so the count is set to 3 and each entry must give 3
        // rows.
        store->peakRowCount = 3;
        history.commit(std::move(change), *store);
    }
    // The undo and the redo are logged too, after the three commits, which makes five entries.
    history.undo(*store);
    history.redo(*store);
    const std::vector<Json> entries = entriesOf(dir.path() / "abcpr.log");
    ASSERT_EQ(entries.size(), 5u);
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(steps[k].action);
        EXPECT_EQ(entries[k]["action"], steps[k].action);
        EXPECT_EQ(entries[k]["lead"], 2);
        EXPECT_EQ(entries[k]["beat"], steps[k].beat);
        EXPECT_EQ(entries[k]["old"], steps[k].old);
        EXPECT_EQ(entries[k]["new"], steps[k].now);
        EXPECT_EQ(entries[k]["rows"], 3);
    }
    // The entry carries the lead's whole column after the change, rows 1 to 3.
    EXPECT_EQ(entries[2]["column"], Json::array({0, 0, 1490}));
    EXPECT_EQ(entries[3]["action"], "undo");  // back to 1500
    EXPECT_EQ(entries[3]["old"], 1490);
    EXPECT_EQ(entries[3]["new"], 1500);
    EXPECT_EQ(entries[4]["action"], "redo");
    EXPECT_EQ(entries[4]["new"], 1490);
    // A store with no peakR file of its own writes no log.
    auto bare = testing::newStore();
    bare->leadCount = 1;
    logSave(*bare);
    EXPECT_FALSE(fs::exists("pr.log"));
}

// Wrong arguments are refused with status 2; logs that cannot be replayed are refused with status
// 1 and a message naming the fault.
TEST(EditLog, ReplayRefusals) {
    ScratchDir dir;
    // The log's name matches the recording's stem, as the batch would name it.
    const fs::path recording = dir.write("abc.txt", testing::regularBeats(false));
    const fs::path log = dir.path() / "abcpr.log";
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* err;
    } cases[] = {
        {{"--replay", log.string(), "out.csv"}, 2, "--replay needs --recording"},
        {{"--replay", log.string(), "--recording", recording.string(), log.string()}, 2, "is the log"},
        {{"--replay", log.string(), "--recording", recording.string(), recording.string()},
         2,
         "is the recording"},
        {{"--replay", log.string(), "--recording", recording.string(), "--csv", "x.csv", "o.csv"},
         2,
         "--replay writes the peakR file alone"},
    };
    // Each case gives an output that clashes with the replay: none of --recording, the log itself,
    // the recording itself, or a --csv asked for beside the peakR file.
    for (const Case& c : cases) {
        ProgramRun ran;
        ran.status = runExport(c.args, ran.out, ran.err);
        EXPECT_EQ(ran.status, c.status) << c.err;
        EXPECT_NE(ran.err.find(c.err), std::string::npos) << ran.err;
    }
    const fs::path out = dir.path() / "o.csv";
    // clang-format off
    struct Broken { std::string log; const char* err; } broken[] = {
        {"{\"action\":\"save\"}\nnot json\n", "abcpr.log line 2: not an entry of the edit log"},
        {"{\"action\":\"save\",\"rows\":0}\n", "no calculation or load before its last save"},
        {"{\"action\":\"calculate\",\"leads\":2,\"seconds\":10,\"ratio\":0.1}\n", "line 1: a calculation without its beats"},
        {"{\"action\":\"calculate\",\"leads\":3,\"seconds\":10,\"ratio\":0.1,\"beats\":[]}\n", "does not hold 3 leads"},
        {"{\"action\":\"calculate\",\"leads\":2,\"seconds\":10,\"ratio\":1e60,\"beats\":[]}\n", "without its beats"},
        {"{\"action\":\"calculate\",\"leads\":2,\"seconds\":10,\"ratio\":0.1,\"beats\":[5e20]}\n",
         "a beat outside any recording"},
        {"{\"action\":\"load\",\"leads\":2,\"seconds\":10,\"table\":[[1,2,3]]}\n", "a load of other leads"},
        {"{\"action\":\"load\",\"leads\":2,\"seconds\":10,\"table\":[]}\n{\"action\":\"add\",\"lead\":3}\n",
         "line 2: a change without its lead, rows or column"},
        {"{\"action\":\"load\",\"leads\":2,\"seconds\":10,\"table\":[[1e30,5]]}\n{\"action\":\"save\"}\n",
         "line 1: a load of a mark no peakR file holds"},
        {"{\"action\":\"load\",\"leads\":2,\"seconds\":10,\"table\":[]}\n"
         "{\"action\":\"add\",\"lead\":1,\"rows\":1,\"column\":[12345678]}\n",
         "line 2: a change to a mark no peakR file holds"},
    };
    // clang-format on
    for (const Broken& b : broken) {
        // Each broken log replaces the last one in the same file, and the error must name the line
        // or the fault: text that is not JSON, a save with no calculation or load before it, a
        // calculation without beats or with a lead count unlike the recording's, beats or marks
        // beyond any peakR file, and changes missing their lead, rows or column.
        dir.write("abcpr.log", b.log);
        const ProgramRun ran = replay(log, recording, out);
        EXPECT_EQ(ran.status, 1) << b.err;
        EXPECT_NE(ran.err.find(b.err), std::string::npos) << ran.err;
    }
    // A broken log left here would fail the check of every scratch folder's logs when the folder
    // goes.
    fs::remove(log);
}

}  // namespace
}  // namespace tracemark
