#include "answers/list_values.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace tracemark {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool endsUnquoted(char c) { return isBlank(c) || c == ',' || c == '/'; }
}  // namespace

void ListScanner::skipBlanks() {
    while (pos_ < line_.size() && isBlank(line_[pos_])) ++pos_;
}

std::string_view ListScanner::quoted(char quote) {
    ++pos_;  // opening quote
    unescaped_.clear();
    while (pos_ < line_.size()) {
        char c = line_[pos_++];
        if (c != quote) {
            unescaped_.push_back(c);
            continue;
        }
        if (pos_ < line_.size() && line_[pos_] == quote) {  // doubled quote
            unescaped_.push_back(quote);
            ++pos_;
            continue;
        }
        break;
    }
    return unescaped_;
}

ListItem ListScanner::next() {
    skipBlanks();
    if (pos_ < line_.size() && line_[pos_] == ',') {
        ++pos_;
        if (!afterValue_) return {ListItem::Kind::Null, {}};
        afterValue_ = false;  // the comma only ended the previous value
        skipBlanks();
    }
    if (pos_ >= line_.size()) return {ListItem::Kind::EndOfLine, {}};
    char c = line_[pos_];
    if (c == '/') {
        pos_ = line_.size();
        return {ListItem::Kind::Slash, {}};
    }
    if (c == ',') {  // a comma after a separating comma: null value
        ++pos_;
        return {ListItem::Kind::Null, {}};
    }
    afterValue_ = true;
    if (c == '\'' || c == '"') return {ListItem::Kind::Value, quoted(c)};
    std::size_t start = pos_;
    while (pos_ < line_.size() && !endsUnquoted(line_[pos_])) ++pos_;
    return {ListItem::Kind::Value, line_.substr(start, pos_ - start)};
}

bool parseReal(std::string_view text, float& value) {
    // from_chars takes no '+' and no Fortran 'D' exponent: normalise a copy,
    // on the stack for the usual short number, on the heap for a long one
    // (many leading zeros are still a number).
    char shortBuffer[128];
    std::string longBuffer;
    if (text.empty()) return false;
    if (text.size() >= sizeof shortBuffer) longBuffer.resize(text.size() + 1);
    char* buffer = longBuffer.empty() ? shortBuffer : longBuffer.data();
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (i == 0 && c == '+') continue;
        if (c == 'd' || c == 'D') c = 'e';
        buffer[n++] = c;
    }
    if (n == 0) return false;
    // Only digits may start the mantissa: from_chars would take "inf" and "nan",
    // and "+-5" (two signs) is no number.
    std::size_t first = buffer[0] == '-' && text[0] != '+' ? 1 : 0;
    if (first >= n || !(std::isdigit(static_cast<unsigned char>(buffer[first])) || buffer[first] == '.'))
        return false;
    buffer[n] = '\0';
    float parsed = 0;
    auto [end, ec] = std::from_chars(buffer, buffer + n, parsed, std::chars_format::general);
    if (end != buffer + n) return false;
    if (ec == std::errc::result_out_of_range) {
        // Too small for a float reads as 0; too large is not a number a float
        // can hold. strtod tells the two apart even past the range of a double
        // (1e999 gives HUGE_VAL, 1e-999 gives 0); the text is already known
        // to be a plain decimal number, so the locale plays no part.
        double wide = std::strtod(buffer, nullptr);
        if (std::fabs(wide) < 1.0) {
            value = 0.0f;
            return true;
        }
        return false;
    }
    if (ec != std::errc() || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

bool parseInteger(std::string_view text, int32_t& value) {
    // One sign at most, and a digit after it: "-", "+-5" and "--5" are no numbers.
    const bool plus = !text.empty() && text[0] == '+';
    if (plus) text.remove_prefix(1);
    const std::size_t first = !plus && !text.empty() && text[0] == '-' ? 1 : 0;
    if (first >= text.size() || !std::isdigit(static_cast<unsigned char>(text[first]))) return false;
    int32_t parsed = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    value = parsed;
    return true;
}

}  // namespace tracemark
