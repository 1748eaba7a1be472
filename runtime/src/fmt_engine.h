// The format interpreter of the formatted I/O: parsed formats, the record
// being written or read, and the runs over an item list. Internal to the run
// time; the caller holds the I/O lock.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/fmtio.h"

namespace rt::detail {

inline constexpr int32_t kMaxField = 999;  // widths, decimals, positions
inline constexpr int32_t kMaxRepeat = 32767;
inline constexpr int32_t kMaxDepth = 16;        // nested groups
inline constexpr int32_t kMaxRecord = 1 << 24;  // characters of one record

enum class Op : uint8_t { kData, kLit, kSkip, kTab, kTabLeft, kTabRight, kSlash, kColon, kOpen, kClose };

struct Item {
    Op op = Op::kData;
    char code = 0;     // data: 'A', 'I', 'F', 'E', 'D', 'Z', 'L'
    int32_t rep = 1;   // data, slash, group: repeat; X: count; T, TL, TR: column or shift
    int32_t w = -1;    // data: width (-1: none, A only)
    int32_t d = -1;    // F, E, D: decimals; I: minimum digits (-1: none)
    int32_t e = -1;    // E: exponent digits (-1: none)
    int32_t link = 0;  // group: index of the other parenthesis; literal: offset in `lits`
    int32_t len = 0;   // literal: length
};

struct Format {
    std::vector<Item> items;  // inside the outer parentheses
    std::string lits;
    bool list = false;   // "*": list-directed
    int32_t revert = 0;  // where the format starts again when items remain
    bool revert_has_data = false;
};

// The parsed format of a text, kept for later calls; nullptr when malformed.
const Format* find_format(std::string_view text);
void clear_formats();
int32_t parse_format(std::string_view text, Format& f);  // kOk or kErrFormat

// The record being written. Growable records live in a string (units);
// fixed ones are a caller's blank-padded buffer (internal files).
struct RecordWriter {
    char* buf = nullptr;
    int32_t cap = 0;
    int32_t len = 0;  // characters written (up to the rightmost one)
    int32_t pos = 0;  // where the next field goes
    std::string* grow = nullptr;
    // Ends the record (hands it on) and starts the next one.
    int32_t (*next)(void* ctx, RecordWriter& rec) = nullptr;
    void* ctx = nullptr;

    // Room for n characters at pos (gap blank-filled); nullptr when a fixed record is full.
    char* take(int32_t n);
};

// The record being read: characters past `len` read as blanks.
struct RecordReader {
    const char* buf = nullptr;
    int32_t len = 0;
    int32_t pos = 0;
    // Loads the next record: kOk, kEof or an error.
    int32_t (*next)(void* ctx, RecordReader& rec) = nullptr;
    void* ctx = nullptr;
};

// Runs a format over the items. The writer's last record is not ended; the
// reader must hold the first record.
[[nodiscard]] int32_t run_write(const Format& f, std::span<const Arg> items, RecordWriter& out);
[[nodiscard]] int32_t run_read(const Format& f, std::span<const Arg> items, RecordReader& in);

}  // namespace rt::detail
