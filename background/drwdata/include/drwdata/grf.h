// The writers and the reader of graphic data files: one writer per element
// kind, which knows the kind's type and fixed length (the caller's record
// is laid out as the file stores it, its extra count in the last two bytes
// of the fixed part), a reader that delivers an element with its follow-up,
// and the file routines under GRF_ names. Every writer returns -2 for a mode
// other than 0 and passes the statuses of GRD_SHR through; `number` is 0 to
// append (out: the number written) or the section-relative number of an
// element to rewrite. A box is x1, y1, x2, y2.
#pragma once

#include <cstdint>

#include "velk/abi.h"

VELK_EXPORT [[nodiscard]] int16_t GRF_AUF(const int16_t& mode, const char* name, int32_t name_len);
VELK_EXPORT [[nodiscard]] int16_t GRF_ZU(const int16_t& mode, const int16_t& handle);
VELK_EXPORT int16_t GRF_NAME(const int16_t& mode, const int16_t& handle, char* name, int32_t name_len);
VELK_EXPORT int16_t GRF_AUS(const int16_t& mode, const int16_t& handle, const double& x1, const double& y1,
                            const double& x2, const double& y2);
VELK_EXPORT int16_t GRF_FAKT(const int16_t& mode, const int16_t& handle, double& factor);
VELK_EXPORT int16_t GRF_ABSCHL(const int16_t& value, const int16_t& handle);
// select bit 0: type filter, bit 1: mask filter.
VELK_EXPORT int16_t GRF_MASK(const int16_t& select, const int16_t& handle, const int16_t& type, const int16_t& bits,
                             const int16_t& value);

VELK_EXPORT int16_t GRF_PKT(const int16_t& mode, const int16_t& handle, int32_t& number, const uint8_t* record,
                            const int16_t& flags, const double* box);
VELK_EXPORT int16_t GRF_SYM(const int16_t& mode, const int16_t& handle, int32_t& number, const uint8_t* record,
                            const int16_t& flags, const double* box);
VELK_EXPORT int16_t GRF_OBJ(const int16_t& mode, const int16_t& handle, int32_t& number, const uint8_t* record,
                            const int16_t& flags, const double* box);
VELK_EXPORT int16_t GRF_VERW(const int16_t& mode, const int16_t& handle, int32_t& number, const uint8_t* record,
                             const int16_t& flags, const double* box);
VELK_EXPORT int16_t GRF_VPKT(const int16_t& mode, const int16_t& handle, int32_t& number, const uint8_t* record,
                             const uint8_t* vertices, const uint8_t* items17, const uint8_t* items18,
                             const int16_t& flags, const double* box);
VELK_EXPORT int16_t GRF_GRA(const int16_t& mode, const int16_t& handle, int32_t& number, const uint8_t* record,
                            const int16_t& flags, const double* box);
VELK_EXPORT int16_t GRF_POL(const int16_t& mode, const int16_t& handle, int32_t& number, const uint8_t* record,
                            const uint8_t* points, const int16_t& flags, const double* box);
VELK_EXPORT int16_t GRF_BOG(const int16_t& mode, const int16_t& handle, int32_t& number, const uint8_t* record,
                            const int16_t& flags, const double* box);
VELK_EXPORT int16_t GRF_TXT(const int16_t& mode, const int16_t& handle, int32_t& number, const uint8_t* record,
                            const int16_t& flags, const double* box);
VELK_EXPORT [[nodiscard]] int16_t GRF_SHRF(const int16_t& mode, const int16_t& handle, int32_t& number, const uint8_t* record,
                             const uint8_t* lines, const int16_t& flags, const double* box);

// Reads an element into `buffer` (at most `size` bytes) and, for a point
// group, polygon or hatch head, the element after it into `buffer2`.
// Result: the length read, or the first failing status.
VELK_EXPORT [[nodiscard]] int16_t GRF_LES(int16_t& mode, const int16_t& handle, int32_t& number, int16_t& type, int16_t& flags,
                            const velk::addr32_t& buffer, const int16_t& size, const velk::addr32_t& buffer2,
                            const int16_t& size2);
