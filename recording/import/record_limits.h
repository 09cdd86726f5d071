#pragma once
// Bounds on the numbers a record's file gives (counts, lengths, offsets, time
// stamps): each is checked where it is read, and sums of them are made here,
// so no arithmetic on a file anyone can send leaves the range of its type.
// A refusal names the field it comes from.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tracemark {

/// The most frames (or samples of one channel) any record may hold: 10^12,
/// 31 years at 1000 per second. Times a million samples per frame, it still
/// fits int64 with room to spare.
inline constexpr int64_t kMaxRecordFrames = 1'000'000'000'000;
/// The most bytes a record may place anything at (an offset, a data record's start).
inline constexpr int64_t kMaxRecordBytes = int64_t{1} << 52;
/// The most segments of a record of several.
inline constexpr int64_t kMaxRecordSegments = 100'000;
/// The most seconds a time stamp in a record may lie from its start: 10^9 s, 31 years.
inline constexpr double kMaxRecordSeconds = 1e9;

/// "the FIELD N lies outside 0 to LIMIT" when value is not in [0, limit], else nothing.
std::optional<std::string> countOutOfRange(std::string_view field, int64_t value, int64_t limit);

/// Adds value (checked as countOutOfRange does) to total; refuses, naming the
/// field, when the sum would pass limit. total is changed only on success.
std::optional<std::string> addCount(std::string_view field, int64_t& total, int64_t value, int64_t limit);

/// "the FIELD X is not a finite number" or "... lies outside LOW to HIGH" for
/// a time stamp or any other decimal read from a file; nothing when it is in range.
std::optional<std::string> decimalOutOfRange(std::string_view field, double value, double low, double high);

/// value rounded to the nearest whole number when it is finite and its
/// magnitude is at most limit; nothing otherwise (never llround of an out-of-range double).
std::optional<int64_t> roundedWithin(double value, int64_t limit);

}  // namespace tracemark
