// Shared state of the foreign-format objects: the compiled record layouts
// and the lookup of the objects by their registry handles.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sitelib/foreign.h"

namespace sitelib {

// A record description's list read into its (section, type) records; the
// first record of a type in a section counts.
struct ForeignList {
    std::map<std::pair<int, int>, std::string> records;
    std::vector<int> sections;  // in list order
    const std::string* get(int section, int type) const {
        auto it = records.find({section, type});
        return it == records.end() ? nullptr : &it->second;
    }
};
// Parses a list-store image; false when it is damaged.
bool parse_list(const uint8_t* data, int32_t length, ForeignList& out);

struct ForeignField {
    bool present = false;
    int16_t kind = 0;
    std::string name;  // up to its NUL
    int16_t type = 0;
    int32_t value_length = 0;
    int32_t width = 0;
    int16_t decimals = 0;
    int16_t alignment = 0;
    uint8_t flags = 0;  // bit 1: implied decimal point
    int16_t export_flags = 0;
    int16_t import_flags = 0;
    std::string constant, identification;
    int32_t text_offset = 0, value_offset = 0;
};
struct ForeignPiece {
    int32_t length = 0, column = 0, line = 0, text_offset = 0;
};
struct ForeignSlot {
    bool bound = false;
    int16_t type = 0;
    int32_t value_length = 0;
    std::string parameter;
    int32_t caller_value = 0;
    int32_t variable = 0;
};

struct ForeignLayout {
    int32_t record = 0;
    uint16_t flags = 0;  // bit 0 values taken for output, bit 1 all fields constant
    std::string name;    // record name
    std::array<uint8_t, 15> layout{};
    std::array<ForeignField, kForeignMaxFields + 1> fields{};
    int16_t highest = 0;
    std::vector<ForeignPiece> pieces;
    std::string text;
    std::vector<uint8_t> values;
    std::array<ForeignSlot, kForeignMaxFields + 1> slots{};
    bool fixed_columns() const { return layout[2] == 0 && layout[3] == 0; }
};

// Compiles a description; false when it is refused.
bool compile_layout(const ForeignList& list, int32_t record, ForeignLayout& out);

// Enters a foreign-format message into a protocol (0: none): mode 0 at
// once, 1 collected; the inserts fill the "#" places in order.
void foreign_message(int16_t protocol, int16_t mode, int16_t number, const std::string& name,
                     const std::vector<std::string>& inserts);

}  // namespace sitelib
