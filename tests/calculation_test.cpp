/*
 * Tests for calculatePeakR and calculationCommand. Each test builds a RecordingStore by hand with
 * beat times, wave samples and slopes, runs the calculation, and reads back the peakR table and
 * the console transcript. The expected marks come in three forms: literal per-case tables, a
 * per-lead fill of three leads, and a plain scan-and-thin reference that randomized stores are
 * checked against. The command test checks the order of a confirmation question, then the
 * calculation, then the console writes.
 */
#include "results/calculation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "platform/lines.h"
#include "platform/scripted.h"
#include "recording/store.h"

namespace tracemark {
namespace {

/// A one-lead store with beats (ascending msec), a few samples and slopes set
/// on a lead otherwise flat at level.
std::unique_ptr<RecordingStore> storeWith(int seconds, const std::vector<int>& beats,
                                          const std::vector<std::pair<int, float>>& samples,
                                          const std::vector<std::pair<int, float>>& slopes, float level) {
    auto store = std::make_unique<RecordingStore>();
    // Every slot up to kMaxSamples gets the level, not just the recorded seconds, so a search
    // window never reads an unset sample.
    for (int i = 1; i <= kMaxSamples; ++i) store->wave(i, 1) = level;
    store->leadCount = 1;
    store->recordSeconds = seconds;
    int k = 1;
    // Beats are stored in reverse, so beatTimes(1) holds the latest. Rows still come out in
    // ascending time, e.g. with beats {300, 800, 1300}, marks read {0, 310, 790, 1330}.
    for (auto beat = beats.rbegin(); beat != beats.rend(); ++beat) store->beatTimes(k++) = *beat;
    // Listed samples overwrite the flat level after the fill, so they always win over it.
    for (auto [i, value] : samples) store->wave(i, 1) = value;
    for (auto [i, slope] : slopes) store->deriv(i, 1) = slope;
    return store;
}

// NaN compares false with everything, so it can neither become a maximum nor decide a slope
// comparison.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::vector<float> leadMarks(const RecordingStore& store, int lead) {
    std::vector<float> marks;
    // Row 1 is read too, so each expected vector starts with the empty row's 0.
    for (int row = 1; row <= store.peakRowCount; ++row) marks.push_back(store.peakR(row, lead));
    return marks;
}

TEST(CalculatePeakR, MarksAndThinsOneLead) {
    // clang-format off
    struct Case {
        const char* what;
        int seconds;
        std::vector<int> beats;
        std::vector<std::pair<int, float>> samples;
        std::vector<std::pair<int, float>> slopes;
        std::vector<float> marks;  // rows 1..peakRowCount; row 1 is always the empty one
        float level = 0;           // of the samples not listed
    } cases[] = {
        {"no beat: one empty row", 10, {}, {}, {}, {0}},
        {"beats at 300, 800, 1300, rows in ascending time", 10, {300, 800, 1300},
         {{310, 5}, {790, 5}, {1330, 5}}, {}, {0, 310, 790, 1330}},
        {"a beat at 100 gets no mark", 10, {100}, {{50, 5}}, {}, {0, 0}},
        {"a beat at 101 is searched from sample 1 to 201", 10, {101}, {{1, 3}, {201, 4}, {202, 9}}, {},
         {0, 201}},
        {"the window starts at sample 1", 10, {101}, {{1, 3}, {202, 9}}, {}, {0, 1}},
        {"a beat at 9800 of 10 s is searched up to 9900", 10, {9800}, {{9900, 4}, {9901, 9}}, {},
         {0, 9900}},
        {"a beat at 9801 of 10 s gets no mark", 10, {9801}, {{9850, 4}}, {}, {0, 0}},
        {"a beat at 9801 of 11 s gets one", 11, {9801}, {{9850, 4}}, {}, {0, 9850}},
        {"of equal maxima the earliest wins", 10, {300}, {{290, 5}, {310, 5}}, {}, {0, 290}},
        {"a flat window gives its first sample", 10, {300, 800}, {}, {}, {0, 200, 700}},
        {"values all below -9999 give no mark", 10, {300}, {}, {}, {0, 0}, -10000},
        {"-9999 itself is no maximum either", 10, {300}, {}, {}, {0, 0}, -9999},
        {"-0 then +0 on top count as equal: the earlier", 10, {300}, {{290, -0.0f}, {310, 0.0f}}, {},
         {0, 290}, -1},
        {"a NaN is never the largest", 10, {300}, {{290, kNaN}, {310, 5}}, {}, {0, 310}},
        {"NaNs and values below -9999 give no mark", 10, {300}, {{290, kNaN}}, {}, {0, 0}, -10000},
        {"40 msec apart: the mark at the larger slope goes", 10, {1000, 1240}, {{1100, 5}, {1140, 5}},
         {{1100, 2}, {1140, 1}}, {0, 0, 1140}},
        {"40 msec apart, larger slope later", 10, {1000, 1240}, {{1100, 5}, {1140, 5}},
         {{1100, 1}, {1140, 2}}, {0, 1100, 0}},
        {"50 msec apart still count as duplicates", 10, {1000, 1250}, {{1100, 5}, {1150, 5}},
         {{1100, 2}, {1150, 1}}, {0, 0, 1150}},
        {"51 msec apart both stay", 10, {1000, 1251}, {{1100, 5}, {1151, 5}}, {{1100, 2}, {1151, 1}},
         {0, 1100, 1151}},
        {"40 msec apart with equal slopes both stay", 10, {1000, 1240}, {{1100, 5}, {1140, 5}},
         {{1100, 1}, {1140, 1}}, {0, 1100, 1140}},
        {"beats 30 msec apart finding the same sample keep both", 10, {1000, 1030}, {{1050, 5}},
         {{1050, 3}}, {0, 1050, 1050}},
        // Row 3 goes in its test against row 2 before it can remove row 4.
        {"removals are seen by later tests", 10, {1000, 1240, 1280}, {{1100, 5}, {1140, 5}, {1180, 5}},
         {{1100, 1}, {1140, 2}, {1180, 3}}, {0, 1100, 0, 1180}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto store = storeWith(c.seconds, c.beats, c.samples, c.slopes, c.level);
        ScriptedConsole console;
        calculatePeakR(*store, console);
        // The sample count follows the seconds at 1000 per second, e.g. 10 s gives 10000, which
        // puts the last searchable beat at 9800.
        EXPECT_EQ(store->sampleCount, c.seconds * 1000);
        EXPECT_EQ(leadMarks(*store, 1), c.marks);
        // The last console line carries the row count, i.e. the beats plus the empty row.
        EXPECT_EQ(console.script.transcript.back(), " na" + intItem(static_cast<long long>(c.marks.size())));
    }
}

/// The marks as a first-strictly-larger scan and the plain pairwise thinning find them: the
/// measure the calculation's faster forms are held to.
std::vector<float> plainMarks(const RecordingStore& store, int lead) {
    // Index row-1 holds row row, so the vector compares directly with leadMarks.
    std::vector<float> marks(store.peakRowCount, 0.0f);
    for (int row = 1; row <= store.peakRowCount; ++row) {
        // Row 1 reads beatTimes(peakRowCount), one past the stored beats. That unset slot must
        // fall below 101 for the first row to stay empty.
        const int beat = store.beatTimes(store.peakRowCount + 1 - row);
        // With 10000 samples, beats 101 through 9800 are searched, so the window
        // beat-100..beat+100 stays within samples 1..sampleCount-100.
        if (beat < 101 || beat > store.sampleCount - 200) continue;
        // Starting at -9999 and requiring strictly larger means ties keep the earliest sample. It
        // also means -9999 itself, values below it and NaN never set a mark.
        float largest = -9999.0f;
        for (int i = beat - 100; i <= beat + 100; ++i)
            if (store.wave(i, lead) > largest) largest = store.wave(i, lead), marks[row - 1] = i;
    }
    // Both loops run over references to the same vector, so a zeroed mark is skipped by every
    // later pair. Each mark is also paired with itself, which changes nothing because its slopes
    // are equal.
    for (float& a : marks)
        for (float& b : marks) {
            // Zeroed marks take no part, and marks more than 50 msec apart are not compared. At
            // exactly 50 msec they are, e.g. 1100 and 1150.
            if (a == 0 || b == 0 || std::fabs(a - b) > 50) continue;
            const float sa = store.deriv(int(a), lead), sb = store.deriv(int(b), lead);
            // The mark with the larger slope is the one removed. With equal or NaN slopes neither
            // comparison holds, so both stay.
            if (sa > sb) a = 0;
            if (sa < sb) b = 0;
        }
    return marks;
}

TEST(CalculatePeakR, ManyCloseBeatsMarkedAsThePlainScanAndThinningDo) {
    // Beats 20 to 120 msec apart over 30 s (up to 199 rows, several blocks of rows), samples and
    // slopes from a few levels with signed zeros and NaNs, so that ties and removals abound.
    std::mt19937 random(25);
    // Signed zeros compare equal and NaN compares false, so ties and kept pairs are frequent.
    const float levels[] = {-1, -0.0f, 0.0f, 1, 2, kNaN};
    // The fixed seed makes the 20 trials repeat identically, so a failing trial number can be
    // rerun.
    for (int trial = 0; trial < 20; ++trial) {
        auto store = std::make_unique<RecordingStore>();
        store->leadCount = 3;
        store->recordSeconds = 30;
        for (int lead = 1; lead <= 3; ++lead)
            for (int i = 1; i <= 30000; ++i) {
                // Each lead gets its own random wave and slopes, so a lead mixed up with another
                // would fail.
                store->wave(i, lead) = levels[random() % 6];
                store->deriv(i, lead) = levels[random() % 6];
            }
        std::vector<int> beats;
        // The first beat lands at 50 to 149 msec and then steps by 20 to 119 msec. Early beats
        // under 101 therefore test the unmarked case, and steps under 51 msec test thinning.
        for (int beat = 50 + int(random() % 100); beat < 30000 && beats.size() < 199;
             beat += 20 + random() % 100)
            beats.push_back(beat);
        int k = 1;
        // Stored latest first, as storeWith does.
        for (auto beat = beats.rbegin(); beat != beats.rend(); ++beat) store->beatTimes(k++) = *beat;
        NoLines console;
        calculatePeakR(*store, console);
        for (int lead = 1; lead <= 3; ++lead)
            ASSERT_EQ(leadMarks(*store, lead), plainMarks(*store, lead))
                << "trial " << trial << ", lead " << lead;
    }
}

/// Three leads with their own marks; stale marks beyond the new rows and
/// beyond leadCount show what is cleared.
std::unique_ptr<RecordingStore> threeLeadStore() {
    auto store = std::make_unique<RecordingStore>();
    store->leadCount = 3;
    // Two seconds give 2000 samples, so beat 1300 lies inside the searchable range up to 1800.
    store->recordSeconds = 2;
    store->beatTimes(1) = 1300;
    store->beatTimes(2) = 800;
    store->beatTimes(3) = 300;
    for (int lead = 1; lead <= 3; ++lead)
        for (int beat : {300, 800, 1300}) store->wave(beat + 10 * lead, lead) = 1.0f;
    // A stale count of 7 and stale marks at rows 7 and 200 must all be gone after the run, not
    // just rows 1 to 4.
    store->peakRowCount = 7;
    store->peakR(200, 1) = 123;
    store->peakR(7, 3) = 456;
    store->peakR(1, 4) = 789;  // beyond leadCount: not the calculation's
    return store;
}

TEST(CalculatePeakR, FillsEveryLeadAndClearsTheOldTable) {
    auto store = threeLeadStore();
    ScriptedConsole console;
    calculatePeakR(*store, console);
    EXPECT_EQ(store->peakRowCount, 4);
    EXPECT_EQ(leadMarks(*store, 1), (std::vector<float>{0, 310, 810, 1310}));
    EXPECT_EQ(leadMarks(*store, 2), (std::vector<float>{0, 320, 820, 1320}));
    EXPECT_EQ(leadMarks(*store, 3), (std::vector<float>{0, 330, 830, 1330}));
    EXPECT_EQ(store->peakR(200, 1), 0.0f);
    EXPECT_EQ(store->peakR(7, 3), 0.0f);
    // Column 4 lies past leadCount 3 and keeps its value.
    EXPECT_EQ(store->peakR(1, 4), 789.0f);
}

TEST(CalculatePeakR, WritesThePickedBeatAndTheRowCount) {
    auto store = threeLeadStore();
    ScriptedConsole console;
    calculatePeakR(*store, console);
    // The third argument appears in the " nlead" line, which prints 0 when it is omitted. The row
    // count line is the same for both runs.
    calculatePeakR(*store, console, 1234);
    // Integers are right-aligned in 12 columns.
    EXPECT_EQ(console.script.transcript, (std::vector<std::string>{
                                             " nlead           0",
                                             " na           4",
                                             " nlead        1234",
                                             " na           4",
                                         }));
}

TEST(CalculationCommand, OnlyExactlyNoCancels) {
    // clang-format off
    struct Case {
        const char* answer;
        bool runs;
    } cases[] = {
        {"n", false}, {"N", false}, {"  n  ", false},  // blanks around a value do not count
        {"y", true},  {"x", true},  {"no", true},     {"nn", true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        auto store = threeLeadStore();
        ScriptedChart chart;
        ScriptedConsole console;
        // The chart supplies the answer to the confirmation question. The console only receives
        // the calculation's two lines.
        chart.script.addLines({c.answer});
        calculationCommand(*store, chart, console);
        // The question warns that unsaved modified peakR marks will be erased and asks y/n.
        EXPECT_EQ(chart.script.transcript.front(), " 未保存の修正peakRは消去されます。いいですか? <y/n>");
        EXPECT_EQ(chart.script.transcript.size(), 2u) << "the question and the answer only";
        // A cancelled run leaves the stale count of 7 and the stale mark 123; a run that goes
        // ahead replaces them.
        EXPECT_EQ(store->peakRowCount, c.runs ? 4 : 7);
        EXPECT_EQ(store->peakR(200, 1), c.runs ? 0.0f : 123.0f);
        EXPECT_EQ(console.script.transcript.size(), c.runs ? 2u : 0u);
    }
}

}  // namespace
}  // namespace tracemark
