#pragma once
// How the regression engine reports to the console window.

#include <string_view>

#include "platform/windows.h"

namespace tracemark {

/// Writes one diagnostic: an empty line, then the text line exactly as given.
inline void writeDiagnostic(LineSink& console, std::string_view text) {
    console.writeLine("");
    console.writeLine(text);
}

}  // namespace tracemark
