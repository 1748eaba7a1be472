// Keyword tables of the network files and the matching of abbreviated
// names that the reader and the writer share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "velk/abi.h"

#pragma pack(push, 1)
struct KAN_ENTRY {
    int16_t code;
    int16_t min_length;  // characters a name must give at least
    char word[10];       // blank-padded
};
#pragma pack(pop)
static_assert(sizeof(KAN_ENTRY) == 14, "KAN_ENTRY is 14 bytes");

// Mode 0 loads the eleven tables (first use loads them in the other modes
// too). Mode 1 copies the first entry of the table whose code equals the
// entry's code over the entry (unchanged when none); status 1. Mode 2 looks
// up the entry's word as a name: status 0 found (the table's entry copied
// over it), 2 no word starts with the name's first minimum characters, 3 a
// word does but the name is longer or differs in the rest, 4 more than three
// leading digits. Up to three leading digits are an area index: they are
// compared as one "X" and returned in table (0 when none). Without memory
// to load the tables, every mode answers status -1 (entry unchanged, table
// 0) and the next call loads them again.
VELK_EXPORT void KAN_KENL(const int16_t& mode, int16_t& table, KAN_ENTRY& entry, int16_t& status);

#pragma GCC visibility push(default)
namespace kanal {
// The entries of keyword table 1 to 11 (none for another number).
// Throws std::bad_alloc when the tables cannot be loaded.
const std::vector<KAN_ENTRY>& keyword_table(int table);
// Test hook: forgets the loaded tables.
void keyword_tables_reset();
}  // namespace kanal
#pragma GCC visibility pop
