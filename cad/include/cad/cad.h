// The CAD graphics core: the CAD session and its screen layout, graphics
// windows with their records and event procedure, view sections with zoom
// and pan, the transformation from graphic coordinates to pixels with
// clipping and drawing attributes, and the site-plan drawing interface that
// takes 64-bit site-plan coordinates to graphic ones.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// ---- CAD session, screen layout and graphics windows ----
VELK_EXPORT int32_t CADIN75(const int16_t& mode, const int16_t& screen_init, const velk::addr32_t& routine);
VELK_EXPORT void CAD_END(const int16_t& ignored);
VELK_EXPORT void CAD_ALL();
VELK_EXPORT int32_t CADINFO(const int16_t& code);
VELK_EXPORT [[nodiscard]] int16_t CADFNEU(const int16_t& flags, const int16_t& top, const int16_t& left,
                                          const int16_t& height, const int16_t& width, const int16_t& colour,
                                          const int16_t& style, const int16_t& record_flags,
                                          const velk::addr32_t& routine);
VELK_EXPORT [[nodiscard]] int16_t CADFZU(const int16_t& ignored, const int16_t& window);
VELK_EXPORT int16_t CADGFA(const int16_t& window);
VELK_EXPORT int16_t CADFUP(const int16_t& mode, const int16_t& window, velk::addr32_t& routine);
VELK_EXPORT void CADCLR(const int16_t& ignored);
VELK_EXPORT void CADWND(const int16_t& entry, const float& xmin, const float& ymin, const float& xmax,
                        const float& ymax);
VELK_EXPORT void CADPLA();
VELK_EXPORT void CGMIMA(float& xmin, float& ymin, float& xmax, float& ymax);
VELK_EXPORT void CADSTILL(const int16_t& value);
VELK_EXPORT [[nodiscard]] int16_t CADWES(const int16_t& mode, const int16_t& argument);
VELK_EXPORT void WINCAP(const int16_t& mode, const char* character, int32_t character_len);

// ---- View sections, zoom and pan ----
VELK_EXPORT void CADINI(const int16_t& code, const float& xmin, const float& ymin, const float& xmax,
                        const float& ymax);
VELK_EXPORT int32_t CADADEF(const int16_t& flags, const float& x1, const float& y1, const float& x2, const float& y2);
VELK_EXPORT [[nodiscard]] int16_t CADSTI(const int16_t& mode, const int16_t& record);
VELK_EXPORT int16_t CADAUDS(const int16_t& mode, const velk::addr32_t& buffer, const int16_t& length);
VELK_EXPORT void CADAUV(const int16_t& mode, const float& dx, const float& dy);
VELK_EXPORT void CADAUI(const int16_t& mode, const float& xmin, const float& ymin, const float& xmax,
                        const float& ymax);
VELK_EXPORT void CADAUF(const int16_t& mode, const int16_t& first, const double& factor_x, const double& factor_y,
                        const double& offset_x, const double& offset_y);
VELK_EXPORT int16_t CADAOBJ(const int16_t& handle);
// The interactive section dialogue (menu 101).
VELK_EXPORT void CADAUS();

// ---- View transformation, clipping and drawing attributes ----
VELK_EXPORT void GRFPOS(const int16_t& mode, int16_t& x, int16_t& y, int16_t& width, int16_t& height, int16_t& device);
VELK_EXPORT void GRFAUS(const int16_t& mode, const float& xmin, const float& ymin, const float& xmax,
                        const float& ymax);
VELK_EXPORT void GRFSVK(float& xmin, float& ymin, float& xmax, float& ymax);
VELK_EXPORT void GRFENK(const int16_t& mode, float& xmin, float& ymin, float& xmax, float& ymax, const int16_t& left,
                        const int16_t& top, const int16_t& right, const int16_t& bottom);
VELK_EXPORT void PLOTRA(const float& x, const float& y, int16_t& px, int16_t& py);
VELK_EXPORT void PLOTRI(const int16_t& px, const int16_t& py, float& x, float& y);
VELK_EXPORT float PLOFAK(const float& length);
VELK_EXPORT float PLOFAY(const float& length);
VELK_EXPORT float PIXFAK(const int16_t& n);
VELK_EXPORT float PIXFAY(const int16_t& n);
VELK_EXPORT void GRMIMA(float& xmin, float& ymin, float& xmax, float& ymax);
VELK_EXPORT void AUSINI(const int16_t& ignored, const float& xmin, const float& ymin, const float& xmax,
                        const float& ymax);
VELK_EXPORT int32_t KSEKT(const float& x, const float& y);
VELK_EXPORT int32_t KASEKT(const float& x, const float& y, float& distance);
VELK_EXPORT void AUSNIT(const int16_t& code1, const float& x1, const float& y1, const int16_t& code2, const float& x2,
                        const float& y2, float& cx1, float& cy1, float& cx2, float& cy2, int16_t& status);
VELK_EXPORT int32_t GR_MZKOOR(float& x, float& y);
VELK_EXPORT void GRFARB(const int16_t& colour);
VELK_EXPORT void GRATTR(const int16_t& width, const int16_t& style, const int16_t& colour);
VELK_EXPORT void PLOCOL(const int16_t& packed);
VELK_EXPORT int16_t GOMODE(const int16_t& mode);
VELK_EXPORT int16_t GRATTS(const int16_t& key);
VELK_EXPORT void GRZBUF(const int16_t& mode, const int16_t& colour_word);
VELK_EXPORT void GR_RFILL(const float& xmin, const float& ymin, const float& xmax, const float& ymax,
                          const int16_t& colour);

// ---- Drawing primitives and vector characters ----
// MODE 0 moves the current point; any other mode draws a segment to it,
// clipped to the view (bits 4-7 width, 8-11 style, bit 1 dotted).
VELK_EXPORT void SPLOT(const float& x, const float& y, const int16_t& mode);
// 1 opens, -1 closes a buffered section, 0 ends buffering.
VELK_EXPORT void GR_POLMOD(const int16_t& n);
VELK_EXPORT void SPUNKT(const float& x, const float& y, const int16_t& size);
VELK_EXPORT void SKREIS(const float& x, const float& y, const float& r, const float& a1, const float& a2,
                        const int16_t& mode);
VELK_EXPORT void SKASTEN(const float& x, const float& y, const float& cs, const float& sn, const float& w,
                         const float& h);
VELK_EXPORT void SCHAR(const float& x, const float& y, const float& ignored, const char* text, int32_t text_len,
                       const int16_t& n, const float& w, const float& h, const float& cs, const float& sn);
VELK_EXPORT void NUMPLO(const int16_t& mode, const float& x, const float& y, const char* text, int32_t text_len,
                        const int16_t& n, const int16_t& size);

// ---- Fills, hatching and polygon clipping ----
// Polygons are X(N), Y(N); a ring list holds rings one after the other,
// each led by a header entry (X 1.0E10, Y the entries of the ring).
VELK_EXPORT void SFILL(const float* x, const float* y, const int16_t& n, const int16_t& colour, const int16_t& ignored);
VELK_EXPORT void GR_PFILLC(const float* x, const float* y, const int16_t& n);
VELK_EXPORT int32_t GR_CLIPPOL(const int16_t& select, const float* x, const float* y, const int16_t& n);
VELK_EXPORT int32_t GR_CLIPSET(const int16_t& mode);
// KIND low byte 1 single, 2 alternating pens, 3 crossed; 256: ring list.
VELK_EXPORT void SSHRAF(const int16_t& kind, const float* x, const float* y, const int16_t& n, const float& d,
                        const float& cs, const float& sn, const int16_t& pen);
// Intersection of two polygons with holes; 0, or a negated geometry status
// (-19 points merged, result usable).
VELK_EXPORT int16_t POLCLP(const float* x1, const float* y1, const int16_t& n1, const float* x2, const float* y2,
                           const int16_t& n2, const int16_t& maxout, float* xo, float* yo, int16_t& nout);

// ---- Symbols ----
// Symbol NUMBER at (X, Y), scaled by SX, SY, turned by (CS, SN); a symbol
// that is not available is drawn as a marked unit square.
VELK_EXPORT void GR_SYMBOL(const int16_t& number, const float& x, const float& y, const float& sx, const float& sy,
                           const float& cs, const float& sn);

// ---- Line types ----
VELK_EXPORT int32_t STRICHWAHL(int16_t& k);
VELK_EXPORT int32_t STR_TAB(const int16_t& mode);
VELK_EXPORT void STRART_INI();
VELK_EXPORT int32_t STR_STB(int16_t& handle);
VELK_EXPORT int32_t STR_DAT_OPN();
VELK_EXPORT [[nodiscard]] int32_t STR_LES();
VELK_EXPORT int32_t STR_DAT(const int16_t& k, float* pattern, int16_t& n);
VELK_EXPORT int32_t STR_CHK(const int16_t& k);

// ---- Site-plan drawing interface ----
VELK_EXPORT void LGR_INI(const int16_t& mode);
VELK_EXPORT void LGR_END(const int16_t& ignored);
VELK_EXPORT void LGR_TINI(const int16_t& ignored, const double& x1, const double& y1, const double& x2,
                          const double& y2);
VELK_EXPORT void LGR_TEND(const int16_t& mode);
VELK_EXPORT void LGR_XYNULL(const int16_t& mode, double& x, double& y);
VELK_EXPORT void LAG_XYNULL(const int16_t& mode, double& x, double& y);
VELK_EXPORT void LGR_LAG_GRA(const double& x, const double& y, float& gx, float& gy);
VELK_EXPORT void LGR_GRA_LAG(const float& gx, const float& gy, double& x, double& y);
VELK_EXPORT void LGR_MIMA(double* box);
VELK_EXPORT int32_t LGR_KTEST(const double& x, const double& y);
VELK_EXPORT int32_t LGR_KATEST(const double& x, const double& y, double& distance);
VELK_EXPORT int32_t LGR_MZKOOR(double& x, double& y);
VELK_EXPORT void LGR_POLYA(const double& x, const double& y);
VELK_EXPORT void LGR_POLYP(const double& x, const double& y);
VELK_EXPORT void LGR_POLYU();
// A run of points (x, y pairs) as one line: the first as LGR_POLYA, the
// rest as LGR_POLYP, without a call per point.
VELK_EXPORT void LGR_POLYN(const double* xy, const int32_t& count);
VELK_EXPORT void LGR_LINIE(const double& x1, const double& y1, const double& x2, const double& y2);
VELK_EXPORT void LGR_KAST(const double& x, const double& y, const float& c, const float& s, const float& l,
                          const float& w);
VELK_EXPORT void LGR_PUNKT(const double& x, const double& y, const int16_t& size);
VELK_EXPORT void LGR_KREIS(const double& x, const double& y, const float& r, const float& a1, const float& a2);
VELK_EXPORT void LGR_TEXT(const double& x, const double& y, const float& third, const char* text, int32_t text_len,
                          const int16_t& n, const float& w, const float& h, const float& cs, const float& sn);
VELK_EXPORT void LGR_SFILL(const double* x, const double* y, const int16_t& n, const int16_t& colour,
                           const int16_t& fifth);
VELK_EXPORT void LGR_PFILL(const double* points, const int16_t& n, const int16_t& colour, const int16_t& fourth);
VELK_EXPORT void LGR_SCHRAF(const int16_t& kind, const double* x, const double* y, const int16_t& n, const float& d,
                            const float& cs, const float& sn, const int16_t& pen);
VELK_EXPORT void LGR_PSCHRA(const int16_t& kind, const double* points, const int16_t& n, const float& d,
                            const float& cs, const float& sn, const int16_t& pen);
VELK_EXPORT void LGR_SYMBOL(const int16_t& number, const double& x, const double& y, const float& sx, const float& sy,
                            const float& cs, const float& sn);
VELK_EXPORT int32_t LGR_SYMIMA(const int16_t& number, const double& x, const double& y, const float& sx,
                               const float& sy, const float& cs, const float& sn, double* box);
VELK_EXPORT int32_t LGR_ADEF(const int16_t& flags, const double& x1, const double& y1, const double& x2,
                             const double& y2);

VELK_EXPORT void VERS_CAD(char* text, int32_t text_len, const int16_t& mode);

#pragma GCC visibility push(default)
namespace cad {

// Where the session takes the screen geometry from: by default the graphics
// toolkit (c_GFXKIT_CONF keys 1 to 6). For tests: fixed values (nullptr: the
// toolkit again).
struct Geometry {
    int16_t client_width = 0, client_height = 0, columns = 0, rows = 0, cell_height = 0, cell_width = 0;
};
void set_test_geometry(const Geometry* g);

// Configuration records (kind 1 general, 2 project file). By default CNF_LES
// and CNF_SHR of the core services; tests may keep them elsewhere.
using ConfigRead = int16_t (*)(int16_t kind, int16_t record, void* buffer, int16_t length);
using ConfigWrite = int16_t (*)(int16_t kind, int16_t record, const void* buffer, int16_t length);
void set_config_hooks(ConfigRead read, ConfigWrite write);

// For tests: the window numbers and geometry words of the CAD screen.
struct Layout {
    int16_t graphics, status, display, menu, input, prompt, mask_background, mask;
    int16_t menu_rect[4];
    int16_t prompt_row, prompt_column, mask_row, mask_column, mask_height;
    int16_t input_row, input_column;
    int16_t graphics_top, graphics_left, graphics_height, graphics_width;
};
Layout layout();
// For tests: the caption last given to the main window.
const char* caption();
// For tests: the transformation (px0, py0, sx, sy).
void transform(int16_t& px0, int16_t& py0, float& sx, float& sy);
// For tests: the section table as the project record holds it (408 bytes).
void section_record(uint8_t* out);
// For tests: sees every polyline ('P') and fill ('F') the primitives and
// fills hand to the toolkit (single lines are polylines of two points), in
// pixels, with the four attribute bytes; nullptr stops recording.
using DrawRecorder = void (*)(char kind, const int32_t* points, int count, const uint8_t* attr);
void set_draw_recorder(DrawRecorder fn);
// For tests: the name of the line-types file (default "VELK.STR" found in
// the project or the system folder).
void set_linetypes_file(const char* path);
// For tests: forgets every state of the library (windows are not closed).
void reset();

}  // namespace cad
#pragma GCC visibility pop
