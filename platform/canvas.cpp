/*
 * Keeps a row-major buffer of 0x00BBGGRR pixels together with a pen position and a colour that the
 * drawing calls share. moveTo sets the pen, lineTo draws from it and leaves it at the line's end,
 * and fillRect and drawGlyphs paint in the current colour. Every write passes a bounds check or is
 * clipped, and the read side returns pixels and counts colours.
 */
#include "platform/canvas.h"

#include <algorithm>
#include <cstdlib>

namespace tracemark {

PixelCanvas::PixelCanvas(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, 0) {}

void PixelCanvas::clear() { std::fill(pixels_.begin(), pixels_.end(), 0u); }

void PixelCanvas::moveTo(int x, int y) {
    x_ = x;
    y_ = y;
}

void PixelCanvas::plot(int x, int y) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[static_cast<std::size_t>(y) * width_ + x] = color_;
}

void PixelCanvas::lineTo(int x1, int y1) {
    int x = x_, y = y_;
    // Integer Bresenham for every direction, where err tracks both axes and dy is kept negative;
    // from (0,0) to (3,1) it plots (0,0), (1,0), (2,1) and (3,1).
    const int dx = std::abs(x1 - x), sx = x < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y), sy = y < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        plot(x, y);
        if (x == x1 && y == y1) break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    // Leaving the pen at the end point lets successive lineTo calls join into a polyline.
    moveTo(x1, y1);
}

void PixelCanvas::fillRect(int x, int y, int width, int height) {
    // Each side is clipped to the canvas; a rectangle partly off the edge keeps only its inside
    // part, and a negative span becomes 0 below.
    const int left = std::max(x, 0), right = std::min(x + width, width_);
    const int top = std::max(y, 0), bottom = std::min(y + height, height_);
    for (int row = top; row < bottom; ++row)
        std::fill_n(pixels_.begin() + static_cast<std::ptrdiff_t>(row) * width_ + left,
                    std::max(0, right - left), color_);
}

namespace {

/// One colour channel (at shift) of background and foreground, mixed by coverage (0..255), rounded.
uint32_t mixChannel(uint32_t background, uint32_t foreground, uint32_t coverage, int shift) {
    const uint32_t b = (background >> shift) & 0xFF, f = (foreground >> shift) & 0xFF;
    // Adding 127 rounds to the nearest value: coverage 128 of white over black gives (255*128 +
    // 127) / 255 = 128, and coverage 255 gives the foreground exactly.
    return ((b * (255 - coverage) + f * coverage + 127) / 255) << shift;
}

}  // namespace

void PixelCanvas::drawGlyphs(int x, int y, const GlyphImage& text) {
    for (int row = 0; row < text.height; ++row) {
        for (int column = 0; column < text.width; ++column) {
            const uint32_t coverage = text.at(column, row);
            const int px = x + column, py = y + row;
            // Zero coverage leaves the pixel untouched.
            if (coverage == 0 || px < 0 || py < 0 || px >= width_ || py >= height_) continue;
            uint32_t& target = pixels_[static_cast<std::size_t>(py) * width_ + px];
            // Only the three colour channels are mixed, so the target's top byte ends up 0.
            target = mixChannel(target, color_, coverage, 0) | mixChannel(target, color_, coverage, 8) |
                     mixChannel(target, color_, coverage, 16);
        }
    }
}

uint32_t PixelCanvas::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

int PixelCanvas::countColor(uint32_t bgr) const {
    return static_cast<int>(std::count(pixels_.begin(), pixels_.end(), bgr));
}

int PixelCanvas::countColorInColumn(uint32_t bgr, int x) const {
    int n = 0;
    for (int y = 0; y < height_; ++y) n += pixel(x, y) == bgr;
    return n;
}

}  // namespace tracemark
