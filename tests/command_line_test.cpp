/*
 * Checks the command-line scanner, the option table built over it, the whole-number reader and the
 * help layout. scanned records each word that scanCommandLine passes to a callback; a text
 * returned by that callback stops the scan as a mistake. read builds a table of four options (a
 * flag, a bounded whole number, a text and a checked value), runs readCommandLine and prints the
 * variables it set, followed by any mistake.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tracemark {
namespace {

/// The words the scanner passed on, one line each ("word a", "--out=x",
/// "--help"), then its mistake if any; a value "bad" is refused by the program.
std::string scanned(const std::vector<std::string>& args) {
    // A flag takes no value word. A withValue name takes the next word or "=value". An attached
    // name such as -j also takes the rest of its own word, so "-j=2" yields the value "=2".
    static const CommandLineNames kNames = {
        .flags = {"--help", "-h"}, .withValue = {"--out", "-j"}, .attached = {"-j"}};
    std::string seen;
    // Returning "bad value" ends the scan, so in the "--out=bad" case the unknown "--bogus" after
    // it is never reported.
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

// "-" and "" are plain words. After "--" every word is plain, a second "--" included. A long flag
// passes "=yes" on to the program, but "-h=1" is unknown. Names must match whole, so "--outfile"
// is not "--out". A missing value is reported after the earlier words have been passed on.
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

/// What a small table made of args, one line each, then its mistake if any.
std::string read(const std::vector<std::string>& args) {
    // The defaults, 0 and "-", show which options were never set.
    bool force = false;
    int32_t jobs = 0;
    std::string out = "-", name = "-";
    // For "x", valueMistake builds "--name takes a name, not 'x'". Any other value is stored.
    auto nameOf = [&name](const std::string& option, const std::string& value) -> std::optional<std::string> {
        if (value == "x") return valueMistake(option, "a name", value);
        name = value;
        return std::nullopt;
    };
    // writtenAttached makes "-j3" valid. refusingEmpty makes "--name=" count as a missing value,
    // while "--out=" sets out to the empty text.
    const CommandLineTable table = {
        flagOption({"--force", "-f"}, force, {}),
        wholeNumberOption({"-j", "--jobs"}, jobs, 1, 8, {}).writtenAttached(),
        textOption({"--out"}, out, {}),
        valueOption({"--name"}, nameOf, {}).refusingEmpty(),
    };
    std::string seen;
    auto word = [&seen](const std::string& word) -> std::optional<std::string> {
        seen += "word " + word + "\n";
        return std::nullopt;
    };
    std::optional<std::string> mistake = readCommandLine(args, table, word);
    seen += "force " + std::to_string(force) + " jobs " + std::to_string(jobs) + " out " + out + " name " +
            name + "\n";
    return seen + (mistake ? "mistake: " + *mistake + "\n" : "");
}

// The cases cover several rules. "+8" is within range, and "-f" after "--" is a plain word. A flag
// refuses even an empty value. The range mistake uses the name as written, -j or --jobs, and "1.0"
// is not a whole number.
TEST(CommandLine, ATableReadsFlagsAndValuesAndWordsItsMistakes) {
    struct Case {
        std::vector<std::string> args;
        const char* seen;
    } cases[] = {
        {{"a", "-f", "-j3", "--out=", "--name", "n"}, "word a\nforce 1 jobs 3 out  name n\n"},
        {{"--jobs", "+8", "--out", "o", "--", "-f"}, "word -f\nforce 0 jobs 8 out o name -\n"},
        // A flag given a value, in both of its names' forms.
        {{"--force=1"}, "force 0 jobs 0 out - name -\nmistake: --force takes no value\n"},
        {{"--force="}, "force 0 jobs 0 out - name -\nmistake: --force takes no value\n"},
        {{"-f=1"}, "force 0 jobs 0 out - name -\nmistake: unknown option '-f=1'\n"},
        // The range, named as written.
        {{"-j9"}, "force 0 jobs 0 out - name -\nmistake: -j takes a whole number from 1 to 8, not '9'\n"},
        {{"--jobs=0"},
         "force 0 jobs 0 out - name -\nmistake: --jobs takes a whole number from 1 to 8, not '0'\n"},
        {{"--jobs", "1.0"},
         "force 0 jobs 0 out - name -\nmistake: --jobs takes a whole number from 1 to 8, not '1.0'\n"},
        // An empty value where the option refuses it, a missing one, and the reader's own.
        {{"--name="}, "force 0 jobs 0 out - name -\nmistake: --name needs a value\n"},
        {{"--out"}, "force 0 jobs 0 out - name -\nmistake: --out needs a value\n"},
        {{"--name", "x", "-f"}, "force 0 jobs 0 out - name -\nmistake: --name takes a name, not 'x'\n"},
        {{"--nam", "x"}, "force 0 jobs 0 out - name -\nmistake: unknown option '--nam'\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(read(c.args), c.seen) << ::testing::PrintToString(c.args);
}

// Bounds are inclusive, from −5 to 2147483648. A number is one optional sign, then one or more
// digits; leading zeros are fine and "-0" is 0. Spaces, exponents, hex and a second sign are
// refused. A 20-digit value beyond the int64 range is refused rather than wrapped.
TEST(CommandLine, AWholeNumberIsDigitsAfterOneSign) {
    struct Case {
        const char* text;
        std::optional<int64_t> number;  // in -5 to 2147483648
    } cases[] = {
        {"7", 7},           {"+7", 7},
        {"07", 7},          {"-5", -5},
        {"-0", 0},          {"-6", {}},
        {"", {}},           {"+", {}},
        {"-", {}},          {"+-5", {}},
        {"--5", {}},        {" 5", {}},
        {"5 ", {}},         {"1e3", {}},
        {"0x10", {}},       {"2147483648", 2147483648},
        {"2147483649", {}}, {"99999999999999999999", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(readWholeNumber(c.text, -5, 2147483648), c.number) << c.text;
}

TEST(CommandLine, TheHelpLinesComeFromTheTable) {
    bool flag = false;
    std::string text;
    const CommandLineTable table = {
        flagOption({"--help", "-h"}, flag, {{"--help", "show this help"}}),
        textOption({"--hidden"}, text, {}),
        textOption({"--out"}, text, {{"--out F", "write F:\n  a,b\nthen stop"}}),
        // Of a synopsis that leaves no space before the column, the text starts on the next line.
        textOption({"--exact"}, text, {{"--exact A", "fits"}, {"--exact AB", "does not"}}),
    };
    // The 12 sets the text column. "  --exact A" is 11 characters and leaves a space, so its text
    // follows on the same line. "  --exact AB" is 12 characters, so its text starts on the next
    // line at column 12. An option with no help entries, like --hidden, is left out. Continuation
    // lines of a text start at column 12 and keep their own indent: "  a,b" starts at 14.
    EXPECT_EQ(commandLineHelp(table, 12),
              "  --help    show this help\n"
              "  --out F   write F:\n"
              "              a,b\n"
              "            then stop\n"
              "  --exact A fits\n"
              "  --exact AB\n"
              "            does not\n");
}

}  // namespace
}  // namespace tracemark
