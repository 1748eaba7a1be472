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
};
#pragma pack(pop)
// With the registry's head of 10 bytes the record is 113 bytes.
static_assert(sizeof(SC_MELD_SATZ) == 103, "import protocol record");

// Messages of the import protocol object; the arguments as noted.
namespace kanal::meld {
constexpr int16_t kStart = 1002;            // import file name (13), origin code
constexpr int16_t kNetwork = 1003;          // network number
constexpr int16_t kFirstManhole = 1004;     // manhole name (18), remembered
constexpr int16_t kRenamedManhole = 1005;   // its new name (18); warning
constexpr int16_t kLineError = 1008;        // line number; error
constexpr int16_t kMissingManhole = 1009;   // manhole name (18); warning
constexpr int16_t kBadRecordNumber = 1011;  // line number, record number; error
constexpr int16_t kBadFormatMark = 1012;    // line number; error
constexpr int16_t kBadFormat = 1013;        // the file's format is wrong
constexpr int16_t kFieldError = 1014;       // line number, packed column range; error
constexpr int16_t kFieldWarning = 1015;     // as kFieldError; warning
constexpr int16_t kIsybauNew = 1016;        // the file is of the new ISYBAU format
constexpr int16_t kNoEyFile = 1017;         // no EY file beside it; warning
constexpr int16_t kNotIsybauK = 1018;       // not of the K format
constexpr int16_t kNotIsybauEy = 1019;      // EY file not of its format; warning
constexpr int16_t kEnd = 1020;              // end of the run; outcome out
constexpr int16_t kNoHydraulics = 1021;     // pipe number (10); warning
constexpr int16_t kEyFile = 1022;           // EY file name (13), remembered
}  // namespace kanal::meld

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
