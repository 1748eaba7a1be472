// Start-up and end of a program run. Every program library carries a start
// block and runs the start-up steps here in a fixed order before its work,
// and VELK_END before it hands control back to the launcher. The steps fill
// the run state of velk/exec_info.h; faults of the start block are shown in
// a message box (the character screen may not exist yet), later faults in
// the start-up error window (VELKERR).
#pragma once

#include <cstdint>

#include "velk/abi.h"

namespace velk::startup {

constexpr uint16_t kInterfaceVersion = 7500;

// Flag word of the start block.
constexpr uint16_t kFlagNoStartAnswer = 0x0001;    // CHK_KSTART answers 0
constexpr uint16_t kFlagNoLauncherCheck = 0x0002;  // skip the launcher's start code
constexpr uint16_t kFlagDebugProtocol = 0x0004;    // the frame opens its debug protocol
constexpr uint16_t kFlagTolerant = 0x0040;         // missing configuration/project file and index errors tolerated

// The program flag word given to VELK_END: bit 4 the program opened the
// file index, bit 5 it started the alignment database (the frame ends it).
constexpr int16_t kProgramOpenedIndex = 0x0010;
constexpr int16_t kProgramOpenedAlignments = 0x0020;

// Hand-over flag of the previous program: the project file must be there,
// and the file index and alignment database are opened.
constexpr int16_t kHandoverProject = 0x0400;

// Results of the start-up sequence (run_startup) that its own steps give.
constexpr int16_t kStartTextsOld = -2;       // _VELK's texts older than the program
constexpr int16_t kStartProjectFile = -5;    // the project file failed (hand-over bit set)
constexpr int16_t kStartNoProjectFile = -6;  // the project file is missing (hand-over bit set)
constexpr int16_t kStartNoConfig = -10;      // the general configuration failed
constexpr int16_t kStartNoIndex = -12;       // the file index could not be opened
constexpr int16_t kStartBadBlock = -13;      // the start block is wrong

#pragma pack(push, 1)
// The start block, owned by the program library.
struct Inidat {
    uint16_t interface_version;  // 7500
    uint16_t flags;
    uint16_t modus;   // 1, 4 or 5; handed to the CAD layer
    char name[10];    // program name and name of its text table (blank or NUL padded)
    char date[8];     // "dd.mm.yy", must equal the date text of the program's table
    uint16_t title;   // title text of the status line
    uint32_t cadall;  // address of the program's redraw routine
};
#pragma pack(pop)
static_assert(sizeof(Inidat) == 30, "the start block is 30 bytes");

}  // namespace velk::startup

// 0, -1 bad MODUS, -2 CADALL is 0, -3 bad interface version (first fault only,
// shown in a box captioned "VELKINI").
VELK_EXPORT int16_t CHK_INIDAT(const velk::startup::Inidat& block);
// Takes the program version (byte 8) and name (byte 16) of the version stamp,
// the hand-over code and words; starts the registry statistics.
VELK_EXPORT void INI_COMM(const char* stamp, int32_t stamp_len, const char* code, int32_t code_len,
                          const int16_t& word1, const int16_t& word2);
// 0, -1 the program's text table is not there, -2 its date differs.
VELK_EXPORT int16_t INI_PTB(const velk::startup::Inidat& block);
// 0, 707 general configuration missing, 708 read error.
VELK_EXPORT [[nodiscard]] int16_t LOADCNF(const int16_t& flags);
// 0, 706 project coordinates missing, 709 project file missing, 710 read error.
VELK_EXPORT [[nodiscard]] int16_t LOAD_PRD(const int16_t& flags, const int16_t& handover, const int16_t& option);
// 0, or -1 (message 721) when _VELK's texts are older than the program.
VELK_EXPORT int16_t CHK_VELKPTX(const char* date, int32_t date_len);
// 0, or -7 (message 715) when the block system cannot start.
VELK_EXPORT int16_t INI_VELKSYS(const velk::startup::Inidat& block);
// Always 0; answer 1, or 0 with flag bit 0 or a start code that refuses the run.
VELK_EXPORT int16_t CHK_KSTART(const velk::startup::Inidat& block, const int16_t& start_code, int16_t& answer);
// The result of opening the file index (0 with flag bit 6).
VELK_EXPORT int16_t INI_INFODB(const velk::startup::Inidat& block);
VELK_EXPORT void INI_EDSET();
// Shows start-up message n (n <= 0: the first line of the text-with-variables
// buffer); the key that continued goes into key.
VELK_EXPORT void VELKERR(const int16_t& n, int16_t& key);
// Ends a program run (state -1 or -2: only the top window is closed).
VELK_EXPORT void VELK_END(const int16_t& return_code, const int16_t& state, const int16_t& program_flags);
// Reads the current project name (record 21450); the read's result.
VELK_EXPORT int16_t AKTPROJ();
// Writes the status line with title text n (nothing for n <= 0).
VELK_EXPORT void STATUSK(const int16_t& n);

// Diagnostic entry points, kept for callers; they do nothing.
VELK_EXPORT int16_t MCB_DUMP();
VELK_EXPORT int16_t WAECHTER();
VELK_EXPORT int16_t ZG_SEG();
VELK_EXPORT int16_t ZG_ADD();
VELK_EXPORT int16_t ZG_PRF();
VELK_EXPORT void WACH_MCB();
VELK_EXPORT void WACH_CONST();
VELK_EXPORT void WACH_PRF();
VELK_EXPORT void WACH_REORG();
VELK_EXPORT void CALL_WACH();
VELK_EXPORT void ZG_INI();
VELK_EXPORT void NODEBUG();
VELK_EXPORT void ONDEBUG();
VELK_EXPORT void VECTEST();
// 1000 for key 0, 500 for keys 1 and 2, else 0.
VELK_EXPORT int16_t CHECKS(const int16_t& key);
// Keys 1 and 2 show a box and give 500, key 3 gives 1000, others 0.
VELK_EXPORT int16_t MAX_STK(const int16_t& key);

#pragma GCC visibility push(default)
namespace velk::startup {
// What a program frame asks of the start-up.
struct StartOptions {
    bool want_index = false;       // open the project's file index
    bool want_alignments = false;  // then start the alignment database
    uint16_t option = 0;           // option word of the project flags (LOAD_PRD)
    // The frame's debug protocol, opened once the project file is read (its
    // flag word may ask for it); nullptr: none.
    void (*debug_protocol)(const Inidat& block) = nullptr;
};
struct StartResult {
    int16_t program_flags = 0;  // bit 4: the file index was opened (for VELK_END)
    int16_t start_answer = 1;   // CHK_KSTART's answer
};
// The start-up sequence of a program frame, in its fixed order. `stamp` is
// the program's 24-character version stamp, `ptx_date` the date of _VELK's
// texts the program was built with; the debug protocol is the frame's own.
// Result 0 or negative (kStart*, INI_PTB's or INI_VELKSYS's status): a
// wrong start block, missing program texts, old system texts or a block
// system that cannot start end the sequence; a failing configuration,
// project file (only with the hand-over bit; shown with VELKERR), start
// check or file index gives its result, and the later steps still run.
// A frame does its work only on 0 and ends the run with VELK_END either way.
int16_t run_startup(const Inidat& block, const char* stamp, const char* ptx_date, const StartOptions& options,
                    StartResult& result);
}  // namespace velk::startup
#pragma GCC visibility pop
