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
    moveTo(x1, y1);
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
