/*
 * Builds three CSV tables as strings from the activation results: one row per beat, one per
 * sequence group plus a closing "unique" row, and one per lead's cycle lengths. Each function
 * writes its header and then appends rows in the order of its input containers. Numbers go through
 * std::to_chars in shortest round-trip form. appendRounded rounds some of them first. An optional
 * value that is absent leaves its field empty, so every row keeps the header's field count.
 */
#include "results/activation_csv.h"

#include <charconv>
#include <cmath>

namespace tracemark {

namespace {

// The float overload writes the fewest digits that read back as the same float; the text ends at
// written.ptr.
void appendNumber(std::string& out, float value) {
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, written.ptr);
}

// The double overload gets the shortest digits of the double, so a rounded 0.1235 is written
// "0.1235" and not the float's nearest.
void appendNumber(std::string& out, double value) {
    char buffer[40];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, written.ptr);
}

/// value rounded to decimals places, written shortest.
void appendRounded(std::string& out, double value, int decimals) {
    // Example with decimals 4: 0.123456 * 10000 = 1234.56, which rounds to 1235, and 1235 / 10000
    // = 0.1235. A small negative such as -0.00001 rounds to -0, which the + 0.0 turns into 0.
    const double scale = std::pow(10.0, decimals);
    appendNumber(out, std::round(value * scale) / scale + 0.0);  // + 0.0: no "-0"
}

void appendGroup(std::string& out, int32_t group) {
    // The kUniqueBeat sentinel becomes the text "unique"; any other group is written as its
    // number.
    out += group == kUniqueBeat ? std::string("unique") : std::to_string(group);
}

}  // namespace

std::string formatBeatsSummaryCsv(const ActivationSummary& summary, const SequenceGroups& groups) {
    std::string out =
        "beat,time_ms,group,shape_group,earliest_lead,latest_lead,total_activation_ms,cycle_length_ms,"
        "leads_marked,leads_doubtful\n";
    for (const BeatActivation& beat : summary.beats) {
        out += std::to_string(beat.beat) + ',';
        appendNumber(out, beat.timeMs);
        out += ',';
        // The beat's group is looked up in groups by beat number rather than read from the beat
        // itself.
        appendGroup(out, groupOfBeat(groups, beat.beat));
        out += ',' + std::to_string(beat.shapeGroup) + ',' + std::to_string(beat.earliestLead) + ',' +
               std::to_string(beat.latestLead) + ',';
        appendNumber(out, beat.totalActivationMs);
        out += ',';
        // An absent cycle length leaves the field empty but keeps its comma.
        if (beat.cycleLengthMs) appendNumber(out, *beat.cycleLengthMs);
        out += ',' + std::to_string(beat.leadsMarked) + ',' + std::to_string(beat.leadsDoubtful) + '\n';
    }
    return out;
}

std::string formatGroupsCsv(const SequenceGroups& groups, int32_t leadCount) {
    std::string out = "group,beats,share,earliest_lead";
    for (int32_t lead = 1; lead <= leadCount; ++lead)
        out += ",template_delay_ms_lead_" + std::to_string(lead);
    out += '\n';
    for (const SequenceGroup& group : groups.groups) {
        appendGroup(out, group.number);
        out += ',' + std::to_string(group.beats.size()) + ',';
        appendRounded(out, group.share, 4);
        out += ',' + std::to_string(group.earliestLead);
        for (int32_t lead = 1; lead <= leadCount; ++lead) {
            out += ',';
            const auto l = static_cast<std::size_t>(lead - 1);
            // A lead past the end of templateDelayMs, or an empty optional, leaves the field
            // empty, so each group row keeps leadCount + 4 fields.
            if (l < group.templateDelayMs.size() && group.templateDelayMs[l])
                appendNumber(out, *group.templateDelayMs[l]);
        }
        out += '\n';
    }
    const std::size_t unique = groups.uniqueBeats.size();
    out += "unique," + std::to_string(unique) + ',';
    // The unique share is the unique beats over all beats: 3 of 40 gives 0.075. A beatCount of 0
    // writes 0 instead of dividing by zero.
    appendRounded(
        out, groups.beatCount > 0 ? static_cast<double>(unique) / static_cast<double>(groups.beatCount) : 0.0,
        4);
    // This writes one comma for the empty earliest_lead field and leadCount more for the empty
    // delay columns, so the row has the header's leadCount + 4 fields.
    out += ',' + std::string(static_cast<std::size_t>(leadCount), ',') + '\n';
    return out;
}

std::string formatCycleLengthsCsv(const std::vector<LeadCycleLengths>& cycles) {
    std::string out = "lead,intervals,mean_ms,sd_ms,dominant_ms\n";
    for (const LeadCycleLengths& lead : cycles) {
        out += std::to_string(lead.lead) + ',' + std::to_string(lead.intervals) + ',';
        // The mean and the dominant length are written only when there is at least one interval;
        // sd_ms depends only on whether its optional holds a value.
        if (lead.intervals > 0) appendRounded(out, lead.meanMs, 2);
        out += ',';
        if (lead.sdMs) appendRounded(out, *lead.sdMs, 2);
        out += ',';
        if (lead.intervals > 0) appendNumber(out, lead.dominantMs);
        out += '\n';
    }
    return out;
}

}  // namespace tracemark
