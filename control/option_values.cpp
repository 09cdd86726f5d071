/*
 * Reads an option's value as a whole number within inclusive bounds, refusing the command line
 * otherwise.
 */
#include "control/option_values.h"

#include "answers/list_values.h"
#include "platform/command_line.h"

namespace tracemark {

// low and high are both allowed: with 1 and 30, "30" passes while "31" or "x" refuses.
int32_t wholeNumberIn(const std::string& option, const std::string& value, int32_t low, int32_t high) {
    int32_t number = 0;
    if (!parseInteger(value, number) || number < low || number > high)
        refuseCommandLine(option + " takes a whole number from " + std::to_string(low) + " to " +
                          std::to_string(high) + ", not '" + value + "'");
    return number;
}

}  // namespace tracemark
