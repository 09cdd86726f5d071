#include "answers/fixed_text.h"

#include "platform/utf8.h"

namespace tracemark {

int columnsOfCodePoint(char32_t cp) {
    if (cp < 0x80) return 1;
    if (cp >= 0xFF61 && cp <= 0xFF9F) return 1;  // half-width katakana
    return 2;
}

int decodeUtf8(std::string_view text, std::size_t pos, char32_t& cp) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char b0 = byte(pos);
    cp = b0;
    int len = utf8SequenceLength(b0);
    if (len <= 1 || pos + len > text.size()) return 1;
    char32_t value = b0 & (0x7F >> len);
    for (int i = 1; i < len; ++i) {
        unsigned char b = byte(pos + i);
        if (!isUtf8Continuation(b)) return 1;
        value = (value << 6) | (b & 0x3F);
    }
    // Only the shortest form of a code point is a character: an overlong form
    // (F0 80 80 80 for U+0000), a surrogate or a value past U+10FFFF is a run
    // of malformed bytes, one column each, so no field ever holds more than
    // 3 bytes per column.
    static constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[len] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 1;
    cp = value;
    return len;
}

int displayColumns(std::string_view text) {
    int columns = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t cp;
        int len = decodeUtf8(text, pos, cp);
        // A malformed byte is shown as one column.
        columns += len == 1 ? 1 : columnsOfCodePoint(cp);
        pos += len;
    }
    return columns;
}

std::string_view prefixFittingColumns(std::string_view text, int maxColumns) {
    int columns = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp;
        int len = decodeUtf8(text, pos, cp);
        int width = len == 1 ? 1 : columnsOfCodePoint(cp);
        if (columns + width > maxColumns) break;
        columns += width;
        pos += len;
    }
    return text.substr(0, pos);
}

}  // namespace tracemark
