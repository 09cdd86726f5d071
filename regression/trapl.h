#pragma once
// TRAPL: least-squares fits of the polynomials of degree 1 up to a given degree in one pass,
// through the centred normal equations factored once by TMATRP.

#include <cstdint>
#include <string_view>

#include "platform/windows.h"

namespace tracemark {

inline constexpr int kTraplMaxDegree = 20;
inline constexpr float kTraplTolerance = 1.0E-6f;  // pivot tolerance, and of the constant-variable tests
inline constexpr std::string_view kXConstantText = "*** warning : variable x is constant.";
inline constexpr std::string_view kYConstantText = "*** warning : dependent variable y is constant.";

/// Fits y(i) against x(i) for i = max(m1, 1) .. m with polynomials of degree 1 .. degree.
///
/// Arrays are plain 0-based C arrays holding the 1-based vectors: x, y and res have m entries,
/// coef, coefSe and multR have degree entries, fitStats 9 and dataStats 5.
/// On return with ier >= 0 (other than the constant-data exit): a0 + Σ coef(k)·x^k is the fit of
/// degree `degree`; coefSe its standard errors; res(i) = y(i) - fit for the points of the range
/// only; multR(k) the multiple correlation of degree k; dataStats = (mean x, variance x, mean y,
/// variance y, correlation of x and y); fitStats = (determinant, standard error of estimate,
/// multiple correlation, R², regression sum of squares, terms not found zero, residual sum of
/// squares, residual degrees of freedom, F). ier = k > 0 counts terms whose pivot was found zero.
///
/// Other paths, and what they leave alone:
///  - ier = -1 unless 1 <= degree <= 20 and at least degree + 2 points: diagnostic, nothing else
///    written;
///  - x or y constant: coef = 0, a0 = 0, dataStats(1..4) written, ier = 0, no message, the other
///    outputs untouched;
///  - ier = -2, normal matrix not positive definite: dataStats and the warnings written, coef,
///    a0, coefSe, res, fitStats and multR untouched.
/// The warnings for nearly constant x or y are written on every call that gets past the
/// constant-data exit; the fit goes on after them. Messages go to console.
void TRAPL(int32_t m1, int32_t m, const float* x, const float* y, int32_t degree, float& a0, float* coef,
           float* coefSe, float* res, float* fitStats, float* dataStats, float* multR, int32_t& ier,
           LineSink& console);

}  // namespace tracemark
