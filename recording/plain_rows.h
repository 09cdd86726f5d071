#pragma once
// The common line of a recording read straight from its text: plain decimals separated by blanks.

#include <cstddef>

namespace tracemark {

/// Reads the first leadCount values of the line at `at` when each is a plain decimal (an optional
/// minus, 1 to 7 digits, at most one point with digits on both sides), with only blanks, tabs and
/// carriage returns before each and a blank, a tab, a carriage return or the line end after it;
/// anything may follow on the line. Sets values[0], values[stride], ... to the floats parseReal
/// gives and returns the start of the next line (a stride lets them go straight into a table's
/// columns). Returns nullptr, with values left alone, for any other line, for more than the
/// store's leads, or when the line does not end at or before `stop`. The bytes from `at` to `stop`
/// are read, `stop` included, and the byte at `stop` must be no blank, digit, point or minus (a
/// line end, or a zero after the text), so that no scan needs to look for the end of the text.
const char* readPlainRow(const char* at, const char* stop, int leadCount, float* values,
                         std::ptrdiff_t stride);

}  // namespace tracemark
