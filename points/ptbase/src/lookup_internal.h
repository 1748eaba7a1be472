// Finding a point by its number across the number index and the store.
#pragma once

#include <cstdint>
#include <string_view>

namespace ptbase {

// True while the point database is open (PDB_AUF to PDB_ZU).
bool database_open();

// The record index of the point with this number (its key built with the
// prefix "ERR" allowed); -9 when the number is not valid or not there. A
// key that leads to a record that cannot be read or is deleted flags the
// number index for rebuilding and counts as not there.
int32_t find_point(std::string_view number);

}  // namespace ptbase
