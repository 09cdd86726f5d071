/*
 * Tests TMATRP, which takes the upper triangle of a symmetric matrix and a right-hand side from a
 * column-major table whose leading dimension nn must be greater than the order. It factors the
 * matrix, writes its results one row down in the strictly lower part so the input stays intact,
 * and sets a determinant and a status code. As the cases below show, inverseMode 0 or below leaves
 * the inverse, 1 leaves L⁻¹, and 2 or above leaves the factor; solveMode 0 or below solves the
 * system into b, 1 runs only the forward step, and 2 or above leaves b untouched. ier is 0 on
 * success, 1 when a pivot was dropped as zero, -1 for a bad order or leading dimension, and -2
 * when the matrix is not positive definite. Failures are also printed to the console.
 */
#include "regression/tmatrp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/scripted.h"

namespace tracemark {
namespace {

// -777 is not produced by any of the systems here, so a cell still holding it was never written.
constexpr float kUnset = -777.0f;  // marks cells the call must not write

/// A column-major table of nn rows and n + 1 columns holding a matrix and a right-hand side,
/// with every other cell set to kUnset.
struct System {
    // n is the matrix's size, and nn is the table's row count, which is also the leading dimension
    // passed to the call.
    int n, nn;
    int order;  // the n passed in, normally the matrix's own
    std::vector<float> cells;
    std::vector<float> b;
    // det and ier start at values the call cannot produce, so a test can tell whether the call
    // wrote them.
    float det = kUnset;
    int32_t ier = 12345;
    ScriptedConsole console;

    // rows defaults to n + 1, the smallest nn the call accepts. Only the upper triangle and column
    // n + 1 get values; every other cell stays kUnset.
    System(const std::vector<std::vector<float>>& matrix, const std::vector<float>& rhs, int rows = 0)
        : n(static_cast<int>(matrix.size())), nn(rows ? rows : n + 1), order(n) {
        cells.assign(static_cast<std::size_t>(nn) * (n + 1), kUnset);
        b.assign(static_cast<std::size_t>(std::max(n, 1)), kUnset);
        for (int i = 1; i <= n; ++i) {
            for (int j = i; j <= n; ++j) at(i, j) = matrix[i - 1][j - 1];
            at(i, n + 1) = rhs[i - 1];
        }
    }
    // 1-based, column-major: with nn = 3, at(2, 1) is cell 1 and at(1, 2) is cell 3.
    float& at(int i, int j) { return cells[static_cast<std::size_t>(j - 1) * nn + (i - 1)]; }
    /// Result band entry one row below (j, i), j >= i.
    float band(int j, int i) { return at(j + 1, i); }

    // order is passed instead of n, so a test can give a bad order while the table keeps its
    // shape; det and ier are written in place.
    void run(int inverseMode, int solveMode, float eps = 1.0E-6f) {
        TMATRP(order, cells.data(), eps, inverseMode, solveMode, b.data(), det, nn, ier, console);
    }
    const std::vector<std::string>& lines() const { return console.script.transcript; }
};

// Its determinant is 4·3 − 2·2 = 8, and its factor is L(1,1) = 2, L(2,1) = 1, L(2,2) = √2.
const std::vector<std::vector<float>> kTwoByTwo = {{4, 2}, {2, 3}};

TEST(Tmatrp, SolvesAndInvertsTheTwoByTwoSystemInEveryMode) {
    // L = ((2, 0), (1, √2)), L⁻¹ = ((1/2, 0), (-1/(2√2), 1/√2)), A⁻¹ = ((3/8, -1/4), (-1/4, 1/2)).
    const float r2 = static_cast<float>(1.0 / std::sqrt(2.0));
    struct Band {
        float b11, b21, b22;
    };
    auto bandFor = [&](int inverseMode) -> Band {
        if (inverseMode <= 0) return {0.375f, -0.25f, 0.5f};
        if (inverseMode == 1) return {0.5f, -0.5f * r2, r2};
        return {0.5f, 1.0f, r2};  // the factor: 1/L(1,1), L(2,1), 1/L(2,2)
    };
    // The out-of-range modes −1, 5, −3 and 7 are expected to behave like 0, 2, 0 and 2.
    for (int inverseMode : {-1, 0, 1, 2, 5}) {
        for (int solveMode : {-3, 0, 1, 2, 7}) {
            SCOPED_TRACE("inverseMode " + std::to_string(inverseMode) + ", solveMode " +
                         std::to_string(solveMode));
            System s(kTwoByTwo, {2, 1});
            s.run(inverseMode, solveMode);
            EXPECT_EQ(s.ier, 0);
            EXPECT_EQ(s.det, 8.0f);
            Band expected = bandFor(inverseMode);
            EXPECT_FLOAT_EQ(s.band(1, 1), expected.b11);
            EXPECT_FLOAT_EQ(s.band(2, 1), expected.b21);
            EXPECT_FLOAT_EQ(s.band(2, 2), expected.b22);
            // For c = (2, 1), the full solve gives A⁻¹c = (3/4 − 1/4, −1/2 + 1/2) = (0.5, 0), and
            // the forward step gives y1 = 2/2 = 1, y2 = (1 − 1·1)/√2 = 0.
            const std::vector<float> b = solveMode <= 0   ? std::vector<float>{0.5f, 0.0f}
                                         : solveMode == 1 ? std::vector<float>{1.0f, 0.0f}
                                                          : std::vector<float>{kUnset, kUnset};
            EXPECT_EQ(s.b, b);
            EXPECT_TRUE(s.lines().empty());
        }
    }
}

// The factor has L(3,1) = 1, L(3,2) = (3 − 1)/√2 = √2 and L(3,3)² = 3 − 1 − 2 = 0, so the third
// pivot is at the tolerance and is dropped.
TEST(Tmatrp, DuplicatedRowDropsTheCopyAndSolvesTheRest) {
    // Row and column 3 repeat row and column 2; the reduced system ((4, 2), (2, 3)) x = (6, 5)
    // has x = (1, 1).
    const std::vector<std::vector<float>> matrix = {{4, 2, 2}, {2, 3, 3}, {2, 3, 3}};
    System solve(matrix, {6, 5, 5});
    solve.run(2, 0);
    EXPECT_EQ(solve.ier, 1);
    EXPECT_EQ(solve.band(3, 3), 0.0f);  // the dropped pivot's reciprocal
    EXPECT_NEAR(solve.b[0], 1.0f, 1e-6);
    EXPECT_NEAR(solve.b[1], 1.0f, 1e-6);
    EXPECT_EQ(solve.b[2], 0.0f);

    // With the third pivot dropped, the inverse is that of the reduced 2×2 system, with zeros in
    // row and column 3.
    System invert(matrix, {6, 5, 5});
    invert.run(0, 2);
    EXPECT_EQ(invert.ier, 1);
    const float inverse[3][3] = {{0.375f, -0.25f, 0}, {-0.25f, 0.5f, 0}, {0, 0, 0}};
    for (int i = 1; i <= 3; ++i)
        for (int j = i; j <= 3; ++j)
            EXPECT_NEAR(invert.band(j, i), inverse[j - 1][i - 1], 1e-6) << j << "," << i;
    EXPECT_TRUE(invert.lines().empty());
}

// For order 1, L(1,1) = √2, so the factor mode leaves 1/√2 and the full inverse is 1/2.
TEST(Tmatrp, OrderOneInvertsTheFactorOrTheMatrix) {
    System factor({{2}}, {0});
    factor.run(1, 2);
    EXPECT_EQ(factor.band(1, 1), static_cast<float>(1.0 / std::sqrt(2.0)));
    System full({{2}}, {0});
    full.run(0, 2);
    EXPECT_FLOAT_EQ(full.band(1, 1), 0.5f);
    EXPECT_EQ(full.det, 2.0f);
}

// Worked cases: 2 − 2²/4 = 1 against 2·0.5 = 1, and 2 − 4²/4 = −2 against 2·1 = 2. The determinant
// 4 × pivot is still formed even when the pivot is dropped or the matrix is rejected.
TEST(Tmatrp, PivotAtTheToleranceIsAcceptedAndAtMinusToleranceIsZero) {
    // The second pivot is a22 - a12²/4, the tolerance |a22| · eps.
    // clang-format off
    struct Case {
        float a12, a22, eps;
        int ier;
        float reciprocal;  // band(2, 2) as left
        float det;
        const char* what;
    } cases[] = {
        {2, 2, 0.5f, 0, 1.0f, 4.0f, "pivot 1 = +tolerance: accepted"},
        {2, 2, 0.75f, 1, 0.0f, 4.0f, "pivot 1 below tolerance 1.5: zero"},
        {4, 2, 1.0f, 1, 0.0f, -8.0f, "pivot -2 = -tolerance: zero, not an error"},
        {4, 2, 0.5f, -2, kUnset, -8.0f, "pivot -2 below -tolerance 1: not positive definite"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        System s({{4, c.a12}, {c.a12, c.a22}}, {1, 1});
        s.run(1, 0, c.eps);
        EXPECT_EQ(s.ier, c.ier);
        EXPECT_EQ(s.band(2, 2), c.reciprocal);
        EXPECT_EQ(s.det, c.det);
        // L(1,1) = 2 appears as its reciprocal 0.5, and L(2,1) = a12/2 is left as is, because the
        // call stopped before inverting anything.
        if (c.ier == -2) {
            // Stopped at once: column 1 factored, no solve, no inversion.
            EXPECT_EQ(s.band(1, 1), 0.5f);
            EXPECT_EQ(s.band(2, 1), c.a12 / 2);
            EXPECT_EQ(s.b, (std::vector<float>{kUnset, kUnset}));
            // The message follows an empty console line.
            EXPECT_EQ(s.lines(), (std::vector<std::string>{"", "*** matrix a is not positive definite   "}));
        } else {
            EXPECT_TRUE(s.lines().empty());
        }
    }
}

// The table is built with 3 rows, and then nn and the order are changed, so the call sees a bad
// leading dimension or order over the same cells. Orders of 0 or below, and orders not below nn (2
// with nn = 2), are rejected.
TEST(Tmatrp, RejectsOrderAndLeadingDimensionWithoutTouchingAnything) {
    // clang-format off
    struct Case {
        int order, rows;
        const char* line;
    } cases[] = {
        {0, 3, "*** n =   0    nn =   3   n should be positive and  less than nn in tmatrp  "},
        {2, 2, "*** n =   2    nn =   2   n should be positive and  less than nn in tmatrp  "},
        {-5, 4, "*** n =  -5    nn =   4   n should be positive and  less than nn in tmatrp  "},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        System s(kTwoByTwo, {2, 1}, 3);
        s.nn = c.rows;
        s.order = c.order;
        std::vector<float> before = s.cells;
        s.run(0, 0);
        EXPECT_EQ(s.ier, -1);
        EXPECT_EQ(s.cells, before);
        EXPECT_EQ(s.b, (std::vector<float>{kUnset, kUnset}));
        EXPECT_EQ(s.det, kUnset);
        EXPECT_EQ(s.lines(), (std::vector<std::string>{"", c.line}));
    }
}

/// A well-conditioned random symmetric positive-definite matrix B·Bᵀ + n·I.
std::vector<std::vector<float>> randomSpd(int n, std::mt19937& random) {
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<std::vector<float>> b(n, std::vector<float>(n));
    for (auto& row : b)
        for (float& x : row) x = value(random);
    std::vector<std::vector<float>> a(n, std::vector<float>(n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double s = i == j ? n : 0.0;
            for (int k = 0; k < n; ++k) s += double(b[i][k]) * b[j][k];
            a[i][j] = static_cast<float>(s);
        }
    // Copying the upper half into the lower makes the two halves bit-for-bit equal in float.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j) a[i][j] = a[j][i];
    return a;
}

/// The solution of a·x = c by Gaussian elimination in double.
std::vector<double> solveInDouble(std::vector<std::vector<float>> a, std::vector<float> c) {
    int n = static_cast<int>(a.size());
    std::vector<std::vector<double>> m(n, std::vector<double>(n + 1));
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) m[i][j] = a[i][j];
        m[i][n] = c[i];
    }
    for (int p = 0; p < n; ++p)
        for (int i = p + 1; i < n; ++i) {
            double f = m[i][p] / m[p][p];
            for (int j = p; j <= n; ++j) m[i][j] -= f * m[p][j];
        }
    std::vector<double> x(n);
    for (int i = n - 1; i >= 0; --i) {
        double s = m[i][n];
        for (int j = i + 1; j < n; ++j) s -= m[i][j] * x[j];
        x[i] = s / m[i][i];
    }
    return x;
}

TEST(Tmatrp, AgreesWithAnIndependentSolveAndKeepsItsInputBitForBit) {
    // A fixed seed makes every trial repeat the same matrices.
    std::mt19937 random(7);
    const int n = 6;
    for (int trial = 0; trial < 5; ++trial) {
        auto matrix = randomSpd(n, random);
        std::vector<float> rhs(n);
        for (int i = 0; i < n; ++i) rhs[i] = static_cast<float>(i + 1) - 2.5f;
        std::vector<double> expected = solveInDouble(matrix, rhs);
        for (int inverseMode : {0, 1, 2}) {
            for (int solveMode : {0, 1, 2}) {
                System s(matrix, rhs);
                std::vector<float> input = s.cells;
                s.run(inverseMode, solveMode);
                ASSERT_EQ(s.ier, 0);
                // memcmp compares the bits of the upper triangle and of the right-hand side in
                // column n + 1, so even a change that rounds to the same value fails the test.
                for (int j = 1; j <= n + 1; ++j)
                    for (int i = 1; i <= std::min(j, n); ++i)
                        EXPECT_EQ(std::memcmp(&s.at(i, j), &input[(j - 1) * s.nn + (i - 1)], sizeof(float)),
                                  0)
                            << "input cell " << i << "," << j << " modes " << inverseMode << solveMode;
                if (solveMode == 0) {
                    // The tolerance grows with the size of each expected value.
                    for (int i = 0; i < n; ++i)
                        EXPECT_NEAR(s.b[i], expected[i], 1e-5 * (1 + std::fabs(expected[i])));
                }
                if (inverseMode == 0) {
                    // A⁻¹ · A = I, with A⁻¹ read from its lower triangle.
                    auto inverse = [&](int i, int j) { return i >= j ? s.band(i, j) : s.band(j, i); };
                    for (int i = 1; i <= n; ++i)
                        for (int j = 1; j <= n; ++j) {
                            double sum = 0;
                            for (int k = 1; k <= n; ++k) sum += double(inverse(i, k)) * matrix[k - 1][j - 1];
                            EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-5);
                        }
                }
                if (inverseMode == 2 && solveMode == 1) {
                    // L · b = c, with L read back from the factor.
                    for (int i = 1; i <= n; ++i) {
                        // The band holds 1/L(i,i) on its diagonal, so dividing b by it gives
                        // L(i,i)·b.
                        double sum = double(s.b[i - 1]) / s.band(i, i);
                        for (int k = 1; k < i; ++k) sum += double(s.band(i, k)) * s.b[k - 1];
                        EXPECT_NEAR(sum, rhs[i - 1], 1e-5);
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace tracemark
