// Helpers the layer sources share: layer records in the table, names as
// keys, messages with an insert, and the record count of a file.
#pragma once

#include <cstdint>
#include <string>

#include "sitelib/layers.h"
#include "velk/msgbox.h"

namespace sitelib::store {

// Number 0, names blank, the words zero.
void blank_record(LayerRecord& r);
bool read_layer_record(int16_t table, int16_t position, LayerRecord& r);
// Position 0 inserts: the record's position, or the table's status.
int16_t write_layer_record(int16_t table, int16_t position, const LayerRecord& r);
// The name as the table's key: blanks removed, upper case, blank-filled.
void normalised_name(const char* name, int32_t name_len, char key[kLayerNameLength]);
// A numbered message at position 4000 with an insert for its "#": the answer.
int16_t layer_message(int16_t text, const std::string& insert, int16_t kind = velk::msgbox::kKindError);
// The status-line field blank (a layer is active).
void clear_status_field();
// The journal of the layer editor: files of deleted layers removed, or
// every step undone.
void finish_journal(int16_t journal);
void roll_back_journal(int16_t journal);
// Nothing active: both copies 0, the name blank, the status field says so.
void no_active_layer();
// All data of one data type of a layer, through the presentation's drawer.
void draw_data(int16_t type, int16_t mode, int16_t layer);

}  // namespace sitelib::store
