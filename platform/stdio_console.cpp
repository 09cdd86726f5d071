/*
 * Writes each line to standard output and flushes it at once; reads lines from standard input,
 * dropping a trailing carriage return; end of input gives nullopt.
 */
#include "platform/stdio_console.h"

#include <iostream>
#include <string>

namespace tracemark {

void StdioConsole::writeLine(std::string_view line) { std::cout << line << '\n' << std::flush; }

std::optional<std::string> StdioConsole::readLine() {
    std::string line;
    if (!std::getline(std::cin, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace tracemark
