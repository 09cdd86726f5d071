#pragma once
// The SDL2 chart window's class, shared by its implementation and the test
// hooks. SDL types are only named here, so this header needs no SDL header.

#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/sdl_glyphs.h"
#include "platform/sdl_stop_watcher.h"
#include "platform/sdl_text_layer.h"
#include "platform/windows.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Cursor;
union SDL_Event;

namespace tracemark {

/// Where the canvas lies in the window's output pixels: enlarged by a whole
/// number and centred, so every logical pixel is an exact square block.
struct CanvasPlacement {
    int scale = 1;
    int left = 0, top = 0;
};

/// What the keyboard gave, kept in order until a line is read.
struct TypedInput {
    enum class Kind { Text, Backspace, Return } kind;
    std::string text;  // the UTF-8 characters of a Text input
};

class SdlChartWindow final : public ChartWindow {
public:
    /// fixedScale 0 picks the largest scale that fits the screen.
    SdlChartWindow(LineSink& console, int fixedScale);
    ~SdlChartWindow() override;

    void writeLine(std::string_view line) override;
    std::optional<std::string> readLine() override;
    InputSource inputSource() const override { return InputSource::ChartWindow; }
    void open() override;
    void prepareToOpen() override;
    void close() override;
    void clearScreen() override;
    void setColorRgb(int32_t bgr) override { canvas_.setColor(static_cast<uint32_t>(bgr)); }
    void moveTo(int16_t x, int16_t y) override { canvas_.moveTo(x, y); }
    void lineTo(int16_t x, int16_t y) override;
    const GlyphSource& glyphs() override;
    void showPicture(const PixelCanvas& picture) override;
    void useCrossHairCursor() override;
    MouseEvent waitOnMouseEvent(int mask) override;
    MouseEvent waitOnMouseOrKey(int mask) override;
    void writeLineAtRow(int row, std::string_view line) override;
    void setTitle(std::string_view title) override;
    void drawText(int x, int y, std::string_view text) override;
    void moveTextToRow(int row) override;
    void setCloseConfirmation(std::function<bool()> confirm) override { confirmClose_ = std::move(confirm); }

    // For tests and benchmarks.
    const PixelCanvas& canvas() const { return canvas_; }
    /// The text rows on screen, top first, the line being typed included.
    std::vector<std::string> shownRows() const;
    /// Shows the canvas and the text; does nothing while the window is not open.
    void present();
    /// Draws the picture present() would show and reads it back without showing it.
    std::vector<uint32_t> renderAndRead(int& width, int& height);
    /// The window's id in SDL events; 0 when not open.
    uint32_t windowId() const;
    /// True while the window is on the screen (made and not hidden).
    bool shown() const;
    /// The window point (in SDL's window coordinates) at the centre of a logical pixel.
    void windowPointOf(int x, int y, int& windowX, int& windowY) const;

private:
    [[noreturn]] void failToOpen(const std::string& why);
    /// Starts SDL's video on the display the environment names; why not, with nothing
    /// left started, when it cannot.
    std::optional<std::string> startVideo();
    /// Makes the window (hidden when outOfSight), its renderer and the canvas's texture; why
    /// not, when one cannot be made.
    std::optional<std::string> createWindow(bool outOfSight);
    /// Destroys what createWindow made; SDL's video stays started.
    void releaseWindow();
    int chooseScale() const;
    /// Opens the font the search found, once; says nothing.
    void openFont();
    void composeFrame();
    /// The row of the line being typed, -1 when none is.
    int caretRow() const;
    CanvasPlacement placement() const;
    MouseEvent mouseEventAt(int bit, int windowX, int windowY) const;

    bool waitForEvent(SDL_Event& event);
    /// Waits for a press of a button in mask or, with chartKeysToo, a chart key;
    /// drops other typing. The closed event once the window is gone (or a stop signal came).
    MouseEvent waitForPress(int mask, bool chartKeysToo);
    bool handleWindowEvent(const SDL_Event& event);
    void answerCloseRequest();
    bool confirmClose();
    void markClosed();
    /// True for a press that only gives the window the keyboard.
    bool isFocusClick(const SDL_Event& press);
    /// Shows what changed unless more input is already waiting.
    void presentWhenIdle();

    void beginReading();
    bool applyTyped(const TypedInput& input);
    std::string endReading();
    void addTextRow(std::string row);

    LineSink& console_;
    const int fixedScale_;
    PixelCanvas canvas_;
    bool canvasChanged_ = true;
    TextLayer text_;
    std::future<std::optional<FontFile>> fontSearch_;  // valid until the window first opens
    std::optional<FontFile> font_;
    bool textLoaded_ = false;
    TtfGlyphs pictureGlyphs_;  // the same font, for text drawn into pictures
    bool pictureGlyphsTried_ = false, pictureGlyphsLoaded_ = false;
    NoGlyphs noGlyphs_;
    std::deque<std::string> textRows_;      // at most one screenful
    std::map<int, std::string> fixedRows_;  // lines at fixed rows, until the next clear
    bool reading_ = false;
    std::string typed_;      // the line being read, as typed so far
    std::string composing_;  // text the input method has not committed yet
    std::deque<TypedInput> typeahead_;
    bool closed_ = false;
    bool crossHairWanted_ = false;
    std::string title_ = "TRACEMARK";
    std::function<bool()> confirmClose_;
    bool confirmingClose_ = false;
    std::unique_ptr<SdlStopWatcher> stopWatcher_;  // while SDL's video is started
    bool lostFocus_ = false;                       // the window lost the keyboard and has not got it back
    bool focusClickTaken_ = false;                 // a press came while it lacked the keyboard
    uint32_t focusRegainedAt_ = 0;  // SDL time the keyboard came back; 0 once a press has followed

    bool videoStarted_ = false;
    bool outOfSight_ = false;  // made by prepareToOpen(), not yet shown by open()
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* canvasTexture_ = nullptr;
    SDL_Cursor* crossHair_ = nullptr;
};

}  // namespace tracemark
