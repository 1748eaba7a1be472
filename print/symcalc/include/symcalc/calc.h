// Expressions and parameters: the evaluator and the readers that take the
// parameters of a statement one after the other from the current line.
//
// Reader statuses: 0 read, 1 empty, 9 the line ended, 7 a ")" came first;
// above 9 an error number (14 syntax, 18 not defined, 20 division by 0 or a
// value that is not finite, ...).
#pragma once

#include <cstdint>

#include "velk/abi.h"

namespace symcalc {

// What ended an expression (CALC75's non-negative answers).
constexpr int16_t kEndBracket = 0xA1;
constexpr int16_t kEndWord = 0xA2;
constexpr int16_t kEndComma = 0xA3;
constexpr int16_t kEndLine = 0xF0;

// Text parameter modes.
constexpr int16_t kTextNoBlanks = 1;
constexpr int16_t kTextUpper = 2;
constexpr int16_t kTextKeepNul = 4;
constexpr int16_t kTextInCall = 0x1000;

// Deepest nesting of brackets and calls inside one expression.
constexpr int kMaxDepth = 64;

}  // namespace symcalc

VELK_EXPORT int16_t CALC75(double& value, const int16_t& priority);
VELK_EXPORT void DPAR75(double& value, int16_t& status);
VELK_EXPORT void IPAR75(int16_t& value, int16_t& status);
VELK_EXPORT void JPAR75(int32_t& value, int16_t& status);
VELK_EXPORT void RPAR75(float& value, int16_t& status);
VELK_EXPORT void PAR75_TEXT(const int16_t& mode, char* text, int32_t text_len, const int16_t& max, int16_t& length,
                            int16_t& status);
VELK_EXPORT void TPAR75(char* text, int32_t text_len, const int16_t& max, int16_t& length, int16_t& status);
VELK_EXPORT void KPAR75(char* text, int32_t text_len, const int16_t& max, int16_t& length, int16_t& status);
VELK_EXPORT int16_t PAR75_NEXT(const int16_t& mode);
VELK_EXPORT void PAR75_KLAZU(int16_t& status);
VELK_EXPORT void DPARD75(int16_t& status);
VELK_EXPORT void PAR75_AUSDR(const int16_t& mode, char* text, int32_t text_len, const int16_t& max, int16_t& length,
                             int16_t& status);
