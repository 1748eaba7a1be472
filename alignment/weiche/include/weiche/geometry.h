// Turnout kinds and geometry computed from a project record (PWEI, 168
// bytes): the kind, the sides, the branch radii of turnouts in curves, the
// lengths of the parts, the characteristic points and their numbers, and
// the laying of library values on an alignment.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Kind 0 or 1 one branch, 2 crossing, 3 slip, 4 slip with bit 3.
VELK_EXPORT void WEITYP(const int16_t& typ, int16_t& kind);
VELK_EXPORT void IBABWE(const void* record, uint8_t& inside, uint8_t& outside);
VELK_EXPORT void WE_SEITE(const int16_t& which, double& angle, const void* record, int16_t& status);
VELK_EXPORT void RADKEY(const int16_t& which, const void* record, int16_t& key);
VELK_EXPORT int32_t ZGGRAD(const void* record);
// Branch radius of a turnout in a curve by key 0..7; status 1 none, 2 limit
// radius or radii in the wrong order, 3 main radius beyond the limit.
VELK_EXPORT void EWZRAD(const int16_t& key, const void* record, double& radius, int16_t& status);
VELK_EXPORT void EWEPAR(const void* record, float& b1, float& b2, float& c, float& d4, float& d5, float& d6);
// Characteristic point: position and direction; status 1 impossible.
VELK_EXPORT void EWEPKT(const int16_t& point, const void* record, double& e, double& n, double& t, int16_t& status);
VELK_EXPORT void WEUPAR(const int16_t& mode, const void* record, double& r1, double& r2, double& l, double& l1,
                        double& l2, double& a, int16_t& status);
VELK_EXPORT void WEUKOR(const int16_t& form, const double& r1, const double& r2, const double& l, const double& l1,
                        const double& l2, const double& a, double& t, const double& e, const double& n, double& u,
                        double& v, double& dt, int16_t& status);
VELK_EXPORT void EWSITU(const int16_t& situation, void* record);
VELK_EXPORT void WE_ZGPOS(const void* record, int16_t& situation);
VELK_EXPORT void ZTPRUF(void* record);
VELK_EXPORT void WE_RADVZ(const int16_t& which, const void* record, double& radius, int16_t& status);
// "WE" + number + "." + the point as two digits (16 characters, blank padded).
VELK_EXPORT void EWEPNR(const int16_t& point, const void* record, char* number, int32_t number_len);
