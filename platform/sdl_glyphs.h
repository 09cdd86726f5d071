#pragma once
// Glyphs for pictures, rendered with SDL2_ttf. Needs no window and no video
// driver, so a program without a window can draw text into a PixelCanvas.

#include <map>
#include <memory>

#include "platform/glyphs.h"
#include "platform/sdl_font.h"

namespace tracemark {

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
