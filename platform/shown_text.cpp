/*
 * Checks UTF-8 strictly and turns invalid bytes into visible escapes. validCharacterAt checks one
 * character for both functions: first the lead's length, then every continuation byte, then the
 * overlong, surrogate and range limits. isValidUtf8 walks it across the text, and shownUtf8 copies
 * good sequences and escapes one bad byte at a time.
 */
#include "platform/shown_text.h"

#include "platform/utf8.h"

namespace tracemark {

namespace {

/// The bytes of the valid character that starts text at `at`; 0 when none does.
std::size_t validCharacterAt(std::string_view text, std::size_t at) {
    const auto byte = [&text](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
    const int length = utf8SequenceLength(lead);
    // A sequence cut off by the end of text is invalid: a three-byte lead in the last two bytes
    // gives 0.
    if (length == 0 || at + static_cast<std::size_t>(length) > text.size()) return 0;
    if (length == 1) return 1;
    for (int k = 1; k < length; ++k)
        if (!isUtf8Continuation(byte(at + static_cast<std::size_t>(k)))) return 0;
    const unsigned char second = byte(at + 1);
    if (length == 2 && lead < 0xC2) return 0;                                        // overlong
    // E0 with a second byte below A0 would encode a value under U+0800, which fits in two bytes.
    if (length == 3 && lead == 0xE0 && second < 0xA0) return 0;                      // overlong
    if (length == 3 && lead == 0xED && second >= 0xA0) return 0;                     // a surrogate
    if (length == 4 && lead == 0xF0 && second < 0x90) return 0;                      // overlong
    if (length == 4 && (lead > 0xF4 || (lead == 0xF4 && second >= 0x90))) return 0;  // beyond U+10FFFF
    return static_cast<std::size_t>(length);
}

}  // namespace

bool isValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = validCharacterAt(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string shownUtf8(std::string_view text) {
    if (isValidUtf8(text)) return std::string(text);
    static const char kHex[] = "0123456789abcdef";
    std::string shown;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = validCharacterAt(text, at);
        if (length > 0) {
            shown.append(text.substr(at, length));
            at += length;
            continue;
        }
        // Only the one bad byte is escaped and the scan resumes right after it, so FF followed by
        // 'a' shows as \xff then a.
        const auto byte = static_cast<unsigned char>(text[at++]);
        shown += "\\x";
        shown += kHex[byte >> 4];
        shown += kHex[byte & 0xF];
    }
    return shown;
}

}  // namespace tracemark
