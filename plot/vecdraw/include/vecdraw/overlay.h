// Drawing finished plot files over the site plan: the drawing state (output
// kind, transform, output routines), the overlay setting kept in the
// project file, the drawing of plot records and the plot-object picker.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vecdraw/texts.h"
#include "velk/abi.h"

VELK_EXPORT void VECDRAW();
VELK_EXPORT void KOTPAR(const float& x0, const float& y0, const float& scale, const float& cosine, const float& sine);
VELK_EXPORT void LPL_INI(const int16_t& ignored);
VELK_EXPORT void LPL_END();
VELK_EXPORT void LPL_ALL(const int16_t& ignored);
VELK_EXPORT void LPL_ZEICH(const int16_t& code);
// The length of the result text, or -1.
VELK_EXPORT int16_t PLT_OWHL(const int16_t& flags, char* result, int32_t result_len);

#pragma GCC visibility push(default)
namespace vecdraw {

constexpr int16_t kOverlayCheck = 7500;
constexpr int16_t kOverlayRecord = 12120;
constexpr int16_t kPlotDirRecord = 20070;

#pragma pack(push, 1)
struct OverlaySetting {
    int16_t check;
    int16_t flags;  // bit 0 shown, bit 1 drawn successfully
    char name[14];
};
#pragma pack(pop)
static_assert(sizeof(OverlaySetting) == 18, "stored as an 18-byte record");

OverlaySetting& overlay();
int16_t& output_kind();
// Maps a plot point through the current transform.
void transform(float x, float y, float& tx, float& ty);
// Transforms a point and hands it to the line routine.
void point_out(const float& x, const float& y, const int16_t& pen);
// The line routine (SPLOT unless a test replaces it; nullptr: SPLOT).
void set_line_output(PointOutput fn);
PointOutput line_output();

// Draws an open plot file's site-plan layers: 0, -1 empty name, the open
// status, -2 no layer object, -3 none stored.
int16_t draw_plot_file(const char* name, int32_t name_len);

// An arc or ellipse element.
struct Arc {
    float cx = 0, cy = 0;
    float r1 = 0, r2 = 0;
    float start = 0, end = 0;
    float cosine = 1, sine = 0;
};
// Draws an arc as a polyline through output; pen mode 1, 2, -1 or -2.
void draw_arc(const Arc& arc, int16_t pen_mode, PointOutput output);
// Draws the records from the current memory area position onwards.
int16_t draw_records();

// A symbol record (0x50 to 0x52) as an element.
struct SymbolElement {
    int16_t symbol = 0;
    float x = 0, y = 0;
    float size = 1, size2 = 1;
    float cosine = 1, sine = 0;
};
SymbolElement symbol_element(const uint8_t* record);
// The strokes of a symbol definition (x, y pairs; x above 10000 ends a
// stroke); false when the symbol has none. For tests; nullptr: the CAD
// core's symbol cache.
using SymbolStrokes = bool (*)(int16_t symbol, const float*& points, int16_t& count);
void set_symbol_strokes(SymbolStrokes fn);
// Draws symbol strokes at a position with two sizes and a direction.
void draw_symbol_at(int16_t symbol, float x, float y, float size, float size2, float cosine, float sine,
                    PointOutput output);
// Draws a symbol as a character of a text line at (x, y) in the direction
// (cosine, sine) and moves (x, y) on by its advance: its left edge at the
// position and its y = 0 on the baseline, scaled by size / w x 0.8 in fixed
// pitch (advance: size) or height x size (advance 1.2 x scale x w, halved
// when raised or lowered); slanted, raised (script > 0) or lowered (< 0),
// underlined (decoration 1, 2) or overlined (-1) with the text. An
// unknown symbol draws nothing and leaves the position.
void ZEICHEN_STRICHE(int16_t symbol, float& x, float& y, float size, float height, float cosine, float sine,
                     bool slanted, float slant, bool fixed, int16_t script, int16_t decoration, PointOutput output);
// Fills a text layout record from a text head record.
bool text_head(const uint8_t* record, TextLayout& text);
// The configured plot directory as "<NAME>" (empty: none); read at the
// first use and again for a non-zero argument.
const std::string& plot_directory(int16_t again);

// The full path of a plot-file name (the plot-file library's path hook):
// its length, or negative when it cannot be resolved or does not fit.
int16_t plot_path(int16_t mode, const char* name, int32_t name_len, char* path, int32_t path_len);

// The rows of the plot-object picker and the picker itself: it returns the
// picked 8-character name, empty for none; nullptr: the table window.
struct ObjectRow {
    char name[8];
    char type;
    char text[40];
};
using ObjectPicker = std::string (*)(const std::vector<ObjectRow>& rows);
void set_object_picker(ObjectPicker fn);

// Chooses a plot file in the project file overview (name 14 characters):
// 0 when one was chosen; nullptr: the overview itself.
using FileChooser = int16_t (*)(int16_t flags, char* name);
void set_file_chooser(FileChooser fn);

// The message box of the overlay (number and the file name); tests replace it.
using MessageFn = void (*)(int16_t number, const char* name);
void set_message(MessageFn fn);

}  // namespace vecdraw
#pragma GCC visibility pop
