// The beat view (b) and the carrying of a lead-1 change to every lead (p):
// the view's geometry, its keys and presses on the scripted chart window, and
// p against the marks the calculation gives.

#include "review/beat_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "chart/waveform_chart.h"
#include "control/pipeline.h"
#include "peaks/ratio_choice.h"
#include "platform/scripted.h"
#include "recording/wave_reader.h"
#include "results/calculation.h"
#include "review/carry_change.h"
#include "review/correction.h"
#include "test_support.h"

namespace tracemark {
namespace {

using testing::newStoreWithState;
using testing::TestStore;

// ---------------------------------------------------------------- geometry

TEST(BeatViewGeometry, ColumnsAreMsecAroundTheBeat) {
    struct Case {
        float beatMs;
        int column;
        float timeMs;
    } cases[] = {
        {1000, 400, 1000},        // the beat's own column
        {1000, 100, 700},         // the first column: 300 msec before
        {1000, 699, 1299},        // the last: 299 after
        {2345.5f, 401, 2346.5f},  // a beat added by mouse keeps its fraction
    };
    for (const Case& c : cases) {
        EXPECT_EQ(beatViewTimeAt(c.beatMs, c.column), c.timeMs) << c.column;
        EXPECT_EQ(beatViewColumnOf(c.beatMs, c.timeMs), c.column) << c.column;
    }
    EXPECT_EQ(beatViewColumnOf(1000, 699.0f), std::nullopt);   // 301 before
    EXPECT_EQ(beatViewColumnOf(1000, 1300.0f), std::nullopt);  // 300 after
    EXPECT_EQ(beatViewColumnOf(1000, 1012.4f), 412);           // the nearest column
}

TEST(BeatViewGeometry, BandsShareRows40To440Equally) {
    for (int32_t leads : {1, 2, 15, 20}) {
        SCOPED_TRACE(leads);
        int expectedTop = kBeatViewTop;
        for (int32_t lead = 1; lead <= leads; ++lead) {
            const BeatBand band = beatBand(lead, leads);
            EXPECT_EQ(band.top, expectedTop);  // no gap, no overlap
            // 400 / leads rows, give or take the rounding of the edges.
            EXPECT_LE(std::abs(band.height() * leads - 400), leads);
            EXPECT_EQ(beatViewLeadAt(band.top, leads), lead);
            EXPECT_EQ(beatViewLeadAt(band.bottom - 1, leads), lead);
            expectedTop = band.bottom;
        }
        EXPECT_EQ(expectedTop, kBeatViewBottom);
        EXPECT_EQ(beatViewLeadAt(kBeatViewTop - 1, leads), std::nullopt);
        EXPECT_EQ(beatViewLeadAt(kBeatViewBottom, leads), std::nullopt);
    }
    EXPECT_EQ(beatBand(1, 1).top, 40);
    EXPECT_EQ(beatBand(1, 1).bottom, 440);
    EXPECT_EQ(beatBand(2, 2).top, 240);
    EXPECT_EQ(beatBand(15, 15).top, 40 + 374);  // ceil(14 * 400 / 15)
    EXPECT_EQ(beatBand(20, 20).top, 420);
}

TEST(BeatViewGeometry, PressesOutsideEveryBandAreNone) {
    EXPECT_EQ(beatViewPress(1000, 12, 99, 200), std::nullopt);   // left of the traces (the numbers)
    EXPECT_EQ(beatViewPress(1000, 12, 700, 200), std::nullopt);  // right of them (the notes)
    EXPECT_EQ(beatViewPress(1000, 12, 400, 39), std::nullopt);   // the axis over the bands
    EXPECT_EQ(beatViewPress(1000, 12, 400, 440), std::nullopt);  // the axis under them
    EXPECT_EQ(beatViewPress(1000, 12, 100, 40), (BeatPress{1, 700}));
    EXPECT_EQ(beatViewPress(1000, 12, 699, 439), (BeatPress{12, 1299}));
}

TEST(BeatViewLines, KeyLinesFitTheWindowsHundredColumns) {
    auto columns = [](const std::string& text) {
        int n = 0;
        for (unsigned char c : text) n += c < 0x80 ? 1 : ((c & 0xC0) != 0x80 ? 2 : 0);
        return n;
    };
    EXPECT_LE(columns(beatViewKeyLine()), 100);
    EXPECT_LE(columns(correctionKeyLine(1)), 100);
    EXPECT_NE(correctionKeyLine(1).find("b拍 p全誘導へ"), std::string::npos);
    EXPECT_EQ(correctionKeyLine(2), correctionKeyLine());
}

// ---------------------------------------------------------------- the view on the scripted window

/// A store past the chart start-up, leads square waves, the given leads' marks (rows from 1).
std::unique_ptr<TestStore> storeWithMarks(ScriptedChart& chart, int leads, int seconds,
                                          const std::vector<std::vector<float>>& marksByLead) {
    auto store = newStoreWithState();
    store->leadCount = leads;
    store->recordSeconds = seconds;
    store->sampleCount = seconds * 1000;
    for (int j = 1; j <= leads; ++j)
        for (int i = 1; i <= store->sampleCount; ++i)
            store->wave(i, j) = ((i + 100) % 400 < 200) ? 2.0f : -2.0f;  // no step at a whole second
    int32_t rows = 0;
    for (std::size_t j = 0; j < marksByLead.size(); ++j) {
        for (std::size_t r = 0; r < marksByLead[j].size(); ++r)
            store->peakR(static_cast<int>(r) + 1, static_cast<int>(j) + 1) = marksByLead[j][r];
        rows = std::max(rows, static_cast<int32_t>(marksByLead[j].size()));
    }
    store->peakRowCount = rows;
    EXPECT_TRUE(startChart(*store, store->chart, chart));
    return store;
}

/// The marks of lead, ascending, empty rows left out.
std::vector<float> marksIn(const PeakTable& peakR, int32_t rows, int32_t lead);
std::vector<float> marksOf(const RecordingStore& store, int32_t lead) {
    return marksIn(store.peakR, store.peakRowCount, lead);
}

/// The marks of lead in rows 1..rows of a table, ascending.
std::vector<float> marksIn(const PeakTable& peakR, int32_t rows, int32_t lead) {
    std::vector<float> marks;
    for (int32_t r = 1; r <= rows; ++r)
        if (peakR(r, lead) != 0.0f) marks.push_back(peakR(r, lead));
    std::sort(marks.begin(), marks.end());
    return marks;
}

/// Runs the correction from start through steps, then ends the input; returns the rows shown at the end.
std::map<int, std::string> runSteps(RecordingStore& store, ChartState& state, ScriptedChart& chart,
                                    CorrectionPage start, const std::vector<ScriptStep>& steps) {
    for (const ScriptStep& step : steps) chart.script.add(step);
    chart.script.add(ScriptStep::endOfInput());
    try {
        correctionCommand(store, state, chart, start);
    } catch (const InputEnded&) {
    }
    return chart.fixedRows;
}

ScriptStep key(ChartKey k) { return ScriptStep::key(k); }

TEST(BeatView, APressInABandSetsThatLeadsMarkOfTheBeat) {
    // Beats (lead 1) at 1000, 2000 and 3000 msec; every other lead 20 msec later.
    struct Case {
        const char* what;
        int leads;
        int lead;
        int column;
        int rowInBand;  // from the band's top; -1: its last row
        int mouse;
        std::vector<float> expected;  // the lead's marks afterwards
    } cases[] = {
        {"1 lead: the beat itself moves", 1, 1, 380, 0, kLeftPress, {1000, 1980, 3000}},
        {"2 leads: lead 2's mark moves", 2, 2, 450, 5, kLeftPress, {1020, 2050, 3020}},
        {"15 leads: the band's last row", 15, 15, 100, -1, kLeftPress, {1020, 1700, 3020}},
        {"15 leads: the band's first row", 15, 9, 699, 0, kLeftPress, {1020, 2299, 3020}},
        {"20 leads: the last lead", 20, 20, 400, 3, kLeftPress, {1020, 2000, 3020}},
        {"20 leads: a right press takes it away", 20, 7, 123, 10, kRightPress, {1020, 3020}},
        {"a right press on lead 1 takes the beat away", 3, 1, 500, 2, kRightPress, {1000, 3000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedChart chart;
        std::vector<std::vector<float>> marks(static_cast<std::size_t>(c.leads), {1020, 2020, 3020});
        marks[0] = {1000, 2000, 3000};
        auto store = storeWithMarks(chart, c.leads, 4, marks);
        const BeatBand band = beatBand(c.lead, c.leads);
        const int y = c.rowInBand < 0 ? band.bottom - 1 : band.top + c.rowInBand;
        // The page 1.5-2.5 s: its middle is nearest the beat at 2000.
        runSteps(*store, store->chart, chart, {1, 1500},
                 {key(ChartKey::LetterB), ScriptStep::click(c.mouse, c.column, y), key(ChartKey::Escape),
                  key(ChartKey::Escape)});
        EXPECT_EQ(marksOf(*store, c.lead), c.expected);
        for (int lead = 1; lead <= c.leads; ++lead) {
            if (lead == c.lead) continue;
            EXPECT_EQ(marksOf(*store, lead), marks[static_cast<std::size_t>(lead - 1)]) << lead;
        }
        EXPECT_TRUE(store->peakRUnsaved);
    }
}

TEST(BeatView, APressOutsideEveryBandChangesNothing) {
    for (auto [x, y] : {std::pair{99, 200}, {700, 200}, {400, 39}, {400, 440}, {0, 0}, {799, 479}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        ScriptedChart chart;
        auto store = storeWithMarks(chart, 15, 4, std::vector<std::vector<float>>(15, {1000, 2000, 3000}));
        const PeakTable before = store->peakR;
        runSteps(*store, store->chart, chart, {1, 1500},
                 {key(ChartKey::LetterB), ScriptStep::click(kLeftPress, x, y),
                  ScriptStep::click(kRightPress, x, y), key(ChartKey::Escape), key(ChartKey::Escape)});
        EXPECT_EQ(before.cells, store->peakR.cells);
        EXPECT_FALSE(store->peakRUnsaved);
    }
}

TEST(BeatView, APressOnALeadWithoutAMarkAddsOne) {
    ScriptedChart chart;
    // Lead 3 has no mark for the beat at 2000 (its 1700 belongs to no beat near enough... it does: 300 away
    // is not).
    auto store = storeWithMarks(chart, 3, 4, {{1000, 2000, 3000}, {1020, 2020, 3020}, {1030, 3030}});
    const BeatBand band = beatBand(3, 3);
    const std::map<int, std::string> rows =
        runSteps(*store, store->chart, chart, {1, 1500},
                 {key(ChartKey::LetterB), ScriptStep::click(kLeftPress, 433, band.middle())});
    EXPECT_EQ(marksOf(*store, 3), (std::vector<float>{1030, 2033, 3030}));
    EXPECT_EQ(store->peakRowCount, 3);  // lead 3's empty third row took it
    EXPECT_EQ(rows.at(0), " 拍 2/3  2.000秒  ");
}

TEST(BeatView, TheViewShowsEveryLeadAndItsDoubtfulMarks) {
    ScriptedChart chart;
    // Lead 2's mark of the beat at 2000 is 70 msec late (its others 30): doubtful.
    auto store = storeWithMarks(chart, 3, 4, {{1000, 2000, 3000}, {1030, 2070, 3030}, {1030, 2030}});
    const std::map<int, std::string> rows =
        runSteps(*store, store->chart, chart, {1, 1500}, {key(ChartKey::LetterB)});
    EXPECT_EQ(rows.at(0), " 拍 2/3  2.000秒  ");
    // Two beats with a doubtful mark, on two pages (lead 1's empty second at either end is no gap).
    EXPECT_EQ(rows.at(kBeatStatusRow), " 要確認の拍 残り1/全2  要確認ページ 全2  未保存の変更なし");
    EXPECT_EQ(rows.at(kBeatKeyRow), beatViewKeyLine());
    const PixelCanvas& canvas = chart.canvas;
    // Lead 1's mark at the beat's column, lead 2's doubtful one 70 columns right, lead 3's 30.
    const BeatBand band1 = beatBand(1, 3), band2 = beatBand(2, 3), band3 = beatBand(3, 3);
    EXPECT_EQ(canvas.pixel(400, band1.middle() + 20), static_cast<uint32_t>(kMarkRed));
    EXPECT_EQ(canvas.pixel(470, band2.middle() + 20), static_cast<uint32_t>(kMarkerOrange));
    EXPECT_EQ(canvas.pixel(430, band3.middle() + 20), static_cast<uint32_t>(kMarkRed));
    // The note of lead 2 right of the traces, in the doubtful colour.
    EXPECT_GT(canvas.countColorInColumn(static_cast<uint32_t>(kMarkerOrange), 710), 0);
    // Every band holds its trace.
    for (const BeatBand& band : {band1, band2, band3}) {
        int blue = 0;
        for (int y = band.top; y < band.bottom; ++y) blue += canvas.pixel(250, y) == kTraceBlue;
        EXPECT_GT(blue, 0);
    }
}

TEST(BeatView, KeysGoFromBeatToBeatAndToTheDoubtfulOnes) {
    using K = ChartKey;
    // Beats at 1000 ... 8000; lead 2 late at 3000 (beat 3), lead 3 missing 6000 (beat 6), lead 4 late at
    // 7000.
    const std::vector<float> beats = {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000};
    std::vector<float> lead2, lead3, lead4;
    for (float b : beats) {
        lead2.push_back(b + (b == 3000 ? 80.0f : 20.0f));
        if (b != 6000) lead3.push_back(b + 30.0f);
        lead4.push_back(b + (b == 7000 ? -60.0f : 10.0f));
    }
    struct Case {
        const char* what;
        int startWindow;
        std::vector<K> keys;
        std::string header;
        std::string note;  // the end of the status line
    } cases[] = {
        {"b: the beat nearest the page's middle", 1500, {}, " 拍 2/8  2.000秒  ", ""},
        {"Right, Right: two beats on", 1500, {K::Right, K::Right}, " 拍 4/8  4.000秒  ", ""},
        {"Left on the first beat stays", 500, {K::Left}, " 拍 1/8  1.000秒  ", "最初の拍です。"},
        {"Right on the last beat stays", 7500, {K::Right}, " 拍 8/8  8.000秒  ", "最後の拍です。"},
        {"Tab: lead 2's late mark", 500, {K::Tab}, " 拍 3/8  3.000秒  ", ""},
        {"Tab, Tab: lead 3's missing one", 500, {K::Tab, K::Tab}, " 拍 6/8  6.000秒  ", ""},
        {"Tab three times: lead 4's", 500, {K::Tab, K::Tab, K::Tab}, " 拍 7/8  7.000秒  ", ""},
        {"Tab past the last stays",
         6500,
         {K::Tab, K::Tab},
         " 拍 7/8  7.000秒  ",
         "この先に要確認の拍はありません。"},
        {"Shift+Tab goes back", 7500, {K::ShiftTab, K::ShiftTab}, " 拍 6/8  6.000秒  ", ""},
        {"Shift+Tab before the first stays",
         2500,
         {K::ShiftTab},
         " 拍 3/8  3.000秒  ",
         "この前に要確認の拍はありません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedChart chart;
        auto store = storeWithMarks(chart, 4, 9, {beats, lead2, lead3, lead4});
        std::vector<ScriptStep> steps = {key(K::LetterB)};
        for (K k : c.keys) steps.push_back(key(k));
        const std::map<int, std::string> rows =
            runSteps(*store, store->chart, chart, {1, c.startWindow}, steps);
        EXPECT_EQ(rows.at(0), c.header);
        const std::string& status = rows.at(kBeatStatusRow);
        EXPECT_EQ(status.substr(status.size() - c.note.size()), c.note) << status;
    }
}

TEST(BeatView, BOrEscapeGoesBackToLeadOnesPageOfTheBeat) {
    using K = ChartKey;
    const std::vector<float> beats = {1000, 2000, 3000, 4000};
    struct Case {
        const char* what;
        CorrectionPage start;
        std::vector<K> keys;
        std::string page;
    } cases[] = {
        {"from lead 1's page that shows the beat: the same page",
         {1, 1500},
         {K::LetterB},
         pageHeader({1, 1500})},
        {"from another lead: lead 1's page centred on the beat",
         {3, 1500},
         {K::Escape},
         pageHeader({1, 1500})},
        {"a beat on: the page centred on it", {1, 1500}, {K::Right, K::LetterB}, pageHeader({1, 2500})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedChart chart;
        auto store = storeWithMarks(chart, 3, 5, {beats, beats, beats});
        std::vector<ScriptStep> steps = {key(K::LetterB)};
        for (K k : c.keys) steps.push_back(key(k));
        runSteps(*store, store->chart, chart, c.start, steps);
        ASSERT_FALSE(chart.textLines.empty());
        EXPECT_EQ(chart.textLines.front(), c.page);
        EXPECT_EQ(chart.waitMasks.back(), kCorrectionEvents);
    }
}

TEST(BeatView, UndoAndRedoShareThePagesHistory) {
    using K = ChartKey;
    ScriptedChart chart;
    auto store = storeWithMarks(chart, 3, 4, {{1000, 2000, 3000}, {1020, 2020, 3020}, {1030, 2030, 3030}});
    const BeatBand band2 = beatBand(2, 3);
    // A change on the page (lead 1 page: a mark added at 1500 + 480 / 0.6 = 2300), one in the
    // view (lead 2 to 2050), back to the page, undo both there, redo one in the view.
    runSteps(*store, store->chart, chart, {1, 1500},
             {ScriptStep::click(kLeftPress, 480), key(K::LetterB),
              ScriptStep::click(kLeftPress, 450, band2.middle()), key(K::Escape), key(K::LowerU),
              key(K::LowerU), key(K::LetterB), key(K::UpperU)});
    EXPECT_EQ(marksOf(*store, 1), (std::vector<float>{1000, 2000, 2300, 3000}));
    EXPECT_EQ(marksOf(*store, 2), (std::vector<float>{1020, 2020, 3020}));
    EXPECT_EQ(chart.fixedRows.at(kBeatStatusRow).find("変更を1つやり直しました。") != std::string::npos,
              true);
}

TEST(BeatView, WithoutBeatsItSaysSoOnThePage) {
    ScriptedChart chart;
    auto store = storeWithMarks(chart, 2, 2, {{}, {500}});
    runSteps(*store, store->chart, chart, {1, 0}, {key(ChartKey::LetterB)});
    EXPECT_EQ(chart.fixedRows.at(kNoteRow), " 誘導1にpeakRがないため、拍ごとに表示できません。");
    EXPECT_EQ(chart.textLines.front(), pageHeader({1, 0}));
}

TEST(MarkHistorySteps, AStepOfSeveralLeadsGoesBackAndComesAgainWhole) {
    auto store = testing::newStore();
    store->leadCount = 4;
    store->peakRowCount = 1;
    for (int lead = 1; lead <= 4; ++lead) store->peakR(1, lead) = 100.0f * static_cast<float>(lead);
    const PeakTable start = store->peakR;
    MarkHistory history;
    // A change of lead 1 alone (row 2 opened), then one step over leads 2 to 4.
    MarkChange first = MarkHistory::begin(*store, 1, 7);
    store->peakR(2, 1) = 900.0f;
    store->peakRowCount = 2;
    store->peakRUnsaved = true;
    history.commit(std::move(first), *store);
    const PeakTable afterFirst = store->peakR;
    std::vector<MarkChange> step;
    for (int lead = 2; lead <= 4; ++lead) step.push_back(MarkHistory::begin(*store, lead, 9));
    for (int lead = 2; lead <= 4; ++lead) store->peakR(2, lead) = 905.0f + static_cast<float>(lead);
    history.commitStep(std::move(step), *store);
    const PeakTable afterStep = store->peakR;

    EXPECT_EQ(history.undo(*store), 9);  // the whole step, shown where it was made
    EXPECT_EQ(store->peakR.cells, afterFirst.cells);
    EXPECT_EQ(store->peakRowCount, 2);
    EXPECT_EQ(history.undo(*store), 7);
    EXPECT_EQ(store->peakR.cells, start.cells);
    EXPECT_EQ(store->peakRowCount, 1);
    EXPECT_FALSE(store->peakRUnsaved);
    EXPECT_EQ(history.undo(*store), std::nullopt);
    EXPECT_EQ(history.redo(*store), 7);
    EXPECT_EQ(history.redo(*store), 9);
    EXPECT_EQ(store->peakR.cells, afterStep.cells);
    EXPECT_EQ(history.redo(*store), std::nullopt);
    EXPECT_EQ(history.undoable(), 4u);  // the step's three changes and the first
}

// ---------------------------------------------------------------- p: a lead-1 change to every lead

/// Ten seconds of 5 leads: a beat every 800 msec from 600, lead L's peak (L - 1) * 12 msec
/// after lead 1's and a T wave 300 msec after each beat, on a slow ripple.
std::unique_ptr<TestStore> synthetic(ScriptedChart& chart) {
    auto store = newStoreWithState();
    store->leadCount = 5;
    store->recordSeconds = 10;
    store->sampleCount = 10000;
    for (int j = 1; j <= 5; ++j)
        for (int i = 1; i <= 10000; ++i) {
            float v = 0.05f * std::sin(static_cast<float>(i) * 0.01f * static_cast<float>(j));
            for (int beat = 600; beat < 10000; beat += 800) {
                const float peak = static_cast<float>(beat + (j - 1) * 12);
                const float d = static_cast<float>(i) - peak, dT = d - 300.0f;
                v += (1.0f + 0.1f * static_cast<float>(j)) * std::exp(-d * d / 200.0f) +
                     0.4f * std::exp(-dT * dT / 800.0f);
            }
            store->wave(i, j) = v;
        }
    EXPECT_TRUE(startChart(*store, store->chart, chart));
    return store;
}

/// The table the calculation makes of beats (ascending), through its own entry.
void calculateAt(RecordingStore& store, std::vector<int32_t> beats) {
    store.beatTimes = {};
    std::sort(beats.rbegin(), beats.rend());  // the detection's order: latest first, ended by 0
    for (std::size_t k = 0; k < beats.size(); ++k) store.beatTimes(static_cast<int>(k) + 1) = beats[k];
    NoLines console;
    calculatePeakR(store, console);
}

std::vector<int32_t> syntheticBeats(int32_t without = 0, int32_t with = 0) {
    std::vector<int32_t> beats;
    for (int32_t b = 600; b < 9800; b += 800)
        if (b != without) beats.push_back(b);
    if (with != 0) beats.push_back(with);
    std::sort(beats.begin(), beats.end());
    return beats;
}

TEST(CarryChange, AnAddedBeatGetsTheCalculationsMarksOnEveryLead) {
    ScriptedChart chart;
    auto store = synthetic(chart);
    auto expected = synthetic(chart);
    calculateAt(*store, syntheticBeats(3800));  // the beat at 3800 missed
    calculateAt(*expected, syntheticBeats());
    const PeakTable missed = store->peakR;
    // Lead 1's page 3.5-4.5 s: a press at column 180 adds 3500 + 180 / 0.6 = 3800.
    runSteps(*store, store->chart, chart, {1, 3500},
             {ScriptStep::click(kLeftPress, 180), key(ChartKey::LetterP), key(ChartKey::Escape)});
    for (int lead = 1; lead <= 5; ++lead) EXPECT_EQ(marksOf(*store, lead), marksOf(*expected, lead)) << lead;

    // One u takes the carried marks back, the next the lead-1 press; U twice does both again.
    ScriptedChart again;
    auto undone = synthetic(again);
    calculateAt(*undone, syntheticBeats(3800));
    runSteps(*undone, undone->chart, again, {1, 3500},
             {ScriptStep::click(kLeftPress, 180), key(ChartKey::LetterP), key(ChartKey::LowerU)});
    EXPECT_EQ(again.fixedRows.at(kNoteRow), " 変更を1つ取り消しました。");
    EXPECT_EQ(marksOf(*undone, 1), marksOf(*expected, 1));
    for (int r = 1; r <= kMaxPeakRows; ++r)
        for (int lead = 2; lead <= 5; ++lead)
            ASSERT_EQ(undone->peakR(r, lead), missed(r, lead)) << r << "," << lead;
}

TEST(CarryChange, PSaysWhatItDidAndUndoRedoAreOneStep) {
    ScriptedChart chart;
    auto store = synthetic(chart);
    calculateAt(*store, syntheticBeats(3800));
    const PeakTable missed = store->peakR;
    const int32_t missedRows = store->peakRowCount;
    const bool missedUnsaved = store->peakRUnsaved;
    auto expected = synthetic(chart);
    calculateAt(*expected, syntheticBeats());
    std::vector<ScriptStep> steps = {ScriptStep::click(kLeftPress, 180), key(ChartKey::LetterP)};
    runSteps(*store, store->chart, chart, {1, 3500}, steps);
    EXPECT_EQ(chart.fixedRows.at(kNoteRow), " 4誘導に印を追加しました。");
    const PeakTable carried = store->peakR;
    const int32_t carriedRows = store->peakRowCount;
    EXPECT_EQ(carriedRows, missedRows + 1);  // the press's row; the carried marks took the empty row 1

    // p, u, u: back to the table before the press, bit for bit; U, U: the carried table again.
    ScriptedChart chart2;
    auto store2 = synthetic(chart2);
    calculateAt(*store2, syntheticBeats(3800));
    runSteps(*store2, store2->chart, chart2, {1, 3500},
             {ScriptStep::click(kLeftPress, 180), key(ChartKey::LetterP), key(ChartKey::LowerU),
              key(ChartKey::LowerU)});
    EXPECT_EQ(store2->peakR.cells, missed.cells);
    EXPECT_EQ(store2->peakRowCount, missedRows);
    EXPECT_EQ(store2->peakRUnsaved, missedUnsaved);
    ScriptedChart chart3;
    auto store3 = synthetic(chart3);
    calculateAt(*store3, syntheticBeats(3800));
    runSteps(*store3, store3->chart, chart3, {1, 3500},
             {ScriptStep::click(kLeftPress, 180), key(ChartKey::LetterP), key(ChartKey::LowerU),
              key(ChartKey::LowerU), key(ChartKey::UpperU), key(ChartKey::UpperU)});
    EXPECT_EQ(store3->peakR.cells, carried.cells);
    EXPECT_EQ(store3->peakRowCount, carriedRows);

    // A second p finds every lead marked already.
    ScriptedChart chart4;
    auto store4 = synthetic(chart4);
    calculateAt(*store4, syntheticBeats(3800));
    runSteps(*store4, store4->chart, chart4, {1, 3500},
             {ScriptStep::click(kLeftPress, 180), key(ChartKey::LetterP), key(ChartKey::LetterP)});
    EXPECT_EQ(chart4.fixedRows.at(kNoteRow), " 印を追加する誘導はありませんでした。");
    EXPECT_EQ(store4->peakR.cells, carried.cells);
}

TEST(CarryChange, ARemovedBeatTakesItsMarksFromEveryLead) {
    // The T wave after the beat at 1400 found as a beat of its own at 1700.
    ScriptedChart chart;
    auto store = synthetic(chart);
    calculateAt(*store, syntheticBeats(0, 1700));
    auto expected = synthetic(chart);
    calculateAt(*expected, syntheticBeats());
    for (int lead = 2; lead <= 5; ++lead)
        ASSERT_EQ(marksOf(*store, lead).size(), marksOf(*expected, lead).size() + 1);
    const PeakTable extra = store->peakR;
    // Lead 1's page 1.0-2.0 s shows 1700 at column 420; the press removes it; p the rest.
    runSteps(*store, store->chart, chart, {1, 1000},
             {ScriptStep::click(kLeftPress, 420), key(ChartKey::LetterP)});
    EXPECT_EQ(chart.fixedRows.at(kNoteRow), " 4誘導の印を消しました。");
    for (int lead = 1; lead <= 5; ++lead) EXPECT_EQ(marksOf(*store, lead), marksOf(*expected, lead)) << lead;

    // The same from the beat view: a right press on lead 1's band removes the beat, p the rest;
    // u takes p back (the other leads as they were), U does it again.
    for (const bool redo : {false, true}) {
        SCOPED_TRACE(redo ? "u, U" : "u");
        ScriptedChart viewChart;
        auto view = synthetic(viewChart);
        calculateAt(*view, syntheticBeats(0, 1700));
        std::vector<ScriptStep> steps = {key(ChartKey::LetterB), key(ChartKey::Right),
                                         ScriptStep::click(kRightPress, 400, beatBand(1, 5).middle()),
                                         key(ChartKey::LetterP), key(ChartKey::LowerU)};
        if (redo) steps.push_back(key(ChartKey::UpperU));
        // The view opens on the beat nearest 1.5 s (1400); Right goes to the extra one at 1700.
        runSteps(*view, view->chart, viewChart, {1, 1000}, steps);
        EXPECT_EQ(marksOf(*view, 1), marksOf(*expected, 1));
        for (int lead = 2; lead <= 5; ++lead)
            EXPECT_EQ(marksOf(*view, lead),
                      redo ? marksOf(*expected, lead) : marksIn(extra, kMaxPeakRows, lead))
                << lead;
    }
}

TEST(CarryChange, ARemovalLeavesMarksNearerAnotherBeat) {
    // Beats at 1000 and 1250 (lead 1); removing 1250: lead 2's 1100 is nearer 1000 and stays,
    // its 1260 goes. Lead 3's only mark near 1250 (1120) is nearer 1000: nothing goes.
    PeakTable peakR{};
    const float lead1[] = {1000, 0}, lead2[] = {1100, 1260}, lead3[] = {1120, 0};
    for (int r = 1; r <= 2; ++r) {
        peakR(r, 1) = lead1[r - 1];
        peakR(r, 2) = lead2[r - 1];
        peakR(r, 3) = lead3[r - 1];
    }
    const CarryCount count = carryRemovedBeat(peakR, 2, 3, 1250);
    EXPECT_EQ(count.changed, 1);
    EXPECT_EQ(peakR(1, 2), 1100);
    EXPECT_EQ(peakR(2, 2), 0);
    EXPECT_EQ(peakR(1, 3), 1120);
}

TEST(CarryChange, TheCalculationsSearchAroundAFractionalBeatAndAtTheEnds) {
    auto store = testing::newStore();
    store->sampleCount = 1000;
    for (int i = 1; i <= 1000; ++i)
        store->wave(i, 2) = static_cast<float>(i % 7);  // maxima 6 at i = 6, 13, ...
    // 500.5 +- 100: samples 401 to 600; the first 6 at 405 (405 = 7 * 57 + 6).
    EXPECT_EQ(calculatedMarkNear(store->wave, 1000, 2, 500.5f), 405.0f);
    // Near the start only samples from 1 are looked at; near the end only up to 1000.
    EXPECT_EQ(calculatedMarkNear(store->wave, 1000, 2, 20.0f), 6.0f);
    EXPECT_EQ(calculatedMarkNear(store->wave, 1000, 2, 999.0f), 902.0f);
}

TEST(CarryChange, WhatTheLatestLeadOneChangeWas) {
    ScriptedChart chart;
    auto store = storeWithMarks(chart, 3, 4, {{1000, 2000, 3000}, {1020, 2020, 3020}, {1030, 2030, 3030}});
    const BeatBand band1 = beatBand(1, 3);
    struct Case {
        const char* what;
        std::vector<ScriptStep> steps;
        std::string note;
    } cases[] = {
        {"no lead-1 change yet", {key(ChartKey::LetterP)}, " 誘導1の変更がまだありません。"},
        {"a move (in the beat view) is not carried",
         {key(ChartKey::LetterB), ScriptStep::click(kLeftPress, 410, band1.middle()), key(ChartKey::Escape),
          key(ChartKey::LetterP)},
         " 誘導1の最後の変更は印の移動です。他の誘導は変えません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedChart run;
        auto fresh = storeWithMarks(run, 3, 4, {{1000, 2000, 3000}, {1020, 2020, 3020}, {1030, 2030, 3030}});
        runSteps(*fresh, fresh->chart, run, {1, 1500}, c.steps);
        EXPECT_EQ(run.fixedRows.at(kNoteRow), c.note);
    }
    // p on another lead's page says where it works.
    runSteps(*store, store->chart, chart, {2, 1500}, {key(ChartKey::LetterP)});
    EXPECT_EQ(chart.fixedRows.at(kNoteRow), " pは誘導1のページか拍の表示(b)で使えます。");
}

TEST(CarryChange, OnTheFifteenLeadRecordingPUndoesWhatTwoLeadOneFixesLeaveOnTheOtherLeads) {
    const std::filesystem::path file =
        std::filesystem::path(TRACEMARK_REAL_DATA_DIR) / "ptb_s0010_re_000s_30s.txt";
    if (!std::filesystem::is_regular_file(file)) GTEST_SKIP() << "no real recording at " << file;
    auto store = newStoreWithState();
    store->leadCount = 15;
    store->recordSeconds = 30;
    store->sampleCount = 30000;
    ASSERT_EQ(readWaveFile(file.string(), 15, 30000, store->wave).status, WaveReadResult::Status::Ok);
    NoLines console;
    analyseRecording(*store, store->detection, console);
    detectAtChosenRatio(*store, store->detection);
    calculatePeakR(*store, console);
    auto pages = [&] { return reviewMarks(*store).doubtfulPages(store->recordSeconds).size(); };
    const std::size_t before = pages();

    // Lead 1 holds a small extra mark at 15098 (155 msec before the next beat) and misses the beat
    // at the end, whose lead-1 peak lies at 29905; one press on lead 1 for each.
    ASSERT_EQ(applyLeftPress(store->peakR, store->peakRowCount, 1, 15098.0f), PressOutcome::Removed);
    ASSERT_EQ(applyLeftPress(store->peakR, store->peakRowCount, 1, 29905.0f), PressOutcome::Added);
    const std::size_t afterPresses = pages();
    // The other leads keep the extra beat's marks and have none for the added beat.
    EXPECT_GE(afterPresses, before + 20);

    EXPECT_EQ(carryRemovedBeat(store->peakR, store->peakRowCount, 15, 15098.0f).changed, 14);
    EXPECT_EQ(carryAddedBeat(store->peakR, store->peakRowCount, 15, store->wave, store->sampleCount, 29905.0f)
                  .changed,
              14);
    EXPECT_LE(pages(), before);
}

}  // namespace
}  // namespace tracemark
