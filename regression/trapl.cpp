#include "regression/trapl.h"

// GCC 12 at -O3 can vectorise two independent chains of this arithmetic together and then drop
// the rounding to float between their steps, which changes results that must be exact to the bit.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-tree-vectorize")
#endif

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/lines.h"
#include "regression/diagnostics.h"
#include "regression/tmatrp.h"

// Quantities without a stated width are 32-bit floats; each formula is evaluated in double and
// rounded when its result is stored. Only the power sums, RN, the intercept sum and the running
// residual sum of squares are held in double.

namespace tracemark {
namespace {

constexpr int kTableSize = 21;  // rows of the normal matrix, one more than the highest degree
constexpr float kTiny = 2.9E-31f;

/// The power sums of one call: P(k) = Σ x^k, Q(k) = Σ y·x^k, 1-based.
struct PowerSums {
    double P[2 * kTraplMaxDegree + 1] = {};
    double Q[kTraplMaxDegree + 1] = {};
    double Sy = 0.0, Syy = 0.0;
};

/// 1-based view of the normal matrix in the layout TMATRP expects.
struct NormalMatrix {
    float cells[kTableSize * kTableSize];
    float& operator()(int i, int j) { return cells[(j - 1) * kTableSize + (i - 1)]; }
    float operator()(int i, int j) const { return cells[(j - 1) * kTableSize + (i - 1)]; }
};

bool parametersValid(int32_t degree, int32_t pointCount) {
    return degree >= 1 && degree <= kTraplMaxDegree && pointCount >= degree + 2;
}

void writeParameterError(LineSink& console, int32_t m1, int32_t m, int32_t degree) {
    writeDiagnostic(console, "*** parameter error m1 =" + intField(m1, 4) + "   " + "m =" + intField(m, 4) +
                                 "   " + "  =," + intField(degree, 4) + " .lt.  " + intField(kTableSize, 3));
}

void accumulatePowerSums(int first, int m, const float* x, const float* y, int degree, PowerSums& sums) {
    double p[2 * kTraplMaxDegree + 1];
    for (int i = first; i <= m; ++i) {
        p[1] = x[i - 1];
        for (int k = 2; k <= 2 * degree; ++k) p[k] = p[1] * p[k - 1];
        for (int k = 1; k <= 2 * degree; ++k) sums.P[k] = sums.P[k] + p[k];
        double yi = y[i - 1];
        sums.Sy = sums.Sy + yi;
        for (int k = 1; k <= degree; ++k) sums.Q[k] = yi * p[k] + sums.Q[k];
        sums.Syy = yi * yi + sums.Syy;
    }
}

/// The centred cross products of x, ..., x^degree, and in column degree + 1 those with y.
void buildNormalEquations(const PowerSums& sums, int degree, double RN, NormalMatrix& c) {
    for (int j = 1; j <= degree; ++j) {
        for (int l = j; l <= degree; ++l)
            c(j, l) = static_cast<float>(sums.P[j + l] - sums.P[j] * sums.P[l] * RN);
        c(j, degree + 1) = static_cast<float>(sums.Q[j] - sums.Sy * sums.P[j] * RN);
    }
}

/// The corrected sum of squares of y.
struct SpreadOfY {
    double Syy;  // in double: the residual sum of squares starts from it
    float SyyF;  // rounded, a negative value replaced by 0
};

/// Fills dataStats (1) to (4) and spread; false when x or y is constant, in which case the
/// correlation dataStats(5) is left as it was.
bool describeData(const PowerSums& sums, const NormalMatrix& c, int degree, double RN, float RN1,
                  float* dataStats, SpreadOfY& spread) {
    dataStats[0] = static_cast<float>(sums.P[1] * RN);
    dataStats[1] = std::max(static_cast<float>(double(RN1) * c(1, 1)), 0.0f);
    dataStats[2] = static_cast<float>(sums.Sy * RN);
    spread.Syy = sums.Syy - sums.Sy * sums.Sy * RN;
    spread.SyyF = std::max(static_cast<float>(spread.Syy), 0.0f);
    dataStats[3] = static_cast<float>(double(spread.SyyF) * RN1);
    const double root = std::sqrt(double(dataStats[1]) * dataStats[3]);
    if (root * RN1 == 0.0) return false;
    dataStats[4] = static_cast<float>(c(1, degree + 1) / root * RN1);
    return true;
}

/// The x test compares the squared mean with the variance, the y test with the sum of squares.
void warnOfNearlyConstantData(const float* dataStats, float SyyF, LineSink& console) {
    const double meanX = dataStats[0], meanY = dataStats[2];
    if (meanX * meanX * kTraplTolerance >= dataStats[1]) writeDiagnostic(console, kXConstantText);
    if (meanY * meanY * kTraplTolerance >= SyyF) writeDiagnostic(console, kYConstantText);
}

/// What adding the terms leaves for the statistics of the highest degree.
struct TermSums {
    double Sres = 0;  // residual sum of squares, floored at TINY
    float R2 = 1.0f;
    int zeroTerms = 0;
    float V[kTableSize] = {};  // V(j): the j-th diagonal element of the inverse normal matrix
};

/// Adds the terms one at a time. Each term's share of the regression sum of squares is
/// G(k)², so the fits of every degree follow one after another; coef(1..k) is the fit of degree k.
TermSums addTerms(int degree, const NormalMatrix& c, const float* G, const SpreadOfY& spread, float* coef,
                  float* multR) {
    // Below the diagonal, one row down, TMATRP left W = L⁻¹: W(k, j) = c(k + 1, j).
    auto W = [&c](int k, int j) { return double(c(k + 1, j)); };
    TermSums t;
    t.Sres = spread.Syy;
    for (int k = 1; k <= degree; ++k) {
        coef[k - 1] = 0.0f;
        const float SQ = static_cast<float>(double(G[k - 1]) * G[k - 1]);
        t.V[k] = 0.0f;
        t.Sres = t.Sres - SQ;
        if (t.Sres <= kTiny) t.Sres = kTiny;
        t.R2 = 1.0f;
        if (spread.SyyF > kTiny)
            t.R2 = static_cast<float>(1.0 - double(static_cast<float>(t.Sres)) / spread.SyyF);
        multR[k - 1] = static_cast<float>(std::sqrt(double(t.R2)));
        for (int j = 1; j <= k; ++j) {
            coef[j - 1] = static_cast<float>(W(k, j) * G[k - 1] + coef[j - 1]);
            t.V[j] = static_cast<float>(W(k, j) * W(k, j) + t.V[j]);
        }
        if (W(k, k) == 0.0) t.zeroTerms = t.zeroTerms + 1;
    }
    return t;
}

/// The standard errors, the intercept and the fit statistics of the highest degree.
void finishFit(int degree, int Nd, const PowerSums& sums, double RN, const TermSums& t, float SyyF, float det,
               int32_t ier, const float* coef, float& a0, float* coefSe, float* fitStats,
               const float* multR) {
    const float SresF = static_cast<float>(t.Sres);
    const int dfr = (Nd - 1) - degree + t.zeroTerms;
    const int dfk = degree - t.zeroTerms;
    const float s = static_cast<float>(std::sqrt(double(SresF) / dfr));
    for (int j = 1; j <= degree; ++j) coefSe[j - 1] = static_cast<float>(std::sqrt(double(t.V[j])) * s);
    double intercept = sums.Sy;
    for (int j = 1; j <= degree; ++j) intercept = intercept - double(coef[j - 1]) * sums.P[j];
    a0 = static_cast<float>(intercept * RN);
    const float SSR = static_cast<float>(double(t.R2) * SyyF);
    const float MSR = static_cast<float>(double(SSR) / dfk);
    const float MSE = static_cast<float>(double(SresF) / dfr);
    const float F = static_cast<float>(double(MSR) / MSE);
    fitStats[0] = det;
    fitStats[1] = s;  // standard error of estimate
    fitStats[2] = multR[degree - 1];
    fitStats[3] = t.R2;
    fitStats[4] = SSR;
    fitStats[5] = static_cast<float>(degree - ier);  // terms not found zero
    fitStats[6] = SresF;
    fitStats[7] = static_cast<float>(dfr);
    fitStats[8] = F;
}

/// The residuals of the range, by Horner's rule, each step evaluated in double and rounded when stored.
void writeResiduals(int first, int m, const float* x, const float* y, int degree, const float* coef, float a0,
                    float* res) {
    for (int i = first; i <= m; ++i) {
        float t = 0.0f;
        for (int k = degree; k >= 1; --k) t = static_cast<float>((double(t) + coef[k - 1]) * x[i - 1]);
        res[i - 1] = static_cast<float>(double(y[i - 1]) - a0 - t);
    }
}

}  // namespace

void TRAPL(int32_t m1, int32_t m, const float* x, const float* y, int32_t degree, float& a0, float* coef,
           float* coefSe, float* res, float* fitStats, float* dataStats, float* multR, int32_t& ier,
           LineSink& console) {
    ier = 0;
    const int first = std::max(m1, 1);
    const int Nd = m - first + 1;
    if (!parametersValid(degree, Nd)) {
        ier = -1;
        writeParameterError(console, m1, m, degree);
        return;
    }
    const double RN = 1.0 / Nd;
    const float RN1 = static_cast<float>(1.0 / (Nd - 1));

    PowerSums sums;
    accumulatePowerSums(first, m, x, y, degree, sums);
    NormalMatrix c;
    buildNormalEquations(sums, degree, RN, c);
    SpreadOfY spread;
    if (!describeData(sums, c, degree, RN, RN1, dataStats, spread)) {
        std::fill(coef, coef + degree, 0.0f);
        a0 = 0.0f;
        return;
    }
    warnOfNearlyConstantData(dataStats, spread.SyyF, console);

    float G[kTableSize], det = 0.0f;
    TMATRP(degree, c.cells, kTraplTolerance, 1, 1, G, det, kTableSize, ier, console);
    if (ier < 0) return;
    const TermSums terms = addTerms(degree, c, G, spread, coef, multR);
    finishFit(degree, Nd, sums, RN, terms, spread.SyyF, det, ier, coef, a0, coefSe, fitStats, multR);
    writeResiduals(first, m, x, y, degree, coef, a0, res);
}

}  // namespace tracemark
