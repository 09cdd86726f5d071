// The activation of the beats: each beat across the leads, the beats grouped by
// their activation sequence, and each lead's cycle lengths, on small tables.

#include "peaks/activation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>

#include "test_support.h"

namespace tracemark {
namespace {

using testing::Marks;

/// Beats every 1000 msec from 1000; each beat's row of delays after lead 1 (leads 2..),
/// NAN for no mark.
Marks fromDelays(const std::vector<std::vector<float>>& delaysByBeat) {
    // Lead 1 is the reference and has no delay column, so the lead count is the first row's length
    // plus one; every row must be as long as the first, and an empty list of beats has no first
    // row to read.
    const std::size_t leads = delaysByBeat.front().size() + 1;
    std::vector<std::vector<float>> byLead(leads);
    for (std::size_t b = 0; b < delaysByBeat.size(); ++b) {
        // Beat b (from 0) falls at 1000 * (b + 1) msec on lead 1: 1000, 2000, 3000, ...
        const float beat = 1000.0f * static_cast<float>(b + 1);
        byLead[0].push_back(beat);
        for (std::size_t l = 1; l < leads; ++l) {
            const float d = delaysByBeat[b][l - 1];
            // A NAN delay is written as 0, which the table takes as no mark, as the unmarked cases
            // below and lead 3's 0 in the cycle-length test show.
            byLead[l].push_back(std::isnan(d) ? 0.0f : beat + d);
        }
    }
    // Cells are addressed from 1, row r + 1 and lead l + 1. Every lead gets one entry per beat, so
    // the row count is simply the number of beats.
    Marks marks({});
    marks.leads = static_cast<int32_t>(leads);
    for (std::size_t l = 0; l < leads; ++l)
        for (std::size_t r = 0; r < byLead[l].size(); ++r)
            (*marks.peakR)(static_cast<int32_t>(r) + 1, static_cast<int32_t>(l) + 1) = byLead[l][r];
    marks.rows = static_cast<int32_t>(delaysByBeat.size());
    return marks;
}

// ---------------------------------------------------------------- per beat

TEST(BeatActivation, EarliestLatestTotalOrderAndCycleLength) {
    // clang-format off
    struct Case {
        const char* what;
        // Only the third beat varies. With beat 3 at 3000, delays 10, -15, 20 put lead 3 first at
        // 2985 and lead 4 last at 3020, a total of 35 msec.
        std::vector<std::vector<float>> delays;  // of the last beat of three (leads 2..4)
        int32_t earliest, latest;
        float total;
        std::vector<int32_t> order;
        int32_t marked, doubtful;
    } cases[] = {
        {"one sequence",             {{10, 30, 20}},      1, 3, 30, {1, 2, 4, 3}, 4, 0},
        {"a lead before lead 1 (and far from its reference: doubtful)", {{10, -15, 20}}, 3, 4, 35, {3, 1, 2, 4}, 4, 1},
        {"a tie with lead 1: lead 1 first", {{0, 30, 20}}, 1, 3, 30, {1, 2, 4, 3}, 4, 0},
        {"a tie for the latest: the lower lead (lead 3 doubtful)", {{30, 5, 30}}, 1, 2, 30, {1, 3, 2, 4}, 4, 1},
        {"a lead without a mark is left out and counted", {{10, NAN, 20}}, 1, 4, 20, {1, 2, 4}, 3, 0},
        {"a doubtful mark is used and counted", {{10, 30, 90}}, 1, 4, 90, {1, 2, 3, 4}, 4, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Two regular beats first give each lead its reference delay.
        std::vector<std::vector<float>> beats = {{10, 30, 20}, {10, 30, 20}};
        // The case's delays become beat 3, after the two regular beats.
        beats.push_back(c.delays.front());
        const Marks marks = fromDelays(beats);
        const ActivationSummary summary = summariseActivation(marks.review());
        ASSERT_EQ(summary.beats.size(), 3u) << c.what;
        const BeatActivation& beat = summary.beats[2];
        EXPECT_EQ(beat.beat, 3) << c.what;
        EXPECT_EQ(beat.timeMs, 3000.0f) << c.what;
        EXPECT_EQ(beat.earliestLead, c.earliest) << c.what;
        EXPECT_EQ(beat.latestLead, c.latest) << c.what;
        EXPECT_EQ(beat.totalActivationMs, c.total) << c.what;
        EXPECT_EQ(beat.order, c.order) << c.what;
        EXPECT_EQ(beat.leadsMarked, c.marked) << c.what;
        EXPECT_EQ(beat.leadsMissing, 4 - c.marked) << c.what;
        EXPECT_EQ(beat.leadsDoubtful, c.doubtful) << c.what;
        // Lead 1's beats 2 and 3 are at 2000 and 3000, so every case's third beat has a cycle
        // length of 1000.
        EXPECT_EQ(beat.cycleLengthMs, 1000.0f) << c.what;
        EXPECT_FALSE(summary.beats[0].cycleLengthMs) << "the first beat has no interval";
    }
}

// Lead 2's 2010 and 2040 both lie near the beat at 2000. The nearer, 10 msec late, is the delay
// used, and the lead counts once as doubtful.
TEST(BeatActivation, OfTwoMarksOnOneBeatTheNearerCountsAndBothAreDoubtful) {
    // Lead 2 has marks 10 and 40 msec after the second beat.
    const Marks marks({{1000, 2000, 3000}, {1010, 2010, 2040, 3010}});
    const ActivationSummary summary = summariseActivation(marks.review());
    const BeatActivation& beat = summary.beats[1];
    EXPECT_EQ(beat.delaysMs[1], 10.0f);
    EXPECT_EQ(beat.leadsDoubtful, 1);
    EXPECT_EQ(beat.leadsMarked, 2);
    EXPECT_EQ(beat.shapeGroup, 1) << "without the recording every beat has one shape";
}

// ---------------------------------------------------------------- groups

TEST(SequenceDistance, MedianOverTheSharedLeads) {
    // Builds a beat that has only its delays set, which is all the distance reads.
    auto beat = [](std::vector<std::optional<float>> delays) {
        BeatActivation b;
        b.delaysMs = std::move(delays);
        return b;
    };
    // Two beats that share no lead after lead 1 are infinitely far apart.
    const float inf = std::numeric_limits<float>::infinity();
    // clang-format off
    struct Case { const char* what; std::vector<std::optional<float>> a, b; float distance; } cases[] = {
        {"equal",                        {0, 10, 20, 30}, {0, 10, 20, 30}, 0},
        {"median of 1, 2, 30",           {0, 10, 20, 30}, {0, 11, 22, 60}, 2},
        {"an even count: the mean of the middle two", {0, 10, 20}, {0, 14, 26}, 5},
        {"only the shared leads",        {0, 10, std::nullopt, 30}, {0, 13, 99, std::nullopt}, 3},
        {"no shared lead",               {0, 10, std::nullopt}, {0, std::nullopt, 20}, inf},
        {"neither has a lead but lead 1", {0, std::nullopt}, {0, std::nullopt}, 0},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(sequenceDistance(beat(c.a), beat(c.b)), c.distance) << c.what;
}

TEST(SequenceGroups, GroupsByTheDelayVectors) {
    // X is a lead without a mark on that beat.
    const float X = NAN;
    // clang-format off
    struct Case {
        const char* what;
        std::vector<std::vector<float>> delays;  // per beat, leads 2..4
        // Each beat's group, from beat 1.
        std::vector<int32_t> groupOfBeat;        // 0: unique
        std::vector<int32_t> earliest;           // of each group
    } cases[] = {
        {"one sequence with 2 msec jitter",
         {{10, 30, 50}, {12, 28, 51}, {9, 31, 49}, {11, 30, 52}},
         {1, 1, 1, 1}, {1}},
        {"two sequences interleaved; the larger is group 1",
         {{40, 20, -20}, {10, 30, 50}, {41, 22, -19}, {11, 29, 51}, {39, 21, -21}, {12, 31, 48}, {9, 30, 50}},
         {2, 1, 2, 1, 2, 1, 1}, {1, 4}},
        {"a lead with missing marks stays in its group",
         {{10, 30, 50}, {11, X, 50}, {X, 29, X}, {10, 31, 51}},
         {1, 1, 1, 1}, {1}},
        {"one doubtful lead of four does not split a group",
         {{10, 30, 50}, {11, 29, 51}, {10, 30, 120}, {10, 31, 50}},
         {1, 1, 1, 1}, {1}},
        {"one beat unlike the others is unique",
         {{10, 30, 50}, {11, 29, 51}, {70, -40, 5}, {10, 31, 50}},
         {1, 1, 0, 1}, {1}},
        {"a beat with no mark but lead 1's is unique",
         {{10, 30, 50}, {X, X, X}, {11, 29, 51}},
         {1, 0, 1}, {1}},
        {"the earliest lead of a group: least template delay, ties to the lower lead",
         {{-5, -5, 10}, {-5, -6, 10}, {-6, -5, 10}},
         {1, 1, 1}, {2}},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The beats are rebuilt from each case's delays and then grouped.
        const Marks marks = fromDelays(c.delays);
        const SequenceGroups groups = groupBySequence(summariseActivation(marks.review()));
        std::vector<int32_t> got;
        // Beats are numbered from 1 to beatCount.
        for (int32_t b = 1; b <= groups.beatCount; ++b) got.push_back(groupOfBeat(groups, b));
        EXPECT_EQ(got, c.groupOfBeat) << c.what;
        std::vector<int32_t> earliest;
        for (const SequenceGroup& group : groups.groups) earliest.push_back(group.earliestLead);
        EXPECT_EQ(earliest, c.earliest) << c.what;
        // Counting starts from the unique beats, so the sum equals the number of beats only when
        // each beat sits in exactly one group or among the unique beats.
        std::size_t grouped = groups.uniqueBeats.size();
        for (const SequenceGroup& group : groups.groups) {
            // A group holds two beats or more; a beat like no other is unique rather than a group
            // of one.
            EXPECT_GE(group.beats.size(), 2u) << c.what;
            // A group's share is its beats over all beats, for example 4 of 7 in the interleaved
            // case, about 0.571.
            EXPECT_DOUBLE_EQ(group.share, static_cast<double>(group.beats.size()) / groups.beatCount)
                << c.what;
            grouped += group.beats.size();
        }
        EXPECT_EQ(grouped, c.delays.size()) << c.what << ": every beat once";
    }
}

TEST(SequenceGroups, TheToleranceHoldsAtItsLimitAndNotBeyond) {
    // Two beats apart by exactly the tolerance are one group; a hair more, two unique beats.
    for (const auto& [apart, together] : {std::pair{10.0f, true}, {10.5f, false}}) {
        // Beat 2's leads 2 and 3 are both shifted by apart, so the median distance is apart
        // itself: 10 is at the tolerance and 10.5 is beyond it.
        const Marks marks = fromDelays({{10, 30}, {10 + apart, 30 + apart}});
        const SequenceGroups groups = groupBySequence(summariseActivation(marks.review()));
        EXPECT_EQ(groups.groups.size(), together ? 1u : 0u) << apart;
        EXPECT_EQ(groups.uniqueBeats.size(), together ? 0u : 2u) << apart;
    }
}

TEST(SequenceGroups, TheTemplateIsEachLeadsMedianDelay) {
    // Lead 2's delays sort to 10, 11, 11, 12 with a median of 11. Lead 3's sort to 30, 30, 31, 35
    // with a median of 30.5. Lead 4 is marked only on beat 4, so its template is that beat's 5.
    const Marks marks = fromDelays({{10, 30, NAN}, {12, 31, NAN}, {11, 35, NAN}, {11, 30, 5}});
    const SequenceGroups groups = groupBySequence(summariseActivation(marks.review()));
    ASSERT_EQ(groups.groups.size(), 1u);
    const SequenceGroup& group = groups.groups[0];
    EXPECT_EQ(group.number, 1);
    EXPECT_EQ(group.beats, (std::vector<int32_t>{1, 2, 3, 4}));
    ASSERT_EQ(group.templateDelayMs.size(), 4u);
    EXPECT_EQ(group.templateDelayMs[0], 0.0f);
    EXPECT_EQ(group.templateDelayMs[1], 11.0f);
    EXPECT_EQ(group.templateDelayMs[2], 30.5f);
    EXPECT_EQ(group.templateDelayMs[3], 5.0f);  // the one beat that has lead 4
    // Beat numbers outside 1..beatCount give the unique value rather than failing.
    EXPECT_EQ(groupOfBeat(groups, 0), kUniqueBeat);
    EXPECT_EQ(groupOfBeat(groups, 5), kUniqueBeat);
    EXPECT_EQ(groupName(1), "1群");
    EXPECT_EQ(groupName(kUniqueBeat), "独自");
}

// ---------------------------------------------------------------- cycle lengths

TEST(CycleLengths, MeanSdAndTheDominantOfEachLead) {
    // Lead 1 misses a beat at 3400 (an interval of 1600); lead 2 has every beat, a few msec
    // off; lead 3 has two marks, lead 4 one.
    const Marks marks(
        {{1000, 1800, 2600, 4200, 5000}, {1010, 1812, 2613, 3410, 4208, 5012}, {1030, 0, 2630}, {1040}});
    // Lead 1's intervals are 800, 800, 1600 and 800: a mean of 1000, with the sample deviation
    // dividing by n - 1.
    const std::vector<LeadCycleLengths> cycles = cycleLengths(marks.review());
    ASSERT_EQ(cycles.size(), 4u);
    EXPECT_EQ(cycles[0].lead, 1);
    EXPECT_EQ(cycles[0].intervals, 4);
    EXPECT_FLOAT_EQ(cycles[0].meanMs, 1000.0f);
    ASSERT_TRUE(cycles[0].sdMs);
    EXPECT_FLOAT_EQ(*cycles[0].sdMs, 400.0f);  // sqrt((3 * 200^2 + 600^2) / 3)
    EXPECT_EQ(cycles[0].dominantMs, 800.0f);
    // 802, 801, 797, 798, 804 round to 800, 800, 795, 800, 805.
    EXPECT_EQ(cycles[1].intervals, 5);
    // Intervals are rounded to the nearest 5 msec, and the fullest bin, 800, is the dominant one.
    EXPECT_EQ(cycles[1].dominantMs, 800.0f);
    // Lead 3's 0 is no mark, so only 1030 to 2630 counts: one interval of 1600.
    EXPECT_EQ(cycles[2].intervals, 1);
    EXPECT_EQ(cycles[2].meanMs, 1600.0f);
    EXPECT_FALSE(cycles[2].sdMs) << "one interval has no spread";
    // A single mark gives no interval at all.
    EXPECT_EQ(cycles[3].intervals, 0);
}

TEST(CycleLengths, OfEquallyFullBinsTheShorter) {
    // Bigeminy: 500, 900, 500, 900.
    const Marks marks({{1000, 1500, 2400, 2900, 3800}});
    const std::vector<LeadCycleLengths> cycles = cycleLengths(marks.review());
    EXPECT_EQ(cycles[0].dominantMs, 500.0f);
    EXPECT_FLOAT_EQ(cycles[0].meanMs, 700.0f);
}

}  // namespace
}  // namespace tracemark
