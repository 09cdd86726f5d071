#pragma once
// Text as pixels: where the letters of a picture drawn on a PixelCanvas come
// from. The SDL2_ttf realisation renders a TrueType font; tests use blocks.

#include <cstdint>
#include <string_view>
#include <vector>

namespace tracemark {

/// One line of text as coverage values, 0 (background) to 255 (full colour).
struct GlyphImage {
    int width = 0, height = 0;
    std::vector<uint8_t> coverage;  // row-major, width per row

    uint8_t at(int x, int y) const { return coverage[static_cast<std::size_t>(y) * width + x]; }
};

class GlyphSource {
public:
    virtual ~GlyphSource() = default;
    /// text (UTF-8) as one line at most lineHeight pixels high; an empty image
    /// when there is nothing to draw or no font.
    virtual GlyphImage render(std::string_view text, int lineHeight) const = 0;
};

/// Draws nothing: for a window that has no font.
class NoGlyphs final : public GlyphSource {
public:
    GlyphImage render(std::string_view, int) const override { return {}; }
};

/// Every character as a solid block half a line wide (a full line for
/// characters beyond ASCII, as a monospace Japanese font sets them) with one
/// blank column after it: text that tests can find and measure.
class BlockGlyphs final : public GlyphSource {
public:
    GlyphImage render(std::string_view text, int lineHeight) const override;
};

}  // namespace tracemark
