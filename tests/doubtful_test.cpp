#include "peaks/doubtful.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "results/marks_csv.h"
#include "review/correction.h"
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
        {"missing mark: a beat with no mark of the lead within 200 msec",
         {{1000, 2000, 3000}, {1030, 0, 3030}},
         "2:b2 "},
        {"a mark exactly 200 msec away still pairs; 201 does not",
         {{1000, 2000, 3000}, {1200, 2200, 3201}},
         "2:3201:" + noBeat + " 2:b3 "},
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
        {5, kNoBeat, 0.0f, true},  // no beat within 200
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

TEST(DoubtfulMarks, APageIsListedOnceWithEveryReasonOnIt) {
    auto store = newStore();
    // Beats every 400 msec over 3 s; lead 2's first mark is 100 msec later than its others (30),
    // and it has none for the second beat: both are first shown on the same page.
    fill(*store, {{400, 800, 1200, 1600, 2000, 2400}, {530, 0, 1230, 1630, 2030, 2430}});
    const DoubtfulReview review = reviewMarks(store->peakR, store->peakRowCount, store->leadCount);
    EXPECT_EQ(doubtfulList(review), "2:530:" + std::to_string(kDelayOutlier) + " 2:b2 ");
    const int32_t lead2 = pagesPerLead(3);
    EXPECT_EQ(review.doubtfulPages(3), (std::vector<int32_t>{lead2}));
    EXPECT_EQ(formatPagesCsv(review, 3), "page,lead,start_ms,end_ms,reasons\n1,2,1,1000,delay;no_mark\n");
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

// ---------------------------------------------------------------- with the recording

/// A beat drawn on lead 1: a spike (up for shape 'A', down then up for 'B')
/// of the given size centred on timeMs.
struct Drawn {
    float timeMs;
    float size = 1.0f;
    char shape = 'A';
};

void draw(RecordingStore& store, const std::vector<Drawn>& beats, int32_t seconds) {
    store.recordSeconds = seconds;
    store.sampleCount = seconds * 1000;
    for (const Drawn& beat : beats)
        for (int k = -10; k <= 10; ++k) {
            const int i = static_cast<int>(beat.timeMs) + k;
            if (i < 1 || i > store.sampleCount) continue;
            const float up = beat.size * (1.0f - static_cast<float>(std::abs(k)) / 10.0f);
            if (beat.shape == 'A') store.wave(i, 1) += up;
            // 'B': a wide trough before the mark, a peak after it.
            if (beat.shape == 'B') {
                store.wave(i - 20, 1) -= up;
                store.wave(i + 15, 1) += up;
            }
        }
}

/// "lead:time:codes" of every doubtful mark, "lead:bN" of every doubtful beat
/// and "gap:from-to:codes" of every gap.
std::string findingsOf(const DoubtfulReview& review) {
    std::string out;
    for (int32_t j = 1; j <= review.leadCount(); ++j) {
        for (const MarkReview& m : review.lead(j).marks)
            if (m.doubtful())
                out += std::to_string(j) + ":" + std::to_string(static_cast<int>(m.timeMs)) + ":" +
                       reasonCodes(m.reasons) + " ";
        for (int32_t b = 1; b <= review.beatCount(); ++b)
            if (review.beatDoubtful(j, b)) out += std::to_string(j) + ":b" + std::to_string(b) + " ";
    }
    for (const GapReview& gap : review.gaps())
        out += "gap:" + std::to_string(static_cast<int>(gap.fromMs)) + "-" +
               std::to_string(static_cast<int>(gap.toMs)) + ":" + reasonCodes(gap.reasons) + " ";
    return out;
}

std::vector<Drawn> regular(float first, float step, int count, char shape = 'A') {
    std::vector<Drawn> beats;
    for (int k = 0; k < count; ++k) beats.push_back({first + step * static_cast<float>(k), 1.0f, shape});
    return beats;
}

std::vector<float> timesOf(const std::vector<Drawn>& beats, float shift = 0) {
    std::vector<float> times;
    for (const Drawn& beat : beats) times.push_back(beat.timeMs + shift);
    return times;
}

TEST(DoubtfulMarks, RuleWithTheRecordingAsATableOfCases) {
    // Two small marks (a T wave, noise) after each of 8 beats: 64 % of the marks are extras.
    std::vector<Drawn> withExtras = regular(1000, 1000, 8);
    for (int k = 0; k < 7; ++k) {
        withExtras.push_back({1300.0f + 1000.0f * static_cast<float>(k), 0.2f});
        withExtras.push_back({1600.0f + 1000.0f * static_cast<float>(k), 0.2f});
    }
    std::sort(withExtras.begin(), withExtras.end(),
              [](const Drawn& a, const Drawn& b) { return a.timeMs < b.timeMs; });
    std::vector<float> extrasLead2;  // lead 2: 30 msec after the beats, 90 after the extras
    for (const Drawn& d : withExtras) extrasLead2.push_back(d.timeMs + (d.size < 1.0f ? 90.0f : 30.0f));
    std::string extrasFound;
    for (const Drawn& d : withExtras)
        if (d.size < 1.0f) extrasFound += "1:" + std::to_string(static_cast<int>(d.timeMs)) + ":short;small ";

    // Beats of two shapes, A A B: lead 2 is reached 30 msec after an A, 90 after a B.
    std::vector<Drawn> twoShapes;
    std::vector<float> twoShapesLead2;
    for (int k = 0; k < 12; ++k) {
        const bool b = k % 3 == 2;
        twoShapes.push_back({1000.0f + 800.0f * static_cast<float>(k), 1.0f, b ? 'B' : 'A'});
        twoShapesLead2.push_back(twoShapes.back().timeMs + (b ? 90.0f : 30.0f));
    }
    std::vector<float> oneLate = twoShapesLead2;
    oneLate[5] += 40.0f;  // a B beat reached 40 msec later than the other B beats

    struct Case {
        const char* what;
        std::vector<Drawn> drawn;
        std::vector<std::vector<float>> marks;  // lead 1, lead 2
        std::string found;
    } cases[] = {
        {"a clean recording: nothing",
         regular(1000, 1000, 9),
         {timesOf(regular(1000, 1000, 9)), timesOf(regular(1000, 1000, 9), 30)},
         ""},
        {"a small mark between beats: small and short; the beat after it is not short",
         [] {
             auto d = regular(1000, 1000, 9);
             d.push_back({4400, 0.3f});
             return d;
         }(),
         {{1000, 2000, 3000, 4000, 4400, 5000, 6000, 7000, 8000, 9000}},
         "1:4400:short;small "},
        {"64 % extras: the references come from the trusted beats",
         withExtras,
         {timesOf(withExtras), extrasLead2},
         extrasFound},
        {"a missing lead-1 mark where lead 1 shows a beat: a long gap",
         regular(1000, 1000, 9),
         {{1000, 2000, 3000, 4000, 6000, 7000, 8000, 9000}},
         "1:6000:long gap:4000-6000:long "},
        {"a long pause with no beat in it is no gap",
         [] {
             auto d = regular(1000, 1000, 4);
             for (Drawn x : regular(6000, 1000, 4)) d.push_back(x);
             return d;
         }(),
         {{1000, 2000, 3000, 4000, 6000, 7000, 8000, 9000}},
         ""},
        {"two beat shapes: each shape's delays against its own",
         twoShapes,
         {timesOf(twoShapes), twoShapesLead2},
         ""},
        {"two beat shapes: a late mark of the rarer shape",
         twoShapes,
         {timesOf(twoShapes), oneLate},
         "2:5130:delay "},
        {"edge stops: beats before the first and after the last mark",
         regular(400, 1000, 10),
         {{1400, 2400, 3400, 4400, 5400, 6400, 7400, 8400}},
         "gap:0-1400:edge_start gap:8400-10000:edge_end "},
        {"no edge stop where lead 1 is quiet",
         regular(1400, 1000, 8),
         {{1400, 2400, 3400, 4400, 5400, 6400, 7400, 8400}},
         ""},
        {"a beat marked twice (two rows with one mark): the later row is a duplicate, not short",
         regular(1000, 1000, 9),
         {{1000, 2000, 3000, 3000, 4000, 5000, 6000, 7000, 8000, 9000},
          {1030, 2030, 3030, 3030, 4030, 5030, 6030, 7030, 8030, 9030}},
         "1:3000:duplicate 2:3030:shared 2:3030:shared "},
        {"a wide beat marked twice 120 msec apart: the smaller mark is the duplicate",
         regular(1000, 1000, 9),
         {{1000, 2000, 3000, 3120, 4000, 5000, 6000, 7000, 8000, 9000}},
         "1:3120:duplicate "},
        {"a group of beats small on lead 1 is measured against itself; the beat after one is not long",
         [] {
             std::vector<Drawn> d;
             for (int k = 0; k < 12; ++k)
                 d.push_back({800.0f + 800.0f * static_cast<float>(k), k % 3 == 2 ? 0.2f : 1.0f,
                              k % 3 == 2 ? 'B' : 'A'});
             return d;
         }(),
         {{800, 1600, 2400, 3200, 4000, 4800, 5600, 6400, 7200, 8000, 8800, 9600}},
         ""},
        {"two small beats of one shape are too few to be measured against themselves",
         [] {
             auto d = regular(800, 800, 12);
             d[2] = {2400, 0.2f, 'B'};
             d[8] = {7200, 0.2f, 'B'};
             return d;
         }(),
         {{800, 1600, 2400, 3200, 4000, 4800, 5600, 6400, 7200, 8000, 8800, 9600}},
         "1:2400:small 1:7200:small "},
    };
    for (const Case& c : cases) {
        auto store = newStore();
        draw(*store, c.drawn, 10);
        for (std::size_t j = 0; j < c.marks.size(); ++j)
            for (std::size_t r = 0; r < c.marks[j].size(); ++r)
                store->peakR(static_cast<int32_t>(r) + 1, static_cast<int32_t>(j) + 1) = c.marks[j][r];
        for (const auto& lead : c.marks)
            store->peakRowCount = std::max(store->peakRowCount, static_cast<int32_t>(lead.size()));
        store->leadCount = static_cast<int32_t>(c.marks.size());
        const DoubtfulReview review = reviewMarks(*store);
        EXPECT_EQ(findingsOf(review), c.found) << c.what;
        EXPECT_EQ(review.anyDoubtful(), !c.found.empty()) << c.what;
        // Every doubtful mark is shown on a page that Tab visits, on its own lead.
        const std::vector<int32_t> stops = review.doubtfulPages(10);
        for (int32_t j = 1; j <= review.leadCount(); ++j)
            for (const MarkReview& m : review.lead(j).marks) {
                if (!m.doubtful()) continue;
                bool listed = false;
                for (int32_t stop : stops) {
                    const int32_t within = stop - (j - 1) * pagesPerLead(10);
                    listed = listed || (within >= 0 && within < pagesPerLead(10) &&
                                        m.timeMs >= static_cast<float>(pageFirstMs(within * kPageStep)) &&
                                        m.timeMs <= static_cast<float>(pageLastMs(within * kPageStep)));
                }
                EXPECT_TRUE(listed) << c.what << ": lead " << j << " mark " << m.timeMs;
            }
    }
}

TEST(DoubtfulMarks, ABeatOtherLeadsShowBetweenTwoMarksIsHidden) {
    // Three leads with a spike at every beat (each second from 1000), and one more at 4500 that
    // is small on lead 1 (an interpolated ventricular beat): on `leads` of the leads it is as
    // big as their beats.
    struct Case {
        const char* what;
        std::vector<float> sizeAt4500;  // per lead
        std::string found;
        std::vector<int32_t> stops;
    } cases[] = {
        {"two of three leads show it: a hidden beat on lead 1's pages 7 and 8",
         {0.1f, 1.5f, 1.5f},
         "gap:4380-4500:hidden ",
         {7, 8}},
        {"one of three leads is not most of them", {0.1f, 1.5f, 0.1f}, "", {}},
        {"no beat between the marks", {0.0f, 0.0f, 0.0f}, "", {}},
    };
    for (const Case& c : cases) {
        auto store = newStore();
        store->recordSeconds = 10;
        store->sampleCount = 10000;
        store->leadCount = 3;
        auto spike = [&](float at, int32_t lead, float size) {
            for (int k = -10; k <= 10; ++k)
                store->wave(static_cast<int>(at) + k, lead) +=
                    size * (1.0f - static_cast<float>(std::abs(k)) / 10.0f);
        };
        std::vector<float> beats;
        for (int k = 1; k <= 9; ++k) beats.push_back(1000.0f * static_cast<float>(k));
        for (int32_t j = 1; j <= 3; ++j) {
            for (float beat : beats) spike(beat, j, 1.0f);
            spike(4500, j, c.sizeAt4500[static_cast<std::size_t>(j - 1)]);
        }
        fill(*store, {beats, timesOf(regular(1030, 1000, 9)), timesOf(regular(1030, 1000, 9))});
        const DoubtfulReview review = reviewMarks(*store);
        EXPECT_EQ(findingsOf(review), c.found) << c.what;
        EXPECT_EQ(review.doubtfulPages(10), c.stops) << c.what;
    }
}

TEST(DoubtfulMarks, AFallSteepOnlyWhereTheSlopeWindowsAreCutIsABoundaryMark) {
    struct Case {
        const char* what;
        std::vector<Drawn> beats;
        int fallEnd;  // 0, or lead 1 falls by 0.5 over the 7 msec to fallEnd and is back at 0 after it
        std::vector<float> marks;
        std::string found;
    } cases[] = {
        {"a fall that ends at the whole second: boundary (and short)",
         regular(500, 1000, 10),
         5000,
         {500, 1500, 2500, 3500, 4500, 4993, 5500, 6500, 7500, 8500, 9500},
         "1:4993:short;boundary "},
        {"the same fall inside a second: short only",
         regular(500, 1000, 10),
         4800,
         {500, 1500, 2500, 3500, 4500, 4793, 5500, 6500, 7500, 8500, 9500},
         "1:4793:short "},
        {"beats on whole seconds fall as steeply across them: nothing", regular(1000, 1000, 9), false,
         timesOf(regular(1000, 1000, 9)), ""},
    };
    for (const Case& c : cases) {
        auto store = newStore();
        draw(*store, c.beats, 10);
        for (int i = c.fallEnd - 6; c.fallEnd > 0 && i <= c.fallEnd; ++i)
            store->wave(i, 1) = -0.5f * static_cast<float>(i - c.fallEnd + 7) / 7.0f;
        fill(*store, {c.marks});
        EXPECT_EQ(findingsOf(reviewMarks(*store)), c.found) << c.what;
    }
}

TEST(DoubtfulMarks, TheReferenceSizeIsTheUpperQuartileByTheRankBelow) {
    // Eight beats, two of them three times as large: the reference is the value at rank
    // 0.75 x (8 - 1) = 5.25 -> 5 of the sizes in order, the size of the six smaller ones, so
    // none is small (the rank 0.75 x 8 = 6 would take the large size and call six small).
    std::vector<Drawn> beats = regular(800, 800, 8);
    beats[2].size = 3.0f, beats[5].size = 3.0f;
    auto store = newStore();
    draw(*store, beats, 8);
    fill(*store, {timesOf(beats)});
    EXPECT_EQ(findingsOf(reviewMarks(*store)), "");
}

TEST(DoubtfulMarks, EveryPageThatShowsSomeOfAGapIsAStop) {
    struct Case {
        const char* what;
        std::vector<float> marks;  // lead 1, beats drawn every 800 msec from 800
        std::vector<int32_t> stops;
    } cases[] = {
        {"a gap of two beats (3200-5600) over seven pages: 5 to 11, the mark that ends it on the last",
         {800, 1600, 2400, 3200, 5600, 6400, 7200, 8000, 8800, 9600},
         {5, 6, 7, 8, 9, 10, 11}},
        {"a gap of one beat (4000-5600): pages 6 to 11",
         {800, 1600, 2400, 3200, 4000, 5600, 6400, 7200, 8000, 8800, 9600},
         {6, 7, 8, 9, 10, 11}},
        {"an empty end after 8000: pages 14 to 19",
         {800, 1600, 2400, 3200, 4000, 4800, 5600, 6400, 7200, 8000},
         {14, 15, 16, 17, 18, 19}},
    };
    for (const Case& c : cases) {
        auto store = newStore();
        draw(*store, regular(800, 800, 12), 10);
        fill(*store, {c.marks});
        EXPECT_EQ(reviewMarks(*store).doubtfulPages(10), c.stops) << c.what;
    }
}

TEST(DoubtfulMarks, ReasonCodesAndTexts) {
    EXPECT_EQ(reasonCodes(kNotDoubtful), "");
    EXPECT_EQ(reasonCodes(kSmallAmplitude | kShortInterval), "short;small");
    EXPECT_EQ(reasonCodes(kDelayOutlier | kSharedBeat | kNoBeatNear | kLongInterval | kNoMarkForBeat |
                          kEdgeStart | kEdgeEnd),
              "delay;shared;no_beat;long;no_mark;edge_start;edge_end");
    EXPECT_EQ(reasonCodes(kDuplicate | kHidden | kBoundary), "duplicate;hidden;boundary");
    struct Case {
        PageFinding finding;
        const char* text;
    } cases[] = {
        {{0, kSmallAmplitude | kShortInterval, 0.45f, 0, 0}, "振幅が小さい、間隔が短い 0.45倍"},
        {{0, kLongInterval, 1.854f, 0, 0}, "間隔が長い 1.85倍"},
        {{0, kDelayOutlier, 0, 35, 12}, "遅れ +35 msec（基準 12）"},
        {{0, kDelayOutlier, 0, -8, 12}, "遅れ -8 msec（基準 12）"},
        {{0, kSharedBeat | kNoBeatNear, 0, 0, 0}, "同じ拍に2つ、拍から離れている"},
        {{0, kNoMarkForBeat, 0, 0, 0}, "この拍に印がない"},
        {{0, kEdgeStart, 0, 0, 0}, "最初の印の前に拍があるかも"},
        {{0, kEdgeEnd, 0, 0, 0}, "最後の印の後に拍があるかも"},
        {{0, kDuplicate, 0, 0, 0}, "同じ拍を2回検出（dで行ごと消せます）"},
        {{0, kHidden, 0, 0, 0}, "印のない拍があるかも（他の誘導が振れている）"},
        {{0, kBoundary, 0, 0, 0}, "1秒の境目でだけ急な傾き"},
    };
    for (const Case& c : cases) EXPECT_EQ(findingText(c.finding), c.text);
}

TEST(DoubtfulMarks, GapsHaveThePageCentredOnThem) {
    auto store = newStore();
    draw(*store, regular(400, 1000, 10), 10);
    fill(*store, {{1400, 2400, 3400, 4400, 6400, 7400, 8400}});
    const DoubtfulReview review = reviewMarks(*store);
    ASSERT_EQ(review.gaps().size(), 3u);  // the start, 4400-6400, the end
    // The gap 4400-6400 has its middle at 5400: the page 5000-6000 (page 10 of lead 1).
    EXPECT_EQ(gapPage(review.gaps()[1], 10), 10);
    EXPECT_EQ(gapPage(review.gaps()[0], 10), 0);   // 0-1400: its middle 700 is nearest the first page's
    EXPECT_EQ(gapPage(review.gaps()[2], 10), 17);  // 8400-10000: the page 8500-9500
    // A stretch whose middle lies past the last page's (a beat near the end, as the beat view asks)
    // has the last page; one before the first page's middle, the first.
    EXPECT_EQ(gapPage(GapReview{10400, 10400, kNotDoubtful, 0}, 10), 19);
    EXPECT_EQ(gapPage(GapReview{9000, 14000, kLongInterval, 0}, 10), 19);
    EXPECT_EQ(gapPage(GapReview{100, 100, kNotDoubtful, 0}, 10), 0);
    // Tab stops on every page that shows some of a gap (the mark after the gap, doubtful only
    // for its interval, is on the last of them): 0-1400 on pages 0-2, 4400-6400 on 7-12 and
    // 8400-10000 on 15-19.
    EXPECT_EQ(review.doubtfulPages(10),
              (std::vector<int32_t>{0, 1, 2, 7, 8, 9, 10, 11, 12, 15, 16, 17, 18, 19}));
    // Each of them marks the middle of the part of the gap it shows.
    const std::vector<PageFinding> onPage = review.pageFindings(1, 10 * kPageStep, 10);
    ASSERT_EQ(onPage.size(), 1u);
    EXPECT_EQ(onPage[0].timeMs, 5500.5f);
    EXPECT_EQ(findingText(onPage[0]), "間隔が長い 2.00倍");
    EXPECT_EQ(review.pageFindings(1, 7 * kPageStep, 10).at(0).timeMs, 4450.0f);
    EXPECT_TRUE(review.pageDoubtful(1, 10 * kPageStep, 10));
    EXPECT_TRUE(review.pageDoubtful(1, 9 * kPageStep, 10));
    EXPECT_FALSE(review.pageDoubtful(1, 13 * kPageStep, 10));
}

}  // namespace
}  // namespace tracemark
