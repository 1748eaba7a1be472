// Point-number helpers shared inside _PTBASE (store, number index, interface).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ptbase {

// The number field as the routines read it: at most 16 characters, ending
// at a NUL.
std::string_view number_field(const char* text, int32_t len);

// Syntax check (mode 0..3) of a number field; `compact` (room for the
// whole field) receives the compacted upper-case text, `length` its length.
// Results as PNR_SYNTX.
int syntax_check(int mode, std::string_view number, char* compact, int& length);

// Builds the 16-character key of a number. Results as PNR_EIN; `key` is
// written only on success.
int make_key(int mode, std::string_view number, char key[16]);

// The key of a number that is a run of 1 to 11 digits before blanks (the
// key make_key() gives it, kind 2, in any mode); false for any other text.
bool digits_key(const char* text, int32_t len, char key[16]);

// The display form of a 16-character key, in place.
void key_to_display(char key[16]);

}  // namespace ptbase
