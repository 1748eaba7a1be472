// The store as the other parts of _PTBASE use it.
#pragma once

#include <cstdint>

#include "ptbase/records.h"

namespace ptbase::store {

// The header in memory (valid while the store is open; zero before).
HD& memory_header();
bool is_open();
// Whether the store is open and holds a point (one call: searches ask it
// for every hit).
bool has_points();

// Record transfers through the one-record cache; results as PKS_CACHE.
[[nodiscard]] int read_record(int32_t index, PKS_SATZ& record);
[[nodiscard]] int write_record(int32_t index, const PKS_SATZ& record);
// Marks the store in use; results as PKS_HD_MARK.
[[nodiscard]] int mark();

// The file layouts of records (134 bytes) and header (52 bytes).
void record_to_bytes(const PKS_SATZ& record, uint8_t* bytes);
void record_from_bytes(const uint8_t* bytes, PKS_SATZ& record);
void header_to_bytes(const HD& header, uint8_t* bytes);
void header_from_bytes(const uint8_t* bytes, HD& header);

// A new record: all zero, blank key and remark.
void clear_record(PKS_SATZ& record);

// Date, time and user initials of the opening, written into HD and into the
// stamps of points changed while the database is open.
struct OpeningValues {
    char user[2] = {'-', '-'};
    int16_t date = 0;
    int16_t time = 0;
    bool taken = false;
};
OpeningValues& opening_values();
// Takes today's date and time and the user's initials.
void take_opening_values();

// The cursor of the older point interface, reset when the store is opened.
struct OlderCursor {
    int32_t last_index = 0;
    int32_t position = 0;
    char number[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
};
OlderCursor& older_cursor();

}  // namespace ptbase::store
