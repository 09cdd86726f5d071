#pragma once
// Scripted stand-ins for the two windows, for tests.
//
// Each takes a script of operator actions and records a transcript of every
// line written. When the program waits for input the script does not hold, the
// stand-in throws ScriptMismatch naming the last line written, so a test fails
// at the prompt where it stopped instead of hanging.

#include <deque>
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

/// One operator action: a typed line, a mouse event, a key press, or the end
/// of input (standard input closed, or the chart window closed).
struct ScriptStep {
    enum class Kind { Line, Mouse, Key, EndOfInput } kind = Kind::Line;
    std::string text;
    MouseEvent mouse;

    static ScriptStep line(std::string text) { return {Kind::Line, std::move(text), {}}; }
    static ScriptStep click(int event, int x, int y = 150) { return {Kind::Mouse, "", {event, x, y}}; }
    static ScriptStep key(ChartKey key) { return {Kind::Key, "", {kKeyEvent, 0, 0, key}}; }
    static ScriptStep endOfInput() { return {Kind::EndOfInput, "", {}}; }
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
};

class ScriptedChart : public ChartWindow {
public:
    Script script;
    PixelCanvas canvas;
    std::vector<std::string> textLines;  // text on the window since the last clear
    bool isOpen = false;
    int openCount = 0, closeCount = 0, clearCount = 0;
    bool crossHair = false;
    std::vector<int> waitMasks;            // mouse mask of every wait (with or without keys), in order
    std::map<int, std::string> fixedRows;  // lines at fixed rows since the last clear
    BlockGlyphs blockGlyphs;               // text in pictures as blocks, one per character

    void writeLine(std::string_view line) override;
    std::optional<std::string> readLine() override;
    void open() override;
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
};

}  // namespace tracemark
