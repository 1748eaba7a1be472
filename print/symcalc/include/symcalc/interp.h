// The statement interpreter: statement blocks ("FUNKTION" name ... "ENDE
// FUNKTION") read from a line source, with conditions, loops, jumps,
// returns, assignments and calls; every other statement goes to the
// interface object of the user.
#pragma once

#include <cstdint>

#include "symcalc/source.h"
#include "velk/abi.h"

namespace symcalc {

// Messages to the interface object.
constexpr int16_t kMsgBeforeStatement = 10001;  // a: the line number (int32)
constexpr int16_t kMsgCheckStatement = 10101;   // a: the keyword, b: its length (int16)
constexpr int16_t kMsgRunStatement = 10103;     // a: the keyword, b: its length (int16)
constexpr int16_t kIfaceNotMine = -1;
constexpr int16_t kIfaceEndRun = 10000;
// The interpreter object takes its interface object (a).
constexpr int16_t kMsgSetInterface = 10000;
// To the interpreter, on a "FUNKTION" line of the current line source:
// a: the handle (int16) of the object told of the new block with
// kMsgBlockMade (a: the block handle (int16), b: its name, 22 characters).
constexpr int16_t kMsgTakeBlock = 110;
constexpr int16_t kMsgBlockMade = 111;

// Deepest nesting of block calls (each call opens a scope).
constexpr int kMaxCallDepth = 48;

}  // namespace symcalc

VELK_EXPORT int16_t AWB_IPR(const int16_t& interface_object);
VELK_EXPORT [[nodiscard]] int16_t AWB_NEU(const char* name, int32_t name_len, const symcalc::SourceDesc& source,
                                          const int16_t& interpreter);
VELK_EXPORT int16_t AWB_SYM(const char* name, int32_t name_len, const int16_t& block);
VELK_EXPORT int16_t AWB_HAND(const char* name, int32_t name_len, int16_t& block);
// 0 ended normally, 1 ended by the interface or a stop, negative failed
// (reported), positive an error of the structure check or the binding.
VELK_EXPORT int16_t AWB_HRUN(const int16_t& mode, const int16_t& block);
VELK_EXPORT int16_t AWB_CALL(const char* name, int32_t name_len);
VELK_EXPORT int16_t AWB_INPRET(const char* name, int32_t name_len);
VELK_EXPORT int16_t AWB_APAR(int16_t& count);
