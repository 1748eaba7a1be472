// Start and end of the sewer library, the date check of its texts, and the
// boxes and protocol dumps through which it reports.
#pragma once

#include <cstdint>

#include "kanal/record.h"
#include "velk/abi.h"

// Text date check (LIBDAT 1); result 0.
VELK_EXPORT int16_t KANINI(const int16_t& mode);
// Ends the library's run; result 0.
VELK_EXPORT int16_t KANEND(const int16_t& mode);
// mode 1: the first line of the library's date text must equal the date of
// the version routine (9 characters, blank-padded); a differing date shows
// "zu alt" once per run and gives -1, later calls give 0. mode 2: the
// system's date check of that text; -1 with the same box when it fails.
VELK_EXPORT int16_t LIBDAT(const int16_t& mode);
// Shows "<name> zu alt!" when the first 8 characters of text n differ from
// the expected date; a missing text is reported through DOS_ERROR.
VELK_EXPORT void PTXVERS(const char* date, int32_t date_len, const char* name, int32_t name_len, const int16_t& n);
// The fatal-error box: location tag (at most 15 characters), name (at most
// 14) and status; the caller goes on. Result: the box's answer.
VELK_EXPORT int16_t DOS_ERROR(const char* name, int32_t name_len, const char* tag, int32_t tag_len,
                              const int16_t& status);
// Protocols and shows name + ":" + status; status receives the answer, 27
// for cancel.
VELK_EXPORT void KANERROR(int16_t& status, const char* name, int32_t name_len);
// Database failure box for a negative status; the three lock statuses
// become -10340, otherwise status receives the answer (27 for cancel).
VELK_EXPORT void DBERROR(int16_t& status, const char* name, int32_t name_len);
// Shows the n-th 84-byte entry of text t with its help; result 1.
VELK_EXPORT int16_t FEHL(const int16_t& t, const int16_t& n);
// " name1 -> name2 :text" of the 84-byte entry with the code (flags bit 0:
// a warning box). Not found: the last read result, no box.
VELK_EXPORT int16_t FLHALT(const int16_t& flags, const int16_t& t, const int16_t& code, const char* name1,
                           int32_t name1_len, const char* name2, int32_t name2_len);
// The 84-byte entry with the code into entry; mode bit 0 also makes its text
// the message text. Not found: KA_STRU. Result: the last read result.
VELK_EXPORT [[nodiscard]] int16_t MLD_LES(const int16_t& mode, const int16_t& t, const int16_t& code, void* entry);
// Makes the text of the 84-byte entry with the code the message text: 0, or
// -1 when there is none.
VELK_EXPORT int16_t MLD_PTV(const int16_t& mode, const int16_t& t, const int16_t& code);
// As MLD_LES for tables of 88-byte entries.
VELK_EXPORT int16_t KA_LES2(const int16_t& mode, const int16_t& t, const int16_t& code, void* entry);
// "record <code> not found in structure <t>"; result the box's answer.
VELK_EXPORT int16_t KA_STRU(const int16_t& mode, const int16_t& code, const int16_t& t);
// Shows the value in a box at the position; result the box's answer.
VELK_EXPORT int16_t CPAUSE(const int16_t& value, const int16_t& position);
// Writes the record to the protocol unit: mode bits 1 numbers, 2 pipe, 4
// manhole, 8 links, 16 flags, 32 hydraulics, 64 geometry.
VELK_EXPORT void KANPROTOKOLL(const int16_t& mode, const int16_t& number, const IS& record);

#pragma pack(push, 1)
// Entry of a message table of 84 bytes.
struct KAN_MELDUNG {
    int16_t code;
    int16_t help;
    char text[80];
};
// Entry of a message table of 88 bytes.
struct KAN_MELDUNG2 {
    int16_t code;
    int16_t help;
    char reserved[4];
    char text[80];
};
#pragma pack(pop)
static_assert(sizeof(KAN_MELDUNG) == 84 && sizeof(KAN_MELDUNG2) == 88, "message table entries");

#pragma GCC visibility push(default)
namespace kanal {
// For tests: the date check may show its box again.
void frame_reset();
}  // namespace kanal
#pragma GCC visibility pop
