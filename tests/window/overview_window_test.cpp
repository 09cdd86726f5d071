// The overview's picture in the SDL2 chart window and its letters from SDL2_ttf.

#include <gtest/gtest.h>

#include <vector>

#include "platform/sdl_font.h"
#include "platform/sdl_glyphs.h"
#include "platform/sdl_test_hooks.h"
#include "review/overview.h"
#include "tests/test_support.h"

namespace tracemark {
namespace {

// Glyphs are rendered by TtfGlyphs alone, with no window open; the test is skipped when no font
// with Japanese is found.
TEST(TtfGlyphs, RenderJapaneseTextWithoutAWindowWithinTheLineHeight) {
    const std::optional<FontFile> font = findJapaneseMonospaceFont();
    if (!font || !font->hasJapanese) GTEST_SKIP() << "no Japanese font (fonts-ipafont-gothic)";
    TtfGlyphs glyphs;
    ASSERT_TRUE(glyphs.load(*font));
    for (int lineHeight : {16, 32}) {
        const GlyphImage image = glyphs.render("要確認 12", lineHeight);
        EXPECT_LE(image.height, lineHeight);
        // The text must fill most of the line height without exceeding it, at both sizes.
        EXPECT_GE(image.height, lineHeight * 3 / 4);
        // Monospace: three full-width characters and three half-width ones.
        EXPECT_NEAR(image.width, 4.5 * image.height, image.height) << lineHeight;
        int full = 0;
        // Only fully covered pixels are counted, so anti-aliased edges alone cannot pass the
        // check.
        for (uint8_t coverage : image.coverage) full += coverage == 255;
        EXPECT_GT(full, lineHeight) << "solid strokes, not only edges";
    }
    // An empty string renders to an image of zero width.
    EXPECT_EQ(glyphs.render("", 16).width, 0);
}

TEST(SdlOverview, TheWindowShowsThePictureDrawnWithItsOwnGlyphs) {
    NoLines console;
    // Scale 1, so each frame pixel corresponds to exactly one picture pixel.
    std::unique_ptr<ChartWindow> window = sdl_test::makeWindowAtScale(console, 1);
    window->open();
    PeakTable peakR{};
    // Two peaks per lead for two leads, with the second lead's peaks shifted by 10 and 80 samples.
    peakR(1, 1) = 1000, peakR(2, 1) = 2000, peakR(1, 2) = 1010, peakR(2, 2) = 2080;
    PixelCanvas picture;
    drawOverview(picture, window->glyphs(), overviewGrid(reviewMarks(peakR, 2, 2)), "abc.txt   要確認 1");
    window->showPicture(picture);
    // The window's canvas must hold exactly the picture it was given, and the rendered frame must
    // match it pixel for pixel.
    EXPECT_TRUE(sdl_test::canvasOf(*window).pixels() == picture.pixels());
    const sdl_test::Frame frame = sdl_test::renderFrame(*window);
    int mismatches = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) mismatches += frame.at(x, y) != picture.pixel(x, y);
    EXPECT_EQ(mismatches, 0);
    // The title's letters are in the picture itself, in grey levels of the anti-aliased font.
    int lettered = 0;
    // The top 24 rows and left 200 columns hold the title text.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 200; ++x) lettered += picture.pixel(x, y) != 0;
    const std::optional<FontFile> font = findJapaneseMonospaceFont();
    // The lettering count is only asserted when a font is found.
    if (font) {
        EXPECT_GT(lettered, 100);
    }
}

}  // namespace
}  // namespace tracemark
