// Internal interface of the text registry for the other text routines of
// this library (texts with value placeholders, text files).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velk::texts {

// Text n in the registered tables (the one-entry cache included).
bool find_text(int16_t n, const uint8_t*& text, int32_t& length);

// The first line of text n from the registered tables, or `fallback` (the
// words of the text source) when no table holds it.
std::string first_line(int16_t n, std::string_view fallback);

// The first line of text n of the registered tables (this library's own
// table is registered when it is loaded); empty when no table holds it.
inline std::string text(int n) { return first_line(static_cast<int16_t>(n), {}); }

// Counts removals of tables: a reader that remembers an address into a table
// compares it to see whether that address may have gone.
uint32_t generation();

// Registers a text file's table held in memory owned by the caller.
// Result: the slot, -1 when none is free (slot 0 is never given to files).
int register_file_table(uint32_t owner, const uint8_t* table, uint32_t size);

// The table registered for an owner, nullptr when none.
const uint8_t* table_of(uint32_t owner);

// Number of a text of this library, reached through here so that the lookup
// stays in one place.
enum TextNumber : int16_t {
    kTxtStackDump = 936,
    kTxtStackLine = 937,
    kTxtWriterExists = 938,
    kTxtTest1 = 941,
    kTxtTest2 = 942,
    kTxtTest3 = 943,
};

// Detaches the text file attached by PTAUF2 (for the reset).
void detach_text_file();

}  // namespace velk::texts
