// Line drawing of the site plan: the built-in line drawer behind POLALL,
// single lines section by section with the colours and macro lines of
// their codes, hatching of line polygons and of areas, and the macro-line
// (symbol-line) definitions of VELK.LIN with their drawing.
#pragma once

#include <cstdint>

#include "sitelib/linerecords.h"
#include "sitelib/lines.h"
#include "velk/abi.h"

namespace sitelib {
constexpr double kPenUp = 1.0e10;
constexpr int32_t kMacroElementSize = 64;
constexpr int16_t kObjectFigure = 20000;
constexpr int16_t kMacroObjectName = 30;  // object name of a "LOBJEKT" row
// Element codes of VELK.LIN.
constexpr int16_t kMacroUnknown = 0, kMacroComment = 1, kMacroName = 2, kMacroDashes = 3, kMacroWall = 4,
                  kMacroSymbol = 5, kMacroObject = 6;
}  // namespace sitelib

// ---- lines ----

// All lines of the layer (line flag set to 1); a layer whose record file
// gives -226 is negated.
VELK_EXPORT void LIN_ZEI_SCH(const int16_t& state, int16_t& flag, int16_t& layer);
// The points as polylines, broken at pen-up marks (easting 1.0E10); a
// colour of 0 or more is set first.
VELK_EXPORT void POLZEI32(const double* points, const int16_t& count, const int16_t& colour);
VELK_EXPORT void POLLI_WC(const int16_t& state, const int16_t& layer, const int16_t& line, sitelib::LineWork& work,
                          sitelib::PolygonHeader& header, double* points, const int16_t& code);
// A line section by section; 1 when it was drawn so (always, for now).
VELK_EXPORT int16_t POLML_WC(const int16_t& state, const int16_t& unused, sitelib::LineWork& work,
                             const sitelib::PolygonHeader& header, const double* points, const int16_t& layer);
VELK_EXPORT void POLSC_WC(const int16_t& state, const int16_t& unused, const sitelib::LineWork& work,
                          const sitelib::PolygonHeader& header, const double* points, const int16_t& layer);
// One segment of the current line; a width above 1 draws with width - 1
// and resets it to 0.
VELK_EXPORT void PLOTLIN32(const int16_t& width, const double& x1, const double& y1, const double& x2, const double& y2,
                           const int16_t& state);
VELK_EXPORT void PLOTLIN(const int16_t& width, const float& x1, const float& y1, const float& x2, const float& y2,
                         const int16_t& state);

// ---- area hatching ----

// options: bits 0-7 mode (2 alternating styles, 3 crosswise too), bit 8 the
// points are rings (header y = entries of the ring), bit 9 dense fill along
// y; (dx, dy) the unit direction of the lines.
VELK_EXPORT void LIN_SSHRAF32(const int16_t& options, const double* points, const int32_t& n, const double& spacing,
                              const double& dx, const double& dy, const int16_t& style_word);

// ---- macro-line definitions ----

// Mode 0 creates the definitions object (its handle), other modes -2.
VELK_EXPORT [[nodiscard]] int16_t SYMLIN_NEU(const int16_t& mode);
VELK_EXPORT void SYMLIN_LOE(const int16_t& handle);
// 0 found, 1 not defined, a negative load error; other modes -2.
VELK_EXPORT int16_t SYMLIN_SU(const int16_t& mode, const int16_t& handle, const char* name, int32_t name_len);
// Mode 1 the first element (the mode becomes 2), 2 the next: 0 read, 1 no
// more, negative an error.
VELK_EXPORT [[nodiscard]] int16_t SYMLIN_LES(int16_t& mode, const int16_t& handle, uint8_t* element);
// 0 loaded, else the negative load result; for a format error the line.
VELK_EXPORT int16_t SYMLIN_PRF(const int16_t& mode, const int16_t& handle, int16_t& line);
// The code of the keyword table entry that starts with the same two
// characters, else 0.
VELK_EXPORT int16_t KEN_SY(const char* keyword, int32_t keyword_len, const int16_t& length);

// A memory table of the macro lines of VELK.LIN (48-byte records: name 8,
// description 40, keyed by the name): their number, or -1.
VELK_EXPORT int16_t MLIN_LISTE(int16_t& table);
// The user's choice from that list into the caller's 48 bytes: 0 when one
// was chosen, else -1.
VELK_EXPORT int16_t MLINWAHL(char* macro, int32_t macro_len);

// ---- symbol lines ----

// Draws elements first..last of the line as the macro line: status 0 drawn,
// 1 not defined or nothing drawn, 2 the definitions are in error.
VELK_EXPORT void SYM_LINZ_WC(const char* name, int32_t name_len, const int16_t& first, const int16_t& last,
                             const float& length_factor, const float& width_factor, const sitelib::LineWork& work,
                             const double* points, int16_t& status);
// The current figure at a site-plan point with the direction (ux, uy).
VELK_EXPORT void SYM_LINZ_STD(const double& x, const double& y, const double& ux, const double& uy);

#pragma GCC visibility push(default)
namespace sitelib {
// The figure a symbol-line routine places: a symbol of the library, an
// object that only a host routine can draw (kObjectFigure, with the
// object's name from the "LOBJEKT" row), or with symbol 0 the strokes the
// built-in routine draws. A routine installed with SET_LIN_SYMZ reads it at
// each call.
struct SymbolLineFigure {
    int16_t symbol;
    float size, cosine, sine;     // size for |width factor| x scale; the row's angle
    int16_t name_length;          // of the object's name, 0 for a symbol
    char name[kMacroObjectName];  // blank-filled
};
const SymbolLineFigure& symbol_line_figure();
// The symbol-line state as at load (symbol lines on, message 2507 not yet
// shown, no definitions object of the library). For tests.
void symbol_lines_reset();
// The definitions object the drawing uses (created when none).
int16_t symbol_line_object();
}  // namespace sitelib
#pragma GCC visibility pop
