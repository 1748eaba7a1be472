// Drawing margins: margins defined by name in RAENDER.STB, an instance
// that fits the sheet to a drawing and draws the frame into the plot, and
// frames from explicit values with fold marks. Lengths are centimetres of
// the plot. Arguments are passed by reference.
#pragma once

#include <cstdint>
#include <vector>

#include "velk/abi.h"

VELK_EXPORT int16_t PLR_SUCH(const char* name, int32_t name_len);
VELK_EXPORT [[nodiscard]] int16_t PLR_AUF(const int16_t& mode, const char* name, int32_t name_len);
VELK_EXPORT int16_t PLR_RECH(const int16_t& mode, const int16_t& instance, float& a, float& b);
VELK_EXPORT int16_t PLR_PARA(const int16_t& mode, const int16_t& instance, float& a, float& b);
VELK_EXPORT int16_t PLR_PLOT(const int16_t& unused, const int16_t& instance, const int16_t& mode);
// Shows the margin of a name fitted to a 60 x 50 drawing in a graphics
// sub-window, then message 1530.
VELK_EXPORT void PLR_VORSCHAU(const char* name, int32_t name_len);
// Offers the margins of the table in a list starting at the name; the
// chosen name comes back in it (0), else -1 or the table's status.
VELK_EXPORT int16_t PLR_LIST(const int16_t& mode, char* name, int32_t name_len);
// Edits RAENDER.STB (created where none exists) in the table editor, with
// the preview of the current row on "Grafik" or key 10001.
VELK_EXPORT int16_t PLR_EDIT(const int16_t& mode);
VELK_EXPORT int16_t PLR_INFO(const int16_t& key, const int16_t& unused);
VELK_EXPORT void PLRAND(const int16_t& fold, const int16_t& pen_outer, const float& width, const float& height,
                        const int16_t& pen_inner, const float& stamp_x, const float& stamp_y, const float& stamp_width,
                        const float& stamp_height);
VELK_EXPORT void PLBRND(const int16_t& fold, const int16_t& pen_outer, const float& x, const float& y,
                        const float& width, const float& height, const int16_t& pen_inner, const float& stamp_x,
                        const float& stamp_y, const float& stamp_width, const float& stamp_height);
VELK_EXPORT void BLATGR(const float& width, const float& height, float& sheet_width, float& sheet_height);
VELK_EXPORT void BDINGR(const float& width, const float& height, float& short_side, float& long_side);

#pragma GCC visibility push(default)
namespace plot {
// Modes of PLR_RECH and PLR_PARA. The corners "on the sheet" leave out the
// origin that the others add.
enum MarginMode : int16_t {
    kMarginFitSheet = 1001,
    kMarginFitDrawing = 1002,
    kMarginSheetFromDrawing = 1003,
    kMarginSetOrigin = 1004,
    kMarginCentre = 1005,
    kMarginSetSheet = 1006,
    kMarginSheetSize = 1010,
    kMarginDrawingCorner = 1011,
    kMarginUsableSize = 1012,
    kMarginCentredCorner = 1013,
    kMarginDrawingSize = 1014,
    kMarginStampCorner = 1015,
    kMarginStampSize = 1016,
    kMarginFrameCorner = 1017,
    kMarginFrameSize = 1018,
    kMarginOrigin = 1020,
    kMarginUpperRight = 1021,
    kMarginCentredCornerOnSheet = 1022,
    kMarginDrawingCornerOnSheet = 1023,
    kMarginStampCornerOnSheet = 1024,
    kMarginFrameCornerOnSheet = 1025,
    kMarginSteps = 1026,
};

// The distances of the vertical fold marks from the left sheet edge (each
// from the previous one) for a fold type 1 to 3 and a sheet width.
std::vector<double> fold_distances(int type, double width);
}  // namespace plot
#pragma GCC visibility pop
