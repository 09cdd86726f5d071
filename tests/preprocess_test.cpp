#include "recording/preprocess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/scripted.h"
#include "tests/recording_file.h"

namespace tracemark {
namespace {

using Preprocess = void (*)(RecordingStore&, LineSink&);

struct Form {
    const char* name;
    Preprocess run;
} const kForms[] = {{"fast", preprocessLeads}, {"literal", preprocessLeadsLiteral}};

std::unique_ptr<RecordingStore> makeStore(int leads, int seconds) {
    auto store = std::make_unique<RecordingStore>();
    store->leadCount = leads;
    store->recordSeconds = seconds;
    store->sampleCount = seconds * kSamplesPerSecond;
    return store;
}

template <typename F>
void fillLead(RecordingStore& store, int lead, F value) {
    for (int i = 1; i <= store.sampleCount; ++i) store.wave(i, lead) = static_cast<float>(value(i));
}

TEST(Preprocess, StraightLineHasItsSlopeEverywhereIncludingSegmentEnds) {
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.name);
        auto store = makeStore(1, 2);
        fillLead(*store, 1, [](int i) { return 5.0 * i; });
        ScriptedConsole console;
        form.run(*store, console);
        // Values up to 5000 after centring are held to about 5e-4.
        for (int i = 1; i <= store->sampleCount; ++i) ASSERT_NEAR(store->deriv(i, 1), 5.0f, 2e-3) << i;
        EXPECT_TRUE(console.script.transcript.empty());
    }
}

TEST(Preprocess, ZeroLeadStaysZeroWithZeroSlopesAndNoMessage) {
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.name);
        auto store = makeStore(2, 1);
        fillLead(*store, 1, [](int i) { return std::sin(i * 0.05); });
        ScriptedConsole console;
        form.run(*store, console);
        for (int i = 1; i <= store->sampleCount; ++i) {
            ASSERT_EQ(store->wave(i, 2), 0.0f) << i;
            ASSERT_EQ(store->deriv(i, 2), 0.0f) << i;
        }
        EXPECT_TRUE(console.script.transcript.empty());
    }
}

TEST(Preprocess, ConstantOffsetIsRemovedAndLeavesTheSlopes) {
    auto store = makeStore(2, 2);
    auto signal = [](int i) { return std::sin(i * 0.013) + 0.3 * std::cos(i * 0.21); };
    fillLead(*store, 1, signal);
    fillLead(*store, 2, [&](int i) { return signal(i) + 100.0; });
    ScriptedConsole console;
    preprocessLeads(*store, console);
    // Samples near 100 are held to about 8e-6, and the 32-bit mean adds its own rounding.
    for (int i = 1; i <= store->sampleCount; ++i) {
        ASSERT_NEAR(store->wave(i, 2), store->wave(i, 1), 1e-4) << i;
        ASSERT_NEAR(store->deriv(i, 2), store->deriv(i, 1), 5e-5) << i;
    }
}

TEST(Preprocess, WindowsNeverReachIntoTheNeighbouringSecond) {
    // Slope 1 in the first second and -3 in the second: a window that mixed them would see a kink.
    auto store = makeStore(1, 2);
    fillLead(*store, 1, [](int i) { return i <= 1000 ? i : 4000.0 - 3.0 * i; });
    ScriptedConsole console;
    preprocessLeads(*store, console);
    for (int i = 986; i <= 1000; ++i) EXPECT_NEAR(store->deriv(i, 1), 1.0f, 1e-3) << i;
    for (int i = 1001; i <= 1015; ++i) EXPECT_NEAR(store->deriv(i, 1), -3.0f, 1e-3) << i;
}

TEST(Preprocess, NoLeadsOrNoSecondsChangeNothing) {
    for (const Form& form : kForms) {
        for (auto [leads, seconds] : {std::pair{0, 2}, std::pair{2, 0}}) {
            auto store = makeStore(leads, seconds);
            for (int i = 1; i <= 2000; ++i) store->wave(i, 1) = store->deriv(i, 1) = 7.0f;
            ScriptedConsole console;
            form.run(*store, console);
            for (int i = 1; i <= 2000; ++i) {
                ASSERT_EQ(store->wave(i, 1), 7.0f) << form.name << " " << leads << " " << seconds;
                ASSERT_EQ(store->deriv(i, 1), 7.0f) << form.name << " " << leads << " " << seconds;
            }
        }
    }
}

// The fast form looks for values that are not finite second by second as it makes the slopes; the
// literal form scans the whole store afterwards. Both name the first such lead, wherever in the
// lead the value is, and a later clean recording in the same store clears it.
TEST(Preprocess, BothFormsNameTheFirstLeadThatIsNotFinite) {
    constexpr float kHuge = 3.4e38f;  // finite as read, but its lead's mean or slopes overflow
    const struct {
        const char* name;
        std::vector<std::pair<int, int>> huge;  // (lead, sample)
        int expected;
    } cases[] = {
        {"all finite", {}, 0},
        {"first sample of lead 1", {{1, 1}}, 1},
        {"last sample of a second, lead 3", {{3, 1000}}, 3},
        {"leads 3 and 2: the lower wins", {{3, 10}, {2, 2000}}, 2},
    };
    for (const Form& form : kForms) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(form.name) + ": " + c.name);
            auto store = makeStore(3, 2);
            for (int lead = 1; lead <= 3; ++lead)
                fillLead(*store, lead, [](int i) { return std::sin(i * 0.01); });
            for (auto [lead, sample] : c.huge) store->wave(sample, lead) = kHuge;
            ScriptedConsole console;
            form.run(*store, console);
            EXPECT_EQ(firstNonFiniteLead(*store), c.expected);
            for (int lead = 1; lead <= 3; ++lead)
                fillLead(*store, lead, [](int i) { return std::cos(i * 0.01); });
            form.run(*store, console);
            EXPECT_EQ(firstNonFiniteLead(*store), 0);
        }
    }
}

/// Runs the literal form and the fast one, at every width of several windows at once that this
/// processor runs, on copies of the recording; every sample, slope and message must be the same
/// to the bit. Returns the messages.
std::vector<std::string> expectFormsAgree(const RecordingStore& recording) {
    auto literal = std::make_unique<RecordingStore>(recording);
    ScriptedConsole literalConsole;
    preprocessLeadsLiteral(*literal, literalConsole);
    const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(recording.sampleCount);
    const struct {
        const char* name;
        SlopeLanes lanes;
    } widths[] = {{"widest", SlopeLanes::Widest},
                  {"8 lanes", SlopeLanes::Eight},
                  {"4 lanes", SlopeLanes::Four},
                  {"2 lanes", SlopeLanes::Two}};
    for (const auto& width : widths) {
        SCOPED_TRACE(width.name);
        auto fast = std::make_unique<RecordingStore>(recording);
        ScriptedConsole fastConsole;
        if (width.lanes == SlopeLanes::Widest)
            preprocessLeads(*fast, fastConsole);
        else if (!preprocessLeadsWith(width.lanes, *fast, fastConsole))
            continue;  // this processor does not run that width
        for (int j = 1; j <= recording.leadCount; ++j) {
            EXPECT_EQ(std::memcmp(fast->wave.column(j), literal->wave.column(j), bytes), 0)
                << "wave of lead " << j;
            for (int i = 1; i <= recording.sampleCount; ++i) {
                if (std::memcmp(&fast->deriv(i, j), &literal->deriv(i, j), sizeof(float)) != 0) {
                    ADD_FAILURE() << "slope of lead " << j << " at " << i << ": " << fast->deriv(i, j)
                                  << " vs " << literal->deriv(i, j);
                    return {};
                }
            }
        }
        EXPECT_EQ(fastConsole.script.transcript, literalConsole.script.transcript);
    }
    return literalConsole.script.transcript;
}

TEST(Preprocess, FirstNonFiniteLeadFindsSlopesThatOverflowFromFiniteSamples) {
    // Lead 2 swings between the largest floats: its mean, 0, is finite and so
    // is every sample after centring, but the fits of its windows overflow.
    auto store = makeStore(3, 1);
    fillLead(*store, 1, [](int i) { return std::sin(i * 0.05); });
    fillLead(*store, 2, [](int i) { return i % 2 == 0 ? 3e38 : -3e38; });
    fillLead(*store, 3, [](int i) { return i % 2 == 0 ? 3e38 : -3e38; });
    ScriptedConsole console;
    preprocessLeads(*store, console);
    bool samplesFinite = true, slopesFinite = true;
    for (int i = 1; i <= store->sampleCount; ++i) {
        samplesFinite = samplesFinite && std::isfinite(store->wave(i, 2));
        slopesFinite = slopesFinite && std::isfinite(store->deriv(i, 2));
    }
    ASSERT_TRUE(samplesFinite);
    ASSERT_FALSE(slopesFinite);
    EXPECT_EQ(firstNonFiniteLead(*store), 2);  // the first such lead of two
}

TEST(Preprocess, FastFormMatchesTheLiteralOneOnTheSampleRecording) {
    auto recording = std::make_unique<RecordingStore>();
    const std::string path = TRACEMARK_SAMPLE;
    ASSERT_TRUE(loadRecordingFile(path, *recording)) << path << " is written by the build";
    expectFormsAgree(*recording);
}

TEST(Preprocess, FastFormMatchesTheLiteralOneOnFlatAndNearlyFlatStretches) {
    // Flat stretches become constant non-zero values after centring: windows of 8 points take
    // the constant-data exit, and the rounding of 1/15 makes most others warn of constant y.
    auto recording = makeStore(3, 2);
    fillLead(*recording, 1, [](int i) { return i < 700 ? 0.0 : std::sin(i * 0.02); });
    fillLead(*recording, 2, [](int i) { return 1000.1 + (i / 250) * 0.2; });
    fillLead(*recording, 3, [](int i) { return 50.0 + ((i * 7919) % 13) * 1e-5; });
    std::vector<std::string> lines = expectFormsAgree(*recording);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "*** warning : dependent variable y is constant."),
              lines.end());
}

TEST(Preprocess, FastFormMatchesTheLiteralOneOnRealRecordings) {
    const std::filesystem::path folder = TRACEMARK_REAL_DATA_DIR;
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no real recordings at " << folder;
    int recordings = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".txt" || name.ends_with(".beats.txt")) continue;
        SCOPED_TRACE(name);
        auto recording = std::make_unique<RecordingStore>();
        ASSERT_TRUE(loadRecordingFile(entry.path().string(), *recording));
        expectFormsAgree(*recording);
        ++recordings;
    }
    EXPECT_GT(recordings, 0);
}

}  // namespace
}  // namespace tracemark
