// The module tracemark-glyphs.so: the picture glyphs of SDL2_ttf, found through fontconfig, for
// the programs that open it with openFontGlyphs.

#include <memory>
#include <optional>

#include "platform/font_glyphs.h"
#include "platform/sdl_font.h"
#include "platform/sdl_glyphs.h"

extern "C" void tracemark_open_font_glyphs(tracemark::FontGlyphs* result) {
    using namespace tracemark;
    auto ttf = std::make_unique<TtfGlyphs>();
    const std::optional<FontFile> font = findJapaneseMonospaceFont();
    const bool loaded = font && ttf->load(*font);
    if (loaded) result->glyphs = std::move(ttf);
    if (!loaded || !font->hasJapanese) result->warning = missingJapaneseFontLine();
}
