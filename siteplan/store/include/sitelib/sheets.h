// Map sheets: named rectangles of paper placed in the site plan, kept in
// the text file BLATTDEF.LAG of the project (one line a sheet), loaded once
// into a sheet table in memory and written back whenever a sheet changes.
// One sheet at a time is the current sheet.
#pragma once

#include <cstddef>
#include <cstdint>

#include "velk/abi.h"

namespace sitelib {
constexpr int32_t kSheetNameLength = 12;
constexpr int32_t kSheetRecordSize = 48;

// A sheet record in memory; the table holds it packed, field by field.
struct SheetRecord {
    char name[kSheetNameLength];
    float scale = 1000.0f;
    float width = 1.0f, height = 1.0f;  // cm on paper
    double x = 0.0, y = 0.0;            // the corner
    double angle = 0.0;                 // radians, counter-clockwise from the x axis
};
static_assert(sizeof(SheetRecord) == kSheetRecordSize && offsetof(SheetRecord, scale) == 12 &&
                  offsetof(SheetRecord, width) == 16 && offsetof(SheetRecord, height) == 20 &&
                  offsetof(SheetRecord, x) == 24 && offsetof(SheetRecord, y) == 32 &&
                  offsetof(SheetRecord, angle) == 40,
              "sheet record layout");
}  // namespace sitelib

// Loads the sheet file on the first call; mode 1 writes the table back.
// handle, count and status 0, or status -1 when there is no table.
VELK_EXPORT [[nodiscard]] int16_t BLAT_STB(const int16_t& mode, int16_t& handle, int16_t& count, int16_t& status);
// Loads the file when it exists and writes it back at once.
VELK_EXPORT void BLAT_STB_NEU();
// Inserts a sheet with its name normalised and made unique: its position,
// 0 for a blank name, or the table's status.
VELK_EXPORT [[nodiscard]] int16_t BLT_EINF(const int16_t& handle, int16_t& position, sitelib::SheetRecord& sheet);
VELK_EXPORT void BLANZ(const int16_t& ignored, int16_t& count, int16_t& status);
// The sheet at position into the current-sheet block.
VELK_EXPORT void BLZDAT(const int16_t& ignored, const int16_t& position, const int16_t& handle, int16_t& status);
// Draws the current sheet's frame; all frames, the current one last.
VELK_EXPORT void BLDIS(const int16_t& mode);
VELK_EXPORT void BLALL(const int16_t& mode);
// The sheet display switch (bit 14 of the display mask): 0 gets, 1 sets.
VELK_EXPORT int16_t BL_ZSTA(const int16_t& mode, const int16_t& value, int16_t& status);
VELK_EXPORT void BLNAM(const int16_t& ignored, int16_t& position, char* name, int32_t name_len);
VELK_EXPORT void BLDAT32(double& x, double& y, float& width, float& height, float& scale, double& angle);
// The data of a sheet by name or position: 0, or -1 with the defaults.
VELK_EXPORT int16_t BLTDNAM(const int16_t& ignored, const char* name, int32_t name_len, float& scale, double& angle,
                            float& width, float& height, double& x, double& y);
VELK_EXPORT int16_t BLTDIND(const int16_t& mode, const int16_t& position, char* name, int32_t name_len, float& scale,
                            double& angle, float& width, float& height, double& x, double& y);
VELK_EXPORT int16_t BLTINAM(const int16_t& mode, const char* name, int32_t name_len, int16_t& position);
// Mode 0: the current sheet's data (the remembered sheet made current when
// none is); mode 1: the sheet of that name becomes current.
VELK_EXPORT void BLT_COM32(const int16_t& mode, char* name, int32_t name_len, float& width, float& height,
                           double& angle, float& scale, double& x, double& y);
// The current sheet's height, scale, position and name: 1 gets, 2 sets.
VELK_EXPORT void BLATT_BH(const int16_t& mode, float& value);
VELK_EXPORT void BLATT_BM(const int16_t& mode, float& value);
VELK_EXPORT void BLATT_IB(const int16_t& mode, int16_t& value);
VELK_EXPORT void BLATT_BN(const int16_t& mode, char* value, int32_t value_len);
// The last sheet whose frame passes within the tolerance of the point, or 0.
VELK_EXPORT void BLT_RANDSU(const int16_t& handle, const int16_t& count, const double& x, const double& y,
                            int16_t& position);
// found 1 when a sheet has the name (trimmed, upper-cased), else 0.
VELK_EXPORT void BLT_NAMPRUEF(const int16_t& mode, const int16_t& handle, const char* name, int32_t name_len,
                              int16_t& found);
// Sheets whose names collide are renamed; the table is written back.
VELK_EXPORT void BLT_KDAT(const int16_t& ignored, int16_t& status);
// A sheet chosen in the table window: 0 and its data (angle in radians),
// or -1 with a blank name and zeros.
VELK_EXPORT int16_t BLT_TABW(const int16_t& mode, char* name, int32_t name_len, float& scale, float& width,
                             float& height, double& x, double& y, double& angle);
// The choice of the sheet to work on: it becomes current and is drawn
// highlighted; message 2420 when there are no sheets.
VELK_EXPORT void BLT_WAHL(char* name, int32_t name_len);
// The sheet dialog: new sheets by two corners, copies, the sheet mask, the
// width, height, position and angle by a rubber-band box, deletion; until
// "zurück". status 0.
VELK_EXPORT void BLATT(const int16_t& ignored, int16_t& status);
// The current sheet in mask 2416: mode 0 shown, 1 edited (a blank name or
// Esc changes nothing). status 0, or -1 when the change could not be stored.
VELK_EXPORT void BLT_MASKE(const int16_t& mode, int16_t& status);
// New sheets by two corners until a menu code, returned in code.
VELK_EXPORT void BLT_NEU(int16_t& code);
// Copies of the current sheet at picked corners; code 9 when nothing was
// copied or no sheet is current.
VELK_EXPORT void BLT_KOPIE(int16_t& code);
// The name of a new sheet (mask 2424): status 0 with the name, 1 cancelled.
VELK_EXPORT void BLT_NAMEIN(char* name, int32_t name_len, int16_t& status);
// The rubber-band box: kind 101 position, 97 / -97 angle, 105 width, 106
// height (above 90: with the point option); x, y the corner, offset two
// zeros, cos and sin the direction, width and height in cm, factor scale /
// 100. code returns the menu code that ended the input, or the entry code
// when a value was taken.
VELK_EXPORT void BLT_ZIEH(const int16_t& kind, double& x, double& y, const double* offset, double& cs, double& sn,
                          double& width, double& height, const double& factor, int16_t& code);
// The current sheet chosen from a paged menu list: status 0 chosen, 1
// "nichts", 9 no sheet.
VELK_EXPORT void BLWAHL(const int16_t& ignored, int16_t& status);
// The current sheet chosen by picking its frame; a menu code ends the
// choice (the entry code becomes 0).
VELK_EXPORT void BLATTSU(const int16_t& ignored, int16_t& code);
// A sheet chosen twice to confirm it (mode 1: a second sheet): 0 and its
// name, else -1.
VELK_EXPORT int16_t BLTSNAM(const int16_t& mode, char* name, int32_t name_len);

#pragma GCC visibility push(default)
namespace sitelib {
void pack_sheet(const SheetRecord& s, uint8_t out[kSheetRecordSize]);
void unpack_sheet(const uint8_t in[kSheetRecordSize], SheetRecord& s);
// The frame corners P0 to P3 of a sheet (x, y pairs).
void sheet_frame(const SheetRecord& s, double corners[8]);
// A new sheet from two corners in any order: the lower left corner, width
// and height in cm at 1:1000, angle 0; 0, or message number 2402 when a
// side is shorter than 10 m.
int16_t sheet_from_corners(double x1, double y1, double x2, double y2, SheetRecord& s);
// A width or height in cm dragged with the cursor: 1 cm or less is
// ignored; a negative one (behind the corner) moves the corner back and
// makes the sheet larger by as much.
void drag_width(SheetRecord& s, double centimetres);
void drag_height(SheetRecord& s, double centimetres);
}  // namespace sitelib
#pragma GCC visibility pop
