#include "recording/preprocess.h"

#include <cmath>

// GCC 12 at -O3 can vectorise two independent chains of this arithmetic together and then drop
// the rounding to float between their steps, which changes results that must be exact to the bit.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-tree-vectorize")
#endif

#include <algorithm>
#include <array>
#include <cassert>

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

/// TMATRP writes only on failure, which the positions of a window never cause.
struct NoLines : LineSink {
    void writeLine(std::string_view) override {}
};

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

    NoLines console;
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

/// Two lanes of doubles (a GCC and Clang vector extension), operated on lane by lane.
using DoublePair = double __attribute__((vector_size(16)));

/// sumsOfWindow for the full windows at i and i + 1 at once, one in each lane: the same
/// operations in the same order lane by lane, so the same bits, in about half the time.
void sumsOfTwoFullWindows(int i, const float* y, SampleSums& left, SampleSums& right) {
    assert(i - kHalfWindow >= 1 && i + 1 + kHalfWindow <= kSegment && "both windows lie inside the second");
    DoublePair Sy = {0, 0}, Q1 = Sy, Q2 = Sy, Q3 = Sy, Syy = Sy;
    for (int k = i - kHalfWindow; k <= i + kHalfWindow; ++k) {
        const DoublePair x1 = {double(k), double(k + 1)}, x2 = x1 * x1, x3 = x1 * x2;
        const DoublePair yi = {double(y[k - 1]), double(y[k])};
        Sy = Sy + yi;
        Q1 = yi * x1 + Q1;
        Q2 = yi * x2 + Q2;
        Q3 = yi * x3 + Q3;
        Syy = yi * yi + Syy;
    }
    left = {Sy[0], Q1[0], Q2[0], Q3[0], Syy[0]};
    right = {Sy[1], Q1[1], Q2[1], Q3[1], Syy[1]};
}

void segmentSlopes(const PositionTable& table, const float* samples, float* slopes, float fitCoef[kDegree],
                   LineSink& console) {
    auto fitAt = [&](int i, const SampleSums& sums) {
        fitWindow(table[i - 1], sums, fitCoef, console);
        slopes[i - 1] = slopeAt(fitCoef, i);
    };
    // Windows cut at the start of the second, then full ones in pairs, then those cut at its end.
    constexpr int firstFull = kHalfWindow + 1, lastFull = kSegment - kHalfWindow;
    static_assert((lastFull - firstFull + 1) % 2 == 0, "the full windows pair up");
    for (int i = 1; i < firstFull; ++i) fitAt(i, sumsOfWindow(table[i - 1], samples));
    for (int i = firstFull; i <= lastFull; i += 2) {
        SampleSums left, right;
        sumsOfTwoFullWindows(i, samples, left, right);
        fitAt(i, left);
        fitAt(i + 1, right);
    }
    for (int i = lastFull + 1; i <= kSegment; ++i) fitAt(i, sumsOfWindow(table[i - 1], samples));
}

}  // namespace

void preprocessLeadsLiteral(RecordingStore& store, LineSink& console) {
    if (!readyToPreprocess(store)) return;
    float fitCoef[kDegree] = {};
    for (int j = 1; j <= store.leadCount; ++j) {
        centreLead(store.wave.column(j), store.sampleCount);
        for (int base = 0; base < store.sampleCount; base += kSegment)
            segmentSlopesLiteral(store.wave.column(j) + base, store.deriv.column(j) + base, fitCoef, console);
    }
}

void preprocessLeads(RecordingStore& store, LineSink& console) {
    if (!readyToPreprocess(store)) return;
    PositionTable table;
    buildPositionTable(table);
    float fitCoef[kDegree] = {};
    for (int j = 1; j <= store.leadCount; ++j) {
        centreLead(store.wave.column(j), store.sampleCount);
        for (int base = 0; base < store.sampleCount; base += kSegment)
            segmentSlopes(table, store.wave.column(j) + base, store.deriv.column(j) + base, fitCoef, console);
    }
}

int firstNonFiniteLead(const RecordingStore& store) {
    for (int lead = 1; lead <= store.leadCount; ++lead)
        for (int i = 1; i <= store.sampleCount; ++i)
            if (!std::isfinite(store.wave(i, lead)) || !std::isfinite(store.deriv(i, lead))) return lead;
    return 0;
}

}  // namespace tracemark
