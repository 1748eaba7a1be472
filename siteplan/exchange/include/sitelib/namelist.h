// Qualified names of the foreign formats: parts joined by ">" in a
// NUL-terminated field (record name ">" field name), their parts, their
// comparison without regard to case, and the alignment of a text in its field.
#pragma once

#include <cstdint>

#include "block/lvs.h"
#include "velk/abi.h"

namespace sitelib {
constexpr int32_t kQualifiedNameSize = 164;
constexpr int32_t kSingleNameSize = 41;
}  // namespace sitelib

// Appends a part: its new length, or -1 (name unchanged) when the part is
// empty or the name with ">" and the part and its end byte would not fit
// the maximum.
VELK_EXPORT int16_t TXT_NADD(const int16_t& mode, char* name, int32_t name_len, const int32_t& maximum,
                             const char* part, int32_t part_len);
// The part at a position (from 1): mode 0 the part that begins there, other
// modes the part that ends there. Its length, -1 when it does not fit the
// maximum (with its end byte), 0 when the position lies outside the name.
VELK_EXPORT int16_t TXT_NGET(const int16_t& mode, const char* name, int32_t name_len, const int32_t& position,
                             char* part, int32_t part_len, const int32_t& maximum);
// 1 when both names have the same length and are equal in upper case.
VELK_EXPORT int16_t TXT_NGLCH(const int16_t& mode, const char* first, int32_t first_len, const char* second,
                              int32_t second_len);
// The qualified name of a field of a record description: 0, or -1.
VELK_EXPORT int16_t TXT_NPFAD(const int16_t& mode, LvsControl& list, const int16_t& field, char* name,
                              int32_t name_len);
// Alignment 1 left, 2 right, 3 centred (blanks inside removed): 0, or -1.
VELK_EXPORT int16_t TXT_AUSR(const int16_t& mode, char* text, int32_t text_len, const int32_t& length,
                             const int16_t& alignment);
