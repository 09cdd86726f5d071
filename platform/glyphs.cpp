/*
 * Draws text as test blocks: each character, measured by the byte length utf8LaidOutLength gives
 * for its lead byte, becomes a filled block with its top row, bottom row and last column left
 * blank.
 */
#include "platform/glyphs.h"

#include "platform/utf8.h"

namespace tracemark {

GlyphImage BlockGlyphs::render(std::string_view text, int lineHeight) const {
    std::vector<int> widths;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t bytes = utf8LaidOutLength(lead);
        widths.push_back(bytes == 1 ? lineHeight / 2 : lineHeight);
        at += bytes;
    }
    GlyphImage image;
    // Widths are gathered first so the image size is known before filling; a lineHeight under 2
    // leaves no inner row to fill, so the image stays empty.
    if (widths.empty() || lineHeight < 2) return image;
    for (int width : widths) image.width += width;
    image.height = lineHeight;
    image.coverage.assign(static_cast<std::size_t>(image.width) * image.height, 0);
    int left = 0;
    for (int width : widths) {
        for (int y = 1; y < lineHeight - 1; ++y)
            for (int x = left; x < left + width - 1; ++x)
                image.coverage[static_cast<std::size_t>(y) * image.width + x] = 255;
        left += width;
    }
    return image;
}

}  // namespace tracemark
