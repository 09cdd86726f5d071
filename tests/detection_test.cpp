/*
 * Tests beat detection on lead 1's slope through two entry points: one taking plain slopes, a
 * ratio, a work buffer and a beat array, and one taking the store, which fills beatList and keeps
 * the blanked slopes in the detection work. Most cases set lead 1's derivative to one value with
 * falls on chosen samples, then compare the beats found in finding order. A plain
 * re-implementation that scans the whole range each pass is checked against the detector on random
 * slopes. Recording cases load and preprocess a file before detecting, and the last test checks
 * that rebuildBeatTimes lists beatList latest first.
 */
#include "peaks/detection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include "platform/scripted.h"
#include "recording/preprocess.h"
#include "test_support.h"
#include "tests/recording_file.h"

namespace tracemark {
namespace {

// One sample of lead 1 given a chosen derivative; the detector scales it by 1000, so a slope of -1
// here is -1000 per second.
struct Fall {
    int sample;
    float slope;  // of lead 1, per msec
};

// Lead 1 holds elsewhere at every sample except the falls, which overwrite it. recordSeconds uses
// integer division, so 3000 samples give 3 seconds. beatList starts full of 12345 so that every
// stale entry the detector fails to clear shows up.
std::unique_ptr<testing::TestStore> recordingWithFalls(int sampleCount, float ratio,
                                                       const std::vector<Fall>& falls,
                                                       float elsewhere = 0.0f) {
    auto store = std::make_unique<testing::TestStore>();
    store->leadCount = 2;
    store->sampleCount = sampleCount;
    store->recordSeconds = sampleCount / kSamplesPerSecond;
    store->amplitudeRatio = ratio;
    for (int i = 1; i <= sampleCount; ++i) store->deriv(i, 1) = elsewhere;
    for (int i = 1; i <= sampleCount; ++i) store->deriv(i, 2) = -50.0f;  // other leads play no part
    for (const Fall& fall : falls) store->deriv(fall.sample, 1) = fall.slope;
    for (int j = 1; j <= kMaxBeats; ++j) store->beatList(j) = 12345.0f;  // a previous list is replaced
    return store;
}

// Reads beatList up to its first zero, so a zero entry ends the list; each time is cut to an int.
std::vector<int> beatsFound(const RecordingStore& store) {
    std::vector<int> beats;
    for (int j = 1; j <= kMaxBeats && store.beatList(j) != 0.0f; ++j)
        beats.push_back(static_cast<int>(store.beatList(j)));
    return beats;
}

TEST(DetectBeats, FindsTheSteepestFallsInTheirOrder) {
    // clang-format off
    struct Case {
        const char* what;
        float ratio;
        std::vector<Fall> falls;
        std::vector<int> beats;
        // 5000 samples unless a case gives its own count, as the last one does with 199.
        int sampleCount = 5000;
    } cases[] = {
        {"ratio 1 finds nothing", 1.0f, {{1000, -1}}, {}},
        {"ratio 0 takes every fall below zero, steepest first", 0.0f,
         {{1000, -1}, {2000, -0.01f}, {3000, -0.5f}, {4000, 1}}, {1000, 3000, 2000}},
        {"a minimum equal to the threshold ends the search", 0.5f, {{1000, -1}, {2000, -0.5f}}, {1000}},
        {"a minimum just below the threshold is a beat", 0.5f, {{1000, -1}, {2000, -0.5001f}}, {1000, 2000}},
        {"no fall below zero, no beat", 0.1f, {{1000, 0.5f}}, {}},
        {"a steep fall in the first 99 samples sets the threshold", 0.3f, {{50, -2}, {1000, -0.5f}}, {}},
        {"... but is never found itself", 0.2f, {{50, -2}, {1000, -0.5f}}, {1000}},
        {"a steep fall in the last 99 samples is never found", 0.2f, {{4950, -2}, {1000, -0.5f}}, {1000}},
        {"sample 1 is left out of the steepest fall", 0.5f, {{1, -5}, {1000, -1}}, {1000}},
        {"so are the last two samples", 0.5f, {{4999, -5}, {5000, -5}, {1000, -1}}, {1000}},
        {"the search range ends at sampleCount - 100", 0.5f, {{4900, -1}, {4901, -1.5f}}, {4900}},
        {"a later fall within 200 msec is blanked", 0.1f, {{1000, -1}, {1150, -0.8f}}, {1000}},
        {"an earlier fall 150 msec before is found later", 0.1f, {{1000, -0.8f}, {1150, -1}}, {1150, 1000}},
        {"a fall 100 msec before is blanked", 0.1f, {{1000, -0.8f}, {1100, -1}}, {1100}},
        {"equal minima: the earlier first", 0.1f, {{1400, -1}, {1000, -1}}, {1000, 1400}},
        {"three equal falls: the middle one is blanked", 0.1f, {{1000, -1}, {1150, -1}, {1400, -1}},
         {1000, 1400}},
        {"fewer than 200 samples: nothing to search", 0.1f, {{100, -1}}, {}, 199},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Names the case in each failure message, since the loop runs every case under one test.
        SCOPED_TRACE(c.what);
        // Kilobytes: lead 1's slopes, the work (one entry longer, to show nothing past the
        // slopes is written) and the beat list, none of them in a store.
        std::vector<float> slopes(static_cast<std::size_t>(c.sampleCount), 0.0f);
        // Fall samples count from 1 and the vector from 0.
        for (const Fall& fall : c.falls) slopes[static_cast<std::size_t>(fall.sample - 1)] = fall.slope;
        std::vector<float> work(slopes.size() + 1, 7.0f);
        std::array<float, kMaxBeats> beats;
        beats.fill(12345.0f);  // a previous list is replaced
        // The return value is the steepest slope per second, checked below against the samples the
        // rule covers.
        const float steepest = detectBeats(slopes, c.ratio, work, beats);
        std::vector<int> found;
        for (float beat : beats)
            if (beat != 0.0f) found.push_back(static_cast<int>(beat));
        EXPECT_EQ(found, c.beats);
        // Every entry past the found beats must be zero, including the ones the array held before
        // the call.
        for (std::size_t j = c.beats.size(); j < beats.size(); ++j) ASSERT_EQ(beats[j], 0.0f) << j;
        // Samples 2 to n-2 are indices 1 to n-3; for example, a slope of -1 at sample 1000 gives
        // -1000, and with ratio 1 the threshold is also -1000, so that minimum is not below it and
        // no beat is found.
        float steepestOfSamples2ToNMinus2 = 9999.0f;
        for (std::size_t i = 1; i + 2 < slopes.size(); ++i)
            steepestOfSamples2ToNMinus2 = std::min(steepestOfSamples2ToNMinus2, slopes[i] * 1000.0f);
        EXPECT_EQ(steepest, steepestOfSamples2ToNMinus2);
        EXPECT_EQ(work.back(), 7.0f);
    }
}

// The threshold is -1 × -1000 = +1000. After 1000 is found and its stretch blanked, every slope is
// 0, which is below it, so each later pass takes sample 100, the first of the search range. That
// gives 199 entries, and entry 200 stays zero.
TEST(DetectBeats, NegativeRatioRecordsTheSamePlaceOnceTheFallsAreBlanked) {
    auto store = recordingWithFalls(3000, -1.0f, {{1000, -1}});
    detectBeats(*store, store->detection);
    std::vector<int> expected(199, 100);  // every blanked stretch is 0 < threshold; 100 is the earliest
    expected[0] = 1000;
    EXPECT_EQ(beatsFound(*store), expected);
    EXPECT_EQ(store->beatList(200), 0.0f);
}

// Blanking runs from 100 before a beat to 200 after it, clipped to the recording: 150 clears 50 to
// 350, and 2880 clears 2780 to 3080, cut at 3000. The untouched 0.001 per msec reads as 1.0 per
// second.
TEST(DetectBeats, KeepsTheSlopesPerSecondBlankedAroundEachBeat) {
    auto store = recordingWithFalls(3000, 0.5f, {{150, -2}, {2880, -2}}, 0.001f);
    detectBeats(*store, store->detection);
    ASSERT_EQ(beatsFound(*store), (std::vector<int>{150, 2880}));
    EXPECT_EQ(store->detection.slopeMin, -2000.0f);
    const DetectionWork& work = store->detection;
    EXPECT_EQ(work.slopeWork(49), 1.0f);
    for (int i = 50; i <= 350; ++i) ASSERT_EQ(work.slopeWork(i), 0.0f) << i;
    EXPECT_EQ(work.slopeWork(351), 1.0f);
    EXPECT_EQ(work.slopeWork(2779), 1.0f);
    for (int i = 2780; i <= 3000; ++i) ASSERT_EQ(work.slopeWork(i), 0.0f) << i;
}

/// The beats found in a recording file after the preprocessing, earliest first.
std::vector<int> beatsOfRecording(const std::string& path) {
    // A file that fails to load gives no beats, so the size check below fails rather than the test
    // passing on nothing. The beats are sorted because detection lists them steepest first.
    auto store = std::make_unique<testing::TestStore>();
    if (!loadRecordingFile(path, *store)) return {};
    store->amplitudeRatio = 0.1f;
    ScriptedConsole console;
    preprocessLeads(*store, console);
    detectBeats(*store, store->detection);
    std::vector<int> beats = beatsFound(*store);
    std::sort(beats.begin(), beats.end());
    return beats;
}

// The spacing tolerance of 2 msec allows for sample rounding between beats of the same shape.
TEST(DetectBeats, FindsEveryBeatOfTheSampleRecording) {
    // The sample beats every 820 msec from 430 msec on; its steepest fall comes a little later.
    std::vector<int> beats = beatsOfRecording(TRACEMARK_SAMPLE);
    ASSERT_EQ(beats.size(), 12u);
    EXPECT_NEAR(beats.front(), 441, 10);
    for (std::size_t k = 1; k < beats.size(); ++k) EXPECT_NEAR(beats[k] - beats[k - 1], 820, 2) << k;
}

// Skipped when the folder is absent. The annotation file holds whitespace-separated sample
// numbers, and each found beat must lie within 15 of its annotation.
TEST(DetectBeats, FindsTheAnnotatedBeatsOfAClearRealRecording) {
    const std::filesystem::path folder = TRACEMARK_REAL_DATA_DIR;
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no real recordings at " << folder;
    std::vector<int> annotated;
    std::ifstream annotations(folder / "mitdb_100_0000s_30s.beats.txt");
    for (int beat; annotations >> beat;) annotated.push_back(beat);
    std::vector<int> beats = beatsOfRecording((folder / "mitdb_100_0000s_30s.txt").string());
    ASSERT_EQ(beats.size(), annotated.size());
    for (std::size_t k = 0; k < beats.size(); ++k) EXPECT_NEAR(beats[k], annotated[k], 15) << k;
}

/// The beats by the rule itself: every pass scans the whole search range.
std::vector<float> beatsByFullScans(const RecordingStore& store) {
    // Index 0 is unused, so sample i is slope[i]. The threshold is taken in double from the ratio
    // times the steepest slope over samples 2 to n-2. Each pass keeps the first strict minimum in
    // 100 to n-100, so the earliest wins a tie, and it stops once that minimum is not below the
    // threshold. Each beat blanks from 100 before it to 200 after it, and there are at most
    // kMaxBeats - 1 passes.
    const int n = store.sampleCount;
    std::vector<float> slope(n + 1), beats;
    for (int i = 1; i <= n; ++i) slope[i] = store.deriv(i, 1) * 1000.0f;
    float steepest = 9999.0f;
    for (int i = 2; i <= n - 2; ++i) steepest = std::min(slope[i], steepest);
    const double threshold = double(store.amplitudeRatio) * steepest;
    int pos = 0;
    for (int pass = 1; pass < kMaxBeats; ++pass) {
        float smallest = 9999.0f;
        for (int i = 100; i <= n - 100; ++i)
            if (slope[i] < smallest) smallest = slope[i], pos = i;
        if (!(smallest < threshold)) break;
        beats.push_back(float(pos));
        for (int i = std::max(pos - 100, 1); i <= std::min(pos + 200, n); ++i) slope[i] = 0.0f;
    }
    return beats;
}

// The seed is fixed, so every run draws the same slopes. Lengths run from 1 to 30 seconds. Rounds
// divisible by 7 take a ratio of -0.5, and the rest cycle through 0 to 0.2. Odd rounds draw whole
// slopes from 0 to -7, which makes many ties; even rounds spread the slopes from -1 to 1.
TEST(DetectBeats, FindsWhatFullScansFindWithTiesAndBlanksAcrossTheRange) {
    // Few distinct slopes make many ties, whose earliest must win; many beats blank across the
    // range, up to its ends; a negative ratio keeps finding the same place after all are blanked.
    std::mt19937 random(14);
    for (int round = 0; round < 60; ++round) {
        const int seconds = 1 + round % 30;
        const float ratio = round % 7 == 0 ? -0.5f : 0.05f * float(round % 5);
        auto store = recordingWithFalls(seconds * kSamplesPerSecond, ratio, {});
        for (int i = 1; i <= store->sampleCount; ++i)
            store->deriv(i, 1) =
                round % 2 ? -float(random() % 8) : float(int(random() % 2001) - 1000) * 1e-3f;
        SCOPED_TRACE(round);
        const std::vector<float> expected = beatsByFullScans(*store);
        detectBeats(*store, store->detection);
        std::vector<float> found;
        for (int j = 1; j <= kMaxBeats && store->beatList(j) != 0.0f; ++j)
            found.push_back(store->beatList(j));
        EXPECT_EQ(found, expected);
    }
}

// beatTimes starts at -1 so that every entry must be rewritten: the beats come out in descending
// order with repeats kept (100, 100), then zeros to kMaxBeats.
TEST(RebuildBeatTimes, SortsTheBeatsLatestFirstThenZeros) {
    // clang-format off
    struct Case {
        std::vector<float> beatList;
        std::vector<int> beatTimes;
    } cases[] = {
        {{}, {}},
        {{1000, 1400, 250}, {1400, 1000, 250}},
        {{100, 100, 29900}, {29900, 100, 100}},
    };
    // clang-format on
    for (const Case& c : cases) {
        auto store = std::make_unique<testing::TestStore>();
        for (std::size_t k = 0; k < c.beatList.size(); ++k)
            store->beatList(static_cast<int>(k) + 1) = c.beatList[k];
        for (int j = 1; j <= kMaxBeats; ++j) store->beatTimes(j) = -1;
        rebuildBeatTimes(*store);
        for (int j = 1; j <= kMaxBeats; ++j) {
            int expected = j <= static_cast<int>(c.beatTimes.size()) ? c.beatTimes[j - 1] : 0;
            ASSERT_EQ(store->beatTimes(j), expected) << j;
        }
    }
}

}  // namespace
}  // namespace tracemark
