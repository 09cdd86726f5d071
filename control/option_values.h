#pragma once
// The values of the programs' options, read by one rule for all of them.

#include <cstdint>
#include <string>

namespace tracemark {

/// value as a whole number from low to high; otherwise refuses the command line
/// (CommandLineMistake) with a line that names option, the range and the value.
int32_t wholeNumberIn(const std::string& option, const std::string& value, int32_t low, int32_t high);

}  // namespace tracemark
