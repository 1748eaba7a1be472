// The printer layer: printer profiles kept in the general configuration,
// the print job on a profile's printer (the platform's print device), and
// list text output. Every routine returns a 16-bit status: 0 or positive on
// success, a negative code on failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velk/abi.h"

namespace gdiprn {
// Printer profile record: 552 bytes as stored.
constexpr int kProfileSize = 552;
constexpr int kProfileName = 2;          // char[40]
constexpr int kProfilePrinter = 42;      // char[260]
constexpr int kProfileNormalFont = 366;  // 60-byte font description
constexpr int kProfileNormalColumns = 428;
constexpr int kProfileNormalLines = 430;
constexpr int kProfileNarrowFont = 432;
constexpr int kProfileNarrowColumns = 494;
constexpr int kProfileNarrowLines = 496;
constexpr int kProfileTopMargin = 498;
constexpr int kProfileLeftMargin = 502;
constexpr int kProfilePageWidth = 516;
constexpr int kProfilePageHeight = 520;
constexpr int kProfilePlatform = 524;
constexpr int kProfileSettingsLength = 526;
constexpr int kProfileSettingsAddress = 528;
// Inside a font description: height (i32), width (i32), face name (char[32]).
constexpr int kFontHeight = 0;
constexpr int kFontWidth = 4;
constexpr int kFontFace = 28;

// Driver settings of a profile: our own fixed-size record.
constexpr int kSettingsSize = 64;
constexpr int kSettingsCopies = 6;
constexpr int kSettingsOrientation = 8;
constexpr int kSettingsPaperSize = 10;
constexpr int kSettingsPaperLength = 12;  // tenths of a millimetre
constexpr int kSettingsPaperWidth = 16;
constexpr int kSettingsFields = 20;

// Print request: 1560 bytes.
constexpr int kRequestSize = 1560;
constexpr int kRequestMix = 2;  // u8: the raster operation of the pens, 0..7
constexpr int kRequestFile = 4;
constexpr int kRequestFileLength = 14;
constexpr int kRequestPens = 18;
constexpr int kRequestCopies = 1542;
constexpr int kRequestPaperWidth = 1544;
constexpr int kRequestPaperLength = 1548;
constexpr int kRequestRotation = 1552;
constexpr int kRequestPenScaling = 1556;

constexpr int kTargetEntry = 42;  // i16 code, char[40] name

// Operations of DRU_FONT: create the font of a profile's selector, ask the
// selector of the font made, ask whether one was made, release it.
constexpr int16_t kFontCreate = 120;
constexpr int16_t kFontSelector = 121;
constexpr int16_t kFontMade = 122;
constexpr int16_t kFontRelease = 123;
}  // namespace gdiprn

// ---- Profiles ----
VELK_EXPORT int16_t DRU_ANZPROFS();
VELK_EXPORT int16_t DRU_GETTYP(const int16_t& profile, void* record);
VELK_EXPORT int16_t DRU_VELKTYP(const int16_t& profile, void* record);
VELK_EXPORT [[nodiscard]] int16_t DRU_SETTYP(const int16_t& profile, void* record);
VELK_EXPORT int16_t DRU_ADDTYP(void* record);
VELK_EXPORT [[nodiscard]] int16_t DRU_DELTYP(const int16_t& profile);
VELK_EXPORT int16_t DRU_PROFNAME(const int16_t& profile, char* name, int32_t name_len);
VELK_EXPORT int16_t DRU_PROFNUMMER(const char* name, int32_t name_len);
VELK_EXPORT [[nodiscard]] int16_t DRU_OPENPROF(void* record);
VELK_EXPORT int16_t DRU_CLOSEPROF();
// Output targets of the list print mask: a heap table of 42-byte entries
// (freed by a negative mode); result the code of the preselected entry.
VELK_EXPORT int16_t DRU_TYP_TAB_TEXT(const int16_t& mode, velk::addr32_t& table, int16_t& count, int16_t& entry_length,
                                     const int16_t& font_kind, const int16_t& minimum);
VELK_EXPORT int16_t DRU_FONT_TAB(const int16_t& profile, void* table, const int16_t& minimum, const int16_t& font_kind);
VELK_EXPORT int16_t DRU_FONTNAM_TAB(const int16_t& profile, char* names, int32_t names_len);

// ---- Print job ----
VELK_EXPORT [[nodiscard]] int16_t DRU_INI(const int16_t& output_mode, const void* request, const char* document,
                                          int32_t document_len);
VELK_EXPORT [[nodiscard]] int16_t DRU_END();
VELK_EXPORT int16_t DRU_JOBRUNNING();
VELK_EXPORT int16_t DRU_NEWPAGE();
VELK_EXPORT int16_t DRU_TEXT(const int16_t& line_mode, const int16_t& whole, const char* text, int32_t text_len,
                             const int16_t& unused1, const int16_t& unused2, const int16_t& length);
VELK_EXPORT int16_t DRU_RAND();
VELK_EXPORT int16_t DRU_FONT(const int16_t& operation, const int16_t& selector, const int16_t& profile);
VELK_EXPORT [[nodiscard]] int16_t DRU_BL_INI(const int16_t& page, const float& width_cm, const float& height_cm,
                                             const float& scale);
VELK_EXPORT [[nodiscard]] int16_t DRU_BL_END();
// Page size of a profile in centimetres (the status of reading the profile);
// DRU_TYP_PARA gives it 0.1 cm smaller each way.
VELK_EXPORT int16_t DRU_BL_SIZE(const int16_t& profile, float& width_cm, float& height_cm);
VELK_EXPORT int16_t DRU_TYP_PARA(const int16_t& profile, float& width_cm, float& height_cm);
VELK_EXPORT float DRU_DEVPAR(const int16_t& key);
VELK_EXPORT int16_t DRU_SETCOPIES(const int16_t& operation, const int16_t& count);
VELK_EXPORT [[nodiscard]] int16_t DRU_READDEVMODE(const int16_t& operation, const velk::addr32_t& settings);
VELK_EXPORT int16_t DRU_PROT99(const char* text, int32_t text_len, int32_t length);

// ---- Drawing output ----
// The print palette from a description (version, count, entries of red,
// green, blue and flags) at that address, or the default one for 0; the
// palette's handle.
VELK_EXPORT int16_t DRU_CREATEPAL(const velk::addr32_t& description);
VELK_EXPORT int16_t DRU_PEN(const int16_t& pen);
// 0 move, 1 draw, -1 flush (polyline); 10 start, 11 point, 12 close and fill.
VELK_EXPORT int16_t DRU_PKT(const int32_t& x, const int32_t& y, const int16_t& operation);
VELK_EXPORT int16_t DRU_RECT(const int32_t& x, const int32_t& y, const int32_t& w, const int32_t& h,
                             const uint16_t& colour);
VELK_EXPORT int16_t DRU_DC_KOR(const float& x_cm, const float& y_cm, int32_t& x, int32_t& y);
// Points (i32 pairs) become device coordinates in place.
VELK_EXPORT int16_t DRU_CLIPPOL(const int16_t& mode, int32_t* points, const int32_t& count);
VELK_EXPORT int16_t DRU_CLIPSET(const int16_t& mode);
// 0 stores the 10-byte bitmap-page parameters, 1 returns them.
VELK_EXPORT int16_t DRU_BMPPARA(const int16_t& operation, void* buffer);
VELK_EXPORT int16_t DRU_BMPFILE(const char* name, int32_t name_len, const int16_t& x, const int16_t& y,
                                const int16_t& w, const int16_t& h);
// The same at text cells: column x cell width, line x line height.
VELK_EXPORT int16_t DRU_BMP_ZS(const char* name, int32_t name_len, const int16_t& line, const int16_t& column,
                               const int16_t& columns, const int16_t& lines);
// Transparent colour of raster images: operation 0 gets it, 1 sets it.
VELK_EXPORT int16_t DRU_TCOL(int32_t operation, int16_t& red, int16_t& green, int16_t& blue);
// A raster image (40-byte header with its colours, rows): opaque, or
// leaving out the transparent colour; all arguments by value.
VELK_EXPORT int16_t DRU_RAST(int32_t transparent, int32_t stretch, int32_t x, int32_t y, int32_t w, int32_t h,
                             const void* header, const void* bits);
// A rectangle filled with a colour through a raster image.
VELK_EXPORT int16_t DRU_COLR(int32_t x, int32_t y, int32_t w, int32_t h, int32_t red, int32_t green, int32_t blue);

#pragma GCC visibility push(default)
namespace gdiprn {
// For tests: no job, no open printer, the copy count back to 1.
void reset_device();
// The platform code: 200, the NT family.
int16_t platform_code();
// Transport files of profiles (the export and import of the profile table
// editor): writes the profiles of those numbers, the count written or -1;
// reads every profile (record and settings) of a file, the count or -1
// with "Ungültiges Format!" for a file that is not one.
int16_t export_profiles(const std::string& file, const std::vector<int16_t>& numbers);
int16_t read_transport(const std::string& file, std::vector<std::vector<uint8_t>>& profiles);
// For tests: the platform job of the open printer, and whether the stored
// clip region is a rectangle.
int32_t job_handle();
bool clip_is_rectangle();
// For tests: the numbers of the messages shown since the last reset.
const std::vector<int16_t>& messages_shown();
}  // namespace gdiprn
#pragma GCC visibility pop
