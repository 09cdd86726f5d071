// The activation overview: its grid, colours and layout, the "m" command on
// the scripted chart window, the CSV of the marks and the PNG writer.

#include "review/overview.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "control/run.h"
#include "platform/png_file.h"
#include "platform/scripted.h"
#include "results/marks_csv.h"
#include "test_support.h"

namespace tracemark {
namespace {

using testing::Marks;

using testing::DriveRoot;
using testing::newStore;
using testing::ScratchDir;

uint32_t rgb(int r, int g, int b) { return static_cast<uint32_t>(r | g << 8 | b << 16); }

// ---------------------------------------------------------------- colours and percentiles

TEST(Percentile, InterpolatesBetweenTheNearestRanks) {
    std::vector<float> hundred;
    for (int i = 100; i >= 0; --i) hundred.push_back(static_cast<float>(i));  // unsorted on purpose
    // clang-format off
    struct Case { std::vector<float> values; double p; double expected; } cases[] = {
        {{7}, 2, 7},                  // one value is every percentile
        {{7}, 98, 7},
        {hundred, 2, 2},              // ranks fall on values
        {hundred, 98, 98},
        {{1, 2, 3, 4}, 50, 2.5},      // the middle of an even count
        {{0, 10}, 2, 0.2},            // between two values
        {{0, 10}, 98, 9.8},
        {{-5, 0, 0, 0, 40}, 98, 36.8},  // rank 3.92: 0 + 0.92 * 40
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_NEAR(percentile(c.values, c.p), c.expected, 1e-9) << c.p;
}

// ---------------------------------------------------------------- the grid and its pages

TEST(OverviewGrid, OfTwoMarksOnOneBeatTheCellShowsTheNearerAndIsOutlined) {
    // Beat 1 at 1000 has two marks on each of leads 2 to 4: the nearer comes
    // first in time on lead 2 and second on lead 3; on lead 4 both are 20 away.
    Marks marks(
        {{1000, 2000, 3000}, {1040, 1010, 2010, 3010}, {970, 1010, 2010, 3010}, {1020, 980, 2020, 3020}});
    const OverviewGrid grid = overviewGrid(marks.review());
    // clang-format off
    struct Case { int32_t lead; float markMs, delayMs; } cases[] = {
        {2, 1010, 10},
        {3, 1010, 10},
        {4, 980, -20},  // of two equally near, the earlier
    };
    // clang-format on
    for (const Case& c : cases) {
        const OverviewCell& cell = grid.cell(c.lead, 1);
        EXPECT_TRUE(cell.hasMark) << c.lead;
        EXPECT_EQ(cell.markMs, c.markMs) << c.lead;
        EXPECT_EQ(cell.delayMs, c.delayMs) << c.lead;
        EXPECT_TRUE(cell.doubtful) << c.lead;  // two marks on one beat
        EXPECT_FALSE(grid.cell(c.lead, 2).doubtful) << c.lead;
    }
    EXPECT_EQ(grid.delaysMs.size(), 3u + 3 * 4u);  // every paired mark counts, both of a pair too
}

TEST(OverviewGrid, AnEmptyCellLeadsToThePageOfItsBeatOrTheNearestEnd) {
    // 10 seconds: pages start every 500 msec, the last (9501 to 10500) at 9500.
    Marks marks({{0.5f, 1000, 4200, 12000}, {0, 1030, 0, 0}});
    const OverviewGrid grid = overviewGrid(marks.review());
    // clang-format off
    struct Case { int32_t lead, beat, windowStart; } cases[] = {
        {2, 1, 0},     // a beat before the first page: the first page
        {2, 3, 3500},  // 4200 is first on 3501 to 4500
        {2, 4, 9500},  // a beat past the last page: the last page
        {1, 4, 9500},  // so is a mark there
    };
    // clang-format on
    for (const Case& c : cases) {
        const CorrectionPage page = pageForCell(grid, {c.lead, c.beat}, 10);
        EXPECT_EQ(page.lead, c.lead);
        EXPECT_EQ(page.windowStart, c.windowStart) << c.lead << "/" << c.beat;
    }
}

TEST(DelayRange, SpansTheSecondToNinetyEighthPercentileOfEveryPairedMark) {
    // Lead 1 gives four delays of 0; leads 2 and 3 add 19.5 x 3, 39, 30, 90, 30.
    Marks marks({{1000, 2000, 3000, 4000}, {1019.5f, 2019.5f, 3019.5f, 4039}, {1030, 2090, 0, 4030}});
    DelayRange range = delayRange(overviewGrid(marks.review()));
    EXPECT_FLOAT_EQ(range.lowMs, 0.0f);
    EXPECT_FLOAT_EQ(range.highMs, 79.8f);  // rank 9.8 of 11: 39 + 0.8 * (90 - 39)

    // One lead only: every delay is 0, and the range is widened to stay a range.
    Marks oneLead({{1000, 2000}});
    range = delayRange(overviewGrid(oneLead.review()));
    EXPECT_FLOAT_EQ(range.lowMs, -1.0f);
    EXPECT_FLOAT_EQ(range.highMs, 1.0f);
}

TEST(DelayColor, RunsThroughTheMapsStopsAndHoldsItsEnds) {
    const DelayRange range{0.0f, 80.0f};
    // clang-format off
    struct Case { float delay; uint32_t color; } cases[] = {
        {0, rgb(0x44, 0x01, 0x54)},     // low end: dark violet
        {40, rgb(0x21, 0x90, 0x8C)},    // middle stop: teal
        {80, rgb(0xFD, 0xE7, 0x25)},    // high end: yellow
        {10, rgb(0x47, 0x2D, 0x7B)},    // second stop
        {5, rgb(70, 23, 104)},          // halfway between the first two, rounded
        {-30, rgb(0x44, 0x01, 0x54)},   // below the range: the low end's colour
        {500, rgb(0xFD, 0xE7, 0x25)},   // above: the high end's
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(delayColor(c.delay, range), c.color) << c.delay;
}

// ---------------------------------------------------------------- layout

TEST(OverviewLayout, EveryPixelOfTheGridBelongsToTheCellDrawnThere) {
    // 7 beats do not divide the grid evenly; each beat has its own delay, so its own colour,
    // and none is doubtful, so no outline covers a cell.
    Marks marks({{1000, 2000, 3000, 4000, 5000, 6000, 7000}, {1010, 2013, 3016, 4019, 5022, 6025, 7028}});
    OverviewGrid grid = overviewGrid(marks.review());
    PixelCanvas canvas;
    drawOverview(canvas, BlockGlyphs(), grid, "t");
    const OverviewLayout at = layoutOverview(canvas.width(), canvas.height(), 2, 7);
    const DelayRange range = delayRange(grid);
    const int y = (at.rowEdge(1) + at.rowEdge(2)) / 2;  // the middle of lead 2's row
    int cellPixels = 0;
    for (int x = at.gridLeft; x < at.gridLeft + at.gridWidth; ++x) {
        std::optional<CellRef> cell = at.cellAt(x, y);
        ASSERT_TRUE(cell) << x;
        EXPECT_EQ(cell->lead, 2);
        uint32_t shown = canvas.pixel(x, y);
        if (shown == kOverviewBackground) continue;  // the gap at a cell's right edge
        ++cellPixels;
        EXPECT_EQ(shown, delayColor(grid.cell(2, cell->beat).delayMs, range)) << "x " << x;
    }
    EXPECT_GT(cellPixels, at.gridWidth * 9 / 10);
}

TEST(OverviewLayout, ClicksAtTheCellEdges) {
    const OverviewLayout at = layoutOverview(kCanvasWidth, kCanvasHeight, 12, 7);
    const int y = at.gridTop;
    for (int beat = 1; beat <= 7; ++beat) {
        const int left = at.columnEdge(beat - 1), right = at.columnEdge(beat) - 1;
        EXPECT_EQ(at.cellAt(left, y), (CellRef{1, beat})) << "left edge of beat " << beat;
        EXPECT_EQ(at.cellAt(right, y), (CellRef{1, beat})) << "right edge of beat " << beat;
    }
    const int x = at.gridLeft;
    for (int lead = 1; lead <= 12; ++lead) {
        EXPECT_EQ(at.cellAt(x, at.rowEdge(lead - 1)), (CellRef{lead, 1})) << "top edge of lead " << lead;
        EXPECT_EQ(at.cellAt(x, at.rowEdge(lead) - 1), (CellRef{lead, 1})) << "bottom edge of lead " << lead;
    }
    const int right = at.gridLeft + at.gridWidth, bottom = at.gridTop + at.gridHeight;
    EXPECT_EQ(at.columnEdge(7), right);
    EXPECT_EQ(at.rowEdge(12), bottom);
    for (auto [px, py] : {std::pair{at.gridLeft - 1, y}, {right, y}, {x, at.gridTop - 1}, {x, bottom}})
        EXPECT_FALSE(at.cellAt(px, py)) << px << "," << py;
    EXPECT_EQ(at.cellAt(right - 1, bottom - 1), (CellRef{12, 7}));
}

TEST(OverviewLayout, ScalesWithTheWidth) {
    const OverviewLayout small = layoutOverview(800, 480, 12, 12), large = layoutOverview(1600, 960, 12, 12);
    EXPECT_EQ(overviewHeightFor(1600), 960);
    EXPECT_EQ(large.unit, 2 * small.unit);
    EXPECT_EQ(large.gridLeft, 2 * small.gridLeft);
    EXPECT_EQ(large.gridWidth, 2 * small.gridWidth);
    EXPECT_EQ(large.gridHeight, 2 * small.gridHeight);
}

// ---------------------------------------------------------------- the grid drawn

TEST(DrawOverview, CellsAreColouredByDelayGreyWhenMissingAndOutlinedWhenDoubtful) {
    // Lead 3's mark at 2090 is 60 msec from its lead's median delay (30): doubtful.
    // Lead 3 has no mark for beat 3: a grey cell.
    Marks marks({{1000, 2000, 3000, 4000}, {1019.5f, 2019.5f, 3019.5f, 4039}, {1030, 2090, 0, 4030}});
    OverviewGrid grid = overviewGrid(marks.review());
    PixelCanvas canvas;
    drawOverview(canvas, BlockGlyphs(), grid, "sample.txt");
    const OverviewLayout at = layoutOverview(canvas.width(), canvas.height(), 3, 4);
    const DelayRange range{0.0f, 79.8f};
    // clang-format off
    struct Case { int lead, beat; uint32_t fill; bool outlined; } cases[] = {
        {1, 1, rgb(0x44, 0x01, 0x54), false},  // a beat itself: delay 0, the low end
        {1, 4, rgb(0x44, 0x01, 0x54), false},
        {2, 1, delayColor(19.5f, range), false},
        {2, 4, delayColor(39.0f, range), false},
        {3, 1, delayColor(30.0f, range), false},
        {3, 2, rgb(0xFD, 0xE7, 0x25), true},   // 90 lies above the 98th percentile: the high end
        {3, 3, kNoMarkGrey, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        const int left = at.columnEdge(c.beat - 1), top = at.rowEdge(c.lead - 1);
        const int middleX = (left + at.columnEdge(c.beat)) / 2, middleY = (top + at.rowEdge(c.lead)) / 2;
        EXPECT_EQ(canvas.pixel(middleX, middleY), c.fill) << c.lead << "/" << c.beat;
        EXPECT_EQ(canvas.pixel(left, top), c.outlined ? kDoubtfulOutline : c.fill) << c.lead << "/" << c.beat;
        // The outline is two pixels thick at this size.
        EXPECT_EQ(canvas.pixel(middleX, top + 1), c.outlined ? kDoubtfulOutline : c.fill);
        EXPECT_EQ(canvas.pixel(middleX, top + 2), c.fill);
    }
    EXPECT_EQ(grid.doubtfulMarks, 1);
    EXPECT_EQ(overviewTitle("sample.txt", grid), "sample.txt   誘導 3   拍 4   要確認 1   欠け 1");
}

TEST(DrawOverview, TextStaysOutsideTheGridAndTheLegendRunsLowToHigh) {
    Marks marks({{1000, 2000, 3000}, {1010, 2020, 3030}});
    OverviewGrid grid = overviewGrid(marks.review());
    PixelCanvas canvas;
    drawOverview(canvas, BlockGlyphs(), grid, "t");
    const OverviewLayout at = layoutOverview(canvas.width(), canvas.height(), 2, 3);
    // Title, lead numbers and beat times are blocks of white somewhere; none is in the grid.
    int whiteOutside = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (canvas.pixel(x, y) == kOverviewText) {
                EXPECT_FALSE(at.cellAt(x, y)) << x << "," << y;
                ++whiteOutside;
            }
    EXPECT_GT(whiteOutside, 0);
    // The colour bar: the high end at its top, the low end at its bottom.
    const int barX = at.legendLeft + at.unit / 2;
    int top = 0, bottom = 0;
    for (int y = 0; y < canvas.height(); ++y) {
        if (canvas.pixel(barX, y) == rgb(0xFD, 0xE7, 0x25) && top == 0) top = y;
        if (canvas.pixel(barX, y) == rgb(0x44, 0x01, 0x54)) bottom = y;
    }
    EXPECT_GT(top, 0);
    EXPECT_GT(bottom, top + at.gridHeight / 3);
}

// ---------------------------------------------------------------- the "m" command

class OverviewCommand : public ::testing::Test {
protected:
    OverviewCommand() {
        store->leadCount = 3;
        store->recordSeconds = 5;
        store->sampleCount = 5000;
        store->wavePath.assign("d:\\data\\map\\abc.txt");
        // Lead 3's 2590 is an outlier (median delay 30).
        const float lead1[] = {500, 1500, 2500, 3500}, lead2[] = {510, 1510, 2510, 3510},
                    lead3[] = {530, 1530, 2590, 0};
        for (int r = 1; r <= 4; ++r) {
            store->peakR(r, 1) = lead1[r - 1];
            store->peakR(r, 2) = lead2[r - 1];
            store->peakR(r, 3) = lead3[r - 1];
        }
        store->peakRowCount = 4;
        chart.open();
    }
    /// The middle of a cell of the chart window's overview.
    std::pair<int, int> middleOf(int lead, int beat) const {
        const OverviewLayout at = layoutOverview(kCanvasWidth, kCanvasHeight, 3, 4);
        return {(at.columnEdge(beat - 1) + at.columnEdge(beat)) / 2,
                (at.rowEdge(lead - 1) + at.rowEdge(lead)) / 2};
    }
    void clickOn(int event, int lead, int beat) {
        auto [x, y] = middleOf(lead, beat);
        chart.script.add(ScriptStep::click(event, x, y));
    }

    std::unique_ptr<RecordingStore> store = newStore();
    ScriptedChart chart;
};

TEST_F(OverviewCommand, ShowsTheGridOverTheWholeWindowAndARightClickGoesBack) {
    clickOn(kRightPress, 1, 1);
    OverviewOutcome outcome = overviewCommand(*store, chart);
    EXPECT_EQ(outcome.kind, OverviewOutcome::Kind::Back);
    EXPECT_TRUE(chart.script.empty());
    EXPECT_TRUE(chart.textLines.empty()) << "no text line over the picture";
    PixelCanvas expected;
    drawOverview(expected, chart.glyphs(), overviewGrid(reviewMarks(store->peakR, 4, 3)),
                 "abc.txt   誘導 3   拍 4   要確認 1   欠け 1");
    EXPECT_TRUE(chart.canvas.pixels() == expected.pixels()) << "the window shows drawOverview's picture";
    auto [x, y] = middleOf(3, 4);
    EXPECT_EQ(chart.canvas.pixel(x, y), kNoMarkGrey);
}

TEST_F(OverviewCommand, OutlinesFollowTheRuleWithTheRecording) {
    // Lead 1 swings by 1 at the first three beats and by 0.2 at the fourth: a small mark.
    for (float beat : {500.0f, 1500.0f, 2500.0f, 3500.0f})
        for (int k = -10; k <= 10; ++k)
            store->wave(static_cast<int>(beat) + k, 1) =
                (beat == 3500.0f ? 0.2f : 1.0f) * (1.0f - static_cast<float>(std::abs(k)) / 10.0f);
    const OverviewGrid grid = overviewGrid(reviewMarks(*store));
    EXPECT_TRUE(grid.cell(1, 4).doubtful);
    EXPECT_FALSE(overviewGrid(reviewMarks(store->peakR, 4, 3)).cell(1, 4).doubtful);  // the table alone
    clickOn(kRightPress, 1, 1);
    EXPECT_EQ(overviewCommand(*store, chart).kind, OverviewOutcome::Kind::Back);
    PixelCanvas expected;
    drawOverview(expected, chart.glyphs(), grid, overviewTitle("abc.txt", grid));
    EXPECT_TRUE(chart.canvas.pixels() == expected.pixels()) << "the window outlines what the rule finds";
}

TEST_F(OverviewCommand, EscapeGoesBackAndClicksOutsideTheGridAreIgnored) {
    chart.script.add(ScriptStep::click(kLeftPress, 2, 2));  // on the title row
    chart.script.add(ScriptStep::key(ChartKey::Escape));
    EXPECT_EQ(overviewCommand(*store, chart).kind, OverviewOutcome::Kind::Back);
    EXPECT_TRUE(chart.script.empty());
}

TEST_F(OverviewCommand, ALeftClickChoosesTheFirstPageThatShowsTheMarkOrTheBeat) {
    // Pages of a lead start every 500 msec and show windowStart + 1 to windowStart + 1000.
    // clang-format off
    struct Case { int lead, beat; int32_t windowStart; } cases[] = {
        {1, 1, 0},        // 500 is on the first page
        {2, 2, 1000},     // 1510: pages 1001-2000 and 1501-2500; the first
        {3, 3, 2000},     // 2590, the doubtful mark: 2001-3000
        {3, 4, 2500},     // no mark: the beat's time, 3500, is first on 2501-3500
    };
    // clang-format on
    for (const Case& c : cases) {
        clickOn(kLeftPress, c.lead, c.beat);
        OverviewOutcome outcome = overviewCommand(*store, chart);
        ASSERT_EQ(outcome.kind, OverviewOutcome::Kind::Correct);
        EXPECT_EQ(outcome.page.lead, c.lead);
        EXPECT_EQ(outcome.page.windowStart, c.windowStart) << c.lead << "/" << c.beat;
    }
}

TEST_F(OverviewCommand, WithoutMarksSaysSoInOneLine) {
    store->peakRowCount = 0;
    EXPECT_EQ(overviewCommand(*store, chart).kind, OverviewOutcome::Kind::NothingToShow);
    EXPECT_EQ(chart.textLines,
              std::vector<std::string>{" peakRがありません。計算(c)か既データ読込(o)の後に表示できます。"});

    // Marks on lead 2 but none on lead 1: no beats to lay them out by.
    chart.textLines.clear();
    store->peakRowCount = 4;
    for (int r = 1; r <= 4; ++r) store->peakR(r, 1) = 0;
    EXPECT_EQ(overviewCommand(*store, chart).kind, OverviewOutcome::Kind::NothingToShow);
    EXPECT_EQ(chart.textLines,
              std::vector<std::string>{" 誘導1にpeakRがないため、拍ごとの表を表示できません。"});
}

TEST_F(OverviewCommand, AClosedWindowEndsTheInput) {
    chart.script.add(ScriptStep::endOfInput());
    EXPECT_THROW(overviewCommand(*store, chart), InputEnded);
}

// The menu's "m" in a whole run: a 3-second, 2-lead recording with a few steep
// falls, and its peakR file loaded with "o". Lead 2's 2600 is 90 msec off its
// lead's median delay (10): doubtful, and outlined.
class OverviewInTheMenu : public ::testing::Test {
protected:
    OverviewInTheMenu() : root_(drives_.path()) {
        std::string recording;
        for (int i = 1; i <= 3000; ++i) {
            const int phase = i % 250;
            const float value = phase < 20 ? 1.0f - 0.1f * static_cast<float>(phase) : 0.0f;
            recording += std::to_string(value) + " " + std::to_string(-value) + "\n";
        }
        drives_.write("d/data/map/abc.txt", recording);
        drives_.write("d/data/map/abcpr.csv",
                      "  3\n"
                      "    500.,    510.,\n"
                      "   1500.,   1510.,\n"
                      "   2500.,   2600.,\n");
        console.script.addLines({"y", "y", "abc", "2", "3"});
        chart.script.addLines({"o", "y", "m"});
    }
    void clickOnCell(int lead, int beat) {
        const OverviewLayout at = layoutOverview(kCanvasWidth, kCanvasHeight, 2, 3);
        chart.script.add(ScriptStep::click(kLeftPress, at.columnEdge(beat - 1), at.rowEdge(lead - 1)));
    }
    int run() { return runProgram(*store, console, chart); }

    ScratchDir drives_;
    DriveRoot root_;
    std::unique_ptr<RecordingStore> store = newStore();
    ScriptedConsole console;
    ScriptedChart chart;
};

TEST_F(OverviewInTheMenu, AClickOnAnOutlinedCellOpensTheCorrectionAtThatMark) {
    clickOnCell(2, 3);                                     // its top-left pixel, on the outline
    chart.script.add(ScriptStep::click(kLeftPress, 300));  // a change, so that the save question follows
    chart.script.add(ScriptStep::key(ChartKey::Escape));
    chart.script.addLines({"n", "x", "n"});
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(chart.script.empty());
    const std::vector<std::string>& t = chart.script.transcript;
    const auto header = std::find(t.begin(), t.end(), "誘導  2の  2.0-  3.0secを解析します。");
    ASSERT_NE(header, t.end()) << "the page of lead 2 that shows 2600";
    // The correction began there: no page was shown before it, and it ended in the save question.
    EXPECT_EQ(
        std::count_if(t.begin(), header, [](const std::string& line) { return line.starts_with("誘導"); }),
        0);
    EXPECT_NE(std::find(header, t.end(), " いいですか? <y/n>"), t.end());
}

TEST_F(OverviewInTheMenu, ARightClickGoesBackToTheRedrawnMenu) {
    chart.script.add(ScriptStep::click(kRightPress, 400, 200));
    chart.script.addLines({"x"});
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(chart.script.empty());
    EXPECT_EQ(chart.clearCount, 3);  // the first chart, the overview, the chart again
}

// ---------------------------------------------------------------- the CSV

TEST(MarksCsv, OneRowPerMarkAndPerMissingMark) {
    // Lead 2: two marks share beat 1 (both doubtful), none near beat 2, one far from every beat.
    // Lead 3: a mark with a fraction of a msec, none for beat 2.
    Marks marks({{1000, 2000, 0}, {1010, 1020, 2500}, {1005.5f, 0, 0}});
    EXPECT_EQ(formatMarksCsv(marks.review()),
              "beat,lead,time_ms,beat_ms,delay_ms,doubtful,reason\n"
              "1,1,1000,1000,0,0,\n"
              "1,2,1010,1000,10,1,shared\n"
              "1,2,1020,1000,20,1,shared\n"
              "1,3,1005.5,1000,5.5,0,\n"
              "2,1,2000,2000,0,0,\n"
              "2,2,,2000,,1,no_mark\n"  // no mark of lead 2 within 200 msec of beat 2
              "2,3,,2000,,1,no_mark\n"
              ",2,2500,,,1,no_beat\n");  // no beat within 200 msec
}

TEST(MarksCsv, AnEmptyTableIsTheHeaderAlone) {
    Marks none({{0}, {0}});
    EXPECT_EQ(formatMarksCsv(reviewMarks(*none.peakR, 0, 2)),
              "beat,lead,time_ms,beat_ms,delay_ms,doubtful,reason\n");
}

// ---------------------------------------------------------------- the PNG

TEST(Png, DecodesToTheCanvasPixelForPixel) {
    PixelCanvas canvas(37, 11);  // odd sizes: no row padding hides a fault
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 37; ++x) {
            canvas.setColor(rgb(x * 7, y * 23, (x * y) % 256));
            canvas.fillRect(x, y, 1, 1);
        }
    std::string bytes = encodePng(canvas);
    ASSERT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
    std::optional<PixelCanvas> back = decodePng(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 37);
    EXPECT_EQ(back->height(), 11);
    EXPECT_EQ(back->pixels(), canvas.pixels());
    EXPECT_FALSE(decodePng("not a picture"));
}

// ---------------------------------------------------------------- the canvas

TEST(PixelCanvas, FillsClippedRectanglesAndMixesGlyphsByCoverage) {
    PixelCanvas canvas(10, 10);
    canvas.setColor(0x0000FF);
    canvas.fillRect(-3, 8, 20, 5);  // clipped to rows 8 and 9
    EXPECT_EQ(canvas.countColor(0x0000FF), 20);
    canvas.fillRect(2, 2, 0, 5);  // empty
    EXPECT_EQ(canvas.countColor(0x0000FF), 20);

    GlyphImage glyph{3, 1, {255, 128, 0}};
    canvas.setColor(0xFFFFFF);
    canvas.drawGlyphs(0, 9, glyph);  // over red
    EXPECT_EQ(canvas.pixel(0, 9), 0xFFFFFFu);
    EXPECT_EQ(canvas.pixel(1, 9), rgb(255, 128, 128));  // half way from red to white
    EXPECT_EQ(canvas.pixel(2, 9), 0x0000FFu);           // no coverage, no change
    canvas.drawGlyphs(8, 0, glyph);                     // the part past the edge is skipped
    EXPECT_EQ(canvas.pixel(9, 0), rgb(128, 128, 128));
}

}  // namespace
}  // namespace tracemark
