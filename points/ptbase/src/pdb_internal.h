// State of the point database interface shared by its parts: the open
// flag, the open word and the file set, the user-facing hooks, and the
// record conversions of the older store formats.
#pragma once

#include <cstdint>
#include <string>

#include "ptbase/records.h"

namespace ptbase::pdb {

struct OpenState {
    bool open = false;
    int16_t flags = 0;  // the open word of PDB_AUF
    int base = 1;       // PDB_NAME code of the set's store: 1, 11 or 21
};
OpenState& state();

// File name of a PDB_NAME code ("" for an unknown code).
std::string file_name(int code);

// Messages: kind, text number, the values for its "#" places, help id.
int16_t message(int16_t kind, int16_t text, const int32_t* values, int count, int16_t help = -1, int16_t position = 0);
// Closes the window a kind-10 message left open.
void close_message();
// Asks whether to stop (text n, 0 the default question): true to stop.
bool ask_stop(int16_t n);

// Writes the remark of a stored point as PDB_PBEM mode 2 does (a blank one
// deletes it), with its change stamp and flag words; over_protection lets
// the data check clean a protected remark. 0, -13 protected, -15, -17.
[[nodiscard]] int16_t write_remark(int32_t index, const char* remark, int32_t remark_len, bool over_protection);

// Enters a position into the coordinate index (PKFNEU); a refusal other than
// a full cell or a position out of range may have left the file short of
// entries, so the index is flagged for the rebuild. PKFNEU's result.
[[nodiscard]] int16_t index_position(int16_t key, double easting, double northing, int16_t code, int32_t index);
// After a record write that failed: the index entries made for `now` are
// taken back to those of `before`, the record as the store still holds it
// (nullptr for a new point: its entries are removed); what cannot be taken
// back flags its index for the rebuild at the next open.
void take_back_indexes(const PKS_SATZ* before, const PKS_SATZ& now, int32_t index);

// Closes the three files of the open set, without touching the open flag.
void close_files();

// The older store reader: mode 0 the header's record count, 1 the count
// from the file size. 0, or -1 (file missing, header unreadable).
[[nodiscard]] int older_header(const std::string& name, int mode, int16_t& rev, int32_t& records, HD* header = nullptr);
// Record length of a store version, 0 for an unknown one.
int32_t record_length(int16_t rev);
// Converts a record of an older version (70, 71, 7500) into a stored
// record; `number` receives the number as it was stored. False for other
// versions.
[[nodiscard]] bool convert_older(int16_t rev, const uint8_t* raw, PKS_SATZ& record, std::string& number);

// The star value of a key (0 when it is not a star number).
int32_t star_value(const char key[16]);

// The "ERR_" counter back to its state at load.
void reset_err_counter();

// True when the library's version text ends in "*": older stores are
// converted here.
bool converts_older();

}  // namespace ptbase::pdb
