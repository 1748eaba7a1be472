// The binary text table: the format every library's texts are compiled into
// and that text files share. Header (18 bytes: interface word 7500, offset of
// the text area, entry count, six zero bytes), then 6-byte entries (16-bit key
// = text number + 32836, 32-bit offset from the table start) sorted by text
// number, then the texts. The last entry closes the table: its offset is the
// end of the last text. This source is compiled both into _VELK.DLL and into
// the text compiler, so the build and the library write the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#pragma GCC visibility push(default)
namespace velk::texttab {

constexpr uint32_t kInterface = 7500;
constexpr uint32_t kHeaderSize = 18;
constexpr uint32_t kEntrySize = 6;
constexpr uint16_t kKeyBias = 32836;
constexpr uint16_t kClosingKey = 32836;      // text number 0: library tables
constexpr uint16_t kFileClosingKey = 32700;  // tables written by the text file writer
constexpr uint32_t kMaxNumber = 65467;       // highest number whose key still ascends

constexpr uint16_t key_of(int32_t number) { return static_cast<uint16_t>(number + kKeyBias); }

struct Text {
    uint32_t number = 0;
    std::string bytes;        // code page 850, lines joined by a zero byte
    std::string origin = {};  // "file:line" of its source, for messages
};

void encode_header(uint8_t* out, uint32_t text_area, uint32_t count);
void encode_entry(uint8_t* out, uint16_t key, uint32_t offset);

// A whole table of `texts` (sorted by number, no duplicates), closing entry included.
std::vector<uint8_t> build_table(const std::vector<Text>& texts);

// Parses one text source (UTF-8) into `out`, converting to code page 850.
// False with a message "file:line: what" on a malformed entry or a character
// that code page 850 lacks.
bool parse_source(std::string_view utf8, std::string_view file_name, std::vector<Text>& out, std::string& error);

// Sorts by number; false with a message on a duplicate or out-of-range number.
bool sort_texts(std::vector<Text>& texts, std::string& error);

// A table's shape, checked against its size so that no lookup reads outside it.
struct TableInfo {
    uint32_t count = 0;  // entries, the closing one included
    uint32_t text_area = 0;
};
bool validate_table(const uint8_t* data, size_t size, TableInfo* info = nullptr);

// Finds text `number` in one table (the closing entry is never a text).
// Gives the offset and length of the text; false when absent.
bool find_in_table(const uint8_t* table, uint16_t key, uint32_t& offset, uint32_t& length);

}  // namespace velk::texttab
#pragma GCC visibility pop
