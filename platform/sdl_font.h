#pragma once
// Finding the chart window's font through fontconfig.

#include <optional>
#include <string>

namespace tracemark {

struct FontFile {
    std::string path;
    int faceIndex = 0;         // face within a font collection file
    bool hasJapanese = false;  // false: kana and kanji will not show properly
};

/// The monospace font fontconfig prefers for Japanese text. Without any
/// Japanese font it is whichever monospace font fontconfig offers instead;
/// nullopt only when fontconfig names no font file at all.
std::optional<FontFile> findJapaneseMonospaceFont();

/// The console line that tells the operator which package brings the font.
std::string missingJapaneseFontLine();

}  // namespace tracemark
