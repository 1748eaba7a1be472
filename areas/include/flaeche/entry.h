// Entering partial areas: the entry loop of an area, one partial area over
// a picked line or as a target area, the proposal of a new partial area.
// All arguments by reference; "kind" is the host kind (1 or 2).
#pragma once

#include <cstdint>

#include "velk/abi.h"

// mode 0 from the menu function, 1 right after a new area. Status 1 partial
// areas were stored and the table written back (the area record's key and
// sums set), 2 nothing stored, negative an error (partial areas stored
// before it are kept).
VELK_EXPORT void FLB_TF_ERFASS(const int16_t& mode, const int16_t& kind, int16_t* request, int16_t& code,
                               const int16_t& file, uint8_t* area, int16_t& part, int16_t& status);
// Status 1 stored (part: the new entry), 2 the other kind of partial area
// was asked for (record kept), 0 cancelled, negative an error.
VELK_EXPORT void FLB_TF_NEULIN(const int16_t& mode, const int16_t& kind, const int16_t& parts, int16_t& part,
                               const uint8_t* line_ref, uint8_t* record, int16_t& status);
VELK_EXPORT void FLB_TF_NEUSOLL(const int16_t& circle, const int16_t& kind, const int16_t& parts, int16_t& part,
                                uint8_t* record, int16_t& status);
VELK_EXPORT void FLB_TF_VORB(const int16_t& mode, const int16_t& kind, const int16_t& parts, const int16_t& part,
                             uint8_t* record, int16_t& status);
VELK_EXPORT void FLB_LINREF_LEER(const int16_t& mode, uint8_t* line_ref);
