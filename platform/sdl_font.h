#pragma once
// Finding the chart window's font through fontconfig.

#include <optional>
#include <string>

typedef struct _TTF_Font TTF_Font;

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

/// Opens the face of file at pointSize from the file's bytes mapped into memory once for the
/// whole run and shared by every face and size opened from it, so that glyphs are read from
/// memory, not from the file a few kilobytes and a seek at a time. Where the file cannot be
/// mapped it is opened by its path as before; nullptr when it is no font. SDL_ttf must be started.
TTF_Font* openFontFace(const FontFile& file, int pointSize);

/// The console line that tells the operator which package brings the font.
std::string missingJapaneseFontLine();

}  // namespace tracemark
