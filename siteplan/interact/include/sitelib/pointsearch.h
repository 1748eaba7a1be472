// Choosing points of the point database in the CAD window, and showing a
// point's number or data line.
#pragma once

#include <cstdint>
#include <string>

#include "velk/abi.h"

// The nearest point within 20 pixels of a pick (mode bit 0: marked points
// only); the index 0 after any other input, whose kind goes to `kind`.
VELK_EXPORT void PKTSU(const int16_t& mode, const int16_t& prompt, int32_t& index, int16_t& code, int16_t& kind);
// The nearest point within the radius, without input (marked: its first
// byte not 0 searches marked points only); 0 for none.
VELK_EXPORT int32_t VPKTSU32(const uint8_t* marked, const float& radius, const double& x, const double& y);
// Shows "Punkt <number>" in the message line (modes 0 and 1; mode 1 clears
// the line when the number cannot be read).
VELK_EXPORT void PKTNRZEI(const int16_t& mode, const int32_t& index);
// Shows (index above 0) or clears the data line of a point; mode bit 0 also
// marks it in the construction display, bit 1 one line without header.
VELK_EXPORT void PKT_DAZ(const int16_t& mode, const int32_t& index);
VELK_EXPORT void VPKTLO(const int32_t& index);
// The base number of the point texts (3700 at load).
VELK_EXPORT void PKT_PTXNR(const int16_t& number);
VELK_EXPORT void LP_NOP1(const int16_t& ignored);

#pragma GCC visibility push(default)
namespace sitelib {
int16_t point_text_base();
// The data line of a point as PKT_DAZ shows it (66 characters).
std::string point_data_line(const char* number, double easting, double northing, double height, int16_t code,
                            const char* remark);
}  // namespace sitelib
#pragma GCC visibility pop

// The point-choice dialogue: a point by pick, number, list, previous or
// next point, or a free position with the crosshair. The request's preset
// code when a point or position was chosen, 1000 when "Fadenkreuz" ended
// it, another code the dialogue leaves to the caller (0 for the preset
// one), -1 when nothing was chosen.
VELK_EXPORT int16_t LP_PSUCH(const int16_t& options, int16_t* request, const int16_t& menu_flags, int32_t& index,
                             double& easting, double& northing);
// Front ends: the result becomes the menu code.
VELK_EXPORT void PKTSUX(const int16_t& flags, const int16_t& prompt, int32_t& index, int16_t& code);
VELK_EXPORT void PKTSUXO(const int16_t& flags, const int16_t& prompt, const int16_t& options_text, int32_t& index,
                         int16_t& code);
VELK_EXPORT void PKTSUXY(const int16_t& flags, const int16_t& prompt, int32_t& index, int16_t& code, double& easting,
                         double& northing);
