// The sidecar's numbers: a value the field's type cannot hold is read as if
// the sidecar left it out (0), never converted; the largest it holds is kept.

#include <gtest/gtest.h>

#include <string>

#include "recording/recording_sidecar.h"

namespace tracemark {
namespace {

TEST(SidecarNumbers, AValueTheFieldCannotHoldIsReadAsAbsent) {
    struct Case {
        const char* field;
        const char* written;
        int64_t read;
    } cases[] = {
        {"start_ms", "9223372036854775807", 0},  // 2^63 once a double: one past the largest
        {"start_ms", "1e19", 0},
        {"start_ms", "9223372036854774784", 9223372036854774784},  // the largest double below 2^63
        {"start_ms", "-9223372036854775808", INT64_MIN},
        {"start_ms", "-1e19", 0},
        {"seconds", "2147483647", 2147483647},
        {"seconds", "2147483648", 0},
        {"seconds", "-2147483649", 0},
    };
    for (const Case& c : cases) {
        std::string why;
        const auto sidecar = parseSidecar(
            std::string(R"({"kind": "tracemark recording", ")") + c.field + "\": " + c.written + "}", why);
        ASSERT_TRUE(sidecar.has_value()) << c.written << ": " << why;
        const int64_t read = std::string(c.field) == "seconds" ? sidecar->seconds : sidecar->startMs;
        EXPECT_EQ(read, c.read) << c.field << " " << c.written;
    }
}

}  // namespace
}  // namespace tracemark
