// Inside view shared by the parts of the library: the current line source,
// the message insert, the symbol entries as the evaluator reads them, and
// the block runner the symbol routines call for procedures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/registry.h"
#include "symcalc/source.h"

namespace symcalc {

#pragma pack(push, 2)
struct LineRecord {
    screen::PozHeader header;
    int16_t previous;
    int16_t kind;
    int16_t handle;
    int32_t position;
    char line[kLineMax];
    int16_t length;
    int16_t cursor;  // next character, from 1
    int16_t comments;
    char comment_char;
    char spare;
};
#pragma pack(pop)
static_assert(sizeof(LineRecord) == 528, "line source layout");

// The current line source, or nullptr.
LineRecord* current_source();
int16_t current_source_handle();

// Characters of the current source (IZCH75 without the routine's frame).
int next_char(int step);

// Reads the next word like KENNW75 into `word` (upper case, at most 20).
int16_t read_word(std::string& word);

// Insert helpers.
void set_insert(std::string_view text) noexcept;

// Writes a protocol line.
void protocol(const std::string& line);

// Program text n as one line (its first line), or empty.
std::string text_line(int16_t n);

// Letters of names: ASCII letters and the umlauts of code page 850.
bool is_letter(uint8_t c);
uint8_t upper(uint8_t c);

// Normalises a name into 22 blank-padded upper-case characters: 0, or 19
// (bad name: the insert holds it). mode 1 forbids "!", 2 requires it.
int16_t normalise_name(std::string_view name, int mode, char out[22]);

// Symbol side used by the evaluator and the interpreter; names are
// normalised 22-character names. Errors set the insert.
void symbols_reset();
int scope_depth();
int16_t get_value(const char* name22, double& value);
int16_t set_value(const char* name22, double value);
int16_t get_text(const char* name22, std::string& out, bool bracket);
int16_t set_text(const char* name22, const char* text, int len);
// Definitions in the current scope only (parameters of a call).
int16_t define_value_here(const char* name22, double value);
int16_t define_text_here(const char* name22, const std::string& text);
int16_t define_reference_here(const char* name22, const char* target22);

// Running a block as a procedure symbol (type 110): sends the message to
// the object with the result address and the parameter mode.
int32_t call_object(int16_t message, int16_t object, void* result, int16_t mode);

// Interpreter side.
void interp_reset();

}  // namespace symcalc
