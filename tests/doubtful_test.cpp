#include "peaks/doubtful.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "test_support.h"

namespace tracemark {
namespace {

using testing::newStore;

/// Fills lead j's rows 1.. with marks (0 leaves a row empty); the row count is
/// the longest column.
void fill(RecordingStore& store, std::initializer_list<std::vector<float>> leads) {
    int32_t j = 0;
    for (const std::vector<float>& marks : leads) {
        ++j;
        for (std::size_t r = 0; r < marks.size(); ++r) store.peakR(static_cast<int32_t>(r) + 1, j) = marks[r];
        store.peakRowCount = std::max(store.peakRowCount, static_cast<int32_t>(marks.size()));
    }
    store.leadCount = j;
}

/// "lead:time:reasons" of every doubtful mark, and "lead:beat" of every
/// doubtful beat, in lead and time order.
std::string doubtfulList(const DoubtfulReview& review) {
    std::string out;
    for (int32_t j = 1; j <= review.leadCount(); ++j) {
        for (const MarkReview& m : review.lead(j).marks)
            if (m.doubtful())
                out += std::to_string(j) + ":" + std::to_string(static_cast<int>(m.timeMs)) + ":" +
                       std::to_string(m.reasons) + " ";
        for (int32_t b = 1; b <= review.beatCount(); ++b)
            if (review.beatDoubtful(j, b)) out += std::to_string(j) + ":b" + std::to_string(b) + " ";
    }
    return out;
}

TEST(DoubtfulMarks, RuleAsATableOfCases) {
    const std::string delay = std::to_string(kDelayOutlier), shared = std::to_string(kSharedBeat),
                      noBeat = std::to_string(kNoBeatNear),
                      sharedOutlier = std::to_string(kSharedBeat | kDelayOutlier),
                      shortGap = std::to_string(kShortInterval), longGap = std::to_string(kLongInterval);
    struct Case {
        const char* what;
        std::initializer_list<std::vector<float>> leads;
        std::string doubtful;
    } cases[] = {
        {"nothing doubtful: steady beats, steady delays",
         {{1000, 2000, 3000, 4000}, {1030, 2030, 3035, 4025}},
         ""},
        {"delay outlier: 21 msec from the median",
         {{1000, 2000, 3000, 4000}, {1030, 2030, 3051, 4030}},
         "2:3051:" + delay + " "},
        {"exactly 20 msec from the median is not doubtful",
         {{1000, 2000, 3000, 4000}, {1030, 2030, 3050, 4030}},
         ""},
        {"duplicate: two marks of the lead share a beat",
         {{1000, 2000, 3000}, {1030, 2030, 2040, 3030}},
         "2:2030:" + shared + " 2:2040:" + shared + " "},
        {"missing mark: a beat with no mark of the lead within 150 msec",
         {{1000, 2000, 3000}, {1030, 0, 3030}},
         "2:b2 "},
        {"a mark exactly 150 msec away still pairs; 151 does not",
         {{1000, 2000, 3000}, {1150, 2150, 3151}},
         "2:3151:" + noBeat + " 2:b3 "},
        {"a mark with no beat near it", {{1000, 2000}, {1030, 1500, 2030}}, "2:1500:" + noBeat + " "},
        {"short lead-1 interval (under 0.6 x median)",
         {{1000, 2000, 3000, 3590, 4590}},
         "1:3590:" + shortGap + " "},
        {"long lead-1 interval (over 1.6 x median); 0.6 and 1.6 exactly are not",
         {{1000, 2000, 3000, 4000, 5610, 6210, 7810}},
         "1:5610:" + longGap + " "},
        {"rows out of time order are sorted first; empty rows skipped",
         {{3000, 0, 1000, 2000}, {2030, 3030, 0, 1030}},
         ""},
        {"an empty lead: every beat is doubtful for it", {{1000, 2000}, {1030, 2030}, {}}, "3:b1 3:b2 "},
        {"a shared beat whose second mark is also an outlier",
         {{1000, 2000, 3000, 4000}, {1030, 2030, 3030, 3100, 4030}},
         "2:3030:" + shared + " 2:3100:" + sharedOutlier + " "},
    };
    for (const Case& c : cases) {
        auto store = newStore();
        fill(*store, c.leads);
        DoubtfulReview review = reviewMarks(store->peakR, store->peakRowCount, store->leadCount);
        EXPECT_EQ(doubtfulList(review), c.doubtful) << c.what;
        EXPECT_EQ(review.anyDoubtful(), !c.doubtful.empty()) << c.what;
    }
}

TEST(DoubtfulMarks, PairedBeatsAndDelays) {
    auto store = newStore();
    // Lead 1 rows out of time order: the beats are numbered in time order.
    fill(*store, {{2000, 1000, 3000}, {1040, 2075, 2925, 0, 5000}});
    DoubtfulReview review = reviewMarks(store->peakR, store->peakRowCount, store->leadCount);
    ASSERT_EQ(review.beatCount(), 3);
    EXPECT_EQ(review.beatTime(1), 1000.0f);
    EXPECT_EQ(review.beatTime(3), 3000.0f);
    EXPECT_EQ(review.lead(1).marks[0].row, 2);  // 1000 is in row 2
    EXPECT_EQ(review.lead(1).marks[0].beat, 1);
    EXPECT_TRUE(review.lead(1).hasMedian);
    EXPECT_EQ(review.lead(1).medianMs, 1000.0f);

    struct Case {
        int32_t row;
        int32_t beat;
        float delay;
        bool doubtful;
    } cases[] = {
        {1, 1, 40.0f, false},      // median of 40, 75, -75 is 40
        {2, 2, 75.0f, true},       // 35 from the median
        {3, 3, -75.0f, true},      // a mark before its beat has a negative delay
        {5, kNoBeat, 0.0f, true},  // no beat within 150
    };
    EXPECT_EQ(review.lead(2).medianMs, 40.0f);
    for (const Case& c : cases) {
        const MarkReview* m = review.markAtRow(2, c.row);
        ASSERT_NE(m, nullptr) << c.row;
        EXPECT_EQ(m->beat, c.beat) << c.row;
        EXPECT_EQ(m->delayMs, c.delay) << c.row;
        EXPECT_EQ(m->doubtful(), c.doubtful) << c.row;
    }
    EXPECT_EQ(review.markAtRow(2, 4), nullptr);  // an empty row
    EXPECT_EQ(review.markAtRow(3, 1), nullptr);  // a lead out of range
}

TEST(DoubtfulMarks, AMarkMidwayBetweenTwoBeatsPairsWithTheEarlier) {
    // Beats 200 msec apart: 1100 is 100 from each, within 150 of both.
    auto store = newStore();
    fill(*store, {{1000, 1200, 2200}, {1100, 1230, 2230}});
    DoubtfulReview review = reviewMarks(store->peakR, store->peakRowCount, store->leadCount);
    const MarkReview* midway = review.markAtRow(2, 1);
    ASSERT_NE(midway, nullptr);
    EXPECT_EQ(midway->beat, 1);
    EXPECT_EQ(midway->delayMs, 100.0f);
    EXPECT_EQ(review.markAtRow(2, 2)->beat, 2);
}

TEST(DoubtfulMarks, EvenCountMedianIsTheMeanOfTheMiddleTwo) {
    auto store = newStore();
    fill(*store, {{1000, 2000, 3000, 4000}, {1010, 2020, 3040, 4061}});
    DoubtfulReview review = reviewMarks(store->peakR, store->peakRowCount, store->leadCount);
    EXPECT_EQ(review.lead(2).medianMs, 30.0f);                                         // (20 + 40) / 2
    EXPECT_EQ(doubtfulList(review), "2:4061:" + std::to_string(kDelayOutlier) + " ");  // 31 away
}

TEST(DoubtfulMarks, PagesAndTheirStops) {
    auto store = newStore();
    // 3 seconds: pages start at 0, 500, ..., 2500 (6 per lead).
    fill(*store, {{400, 1400, 2400}, {430, 1500, 2430}, {430, 1430, 0}});
    DoubtfulReview review = reviewMarks(store->peakR, store->peakRowCount, store->leadCount);
    // Lead 2: 1500 is an outlier (delay 100), shown on pages 500-1500 and 1000-2000.
    // Lead 3: beat 3 (2400) is missing, shown on pages 1500-2500 and 2000-3000.
    struct Case {
        int32_t lead, windowStart;
        bool doubtful;
    } cases[] = {
        {1, 0, false},    {2, 0, false},   {2, 500, true},  {2, 1000, true}, {2, 1500, false},
        {3, 1000, false}, {3, 1500, true}, {3, 2000, true}, {4, 0, false},  // a lead out of range
    };
    for (const Case& c : cases)
        EXPECT_EQ(review.pageDoubtful(c.lead, c.windowStart), c.doubtful) << c.lead << " " << c.windowStart;
    // Stops are the first page showing each: lead 2 page 1, lead 3 page 3.
    EXPECT_EQ(review.doubtfulPages(3), (std::vector<int32_t>{6 + 1, 12 + 3}));
}

TEST(DoubtfulMarks, FirstPageShowingATime) {
    struct Case {
        float t;
        int32_t seconds, page;
    } cases[] = {
        {1.0f, 10, 0},      {1000.0f, 10, 0},  // the first page shows 1 to 1000
        {1000.5f, 10, 1},   {1500.0f, 10, 1},
        {1501.0f, 10, 2},   {10500.0f, 10, 19},  // the last page reaches half a second past the end
        {10500.5f, 10, -1}, {0.5f, 10, -1},      // no page shows these
    };
    for (const Case& c : cases) EXPECT_EQ(firstPageShowing(c.t, c.seconds), c.page) << c.t;
    EXPECT_EQ(pageIndexOf(3, 1500, 10), 43);
}

TEST(DoubtfulMarks, EmptyTables) {
    auto store = newStore();
    store->leadCount = 2;
    DoubtfulReview review = reviewMarks(store->peakR, 0, 2);
    EXPECT_EQ(review.beatCount(), 0);
    EXPECT_FALSE(review.anyDoubtful());
    EXPECT_TRUE(review.doubtfulPages(10).empty());
    EXPECT_FALSE(review.lead(2).hasMedian);
    EXPECT_EQ(reviewMarks(store->peakR, 0, 0).leadCount(), 0);
}

}  // namespace
}  // namespace tracemark
