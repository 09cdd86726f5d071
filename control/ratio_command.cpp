/*
 * Implements the menu's amplitude ratio change and the hint that points to auto.
 * amplitudeRatioCommand asks for a ratio, then either sets it and detects again or lets auto
 * choose. It logs the old ratio and reports the beat count. detectionHint runs the candidate
 * detections only when beatList's spacing looks wrong, and stays silent when auto would keep the
 * current ratio.
 */
#include "control/ratio_command.h"

#include <cstdio>
#include <string>

#include "answers/answers.h"
#include "control/pipeline.h"
#include "peaks/detection.h"
#include "peaks/ratio_choice.h"
#include "platform/lines.h"
#include "recording/edit_log.h"

namespace tracemark {

namespace {
const char* const kRatioQuestion = "振幅比(0.1-1.0、autoで自動選択) :";
const char* const kRatioRange = "振幅比は0.1から1.0の範囲で入力してください。";
constexpr float kLowestRatio = 0.1f, kHighestRatio = 1.0f;

std::string ratioText(float ratio) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(ratio));
    return text;
}
}  // namespace

int32_t detectedBeatCount(const RecordingStore& store) {
    int32_t count = 0;
    // beatList is indexed 1 to kMaxBeats, and a zero entry is no beat; each nonzero entry adds
    // one.
    for (int i = 1; i <= kMaxBeats; ++i) count += store.beatList(i) != 0.0f;
    return count;
}

std::optional<std::string> detectionHint(const RecordingStore& store, DetectionWork& work) {
    const BeatSpacing spacing = spacingOf(store.beatList);
    if (!spacing.looksWrong()) return std::nullopt;
    const RatioChoice choice = chooseRatio(store, work);
    // Nothing to suggest when auto would keep the ratio (a recording that is irregular at every ratio).
    if (choice.ratio == store.amplitudeRatio) return std::nullopt;
    // Beats per minute from the median interval, rounded: a 750 ms median gives 60000 / 750 + 0.5
    // = 80.5, truncated to 80.
    const int perMinute = static_cast<int>(60000.0 / spacing.medianMs + 0.5);
    return " 検出した心拍が不自然です(心拍数" + std::to_string(perMinute) + "/分、間隔" +
           std::to_string(spacing.intervals) + "のうち短すぎ" + std::to_string(spacing.tooShort) +
           "・長すぎ" + std::to_string(spacing.tooLong) + ")。メニューのaでautoと答えると振幅比" +
           ratioText(choice.ratio) + "で検出します。";
}

void sayDetectionHint(const RecordingStore& store, DetectionWork& work, LineSink& console) {
    if (std::optional<std::string> hint = detectionHint(store, work)) console.writeLine(*hint);
}

void detectAtAutoRatio(RecordingStore& store, DetectionWork& work, LineSink& console) {
    const float ratio = detectAtChosenRatio(store, work).ratio;
    say(console, "autoで選んだ振幅比は", ratioText(ratio), "です。");
}

void amplitudeRatioCommand(RecordingStore& store, DetectionWork& work, ChartWindow& chart,
                           ConsoleWindow& console) {
    float ratio = store.amplitudeRatio;
    const float oldRatio = store.amplitudeRatio;
    bool chosenByAuto = false;
    for (;;) {
        chosenByAuto = askRealOrWord(chart, kRatioQuestion, ratio, "auto");
        // An out-of-range number is asked again; "auto" ends the loop whatever ratio holds.
        if (chosenByAuto || (ratio >= kLowestRatio && ratio <= kHighestRatio)) break;
        say(chart, kRatioRange);
    }
    if (chosenByAuto) {
        detectAtAutoRatio(store, work, console);
        // The ratio is read back from the store so the report names the ratio auto left there.
        ratio = store.amplitudeRatio;
    } else {
        store.amplitudeRatio = ratio;
        redetect(store, work);
    }
    // The old ratio is logged even when the answer kept it unchanged.
    logRatio(store, oldRatio);
    say(console, "振幅比", ratioText(ratio), "で検出した心拍数", intItem(detectedBeatCount(store)));
    // The ratio auto takes is the one the hint would suggest: nothing to say after it.
    if (!chosenByAuto) sayDetectionHint(store, work, console);
}

}  // namespace tracemark
