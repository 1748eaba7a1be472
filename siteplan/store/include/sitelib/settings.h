// The site-plan settings: static state with one accessor per setting
// (mode 1 copies the setting to the caller's value, mode 2 sets it, other
// modes do nothing), defaults set at every session start, and the two
// project-file records 10000 (459 bytes, version 75) and 10001 (52 bytes,
// version 70) that keep them between sessions.
#pragma once

#include <cstdint>

#include "velk/abi.h"

namespace sitelib {
constexpr int32_t kSettingsRecordSize = 459;
constexpr int32_t kPlotRecordSize = 52;
constexpr int32_t kKennbSize = 2550;
constexpr int16_t kStoredPoints = 50;
// The active representation group record (a group table record) that
// record 10000 keeps for the code tables.
constexpr int32_t kGroupRecordSize = 290;
}  // namespace sitelib

// Simple accessors (mode, value).
VELK_EXPORT void LAG_GFLAG(const int16_t& mode, int16_t& value);
VELK_EXPORT void LAG_DFLAG(const int16_t& mode, int16_t& value);
VELK_EXPORT void LAG_IDART(const int16_t& mode, int16_t& value);
VELK_EXPORT void LAG_ISCHI(const int16_t& mode, int16_t& value);
VELK_EXPORT void LAG_PSYMB(const int16_t& mode, int16_t& value);
VELK_EXPORT void LAG_PFARBV(const int16_t& mode, int16_t& value);
VELK_EXPORT void LAG_TOL(const int16_t& mode, float& value);
VELK_EXPORT void LAG_PTOLR(const int16_t& mode, float& value);
VELK_EXPORT void LAG_PTOLR2(const int16_t& mode, float& value);
VELK_EXPORT void LAG_ISYM(const int16_t& mode, int16_t& value);
VELK_EXPORT void LAG_NSP(const int16_t& mode, int16_t& value);
VELK_EXPORT void LAG_OBJC(const int16_t& mode, int32_t& value);
VELK_EXPORT void LAG_OBJS(const int16_t& mode, int32_t& value);
VELK_EXPORT void LAG_OBJF(const int16_t& mode, int32_t& value);
VELK_EXPORT void LAG_IU_VELKL(const int16_t& mode, int16_t& value);
VELK_EXPORT void LAG_NKENN(const int16_t& mode, int16_t& value);
// The entry count of the record-file table (set: kept within 0..400).
VELK_EXPORT void LAG_NPV(const int16_t& mode, int16_t& value);
// Texts: the active layer's text (14), the plot representation file (24),
// the plot file (14), the sheet (12); copied blank-filled or cut.
VELK_EXPORT void LAG_SCHITX(const int16_t& mode, char* text, int32_t text_len);
VELK_EXPORT void LAG_PLVDAT(const int16_t& mode, char* text, int32_t text_len);
VELK_EXPORT void LAG_PLTDAT(const int16_t& mode, char* text, int32_t text_len);
VELK_EXPORT void LAG_BLTNAM(const int16_t& mode, char* text, int32_t text_len);
// Blocks copied byte for byte: record 10001 (52 bytes), the line
// identifiers of the macro lines (2550 bytes).
VELK_EXPORT void LAG_SZEICC(const int16_t& mode, uint8_t* block);
VELK_EXPORT void LAG_KENNB(const int16_t& mode, uint8_t* block);
// Values the presentation draws with, by index (others do nothing): the
// five site-plan colours; the point display (1 mark kind, 2 normal colour,
// 3 marked colour); the point labels (1 text size in pixels, 2 label bits,
// record 10000 at 438 and 440).
VELK_EXPORT void LAG_FARBS(const int16_t& mode, const int16_t& index, int16_t& value);
VELK_EXPORT void LAG_PDISP(const int16_t& mode, const int16_t& index, int16_t& value);
VELK_EXPORT void LAG_PBEZ(const int16_t& mode, const int16_t& index, int16_t& value);
// Stored points of the symbol line, index 1 to 50 (others do nothing).
VELK_EXPORT void LAG_KSP(const int16_t& mode, const int16_t& index, int16_t& value);
VELK_EXPORT void LAG_XSP(const int16_t& mode, const int16_t& index, float& value);
VELK_EXPORT void LAG_YSP(const int16_t& mode, const int16_t& index, float& value);
// The state byte of a layer 1 to 100: 1 gets it as a signed value, 2 sets
// it from the low byte.
VELK_EXPORT void LAG_KLS(const int16_t& mode, const int16_t& layer, int16_t& value);
// Entry n of the record-file table: LAG_KPVLES part 1 and 2 the bytes of the
// handle state, 3 the layer, 4 the data type (signed); LAG_DATPVLES part 1
// the handle (-32768 as it is), 2 layer + 256 x data type. An entry number
// outside the table leaves the value alone.
VELK_EXPORT void LAG_KPVLES(const int16_t& part, const int16_t& entry, int16_t& value);
VELK_EXPORT void LAG_DATPVLES(const int16_t& part, const int16_t& entry, int16_t& value);
// 0 starts the block system (its status); 1 ends it when the program was
// called to keep its data (0); other modes -1.
VELK_EXPORT int16_t LAG_OPTM(const int16_t& mode);
// The drawing scale 1 : scale: 1 gets, 2 sets (status 0); 0 asks for it in
// a mask (status 0 when taken, 4 when cancelled).
VELK_EXPORT void TXT_MASSTAB(const int16_t& mode, float& scale, int16_t& status);
// The defaults of a session start.
VELK_EXPORT void LAG_STANDARD();
// 1 loads the settings from the project file (result: the length read of
// record 10001, or its negative status); 2 saves them (-1 when they were not
// loaded since the library was loaded; else the status of the writes).
VELK_EXPORT int16_t LAG_EINST(const int16_t& mode);

#pragma GCC visibility push(default)
namespace sitelib {
// Writes the fields the settings hold into record 10000 (459 bytes) as the
// caller read it; the byte at 107, which the settings do not hold, stays.
void fill_settings_record(uint8_t* record);
// True when the last load (LAG_EINST 1) could not read record 10000 (a read
// error, not an absent record): the settings are defaults, never written
// over it.
bool settings_unreadable();

// Values of record 10000 that libraries above the store keep. Each hands
// its accessor in when loaded; until then the value is neither taken nor
// written (the record keeps what it held).
// The contour parameter text (14 characters): 1 gets, 2 sets.
using ContourTextAccess = void (*)(const int16_t& mode, char* text, int32_t text_len);
void set_contour_text_access(ContourTextAccess access);
// The area menu flag: 1 gets, 2 sets.
using AreaFlagAccess = void (*)(const int16_t& mode, uint8_t& flag);
void set_area_flag_access(AreaFlagAccess access);
// The representation flags word of the presentation: 1 gets, 2 sets.
using RepresentationWordAccess = void (*)(const int16_t& mode, int16_t& word);
void set_representation_word_access(RepresentationWordAccess access);
// The active representation group record of the code tables: read into
// and set from the record; released when the settings are saved, cleared
// with the standard settings.
struct GroupRecordKeeper {
    void (*get)(uint8_t* record);
    void (*set)(const uint8_t* record);
    void (*release)(const int16_t& mode);
    int16_t (*clear)(const int16_t& mode);
};
void set_group_record_keeper(const GroupRecordKeeper& keeper);
}  // namespace sitelib
#pragma GCC visibility pop
