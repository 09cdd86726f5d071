// The activation of the beats. Sections: per beat; groups by sequence; cycle lengths.

#include "peaks/activation.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>

namespace tracemark {

namespace {

/// The median of values (sorted here); the mean of the middle two for an even count.
float medianOf(std::vector<float> values) {
    assert(!values.empty() && "a median needs a value");
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    if (values.size() % 2 == 1) return values[mid];
    return (values[mid - 1] + values[mid]) / 2.0f;
}

}  // namespace

// ---------------------------------------------------------------- per beat

ActivationSummary summariseActivation(const DoubtfulReview& review) {
    ActivationSummary summary;
    summary.leadCount = review.leadCount();
    const auto leads = static_cast<std::size_t>(summary.leadCount);
    summary.beats.resize(static_cast<std::size_t>(review.beatCount()));
    for (int32_t b = 1; b <= review.beatCount(); ++b) {
        BeatActivation& beat = summary.beats[static_cast<std::size_t>(b - 1)];
        beat.beat = b;
        beat.timeMs = review.beatTime(b);
        beat.shapeGroup = review.shapeGroup(b);
        beat.delaysMs.assign(leads, std::nullopt);
        beat.doubtful.assign(leads, false);
        if (b > 1) beat.cycleLengthMs = beat.timeMs - review.beatTime(b - 1);
    }
    for (int32_t lead = 1; lead <= summary.leadCount; ++lead) {
        const auto l = static_cast<std::size_t>(lead - 1);
        for (const MarkReview& mark : review.lead(lead).marks) {
            if (mark.beat == kNoBeat) continue;
            BeatActivation& beat = summary.beats[static_cast<std::size_t>(mark.beat - 1)];
            // Of two marks sharing a beat the nearer counts (as the overview's cell); both are doubtful.
            std::optional<float>& delay = beat.delaysMs[l];
            if (!delay || std::fabs(mark.delayMs) < std::fabs(*delay)) delay = mark.delayMs;
            beat.doubtful[l] = beat.doubtful[l] || mark.doubtful();
        }
    }
    for (BeatActivation& beat : summary.beats) {
        for (std::size_t l = 0; l < leads; ++l) {
            if (!beat.delaysMs[l]) continue;
            beat.order.push_back(static_cast<int32_t>(l) + 1);
            beat.leadsDoubtful += beat.doubtful[l] ? 1 : 0;
        }
        // Stable: of equal times the lower lead stays first.
        std::stable_sort(beat.order.begin(), beat.order.end(), [&beat](int32_t a, int32_t b) {
            return *beat.delaysMs[static_cast<std::size_t>(a - 1)] <
                   *beat.delaysMs[static_cast<std::size_t>(b - 1)];
        });
        beat.leadsMarked = static_cast<int32_t>(beat.order.size());
        beat.leadsMissing = summary.leadCount - beat.leadsMarked;
        if (beat.order.empty()) continue;
        beat.earliestLead = beat.order.front();
        // The latest: of equal latest times the lower lead.
        const float latest = *beat.delaysMs[static_cast<std::size_t>(beat.order.back() - 1)];
        beat.latestLead = *std::find_if(beat.order.begin(), beat.order.end(), [&](int32_t lead) {
            return *beat.delaysMs[static_cast<std::size_t>(lead - 1)] == latest;
        });
        beat.totalActivationMs = latest - *beat.delaysMs[static_cast<std::size_t>(beat.earliestLead - 1)];
    }
    return summary;
}

// ---------------------------------------------------------------- groups by sequence

namespace {

/// The median absolute difference of two delay vectors over the leads 2.. both
/// have; 0 when neither has any such lead, infinity when only one has.
float vectorDistance(const std::vector<std::optional<float>>& a, const std::vector<std::optional<float>>& b) {
    // On the stack: this runs for every pair of beats.
    std::array<float, kMaxLeads> differences{};
    std::size_t count = 0;
    bool aHas = false, bHas = false;
    for (std::size_t l = 1; l < a.size() && l < b.size() && l < differences.size(); ++l) {
        aHas = aHas || a[l].has_value();
        bHas = bHas || b[l].has_value();
        if (a[l] && b[l]) differences[count++] = std::fabs(*a[l] - *b[l]);
    }
    if (count == 0) return aHas || bHas ? std::numeric_limits<float>::infinity() : 0.0f;
    std::sort(differences.begin(), differences.begin() + static_cast<std::ptrdiff_t>(count));
    const std::size_t mid = count / 2;
    return count % 2 == 1 ? differences[mid] : (differences[mid - 1] + differences[mid]) / 2.0f;
}

/// Each lead's median delay over the beats given; lead 1 is 0.
std::vector<std::optional<float>> templateOf(const ActivationSummary& summary,
                                             const std::vector<int32_t>& beats) {
    std::vector<std::optional<float>> delays(static_cast<std::size_t>(summary.leadCount));
    for (std::size_t l = 0; l < delays.size(); ++l) {
        std::vector<float> values;
        for (int32_t b : beats)
            if (const auto& d = summary.beats[static_cast<std::size_t>(b - 1)].delaysMs[l])
                values.push_back(*d);
        if (!values.empty()) delays[l] = medianOf(values);
    }
    if (!delays.empty()) delays[0] = 0.0f;
    return delays;
}

/// The lead of the least delay of a template; of equal delays the lower lead.
int32_t earliestOf(const std::vector<std::optional<float>>& delays) {
    int32_t earliest = 1;
    for (std::size_t l = 0; l < delays.size(); ++l)
        if (delays[l] && (!delays[static_cast<std::size_t>(earliest - 1)] ||
                          *delays[l] < *delays[static_cast<std::size_t>(earliest - 1)]))
            earliest = static_cast<int32_t>(l) + 1;
    return earliest;
}

/// The beats (from 1) of each founding group: repeatedly, the ungrouped beat
/// with the most ungrouped beats within the tolerance (of equally many, the
/// earliest) takes them.
std::vector<std::vector<int32_t>> foundGroups(const ActivationSummary& summary, float toleranceMs) {
    const std::size_t n = summary.beats.size();
    std::vector<std::vector<bool>> near(n, std::vector<bool>(n, false));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i; j < n; ++j)
            near[i][j] = near[j][i] = sequenceDistance(summary.beats[i], summary.beats[j]) <= toleranceMs;
    std::vector<bool> grouped(n, false);
    std::vector<std::vector<int32_t>> groups;
    for (std::size_t left = n; left > 0;) {
        std::size_t centre = n, most = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (grouped[i]) continue;
            std::size_t count = 0;
            for (std::size_t j = 0; j < n; ++j) count += !grouped[j] && near[i][j];
            if (count > most) {
                most = count;
                centre = i;
            }
        }
        std::vector<int32_t> members;
        for (std::size_t j = 0; j < n; ++j)
            if (!grouped[j] && near[centre][j]) {
                members.push_back(static_cast<int32_t>(j) + 1);
                grouped[j] = true;
            }
        left -= members.size();
        groups.push_back(std::move(members));
    }
    return groups;
}

}  // namespace

float sequenceDistance(const BeatActivation& a, const BeatActivation& b) {
    return vectorDistance(a.delaysMs, b.delaysMs);
}

SequenceGroups groupBySequence(const ActivationSummary& summary, float toleranceMs) {
    SequenceGroups result;
    result.beatCount = static_cast<int32_t>(summary.beats.size());
    result.beatGroup.assign(summary.beats.size(), kUniqueBeat);
    // The founding groups that are big enough give the templates.
    std::vector<std::vector<std::optional<float>>> templates;
    for (const std::vector<int32_t>& members : foundGroups(summary, toleranceMs))
        if (static_cast<int32_t>(members.size()) >= kMinSequenceGroupBeats)
            templates.push_back(templateOf(summary, members));
    // Every beat joins the nearest template within the tolerance (of equally near, the earlier founded).
    std::vector<std::vector<int32_t>> members(templates.size());
    for (const BeatActivation& beat : summary.beats) {
        std::size_t best = templates.size();
        float bestDistance = toleranceMs;
        for (std::size_t t = 0; t < templates.size(); ++t)
            if (const float d = vectorDistance(beat.delaysMs, templates[t]);
                d <= bestDistance && (best == templates.size() || d < bestDistance)) {
                best = t;
                bestDistance = d;
            }
        if (best < templates.size()) members[best].push_back(beat.beat);
    }
    // Numbered by size; of equal size the one whose first beat is earlier first.
    std::vector<std::vector<int32_t>> kept;
    for (std::vector<int32_t>& m : members)
        if (static_cast<int32_t>(m.size()) >= kMinSequenceGroupBeats) kept.push_back(std::move(m));
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
        return a.size() != b.size() ? a.size() > b.size() : a.front() < b.front();
    });
    for (std::vector<int32_t>& beats : kept) {
        SequenceGroup group;
        group.number = static_cast<int32_t>(result.groups.size()) + 1;
        group.templateDelayMs = templateOf(summary, beats);
        group.earliestLead = earliestOf(group.templateDelayMs);
        group.share = static_cast<double>(beats.size()) / static_cast<double>(result.beatCount);
        for (int32_t b : beats) result.beatGroup[static_cast<std::size_t>(b - 1)] = group.number;
        group.beats = std::move(beats);
        result.groups.push_back(std::move(group));
    }
    for (int32_t b = 1; b <= result.beatCount; ++b)
        if (result.beatGroup[static_cast<std::size_t>(b - 1)] == kUniqueBeat) result.uniqueBeats.push_back(b);
    return result;
}

int32_t groupOfBeat(const SequenceGroups& groups, int32_t beat) {
    if (beat < 1 || beat > groups.beatCount) return kUniqueBeat;
    return groups.beatGroup[static_cast<std::size_t>(beat - 1)];
}

std::string groupName(int32_t group) { return group == kUniqueBeat ? "独自" : std::to_string(group) + "群"; }

// ---------------------------------------------------------------- cycle lengths

std::vector<LeadCycleLengths> cycleLengths(const DoubtfulReview& review) {
    std::vector<LeadCycleLengths> leads;
    for (int32_t lead = 1; lead <= review.leadCount(); ++lead) {
        LeadCycleLengths cycles;
        cycles.lead = lead;
        const std::vector<MarkReview>& marks = review.lead(lead).marks;  // in time order
        std::vector<float> intervals;
        for (std::size_t i = 1; i < marks.size(); ++i)
            intervals.push_back(marks[i].timeMs - marks[i - 1].timeMs);
        cycles.intervals = static_cast<int32_t>(intervals.size());
        if (!intervals.empty()) {
            double sum = 0;
            for (float v : intervals) sum += v;
            const double mean = sum / static_cast<double>(intervals.size());
            cycles.meanMs = static_cast<float>(mean);
            if (intervals.size() >= 2) {
                double squares = 0;
                for (float v : intervals) squares += (v - mean) * (v - mean);
                cycles.sdMs =
                    static_cast<float>(std::sqrt(squares / static_cast<double>(intervals.size() - 1)));
            }
            // The bins are the multiples of kCycleBinMs; of equally full bins the shorter (the map is
            // ordered).
            std::map<long, int32_t> bins;
            for (float v : intervals) ++bins[std::lround(static_cast<double>(v) / kCycleBinMs)];
            long dominant = bins.begin()->first;
            int32_t most = 0;
            for (const auto& [bin, count] : bins)
                if (count > most) {
                    most = count;
                    dominant = bin;
                }
            cycles.dominantMs = static_cast<float>(dominant) * kCycleBinMs;
        }
        leads.push_back(cycles);
    }
    return leads;
}

ActivationAnalysis analyseActivation(const DoubtfulReview& review) {
    ActivationAnalysis analysis;
    analysis.summary = summariseActivation(review);
    analysis.groups = groupBySequence(analysis.summary);
    analysis.cycles = cycleLengths(review);
    return analysis;
}

}  // namespace tracemark
