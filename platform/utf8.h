#pragma once
// The shape of UTF-8 byte sequences, for every place that walks text a
// character at a time.

#include <cstddef>

namespace tracemark {

/// Bytes of the sequence a lead byte begins (1 to 4), by its high bits;
/// 0 for a byte that begins none (a continuation byte, or F8 to FF).
constexpr int utf8SequenceLength(unsigned char lead) {
    return lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
}

/// Whether a byte continues a sequence (10xxxxxx).
constexpr bool isUtf8Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

/// Bytes a character takes where text is only laid out, never checked: every
/// byte from 0x80 starts a character of 2, 3 or 4 bytes by its value, so that
/// even malformed text moves on by at least one byte.
constexpr std::size_t utf8LaidOutLength(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

}  // namespace tracemark
