// Plot texts: escape codes turned into a code list, the block laid out by a
// reference point, direction, height and alignment flags, and drawn stroke
// by stroke. Arguments are passed by reference.
#pragma once

#include <cstdint>

#include "velk/abi.h"

#pragma pack(push, 1)
// The text layout record shared with the plot writer.
struct TextLayout {
    uint8_t head[6];
    int16_t pen;
    int16_t flags;
    float x, y;
    float cosine, sine;
    float leader_x, leader_y;
    char text[120];
    int16_t text_length;
    char buffer[120];
    int16_t buffer_length;
    int16_t codes[121];
    int16_t code_count;
    int16_t lines;
    int16_t characters;
    float relative_width;
    int16_t font;
    float height;
    float slant;
    int16_t width_mode;
    float width_value;
    float start_x, start_y;
    float width;
    float block_height;
    float offset_x, offset_y;
};
#pragma pack(pop)
static_assert(sizeof(TextLayout) == 570, "shared record layout");

// Receives a point with a pen flag (0 move, 1 draw).
using PointOutput = void (*)(const float& x, const float& y, const int16_t& pen);

VELK_EXPORT int16_t TEXABM(TextLayout& record);
VELK_EXPORT void TEXZEI(const int16_t& mode, TextLayout& record, PointOutput output);
// The texts below are a field and its length followed by the characters
// used (at most 120 are laid out).
VELK_EXPORT int16_t TEXPZEI(const int16_t& mode, const char* text, int32_t text_len, const int16_t& length,
                            const float& x, const float& y, const float& leader_x, const float& leader_y,
                            const float& cosine, const float& sine, const int16_t& font, const float& height,
                            const float& slant, const int16_t& width_mode, const float& width_value,
                            const int16_t& flags, PointOutput output);
// Corners lower left, lower right, upper right, upper left.
VELK_EXPORT void TEXPKAS(const int16_t& box_mode, const char* text, int32_t text_len, const int16_t& length,
                         const float& x, const float& y, const float& cosine, const float& sine, const int16_t& font,
                         const float& height, const float& slant, const int16_t& width_mode, const float& width_value,
                         const int16_t& flags, float* corners_x, float* corners_y);
// At site-plan coordinates; drawn through SPLOT with the neutral transform.
VELK_EXPORT int16_t LGR_TEXZEI(const int16_t& mode, const char* text, int32_t text_len, const int16_t& length,
                               const double& x, const double& y, const double& leader_x, const double& leader_y,
                               const float& cosine, const float& sine, const int16_t& font, const float& height,
                               const float& slant, const int16_t& width_mode, const float& width_value,
                               const int16_t& flags);
VELK_EXPORT void LGR_TEXKAS(const int16_t& box_mode, const char* text, int32_t text_len, const int16_t& length,
                            const double& x, const double& y, const float& cosine, const float& sine,
                            const int16_t& font, const float& height, const float& slant, const int16_t& width_mode,
                            const float& width_value, const int16_t& flags, double* corners_x, double* corners_y);
VELK_EXPORT int16_t INFONT(const int16_t& font);
VELK_EXPORT int16_t CHKFNT(const int16_t& font);
VELK_EXPORT int16_t SYMEXI(const int16_t& symbol);
VELK_EXPORT int16_t SYMTXB(const int16_t& symbol);

#pragma GCC visibility push(default)
namespace vecdraw {
// The stroke fonts the texts are measured and drawn with: the pen and font
// library's unless a test puts its own in.
struct FontService {
    int16_t (*load)(int16_t font);
    int16_t (*exists)(int16_t font);
    int16_t (*width)(int16_t font, int16_t code);  // hundredths of the height
    // One character starting at (x, y) on the baseline along (cosine,
    // sine); advance: the width factor, or the step per character when
    // fixed; position 0 normal, 1 raised, -1 lowered. Points through output.
    void (*draw)(int16_t code, float x, float y, float cosine, float sine, float height, float advance, int16_t fixed,
                 float slant, int16_t position, int16_t decoration, int16_t mode, float stroke, PointOutput output);
};
void set_font_service(const FontService* fonts);  // nullptr: the pen and font library
// The inline symbol boxes (x1, y1, x2, y2); nullptr: the CAD core's table.
using SymbolBox = int16_t (*)(int16_t symbol, float& x1, float& y1, float& x2, float& y2);
void set_symbol_box(SymbolBox fn);
// The box of a symbol into box[4]; 0 when unknown (box -0.5 to 0.5).
int16_t symbol_box_of(int16_t symbol, float* box);
// Forgets the cached symbol box.
void forget_symbol_box();
}  // namespace vecdraw
#pragma GCC visibility pop
