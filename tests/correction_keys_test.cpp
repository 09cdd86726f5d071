// The correction's keys: page moves, undo and redo, the doubtful-page jumps,
// and the status lines under every page, on the scripted chart window.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/waveform_chart.h"
#include "platform/scripted.h"
#include "review/correction.h"
#include "test_support.h"

namespace tracemark {
namespace {

using testing::newStoreWithState;

const std::string kEnded = "(ended)";

/// A store past the chart start-up: every lead a square wave, no marks.
std::unique_ptr<testing::TestStore> keyStore(ScriptedChart& chart, int leads, int seconds) {
    auto store = newStoreWithState();
    store->leadCount = leads;
    store->recordSeconds = seconds;
    store->sampleCount = seconds * 1000;
    for (int j = 1; j <= leads; ++j)
        for (int i = 1; i <= store->sampleCount; ++i) store->wave(i, j) = (i % 400 < 200) ? 2.0f : -2.0f;
    EXPECT_TRUE(startChart(*store, store->chart, chart));
    return store;
}

/// One step of a run: a key, or a mouse event at a column.
struct Step {
    ChartKey key = ChartKey::None;
    int mouse = 0, x = 0;
    Step(ChartKey k) : key(k) {}
    Step(int event, int column) : mouse(event), x(column) {}
};

/// Runs the command from start through the steps, then closes the window
/// while the page it got to waits. Returns that page's header, or kEnded when
/// the command ended before.
std::string headerAfter(testing::TestStore& store, ScriptedChart& chart, CorrectionPage start,
                        const std::vector<Step>& steps) {
    for (const Step& step : steps)
        chart.script.add(step.mouse ? ScriptStep::click(step.mouse, step.x) : ScriptStep::key(step.key));
    chart.script.add(ScriptStep::endOfInput());
    try {
        correctionCommand(store, store.chart, chart, start);
    } catch (const InputEnded&) {
        return chart.textLines.empty() ? "(no lines)" : chart.textLines.front();
    }
    EXPECT_TRUE(chart.textLines.empty());
    EXPECT_TRUE(chart.fixedRows.empty());
    return kEnded;
}

std::string header(int lead, int windowStart) { return pageHeader({lead, windowStart}); }

TEST(CorrectionKeys, EachKeyMovesToItsPage) {
    using K = ChartKey;
    // 3 leads of 2 seconds: pages start at 0, 500, 1000 and 1500 msec on each lead.
    struct Case {
        const char* what;
        CorrectionPage start;
        std::vector<Step> steps;
        std::string page;
    } cases[] = {
        {"Right: the next page", {1, 0}, {K::Right}, header(1, 500)},
        {"Page Down and Space as well", {1, 0}, {K::PageDown, K::Space}, header(1, 1000)},
        {"Right on a lead's last page: the next lead", {1, 1500}, {K::Right}, header(2, 0)},
        {"Left: the page before", {1, 1000}, {K::Left}, header(1, 500)},
        {"Left on the first page of lead 1 stays", {1, 0}, {K::Left, K::PageUp}, header(1, 0)},
        {"Page Up on a lead's first page: the lead before's last", {2, 0}, {K::PageUp}, header(1, 1500)},
        {"Down: the next lead's first page", {1, 1000}, {K::Down}, header(2, 0)},
        {"Up: the lead before's first page", {3, 1000}, {K::Up}, header(2, 0)},
        {"Up on lead 1: its first page", {1, 1500}, {K::Up}, header(1, 0)},
        {"Home: the lead's first page", {2, 1000}, {K::Home}, header(2, 0)},
        {"End: the lead's last page", {2, 500}, {K::End}, header(2, 1500)},
        {"End on the last page stays", {3, 1500}, {K::End}, header(3, 1500)},
        {"Down on the last lead ends the command", {3, 500}, {K::Down}, kEnded},
        {"Right on the last page of the last lead ends it", {3, 1500}, {K::Right}, kEnded},
        {"Escape ends it at once", {2, 500}, {K::Escape, K::Right}, kEnded},
        {"the mouse keeps its meaning",
         {1, 500},
         {{kRightPress, 10}, {kRightPress, 10}, {kRightPress, 10}, {kRightDoubleClick, 10}},
         header(1, 1000)},
        {"a start past the end is brought to the last page", {7, 9999}, {}, header(3, 1500)},
        {"a start inside a page is its page", {2, 1234}, {}, header(2, 1000)},
    };
    for (const Case& c : cases) {
        ScriptedChart chart;
        auto store = keyStore(chart, 3, 2);
        EXPECT_EQ(headerAfter(*store, chart, c.start, c.steps), c.page) << c.what;
        EXPECT_EQ(chart.waitMasks.back(), kCorrectionEvents) << c.what;
    }
}

TEST(CorrectionKeys, StatusAndKeyLinesUnderEveryPage) {
    ScriptedChart chart;
    auto store = keyStore(chart, 3, 2);
    headerAfter(*store, chart, {2, 1000}, {});
    EXPECT_EQ(chart.textLines.size(), 2u);  // the header and the instruction, as before
    EXPECT_EQ(chart.fixedRows[kStatusRow],
              " 誘導  2/3  ページ  3/4  要確認ページ 残り0/全0  未保存の変更なし");
    EXPECT_EQ(chart.fixedRows[kKeyRow],
              " キー：→次へ ←前へ ↓↑誘導 Home/End先頭/末尾 Tab/Shift+Tab要確認 u取消 Uやり直し Esc終了");
    EXPECT_EQ(chart.fixedRows.count(kNoteRow), 0u);
    // The rows lie under everything a page draws (down to row 350).
    EXPECT_GT(kNoteRow * kTextLineHeight, 350);
}

TEST(CorrectionKeys, TheStatusLineNamesTheLeadTheSidecarNames) {
    testing::ScratchDir dir;
    dir.write("rec.json",
              R"({"kind": "tracemark recording", "leads": [{"label": "I"}, {"label": "V1 distal"}]})");
    ScriptedChart chart;
    auto store = keyStore(chart, 3, 2);
    store->givenWavePath = (dir.path() / "rec.txt").string();
    headerAfter(*store, chart, {2, 1000}, {});
    EXPECT_EQ(chart.fixedRows[kStatusRow],
              " 誘導  2/3 V1 distal  ページ  3/4  要確認ページ 残り0/全0  未保存の変更なし");
    headerAfter(*store, chart, {3, 1000}, {});  // a lead the sidecar leaves unnamed
    EXPECT_EQ(chart.fixedRows[kStatusRow],
              " 誘導  3/3  ページ  3/4  要確認ページ 残り0/全0  未保存の変更なし");
}

/// Lead 1 beats at 400, 1400, 2400 and 3400 msec; lead 2 follows 30 msec later
/// but for 2470 (70: a delay outlier); lead 3 follows but misses the last beat.
void markDoubtfulTable(RecordingStore& store) {
    const float lead1[] = {400, 1400, 2400, 3400}, lead2[] = {430, 1430, 2470, 3430},
                lead3[] = {430, 1430, 2430, 0};
    for (int r = 1; r <= 4; ++r) {
        store.peakR(r, 1) = lead1[r - 1];
        store.peakR(r, 2) = lead2[r - 1];
        store.peakR(r, 3) = lead3[r - 1];
    }
    store.peakRowCount = 4;
}

TEST(CorrectionKeys, TabGoesToThePagesWithDoubtfulMarks) {
    using K = ChartKey;
    // Lead 2's 2470 is first shown on its page 1.5-2.5, lead 3's missing 3400 on 2.5-3.5.
    struct Case {
        const char* what;
        CorrectionPage start;
        std::vector<Step> steps;
        std::string page;
        std::string note;
    } cases[] = {
        {"Tab: the first doubtful page", {1, 0}, {K::Tab}, header(2, 1500), ""},
        {"Tab twice: the next one, on another lead", {1, 0}, {K::Tab, K::Tab}, header(3, 2500), ""},
        {"Tab past the last stays and says so",
         {1, 0},
         {K::Tab, K::Tab, K::Tab},
         header(3, 2500),
         " この先に要確認ページはありません。"},
        {"Shift+Tab: the one before", {3, 3000}, {K::ShiftTab}, header(3, 2500), ""},
        {"Shift+Tab from the later page showing the mark skips it",
         {2, 2000},
         {K::ShiftTab},
         header(2, 1500),
         ""},
        {"Shift+Tab before the first stays and says so",
         {2, 1000},
         {K::ShiftTab},
         header(2, 1000),
         " この前に要確認ページはありません。"},
    };
    for (const Case& c : cases) {
        ScriptedChart chart;
        auto store = keyStore(chart, 3, 4);
        markDoubtfulTable(*store);
        EXPECT_EQ(headerAfter(*store, chart, c.start, c.steps), c.page) << c.what;
        EXPECT_EQ(chart.fixedRows.count(kNoteRow) ? chart.fixedRows[kNoteRow] : "", c.note) << c.what;
    }

    // The status line counts the doubtful pages ahead; fixing one takes it off.
    ScriptedChart chart;
    auto store = keyStore(chart, 3, 4);
    markDoubtfulTable(*store);
    headerAfter(*store, chart, {1, 0}, {});
    EXPECT_NE(chart.fixedRows[kStatusRow].find("残り2/全2"), std::string::npos);
    ScriptedChart fix;
    // On lead 3's page 3.0-4.0, a press at column 258 puts a mark at 3430.
    headerAfter(*store, fix, {3, 3000}, {{kLeftPress, 258}});
    EXPECT_NEAR(store->peakR(4, 3), 3430.0f, 0.01f);
    EXPECT_NE(fix.fixedRows[kStatusRow].find("残り0/全1  未保存の変更あり"), std::string::npos);
}

TEST(CorrectionKeys, TheFindingsFollowEveryChange) {
    // Each step's page and the line naming its findings; the table is fixed step by step.
    ScriptedChart chart;
    auto store = keyStore(chart, 3, 4);
    markDoubtfulTable(*store);
    struct Case {
        const char* what;
        CorrectionPage page;
        std::vector<Step> steps;
        std::string findings;
    } cases[] = {
        {"the outlier of lead 2, with its reference", {2, 1500}, {}, " 要確認: 遅れ +70 msec（基準 30）"},
        {"lead 3's missing mark", {3, 3000}, {}, " 要確認: この拍に印がない"},
        {"adding it: the page has nothing left", {3, 3000}, {{kLeftPress, 258}}, ""},
        // On lead 2's page 2.0-3.0, 2470 is at column 282; 2430 at column 258.
        {"removing the outlier: its beat has no mark now",
         {2, 2000},
         {{kLeftPress, 282}},
         " 要確認: この拍に印がない"},
        {"adding the right mark: none is left anywhere",
         {2, 2000},
         {{kLeftPress, 258}},
         " 要確認の印はもうありません。"},
    };
    for (const Case& c : cases) {
        ScriptedChart step;
        headerAfter(*store, step, c.page, c.steps);
        EXPECT_EQ(step.fixedRows.count(kFindingRow) ? step.fixedRows[kFindingRow] : "", c.findings) << c.what;
    }
}

TEST(CorrectionKeys, TicksAndMarkersOnlyUnderTheTrace) {
    // A flat recording, so that the specified drawing is exactly known: the
    // trace on the zero line (row 134 here) and the red marks from row 50 to 250.
    ScriptedChart chart;
    auto store = keyStore(chart, 3, 4);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= store->sampleCount; ++i) store->wave(i, j) = 0.0f;
    markDoubtfulTable(*store);
    headerAfter(*store, chart, {2, 1500}, {});  // lead 2 at 1.5-2.5 s: 2470 (column 582) is doubtful
    const PixelCanvas& canvas = chart.canvas;
    const auto red = static_cast<uint32_t>(kMarkRed), blue = static_cast<uint32_t>(kTraceBlue),
               grey = static_cast<uint32_t>(kBeatTickGrey), orange = static_cast<uint32_t>(kMarkerOrange);
    // The tick of beat 2400 (column 540) and the marker of 2470 (columns 582 and 583).
    EXPECT_EQ(canvas.countColorInColumn(grey, 540), kTickBottom - kTickTop + 1);
    EXPECT_EQ(canvas.countColor(grey), kTickBottom - kTickTop + 1);
    EXPECT_EQ(canvas.countColorInColumn(orange, 582), kMarkerBottom - kMarkerTop + 1);
    EXPECT_EQ(canvas.countColorInColumn(orange, 583), kMarkerBottom - kMarkerTop + 1);
    EXPECT_EQ(canvas.countColor(orange), 2 * (kMarkerBottom - kMarkerTop + 1));
    // Everything else is the page as specified: the one red mark of the page
    // (2470), the trace on every other column, black; nothing in the band.
    for (int y = 0; y < kCanvasHeight; ++y)
        for (int x = 0; x < kCanvasWidth; ++x) {
            const uint32_t p = canvas.pixel(x, y);
            const bool band = y >= kTickTop && y <= kMarkerBottom;
            const bool allowed =
                band ? (p == grey || p == orange || p == 0u) : (p == red || p == blue || p == 0u);
            EXPECT_TRUE(allowed) << x << "," << y;
        }
    EXPECT_EQ(canvas.countColorInColumn(red, 582), 201);
    EXPECT_EQ(canvas.countColor(red), 201);
    // The trace: a flat line, one pixel in each column it reaches.
    int traceColumns = 0;
    for (int x = 0; x < kCanvasWidth; ++x) traceColumns += canvas.countColorInColumn(blue, x) > 0;
    EXPECT_EQ(canvas.countColor(blue), traceColumns);
    // The rows above the findings keep the page's texts, the findings go above the notes.
    EXPECT_GT(kFindingRow * kTextLineHeight, kMarkerBottom);
    EXPECT_EQ(chart.fixedRows[kFindingRow], " 要確認: 遅れ +70 msec（基準 30）");
}

/// Lead j's rows 1 to rows.
std::vector<float> column(const RecordingStore& store, int j, int rows) {
    std::vector<float> out;
    for (int r = 1; r <= rows; ++r) out.push_back(store.peakR(r, j));
    return out;
}

TEST(CorrectionKeys, UndoAndRedoAcrossPages) {
    using K = ChartKey;
    ScriptedChart setup;
    auto store = keyStore(setup, 2, 2);
    markDoubtfulTable(*store);  // rows 1 to 4 of leads 1 and 2 (marks past 2 s are on no page here)
    const std::vector<float> lead1 = column(*store, 1, 5), lead2 = column(*store, 2, 5);
    // On lead 1's page 0.5-1.5 a press at column 420 adds 1200; on lead 2's
    // page 1.0-2.0 a press at column 258 (1430 msec) removes 1430.
    const std::vector<Step> changes = {K::Right, {kLeftPress, 420}, K::Down,
                                       K::Right, K::Right,          {kLeftPress, 258}};
    struct Case {
        const char* what;
        std::vector<Step> more;
        std::string page;
        std::string note;
        std::vector<float> lead1, lead2;  // rows 1 to 5 afterwards
        int32_t rowCount;
        bool unsaved;
    } cases[] = {
        {"both changes",
         {},
         header(2, 1000),
         "",
         {400, 1200, 1400, 2400, 3400},
         {430, 2470, 3430, 0, 0},
         5,
         true},
        {"u takes the removal back, on its page",
         {K::Home, K::LowerU},
         header(2, 1000),
         " 変更を1つ取り消しました。",
         {400, 1200, 1400, 2400, 3400},
         lead2,
         5,
         true},
        {"Ctrl+Z twice takes the add back too, on lead 1's page",
         {K::CtrlZ, K::CtrlZ},
         header(1, 500),
         " 変更を1つ取り消しました。",
         lead1,
         lead2,
         4,
         false},
        {"a third undo finds nothing",
         {K::LowerU, K::LowerU, K::LowerU},
         header(1, 500),
         " 取り消せる変更はありません。",
         lead1,
         lead2,
         4,
         false},
        {"U does the add again",
         {K::LowerU, K::LowerU, K::End, K::UpperU},
         header(1, 500),
         " 変更を1つやり直しました。",
         {400, 1200, 1400, 2400, 3400},
         lead2,
         5,
         true},
        {"Ctrl+Y twice does both again",
         {K::LowerU, K::LowerU, K::CtrlY, K::CtrlY},
         header(2, 1000),
         " 変更を1つやり直しました。",
         {400, 1200, 1400, 2400, 3400},
         {430, 2470, 3430, 0, 0},
         5,
         true},
        {"a new press after undo drops the redo",
         {K::LowerU, {kLeftPress, 300}, K::UpperU},
         header(2, 1000),
         " やり直せる変更はありません。",
         {400, 1200, 1400, 2400, 3400},
         {430, 1430, 1500, 2470, 3430},
         6,
         true},
    };
    for (const Case& c : cases) {
        ScriptedChart chart;
        auto run = keyStore(chart, 2, 2);
        markDoubtfulTable(*run);
        std::vector<Step> steps = changes;
        steps.insert(steps.end(), c.more.begin(), c.more.end());
        EXPECT_EQ(headerAfter(*run, chart, {1, 0}, steps), c.page) << c.what;
        EXPECT_EQ(chart.fixedRows.count(kNoteRow) ? chart.fixedRows[kNoteRow] : "", c.note) << c.what;
        EXPECT_EQ(column(*run, 1, 5), c.lead1) << c.what;
        EXPECT_EQ(column(*run, 2, 5), c.lead2) << c.what;
        EXPECT_EQ(run->peakRowCount, c.rowCount) << c.what;
        EXPECT_EQ(run->peakRUnsaved, c.unsaved) << c.what;
        const std::string flag = c.unsaved ? "未保存の変更あり" : "未保存の変更なし";
        EXPECT_NE(chart.fixedRows[kStatusRow].find(flag), std::string::npos) << c.what;
    }
}

TEST(CorrectionKeys, UndoRestoresTheTableBitForBit) {
    ScriptedChart chart;
    auto store = keyStore(chart, 2, 2);
    markDoubtfulTable(*store);
    store->peakR(200, 1) = 55.5f;  // a stale value past the rows in use
    store->peakRUnsaved = true;    // already changed before this correction
    const PeakTable before = store->peakR;
    std::vector<Step> steps;
    for (int x : {100, 200, 300, 120, 240, 360}) steps.push_back({kLeftPress, x});
    for (int i = 0; i < 6; ++i) steps.push_back(ChartKey::LowerU);
    headerAfter(*store, chart, {1, 0}, steps);
    EXPECT_EQ(store->peakR.cells, before.cells);
    EXPECT_EQ(store->peakRowCount, 4);
    EXPECT_TRUE(store->peakRUnsaved);  // as it was when the correction began
}

TEST(CorrectionKeys, DTakesABeatMarkedTwiceOffEveryLeadAsOneStep) {
    using K = ChartKey;
    const std::vector<float> lead1 = {400, 1400, 1400}, lead2 = {430, 1430, 1430};
    const std::string none = " このページに2回検出された拍の印はありません。",
                      removed = " 2回検出された拍の印を、全誘導の行ごと消しました。",
                      undone = " 変更を1つ取り消しました。", redone = " 変更を1つやり直しました。";
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::string note;
        std::vector<float> lead1, lead2;  // rows 1 to 3 afterwards
        bool unsaved;
    } cases[] = {
        {"a page that does not show the duplicate: nothing", {K::LowerD}, none, lead1, lead2, false},
        {"on a page that shows it: its row goes on both leads",
         {K::Right, K::LowerD},
         removed,
         {400, 1400, 0},
         {430, 1430, 0},
         true},
        {"from lead 2's page too",
         {K::Down, K::Right, K::Right, K::LowerD},
         removed,
         {400, 1400, 0},
         {430, 1430, 0},
         true},
        {"one u takes it back on both leads", {K::Right, K::LowerD, K::LowerU}, undone, lead1, lead2, false},
        {"one U does it again on both",
         {K::Right, K::LowerD, K::LowerU, K::UpperU},
         redone,
         {400, 1400, 0},
         {430, 1430, 0},
         true},
        {"once gone, d finds no other",
         {K::Right, K::LowerD, K::LowerD},
         none,
         {400, 1400, 0},
         {430, 1430, 0},
         true},
    };
    for (const Case& c : cases) {
        ScriptedChart chart;
        auto store = keyStore(chart, 2, 2);
        for (int32_t r = 1; r <= 3; ++r) {
            store->peakR(r, 1) = lead1[static_cast<std::size_t>(r - 1)];
            store->peakR(r, 2) = lead2[static_cast<std::size_t>(r - 1)];
        }
        store->peakRowCount = 3;
        headerAfter(*store, chart, {1, 0}, c.steps);
        EXPECT_EQ(chart.fixedRows.count(kNoteRow) ? chart.fixedRows[kNoteRow] : "", c.note) << c.what;
        EXPECT_EQ(column(*store, 1, 3), c.lead1) << c.what;
        EXPECT_EQ(column(*store, 2, 3), c.lead2) << c.what;
        EXPECT_EQ(store->peakRowCount, 3) << c.what;
        EXPECT_EQ(store->peakRUnsaved, c.unsaved) << c.what;
    }
}

}  // namespace
}  // namespace tracemark
