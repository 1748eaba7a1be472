// Internal helpers of _BLOCK shared by the heap, block memory, block files
// and virtual memory blocks: program texts, the protocol unit, message boxes
// and the hooks that upper libraries register.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>

namespace block::detail {

// Text numbers of this library (texts/block.vtx).
enum Text : int {
    kTxtZeroBytes = 21501,
    kTxtAboveMax = 21502,
    kTxtHeapDamaged = 21503,
    kTxtAllBlocksFull = 21510,
    kTxtBlockAreaFull = 21511,
    kTxtCommitOtherAddress = 21512,
    kTxtCommitFailed = 21513,
    kTxtDecommitFailed = 21514,
    kTxtCloseFailed = 21515,
    kTxtSetBelowOne = 21516,
    kTxtSetNotOpen = 21517,
    kTxtIndexUpdateFailed = 21518,
    kTxtNegativeSet = 21519,
    kTxtAreaRelocated = 21520,
    kTxtReleaseFailed = 21521,
    kTxtWrongKey = 21522,
    kTxtMarkerFound = 21530,
    kTxtMarkerHeader = 21531,
    kTxtMarkerRestored = 21532,
    kTxtMarkerSaved = 21533,
    kTxtWriteBackFailed = 21534,
    kTxtShiftWrongBlock = 21535,
    kTxtProtBegin = 21540,
    kTxtProtEntries = 21541,
    kTxtProtSets = 21542,
    kTxtProtTable = 21543,
    kTxtProtHeader = 21544,
    kTxtProtSetTable = 21545,
    kTxtProtEmptyName = 21546,
    kTxtProtHiddenName = 21547,
    kTxtProtEnd = 21548,
    kTxtFatal = 21550,
    kTxtFatalStars = 21551,
    kTxtFatalTables = 21552,
    kTxtFatalKey = 21553,
    kTxtFatalWhere = 21554,
    kTxtFatalStop = 21555,
    kTxtFatalStopText = 21556,
    kTxtVmbOpenFailed = 21560,
    kTxtVmbTooMany = 21561,
    kTxtVmbDelFixed = 21562,
    kTxtVmbMax = 21563,
    kTxtVmbBlocks = 21564,
    kTxtVmbFixErrors = 21565,
    kTxtVmbDumpBegin = 21566,
    kTxtVmbDumpSet = 21567,
    kTxtVmbDumpCount = 21568,
    kTxtVmbDumpEnd = 21569,
};

// A text of this library in code page 850 (empty when it is missing).
std::string text(int number);

// Fills the "%..." places of a text (%lX, %X, %d, %ld) from left to right
// with the values given: hexadecimal upper case or decimal as the place says.
std::string fill(std::string_view pattern, std::initializer_list<int64_t> values);

// One line on unit 99, the protocol of the run.
void protocol(std::string_view line);

enum class BoxIcon { kNone, kStop, kExclamation, kInformation };
// A message box; `caption` is a routine name, `message` code page 850.
void box(std::string_view caption, std::string_view message, BoxIcon icon);

// The run time's stop with a stop text: ends the program.
[[noreturn]] void stop(std::string_view stop_text);

// Tells the project file index that a file in the current project changed.
// Negative when the index could not record it.
int16_t index_file_changed(std::string_view name);

// The file-name resolution of the file routines (project notation).
std::string resolve_name(std::string_view name);
// The resolved name joined with the current folder when it names none: the
// file itself, whatever folder is current later.
std::string full_path(std::string_view name);

// Right-aligned decimal and hexadecimal fields (I and Z edit descriptors).
std::string fmt_int(int64_t value, int width);
std::string fmt_hex(uint32_t value, int width);
// A 16-bit word as binary digits in four groups, in a text of 20
// characters (FORM_BIT2), and a 32-bit address in hexadecimal,
// right-aligned in 10 (FORM_HEXA).
std::string fmt_bits(uint16_t value);
std::string fmt_address(uint32_t value);

// Runs a routine's body and answers `status` when memory for its own texts,
// tables or file calls is refused. The bodies take such memory before they
// change anything, or give back what they made, so the refusal leaves
// everything as it was.
template <typename Body>
int16_t within_memory(int16_t status, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return status;
    }
}

// Room for one more element, growing as push_back would: an insertion
// after it takes no memory.
template <typename Vector>
void room_for_one(Vector& v) {
    if (v.size() == v.capacity()) v.reserve(v.capacity() < 8 ? 8 : v.capacity() * 2);
}

// A protocol line after the work is done: without memory for it, it is
// left out rather than failing the work.
template <typename Lines>
void quietly(Lines&& lines) noexcept {
    try {
        lines();
    } catch (const std::bad_alloc&) {}
}

}  // namespace block::detail

// Protocol lines and texts of the status tables, block stacks and list
// store (stb_support.cpp).
namespace block::stbprot {
std::string text(int number);
void line(std::string_view text);
// A value as " XXXXXXXX" (hexadecimal, upper case).
std::string hex(uint32_t value);
}  // namespace block::stbprot
