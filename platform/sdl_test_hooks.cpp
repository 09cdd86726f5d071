/*
 * Tests reach the SDL chart window behind a ChartWindow by dynamic cast, asserting that it is the
 * SDL one, and read its canvas, rows, frame, title and shown state. The push functions build SDL
 * events by hand and queue them with SDL_PushEvent. The window's own event handling takes them
 * from the queue later, in the order they were pushed.
 */
#include "platform/sdl_test_hooks.h"

#include <SDL.h>

#include <cassert>
#include <cstring>

#include "platform/sdl_chart_window_class.h"

namespace tracemark::sdl_test {

namespace {

const SdlChartWindow& sdlWindow(const ChartWindow& window) {
    const auto* sdl = dynamic_cast<const SdlChartWindow*>(&window);
    assert(sdl && "the window must be the SDL2 chart window");
    return *sdl;
}

// The non-const lookup reuses the const one; casting const away is allowed because the window was
// passed in as non-const.
SdlChartWindow& sdlWindow(ChartWindow& window) {
    return const_cast<SdlChartWindow&>(sdlWindow(static_cast<const ChartWindow&>(window)));
}

void push(SDL_Event event) {
    // Each event here is zero-initialised, so it gets the current tick count as its timestamp
    // instead of 0.
    event.common.timestamp = SDL_GetTicks();
    SDL_PushEvent(&event);
}

}  // namespace

std::unique_ptr<ChartWindow> makeWindowAtScale(LineSink& console, int scale) {
    return std::make_unique<SdlChartWindow>(console, scale);
}

const PixelCanvas& canvasOf(const ChartWindow& window) { return sdlWindow(window).canvas(); }

std::vector<std::string> shownRowsOf(const ChartWindow& window) { return sdlWindow(window).shownRows(); }

void present(ChartWindow& window) { sdlWindow(window).present(); }

Frame renderFrame(ChartWindow& window) {
    Frame frame;
    frame.pixels = sdlWindow(window).renderAndRead(frame.width, frame.height);
    return frame;
}

void pushText(const std::string& utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // The copy includes the terminating zero, so utf8 may hold at most one byte less than the text
    // field.
    assert(utf8.size() < sizeof event.text.text && "one text event holds at most 31 bytes");
    std::memcpy(event.text.text, utf8.c_str(), utf8.size() + 1);
    push(event);
}

void pushKey(Key key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    // Key has only two values, so anything that is not Backspace maps to Return.
    event.key.keysym.sym = key == Key::Backspace ? SDLK_BACKSPACE : SDLK_RETURN;
    event.key.keysym.scancode = key == Key::Backspace ? SDL_SCANCODE_BACKSPACE : SDL_SCANCODE_RETURN;
    push(event);
}

void pushKeyCode(int32_t keycode, uint16_t modifiers) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = keycode;
    // The scancode is derived from the key code through the current keyboard layout, so handlers
    // that read either field see a matching pair.
    event.key.keysym.scancode = SDL_GetScancodeFromKey(keycode);
    event.key.keysym.mod = modifiers;
    push(event);
}

void pushPress(const ChartWindow& window, Button button, int clicks, int x, int y) {
    const SdlChartWindow& sdl = sdlWindow(window);
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.windowID = sdl.windowId();
    event.button.button = button == Button::Left ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT;
    event.button.state = SDL_PRESSED;
    event.button.clicks = static_cast<Uint8>(clicks);
    // The window converts the logical canvas point into the coordinates SDL reports for mouse
    // events.
    sdl.windowPointOf(x, y, event.button.x, event.button.y);
    push(event);
}

void pushCloseRequest(const ChartWindow& window) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = sdlWindow(window).windowId();
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    push(event);
}

void pushFocusChange(const ChartWindow& window, bool gained) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = sdlWindow(window).windowId();
    event.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    push(event);
}

std::string titleOf(const ChartWindow& window) {
    const SdlChartWindow& sdl = sdlWindow(window);
    // A window id of 0 means no SDL window is open, so an empty title comes back without asking
    // SDL.
    return sdl.windowId() ? SDL_GetWindowTitle(SDL_GetWindowFromID(sdl.windowId())) : "";
}

bool isShown(const ChartWindow& window) { return sdlWindow(window).shown(); }

void pushQuit() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    push(event);
}

}  // namespace tracemark::sdl_test
