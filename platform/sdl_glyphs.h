#pragma once
// Glyphs for pictures, rendered with SDL2_ttf. Needs no window and no video
// driver, so a program without a window can draw text into a PixelCanvas.

#include <map>
#include <memory>

#include "platform/glyphs.h"
#include "platform/sdl_font.h"

struct _TTF_Font;  // SDL_ttf's TTF_Font

namespace tracemark {

/// Sets font to the largest size, from lineHeight down, whose lines fit
/// lineHeight pixel rows with every glyph whole: tall capitals, the deepest
/// descenders, and the underscore, which some fonts (IPA Gothic at 16 pixels)
/// draw below their own descent, where SDL_ttf cuts it off.
void fitFontToLine(_TTF_Font* font, int lineHeight);

class TtfGlyphs final : public GlyphSource {
public:
    TtfGlyphs();
    ~TtfGlyphs() override;
    TtfGlyphs(const TtfGlyphs&) = delete;
    TtfGlyphs& operator=(const TtfGlyphs&) = delete;

    /// Opens font; false when it cannot be opened (render then gives empty images).
    bool load(const FontFile& font);

    /// Anti-aliased text in the largest font size whose line fits lineHeight.
    GlyphImage render(std::string_view text, int lineHeight) const override;

private:
    struct Fonts;
    std::unique_ptr<Fonts> fonts_;
};

}  // namespace tracemark
