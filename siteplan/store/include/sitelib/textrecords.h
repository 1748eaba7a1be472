// Texts of the site plan (data type 13): one record per text (84 bytes and
// its characters) and, as record -1 of every text file, the text parameter
// record with the file's version and the layer's text factor (texts are
// captured in drawing size; the factor turns sizes into metres). Routines
// ending in 32 take site-plan coordinates, the others graphic coordinates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "velk/abi.h"

namespace sitelib {

constexpr int32_t kTextBytes = 204, kTextChars = 120, kTextHead = 84;
constexpr int32_t kTextParameterBytes = 34, kTextParameterFurther = 28;
constexpr int16_t kTextVersionWritten = 7501;
// Flag 256 of the representation flags word: text factors follow the
// drawing scale.
constexpr int16_t kPlotFlagTextScale = 256;

// Text attribute bits.
constexpr int32_t kTextRight = 1, kTextLeft = 2, kTextAbove = 4, kTextBelow = 8, kTextDistance = 16;
constexpr int32_t kTextFlagWithReference = 1 << 8, kTextWithReference = 1 << 11, kTextUnderline = 1 << 12;
constexpr int32_t kTextProportional = 1 << 13, kTextFixedLength = 1 << 16;

// The memory forms below keep the Part's offsets (2-byte packing, asserted
// after them); a field the Part puts off its natural alignment is marked
// packed, so that the compiler refuses a reference bound to it.
#pragma pack(push, 2)
// The style of a text: what TXT_PINI sets (28 bytes from the code on).
struct TextStyle {
    int16_t code;
    int32_t attributes __attribute__((packed));
    int16_t font;
    float size;
    float second_size;
    float width;  // width factor
    float cosine, sine;
};

struct TextRecord {
    int32_t further1, further2;
    int32_t reference;  // point reference of the reference point
    double reference_x, reference_y;
    double x, y;  // position
    TextStyle style;
    float block_height, block_length;  // computed by the measuring
    int16_t lines;
    int16_t characters;
    char text[kTextChars];
    // Memory only.
    int16_t handle;  // the file it was read from or written to
    int16_t record;
    int16_t font_kind;  // 1, 2 with fixed total length, plus 10 for fixed width
    float offset_x __attribute__((packed)), offset_y __attribute__((packed));  // of the block from the position
};

struct TextParameters {
    int16_t version;
    float factor __attribute__((packed));  // text scale / 100
    uint8_t further[kTextParameterFurther];
};
#pragma pack(pop)

static_assert(sizeof(TextStyle) == 28 && offsetof(TextStyle, attributes) == 2 && offsetof(TextStyle, font) == 6 &&
                  offsetof(TextStyle, size) == 8 && offsetof(TextStyle, second_size) == 12 &&
                  offsetof(TextStyle, width) == 16 && offsetof(TextStyle, cosine) == 20 &&
                  offsetof(TextStyle, sine) == 24,
              "text style layout");
static_assert(sizeof(TextRecord) == 218, "text record layout");
static_assert(offsetof(TextRecord, reference) == 8 && offsetof(TextRecord, reference_x) == 12 &&
                  offsetof(TextRecord, reference_y) == 20 && offsetof(TextRecord, x) == 28 &&
                  offsetof(TextRecord, y) == 36 && offsetof(TextRecord, style) == 44 &&
                  offsetof(TextRecord, block_height) == 72 && offsetof(TextRecord, block_length) == 76 &&
                  offsetof(TextRecord, lines) == 80 && offsetof(TextRecord, characters) == 82 &&
                  offsetof(TextRecord, text) == kTextHead && offsetof(TextRecord, handle) == kTextBytes &&
                  offsetof(TextRecord, record) == 206 && offsetof(TextRecord, font_kind) == 208 &&
                  offsetof(TextRecord, offset_x) == 210 && offsetof(TextRecord, offset_y) == 214,
              "text record layout");
static_assert(sizeof(TextParameters) == kTextParameterBytes && offsetof(TextParameters, factor) == 2 &&
                  offsetof(TextParameters, further) == 6,
              "text parameter record layout");

// The fields of a stored text before its character count (bytes 0-81), the
// same in the text file and in the image of a text object.
__attribute__((visibility("default"))) void unpack_text_head(const uint8_t* d, TextRecord& t);
__attribute__((visibility("default"))) void pack_text_head(const TextRecord& t, uint8_t* d);
// A text record as stored (kTextHead bytes and its n characters, n checked by
// the caller) into t, the characters blank-filled.
__attribute__((visibility("default"))) void unpack_text(const uint8_t* d, int32_t n, TextRecord& t);

}  // namespace sitelib

VELK_EXPORT void TXT_DINI(sitelib::TextRecord& text);
VELK_EXPORT void TXT_PINI(sitelib::TextStyle& style);
// Reads a text (at most 204 bytes); the handle and record number always go
// to the memory fields. A stored character count outside 0..120 or past
// the bytes read gives kDamagedRecord.
VELK_EXPORT int16_t TXT_DLES32(int16_t& mode, const int16_t& handle, int16_t& record, int16_t& code,
                               sitelib::TextRecord& text);
// Writes 84 + n bytes with the block's box at the text factor. -255: a new
// text would get a number above 32767 (nothing written), or the text was
// stored as record 32767.
VELK_EXPORT [[nodiscard]] int16_t TXT_DSHR32(const int16_t& mode, const int16_t& handle, int16_t& record,
                                             const int16_t& code, sitelib::TextRecord& text, const float& factor);
VELK_EXPORT [[nodiscard]] int16_t TXT_DLES(int16_t& mode, const int16_t& handle, int16_t& record, int16_t& code,
                                           sitelib::TextRecord& text);
VELK_EXPORT [[nodiscard]] int16_t TXT_DSHR(const int16_t& mode, const int16_t& handle, int16_t& record,
                                           const int16_t& code, sitelib::TextRecord& text, const float& factor);
VELK_EXPORT [[nodiscard]] int16_t TXT_DLOE(const int16_t& mode, const int16_t& handle, const int16_t& record);
VELK_EXPORT int16_t TXT_KODE(const int16_t& ignored, const int16_t& layer, const int16_t& record);
VELK_EXPORT [[nodiscard]] int16_t TXT_PLES(const int16_t& handle, sitelib::TextParameters& parameters);
VELK_EXPORT [[nodiscard]] int16_t TXT_PSHR(const int16_t& handle, sitelib::TextParameters& parameters);
VELK_EXPORT int16_t TXT_FAKT(const int16_t& layer, float& factor);
// The layer's text scale dialog: 0, or -1 when cancelled (the factor stays).
VELK_EXPORT int16_t TXT_FMSK(float& factor);
VELK_EXPORT void TXT_ABM(sitelib::TextRecord& text);
VELK_EXPORT void TXT_ABM32(sitelib::TextRecord& text);
// Measures like TXT_ABM32 without placing the block, and gives the
// characters of the longest line and the width of the text in sizes at
// width factor 1 (0 and 0 when its font cannot be loaded).
VELK_EXPORT void TXT_LLBR32(sitelib::TextRecord& text, int16_t& count, float& width);
VELK_EXPORT void TXT_SKAL(sitelib::TextRecord& text);
VELK_EXPORT void TXT_ABST(sitelib::TextRecord& text);
// The current text (14 bytes): mode 0 gets it, other modes set it.
VELK_EXPORT void T_ACT(const int16_t& mode, uint8_t* value);

#pragma GCC visibility push(default)
namespace sitelib {
// The box (least x, least y, greatest x, greatest y) a text is stored with
// at the text factor, for the search of this library and for tests.
void text_box(const TextRecord& text, float factor, double* box);
// The representation flags word of the presentation, which lies above the
// store and hands it in when loaded (none: no flag is set). Mode 0 gives it
// (the presentation's TDATFLG form).
using RepresentationFlagsAccess = int16_t (*)(const int16_t& mode, int16_t& flags, int16_t& source);
void set_representation_flags_access(RepresentationFlagsAccess access);
}  // namespace sitelib
#pragma GCC visibility pop
