// Information windows over the graphics that the user may drag by their
// top line, the questions where such a window lies and whether it hides a
// point, and the cursor coordinates shown while a position is input.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Makes the active framed window movable. Mode bit 1: the window has a
// frame (the mouse field lies on the frame line above it); bit 2: use the
// current key level instead of opening one. Key 0 stands for 1999. The
// handle of the window-shift input object, or the registry's status.
VELK_EXPORT int16_t FSCH_OBJ(const int16_t& mode, const int16_t& key);
VELK_EXPORT int32_t FSCH_HAND(const int16_t& message, void* record, void* a, void* b);
// The window's rectangle (one pixel wider on each side) in graphic
// coordinates; mode 0 only, other modes give -mode and leave the outputs.
VELK_EXPORT int16_t FSCH_GRFEN(const int16_t& mode, const int16_t& handle, float& x1, float& y1, float& x2, float& y2);
// The same in site-plan coordinates.
VELK_EXPORT int16_t FSCH_LPFEN(const int16_t& mode, const int16_t& handle, double& x1, double& y1, double& x2,
                               double& y2);
// 1 when the graphic point lies under the window (edges count), else 0;
// any mode but 0 answers 1 without asking.
VELK_EXPORT int16_t FSCH_GRKOR(const int16_t& mode, const int16_t& handle, const float& gx, const float& gy);
VELK_EXPORT int16_t FSCH_LPKOR(const int16_t& mode, const int16_t& handle, const double& x, const double& y);
// Rubber-band feedback: the cursor's site-plan coordinates in the CAD
// display window.
VELK_EXPORT void GKZEIG(float& a, float& b);
