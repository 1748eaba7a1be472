// State of the site-plan store shared by its sources: the settings and the
// record-file table. Everything here is static state of the library, reset
// for tests by sitelib::store_reset.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

#include "sitelib/files.h"
#include "sitelib/settings.h"

namespace sitelib::store {

constexpr int32_t kLayerTextLength = 14;
constexpr int16_t kLayers = 100;  // layers 1 to 99, and 100 (named as 00)

// Record 10001: version word, plot representation file, plot file, sheet.
constexpr int32_t kPlvOffset = 2, kPlvLength = 24;
constexpr int32_t kPltOffset = 26, kPltLength = 14;
constexpr int32_t kSheetOffset = 40, kSheetLength = 12;

struct Settings {
    int16_t drawing_flags = 0;
    int16_t display_mask = 2;
    int16_t data_type = 0;
    int16_t active_layer = 0;
    std::array<char, kLayerTextLength> layer_text{};
    int16_t point_symbol = 2;
    int16_t point_colour = 7;
    float tolerance = 0.01f;
    float arc_tolerance = 0.001f;
    float line_tolerance = 0.0f;  // 0 until a session start or POLTOL sets it
    float scale = 1000.0f;        // kept across sessions unless record 10000 supplies one
    std::array<uint8_t, kPlotRecordSize> plot{};
    int16_t symbol_lines = 0;  // handle of the symbol-line definitions object
    int16_t symbol = 0;
    int16_t stored_points = 0;
    std::array<int16_t, kStoredPoints> point_codes{};
    std::array<float, kStoredPoints> point_x{};
    std::array<float, kStoredPoints> point_y{};
    int32_t object_c = 0, object_s = 0, object_f = 0;
    int16_t identifiers = 0;
    std::array<uint8_t, kKennbSize> identifier_table{};
    std::array<uint8_t, kLayers + 1> layer_state{};  // [1..100]
    // Values kept for the presentation, without an accessor here.
    std::array<int16_t, 3> point_display{4, 6, 5};
    int32_t point_display_word = 0;
    int16_t colour = 0;
    std::array<int16_t, 5> display{4, 2, 3, 5, 6};
    int16_t code_word = 0;     // record 10000 at 6
    int32_t code_setting = 0;  // record 10000 at 438
    bool loaded = false;       // LAG_EINST 1 ran in this load of the library
    // Record 10000 or 10001 could not be read at that load (not absent):
    // never written over.
    bool unreadable = false, plot_unreadable = false;
};

struct FileTable {
    int16_t count = 0;
    std::array<int32_t, kMaxFiles> entries{};
    // Triangle and contour files open as plain record files, by data type
    // << 8 | layer byte: they are checked, counted and closed as record
    // files. A set of bits, so that noting one needs no memory.
    std::bitset<65536> record_files;
    bool silenced = false;  // the user cancelled a version message
    // The manager's own copy of the active layer went to 0 when block memory
    // ran out: layer 0 asks for no layer while the session's active layer is
    // still this one and no routine has set the active layer since.
    int16_t active_dropped = 0;
};

Settings& settings();
FileTable& files();
void reset_settings();
void reset_spinner();
// The current line, tree, group, symbol and text as at load.
void reset_records();
void reset_current_text();
// The layer table handles, the remembered layer and the status-line field.
void reset_layers();
// The store's own state as at load; sitelib::store_reset adds the session's
// and the code tables'.
void store_reset();
// The number of records of the file of a data type and layer, from the open
// file or by its name.
int32_t records_of(int16_t type, int16_t layer);
// The record count and the close of an open file of the table, by the way it
// was opened (record file or triangle/contour table).
int32_t open_file_records(int16_t type, int16_t layer, int16_t handle);
[[nodiscard]] int16_t close_open_file(int16_t type, int16_t layer, int16_t handle, int16_t mode);
// The session end (LAGEND): every open file written back and closed, or
// with keep only those opened for direct access closed.
void close_at_session_end(bool keep);

// An entry of the table.
inline int32_t make_entry(int16_t type, int16_t layer, int16_t state) {
    return static_cast<int32_t>((static_cast<uint32_t>(type & 0xFF) << 24) |
                                (static_cast<uint32_t>(layer & 0xFF) << 16) | static_cast<uint16_t>(state));
}
inline int16_t entry_type(int32_t e) { return static_cast<int8_t>(static_cast<uint32_t>(e) >> 24); }
inline int16_t entry_layer(int32_t e) { return static_cast<int8_t>((static_cast<uint32_t>(e) >> 16) & 0xFF); }
inline int16_t entry_state(int32_t e) { return static_cast<int16_t>(static_cast<uint32_t>(e) & 0xFFFF); }

}  // namespace sitelib::store
