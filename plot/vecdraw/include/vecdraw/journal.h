// The change journal of the memory area (undo and redo) and the numeric
// routines for directions and angles. Arguments are passed by reference.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Mode 1 closes a user action; 0 and 10 undo the last action (10 first
// marks the redo journal); other modes empty both journals. 0, or -1 when
// there is nothing to undo.
VELK_EXPORT [[nodiscard]] int16_t MEM_UNDO(const int16_t& mode);
// Non-zero mode: redoes the last undone action. 0, or -1.
VELK_EXPORT [[nodiscard]] int16_t MEM_REDO(const int16_t& mode);
// (0, 0) becomes (1, 0); a length far from 1 is replaced through the angle.
VELK_EXPORT void RICHT_NORM(float& cosine, float& sine);
// Into 0 <= a < 2 pi.
VELK_EXPORT float WINKEL_NORM(const float& angle);
// Makes the sweep from start to end in the sense (-1 clockwise, 1
// counter-clockwise, 0 from the sign of end - start) lie in 0 to 2 pi.
VELK_EXPORT void WINKEL_PAAR(int16_t& sense, float& start, float& end);
VELK_EXPORT float PI_MAL(const float& k);
