/*
 * Carries the latest single-mark change on lead 1 to leads 2 and up of the peakR table, where 0.0f
 * is an empty cell and rows are 1-based. carryLatestLeadOneChange finds the newest lead-1 change
 * in the done history, and leadChangeOf classifies it by comparing the lead's sorted marks before
 * and after. An added beat leads carryAddedBeat to place, on each lead lacking a nearby mark, the
 * sample of largest value near it; a removed beat leads carryRemovedBeat to clear the mark the
 * pairing rule assigned to it. Every lead is snapshotted before the carry, and only leads whose
 * state differs afterwards are committed, together as one history step.
 */
#include "review/carry_change.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <vector>

#include "peaks/doubtful.h"
#include "peaks/page_geometry.h"
#include "review/correction.h"

namespace tracemark {

namespace {

const char* const kNoLeadOneChange = "誘導1の変更がまだありません。";
const char* const kLeadOneMoved = "誘導1の最後の変更は印の移動です。他の誘導は変えません。";
const char* const kLeadOneSeveral = "誘導1の最後の変更は印1つの追加・削除ではありません。";
const char* const kNothingToAdd = "印を追加する誘導はありませんでした。";
const char* const kNothingToRemove = "印を消す誘導はありませんでした。";

// A sample wins only by exceeding this value. If the range is empty, or no sample exceeds it, the
// result stays sample 0, which callers take as no mark.
constexpr float kNoMaximumYet = -9999.0f;  // as the calculation starts its search

/// The lead's marks of rows 1..rowCount, ascending, without empty rows.
std::vector<float> sortedMarks(const std::array<float, kMaxPeakRows>& column, int32_t rowCount) {
    std::vector<float> marks;
    for (int32_t r = 1; r <= rowCount; ++r)
        if (float t = column[static_cast<std::size_t>(r - 1)]; t != 0.0f) marks.push_back(t);
    std::sort(marks.begin(), marks.end());
    return marks;
}

// The distance test is inclusive, so a mark exactly distanceMs away counts.
bool hasMarkWithin(const PeakTable& peakR, int32_t rowCount, int32_t lead, float timeMs, float distanceMs) {
    for (int32_t r = 1; r <= rowCount; ++r)
        if (peakR(r, lead) != 0.0f && std::fabs(peakR(r, lead) - timeMs) <= distanceMs) return true;
    return false;
}

/// The first empty row of lead within 1..rowCount, 0 when there is none.
int32_t emptyRow(const PeakTable& peakR, int32_t rowCount, int32_t lead) {
    for (int32_t r = 1; r <= rowCount; ++r)
        if (peakR(r, lead) == 0.0f) return r;
    return 0;
}

/// Whether a mark at markMs belongs to the beat at beatMs rather than to one
/// of beats: the doubtful rule's pairing, the earlier of two equally near beats.
bool pairsWith(float markMs, float beatMs, const std::vector<float>& beats) {
    const float own = std::fabs(markMs - beatMs);
    if (own > kBeatPairingMs) return false;
    for (float other : beats) {
        const float d = std::fabs(markMs - other);
        if (d < own || (d == own && other < beatMs)) return false;
    }
    return true;
}

// format must hold exactly one %d, which takes count as an int.
std::string countNote(const char* format, int32_t count) {
    char text[128];
    std::snprintf(text, sizeof text, format, static_cast<int>(count));
    return text;
}

}  // namespace

// An empty row within the current count is reused before the count grows. When the table is full
// at kMaxPeakRows, it returns false with neither the table nor peakRowCount changed.
bool putMark(PeakTable& peakR, int32_t& peakRowCount, int32_t lead, float timeMs) {
    assert(peakRowCount <= kMaxPeakRows && "the peakR table holds at most 200 rows");
    int32_t row = emptyRow(peakR, peakRowCount, lead);
    if (row == 0) {
        if (peakRowCount == kMaxPeakRows) return false;
        row = ++peakRowCount;
    }
    peakR(row, lead) = timeMs;
    sortLeadMarks(peakR, peakRowCount, lead);
    return true;
}

// The lists are compared as multisets. For example, before {100, 500} and after {100, 520} give
// removed {500} and added {520}, which is Moved to 520 from 500. Identical lists return the
// default LeadChange, and any larger difference is Several.
LeadChange leadChangeOf(const MarkChange& change) {
    std::vector<float> before = sortedMarks(change.before, change.rowCountBefore);
    std::vector<float> after = sortedMarks(change.after, change.rowCountAfter);
    std::vector<float> removed, added;
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                        std::back_inserter(removed));
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    if (removed.empty() && added.empty()) return {};
    if (removed.size() == 1 && added.empty()) return {LeadChange::Kind::Removed, removed[0], 0.0f};
    if (added.size() == 1 && removed.empty()) return {LeadChange::Kind::Added, added[0], 0.0f};
    if (added.size() == 1 && removed.size() == 1) return {LeadChange::Kind::Moved, added[0], removed[0]};
    return {LeadChange::Kind::Several, 0.0f, 0.0f};
}

// Only whole-sample times inside the window are searched, clipped to 1..sampleCount. For beatMs
// 1000.5 and a half width of 50, the range would be 951..1050. The returned sample index is used
// as the mark's time in msec.
float calculatedMarkNear(const WaveTable& wave, int32_t sampleCount, int32_t lead, float beatMs) {
    const double first = std::ceil(static_cast<double>(beatMs) - kCarrySearchHalfWidthMs);
    const double last = std::floor(static_cast<double>(beatMs) + kCarrySearchHalfWidthMs);
    const auto from = static_cast<int32_t>(std::max(first, 1.0));
    const auto to = static_cast<int32_t>(std::min(last, static_cast<double>(sampleCount)));
    float largest = kNoMaximumYet;
    int32_t at = 0;
    for (int32_t i = from; i <= to; ++i)
        if (wave(i, lead) > largest) {  // strictly: of equal maxima the earliest
            largest = wave(i, lead);
            at = i;
        }
    return static_cast<float>(at);
}

// Leads that already have a mark within kBeatPairingMs of the beat are left alone. A calculated
// point is also dropped when it found nothing (0) or when it lies within kCarryDuplicateMs of an
// existing mark.
CarryCount carryAddedBeat(PeakTable& peakR, int32_t& peakRowCount, int32_t leadCount, const WaveTable& wave,
                          int32_t sampleCount, float beatMs) {
    assert(peakRowCount <= kMaxPeakRows && "the peakR table holds at most 200 rows");
    CarryCount count;
    for (int32_t lead = 2; lead <= leadCount; ++lead) {
        if (hasMarkWithin(peakR, peakRowCount, lead, beatMs, kBeatPairingMs)) continue;
        const float mark = calculatedMarkNear(wave, sampleCount, lead, beatMs);
        if (mark == 0.0f || hasMarkWithin(peakR, peakRowCount, lead, mark, kCarryDuplicateMs)) continue;
        // The first lead without an empty row opens one, which the next ones then find empty.
        if (putMark(peakR, peakRowCount, lead, mark))
            ++count.changed;
        else
            ++count.tableFull;
    }
    return count;
}

// beats is read after the lead-1 mark was removed, so pairsWith asks whether a mark would have
// belonged to beatMs rather than to any beat that remains. At most one mark per lead is cleared:
// the paired one nearest the beat, the earlier on a tie. The row count is taken by value because
// clearing never changes it.
CarryCount carryRemovedBeat(PeakTable& peakR, int32_t peakRowCount, int32_t leadCount, float beatMs) {
    std::vector<float> beats;
    for (int32_t r = 1; r <= peakRowCount; ++r)
        if (peakR(r, 1) != 0.0f) beats.push_back(peakR(r, 1));
    CarryCount count;
    for (int32_t lead = 2; lead <= leadCount; ++lead) {
        int32_t nearest = 0;
        for (int32_t r = 1; r <= peakRowCount; ++r) {
            const float t = peakR(r, lead);
            if (t == 0.0f || !pairsWith(t, beatMs, beats)) continue;
            if (nearest == 0) {
                nearest = r;
                continue;
            }
            const float d = std::fabs(t - beatMs), best = std::fabs(peakR(nearest, lead) - beatMs);
            if (d < best || (d == best && t < peakR(nearest, lead))) nearest = r;
        }
        if (nearest == 0) continue;
        peakR(nearest, lead) = 0.0f;
        sortLeadMarks(peakR, peakRowCount, lead);
        ++count.changed;
    }
    return count;
}

// Moves are refused, because a carry handles only a beat added or removed.
std::string carryLatestLeadOneChange(RecordingStore& store, MarkHistory& history, int32_t pageIndex) {
    const std::vector<MarkChange>& done = history.doneChanges();
    auto latest = std::find_if(done.rbegin(), done.rend(), [](const MarkChange& c) { return c.lead == 1; });
    if (latest == done.rend()) return kNoLeadOneChange;
    const LeadChange change = leadChangeOf(*latest);
    if (change.kind == LeadChange::Kind::Moved) return kLeadOneMoved;
    if (change.kind != LeadChange::Kind::Added && change.kind != LeadChange::Kind::Removed)
        return kLeadOneSeveral;

    // A snapshot is taken for every lead before the carry, because which leads change is only
    // known afterwards.
    std::vector<MarkChange> step;
    for (int32_t lead = 2; lead <= store.leadCount; ++lead)
        step.push_back(MarkHistory::begin(store, lead, pageIndex));
    const bool adding = change.kind == LeadChange::Kind::Added;
    const CarryCount count =
        adding ? carryAddedBeat(store.peakR, store.peakRowCount, store.leadCount, store.wave,
                                store.sampleCount, change.timeMs)
               : carryRemovedBeat(store.peakR, store.peakRowCount, store.leadCount, change.timeMs);
    std::string note;
    if (count.changed > 0) {
        // Only the leads that changed go into the step.
        std::vector<MarkChange> changed;
        // A lead counts as changed when its marks or its row count differ. A lead that left its
        // marks alone can still differ when another lead's putMark grew the shared row count.
        for (MarkChange& lead : step) {
            const MarkChange now = MarkHistory::begin(store, lead.lead, pageIndex);
            if (now.before != lead.before || now.rowCountBefore != lead.rowCountBefore)
                changed.push_back(std::move(lead));
        }
        store.peakRUnsaved = true;
        history.commitStep(std::move(changed), store);
        note = countNote(adding ? "%d誘導に印を追加しました。" : "%d誘導の印を消しました。", count.changed);
    } else if (count.tableFull == 0) {
        note = adding ? kNothingToAdd : kNothingToRemove;
    }
    // The table-full note is appended to the count note, so a partial carry reports both.
    if (count.tableFull > 0)
        note += countNote("peakRの行が一杯(200行)のため%d誘導には追加できません。", count.tableFull);
    return note;
}

}  // namespace tracemark
