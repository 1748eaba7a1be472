// File names and paths: joining, splitting, testing and normalising the
// system's names (NUL-terminated, code page 850, "\" as separator, at most
// 259 characters). Every text is passed with the length of its field; an
// output that does not fit its field gives -1 and an empty text.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Joining and copying; results are the length of the output text.
VELK_EXPORT int16_t COPFN(char* source, int32_t source_len, char* target, int32_t target_len);
VELK_EXPORT int16_t ADDFN(char* first, int32_t first_len, char* second, int32_t second_len, char* target,
                          int32_t target_len);
VELK_EXPORT int16_t APPFN(char* text, int32_t text_len, char* tail, int32_t tail_len);
// Joins with exactly one backslash (in place of `path`).
VELK_EXPORT int16_t APPFNP(char* path, int32_t path_len, char* part, int32_t part_len);
// Adds the extension when the name has no "." anywhere. -1 empty or too long
// name, -2 empty extension where one is needed.
VELK_EXPORT int16_t ADDEXT(char* name, int32_t name_len, char* extension, int32_t extension_len, char* target,
                           int32_t target_len);

// Splitting; the path is upper-cased in place first.
VELK_EXPORT int16_t GETFN(char* path, int32_t path_len, char* name, int32_t name_len);
VELK_EXPORT int16_t GETFNEXT(char* path, int32_t path_len, char* name, int32_t name_len);
// Fills the extension field (3 characters) with the name's extension.
VELK_EXPORT int16_t GEFEXT(char* name, int32_t name_len, char* extension, int32_t extension_len);
// Cuts the path behind its last ":" or backslash, in place.
VELK_EXPORT int16_t GPATH(char* path, int32_t path_len);

// Testing: 1 or 0.
VELK_EXPORT int16_t CMPFN(char* first, int32_t first_len, char* second, int32_t second_len);
VELK_EXPORT int16_t TWILDC(char* name, int32_t name_len);
VELK_EXPORT int16_t MASKFN(char* name, int32_t name_len, char* mask, int32_t mask_len);
// Position (from 1) of the first character of the text (without trailing
// blanks) that occurs in the character field; 0 when none.
VELK_EXPORT int16_t WCSCAN(char* text, int32_t text_len, char* characters, int32_t characters_len);

// The full, upper-case path of the name without "." and ".." parts. Drive
// letters are dropped: the host has one tree, absolute from "\".
VELK_EXPORT int16_t NORMFN(char* name, int32_t name_len, char* full, int32_t full_len);
