// Project and system folders: the project notation "<folder>file" ("<>",
// "<VELK>", "<PLOT>" the system folder, "<+>" the plot project, "<name>" the
// sibling project), its reverse, search paths and remembered folders.
#pragma once

#include <cstdint>

#include "velk/abi.h"

// Resolves a name. Flags bit 0: the file must exist. Result: the length of
// the path; -3 malformed notation, -1 folder not found (also for a folder
// name that is not a plain name), -2 the file does not exist.
VELK_EXPORT int16_t PROJPFAD(const int16_t& flags, char* name, int32_t name_len, char* path, int32_t path_len);
// System folder (flags 256: plot project) joined with the name. Flags 2: the
// name itself when it exists; flags 1: the result must exist. -1 folder
// missing, -2 file missing.
VELK_EXPORT int16_t CPROJEKT(const int16_t& flags, char* name, int32_t name_len, char* path, int32_t path_len);
// 1 when the current directory is the system folder.
VELK_EXPORT int16_t TESTVELK();
// Path to project notation; -3 when it cannot be expressed.
VELK_EXPORT int16_t NORMPF(const int16_t& ignored, char* name, int32_t name_len, char* notation, int32_t notation_len);
// File name to the 24-character notation of data-file lists.
VELK_EXPORT int16_t NORMDAT(const int16_t& ignored, char* name, int32_t name_len, char* notation, int32_t notation_len);
// Finds a file (mode 0: the current directory first) along the ";" list of
// the environment variable. -1 not found, -2 variable not set, -3
// (kFfindRefused) no memory for the list.
namespace filesys {
constexpr int16_t kFfindRefused = -3;
}
VELK_EXPORT int16_t FFIND(const int16_t& mode, char* name, int32_t name_len, char* variable, int32_t variable_len,
                          char* path, int32_t path_len);
// Finds the menu file; 1 to 4 how it was found, -1 none.
VELK_EXPORT int16_t MENUFIND(char* menu, int32_t menu_len);
// Copies the value of the environment variable to the buffer whose address
// the variable holds. Result: the value's length (0 when not set).
VELK_EXPORT int16_t ENVSYMB(char* variable, int32_t variable_len, const uint32_t& address, const int16_t& length);
// Remembered project folder 0 into a 260-character field.
VELK_EXPORT int16_t PROJVERZ(char* path, int32_t path_len);
// Mode 1 stores the current directory as remembered folder 0 or 1, mode 2
// makes it current again.
VELK_EXPORT [[nodiscard]] int16_t PFADSICH(const int16_t& mode, const int16_t& number);
