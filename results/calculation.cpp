#include "results/calculation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "answers/answers.h"
#include "platform/lines.h"
#include "recording/edit_log.h"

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
/// 0 when no value beats the start value. The largest value is taken first, four lanes at a time
/// without a branch (a > b ? a : b keeps the start value against a NaN, as the scan does, and the
/// largest of non-NaN values is the same in any order), then its first sample: the one a scan that
/// keeps the first strictly larger value ends on, +0 and -0 counting as equal as they do there.
float markNearBeat(const RecordingStore& store, int beat, int lead) {
    using Lanes = float __attribute__((vector_size(16)));
    constexpr int kLanes = 4, kCount = 2 * kHalfWindowMs + 1;
    const int first = beat - kHalfWindowMs;
    const float* values = &store.wave(first, lead);
    Lanes largest = {kNoMaximumYet, kNoMaximumYet, kNoMaximumYet, kNoMaximumYet};
    int k = 0;
    for (; k + kLanes <= kCount; k += kLanes) {
        Lanes next;
        __builtin_memcpy(&next, values + k, sizeof next);
        largest = next > largest ? next : largest;
    }
    float top = kNoMaximumYet;
    for (int l = 0; l < kLanes; ++l) top = largest[l] > top ? largest[l] : top;
    for (; k < kCount; ++k) top = values[k] > top ? values[k] : top;
    if (top == kNoMaximumYet) return 0.0f;
    k = 0;
    while (values[k] != top) ++k;
    return static_cast<float>(first + k);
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

constexpr int kBlock = 32;  // rows whose distance tests make one bit mask

/// Bit b set when mark first + b of the lead (0-based rows) is not 0 and lies 50 msec or less
/// from mark: the pairs the thinning tests, found without a branch per row.
uint32_t closeMarks(const float* marks, int first, int count, float mark) {
    uint32_t close = 0;
    for (int b = 0; b < count; ++b) {
        const float other = marks[first + b];
        close |= uint32_t(other != 0.0f && !(std::fabs(mark - other) > kDuplicateMs)) << b;
    }
    return close;
}

/// Of two marks of a lead 50 msec or less apart, the one at the larger slope
/// goes. Every pair is visited in both orders and each test sees the removals
/// made before it, so the order of the loops decides which marks survive. A mark
/// only ever changes to 0, so the pairs a block of rows can still test are those
/// close now; each is checked again for a removal when its turn comes.
void removeDuplicates(RecordingStore& store) {
    const int rows = store.peakRowCount;
    for (int lead = 1; lead <= store.leadCount; ++lead) {
        float* marks = store.peakR.column(lead);
        for (int i = 0; i < rows; ++i) {
            if (marks[i] == 0.0f) continue;
            const float si = slopeAtMark(store, marks[i], lead);  // the mark stays put until it goes
            for (int first = 0; first < rows && marks[i] != 0.0f; first += kBlock) {
                uint32_t close = closeMarks(marks, first, std::min(kBlock, rows - first), marks[i]);
                for (; close != 0 && marks[i] != 0.0f; close &= close - 1) {
                    const int k = first + std::countr_zero(close);
                    // A mark against itself meets its own slope and stays: skipped, which
                    // spares a load from far away in the slopes.
                    if (k == i || marks[k] == 0.0f) continue;
                    const float sk = slopeAtMark(store, marks[k], lead);
                    if (si > sk) marks[i] = 0.0f;
                    if (si < sk) marks[k] = 0.0f;
                }
            }
        }
    }
}

}  // namespace

void calculatePeakR(RecordingStore& store, LineSink& console, int32_t pickedBeat) {
    assert(store.leadCount >= 1 && store.leadCount <= kMaxLeads && "the lead count must fit the tables");
    clearMarks(store);
    store.sampleCount = store.recordSeconds * kSamplesPerSecond;
    assert(store.sampleCount <= kMaxSamples && "the recording must fit the sample table");
    say(console, "nlead", intItem(pickedBeat));
    store.peakRowCount = rowsForBeats(store);
    say(console, "na", intItem(store.peakRowCount));
    markBeats(store);
    removeDuplicates(store);
    store.peakRUnsaved = true;
}

bool calculationCommand(RecordingStore& store, ChartWindow& chart, LineSink& console, int32_t pickedBeat) {
    say(chart, "未保存の修正peakRは消去されます。いいですか? <y/n>");
    if (answered(readAnswer(chart), 'n')) return false;
    calculatePeakR(store, console, pickedBeat);
    logCalculation(store);
    return true;
}

}  // namespace tracemark
