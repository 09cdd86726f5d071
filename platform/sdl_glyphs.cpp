#include "platform/sdl_glyphs.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <string>

namespace tracemark {

namespace {

int renderedHeight(TTF_Font* font) {
    if (TTF_FontHeight(font) <= 0) return 0;
    int width = 0, height = 0;
    // Tall capitals, deep descenders, the underscore and a kanji.
    if (TTF_SizeUTF8(font, "Agjy_要", &width, &height) != 0) return TTF_FontHeight(font);
    return std::max(height, TTF_FontHeight(font));
}

/// True when the underscore leaves pixels in its rendered line (it is not cut off below it).
bool drawsUnderscore(TTF_Font* font) {
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, "_", SDL_Color{255, 255, 255, 255});
    if (!rendered) return true;  // nothing to judge by: the size stays
    SDL_Surface* surface = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(rendered);
    if (!surface) return true;
    bool drawn = false;
    SDL_LockSurface(surface);
    for (int y = 0; y < surface->h && !drawn; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                                            static_cast<std::ptrdiff_t>(y) * surface->pitch);
        for (int x = 0; x < surface->w && !drawn; ++x) drawn = (row[x] >> 24) != 0;
    }
    SDL_UnlockSurface(surface);
    SDL_FreeSurface(surface);
    return drawn;
}

}  // namespace

void fitFontToLine(TTF_Font* font, int lineHeight) {
    for (int size = lineHeight; size > 1; --size) {
        TTF_SetFontSize(font, size);
        if (renderedHeight(font) <= lineHeight && drawsUnderscore(font)) return;
    }
}

// One open face per line height asked for, kept for the life of the source.
struct TtfGlyphs::Fonts {
    FontFile file;
    bool ttfStarted = false;
    bool loaded = false;
    std::map<int, TTF_Font*> bySize;

    TTF_Font* forLineHeight(int lineHeight);
};

TTF_Font* TtfGlyphs::Fonts::forLineHeight(int lineHeight) {
    if (auto found = bySize.find(lineHeight); found != bySize.end()) return found->second;
    TTF_Font* font = openFontFace(file, lineHeight);
    // The point size is near the line height; shrink until a rendered line
    // fits, which SDL_ttf can make a row taller than the font's own height.
    if (font) fitFontToLine(font, lineHeight);
    bySize[lineHeight] = font;
    return font;
}

TtfGlyphs::TtfGlyphs() : fonts_(std::make_unique<Fonts>()) {}

TtfGlyphs::~TtfGlyphs() {
    for (auto& [size, font] : fonts_->bySize)
        if (font) TTF_CloseFont(font);
    if (fonts_->ttfStarted) TTF_Quit();
}

bool TtfGlyphs::load(const FontFile& font) {
    if (!fonts_->ttfStarted) {
        if (TTF_Init() != 0) return false;
        fonts_->ttfStarted = true;
    }
    fonts_->file = font;
    // Opening one size now tells whether the file is a font at all.
    fonts_->loaded = true;
    fonts_->loaded = fonts_->forLineHeight(16) != nullptr;
    return fonts_->loaded;
}

GlyphImage TtfGlyphs::render(std::string_view text, int lineHeight) const {
    GlyphImage image;
    if (!fonts_->loaded || text.empty() || lineHeight < 2) return image;
    TTF_Font* font = fonts_->forLineHeight(lineHeight);
    if (!font) return image;
    const std::string line(text);
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, line.c_str(), SDL_Color{255, 255, 255, 255});
    if (!rendered) return image;
    // Blended text is white with the coverage in the alpha channel.
    SDL_Surface* surface = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(rendered);
    if (!surface) return image;
    SDL_LockSurface(surface);
    image.width = surface->w;
    // A font that cannot get small enough is cut at the line's height.
    image.height = std::min(surface->h, lineHeight);
    image.coverage.resize(static_cast<std::size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                                            static_cast<std::ptrdiff_t>(y) * surface->pitch);
        for (int x = 0; x < image.width; ++x)
            image.coverage[static_cast<std::size_t>(y) * image.width + x] =
                static_cast<uint8_t>(row[x] >> 24);
    }
    SDL_UnlockSurface(surface);
    SDL_FreeSurface(surface);
    return image;
}

}  // namespace tracemark
