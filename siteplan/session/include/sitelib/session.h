// The site-plan session: LAGINI starts it (drawing interface, background
// data, file table, point database, settings, layers, sheets), LAGEND ends
// it (settings saved, record files closed or kept for the next program).
// Also the binding of the optional triangle module and the host hooks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velk/abi.h"

// flags bit value 1: a return into a running session (the stored layer is
// made current instead of a redraw); bit value 2: no redraw. Result 0
// started (and redrawn when asked), 1 started without redraw, -1 no point
// database, or the triangle module's refusal.
VELK_EXPORT int16_t LAGINI(const int16_t& flags, const int16_t& unused);
// mode 0 normal, 1 also resets the interrupt state and stores the active layer.
VELK_EXPORT void LAGEND(const int16_t& mode);
VELK_EXPORT void LAGISTA(const int16_t& ignored, int16_t& flag);
VELK_EXPORT void LAG_STATUS(const int16_t& ignored, const int16_t& value);
VELK_EXPORT void PKTINI(const int16_t& ignored, int16_t& status);
VELK_EXPORT void PKTEND(const int16_t& mode);
VELK_EXPORT void LP_INI_PUFFER(const int16_t& ignored, int16_t& status);
// The optional triangle module, looked up among the libraries loaded.
VELK_EXPORT void DRE_DLL_BIND(const int16_t& ignored);
VELK_EXPORT int16_t DRE_DRHO_CALL(int16_t& mode, double& x, double& y, double& height, int32_t& triangle);
VELK_EXPORT void DRE_MDREI_CALL(int16_t& mode, int32_t& triangle);
VELK_EXPORT int16_t DRE_HLINI_CALL(int16_t& mode);
VELK_EXPORT int16_t DRE_HLEND_CALL(int16_t& mode);
VELK_EXPORT int16_t SETADA(const int16_t& type);
// Host hooks: the routine's address (0: none).
VELK_EXPORT void SET_PUNKTE(const uint32_t& routine);
VELK_EXPORT void SET_PKONST(const uint32_t& routine);
VELK_EXPORT void SET_LIN_SYMZ(const uint32_t& routine);
VELK_EXPORT void SET_TPLOTZ32(const uint32_t& routine);
VELK_EXPORT void CALL_PUNKTE();
VELK_EXPORT void CALL_PKONST(void* a, void* b);
// The symbol-line hook (x, y, ux, uy) and the text-plot hook (x, y, pen),
// or the built-in drawing when no host set one.
VELK_EXPORT void CALL_LIN_SYMZ(void* x, void* y, void* ux, void* uy);
VELK_EXPORT void CALL_TPLOTZ(void* x, void* y, void* pen);
// The view sections of the site plan from the project file: status 0
// taken, -1 not stored, else the negative status of the read.
VELK_EXPORT void LAGAUSS(const int16_t& ignored, int16_t& status);
// 1 when the running program is the site-plan program (number 103).
VELK_EXPORT int16_t LDATEN(const int16_t& ignored, int16_t& status);
VELK_EXPORT void LP_NOP0();

#pragma GCC visibility push(default)
namespace sitelib {
// The services of later libraries a session starts and ends (raster
// images, plot overlay, alignment drawing state, turnouts, representation
// source, symbol lines): for tests, a routine set by name runs instead of
// the library's own and sees each call; nullptr restores the library's.
using SessionService = int16_t (*)(int16_t argument);
void set_session_service(const std::string& routine, SessionService service);
// The start layer remembered by the first session start, 0 before.
int16_t start_layer();
// Remembers the layer the session end makes active again when none is
// remembered yet (the redraw of a program that returned into a session).
void note_start_layer(int16_t layer);
}  // namespace sitelib
#pragma GCC visibility pop
