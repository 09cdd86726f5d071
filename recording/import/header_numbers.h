#pragma once
// Numbers written as text in the headers of standard records: a whole text,
// with an optional leading '+', which std::from_chars alone refuses.

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace tracemark {

/// Reads text, all of it, as a whole number of type Number ("+12", "-3", "7");
/// false for an empty text, a lone sign, anything after the digits or a value
/// that does not fit Number, leaving value unspecified then.
template <typename Number>
bool parseWholeNumber(std::string_view text, Number& value) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

/// Reads text, all of it, as a finite decimal number ("+1.5", "-2e3", "4");
/// false for an empty text, anything after the number, infinities and NaN.
inline bool parseFiniteDecimal(std::string_view text, double& value) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

}  // namespace tracemark
