// The plot writer: a plot job writes named plot objects of typed records
// and ends in a plot file. Primitives append to the current object; they
// share the current pen and line type, a clip window and a running extent.
// Arguments are passed by reference; texts are followed by their length.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// --- plot job --------------------------------------------------------------
VELK_EXPORT void PLFAUF(const int16_t& mode, const char* file, int32_t file_len, const char* plot_name,
                        int32_t plot_name_len, const int16_t& unused, int16_t& status);
VELK_EXPORT void PLFNUL(const double& easting, const double& northing, const float& scale, const float& rotation);
VELK_EXPORT void PLFOBJ(const char* name, int32_t name_len);
VELK_EXPORT void PLFFRB(const int16_t& value);
VELK_EXPORT void PLFINF(const char* text, int32_t text_len);
// 0 when the plot file was written, -1 when the job ended without one.
VELK_EXPORT [[nodiscard]] int16_t PLFZU();

// --- objects ---------------------------------------------------------------
VELK_EXPORT int16_t POBDEF(const int16_t& mode, const char* name, int32_t name_len, const int16_t& unused,
                           const int16_t& type);
VELK_EXPORT void POBTBL(const int16_t& mode, int16_t& number, char* name, int32_t name_len, int16_t& status);
VELK_EXPORT int16_t POBUNA(const char* name, int32_t name_len, const char* new_name, int32_t new_name_len);
VELK_EXPORT int16_t POBINF(const char* name, int32_t name_len, const char* text, int32_t text_len);
VELK_EXPORT int16_t POBMEM(const char* name, int32_t name_len, int32_t& value);
VELK_EXPORT int16_t PLOBJ2(const int16_t& mode, const int16_t& file_index, const char* name, int32_t name_len,
                           const float& x, const float& y, const float& x_scale, const float& y_scale,
                           const float& cosine, const float& sine);
VELK_EXPORT int16_t PLOBJ(const int16_t& mode, const int16_t& file_index, const char* name, int32_t name_len,
                          const float& x, const float& y, const float& scale, const float& cosine, const float& sine);
VELK_EXPORT void PLOBJD2(const int16_t& mode, const char* text, int32_t text_len, const int16_t& length, const float& x,
                         const float& y, const float& x_scale, const float& y_scale, const float& cosine,
                         const float& sine, int16_t& status);
VELK_EXPORT void PLOBJD(const int16_t& mode, const char* text, int32_t text_len, const int16_t& length, const float& x,
                        const float& y, const float& scale, const float& cosine, const float& sine, int16_t& status);
VELK_EXPORT int16_t POBDAT(const char* file, int32_t file_len, const int16_t& length, int16_t& file_index);

// --- pens, clip window, extent, validation ---------------------------------
VELK_EXPORT int16_t PSTIFT(const int16_t& pen);
VELK_EXPORT int16_t PLG_STF(const int16_t& mode, const int16_t& pen);
VELK_EXPORT int16_t PSTRI(const int16_t& line_type);
VELK_EXPORT int16_t PLG_STR(const int16_t& mode, const int16_t& line_type);
VELK_EXPORT void PAUSNI(const int16_t& mode, float& x1, float& y1, float& x2, float& y2);
VELK_EXPORT void PXYMIA(const float& x, const float& y);
VELK_EXPORT void PGOMIA(float& x1, float& y1, float& x2, float& y2);
VELK_EXPORT int16_t KPSEKT(const float& x, const float& y);
VELK_EXPORT int16_t KPASEK(const float& x, const float& y, float& distance);
VELK_EXPORT int16_t LPKAUS(const float& x, const float& y, const float& radius);
VELK_EXPORT int16_t PCHK_KOORD(float& x, float& y, const char* routine, int32_t routine_len);
VELK_EXPORT int16_t PCHK_RICHT(const float& cosine, const float& sine, const char* routine, int32_t routine_len);
VELK_EXPORT int16_t PCHK_FAKT(const int16_t& flags, const float& factor, const char* routine, int32_t routine_len);

// --- primitives ------------------------------------------------------------
// Moves (mode 0 or less) or draws (mode above 0) to the point; its clip code.
VELK_EXPORT int16_t PPLOT(const float& x, const float& y, const int16_t& mode);
VELK_EXPORT int16_t PVKREI(const float& x, const float& y, const float& radius);
// A circle or arc (angles in radians; equal angles: the full circle).
VELK_EXPORT int16_t PKREIS(const float& x, const float& y, const float& radius, const float& angle1,
                           const float& angle2);
// An ellipse or elliptic arc: centre, semi-axes, the axis direction and the
// two angles.
VELK_EXPORT int16_t PELIPS(const float& x, const float& y, const float& a, const float& b, const float& cosine,
                           const float& sine, const float& angle1, const float& angle2);
VELK_EXPORT int16_t PSYMB(const int16_t& symbol, const float& x, const float& y, const float& size, const float& cosine,
                          const float& sine);
VELK_EXPORT int16_t PSYMB2(const int16_t& symbol, const float& x, const float& y, const float& x_size,
                           const float& y_size, const float& cosine, const float& sine);
VELK_EXPORT int16_t PGRUPP(const int16_t& mode);
VELK_EXPORT int16_t PBEMAS(const int16_t& unused, const float& r2, const float& r3, const float& r4, const float& r5,
                           const int16_t& b6, const float& r7, const int16_t& w8, const float& r9, const int16_t& b10,
                           const float& r11, const float& r12, const int16_t& b13, const char* text14,
                           int32_t text14_len, const char* text15, int32_t text15_len, const float& r16,
                           const float& r17);
VELK_EXPORT int16_t PBMPKT(const int16_t& mode, const float* x, const float* y, const float* value, const int16_t* flag,
                           const float* offset_x, const float* offset_y, int16_t& n);
VELK_EXPORT int16_t POBRPG(const float* x, const float* y, const int16_t& n);

// --- raster objects ----------------------------------------------------------
VELK_EXPORT int16_t PLG_RAZO(const char* name, int32_t name_len, const int16_t& flags, const int16_t& attribute,
                             const float& x1, const float& y1, const float& x2, const float& y2);

#pragma GCC visibility push(default)
namespace plot {

// One primitive as it was given: 'P' PPLOT (x, y, mode), 'K' PKREIS (x, y,
// radius, angle 1, angle 2), 'E' PELIPS (x, y, a, b, cosine, sine, angle 1,
// angle 2). Observers see the calls whether or not a plot job is open.
struct Primitive {
    char kind;
    float v[8];
    int16_t pen;
};
using PrimitiveObserver = void (*)(const Primitive& p);
// nullptr: nobody observes.
void set_primitive_observer(PrimitiveObserver fn);

}  // namespace plot
#pragma GCC visibility pop
