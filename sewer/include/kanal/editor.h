// The host's text editor and the sewer library: help pages of file kinds,
// the editor menu, records of sewer runs and a spinning progress mark.
#pragma once

#include <cstdint>
#include <string_view>

#include "velk/abi.h"

#pragma pack(push, 1)
// A sewer run from a start to an end manhole.
struct STRANG {
    int16_t number;
    char start[18];
    char end[18];
    int16_t value;
    char reserved[14];
};
#pragma pack(pop)
static_assert(sizeof(STRANG) == 54, "sewer run record");

// The help text that describes the kind of the file.
VELK_EXPORT int16_t DATHILFE(const int16_t& mode, const char* name, int32_t name_len);
// File choice mask: mode 0 a new network file (pattern "KAN???00.VLK"),
// else a file of the "*.KPL" pattern. The name (13 characters) is in and
// out; it changes only when the mask was not cancelled. Result the mask's.
VELK_EXPORT int16_t KAN_MSK(const int16_t& mode, char* name, int32_t name_len);
// Makes the editor menu's help items available for sewer files. Result 0.
VELK_EXPORT int16_t KANHLF(const int16_t& mode, const int16_t& menu, const char* name, int32_t name_len);
// Number 0, both manholes blank, the rest zero. Result 0.
VELK_EXPORT [[nodiscard]] int16_t STR_INI(const int16_t& mode, STRANG& run);
// Spinner: mode 1 resets it and restores the window; modes 0 and 2 show the
// text once, then one step of the spinner after it per call, each of its
// eight characters for `speed` calls.
VELK_EXPORT void PRUEGEL(const int16_t& mode, const int16_t& speed, const int16_t& window, const char* text,
                         int32_t text_len);
// Shows the help page of the keyword or parameter at the editor's cursor.
VELK_EXPORT void PARAHILF();
// Reads quietly and draws every network of the drawing list that is shown
// and not marked faulty, when the sewer drawing is on.
VELK_EXPORT void KANALL();

#pragma GCC visibility push(default)
namespace kanal {
// The help text and anchor for the cursor at `column` (from 0) of a line of
// a network file: the parameter whose "name=" piece holds the cursor, else
// the keyword that starts the line. False when neither is found.
bool parameter_help(std::string_view line, int column, int16_t& help, int16_t& anchor);
}  // namespace kanal
#pragma GCC visibility pop

// Registry of open pipe-invert files, records of 128 bytes (16-bit block
// set of the file at 0, two 16-bit keys at 2 and 4): mode bit 4 creates
// it, 1 finds the record with the caller's keys (status 1 when none), 2
// appends the caller's record.
VELK_EXPORT void SOLVER(const int16_t& mode, void* record, int16_t& status);
// Closes every registered file's block set without writing, then the
// registry. Result 0.
VELK_EXPORT int16_t SOL_VER(const int16_t& mode);

// Writes the date and time of a program file, found along the search path,
// to the protocol unit.
VELK_EXPORT void PROGTIM(const char* name, int32_t name_len);
