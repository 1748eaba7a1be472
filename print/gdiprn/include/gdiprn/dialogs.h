// The interactive side of printer profiles: the printer and font lists of
// the settings' printers, the driver settings, page set-up and font choice
// masks, the profile mask and the profile table editor, and the profile
// working table the editor keeps until it saves.
#pragma once

#include <cstdint>

#include "velk/abi.h"

namespace gdiprn {
// Our driver settings (64 bytes, see device.h): a mark, the copy count and
// the orientation (1 portrait, 2 landscape) are the fields the driver
// settings mask edits.
constexpr char kSettingsMark[4] = {'V', 'D', 'M', '1'};
constexpr int16_t kPortrait = 1;
constexpr int16_t kLandscape = 2;

// A font description inside a profile (60 bytes): character set and pitch.
constexpr int kFontCharSet = 23;
constexpr int kFontPitch = 27;
constexpr int kFontOutPrecision = 24;
constexpr int kFontDescription = 60;
constexpr int kProfileNormalSize = 426;
constexpr int kProfileNarrowSize = 492;
constexpr int kProfileBottomMargin = 506;
constexpr int kProfileRightMargin = 510;
constexpr int kProfileServer = 302;
constexpr int kProfileShare = 334;

// Font list entries of DRU_QUERYFONTS: i32 flag, char[32] face name.
constexpr int kFontEntry = 36;

// Working table operations (the profile table editor's).
constexpr int16_t kWtDrop = -1;
constexpr int16_t kWtLoad = 1;
constexpr int16_t kWtCopy = 2;
constexpr int16_t kWtCopyWithSettings = 3;
constexpr int16_t kWtAppend = 4;
constexpr int16_t kWtDelete = 5;
constexpr int16_t kWtCount = 7;
constexpr int16_t kWtReplace = 8;
// Entry states.
constexpr int16_t kWtUnchanged = 1;
constexpr int16_t kWtChanged = 3;
constexpr int16_t kWtNew = 7;
constexpr int16_t kWtNewChanged = 10;
constexpr int16_t kWtMaxEntries = 80;
}  // namespace gdiprn

// mode 1: count := number of printers, result the entry width; mode 0:
// fills the buffer whose address `buffer` holds when count is large enough.
VELK_EXPORT int16_t DRU_QUERYPRINTERS(const int16_t& mode, velk::addr32_t& buffer, int16_t& count);
// `list` (by value) is the address of a variable holding the font list's
// address (0: none); flag 0 only counts. Result: fixed-pitch fonts.
VELK_EXPORT int16_t DRU_QUERYFONTS(velk::addr32_t list, const int16_t& flag);
VELK_EXPORT int16_t DRU_DOCPROP(const char* printer, int32_t printer_len, void* record);
VELK_EXPORT int16_t DRU_PAGESETUP(const char* printer, int32_t printer_len, void* record, void* unused);
// font: 60-byte description followed by the i16 size in points.
VELK_EXPORT int16_t DRU_CHOOFONT(const int16_t& mode, void* font);
VELK_EXPORT int16_t DRU_CONF(const int16_t& mode, void* record);
VELK_EXPORT [[nodiscard]] int16_t DRU_CONF_NUM(const int16_t& mode, const int16_t& profile, const int16_t& minimum);
// margins: top, left, bottom, right in millimetres (as in the profile).
VELK_EXPORT int16_t DRU_ROWCOLPAGE(const int16_t& which, const float* margins);
VELK_EXPORT float DRU_XYBLATT(const int16_t& which);
VELK_EXPORT int16_t DRU_DEFPROF(void* record);
VELK_EXPORT int16_t DRU_NETNAMES(void* record);
VELK_EXPORT int16_t DRU_DUMPCNF();
VELK_EXPORT int32_t DRU_TYPMINMAX(const int16_t& key, const int16_t& profile);
VELK_EXPORT int16_t PROFTAB();
// The profiles usable on this platform for drawing output: a heap table of
// 42-byte entries (i16 number, char[40] name), freed by a negative mode;
// result the number of the profile last used for drawings, else the first.
VELK_EXPORT int16_t DRU_TYP_TAB(const int16_t& mode, velk::addr32_t& table, int16_t& count, int16_t& entry_length);

#pragma GCC visibility push(default)
namespace gdiprn {
// The working table: operation, entry (from 1), the 552-byte record of the
// entry (copied in or out). Results as the operation says; -2701 unknown.
int16_t work_table(int16_t operation, int16_t entry, uint8_t* record);
bool work_table_active();
bool work_table_changed();
// Saves the working table into the store: 0 or the first failure.
int16_t work_table_save();
// The state of entry n (0 when there is none).
int16_t work_table_state(int16_t n);
// The export and import of the profile table editor: the user marks
// profiles and names a transport file; the import takes the profiles of a
// transport file into the working table. Profiles written or taken over.
int16_t export_dialog();
int16_t import_dialog();
}  // namespace gdiprn
#pragma GCC visibility pop
