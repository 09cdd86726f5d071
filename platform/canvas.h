#pragma once
// The chart window's pixel canvas, the same code behind the SDL2 window and
// the scripted stand-in, so what the tests check is what the operator sees.

#include <cstdint>
#include <vector>

#include "platform/glyphs.h"

namespace tracemark {

/// Logical size of the chart canvas in pixels. The chart needs columns 0 to
/// 600 and rows 0 to 350; the rest shows marks of later beats and text lines.
inline constexpr int kCanvasWidth = 800;
inline constexpr int kCanvasHeight = 480;
/// Height of one text line in logical canvas pixels, and the text rows the
/// canvas holds.
inline constexpr int kTextLineHeight = 16;
inline constexpr int kTextRows = kCanvasHeight / kTextLineHeight;

class PixelCanvas {
public:
    PixelCanvas(int width = kCanvasWidth, int height = kCanvasHeight);

    int width() const { return width_; }
    int height() const { return height_; }

    /// Fills with black; keeps the current position and colour.
    void clear();
    void setColor(uint32_t bgr) { color_ = bgr; }
    uint32_t color() const { return color_; }
    void moveTo(int x, int y);
    /// Bresenham line from the current position to (x, y), both ends included;
    /// pixels outside the canvas are skipped.
    void lineTo(int x, int y);
    /// Fills the width x height pixels from (x, y) with the current colour,
    /// clipped at the canvas edge; nothing for an empty rectangle.
    void fillRect(int x, int y, int width, int height);
    /// Draws text with its top-left corner at (x, y) in the current colour,
    /// mixed with what is below by the glyphs' coverage; clipped at the edge.
    void drawGlyphs(int x, int y, const GlyphImage& text);

    /// Colour (0x00BBGGRR) at (x, y); 0 outside the canvas.
    uint32_t pixel(int x, int y) const;
    /// Row-major 0x00BBGGRR pixels, width() per row.
    const std::vector<uint32_t>& pixels() const { return pixels_; }
    /// Number of pixels holding colour.
    int countColor(uint32_t bgr) const;
    /// Number of pixels of column x holding colour.
    int countColorInColumn(uint32_t bgr, int x) const;

private:
    void plot(int x, int y);

    int width_, height_;
    std::vector<uint32_t> pixels_;
    int x_ = 0, y_ = 0;
    uint32_t color_ = 0xFFFFFF;
};

}  // namespace tracemark
