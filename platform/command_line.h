#pragma once
// The scanning of a program's command line: "--name value", "--name=value",
// flags, "--" before words that only look like options, "-" and other words
// as positional arguments, and short options written with their value ("-jN").

#include <functional>
#include <optional>
#include <set>
#include <string>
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
