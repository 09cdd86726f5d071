/*
 * Checks four things: how a typed drive letter and data name become the fixed-width wave and
 * peak-file paths in the store, how those drive paths map onto host folders under the root named
 * by TRACEMARK_DRIVES, the value rules of the wave text reader, and the start-up dialogue. The
 * dialogue tests work on real files: ScratchDir holds a fake drive tree, DriveRoot points
 * TRACEMARK_DRIVES at it for one scope, and ScriptedConsole supplies the typed answers and records
 * every line shown. After a failed read, the dialogue asks again from the settings onward, and
 * these tests check that whole transcript.
 */
#include "control/startup.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/host_path.h"
#include "platform/scripted.h"
#include "recording/wave_reader.h"
#include "test_support.h"

namespace tracemark {
namespace {

using testing::DriveRoot;
using testing::newStore;
using testing::ScratchDir;

// The two paths are fixed-width fields padded with blanks: "d:\data\map\abc.txt" is 19 characters,
// so 11 blanks follow it to reach 30 columns.
TEST(Paths, ComposedFromDriveAndName) {
    struct Case {
        const char* drive;
        const char* name;
        const char* wavePath;      // 30 columns
        const char* peakFilePath;  // 33 columns
    } cases[] = {
        {"d", "abc", "d:\\data\\map\\abc.txt           ", "d:\\data\\map\\abcpr.csv            "},
        {"d", "abc.txt", "d:\\data\\map\\abc.txt.txt       ", "d:\\data\\map\\abc.txtpr.csv        "},
        // 13 characters are cut to 12 before the paths are made.
        {"c", "abcdefghijklm", "c:\\data\\map\\abcdefghijkl.txt  ", "c:\\data\\map\\abcdefghijklpr.csv   "},
        // The extension goes at the first blank.
        {"d", "ab cd", "d:\\data\\map\\ab.txt            ", "d:\\data\\map\\abpr.csv             "},
    };
    // Each case gets a fresh store and fresh names, so no path is left over from the case before.
    for (const Case& c : cases) {
        auto store = newStore();
        TypedNames names;
        names.driveLetter.assign(c.drive);
        names.dataName.assign(c.name);
        composePaths(*store, names);
        EXPECT_EQ(store->wavePath.view(), c.wavePath) << c.name;
        EXPECT_EQ(store->peakFilePath.view(), c.peakFilePath) << c.name;
    }
}

// The drive letter becomes a lower-case folder under the root, backslashes become slashes, the
// trailing blanks of the padded field are dropped, and a root that already ends in a slash does
// not get a second one.
TEST(Paths, DrivePathsMapUnderTheDriveRoot) {
    EXPECT_EQ(hostPathUnder("/srv/drives", "D:\\data\\map\\abc.txt      "), "/srv/drives/d/data/map/abc.txt");
    EXPECT_EQ(hostPathUnder("root/", "d:\\data\\map\\x.txt"), "root/d/data/map/x.txt");
}

// The first check needs TRACEMARK_DRIVES unset, so it must come before any DriveRoot is made; with
// the variable unset, the current directory is the root.
TEST(Paths, DriveRootIsReportedAsAnAbsolutePath) {
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(absoluteDriveRoot(), cwd);  // no TRACEMARK_DRIVES: the current directory
    struct Case {
        const char* drives;
        std::string expected;
    } cases[] = {
        {"examples", cwd + "/examples"},     // relative to the current directory
        {"./examples/", cwd + "/examples"},  // dots and the trailing slash go
        {"/srv/drives/", "/srv/drives"},
        {"/", "/"},
    };
    // Each DriveRoot sets the variable for one pass of the loop, and its destructor unsets it
    // before the next case.
    for (const Case& c : cases) {
        DriveRoot root(c.drives);
        EXPECT_EQ(absoluteDriveRoot(), c.expected) << c.drives;
    }
}

// leads and samples are passed to the reader, status is the expected outcome, and line is the line
// on which reading stopped (0 when it succeeds); a 9 in lead1 or lead2 is a sample the reader must
// leave untouched.
struct ReadCase {
    const char* what;
    const char* content;
    int leads, samples;
    WaveReadResult::Status status;
    int line;
    std::vector<float> lead1, lead2;  // expected samples; the table starts at 9
};

TEST(WaveReader, ReadsByTheValueRules) {
    using S = WaveReadResult::Status;
    const ReadCase cases[] = {
        {"exact", "1 2\n3 4\n", 2, 2, S::Ok, 0, {1, 3}, {2, 4}},
        {"tabs, commas, exponent", "1,\t2\n-3e1 , +4.5\n", 2, 2, S::Ok, 0, {1, -30}, {2, 4.5f}},
        {"values continue on the next line", "1\n2\n3 4\n", 2, 2, S::Ok, 0, {1, 3}, {2, 4}},
        {"rest of the last line used is skipped", "1\n2 99 98\n3 4\n", 2, 2, S::Ok, 0, {1, 3}, {2, 4}},
        {"extra columns ignored", "1 2 7\n3 4 8\n", 2, 2, S::Ok, 0, {1, 3}, {2, 4}},
        {"empty lines skipped", "\n1 2\n\n  \n3 4\n", 2, 2, S::Ok, 0, {1, 3}, {2, 4}},
        {"later lines never read", "1 2\n3 4\nnot numbers\n", 2, 2, S::Ok, 0, {1, 3}, {2, 4}},
        {"null values keep samples", ",2\n3,,\n", 2, 2, S::Ok, 0, {9, 3}, {2, 9}},
        {"slash keeps the rest", "1 / 5\n/\n", 2, 2, S::Ok, 0, {1, 9}, {9, 9}},
        {"comma ending a line only separates", "1,\n2\n3 4\n", 2, 2, S::Ok, 0, {1, 3}, {2, 4}},
        {"comma starting the next line only separates", "1\n,2\n3\n, 4\n", 2, 2, S::Ok, 0, {1, 3}, {2, 4}},
        {"a second comma carried over is a null", "1\n,,2\n", 2, 1, S::Ok, 0, {1}, {9}},
        {"CRLF line ends", "1 2\r\n3 4\r\n", 2, 2, S::Ok, 0, {1, 3}, {2, 4}},
        {"header line", "lead1 lead2\n1 2\n", 2, 1, S::FormatError, 1, {9}, {9}},
        {"text in line 2", "1 2\n3 x\n", 2, 2, S::FormatError, 2, {1, 3}, {2, 9}},
        {"nan", "nan 1\n", 2, 1, S::FormatError, 1, {9}, {9}},
        {"inf", "1 -inf\n", 2, 1, S::FormatError, 1, {1}, {9}},
        {"beyond float", "1e39 1\n", 2, 1, S::FormatError, 1, {9}, {9}},
        {"one line short", "1 2\n3 4\n", 2, 3, S::EndOfFile, 2, {1, 3}, {2, 4}},
        {"fewer columns use up the lines", "1\n2\n3\n", 2, 2, S::EndOfFile, 3, {1, 3}, {2, 9}},
        {"empty file", "", 1, 1, S::EndOfFile, 0, {9}, {9}},
    };
    // Only samples 1 to 3 are pre-filled with 9, because no case expects more than three samples;
    // any cell the reader does not write keeps that 9.
    for (const ReadCase& c : cases) {
        auto store = newStore();
        for (int i = 1; i <= 3; ++i) store->wave(i, 1) = store->wave(i, 2) = 9;
        // parseWave fills store->wave from the text for the given lead and sample counts, and
        // reports a status and the line where reading stopped.
        WaveReadResult result = parseWave(c.content, c.leads, c.samples, store->wave);
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(result.line, c.line) << c.what;
        for (std::size_t i = 0; i < c.lead1.size(); ++i) {
            EXPECT_EQ(store->wave(int(i) + 1, 1), c.lead1[i]) << c.what << " sample " << i + 1;
            EXPECT_EQ(store->wave(int(i) + 1, 2), c.lead2[i]) << c.what << " sample " << i + 1;
        }
    }
}

// A path that cannot be opened gives OpenFailed with a detail message, and no values are read.
TEST(WaveReader, MissingFileCannotBeOpened) {
    auto store = newStore();
    WaveReadResult result = readWaveFile("/nonexistent/x.txt", 1, 1, store->wave);
    EXPECT_EQ(result.status, WaveReadResult::Status::OpenFailed);
    EXPECT_FALSE(result.detail.empty());
}

// One second at 1000 samples a second is 1000 lines: short.txt ends after 1 line, so it gives the
// EOF report, and text.txt holds letters, so it gives the ERR report. Both fail, and good.txt,
// whose 1000 lines end in "1 5", is the first read that succeeds.
TEST(Startup, FailedReadRestartsTheDialogueWithoutTheBanner) {
    ScratchDir drives;
    std::string oneSecond;
    for (int i = 0; i < 999; ++i) oneSecond += "1 2\n";
    drives.write("d/data/map/good.txt", oneSecond + "1 5\n");
    drives.write("d/data/map/short.txt", "1 2\n");
    drives.write("d/data/map/text.txt", "a b\n");
    DriveRoot root(drives.path());
    auto store = newStore();
    ScriptedConsole console;
    // Each pass answers the drive, ratio, name, lead count and seconds questions, then gives "ok"
    // to the prompt after a failed read. In the first pass, an empty line is read before "ok", as
    // the transcript below shows.
    console.script.addLines({
        "n",   "e",  "n",     "0.3", "missing", "2",  "1", "", "ok",  // drive e: the file is not there
        "y",   "y",  "short", "2",   "1",       "ok",                 // ends early
        "y",   "y",  "text",  "2",   "1",       "ok",                 // not numbers
        "yes", "no", "good",  "2",   "1",                             // yes and no keep the defaults
    });
    auto detection = std::make_unique<DetectionWork>();
    loadAndAnalyseRecording(*store, *detection, console);

    // The attempted host path is drive e's folder under the scratch root; it is printed before the
    // unchanged report, which shows the drive path.
    const std::string rootPath = drives.path().string();
    const std::string triedPath = " このマシンでは" + rootPath +
                                  "/e/data/map/missing.txtを開こうとしました（ドライブのルート: " + rootPath +
                                  "）。";
    const std::vector<std::string>& t = console.script.transcript;
    const std::vector<std::string> firstPass = {
        " +++++++++++++++++++++++++++++++++++++++++++++++++++++++",
        " 30秒以内のTXT形式EPS波形データ横n誘導、縦m時間を読み込み",
        " peakRを自動認識、視認修正、データ保存を行うものです。",
        " 動かす前に****.txtがドライブd:のフォルダ\\data\\mapに",
        " あることを確認してください。",
        " +++++++++++++++++++++++++++++++++++++++++++++++++++++++",
        " 可変設定条件",
        " 1)ドライブ:dでいいですか？<y/n>",
        "> n",
        " ドライブ(c,dなど一文字）:",
        "> e",
        " 2)振幅比0.1-1.0 (=検出電位微分値：最大電位微分値でいいですか？<y/n>",
        "> n",
        " 振幅比(0.0-1.0) :",
        "> 0.3",
        " TXT形式のファイル名を入力してください。 (xxx.txt):",
        "> missing",
        " 記録した誘導点数を入力してください。",
        "> 2",
        " 記録した秒数を入力してください。",
        "> 1",
        triedPath,  // where the file was sought on this machine, then the report unchanged
        " ****************************************",
        " e:\\data\\map\\missing.txt       が読めません。考えられるのは、",
        " 　ファイルが指定のドライブのフォルダにない。",
        " 　ファイルが他で使用中または、TXT形式でない。",
        " 　誘導点数、記録時間(30秒以内）が間違えているなど。",
        " ****************************************",
        " 何か入力してください。",
        "> ",
        "> ok",
        " 可変設定条件",  // the restart point: no banner
    };
    // This ensures the slice below stays within the transcript.
    ASSERT_GE(t.size(), firstPass.size());
    EXPECT_EQ(std::vector<std::string>(t.begin(), t.begin() + firstPass.size()), firstPass);

    // The reports are found by their text, and the lines next to each one are checked: before the
    // EOF report comes the padded path of short.txt.
    auto eofReport = std::find(t.begin(), t.end(), " の読み込みエラー（EOF)です。、");
    ASSERT_NE(eofReport, t.end());
    EXPECT_EQ(*(eofReport - 1), " d:\\data\\map\\short.txt         ");
    EXPECT_EQ(*(eofReport + 1), " 誘導点数、記録時間(30秒以内）に間違えはありませんか。");
    auto errReport = std::find(t.begin(), t.end(), " の読み込みエラー（ERR)です。");
    ASSERT_NE(errReport, t.end());
    EXPECT_EQ(*(errReport + 1), " ファイルの形式はTXTですか？");

    // The success line quotes the padded 30-column path of good.txt, and it is the last line the
    // dialogue prints.
    EXPECT_EQ(t.back(), " 波形データd:\\data\\map\\good.txt          を読み込みました。");
    EXPECT_EQ(store->amplitudeRatio, 0.1f);  // the ratio typed in the first pass is forgotten
    // Two leads for 1 second at 1000 samples a second give 1000 samples.
    EXPECT_EQ(store->sampleCount, 1000);
    // Read to its last line, then centred: the step of 3 at the end stays.
    EXPECT_FLOAT_EQ(store->wave(1000, 2) - store->wave(999, 2), 3.0f);
    // Lead 2 has mean (999·2 + 5)/1000 = 2.003, so after centring, sample 1000 is 2.997, and its
    // step of 3 from sample 999 (-0.003) remains.
    EXPECT_NE(store->wave(1000, 2), 5.0f);
    // Every scripted answer was used, so no pass asked fewer questions than the script expects.
    EXPECT_TRUE(console.script.empty());
}

// The script answers: y (keep drive d), n (type the ratio), abc (not a number), 0.2, one (the
// name), twelve (not a number), 21 and 0 (outside 1 to 20 leads), 1, 31 (outside 1 to 30 seconds),
// 1.
TEST(Startup, NumbersOutsideTheTablesAreAskedAgain) {
    ScratchDir drives;
    std::string oneSecond;
    for (int i = 0; i < 1000; ++i) oneSecond += "1\n";
    drives.write("d/data/map/one.txt", oneSecond);
    DriveRoot root(drives.path());
    auto store = newStore();
    ScriptedConsole console;
    console.script.addLines({"y", "n", "abc", "0.2", "one", "twelve", "21", "0", "1", "31", "1"});
    askParameters(*store, console);
    // Returns the line shown right after the echoed answer; when the answer is missing or is the
    // last line, find leaves it at or just before the end, so an empty string is returned.
    auto after = [&](const std::string& typed) {
        const auto& t = console.script.transcript;
        auto it = std::find(t.begin(), t.end(), "> " + typed);
        return it + 1 < t.end() ? *(it + 1) : std::string();
    };
    EXPECT_EQ(after("abc"), " 数値を入力してください。");
    EXPECT_EQ(after("twelve"), " 数値を入力してください。");
    EXPECT_EQ(after("21"), " 誘導点数は1から20の範囲で入力してください。");
    EXPECT_EQ(after("0"), " 誘導点数は1から20の範囲で入力してください。");
    EXPECT_EQ(after("31"), " 秒数は1から30の範囲で入力してください。");
    EXPECT_EQ(store->amplitudeRatio, 0.2f);
    EXPECT_EQ(store->leadCount, 1);
    EXPECT_EQ(store->recordSeconds, 1);
    EXPECT_TRUE(console.script.empty());
    // With one lead and one second accepted, readRecording reads the 1000 single-column lines of
    // one.txt.
    EXPECT_TRUE(readRecording(*store, console));
    // The line before the last reports the lead count, using full-width digits.
    EXPECT_EQ(console.script.transcript.end()[-2], " 誘導点は１です。");
}

}  // namespace
}  // namespace tracemark
