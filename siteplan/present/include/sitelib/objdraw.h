// The per-layer drawers of texts, symbols, trees, embankment hatchings and
// groups, the single objects they draw, and the text plot transformation.
// Drawers take every argument by reference; a drawer sets its layer
// negative when the data store answers -226, which ends the redraw.
#pragma once

#include <cstdint>

#include "sitelib/objrecords.h"
#include "sitelib/textrecords.h"
#include "velk/abi.h"

// Built-in text drawer behind TXTALL, and the symbols, trees, hatchings
// and built-in group drawer behind OBJALL. State 2 draws the current
// object of the data type last, emphasised.
VELK_EXPORT void TXT_ZEI_SCH(const int16_t& state, int16_t& layer);
VELK_EXPORT void SYMALL(const int16_t& state, int16_t& layer);
VELK_EXPORT void BAMALL(const int16_t& state, int16_t& layer);
VELK_EXPORT void BOEALL(const int16_t& state, int16_t& layer);
VELK_EXPORT void OBJ_ZEI_SCH(const int16_t& state, int16_t& layer);

// One text: sizes times the factor; a state of -1 leaves the colour to the
// caller. Texts below 6 pixels are drawn as their box outline.
VELK_EXPORT void TXT_DIS32(const int16_t& state, sitelib::TextRecord& text, const float& factor);
// The same with the text's points in graphic coordinates (the second one
// only with attribute bit 11).
VELK_EXPORT void TXT_DIS(const int16_t& state, sitelib::TextRecord& text, const float& factor);
// One text from its parameters (site-plan coordinates), drawn with state -1
// in the given colour (below 0: the colour in force). A negative display
// kind: 1 with slant 1.0 when the slant is 0, else 1 (2 with attribute bit
// 16) plus 10 without attribute bit 13.
VELK_EXPORT void TXT_PDIS32(const double& x, const double& y, const double& x2, const double& y2, const int16_t& font,
                            const float& width, const float& height, const float& slant, const int16_t& display,
                            const float& cosine, const float& sine, const int32_t& attributes, const int16_t& colour,
                            const char* text, int32_t text_capacity, const int16_t& length, const float& factor);
VELK_EXPORT void SYMZEI32(const sitelib::SymbolRecord& symbol);
// One tree: a circle of half its crown diameter.
VELK_EXPORT void BAMDIS32(const int16_t& state, const sitelib::TreeRecord& tree);
VELK_EXPORT void BOESZEI_WC(const int16_t& state, const int16_t& layer, const int16_t& record, const int16_t& code,
                            const int16_t& work, const sitelib::Stroke* strokes, const int16_t& count);
// One group marker: a diamond of 2d by d around the reference point.
VELK_EXPORT void OBJZEI32_R8(const int16_t& work, const int16_t& state, const double& x, const double& y,
                             const int16_t& code);

// The text plot transformation: mode 3 returns it, other modes set it.
VELK_EXPORT void TIN_TRAZ32(const int16_t& mode, double& x0, double& y0, float& f, float& c, float& s);
// (x - x0) f, (y - y0) f rotated by c, s.
VELK_EXPORT void TKO_TRAZ32(const double& x, const double& y, float& u, float& v);
VELK_EXPORT void TWI_TRAZ(const float& u, const float& v, float& ru, float& rv);
VELK_EXPORT float TRA_SKAL(const float& value);
// Moves (pen 0) or draws (pen 1) to a transformed site-plan point.
VELK_EXPORT void TPLOTZ_STD(const double& x, const double& y, const int16_t& pen);

// The symbols of the active layer inside a function polygon: mode 1 draws
// them in the state, other modes delete them and count them in the input
// window.
VELK_EXPORT void SYM_POL_FKT(const int16_t& mode, const int16_t& state, const uint8_t* polygon);

#pragma GCC visibility push(default)
namespace sitelib {
// The function polygon record as the interaction keeps it, packed: vertex
// count (16-bit, the closing vertex included), 102 vertices of two 64-bit
// reals, the box (least x, least y, greatest x, greatest y).
constexpr int kFunctionPolygonVertices = 102;
constexpr int32_t kAtFunctionPolygonBox = 2 + 16 * kFunctionPolygonVertices;
constexpr int32_t kFunctionPolygonSize = kAtFunctionPolygonBox + 32;
// Whether the point lies inside the polygon's vertices 1 to count - 1 (the
// box bounds count as inside).
bool point_in_function_polygon(double x, double y, const uint8_t* polygon);
// A text as drawn at the text factor: in the width mode its block was
// measured with, every length scaled, the width factor only where it is
// not relative to the height.
void text_at_factor(TextRecord& text, float factor);
// For tests: how a text was drawn ('B' box outline, 'T' characters) with
// its colour in force, and the transformation as at load.
using TextDrawObserver = void (*)(char how, const TextRecord& text, int16_t colour);
void set_text_draw_observer(TextDrawObserver fn);
void objdraw_reset();
}  // namespace sitelib
#pragma GCC visibility pop
