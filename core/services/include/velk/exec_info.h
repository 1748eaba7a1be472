// Program and project information: the run state that the start-up steps
// of a program fill (program version and name, current project, project
// coordinates, flags, title and option words, user/site values) and the
// routines through which every library reads it.
#pragma once

#include <cstdint>

#include "velk/abi.h"

namespace velk::runinfo {

#pragma pack(push, 1)
struct ProgramBlock {
    char version[8];   // program version from its stamp
    char name[8];      // program name
    char handover[2];  // hand-over code
    char project[8];   // current project name
};
struct ProjectCoords {  // record 20020 of the project file
    double min_east, min_north, max_east, max_north;
    uint16_t write_back;  // bit 0: write the record back at the end
};
struct ProjectBlock {
    uint16_t flags;
    char title[76];
    uint16_t option1;
    uint16_t option2;
};
struct UserBlock {
    int16_t frame[3];     // kept for the program frame
    int16_t user16;       // record 1100 byte 0
    int16_t user15_low;   // byte 4
    int16_t user15_high;  // byte 6
    int16_t user18;       // byte 8
    int16_t user_fifth;   // byte 10
    uint16_t date_order;  // 1: month before day in date texts
};
#pragma pack(pop)
static_assert(sizeof(ProgramBlock) == 26, "program block is 26 bytes");
static_assert(sizeof(ProjectCoords) == 34, "project coordinates are 34 bytes");
static_assert(sizeof(ProjectBlock) == 82, "project block is 82 bytes");
static_assert(sizeof(UserBlock) == 18, "user block is 18 bytes");
constexpr int kEditorStateSize = 100;

}  // namespace velk::runinfo

// User/site value: 16, 15, 18, 21 (date order); others -1.
VELK_EXPORT int16_t KUSER(const int16_t& selector);
VELK_EXPORT int16_t KUSER1();
VELK_EXPORT int16_t KUSER2();
// 1 when bit n (0..15) of the project flag word is set, else 0.
VELK_EXPORT int16_t PRFLAG(const int16_t& bit);
// 0 the project flag word, 1 and 2 the option words; others 0.
VELK_EXPORT int16_t PRP_INFO(const int16_t& selector);
// 1: option word 1 (0..3), 2: option word 2 (1 or -1), 102: project flag bit 2.
VELK_EXPORT int16_t PRP_SET(const int16_t& selector, const int16_t& value);
// 1 program version, 2 program name, 3 hand-over code, 4 project name; others a blank field.
VELK_EXPORT void PRGVER(char* text, int32_t text_len, const int16_t& selector);
// Mode 1 copies the block to the buffer whose address the second argument
// holds, mode 2 from it; other modes do nothing.
VELK_EXPORT void PRGVECINFO(const int16_t& mode, const velk::addr32_t& buffer);
VELK_EXPORT void CNFPRGINFO(const int16_t& mode, const velk::addr32_t& buffer);
VELK_EXPORT void CNFPRJINFO(const int16_t& mode, const velk::addr32_t& buffer);
VELK_EXPORT void PRJKORINFO(const int16_t& mode, const velk::addr32_t& buffer);
VELK_EXPORT void EDITCO_INFO(const int16_t& mode, const velk::addr32_t& buffer);
// As EDITCO_INFO, with the buffer itself.
VELK_EXPORT void EDITCOINFO(const int16_t& mode, void* buffer);
// 1 when text n equals the 8-character date text or does not exist; 0 when it differs.
VELK_EXPORT int16_t PTBVER(const int16_t& n, const char* date, int32_t date_len);

#pragma GCC visibility push(default)
namespace velk::runinfo {
// The run state, for the start-up steps that fill it.
ProgramBlock& program();
ProjectCoords& coords();
ProjectBlock& project();
UserBlock& user();
uint8_t* editor_state();
// True when the coordinates lie within the limits a project may have.
bool coords_valid(const ProjectCoords& c);
// For tests: blanks and zeros everything.
void runinfo_reset();
}  // namespace velk::runinfo
#pragma GCC visibility pop
