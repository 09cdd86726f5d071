#include "peaks/doubtful.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <utility>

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

/// Peak-to-peak of a lead (lead 1 unless told) over a stretch; 0 for an empty one.
float swing(const ReviewRecording& recording, Stretch s, int32_t lead = 1) {
    if (s.from > s.to) return 0.0f;
    float low = (*recording.wave)(s.from, lead), high = low;
    for (int32_t i = s.from + 1; i <= s.to; ++i) {
        low = std::fmin(low, (*recording.wave)(i, lead));
        high = std::fmax(high, (*recording.wave)(i, lead));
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

/// The size of each lead-1 mark: lead 1's peak-to-peak near it; all 0 without a wave.
std::vector<float> sizesOf(const LeadReview& lead, const ReviewRecording& recording) {
    std::vector<float> sizes(lead.marks.size(), 0.0f);
    if (!hasWave(recording)) return sizes;
    for (std::size_t i = 0; i < lead.marks.size(); ++i)
        sizes[i] = swing(recording, around(recording, lead.marks[i].timeMs, kAmplitudeHalfWindowMs));
    return sizes;
}

/// Marks the second mark of each beat marked twice: of two lead-1 marks closer
/// than the shortest interval a heart keeps, the smaller (the later of two
/// alike, so of two rows with the same mark the later row's) is the duplicate.
/// Returns which marks are duplicates.
std::vector<bool> judgeDuplicates(LeadReview& lead, const std::vector<float>& sizes) {
    std::vector<bool> duplicate(lead.marks.size(), false);
    int kept = -1;
    for (std::size_t i = 0; i < lead.marks.size(); ++i) {
        const auto k = static_cast<std::size_t>(kept);
        if (kept >= 0 && lead.marks[i].timeMs - lead.marks[k].timeMs < kShortestBeatIntervalMs) {
            if (sizes[i] > sizes[k]) {
                duplicate[k] = true;
                kept = static_cast<int>(i);
            } else {
                duplicate[i] = true;
            }
            continue;
        }
        kept = static_cast<int>(i);
    }
    for (std::size_t i = 0; i < lead.marks.size(); ++i)
        if (duplicate[i]) lead.marks[i].reasons |= kDuplicate;
    return duplicate;
}

/// Marks the small lead-1 marks among those that are no duplicates; returns
/// which marks are trusted (neither) and the reference size (0 without a wave).
std::vector<bool> judgeSizes(LeadReview& lead, const ReviewRecording& recording,
                             const std::vector<float>& sizes, const std::vector<bool>& duplicate,
                             float& referenceSize) {
    std::vector<bool> trusted(lead.marks.size(), true);
    for (std::size_t i = 0; i < lead.marks.size(); ++i) trusted[i] = !duplicate[i];
    referenceSize = 0;
    if (!hasWave(recording) || lead.marks.empty()) return trusted;
    std::vector<float> counted;
    for (std::size_t i = 0; i < lead.marks.size(); ++i)
        if (!duplicate[i]) counted.push_back(sizes[i]);
    referenceSize = quantile(counted, kReferenceAmplitudeQuantile);
    for (std::size_t i = 0; i < lead.marks.size(); ++i)
        if (!duplicate[i] && sizes[i] < recording.tuning.smallAmplitudeFactor * referenceSize) {
            lead.marks[i].reasons |= kSmallAmplitude;
            trusted[i] = false;
        }
    return trusted;
}

/// For each mark, the index of the mark its interval starts from (-1: none):
/// the previous trusted mark for a trusted mark, the previous mark otherwise;
/// duplicates are passed over and have none.
std::vector<int> intervalStarts(const std::vector<bool>& trusted, const std::vector<bool>& duplicate) {
    std::vector<int> starts(trusted.size(), -1);
    int lastTrusted = -1, last = -1;
    for (std::size_t i = 0; i < trusted.size(); ++i) {
        if (duplicate[i]) continue;
        starts[i] = trusted[i] ? lastTrusted : last;
        if (trusted[i]) lastTrusted = static_cast<int>(i);
        last = static_cast<int>(i);
    }
    return starts;
}

/// For each mark, the index of the mark before it that is no duplicate (-1: none).
std::vector<int> previousMarks(const std::vector<bool>& duplicate) {
    std::vector<int> previous(duplicate.size(), -1);
    int last = -1;
    for (std::size_t i = 0; i < duplicate.size(); ++i) {
        previous[i] = last;
        if (!duplicate[i]) last = static_cast<int>(i);
    }
    return previous;
}

/// The median interval between consecutive trusted marks; 0 with fewer than two.
float trustedInterval(const LeadReview& lead, const std::vector<bool>& trusted,
                      const std::vector<bool>& duplicate) {
    const std::vector<int> starts = intervalStarts(trusted, duplicate);
    std::vector<float> references;
    for (std::size_t i = 0; i < lead.marks.size(); ++i)
        if (trusted[i] && starts[i] >= 0)
            references.push_back(lead.marks[i].timeMs -
                                 lead.marks[static_cast<std::size_t>(starts[i])].timeMs);
    return references.empty() ? 0.0f : median(references);
}

/// Whether lead 1 swings from fromMs to toMs as much as a beat that is not
/// small: a beat may hide there. Without the recording, any stretch may hide one.
bool beatMayHide(const ReviewRecording& recording, float referenceSize, float fromMs, float toMs) {
    if (!hasWave(recording) || referenceSize <= 0) return true;
    const Stretch inside{std::max(static_cast<int32_t>(std::lround(fromMs)), 1),
                         std::min(static_cast<int32_t>(std::lround(toMs)), recording.sampleCount)};
    return swing(recording, inside) >= recording.tuning.smallAmplitudeFactor * referenceSize;
}

/// How far from a mark a beat hiding beside it would lie at least, as far as
/// its swing reaches: a beat nearer than the shortest interval allowed would be
/// short (and its previous beat's repolarisation lies nearer still).
float hidingDistance(const LeadReview& lead) {
    return kShortIntervalFactor * lead.medianMs - static_cast<float>(kAmplitudeHalfWindowMs);
}

/// Short intervals, and long ones where a beat may hide. A mark's interval
/// runs from intervalStarts' mark; it is long only when no mark at all, trusted
/// or not, lies between it and the previous one.
void judgeIntervals(LeadReview& lead, const std::vector<bool>& trusted, const std::vector<bool>& duplicate,
                    const ReviewRecording& recording, float referenceSize, std::vector<GapReview>& gaps) {
    const float reference = trustedInterval(lead, trusted, duplicate);
    if (reference <= 0.0f) return;
    lead.hasMedian = true;
    lead.medianMs = reference;
    const std::vector<int> starts = intervalStarts(trusted, duplicate);
    const std::vector<int> previous = previousMarks(duplicate);
    for (std::size_t i = 0; i < lead.marks.size(); ++i) {
        MarkReview& mark = lead.marks[i];
        mark.referenceMs = lead.medianMs;
        if (starts[i] < 0) continue;
        const float from = lead.marks[static_cast<std::size_t>(starts[i])].timeMs;
        const float interval = mark.timeMs - from;
        mark.intervalRatio = interval / lead.medianMs;
        if (interval < kShortIntervalFactor * lead.medianMs) mark.reasons |= kShortInterval;
        const float before = lead.marks[static_cast<std::size_t>(previous[i])].timeMs;
        if (mark.timeMs - before > recording.tuning.longIntervalFactor * lead.medianMs &&
            beatMayHide(recording, referenceSize, before + hidingDistance(lead),
                        mark.timeMs - hidingDistance(lead))) {
            mark.reasons |= kLongInterval;
            mark.intervalRatio = (mark.timeMs - before) / lead.medianMs;
            gaps.push_back({before, mark.timeMs, kLongInterval, mark.intervalRatio});
        }
    }
}

/// The gaps before the first and after the last lead-1 mark where a beat may hide.
void judgeEdges(const LeadReview& lead, const ReviewRecording& recording, float referenceSize,
                std::vector<GapReview>& gaps) {
    if (!hasWave(recording) || !lead.hasMedian || referenceSize <= 0 || lead.marks.empty()) return;
    const float longest = recording.tuning.edgeGapFactor * lead.medianMs;
    const float first = lead.marks.front().timeMs, last = lead.marks.back().timeMs;
    const auto end = static_cast<float>(recording.sampleCount);
    // The start and the end of the recording are no beats: the stretch runs to them.
    if (first > longest && beatMayHide(recording, referenceSize, 1.0f, first - hidingDistance(lead)))
        gaps.insert(gaps.begin(), {0.0f, first, kEdgeStart, 0.0f});
    if (end - last > longest && beatMayHide(recording, referenceSize, last + hidingDistance(lead), end))
        gaps.push_back({last, end, kEdgeEnd, 0.0f});
}

/// The slope of lead 1 at sample i (per msec) from a quadratic least-squares fit over the
/// samples within kSlopeHalfWindowMs of it (and within the recording), cut at the whole
/// seconds as the specified slopes are, or (crossing) not. 0 with fewer than three samples.
float fittedSlope(const ReviewRecording& recording, int32_t i, bool crossing) {
    const int32_t second = (i - 1) / kSamplesPerSecond;
    int32_t from = std::max(i - kSlopeHalfWindowMs, 1),
            to = std::min(i + kSlopeHalfWindowMs, recording.sampleCount);
    if (!crossing) {
        from = std::max(from, second * kSamplesPerSecond + 1);
        to = std::min(to, (second + 1) * kSamplesPerSecond);
    }
    if (to - from < 2) return 0.0f;
    // Normal equations of y = a + b x + c x^2 with x = sample - i; the slope at i is b.
    double m[3][4] = {};
    for (int32_t k = from; k <= to; ++k) {
        const double x = k - i, y = (*recording.wave)(k, 1);
        const double p[3] = {1.0, x, x * x};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) m[r][c] += p[r] * p[c];
            m[r][3] += p[r] * y;
        }
    }
    for (int c = 0; c < 3; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 3; ++r)
            if (std::fabs(m[r][c]) > std::fabs(m[pivot][c])) pivot = r;
        if (std::fabs(m[pivot][c]) < 1e-12) return 0.0f;
        for (int k = 0; k < 4; ++k) std::swap(m[c][k], m[pivot][k]);
        for (int r = 0; r < 3; ++r) {
            if (r == c) continue;
            const double f = m[r][c] / m[c][c];
            for (int k = c; k < 4; ++k) m[r][k] -= f * m[c][k];
        }
    }
    return static_cast<float>(m[1][3] / m[1][1]);
}

/// Marks the lead-1 marks whose fall is steep only in windows cut at a whole second.
void judgeBoundaries(LeadReview& lead, const std::vector<bool>& duplicate, const ReviewRecording& recording,
                     std::vector<bool>& trusted) {
    if (!hasWave(recording)) return;
    for (std::size_t m = 0; m < lead.marks.size(); ++m) {
        if (duplicate[m]) continue;
        const Stretch near = around(recording, lead.marks[m].timeMs, kBeatSearchHalfWindowMs);
        int32_t steepest = 0;
        float fall = 0;
        for (int32_t i = near.from; i <= near.to; ++i)
            if (const float slope = fittedSlope(recording, i, false); slope < fall) {
                fall = slope;
                steepest = i;
            }
        if (steepest == 0) continue;
        // The whole second nearest: the boundary between samples s and s + 1.
        const int32_t second = (steepest + kSamplesPerSecond / 2) / kSamplesPerSecond * kSamplesPerSecond;
        if (second <= 0 || std::abs(steepest - second) > kBoundaryMs) continue;
        if (fittedSlope(recording, steepest, true) > kBoundarySlopeFactor * fall) {
            lead.marks[m].reasons |= kBoundary;
            trusted[m] = false;
        }
    }
}

/// Beats that no lead-1 mark marks but most leads show, between two marks
/// that are no gap; each becomes a gap with kHidden.
void judgeHidden(const LeadReview& lead, const std::vector<bool>& trusted, const std::vector<bool>& duplicate,
                 const ReviewRecording& recording, int32_t leadCount, std::vector<GapReview>& gaps) {
    const int32_t leads = std::min(leadCount, recording.waveLeads);
    if (!hasWave(recording) || leads < 2) return;
    std::vector<float> references(static_cast<std::size_t>(leads) + 1, 0.0f);
    for (int32_t j = 1; j <= leads; ++j) {
        std::vector<float> swings;
        for (std::size_t i = 0; i < lead.marks.size(); ++i)
            if (trusted[i])
                swings.push_back(
                    swing(recording, around(recording, lead.marks[i].timeMs, kHiddenBeatHalfWindowMs), j));
        if (swings.empty()) return;
        references[static_cast<std::size_t>(j)] = median(swings);
    }
    const std::vector<int> previous = previousMarks(duplicate);
    for (std::size_t i = 0; i < lead.marks.size(); ++i) {
        if (duplicate[i] || previous[i] < 0 || (lead.marks[i].reasons & kLongInterval)) continue;
        const float before = lead.marks[static_cast<std::size_t>(previous[i])].timeMs;
        const auto first = static_cast<int32_t>(std::ceil(before + kHiddenClearMs));
        const auto last = static_cast<int32_t>(std::floor(lead.marks[i].timeMs - kHiddenClearMs));
        if (last < first) continue;
        // Each lead's fast swing at the times looked at; a lead counts only where it is quiet for
        // most of them (a swing that keeps on is flutter, noise or the lead's own rhythm).
        const std::size_t times = static_cast<std::size_t>((last - first) / kHiddenStepMs) + 1;
        std::vector<int32_t> counts(times, 0);
        std::vector<float> scores(times, 0.0f);
        for (int32_t j = 1; j <= leads; ++j) {
            const float reference = references[static_cast<std::size_t>(j)];
            if (reference <= 0.0f) continue;
            std::vector<float> ratios(times);
            for (std::size_t k = 0; k < times; ++k) {
                const auto t = static_cast<float>(first + static_cast<int32_t>(k) * kHiddenStepMs);
                ratios[k] = swing(recording, around(recording, t, kAmplitudeHalfWindowMs), j) / reference;
            }
            if (median(ratios) >= recording.tuning.smallAmplitudeFactor) continue;
            for (std::size_t k = 0; k < times; ++k) {
                counts[k] += ratios[k] >= 1.0f;
                scores[k] += ratios[k];
            }
        }
        int32_t bestCount = 0, bestAt = 0;
        float bestScore = 0;
        for (std::size_t k = 0; k < times; ++k)
            if (counts[k] > bestCount || (counts[k] == bestCount && scores[k] > bestScore)) {
                bestCount = counts[k];
                bestScore = scores[k];
                bestAt = first + static_cast<int32_t>(k) * kHiddenStepMs;
            }
        if (2 * bestCount > leads) {
            const auto at = static_cast<float>(bestAt);
            const auto half = static_cast<float>(kAmplitudeHalfWindowMs);
            gaps.push_back({at - half, at + half, kHidden, 0.0f});
        }
    }
}

/// The shape group of every beat: trusted beats found the groups first; then
/// each other beat joins the most similar group, or founds one of its own when
/// none is similar enough (a duplicate always joins).
std::vector<int32_t> shapeGroups(const LeadReview& lead, const std::vector<bool>& trusted,
                                 const std::vector<bool>& duplicate, const ReviewRecording& recording) {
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
    auto join = [&](std::size_t i) {
        float best = 0;
        int32_t group = nearest(shapes[i], best);
        if (group < 0 || best < kShapeSimilarity) {
            group = static_cast<int32_t>(founders.size());
            founders.push_back(shapes[i]);
        }
        groups[i] = group;
    };
    for (std::size_t i = 0; i < shapes.size(); ++i)
        if (trusted[i]) join(i);
    for (std::size_t i = 0; i < shapes.size(); ++i)
        if (!trusted[i] && !duplicate[i]) join(i);
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        if (!duplicate[i]) continue;
        float best = 0;
        groups[i] = std::max(nearest(shapes[i], best), 0);
    }
    return groups;
}

/// A group of at least kMinGroupReferences beats of one shape (ventricular
/// beats, say) that come no sooner than a beat would is measured against its
/// own size: its marks are small only when under the factor of its upper
/// quartile. Groups that follow the mark before early (repolarisation waves,
/// noise) keep the whole recording's reference. Updates the reasons and trusted.
void judgeSizesWithinGroups(LeadReview& lead, const std::vector<float>& sizes,
                            const std::vector<int32_t>& groups, const std::vector<bool>& duplicate,
                            float reference, const ReviewRecording& recording, std::vector<bool>& trusted) {
    if (!hasWave(recording) || reference <= 0.0f) return;
    int32_t groupCount = 0;
    for (int32_t g : groups) groupCount = std::max(groupCount, g + 1);
    const std::vector<int> previous = previousMarks(duplicate);
    for (int32_t g = 0; g < groupCount; ++g) {
        std::vector<float> groupSizes, intervals;
        bool anySmall = false;
        for (std::size_t i = 0; i < lead.marks.size(); ++i) {
            if (duplicate[i] || groups[i] != g) continue;
            groupSizes.push_back(sizes[i]);
            anySmall = anySmall || (lead.marks[i].reasons & kSmallAmplitude);
            if (previous[i] >= 0)
                intervals.push_back(lead.marks[i].timeMs -
                                    lead.marks[static_cast<std::size_t>(previous[i])].timeMs);
        }
        if (!anySmall || static_cast<int32_t>(groupSizes.size()) < kMinGroupReferences || intervals.empty() ||
            median(intervals) < kShortIntervalFactor * reference)
            continue;
        const float own = quantile(groupSizes, kReferenceAmplitudeQuantile);
        for (std::size_t i = 0; i < lead.marks.size(); ++i)
            if (!duplicate[i] && groups[i] == g && (lead.marks[i].reasons & kSmallAmplitude) &&
                sizes[i] >= recording.tuning.smallAmplitudeFactor * own) {
                lead.marks[i].reasons &= ~static_cast<uint32_t>(kSmallAmplitude);
                trusted[i] = true;
            }
    }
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
    static const char* const kCodes[] = {"delay",    "shared",    "no_beat", "short",
                                         "long",     "small",     "no_mark", "edge_start",
                                         "edge_end", "duplicate", "hidden",  "boundary"};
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
    if (r & kDuplicate) parts.emplace_back("同じ拍を2回検出（dで行ごと消せます）");
    if (r & kHidden) parts.emplace_back("印のない拍があるかも（他の誘導が振れている）");
    if (r & kBoundary) parts.emplace_back("1秒の境目でだけ急な傾き");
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
    const std::vector<float> sizes = sizesOf(first, recording);
    const std::vector<bool> duplicate = judgeDuplicates(first, sizes);
    std::vector<bool> trusted = judgeSizes(first, recording, sizes, duplicate, referenceSize);
    std::vector<int32_t> groups = shapeGroups(first, trusted, duplicate, recording);
    judgeSizesWithinGroups(first, sizes, groups, duplicate, trustedInterval(first, trusted, duplicate),
                           recording, trusted);
    judgeBoundaries(first, duplicate, recording, trusted);
    groups = shapeGroups(first, trusted, duplicate, recording);
    judgeIntervals(first, trusted, duplicate, recording, referenceSize, review.gaps_);
    judgeEdges(first, recording, referenceSize, review.gaps_);
    judgeHidden(first, trusted, duplicate, recording, leadCount, review.gaps_);
    std::stable_sort(review.gaps_.begin(), review.gaps_.end(),
                     [](const GapReview& a, const GapReview& b) { return a.fromMs < b.fromMs; });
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
    return reviewMarks(store.peakR, store.peakRowCount, store.leadCount,
                       {&store.wave, store.sampleCount, {}, store.leadCount});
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
        for (const GapReview& gap : gaps_) {
            const GapPages pages = gapPages(gap, recordSeconds);
            const int32_t page = windowStart / kPageStep;
            if (windowStart % kPageStep != 0 || page < pages.first || page > pages.last) continue;
            // The middle of the part of the gap that the page shows.
            const float from = std::max(gap.fromMs, static_cast<float>(pageFirstMs(windowStart)));
            const float to = std::min(gap.toMs, static_cast<float>(pageLastMs(windowStart)));
            findings.push_back({(from + to) / 2.0f, gap.reasons, gap.intervalRatio, 0.0f, 0.0f});
        }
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
        for (const GapReview& gap : gaps_) {
            const GapPages gapRange = gapPages(gap, recordSeconds);
            for (int32_t page = gapRange.first; page <= gapRange.last; ++page) pages.push_back(page);
        }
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

GapPages gapPages(const GapReview& gap, int32_t recordSeconds) {
    // The page starting at p * step shows p * step + 1 to p * step + samples.
    const int32_t last = pagesPerLead(recordSeconds) - 1;
    const auto first = static_cast<int32_t>(std::ceil((gap.fromMs - kPageSamples) / kPageStep));
    const auto final = static_cast<int32_t>(std::floor((gap.toMs - 1.0f) / kPageStep));
    GapPages pages{std::clamp(first, 0, std::max(last, 0)), std::clamp(final, 0, std::max(last, 0))};
    if (pages.last < pages.first) pages.last = pages.first;
    return pages;
}

int32_t pageIndexOf(int32_t lead, int32_t windowStart, int32_t recordSeconds) {
    return (lead - 1) * pagesPerLead(recordSeconds) + windowStart / kPageStep;
}

}  // namespace tracemark
