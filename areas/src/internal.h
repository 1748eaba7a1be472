// Record layouts and module state shared by the area library's sources.
#pragma once

#include <cstdint>
#include <cstring>

#include "velk/le.h"

namespace flaeche {

// Area record FL_SATZ and partial-area record TF_SATZ: 400 bytes each.
constexpr int kRecLen = 400;
constexpr int kNameLen = 14;
constexpr int kOffIzufl = 14, kOffIber = 16, kOffFber = 18, kOffFred = 26, kOffIsoll = 34, kOffFsoll = 36;
constexpr int kOffZeile = 44, kOffKode = 284;
constexpr int kOffFlIzei = 286, kOffFlTfkey = 288;
constexpr int kOffTfIfabs = 286, kOffTfIvz = 288, kOffTfXko = 290, kOffTfYko = 298, kOffTfUber = 306, kOffTfUsch = 314,
              kOffTfLinref = 322;
// Display table rows: the record, the code designation and the difference.
constexpr int kRowLen = 448, kOffRowText = 400, kOffRowDiff = 440;

// The storage kernel's status for a record that does not exist.
constexpr int16_t kMissing = -903;

constexpr int32_t kVersionKey = -1;
constexpr int32_t kAreaTableKey = -2;
constexpr int16_t kVersion = 7500;
constexpr int16_t kConfigRecord = 10250;
constexpr int kSettingsLen = 118;
constexpr int kFormulaLen = 100;

inline int16_t i16(const uint8_t* r, int off) { return velk::get_i16(r + off); }
inline double f64(const uint8_t* r, int off) { return velk::get_f64(r + off); }
inline void set_i16(uint8_t* r, int off, int16_t v) { velk::put_le16(r + off, static_cast<uint16_t>(v)); }
inline void set_f64(uint8_t* r, int off, double v) { velk::put_f64(r + off, v); }
// Record number of a line reference (first 16 bits), its layer and data type.
inline int16_t ref_record(const uint8_t* ref) { return velk::get_i16(ref); }

struct State {
    int16_t file = 0, areas = 0, parts = 0, area = 0, part = 0, edit_table = 0, edit_entry = 0;
    uint8_t settings[kSettingsLen] = {};
};
State& state();

// The file name as passed to the storage kernel.
extern const char kFileName[12];
constexpr int32_t kFileNameLen = 11;

// A new empty name table (area or partial area) in memory.
[[nodiscard]] int16_t new_name_table();

}  // namespace flaeche

namespace flaeche {
// Ending the area management: the current area loses its highlight.
void redraw_current_on_close();
}  // namespace flaeche

namespace flaeche {
// The substitute triangle of a partial area whose line is gone: tip at the
// reference point, base sqrt(2|area|) to the north (4 points, closed).
void triangle(double x, double y, double area, double* xy);
}  // namespace flaeche
