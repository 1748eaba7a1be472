// The program control block and its accessors. The launcher owns the block
// (static storage for its whole life) and hands its address to _VELK once
// through _EXECPROC; every program reaches it only through the routines
// here. Launcher and _VELK are built separately and share the block through
// memory, so its layout is fixed to the byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "velk/abi.h"

namespace velk::exec {

constexpr int kReturnRecords = 10;
constexpr int kReturnRecordSize = 132;
constexpr int kReturnNameOffset = 4;  // the program name inside a return record
constexpr int kNameField = 128;       // program names: 127 characters and the NUL
constexpr int kArgsField = 80;        // argument text: 79 characters and the NUL
constexpr int kAreaSize = 64;
constexpr int kFolderMax = 259;  // unpack folder path without its NUL

// Action words (field `action`).
enum Action : uint16_t {
    kActReturn = 0,
    kActGoto = 1,
    kActCall = 2,
    kActCall3 = 3,
    kActNoName = 9,
    kActNotStarted = 51,
    kActNoEntry = 58,
    kActRerun = 98,
    kActStop = 99,
};

#pragma pack(push, 1)
struct ExecBlock {
    uint32_t return_records[kReturnRecords];  // heap addresses, 0 when freed
    int32_t depth;                            // return records in use, 0..10
    uint16_t prev_action;                     // action with which the last run ended
    uint16_t call_param;
    uint16_t action;
    int16_t result;
    uint16_t stop;
    char current[kNameField];  // program to run next or now
    uint32_t library;          // handle of the running program library
    char args[kArgsField];     // argument text, NUL-terminated
    uint16_t args_len;
    char default_program[kNameField];
    char requested[kNameField];  // named by the last EXECPG
    uint8_t area1[kAreaSize];    // EXECDI modes 2 and 3
    uint8_t area2[kAreaSize];    // EXECDI modes 0 and 1
    uint8_t area3[kAreaSize];    // EXECDI modes 4 and 5 (start-up hand-over)
    uint16_t word716;
    uint16_t run_state;    // 1 while a program runs, 0 after an orderly end
    uint8_t recovery[52];  // recovery point (see _JUMPOUT)
    uint32_t folder;       // address of the unpack folder path
};
#pragma pack(pop)
static_assert(sizeof(ExecBlock) == 776, "the program control block is 776 bytes");
static_assert(offsetof(ExecBlock, depth) == 40);
static_assert(offsetof(ExecBlock, prev_action) == 44);
static_assert(offsetof(ExecBlock, result) == 50);
static_assert(offsetof(ExecBlock, current) == 54);
static_assert(offsetof(ExecBlock, library) == 182);
static_assert(offsetof(ExecBlock, args) == 186);
static_assert(offsetof(ExecBlock, args_len) == 266);
static_assert(offsetof(ExecBlock, default_program) == 268);
static_assert(offsetof(ExecBlock, requested) == 396);
static_assert(offsetof(ExecBlock, area1) == 524);
static_assert(offsetof(ExecBlock, area2) == 588);
static_assert(offsetof(ExecBlock, area3) == 652);
static_assert(offsetof(ExecBlock, word716) == 716);
static_assert(offsetof(ExecBlock, recovery) == 720);
static_assert(offsetof(ExecBlock, folder) == 772);

}  // namespace velk::exec

// Stores the block's address; the launcher calls it once, before any program runs.
VELK_EXPORT void _EXECPROC(velk::exec::ExecBlock* block);

// Requests the next program: action word to 48, call parameter cleared; for
// every action but 0, 9 and 99 also the call parameter and the name (up to
// its NUL, else its last non-blank). Result 0; -1 when the name does not fit
// its field (nothing is changed then).
VELK_EXPORT int16_t EXECPG(const int16_t& unused, const int16_t& action, const char* name, int32_t name_len,
                           const int16_t& param);
// Sets the argument text. Result 0; -1 when it is longer than 79 characters
// (the stored text stays as it was).
VELK_EXPORT int16_t EXECCL(const char* text, int32_t text_len);
// Blank-fills the field over `size` characters (at most its length) and
// copies the argument text with its NUL when it fits; `length` is the
// length copied (0 when it did not fit).
VELK_EXPORT void COMLIN(char* field, int32_t field_len, const int16_t& size, int16_t& length);
// The argument text into the token line.
VELK_EXPORT void GETCOM();
// Copies `length` bytes between the buffer and a data area at `offset`:
// 0/1 write/read area 2, 2/3 area 1, 4/5 area 3. Result 0; -1 when offset and
// length do not lie within the 64 bytes of the area (nothing is copied).
VELK_EXPORT int16_t EXECDI(const int16_t& mode, const int16_t& offset, void* buffer, const int16_t& length);
// direction 1 reads, 0 writes: 1 result code, 2 word 716, 3 run-state word,
// 4 (writing out) the requested program name. The cell argument holds the
// address of the caller's cell. Result 0; -1 for a bad direction or selector.
VELK_EXPORT int16_t EXECBITS(const int16_t& direction, const int16_t& selector, const velk::addr32_t& cell,
                             const int16_t& length);
// The previous action word; the call parameter goes to the argument.
VELK_EXPORT int16_t EXECPI(int16_t& param);
// 1 or 0: 0 started with action 1 or 2; 1 with 0; 2 with 2; 4, 5, 6 bits of
// the call parameter; others 0.
VELK_EXPORT int16_t EXEC_PRF(const int16_t& question);
// Requests a program by name; call parameter = action AND 112, + 16 with bit 8 of the option word.
VELK_EXPORT int16_t EXEC_NPROG(const int16_t& option, const int16_t& action, const char* name, int32_t name_len);
// Requests a program by number (program table) for actions 1 and 2. -2 for
// an unknown number, -1 when the program table could not be read.
VELK_EXPORT int16_t EXEC_PROG(const int16_t& mode, const int16_t& number);
// Numbers below 100: -2. Mode <= 0: the program table's answer; 1: whether
// the program belongs to the delivery; 2 and more: minus the mode.
VELK_EXPORT int16_t EXEC_INFO(const int16_t& mode, const int16_t& number);
// Ends the running program at once: unwinds to the launcher's program loop
// (plat::ProgramExit) with the code, sign-extended. Does not return.
VELK_EXPORT void _JUMPOUT [[noreturn]] (const int16_t& code);
// Copies the unpack folder path into the field; result its length, -1 when
// it does not fit (the field is left alone).
VELK_EXPORT int16_t GETSTARTDIR(char* field, int32_t field_len);
// Opens the file with its associated program. Result above 32 when started,
// else a system error code.
VELK_EXPORT [[nodiscard]] int32_t OPEN_SHELL(const int16_t& unused, const char* name, int32_t name_len);
// Main window procedure: 0 nothing, 1 the screen layer's procedure in
// place, 2 the window's own back. -2 without a main window.
VELK_EXPORT int16_t BIEG_CALLBACK(const int16_t& mode);

#pragma GCC visibility push(default)
namespace velk::exec {
// The block _EXECPROC stored (nullptr before).
ExecBlock* block();
// Puts the screen layer's window procedure in place (mode 1) or takes it out
// again (mode 2); the screen layer registers it when it is loaded, and
// without it BIEG_CALLBACK answers -2 (no switch can be made). nullptr
// forgets it.
using WindowProcSwitch = void (*)(int mode, uint32_t window);
void set_window_proc_switch(WindowProcSwitch fn);
// For tests: forgets the block (the switch stays registered).
void exec_reset();
}  // namespace velk::exec
#pragma GCC visibility pop
