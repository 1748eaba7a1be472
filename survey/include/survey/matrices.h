// Matrices of 64-bit values kept row by row in a block set without a file:
// element (i, j) of a matrix with n columns (counted from 1) at byte
// ((i - 1) * n + j - 1) * 8. The set does not know the dimensions; every
// routine takes them. Row-wise routines take dimensions 1 to 4000 and
// answer 0, -1 (a dimension outside, no memory, or a target that would
// overwrite an operand still to be read) or -2 (a row not read or written
// completely).
#pragma once

#include <cstdint>

#include "velk/abi.h"

VELK_EXPORT [[nodiscard]] int16_t MAT_BAUF();
VELK_EXPORT [[nodiscard]] int16_t MAT_BZU(const int16_t& handle);
VELK_EXPORT [[nodiscard]] double MAT_BLES(const int16_t& handle, const int16_t& i, const int16_t& j, const int16_t& n);
VELK_EXPORT [[nodiscard]] int16_t MAT_BSHR(const int16_t& handle, const int16_t& i, const int16_t& j, const int16_t& n,
                                           const double& value);
VELK_EXPORT [[nodiscard]] int16_t MAT_BINI(const int16_t& handle, const int16_t& m, const int16_t& n);
VELK_EXPORT [[nodiscard]] int16_t MAT_BTRANSP(const int16_t& a, const int16_t& m, const int16_t& n, const int16_t& b);
VELK_EXPORT [[nodiscard]] int16_t MAT_BMULT(const int16_t& a, const int16_t& l, const int16_t& m, const int16_t& n,
                                            const int16_t& b, const int16_t& c);
VELK_EXPORT [[nodiscard]] int16_t MAT_BMUL_D(const int16_t& a, const int16_t& m, const int16_t& n, const int16_t& d,
                                             const int16_t& c);
VELK_EXPORT [[nodiscard]] int16_t MAT_BADD(const int16_t& a, const int16_t& m, const int16_t& n, const int16_t& b,
                                           const int16_t& c);
VELK_EXPORT [[nodiscard]] int16_t MAT_BSUB(const int16_t& a, const int16_t& m, const int16_t& n, const int16_t& b,
                                           const int16_t& c);
VELK_EXPORT [[nodiscard]] int16_t MAT_BKOPIE(const int16_t& a, const int16_t& m, const int16_t& n, const int16_t& b);
// Mode 0 fixed point (F13.6), 1 exponent form (E13.5), else empty lines.
VELK_EXPORT void MAT_BPRT(const int16_t& mode, const int16_t& handle, const int16_t& m, const int16_t& n,
                          const char* title, int32_t title_len);
// 0 inverted; -1 order outside 1..60; -2 not read; -5 not written back;
// 1 tiny 1x1; 2 no memory; 3 zero row or determinant; 4 tiny pivot. The
// matrix is unchanged unless the status is 0.
VELK_EXPORT [[nodiscard]] int16_t MAT_BINV(const int16_t& handle, const int16_t& n);

#pragma GCC visibility push(default)
namespace survey {

// In-memory inversion of the n x n matrix held row by row in `a`.
int16_t MAT_INV(double* a, int32_t n);

}  // namespace survey
#pragma GCC visibility pop
