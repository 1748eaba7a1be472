// Layers of the site plan: the layer table SCHICHTN.STB in the project
// folder (a status table of 66-byte records keyed by the upper-cased layer
// name), one state byte per layer in memory (bit 0 drawn, bit 1 with it,
// bit 7 active), the active layer, and the drawing-order table built from
// the layer table. Layers are numbered 1 to 99.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "velk/abi.h"

namespace sitelib {
constexpr int32_t kLayerRecordSize = 66;
constexpr int32_t kLayerNameLength = 14;
constexpr int32_t kLayerLongNameLength = 40;
constexpr int16_t kMaxLayer = 99;
constexpr int32_t kLayerStatusLength = 50;
// The drawing modes of the layer drawing routines.
constexpr int16_t kDrawErase = 0, kDrawNormal = 1, kDrawHighlight = 2, kDrawMark = 10;

// Draws all data of one data type (kData*) of a layer in a drawing mode; it
// may set the layer negative. The presentation lies above the store and
// hands its drawer in when loaded; until then nothing is drawn.
using DataDrawer = void (*)(int16_t type, int16_t mode, int16_t& layer);
void set_data_drawer(DataDrawer drawer);

// A layer record in memory; the table holds it packed, field by field.
struct LayerRecord {
    int16_t number = 0;
    char name[kLayerNameLength];
    char long_name[kLayerLongNameLength];
    int16_t plot = 0;
    int16_t flags = 0;
    int16_t sequence = 0;
    uint8_t reserved[4] = {};
};
static_assert(sizeof(LayerRecord) == kLayerRecordSize && offsetof(LayerRecord, name) == 2 &&
                  offsetof(LayerRecord, long_name) == 16 && offsetof(LayerRecord, plot) == 56 &&
                  offsetof(LayerRecord, flags) == 58 && offsetof(LayerRecord, sequence) == 60 &&
                  offsetof(LayerRecord, reserved) == 62,
              "layer record layout");

// SHIDAT 2 (close) or 4 (write back, keep open) for a dialog: a layer table
// that cannot be written stays open with its changes and the user is told
// (23146 with its name). Answers what SHIDAT answered.
[[nodiscard]] int16_t store_layer_table(int16_t mode);
}  // namespace sitelib

// Opens the layer table: its handle (below 0 an error), count its records.
// Mode 1 creates it when there is no such file; 2 closes it (written back
// when changed); 4 writes it back and leaves it open; 0 and 3 only open.
VELK_EXPORT [[nodiscard]] int16_t SHIDAT(const int16_t& mode, int16_t& count);
// Writes the state bytes into the flag words of all records.
VELK_EXPORT void SCH_KLS();
// The position of the record of a layer (0 not found or layer 0; the
// table's status when it cannot be opened); the record is cleared first.
VELK_EXPORT int16_t SCH_SATZ(const int16_t& layer, sitelib::LayerRecord& record);
// Mode 0 by number (name and long name out), other modes by the exact name
// (layer and long name out). drawn: bit 0 of the flags. 0 found, 1 not.
VELK_EXPORT int16_t SCH_DATEN(const int16_t& mode, int16_t& layer, char* name, int32_t name_len, char* long_name,
                              int32_t long_name_len, int16_t& drawn);
// Finds a layer by its normalised name; mode 1 creates it when missing.
// Result: the position, 0 not found, 100 no free number, or a status.
VELK_EXPORT int16_t SCH_EINTRAG32(const int16_t& mode, const char* name, int32_t name_len, char* long_name,
                                  int32_t long_name_len, int16_t& layer, int16_t& count);
// The lowest free layer number (or -1), skipping the layers a journal of
// the layer editor names. Result 0, or -1 when a table cannot be had.
VELK_EXPORT int16_t SCH_NEUNR(int16_t& layer, const int16_t& journal);
// The plot switch of a layer; layer 0: the number of plotted layers.
VELK_EXPORT int16_t SCH_PLOT(const int16_t& layer);
// The drawing-order table: 0 creates, 1 fills anew, -1 deletes.
VELK_EXPORT void SCH_TAB_AUF(const int16_t& mode, int16_t& status);
// The next layer in drawing order with a record file of the data type
// (mode 1 starts and becomes 2); -250 when there is none.
VELK_EXPORT int16_t SCH_PNUM(int16_t& mode, const int16_t& type);
// Makes a layer active (0: none); mode 1 redraws the old and the new one.
// status: 0, the table's status when it cannot be opened (nothing changed)
// or when the change cannot be written (told with 23146; the change stays
// in the open table for its next write).
VELK_EXPORT void ASHSET(const int16_t& mode, const int16_t& layer, int16_t& status);
// Makes an existing layer active without drawing: the layer active before,
// or -1 (no table or no such layer: nothing changed; or the change could not
// be written: told with 23146, it stays in the open table).
VELK_EXPORT int16_t SETASH(const int16_t& layer);
// Sets (mode 1) or clears the mask bits of the layers selected by layer
// (above 0 that one, 0 all, below 0 all but -layer); 1 when a state byte
// changed, -1 when the change could not be written (told with 23146; it
// stays in the open table).
VELK_EXPORT int16_t SETSHF(const int16_t& mode, const int16_t& layer, const int16_t& mask);
// 0 remembers the active layer and makes none active, 1 makes the
// remembered one active again, 2 the remembered one, 3 the active one.
VELK_EXPORT int16_t SICASH(const int16_t& mode, int16_t& status);
// Redraws the active layer's data: 1 highlighted, 2 normal or erased.
VELK_EXPORT void AKTSHI(const int16_t& mode, int16_t& status);

#pragma GCC visibility push(default)
namespace sitelib {
// The status-line field: the first line of text 25000 when no layer is
// active, blank otherwise.
std::string layer_status_field();
void pack_layer(const LayerRecord& r, uint8_t out[kLayerRecordSize]);
void unpack_layer(const uint8_t in[kLayerRecordSize], LayerRecord& r);
// The handle of the drawing-order table, 0 when there is none.
int16_t drawing_order_table();
}  // namespace sitelib
#pragma GCC visibility pop
