#pragma once
// The chart window's text lines, drawn with a TrueType font at the window's
// own pixel scale so that they stay sharp when the canvas is enlarged.

#include <memory>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/sdl_font.h"

struct SDL_Renderer;

namespace tracemark {

class TextLayer {
public:
    TextLayer();
    ~TextLayer();
    TextLayer(const TextLayer&) = delete;
    TextLayer& operator=(const TextLayer&) = delete;

    /// Opens the font; false (and no text drawn from then on) when it cannot be opened.
    bool load(const FontFile& font);

    /// Draws rows in white, one under the other, from (left, top) in output pixels,
    /// each kTextLineHeight * scale pixels high, over what is already drawn.
    /// With caretRow at 0 or more, a short bar marks the input position after
    /// the text of that row.
    void draw(SDL_Renderer* renderer, int left, int top, int scale, const std::vector<std::string>& rows,
              int caretRow);

    /// Frees the textures made for renderer; must happen before it is destroyed.
    void releaseTextures();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tracemark
