// Mask fields for alignment data, bound into a mask with MSK_FELD like any
// field of the dialog toolkit. Value arguments are address variables: a
// 32-bit variable holding the address of the caller's value.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Alignment number (field n, integer of width 3), with mode bit 2 its
// description (field n + 1, 40 characters; an address of 0 makes the field
// keep its own), with mode bit 64 an offset (field n + 2). Mode bits: 1 the
// description is typed, 4 number 0 allowed, 8 the alignment must exist,
// 16 graphic pick button, 32 preview, 256 alternative layout.
VELK_EXPORT int16_t MAF_AXAB(const int16_t& mode, const velk::addr32_t& number, const velk::addr32_t& description,
                             const velk::addr32_t& offset, const char* label, int32_t label_len, const int16_t& n);
// MAF_AXAB with one offset shared by all such fields and a one-character label.
VELK_EXPORT int16_t MAF_ACHS(const int16_t& mode, const velk::addr32_t& number, const velk::addr32_t& description,
                             const char* label, int32_t label_len, const int16_t& n);
// One station (field n, real of width 12) or a range (second address not 0:
// field n + 1). Mode bits: 1 limits, 4 a changed number takes the
// alignment's start and end, 8 range check, 16 pick button, 256 layout.
VELK_EXPORT int16_t MAF_STAT(const int16_t& mode, const velk::addr32_t& first, const velk::addr32_t& second,
                             const velk::addr32_t& number, const int16_t& n);
// A station interval (field n + 2, real of width 10) or a station data file
// of kind STA (data-file field n with its description n + 1), with an
// optional yes/no field n + 3. Mode bits: 1 warn about an interval at most
// the threshold (0 or less: 0.05; text 0: the library's), 2 a chosen file
// does not clear the interval, 4 no checks, 256 alternative layout.
VELK_EXPORT int16_t MAF_RSTA(const int16_t& mode, const velk::addr32_t& number, const velk::addr32_t& interval,
                             const velk::addr32_t& yes_no, const velk::addr32_t& description, const double& threshold,
                             const int16_t& warning, const int16_t& n);
VELK_EXPORT int32_t MAF_RSTA_F(const int16_t& message, void* record, void* a, void* b);
// 0 accepted; 1 or the answer of the small-interval question otherwise.
VELK_EXPORT int16_t MAF_RSTA_T(const int16_t& message, void* record, const int16_t& field);

// Offset from the alignment whose number the number address holds (field
// n, real of width 10), and a start and end offset (fields n and n + 1;
// mode bit 1 limits both to the range of the values at creation).
VELK_EXPORT int16_t MAF_ABST(const int16_t& mode, const velk::addr32_t& offset, const velk::addr32_t& number,
                             const int16_t& n);
VELK_EXPORT int16_t MAF_2ABS(const int16_t& mode, const velk::addr32_t& start, const velk::addr32_t& end,
                             const velk::addr32_t& number, const int16_t& n);

// Handlers and checks (0 accepted, 9 refused).
VELK_EXPORT int32_t MAF_ABST_F(const int16_t& message, void* record, void* a, void* b);
VELK_EXPORT int32_t MAF_2ABS_F(const int16_t& message, void* record, void* a, void* b);
VELK_EXPORT int16_t MAF_2ABS_T(const int16_t& message, void* record);
VELK_EXPORT int32_t MAF_AXAB_F(const int16_t& message, void* record, void* a, void* b);
VELK_EXPORT int32_t MAF_STAT_F(const int16_t& message, void* record, void* a, void* b);
VELK_EXPORT int16_t MAF_AXAB_T(const int16_t& message, void* record);
VELK_EXPORT int16_t MAF_STAT_T(const int16_t& message, void* record, const int16_t& field);

#pragma GCC visibility push(default)
namespace alnbase {
// For tests: routine `index` of the alignment drawing library (as bound by
// NEEDSYMB) replaced by `routine` (nullptr: bound as usual).
void set_drawing_routine(int16_t index, void* routine);
}  // namespace alnbase
#pragma GCC visibility pop
