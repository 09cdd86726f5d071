#include "platform/sdl_text_layer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include "platform/sdl_glyphs.h"

namespace tracemark {

namespace {

struct TextureDeleter {
    void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};
using Texture = std::unique_ptr<SDL_Texture, TextureDeleter>;

/// One rendered row, kept until its text or the scale changes.
struct RenderedRow {
    std::string text;
    Texture texture;
    int width = 0, height = 0;
};

}  // namespace

struct TextLayer::Impl {
    TTF_Font* font = nullptr;
    bool ttfStarted = false;
    int scale = 0;  // scale the font size and the rows were made for
    std::vector<RenderedRow> rows;

    void fitFontTo(int scale);
    const RenderedRow& row(SDL_Renderer* renderer, std::size_t index, const std::string& text);
};

TextLayer::TextLayer() : impl_(std::make_unique<Impl>()) {}

TextLayer::~TextLayer() {
    releaseTextures();
    if (impl_->font) TTF_CloseFont(impl_->font);
    if (impl_->ttfStarted) TTF_Quit();
}

bool TextLayer::load(const FontFile& font) {
    if (!impl_->ttfStarted) {
        if (TTF_Init() != 0) return false;
        impl_->ttfStarted = true;
    }
    impl_->font = openFontFace(font, kTextLineHeight);
    return impl_->font != nullptr;
}

// The largest size whose lines fit the row height with every glyph whole, so rows never overlap
// and an underscore is not lost under its row.
void TextLayer::Impl::fitFontTo(int newScale) {
    const int rowHeight = kTextLineHeight * newScale;
    fitFontToLine(font, rowHeight);
    scale = newScale;
    rows.clear();
}

const RenderedRow& TextLayer::Impl::row(SDL_Renderer* renderer, std::size_t index, const std::string& text) {
    if (rows.size() <= index) rows.resize(index + 1);
    RenderedRow& row = rows[index];
    if (row.texture && row.text == text) return row;
    row = RenderedRow{text, nullptr, 0, 0};
    if (text.empty()) return row;  // SDL_ttf renders nothing for an empty text
    SDL_Surface* surface = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255});
    if (!surface) return row;
    row.texture.reset(SDL_CreateTextureFromSurface(renderer, surface));
    row.width = surface->w;
    row.height = surface->h;
    SDL_FreeSurface(surface);
    return row;
}

void TextLayer::draw(SDL_Renderer* renderer, int left, int top, int scale,
                     const std::vector<std::string>& rows, int caretRow) {
    if (!impl_->font) return;
    if (scale != impl_->scale) impl_->fitFontTo(scale);
    const int rowHeight = kTextLineHeight * scale;
    int caretX = left, caretY = top;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const RenderedRow& row = impl_->row(renderer, i, rows[i]);
        const int y = top + static_cast<int>(i) * rowHeight;
        if (row.texture) {
            const SDL_Rect where{left, y, row.width, row.height};
            SDL_RenderCopy(renderer, row.texture.get(), nullptr, &where);
        }
        if (static_cast<int>(i) == caretRow) {
            caretX = left + row.width;
            caretY = y;
        }
    }
    if (caretRow >= 0) {
        // Two pixel rows above the row's last two: under the menu line, the
        // answer's row ends on the first rows of the beat marks.
        SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
        const SDL_Rect bar{caretX, caretY + rowHeight - 4 * scale, kTextLineHeight / 2 * scale, 2 * scale};
        SDL_RenderFillRect(renderer, &bar);
    }
}

void TextLayer::releaseTextures() {
    impl_->rows.clear();
    impl_->scale = 0;
}

}  // namespace tracemark
