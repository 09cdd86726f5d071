// Fuzz target: the readers of what travels with the marks. The first byte
// chooses the reader, the rest is its input: a WFDB annotation file's beats,
// an EDF+ record's annotation lists, a file of beat times, a recording's sidecar.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "peaks/given_beats.h"
#include "recording/import/import_sidecar.h"
#include "recording/recording_sidecar.h"
#include "tests/fuzz/fuzz_check.h"

using namespace tracemark;

// The first byte chooses a reader by its value mod 4, so 3, 7, 11 and so on all reach the sidecar
// branch.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // An empty input has no selector byte.
    if (size < 1) return 0;
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
        case 0: {
            // A read that succeeds yields only beats at non-negative samples, and a failure must
            // carry a non-empty reason.
            const Outcome<std::vector<int64_t>> beats = readMitBeatSamples(input);
            if (beats.ok())
                for (int64_t sample : beats.value()) check(sample >= 0, "a beat lies at or after the start");
            else
                check(!beats.error().empty(), "a damaged file says why");
            break;
        }
        case 1:
            // Only the onsets' finiteness is checked, not their count or order.
            for (double onset : edfAnnotationOnsets(input, "N"))
                check(std::isfinite(onset), "onsets are numbers");
            break;
        case 2: {
            // Every beat must lie between 1 and 30000 ms. Sorted with no equal neighbours means
            // strictly ascending, and the count must stay below kMaxBeats.
            const GivenBeats beats = parseGivenBeats(input, 30000);
            if (!beats.refusal) {
                check(std::is_sorted(beats.timesMs.begin(), beats.timesMs.end()), "beats ascend");
                check(std::adjacent_find(beats.timesMs.begin(), beats.timesMs.end()) == beats.timesMs.end(),
                      "each beat once");
                for (int32_t t : beats.timesMs) check(t >= 1 && t <= 30000, "beats lie in the recording");
                check(beats.timesMs.size() < kMaxBeats, "no more beats than a recording holds");
            }
            break;
        }
        default: {
            std::string why;
            // The round trip compares formatted text, so any parsed sidecar must format to text
            // that parses and formats identically again.
            if (const auto sidecar = parseSidecar(input, why)) {
                const std::string written = formatSidecar(*sidecar);
                const auto again = parseSidecar(written, why);
                check(again.has_value(), "a sidecar written reads back");
                check(formatSidecar(*again) == written, "a sidecar read back writes the same");
            } else {
                check(!why.empty(), "a refused sidecar says why");
            }
        }
    }
    return 0;
}
