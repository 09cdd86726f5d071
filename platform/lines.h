#pragma once
// Building the program's message lines.
//
// A free-form line is one blank column, then its items one after another: texts
// unchanged, integers right-aligned in 12 columns.

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/shown_text.h"
#include "platform/windows.h"

namespace tracemark {

/// An integer right-aligned in width columns (wider when it needs more).
inline std::string intField(long long value, int width) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%*lld", width, value);
    return buffer;
}

/// An integer item of a free-form line.
inline std::string intItem(long long value) { return intField(value, 12); }

/// Writes one free-form line: a blank column, then the items, shown as valid
/// UTF-8 (a file name's invalid bytes as \xHH).
template <typename... Items>
void say(LineSink& window, const Items&... items) {
    std::string line = " ";
    (line.append(std::string_view(items)), ...);
    window.writeLine(shownUtf8(line));
}

}  // namespace tracemark
