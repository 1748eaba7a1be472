// Internal helpers of _BLOCK shared by the heap, block memory, block files
// and virtual memory blocks: program texts, the protocol unit, message boxes
// and the hooks that upper libraries register.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace block::detail {

// Text numbers of this library (texts/block.vtx).
enum Text : int {
    kTxtZeroBytes = 18001,
    kTxtAboveMax = 18002,
    kTxtHeapDamaged = 18003,
    kTxtAllBlocksFull = 18010,
    kTxtBlockAreaFull = 18011,
    kTxtCommitOtherAddress = 18012,
    kTxtCommitFailed = 18013,
    kTxtDecommitFailed = 18014,
    kTxtCloseFailed = 18015,
    kTxtSetBelowOne = 18016,
    kTxtSetNotOpen = 18017,
    kTxtIndexUpdateFailed = 18018,
    kTxtNegativeSet = 18019,
    kTxtAreaRelocated = 18020,
    kTxtReleaseFailed = 18021,
    kTxtWrongKey = 18022,
    kTxtMarkerFound = 18030,
    kTxtMarkerHeader = 18031,
    kTxtMarkerRestored = 18032,
    kTxtMarkerSaved = 18033,
    kTxtWriteBackFailed = 18034,
    kTxtShiftWrongBlock = 18035,
    kTxtProtBegin = 18040,
    kTxtProtEntries = 18041,
    kTxtProtSets = 18042,
    kTxtProtTable = 18043,
    kTxtProtHeader = 18044,
    kTxtProtSetTable = 18045,
    kTxtProtEmptyName = 18046,
    kTxtProtHiddenName = 18047,
    kTxtProtEnd = 18048,
    kTxtFatal = 18050,
    kTxtFatalStars = 18051,
    kTxtFatalTables = 18052,
    kTxtFatalKey = 18053,
    kTxtFatalWhere = 18054,
    kTxtFatalStop = 18055,
    kTxtFatalStopText = 18056,
    kTxtVmbOpenFailed = 18060,
    kTxtVmbTooMany = 18061,
    kTxtVmbDelFixed = 18062,
    kTxtVmbMax = 18063,
    kTxtVmbBlocks = 18064,
    kTxtVmbFixErrors = 18065,
    kTxtVmbDumpBegin = 18066,
    kTxtVmbDumpSet = 18067,
    kTxtVmbDumpCount = 18068,
    kTxtVmbDumpEnd = 18069,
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

// Right-aligned decimal and hexadecimal fields (I and Z edit descriptors).
std::string fmt_int(int64_t value, int width);
std::string fmt_hex(uint32_t value, int width);
// Binary digits of a 16-bit word in a text of 20 characters.
std::string fmt_bits(uint16_t value);

}  // namespace block::detail
