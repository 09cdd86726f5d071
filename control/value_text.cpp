#include "control/value_text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "control/import_command.h"

namespace tracemark {

namespace {

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
constexpr uint64_t kWholePowersOfTen[] = {1ull,
                                          10ull,
                                          100ull,
                                          1000ull,
                                          10000ull,
                                          100000ull,
                                          1000000ull,
                                          10000000ull,
                                          100000000ull,
                                          1000000000ull,
                                          10000000000ull,
                                          100000000000ull,
                                          1000000000000ull,
                                          10000000000000ull,
                                          100000000000000ull,
                                          1000000000000000ull};
/// "00" to "99", the digits of each number below 100.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
constexpr double kLargestProduct = 562949953421312.0;  // 2^49: products below it have ulps of 1/16 or less
constexpr double kSmallestMagnitude = 0x1p-200;        // the split products below stay exact above it
constexpr double kTwoTo52 = 4503599627370496.0;
constexpr double kHalfMargin = 0x1p-30;  // far beyond the rounding error of the fraction's sum

/// Dekker's split of a into two halves of 26 bits each: a == high + low exactly.
void split(double a, double& high, double& low) {
    double c = 134217729.0 * a;  // 2^27 + 1
    high = c - (c - a);
    low = a - high;
}

/// The rounding error of a * b: a * b == (a * b rounded) + error exactly (no
/// fused multiply-add: the build rounds every product).
double productError(double a, double b, double product) {
    double aHigh, aLow, bHigh, bLow;
    split(a, aHigh, aLow);
    split(b, bHigh, bLow);
    return ((aHigh * bHigh - product) + aHigh * bLow + aLow * bHigh) + aLow * bLow;
}

}  // namespace

char* writeValueExactly(char* at, double value, int decimals) {
    if (decimals < 1 || decimals > 15) return nullptr;
    const bool negative = std::signbit(value);
    double magnitude = std::fabs(value);
    uint64_t scaled = 0;
    if (magnitude != 0) {
        if (!(magnitude >= kSmallestMagnitude)) return nullptr;  // also NaN
        const double scale = kPowersOfTen[decimals];
        double product = magnitude * scale;
        if (!(product < kLargestProduct)) return nullptr;
        double error = productError(magnitude, scale, product);
        // The whole number nearest to product + error, the exact product.
        double nearest = (product + kTwoTo52) - kTwoTo52;
        double part = product - nearest;  // exact
        double fraction = part + error;
        scaled = static_cast<uint64_t>(nearest);
        if (!(std::fabs(fraction) < 0.5 - kHalfMargin)) {
            // An exact half goes to the even neighbour, as the general formatter rounds.
            double around = fraction - part;
            double lost = (part - (fraction - around)) + (error - around);  // fraction + lost is exact
            if (lost != 0 || std::fabs(fraction) != 0.5 || scaled == 0) return nullptr;
            if (fraction > 0 && scaled % 2) ++scaled;
            if (fraction < 0 && scaled % 2) --scaled;
        }
    }
    // A value that rounds to zero is written without its sign, as formatValue does.
    const bool minus = negative && scaled != 0;
    // The digits written from the last one back, straight into place: at
    // least one before the point.
    int digits = decimals + 1;
    while (digits < 16 && scaled >= kWholePowersOfTen[digits]) ++digits;
    if (minus) *at++ = '-';
    char* const end = at + digits + 1;
    char* next = end;
    if (scaled <= UINT32_MAX) {  // nearly every value: two digits a step, in 32 bits
        auto rest = static_cast<uint32_t>(scaled);
        int left = decimals;
        for (; left >= 2; left -= 2, rest /= 100) std::memcpy(next -= 2, kDigitPairs + 2 * (rest % 100), 2);
        if (left) *--next = static_cast<char>('0' + rest % 10), rest /= 10;
        *--next = '.';
        for (; rest >= 100; rest /= 100) std::memcpy(next -= 2, kDigitPairs + 2 * (rest % 100), 2);
        if (rest >= 10)
            std::memcpy(next - 2, kDigitPairs + 2 * rest, 2);
        else
            *--next = static_cast<char>('0' + rest);
        return end;
    }
    for (int k = 0; k < decimals; ++k, scaled /= 10) *--next = static_cast<char>('0' + scaled % 10);
    *--next = '.';
    do *--next = static_cast<char>('0' + scaled % 10);
    while (scaled /= 10);
    return end;
}

RecordingText::RecordingText(const std::vector<std::vector<double>>& columns,
                             const std::vector<int>& decimals, std::size_t rows) {
    const std::size_t leads = columns.size();
    std::size_t typicalLine = 1;
    for (int places : decimals) typicalLine += static_cast<std::size_t>(places) + 4;
    size_ = rows * typicalLine + leads * (kExactValueRoom + 1) + 1;
    buffer_ = std::make_unique_for_overwrite<char[]>(size_);
    const std::size_t lineRoom = leads * (kExactValueRoom + 1) + 1;
    for (std::size_t i = 0; i < rows; ++i) {
        reserve(lineRoom);
        char* at = buffer_.get() + used_;
        for (std::size_t k = 0; k < leads; ++k) {
            if (k) *at++ = ' ';
            double value = columns[k][i];
            if (char* end = writeValueExactly(at, value, decimals[k])) {
                at = end;
                continue;
            }
            used_ = static_cast<std::size_t>(at - buffer_.get());
            std::string general = formatValue(value, decimals[k]);
            reserve(general.size() + lineRoom);
            at = buffer_.get() + used_;
            std::memcpy(at, general.data(), general.size());
            at += general.size();
        }
        *at++ = '\n';
        used_ = static_cast<std::size_t>(at - buffer_.get());
    }
}

void RecordingText::reserve(std::size_t more) {
    if (size_ - used_ >= more) return;
    std::size_t size = std::max(size_ * 2, used_ + more);
    auto grown = std::make_unique_for_overwrite<char[]>(size);
    std::memcpy(grown.get(), buffer_.get(), used_);
    buffer_ = std::move(grown);
    size_ = size;
}

}  // namespace tracemark
