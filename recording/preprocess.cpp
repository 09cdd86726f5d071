#include "recording/preprocess.h"

#include <cmath>

// GCC 12 at -O3 can vectorise two independent chains of this arithmetic together and then drop
// the rounding to float between their steps, which changes results that must be exact to the bit.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-tree-vectorize")
#endif
// The vector types below are passed only inside functions built for the instruction set they need
// (GCC and Clang both read this pragma).
#pragma GCC diagnostic ignored "-Wpsabi"

#include <algorithm>
#include <array>
#include <cassert>
#include <memory>

#if defined(__x86_64__) || defined(__i386__)
#define TRACEMARK_X86_FORMS 1
#endif

#include "regression/diagnostics.h"
#include "regression/tmatrp.h"
#include "regression/trapl.h"

// Sections: the steps both forms share; the literal form; the fast form, which splits TRAPL's
// work into what depends only on a window's positions (done once per position) and what depends
// on its samples (done per window), with the same operations in the same order.

namespace tracemark {
namespace {

constexpr int kSegment = kSamplesPerSecond;  // the fit never reaches across a second
constexpr int kHalfWindow = 7;
constexpr int kDegree = 3;

// ---- Shared steps ---------------------------------------------------------------------------

/// The mean summed in a 32-bit float: a double sum gives a different mean and so different slopes.
float leadMean(const float* lead, int sampleCount) {
    float sum = 0.0f;
    for (int i = 0; i < sampleCount; ++i) sum = sum + lead[i];
    return sum / sampleCount;
}

void centreLead(float* lead, int sampleCount) {
    float mean = leadMean(lead, sampleCount);
    for (int i = 0; i < sampleCount; ++i) lead[i] = lead[i] - mean;
}

/// The derivative of the fitted cubic at x = i, evaluated in double and rounded when stored.
float slopeAt(const float coef[kDegree], int i) {
    return static_cast<float>((coef[0] + (2.0 * coef[1]) * i) + (3.0 * coef[2]) * (double(i) * i));
}

int windowFirst(int i) { return i - kHalfWindow; }  // TRAPL raises a first point below 1 to 1
int windowLast(int i) { return std::min(i + kHalfWindow, kSegment); }

bool readyToPreprocess(const RecordingStore& store) {
    assert(store.sampleCount == store.recordSeconds * kSamplesPerSecond &&
           "sampleCount is recordSeconds * 1000");
    return store.sampleCount > 0 && store.leadCount > 0;
}

// ---- Literal form ---------------------------------------------------------------------------

/// Room for what TRAPL writes besides the coefficients; the preprocessing reads none of it.
struct UnreadFitOutputs {
    float a0 = 0.0f;
    float coefSe[kDegree] = {};
    float res[kSegment] = {};
    float fitStats[9] = {};
    float dataStats[5] = {};
    float multR[kDegree] = {};
    int32_t ier = 0;
};

void segmentSlopesLiteral(const float* samples, float* slopes, float fitCoef[kDegree], LineSink& console) {
    float fitX[kSegment], fitY[kSegment];
    for (int i = 1; i <= kSegment; ++i) {
        fitX[i - 1] = static_cast<float>(i);
        fitY[i - 1] = samples[i - 1];
    }
    UnreadFitOutputs out;
    for (int i = 1; i <= kSegment; ++i) {
        TRAPL(windowFirst(i), windowLast(i), fitX, fitY, kDegree, out.a0, fitCoef, out.coefSe, out.res,
              out.fitStats, out.dataStats, out.multR, out.ier, console);
        slopes[i - 1] = slopeAt(fitCoef, i);
    }
}

// ---- Fast form ------------------------------------------------------------------------------

/// What TRAPL computes from the positions of one window alone: the same at the same place in
/// every second of every lead. Names as in TRAPL; L and W index the factor and its inverse.
struct PositionFit {
    double P1 = 0, P2 = 0, P3 = 0;  // Σx, Σx², Σx³
    double RN = 0;
    float RN1 = 0;
    float R1 = 0, R2 = 0, R3 = 0;     // 1 / L(k, k), or 0 for a dropped pivot; also W(k, k)
    float L21 = 0, L31 = 0, L32 = 0;  // the factor, for the forward solve
    float W21 = 0, W31 = 0, W32 = 0;  // its inverse, for the coefficients
};

/// TRAPL's work on the positions of the window at i. The positions of 8 to 15 neighbouring
/// samples always vary enough and always give a positive-definite matrix, so the x warning,
/// the constant-x exit and the not-positive-definite exit never happen here.
PositionFit fitOfPosition(int i) {
    PositionFit pos;
    const int first = std::max(windowFirst(i), 1), last = windowLast(i);  // the window's points
    double P[2 * kDegree + 1] = {}, p[2 * kDegree + 1];
    for (int k = first; k <= last; ++k) {
        p[1] = k;
        for (int l = 2; l <= 2 * kDegree; ++l) p[l] = p[1] * p[l - 1];
        for (int l = 1; l <= 2 * kDegree; ++l) P[l] = P[l] + p[l];
    }
    const int Nd = last - first + 1;
    pos.P1 = P[1], pos.P2 = P[2], pos.P3 = P[3];
    pos.RN = 1.0 / Nd;
    pos.RN1 = static_cast<float>(1.0 / (Nd - 1));

    constexpr int nn = kDegree + 1;
    float c[nn * nn] = {};
    auto C = [&c](int row, int col) -> float& { return c[(col - 1) * nn + (row - 1)]; };
    for (int j = 1; j <= kDegree; ++j)
        for (int l = j; l <= kDegree; ++l) C(j, l) = static_cast<float>(P[j + l] - P[j] * P[l] * pos.RN);
    [[maybe_unused]] const float meanX = static_cast<float>(P[1] * pos.RN);
    [[maybe_unused]] const float varianceX = std::max(static_cast<float>(double(pos.RN1) * C(1, 1)), 0.0f);
    assert(varianceX > 0 && double(meanX) * meanX * kTraplTolerance < varianceX && "x varies enough");

    NoLines console;  // TMATRP writes only on failure, which the positions of a window never cause
    float unusedB[kDegree], det;
    int32_t ier;
    TMATRP(kDegree, c, kTraplTolerance, 2, 2, unusedB, det, nn, ier, console);
    assert(ier >= 0 && "the positions of a window give a positive-definite matrix");
    pos.R1 = C(2, 1), pos.R2 = C(3, 2), pos.R3 = C(4, 3);
    pos.L21 = C(3, 1), pos.L31 = C(4, 1), pos.L32 = C(4, 2);
    TMATRP(kDegree, c, kTraplTolerance, 1, 2, unusedB, det, nn, ier, console);
    pos.W21 = C(3, 1), pos.W31 = C(4, 1), pos.W32 = C(4, 2);
    return pos;
}

// ---- Several windows at once ---------------------------------------------------------------
//
// Every window of a second goes through in groups of N neighbouring windows, one window per lane
// of a vector of doubles (a GCC and Clang vector extension): the sums, the solve and the slope,
// each lane doing TRAPL's operations in the same order, with a float rounding wherever it rounds,
// so the same bits. Two groups go through side by side, so that their chains of dependent
// additions and roundings overlap. The widest vectors the processor offers are chosen at run time
// (8 lanes with AVX-512, which on processors that split 512-bit work in two halves still took
// half the time of 4 lanes with AVX2); the portable form uses pairs, which every x86-64 processor
// runs and other compilers lower.

/// The positions' part of every window of a second, column by column, so that the values of N
/// neighbouring windows load as one vector. Floats are held as the doubles they are promoted to.
struct PositionColumns {
    alignas(64) double P1[kSegment], P2[kSegment], P3[kSegment], RN[kSegment], RN1[kSegment];
    alignas(64) double R1[kSegment], R2[kSegment], R3[kSegment];
    alignas(64) float R1f[kSegment];  // R1 as it is, for the one product of two floats
    alignas(64) double L21[kSegment], L31[kSegment], L32[kSegment];
    alignas(64) double W21[kSegment], W31[kSegment], W32[kSegment];
};

void buildPositionColumns(PositionColumns& columns) {
    for (int at = 0; at < kSegment; ++at) {
        const PositionFit pos = fitOfPosition(at + 1);
        columns.P1[at] = pos.P1, columns.P2[at] = pos.P2, columns.P3[at] = pos.P3;
        columns.RN[at] = pos.RN, columns.RN1[at] = pos.RN1;
        columns.R1[at] = pos.R1, columns.R2[at] = pos.R2, columns.R3[at] = pos.R3;
        columns.R1f[at] = pos.R1;
        columns.L21[at] = pos.L21, columns.L31[at] = pos.L31, columns.L32[at] = pos.L32;
        columns.W21[at] = pos.W21, columns.W31[at] = pos.W31, columns.W32[at] = pos.W32;
    }
}

/// The vector types of N lanes (spelt out: GCC drops a vector size that depends on a template).
template <int N>
struct LaneTypes;
template <>
struct LaneTypes<2> {
    using D = double __attribute__((vector_size(16)));
    using F = float __attribute__((vector_size(8)));
    using M = long long __attribute__((vector_size(16)));
    using I = int32_t __attribute__((vector_size(8)));
};
template <>
struct LaneTypes<4> {
    using D = double __attribute__((vector_size(32)));
    using F = float __attribute__((vector_size(16)));
    using M = long long __attribute__((vector_size(32)));
    using I = int32_t __attribute__((vector_size(16)));
};
template <>
struct LaneTypes<8> {
    using D = double __attribute__((vector_size(64)));
    using F = float __attribute__((vector_size(32)));
    using M = long long __attribute__((vector_size(64)));
    using I = int32_t __attribute__((vector_size(32)));
};

/// Floats widened to doubles, lane by lane. GCC 12 widens in halves that it then joins, which
/// costs more than the arithmetic around it, so on x86-64 the one instruction is written out
/// (it lands only inside the form built for its instruction set).
template <int N>
[[gnu::always_inline]] inline typename LaneTypes<N>::D widen(typename LaneTypes<N>::F x) {
#if defined(TRACEMARK_X86_FORMS) && defined(__GNUC__) && !defined(__clang__)
    if constexpr (N > 2) {
        typename LaneTypes<N>::D wide;
        asm("vcvtps2pd %1, %0" : "=v"(wide) : "v"(x));
        return wide;
    }
#endif
    return __builtin_convertvector(x, typename LaneTypes<N>::D);
}

template <int N>
struct Lanes {
    using D = typename LaneTypes<N>::D;
    using F = typename LaneTypes<N>::F;
    using M = typename LaneTypes<N>::M;
    using I = typename LaneTypes<N>::I;

    template <typename V, typename T>
    [[gnu::always_inline]] static V load(const T* at) {
        V v;
        __builtin_memcpy(&v, at, sizeof v);
        return v;
    }
    [[gnu::always_inline]] static D load(const double* at) { return load<D>(at); }
    template <typename V, typename T>
    [[gnu::always_inline]] static void store(T* at, V v) {
        __builtin_memcpy(at, &v, sizeof v);
    }
    [[gnu::always_inline]] static D splat(double x) {
        D v;
        for (int l = 0; l < N; ++l) v[l] = x;
        return v;
    }
    /// k, k + 1, ... k + N - 1 (whole numbers: the sums are exact).
    [[gnu::always_inline]] static D ramp(int k) {
        D steps;
        for (int l = 0; l < N; ++l) steps[l] = l;
        return splat(double(k)) + steps;
    }
    /// Each lane rounded to float and widened back, as a store to a float and a later read do.
    [[gnu::always_inline]] static D toFloat(D x) { return widen<N>(__builtin_convertvector(x, F)); }
    /// x, with +0 in the lanes where mask is set.
};

/// What the windows of a lead leave to be looked at after each second, lane by lane: the largest
/// magnitude (the bits without the sign) of a centred sample or slope, and how many windows warn
/// of constant y. Kept as vectors, as GCC 12 takes a 512-bit comparison's lanes one at a time
/// when it has to test them.
template <int N>
struct Findings {
    typename Lanes<N>::I largest = {};
    typename Lanes<N>::D warnings = {};

    [[gnu::always_inline]] void see(typename Lanes<N>::F x) {
        const typename Lanes<N>::I magnitude = (typename Lanes<N>::I)x & 0x7fffffff;
        largest = largest > magnitude ? largest : magnitude;
    }
    /// Whether a value seen was an infinity or a NaN: a magnitude above that of the largest float.
    bool sawNonFinite() const {
        for (int l = 0; l < N; ++l)
            if (largest[l] > 0x7f7fffff) return true;
        return false;
    }
    /// Writes the warnings counted so far and forgets them. Every warning is the same line, so
    /// their number alone gives the lines in the order of the windows.
    void writeWarnings(LineSink& console) {
        double count = 0.0;
        for (int l = 0; l < N; ++l) count = count + warnings[l];
        for (; count > 0.0; count = count - 1.0) writeDiagnostic(console, kYConstantText);
        warnings = typename Lanes<N>::D{};
    }
};

/// The terms of TRAPL's sums that one sample gives, for every position k of a second: each
/// sample lies in up to 15 windows, and its products with its position are the same in each, so
/// they are made once. Each is the double TRAPL rounds it to, so the sums built from them in the
/// same order are the same bits. kPad zeros lie before position 1 and after the last position: a
/// window cut at an end of the second adds them, which changes none of its sums, as each sum
/// starts at +0, so is never -0, and x + (+0) is x for every other x (an infinity or a NaN too).
struct SampleTerms {
    static constexpr int kPad = 8;  // at least the half window, and keeps the vectors aligned
    static constexpr int at(int k) { return kPad + k - 1; }
    alignas(64) double y[kPad + kSegment + kPad] = {}, yx1[kPad + kSegment + kPad] = {},
                                           yx2[kPad + kSegment + kPad] = {}, yx3[kPad + kSegment + kPad] = {},
                                           yy[kPad + kSegment + kPad] = {};
};

/// Centres one second of a lead with the lead's mean, in place, and makes its terms; findings
/// sees the centred samples.
template <int N>
[[gnu::always_inline]] inline void centreSecond(float* samples, float mean, SampleTerms& terms,
                                                Findings<N>& findings) {
    using L = Lanes<N>;
    using D = typename L::D;
    using F = typename L::F;
    for (int k = 1; k <= kSegment; k += N) {
        const F centred = L::template load<F>(samples + k - 1) - mean;
        L::store(samples + k - 1, centred);
        findings.see(centred);
        const D yi = widen<N>(centred);
        const D x1 = L::ramp(k), x2 = x1 * x1, x3 = x1 * x2;
        const int at = SampleTerms::at(k);
        L::store(terms.y + at, yi);
        L::store(terms.yx1 + at, yi * x1);
        L::store(terms.yx2 + at, yi * x2);
        L::store(terms.yx3 + at, yi * x3);
        L::store(terms.yy + at, yi * yi);
    }
}

/// The sums of TRAPL that involve y, for N neighbouring windows.
template <int N>
struct WindowSums {
    typename Lanes<N>::D Sy, Q1, Q2, Q3, Syy;
};

/// TRAPL's coefficients and the slope at the window's point for the windows at i .. i + N - 1,
/// stored; findings sees the slopes and counts the warnings.
template <int N>
[[gnu::always_inline]] inline void solveWindows(const PositionColumns& t, int i, const WindowSums<N>& s,
                                                float* slopes, Findings<N>& findings) {
    using L = Lanes<N>;
    using D = typename L::D;
    using M = typename L::M;
    using F = typename L::F;
    const int at = i - 1;
    const D RN = L::load(t.RN + at);
    const F c14 = __builtin_convertvector(s.Q1 - s.Sy * L::load(t.P1 + at) * RN, F);
    const D c24 = L::toFloat(s.Q2 - s.Sy * L::load(t.P2 + at) * RN);
    const D c34 = L::toFloat(s.Q3 - s.Sy * L::load(t.P3 + at) * RN);
    const D meanY = L::toFloat(s.Sy * RN);
    const D zero = L::splat(0.0);
    D SyyF = L::toFloat(s.Syy - s.Sy * s.Sy * RN);
    SyyF = SyyF < zero ? zero : SyyF;
    const D varianceY = L::toFloat(SyyF * L::load(t.RN1 + at));
    // TRAPL's test √(var x · var y) · RN1 = 0 holds exactly when var y is 0, x always varying;
    // such a window takes the coefficients 0.
    const M flat = varianceY == zero;
    const M yConstant = SyyF <= meanY * meanY * L::splat(double(kTraplTolerance));
    const D warning = (D)((M)L::splat(1.0) & yConstant);
    findings.warnings = findings.warnings + (flat ? zero : warning);
    // Forward solve G = L⁻¹c, then the coefficients term by term, each started from +0 as in TRAPL.
    const D R1 = L::load(t.R1 + at), R2 = L::load(t.R2 + at), R3 = L::load(t.R3 + at);
    // Two floats' product is exact in double, so rounding it to float is the float product.
    const D G1 = widen<N>(c14 * L::template load<F>(t.R1f + at));
    const D G2 = L::toFloat((c24 - G1 * L::load(t.L21 + at)) * R2);
    const D G3 = L::toFloat(((c34 - G1 * L::load(t.L31 + at)) - G2 * L::load(t.L32 + at)) * R3);
    D b1 = L::toFloat(R1 * G1 + zero);
    b1 = L::toFloat(L::load(t.W21 + at) * G2 + b1);
    D b2 = L::toFloat(R2 * G2 + zero);
    b1 = L::toFloat(L::load(t.W31 + at) * G3 + b1);
    b2 = L::toFloat(L::load(t.W32 + at) * G3 + b2);
    D b3 = L::toFloat(R3 * G3 + zero);
    b1 = flat ? zero : b1, b2 = flat ? zero : b2, b3 = flat ? zero : b3;
    // The derivative of the fitted cubic at x = i, evaluated in double and rounded when stored.
    const D x = L::ramp(i);
    const D slope = (b1 + (L::splat(2.0) * b2) * x) + (L::splat(3.0) * b3) * (x * x);
    const auto rounded = __builtin_convertvector(slope, typename L::F);
    findings.see(rounded);
    L::store(slopes + at, rounded);
}

/// The slopes of the windows at i .. i + G·N - 1, G groups of N side by side: their sums are
/// accumulated in TRAPL's order, the groups' steps interleaved.
template <int N, int G>
[[gnu::always_inline]] inline void slopesOfWindows(const PositionColumns& t, int i, const SampleTerms& y,
                                                   float* slopes, Findings<N>& findings) {
    using L = Lanes<N>;
    // TRAPL starts each sum at +0; the first term is taken as it is instead. The two differ only
    // when every term so far is -0, and a window whose terms are all zeros is flat, whatever
    // their signs: it takes the coefficients 0 and warns of nothing.
    WindowSums<N> s[G];
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) {
        const int k = SampleTerms::at(i + g * N - kHalfWindow);
        s[g] = {L::load(y.y + k), L::load(y.yx1 + k), L::load(y.yx2 + k), L::load(y.yx3 + k),
                L::load(y.yy + k)};
    }
#pragma GCC unroll 14
    for (int step = -kHalfWindow + 1; step <= kHalfWindow; ++step) {
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g) {
            const int k = SampleTerms::at(i + g * N + step);
            s[g].Sy = s[g].Sy + L::load(y.y + k);
            s[g].Q1 = L::load(y.yx1 + k) + s[g].Q1;
            s[g].Q2 = L::load(y.yx2 + k) + s[g].Q2;
            s[g].Q3 = L::load(y.yx3 + k) + s[g].Q3;
            s[g].Syy = L::load(y.yy + k) + s[g].Syy;
        }
    }
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) solveWindows<N>(t, i + g * N, s[g], slopes, findings);
}

/// Centres a lead with its mean and makes its slopes, second by second, with their warnings;
/// whether every centred sample and slope is finite (seen while each second is in the cache).
template <int N>
[[gnu::always_inline]] inline bool slopesOfLead(const PositionColumns& columns, float mean, float* samples,
                                                float* slopes, int sampleCount, LineSink& console) {
    constexpr int kGroups = 2;
    SampleTerms terms;
    Findings<N> findings;
    for (int base = 0; base < sampleCount; base += kSegment) {
        centreSecond<N>(samples + base, mean, terms, findings);
        int i = 1;
        for (; i + kGroups * N - 1 <= kSegment; i += kGroups * N)
            slopesOfWindows<N, kGroups>(columns, i, terms, slopes + base, findings);
        for (; i <= kSegment; i += N) slopesOfWindows<N, 1>(columns, i, terms, slopes + base, findings);
        findings.writeWarnings(console);
    }
    return !findings.sawNonFinite();
}
static_assert(kSegment % 8 == 0, "every width's groups tile a second");

using LeadForm = bool (*)(const PositionColumns&, float, float*, float*, int, LineSink&);

bool leadPortable(const PositionColumns& columns, float mean, float* samples, float* slopes, int sampleCount,
                  LineSink& console) {
    return slopesOfLead<2>(columns, mean, samples, slopes, sampleCount, console);
}

#ifdef TRACEMARK_X86_FORMS
__attribute__((target("avx2"))) bool leadAvx2(const PositionColumns& columns, float mean, float* samples,
                                              float* slopes, int sampleCount, LineSink& console) {
    return slopesOfLead<4>(columns, mean, samples, slopes, sampleCount, console);
}
__attribute__((target("avx512f,avx512vl,avx512dq"))) bool leadAvx512(const PositionColumns& columns,
                                                                     float mean, float* samples,
                                                                     float* slopes, int sampleCount,
                                                                     LineSink& console) {
    return slopesOfLead<8>(columns, mean, samples, slopes, sampleCount, console);
}
#endif

/// The form of the given width, or null when this processor does not run it.
LeadForm leadFormOf(SlopeLanes lanes) {
    switch (lanes) {
        case SlopeLanes::Widest:
            if (LeadForm form = leadFormOf(SlopeLanes::Eight)) return form;
            if (LeadForm form = leadFormOf(SlopeLanes::Four)) return form;
            return leadPortable;
        case SlopeLanes::Eight:
#ifdef TRACEMARK_X86_FORMS
            if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                __builtin_cpu_supports("avx512dq"))
                return leadAvx512;
#endif
            return nullptr;
        case SlopeLanes::Four:
#ifdef TRACEMARK_X86_FORMS
            if (__builtin_cpu_supports("avx2")) return leadAvx2;
#endif
            return nullptr;
        case SlopeLanes::Two:
            return leadPortable;
    }
    return nullptr;
}

/// The means of G leads from lead first on, as leadMean sums each, side by side so that their
/// chains of additions overlap.
template <int G>
void meansOfLeads(const RecordingStore& store, int first, float* means) {
    const float* leads[G];
    float sums[G];
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) leads[g] = store.wave.column(first + g), sums[g] = 0.0f;
    for (int i = 0; i < store.sampleCount; ++i)
#pragma GCC unroll 8
        for (int g = 0; g < G; ++g) sums[g] = sums[g] + leads[g][i];
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) means[first + g] = sums[g] / store.sampleCount;
}

/// means[j] is the mean of lead j, 1..leadCount.
void meansOfAllLeads(const RecordingStore& store, float* means) {
    int j = 1;
    for (; j + 7 <= store.leadCount; j += 8) meansOfLeads<8>(store, j, means);
    if (j + 3 <= store.leadCount) meansOfLeads<4>(store, j, means), j += 4;
    if (j + 1 <= store.leadCount) meansOfLeads<2>(store, j, means), j += 2;
    if (j <= store.leadCount) meansOfLeads<1>(store, j, means);
}

void preprocessLeadsIn(LeadForm slopesOfLead, RecordingStore& store, LineSink& console) {
    store.nonFiniteLead = 0;
    if (!readyToPreprocess(store)) return;
    // The positions' part is the same for every recording: worked out once per process.
    static const std::unique_ptr<const PositionColumns> columns = [] {
        auto made = std::make_unique<PositionColumns>();
        buildPositionColumns(*made);
        return made;
    }();
    std::array<float, kMaxLeads + 1> means;
    meansOfAllLeads(store, means.data());
    for (int j = 1; j <= store.leadCount; ++j) {
        const bool finite = slopesOfLead(*columns, means[j], store.wave.column(j), store.deriv.column(j),
                                         store.sampleCount, console);
        if (!finite && store.nonFiniteLead == 0) store.nonFiniteLead = j;
    }
}

/// firstNonFiniteLead as a scan of the whole store, for the literal form.
int32_t scanForNonFiniteLead(const RecordingStore& store) {
    for (int lead = 1; lead <= store.leadCount; ++lead)
        for (int i = 1; i <= store.sampleCount; ++i)
            if (!std::isfinite(store.wave(i, lead)) || !std::isfinite(store.deriv(i, lead))) return lead;
    return 0;
}

}  // namespace

void preprocessLeadsLiteral(RecordingStore& store, LineSink& console) {
    store.nonFiniteLead = 0;
    if (!readyToPreprocess(store)) return;
    float fitCoef[kDegree] = {};
    for (int j = 1; j <= store.leadCount; ++j) {
        centreLead(store.wave.column(j), store.sampleCount);
        for (int base = 0; base < store.sampleCount; base += kSegment)
            segmentSlopesLiteral(store.wave.column(j) + base, store.deriv.column(j) + base, fitCoef, console);
    }
    store.nonFiniteLead = scanForNonFiniteLead(store);
}

void preprocessLeads(RecordingStore& store, LineSink& console) {
    static const LeadForm widest = leadFormOf(SlopeLanes::Widest);
    preprocessLeadsIn(widest, store, console);
}

bool preprocessLeadsWith(SlopeLanes lanes, RecordingStore& store, LineSink& console) {
    LeadForm form = leadFormOf(lanes);
    if (form) preprocessLeadsIn(form, store, console);
    return form != nullptr;
}

int firstNonFiniteLead(const RecordingStore& store) { return store.nonFiniteLead; }

}  // namespace tracemark
