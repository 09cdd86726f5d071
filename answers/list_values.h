#pragma once
// The value syntax shared by every operator answer and the waveform file.
//
// Values are separated by blanks, tabs or one comma. Two commas in a row (or a
// comma first) give a null value, which leaves its field as it was; a slash
// ends the input and leaves every remaining field as it was. A text value may
// be enclosed in apostrophes or quotation marks to hold blanks and commas (a
// doubled quote inside stands for one). Numbers are decimal with optional
// sign, point and exponent (E or D).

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

/// Parses a whole number with optional sign that fits 32 bits.
bool parseInteger(std::string_view text, int32_t& value);

}  // namespace tracemark
