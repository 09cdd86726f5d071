// The SDL2 chart window under SDL's offscreen driver, driven by events pushed
// into SDL's queue before the window's wait takes them.

#include "platform/sdl_chart_window.h"

#include <SDL_keycode.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sdl_font.h"
#include "platform/sdl_glyphs.h"
#include "platform/sdl_test_hooks.h"

namespace tracemark {
namespace {

using sdl_test::Button;
using sdl_test::Key;

struct LinesWritten : LineSink {
    std::vector<std::string> lines;
    void writeLine(std::string_view line) override { lines.emplace_back(line); }
};

class SdlChartWindowTest : public ::testing::Test {
protected:
    /// Opens a window at scale 2 so that the mapping between window and canvas pixels is exercised.
    void SetUp() override {
        window = sdl_test::makeWindowAtScale(console, 2);
        window->open();
    }

    LinesWritten console;
    std::unique_ptr<ChartWindow> window;
};

/// Pushes keystrokes: "\b" is Backspace, "\n" is Return, anything else is typed text.
void pushKeystrokes(const std::vector<std::string>& strokes) {
    for (const std::string& stroke : strokes) {
        if (stroke == "\b") {
            sdl_test::pushKey(Key::Backspace);
        } else if (stroke == "\n") {
            sdl_test::pushKey(Key::Return);
        } else {
            sdl_test::pushText(stroke);
        }
    }
}

TEST_F(SdlChartWindowTest, ReadsTypedLinesWithBackspaceEditing) {
    struct Case {
        std::vector<std::string> strokes;
        std::string line;
    } cases[] = {
        {{"ab", "\b", "c", "\n"}, "ac"},
        {{"誘導", "\b", "\n"}, "誘"},    // Backspace takes a whole three-byte character
        {{"\b", "\b", "x", "\n"}, "x"},  // Backspace on an empty line does nothing
        {{"\n"}, ""},                    // an empty line is a line
        {{"s", "\n", "t", "\n"}, "s"},   // Return ends the line; the rest waits for the next read
    };
    for (const Case& c : cases) {
        pushKeystrokes(c.strokes);
        EXPECT_EQ(window->readLine(), c.line);
        // The typed line stays on screen as a text row.
        EXPECT_EQ(sdl_test::shownRowsOf(*window).back(), c.line);
    }
    EXPECT_EQ(window->readLine(), "t");
}

TEST_F(SdlChartWindowTest, RightDoubleClickIsAPressThenADoubleClick) {
    sdl_test::pushPress(*window, Button::Right, 1, 601, 299);
    sdl_test::pushPress(*window, Button::Right, 2, 601, 299);
    const int mask = kLeftPress | kRightPress | kRightDoubleClick;
    const MouseEvent press = window->waitOnMouseEvent(mask);
    EXPECT_EQ(press.event, kRightPress);
    EXPECT_EQ(press.x, 601);
    EXPECT_EQ(press.y, 299);
    EXPECT_EQ(window->waitOnMouseEvent(mask).event, kRightDoubleClick);
}

TEST_F(SdlChartWindowTest, SecondPressOfALeftDoubleClickIsNoPress) {
    sdl_test::pushPress(*window, Button::Left, 1, 15, 40);
    sdl_test::pushPress(*window, Button::Left, 2, 16, 40);
    sdl_test::pushPress(*window, Button::Left, 3, 17, 40);  // a third press counts again
    const int mask = kLeftPress | kRightPress | kRightDoubleClick;
    EXPECT_EQ(window->waitOnMouseEvent(mask).x, 15);
    const MouseEvent next = window->waitOnMouseEvent(mask);
    EXPECT_EQ(next.event, kLeftPress);
    EXPECT_EQ(next.x, 17);
}

TEST_F(SdlChartWindowTest, EventsOutsideTheMaskEndNoWait) {
    sdl_test::pushPress(*window, Button::Right, 1, 100, 10);
    sdl_test::pushPress(*window, Button::Right, 2, 100, 10);
    sdl_test::pushPress(*window, Button::Left, 1, 0, 0);
    const MouseEvent event = window->waitOnMouseEvent(kLeftPress);
    EXPECT_EQ(event.event, kLeftPress);
    EXPECT_EQ(event.x, 0);
    EXPECT_EQ(event.y, 0);
}

TEST_F(SdlChartWindowTest, PressesDuringALineAndKeysDuringAWaitAreDropped) {
    sdl_test::pushPress(*window, Button::Left, 1, 1, 1);
    pushKeystrokes({"x", "\n"});
    EXPECT_EQ(window->readLine(), "x");

    pushKeystrokes({"s", "\n"});
    sdl_test::pushPress(*window, Button::Left, 1, 2, 2);
    EXPECT_EQ(window->waitOnMouseEvent(kLeftPress).x, 2);  // not the press made during the line
    // The s and its Return came before the press: the next question never sees them.
    pushKeystrokes({"y", "\n"});
    EXPECT_EQ(window->readLine(), "y");
}

TEST_F(SdlChartWindowTest, KeysACorrectionDoesNotUseNeverReachTheSaveQuestion) {
    // Two presses of a key no page uses, then Escape: the save question that follows reads only its y.
    sdl_test::pushKeyCode(SDLK_z);
    sdl_test::pushText("z");
    sdl_test::pushKeyCode(SDLK_z);
    sdl_test::pushText("z");
    sdl_test::pushKeyCode(SDLK_ESCAPE);
    const MouseEvent event = window->waitOnMouseOrKey(kLeftPress | kRightPress | kRightDoubleClick);
    EXPECT_EQ(event.event, kKeyEvent);
    EXPECT_EQ(static_cast<int>(event.key), static_cast<int>(ChartKey::Escape));
    pushKeystrokes({"y", "\n"});
    EXPECT_EQ(window->readLine(), "y");
}

TEST_F(SdlChartWindowTest, KeyWaitsReturnTheKeysWithTheirModifiers) {
    // What SDL reports for each key; keys that type a character report the
    // key code first, then the character.
    sdl_test::pushKeyCode(SDLK_RIGHT);
    sdl_test::pushKeyCode(SDLK_PAGEDOWN);
    sdl_test::pushKeyCode(SDLK_TAB);
    sdl_test::pushKeyCode(SDLK_TAB, KMOD_LSHIFT);
    sdl_test::pushKeyCode(SDLK_z, KMOD_LCTRL);
    sdl_test::pushKeyCode(SDLK_y, KMOD_RCTRL);
    sdl_test::pushKeyCode(SDLK_z);  // a plain z is no key of the wait: dropped
    sdl_test::pushText("z");
    sdl_test::pushKeyCode(SDLK_u);
    sdl_test::pushText("u");
    sdl_test::pushKeyCode(SDLK_u, KMOD_LSHIFT);
    sdl_test::pushText("U");
    sdl_test::pushKeyCode(SDLK_SPACE);
    sdl_test::pushText(" ");
    sdl_test::pushKeyCode(SDLK_HOME);
    sdl_test::pushKeyCode(SDLK_ESCAPE);
    const ChartKey expected[] = {ChartKey::Right, ChartKey::PageDown, ChartKey::Tab,    ChartKey::ShiftTab,
                                 ChartKey::CtrlZ, ChartKey::CtrlY,    ChartKey::LowerU, ChartKey::UpperU,
                                 ChartKey::Space, ChartKey::Home,     ChartKey::Escape};
    const int mask = kLeftPress | kRightPress | kRightDoubleClick;
    for (ChartKey key : expected) {
        const MouseEvent event = window->waitOnMouseOrKey(mask);
        EXPECT_EQ(event.event, kKeyEvent);
        EXPECT_EQ(static_cast<int>(event.key), static_cast<int>(key));
    }
    // Nothing reaches the next line: u, U and the space were taken as keys, the z dropped.
    pushKeystrokes({"\n"});
    EXPECT_EQ(window->readLine(), "");
}

TEST_F(SdlChartWindowTest, BAndPAreKeysOfAWaitInEitherCase) {
    // The beat view's b and the carrying p, typed as characters; a plain q stays typed text.
    for (const char* text : {"b", "B", "p", "P", "q"}) {
        sdl_test::pushKeyCode(static_cast<unsigned char>(text[0]) | 0x20);
        sdl_test::pushText(text);
    }
    const ChartKey expected[] = {ChartKey::LetterB, ChartKey::LetterB, ChartKey::LetterP, ChartKey::LetterP};
    for (ChartKey key : expected) {
        const MouseEvent event = window->waitOnMouseOrKey(kLeftPress | kRightPress);
        EXPECT_EQ(event.event, kKeyEvent);
        EXPECT_EQ(static_cast<int>(event.key), static_cast<int>(key));
    }
    pushKeystrokes({"\n"});
    EXPECT_EQ(window->readLine(), "q");
}

TEST_F(SdlChartWindowTest, MouseEventsOfAKeyWaitAreThoseOfAMouseWait) {
    sdl_test::pushPress(*window, Button::Left, 1, 15, 40);
    sdl_test::pushPress(*window, Button::Left, 2, 16, 40);  // no press
    sdl_test::pushPress(*window, Button::Right, 1, 601, 299);
    sdl_test::pushPress(*window, Button::Right, 2, 601, 299);
    const int mask = kLeftPress | kRightPress | kRightDoubleClick;
    for (int expected : {kLeftPress, kRightPress, kRightDoubleClick}) {
        const MouseEvent event = window->waitOnMouseOrKey(mask);
        EXPECT_EQ(event.event, expected);
        EXPECT_EQ(static_cast<int>(event.key), static_cast<int>(ChartKey::None));
    }
    // A mouse wait without keys lets them pass, as before.
    sdl_test::pushKeyCode(SDLK_ESCAPE);
    sdl_test::pushPress(*window, Button::Left, 1, 3, 4);
    EXPECT_EQ(window->waitOnMouseEvent(mask).x, 3);
    sdl_test::pushQuit();
    EXPECT_EQ(window->waitOnMouseOrKey(mask).event, kWindowClosedEvent);
}

TEST_F(SdlChartWindowTest, LinesAtFixedRowsStayBelowTheRunningLines) {
    window->writeLine(" header");
    window->writeLineAtRow(28, " status");
    window->writeLineAtRow(29, " keys");
    window->writeLineAtRow(29, " keys again");       // replaces the row's line
    window->writeLineAtRow(30, " past the canvas");  // no such row: dropped
    std::vector<std::string> shown = sdl_test::shownRowsOf(*window);
    ASSERT_EQ(shown.size(), 30u);
    EXPECT_EQ(shown[0], " header");
    EXPECT_EQ(shown[1], "");
    EXPECT_EQ(shown[28], " status");
    EXPECT_EQ(shown[29], " keys again");

    // Running lines that reach a fixed row hide it.
    for (int i = 1; i <= 28; ++i) window->writeLine(" line");
    shown = sdl_test::shownRowsOf(*window);
    ASSERT_EQ(shown.size(), 30u);
    EXPECT_EQ(shown[28], " line");
    EXPECT_EQ(shown[29], " keys again");

    window->clearScreen();
    EXPECT_TRUE(sdl_test::shownRowsOf(*window).empty());
}

TEST_F(SdlChartWindowTest, CloseRequestEndsEveryLaterWait) {
    for (const bool windowManagerClose : {true, false}) {
        SCOPED_TRACE(windowManagerClose ? "close button" : "quit request");
        window = sdl_test::makeWindowAtScale(console, 1);
        window->open();
        pushKeystrokes({"ab"});
        windowManagerClose ? sdl_test::pushCloseRequest(*window) : sdl_test::pushQuit();
        EXPECT_EQ(window->readLine(), std::nullopt);
        EXPECT_EQ(window->waitOnMouseEvent(kLeftPress).event, kWindowClosedEvent);
        EXPECT_EQ(window->readLine(), std::nullopt);
    }
}

TEST_F(SdlChartWindowTest, TheCloseButtonAsksFirstWhenTheProgramWantsTo) {
    int asked = 0;
    std::vector<std::vector<std::string>> shownWhileAsking;
    std::string answer;
    window->setCloseConfirmation([&] {
        ++asked;
        window->moveTextToRow(24);
        window->writeLine(" save? <y/n>");
        shownWhileAsking.push_back(sdl_test::shownRowsOf(*window));
        answer = window->readLine().value_or("");
        return answer == "y";
    });
    window->writeLine(" menu");
    window->writeLineAtRow(23, " added menu");
    // Anything but y: the line being typed goes on where it was.
    pushKeystrokes({"ab"});
    sdl_test::pushCloseRequest(*window);
    sdl_test::pushQuit();  // a quit request beside the close request is the same request
    pushKeystrokes({"z", "\n", "c", "\n"});
    EXPECT_EQ(window->readLine(), "abc");
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(shownWhileAsking.size(), 1u);
    EXPECT_EQ(shownWhileAsking[0][23], " added menu");
    EXPECT_EQ(shownWhileAsking[0][24], " save? <y/n>");
    const std::vector<std::string> shown = sdl_test::shownRowsOf(*window);
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0], " menu");
    EXPECT_EQ(shown[1], "abc");
    EXPECT_EQ(shown.size(), 24u);  // the question has gone again

    // y: the window closes, in a mouse wait too.
    sdl_test::pushCloseRequest(*window);
    pushKeystrokes({"y", "\n"});
    EXPECT_EQ(window->waitOnMouseEvent(kLeftPress).event, kWindowClosedEvent);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(window->readLine(), std::nullopt);
}

TEST_F(SdlChartWindowTest, TheClickThatGivesTheKeyboardDoesNothingElse) {
    // The press comes while the window lacks the keyboard, then the keyboard comes.
    sdl_test::pushFocusChange(*window, false);
    sdl_test::pushPress(*window, Button::Left, 1, 1, 1);
    sdl_test::pushFocusChange(*window, true);
    sdl_test::pushPress(*window, Button::Left, 1, 2, 2);
    EXPECT_EQ(window->waitOnMouseEvent(kLeftPress).x, 2);
    // The keyboard comes first, the press that brought it right after.
    sdl_test::pushFocusChange(*window, false);
    sdl_test::pushFocusChange(*window, true);
    sdl_test::pushPress(*window, Button::Right, 1, 3, 3);
    sdl_test::pushPress(*window, Button::Right, 1, 4, 4);
    EXPECT_EQ(window->waitOnMouseEvent(kRightPress).x, 4);
}

TEST_F(SdlChartWindowTest, TitleTextRowsBelowTheChartAndWrappedLines) {
    window->setTitle("TRACEMARK — abc.txt");
    EXPECT_EQ(sdl_test::titleOf(*window), "TRACEMARK — abc.txt");

    // A line wider than the window goes on in the next row; a typed line stops at the edge.
    window->writeLine(std::string(150, 'a'));
    std::string wide = " " + std::string(60, 'b');
    for (int i = 0; i < 20; ++i) wide += "導";
    window->writeLine(wide + "!");
    std::vector<std::string> shown = sdl_test::shownRowsOf(*window);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0], std::string(100, 'a'));
    EXPECT_EQ(shown[1], std::string(50, 'a'));
    // 61 columns, then 19 full-width characters fit (99 columns); the 20th goes on.
    EXPECT_EQ(shown[2].size(), 61u + 19 * 3);
    EXPECT_EQ(shown[3], "導!");
    for (int i = 0; i < 6; ++i) sdl_test::pushText(std::string(30, 'c'));
    pushKeystrokes({"\n"});
    EXPECT_EQ(window->readLine(), std::string(100, 'c'));

    // Lines under the chart: the text position moves down without hiding fixed rows.
    window->clearScreen();
    window->setColorRgb(0xFFFF00);
    window->moveTo(15, 30);
    window->lineTo(15, 269);
    window->drawText(0, 304, "0 s");
    window->writeLine(" menu");
    window->writeLineAtRow(23, " added menu");
    window->moveTextToRow(24);
    window->writeLine(" question");
    shown = sdl_test::shownRowsOf(*window);
    ASSERT_EQ(shown.size(), 25u);
    EXPECT_EQ(shown[1], "");
    EXPECT_EQ(shown[23], " added menu");
    EXPECT_EQ(shown[24], " question");
    const PixelCanvas& canvas = sdl_test::canvasOf(*window);
    int labelPixels = 0;
    for (int y = 304; y < 320; ++y)
        for (int x = 0; x < 40; ++x) labelPixels += canvas.pixel(x, y) != 0;
    if (findJapaneseMonospaceFont()) {
        EXPECT_GT(labelPixels, 10);
    }
    // Every pixel of the marks' rows is the canvas's: no text over them.
    const sdl_test::Frame frame = sdl_test::renderFrame(*window);
    int mismatches = 0;
    for (int y = 2 * 30; y < 2 * 270; ++y)
        for (int x = 0; x < frame.width; ++x) mismatches += frame.at(x, y) != canvas.pixel(x / 2, y / 2);
    EXPECT_EQ(mismatches, 0);
}

TEST_F(SdlChartWindowTest, ShowsTheCanvasPixelForPixelAtItsScale) {
    PixelCanvas expected;
    const struct {
        uint32_t color;
        int x1, y1, x2, y2;
    } lines[] = {
        {0xF00000, 0, 150, 799, 479},   // blue trace segment across the canvas
        {0xFFFF00, 15, 30, 15, 269},    // cyan beat mark
        {0x0000FF, 790, 50, 900, 350},  // red line leaving the canvas: clipped
        {0x123456, 7, 7, 7, 7},         // a single pixel
    };
    for (const auto& line : lines) {
        window->setColorRgb(static_cast<int32_t>(line.color));
        window->moveTo(static_cast<int16_t>(line.x1), static_cast<int16_t>(line.y1));
        window->lineTo(static_cast<int16_t>(line.x2), static_cast<int16_t>(line.y2));
        expected.setColor(line.color);
        expected.moveTo(line.x1, line.y1);
        expected.lineTo(line.x2, line.y2);
    }
    const PixelCanvas& canvas = sdl_test::canvasOf(*window);
    ASSERT_EQ(canvas.pixels(), expected.pixels());

    const sdl_test::Frame frame = sdl_test::renderFrame(*window);
    ASSERT_EQ(frame.width, 2 * kCanvasWidth);
    ASSERT_EQ(frame.height, 2 * kCanvasHeight);
    int mismatches = 0;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) mismatches += frame.at(x, y) != canvas.pixel(x / 2, y / 2);
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(SdlChartWindowTest, TextScrollsAndClearScreenStartsAgainAtTheTop) {
    const int rows = kCanvasHeight / 16;
    for (int i = 1; i <= rows + 5; ++i) window->writeLine(" line " + std::to_string(i));
    std::vector<std::string> shown = sdl_test::shownRowsOf(*window);
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(rows));
    EXPECT_EQ(shown.front(), " line 6");
    EXPECT_EQ(shown.back(), " line 35");

    // The line being typed takes the bottom row: one more old line goes.
    pushKeystrokes({"r", "\n"});
    EXPECT_EQ(window->readLine(), "r");
    shown = sdl_test::shownRowsOf(*window);
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(rows));
    EXPECT_EQ(shown.front(), " line 7");
    EXPECT_EQ(shown.back(), "r");

    window->setColorRgb(0xFFFFFF);
    window->lineTo(10, 10);
    window->clearScreen();
    EXPECT_TRUE(sdl_test::shownRowsOf(*window).empty());
    EXPECT_EQ(sdl_test::canvasOf(*window).countColor(0), kCanvasWidth * kCanvasHeight);
    window->writeLine(" menu");
    EXPECT_EQ(sdl_test::shownRowsOf(*window), std::vector<std::string>{" menu"});
}

TEST_F(SdlChartWindowTest, WritesTextOverTheDrawingWithAJapaneseFontOrSaysWhichPackageIsMissing) {
    window->writeLine(" 保存(s),終了(x)");
    const sdl_test::Frame frame = sdl_test::renderFrame(*window);
    int lit = 0;
    for (int y = 0; y < 2 * 16; ++y) {
        for (int x = 0; x < frame.width; ++x) lit += frame.at(x, y) != 0;
    }
    const std::optional<FontFile> font = findJapaneseMonospaceFont();
    if (font && font->hasJapanese) {
        EXPECT_TRUE(console.lines.empty());
        EXPECT_GT(lit, 100);
    } else {
        ASSERT_EQ(console.lines.size(), 1u);
        EXPECT_NE(console.lines[0].find("fonts-ipafont-gothic"), std::string::npos);
    }
}

TEST(SdlChartWindow, StartsAtAWholeMultipleOfTheCanvas) {
    LinesWritten console;
    std::unique_ptr<ChartWindow> window = makeSdlChartWindow(console);
    window->open();
    const sdl_test::Frame frame = sdl_test::renderFrame(*window);
    ASSERT_GT(frame.width, 0);
    EXPECT_EQ(frame.width % kCanvasWidth, 0);
    EXPECT_EQ(frame.width / kCanvasWidth, frame.height / kCanvasHeight);
    EXPECT_EQ(frame.height % kCanvasHeight, 0);
}

/// Sets SDL_VIDEODRIVER for as long as it lives, then puts back what was there.
class VideoDriverSetting {
public:
    explicit VideoDriverSetting(const char* driver) {
        if (const char* saved = std::getenv("SDL_VIDEODRIVER")) previous_ = saved;
        setenv("SDL_VIDEODRIVER", driver, 1);
    }
    ~VideoDriverSetting() {
        previous_ ? setenv("SDL_VIDEODRIVER", previous_->c_str(), 1) : unsetenv("SDL_VIDEODRIVER");
    }

private:
    std::optional<std::string> previous_;
};

// Without a video driver, open() says why in one console line and the window reads nothing;
// getting ready first changes neither.
TEST(SdlChartWindow, GettingReadySaysNothingAndOpenSaysWhatFailedAsItWould) {
    std::vector<std::string> messages;
    for (const bool readied : {false, true}) {
        const VideoDriverSetting noDriver("no-such-driver");
        LinesWritten console;
        std::unique_ptr<ChartWindow> window = makeSdlChartWindow(console);
        if (readied) window->prepareToOpen();
        EXPECT_TRUE(console.lines.empty());
        try {
            window->open();
            ADD_FAILURE() << "opened without a video driver";
        } catch (const ChartWindowUnavailable& unavailable) {
            messages.emplace_back(unavailable.what());
        }
        EXPECT_EQ(console.lines, std::vector<std::string>{messages.back()});
        EXPECT_EQ(window->readLine(), std::nullopt);
    }
    EXPECT_EQ(messages[0], messages[1]);
}

TEST(SdlChartWindow, OpenTriesAgainWhatFailedWhileGettingReady) {
    LinesWritten console;
    std::unique_ptr<ChartWindow> window = sdl_test::makeWindowAtScale(console, 1);
    {
        const VideoDriverSetting noDriver("no-such-driver");
        window->prepareToOpen();
    }
    window->open();
    EXPECT_TRUE(sdl_test::isShown(*window));
    EXPECT_EQ(sdl_test::renderFrame(*window).width, kCanvasWidth);
}

TEST(SdlChartWindow, AWindowMadeReadyStaysOutOfSightAndThenShowsWhatAnyWindowShows) {
    std::vector<sdl_test::Frame> frames;
    std::vector<std::vector<std::string>> consoleLines;
    for (const bool readied : {false, true}) {
        LinesWritten console;
        std::unique_ptr<ChartWindow> window = sdl_test::makeWindowAtScale(console, 2);
        if (readied) window->prepareToOpen();
        // Until it opens it is not there: no picture on the screen, no title, no line read.
        EXPECT_FALSE(sdl_test::isShown(*window));
        EXPECT_EQ(sdl_test::titleOf(*window), "");
        EXPECT_EQ(window->readLine(), std::nullopt);
        window->setTitle("TRACEMARK — abc.txt");
        window->open();
        EXPECT_TRUE(sdl_test::isShown(*window));
        EXPECT_EQ(sdl_test::titleOf(*window), "TRACEMARK — abc.txt");
        window->setColorRgb(0x0000FF);
        window->moveTo(10, 10);
        window->lineTo(700, 300);
        window->drawText(20, 100, "誘導1 peakR");
        window->writeLine(" 保存(s),既データ読込(o),計算(c),peakR修正(r),終了(x)");
        sdl_test::pushText("y");
        sdl_test::pushKey(Key::Return);
        EXPECT_EQ(window->readLine(), "y");
        frames.push_back(sdl_test::renderFrame(*window));
        consoleLines.push_back(console.lines);
    }
    EXPECT_EQ(frames[0].width, frames[1].width);
    EXPECT_EQ(frames[0].height, frames[1].height);
    EXPECT_TRUE(frames[0].pixels == frames[1].pixels);
    EXPECT_EQ(consoleLines[0], consoleLines[1]);
}

}  // namespace
}  // namespace tracemark

namespace tracemark {
namespace {

/// The lit pixels of the first text row of a window at scale that shows line.
std::vector<uint32_t> firstRowShowing(int scale, const std::string& line) {
    LinesWritten console;
    std::unique_ptr<ChartWindow> window = sdl_test::makeWindowAtScale(console, scale);
    window->open();
    window->writeLine(line);
    const sdl_test::Frame frame = sdl_test::renderFrame(*window);
    return {frame.pixels.begin(),
            frame.pixels.begin() + static_cast<std::ptrdiff_t>(16 * scale) * frame.width};
}

TEST(SdlChartWindowText, AnUnderscoreIsDrawnWholeAtEveryScale) {
    const std::optional<FontFile> font = findJapaneseMonospaceFont();
    if (!font || !font->hasJapanese) GTEST_SKIP() << "no Japanese monospace font";
    for (int scale : {1, 2, 3}) {
        // The same line with a blank where the underscore stands: only the underscore differs.
        const std::vector<uint32_t> underscore = firstRowShowing(scale, " m100_0.txt");
        const std::vector<uint32_t> blank = firstRowShowing(scale, " m100 0.txt");
        int differing = 0;
        for (std::size_t at = 0; at < underscore.size(); ++at) differing += underscore[at] != blank[at];
        EXPECT_GE(differing, 4 * scale) << "scale " << scale;
    }
    // Text drawn into pictures (the PNG title, the axis labels) too.
    TtfGlyphs glyphs;
    ASSERT_TRUE(glyphs.load(*font));
    for (int lineHeight : {12, 16, 24}) {
        const GlyphImage underscore = glyphs.render("a_b", lineHeight),
                         blank = glyphs.render("a b", lineHeight);
        EXPECT_LE(underscore.height, lineHeight);
        long inkUnderscore = 0, inkBlank = 0;
        for (uint8_t value : underscore.coverage) inkUnderscore += value;
        for (uint8_t value : blank.coverage) inkBlank += value;
        EXPECT_GE(inkUnderscore - inkBlank, 255 * 2) << "line height " << lineHeight;  // two pixels at least
    }
}

}  // namespace
}  // namespace tracemark
