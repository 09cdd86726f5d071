// Fuzz target: the answer rules. The input is what an operator types, line by
// line. Every field an answer is read into holds exactly its columns (never
// more bytes than its storage), a number read is a finite value, a refused
// number leaves its field as it was, and a file name never holds a control
// character.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "answers/answers.h"
#include "answers/fixed_text.h"
#include "answers/list_values.h"
#include "control/startup.h"
#include "platform/scripted.h"
#include "recording/store.h"
#include "tests/fuzz/fuzz_check.h"

using namespace tracemark;

namespace {

template <int N>
void checkField(const FixedText<N>& field) {
    check(displayColumns(field.view()) == N, "a field holds exactly its columns");
    check(field.view().size() <= 3 * N, "a field holds at most 3 bytes per column");
}

/// A console that answers with the input's lines, then ends.
ScriptedConsole consoleOf(std::string_view text) {
    ScriptedConsole console;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        console.script.add(ScriptStep::line(std::string(text.substr(0, end))));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    console.script.add(ScriptStep::endOfInput());
    return console;
}

template <int N>
void readIntoField(std::string_view text) {
    ScriptedConsole console = consoleOf(text);
    FixedText<N> field("before");
    try {
        readText(console, field);
    } catch (const InputEnded&) {
    }
    checkField(field);
}

void readNumbers(std::string_view text) {
    ScriptedConsole console = consoleOf(text);
    const float realBefore = 12.5f;
    const int32_t integerBefore = 77;
    try {
        for (;;) {
            float real = realBefore;
            NumberAnswer got = readReal(console, real);
            check(got != NumberAnswer::Read || std::isfinite(real), "a real read is finite");
            check(got != NumberAnswer::NotANumber || real == realBefore, "a refused real changes nothing");
            int32_t integer = integerBefore;
            got = readInteger(console, integer);
            check(got != NumberAnswer::NotANumber || integer == integerBefore,
                  "a refused integer changes nothing");
        }
    } catch (const InputEnded&) {
    }
}

void askNames(std::string_view text) {
    ScriptedConsole console = consoleOf(text);
    TypedNames names;
    names.driveLetter.assign("d");
    try {
        askName(console, "drive", names.driveLetter);
        askName(console, "name", names.dataName);
    } catch (const InputEnded&) {
    }
    check(!holdsControlCharacter(names.driveLetter.view()), "no control character in the drive");
    check(!holdsControlCharacter(names.dataName.view()), "no control character in the name");
    checkField(names.driveLetter);
    checkField(names.dataName);
    static RecordingStore store;
    composePaths(store, names);
    checkField(store.wavePath);
    checkField(store.peakFilePath);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    readIntoField<1>(text);
    readIntoField<10>(text);
    readIntoField<12>(text);
    readIntoField<30>(text);
    readNumbers(text);
    askNames(text);
    for (int columns = 0; columns <= 12; ++columns)
        check(displayColumns(prefixFittingColumns(text, columns)) <= columns, "a prefix fits its columns");
    return 0;
}
