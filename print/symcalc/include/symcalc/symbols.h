// Symbol tables of the interpreter: named values (double), texts of up to
// 200 characters, arrays, symbols bound to variables of the calling program,
// program functions and statement blocks. Tables chain into scopes; a name
// is looked up from the innermost scope outwards.
//
// Statuses: 0 success, else an error number (texts 5100 + number): 10 a
// value that cannot be stored, 14 syntax, 16 already defined, 17 too many
// symbols, 18 not defined, 19 bad name or wrong kind, 22 array dimension or
// index.
#pragma once

#include <cstdint>

#include "velk/abi.h"

namespace symcalc {

constexpr int kNameMax = 22;
constexpr int kTextMax = 200;

// Entry types (the byte before the 255 mark).
enum SymType : uint8_t {
    kTypeLogical = 0,
    kTypeText = 10,       // fixed-length text variable (+1 writable)
    kTypeTextArray = 12,  // array of them (+1 writable)
    kTypeTextSymbol = 14,
    kTypeTexts = 15,
    kTypeInt16 = 30,
    kTypeInt32 = 40,
    kTypeFloat = 60,
    kTypeDouble = 80,
    kTypeValues = 85,
    kTypeReference = 90,
    kTypeObjectFunction = 100,
    kTypeFunction = 101,
    kTypeFunctionReads = 102,
    kTypeFunctionNoArgs = 103,
    kTypeTextFunction = 108,
    kTypeProcedure = 110,
};

// Program functions bound to symbols. 101: args[0] receives the result,
// args[1..count] hold the arguments. 102 reads its own parameters and the
// closing parenthesis from the current line; 103 takes none. 108 fills
// the text field. Non-zero is an error number.
using ValueFunction = int16_t (*)(const int16_t& code, double* args, const int16_t& count);
using ReadingFunction = int16_t (*)(const int16_t& code, double& result);
using TextFunction = int16_t (*)(const int16_t& code, char* field, const int16_t& field_len, int16_t& length);

// Objects bound with type 100 receive (args, count) like a ValueFunction;
// those bound with type 110 receive (result address, mode): mode 1 they
// read their parameters from the current line, 0 they read none. The
// result address is a double, or a 200-character field (kProcTextResult).
constexpr int16_t kProcReadNone = 0;
constexpr int16_t kProcReadParams = 1;
// Added to the mode when the result address is a 200-character text field.
constexpr int16_t kProcTextResult = 0x100;

}  // namespace symcalc

// Scopes.
VELK_EXPORT [[nodiscard]] int16_t SYM75_INI(const int16_t& mode, int16_t& table, const int16_t& capacity);
VELK_EXPORT [[nodiscard]] int16_t SYM75_NEU(const int16_t& capacity);
VELK_EXPORT [[nodiscard]] int16_t SYM75_END(const int16_t& mode);

// Definitions and values.
VELK_EXPORT int16_t SYM75_DEF(const char* name, int32_t name_len, const int16_t& type, const int32_t& first,
                              const int32_t& second, const int32_t& third);
VELK_EXPORT int16_t SYM75_ADEF(const int16_t& mode, const char* name, int32_t name_len, const char* type,
                               int32_t type_len, const int16_t& count, const int16_t& writable,
                               const velk::addr32_t& address);
VELK_EXPORT int16_t SYM75_REF(const char* name, int32_t name_len, const char* ref, int32_t ref_len);
VELK_EXPORT void DSYMD75(const char* name, int32_t name_len, const double& value, int16_t& status);
VELK_EXPORT void DSYMR75(const char* name, int32_t name_len, const float& value, int16_t& status);
VELK_EXPORT void GSYMD75(const char* name, int32_t name_len, double& value, int16_t& status);
VELK_EXPORT void GSYMR75(const char* name, int32_t name_len, float& value, int16_t& status);
VELK_EXPORT int16_t SYM75_TXTEIN(const char* name, int32_t name_len, const char* text, int32_t text_len,
                                 const int16_t& length);
VELK_EXPORT int16_t SYM75_TXTAUS(const char* name, int32_t name_len, char* field, int32_t field_len,
                                 const int16_t& size, int16_t& length);
// 1 when the next parameter is a text, + 16 when a "[" stands before it;
// nothing is read.
VELK_EXPORT int16_t SYM75_TYP(int16_t& status);

// Lookup and management.
VELK_EXPORT int16_t SYM75_NAME(const int16_t& mode, const char* name, int32_t name_len, char* out, int32_t out_len);
VELK_EXPORT int16_t SYM75_SUCH(const int16_t& mode, const char* name, int32_t name_len);
VELK_EXPORT int16_t SYM75_UMNAM(const char* old_name, int32_t old_len, const char* new_name, int32_t new_len);
VELK_EXPORT void SYM75_TNAM(const int16_t& kind, const int16_t& position, char* name, int32_t name_len);
VELK_EXPORT int16_t SYM75_PARA(const char* name, int32_t name_len, int16_t& type, int16_t& extra);
VELK_EXPORT int16_t SYM75_TABW(const char* name, int32_t name_len, double& value);
VELK_EXPORT int16_t SYM75_TABI(const char* name, int32_t name_len, const int16_t& index, double& value);
VELK_EXPORT void SYM75_ZUW(const char* word, int32_t word_len, const int16_t& word_status, int16_t& status);
VELK_EXPORT void SYM75_PRT(const int16_t& mode);
