#pragma once
// Hooks into the SDL2 chart window for its tests and benchmarks: windows at a
// chosen scale, what the window holds and shows, and operator actions pushed
// into SDL's event queue. Pushed events wait in the queue until the window's
// next readLine or waitOnMouseEvent takes them, so a test pushes them first.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/windows.h"

namespace tracemark::sdl_test {

/// A chart window shown at a whole-number scale chosen by the caller.
std::unique_ptr<ChartWindow> makeWindowAtScale(LineSink& console, int scale);

/// The window's canvas: window must come from makeSdlChartWindow or makeWindowAtScale.
const PixelCanvas& canvasOf(const ChartWindow& window);
/// The text rows on screen, top first, the line being typed included.
std::vector<std::string> shownRowsOf(const ChartWindow& window);

/// Shows the current picture at once, as a wait does before it blocks.
void present(ChartWindow& window);

/// The picture as the window shows it, in output pixels.
struct Frame {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0x00BBGGRR, row-major
    uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
/// Draws what present() would show and reads it back.
Frame renderFrame(ChartWindow& window);

enum class Key { Backspace, Return };
enum class Button { Left, Right };

void pushText(const std::string& utf8);
void pushKey(Key key);
/// A key press as SDL reports it: the key code (an SDL_Keycode, e.g. SDLK_TAB)
/// with the modifier bits (SDL_Keymod, e.g. KMOD_LSHIFT). A key that types a
/// character is pressed with pushKeyCode and then typed with pushText, as SDL
/// reports it.
void pushKeyCode(int32_t keycode, uint16_t modifiers = 0);
/// A button press at the logical pixel (x, y); clicks is SDL's count within a
/// multi-click: 1 for a single press, 2 for the second press of a double-click.
void pushPress(const ChartWindow& window, Button button, int clicks, int x, int y);
/// The window manager's close button.
void pushCloseRequest(const ChartWindow& window);
/// The window getting (gained) or losing the keyboard.
void pushFocusChange(const ChartWindow& window, bool gained);
/// The title the window shows; empty while it is not open.
std::string titleOf(const ChartWindow& window);
/// True while the window is on the screen.
bool isShown(const ChartWindow& window);
/// The application-wide quit request.
void pushQuit();

}  // namespace tracemark::sdl_test
