// The import protocol object "SC_MELD": one protocol file per import run,
// its findings counted, and the outcome of the run decided at its end.
#pragma once

#include <cstdint>

#include <string>

#include "velk/abi.h"

#pragma pack(push, 1)
// The object's record behind the registry's head.
struct SC_MELD_SATZ {
    char name[8];
    char file[13];
    char eyfile[13];
    char pipe[10];
    int16_t network;
    int16_t errors;
    int16_t warnings;
    uint8_t format_ok;
    int16_t handle;
    int32_t line;
    char first[18];
    char second[18];
    char origin[10];
    char reserved[10];
};
#pragma pack(pop)
static_assert(sizeof(SC_MELD_SATZ) == 113, "import protocol record");

// Handler of the import protocol object (messages 0, 5, 1002 to 1022).
VELK_EXPORT int32_t SC_MELD(const int16_t& message, void* record, void* a, void* b);

#pragma GCC visibility push(default)
namespace kanal {
// The protocol file name of an import file: its extension replaced by ERR.
std::string protocol_name(const std::string& file);
}  // namespace kanal
#pragma GCC visibility pop

// Appends "K_PROTOK: " + the number in 4 places + the text to KANAL.PRT of
// the current folder; the first call of the run starts the file afresh.
VELK_EXPORT void K_PROTOK(const int16_t& number, const char* text, int32_t text_len);

#pragma GCC visibility push(default)
namespace kanal {
// Lets the next K_PROTOK start the file afresh, for tests.
void protok_reset();
}  // namespace kanal
#pragma GCC visibility pop
