/*
 * Writes and reads the JSON metadata kept beside a peakR file. formatMarksMetadata builds the
 * object by hand in a fixed field order, using quoted for strings and floatText for the ratio.
 * parseMarksMetadata runs the small JsonReader over the content, which sorts each top-level value
 * by its type into three maps keyed by name, and then picks the known fields out of those maps.
 * readMarksMetadata and writeMarksMetadata wrap these two around the file helpers, and
 * metadataTimeNow gives the stamp stored in the written field.
 */
#include "results/marks_metadata.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <map>

namespace tracemark {

namespace {

// 64 KiB, the limit readMarksMetadata passes to readWholeFile.
constexpr std::size_t kMaxMetadataBytes = 1 << 16;

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;  // UTF-8 goes as it is
        }
    }
    return out + "\"";
}

/// The shortest text that reads back as the same float.
std::string floatText(float value) {
    // JSON has no form for NaN or infinity, so they are written as null; the reader then finds no
    // number for the key, so a null ratio makes the whole file refused.
    if (!std::isfinite(value)) return "null";
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // JSON has no leading-point or exponent-only forms to worry about; to_chars writes neither.
    return text;
}

/// A reader of one JSON value at a time, enough for a flat object of strings,
/// numbers and booleans; other values are read over.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : text_(text) {}

    // Each member goes to a map chosen by the first character of its value: strings, true/false
    // and numbers are kept, and anything else (null, arrays, nested objects) is read over and
    // dropped. A repeated key of the same kind keeps its last value. A trailing comma, any syntax
    // error, or anything but blanks after the closing brace fails the whole read.
    bool readObject(std::map<std::string, std::string>& strings, std::map<std::string, double>& numbers,
                    std::map<std::string, bool>& booleans) {
        skipBlanks();
        if (!take('{')) return false;
        skipBlanks();
        if (take('}')) return true;
        for (;;) {
            skipBlanks();
            std::string key;
            if (!readString(key)) return false;
            skipBlanks();
            if (!take(':')) return false;
            skipBlanks();
            if (peek() == '"') {
                std::string value;
                if (!readString(value)) return false;
                strings[key] = value;
            } else if (peek() == 't' || peek() == 'f') {
                const bool value = peek() == 't';
                if (!takeWord(value ? "true" : "false")) return false;
                booleans[key] = value;
            } else if (peek() == '-' || (peek() >= '0' && peek() <= '9')) {
                double value = 0;
                if (!readNumber(value)) return false;
                numbers[key] = value;
            } else if (!skipValue()) {
                return false;
            }
            skipBlanks();
            if (take('}')) break;
            if (!take(',')) return false;
        }
        skipBlanks();
        return at_ == text_.size();
    }

private:
    // Returns NUL past the end, which no branch accepts, so running out of text ends in failure.
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    bool take(char c) {
        if (peek() != c) return false;
        ++at_;
        return true;
    }
    // Matches the literal only and leaves what follows for the caller, so "truex" fails later at
    // the missing comma or brace.
    bool takeWord(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }
    void skipBlanks() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }
    // Encodes one code point in one to four bytes; for example, 0xE9 becomes 0xC3 0xA9.
    static void appendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    // from_chars must stop exactly after four hex digits, so "12g4" fails.
    bool readHex4(unsigned& code) {
        if (at_ + 4 > text_.size()) return false;
        const auto result = std::from_chars(text_.data() + at_, text_.data() + at_ + 4, code, 16);
        if (result.ptr != text_.data() + at_ + 4) return false;
        at_ += 4;
        return true;
    }
    // A raw control byte, an unknown escape, or reaching the end before the closing quote fails
    // the read.
    bool readString(std::string& out) {
        if (!take('"')) return false;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            const char e = peek();
            ++at_;
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    out += e;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    unsigned code = 0;
                    if (!readHex4(code)) return false;
                    if (code >= 0xD800 && code < 0xDC00 && takeWord("\\u")) {
                        unsigned low = 0;
                        if (!readHex4(low) || low < 0xDC00 || low >= 0xE000) return false;
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    }
                    appendUtf8(out, code);
                    break;
                }
                default:
                    return false;
            }
        }
        return false;
    }
    // Takes the longest run of number characters and requires from_chars to use all of it. As a
    // result "1-2" and "+1" fail, and so does a value out of double's range.
    bool readNumber(double& value) {
        const std::size_t start = at_;
        while (at_ < text_.size() &&
               std::string_view("+-0123456789.eE").find(text_[at_]) != std::string_view::npos)
            ++at_;
        const auto result = std::from_chars(text_.data() + start, text_.data() + at_, value);
        return result.ec == std::errc() && result.ptr == text_.data() + at_;
    }
    /// Reads over any value: nested objects and arrays too.
    bool skipValue() {
        skipBlanks();
        const char c = peek();
        if (c == '"') {
            std::string ignored;
            return readString(ignored);
        }
        // Each member of an object or array is read over by a recursive call, so nesting of any
        // depth is skipped; in an object, each member's key and colon are checked first.
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++at_;
            skipBlanks();
            if (take(close)) return true;
            for (;;) {
                if (c == '{') {
                    std::string key;
                    skipBlanks();
                    if (!readString(key)) return false;
                    skipBlanks();
                    if (!take(':')) return false;
                }
                if (!skipValue()) return false;
                skipBlanks();
                if (take(close)) return true;
                if (!take(',')) return false;
            }
        }
        if (c == 't') return takeWord("true");
        if (c == 'f') return takeWord("false");
        if (c == 'n') return takeWord("null");
        double ignored = 0;
        return readNumber(ignored);
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

// Only a final lowercase ".csv" is replaced: "pr.csv" gives "pr.json", while "pr.CSV" gives
// "pr.CSV.json".
std::string metadataPathFor(std::string_view peakFilePath) {
    std::string path(peakFilePath);
    if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".csv") == 0) path.resize(path.size() - 4);
    return path + ".json";
}

// Each field but the last ends with a comma. beats is left out when empty, and parseMarksMetadata
// reads it back as empty.
std::string formatMarksMetadata(const MarksMetadata& m) {
    std::string json = "{\n";
    json += "  \"program\": " + quoted(m.program) + ",\n";
    json += "  \"version\": " + quoted(m.version) + ",\n";
    json += "  \"recording\": " + quoted(m.recording) + ",\n";
    json += "  \"leads\": " + std::to_string(m.leads) + ",\n";
    json += "  \"seconds\": " + std::to_string(m.seconds) + ",\n";
    json += "  \"ratio\": " + floatText(m.ratio) + ",\n";
    json += "  \"ratio_chosen\": " + quoted(m.ratioChosen) + ",\n";
    if (!m.beats.empty()) json += "  \"beats\": " + quoted(m.beats) + ",\n";
    json += "  \"written\": " + quoted(m.written) + ",\n";
    json += std::string("  \"marks\": ") + (m.corrected ? "\"corrected\"" : "\"automatic\"") + "\n";
    json += "}\n";
    return json;
}

std::optional<MarksMetadata> parseMarksMetadata(std::string_view content) {
    std::map<std::string, std::string> strings;
    std::map<std::string, double> numbers;
    std::map<std::string, bool> booleans;
    if (!JsonReader(content).readObject(strings, numbers, booleans)) return std::nullopt;
    // ratio is the one required field; if it is missing or given as a string, the whole file is
    // refused.
    const auto ratio = numbers.find("ratio");
    if (ratio == numbers.end()) return std::nullopt;
    MarksMetadata m;
    m.ratio = static_cast<float>(ratio->second);
    // The bounds are inclusive, so 0.1 and 1 pass while 0.05 or 1.5 refuse the file.
    if (!(m.ratio >= 0.1f && m.ratio <= 1.0f)) return std::nullopt;  // no ratio the detection takes
    // A missing key, or one holding a non-string value, reads as empty text.
    auto text = [&](const char* key) { return strings.count(key) ? strings[key] : std::string(); };
    // A missing or non-finite value, or one with magnitude of 1e9 or more, reads as 0; this bound
    // keeps the cast within int. A fraction is cut toward zero, so 12.9 gives 12 and -3.7 gives
    // -3.
    auto whole = [&](const char* key) {
        const auto at = numbers.find(key);
        return at != numbers.end() && std::isfinite(at->second) && std::fabs(at->second) < 1e9
                   ? static_cast<int>(at->second)
                   : 0;
    };
    m.program = text("program");
    m.version = text("version");
    m.recording = text("recording");
    m.leads = whole("leads");
    m.seconds = whole("seconds");
    m.ratioChosen = text("ratio_chosen");
    m.beats = text("beats");
    m.written = text("written");
    // Any other value, including a missing key, reads as automatic.
    m.corrected = text("marks") == "corrected";
    return m;
}

std::optional<MarksMetadata> readMarksMetadata(const std::string& path) {
    std::string content;
    // A read that is not ok gives nullopt, just as content that does not parse does.
    if (!readWholeFile(path, content, kMaxMetadataBytes).ok()) return std::nullopt;
    return parseMarksMetadata(content);
}

FileResult writeMarksMetadata(const std::string& path, const MarksMetadata& metadata) {
    return replaceFileSafely(path, formatMarksMetadata(metadata));
}

std::string metadataTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    // gmtime_r fills utc instead of a shared buffer; the 20-character stamp fits well within 32
    // bytes.
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace tracemark
