// Inputs that once broke the program (tests/fixtures/faults/), each through
// the code path it broke: the answer rules, the dialogue, the reader and the
// chart, the peakR file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>

#include "answers/answers.h"
#include "answers/fixed_text.h"
#include "answers/list_values.h"
#include "chart/plot.h"
#include "chart/waveform_chart.h"
#include "control/peak_file_commands.h"
#include "control/run.h"
#include "platform/scripted.h"
#include "results/peak_file.h"
#include "test_support.h"

namespace tracemark {
namespace {

namespace fs = std::filesystem;
using testing::DriveRoot;
using testing::newStore;
using testing::ScratchDir;

const fs::path kFaults = fs::path(TRACEMARK_SOURCE_DIR) / "tests/fixtures/faults";
const fs::path kSample = fs::path(TRACEMARK_SAMPLE);  // written by the build into the build tree

std::string fixture(const char* name) {
    EXPECT_TRUE(fs::is_regular_file(kFaults / name)) << name;
    return testing::contentOf(kFaults / name);
}

/// The lines of a fixture as an operator types them, NUL bytes included.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool holds(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

template <int N>
void expectWithinField(const FixedText<N>& field) {
    EXPECT_EQ(displayColumns(field.view()), N);
    EXPECT_LE(field.view().size(), static_cast<std::size_t>(3 * N));
}

// ---------------------------------------------------------------- malformed UTF-8

TEST(Faults, MalformedUtf8CountsOneColumnPerByte) {
    // The fixture F0 80 80 80 is U+0000 in an overlong form.
    const std::string overlong = linesOf(fixture("answer-overlong-utf8.bin")).at(0);
    struct Case {
        std::string text;
        int columns;       // display columns of the whole text
        std::size_t kept;  // bytes a 2-column field keeps
    } cases[] = {
        {overlong, 4, 2},           {"\xC0\x80", 2, 2},  // overlong 2-byte form
        {"\xE0\x80\x80", 3, 2},                          // overlong 3-byte form
        {"\xED\xA0\x80", 3, 2},                          // a surrogate
        {"\xF4\x90\x80\x80", 4, 2},                      // past U+10FFFF
        {"\xE3\x81", 2, 2},                              // cut short
        {"\xF0\x9F\x98\x80", 2, 4},                      // a real 4-byte character: 2 columns
        {"\xE3\x81\x82x", 3, 3},                         // あ fits, x does not
        {"x\xE3\x81\x82", 3, 1},                         // あ would be split at the field's end: left out
    };
    for (const Case& c : cases) {
        EXPECT_EQ(displayColumns(c.text), c.columns) << c.text;
        FixedText<2> field(c.text);
        EXPECT_EQ(field.trimmed().size(), c.kept) << c.text;
        expectWithinField(field);
    }
}

TEST(Faults, AnOverlongAnswerStaysInsideItsField) {
    std::string line = linesOf(fixture("answer-overlong-utf8.bin")).at(0);
    ScriptedConsole console;
    console.script.addLines({line, line, line});
    FixedText<1> one("x");
    readText(console, one);
    expectWithinField(one);
    FixedText<10> ten;
    readText(console, ten);
    expectWithinField(ten);
    FixedText<30> thirty;
    readText(console, thirty);
    EXPECT_EQ(thirty.view().substr(0, 4), line);
    expectWithinField(thirty);
}

TEST(Faults, TheOverlongDialogueAnswerStaysInsideTheAnswerField) {
    auto store = newStore();
    ScriptedConsole console;
    console.script.addLines(linesOf(fixture("dialogue-overlong-utf8-answer.stdin")));
    console.script.add(ScriptStep::endOfInput());
    ScriptedChart chart;
    EXPECT_EQ(runProgram(*store, console, chart), 1);  // the input ends at the next question
    // The answer as the reading function hands it to the dialogue, which keeps it.
    ScriptedConsole answering;
    answering.script.addLines(linesOf(fixture("dialogue-overlong-utf8-answer.stdin")));
    const FixedText<10> answer = readAnswer(answering);
    expectWithinField(answer);
    // Ten columns of the forty malformed bytes, one byte each.
    EXPECT_EQ(answer.view(), std::string("\xF0\x80\x80\x80\xF0\x80\x80\x80\xF0\x80"));
    EXPECT_EQ(console.script.transcript.back(),
              " 2)振幅比0.1-1.0 (=検出電位微分値：最大電位微分値でいいですか？<y/n>");
}

// ---------------------------------------------------------------- control characters in a name

TEST(Faults, ANameWithANulByteIsAskedAgain) {
    ScratchDir drives;
    fs::create_directories(drives.path() / "d/data/map");
    fs::copy_file(kSample, drives.path() / "d/data/map/sam");  // the file the NUL once cut the name to
    DriveRoot root(drives.path());
    auto store = newStore();
    ScriptedConsole console;
    // y, y, sam<NUL>ple (refused), then the next answers go on the questions asked again.
    console.script.addLines(linesOf(fixture("dialogue-nul-in-name.stdin")));
    console.script.add(ScriptStep::endOfInput());
    ScriptedChart chart;
    EXPECT_EQ(runProgram(*store, console, chart), 1);
    const std::vector<std::string>& t = console.script.transcript;
    const std::string question = " TXT形式のファイル名を入力してください。 (xxx.txt):";
    auto refused = std::find(t.begin(), t.end(), " ファイル名に制御文字は使えません。");
    ASSERT_NE(refused, t.end());
    EXPECT_EQ(refused[-2], question);
    EXPECT_EQ(refused[1], question);
    for (const std::string& line : t)
        EXPECT_EQ(line.find("を読み込みました"), std::string::npos) << "nothing was read";
    EXPECT_EQ(chart.openCount, 0);
}

TEST(Faults, ControlCharactersInANameAnswer) {
    for (const char* name : {"a\x01"
                             "b",
                             "tab\x1f",
                             "\x7f"
                             "del",
                             "a\tb"}) {
        const bool refused =
            std::string(name).find_first_of(
                "\x01\x02\x03\x04\x05\x06\x07\x08\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14"
                "\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f") != std::string::npos;
        ScriptedConsole console;
        console.script.addLines({std::string("'") + name + "'", "ok"});
        FixedText<12> field;
        askName(console, "name?", field);
        EXPECT_EQ(field.trimmed(), refused ? "ok" : name) << name;
        EXPECT_EQ(console.script.empty(), refused) << name;
    }
}

// ---------------------------------------------------------------- number answers

TEST(Faults, NumbersBeyondAFloatOrWithTwoSignsAreAskedAgain) {
    std::vector<std::string> typed = linesOf(fixture("answer-1e999.txt"));
    for (const std::string& line : linesOf(fixture("answer-plus-minus.txt"))) typed.push_back(line);
    ASSERT_EQ(typed, (std::vector<std::string>{"1e999", "+-5"}));
    for (const std::string& bad : {typed[0], typed[1], std::string("-1e999"), std::string("1e40"),
                                   std::string("--5"), std::string("-+5"), std::string("+")}) {
        ScriptedConsole console;
        console.script.addLines({bad, "0.5"});
        float ratio = 0.1f;
        askReal(console, "ratio?", ratio);
        EXPECT_EQ(ratio, 0.5f) << bad;
        EXPECT_TRUE(holds(console.script.transcript, " 数値を入力してください。")) << bad;

        ScriptedConsole again;
        again.script.addLines({bad, "3"});
        int32_t leads = 0;
        askInteger(again, "leads?", leads);
        EXPECT_EQ(leads, 3) << bad;
    }
    float tiny = 7.0f;
    EXPECT_TRUE(parseReal("1e-999", tiny));  // too small for a float is 0, as before
    EXPECT_EQ(tiny, 0.0f);
}

TEST(Faults, ALongNumberAnswerIsStillANumber) {
    // 200 leading zeros, then 12: a number, however long its text.
    std::vector<std::string> typed = linesOf(fixture("answer-leading-zeros.txt"));
    ASSERT_EQ(typed.size(), 1u);
    ASSERT_GE(typed[0].size(), 128u);
    for (const std::string& answer : {typed[0], "-" + typed[0], "+" + typed[0] + ".5"}) {
        ScriptedConsole console;
        console.script.addLines({answer, "0.5"});
        float ratio = 0.1f;
        askReal(console, "ratio?", ratio);
        EXPECT_EQ(std::fabs(ratio), answer.back() == '5' ? 12.5f : 12.0f) << answer;
        EXPECT_FALSE(holds(console.script.transcript, " 数値を入力してください。")) << answer;
    }
    ScriptedConsole console;
    console.script.addLines({typed[0], "3"});
    int32_t leads = 0;
    askInteger(console, "leads?", leads);
    EXPECT_EQ(leads, 12);

    // The dialogue of the program takes it for the lead count.
    ScratchDir drives;
    fs::create_directories(drives.path() / "d/data/map");
    fs::copy_file(kSample, drives.path() / "d/data/map/sample.txt");
    DriveRoot root(drives.path());
    auto store = newStore();
    ScriptedConsole dialogue;
    dialogue.script.addLines({"y", "y", "sample", typed[0], "10"});
    ScriptedChart chart;
    chart.script.addLines({"x"});
    EXPECT_EQ(runProgram(*store, dialogue, chart), 0);
    EXPECT_EQ(store->leadCount, 12);
    EXPECT_EQ(chart.openCount, 1);
}

// ---------------------------------------------------------------- values that overflow a lead

TEST(Faults, ALeadThatOverflowsIsRefusedAndTheDialogueStartsAgain) {
    ScratchDir drives;
    fs::create_directories(drives.path() / "d/data/map");
    fs::copy_file(kFaults / "tiny.txt", drives.path() / "d/data/map/tiny.txt");
    fs::copy_file(kSample, drives.path() / "d/data/map/sample.txt");
    DriveRoot root(drives.path());
    auto store = newStore();
    ScriptedConsole console;
    console.script.addLines(linesOf(fixture("tiny.stdin")));  // y, y, tiny, 1, 1
    console.script.addLines({"ok", "y", "y", "sample", "12", "10"});
    ScriptedChart chart;
    chart.script.addLines({"x"});
    EXPECT_EQ(runProgram(*store, console, chart), 0);
    const std::vector<std::string>& t = console.script.transcript;
    auto refused = std::find(
        t.begin(), t.end(),
        " d:\\data\\map\\tiny.txt          の誘導1は値が大きすぎて平均または傾きが求められません。");
    ASSERT_NE(refused, t.end());
    EXPECT_EQ(refused[-1], " ****************************************");
    EXPECT_EQ(refused[1], " ****************************************");
    EXPECT_EQ(refused[2], " 何か入力してください。");
    EXPECT_EQ(refused[4], " 可変設定条件");
    EXPECT_EQ(chart.openCount, 1);  // only the sample reached the chart
    EXPECT_EQ(store->leadCount, 12);
}

TEST(Faults, NoPixelIsConvertedFromAValueNoIntegerHolds) {
    const float inf = INFINITY;
    EXPECT_EQ(pixelX(NAN), 0);
    EXPECT_EQ(pixelY(NAN), 0);
    EXPECT_EQ(pixelX(inf), INT16_MAX);
    EXPECT_EQ(pixelY(-inf), INT16_MIN);
    EXPECT_EQ(pixelX(1e10f), INT16_MAX);
    EXPECT_EQ(pixelX(40.0f), static_cast<int16_t>(40000));  // within 32 bits: the low 16 bits, as ever

    // The smallest amplitude makes the scale infinite: the trace is drawn, nothing converted out of range.
    ScriptedChart chart;
    auto store = newStore();
    auto chartState = std::make_unique<ChartState>();
    store->leadCount = 1;
    store->recordSeconds = 1;
    store->sampleCount = 1000;
    store->wave(500, 1) = 1e-45f;
    ASSERT_TRUE(startChart(*store, *chartState, chart));
    EXPECT_TRUE(std::isinf(chartState->yPerUnit));
    redrawChart(*store, *chartState, chart);
}

// ---------------------------------------------------------------- the peakR file

TEST(Faults, AMarkTooWideForItsFieldIsRefusedOnLoad) {
    // The fixture's first byte is the lead count of the run that loads it.
    const std::string raw = fixture("peakfile-eight-digit-mark.csv");
    ASSERT_EQ(raw[0], '\x01');
    const std::string content = raw.substr(1);
    PeakFileRead read = parsePeakFile(content, 1);
    EXPECT_EQ(read.faultLine, 2);
    EXPECT_EQ(read.fault, "1番目の値12345678が8桁の欄に収まりません");

    ScratchDir drives;
    DriveRoot root(drives.path());
    drives.write("d/data/map/abcpr.csv", content);
    auto store = newStore();
    store->leadCount = 1;
    store->peakRowCount = 1;
    store->peakR(1, 1) = 4321.0f;
    store->peakFilePath.assign("d:\\data\\map\\abcpr.csv");
    ScriptedChart chart;
    chart.script.addLines({"y"});
    loadPeakFileCommand(*store, chart);
    EXPECT_EQ(chart.script.transcript.back(),
              " peakRデータd:\\data\\map\\abcpr.csv            を読込めません。2行目: "
              "1番目の値12345678が8桁の欄に収まりません。");
    EXPECT_EQ(store->peakR(1, 1), 4321.0f);
}

TEST(Faults, EveryMarkThatLoadsSavesToAFileThatLoads) {
    struct Case {
        float mark;
        bool fits;
    } cases[] = {{9999999.0f, true}, {10000000.0f, false}, {-999999.0f, true}, {-1000000.0f, false},
                 {9999999.4f, true}, {-999999.4f, true},   {0.4f, true},       {-0.4f, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(markFitsField(c.mark), c.fits) << c.mark;
        char line[64];
        std::snprintf(line, sizeof line, "  1\n%.1f\n", static_cast<double>(c.mark));
        PeakFileRead read = parsePeakFile(line, 1);
        EXPECT_EQ(read.ok(), c.fits) << line;
        if (!read.ok()) continue;
        auto store = newStore();
        store->leadCount = 1;
        replacePeakTable(*store, read);
        std::string saved = formatPeakFile(*store);
        EXPECT_EQ(saved.find('*'), std::string::npos) << saved;
        EXPECT_TRUE(parsePeakFile(saved, 1).ok()) << saved;
    }
}

}  // namespace
}  // namespace tracemark
