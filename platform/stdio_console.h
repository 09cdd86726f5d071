#pragma once
// The console window over standard input and output.

#include "platform/windows.h"

namespace tracemark {

class StdioConsole : public ConsoleWindow {
public:
    void writeLine(std::string_view line) override;
    std::optional<std::string> readLine() override;
    InputSource inputSource() const override { return InputSource::Console; }
};

}  // namespace tracemark
