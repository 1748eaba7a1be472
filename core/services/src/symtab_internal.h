// Inside view of the symbol tables, shared with the formula evaluator: the
// 16-byte entry and how its value bytes are read, and lookups that follow
// references across tables.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "velk/le.h"

namespace velk::symtab {

constexpr int kNameLen = 8;
constexpr uint8_t kLinkMark = 255;  // last value byte of every non-number

// Kind bytes of a non-number (the byte before the mark).
enum Kind : uint8_t {
    kNumber = 0,
    kTextDeclared = 10,
    kText = 11,
    kCellRead = 'P',
    kCell = 'Q',
    kProgArray = 'R',
    kTableArray = 'S',
    kRef = 'Z',
    kObject = 100,
    kRoutine = 101,
    kRoutineNoArgs = 102,
    kGetter = 103,
};

// A routine of the program bound with kind e or f: values[0] receives the
// result, values[1..count] hold the arguments. Non-zero is an error status.
using Routine = int16_t (*)(double* values, const int16_t& count);
// A routine bound with kind g: called with the entry's value bytes, the value
// to fill and 0; its result is the status.
using Getter = int16_t (*)(uint8_t* value_bytes, double& value, const int16_t& zero);

constexpr int kMaxArgs = 20;  // arguments passed to a routine or object

#pragma pack(push, 1)
struct Entry {
    char name[kNameLen];  // upper case, blank filled
    uint8_t value[8];
};
#pragma pack(pop)
static_assert(sizeof(Entry) == 16, "symbol entry layout");

inline bool is_link(const Entry& e) { return e.value[7] == kLinkMark; }
inline uint8_t kind(const Entry& e) { return is_link(e) ? e.value[6] : uint8_t{kNumber}; }
inline double number(const Entry& e) { return get_f64(e.value); }
inline uint16_t word(const Entry& e, int offset) { return get_le16(e.value + offset); }
inline uint32_t address(const Entry& e) { return get_le32(e.value + 2); }

struct Found {
    Entry entry{};
    int16_t table = 0;  // the table holding the entry (after references)
    int16_t index = 0;  // 1-based
};

// Characters of names: letters (code page 850 ones too), and their upper case.
bool is_name_letter(uint8_t c);
uint8_t name_upper(uint8_t c);

// Looks a normalised 8-character name up from the current table outwards,
// following references. False when absent (or a reference leads nowhere).
bool find(const char* name8, Found& found);

// Rewrites an entry found before (same table and index).
void store(const Found& found);

// GSYMD on a found entry: 0 with the value, or the status (18, 19, or the
// result of a g routine).
int16_t read_number(Found& found, double& value);

// One line on the protocol unit 99 (through the sink tests may set).
void protocol(const std::string& line);

// The message field: the name or value the last error was about.
void set_message(std::string_view text);
void set_message_value(double value);

}  // namespace velk::symtab
