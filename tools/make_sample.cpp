// Writes the bundled sample recording: a synthetic 12-lead, 10-second
// electrogram at 1000 samples per second, one line per msec, leads across.
//
// Each beat is a sharp biphasic deflection (a steep fall after a short rise)
// that reaches each lead with its own delay; a slow baseline wander, a smaller
// repolarisation wave and a little noise make it look like a real recording.
// The output is the same on every run and machine (fixed seed, own generator).
//
// With --irregular it writes a second recording for practising the review:
// the same leads, but one beat comes early, one lead is reached late by one
// beat and another lead misses one beat, so the calculated marks hold some
// that need a look.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr int kLeads = 12;
constexpr int kSeconds = 10;
constexpr int kSamples = kSeconds * 1000;
constexpr double kBeatIntervalMs = 820.0;  // about 73 beats per minute
constexpr double kFirstBeatMs = 430.0;
constexpr double kPi = 3.14159265358979323846;

/// Departures from the regular rhythm in the --irregular recording (0-based
/// beat and lead numbers).
constexpr int kEarlyBeat = 6;                    // comes after 45 % of an interval
constexpr int kLateBeat = 3, kLateLead = 6;      // lead 7 reached 35 msec late
constexpr int kMissedBeat = 9, kMissedLead = 9;  // lead 10 misses this beat

/// Small deterministic generator (xorshift), uniform in [-1, 1).
struct Noise {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    double next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<double>(state >> 11) / 9007199254740992.0 * 2.0 - 1.0;
    }
};

double gaussian(double t, double centre, double width) {
    double u = (t - centre) / width;
    return std::exp(-0.5 * u * u);
}

/// One beat seen on a lead, t msec after the beat reaches that lead.
double beatShape(double t, double amplitude, double polarity) {
    double depolarisation = gaussian(t, 0.0, 6.0) - 0.55 * gaussian(t, 14.0, 7.0);
    double repolarisation = 0.18 * gaussian(t, 260.0, 45.0);
    return amplitude * (polarity * depolarisation + repolarisation);
}

/// Start in msec of every beat that reaches into the recording.
std::vector<double> beatStarts(bool irregular) {
    std::vector<double> starts;
    double beat = kFirstBeatMs;
    for (int k = 0; beat < kSamples + 400; ++k) {
        starts.push_back(beat);
        bool beforeEarly = irregular && k + 1 == kEarlyBeat;
        beat += beforeEarly ? 0.45 * kBeatIntervalMs : kBeatIntervalMs;
    }
    return starts;
}

/// How late beat k reaches lead beyond its usual delay; nullopt when the lead misses it.
std::optional<double> extraDelayMs(bool irregular, int k, int lead) {
    if (!irregular) return 0.0;
    if (k == kMissedBeat && lead == kMissedLead) return std::nullopt;
    return k == kLateBeat && lead == kLateLead ? 35.0 : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
    static const char kUsage[] = "usage: make_sample OUTPUT.txt [--irregular]\n";
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    bool irregular = argc == 3 && std::strcmp(argv[2], "--irregular") == 0;
    // An output path that starts with '-' is a mistyped option, not a file to write.
    if ((argc != 2 && !irregular) || argv[1][0] == '-') {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    double delayMs[kLeads], amplitude[kLeads], polarity[kLeads], wanderPhase[kLeads];
    for (int lead = 0; lead < kLeads; ++lead) {
        delayMs[lead] = 4.0 + 3.5 * lead;  // 4 to 42.5 msec
        amplitude[lead] = 1.2 - 0.05 * lead;
        polarity[lead] = lead % 5 == 3 ? -0.6 : 1.0;
        wanderPhase[lead] = 0.7 * lead;
    }
    std::vector<double> starts = beatStarts(irregular);
    Noise noise;
    for (int i = 1; i <= kSamples; ++i) {
        double t = i;
        for (int lead = 0; lead < kLeads; ++lead) {
            double value = 0.0;
            for (int k = 0; k < static_cast<int>(starts.size()); ++k) {
                std::optional<double> extra = extraDelayMs(irregular, k, lead);
                if (!extra) continue;
                double local = t - starts[k] - delayMs[lead] - *extra;
                if (local > -100 && local < 500) value += beatShape(local, amplitude[lead], polarity[lead]);
            }
            value += 0.15 * std::sin(2 * kPi * t / 4300.0 + wanderPhase[lead]);  // breathing
            value += 0.01 * noise.next();
            std::fprintf(out, lead == 0 ? "%.4f" : " %.4f", value);
        }
        std::fputc('\n', out);
    }
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
