#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tracemark {
namespace {

/// The words the scanner passed on, one line each ("word a", "--out=x",
/// "--help"), then its mistake if any; a value "bad" is refused by the program.
std::string scanned(const std::vector<std::string>& args) {
    static const CommandLineNames kNames = {
        .flags = {"--help", "-h"}, .withValue = {"--out", "-j"}, .attached = {"-j"}};
    std::string seen;
    auto take = [&](const CommandLineWord& word) -> std::optional<std::string> {
        if (word.positional) {
            seen += "word " + word.name + "\n";
            return std::nullopt;
        }
        seen += word.name + (word.value ? "=" + *word.value : "") + "\n";
        if (word.value == "bad") return "bad value";
        return std::nullopt;
    };
    if (auto mistake = scanCommandLine(args, kNames, take)) seen += "mistake: " + *mistake + "\n";
    return seen;
}

TEST(CommandLine, ScansWordsOptionsAndMistakesInOrder) {
    struct Case {
        std::vector<std::string> args;
        const char* seen;
    } cases[] = {
        {{"a", "-", "", "--help", "-h"}, "word a\nword -\nword \n--help\n-h\n"},
        {{"--out", "x", "--out=", "--out=a=b"}, "--out=x\n--out=\n--out=a=b\n"},
        {{"--out", "-x", "-j", "4", "-j8", "-j=2"}, "--out=-x\n-j=4\n-j=8\n-j==2\n"},
        {{"--", "--help", "-j3", "--"}, "word --help\nword -j3\nword --\n"},
        {{"--help=yes"}, "--help=yes\n"},  // the program decides about a flag's value
        {{"-x", "--out"}, "mistake: unknown option '-x'\n"},
        {{"--bogus=1"}, "mistake: unknown option '--bogus=1'\n"},
        {{"-h=1"}, "mistake: unknown option '-h=1'\n"},
        {{"--outfile", "x"}, "mistake: unknown option '--outfile'\n"},
        {{"a", "--out"}, "word a\nmistake: --out needs a value\n"},
        {{"-j"}, "mistake: -j needs a value\n"},
        {{"--out=bad", "--bogus"}, "--out=bad\nmistake: bad value\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(scanned(c.args), c.seen) << ::testing::PrintToString(c.args);
}

}  // namespace
}  // namespace tracemark
