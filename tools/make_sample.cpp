// Writes the bundled sample recording: a synthetic 12-lead, 10-second
// electrogram at 1000 samples per second, one line per msec, leads across.
//
// Each beat is a sharp biphasic deflection (a steep fall after a short rise)
// that reaches each lead with its own delay; a slow baseline wander, a smaller
// repolarisation wave and a little noise make it look like a real recording.
// The output is the same on every run and machine (fixed seed, own generator).

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

constexpr int kLeads = 12;
constexpr int kSeconds = 10;
constexpr int kSamples = kSeconds * 1000;
constexpr double kBeatIntervalMs = 820.0;  // about 73 beats per minute
constexpr double kFirstBeatMs = 430.0;
constexpr double kPi = 3.14159265358979323846;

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample OUTPUT.txt\n");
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
    Noise noise;
    for (int i = 1; i <= kSamples; ++i) {
        double t = i;
        for (int lead = 0; lead < kLeads; ++lead) {
            double value = 0.0;
            for (double beat = kFirstBeatMs; beat < kSamples + 400; beat += kBeatIntervalMs) {
                double local = t - beat - delayMs[lead];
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
