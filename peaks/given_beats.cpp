/*
 * Turns a text of beat times into the sorted, de-duplicated msec list that takes the place of
 * detected beats. readGivenBeats loads the file under a size cap and passes its text to
 * parseGivenBeats, which stops at the first bad line with a refusal naming that line.
 * useGivenBeats writes the list into the store's beatList and rebuilds beatTimes, and
 * beatsOriginText and beatCountOf then describe and count the beats.
 */
#include "peaks/given_beats.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "peaks/detection.h"
#include "platform/file_io.h"

namespace tracemark {

namespace {

// Files over 1 MiB (1 << 20 bytes) are not read, so parsing never sees more text than that.
constexpr std::size_t kMaxBeatsFileBytes = 1 << 20;

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    // first is not npos here, so find_last_not_of also finds a character; "  12.6\r" gives "12.6".
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

GivenBeats parseGivenBeats(std::string_view content, int32_t sampleCount) {
    GivenBeats beats;
    int32_t lineNumber = 0;
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        const std::string_view line = trimmed(content.substr(0, end));
        content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
        ++lineNumber;
        // lineNumber is counted before the skip, so a refusal gives the line's place in the file,
        // blank and comment lines included.
        if (line.empty() || line.front() == '#') continue;
        double value = 0;
        // from_chars takes neither a leading '+' nor trailing text, so "+5" and "5 ms" are
        // refused, while an exponent such as "1e3" is accepted.
        auto [parsedEnd, error] = std::from_chars(line.data(), line.data() + line.size(), value);
        const std::string where = "line " + std::to_string(lineNumber) + ": '" + std::string(line) + "'";
        if (error != std::errc() || parsedEnd != line.data() + line.size() || !std::isfinite(value)) {
            beats.refusal = where + " is not a time in msec";
            return beats;
        }
        // Rounding comes before the range check, so 0.6 becomes 1 and passes while 0.4 becomes 0
        // and is refused; in the default rounding mode a half goes to the even neighbour, 12.5
        // giving 12.
        const double rounded = std::nearbyint(value);
        if (rounded < 1 || rounded > sampleCount) {
            beats.refusal =
                where + " lies outside the recording (1 to " + std::to_string(sampleCount) + " msec)";
            return beats;
        }
        beats.timesMs.push_back(static_cast<int32_t>(rounded));
    }
    std::sort(beats.timesMs.begin(), beats.timesMs.end());
    beats.timesMs.erase(std::unique(beats.timesMs.begin(), beats.timesMs.end()), beats.timesMs.end());
    // The cap is checked after duplicates are dropped, and keeping one slot free means
    // useGivenBeats always leaves beatList's last entry at 0.
    if (beats.timesMs.size() > static_cast<std::size_t>(kMaxBeats - 1))
        beats.refusal = std::to_string(beats.timesMs.size()) + " beats, more than the " +
                        std::to_string(kMaxBeats - 1) + " a recording holds";
    return beats;
}

GivenBeats readGivenBeats(const std::string& path, int32_t sampleCount) {
    std::string content;
    if (FileResult read = readWholeFile(path, content, kMaxBeatsFileBytes); !read.ok()) {
        GivenBeats beats;
        beats.refusal = "cannot be read (" + systemErrorText(read.error) + ")";
        return beats;
    }
    return parseGivenBeats(content, sampleCount);
}

void useGivenBeats(RecordingStore& store, const std::vector<int32_t>& timesMs) {
    // beatList is indexed from 1, and entries past the given times are set to 0 so that beats from
    // an earlier detection do not stay behind.
    for (int k = 1; k <= kMaxBeats; ++k)
        store.beatList(k) = k <= static_cast<int>(timesMs.size()) ? static_cast<float>(timesMs[k - 1]) : 0.0f;
    rebuildBeatTimes(store);
}

std::string beatsOriginText(const std::string& beatsFile, std::size_t beatCount, float ratio) {
    if (!beatsFile.empty()) return "given by " + beatsFile + " (" + std::to_string(beatCount) + " beats)";
    char text[48];
    std::snprintf(text, sizeof text, "detected at ratio %.2f", static_cast<double>(ratio));
    return text;
}

std::size_t beatCountOf(const RecordingStore& store) {
    std::size_t count = 0;
    // Given times are at least 1 msec, so after useGivenBeats this count equals the number of
    // times given.
    for (float beat : store.beatList.cells) count += beat != 0.0f;
    return count;
}

}  // namespace tracemark
