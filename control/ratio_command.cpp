#include "control/ratio_command.h"

#include <cstdio>
#include <memory>

#include "peaks/detection.h"
#include "platform/lines.h"
#include "recording/answers.h"

namespace tracemark {

namespace {
const char* const kRatioQuestion = "振幅比(0.1-1.0) :";
const char* const kRatioRange = "振幅比は0.1から1.0の範囲で入力してください。";
constexpr float kLowestRatio = 0.1f, kHighestRatio = 1.0f;
}  // namespace

int32_t detectedBeatCount(const RecordingStore& store) {
    int32_t count = 0;
    for (int i = 1; i <= kMaxBeats; ++i) count += store.beatList(i) != 0.0f;
    return count;
}

void amplitudeRatioCommand(RecordingStore& store, ChartWindow& chart, ConsoleWindow& console) {
    float ratio = store.amplitudeRatio;
    for (;;) {
        askReal(chart, kRatioQuestion, ratio);
        if (ratio >= kLowestRatio && ratio <= kHighestRatio) break;
        say(chart, kRatioRange);
    }
    store.amplitudeRatio = ratio;
    auto work = std::make_unique<DetectionWork>();  // some 120 kB: on the heap
    detectBeats(store, *work);
    rebuildBeatTimes(store);
    char ratioText[32];
    std::snprintf(ratioText, sizeof ratioText, "%g", static_cast<double>(ratio));
    say(console, "振幅比", ratioText, "で検出した心拍数", intItem(detectedBeatCount(store)));
}

}  // namespace tracemark
