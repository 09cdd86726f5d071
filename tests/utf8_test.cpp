#include "platform/utf8.h"

#include <gtest/gtest.h>

namespace tracemark {
namespace {

TEST(Utf8, LeadBytesByTheirHighBits) {
    struct Case {
        unsigned char lead;
        int checked;       // the length a checked reading expects, 0 for no lead
        std::size_t laid;  // the length laying out text moves on by
    } cases[] = {
        {0x00, 1, 1}, {0x7F, 1, 1}, {0x80, 0, 2}, {0xBF, 0, 2}, {0xC0, 2, 2}, {0xDF, 2, 2},
        {0xE0, 3, 3}, {0xEF, 3, 3}, {0xF0, 4, 4}, {0xF7, 4, 4}, {0xF8, 0, 4}, {0xFF, 0, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8SequenceLength(c.lead), c.checked) << int(c.lead);
        EXPECT_EQ(utf8LaidOutLength(c.lead), c.laid) << int(c.lead);
    }
}

TEST(Utf8, ContinuationBytesAreTenAndSixBits) {
    EXPECT_TRUE(isUtf8Continuation(0x80));
    EXPECT_TRUE(isUtf8Continuation(0xBF));
    EXPECT_FALSE(isUtf8Continuation(0x7F));
    EXPECT_FALSE(isUtf8Continuation(0xC0));
}

}  // namespace
}  // namespace tracemark
