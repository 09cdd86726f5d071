#pragma once
// Scripted stand-ins for the two windows, for tests.
//
// Each takes a script of operator actions and records a transcript of every
// line written. When the program waits for input the script does not hold, the
// stand-in throws ScriptMismatch naming the last line written, so a test fails
// at the prompt where it stopped instead of hanging.

#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/windows.h"

namespace tracemark {

struct ScriptMismatch : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// One operator action: a typed line, a mouse event, a key press, the end
/// of input (standard input closed, or the chart window gone), or the window
/// manager's close button.
struct ScriptStep {
    enum class Kind { Line, Mouse, Key, EndOfInput, CloseRequest } kind = Kind::Line;
    std::string text;
    MouseEvent mouse;

    static ScriptStep line(std::string text) { return {Kind::Line, std::move(text), {}}; }
    static ScriptStep click(int event, int x, int y = 150) { return {Kind::Mouse, "", {event, x, y}}; }
    static ScriptStep key(ChartKey key) { return {Kind::Key, "", {kKeyEvent, 0, 0, key}}; }
    static ScriptStep endOfInput() { return {Kind::EndOfInput, "", {}}; }
    static ScriptStep closeRequest() { return {Kind::CloseRequest, "", {}}; }
};

/// The name of a key in transcripts ("Escape", "Shift+Tab", "u").
std::string keyName(ChartKey key);

/// The script and transcript shared by both stand-ins.
class Script {
public:
    void add(ScriptStep step) { steps_.push_back(std::move(step)); }
    void addLines(const std::vector<std::string>& lines);
    bool empty() const { return steps_.empty(); }
    std::size_t remaining() const { return steps_.size(); }

    /// Every line written, in order, input lines echoed with a "> " prefix.
    std::vector<std::string> transcript;

    std::optional<std::string> nextLine(const char* window);
    /// The next mouse event in mask; with keys, a key press too. A key press
    /// in a wait without keys ends no wait, as in the real window.
    MouseEvent nextMouse(const char* window, int mask, bool keys = false);
    /// Takes a close request when it is the next step.
    bool takeCloseRequest();
    /// No input comes any more: every later wait ends at once.
    void endInput() { ended_ = true; }

private:
    [[noreturn]] void mismatch(const char* window, const std::string& what) const;
    std::deque<ScriptStep> steps_;
    bool ended_ = false;
};

class ScriptedConsole : public ConsoleWindow {
public:
    Script script;
    void writeLine(std::string_view line) override { script.transcript.emplace_back(line); }
    std::optional<std::string> readLine() override { return script.nextLine("console"); }
    InputSource inputSource() const override { return InputSource::Console; }
};

class ScriptedChart : public ChartWindow {
public:
    Script script;
    PixelCanvas canvas;
    std::vector<std::string> textLines;  // text on the window since the last clear
    bool isOpen = false;
    int openCount = 0, closeCount = 0, clearCount = 0;
    int prepareCount = 0;  // calls of prepareToOpen
    bool crossHair = false;
    std::vector<int> waitMasks;            // mouse mask of every wait (with or without keys), in order
    std::map<int, std::string> fixedRows;  // lines at fixed rows since the last clear
    std::vector<int> answerRows;           // the text row of every line typed, in order
    std::string title;
    std::function<bool()> confirmClose;
    int closeRequests = 0;    // close requests taken, the ones during a confirmation included
    BlockGlyphs blockGlyphs;  // text in pictures as blocks, one per character

    void writeLine(std::string_view line) override;
    std::optional<std::string> readLine() override;
    InputSource inputSource() const override { return InputSource::ChartWindow; }
    void open() override;
    void prepareToOpen() override { ++prepareCount; }
    void close() override;
    void clearScreen() override;
    void setColorRgb(int32_t bgr) override { canvas.setColor(static_cast<uint32_t>(bgr)); }
    void moveTo(int16_t x, int16_t y) override { canvas.moveTo(x, y); }
    void lineTo(int16_t x, int16_t y) override { canvas.lineTo(x, y); }
    const GlyphSource& glyphs() override { return blockGlyphs; }
    void showPicture(const PixelCanvas& picture) override;
    void useCrossHairCursor() override { crossHair = true; }
    MouseEvent waitOnMouseEvent(int mask) override;
    MouseEvent waitOnMouseOrKey(int mask) override;
    void writeLineAtRow(int row, std::string_view line) override;
    void setTitle(std::string_view text) override { title = text; }
    void drawText(int x, int y, std::string_view text) override;
    void moveTextToRow(int row) override;
    void setCloseConfirmation(std::function<bool()> confirm) override { confirmClose = std::move(confirm); }

    /// The text rows as the real window shows them, top first: the running
    /// lines, and the lines at fixed rows where no running line is.
    std::vector<std::string> shownRows() const;
    /// The canvas with the shown rows over it in white blocks, as the
    /// operator sees the window.
    PixelCanvas composed() const;

private:
    /// Answers the close requests that come next in the script; true when
    /// one of them closed the window.
    bool closedOnRequest();
    bool confirming_ = false;
};

}  // namespace tracemark
