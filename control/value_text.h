#pragma once

// The recording's text as the import writes it: each value in fixed notation
// with its lead's decimals, the lines written into one buffer.

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace tracemark {

/// The most characters writeValueExactly writes for one value.
constexpr std::size_t kExactValueRoom = 40;

/// Writes at `at` the same characters as formatValue(value, decimals) and
/// returns their end, when the value's digits can be read off its product
/// with 10^decimals without doubt (decimals 1 to 15, product under 2^49, its
/// fraction an exact half or clearly off one); nullptr (nothing written) when
/// the general formatter must decide. `at` has room for kExactValueRoom.
char* writeValueExactly(char* at, double value, int decimals);

/// The columns as text, one line per row, the values of a row separated by
/// one space: the text formatValue gives each value, built in one buffer.
class RecordingText {
public:
    RecordingText(const std::vector<std::vector<double>>& columns, const std::vector<int>& decimals,
                  std::size_t rows);
    std::string_view text() const { return {buffer_.get(), used_}; }

private:
    void reserve(std::size_t more);
    std::unique_ptr<char[]> buffer_;
    std::size_t size_ = 0, used_ = 0;
};

}  // namespace tracemark
