#pragma once
// The program's two windows, as interfaces.
//
// The console window carries the start-up dialogue; the chart window carries
// the chart, the menu and every later dialogue. The real program realises them
// over standard input/output and an SDL2 window; tests use scripted stand-ins.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tracemark {

class PixelCanvas;
class GlyphSource;

/// Somewhere lines of text go: a window, or a log in a batch run.
class LineSink {
public:
    virtual ~LineSink() = default;
    /// Writes one line exactly as given (callers add the leading blank column).
    virtual void writeLine(std::string_view line) = 0;
};

/// Lines no one reads: where a step's messages go when only its results count.
class NoLines : public LineSink {
public:
    void writeLine(std::string_view) override {}
};

/// Which of the program's inputs a window reads: the console's standard input or the chart window.
enum class InputSource { Console, ChartWindow };

/// A window that shows lines and reads lines typed by the operator.
class TextWindow : public LineSink {
public:
    /// Which input this window reads, so that the end of its input can say where it ended.
    virtual InputSource inputSource() const = 0;
    /// Blocks for one line typed by the operator, without its line end.
    /// Returns nullopt when no more input can come (standard input closed,
    /// chart window closed); every later call returns nullopt at once.
    virtual std::optional<std::string> readLine() = 0;
};

class ConsoleWindow : public TextWindow {};

/// Mouse events, as the bits of a wait mask.
enum MouseEventBits : int {
    kLeftPress = 1,
    kRightPress = 8,
    kRightDoubleClick = 32,
};

/// Returned by waitOnMouseEvent when the window was closed during the wait.
inline constexpr int kWindowClosedEvent = -1;
/// Returned by waitOnMouseOrKey for a key press; the event's key says which.
inline constexpr int kKeyEvent = -2;

/// The keys a page wait can return. Each value is one key with its
/// modifiers, so the program never looks at modifiers itself.
enum class ChartKey {
    None,
    Right,
    Left,
    Up,
    Down,  // the arrow keys
    PageUp,
    PageDown,
    Home,
    End,
    Space,
    Escape,
    Tab,
    ShiftTab,
    LowerU,  // "u"
    UpperU,  // "U" (Shift+U, or u with Caps Lock)
    CtrlZ,
    CtrlY,
    LetterB,  // "b" or "B"
    LetterP,  // "p" or "P"
    LowerD,   // "d"
};

struct MouseEvent {
    int event = 0;                  // one MouseEventBits value, kWindowClosedEvent or kKeyEvent
    int x = 0;                      // pixel column in the chart's logical pixels
    int y = 0;                      // pixel row
    ChartKey key = ChartKey::None;  // the key of a kKeyEvent
};

/// The chart window: a pixel canvas with text lines over it.
///
/// Logical pixel coordinates: origin top-left, x to the right, y downwards.
/// Colours are 0x00BBGGRR integers. The background is black and text white.
class ChartWindow : public TextWindow {
public:
    /// Opens the window (once per run) with a black canvas and no text.
    virtual void open() = 0;
    /// Starts ahead of open() what opening would otherwise make the operator wait for (the
    /// display's connection and input method, the font), e.g. while a console question waits
    /// for its answer. Shows and says nothing: whatever fails here open() tries again and says.
    virtual void prepareToOpen() {}
    /// Closes the window; nothing is shown any more.
    virtual void close() = 0;

    /// Clears drawing and text; the next line goes to the top-left.
    virtual void clearScreen() = 0;
    virtual void setColorRgb(int32_t bgr) = 0;
    /// Moves the current position; nothing is drawn.
    virtual void moveTo(int16_t x, int16_t y) = 0;
    /// One-pixel line from the current position to (x, y), both ends drawn,
    /// clipped at the canvas edge; (x, y) becomes the current position.
    virtual void lineTo(int16_t x, int16_t y) = 0;

    /// Where text drawn into a picture for showPicture gets its letters: the
    /// window's own font.
    virtual const GlyphSource& glyphs() = 0;
    /// Replaces the whole canvas with picture, which has the canvas's size
    /// (kCanvasWidth x kCanvasHeight); text lines written stay over it.
    virtual void showPicture(const PixelCanvas& picture) = 0;

    /// Shows the system cross-hair over the window from now on.
    virtual void useCrossHairCursor() = 0;
    /// Blocks until one of the events in mask happens in the window.
    /// A right double-click reaches the program as a right press, then a
    /// right double-click; the second press of a left double-click is no press.
    virtual MouseEvent waitOnMouseEvent(int mask) = 0;
    /// As waitOnMouseEvent, but a press of one of the ChartKey keys also ends
    /// the wait, as a kKeyEvent. The mouse events are exactly those of
    /// waitOnMouseEvent. The characters of Space, "u", "U", "b", "p" (either
    /// case) and "d" are taken as keys; characters typed during either wait
    /// that it does not take are dropped: the next readLine reads only what is
    /// typed after it began (or was queued after the wait ended).
    virtual MouseEvent waitOnMouseOrKey(int mask) = 0;

    /// Names the window in its title bar.
    virtual void setTitle(std::string_view title) = 0;

    /// Draws text into the canvas with its top-left corner at (x, y), in the
    /// current colour and the font of glyphs(), one text line high; it goes
    /// with the drawing (clearScreen and showPicture replace it).
    virtual void drawText(int x, int y, std::string_view text) = 0;

    /// The next line written or typed goes to text row row when the running
    /// lines have not reached it yet; the rows passed over stay empty and hide
    /// no line at a fixed row. For dialogues below a drawing.
    virtual void moveTextToRow(int row) = 0;

    /// What the window manager's close button asks of the program. During any
    /// wait, a close request keeps the window and its picture, calls confirm
    /// (which may write lines and read answers in the window, and which sees no
    /// second close request), then shows the picture and text as they were:
    /// confirm returning true closes the window (the wait ends as for a closed
    /// window), false goes on with the wait. Without one the window closes.
    virtual void setCloseConfirmation(std::function<bool()> confirm) = 0;

    /// Writes line at text row (0 at the top, kTextRows rows of kTextLineHeight
    /// pixels), apart from the lines writeLine adds one under the other: it
    /// stays until clearScreen, replaces an earlier line at that row, and is
    /// not shown while writeLine's lines (or the line being typed) reach that
    /// row. For status lines under a drawing.
    virtual void writeLineAtRow(int row, std::string_view line) = 0;
};

/// Thrown when the operator's input has ended for good: the console's
/// standard input closed, or the chart window closed by the window manager.
struct InputEnded {
    using Source = InputSource;
    Source source;
};

}  // namespace tracemark
