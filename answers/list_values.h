#pragma once
// The value syntax shared by every operator answer and the waveform file.
//
// Values are separated by blanks, tabs or one comma. Two commas in a row (or a
// comma first) give a null value, which leaves its field as it was; a slash
// ends the input and leaves every remaining field as it was. A text value may
// be enclosed in apostrophes or quotation marks to hold blanks and commas (a
// doubled quote inside stands for one). Numbers are decimal with optional
// sign, point and exponent (E or D).

#include <cfloat>
#include <cstdint>
#include <string>
#include <string_view>

namespace tracemark {

struct ListItem {
    enum class Kind {
        Value,      // text holds the value, quotes removed
        Null,       // an empty value between two commas
        Slash,      // end of input: the remaining fields keep their values
        EndOfLine,  // the line holds no further value
    } kind = Kind::EndOfLine;
    std::string_view text;  // unquoted value (valid while the line and scanner live)
};

/// Splits one line into values. A quoted value with a doubled quote inside is
/// unescaped into the scanner's own buffer.
class ListScanner {
public:
    explicit ListScanner(std::string_view line, bool afterValue = false)
        : line_(line), afterValue_(afterValue) {}

    ListItem next();
    /// True when the last item was a value with no separating comma after it
    /// yet: a comma that follows (even on the next line) only ends that value.
    bool afterValue() const { return afterValue_; }

private:
    void skipBlanks();
    std::string_view quoted(char quote);

    std::string_view line_;
    std::size_t pos_ = 0;
    bool afterValue_;
    std::string unescaped_;
};

/// Parses a real number that a 32-bit float can hold; false for text, nan,
/// inf or values beyond the float range. Values too small for a float read as 0.
bool parseReal(std::string_view text, float& value);

/// The common plain decimal of a recording, read fast: an optional minus, then 1 to 7 digits,
/// with at most one point that has digits on both sides ("-0.0125", "42"), ended by a blank, a
/// tab, a carriage return or the end of the text. Sets value to exactly the float parseReal gives
/// and returns the end of the number; returns nullptr for anything else, which parseReal then
/// decides. The digits make an integer below 2^24 and the point a power of ten up to 10^6, both
/// exact in a float, so their one correctly rounded float division is the correctly rounded value.
inline const char* parsePlainReal(const char* at, const char* end, float& value) {
#if FLT_EVAL_METHOD == 0  // float arithmetic rounds to float at every step
    static constexpr float kPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f};
    const bool negative = at < end && *at == '-';
    const char* p = at + negative;
    uint32_t digits = 0;  // wraps for long numbers, which count then refuses
    const char* const whole = p;
    for (unsigned digit; p < end && (digit = static_cast<unsigned>(*p - '0')) <= 9; ++p)
        digits = digits * 10 + digit;
    int count = static_cast<int>(p - whole), fraction = 0;
    if (count == 0) return nullptr;
    if (p < end && *p == '.') {
        const char* const decimals = ++p;
        for (unsigned digit; p < end && (digit = static_cast<unsigned>(*p - '0')) <= 9; ++p)
            digits = digits * 10 + digit;
        fraction = static_cast<int>(p - decimals);
        if (fraction == 0) return nullptr;
        count += fraction;
    }
    if (count > 7) return nullptr;
    if (p < end && *p != ' ' && *p != '\t' && *p != '\r') return nullptr;
    const float magnitude = static_cast<float>(digits) / kPowersOfTen[fraction];
    value = negative ? -magnitude : magnitude;
    return p;
#else
    (void)at, (void)end, (void)value;
    return nullptr;
#endif
}

/// Parses a whole number with optional sign that fits 32 bits.
bool parseInteger(std::string_view text, int32_t& value);

}  // namespace tracemark
