#pragma once
// Fixed-length text fields, blank-padded on the right.
//
// Lengths are counted in display columns as the operator's original character
// set counts them: one column per ASCII or half-width katakana character, two
// per other Japanese character. The text itself is held as UTF-8.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tracemark {

/// Columns one UTF-8 character occupies: 1 for ASCII and half-width katakana
/// (U+FF61..U+FF9F), 2 for everything else.
int columnsOfCodePoint(char32_t cp);

/// Decodes the UTF-8 character starting at text[pos]; returns its byte length
/// (1 for a malformed byte, which then counts as one column) and sets cp.
/// Overlong forms, surrogates and values past U+10FFFF are malformed.
int decodeUtf8(std::string_view text, std::size_t pos, char32_t& cp);

/// Display columns of a whole UTF-8 text.
int displayColumns(std::string_view text);

/// Longest prefix of text that fits in maxColumns without cutting a character.
std::string_view prefixFittingColumns(std::string_view text, int maxColumns);

/// A text field of Columns display columns, always blank-padded to its full
/// width. Storage is fixed: at most 3 bytes per column (a 2-column character
/// takes 3 bytes of UTF-8, a 1-column one at most 3).
template <int Columns>
class FixedText {
public:
    FixedText() { assign(""); }
    explicit FixedText(std::string_view text) { assign(text); }

    /// Cuts text to the field (never inside a character) and pads it with blanks.
    void assign(std::string_view text) {
        std::string_view kept = prefixFittingColumns(text, Columns);
        std::size_t n = 0;
        for (char c : kept) bytes_[n++] = c;
        for (int col = displayColumns(kept); col < Columns; ++col) bytes_[n++] = ' ';
        size_ = n;
    }

    /// The whole field, trailing blanks included.
    std::string_view view() const { return std::string_view(bytes_.data(), size_); }
    std::string str() const { return std::string(view()); }

    /// The field without its trailing blanks.
    std::string_view trimmed() const {
        std::string_view v = view();
        while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
        return v;
    }

    /// True when the field equals text padded with blanks to the field's width,
    /// the way every answer is compared ("n" matches "n" and nine blanks only).
    bool equals(std::string_view text) const { return view() == FixedText(text).view(); }

    static constexpr int columns = Columns;

private:
    std::array<char, 3 * Columns> bytes_{};
    std::size_t size_ = 0;
};

}  // namespace tracemark
