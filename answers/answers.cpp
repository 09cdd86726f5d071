/*
 * Reads the operator's answers from a TextWindow, one line at a time. readFirstValue takes the
 * first list item of each line; the readers and askers build on it, and the ask* functions repeat
 * the question after a refused answer. readAnswer stores its result in one function-local static
 * shared by the whole run. forgetLatestAnswer blanks that static, and LatestAnswerKept saves it
 * and puts it back around a nested question.
 */
#include "answers/answers.h"

#include <algorithm>
#include <cctype>

#include "answers/list_values.h"
#include "platform/lines.h"

namespace tracemark {

namespace {
const char* const kNumberNeeded = "数値を入力してください。";
const char* const kNoControlCharacters = "ファイル名に制御文字は使えません。";
}  // namespace

std::optional<std::string> readFirstValue(TextWindow& window) {
    // This loop ends only by returning a value, or by throwing InputEnded once readLine gives
    // nullopt.
    for (;;) {
        std::optional<std::string> line = window.readLine();
        if (!line) throw InputEnded{window.inputSource()};
        // Each line gets a fresh scanner, so a comma opening it is a null value: ",5" yields Null
        // and therefore nullopt.
        ListScanner scanner(*line);
        ListItem item = scanner.next();
        switch (item.kind) {
            case ListItem::Kind::Value:
                // item.text may point into the line or into the scanner's buffer, so it is copied
                // before both go out of scope.
                return std::string(item.text);
            case ListItem::Kind::Null:
            case ListItem::Kind::Slash:
                return std::nullopt;
            case ListItem::Kind::EndOfLine:
                break;  // no value: keep waiting
        }
    }
}

namespace {
/// The run's latest answer (one for the whole run, as the operator sees it).
FixedText<10>& latestAnswer() {
    // Initialised on first use; the default FixedText is ten blanks.
    static FixedText<10> latest;
    return latest;
}
}  // namespace

FixedText<10> readAnswer(TextWindow& window) {
    // readText assigns only when there is a value, so a slash returns the previous answer again.
    readText(window, latestAnswer());
    return latestAnswer();
}

void forgetLatestAnswer() { latestAnswer() = FixedText<10>(); }

LatestAnswerKept::LatestAnswerKept() : kept_(latestAnswer()) {}
// Runs during unwinding too, so the answer is restored even when InputEnded is thrown.
LatestAnswerKept::~LatestAnswerKept() { latestAnswer() = kept_; }

bool holdsControlCharacter(std::string_view text) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The unsigned cast keeps UTF-8 bytes (0x80 and above) from counting: "a\tb" gives false,
        // "a\nb" gives true.
        if (byte < 0x20 && c != '\t') return true;
    }
    return false;
}

std::optional<std::string> askNameValue(TextWindow& window, const std::string& question) {
    for (;;) {
        say(window, question);
        std::optional<std::string> value = readFirstValue(window);
        if (!value || !holdsControlCharacter(*value)) return value;
        say(window, kNoControlCharacters);
    }
}

bool answered(const FixedText<10>& answer, char letter) {
    // The one-letter strings are padded to ten columns by equals, so an answer of "y" matches 'Y'.
    const char lower[2] = {static_cast<char>(std::tolower(static_cast<unsigned char>(letter))), '\0'};
    const char upper[2] = {static_cast<char>(std::toupper(static_cast<unsigned char>(letter))), '\0'};
    return answer.equals(lower) || answer.equals(upper);
}

NumberAnswer readInteger(TextWindow& window, int32_t& field) {
    std::optional<std::string> value = readFirstValue(window);
    if (!value) return NumberAnswer::Kept;
    return parseInteger(*value, field) ? NumberAnswer::Read : NumberAnswer::NotANumber;
}

NumberAnswer readReal(TextWindow& window, float& field) {
    std::optional<std::string> value = readFirstValue(window);
    if (!value) return NumberAnswer::Kept;
    return parseReal(*value, field) ? NumberAnswer::Read : NumberAnswer::NotANumber;
}

void askInteger(TextWindow& window, const std::string& question, int32_t& field) {
    for (;;) {
        say(window, question);
        // Both Read and Kept end the loop; only NotANumber asks again.
        if (readInteger(window, field) != NumberAnswer::NotANumber) return;
        say(window, kNumberNeeded);
    }
}

void askReal(TextWindow& window, const std::string& question, float& field) {
    for (;;) {
        say(window, question);
        if (readReal(window, field) != NumberAnswer::NotANumber) return;
        say(window, kNumberNeeded);
    }
}

bool askRealOrWord(TextWindow& window, const std::string& question, float& field, std::string_view word) {
    auto isWord = [word](const std::string& value) {
        // The four-iterator form requires equal lengths, so "END" matches "end" but "ENDS" does
        // not.
        return std::equal(value.begin(), value.end(), word.begin(), word.end(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
    };
    for (;;) {
        say(window, question);
        std::optional<std::string> value = readFirstValue(window);
        if (!value) return false;
        if (isWord(*value)) return true;
        // parseReal writes field only on success, so a failed answer leaves it as it was.
        if (parseReal(*value, field)) return false;
        say(window, kNumberNeeded);
    }
}

}  // namespace tracemark
