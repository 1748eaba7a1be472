// Survey settings records of the project file: 11521 coordinate systems
// and mapping (version 2, 384 bytes), 11525 survey area (version 1, 64
// bytes), 11531 area reductions (version 2, 132 bytes); the projection
// system and ellipsoid tables; the area reductions.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Readers: status 0 read; else the defaults are in the buffer and written
// back (1) or could not be written (-1). Writers: 0 or -1.
VELK_EXPORT void EINS_KSY_LES(void* record, int16_t& status);
VELK_EXPORT void EINS_GVG_LES(void* record, int16_t& status);
VELK_EXPORT void EINS_MWR_LES(void* record, int16_t& status);
VELK_EXPORT void EINS_KSY_SHR(void* record, int16_t& status);
VELK_EXPORT void EINS_GVG_SHR(void* record, int16_t& status);
VELK_EXPORT void EINS_MWR_SHR(void* record, int16_t& status);
// The word at offset 28 (1) or 30 (2) of record 11531; -1 selector, -2 no record.
VELK_EXPORT int16_t EINS_MWR_GET(const int16_t& selector);
// Mapping settings of the main position system: 0 a Gauss system was found, else -1.
VELK_EXPORT [[nodiscard]] int16_t EINS_ABB_LES(const int16_t& mode, int32_t& zone, double& false_easting,
                                               double& false_northing, double& zone_width, double& meridian_offset,
                                               double& zone_factor, double& c, double& ep2, double& m0,
                                               double& longitude);
// The 50-byte parameter record of a projection system (angles in radians): 0, or -1 unchanged.
VELK_EXPORT int16_t GAUSYS_PAR(const int16_t& ignored, const int16_t& system, void* record);
// The area with the reductions switched on: status 101 main system not
// superior, 102 not above the minimum area, else the reduction flags.
VELK_EXPORT double FLAE_RED_URB(const int16_t& mode, const double& area, int16_t& status);
VELK_EXPORT void FLR_EINS_LES(double& y, double& k1, double& k2, double& h, double& r, int16_t& height,
                              int16_t& legal_metre, int16_t& projection, int16_t& scale, double& minimum,
                              int16_t& system_kind, int16_t& projection_kind, int16_t& status);
// The correction added to the area for the flags.
VELK_EXPORT double FLR_KORR(const int16_t& flags, const double& area, const double& r, const double& y, const double& h,
                            const double& k1, const double& k2);

// The mask of the area-reduction settings: status 0 after OK (record
// stored) or Esc, -3 the record could not be stored, -2 not read, -1 the
// mask could not be opened.
VELK_EXPORT void EINS_MSK_FLR(const int16_t& mode, const int16_t& spare, const int16_t& help_text,
                              const int16_t& help_anchor, int16_t& status);

#pragma GCC visibility push(default)
namespace survey {

// The kind of the project's main position system (1 superior, 2 local...)
// is looked up in the coordinate-system table of the point management for
// the main system of the point database (0, no reduction or mapping, when
// either does not know it). A query set here answers instead; nullptr
// restores the look-up.
using MainSystemKind = int16_t (*)();
void set_main_system_kind(MainSystemKind query);

}  // namespace survey
#pragma GCC visibility pop
