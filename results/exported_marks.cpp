/*
 * Flattens a DoubtfulReview into ExportedMark entries and makes printable names for the leads. The
 * marks are gathered one lead at a time, in each lead's time order. Marks that round to a sample
 * already taken, or that fall before sample 0, are dropped and counted. A final stable sort orders
 * everything by sample and then by lead. exportLeadNames gives every lead a name, falling back to
 * "lead N".
 */
#include "results/exported_marks.h"

#include <algorithm>
#include <cmath>

namespace tracemark {

std::vector<ExportedMark> exportedMarks(const DoubtfulReview& review, int32_t& leftOut) {
    leftOut = 0;
    std::vector<ExportedMark> marks;
    for (int32_t lead = 1; lead <= review.leadCount(); ++lead) {
        // leadFirst marks where this lead's entries begin, so a mark is never merged with the last
        // mark of the previous lead.
        const std::size_t leadFirst = marks.size();
        for (const MarkReview& mark : review.lead(lead).marks) {  // in time order
            // Time 1 msec is sample 0. A time of 12.6 rounds to 13 and gives sample 12; 0.4 rounds
            // to 0 and gives -1, which is left out.
            const int64_t sample = std::llround(static_cast<double>(mark.timeMs)) - 1;
            if (sample < 0) {
                ++leftOut;
                continue;
            }
            // Marks of one lead come in time order, so marks at the same sample are neighbours
            // here. A later one only adds its reasons to the first.
            if (marks.size() > leadFirst && marks.back().sample == sample) {
                marks.back().reasons |= mark.reasons;
                ++leftOut;
                continue;
            }
            marks.push_back({lead, sample, mark.beat, mark.delayMs, mark.reasons});
        }
    }
    // Ties on sample are ordered by lead. Within a lead no two samples are equal after the merge
    // above.
    std::stable_sort(marks.begin(), marks.end(), [](const ExportedMark& a, const ExportedMark& b) {
        return a.sample != b.sample ? a.sample < b.sample : a.lead < b.lead;
    });
    return marks;
}

std::vector<std::string> exportLeadNames(const std::vector<std::string>& labels, int32_t leadCount) {
    std::vector<std::string> names;
    for (int32_t lead = 1; lead <= leadCount; ++lead) {
        // A lead past the end of labels starts from an empty name and ends up as "lead N".
        std::string name = lead <= static_cast<int32_t>(labels.size()) ? labels[lead - 1] : "";
        for (char& c : name)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
        names.push_back(name.find_first_not_of(' ') == std::string::npos ? "lead " + std::to_string(lead)
                                                                         : name);
    }
    return names;
}

}  // namespace tracemark
