// Pens and stroke fonts: the pen attribute tables (*.STF) with their ASCII
// and plotter line-type forms, and the stroke fonts of the general
// configuration (records 9000 + font number) with the drawing of one
// character through routines the caller passes in.
#pragma once

#include <cstdint>

#include "velk/abi.h"

namespace penfont {

constexpr int kPens = 127;
constexpr int kFontRecordSize = 31054;
constexpr int kOldFontRecordSize = 8528;
constexpr int kFontListRecordSize = 22;
constexpr int kFillRoom = 1000;  // entries of the fill lists, separators included

#pragma pack(push, 1)
// One pen of a pen table (*.STF), key: the pen number.
struct PenRecord {
    int16_t pen;
    char description[40];
    int16_t red, green, blue;
    float width;  // mm
    uint8_t line_end;
    uint8_t line_join;
    int16_t screen_colour;
    int16_t plotter_pen;
    int16_t second_pen;
    int16_t reserved1;
    int16_t reserved2;
    int32_t reserved3;
};
// One pen as the printer layer takes it.
struct PenGdi {
    int16_t red, green, blue;
    float width;
    uint8_t line_end;
    uint8_t line_join;
};
#pragma pack(pop)
static_assert(sizeof(PenRecord) == 68, "pen attribute record is 68 bytes");
static_assert(sizeof(PenGdi) == 12, "printer pen entry is 12 bytes");

}  // namespace penfont

// ---- Character drawing callbacks ----
// Transform of a glyph point (x, y) into output coordinates.
using ChrTransform = void (*)(const float& x, const float& y, float& out_x, float& out_y);
// Pen routine: pen 0 moves, 1 draws.
using ChrPen = void (*)(const float& x, const float& y, const int16_t& pen);
// Fill routine: kind 0, line mode 1, the caller's fill parameter, the
// direction (0, 1), the x and y lists of one figure (each contour led by a
// separator: x 1e10, y its entry count), their entry count, the pen routine.
// Routines are passed as their addresses, so the scan-line hatching can be
// the fill routine itself.
using ChrFill = void (*)(const int16_t& kind, const int16_t& mode, const float& parameter, const float& dir_x,
                         const float& dir_y, const float* xs, const float* ys, const int16_t& count, ChrPen pen);

// ---- Fonts ----
VELK_EXPORT void FNT_INI();
VELK_EXPORT int16_t FNT_CHK(const int16_t& font);
VELK_EXPORT [[nodiscard]] int16_t FNT_LES(const int16_t& font);
VELK_EXPORT int16_t FNT_STB(const int16_t& mode);
VELK_EXPORT int16_t CHR_BR(const int16_t& code);
VELK_EXPORT int16_t CHR_ZK(const uint8_t& byte, const int16_t& previous);
VELK_EXPORT void CHR_KOR(const int16_t& stroke, float& x, float& y, int16_t& pen, uint8_t& contour);
VELK_EXPORT void CHR_ZEI(const int16_t& code, float& x, float& y, const float& advance, const float& height,
                         const float& cosine, const float& sine, const uint8_t& slant, const float& slant_tangent,
                         const uint8_t& fixed_pitch, const int16_t& position, const int16_t& decoration,
                         ChrTransform transform, ChrPen pen, const uint8_t& fill_wanted, const float& fill_parameter,
                         ChrFill fill);
// For tests: the loaded font number (-1 none), the variant flag and the
// loaded font's name (20 characters).
VELK_EXPORT int16_t FNT_GELADEN(uint8_t& variant, char* name, int32_t name_len);

// ---- Pen tables ----
VELK_EXPORT int16_t PEN_HAND(const int16_t& mode);
VELK_EXPORT [[nodiscard]] int16_t PEN_STB_AUF(const char* name, int32_t name_len, const int16_t& kind);
VELK_EXPORT [[nodiscard]] int16_t PEN_STB_ZU(const int16_t& mode);
// The project's table removed and the default opened (its handle in out);
// a record 12105 that cannot be blanked keeps the table: its status in both.
VELK_EXPORT [[nodiscard]] int16_t PEN_STB_CLO(int16_t& out);
VELK_EXPORT int16_t PEN_STB_NAM(const int16_t& ignored, char* name, int32_t name_len);
VELK_EXPORT [[nodiscard]] int16_t PEN_STB_NEU(const int16_t& mode, char* name, int32_t name_len);
VELK_EXPORT int16_t PEN_STB_TST(const char* name, int32_t name_len);
VELK_EXPORT int16_t PEN_STB_FRB(const int16_t& mode);
VELK_EXPORT int16_t PEN_STB_GDI(const int16_t& ignored, const char* name, int32_t name_len, penfont::PenGdi* out);
VELK_EXPORT int16_t PEN_STB_PLO(const int16_t& ignored, const char* name, int32_t name_len, int16_t* out);
VELK_EXPORT int16_t GET_STF_FARB(const int16_t& pen);
VELK_EXPORT float GET_STF_DICK(const int16_t& pen);
// Imports with the question and the file choice; the choice of a table file.
VELK_EXPORT int16_t PEN_STB_ASC(const int16_t& ignored, const int16_t& table);
VELK_EXPORT int16_t PEN_STB_PLI(const int16_t& ignored, const int16_t& table);
// The ASCII export of a table named in its mask.
VELK_EXPORT int16_t PEN_STB_EXP(const int16_t& ignored);
VELK_EXPORT int16_t PEN_STB_WHL(const int16_t& flags, char* name, int32_t name_len);
// The file halves of the imports and the export, on a named file (the
// dialogs that choose the file call them).
VELK_EXPORT [[nodiscard]] int16_t PEN_ASC_LES(const int16_t& table, const char* file, int32_t file_len);
VELK_EXPORT [[nodiscard]] int16_t PEN_ASC_SHR(const char* table, int32_t table_len, const char* file, int32_t file_len);
VELK_EXPORT [[nodiscard]] int16_t PEN_PLI_LES(const int16_t& table, const char* file, int32_t file_len);

// ---- Pen and font choice ----
// 0 with the chosen pen (1..127, 0 "farbneutral", -1 "keine Farbe" or
// "nicht zeichnen"), -1 when cancelled.
VELK_EXPORT int16_t PEN_WAHL(const int16_t& flags, const int16_t& row, const int16_t& column, int16_t& pen);
// Mask field of a pen number (16-bit value at the address the second argument holds).
VELK_EXPORT int16_t MAF_STIFT(const int16_t& flags, const velk::addr32_t& value, const int16_t& column);
VELK_EXPORT int16_t FNT_WHL(int16_t& font);
// Edits a pen table in the table editor (flag bit 0: view only).
VELK_EXPORT int16_t PEN_TED(const int16_t& flags, const int16_t& table);
VELK_EXPORT int16_t MAF_FONT(const int16_t& flags, const velk::addr32_t& value, const int16_t& column);
