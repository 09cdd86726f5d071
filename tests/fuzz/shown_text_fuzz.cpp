// Fuzz target: text shown in the windows and the console. Whatever the bytes
// (a file name may hold any), what is shown is valid UTF-8; valid text is shown
// unchanged; and no byte is lost: taking the \xHH escapes back gives the bytes again.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/shown_text.h"
#include "tests/fuzz/fuzz_check.h"

using namespace tracemark;

namespace {

int hexValue(char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string shown = shownUtf8(text);
    check(isValidUtf8(shown), "what is shown is valid UTF-8");
    if (isValidUtf8(text)) check(shown == text, "valid text is shown unchanged");
    // Escapes are taken back only where the text held no backslash of its own.
    if (text.find('\\') == std::string_view::npos) {
        std::string back;
        for (std::size_t at = 0; at < shown.size(); ++at) {
            if (shown[at] == '\\' && at + 3 < shown.size() && shown[at + 1] == 'x') {
                back.push_back(static_cast<char>(hexValue(shown[at + 2]) << 4 | hexValue(shown[at + 3])));
                at += 3;
            } else {
                back.push_back(shown[at]);
            }
        }
        check(back == text, "no byte is lost");
    }
    return 0;
}
