// Label lines of the network drawing: items joined by a separator, a new
// text line ("$\") after every so many items. All arguments by reference.
#pragma once

#include <cstdint>

#include "kanal/network.h"
#include "kanal/record.h"
#include "velk/abi.h"

// Item count 0, line number 1, the 120-character line blank. Result 0.
VELK_EXPORT [[nodiscard]] int16_t KB_INI(const int16_t& mode, char* line, int32_t line_len);
// Appends the item (40) to the line (120) and then the separator (5), or
// "$\" when the line holds its items for this text line. -1, the line
// unchanged, when it would pass 120 characters.
VELK_EXPORT int16_t KB_ADD(const int16_t& mode, const int16_t& per_line, const char* separator, int32_t separator_len,
                           const char* item, int32_t item_len, char* line, int32_t line_len);
// Removes the trailing "$\" or the trailing separator character; length the
// line's new trimmed length. Result 0.
VELK_EXPORT [[nodiscard]] int16_t KB_END(const int16_t& mode, char* line, int32_t line_len, int16_t& length);

#pragma GCC visibility push(default)
namespace kanal {
// The item builders count each item they build (and take it back when
// they cannot build it).
void count_label_item(int delta);
int16_t label_item_count();
}  // namespace kanal
#pragma GCC visibility pop

// ---- Label templates ----
// Two stores (1 and 2) of 42-byte records: 16-bit key and a 40-character
// template; the first record with a key answers.

#pragma pack(push, 1)
struct KB_RECORD {
    int16_t key;
    char text[40];
};
#pragma pack(pop)
static_assert(sizeof(KB_RECORD) == 42, "template record");

// Flags bit 0: closes the store and empties it. Otherwise (bit 1 first
// empties the count) appends the 42-byte entries of the text. Result 0.
VELK_EXPORT int16_t KB_PTB(const int16_t& flags, const int16_t& store, const int16_t& text);
// The key's template into the text-with-variables buffer: that load's
// result, 1 when the key is not in the store (the buffer left as it was).
VELK_EXPORT int16_t KB_PTV(const int16_t& store, const int16_t& key);
// The key's record: 0, or 1 (record cleared) when the key is absent.
VELK_EXPORT [[nodiscard]] int16_t KB_LES(const int16_t& store, const int16_t& key, KB_RECORD& record);
// Replaces the template of the key: status 0, or 1 when the key is absent.
VELK_EXPORT int16_t KB_ERSE(const int16_t& store, const int16_t& key, const char* text, int32_t text_len,
                            int16_t& status);

// ---- Item texts ----
// Each builds one label item into the 40-character result from the
// template of the store and returns 0, or -1 for a code it does not know
// or a value it cannot give. Each counts its item (taken back for -1).

// Manhole items: 1 name, 2 cover, 3 easting, 4 northing, 6 diameter, 7 type,
// 8 foundation, 10-17 inflow i (invert and name of the arriving pipe),
// 18-25 outflow i, 26 depth to the manhole bottom, 1157 empty.
VELK_EXPORT int16_t KB_SCHA(const int16_t& mode, const int16_t& store, const int16_t& code, const VS& header,
                            const IS& record, char* result, int32_t result_len);
// Pipe items 1 to 11; format bit 2 slope in per mille, bit 3 in percent,
// neither as a ratio.
VELK_EXPORT int16_t KB_HALT(const int16_t& mode, const int16_t& store, const int16_t& code, const int16_t& format,
                            const VS& header, const IS& record, char* result, int32_t result_len);
// 7 channel number, 8 pipe number, 9-14 hydraulic values.
VELK_EXPORT int16_t KB_NUMM(const int16_t& mode, const int16_t& store, const int16_t& code, const VS& header,
                            const IS& record, char* result, int32_t result_len);
// Start (KB_SANF) and end (KB_SEND) values: 1 invert, 2 water level, 3 energy level.
VELK_EXPORT int16_t KB_SANF(const int16_t& mode, const int16_t& store, const int16_t& code, const VS& header,
                            const IS& record, char* result, int32_t result_len);
VELK_EXPORT int16_t KB_SEND(const int16_t& mode, const int16_t& store, const int16_t& code, const VS& header,
                            const IS& record, char* result, int32_t result_len);
// Code 1: the first 18 characters of the given text.
VELK_EXPORT int16_t KB_DIN(const int16_t& mode, const int16_t& store, const int16_t& code, const VS& header,
                           const char* text, int32_t text_len, char* result, int32_t result_len);
// Crossing items 1200 to 1204 of a crossing record (station, invert,
// height, width, text).
VELK_EXPORT int16_t KB_KREUZ(const int16_t& mode, const int16_t& store, const int16_t& code, const VS& header,
                             const void* crossing, char* result, int32_t result_len);

// ---- Column names and dotted numbers ----
// The index-th 14-byte entry (16-bit code, 12-character name) of the text;
// 0, or -1 (code 0, name blank) when the text has no such entry.
VELK_EXPORT int16_t KDB_FELD(const int16_t& text, const int16_t& index, void* entry);
// Four values as " 1. 2. 3" in 12 places, blank from the dot behind the
// last non-zero value.
VELK_EXPORT void KDB_PNUMM(const int16_t* values, char* text, int32_t text_len);
// KDB_PNUMM; mode 4 removes the blanks and upper-cases.
VELK_EXPORT void KDB_MNUM(const int16_t& mode, const int16_t* values, char* text, int32_t text_len);
// The number's eight digits as four two-digit values; mode 2 removes the
// blanks.
VELK_EXPORT void KDB_FNUM(const int16_t& mode, const int32_t& number, char* text, int32_t text_len);
