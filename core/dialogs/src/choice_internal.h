// The drop-down list shared by the choice field and the list wrapper.
#pragma once

#include <cstdint>
#include <string>

namespace velk::choice {

// Opens a framed list of `count` entries of `entry_length` bytes directly
// below the cell (row, column) of the active window (above it when it does
// not fit); each line shows `width` characters of an entry from byte `skip`.
// At most eight lines; more entries get a scroll bar. Result: the chosen
// entry (from 1), 0 when the list was cancelled.
int16_t drop_down(int16_t row, int16_t column, const char* entries, int16_t count, int16_t entry_length, int16_t skip,
                  int16_t width, int16_t current);

// A key of a status table as the user sees and types it: integer (and
// real) keys in decimal, byte-string and text keys as they stand.
std::string key_as_text(int16_t key_type, int16_t key_length, const uint8_t* key);

// Protocol texts of the lists.
constexpr int16_t kTxtPtxIndex = 21950;  // "EDK_PTX-PTIND"
constexpr int16_t kTxtList = 21951;      // "EDK_LIST"
constexpr int16_t kTxtListKey = 21952;   // "EDK_LIST-Taste "
constexpr int16_t kTxtListMark = 21953;  // "EDK_LIST nach TASTMARK"
constexpr int16_t kTxtListEnd = 21954;   // "EDK_LIST Ende"
constexpr int16_t kTxtWrapList = 21955;  // "EDL_LIST"
constexpr int16_t kTxtWrapText = 21956;  // "EDL_FUNK-PTIND"

}  // namespace velk::choice
