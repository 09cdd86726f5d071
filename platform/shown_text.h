#pragma once
// Text as the windows, the title and the console show it: always valid UTF-8.
// A file name is whatever bytes its folder holds; reading works on those raw
// bytes, and only what is shown is made valid.

#include <string>
#include <string_view>

namespace tracemark {

/// Whether text is valid UTF-8 (no stray continuation byte, no cut sequence,
/// no overlong form, no surrogate, nothing beyond U+10FFFF).
bool isValidUtf8(std::string_view text);

/// text with every byte that is not part of a valid UTF-8 character written
/// as \xHH (two lower-case hex digits), as record text is shown elsewhere;
/// valid text comes back unchanged.
std::string shownUtf8(std::string_view text);

}  // namespace tracemark
