// Choosing a sheet from the table window or with confirmation, and the sheet geometry of the
// placement dialog: a sheet from two corners, a width or height dragged.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "block/stb.h"
#include "sitelib/sheets.h"
#include "velk/msgbox.h"
#include "velk/stbedit.h"

namespace {

constexpr int16_t kSheetLayout = 2427;
constexpr int16_t kTxtNoSheets = 2420, kTxtTooSmall = 2402;
constexpr int16_t kKeyEnter = 13;
constexpr double kSmallest = 10.0;  // metres: 1 cm at the scale of a new sheet

void blank(char* text, int32_t length) {
    if (text != nullptr && length > 0) std::memset(text, ' ', static_cast<size_t>(length));
}

}  // namespace

int16_t sitelib::sheet_from_corners(double x1, double y1, double x2, double y2, SheetRecord& s) {
    const double width = std::fabs(x2 - x1), height = std::fabs(y2 - y1);
    if (width < kSmallest || height < kSmallest) return kTxtTooSmall;
    s.x = std::min(x1, x2);
    s.y = std::min(y1, y2);
    s.scale = 1000.0f;
    s.width = static_cast<float>(width * 0.1);
    s.height = static_cast<float>(height * 0.1);
    s.angle = 0.0;
    return 0;
}

void sitelib::drag_width(SheetRecord& s, double centimetres) {
    const double f = static_cast<double>(s.scale) / 100.0;
    if (centimetres >= 0.0) {
        if (centimetres > 1.0) s.width = static_cast<float>(centimetres);
        return;
    }
    // Behind the corner: the corner moves back along the width and the
    // sheet grows by as much.
    s.x += centimetres * f * std::cos(s.angle);
    s.y += centimetres * f * std::sin(s.angle);
    s.width = static_cast<float>(s.width - centimetres);
}

void sitelib::drag_height(SheetRecord& s, double centimetres) {
    const double f = static_cast<double>(s.scale) / 100.0;
    if (centimetres >= 0.0) {
        if (centimetres > 1.0) s.height = static_cast<float>(centimetres);
        return;
    }
    s.x -= centimetres * f * std::sin(s.angle);
    s.y += centimetres * f * std::cos(s.angle);
    s.height = static_cast<float>(s.height - centimetres);
}

int16_t BLT_TABW(const int16_t& mode, char* name, int32_t name_len, float& scale, float& width, float& height,
                 double& x, double& y, double& angle) {
    blank(name, name_len);
    scale = width = height = 0.0f;
    x = y = angle = 0.0;
    int16_t handle = 0, count = 0, status = 0;
    (void)BLAT_STB(int16_t{0}, handle, count, status);  // its status argument answers
    if (status != 0 || count <= 0) return -1;
    int16_t row = 1;
    if (STB_TED(mode, handle, kSheetLayout, row) != kKeyEnter || row < 1) return -1;
    return BLTDIND(int16_t{0}, row, name, name_len, scale, angle, width, height, x, y);
}

void BLT_WAHL(char* name, int32_t name_len) {
    int16_t count = 0, status = 0;
    BLANZ(int16_t{0}, count, status);
    if (count <= 0) {
        const int16_t kind = 1, position = 0, length = 0, help = 0, object = 0;
        MLD_ALLG(kind, position, kTxtNoSheets, "", 0, length, help, object);
        return;
    }
    // A sheet counts as chosen only once it was picked a second time.
    if (BLTSNAM(int16_t{0}, name, name_len) != 0) return;
    float scale = 0, width = 0, height = 0;
    double x = 0, y = 0, angle = 0;
    BLT_COM32(int16_t{1}, name, name_len, width, height, angle, scale, x, y);
    BLDIS(int16_t{2});
}
