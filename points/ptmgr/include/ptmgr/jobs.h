// Point jobs: a point edit object with the changers that apply the point
// change settings (prefixes, code, coordinates, remark) to every point it
// handles, and an optional writer that saves an overwritten point to an
// ASCII exchange file first.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// A job of the kind (kind word of its point edit object), control 0: the
// handle, or -99.
VELK_EXPORT [[nodiscard]] int16_t PVA_NEU(const int16_t& kind, const int16_t& control);
// Deletes the job with its edit object and the field objects it created: 0.
VELK_EXPORT [[nodiscard]] int16_t PVA_LOE(const int16_t& control, const int16_t& job);
// Registers a field object of the caller with the job's edit object.
VELK_EXPORT int16_t PVA_AOBJ(const int16_t& control, const int16_t& job, const int16_t& object);
// The edit object's routines of the same name on the job.
VELK_EXPORT int16_t PVA_PINI(const int16_t& control, const int16_t& job);
VELK_EXPORT [[nodiscard]] int16_t PVA_PLES(const int16_t& control, const int16_t& job, const int32_t& index);
VELK_EXPORT [[nodiscard]] int16_t PVA_PSHR(const int16_t& control, const int16_t& job, int16_t& failed);
VELK_EXPORT int16_t PVA_PAND(const int16_t& control, const int16_t& job, int16_t& failed);
// Saves every stored point to the open ASCII object before a changed
// number overwrites it: 0, or -99.
VELK_EXPORT int16_t PVA_ASDAT(const int16_t& control, const int16_t& job, const int16_t& ascii);
VELK_EXPORT int16_t PVA_PNR(const int16_t& direction, const int16_t& job, char* number, int32_t number_len);
VELK_EXPORT int16_t PVA_KODE(const int16_t& direction, const int16_t& job, const int16_t& control, int16_t& code);
VELK_EXPORT int16_t PVA_BEM(const int16_t& direction, const int16_t& job, char* remark, int32_t remark_len);
VELK_EXPORT int16_t PVA_3DPKT(const int16_t& direction, const int16_t& job, void* value);
VELK_EXPORT int16_t PVA_SURVEY(const int16_t& direction, const int16_t& job, void* value);
VELK_EXPORT int16_t PVA_NLAG(const int16_t& direction, const int16_t& job, const int16_t& control, void* value);
VELK_EXPORT int16_t PVA_NHOE(const int16_t& direction, const int16_t& job, const int16_t& control, void* value);

// The changers (kind bits: 1 bounds checked / remark always set, 32 takes
// part in changes): the handle, or -99. Coordinate parameter 1 offset, 2
// factor, 3 axis swap; code and remark changers take the point edit object.
VELK_EXPORT int16_t PBA_N_PNR(const int16_t& kind, const int16_t& parameter);
VELK_EXPORT int16_t PBA_L_PNR(const int16_t& handle);
VELK_EXPORT int16_t PBA_N_KOOR(const int16_t& kind, const int16_t& parameter);
VELK_EXPORT int16_t PBA_L_KOOR(const int16_t& handle);
VELK_EXPORT int16_t PBA_N_KODE(const int16_t& kind, const int16_t& edit);
VELK_EXPORT int16_t PBA_L_KODE(const int16_t& handle);
VELK_EXPORT int16_t PBA_N_BEM(const int16_t& kind, const int16_t& edit);
VELK_EXPORT int16_t PBA_L_BEM(const int16_t& handle);
VELK_EXPORT int16_t PBA_N_ASC(const int16_t& kind, const int16_t& ascii);
VELK_EXPORT int16_t PBA_L_ASC(const int16_t& handle);
