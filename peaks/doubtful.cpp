#include "peaks/doubtful.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "peaks/correction.h"

namespace tracemark {

namespace {

/// The median of values (sorted here); the mean of the middle two for an even
/// count. values must not be empty.
float median(std::vector<float> values) {
    assert(!values.empty() && "a median needs a value");
    std::sort(values.begin(), values.end());
    std::size_t mid = values.size() / 2;
    if (values.size() % 2 == 1) return values[mid];
    return (values[mid - 1] + values[mid]) / 2.0f;
}

std::vector<MarkReview> marksInTimeOrder(const PeakTable& peakR, int32_t peakRowCount, int32_t lead) {
    std::vector<MarkReview> marks;
    for (int32_t r = 1; r <= peakRowCount; ++r) {
        float t = peakR(r, lead);
        if (t != 0.0f) marks.push_back({r, t, kNoBeat, 0.0f, kNotDoubtful});
    }
    std::stable_sort(marks.begin(), marks.end(),
                     [](const MarkReview& a, const MarkReview& b) { return a.timeMs < b.timeMs; });
    return marks;
}

/// The nearest beat within the pairing distance, the earlier of two equally
/// near; kNoBeat when none is.
int32_t nearestBeat(const std::vector<float>& beats, float t) {
    int32_t best = kNoBeat;
    float bestDistance = 0;
    for (std::size_t b = 0; b < beats.size(); ++b) {
        float d = std::fabs(t - beats[b]);
        if (d <= kBeatPairingMs && (best == kNoBeat || d < bestDistance)) {
            best = static_cast<int32_t>(b) + 1;
            bestDistance = d;
        }
    }
    return best;
}

void reviewLeadOne(LeadReview& lead) {
    for (std::size_t i = 0; i < lead.marks.size(); ++i) lead.marks[i].beat = static_cast<int32_t>(i) + 1;
    lead.beatDoubtful.assign(lead.marks.size(), false);
    if (lead.marks.size() < 2) return;
    std::vector<float> intervals;
    for (std::size_t i = 1; i < lead.marks.size(); ++i)
        intervals.push_back(lead.marks[i].timeMs - lead.marks[i - 1].timeMs);
    lead.hasMedian = true;
    lead.medianMs = median(intervals);
    for (std::size_t i = 1; i < lead.marks.size(); ++i) {
        float interval = intervals[i - 1];
        if (interval < kShortIntervalFactor * lead.medianMs) lead.marks[i].reasons |= kShortInterval;
        if (interval > kLongIntervalFactor * lead.medianMs) lead.marks[i].reasons |= kLongInterval;
    }
}

void reviewOtherLead(LeadReview& lead, const std::vector<float>& beats) {
    std::vector<int> marksPerBeat(beats.size() + 1, 0);
    std::vector<float> delays;
    for (MarkReview& mark : lead.marks) {
        mark.beat = nearestBeat(beats, mark.timeMs);
        if (mark.beat == kNoBeat) {
            mark.reasons |= kNoBeatNear;
            continue;
        }
        mark.delayMs = mark.timeMs - beats[static_cast<std::size_t>(mark.beat - 1)];
        delays.push_back(mark.delayMs);
        ++marksPerBeat[static_cast<std::size_t>(mark.beat)];
    }
    if (!delays.empty()) {
        lead.hasMedian = true;
        lead.medianMs = median(delays);
    }
    for (MarkReview& mark : lead.marks) {
        if (mark.beat == kNoBeat) continue;
        if (marksPerBeat[static_cast<std::size_t>(mark.beat)] > 1) mark.reasons |= kSharedBeat;
        if (std::fabs(mark.delayMs - lead.medianMs) > kDelayToleranceMs) mark.reasons |= kDelayOutlier;
    }
    lead.beatDoubtful.assign(beats.size(), true);
    for (std::size_t b = 0; b < beats.size(); ++b)
        for (const MarkReview& mark : lead.marks)
            if (std::fabs(mark.timeMs - beats[b]) <= kBeatPairingMs) {
                lead.beatDoubtful[b] = false;
                break;
            }
}

bool pageShows(int32_t windowStart, float t) {
    return t >= static_cast<float>(windowStart + 1) && t <= static_cast<float>(windowStart + kPageSamples);
}

}  // namespace

DoubtfulReview reviewMarks(const PeakTable& peakR, int32_t peakRowCount, int32_t leadCount) {
    assert(peakRowCount >= 0 && peakRowCount <= kMaxPeakRows && "the peakR table holds at most 200 rows");
    assert(leadCount >= 0 && leadCount <= kMaxLeads && "at most 20 leads");
    DoubtfulReview review;
    review.leads_.resize(static_cast<std::size_t>(leadCount));
    if (leadCount == 0) return review;
    review.leads_[0].marks = marksInTimeOrder(peakR, peakRowCount, 1);
    for (const MarkReview& mark : review.leads_[0].marks) review.beats_.push_back(mark.timeMs);
    reviewLeadOne(review.leads_[0]);
    for (int32_t j = 2; j <= leadCount; ++j) {
        LeadReview& lead = review.leads_[static_cast<std::size_t>(j - 1)];
        lead.marks = marksInTimeOrder(peakR, peakRowCount, j);
        reviewOtherLead(lead, review.beats_);
    }
    return review;
}

const MarkReview* DoubtfulReview::markAtRow(int32_t lead, int32_t row) const {
    if (lead < 1 || lead > leadCount()) return nullptr;
    for (const MarkReview& mark : leads_[static_cast<std::size_t>(lead - 1)].marks)
        if (mark.row == row) return &mark;
    return nullptr;
}

bool DoubtfulReview::beatDoubtful(int32_t lead, int32_t b) const {
    if (lead < 1 || lead > leadCount() || b < 1 || b > beatCount()) return false;
    return leads_[static_cast<std::size_t>(lead - 1)].beatDoubtful[static_cast<std::size_t>(b - 1)];
}

bool DoubtfulReview::pageDoubtful(int32_t lead, int32_t windowStart) const {
    if (lead < 1 || lead > leadCount()) return false;
    const LeadReview& review = leads_[static_cast<std::size_t>(lead - 1)];
    for (const MarkReview& mark : review.marks)
        if (mark.doubtful() && pageShows(windowStart, mark.timeMs)) return true;
    for (std::size_t b = 0; b < beats_.size(); ++b)
        if (review.beatDoubtful[b] && pageShows(windowStart, beats_[b])) return true;
    return false;
}

std::vector<int32_t> DoubtfulReview::doubtfulPages(int32_t recordSeconds) const {
    std::vector<int32_t> pages;
    const int32_t pagesPerLead = 2 * recordSeconds;
    auto add = [&](int32_t lead, float t) {
        int32_t page = firstPageShowing(t, recordSeconds);
        if (page >= 0) pages.push_back((lead - 1) * pagesPerLead + page);
    };
    for (int32_t j = 1; j <= leadCount(); ++j) {
        const LeadReview& review = leads_[static_cast<std::size_t>(j - 1)];
        for (const MarkReview& mark : review.marks)
            if (mark.doubtful()) add(j, mark.timeMs);
        for (std::size_t b = 0; b < beats_.size(); ++b)
            if (review.beatDoubtful[b]) add(j, beats_[b]);
    }
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    return pages;
}

bool DoubtfulReview::anyDoubtful() const {
    for (const LeadReview& review : leads_) {
        for (const MarkReview& mark : review.marks)
            if (mark.doubtful()) return true;
        for (bool b : review.beatDoubtful)
            if (b) return true;
    }
    return false;
}

int32_t firstPageShowing(float timeMs, int32_t recordSeconds) {
    const int32_t pagesPerLead = 2 * recordSeconds;
    for (int32_t page = 0; page < pagesPerLead; ++page)
        if (pageShows(page * kPageStep, timeMs)) return page;
    return -1;
}

int32_t pageIndexOf(int32_t lead, int32_t windowStart, int32_t recordSeconds) {
    return (lead - 1) * 2 * recordSeconds + windowStart / kPageStep;
}

}  // namespace tracemark
