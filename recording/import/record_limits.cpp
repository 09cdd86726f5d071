/*
 * Each check returns the refusal text, naming the field, or nothing when the value passes;
 * addCount runs countOutOfRange first, so its own sum test may assume value already lies in [0,
 * limit].
 */
#include "recording/import/record_limits.h"

#include <cstdio>

namespace tracemark {

std::optional<std::string> countOutOfRange(std::string_view field, int64_t value, int64_t limit) {
    if (value >= 0 && value <= limit) return std::nullopt;
    return "the " + std::string(field) + " " + std::to_string(value) + " lies outside 0 to " +
           std::to_string(limit);
}

std::optional<std::string> addCount(std::string_view field, int64_t& total, int64_t value, int64_t limit) {
    // With limit 100 and total 70, a value of 40 passes here but 40 > 100 - 70 refuses below,
    // leaving total at 70.
    if (auto why = countOutOfRange(field, value, limit)) return why;
    // total is at most limit too, so limit - total cannot overflow.
    if (total < 0 || total > limit || value > limit - total)
        return "the " + std::string(field) + "s sum to more than " + std::to_string(limit);
    total += value;
    return std::nullopt;
}

std::optional<std::string> decimalOutOfRange(std::string_view field, double value, double low, double high) {
    char text[40];
    // Formatted before the finiteness test so that an infinity or NaN is shown in the refusal too.
    std::snprintf(text, sizeof text, "%.6g", value);
    if (!std::isfinite(value)) return "the " + std::string(field) + " " + text + " is not a finite number";
    if (value >= low && value <= high) return std::nullopt;
    char lowText[40], highText[40];
    std::snprintf(lowText, sizeof lowText, "%.6g", low);
    std::snprintf(highText, sizeof highText, "%.6g", high);
    return "the " + std::string(field) + " " + text + " lies outside " + lowText + " to " + highText;
}

std::optional<int64_t> roundedWithin(double value, int64_t limit) {
    if (!std::isfinite(value) || std::fabs(value) > static_cast<double>(limit)) return std::nullopt;
    // llround rounds halves away from zero: 2.5 gives 3, -2.5 gives -3.
    return std::llround(value);
}

}  // namespace tracemark
