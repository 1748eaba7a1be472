// The construction display list: auxiliary graphics (lines, arcs, points,
// symbols, objects, elements drawn by a caller routine) kept over the site
// plan so that they survive a redraw, can be removed one by one, by group or
// all at once, and can be read back. Coincident figures are drawn once, by
// the element in the highest slot.
//
// Element header, 14 bytes: number (bit 15 external), group, colour 1,
// colour 2 (bit 15 exclusive-or), width, style, kind, size, symbol or
// object handle (bytes 10-13: the routine address of an external element).
// Display flags: 1 connection not drawn, 2 figure not drawn, 4 connection
// shared, 8 figure shared.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Adding (number <= 0) or replacing (number > 0): the element number, or a
// negative status.
VELK_EXPORT int16_t KON_LINIE(const int16_t& number, const double& e1, const double& n1, const double& e2,
                              const double& n2);
VELK_EXPORT int16_t KON_BOGEN(const int16_t& number, const double& e, const double& n, const float& radius,
                              const float& start, const float& end);
VELK_EXPORT int16_t KON_PUNKT(const int16_t& number, const int16_t& symbol, const int8_t& size,
                              const uint8_t& connected, const double& e, const double& n);
VELK_EXPORT int16_t KON_GPKT(const int16_t& number, const int16_t& symbol, const int8_t& size, const uint8_t& connected,
                             const double& e, const double& n);
VELK_EXPORT int16_t KON_KREUZ(const int16_t& number, const uint8_t& connected, const double& e, const double& n);
VELK_EXPORT int16_t KON_SYMBOL(const int16_t& number, const int16_t& symbol, const int8_t& size,
                               const uint8_t& connected, const double& e, const double& n, const float& cosine,
                               const float& sine, const float& size_e, const float& size_n);
VELK_EXPORT int16_t KON_OBJEKT(const int16_t& number, const int16_t& object, const int32_t& value32,
                               const int16_t& value16);
VELK_EXPORT int16_t KON_EXTERN(const int16_t& number, const int32_t& routine, const void* data, const int16_t& length);

// Settings for new elements.
VELK_EXPORT int16_t KON_GRUPP(const int16_t& group);
VELK_EXPORT int16_t KON_GRUPPEN(const int16_t& group);
VELK_EXPORT int16_t KON_FRGRNR();
VELK_EXPORT void KON_FARBEN(const int16_t& mode, int16_t& colour1, int16_t& colour2);
VELK_EXPORT void KON_GRATTR(const int16_t& mode, int16_t& width, int16_t& style);
VELK_EXPORT int16_t KON_STEUER(const int16_t& control);
VELK_EXPORT void KON_KPF(void* header);
VELK_EXPORT int32_t KON_LEN(const void* header);

// Store access. KON_SHR mode: tens 1 do not draw; units 0 new, 1 replace
// number N, 2 delete slot N.
VELK_EXPORT void KON_SHR(const int16_t& mode, int16_t& n, void* header, const void* data, const int16_t& length,
                         int16_t& status);
// Modes 0 slot N, 1 first, 2 next, 3 previous, 4 last, 5 slot of number N,
// 64 read position behind slot N, -1 a new number and slot.
VELK_EXPORT [[nodiscard]] int16_t KON_LES(const int16_t& mode, int16_t& n, void* header);
// Tens 1 do not erase; units 1 number, 2 group, 3 all.
VELK_EXPORT int16_t KON_LOSCH(const int16_t& mode, const int16_t& number);
VELK_EXPORT int16_t KON_LESEXT(const int16_t& mode, const int16_t& number, int32_t& routine, void* data,
                               const int16_t& capacity, int16_t& length);
VELK_EXPORT int16_t KON_LESPKT(const int16_t& mode, const int16_t& number, double& e, double& n, double& prev_e,
                               double& prev_n, double& next_e, double& next_n);
VELK_EXPORT int16_t KON_SUCPKT(const int16_t& group, double& e, double& n, double& prev_e, double& prev_n,
                               double& next_e, double& next_n);

// Drawing.
VELK_EXPORT void KON_ALL();
VELK_EXPORT void KON_AZE(const int16_t& mode);
VELK_EXPORT void KON_ZEICH(const int16_t& mode, const int16_t& number);
VELK_EXPORT void KON_ZEI(const int16_t& mode, const int16_t& parts, const int16_t& slot, const void* header,
                         const void* data, const int16_t& length);
VELK_EXPORT uint8_t KON_VBP(const int16_t& slot, const void* header, double& e, double& n);
VELK_EXPORT int16_t KON_EQV(const void* header, const void* data, const int16_t& length, const double& conn_e,
                            const double& conn_n, const int16_t& other_slot, const void* other_header);
VELK_EXPORT void KON_FLG(const int16_t& mode, const int16_t& slot, void* header, const void* data,
                         const int16_t& length, uint8_t& flags, int16_t& colour_a, int16_t& colour_b, void* look_a,
                         void* look_b);
VELK_EXPORT void KON_UZE(const int16_t& mode, const int16_t& slot, void* header, const void* data,
                         const int16_t& length, const uint8_t& flags, const int16_t& colour_a, const int16_t& colour_b,
                         const void* look_a, const void* look_b);

#pragma GCC visibility push(default)
namespace alnbase {
// The depth of redraws of the whole list in progress.
int16_t kon_depth();
// For tests: the display flags of an element (-1 when it is not stored),
// and the list emptied with its settings back at their start values.
int kon_flags(int16_t number);
// For tests: how many stored point elements lie at the position.
int kon_points_at(double e, double n);
void kon_reset();
}  // namespace alnbase
#pragma GCC visibility pop
