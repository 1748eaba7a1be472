// Areas and partial areas: the area data file FLB_DAT.TBX, the module state,
// codes, the area computation from site-plan lines, drawing and the hit test.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// ---- Module state: mode 1 gets, mode 2 sets, other modes do nothing.
VELK_EXPORT void FLB_Z_DATEI(const int16_t& mode, int16_t& value);
VELK_EXPORT void FLB_Z_FLTAB(const int16_t& mode, int16_t& value);
VELK_EXPORT void FLB_Z_TFTAB(const int16_t& mode, int16_t& value);
VELK_EXPORT void FLB_Z_AKTFL(const int16_t& mode, int16_t& value);
VELK_EXPORT void FLB_Z_AKTTF(const int16_t& mode, int16_t& value);
VELK_EXPORT void FLB_Z_WERT1(const int16_t& mode, int16_t& value);
VELK_EXPORT void FLB_Z_WERT2(const int16_t& mode, int16_t& value);
VELK_EXPORT void FLB_Z_EINST1(const int16_t& mode, int16_t& value);
VELK_EXPORT void FLB_Z_EINST2(const int16_t& mode, int16_t& value);
// The six rounding words (12 bytes).
VELK_EXPORT void FLB_Z_RUND(const int16_t& mode, int16_t* words);
// The error-limit formula (100 characters).
VELK_EXPORT void FLB_Z_FORMEL(const int16_t& mode, char* formula, int32_t formula_len);

// ---- The area data file.
VELK_EXPORT void FLB_DAT_AUF(const int16_t& mode, const int16_t& kind, int16_t& status);
VELK_EXPORT void FLB_DAT_ZU(const int16_t& mode, const int16_t& kind, int16_t& status);
VELK_EXPORT [[nodiscard]] int16_t FLB_TBX_AUF(const int16_t& mode, const char* name, int32_t name_len);
VELK_EXPORT [[nodiscard]] int16_t FLB_TBX_NEU(const int16_t& mode, const char* name, int32_t name_len, const int16_t& unused);
VELK_EXPORT [[nodiscard]] int16_t FLB_TBX_ZU(const int16_t& mode, const int16_t& table, const char* name, int32_t name_len);
VELK_EXPORT [[nodiscard]] int16_t FLB_FLSTB_LES(const int16_t& mode, const int16_t& table);
VELK_EXPORT [[nodiscard]] int16_t FLB_FLSTB_SHR(const int16_t& mode, const int16_t& table, const int16_t& areas);
VELK_EXPORT [[nodiscard]] int16_t FLB_TFSTB_LES(const int16_t& mode, const int16_t& table, const int16_t& key);
VELK_EXPORT [[nodiscard]] int16_t FLB_TFSTB_SHR(const int16_t& mode, const int16_t& table, const int16_t& key, const int16_t& parts);
VELK_EXPORT [[nodiscard]] int16_t FLB_DS_LOE(const int16_t& mode, const int16_t& table, const int16_t& key);
VELK_EXPORT int16_t FLB_FLTAB(const int16_t& mode, const int16_t& kind, const int16_t& areas);
VELK_EXPORT int16_t FLB_TFTAB(const int16_t& mode, const int16_t& kind, const int16_t& parts);
VELK_EXPORT void FLB_BESCHR_INI(const int16_t& mode, const int16_t& kind, char* lines, int32_t lines_len);
VELK_EXPORT int16_t FLB_FLNAME(const int16_t& mode, const int16_t& areas, const int16_t& entry, char* name,
                               int32_t name_len);
VELK_EXPORT int16_t FLB_TFNAME(const int16_t& mode, const int16_t& parts, const int16_t& entry, char* name,
                               int32_t name_len);
VELK_EXPORT int16_t FLB_LINSUCH(const int16_t& mode, const int16_t& parts, const uint8_t* line_ref);

// ---- Codes.
VELK_EXPORT int16_t FLB_KOD_ALL(const int16_t& mode);
VELK_EXPORT void FLB_KODTXT(const int16_t& code, char* designation, int32_t designation_len);
// Display entry FLB_DST (16 bytes): colour, hatch line style, spacing, angle.
struct FlbDst {
    int16_t colour;
    int16_t style;
    float spacing;
    double angle;
};
static_assert(sizeof(FlbDst) == 16, "FLB_DST is 16 bytes");
VELK_EXPORT void FLB_DST_LES(const int16_t& mode, const int16_t& code, FlbDst& entry);

// ---- Settings.
VELK_EXPORT void FLB_EINST_LES(const int16_t& mode, const int16_t& kind, int16_t& status);
VELK_EXPORT void FLB_EINST_SHR(const int16_t& mode, const int16_t& kind, int16_t& status);
VELK_EXPORT void FLB_FML_INI(const int16_t& mode, const int16_t& kind, int16_t& status);
VELK_EXPORT void FLB_FML_END(const int16_t& mode, const int16_t& kind, int16_t& status);
VELK_EXPORT void FLB_FML_SETZ(const int16_t& mode, const int16_t& kind, const char* formula, int32_t formula_len,
                              int16_t& status);
VELK_EXPORT void FLB_FEHLERGRENZE(const int16_t& mode, const int16_t& kind, const double& area, double& permitted,
                                  int16_t& status);

// ---- Computation.
VELK_EXPORT double FLB_SEGMENT(const int16_t& kind, const double& x1, const double& y1, const double& x2,
                               const double& y2, const double& radius, int16_t& status);
VELK_EXPORT double FLB_BOGENLAENGE(const int16_t& kind, const double& x1, const double& y1, const double& x2,
                                   const double& y2, const double& radius, int16_t& status);
VELK_EXPORT void FLB_POL_GESCHL(const int16_t& mode, const int16_t& test, const int32_t& count, const double* xy,
                                int16_t& status);

// ---- Drawing helpers.
VELK_EXPORT void FLB_SCHRAFWI(const int16_t& entry, double& angle);
VELK_EXPORT void FLB_BOGEN(const double& tolerance, const double& xc, const double& yc, const double& r,
                           const double& a0, const double& a1, double* xy, int32_t& count, const int32_t& limit);

// ---- Hit test of one polygon.
VELK_EXPORT int16_t FLB_TF_TREFFER1(const int16_t& mode, const double& x, const double& y, double& best,
                                    int32_t& inside, const int32_t& count, const double* xy);

#pragma GCC visibility push(default)
namespace flaeche {
// For tests: the module state and the code collection as at load.
void state_reset();
}  // namespace flaeche
#pragma GCC visibility pop

// ---- Lines and the hit test of a partial-area table.
VELK_EXPORT [[nodiscard]] int16_t FLB_LIN_LES(const int16_t& mode, const uint8_t* line_ref, int32_t& count, double* xy);
VELK_EXPORT int16_t FLB_TF_TREFFER(const int16_t& mode, const double& x, const double& y, double& best, int32_t& inside,
                                   int32_t& count, double* xy, const int16_t& parts, uint8_t* line_ref);

// ---- Drawing.
VELK_EXPORT void FLB_ZEI_ALL(const int16_t& mode);
VELK_EXPORT void FLB_ZEICH(const int16_t& mode, int16_t& answer);
VELK_EXPORT int16_t FLB_FLZEI(const int16_t& mode, const int16_t& file, const int16_t& areas, const int16_t& area);
VELK_EXPORT int16_t FLB_TFZEI_ALLE(const int16_t& mode, const int16_t& parts, const FlbDst& dst);
VELK_EXPORT int16_t FLB_TFZEI(const int16_t& mode, const int16_t& parts, const int16_t& entry, const FlbDst& dst);
VELK_EXPORT int16_t FLB_TFZEI_AKT(const int16_t& mode, const uint8_t* record, const FlbDst& dst);
VELK_EXPORT int16_t FLB_TFZEI_LIN(const int16_t& style, const double& x, const double& y, const double& area,
                                  const uint8_t* line_ref, const FlbDst& entry);
VELK_EXPORT int16_t FLB_TFZEI_KREIS(const int16_t& style, const double& x, const double& y, const double& target,
                                    const FlbDst& entry);
VELK_EXPORT int16_t FLB_LIN_STAT(const int16_t& type, uint8_t* line_ref);

#pragma GCC visibility push(default)
namespace flaeche {
// For tests: sees every hatch ('H') and outline ('L') instead of drawing
// it, with the colour, the points (easting, northing pairs), the hatch
// spacing and angle; nullptr draws again.
using PaintHook = void (*)(char what, int16_t colour, const double* xy, int32_t n, float spacing, double angle);
void set_paint_hook(PaintHook hook);
}  // namespace flaeche
#pragma GCC visibility pop

// ---- A partial area from its line.
VELK_EXPORT void FLB_TF_FLAECHE(const int16_t& mode, const uint8_t* line_ref, const int16_t* rounding, int16_t& points,
                                const int16_t& absolute, int16_t& sign, double& area, double& reduced,
                                double& perimeter, double& slope_perimeter, int16_t& status);

// The computation proper on a polygon already built (rounded in place).
VELK_EXPORT void FLB_TF_BERECHNE(const int16_t& mode, const uint8_t* line_ref, const int16_t* rounding, int16_t& points,
                                 const int16_t& absolute, int16_t& sign, double& area, double& reduced,
                                 double& perimeter, double& slope_perimeter, const int32_t& count, double* xy,
                                 int16_t& status);
namespace sitelib {
struct LineWork;
}
// Signed area with arc segments of all elements (mode 0) or of the elements
// first..last (mode 1).
VELK_EXPORT void FLB_FLAECHE_BOGEN(const int16_t& mode, const int16_t& first, const int16_t& last,
                                   const sitelib::LineWork& work, const double* xy, double& area, int16_t& status);
// The unpacked definition of a line; whether its polygon record can be read.
VELK_EXPORT int16_t FLB_LIN_DEF(const int16_t& mode, const uint8_t* line_ref, sitelib::LineWork& work);
VELK_EXPORT int16_t FLB_LIN_INFO(const int16_t& mode, const uint8_t* line_ref);

// ---- Menus.
VELK_EXPORT void FLB_MEN_MARK(const int16_t& mode, const int16_t& kind);
// Shows that a function is not there yet (message 1349).
VELK_EXPORT void FLB_NICHT_REAL();

// ---- Settings masks: the input loop (1 Enter, 0 Esc with the values put
// back, or the mask's negative result) and the defaults.
VELK_EXPORT int16_t FLB_RUND_BEARB(const int16_t& mode, const int16_t& kind, int16_t* words, const int16_t& mask,
                                   int16_t& changed);
VELK_EXPORT int16_t FLB_FML_BEARB(const int16_t& mode, const int16_t& kind, char* formula, int32_t formula_len,
                                  const int16_t& mask, int16_t& changed);
VELK_EXPORT void FLB_RUND_INI(const int16_t& mode, const int16_t& kind, int16_t* words, int16_t& status);
VELK_EXPORT void FLB_EINST1_INI(const int16_t& mode, const int16_t& kind, int16_t& value, int16_t& status);
VELK_EXPORT void FLB_EINST2_INI(const int16_t& mode, const int16_t& kind, int16_t& value, int16_t& status);
// Status 1 and the entry when a partial area of the table uses the line.
VELK_EXPORT void FLB_TF_LINVERW(const int16_t& mode, const int16_t& parts, const uint8_t* line_ref, int16_t& entry,
                                int16_t& status);
// The code of a line (-2 unreadable, -1 not a line); its polygon's closure
// (status 0 closed or untested, 1 open, else the reading status).
VELK_EXPORT int16_t FLB_LIN_KODE(const int16_t& mode, const uint8_t* line_ref);
VELK_EXPORT void FLB_LIN_POLY(const int16_t& mode, const uint8_t* line_ref, const int16_t& test, int16_t& status);
// The designation of a line code (blanks when there is none).
VELK_EXPORT void FLB_KODTXT2(const int16_t& code, char* designation, int32_t designation_len);
// Help contexts: 0 push the function's page, 1 push the settings help, 2 pop.
VELK_EXPORT void FLB_HILFE(const int16_t& mode, const int16_t& function, const int16_t& kind);
