#include "results/calculation.h"

#include <cmath>

#include "answers/answers.h"
#include "platform/lines.h"

namespace tracemark {

namespace {

constexpr int kHalfWindowMs = 100;     // marks are searched this far either side of a beat
constexpr int kEarliestBeatMs = 101;   // the window must start at sample 1 or later
constexpr int kTailMs = 200;           // a beat this near the end gets no marks
constexpr float kDuplicateMs = 50.0f;  // marks of a lead this close count as duplicates
constexpr float kNoMaximumYet = -9999.0f;

void clearMarks(RecordingStore& store) {
    for (int lead = 1; lead <= store.leadCount; ++lead)
        for (int row = 1; row <= kMaxPeakRows; ++row) store.peakR(row, lead) = 0.0f;
}

/// Row count of the table: the position of the 0 that ends beatTimes.
int32_t rowsForBeats(const RecordingStore& store) {
    for (int k = 1; k <= kMaxBeats; ++k)
        if (store.beatTimes(k) == 0) return k;
    assert(false && "beatTimes must end with a 0: detection keeps at most 199 beats");
    return kMaxBeats;
}

/// First sample of the strictly largest value of lead within 100 msec of beat;
/// 0 when no value beats the start value.
float markNearBeat(const RecordingStore& store, int beat, int lead) {
    float largest = kNoMaximumYet;
    int mark = 0;
    for (int i = beat - kHalfWindowMs; i <= beat + kHalfWindowMs; ++i) {
        if (store.wave(i, lead) > largest) {
            largest = store.wave(i, lead);
            mark = i;
        }
    }
    return static_cast<float>(mark);
}

void markBeats(RecordingStore& store) {
    for (int row = 1; row <= store.peakRowCount; ++row) {
        // Row 1 takes the 0 that ends beatTimes, the later rows the beats from the earliest.
        int beat = store.beatTimes(store.peakRowCount + 1 - row);
        if (beat < kEarliestBeatMs || beat > store.sampleCount - kTailMs) continue;
        for (int lead = 1; lead <= store.leadCount; ++lead)
            store.peakR(row, lead) = markNearBeat(store, beat, lead);
    }
}

float slopeAtMark(const RecordingStore& store, float mark, int lead) {
    return store.deriv(static_cast<int>(mark), lead);
}

/// Of two marks of a lead 50 msec or less apart, the one at the larger slope
/// goes. Every pair is visited in both orders and each test sees the removals
/// made before it, so the order of the loops decides which marks survive.
void removeDuplicates(RecordingStore& store) {
    PeakTable& peakR = store.peakR;
    for (int lead = 1; lead <= store.leadCount; ++lead) {
        for (int i = 1; i <= store.peakRowCount; ++i) {
            for (int k = 1; k <= store.peakRowCount; ++k) {
                if (peakR(i, lead) == 0.0f || peakR(k, lead) == 0.0f) continue;
                if (std::fabs(peakR(i, lead) - peakR(k, lead)) > kDuplicateMs) continue;
                float si = slopeAtMark(store, peakR(i, lead), lead);
                float sk = slopeAtMark(store, peakR(k, lead), lead);
                if (si > sk) peakR(i, lead) = 0.0f;
                if (si < sk) peakR(k, lead) = 0.0f;
            }
        }
    }
}

}  // namespace

void calculatePeakR(RecordingStore& store, LineSink& console) {
    assert(store.leadCount >= 1 && store.leadCount <= kMaxLeads && "the lead count must fit the tables");
    clearMarks(store);
    store.sampleCount = store.recordSeconds * kSamplesPerSecond;
    assert(store.sampleCount <= kMaxSamples && "the recording must fit the sample table");
    say(console, "nlead", intItem(store.pickedBeat));
    store.peakRowCount = rowsForBeats(store);
    say(console, "na", intItem(store.peakRowCount));
    markBeats(store);
    removeDuplicates(store);
    store.peakRUnsaved = true;
}

void calculationCommand(RecordingStore& store, ChartWindow& chart, LineSink& console) {
    say(chart, "未保存の修正peakRは消去されます。いいですか? <y/n>");
    readText(chart, store.answer);
    if (answered(store.answer, 'n')) return;
    calculatePeakR(store, console);
}

}  // namespace tracemark
