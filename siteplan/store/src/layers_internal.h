// Helpers the layer sources share: layer records in the table, names as
// keys, messages with an insert, and the record count of a file.
#pragma once

#include <cstdint>
#include <string>

#include "sitelib/layers.h"
#include "velk/abi.h"
#include "velk/msgbox.h"

namespace sitelib::store {

// Number 0, names blank, the words zero.
void blank_record(LayerRecord& r);
bool read_layer_record(int16_t table, int16_t position, LayerRecord& r);
// Position 0 inserts: the record's position, or the table's status.
[[nodiscard]] int16_t write_layer_record(int16_t table, int16_t position, const LayerRecord& r);
// The name as the table's key: blanks removed, upper case, blank-filled.
void normalised_name(const char* name, int32_t name_len, char key[kLayerNameLength]);
// The row of a layer by its name: the name as stored first (the table's key
// is the name as typed, inner blanks and all), then its normalised form,
// then any layer whose name differs only in blanks or case; 0 or below
// when none is there.
int16_t find_layer_row(int16_t table, const char* name);
// A numbered message at position 4000 with an insert for its "#": the answer.
int16_t layer_message(int16_t text, const std::string& insert, int16_t kind = velk::msgbox::kKindError);
// The status-line field blank (a layer is active).
void clear_status_field();
// The drawing-sequence field of a layer mask: an integer field of 4 digits
// over the 16-bit `sequence` with a list of one entry, the number of records
// of the layer table + 1, written into `entry` (4 characters that must
// outlive the field). The list's handle for the mask, 0 when it could not
// be made; `inner` takes the integer field, which the caller deletes too.
int16_t sequence_field(int16_t table, const velk::addr32_t& sequence, char entry[4], int16_t field, int16_t& inner);
// The journal of the layer editor: files of deleted layers removed, or
// every step undone.
void finish_journal(int16_t journal);
void roll_back_journal(int16_t journal);
// Nothing active: both copies 0, the name blank, the status field says so.
void no_active_layer();
// All data of one data type of a layer, through the presentation's drawer.
void draw_data(int16_t type, int16_t mode, int16_t layer);

}  // namespace sitelib::store
