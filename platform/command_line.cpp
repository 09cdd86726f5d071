#include "platform/command_line.h"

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
        if (std::size_t equals = arg.find('='); arg.starts_with("--") && equals != std::string::npos) {
            word.name = arg.substr(0, equals);
            word.value = arg.substr(equals + 1);
        } else {
            for (const std::string& shortName : names.attached)
                if (arg.starts_with(shortName) && arg.size() > shortName.size()) {
                    word.name = shortName;
                    word.value = arg.substr(shortName.size());
                    break;
                }
        }
        if (!names.flags.count(word.name)) {
            if (!names.withValue.count(word.name)) return "unknown option '" + arg + "'";
            if (!word.value) {
                if (at + 1 >= args.size()) return word.name + " needs a value";
                word.value = args[++at];
            }
        }
        if (auto mistake = take(word)) return mistake;
    }
    return std::nullopt;
}

void refuseCommandLine(std::string message) { throw CommandLineMistake{std::move(message)}; }

std::string commandLineMistakeLines(const std::string& program, const std::string& message) {
    return program + ": " + message + "\nTry '" + program + " --help' for more.\n";
}

}  // namespace tracemark
