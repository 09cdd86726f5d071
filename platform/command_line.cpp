/*
 * Parses an argument vector against a table of options in two layers. scanCommandLine splits each
 * argument into a name and an optional value, checking only that the name is known and that a
 * value is present, and readCommandLine builds the name sets from the table and hands each word to
 * its option's flag or reader. The option builders wrap a target variable or a callback into a
 * reader, so those variables must outlive the table. The first mistake ends the scan and is
 * returned as a message, and commandLineHelp lays out the table's help entries in aligned columns.
 */
#include "platform/command_line.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace tracemark {

std::optional<std::string> scanCommandLine(
    const std::vector<std::string>& args, const CommandLineNames& names,
    const std::function<std::optional<std::string>(const CommandLineWord&)>& take) {
    bool onlyPositional = false;
    for (std::size_t at = 0; at < args.size(); ++at) {
        const std::string& arg = args[at];
        CommandLineWord word;
        word.written = arg;
        // A lone "-" and anything after "--" are positional, so a negative number meant as a
        // positional word must follow "--".
        if (onlyPositional || arg.size() < 2 || arg[0] != '-') {
            word.positional = true;
            word.name = arg;
            if (auto mistake = take(word)) return mistake;
            continue;
        }
        if (arg == "--") {
            onlyPositional = true;
            continue;
        }
        word.name = arg;
        // Only long names split at '=', and only at the first one: "--out=a=b" gives the name
        // "--out" and the value "a=b".
        if (std::size_t equals = arg.find('='); arg.starts_with("--") && equals != std::string::npos) {
            word.name = arg.substr(0, equals);
            word.value = arg.substr(equals + 1);
        } else {
            // An attached short name takes the rest of the argument as its value, so "-n5" gives
            // "-n" and "5"; the first name in the set that is a prefix wins.
            for (const std::string& shortName : names.attached)
                if (arg.starts_with(shortName) && arg.size() > shortName.size()) {
                    word.name = shortName;
                    word.value = arg.substr(shortName.size());
                    break;
                }
        }
        // A flag written with a value passes here and is refused in take, which names that
        // mistake.
        if (!names.flags.count(word.name)) {
            if (!names.withValue.count(word.name)) return "unknown option '" + arg + "'";
            if (!word.value) {
                if (at + 1 >= args.size()) return word.name + " needs a value";
                // The next argument becomes the value even when it starts with '-', so "-o -x"
                // sets -o to "-x".
                word.value = args[++at];
            }
        }
        if (auto mistake = take(word)) return mistake;
    }
    return std::nullopt;
}

CommandLineOption flagOption(std::vector<std::string> names, bool& target, std::vector<OptionHelp> help) {
    CommandLineOption option;
    option.names = std::move(names);
    option.flag = &target;
    option.help = std::move(help);
    return option;
}

CommandLineOption valueOption(std::vector<std::string> names, OptionValueReader read,
                              std::vector<OptionHelp> help) {
    CommandLineOption option;
    option.names = std::move(names);
    option.value = std::move(read);
    option.help = std::move(help);
    return option;
}

CommandLineOption textOption(std::vector<std::string> names, std::string& target,
                             std::vector<OptionHelp> help) {
    // The lambda holds a reference to target, which must outlive every use of the returned option.
    auto keep = [&target](const std::string&, const std::string& value) -> std::optional<std::string> {
        target = value;
        return std::nullopt;
    };
    return valueOption(std::move(names), keep, std::move(help));
}

CommandLineOption wholeNumberOption(std::vector<std::string> names, int64_t low, int64_t high,
                                    std::function<void(int64_t)> set, std::vector<OptionHelp> help) {
    auto read = [low, high, set = std::move(set)](const std::string& name,
                                                  const std::string& value) -> std::optional<std::string> {
        std::optional<int64_t> number = readWholeNumber(value, low, high);
        // A malformed value and one out of range give the same message, which states the range.
        if (!number) return wholeNumberMistake(name, value, low, high);
        set(*number);
        return std::nullopt;
    };
    return valueOption(std::move(names), std::move(read), std::move(help));
}

CommandLineOption wholeNumberOption(std::vector<std::string> names, int32_t& target, int32_t low,
                                    int32_t high, std::vector<OptionHelp> help) {
    return wholeNumberOption(
        std::move(names), low, high, [&target](int64_t number) { target = static_cast<int32_t>(number); },
        std::move(help));
}

std::optional<int64_t> readWholeNumber(std::string_view value, int64_t low, int64_t high) {
    // One sign at most, and a digit after it: "-", "+-5" and "--5" are no numbers.
    const bool plus = value.starts_with('+');
    if (plus) value.remove_prefix(1);
    // Once a '+' has been stripped, a '-' is not skipped, so the digit check refuses "+-5".
    const std::size_t first = !plus && value.starts_with('-') ? 1 : 0;
    if (first >= value.size() || value[first] < '0' || value[first] > '9') return std::nullopt;
    int64_t number = 0;
    // from_chars reports overflow as an error, so a value beyond int64 is refused instead of
    // wrapping.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || end != value.data() + value.size() || number < low || number > high)
        return std::nullopt;
    return number;
}

std::string valueMistake(const std::string& name, const std::string& what, const std::string& value) {
    return name + " takes " + what + ", not '" + value + "'";
}

std::string wholeNumberMistake(const std::string& name, const std::string& value, int64_t low, int64_t high) {
    return valueMistake(name, "a whole number from " + std::to_string(low) + " to " + std::to_string(high),
                        value);
}

std::string missingValueMistake(const std::string& name) { return name + " needs a value"; }

std::string flagValueMistake(const std::string& name) { return name + " takes no value"; }

std::optional<std::string> readCommandLine(
    const std::vector<std::string>& args, const CommandLineTable& table,
    const std::function<std::optional<std::string>(const std::string& word)>& positional) {
    CommandLineNames names;
    for (const CommandLineOption& option : table)
        for (const std::string& name : option.names) {
            (option.flag ? names.flags : names.withValue).insert(name);
            if (option.attached && !name.starts_with("--")) names.attached.insert(name);
        }
    auto take = [&](const CommandLineWord& word) -> std::optional<std::string> {
        if (word.positional) return positional(word.name);
        for (const CommandLineOption& option : table) {
            if (std::find(option.names.begin(), option.names.end(), word.name) == option.names.end())
                continue;
            if (option.flag) {
                if (word.value) return flagValueMistake(word.name);
                *option.flag = true;
                return std::nullopt;
            }
            // The scanner sets a value for every non-flag name, so "--name=" reaches this point
            // with an empty value.
            if (option.emptyRefused && word.value->empty()) return missingValueMistake(word.name);
            return option.value(word.name, *word.value);
        }
        return std::nullopt;  // the scanner passes only the table's names
    };
    return scanCommandLine(args, names, take);
}

std::string commandLineHelp(const CommandLineTable& table, std::size_t column) {
    std::string lines;
    for (const CommandLineOption& option : table)
        for (const OptionHelp& entry : option.help) {
            std::string line = "  " + entry.synopsis;
            std::size_t at = 0;
            // A synopsis too long to leave one space before column goes on a line of its own, and
            // the text starts on the next, padded line.
            if (line.size() + 1 > column) {
                lines += line + "\n";
                line.clear();
            }
            // Each '\n'-separated piece of the text gets its own line padded to column; a text
            // ending in '\n' adds a final blank line, and an empty text still gives one line.
            do {
                std::size_t end = entry.text.find('\n', at);
                if (end == std::string::npos) end = entry.text.size();
                line.resize(column, ' ');
                lines += line + entry.text.substr(at, end - at) + "\n";
                line.clear();
                at = end + 1;
            } while (at <= entry.text.size());
        }
    return lines;
}

// Throws, so control leaves through the nearest handler of CommandLineMistake instead of
// returning.
void refuseCommandLine(std::string message) { throw CommandLineMistake{std::move(message)}; }

std::string commandLineMistakeLines(const std::string& program, const std::string& message) {
    // For program "tm" and message "x" this gives "tm: x" and then "Try 'tm --help' for more.",
    // each ending in a newline.
    return program + ": " + message + "\nTry '" + program + " --help' for more.\n";
}

}  // namespace tracemark
