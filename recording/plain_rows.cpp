#include "recording/plain_rows.h"

#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstring>

#include "recording/store.h"

namespace tracemark {

#if FLT_EVAL_METHOD == 0  // float arithmetic rounds to float at every step

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

/// The digits from at on as an integer (wrapping past 32 bits), with at moved past them.
uint32_t digitsFrom(const char*& at) {
    uint32_t digits = 0;
    for (unsigned digit; (digit = static_cast<unsigned char>(*at) - unsigned{'0'}) <= 9; ++at)
        digits = digits * 10 + digit;
    return digits;
}

}  // namespace

const char* readPlainRow(const char* at, const char* stop, int leadCount, float* values,
                         std::ptrdiff_t stride) {
    // Each value's parts first, the divisions after: they then overlap instead of each waiting
    // for the scan of the next value.
    int32_t wholes[kMaxLeads];
    uint32_t decimals[kMaxLeads], signs[kMaxLeads];
    if (leadCount > kMaxLeads) return nullptr;
    for (int j = 0; j < leadCount; ++j) {
        while (isBlank(*at)) ++at;
        const uint32_t negative = *at == '-';
        at += negative;  // no branch: the signs of a recording come in no order
        const char* const first = at;
        uint32_t whole = digitsFrom(at);
        int count = static_cast<int>(at - first), fraction = 0;
        if (*at == '.' && count != 0) {
            const char* const point = at++;
            // Each digit after the point makes the integer ten times larger, as before it.
            for (unsigned digit; (digit = static_cast<unsigned char>(*at) - unsigned{'0'}) <= 9; ++at)
                whole = whole * 10 + digit;
            fraction = static_cast<int>(at - point - 1);
            if (fraction == 0) return nullptr;
            count += fraction;
        }
        if (count == 0 || count > 7 || !(isBlank(*at) || *at == '\n')) return nullptr;
        wholes[j] = static_cast<int32_t>(whole);
        decimals[j] = static_cast<uint32_t>(fraction);
        signs[j] = negative << 31;
    }
    if (*at != '\n') {
        const void* lineEnd = std::memchr(at, '\n', static_cast<std::size_t>(stop - at) + 1);
        if (!lineEnd) return nullptr;
        at = static_cast<const char*>(lineEnd);
    }
    // The digits make an integer below 2^24 and the point a power of ten up to 10^6, both exact
    // in a float, so their one correctly rounded division is the correctly rounded value.
    static constexpr float kPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f};
    for (int j = 0; j < leadCount; ++j) {
        const float magnitude = static_cast<float>(wholes[j]) / kPowersOfTen[decimals[j]];
        values[j * stride] = std::bit_cast<float>(std::bit_cast<uint32_t>(magnitude) | signs[j]);
    }
    return at + 1;
}

#else

const char* readPlainRow(const char*, const char*, int, float*, std::ptrdiff_t) { return nullptr; }

#endif

}  // namespace tracemark
