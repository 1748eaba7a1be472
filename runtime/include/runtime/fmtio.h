// Formatted record input and output of the run time: numbered units (files
// of lines) and internal files (blank-padded character buffers), driven by
// format texts with the classic edit descriptors.
//
//   rt::write(99, "(A16,2F14.4,F10.4)", {rt::arg(name), rt::arg(x), rt::arg(y), rt::arg(z)});
//   rt::read(unit, "(I5,F7.2)", {rt::arg(n), rt::arg(v)});        // n, v by reference
//   rt::write_internal(field, field_len, "(I6)", {rt::arg(k)});
//
// Format texts: "(" items ")" with A, Aw, Iw, Iw.m, Fw.d, Ew.d, Ew.dEe, Dw.d,
// Zw, Lw, nX, Tn, TLn, TRn, /, :, 'text', "text", nHtext, repeat counts and
// nested groups; "*" is list-directed output. A parsed format is kept by its
// text, so a format is parsed once per run.
//
// Conventions (also in docs/architecture.md):
// - Output rounds the exact binary value to the digits shown, halves away
//   from zero; a value whose shown digits are all zero has no minus sign.
//   A field too narrow is filled with asterisks.
// - Input reads blanks in a numeric field as zeros (embedded and trailing
//   blanks too; a blank field is 0); F, E and D without a decimal point in
//   the field imply d decimals; an explicit point overrides; an exponent (E,
//   D or a sign after the digits) is taken by every real descriptor. A field
//   reaching past the end of the record is cut there: "(F7.2)" of the record
//   "12345" is 123.45. A, past the end, reads blanks.
// - List-directed output ("*"): one record per call, starting with a blank;
//   each number right-justified in a field of its type's width (int8 5,
//   int16 7, int32 12, int64 21, float 15, double 24, logical 2 as " T" or
//   " F"); reals with 7 (float) or 15 (double) significant digits, fixed
//   point when 0.1 <= |x| < 10^digits ("3.50000000000000"), else
//   "d.ddddddE+xx"; texts as they stand, one blank before a text that
//   follows a number. Records are not wrapped.
// - Records are code page 850 bytes; unit files end each record with CR LF;
//   reading accepts CR LF and LF. Output is buffered per unit and written at
//   64 KiB, on close, rewind, backspace, a read, flush, and at the end of the
//   process (every unit is closed then). A record written inside a file
//   (after opening an existing file, rewind, backspace or a read) becomes its
//   last record, as the classic sequential files have it.
// - Unit 99 is the run's protocol. Until a program opens it, its records go
//   to standard error; closing it returns to that default. The file name
//   "NUL" connects a unit to no file: records written are dropped, a read
//   meets the end of the file.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

// The run time is part of the C++ interface of _RUNTIME.DLL: visible to every library.
#pragma GCC visibility push(default)
namespace rt {

// Status results of every routine here.
enum Status : int32_t {
    kOk = 0,
    kEof = -1,                  // read past the last record (also a read on "NUL")
    kErrFormat = -1101,         // format text malformed, or items left but no data descriptor
    kErrBadInput = -1102,       // a character that does not belong in the numeric field
    kErrType = -1103,           // edit descriptor does not fit the item (I for a real, F for a
                                // text...), or a read into an item that is not a reference
    kErrRange = -1104,          // value read does not fit the variable
    kErrRecordTooLong = -1105,  // output past the end of an internal record or past its last
                                // record, or a record of more than 16 Mi characters
    kErrBadUnit = -1106,        // unit number outside 1..kMaxUnit
    kErrNotConnected = -1107,   // unit not open
    kErrFileNotFound = -1108,   // STATUS OLD and no such file
    kErrFileExists = -1109,     // STATUS NEW and the file exists
    kErrBadSpecifier = -1110,   // unknown STATUS, ACCESS or close disposition, or empty name
    kErrIo = -1111,             // the file layer failed (access denied, disk full...)
    kErrFileInUse = -1112,      // the file is connected to another unit already
    kErrNoMemory = -1113,       // memory for a format, a record or a buffer was refused: the
                                // call wrote no record of its own to the unit's file
};

inline constexpr int32_t kMaxUnit = 999;
inline constexpr int32_t kProtocolUnit = 99;

// One item of an input/output list: a reference to the caller's variable
// (read) or value (write). Build it with rt::arg; an item made from a const
// value or a temporary can only be written. An item refers to its value, so
// one made from a temporary is good only within its statement (as in the
// braced list of a call), never kept in a variable.
class Arg {
  public:
    enum class Kind : uint8_t { kI8, kI16, kI32, kI64, kF32, kF64, kText, kBool };

    constexpr Arg(Kind kind, const void* p, int32_t len, bool writable)
        : p_(p), len_(len), kind_(kind), writable_(writable) {}

    Kind kind() const { return kind_; }
    bool writable() const { return writable_; }
    int32_t length() const { return len_; }  // texts: characters
    const void* data() const { return p_; }
    void* target() const { return const_cast<void*>(p_); }  // only when writable()

  private:
    const void* p_;
    int32_t len_;
    Kind kind_;
    bool writable_;
};

inline Arg arg(int8_t& v) { return {Arg::Kind::kI8, &v, 1, true}; }
inline Arg arg(int16_t& v) { return {Arg::Kind::kI16, &v, 2, true}; }
inline Arg arg(int32_t& v) { return {Arg::Kind::kI32, &v, 4, true}; }
inline Arg arg(int64_t& v) { return {Arg::Kind::kI64, &v, 8, true}; }
inline Arg arg(float& v) { return {Arg::Kind::kF32, &v, 4, true}; }
inline Arg arg(double& v) { return {Arg::Kind::kF64, &v, 8, true}; }
inline Arg arg(const int8_t& v) { return {Arg::Kind::kI8, &v, 1, false}; }
inline Arg arg(const int16_t& v) { return {Arg::Kind::kI16, &v, 2, false}; }
inline Arg arg(const int32_t& v) { return {Arg::Kind::kI32, &v, 4, false}; }
inline Arg arg(const int64_t& v) { return {Arg::Kind::kI64, &v, 8, false}; }
inline Arg arg(const float& v) { return {Arg::Kind::kF32, &v, 4, false}; }
inline Arg arg(const double& v) { return {Arg::Kind::kF64, &v, 8, false}; }
// A logical: L writes T or F. L also takes an integer item (not 0 is true; reads 1 or 0).
inline Arg arg(bool& v) { return {Arg::Kind::kBool, &v, 1, true}; }
inline Arg arg(const bool& v) { return {Arg::Kind::kBool, &v, 1, false}; }
// A text field (blank padded, not NUL-terminated); readable into when not const.
inline Arg arg(char* text, int32_t len) { return {Arg::Kind::kText, text, len < 0 ? 0 : len, true}; }
inline Arg arg(const char* text, int32_t len) { return {Arg::Kind::kText, text, len < 0 ? 0 : len, false}; }
inline Arg arg(std::string_view s) { return {Arg::Kind::kText, s.data(), static_cast<int32_t>(s.size()), false}; }
inline Arg arg(const std::string& s) { return arg(std::string_view(s)); }
inline Arg arg(const char* s) { return arg(std::string_view(s)); }
// Not an item: a single character would silently become a number.
Arg arg(char) = delete;

// Formatted output of one list as one or more records ("/" and format
// reversion start new ones). Result: a Status.
int32_t write(int32_t unit, std::string_view format, std::span<const Arg> items);
inline int32_t write(int32_t unit, std::string_view format, std::initializer_list<Arg> items) {
    return write(unit, format, std::span<const Arg>(items.begin(), items.size()));
}
// Formatted input: reads the next record (and more for "/" and reversion).
int32_t read(int32_t unit, std::string_view format, std::span<const Arg> items);
inline int32_t read(int32_t unit, std::string_view format, std::initializer_list<Arg> items) {
    return read(unit, format, std::span<const Arg>(items.begin(), items.size()));
}

// Internal files: `count` records of `rec_len` characters each, one after the
// other in `buf`. Each write starts at the first record; every record it
// starts is blank-filled first. Each read starts at the first record.
int32_t write_internal(char* buf, int32_t rec_len, int32_t count, std::string_view format, std::span<const Arg> items);
inline int32_t write_internal(char* buf, int32_t rec_len, int32_t count, std::string_view format,
                              std::initializer_list<Arg> items) {
    return write_internal(buf, rec_len, count, format, std::span<const Arg>(items.begin(), items.size()));
}
inline int32_t write_internal(char* buf, int32_t len, std::string_view format, std::initializer_list<Arg> items) {
    return write_internal(buf, len, 1, format, items);
}
int32_t read_internal(const char* buf, int32_t rec_len, int32_t count, std::string_view format,
                      std::span<const Arg> items);
inline int32_t read_internal(const char* buf, int32_t rec_len, int32_t count, std::string_view format,
                             std::initializer_list<Arg> items) {
    return read_internal(buf, rec_len, count, format, std::span<const Arg>(items.begin(), items.size()));
}
inline int32_t read_internal(const char* buf, int32_t len, std::string_view format, std::initializer_list<Arg> items) {
    return read_internal(buf, len, 1, format, items);
}

// Connecting units. `name` is a system path (blank padded names are
// trimmed) or "NUL"; status is "OLD", "NEW", "SCRATCH" or "UNKNOWN" (any
// case; a scratch file takes no name and is deleted when closed); access is
// "SEQUENTIAL". Opening a unit that is connected closes it first. A file
// is connected to one unit at a time.
int32_t open(int32_t unit, std::string_view name, std::string_view status = "UNKNOWN",
             std::string_view access = "SEQUENTIAL");
// Disposition "KEEP" (default) or "DELETE". Closing an unconnected unit is no error.
int32_t close(int32_t unit, std::string_view disposition = "KEEP");
int32_t rewind(int32_t unit);
// Steps back one record; at the first record it does nothing.
int32_t backspace(int32_t unit);
// Writes out what the unit (or every unit) holds in its buffer.
int32_t flush(int32_t unit);
void flush_all();

// Inquiry: whether a unit is connected, whether a file exists and whether
// some unit is connected to it (then `unit` is that unit, else 0).
bool is_connected(int32_t unit);
// Whether the unit is connected to the null device "NUL".
bool is_null_device(int32_t unit);
int32_t inquire_file(std::string_view name, bool& exists, int32_t& unit);

// Closes every unit (keeping their files), forgets the parsed formats and
// puts unit 99 back to its default. For tests.
void reset_io();

}  // namespace rt
#pragma GCC visibility pop
