#include "control/pipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/scripted.h"
#include "recording/preprocess.h"
#include "test_support.h"

namespace tracemark {
namespace {

using testing::newStore;

/// A beat a second on lead 1 (a sharp rise at 300 msec of each second), and a
/// slow wave on leads 2 and 3.
float beating(int lead, int i) {
    if (lead == 1) return (i % 1000 >= 300 && i % 1000 < 310) ? 100.0f * float(i % 1000 - 299) : 0.0f;
    return static_cast<float>(std::sin(i * 0.01 * lead));
}

// The step that refuses comes back, the read step runs once, and the beats are
// detected whenever the recording was read, refused afterwards or not (the
// batch's --ratio auto and the chart's "No data!" come after).
TEST(Pipeline, ReturnsTheStepThatRefused) {
    constexpr float kHuge = 3.4e38f;  // finite as read, but its lead's mean or slopes overflow
    const struct {
        const char* name;
        bool readOk;
        float (*value)(int lead, int i);
        Refusal expected;
        bool beats;  // beats found on lead 1
    } cases[] = {
        {"read and shown", true, beating, Refusal::None, true},
        {"not read", false, beating, Refusal::Unread, false},
        {"lead 2 too large", true,
         [](int lead, int i) { return lead == 2 && i == 1500 ? kHuge : beating(lead, i); },
         Refusal::NonFiniteLead, true},
        {"leads 1 to 3 flat", true, [](int, int) { return 7.0f; }, Refusal::NoSignal, false},
        {"leads 1 to 3 flat but for a value of lead 2 that is no number: the lead is named first", true,
         [](int lead, int i) { return lead == 2 && i == 1500 ? std::nanf("") : 7.0f; },
         Refusal::NonFiniteLead, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = newStore();
        auto detection = std::make_unique<DetectionWork>();
        store->amplitudeRatio = 0.1f;
        int reads = 0;
        auto read = [&] {
            ++reads;
            store->leadCount = 3;
            store->recordSeconds = 3;
            store->sampleCount = 3000;
            for (int lead = 1; lead <= 3; ++lead)
                for (int i = 1; i <= store->sampleCount; ++i) store->wave(i, lead) = c.value(lead, i);
            return c.readOk;
        };
        ScriptedConsole console;
        EXPECT_EQ(prepareRecording(*store, *detection, console, read), c.expected);
        EXPECT_EQ(reads, 1);
        EXPECT_EQ(store->beatTimes(1) != 0, c.beats);
        EXPECT_EQ(firstNonFiniteLead(*store), c.expected == Refusal::NonFiniteLead ? 2 : 0);
    }
}

}  // namespace
}  // namespace tracemark
