// Protocols of long operations: classified messages written at once or
// collected and counted per key, in a text file under a temporary name; a
// result window counts them per class and lets the user list, print or
// save the file.
#pragma once

#include <cstdint>

#include "velk/abi.h"

namespace sitelib {
// Message classes of the standard class table.
constexpr int16_t kProtComment = 1;
constexpr int16_t kProtInformation = 2;
constexpr int16_t kProtWarning = 3;
constexpr int16_t kProtError = 4;
constexpr int16_t kProtFatal = 5;
constexpr int16_t kProtDetail = 6;

// The file of a protocol in use (empty when the handle is unknown), and its
// number of head lines, for callers and tests.
__attribute__((visibility("default"))) const char* protocol_file(int16_t handle);

int32_t prot_obj_hand(const int16_t& message, void* record, void* a, void* b);
}  // namespace sitelib

// Mode bit 0 appends to an existing file, bit 8 writes no head. The key
// length and the address of a compare routine (a `StbCompare`) order
// collected messages by the caller's key; titles: a text number, 0 the
// default title, below 0 the text-with-variables buffer. The handle, or -2.
VELK_EXPORT [[nodiscard]] int16_t PROT_AUF(const int16_t& mode, const char* name, int32_t name_len,
                                           const int16_t& key_length, const int32_t& compare,
                                           const int16_t& extra_classes, const int16_t& title);
// Mode 0 writes at once, others collect. Text number above 0 loads it; 0
// with class 1 a comment line; else the buffer as the caller left it. A
// non-empty insert fills its first "#" place. The value is the address of
// the caller's key when the protocol has one.
VELK_EXPORT [[nodiscard]] int16_t PROT_SHR(const int16_t& mode, const int16_t& handle, const int16_t& number,
                                           const int16_t& kind, const int16_t& text, const char* insert,
                                           int32_t insert_len, const int16_t& insert_length, const int32_t& value);
// Writes the collected messages; mode 1 then shows the result window.
VELK_EXPORT int16_t PROT_ALL(const int16_t& mode, const int16_t& handle);
// As PROT_ALL, then deletes the protocol.
VELK_EXPORT [[nodiscard]] int16_t PROT_ZU(const int16_t& mode, const int16_t& handle);
