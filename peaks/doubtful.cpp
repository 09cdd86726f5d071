#include "peaks/doubtful.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>

#include "peaks/page_geometry.h"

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

/// The value at quantile q (0 to 1) of values by nearest rank below. values must not be empty.
float quantile(std::vector<float> values, float q) {
    assert(!values.empty() && "a quantile needs a value");
    std::sort(values.begin(), values.end());
    auto at = static_cast<std::size_t>(q * static_cast<float>(values.size() - 1));
    return values[at];
}

std::vector<MarkReview> marksInTimeOrder(const PeakTable& peakR, int32_t peakRowCount, int32_t lead) {
    std::vector<MarkReview> marks;
    for (int32_t r = 1; r <= peakRowCount; ++r) {
        float t = peakR(r, lead);
        if (t != 0.0f) marks.push_back({r, t, kNoBeat, 0.0f, kNotDoubtful, 0.0f, 0.0f, 0.0f});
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

// ---------------------------------------------------------------- lead 1 of the recording

/// The samples of lead 1 from..to (msec), cut to the recording.
struct Stretch {
    int32_t from = 0, to = -1;
};

Stretch around(const ReviewRecording& recording, float t, int32_t halfWidth) {
    const auto centre = static_cast<int32_t>(std::lround(t));
    return {std::max(centre - halfWidth, 1), std::min(centre + halfWidth, recording.sampleCount)};
}

/// Peak-to-peak of lead 1 over a stretch; 0 for an empty one.
float swing(const ReviewRecording& recording, Stretch s) {
    if (s.from > s.to) return 0.0f;
    float low = (*recording.wave)(s.from, 1), high = low;
    for (int32_t i = s.from + 1; i <= s.to; ++i) {
        low = std::fmin(low, (*recording.wave)(i, 1));
        high = std::fmax(high, (*recording.wave)(i, 1));
    }
    return high - low;
}

/// Lead 1 around a mark, mean removed, scaled to length 1; empty for a flat stretch.
std::vector<float> shapeAt(const ReviewRecording& recording, float t) {
    std::vector<float> shape(2 * kShapeHalfWindowMs + 1, 0.0f);
    const auto centre = static_cast<int32_t>(std::lround(t));
    double sum = 0;
    for (int32_t k = -kShapeHalfWindowMs; k <= kShapeHalfWindowMs; ++k) {
        const int32_t i = std::clamp(centre + k, 1, recording.sampleCount);
        shape[static_cast<std::size_t>(k + kShapeHalfWindowMs)] = (*recording.wave)(i, 1);
        sum += (*recording.wave)(i, 1);
    }
    const auto mean = static_cast<float>(sum / static_cast<double>(shape.size()));
    double norm = 0;
    for (float& v : shape) {
        v -= mean;
        norm += static_cast<double>(v) * v;
    }
    if (norm <= 0) return {};
    for (float& v : shape) v = static_cast<float>(v / std::sqrt(norm));
    return shape;
}

/// The correlation of two shapes; two flat shapes are alike, a flat one and another are not.
float similarity(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.empty() || b.empty()) return a.empty() && b.empty() ? 1.0f : 0.0f;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += static_cast<double>(a[i]) * b[i];
    return static_cast<float>(sum);
}

// ---------------------------------------------------------------- lead 1

/// Whether the recording can be read for sizes and shapes.
bool hasWave(const ReviewRecording& recording) { return recording.wave && recording.sampleCount > 0; }

/// Marks the small lead-1 marks; returns which are trusted and the reference size (0 without a wave).
std::vector<bool> judgeSizes(LeadReview& lead, const ReviewRecording& recording, float& referenceSize) {
    std::vector<bool> trusted(lead.marks.size(), true);
    referenceSize = 0;
    if (!hasWave(recording) || lead.marks.empty()) return trusted;
    std::vector<float> sizes;
    for (const MarkReview& mark : lead.marks)
        sizes.push_back(swing(recording, around(recording, mark.timeMs, kAmplitudeHalfWindowMs)));
    referenceSize = quantile(sizes, kReferenceAmplitudeQuantile);
    for (std::size_t i = 0; i < lead.marks.size(); ++i)
        if (sizes[i] < kSmallAmplitudeFactor * referenceSize) {
            lead.marks[i].reasons |= kSmallAmplitude;
            trusted[i] = false;
        }
    return trusted;
}

/// For each mark, the index of the mark its interval starts from (-1: none):
/// the previous trusted mark for a trusted mark, the previous mark otherwise.
std::vector<int> intervalStarts(const std::vector<bool>& trusted) {
    std::vector<int> starts(trusted.size(), -1);
    int lastTrusted = -1;
    for (std::size_t i = 0; i < trusted.size(); ++i) {
        starts[i] = trusted[i] ? lastTrusted : static_cast<int>(i) - 1;
        if (trusted[i]) lastTrusted = static_cast<int>(i);
    }
    return starts;
}

/// Whether lead 1 swings from fromMs to toMs as much as a beat that is not
/// small: a beat may hide there. Without the recording, any stretch may hide one.
bool beatMayHide(const ReviewRecording& recording, float referenceSize, float fromMs, float toMs) {
    if (!hasWave(recording) || referenceSize <= 0) return true;
    const Stretch inside{std::max(static_cast<int32_t>(std::lround(fromMs)), 1),
                         std::min(static_cast<int32_t>(std::lround(toMs)), recording.sampleCount)};
    return swing(recording, inside) >= kSmallAmplitudeFactor * referenceSize;
}

/// How far from a mark a beat hiding beside it would lie at least, as far as
/// its swing reaches: a beat nearer than the shortest interval allowed would be
/// short (and its previous beat's repolarisation lies nearer still).
float hidingDistance(const LeadReview& lead) {
    return kShortIntervalFactor * lead.medianMs - static_cast<float>(kAmplitudeHalfWindowMs);
}

void judgeIntervals(LeadReview& lead, const std::vector<bool>& trusted, const ReviewRecording& recording,
                    float referenceSize, std::vector<GapReview>& gaps) {
    const std::vector<int> starts = intervalStarts(trusted);
    std::vector<float> references;
    for (std::size_t i = 0; i < lead.marks.size(); ++i)
        if (trusted[i] && starts[i] >= 0)
            references.push_back(lead.marks[i].timeMs -
                                 lead.marks[static_cast<std::size_t>(starts[i])].timeMs);
    if (references.empty()) return;
    lead.hasMedian = true;
    lead.medianMs = median(references);
    for (std::size_t i = 0; i < lead.marks.size(); ++i) {
        MarkReview& mark = lead.marks[i];
        mark.referenceMs = lead.medianMs;
        if (starts[i] < 0) continue;
        const float from = lead.marks[static_cast<std::size_t>(starts[i])].timeMs;
        const float interval = mark.timeMs - from;
        mark.intervalRatio = interval / lead.medianMs;
        if (interval < kShortIntervalFactor * lead.medianMs) mark.reasons |= kShortInterval;
        if (interval > kLongIntervalFactor * lead.medianMs &&
            beatMayHide(recording, referenceSize, from + hidingDistance(lead),
                        mark.timeMs - hidingDistance(lead))) {
            mark.reasons |= kLongInterval;
            gaps.push_back({from, mark.timeMs, kLongInterval, mark.intervalRatio});
        }
    }
}

/// The gaps before the first and after the last lead-1 mark where a beat may hide.
void judgeEdges(const LeadReview& lead, const ReviewRecording& recording, float referenceSize,
                std::vector<GapReview>& gaps) {
    if (!hasWave(recording) || !lead.hasMedian || referenceSize <= 0 || lead.marks.empty()) return;
    const float longest = kEdgeGapFactor * lead.medianMs;
    const float first = lead.marks.front().timeMs, last = lead.marks.back().timeMs;
    const auto end = static_cast<float>(recording.sampleCount);
    // The start and the end of the recording are no beats: the stretch runs to them.
    if (first > longest && beatMayHide(recording, referenceSize, 1.0f, first - hidingDistance(lead)))
        gaps.insert(gaps.begin(), {0.0f, first, kEdgeStart, 0.0f});
    if (end - last > longest && beatMayHide(recording, referenceSize, last + hidingDistance(lead), end))
        gaps.push_back({last, end, kEdgeEnd, 0.0f});
}

/// The shape group of every beat: trusted beats found the groups, the others join the nearest.
std::vector<int32_t> shapeGroups(const LeadReview& lead, const std::vector<bool>& trusted,
                                 const ReviewRecording& recording) {
    std::vector<int32_t> groups(lead.marks.size(), 0);
    if (!hasWave(recording)) return groups;
    std::vector<std::vector<float>> founders;
    auto nearest = [&](const std::vector<float>& shape, float& best) {
        int32_t group = -1;
        best = -2.0f;
        for (std::size_t g = 0; g < founders.size(); ++g)
            if (float s = similarity(shape, founders[g]); s > best) {
                best = s;
                group = static_cast<int32_t>(g);
            }
        return group;
    };
    std::vector<std::vector<float>> shapes;
    for (const MarkReview& mark : lead.marks) shapes.push_back(shapeAt(recording, mark.timeMs));
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        if (!trusted[i]) continue;
        float best = 0;
        int32_t group = nearest(shapes[i], best);
        if (group < 0 || best < kShapeSimilarity) {
            group = static_cast<int32_t>(founders.size());
            founders.push_back(shapes[i]);
        }
        groups[i] = group;
    }
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        if (trusted[i]) continue;
        float best = 0;
        groups[i] = std::max(nearest(shapes[i], best), 0);
    }
    return groups;
}

// ---------------------------------------------------------------- leads 2 and on

/// A shape group's reference delay and how far from it a delay may lie.
struct DelayReference {
    float delayMs = 0, toleranceMs = kDelayToleranceMs;
};

DelayReference referenceOf(const std::vector<float>& delays) {
    DelayReference reference{median(delays), kDelayToleranceMs};
    if (static_cast<int32_t>(delays.size()) < kMinSpreadReferences) return reference;
    std::vector<float> deviations;
    for (float d : delays) deviations.push_back(std::fabs(d - reference.delayMs));
    const float sigma = kDeviationToSigma * median(deviations);
    reference.toleranceMs = std::fmax(kDelayToleranceMs, kDelaySpreadFactor * sigma);
    return reference;
}

/// The reference of each shape group, from the marks paired with trusted beats.
std::vector<DelayReference> referenceDelays(LeadReview& lead, const std::vector<bool>& trusted,
                                            const std::vector<int32_t>& groups) {
    int32_t groupCount = 0;
    for (int32_t g : groups) groupCount = std::max(groupCount, g + 1);
    std::vector<std::vector<float>> byGroup(static_cast<std::size_t>(groupCount));
    std::vector<float> all, paired;
    for (const MarkReview& mark : lead.marks) {
        if (mark.beat == kNoBeat) continue;
        paired.push_back(mark.delayMs);
        const auto b = static_cast<std::size_t>(mark.beat - 1);
        if (!trusted[b]) continue;
        all.push_back(mark.delayMs);
        byGroup[static_cast<std::size_t>(groups[b])].push_back(mark.delayMs);
    }
    std::vector<DelayReference> references(static_cast<std::size_t>(groupCount));
    if (paired.empty()) return references;
    const DelayReference whole = referenceOf(all.empty() ? paired : all);
    lead.hasMedian = true;
    lead.medianMs = whole.delayMs;
    for (std::size_t g = 0; g < byGroup.size(); ++g)
        references[g] =
            static_cast<int32_t>(byGroup[g].size()) >= kMinGroupReferences ? referenceOf(byGroup[g]) : whole;
    return references;
}

void reviewOtherLead(LeadReview& lead, const std::vector<float>& beats, const std::vector<bool>& trusted,
                     const std::vector<int32_t>& groups) {
    std::vector<int> marksPerBeat(beats.size() + 1, 0);
    for (MarkReview& mark : lead.marks) {
        mark.beat = nearestBeat(beats, mark.timeMs);
        if (mark.beat == kNoBeat) {
            mark.reasons |= kNoBeatNear;
            continue;
        }
        mark.delayMs = mark.timeMs - beats[static_cast<std::size_t>(mark.beat - 1)];
        ++marksPerBeat[static_cast<std::size_t>(mark.beat)];
    }
    const std::vector<DelayReference> references = referenceDelays(lead, trusted, groups);
    for (MarkReview& mark : lead.marks) {
        if (mark.beat == kNoBeat) continue;
        const auto b = static_cast<std::size_t>(mark.beat - 1);
        if (marksPerBeat[b + 1] > 1) mark.reasons |= kSharedBeat;
        const DelayReference& reference = references[static_cast<std::size_t>(groups[b])];
        mark.referenceMs = reference.delayMs;
        mark.toleranceMs = reference.toleranceMs;
        if (trusted[b] && std::fabs(mark.delayMs - mark.referenceMs) > mark.toleranceMs)
            mark.reasons |= kDelayOutlier;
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
    return t >= static_cast<float>(pageFirstMs(windowStart)) &&
           t <= static_cast<float>(pageLastMs(windowStart));
}

/// A mark's reasons that its own stop stands for: a long interval has its gap's stop.
uint32_t ownReasons(const MarkReview& mark) { return mark.reasons & ~static_cast<uint32_t>(kLongInterval); }

}  // namespace

std::string reasonCodes(uint32_t reasons) {
    static const char* const kCodes[] = {"delay", "shared",  "no_beat",    "short",   "long",
                                         "small", "no_mark", "edge_start", "edge_end"};
    std::string out;
    for (std::size_t bit = 0; bit < std::size(kCodes); ++bit)
        if (reasons & (1u << bit)) {
            if (!out.empty()) out += ';';
            out += kCodes[bit];
        }
    return out;
}

std::string findingText(const PageFinding& finding) {
    std::vector<std::string> parts;
    char text[96];
    const uint32_t r = finding.reasons;
    if (r & kSmallAmplitude) parts.emplace_back("振幅が小さい");
    if (r & kShortInterval) {
        std::snprintf(text, sizeof text, "間隔が短い %.2f倍", static_cast<double>(finding.intervalRatio));
        parts.emplace_back(text);
    }
    if (r & kLongInterval) {
        std::snprintf(text, sizeof text, "間隔が長い %.2f倍", static_cast<double>(finding.intervalRatio));
        parts.emplace_back(text);
    }
    if (r & kDelayOutlier) {
        std::snprintf(text, sizeof text, "遅れ %+.0f msec（基準 %.0f）", static_cast<double>(finding.delayMs),
                      static_cast<double>(finding.referenceMs));
        parts.emplace_back(text);
    }
    if (r & kSharedBeat) parts.emplace_back("同じ拍に2つ");
    if (r & kNoBeatNear) parts.emplace_back("拍から離れている");
    if (r & kNoMarkForBeat) parts.emplace_back("この拍に印がない");
    if (r & kEdgeStart) parts.emplace_back("最初の印の前に拍があるかも");
    if (r & kEdgeEnd) parts.emplace_back("最後の印の後に拍があるかも");
    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : "、") + part;
    return out;
}

DoubtfulReview reviewMarks(const PeakTable& peakR, int32_t peakRowCount, int32_t leadCount,
                           const ReviewRecording& recording) {
    assert(peakRowCount >= 0 && peakRowCount <= kMaxPeakRows && "the peakR table holds at most 200 rows");
    assert(leadCount >= 0 && leadCount <= kMaxLeads && "at most 20 leads");
    assert(recording.sampleCount >= 0 && recording.sampleCount <= kMaxSamples && "at most 30000 samples");
    DoubtfulReview review;
    review.leads_.resize(static_cast<std::size_t>(leadCount));
    if (leadCount == 0) return review;
    LeadReview& first = review.leads_[0];
    first.marks = marksInTimeOrder(peakR, peakRowCount, 1);
    for (std::size_t i = 0; i < first.marks.size(); ++i) {
        first.marks[i].beat = static_cast<int32_t>(i) + 1;
        review.beats_.push_back(first.marks[i].timeMs);
    }
    first.beatDoubtful.assign(first.marks.size(), false);
    float referenceSize = 0;
    const std::vector<bool> trusted = judgeSizes(first, recording, referenceSize);
    judgeIntervals(first, trusted, recording, referenceSize, review.gaps_);
    judgeEdges(first, recording, referenceSize, review.gaps_);
    const std::vector<int32_t> groups = shapeGroups(first, trusted, recording);
    review.shapeGroups_ = groups;
    for (int32_t j = 2; j <= leadCount; ++j) {
        LeadReview& lead = review.leads_[static_cast<std::size_t>(j - 1)];
        lead.marks = marksInTimeOrder(peakR, peakRowCount, j);
        reviewOtherLead(lead, review.beats_, trusted, groups);
    }
    return review;
}

DoubtfulReview reviewMarks(const PeakTable& peakR, int32_t peakRowCount, int32_t leadCount) {
    return reviewMarks(peakR, peakRowCount, leadCount, ReviewRecording{});
}

DoubtfulReview reviewMarks(const RecordingStore& store) {
    return reviewMarks(store.peakR, store.peakRowCount, store.leadCount, {&store.wave, store.sampleCount});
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

std::vector<PageFinding> DoubtfulReview::pageFindings(int32_t lead, int32_t windowStart,
                                                      int32_t recordSeconds) const {
    std::vector<PageFinding> findings;
    if (lead < 1 || lead > leadCount()) return findings;
    const LeadReview& review = leads_[static_cast<std::size_t>(lead - 1)];
    for (const MarkReview& mark : review.marks)
        if (ownReasons(mark) != kNotDoubtful && pageShows(windowStart, mark.timeMs))
            findings.push_back(
                {mark.timeMs, ownReasons(mark), mark.intervalRatio, mark.delayMs, mark.referenceMs});
    for (std::size_t b = 0; b < beats_.size(); ++b)
        if (review.beatDoubtful[b] && pageShows(windowStart, beats_[b]))
            findings.push_back({beats_[b], kNoMarkForBeat, 0.0f, 0.0f, 0.0f});
    if (lead == 1)
        for (const GapReview& gap : gaps_)
            if (gapPage(gap, recordSeconds) * kPageStep == windowStart)
                findings.push_back(
                    {(gap.fromMs + gap.toMs) / 2.0f, gap.reasons, gap.intervalRatio, 0.0f, 0.0f});
    std::stable_sort(findings.begin(), findings.end(),
                     [](const PageFinding& a, const PageFinding& b) { return a.timeMs < b.timeMs; });
    return findings;
}

bool DoubtfulReview::pageDoubtful(int32_t lead, int32_t windowStart, int32_t recordSeconds) const {
    return !pageFindings(lead, windowStart, recordSeconds).empty();
}

bool DoubtfulReview::pageDoubtful(int32_t lead, int32_t windowStart) const {
    return pageDoubtful(lead, windowStart, kMaxSamples / kSamplesPerSecond);
}

std::vector<int32_t> DoubtfulReview::doubtfulPages(int32_t recordSeconds) const {
    std::vector<int32_t> pages;
    auto add = [&](int32_t lead, float t) {
        int32_t page = firstPageShowing(t, recordSeconds);
        if (page >= 0) pages.push_back((lead - 1) * pagesPerLead(recordSeconds) + page);
    };
    for (int32_t j = 1; j <= leadCount(); ++j) {
        const LeadReview& review = leads_[static_cast<std::size_t>(j - 1)];
        for (const MarkReview& mark : review.marks)
            if (ownReasons(mark) != kNotDoubtful) add(j, mark.timeMs);
        for (std::size_t b = 0; b < beats_.size(); ++b)
            if (review.beatDoubtful[b]) add(j, beats_[b]);
    }
    if (leadCount() >= 1)
        for (const GapReview& gap : gaps_) pages.push_back(gapPage(gap, recordSeconds));
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    return pages;
}

bool DoubtfulReview::anyDoubtful() const {
    if (!gaps_.empty()) return true;
    for (const LeadReview& review : leads_) {
        for (const MarkReview& mark : review.marks)
            if (mark.doubtful()) return true;
        for (bool b : review.beatDoubtful)
            if (b) return true;
    }
    return false;
}

int32_t firstPageShowing(float timeMs, int32_t recordSeconds) {
    for (int32_t page = 0; page < pagesPerLead(recordSeconds); ++page)
        if (pageShows(page * kPageStep, timeMs)) return page;
    return -1;
}

int32_t gapPage(const GapReview& gap, int32_t recordSeconds) {
    const float middle = (gap.fromMs + gap.toMs) / 2.0f;
    // The page starting at p * step has its middle at p * step + samples / 2.
    const float nearest = std::ceil((middle - kPageSamples / 2.0f) / kPageStep - 0.5f);
    const float last = static_cast<float>(pagesPerLead(recordSeconds) - 1);
    return static_cast<int32_t>(std::clamp(nearest, 0.0f, std::max(last, 0.0f)));
}

int32_t pageIndexOf(int32_t lead, int32_t windowStart, int32_t recordSeconds) {
    return (lead - 1) * pagesPerLead(recordSeconds) + windowStart / kPageStep;
}

}  // namespace tracemark
