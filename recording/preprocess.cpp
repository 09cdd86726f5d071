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
    int first = 0, last = 0;        // the window's points within the second
    double P1 = 0, P2 = 0, P3 = 0;  // Σx, Σx², Σx³
    double RN = 0;
    float RN1 = 0;
    float R1 = 0, R2 = 0, R3 = 0;     // 1 / L(k, k), or 0 for a dropped pivot; also W(k, k)
    float L21 = 0, L31 = 0, L32 = 0;  // the factor, for the forward solve
    float W21 = 0, W31 = 0, W32 = 0;  // its inverse, for the coefficients
};

using PositionTable = std::array<PositionFit, kSegment>;

/// TRAPL's work on the positions of the window at i. The positions of 8 to 15 neighbouring
/// samples always vary enough and always give a positive-definite matrix, so the x warning,
/// the constant-x exit and the not-positive-definite exit never happen here.
PositionFit fitOfPosition(int i) {
    PositionFit pos;
    pos.first = std::max(windowFirst(i), 1);
    pos.last = windowLast(i);
    double P[2 * kDegree + 1] = {}, p[2 * kDegree + 1];
    for (int k = pos.first; k <= pos.last; ++k) {
        p[1] = k;
        for (int l = 2; l <= 2 * kDegree; ++l) p[l] = p[1] * p[l - 1];
        for (int l = 1; l <= 2 * kDegree; ++l) P[l] = P[l] + p[l];
    }
    const int Nd = pos.last - pos.first + 1;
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

void buildPositionTable(PositionTable& table) {
    for (int i = 1; i <= kSegment; ++i) table[i - 1] = fitOfPosition(i);
}

/// The sums of one window that involve y, accumulated in TRAPL's order.
struct SampleSums {
    double Sy = 0, Q1 = 0, Q2 = 0, Q3 = 0, Syy = 0;
};

SampleSums sumsOfWindow(const PositionFit& pos, const float* y) {
    SampleSums s;
    for (int k = pos.first; k <= pos.last; ++k) {
        const double x1 = k, x2 = x1 * x1, x3 = x1 * x2;
        const double yi = y[k - 1];
        s.Sy = s.Sy + yi;
        s.Q1 = yi * x1 + s.Q1;
        s.Q2 = yi * x2 + s.Q2;
        s.Q3 = yi * x3 + s.Q3;
        s.Syy = yi * yi + s.Syy;
    }
    return s;
}

/// TRAPL's coefficients for one window, from the position's precomputed part and the window's
/// sums, with the same message.
void fitWindow(const PositionFit& pos, const SampleSums& s, float coef[kDegree], LineSink& console) {
    const float c14 = static_cast<float>(s.Q1 - s.Sy * pos.P1 * pos.RN);
    const float c24 = static_cast<float>(s.Q2 - s.Sy * pos.P2 * pos.RN);
    const float c34 = static_cast<float>(s.Q3 - s.Sy * pos.P3 * pos.RN);
    const float meanY = static_cast<float>(s.Sy * pos.RN);
    const float SyyF = std::max(static_cast<float>(s.Syy - s.Sy * s.Sy * pos.RN), 0.0f);
    const float varianceY = static_cast<float>(double(SyyF) * pos.RN1);
    // TRAPL's test √(var x · var y) · RN1 = 0 holds exactly when var y is 0, x always varying.
    if (varianceY == 0.0f) {
        std::fill(coef, coef + kDegree, 0.0f);
        return;
    }
    if (double(meanY) * meanY * kTraplTolerance >= SyyF) writeDiagnostic(console, kYConstantText);
    // Forward solve G = L⁻¹c, then the coefficients term by term, each started from +0 as in TRAPL.
    const float G1 = static_cast<float>(double(c14) * pos.R1);
    const float G2 = static_cast<float>((c24 - double(G1) * pos.L21) * pos.R2);
    const float G3 = static_cast<float>(((c34 - double(G1) * pos.L31) - double(G2) * pos.L32) * pos.R3);
    float b1 = static_cast<float>(double(pos.R1) * G1 + 0.0f);
    b1 = static_cast<float>(double(pos.W21) * G2 + b1);
    float b2 = static_cast<float>(double(pos.R2) * G2 + 0.0f);
    b1 = static_cast<float>(double(pos.W31) * G3 + b1);
    b2 = static_cast<float>(double(pos.W32) * G3 + b2);
    const float b3 = static_cast<float>(double(pos.R3) * G3 + 0.0f);
    coef[0] = b1, coef[1] = b2, coef[2] = b3;
}

// ---- Several windows at once ---------------------------------------------------------------
//
// The full windows of a second (those not cut at its ends) go through in groups of N neighbouring
// windows, one window per lane of a vector of doubles (a GCC and Clang vector extension): the
// sums, the solve and the slope, each lane doing the operations of sumsOfWindow, fitWindow and
// slopeAt in the same order, with a float rounding wherever they round, so the same bits. The
// widest vectors the processor offers are chosen at run time (8 lanes with AVX-512, 4 with AVX2);
// the portable form uses pairs, which every x86-64 processor runs and other compilers lower.

/// The positions' part of every window of a second, column by column, so that the values of N
/// neighbouring windows load as one vector. Floats are held as the doubles they are promoted to.
struct PositionColumns {
    alignas(64) double P1[kSegment], P2[kSegment], P3[kSegment], RN[kSegment], RN1[kSegment];
    alignas(64) double R1[kSegment], R2[kSegment], R3[kSegment];
    alignas(64) double L21[kSegment], L31[kSegment], L32[kSegment];
    alignas(64) double W21[kSegment], W31[kSegment], W32[kSegment];
};

void buildPositionColumns(const PositionTable& table, PositionColumns& columns) {
    for (int at = 0; at < kSegment; ++at) {
        const PositionFit& pos = table[at];
        columns.P1[at] = pos.P1, columns.P2[at] = pos.P2, columns.P3[at] = pos.P3;
        columns.RN[at] = pos.RN, columns.RN1[at] = pos.RN1;
        columns.R1[at] = pos.R1, columns.R2[at] = pos.R2, columns.R3[at] = pos.R3;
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
};
template <>
struct LaneTypes<4> {
    using D = double __attribute__((vector_size(32)));
    using F = float __attribute__((vector_size(16)));
    using M = long long __attribute__((vector_size(32)));
};
template <>
struct LaneTypes<8> {
    using D = double __attribute__((vector_size(64)));
    using F = float __attribute__((vector_size(32)));
    using M = long long __attribute__((vector_size(64)));
};

template <int N>
struct Lanes {
    using D = typename LaneTypes<N>::D;
    using F = typename LaneTypes<N>::F;
    using M = typename LaneTypes<N>::M;

    [[gnu::always_inline]] static D load(const double* at) {
        D v;
        __builtin_memcpy(&v, at, sizeof v);
        return v;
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
    [[gnu::always_inline]] static D toFloat(D x) {
        return __builtin_convertvector(__builtin_convertvector(x, F), D);
    }
    /// x, with +0 in the lanes where mask is set.
    [[gnu::always_inline]] static D keepWhereNot(D x, M mask) { return (D)((M)x & ~mask); }
    [[gnu::always_inline]] static bool any(M mask) {
        for (int l = 0; l < N; ++l)
            if (mask[l]) return true;
        return false;
    }
};

/// The terms of sumsOfWindow that one sample gives, for every position k of a second: each
/// sample lies in up to 15 windows, and its products with its position are the same in each,
/// so they are made once. Each is the double sumsOfWindow rounds it to, so the sums built from
/// them, in the same order, are the same bits.
struct SampleTerms {
    alignas(64) double y[kSegment], yx1[kSegment], yx2[kSegment], yx3[kSegment], yy[kSegment];
};

[[gnu::always_inline]] inline void makeSampleTerms(const float* samples, SampleTerms& terms) {
    for (int k = 1; k <= kSegment; ++k) {
        const double x1 = k, x2 = x1 * x1, x3 = x1 * x2;
        const double yi = samples[k - 1];
        terms.y[k - 1] = yi;
        terms.yx1[k - 1] = yi * x1;
        terms.yx2[k - 1] = yi * x2;
        terms.yx3[k - 1] = yi * x3;
        terms.yy[k - 1] = yi * yi;
    }
}

/// The slopes of the full windows at i .. i + N - 1, as fitAt of segmentSlopes gives them with
/// sumsOfWindow, fitWindow and slopeAt, and their messages in the order of the windows.
template <int N>
[[gnu::always_inline]] inline void slopesOfFullWindows(const PositionColumns& t, int i, const SampleTerms& y,
                                                       float* slopes, LineSink& console) {
    using L = Lanes<N>;
    using D = typename L::D;
    using M = typename L::M;
    D Sy = L::splat(0.0), Q1 = Sy, Q2 = Sy, Q3 = Sy, Syy = Sy;
    for (int k = i - kHalfWindow; k <= i + kHalfWindow; ++k) {
        Sy = Sy + L::load(y.y + k - 1);
        Q1 = L::load(y.yx1 + k - 1) + Q1;
        Q2 = L::load(y.yx2 + k - 1) + Q2;
        Q3 = L::load(y.yx3 + k - 1) + Q3;
        Syy = L::load(y.yy + k - 1) + Syy;
    }
    const int at = i - 1;
    const D RN = L::load(t.RN + at);
    const D c14 = L::toFloat(Q1 - Sy * L::load(t.P1 + at) * RN);
    const D c24 = L::toFloat(Q2 - Sy * L::load(t.P2 + at) * RN);
    const D c34 = L::toFloat(Q3 - Sy * L::load(t.P3 + at) * RN);
    const D meanY = L::toFloat(Sy * RN);
    D SyyF = L::toFloat(Syy - Sy * Sy * RN);
    SyyF = L::keepWhereNot(SyyF, SyyF < L::splat(0.0));
    const D varianceY = L::toFloat(SyyF * L::load(t.RN1 + at));
    const M flat = varianceY == L::splat(0.0);
    const M yConstant = ~flat & (meanY * meanY * L::splat(double(kTraplTolerance)) >= SyyF);
    if (L::any(yConstant))
        for (int l = 0; l < N; ++l)
            if (yConstant[l]) writeDiagnostic(console, kYConstantText);
    const D R1 = L::load(t.R1 + at), R2 = L::load(t.R2 + at), R3 = L::load(t.R3 + at);
    const D G1 = L::toFloat(c14 * R1);
    const D G2 = L::toFloat((c24 - G1 * L::load(t.L21 + at)) * R2);
    const D G3 = L::toFloat(((c34 - G1 * L::load(t.L31 + at)) - G2 * L::load(t.L32 + at)) * R3);
    const D zero = L::splat(0.0);
    D b1 = L::toFloat(R1 * G1 + zero);
    b1 = L::toFloat(L::load(t.W21 + at) * G2 + b1);
    D b2 = L::toFloat(R2 * G2 + zero);
    b1 = L::toFloat(L::load(t.W31 + at) * G3 + b1);
    b2 = L::toFloat(L::load(t.W32 + at) * G3 + b2);
    D b3 = L::toFloat(R3 * G3 + zero);
    b1 = L::keepWhereNot(b1, flat), b2 = L::keepWhereNot(b2, flat), b3 = L::keepWhereNot(b3, flat);
    const D x = L::ramp(i);
    const D slope = (b1 + (L::splat(2.0) * b2) * x) + (L::splat(3.0) * b3) * (x * x);
    const auto rounded = __builtin_convertvector(slope, typename L::F);
    __builtin_memcpy(slopes + at, &rounded, sizeof rounded);
}

constexpr int kFirstFull = kHalfWindow + 1, kLastFull = kSegment - kHalfWindow;

/// The full windows of one second in groups of N, and the few left over one at a time.
template <int N>
[[gnu::always_inline]] inline void slopesOfAllFullWindows(const PositionTable& table,
                                                          const PositionColumns& columns,
                                                          const float* samples, float* slopes,
                                                          float fitCoef[kDegree], LineSink& console) {
    SampleTerms terms;
    makeSampleTerms(samples, terms);
    int i = kFirstFull;
    for (; i + N - 1 <= kLastFull; i += N) slopesOfFullWindows<N>(columns, i, terms, slopes, console);
    for (; i <= kLastFull; ++i) {
        fitWindow(table[i - 1], sumsOfWindow(table[i - 1], samples), fitCoef, console);
        slopes[i - 1] = slopeAt(fitCoef, i);
    }
}

using FullWindowsForm = void (*)(const PositionTable&, const PositionColumns&, const float*, float*, float*,
                                 LineSink&);

void fullWindowsPortable(const PositionTable& table, const PositionColumns& columns, const float* samples,
                         float* slopes, float fitCoef[kDegree], LineSink& console) {
    slopesOfAllFullWindows<2>(table, columns, samples, slopes, fitCoef, console);
}

#if defined(__x86_64__) || defined(__i386__)
#define TRACEMARK_X86_FORMS 1
__attribute__((target("avx2"))) void fullWindowsAvx2(const PositionTable& table,
                                                     const PositionColumns& columns, const float* samples,
                                                     float* slopes, float fitCoef[kDegree],
                                                     LineSink& console) {
    slopesOfAllFullWindows<4>(table, columns, samples, slopes, fitCoef, console);
}
__attribute__((target("avx512f,avx512vl,avx512dq"))) void fullWindowsAvx512(
    const PositionTable& table, const PositionColumns& columns, const float* samples, float* slopes,
    float fitCoef[kDegree], LineSink& console) {
    slopesOfAllFullWindows<8>(table, columns, samples, slopes, fitCoef, console);
}
#endif

/// The form of the given width, or null when this processor does not run it.
FullWindowsForm fullWindowsFormOf(SlopeLanes lanes) {
    switch (lanes) {
        case SlopeLanes::Widest:
            if (FullWindowsForm form = fullWindowsFormOf(SlopeLanes::Eight)) return form;
            if (FullWindowsForm form = fullWindowsFormOf(SlopeLanes::Four)) return form;
            return fullWindowsPortable;
        case SlopeLanes::Eight:
#ifdef TRACEMARK_X86_FORMS
            if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                __builtin_cpu_supports("avx512dq"))
                return fullWindowsAvx512;
#endif
            return nullptr;
        case SlopeLanes::Four:
#ifdef TRACEMARK_X86_FORMS
            if (__builtin_cpu_supports("avx2")) return fullWindowsAvx2;
#endif
            return nullptr;
        case SlopeLanes::Two:
            return fullWindowsPortable;
    }
    return nullptr;
}

void segmentSlopes(const PositionTable& table, const PositionColumns& columns, FullWindowsForm fullWindows,
                   const float* samples, float* slopes, float fitCoef[kDegree], LineSink& console) {
    // Windows cut at the start of the second, then the full ones, then those cut at its end.
    for (int i = 1; i < kFirstFull; ++i) {
        fitWindow(table[i - 1], sumsOfWindow(table[i - 1], samples), fitCoef, console);
        slopes[i - 1] = slopeAt(fitCoef, i);
    }
    fullWindows(table, columns, samples, slopes, fitCoef, console);
    for (int i = kLastFull + 1; i <= kSegment; ++i) {
        fitWindow(table[i - 1], sumsOfWindow(table[i - 1], samples), fitCoef, console);
        slopes[i - 1] = slopeAt(fitCoef, i);
    }
}

/// Whether none of count values is an infinity or a NaN: no magnitude (the bits without the sign)
/// above that of the largest float. Four at a time in a vector of the GCC and Clang extension, one
/// SSE2 register on any x86-64 processor.
bool allFinite(const float* values, int count) {
    using Lanes = int32_t __attribute__((vector_size(16)));
    constexpr int kLanes = 4;
    Lanes seen = {};
    int i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        Lanes bits;
        __builtin_memcpy(&bits, values + i, sizeof bits);
        seen |= (bits & 0x7fffffff) > 0x7f7fffff;
    }
    bool finite = true;
    for (int l = 0; l < kLanes; ++l) finite = finite && seen[l] == 0;
    for (; i < count; ++i) finite = finite && std::isfinite(values[i]);
    return finite;
}

void preprocessLeadsIn(FullWindowsForm fullWindows, RecordingStore& store, LineSink& console) {
    store.nonFiniteLead = 0;
    if (!readyToPreprocess(store)) return;
    // The positions' part is the same for every recording: worked out once per process.
    struct Positions {
        PositionTable table;
        PositionColumns columns;
    };
    static const std::unique_ptr<const Positions> positions = [] {
        auto made = std::make_unique<Positions>();
        buildPositionTable(made->table);
        buildPositionColumns(made->table, made->columns);
        return made;
    }();
    const PositionTable& table = positions->table;
    const PositionColumns& columns = positions->columns;
    float fitCoef[kDegree] = {};
    for (int j = 1; j <= store.leadCount; ++j) {
        centreLead(store.wave.column(j), store.sampleCount);
        bool finite = true;
        for (int base = 0; base < store.sampleCount; base += kSegment) {
            float* samples = store.wave.column(j) + base;
            float* slopes = store.deriv.column(j) + base;
            segmentSlopes(table, columns, fullWindows, samples, slopes, fitCoef, console);
            // Checked while the second is still in the cache.
            finite = finite && allFinite(samples, kSegment) && allFinite(slopes, kSegment);
        }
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
    static const FullWindowsForm widest = fullWindowsFormOf(SlopeLanes::Widest);
    preprocessLeadsIn(widest, store, console);
}

bool preprocessLeadsWith(SlopeLanes lanes, RecordingStore& store, LineSink& console) {
    FullWindowsForm form = fullWindowsFormOf(lanes);
    if (form) preprocessLeadsIn(form, store, console);
    return form != nullptr;
}

int firstNonFiniteLead(const RecordingStore& store) { return store.nonFiniteLead; }

}  // namespace tracemark
