// The program given recordings by their paths: without the dialogue, one
// recording or a queue of them, in the scripted windows.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "chart/orientation.h"
#include "control/program_options.h"
#include "control/run.h"
#include "platform/canvas.h"
#include "platform/scripted.h"
#include "test_support.h"

namespace tracemark {
namespace {

namespace fs = std::filesystem;
using testing::contentOf;
using testing::newStore;
using testing::regularBeats;
using testing::ScratchDir;

const char* const kMenu = " 保存(s),既データ読込(o),計算(c),peakR修正(r),終了(x)";

/// A 2-lead recording of seconds seconds with a steep fall on lead 1 every 250 msec.
std::string shortRecording(int seconds = 1) {
    // Builds 1000 lines per second, each holding lead 1's value and its negation as lead 2. For
    // example, seconds 2 gives 2000 lines, which is the sampleCount that
    // OpensARecordingByItsPathWithoutTheDialogue expects.
    std::string text;
    for (int i = 1; i <= 1000 * seconds; ++i) {
        // Every 250 samples, phase 0 to 19 gives a fall from 1.0 down to -0.9 in steps of 0.1;
        // phases 20 to 249 stay at 0. The first line has i = 1, so the recording starts partway
        // down a fall, at 0.9.
        int phase = i % 250;
        float value = phase < 20 ? 1.0f - 0.1f * phase : 0.0f;
        text.append(std::to_string(value)).append(" ").append(std::to_string(-value)).append("\n");
    }
    return text;
}

// Compares whole lines, not substrings, so a test's expected line must match a transcript line in
// full, including its leading space.
bool holds(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

int count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// Each test gets a fresh scratch folder, store, console and chart, so transcripts and counters
// start empty.
class Given : public ::testing::Test {
protected:
    // Exit status as the tests use it: 0 when every recording was shown, 1 when a recording or the
    // beats file could not be read. An unreadable recording in a queue still yields 1 after the
    // rest are shown.
    int run(std::vector<std::string> recordings, bool queue = false) {
        options.recordings = std::move(recordings);
        options.queue = queue;
        return runGivenRecordings(*store, console, chart, options);
    }

    ScratchDir folder;
    ProgramOptions options;
    std::unique_ptr<RecordingStore> store = newStore();
    ScriptedConsole console;
    ScriptedChart chart;
};

TEST_F(Given, OpensARecordingByItsPathWithoutTheDialogue) {
    // Neither the name's length nor the folder's limit anything.
    const std::string path = folder.write("a/b/patient_0042_run3_long_name.txt", shortRecording(2)).string();
    // Keys are taken in order from the script; the empty() check below shows that each one was
    // consumed and none was left over.
    chart.script.addLines({"c", "y", "s", "y", "x"});
    EXPECT_EQ(run({path}), 0);
    EXPECT_TRUE(chart.script.empty());
    EXPECT_EQ(store->leadCount, 2);
    EXPECT_EQ(store->recordSeconds, 2);
    EXPECT_EQ(store->sampleCount, 2000);
    const std::vector<std::string>& c = console.script.transcript;
    EXPECT_FALSE(holds(c, " 可変設定条件"));  // no dialogue
    EXPECT_TRUE(holds(c, " 波形データ" + path + "を読み込みました。"));
    EXPECT_TRUE(holds(c, " 誘導点数           2、秒数           2"));
    const std::vector<std::string>& t = chart.script.transcript;
    EXPECT_TRUE(holds(t, " " + path + "ecg dataを表示"));
    // The peak file is the recording's path with ".txt" replaced by "pr.csv", in the same folder
    // (rec.txt gives recpr.csv).
    const std::string peakFile = folder.path() / "a/b/patient_0042_run3_long_namepr.csv";
    EXPECT_TRUE(holds(t, " peakRデータ" + peakFile + "を保存しました。"));
    EXPECT_TRUE(fs::exists(peakFile));
    // One recording is no queue: no queue line, no "q", and x closes the window.
    EXPECT_EQ(chart.fixedRows[kAddedMenuRow], " 振幅比変更(a),peakR一覧(m)");
    // A row count of 0 means the last text row holds no queue line.
    EXPECT_EQ(chart.fixedRows.count(kTextRows - 1), 0u);
    EXPECT_EQ(chart.closeCount, 1);
}

TEST_F(Given, TheBeatsOfAFileTakeThePlaceOfTheDetectedOnes) {
    const std::string path = folder.write("rec.txt", shortRecording(2)).string();
    // Two beat times in msec, one per line; 'x' on a line makes the file unreadable, as the second
    // half of this test shows.
    options.beats = folder.write("rec.beats.txt", "510\n1010\n").string();
    chart.script.addLines({"c", "y", "s", "y", "x"});
    EXPECT_EQ(run({path}), 0);
    EXPECT_TRUE(
        holds(console.script.transcript,
              " 拍の時刻を" + options.beats + "から読込みました（2拍）。計算(c)でこの拍に印を付けます。"));
    // One row of marks for each given beat (and the empty first row), not for the 8 falls lead 1 has.
    EXPECT_EQ(store->peakRowCount, 3);
    // The beats come back in the reverse of the file's order: row 1 holds 1010 and row 2 holds
    // 510.
    EXPECT_EQ(store->beatTimes(1), 1010);
    EXPECT_EQ(store->beatTimes(2), 510);
    // A file that cannot be taken is said, and the recording is not opened.
    options.beats = folder.write("bad.txt", "510\nx\n").string();
    // A bad beats file fails the run before the recording opens, so it returns 1.
    EXPECT_EQ(run({path}), 1);
    EXPECT_TRUE(holds(console.script.transcript, " 拍の時刻のファイル" + options.beats +
                                                     "を読めません（line 2: 'x' is not a time in msec）。"));
}

TEST_F(Given, LoadsAnExistingPeakFileAtOnce) {
    const std::string path = folder.write("rec.txt", shortRecording()).string();
    // Row count on the first line, then one row per line of comma-ended values. peakR(row, column)
    // reads row 1 column 2 as 255 and row 2 column 1 as 500.
    folder.write("recpr.csv", "  2\n    250.,    255.,\n    500.,      0.,\n");
    // Marks loaded from a file are not unsaved, so the exit asks nothing and "x" alone ends the
    // run.
    chart.script.addLines({"x"});  // loaded, not changed: the exit asks nothing
    EXPECT_EQ(run({path}), 0);
    EXPECT_TRUE(chart.script.empty());
    const std::string peakFile = (folder.path() / "recpr.csv").string();
    EXPECT_TRUE(holds(console.script.transcript, " peakRデータ" + peakFile + "を読込みました。"));
    EXPECT_EQ(store->peakRowCount, 2);
    EXPECT_EQ(store->peakR(1, 2), 255.0f);
    EXPECT_EQ(store->peakR(2, 1), 500.0f);
    EXPECT_FALSE(store->peakRUnsaved);
}

TEST_F(Given, ABadPeakFileIsSaidAndTheMarksStayEmpty) {
    const std::string path = folder.write("rec.txt", shortRecording()).string();
    // The header promises 3 rows but only one follows, so reading stops at row 3. The run still
    // returns 0: a bad peak file leaves the marks empty but does not fail the recording.
    folder.write("recpr.csv", "  3\n    250.,    255.,\n");
    chart.script.addLines({"x"});
    EXPECT_EQ(run({path}), 0);
    const std::string peakFile = (folder.path() / "recpr.csv").string();
    EXPECT_TRUE(holds(console.script.transcript,
                      " peakRデータ" + peakFile + "を読込めません。3行目: 行がありません(行数は3)。"));
    EXPECT_EQ(store->peakRowCount, 0);
}

TEST_F(Given, AFailedRecordingIsOneLineAndNoWindow) {
    const std::string path = folder.write("rec.txt", shortRecording(2)).string();
    const std::string ragged = folder.write("ragged.txt", shortRecording().append("1\n")).string();
    const std::string words =
        folder.write("words.txt", std::string("a b\n").append(shortRecording())).string();
    // Never written, so opening it fails as a missing file.
    const std::string none = (folder.path() / "none.txt").string();
    struct Case {
        std::string path;
        int32_t leads, seconds;
        std::string line;
    } cases[] = {
        {path, 3, 0, " " + path + "は1行に2個の値しかなく、--leads 3と合いません。"},
        {path, 0, 3, " " + path + "は2000行（2秒）しかなく、--seconds 3と合いません。"},
        {ragged, 0, 0,
         " " + ragged + "の1001行目の値は1個で、他の行の2個と違います（誘導点数が決まりません）。"},
        {words, 0, 0, " " + words + "の1行目に数値でない値があります（ERR）。"},
        {none, 0, 0, " " + none + "が読めません（ファイルまたはフォルダがありません）。"},
    };
    for (const Case& c : cases) {
        // A fresh console, chart and options per case make back() the case's own last line and
        // openCount the case's own count; only the store is shared.
        ScriptedConsole quiet;
        ScriptedChart unopened;
        ProgramOptions given;
        given.recordings = {c.path};
        given.leads = c.leads;
        given.seconds = c.seconds;
        EXPECT_EQ(runGivenRecordings(*store, quiet, unopened, given), 1) << c.line;
        ASSERT_FALSE(quiet.script.transcript.empty()) << c.line;
        EXPECT_EQ(quiet.script.transcript.back(), c.line);
        EXPECT_EQ(unopened.openCount, 0) << c.line;
    }
}

TEST_F(Given, AQueueSkipsAnUnreadableRecordingAndSaysWhereItStands) {
    const std::string a = folder.write("a.txt", shortRecording()).string();
    const std::string b = folder.write("b.txt", "1 2\n3\n").string();
    const std::string c = folder.write("c.txt", shortRecording(2)).string();
    chart.script.addLines({"c", "y", "x", "y"});  // a: calculated, saved at the exit's question
    chart.script.addLines({"zz", "x"});           // c: redrawn once, then ended
    // Three recordings form a queue even without the queue flag.
    EXPECT_EQ(run({a, b, c}), 1);                 // b could not be read
    EXPECT_TRUE(chart.script.empty());
    EXPECT_TRUE(fs::exists(folder.path() / "apr.csv"));
    // c was never calculated, so nothing was saved for it.
    EXPECT_FALSE(fs::exists(folder.path() / "cpr.csv"));
    EXPECT_EQ(store->recordSeconds, 2);  // c, the last one shown
    const std::vector<std::string>& k = console.script.transcript;
    EXPECT_TRUE(holds(k, " 3件中1件目: a.txt（xで次の記録へ）"));
    EXPECT_TRUE(holds(k, " 3件中2件目: b.txt（xで次の記録へ）"));
    EXPECT_TRUE(holds(k, " " + b + "の2行目の値は1個で、他の行の2個と違います（誘導点数が決まりません）。"));
    EXPECT_TRUE(holds(k, " 3件中3件目: c.txt（xで終了）  読めずに飛ばした記録: 1件"));
    // The last text row of the main chart says where the queue stands; the menu lists "q".
    EXPECT_EQ(chart.fixedRows[kTextRows - 1], " 3件中3件目: c.txt（xで終了）  読めずに飛ばした記録: 1件");
    EXPECT_EQ(chart.fixedRows[kAddedMenuRow], " 振幅比変更(a),peakR一覧(m),全件終了(q)");
    // One window for the whole queue, closed at its end.
    EXPECT_EQ(chart.closeCount, 1);
    EXPECT_FALSE(chart.isOpen);
}

TEST_F(Given, EachRecordingOfAQueueStartsWithoutAPickedBeat) {
    const std::string a = folder.write("a.txt", shortRecording(4)).string();
    const std::string b = folder.write("b.txt", shortRecording(4)).string();
    // Picks a beat on a: the click at x 150 lands near sample 1000 of the 4 s recording, "y"
    // accepts it, and the right click closes the three-lead view.
    chart.script.addLines({"d"});
    chart.script.add(ScriptStep::click(kLeftPress, 150));  // near sample 1000
    chart.script.addLines({"y"});
    chart.script.add(ScriptStep::click(kRightPress, 0));  // closes the three-lead view
    chart.script.addLines({"c", "y", "x", "n"});          // a: calculated, not saved
    chart.script.addLines({"c", "y", "x", "n"});          // b: the same without picking
    EXPECT_EQ(run({a, b}, true), 0);
    EXPECT_TRUE(chart.script.empty());
    std::vector<std::string> nlead;
    for (const std::string& line : console.script.transcript)
        if (line.starts_with(" nlead")) nlead.push_back(line);
    ASSERT_EQ(nlead.size(), 2u);
    EXPECT_NE(nlead[0], " nlead           0");  // a's picked beat
    EXPECT_EQ(nlead[1], " nlead           0");  // b has none
}

TEST_F(Given, QEndsTheWholeQueueAfterTheSaveQuestion) {
    const std::string a = folder.write("a.txt", shortRecording()).string();
    const std::string b = folder.write("b.txt", shortRecording()).string();
    // "q" with unsaved marks asks the save question first; "n" then ends the whole queue, so b is
    // never opened.
    chart.script.addLines({"c", "y", "q", "n"});  // unsaved marks: the question, "n" ends without saving
    EXPECT_EQ(run({a, b}), 0);
    EXPECT_TRUE(chart.script.empty());
    // Exactly one question, the exit's, shows that q asks nothing more after it.
    EXPECT_EQ(count(chart.script.transcript, " いいですか? <y/n>"), 1);  // the exit's
    EXPECT_FALSE(fs::exists(folder.path() / "apr.csv"));
    EXPECT_FALSE(holds(console.script.transcript, " 2件中2件目: b.txt（xで終了）"));  // b never opened
    EXPECT_EQ(chart.closeCount, 1);
}

TEST_F(Given, QAnsweredNeitherWayEndsTheQueueAsXEndsTheRecording) {
    const std::string a = folder.write("a.txt", shortRecording()).string();
    const std::string b = folder.write("b.txt", shortRecording()).string();
    // An answer other than y or n saves nothing, yet q still ends the queue.
    chart.script.addLines({"c", "y", "q", "z"});  // neither y nor n: nothing saved, and q goes on
    EXPECT_EQ(run({a, b}), 0);
    EXPECT_TRUE(chart.script.empty());
    EXPECT_FALSE(fs::exists(folder.path() / "apr.csv"));
    EXPECT_FALSE(holds(console.script.transcript, " 2件中2件目: b.txt（xで終了）"));  // b never opened
    EXPECT_EQ(chart.closeCount, 1);
}

TEST_F(Given, AQueueOfOneStillHasItsLineAndQ) {
    const std::string a = folder.write("a.txt", shortRecording()).string();
    chart.script.addLines({"q"});
    // The queue flag gives even a single recording the queue line and the q entry.
    EXPECT_EQ(run({a}, true), 0);
    EXPECT_EQ(chart.fixedRows[kTextRows - 1], " 1件中1件目: a.txt（xで終了）");
    EXPECT_EQ(chart.closeCount, 1);
}

TEST_F(Given, ClosingTheWindowEndsTheWholeQueue) {
    const std::string a = folder.write("a.txt", shortRecording()).string();
    const std::string b = folder.write("b.txt", shortRecording()).string();
    // The end of input counts as closing the window: the run returns 0 and b is never shown.
    chart.script.add(ScriptStep::endOfInput());
    EXPECT_EQ(run({a, b}), 0);
    EXPECT_FALSE(holds(console.script.transcript, " 2件中2件目: b.txt（xで終了）"));
}

// ---------------------------------------------------------------- the command line

TEST_F(Given, RatioAutoNamesTheRatioAndTheHintOtherwise) {
    const std::string path = folder.write("tw.txt", regularBeats(true)).string();
    for (bool autoRatio : {false, true}) {
        // A new store on each pass keeps the first pass's ratio and beats from carrying into the
        // second.
        store = newStore();
        ScriptedConsole log;
        ScriptedChart window;
        window.script.addLines({"x"});
        options.recordings = {path};
        options.autoRatio = autoRatio;
        EXPECT_EQ(runGivenRecordings(*store, log, window, options), 0);
        const std::vector<std::string>& c = log.script.transcript;
        auto said = [&](const char* start) {
            // rfind with start position 0 can only match at the beginning, so this is a prefix
            // test.
            return std::any_of(c.begin(), c.end(),
                               [&](const std::string& line) { return line.rfind(start, 0) == 0; });
        };
        // The T waves are gone above 0.45; the hint names what auto takes, auto takes it and says so.
        EXPECT_EQ(said(" autoで選んだ振幅比は"), autoRatio);
        EXPECT_EQ(said(" 検出した心拍が不自然です("), !autoRatio);
        EXPECT_EQ(store->amplitudeRatio > 0.45f, autoRatio) << store->amplitudeRatio;
        // Twelve beats with auto, and each T wave too without.
        EXPECT_NE(store->beatTimes(12), 0) << autoRatio;
        EXPECT_EQ(store->beatTimes(13) == 0, autoRatio);
    }
}

ProgramOptions parse(std::vector<std::string> words) {
    // Puts the program name in argv[0], as a real command line has it. The char pointers point
    // into words, which lives until parse returns.
    words.insert(words.begin(), "tracemark");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    return parseProgramOptions(static_cast<int>(argv.size()), argv.data());
}

TEST(ProgramOptions, NoArgumentHoldsTheDialogue) { EXPECT_TRUE(parse({}).dialogue()); }

TEST(ProgramOptions, RecordingsAndTheirOptions) {
    // Options and recordings may be interleaved, and both "--name value" and "--name=value" are
    // accepted.
    const ProgramOptions options =
        parse({"--leads", "12", "a.txt", "--seconds=10", "--ratio", "0.3", "b.txt"});
    EXPECT_FALSE(options.dialogue());
    EXPECT_EQ(options.recordings, (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(options.leads, 12);
    EXPECT_EQ(options.seconds, 10);
    EXPECT_EQ(options.ratio, 0.3f);
    // Several recordings do not set queue; only --queue does.
    EXPECT_FALSE(options.queue);
}

TEST(ProgramOptions, RatioAuto) {
    EXPECT_TRUE(parse({"--ratio", "auto", "a.txt"}).autoRatio);
    // A later numeric --ratio clears an earlier "auto".
    EXPECT_FALSE(parse({"--ratio", "auto", "--ratio=0.2", "a.txt"}).autoRatio);  // the last one counts
    EXPECT_FALSE(parse({"a.txt"}).autoRatio);
}

// From a folder, only regular .txt files are taken, sorted by name: b.txt is written first yet
// comes second, and apr.csv, notes.md and the sub.txt folder are left out.
TEST(ProgramOptions, AQueueOfAFolderIsItsRecordingsInNameOrder) {
    ScratchDir folder;
    folder.write("b.txt", "1\n");
    folder.write("a.txt", "1\n");
    folder.write("apr.csv", "  0\n");
    folder.write("notes.md", "x\n");
    fs::create_directory(folder.path() / "sub.txt");  // a folder is no recording
    const ProgramOptions options = parse({"--queue", folder.path().string()});
    EXPECT_TRUE(options.queue);
    EXPECT_EQ(options.recordings,
              (std::vector<std::string>{folder.path() / "a.txt", folder.path() / "b.txt"}));
}

TEST(ProgramOptions, AQueueOfAListIsItsLinesFromItsFolder) {
    ScratchDir folder;
    // Lines starting with # and blank lines are skipped, a trailing CR or spaces are trimmed,
    // relative paths are resolved against the list's folder, and absolute ones are kept as they
    // are.
    const fs::path list = folder.write("day.list", "# morning\nz.txt\n\n/abs/y.txt\r\nsub/x.txt  \n");
    const ProgramOptions options = parse({"--queue=" + list.string()});
    EXPECT_EQ(options.recordings,
              (std::vector<std::string>{folder.path() / "z.txt", "/abs/y.txt", folder.path() / "sub/x.txt"}));
}

TEST(ProgramOptions, MistakesAreRefused) {
    ScratchDir empty;
    struct Case {
        std::vector<std::string> words;
        std::string message;
    } cases[] = {
        {{"--leads", "21", "a.txt"}, "--leads takes a whole number from 1 to 20, not '21'"},
        {{"--seconds", "0", "a.txt"}, "--seconds takes a whole number from 1 to 30, not '0'"},
        {{"--ratio", "x", "a.txt"}, "--ratio takes a number, not 'x'"},
        {{"--leads", "2"}, "no recording given (without options the program asks for it)"},
        {{"--queue", empty.path().string(), "a.txt"},
         "--queue takes the place of recordings on the command line"},
        {{"--queue", empty.path().string()}, "--queue: " + empty.path().string() + " holds no recording"},
        {{"--queue", "a", "--queue", "b"}, "--queue is given twice"},
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
    };
    for (const Case& c : cases) {
        // Each mistake must throw CommandLineMistake with exactly this message; a parse that
        // returns normally is reported as a failure.
        try {
            parse(c.words);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const CommandLineMistake& error) {
            EXPECT_EQ(error.message, c.message);
        }
    }
}

}  // namespace
}  // namespace tracemark
