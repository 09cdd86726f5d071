#pragma once
// Where the correction's pages lie: every lead is shown one second per page,
// pages 500 msec apart, so every stretch of signal is seen twice. The doubtful
// rule, the overview and the marks' table count pages this way as well as the
// correction itself.

#include <cassert>
#include <cstdint>

namespace tracemark {

inline constexpr int kPageStep = 500;      // samples between the starts of two pages
inline constexpr int kPageSamples = 1000;  // samples on one page

/// The lead a page shows and its first sample - 1.
struct CorrectionPage {
    int32_t lead = 1;
    int32_t windowStart = 0;
};

/// The pages of one lead: two per second of the recording.
constexpr int32_t pagesPerLead(int32_t recordSeconds) { return 2 * recordSeconds; }

/// The first and the last msec a page starting after windowStart shows.
constexpr int32_t pageFirstMs(int32_t windowStart) { return windowStart + 1; }
constexpr int32_t pageLastMs(int32_t windowStart) { return windowStart + kPageSamples; }
/// The middle of a page, half way between its first and last msec.
constexpr float pageMiddleMs(int32_t windowStart) {
    return static_cast<float>(pageFirstMs(windowStart) + pageLastMs(windowStart)) / 2.0f;
}

/// Page pageIndex of all leads' pages, pagesPerLead pages per lead;
/// recordSeconds must be at least 1. An index at or below 0 is the first page
/// of lead 1, and pageIndex is set back to 0. The lead may be past the last
/// lead: the command is then over.
inline CorrectionPage selectPage(int32_t& pageIndex, int32_t recordSeconds) {
    assert(recordSeconds >= 1 && "a recording lasts at least one second");
    if (pageIndex <= 0) {
        pageIndex = 0;
        return {};
    }
    const int32_t pages = pagesPerLead(recordSeconds);
    return {pageIndex / pages + 1, (pageIndex % pages) * kPageStep};
}

}  // namespace tracemark
