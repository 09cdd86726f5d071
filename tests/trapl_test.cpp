/*
 * Tests TRAPL, a polynomial least-squares fit of y on powers of x over points m1..m, by calling it
 * through Fit with every output preset to kUnset, so each case shows which outputs a path writes.
 * A parameter error (ier -1) and a matrix that is not positive definite (ier -2) write a console
 * diagnostic; the first leaves all other outputs as they were, the second writes only the data
 * statistics. Constant data zeroes the fit, and a nearly collinear top term is dropped with ier 1.
 * Well-conditioned fits are checked against closed-form regression and against independentFit, a
 * long-double solve of the normal equations.
 */
#include "regression/trapl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/scripted.h"

namespace tracemark {
namespace {

constexpr float kUnset = -777.0f;  // marks outputs the call must not write
// The residual sum of squares TRAPL reports for an exact fit; the test compares it for exact
// equality, so it must match TRAPL's floor bit for bit.
constexpr float kTiny = 2.9E-31f;

/// One call of TRAPL with every output preset to kUnset.
struct Fit {
    float a0 = kUnset;
    std::vector<float> coef, coefSe, res, multR;
    float fitStats[9], dataStats[5];
    // Preset to a value no path returns, so a test sees whether TRAPL wrote the status.
    int32_t ier = 12345;
    std::vector<std::string> lines;

    // The point count m is taken from x, so x and y must be the same length; m1 is passed through
    // unchanged so that out-of-range values reach TRAPL.
    Fit(int m1, const std::vector<float>& x, const std::vector<float>& y, int degree) {
        const int m = static_cast<int>(x.size());
        // At least one slot even for degree 0, so data() points at storage when a rejected degree
        // is passed.
        const std::size_t terms = static_cast<std::size_t>(std::max(degree, 1));
        coef.assign(terms, kUnset), coefSe.assign(terms, kUnset), multR.assign(terms, kUnset);
        res.assign(x.size(), kUnset);
        std::fill(fitStats, fitStats + 9, kUnset);
        std::fill(dataStats, dataStats + 5, kUnset);
        ScriptedConsole console;
        TRAPL(m1, m, x.data(), y.data(), degree, a0, coef.data(), coefSe.data(), res.data(), fitStats,
              dataStats, multR.data(), ier, console);
        // Keeps what TRAPL wrote to the console; a diagnostic arrives as an empty line followed by
        // the message.
        lines = console.script.transcript;
    }
    // Exact comparison: any write, even of a value close to kUnset, counts as touched.
    bool untouched(const std::vector<float>& v) const {
        return std::all_of(v.begin(), v.end(), [](float f) { return f == kUnset; });
    }
    bool untouched(const float* v, int n) const { return untouched(std::vector<float>(v, v + n)); }
};

// Both ends are included, so range(1, 8) gives the eight values 1 to 8.
std::vector<float> range(int from, int to) {
    std::vector<float> v;
    for (int i = from; i <= to; ++i) v.push_back(static_cast<float>(i));
    return v;
}

// A sine plus a small quadratic, so that no polynomial of low degree fits the points exactly and
// residuals are nonzero.
std::vector<float> wavy(const std::vector<float>& x) {
    std::vector<float> y;
    for (float xi : x) y.push_back(static_cast<float>(std::sin(0.7 * xi) + 0.01 * xi * xi));
    return y;
}

// Degree must lie in 1..20 and the points must number at least degree + 2; each rejected case must
// leave every numeric output unwritten.
TEST(Trapl, ParameterErrorWritesOnlyTheStatusAndTheDiagnostic) {
    // clang-format off
    struct Case {
        int m1, m, degree;
        const char* line;
    } cases[] = {
        {-6, 8, 7, "*** parameter error m1 =  -6   m =   8     =,   7 .lt.   21"},  // 8 points, 9 needed
        {1, 4, 3, "*** parameter error m1 =   1   m =   4     =,   3 .lt.   21"},   // degree 3 needs 5 points
        {1, 30, 0, "*** parameter error m1 =   1   m =  30     =,   0 .lt.   21"},
        {1, 30, 21, "*** parameter error m1 =   1   m =  30     =,  21 .lt.   21"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<float> x = range(1, c.m);
        Fit fit(c.m1, x, wavy(x), c.degree);
        EXPECT_EQ(fit.ier, -1);
        EXPECT_EQ(fit.lines, (std::vector<std::string>{"", c.line}));
        EXPECT_EQ(fit.a0, kUnset);
        EXPECT_TRUE(fit.untouched(fit.coef) && fit.untouched(fit.coefSe) && fit.untouched(fit.res) &&
                    fit.untouched(fit.multR) && fit.untouched(fit.fitStats, 9) &&
                    fit.untouched(fit.dataStats, 5));
    }
}

// An m1 below 1 is treated as 1, and only points m1..m get a residual.
TEST(Trapl, FirstPointBelowOneCountsFromOneAndResidualsCoverOnlyTheRange) {
    std::vector<float> x = range(1, 8), y = wavy(x);
    Fit fromOne(1, x, y, 6), fromMinusSix(-6, x, y, 6);
    EXPECT_EQ(fromMinusSix.ier, fromOne.ier);
    EXPECT_EQ(fromMinusSix.coef, fromOne.coef);
    EXPECT_EQ(fromMinusSix.res, fromOne.res);

    Fit fromThree(3, x, y, 2);
    // With m1 = 3 the first two points (indices 0 and 1) lie outside the range.
    EXPECT_EQ(fromThree.res[0], kUnset);
    EXPECT_EQ(fromThree.res[1], kUnset);
    for (int i = 2; i < 8; ++i) EXPECT_NE(fromThree.res[i], kUnset) << i;
    EXPECT_EQ(fromThree.fitStats[7], 3.0f);  // 6 points, 2 terms: 6 - 1 - 2 residual degrees of freedom
}

// Degree 1 must reproduce the textbook slope sxy/sxx, the intercept my - slope·mx, and the n - 1 =
// 9 divisor in both variances.
TEST(Trapl, DegreeOneIsSimpleLinearRegression) {
    std::vector<float> x = range(1, 10), y = wavy(x);
    for (int i = 0; i < 10; ++i) y[i] += 0.5f * x[i];  // a clear trend, so R is well determined
    double sx = 0, sy = 0;
    for (int i = 0; i < 10; ++i) sx += x[i], sy += y[i];
    double mx = sx / 10, my = sy / 10, sxx = 0, sxy = 0, syy = 0;
    for (int i = 0; i < 10; ++i) {
        sxx += (x[i] - mx) * (x[i] - mx);
        sxy += (x[i] - mx) * (y[i] - my);
        syy += (y[i] - my) * (y[i] - my);
    }
    Fit fit(1, x, y, 1);
    EXPECT_EQ(fit.ier, 0);
    EXPECT_NEAR(fit.coef[0], sxy / sxx, 1e-5);
    EXPECT_NEAR(fit.a0, my - sxy / sxx * mx, 1e-5);
    EXPECT_FLOAT_EQ(fit.dataStats[0], mx);
    EXPECT_FLOAT_EQ(fit.dataStats[1], sxx / 9);
    EXPECT_FLOAT_EQ(fit.dataStats[2], my);
    EXPECT_FLOAT_EQ(fit.dataStats[3], syy / 9);
    EXPECT_NEAR(fit.dataStats[4], sxy / std::sqrt(sxx * syy), 1e-6);
    // For a single term, the multiple R is the absolute value of the correlation in dataStats[4].
    EXPECT_NEAR(fit.multR[0], std::fabs(fit.dataStats[4]), 1e-6);
    EXPECT_TRUE(fit.lines.empty());
}

// y = 1 + 2x + 3x² on six points; coef[0] is the x coefficient, coef[1] the x² coefficient, and a0
// the intercept.
TEST(Trapl, ExactQuadraticIsRecoveredWithNoResidual) {
    std::vector<float> x = range(1, 6), y;
    for (float xi : x) y.push_back(1 + 2 * xi + 3 * xi * xi);
    Fit fit(1, x, y, 2);
    EXPECT_EQ(fit.ier, 0);
    EXPECT_NEAR(fit.coef[0], 2.0f, 2e-5);
    EXPECT_NEAR(fit.coef[1], 3.0f, 2e-6);
    EXPECT_NEAR(fit.a0, 1.0f, 2e-5);
    for (float r : fit.res) EXPECT_NEAR(r, 0.0f, 1e-4);
    EXPECT_EQ(fit.fitStats[6], kTiny);  // residual sum of squares held at the floor
    EXPECT_EQ(fit.fitStats[3], 1.0f);   // R²
    EXPECT_EQ(fit.multR[1], 1.0f);
}

// With zero variance in x or y, the fit is set to zero and only the means and variances are
// written; the correlation slot stays unset.
TEST(Trapl, ConstantDataZeroesTheFitAndWritesNothingElse) {
    // clang-format off
    struct Case {
        std::vector<float> x, y;
        const char* what;
    } cases[] = {
        {range(1, 9), std::vector<float>(9, 0.0f), "all y zero"},
        {range(1, 9), std::vector<float>(9, 2.5f), "all y equal"},
        {std::vector<float>(9, 5.0f), wavy(range(1, 9)), "all x equal"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fit fit(1, c.x, c.y, 3);
        EXPECT_EQ(fit.ier, 0);
        EXPECT_EQ(fit.a0, 0.0f);
        EXPECT_EQ(fit.coef, std::vector<float>(3, 0.0f));
        EXPECT_TRUE(fit.lines.empty());
        for (int k = 0; k < 4; ++k) EXPECT_NE(fit.dataStats[k], kUnset) << k;
        EXPECT_EQ(fit.dataStats[4], kUnset);
        EXPECT_TRUE(fit.untouched(fit.coefSe) && fit.untouched(fit.res) && fit.untouched(fit.multR) &&
                    fit.untouched(fit.fitStats, 9));
    }
}

// Powers of x over 991..1005 are nearly collinear, so the cubic term is dropped and the remaining
// terms must equal the quadratic fit exactly.
TEST(Trapl, NearlyCollinearCubicTermIsDroppedLeavingTheQuadraticFit) {
    std::vector<float> x = range(991, 1005), y = wavy(range(1, 15));
    Fit cubic(1, x, y, 3), quadratic(1, x, y, 2);
    EXPECT_EQ(cubic.ier, 1);
    EXPECT_EQ(cubic.coef[2], 0.0f);
    EXPECT_EQ(cubic.coefSe[2], 0.0f);
    EXPECT_EQ(cubic.coef[0], quadratic.coef[0]);
    EXPECT_EQ(cubic.coef[1], quadratic.coef[1]);
    EXPECT_EQ(cubic.a0, quadratic.a0);
    EXPECT_EQ(cubic.fitStats[5], 2.0f);   // terms not found zero
    EXPECT_EQ(cubic.fitStats[7], 12.0f);  // 14 - 3 + 1: the dropped term goes to the residual
    EXPECT_TRUE(cubic.lines.empty());
}

// A variable that varies only slightly gives a one-line warning but the fit still runs and returns
// ier 0.
TEST(Trapl, WarnsOfNearlyConstantVariablesAndGoesOn) {
    std::vector<float> slightlyVaryingX, offsetY;
    for (int i = 0; i < 9; ++i) slightlyVaryingX.push_back(1000.0f + 0.001f * i);
    for (int i = 0; i < 9; ++i) offsetY.push_back(100.0f + (i % 2 ? 1e-4f : 0.0f));
    // clang-format off
    struct Case {
        std::vector<float> x, y;
        std::vector<std::string> lines;
    } cases[] = {
        {slightlyVaryingX, wavy(range(1, 9)), {"", "*** warning : variable x is constant."}},
        {range(1, 9), offsetY, {"", "*** warning : dependent variable y is constant."}},
    };
    // clang-format on
    for (const Case& c : cases) {
        Fit fit(1, c.x, c.y, 1);
        EXPECT_EQ(fit.lines, c.lines);
        EXPECT_EQ(fit.ier, 0);
        EXPECT_NE(fit.coef[0], kUnset);
    }
}

// The data statistics are computed before the failure, so they are written while every fit output
// stays unset.
TEST(Trapl, NotPositiveDefiniteLeavesTheFitAsItWas) {
    // Thirteen points at 27..39 with degree 5: rounding makes a late pivot clearly negative.
    std::vector<float> x = range(27, 39), y;
    for (int i = 0; i < 13; ++i) y.push_back(static_cast<float>(std::sin(0.7 * i)));
    Fit fit(1, x, y, 5);
    EXPECT_EQ(fit.ier, -2);
    EXPECT_EQ(fit.lines, (std::vector<std::string>{"", "*** matrix a is not positive definite   "}));
    for (int k = 0; k < 5; ++k) EXPECT_NE(fit.dataStats[k], kUnset) << k;
    EXPECT_EQ(fit.a0, kUnset);
    EXPECT_TRUE(fit.untouched(fit.coef) && fit.untouched(fit.coefSe) && fit.untouched(fit.res) &&
                fit.untouched(fit.multR) && fit.untouched(fit.fitStats, 9));
}

/// Least squares by normal equations in long double on centred x, returning a0, b1, ..., bd.
std::vector<long double> independentFit(const std::vector<float>& x, const std::vector<float>& y,
                                        int degree) {
    // d = degree + 1 unknowns in a d×(d+1) augmented matrix; for degree 1 the rows are [n, Σx |
    // Σy] and [Σx, Σx² | Σxy].
    const int n = static_cast<int>(x.size()), d = degree + 1;
    std::vector<std::vector<long double>> m(d, std::vector<long double>(d + 1, 0));
    for (int i = 0; i < n; ++i) {
        for (int r = 0; r < d; ++r) {
            for (int c = 0; c < d; ++c) m[r][c] += std::pow((long double)x[i], r + c);
            m[r][d] += std::pow((long double)x[i], r) * y[i];
        }
    }
    // Gaussian elimination without row exchange, relying on a nonzero pivot m[p][p], followed by
    // back substitution into b[0..degree].
    for (int p = 0; p < d; ++p)
        for (int r = p + 1; r < d; ++r) {
            long double f = m[r][p] / m[p][p];
            for (int c = p; c <= d; ++c) m[r][c] -= f * m[p][c];
        }
    std::vector<long double> b(d);
    for (int r = d - 1; r >= 0; --r) {
        long double s = m[r][d];
        for (int c = r + 1; c < d; ++c) s -= m[r][c] * b[c];
        b[r] = s / m[r][r];
    }
    return b;
}

// Cases whose normal equations stay well conditioned in long double, so TRAPL must drop no term
// and agree to 1e-4.
TEST(Trapl, WellConditionedFitsAgreeWithAnIndependentLeastSquares) {
    // clang-format off
    struct Case {
        std::vector<float> x;
        int degree;
        const char* what;
    } cases[] = {
        {range(-3, 3), 2, "x and x² uncorrelated: no term dropped"},
        {range(-5, 6), 3, "cubic on 12 points"},
        {range(0, 19), 1, "straight line on 20 points"},
        {range(-4, 5), 4, "quartic on 10 points"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> y = wavy(c.x);
        Fit fit(1, c.x, y, c.degree);
        std::vector<long double> expected = independentFit(c.x, y, c.degree);
        EXPECT_EQ(fit.ier, 0);
        EXPECT_EQ(fit.fitStats[5], float(c.degree));
        // Residual degrees of freedom n - 1 - degree: for example, 12 points with a cubic leave 8.
        EXPECT_EQ(fit.fitStats[7], float(c.x.size() - 1 - c.degree));
        EXPECT_NEAR(fit.a0, expected[0], 1e-4);
        for (int k = 1; k <= c.degree; ++k) EXPECT_NEAR(fit.coef[k - 1], expected[k], 1e-4) << k;
        double sse = 0, sst = 0, mean = 0;
        for (float v : y) mean += v / y.size();
        for (std::size_t i = 0; i < y.size(); ++i) {
            long double fitted = 0;
            // Horner's rule from the highest coefficient down gives the fitted value at x[i].
            for (int k = c.degree; k >= 0; --k) fitted = fitted * c.x[i] + expected[k];
            EXPECT_NEAR(fit.res[i], y[i] - fitted, 1e-4) << i;
            sse += double((y[i] - fitted) * (y[i] - fitted));
            sst += (y[i] - mean) * (y[i] - mean);
        }
        // The tolerance grows with sse, so large sums are compared relatively and small ones
        // absolutely.
        EXPECT_NEAR(fit.fitStats[6], sse, 1e-4 * (1 + sse));
        // The multiple R of the full model sits in the last slot, sqrt(1 - SSE/SST).
        EXPECT_NEAR(fit.multR[c.degree - 1], std::sqrt(1 - sse / sst), 1e-5);
        // fitStats[1] is the residual standard error, sqrt(SSE / degrees of freedom).
        EXPECT_NEAR(fit.fitStats[1], std::sqrt(sse / (y.size() - 1 - c.degree)), 1e-4);
        EXPECT_TRUE(fit.lines.empty());
    }
}

}  // namespace
}  // namespace tracemark
