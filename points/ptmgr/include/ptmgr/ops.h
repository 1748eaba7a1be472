// Point operations: enter, copy, change and delete single points, delete
// and protect the marked points, and the highlight of a point.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// A new point in the point-data mask (options bit 0: the row out; mask
// flags bit 0: graphics buttons, bits 6 and 7 to the mask mode): the mask's
// result, 1 when stored, with the record index and row.
VELK_EXPORT [[nodiscard]] int16_t PVW_OP_NEU(const int16_t& options, const int16_t& flags, int32_t& index,
                                             int32_t& row);
// A copy of the point under a new number (mode 0, flags 0, else -9).
VELK_EXPORT [[nodiscard]] int16_t PVW_OP_KOP(const int16_t& mode, const int16_t& flags, const int32_t& index,
                                             int32_t& row);
// Changes the point (options bit 0 the row out, 8 and 9 redraw its symbol
// and cross marker around the change).
VELK_EXPORT int16_t PVW_OP_AND(const int16_t& options, const int16_t& flags, const int32_t& index, int32_t& row);
// Deletes the point (options bit 0 ask, 1 ask when protected, 2 report a
// referenced point; 8, 9 as for changing): 1 deleted, 0 not. A referenced
// point is never deleted.
VELK_EXPORT [[nodiscard]] int16_t PVW_OP_LOE(const int16_t& options, const int32_t& index);
// Deletes the marked points after a question (mode 0, else -9; flags bit 0
// shows the deletable points meanwhile): the number deleted.
VELK_EXPORT int32_t PVW_OP_LOEMARK(const int16_t& mode, const int16_t& flags);
// Protects (mode 1) or unprotects (2) the marked points in the protection
// bits after a question: the number changed, -9 another mode.
VELK_EXPORT int32_t PVW_OP_SCHUTZ(const int16_t& mode, const int16_t& bits, const int16_t& reserved);
// Picks points in the graphics until another input comes (mode 1 show, 2
// change, 3 delete a point picked twice; options bit 0 offers the point
// table on the options key; the end code is the caller's own menu item,
// which drops the current point). The caller's input request lends its
// prompts and gets them back; the last picked record index out. The input
// code that ended the picking.
VELK_EXPORT int16_t PVW_OP_GRAF(const int16_t& options, const int16_t& mode, const int16_t& end, const int16_t& window,
                                int16_t* request, int32_t& index);
// Highlights (mode bit 0) the point or removes the highlight: the previous
// state, -1 for an index below 1.
VELK_EXPORT int16_t PVW_OP_MARKZEI(const int16_t& mode, const int32_t& index);
