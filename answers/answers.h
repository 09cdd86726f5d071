#pragma once
// Reading the operator's answers, the same way for every question in the
// console and in the chart window: the first value of a line counts and the
// rest is ignored; a line with no value is skipped; a slash (or a null value)
// leaves the field as it was.
//
// When the window's input has ended for good these throw InputEnded.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "answers/fixed_text.h"
#include "platform/windows.h"

namespace tracemark {

/// Waits for a line with a value and returns it; nullopt when the answer was
/// a slash or a null value (the field stays as it was).
std::optional<std::string> readFirstValue(TextWindow& window);

/// Reads a text answer into a fixed field (cut to the field, blank-padded).
template <int N>
void readText(TextWindow& window, FixedText<N>& field) {
    if (std::optional<std::string> value = readFirstValue(window)) field.assign(*value);
}

/// Reads the operator's answer to a yes/no question or to the menu and returns it, cut to ten
/// characters and blank-padded. The run keeps one answer, its latest to any question in either
/// window: a slash or a null value leaves it as it was, so that it is given again.
FixedText<10> readAnswer(TextWindow& window);

/// Forgets the run's latest answer: the next recording of a queue starts with a blank one.
void forgetLatestAnswer();

/// Keeps the run's latest answer while it lives and puts it back when it goes: the answers to a
/// question asked in between (the close button's) are not what a later slash gives again.
class LatestAnswerKept {
public:
    LatestAnswerKept();
    ~LatestAnswerKept();
    LatestAnswerKept(const LatestAnswerKept&) = delete;
    LatestAnswerKept& operator=(const LatestAnswerKept&) = delete;

private:
    FixedText<10> kept_;
};

/// True when text holds a control character: NUL or any other byte below
/// 0x20 except tab. No file name may hold one.
bool holdsControlCharacter(std::string_view text);

/// Asks question until the answer holds no control character (a refused
/// answer gets one line, then the question again); nullopt when the answer
/// leaves the field as it was.
std::optional<std::string> askNameValue(TextWindow& window, const std::string& question);

/// Asks for a part of a file name into a fixed field, as askNameValue does.
template <int N>
void askName(TextWindow& window, const std::string& question, FixedText<N>& field) {
    if (std::optional<std::string> value = askNameValue(window, question)) field.assign(*value);
}

/// True when the answer is exactly the one letter, in either case, followed
/// by blanks: "n" and "N" match 'n', "no" does not.
bool answered(const FixedText<10>& answer, char letter);

enum class NumberAnswer { Read, Kept, NotANumber };

/// Reads a whole number; NotANumber leaves the field unchanged.
NumberAnswer readInteger(TextWindow& window, int32_t& field);
/// Reads a real number that a 32-bit float holds; NotANumber leaves the field unchanged.
NumberAnswer readReal(TextWindow& window, float& field);

/// Asks question until the answer is a number; the line after a failed answer
/// says that a number is needed.
void askInteger(TextWindow& window, const std::string& question, int32_t& field);
void askReal(TextWindow& window, const std::string& question, float& field);

/// As askReal, except that an answer whose first value is word, in any case, is taken too: then
/// field stays as it was and the result is true (false for a number or a slash).
bool askRealOrWord(TextWindow& window, const std::string& question, float& field, std::string_view word);

}  // namespace tracemark
