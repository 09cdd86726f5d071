/*
 * Writes the marks table and the doubtful pages table as CSV text from a DoubtfulReview. The marks
 * table goes beat by beat and lead by lead, one row per mark assigned to that beat. A lead without
 * any such mark still gets one row, and the marks that belong to no beat follow after all beats.
 * Each row goes through appendRow, where a null pointer or kNoBeat leaves the field empty. The
 * pages table has one row per doubtful page, joining the reasons of all its findings.
 */
#include "results/marks_csv.h"

#include <charconv>

#include "peaks/page_geometry.h"

namespace tracemark {

namespace {

void appendNumber(std::string& out, float value) {
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, written.ptr);
}

// A null time, beat time or delay and a beat of kNoBeat each leave their field empty; the commas
// are always written.
void appendRow(std::string& out, int32_t beat, int32_t lead, const float* timeMs, const float* beatMs,
               const float* delayMs, uint32_t reasons) {
    if (beat != kNoBeat) out += std::to_string(beat);
    out += ',' + std::to_string(lead) + ',';
    if (timeMs) appendNumber(out, *timeMs);
    out += ',';
    if (beatMs) appendNumber(out, *beatMs);
    out += ',';
    if (delayMs) appendNumber(out, *delayMs);
    // The doubtful flag is 1 whenever any reason bit is set, and the reason codes follow as the
    // last field.
    out += reasons != kNotDoubtful ? ",1," : ",0,";
    out += reasonCodes(reasons) + '\n';
}

}  // namespace

std::string formatMarksCsv(const DoubtfulReview& review) {
    std::string out = "beat,lead,time_ms,beat_ms,delay_ms,doubtful,reason\n";
    // A lead with no mark for beat b gets one row with only its beat time. That row is flagged
    // kNoMarkForBeat when beatDoubtful says so.
    for (int32_t b = 1; b <= review.beatCount(); ++b) {
        const float beatMs = review.beatTime(b);
        for (int32_t lead = 1; lead <= review.leadCount(); ++lead) {
            bool any = false;
            for (const MarkReview& mark : review.lead(lead).marks) {
                if (mark.beat != b) continue;
                appendRow(out, b, lead, &mark.timeMs, &beatMs, &mark.delayMs, mark.reasons);
                any = true;
            }
            if (!any)
                appendRow(out, b, lead, nullptr, &beatMs, nullptr,
                          review.beatDoubtful(lead, b) ? kNoMarkForBeat : kNotDoubtful);
        }
    }
    // Marks that belong to no beat come last, grouped by lead, with empty beat, beat_ms and
    // delay_ms.
    for (int32_t lead = 1; lead <= review.leadCount(); ++lead)
        for (const MarkReview& mark : review.lead(lead).marks)
            if (mark.beat == kNoBeat)
                appendRow(out, kNoBeat, lead, &mark.timeMs, nullptr, nullptr, mark.reasons);
    return out;
}

std::string formatPagesCsv(const DoubtfulReview& review, int32_t recordSeconds) {
    std::string out = "page,lead,start_ms,end_ms,reasons\n";
    // The reasons of all the page's findings are joined with a bitwise OR into one set of codes.
    for (int32_t index : review.doubtfulPages(recordSeconds)) {
        int32_t pageIndex = index;
        const CorrectionPage page = selectPage(pageIndex, recordSeconds);
        uint32_t reasons = kNotDoubtful;
        for (const PageFinding& finding : review.pageFindings(page.lead, page.windowStart, recordSeconds))
            reasons |= finding.reasons;
        // Pages are numbered from 1: a windowStart of 0 is page 1, and each kPageStep adds one.
        out += std::to_string(page.windowStart / kPageStep + 1) + ',' + std::to_string(page.lead) + ',' +
               std::to_string(pageFirstMs(page.windowStart)) + ',' +
               std::to_string(pageLastMs(page.windowStart)) + ',' + reasonCodes(reasons) + '\n';
    }
    return out;
}

}  // namespace tracemark
