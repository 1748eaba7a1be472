// State and helpers shared by the plot-file sources. Every library that
// builds these sources has its own copy of this state.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "plotfile/memarea.h"

#ifndef PLOTFILE_CHECKED
#define PLOTFILE_CHECKED 0
#endif

namespace plotfile {

// _PLOT's copy checks an area before reading it and protocols its heap tables.
constexpr bool kChecked = PLOTFILE_CHECKED != 0;

constexpr int32_t kGrowth = 10240;
constexpr int16_t kDamaged = -9;
constexpr int kMaxRecord = 129;

struct Area {
    int16_t table = 0;  // 0: none current
    PltHeapTable d{};
    int32_t last = 1;
    int32_t next = 1;
    int32_t saved_last = 1;
    int32_t saved_next = 1;
};
Area& area();

// The record-length table (index: type byte) and its version.
uint8_t* lengths();
int16_t& lengths_version();

// The status table of the memory tables (0: closed) and the work tables.
int16_t& status_table();
PltHeapTable& work_table(int i);  // 0 BTMP, 1 UNDO, 2 REDO, 3 the unnamed one

// One line on the protocol unit 99, of its parts in order. A trace only: a
// line that memory cannot be had for is dropped, never the work it reports.
// Lines are code page 850 bytes, as every protocol file: umlauts go as
// escapes ("\x84" for a-umlaut), never as the source's UTF-8.
void protocol(std::initializer_list<std::string_view> parts) noexcept;
inline void protocol(std::string_view line) noexcept { protocol({line, {}}); }
// "*** FEHLER *** " and the text; always 1.
int16_t fail(std::string_view text);
// The consistency check before a read; always passes in the unchecked copy.
bool check(int16_t place, int32_t position, const PltHeapTable& d);
// Bytes p .. p + n - 1 of an area lie in its block and its data.
bool inside(const PltHeapTable& d, int64_t position, int64_t n);
inline uint8_t* at(const PltHeapTable& d, int32_t position) {
    return velk::from_addr<uint8_t>(static_cast<velk::addr32_t>(d.address)) + (position - 1);
}
std::string fmt(int64_t value, int width);

// Host hooks: internal routines of the library that builds these sources.
void hook_change(int16_t mode, int32_t position, int32_t length);
// A memory table is about to be deleted.
void hook_table_deleted(int16_t table);
void hook_prot(int16_t mode);
int16_t hook_verw(int16_t mode);
void hook_obj(int16_t mode);
int16_t hook_eins();
int16_t plt_pfad(int16_t mode, const char* name, int32_t name_len, char* path, int32_t path_len);

// The point routine and the clip code of the polyline of the scan-line
// engine (VEKTOR_ZUG).
void hook_polyline_point(const float& x, const float& y, const int16_t& pen);
int16_t hook_clip_code(float x, float y);

// Beeps and shows the message that follows the memory protocol; the
// checking host supplies it.
void show_memory_message(int16_t number);

// Entries in the plot file table (0 when it is closed).
int16_t file_count();

// The version text of the plot-file library (mode 0 or less: the version).
void VERS_DRAFTER(char* text, int32_t text_len, int16_t mode);

// The two values of the plot settings block (-1: not given).
int16_t* plot_settings();

// The object table is closed and opened with the library.
int16_t objects_open();
void objects_close();

// Drops a plot file still being written: the previous plot stays.
void abandon_file();

}  // namespace plotfile
