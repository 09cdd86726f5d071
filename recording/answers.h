#pragma once
// Reading the operator's answers, the same way for every question in the
// console and in the chart window: the first value of a line counts and the
// rest is ignored; a line with no value is skipped; a slash (or a null value)
// leaves the field as it was.
//
// When the window's input has ended for good these throw InputEnded.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/windows.h"
#include "recording/fixed_text.h"

namespace tracemark {

/// Waits for a line with a value and returns it; nullopt when the answer was
/// a slash or a null value (the field stays as it was).
std::optional<std::string> readFirstValue(TextWindow& window);

/// Reads a text answer into a fixed field (cut to the field, blank-padded).
template <int N>
void readText(TextWindow& window, FixedText<N>& field) {
    if (std::optional<std::string> value = readFirstValue(window)) field.assign(*value);
}

/// True when the answer is exactly the one letter, in either case, followed
/// by blanks: "n" and "N" match 'n', "no" does not.
bool answered(const FixedText<10>& answer, char letter);

enum class NumberAnswer { Read, Kept, NotANumber };

/// Reads a whole number; NotANumber leaves the field unchanged.
NumberAnswer readInteger(TextWindow& window, int32_t& field);
/// Reads a real number that a 32-bit float holds; NotANumber leaves the field unchanged.
NumberAnswer readReal(TextWindow& window, float& field);

/// Asks question until the answer is a number; the line after a failed answer
/// says that a number is needed.
void askInteger(TextWindow& window, const std::string& question, int32_t& field);
void askReal(TextWindow& window, const std::string& question, float& field);

}  // namespace tracemark
