// Shared state of the foreign-format objects: the compiled record layouts
// and the lookup of the objects by their registry handles.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "sitelib/foreign.h"

namespace sitelib {

// Messages that the foreign-format objects answer for their routines.
constexpr int16_t kFfMsgLink = 10000, kFfMsgWriteDescription = 10020, kFfMsgReadDescription = 10030, kFfMsgInfo = 10040,
                  kFfMsgClose = 10050;
constexpr int16_t kVbffMsgLink = 10040, kVbffMsgInfo = 10150;
constexpr int16_t kFbffMsgLink = 10000;

// Copies and clears of a few dozen bytes, done per record and field: as
// fixed-size moves, the last one overlapping, instead of a library call.
inline void copy_short(void* to, const void* from, size_t n) {
    auto* d = static_cast<unsigned char*>(to);
    const auto* s = static_cast<const unsigned char*>(from);
    if (n > 64) {
        std::memcpy(d, s, n);
    } else if (n >= 16) {
        for (size_t i = 0; i + 16 < n; i += 16) std::memcpy(d + i, s + i, 16);
        std::memcpy(d + n - 16, s + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(d, s, 8);
        std::memcpy(d + n - 8, s + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(d, s, 4);
        std::memcpy(d + n - 4, s + n - 4, 4);
    } else if (n > 0) {
        // One to three bytes, written without a loop (a loop becomes a call).
        d[0] = s[0];
        d[n / 2] = s[n / 2];
        d[n - 1] = s[n - 1];
    }
}
inline void zero_short(void* to, size_t n) {
    auto* d = static_cast<unsigned char*>(to);
    if (n > 64) {
        std::memset(d, 0, n);
    } else if (n >= 16) {
        for (size_t i = 0; i + 16 < n; i += 16) std::memset(d + i, 0, 16);
        std::memset(d + n - 16, 0, 16);
    } else if (n >= 4) {
        for (size_t i = 0; i + 4 < n; i += 4) std::memset(d + i, 0, 4);
        std::memset(d + n - 4, 0, 4);
    } else if (n > 0) {
        d[0] = 0;
        d[n / 2] = 0;
        d[n - 1] = 0;
    }
}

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
__attribute__((visibility("default"))) bool parse_list(const uint8_t* data, int32_t length, ForeignList& out);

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

// How a one-line layout whose fields each lie in one piece of their full
// width is read: straight from the line, without gathering the field
// texts. Made with the layout; `usable` false sends reading the general way.
// How a field is read straight from the line.
constexpr uint8_t kDirectGeneral = 0, kDirectReal = 1, kDirectInteger = 2, kDirectText = 3;

// One field's reading, all it needs side by side.
struct ForeignDirectStep {
    int32_t at = 0;  // offset in the line
    int32_t width = 0, value_offset = 0, value_length = 0;
    int32_t copied = 0;  // text: the characters the value takes
    int16_t field = 0;
    uint8_t form = kDirectGeneral;
    bool blank_keeps = false;  // a blank number leaves the initial value
    bool bare_digits = false;  // digits without a point are the number itself
};

struct ForeignDirect {
    bool usable = false;
    std::vector<ForeignDirectStep> steps;             // present fields in order
    std::array<int32_t, kForeignMaxFields + 1> at{};  // offset of each in the line
    std::vector<uint8_t> initial;                     // values before a record is read
    // Identification test: 0 the general way, 1 never fits, 2 a text field
    // compared in place.
    int8_t test = 0;
    int32_t test_at = 0, test_width = 0, test_copied = 0;
    bool blank_fits = false;  // a blank text gives the identification value
    bool tail_zero = false;   // the value's bytes past the copied text are zero
};

// A bound variable's share of a read record, gathered when it is bound.
struct ForeignHandout {
    int32_t variable = 0, value_offset = 0;
    uint32_t length = 0, copied = 0;  // the variable's, the value bytes it takes
    bool text = false;
    uint8_t whole = 0;  // 8 or 4: a number that fills the variable; 0 otherwise
};

struct ForeignLayout {
    int32_t record = 0;
    uint16_t flags = 0;                 // bit 0 values taken for output, bit 1 all fields constant
    std::string name;                   // record name
    std::array<char, 64> name_zeros{};  // the name, then zeros: handed out in one move
    std::array<uint8_t, 15> layout{};
    std::array<ForeignField, kForeignMaxFields + 1> fields{};
    int16_t highest = 0;
    std::vector<ForeignPiece> pieces;
    std::string text;
    std::vector<uint8_t> values;
    std::array<ForeignSlot, kForeignMaxFields + 1> slots{};
    ForeignDirect direct;
    std::vector<ForeignHandout> handout;  // bound fields in order
    bool fixed_columns() const { return layout[2] == 0 && layout[3] == 0; }
};

// The identification test of a one-line layout made when it was compiled:
// 1 fits, 0 does not, -1 when the test goes the general way.
inline int16_t line_fits_directly(const ForeignLayout& l, const char* line, bool direct_on) {
    const ForeignDirect& d = l.direct;
    if (!d.usable || d.test == 0 || !direct_on) return -1;
    if (d.test == 1) return 0;
    const char* t = line + d.test_at;
    int32_t i = 0;
    while (i < d.test_width && t[i] == ' ') ++i;
    if (i == d.test_width) return d.blank_fits ? 1 : 0;
    if (!d.tail_zero) return 0;
    // Identifications are a few characters: compared without a call.
    const char* want = l.fields[1].identification.data();
    for (int32_t k = 0; k < d.test_copied; ++k)
        if (t[k] != want[k]) return 0;
    return 1;
}

// The values a record starts from: constants, identification values or the
// undefined markers.
void initial_values(const ForeignLayout& l, std::vector<uint8_t>& values);

// Reading straight from the line where the layout allows it (on unless
// switched off, to compare with the general way).
__attribute__((visibility("default"))) void foreign_direct_reading(bool on);
extern bool g_foreign_direct;

// Compiles a description; false when it is refused.
__attribute__((visibility("default"))) bool compile_layout(const ForeignList& list, int32_t record, ForeignLayout& out);

// FFDAT_LES without the registry's dispatch, for reading a file's records
// line after line, blanking the buffer past the line only up to `blank`
// characters; a handle that is not a data file goes through FFDAT_LES.
int32_t data_read_line(int16_t handle, char* out, int32_t length, int32_t blank);

// Closes the file of a data-file object (the object stays): 0, or -1 when
// a write, cut or the close itself was refused since it was opened, so the
// file does not hold what was written to it.
[[nodiscard]] int32_t data_close(int16_t handle);

// Enters a foreign-format message into a protocol (0: none): mode 0 at
// once, 1 collected; the inserts fill the "#" places in order.
void foreign_message(int16_t protocol, int16_t mode, int16_t number, const std::string& name,
                     const std::vector<std::string>& inserts);

}  // namespace sitelib
