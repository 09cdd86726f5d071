#pragma once
// TMATRP: Cholesky factorisation A = L·Lᵀ of a symmetric positive-definite
// matrix in single precision with double-precision sums, followed on request
// by a solve and an inversion, all in place.

#include <cstdint>
#include <string_view>

#include "platform/windows.h"

namespace tracemark {

/// The diagnostic written when a pivot is negative beyond the tolerance.
inline constexpr std::string_view kNotPositiveDefiniteText = "*** matrix a is not positive definite   ";

/// Factors the matrix held in a, then solves and inverts as the modes ask.
///
/// a is a column-major table of nn rows (1-based a(i, j) = a[(j - 1) * nn + i - 1]) and at least
/// n + 1 columns. On entry its upper triangle a(i, j), i <= j <= n, holds the matrix and column
/// n + 1 the right-hand side c (read only when a solve is asked for). Those regions are never
/// written: every result goes to the band one row lower, a(j + 1, i) for i <= j <= n:
///  - after the factorisation, a(i + 1, i) = 1 / L(i, i) (0 for a pivot found zero) and
///    a(j + 1, i) = L(j, i) for j > i;
///  - inverseMode 1: W = L⁻¹, a(j + 1, i) = W(j, i) for j >= i;
///  - inverseMode <= 0: the lower triangle of A⁻¹; inverseMode >= 2: the factor stays.
/// solveMode <= 0 sets b = A⁻¹c, solveMode 1 sets b = L⁻¹c, solveMode >= 2 leaves b alone;
/// b has n entries. det becomes the product of the pivots L(i, i)².
///
/// A pivot t with |t| below |a(i, i)| · eps (t = -|a(i, i)| · eps included) counts as zero: its
/// column of L becomes 0 and ier counts it. Status ier: 0 success; k > 0 success with k zero
/// pivots; -1 n < 1 or nn <= n (nothing written but ier); -2 a pivot below -|a(i, i)| · eps
/// (no solve, no inversion, det includes that pivot). Both failures write a diagnostic to console.
void TMATRP(int32_t n, float* a, float eps, int32_t inverseMode, int32_t solveMode, float* b, float& det,
            int32_t nn, int32_t& ier, LineSink& console);

}  // namespace tracemark
