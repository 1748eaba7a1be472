// Finding site-plan objects at a picked point: the record search filter,
// the interactive searches of trees, symbols, groups, embankments and
// texts, the line search and its geometric kernel, the text hit test, and
// the highlight of listed objects.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sitelib/linerecords.h"
#include "sitelib/objrecords.h"
#include "velk/abi.h"

namespace sitelib {
// The line definition work area of the line search with the fields the
// search fills: the definition's record number, the polygon point nearest
// to the position, the element holding the nearest segment and that + 1.
struct LineSearchWork {
    LineWork work;
    int16_t definition;
    int16_t nearest_point;
    int16_t element;
    int16_t next_element;
};
static_assert(sizeof(LineSearchWork) == sizeof(LineWork) + 8 &&
                  offsetof(LineSearchWork, definition) == sizeof(LineWork),
              "line search work area layout");
}  // namespace sitelib

// Sets the record search filter and returns the read mode that applies it:
// flags 0x20 the current view; key bit 0 only marked records, else bit 1
// only unmarked ones. 1, 0x11, 0x21 or 0x31.
VELK_EXPORT int16_t KEYAUS(const int16_t& flags, const int16_t& key);

// Interactive searches: the nearest object within the pick tolerance, or
// the input that ended the search in `code` (the starting code comes back
// as 0). Mode 100 and above searches every drawn layer.
VELK_EXPORT void BAMSU(const int16_t& mode, const int16_t& prompt, sitelib::ObjectRef& found, int16_t& code);
VELK_EXPORT void SYMSU(const int16_t& mode, const int16_t& prompt, sitelib::ObjectRef& found, int16_t& code);
VELK_EXPORT void OBJSU(const int16_t& mode, const int16_t& prompt, sitelib::ObjectRef& found, int16_t& code);
VELK_EXPORT void TXTSU(const int16_t& mode, const int16_t& prompt, sitelib::ObjectRef& found, int16_t& code);
VELK_EXPORT void BOESUS_WC(const int16_t& mode, const int16_t& prompt, sitelib::ObjectRef& found,
                           sitelib::HatchingHeader& header, sitelib::Stroke* strokes, int16_t& code);

// Draw the listed objects of their data type in a drawing state: 0 when
// one was drawn, else 9 (embankments 8).
VELK_EXPORT int16_t BAMSDI(const int16_t& state, const sitelib::ObjectRef* list, const int16_t& count);
VELK_EXPORT int16_t SYMSDI(const int16_t& state, const sitelib::ObjectRef* list, const int16_t& count);
VELK_EXPORT int16_t TXTSDI(const int16_t& state, const sitelib::ObjectRef* list, const int16_t& count);
VELK_EXPORT int16_t BOESDI(const int16_t& state, const sitelib::ObjectRef* list, const int16_t& count);

// The segment of a polygon nearest to the position within the tolerance
// (in and out): 1 to count - 1, 0 for none.
VELK_EXPORT int16_t POLSUL(const float* points, const int16_t& count, const float& x, const float& y, float& tolerance);
VELK_EXPORT int16_t POLSUL32_R8(const double* points, const int16_t& count, const double& x, const double& y,
                                double& tolerance);
// The line nearest to a position over the drawn layers (mode bits: 0x01
// marked lines only, 0x02 every drawn layer, 0x10 all but the active
// layer, 0x20 locate the position on the line definition). Status 0 found,
// 1 nothing.
VELK_EXPORT void POLSUKO_WC(const int16_t& mode, const double& x, const double& y, sitelib::ObjectRef& found,
                            sitelib::LineSearchWork& definition, int16_t* header, double* coordinates, int16_t& status);
// Asks for a point until a line is found; status is the input kind.
VELK_EXPORT void POLSU_WC(const int16_t& mode, const int16_t& prompt, sitelib::ObjectRef& found,
                          sitelib::LineSearchWork& definition, int16_t* header, double* coordinates, int16_t& code,
                          int16_t& status);
// As POLSU_WC with a data-type-1 reference; the options give code 1000,
// the starting item -1.
VELK_EXPORT void POLSUX_WC(const int16_t& flags, const int16_t& prompt, sitelib::ObjectRef& found,
                           sitelib::LineSearchWork& definition, int16_t* header, double* coordinates, int16_t& code);
// The nearest line of one polygon file within the distance (in and out).
VELK_EXPORT int16_t LIN_SUK32(const int16_t& key, const double& x, const double& y, const int16_t& handle,
                              int16_t& record, double& distance);
// The unit direction of the nearest segment of the nearest line.
VELK_EXPORT int16_t LIN_SUW32(const int16_t& mode, const double& x, const double& y, double& ux, double& uy);

// The text hit within one text file; the best distance shrinks with every
// box hit. 0 with the record number, else -1.
VELK_EXPORT int16_t TXT_SUK32(const int16_t& reserved, const double& x, const double& y, double& best,
                              const int16_t& handle, int16_t& record);
// The text at a position over the drawn layers (mode 100 and above).
VELK_EXPORT int16_t TXT_SUKALL32(const int16_t& mode, const double& x, const double& y, sitelib::ObjectRef& found);
// The direction of that text.
VELK_EXPORT int16_t TXT_SUW32(const int16_t& mode, const double& x, const double& y, double& cosine, double& sine);
// Lets the user pick a text of one file: 0 with its record number, 1 when
// a menu item ended the choice.
VELK_EXPORT int16_t TXT_WHL(const int16_t& prompt, const int16_t& handle, int16_t& record, int16_t& code);

// Draws the listed lines (0 when one was drawn, else 8) and groups with
// their members (0, else 9) in a drawing state.
VELK_EXPORT int16_t POLSDI(const int16_t& state, const sitelib::ObjectRef* list, const int16_t& count);
VELK_EXPORT int16_t OBJSDI(const int16_t& state, const sitelib::ObjectRef* list, const int16_t& count);
// Mode 0 draws the current line normally and forgets it; mode 1
// highlights the line remembered so and makes it current again.
VELK_EXPORT void POL_ZEI_NR(const int16_t& mode, int16_t& status);
// Draws (step 1, in the state) or deletes (step 2) the texts of the current
// text file whose position lies inside the function polygon.
VELK_EXPORT void TXT_POL_FKT(const int16_t& step, const int16_t& state, const uint8_t* polygon);
