#pragma once
// The scanning of a program's command line: "--name value", "--name=value",
// flags, "--" before words that only look like options, "-" and other words
// as positional arguments, and short options written with their value ("-jN").
// Above the scan, a program's options as one table: each option's names,
// whether it is a flag or takes a value, how the value is read (with its
// range), and its entries in the help, whose option lines come from the table.
// The mistakes are worded here once for every program.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tracemark {

/// The options a program knows, by their names as written ("--out", "-j").
struct CommandLineNames {
    std::set<std::string> flags;      // take no value; "--flag=x" still reaches the program with its value
    std::set<std::string> withValue;  // "--name value" or "--name=value"
    std::set<std::string> attached;   // short ones of withValue also written "-jN"
};

/// One word of the command line, or one option with its value.
struct CommandLineWord {
    bool positional = false;
    std::string name;                  // the option's name, or the positional word itself
    std::optional<std::string> value;  // always there for an option that takes one
    std::string written;               // the word as written, for "unknown option"
};

/// Passes every positional word and option to take, in order; a mistake take
/// returns, or the scanner's own ("unknown option '-x'", "--out needs a value"),
/// ends the scan and is returned.
std::optional<std::string> scanCommandLine(
    const std::vector<std::string>& args, const CommandLineNames& names,
    const std::function<std::optional<std::string>(const CommandLineWord&)>& take);

/// One entry of an option in the help: what is typed ("--leads N") and what
/// it does, its lines separated by '\n' as the help shows them from its column.
struct OptionHelp {
    std::string synopsis;
    std::string text;
};

/// Reads an option's value into the program's options: nothing, or the
/// mistake's words. name is the option as it was written.
using OptionValueReader =
    std::function<std::optional<std::string>(const std::string& name, const std::string& value)>;

/// One option of a program: a flag (flag set) or an option with a value (value set).
struct CommandLineOption {
    std::vector<std::string> names;  // as written: "--leads", "-j"; mistakes name the one written
    bool* flag = nullptr;            // a flag: set to true when given
    OptionValueReader value;         // an option that takes a value: reads it
    bool emptyRefused = false;       // "--name=" is refused as "--name needs a value"
    bool attached = false;           // its short names are also written with the value: "-jN"
    std::vector<OptionHelp> help;    // its entries in the help, in order; none: not shown

    /// The same option refusing "--name=" as "--name needs a value".
    CommandLineOption refusingEmpty() && {
        emptyRefused = true;
        return std::move(*this);
    }
    /// The same option with its short names also written with the value: "-jN".
    CommandLineOption writtenAttached() && {
        attached = true;
        return std::move(*this);
    }
};

/// A program's options, in the order of its help.
using CommandLineTable = std::vector<CommandLineOption>;

/// A flag: target becomes true when it is given.
CommandLineOption flagOption(std::vector<std::string> names, bool& target, std::vector<OptionHelp> help);

/// An option with a value that read reads.
CommandLineOption valueOption(std::vector<std::string> names, OptionValueReader read,
                              std::vector<OptionHelp> help);

/// An option whose value is any text, kept as written.
CommandLineOption textOption(std::vector<std::string> names, std::string& target,
                             std::vector<OptionHelp> help);

/// An option whose value is a whole number from low to high (readWholeNumber), handed to set.
CommandLineOption wholeNumberOption(std::vector<std::string> names, int64_t low, int64_t high,
                                    std::function<void(int64_t)> set, std::vector<OptionHelp> help);

/// The same, kept in target.
CommandLineOption wholeNumberOption(std::vector<std::string> names, int32_t& target, int32_t low,
                                    int32_t high, std::vector<OptionHelp> help);

/// value as a whole number from low to high: digits after at most one sign
/// ("+5" is 5, "05" is 5); nothing for anything else.
std::optional<int64_t> readWholeNumber(std::string_view value, int64_t low, int64_t high);

/// The words of every mistake in an option's value, the same in every program:
/// "NAME takes WHAT, not 'VALUE'".
std::string valueMistake(const std::string& name, const std::string& what, const std::string& value);

/// "NAME takes a whole number from LOW to HIGH, not 'VALUE'".
std::string wholeNumberMistake(const std::string& name, const std::string& value, int64_t low, int64_t high);

/// "NAME needs a value": none given, or (where the option refuses it) an empty one.
std::string missingValueMistake(const std::string& name);

/// "NAME takes no value": a flag written with one ("--force=yes").
std::string flagValueMistake(const std::string& name);

/// Reads args by table: each option to its flag or its reader, each
/// positional word to positional. The first mistake ends the reading and is
/// returned: the scanner's ("unknown option '-x'", "--out needs a value"), a
/// flag with a value, an empty value an option refuses, or a reader's.
std::optional<std::string> readCommandLine(
    const std::vector<std::string>& args, const CommandLineTable& table,
    const std::function<std::optional<std::string>(const std::string& word)>& positional);

/// The help's lines of the table's options: two spaces, the synopsis, and its
/// text from column on, on the same line when the synopsis leaves a space
/// before column, else from the next line.
std::string commandLineHelp(const CommandLineTable& table, std::size_t column);

/// A mistake on a program's command line; message is its line's text after "PROGRAM: ".
struct CommandLineMistake {
    std::string message;
};

/// Every program's exit status for a mistake on its command line.
constexpr int kCommandLineMistakeExit = 2;

/// Throws CommandLineMistake{message}.
[[noreturn]] void refuseCommandLine(std::string message);

/// The report of a mistake, two lines: "PROGRAM: message" and where to read more.
std::string commandLineMistakeLines(const std::string& program, const std::string& message);

}  // namespace tracemark
