#include "regression/tmatrp.h"

// GCC 12 at -O3 can vectorise two independent chains of this arithmetic together and then drop
// the rounding to float between their steps, which changes results that must be exact to the bit.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-tree-vectorize")
#endif

#include <cmath>
#include <string>

#include "platform/lines.h"
#include "regression/diagnostics.h"

// Every value stored into a or b is rounded to 32 bits there and nowhere else: the sums, the
// reciprocal square root r and the tolerance stay in double. Rounding r as well changes which
// pivots of nearly collinear fits are dropped, and with them the fitted slopes.

namespace tracemark {
namespace {

/// 1-based column-major view of the caller's table.
struct Matrix {
    float* cells;
    int rows;
    float& operator()(int i, int j) const { return cells[(j - 1) * rows + (i - 1)]; }
};

/// Fills the band with the factor; false after a negative pivot (ier = -2, diagnostic written).
bool factorise(int n, Matrix a, float eps, float& det, int32_t& ier, LineSink& console) {
    for (int i = 1; i <= n; ++i) {
        double r = 0.0;
        for (int j = i; j <= n; ++j) {
            double s = a(i, j);
            for (int k = 1; k <= i - 1; ++k) s = s - double(a(j + 1, k)) * a(i + 1, k);
            if (j > i) {
                a(j + 1, i) = static_cast<float>(s * r);
                continue;
            }
            float t = static_cast<float>(s);
            det = static_cast<float>(double(t) * det);
            double lim = std::fabs(double(a(i, i))) * eps;
            if (lim <= t) {
                r = 1.0 / std::sqrt(s);
            } else if (t < -lim) {
                ier = -2;
                writeDiagnostic(console, kNotPositiveDefiniteText);
                return false;
            } else {
                ier = ier + 1;
                r = 0.0;
            }
            a(i + 1, i) = static_cast<float>(r);
        }
    }
    return true;
}

/// b = L⁻¹c, subtracting term by term from c(i) in double.
void forwardSolve(int n, Matrix a, float* b) {
    b[0] = static_cast<float>(double(a(1, n + 1)) * a(2, 1));
    for (int i = 2; i <= n; ++i) {
        double s = a(i, n + 1);
        for (int k = 1; k <= i - 1; ++k) s = s - double(b[k - 1]) * a(i + 1, k);
        b[i - 1] = static_cast<float>(s * a(i + 1, i));
    }
}

/// b = L⁻ᵀb, completing the solve.
void backwardSolve(int n, Matrix a, float* b) {
    b[n - 1] = static_cast<float>(double(b[n - 1]) * a(n + 1, n));
    for (int i = n - 1; i >= 1; --i) {
        double s = b[i - 1];
        for (int k = i + 1; k <= n; ++k) s = s - double(b[k - 1]) * a(k + 1, i);
        b[i - 1] = static_cast<float>(s * a(i + 1, i));
    }
}

/// Replaces the factor by W = L⁻¹. Rows are replaced in ascending j, so a(m, i) for m > i + 1
/// already holds W(m - 1, i) when it is used, and a(j + 1, j) still holds 1 / L(j, j).
void invertFactor(int n, Matrix a) {
    for (int i = 1; i <= n - 1; ++i) {
        for (int j = i + 1; j <= n; ++j) {
            double s = 0.0;
            for (int m = j; m >= i + 1; --m) s = s - double(a(j + 1, m - 1)) * a(m, i);
            a(j + 1, i) = static_cast<float>(s * a(j + 1, j));
        }
    }
}

/// Replaces W by A⁻¹ = Wᵀ·W, column by column; each element stored is read only by later pairs
/// that no longer need its old value. For n = 1 this squares 1 / L(1, 1).
void multiplyInverseFactors(int n, Matrix a) {
    for (int i = 1; i <= n; ++i) {
        for (int j = i; j <= n; ++j) {
            double s = 0.0;
            for (int k = j + 1; k <= n + 1; ++k) s = s + double(a(k, j)) * a(k, i);
            a(j + 1, i) = static_cast<float>(s);
        }
    }
}

}  // namespace

void TMATRP(int32_t n, float* a, float eps, int32_t inverseMode, int32_t solveMode, float* b, float& det,
            int32_t nn, int32_t& ier, LineSink& console) {
    ier = 0;
    if (n < 1 || nn <= n) {
        ier = -1;
        writeDiagnostic(console, "*** n =" + intField(n, 4) + "   " + " nn =" + intField(nn, 4) + "   " +
                                     "n should be positive and  less than nn in tmatrp  ");
        return;
    }
    Matrix matrix{a, nn};
    det = 1.0f;
    if (!factorise(n, matrix, eps, det, ier, console)) return;
    if (solveMode <= 1) forwardSolve(n, matrix, b);
    if (solveMode <= 0) backwardSolve(n, matrix, b);
    if (inverseMode <= 1) invertFactor(n, matrix);
    if (inverseMode <= 0) multiplyInverseFactors(n, matrix);
}

}  // namespace tracemark
