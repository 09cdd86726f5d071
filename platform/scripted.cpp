/*
 * Drives the scripted windows from a queue of ScriptStep values. Script hands out lines, mouse
 * events, key presses and close requests in order, records each in its transcript, and throws
 * ScriptMismatch when the next step is not a kind the caller can take. Once an end-of-input step
 * is taken or endInput is called, every later wait returns at once. ScriptedChart keeps the
 * canvas, text lines and fixed rows a test inspects, answers close requests before each read or
 * wait, and composes them into a picture with block glyphs.
 */
#include "platform/scripted.h"

#include <cassert>

namespace tracemark {

void Script::addLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) add(ScriptStep::line(line));
}

// The message names the window, what it waited for and the last transcript line, so the test fails
// at the prompt it stopped on; this never returns.
void Script::mismatch(const char* window, const std::string& what) const {
    std::string last = transcript.empty() ? "(nothing written)" : transcript.back();
    throw ScriptMismatch(std::string(window) + " waits for " + what + " after: " + last);
}

std::optional<std::string> Script::nextLine(const char* window) {
    if (ended_) return std::nullopt;
    if (steps_.empty()) mismatch(window, "a line, but the script has ended");
    // Only a Line or EndOfInput step gets past the checks below; any other kind throws before
    // pop_front.
    ScriptStep step = std::move(steps_.front());
    if (step.kind == ScriptStep::Kind::Mouse) mismatch(window, "a line, but the script has a mouse event");
    if (step.kind == ScriptStep::Kind::Key) mismatch(window, "a line, but the script has a key press");
    if (step.kind == ScriptStep::Kind::CloseRequest)
        mismatch(window, "a line, but the script has a close request");
    steps_.pop_front();
    // EndOfInput is consumed and sets ended_, so this and every later call return nullopt without
    // touching the queue.
    if (step.kind == ScriptStep::Kind::EndOfInput) {
        ended_ = true;
        return std::nullopt;
    }
    transcript.push_back("> " + step.text);
    return step.text;
}

std::string keyName(ChartKey key) {
    switch (key) {
        case ChartKey::None:
            return "None";
        case ChartKey::Right:
            return "Right";
        case ChartKey::Left:
            return "Left";
        case ChartKey::Up:
            return "Up";
        case ChartKey::Down:
            return "Down";
        case ChartKey::PageUp:
            return "PageUp";
        case ChartKey::PageDown:
            return "PageDown";
        case ChartKey::Home:
            return "Home";
        case ChartKey::End:
            return "End";
        case ChartKey::Space:
            return "Space";
        case ChartKey::Escape:
            return "Escape";
        case ChartKey::Tab:
            return "Tab";
        case ChartKey::ShiftTab:
            return "Shift+Tab";
        case ChartKey::LowerU:
            return "u";
        case ChartKey::UpperU:
            return "U";
        case ChartKey::CtrlZ:
            return "Ctrl+Z";
        case ChartKey::CtrlY:
            return "Ctrl+Y";
        case ChartKey::LetterB:
            return "b";
        case ChartKey::LetterP:
            return "p";
        case ChartKey::LowerD:
            return "d";
    }
    return "?";
}

MouseEvent Script::nextMouse(const char* window, int mask, bool keys) {
    for (;;) {
        if (ended_) return {kWindowClosedEvent, 0, 0};
        if (steps_.empty()) mismatch(window, "a mouse event, but the script has ended");
        ScriptStep step = steps_.front();
        if (step.kind == ScriptStep::Kind::Line) mismatch(window, "a mouse event, but the script has a line");
        if (step.kind == ScriptStep::Kind::CloseRequest)
            mismatch(window, "a mouse event, but the script has a close request");
        steps_.pop_front();
        if (step.kind == ScriptStep::Kind::EndOfInput) {
            ended_ = true;
            // The end is marked and the loop goes round once more, so the next pass returns the
            // closed-window event.
            continue;
        }
        if (step.kind == ScriptStep::Kind::Key) {
            if (!keys) continue;
            transcript.push_back("> key " + keyName(step.mouse.key));
            return step.mouse;
        }
        // Events outside the mask end no wait, as in the real window.
        if (step.mouse.event & mask) {
            transcript.push_back("> mouse " + std::to_string(step.mouse.event) + " at " +
                                 std::to_string(step.mouse.x) + "," + std::to_string(step.mouse.y));
            return step.mouse;
        }
    }
}

bool Script::takeCloseRequest() {
    // Only looks at the front: a close request behind other steps stays for later, and after the
    // end nothing is taken.
    if (ended_ || steps_.empty() || steps_.front().kind != ScriptStep::Kind::CloseRequest) return false;
    steps_.pop_front();
    transcript.push_back("> close request");
    return true;
}

bool ScriptedChart::closedOnRequest() {
    // Takes each close request queued next and counts it. With confirmClose set, the callback runs
    // with confirming_ true, and the canvas, text lines and fixed rows are put back afterwards, so
    // whatever the question drew vanishes. A declined request goes on to the next; an accepted
    // one, or any request without a callback, ends input and reports closed.
    while (script.takeCloseRequest()) {
        ++closeRequests;
        if (confirming_) continue;  // the question is already up
        if (confirmClose) {
            const PixelCanvas keptCanvas = canvas;
            const std::vector<std::string> keptLines = textLines;
            const std::map<int, std::string> keptRows = fixedRows;
            confirming_ = true;
            bool close = false;
            try {
                close = confirmClose();
            } catch (...) {
                confirming_ = false;
                throw;
            }
            confirming_ = false;
            canvas = keptCanvas;
            textLines = keptLines;
            fixedRows = keptRows;
            if (!close) continue;
        }
        script.endInput();
        return true;
    }
    return false;
}

void ScriptedChart::drawText(int x, int y, std::string_view text) {
    canvas.drawGlyphs(x, y, blockGlyphs.render(text, kTextLineHeight));
}

void ScriptedChart::moveTextToRow(int row) {
    // Rows at or past kTextRows are ignored; otherwise blank lines pad textLines so the next line
    // written lands on that row, e.g. 2 lines and row 5 add three blanks.
    if (row >= kTextRows) return;
    while (static_cast<int>(textLines.size()) < row) textLines.emplace_back();
}

std::vector<std::string> ScriptedChart::shownRows() const {
    std::vector<std::string> rows(textLines.begin(), textLines.end());
    for (const auto& [row, line] : fixedRows) {
        // A fixed row shows only where no running line exists or that line is empty; a row past
        // the end grows the list, leaving empty gaps.
        if (row < static_cast<int>(rows.size()) && !rows[static_cast<std::size_t>(row)].empty()) continue;
        if (row >= static_cast<int>(rows.size())) rows.resize(static_cast<std::size_t>(row) + 1);
        rows[static_cast<std::size_t>(row)] = line;
    }
    return rows;
}

PixelCanvas ScriptedChart::composed() const {
    PixelCanvas picture = canvas;
    // White is the colour the text blocks are drawn in.
    picture.setColor(0xFFFFFF);
    const std::vector<std::string> rows = shownRows();
    for (std::size_t row = 0; row < rows.size(); ++row)
        picture.drawGlyphs(0, static_cast<int>(row) * kTextLineHeight,
                           blockGlyphs.render(rows[row], kTextLineHeight));
    return picture;
}

void ScriptedChart::writeLine(std::string_view line) {
    script.transcript.emplace_back(line);
    textLines.emplace_back(line);
}

std::optional<std::string> ScriptedChart::readLine() {
    if (closedOnRequest()) return std::nullopt;
    std::optional<std::string> line = script.nextLine("chart window");
    if (!line) return line;
    // The row is taken before the append, so it is the index the typed line gets in textLines.
    answerRows.push_back(static_cast<int>(textLines.size()));
    textLines.push_back(*line);
    return line;
}

void ScriptedChart::open() {
    isOpen = true;
    ++openCount;
}

void ScriptedChart::close() {
    isOpen = false;
    ++closeCount;
}

void ScriptedChart::clearScreen() {
    canvas.clear();
    textLines.clear();
    fixedRows.clear();
    ++clearCount;
}

void ScriptedChart::showPicture(const PixelCanvas& picture) {
    // The picture must match the canvas size exactly; the check runs only in builds with
    // assertions on.
    assert(picture.width() == canvas.width() && picture.height() == canvas.height() &&
           "a picture fills the whole canvas");
    canvas = picture;
}

MouseEvent ScriptedChart::waitOnMouseEvent(int mask) {
    // The mask is recorded even when a close request ends the wait at once.
    waitMasks.push_back(mask);
    if (closedOnRequest()) return {kWindowClosedEvent, 0, 0};
    return script.nextMouse("chart window", mask);
}

MouseEvent ScriptedChart::waitOnMouseOrKey(int mask) {
    waitMasks.push_back(mask);
    if (closedOnRequest()) return {kWindowClosedEvent, 0, 0};
    return script.nextMouse("chart window", mask, /*keys=*/true);
}

void ScriptedChart::writeLineAtRow(int row, std::string_view line) {
    // Rows outside 0 to kTextRows-1 are dropped; writing a row again replaces its line.
    if (row < 0 || row >= kTextRows) return;
    fixedRows[row] = std::string(line);
}

}  // namespace tracemark
