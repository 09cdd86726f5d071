#pragma once
// The chart window of a run, with the recovery file brought in line with the
// table before every wait for the operator: whatever view changed the marks
// (the correction, the calculation, a load), the change is on disk before the
// operator can make the next one.

#include "control/marks_guard.h"
#include "platform/windows.h"
#include "recording/store.h"

namespace tracemark {

class RecoveringChart final : public ChartWindow {
public:
    RecoveringChart(ChartWindow& chart, const RecordingStore& store, RecoveryKeeper& keeper)
        : chart_(chart), store_(store), keeper_(keeper) {}

    void writeLine(std::string_view line) override { chart_.writeLine(line); }
    InputSource inputSource() const override { return InputSource::ChartWindow; }
    std::optional<std::string> readLine() override {
        keeper_.sync(store_);
        return chart_.readLine();
    }
    void open() override { chart_.open(); }
    void prepareToOpen() override { chart_.prepareToOpen(); }
    void close() override { chart_.close(); }
    void clearScreen() override { chart_.clearScreen(); }
    void setColorRgb(int32_t bgr) override { chart_.setColorRgb(bgr); }
    void moveTo(int16_t x, int16_t y) override { chart_.moveTo(x, y); }
    void lineTo(int16_t x, int16_t y) override { chart_.lineTo(x, y); }
    const GlyphSource& glyphs() override { return chart_.glyphs(); }
    void showPicture(const PixelCanvas& picture) override { chart_.showPicture(picture); }
    void useCrossHairCursor() override { chart_.useCrossHairCursor(); }
    MouseEvent waitOnMouseEvent(int mask) override {
        keeper_.sync(store_);
        return chart_.waitOnMouseEvent(mask);
    }
    MouseEvent waitOnMouseOrKey(int mask) override {
        keeper_.sync(store_);
        return chart_.waitOnMouseOrKey(mask);
    }
    void setTitle(std::string_view title) override { chart_.setTitle(title); }
    void drawText(int x, int y, std::string_view text) override { chart_.drawText(x, y, text); }
    void moveTextToRow(int row) override { chart_.moveTextToRow(row); }
    void setCloseConfirmation(std::function<bool()> confirm) override {
        chart_.setCloseConfirmation(std::move(confirm));
    }
    void writeLineAtRow(int row, std::string_view line) override { chart_.writeLineAtRow(row, line); }

private:
    ChartWindow& chart_;
    const RecordingStore& store_;
    RecoveryKeeper& keeper_;
};

}  // namespace tracemark
