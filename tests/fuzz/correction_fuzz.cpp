// Fuzz target: the correction's keys, clicks and undo with the page state.
// Each byte is one step (a page key, u/U, Ctrl+Z/Y, Tab, b into and out of the
// beat view, p, or a click at a column) on 2 leads of 2 seconds. Whatever the steps, every lead's marks stay
// sorted with the empty rows last, inside the recording, in at most 200 rows;
// and when the command is still open, as many undos as there were steps bring
// the table back bit for bit, with its unsaved flag.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "chart/waveform_chart.h"
#include "platform/scripted.h"
#include "recording/store.h"
#include "review/correction.h"
#include "tests/fuzz/fuzz_check.h"

using namespace tracemark;

namespace {

struct Store : RecordingStore {
    ChartState chart;
};

constexpr ChartKey kKeys[] = {ChartKey::Right,  ChartKey::Left,     ChartKey::Up,       ChartKey::Down,
                              ChartKey::PageUp, ChartKey::PageDown, ChartKey::Home,     ChartKey::End,
                              ChartKey::Space,  ChartKey::Tab,      ChartKey::ShiftTab, ChartKey::LowerU,
                              ChartKey::UpperU, ChartKey::CtrlZ,    ChartKey::CtrlY,    ChartKey::LetterB,
                              ChartKey::LetterP};
constexpr int kKeyCount = sizeof kKeys / sizeof kKeys[0];

/// The step of one byte: a key for the low values, else a click.
ScriptStep stepOf(uint8_t byte) {
    if (byte < kKeyCount) return ScriptStep::key(kKeys[byte]);
    int column = (byte * 7) % 600;
    if (byte % 16 == 0) return ScriptStep::click(kRightPress, column);
    if (byte % 16 == 1) return ScriptStep::click(kRightDoubleClick, column);
    return ScriptStep::click(kLeftPress, column);
}

void checkTable(const RecordingStore& store) {
    check(store.peakRowCount >= 0 && store.peakRowCount <= kMaxPeakRows, "at most 200 rows");
    for (int lead = 1; lead <= store.leadCount; ++lead) {
        bool empty = false;
        float last = 0;
        for (int row = 1; row <= store.peakRowCount; ++row) {
            float mark = store.peakR(row, lead);
            if (mark == 0) {
                empty = true;
                continue;
            }
            check(!empty, "the empty rows come last");
            check(mark >= last, "the marks are sorted");
            check(mark > 0 && mark <= store.sampleCount + kPageSamples, "every mark lies on a page");
            last = mark;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1 || size > 200) return 0;
    static Store store;
    store.leadCount = 2;
    store.recordSeconds = 2;
    store.sampleCount = 2000;
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= store.sampleCount; ++i) store.wave(i, j) = (i % 400 < 200) ? 2.0f : -2.0f;
    store.peakR = PeakTable{};
    // A few marks to begin with, some close together; the first byte says whether the table is saved.
    const float start[] = {150, 170, 600, 1100, 1900};
    for (int row = 1; row <= 5; ++row)
        for (int lead = 1; lead <= 2; ++lead) store.peakR(row, lead) = start[row - 1] + lead;
    store.peakRowCount = 5;
    store.peakRUnsaved = data[0] & 1;
    const PeakTable before = store.peakR;
    const bool unsavedBefore = store.peakRUnsaved;

    ScriptedChart chart;
    if (!startChart(store, store.chart, chart)) return 0;
    for (std::size_t at = 1; at < size; ++at) chart.script.add(stepOf(data[at]));
    for (std::size_t at = 1; at < size; ++at) chart.script.add(ScriptStep::key(ChartKey::LowerU));
    chart.script.add(ScriptStep::endOfInput());
    bool stillOpen = false;
    try {
        correctionCommand(store, store.chart, chart);
    } catch (const InputEnded&) {
        stillOpen = true;
    }
    checkTable(store);
    if (stillOpen) {
        check(std::memcmp(&store.peakR, &before, sizeof before) == 0, "every change taken back, bit for bit");
        check(store.peakRUnsaved == unsavedBefore, "the unsaved flag as it was");
    }
    return 0;
}
