// Fuzz target: the resampler to 1000 per second. The first 3 bytes give the
// rate (1 to 100 000 per second), the next whether the lead is constant; then
// the values, as 16-bit steps or, for a constant lead, one double. Finite values
// come out finite, as many as the duration holds, and a constant comes out as
// the very same constant.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "recording/import/resample.h"
#include "tests/fuzz/fuzz_check.h"

using namespace tracemark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    int rate = 1 + static_cast<int>((data[0] | data[1] << 8 | data[2] << 16) % 100000);
    bool constant = data[3] & 1;
    data += 4;
    size -= 4;
    // The import resamples at most 32 s: 30 and up to 1 s on either side.
    const std::size_t longest = static_cast<std::size_t>(rate) * 32;
    std::vector<double> values;
    if (constant) {
        if (size < 10) return 0;
        double value = 0;
        std::memcpy(&value, data, sizeof value);
        // The import hands on values of at most 1e9 in the unit written.
        if (!std::isfinite(value) || std::fabs(value) > 1e9) return 0;
        std::size_t count = 1 + (data[8] | data[9] << 8) % 4000;
        if (count > longest) return 0;
        values.assign(count, value);
    } else {
        for (std::size_t at = 0; at + 1 < size; at += 2)
            values.push_back(static_cast<int16_t>(data[at] | data[at + 1] << 8) * 0.005);
        if (values.empty() || values.size() > longest) return 0;
    }
    std::vector<double> out = resampleTo1000(values, rate);
    auto expected = static_cast<std::size_t>(std::floor(values.size() * 1000.0 / rate + 1e-9));
    check(out.size() == expected, "as many values as the duration holds");
    for (double value : out) {
        check(std::isfinite(value), "finite values out");
        if (constant) check(value == values[0], "a constant comes out as the same constant");
    }
    return 0;
}
