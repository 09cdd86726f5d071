#include "results/marks_csv.h"

#include <charconv>

namespace tracemark {

namespace {

void appendNumber(std::string& out, float value) {
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, written.ptr);
}

void appendRow(std::string& out, int32_t beat, int32_t lead, const float* timeMs, const float* beatMs,
               const float* delayMs, bool doubtful) {
    if (beat != kNoBeat) out += std::to_string(beat);
    out += ',' + std::to_string(lead) + ',';
    if (timeMs) appendNumber(out, *timeMs);
    out += ',';
    if (beatMs) appendNumber(out, *beatMs);
    out += ',';
    if (delayMs) appendNumber(out, *delayMs);
    out += doubtful ? ",1\n" : ",0\n";
}

}  // namespace

std::string formatMarksCsv(const DoubtfulReview& review) {
    std::string out = "beat,lead,time_ms,beat_ms,delay_ms,doubtful\n";
    for (int32_t b = 1; b <= review.beatCount(); ++b) {
        const float beatMs = review.beatTime(b);
        for (int32_t lead = 1; lead <= review.leadCount(); ++lead) {
            bool any = false;
            for (const MarkReview& mark : review.lead(lead).marks) {
                if (mark.beat != b) continue;
                appendRow(out, b, lead, &mark.timeMs, &beatMs, &mark.delayMs, mark.doubtful());
                any = true;
            }
            if (!any) appendRow(out, b, lead, nullptr, &beatMs, nullptr, review.beatDoubtful(lead, b));
        }
    }
    for (int32_t lead = 1; lead <= review.leadCount(); ++lead)
        for (const MarkReview& mark : review.lead(lead).marks)
            if (mark.beat == kNoBeat)
                appendRow(out, kNoBeat, lead, &mark.timeMs, nullptr, nullptr, mark.doubtful());
    return out;
}

}  // namespace tracemark
