// The network file writer that every import shares: header, PROJEKT, NETZ,
// one SCHACHT entry per manhole and one HALTUNG or ENTLASTUNG entry per pipe
// with its catchment areas; keys abbreviated, values formatted and quoted,
// lines broken before column 80. All arguments by reference.
#pragma once

#include <cstdint>
#include <string>

#include "kanal/network.h"
#include "kanal/record.h"
#include "velk/abi.h"

#pragma pack(push, 1)
// Project data of an import.
struct K_PROJ {
    char number[20];
    char text[60];
    char client[55];
};
#pragma pack(pop)
static_assert(sizeof(K_PROJ) == 135, "project record");

// Blanks the project record. Result 0.
VELK_EXPORT int16_t K_PROJI(const int16_t& mode, K_PROJ& project);
// Creates the network file of the current network and writes its header.
VELK_EXPORT void SC_KOPF(const int16_t& mode);
VELK_EXPORT void SC_PROJEKT(const int16_t& mode, const K_PROJ& project);
VELK_EXPORT void SC_NETZ(const int16_t& network, const VS& header, const char* text, int32_t text_len);
// Manhole entry; sets SLANG (and SWD) of the record as the import flag word says.
VELK_EXPORT void SC_SCHACHT(const int16_t& mode, IS& record);
// Pipe entry with its catchment areas; sets HWD as the import flag word says.
VELK_EXPORT void SC_HALTUNG(const int16_t& mode, IS& record);
// The word of the entry with the code in a text of 14-byte entries (code,
// minimum length, 10 characters); length its trimmed length, 0 when missing.
VELK_EXPORT void SC_KONST(const int16_t& mode, const int16_t& text, const int16_t& code, const int16_t& max,
                          char* value, int32_t value_len, int16_t& length);
// Column (from 1) of the next entry of `length` characters in the 80-character
// output line, writing the line first when it would pass column 80 or when
// flag bit 1 asks for a new line.
VELK_EXPORT int16_t NPOS(const int16_t& flags, const int16_t& length, char* line, int32_t line_len);
// NAME=value of the parameter with the code in the keyword table: quoted
// unless flag bit 0; bit 2 a 5-character name.
VELK_EXPORT void KPOS(const int16_t& flags, const int16_t& code, const int16_t& table, const char* value,
                      int32_t value_len, char* line, int32_t line_len);
// As KPOS, the value without any blank and unquoted.
VELK_EXPORT void APOS(const int16_t& flags, const int16_t& code, const int16_t& table, const char* value,
                      int32_t value_len, char* line, int32_t line_len);
// An area parameter: its name is the area index and the word after its "X".
VELK_EXPORT void XPOS(const int16_t& flags, const int16_t& code, const char* value, int32_t value_len,
                      const int16_t& index, char* line, int32_t line_len);
VELK_EXPORT void XAPOS(const int16_t& flags, const int16_t& code, const char* value, int32_t value_len,
                       const int16_t& index, char* line, int32_t line_len);
VELK_EXPORT void SC_EFLAECHE(IS& record, char* line, int32_t line_len);
// Writes the rest of the line, then the asterisk line (flag bit 0: "*").
VELK_EXPORT void ENDZEILE(const int16_t& flags, char* line, int32_t line_len);

#pragma GCC visibility push(default)
namespace kanal {

// Origin codes of the imports.
enum Origin : int16_t { kFlut = 1, kZeit = 2, kIsyOld = 3, kIsyNew = 4, kIsyHydraulic = 5, kIsyUnusable = 6 };

// The network and origin the writer works for.
void writer_begin(int16_t network, int16_t origin);
int16_t writer_network();
int16_t writer_origin();
// Ends the file SC_KOPF began. It is written under a name of its own and
// takes the network file's place only when `keep` is true and every line
// was written; otherwise it is removed and the network file stays as it
// was. True when the network file was replaced; `error` gets the status of
// a replace that was refused (0 when none was tried or it went through).
[[nodiscard]] bool writer_finish(bool keep, int32_t* error = nullptr);
// Closes the file SC_KOPF began, before it is put in place: the status of
// the first line write or of the close that failed, 0 when none did.
[[nodiscard]] int32_t writer_close();
// Whether a file is open; whether one was begun and every line so far was
// written and fits the format.
bool writer_open();
bool writer_ok();
// A number in a Fortran field: F(width).(decimals) or I(width); asterisks
// when it does not fit.
std::string fixed(double value, int width, int decimals);
std::string integer(int32_t value, int width);
// The import flag word of configuration record 11800 (0 when unreadable).
int16_t import_flags(const char* where);

}  // namespace kanal
#pragma GCC visibility pop
