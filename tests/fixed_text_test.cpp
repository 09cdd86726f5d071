#include "answers/fixed_text.h"

#include <gtest/gtest.h>

namespace tracemark {
namespace {

TEST(FixedText, CutsAndPadsByDisplayColumns) {
    struct Case {
        const char* typed;
        const char* field;  // the 10-column field, blanks shown as they are
    } cases[] = {
        {"n", "n         "},
        {"abcdefghijklm", "abcdefghij"},  // cut to 10 columns
        {"ｱｲｳ", "ｱｲｳ       "},            // half-width katakana: one column each
        {"心電図データ", "心電図デー"},   // two columns each: cut after 10 columns
        {"a心電図データ", "a心電図デ "},  // never cut inside a character: padded instead
    };
    for (const Case& c : cases) {
        FixedText<10> field;
        field.assign(c.typed);
        EXPECT_EQ(field.view(), c.field) << c.typed;
    }
}

TEST(FixedText, ComparesTheWholePaddedField) {
    FixedText<10> answer("n");
    EXPECT_TRUE(answer.equals("n"));
    EXPECT_FALSE(answer.equals("N"));
    answer.assign("no");
    EXPECT_FALSE(answer.equals("n"));
}

}  // namespace
}  // namespace tracemark
