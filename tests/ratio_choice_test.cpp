// The detection ratio chosen by auto, and the hint when the beats look wrong, over small
// recordings made of lead-1 slopes: R waves, T waves half as steep, noise, beats of a second shape.

#include "peaks/ratio_choice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "control/ratio_command.h"
#include "test_support.h"

namespace tracemark {
namespace {

constexpr int kSamples = 30000;
constexpr int kCycleMs = 800;  // 75 beats a minute

struct Fall {
    int offsetMs;  // after the beat's R wave
    float slope;   // of lead 1, per msec
};

/// A 30-s recording whose lead 1 falls at every beat (every 800 msec from 500 msec) with slope
/// -1.0, then at shape[k % shape.size()] after the k-th beat; extra falls at given samples.
std::unique_ptr<testing::TestStore> recording(const std::vector<std::vector<Fall>>& shapes,
                                              const std::vector<std::pair<int, float>>& extras = {}) {
    auto store = std::make_unique<testing::TestStore>();
    store->leadCount = 1;
    store->sampleCount = kSamples;
    store->recordSeconds = kSamples / kSamplesPerSecond;
    store->amplitudeRatio = 0.1f;
    for (int i = 1; i <= kSamples; ++i) store->deriv(i, 1) = 0.0f;
    int k = 0;
    for (int beat = 500; beat < kSamples - 200; beat += kCycleMs, ++k)
        for (const Fall& fall : shapes[k % shapes.size()]) store->deriv(beat + fall.offsetMs, 1) = fall.slope;
    for (const auto& [sample, slope] : extras) store->deriv(sample, 1) = slope;
    return store;
}

std::vector<int> beatsOf(const Vec<float, kMaxBeats>& list) {
    std::vector<int> beats;
    for (float beat : list.cells)
        if (beat != 0.0f) beats.push_back(static_cast<int>(beat));
    std::sort(beats.begin(), beats.end());
    return beats;
}

std::vector<int> everyCycle(int firstMs = 500) {
    std::vector<int> beats;
    for (int beat = firstMs; beat < kSamples - 200; beat += kCycleMs) beats.push_back(beat);
    return beats;
}

/// The R waves and a T wave 350 msec after each.
std::vector<int> tWaves350() {
    std::vector<int> beats;
    for (int beat : everyCycle()) beats.insert(beats.end(), {beat, beat + 350});
    return beats;
}

TEST(ChooseRatio, TakesTheSmallestRatioWhoseBeatsAreSpacedLikeAHeartsBeats) {
    const Fall r{0, -1.0f};
    // Noise: two falls of 0.3 within 150 msec, four times in the recording.
    std::vector<std::pair<int, float>> noise;
    for (int at : {4700, 11100, 17500, 23900}) noise.insert(noise.end(), {{at, -0.3f}, {at + 150, -0.3f}});
    // clang-format off
    struct Case {
        const char* what;
        std::unique_ptr<testing::TestStore> store;
        float ratio;
        std::vector<int> beats;
    } cases[] = {
        {"clean R waves stay at 0.1", recording({{r}}), 0.1f, everyCycle()},
        {"T waves half as steep after every other R are beats up to 0.45, not at 0.5 (not strictly below)",
         recording({{r, {300, -0.5f}}, {r}}), 0.5f, everyCycle()},
        {"T waves half as steep 240 msec after every R", recording({{r, {240, -0.5f}}}), 0.5f, everyCycle()},
        {"T waves 350 msec after every R space like a bigeminy's beats, which are kept",
         recording({{r, {350, -0.5f}}}), 0.1f, tWaves350()},
        {"noise bursts of 0.3 are gone at 0.3", recording({{r}}, noise), 0.3f, everyCycle()},
        {"every third beat of a second shape, 0.4 as steep, and T waves of 0.2: the beats are kept",
         recording({{r, {300, -0.2f}}, {r}, {{0, -0.4f}}}), 0.2f, everyCycle()},
        {"one beat cannot be judged at any ratio: 0.1", nullptr, 0.1f, {5000}},
    };
    // clang-format on
    cases[6].store = recording({{}}, {{5000, -1.0f}});
    for (Case& c : cases) {
        const RatioChoice choice = chooseRatio(*c.store, c.store->detection);
        EXPECT_EQ(choice.ratio, c.ratio) << c.what;
        // The spacing said is that of the beats at the ratio taken, judgeable or not.
        EXPECT_EQ(choice.spacing.beats, static_cast<int32_t>(c.beats.size())) << c.what;
        // The choice detects as the operator's ratio does: the store's own detection at it.
        c.store->amplitudeRatio = 0.77f;
        detectAtChosenRatio(*c.store, c.store->detection);
        EXPECT_EQ(c.store->amplitudeRatio, c.ratio) << c.what;
        EXPECT_EQ(beatsOf(c.store->beatList), c.beats) << c.what;
        EXPECT_EQ(c.store->beatTimes(1), c.beats.back()) << c.what;  // latest first
    }
}

TEST(ChooseRatio, CandidatesAreTheFloatsTheAnswersGive) {
    EXPECT_EQ(candidateRatio(0), 0.1f);
    EXPECT_EQ(candidateRatio(1), 0.15f);
    EXPECT_EQ(candidateRatio(7), 0.45f);
    EXPECT_EQ(candidateRatio(kRatioCandidates - 1), 1.0f);
    // Every one is the float its answer's text reads as (a sum of float steps differs in the last
    // bit for several).
    for (int index = 0; index < kRatioCandidates; ++index) {
        char text[8];
        std::snprintf(text, sizeof text, "%d.%02d", (10 + 5 * index) / 100, (10 + 5 * index) % 100);
        EXPECT_EQ(candidateRatio(index), std::strtof(text, nullptr)) << text;
    }
}

TEST(ChooseRatio, DetectsAtARatioBitForBitAsTheStoresRatio) {
    auto store = recording({{{0, -1.0f}, {300, -0.5f}, {520, -0.31f}}});
    Vec<float, kMaxBeats> beats;
    for (float ratio : {0.1f, 0.3f, 0.31f, 0.5f}) {
        detectBeatsAt(*store, ratio, store->detection, beats);
        store->amplitudeRatio = ratio;
        detectBeats(*store, store->detection);
        EXPECT_EQ(beats.cells, store->beatList.cells) << ratio;  // the order found too
    }
}

TEST(BeatSpacing, CountsIntervalsAnExtraOrAMissedBeatExplains) {
    auto spacingOfBeats = [](const std::vector<float>& times) {
        Vec<float, kMaxBeats> list;
        list.cells.fill(0.0f);
        for (std::size_t k = 0; k < times.size(); ++k) list(static_cast<int>(k) + 1) = times[k];
        return spacingOf(list);
    };
    // clang-format off
    struct Case {
        const char* what;
        std::vector<float> beats;  // in the order found
        double median;
        int tooShort, tooLong;
        bool judgeable, looksWrong;
    } cases[] = {
        {"regular, in any order", {2600, 1000, 1800, 3400, 4200}, 800, 0, 0, true, false},
        {"an extra beat 300 msec after one", {1000, 1800, 2100, 2600, 3400, 4200}, 800, 1, 0, true, false},
        {"extra beats in half the cycles: the upper quartile is the cycle",
         {1000, 1300, 1800, 2100, 2600, 3400, 4200, 4500, 5000}, 500, 3, 0, true, true},
        {"under 250 msec is short whatever the cycle", {1000, 1240, 1480, 1720, 1960}, 240, 4, 0, true, true},
        {"a missed beat and a second one", {1000, 1800, 3400, 4200, 5800, 6600}, 800, 0, 2, true, true},
        {"a rate of 240 a minute", {1000, 1250, 1500, 1750}, 250, 0, 0, true, true},
        {"two beats cannot be judged", {1000, 1800}, 800, 0, 0, false, false},
        {"an even count's median is the mean of the two middle intervals",
         {1000, 1700, 2600, 3400, 4300}, 850, 0, 0, true, false},
        {"a gap of exactly 1.8 times the median is not long", {1000, 2000, 3000, 4000, 5800}, 1000, 0, 0, true, false},
        {"three beats can be judged", {1000, 1800, 2600}, 800, 0, 0, true, false},
        {"a median over 2 s cannot be judged", {1000, 3100, 5200}, 2100, 0, 0, false, false},
        {"no beats", {}, 0, 0, 0, false, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        const BeatSpacing spacing = spacingOfBeats(c.beats);
        EXPECT_EQ(spacing.medianMs, c.median) << c.what;
        EXPECT_EQ(spacing.tooShort, c.tooShort) << c.what;
        EXPECT_EQ(spacing.tooLong, c.tooLong) << c.what;
        EXPECT_EQ(spacing.judgeable, c.judgeable) << c.what;
        EXPECT_EQ(spacing.looksWrong(), c.looksWrong) << c.what;
    }
}

TEST(ChooseRatio, AStretchWithNoBeatAtTheStartCountsTheBeatsItLost) {
    // Beats half as steep as three steep ones at the end (paced beats in AF, say), and one
    // extra fall 350 msec after a beat: a high ratio finds the three steep beats alone, with no
    // interval out of place, but 27 s with no beat before them.
    auto store = recording({{{0, -0.5f}}}, {{4850, -0.5f}});
    for (int beat : {27700, 28500, 29300}) store->deriv(beat, 1) = -1.0f;
    const RatioChoice choice = chooseRatio(*store, store->detection);
    EXPECT_LT(choice.ratio, 0.5f);
    EXPECT_GT(choice.spacing.beats, 30);
    EXPECT_EQ(choice.spacing.missedBeats, 0);
}

TEST(BeatSpacing, CountsTheBeatsMissedInsideAndAtTheEnds) {
    struct Case {
        const char* what;
        std::vector<float> beats;
        int32_t sampleCount;  // 0: unknown
        int missed;
    } cases[] = {
        {"regular, ends of a cycle", {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000}, 10000, 0},
        {"one gap of three cycles holds two beats", {1000, 1800, 4200, 5000}, 5800, 2},
        {"7.6 s with no beat before three (round(9.5) - 1)", {7600, 8400, 9200}, 10000, 9},
        {"1.6 s with no beat after the last", {1000, 1800, 2600, 3400}, 5000, 1},
        {"the ends uncounted when the length is unknown", {7600, 8400, 9200}, 0, 0},
    };
    for (const Case& c : cases) {
        Vec<float, kMaxBeats> list;
        list.cells.fill(0.0f);
        for (std::size_t k = 0; k < c.beats.size(); ++k) list(static_cast<int>(k) + 1) = c.beats[k];
        EXPECT_EQ(spacingOf(list, c.sampleCount).missedBeats, c.missed) << c.what;
    }
}

TEST(DetectionHint, NamesTheRatioAutoTakesOnlyWhenTheBeatsLookWrong) {
    const Fall r{0, -1.0f};
    struct Case {
        const char* what;
        std::unique_ptr<testing::TestStore> store;
        const char* hint;  // nullptr: none
    } cases[] = {
        {"T waves at 0.1", recording({{r, {240, -0.5f}}}),
         " 検出した心拍が不自然です(心拍数250/分、間隔73のうち短すぎ37・長すぎ36)。"
         "メニューのaでautoと答えると振幅比0.5で検出します。"},
        {"clean beats", recording({{r}}), nullptr},
        {"an early beat and a pause at every ratio: auto keeps 0.1",
         recording({{r}}, {{8500, 0.0f}, {8050, -1.0f}, {15700, 0.0f}}), nullptr},
    };
    for (Case& c : cases) {
        c.store->detection = {};
        detectBeats(*c.store, c.store->detection);
        const Vec<float, kMaxBeats> before = c.store->beatList;
        std::optional<std::string> hint = detectionHint(*c.store, c.store->detection);
        EXPECT_EQ(hint.has_value(), c.hint != nullptr) << c.what;
        if (hint && c.hint) {
            EXPECT_EQ(*hint, c.hint) << c.what;
        }
        EXPECT_EQ(before.cells, c.store->beatList.cells) << c.what;  // the store keeps its beats
        EXPECT_EQ(c.store->amplitudeRatio, 0.1f) << c.what;
    }
}

}  // namespace
}  // namespace tracemark
