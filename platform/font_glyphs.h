#pragma once
// The picture glyphs of the Japanese monospace font for a program without a window. They come
// from a module of their own (tracemark-glyphs.so, beside the program or in lib/tracemark/ of
// the installation) that holds SDL2, SDL2_ttf and fontconfig, opened only when text is to be
// drawn: a run that draws none never loads those libraries.

#include <memory>
#include <string>

#include "platform/glyphs.h"

namespace tracemark {

struct FontGlyphs {
    std::unique_ptr<GlyphSource> glyphs;  // null when no font could be opened
    std::string warning;                  // the line that says what is missing; empty when nothing is
};

/// Opens the module and, through it, the font. Never fails: without the module or a font the
/// glyphs are null and the warning says why.
FontGlyphs openFontGlyphs();

}  // namespace tracemark

/// The module's one entry point: fills result as openFontGlyphs describes.
extern "C" void tracemark_open_font_glyphs(tracemark::FontGlyphs* result);
