#include "recording/import/source_record.h"

#include <gtest/gtest.h>

namespace tracemark {
namespace {

TEST(RecordText, KeepsWellShapedUtf8AndReadsAnythingElseAsLatin1) {
    struct Case {
        std::string text;
        std::string utf8;
    } cases[] = {
        {"V1 mV", "V1 mV"},
        {"\xE5\xBF\x83", "\xE5\xBF\x83"},          // a whole three-byte character
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // a whole four-byte one
        {"\xC0\x80", "\xC0\x80"},                  // shaped right though overlong: kept
        {"\xE5\xBF", "\xC3\xA5\xC2\xBF"},          // cut at the end
        {"\xB5V", "\xC2\xB5V"},                    // a continuation byte first: Latin-1 micro
        {"\xE5\x41\xBF", "\xC3\xA5\x41\xC2\xBF"},  // a lead byte not continued
        {"\xF8\x80\x80\x80\x80", "\xC3\xB8\xC2\x80\xC2\x80\xC2\x80\xC2\x80"},  // F8 leads nothing
    };
    for (const Case& c : cases) EXPECT_EQ(utf8FromRecordText(c.text), c.utf8) << c.text;
}

}  // namespace
}  // namespace tracemark
