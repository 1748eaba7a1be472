// Pieces shared by the record routines of the site plan: the statuses and
// mode bits of the record files, the free-number check of new records, the
// object reference, blank-filled fields and a record buffer on the heap.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "block/mdb.h"
#include "lines_internal.h"
#include "sitelib/linerecords.h"
#include "velk/le.h"

namespace sitelib::records {

constexpr int16_t kReadGiven = 0, kReadFirst = 1;
constexpr int16_t kLengthAndCode = 64, kNoBox = 4;
constexpr int16_t kInfoCount = 1, kInfoNextFree = 6;
constexpr int32_t kLastRecord = 32767;
constexpr int16_t kFileFull = -255, kNoRecord = -250;
constexpr int16_t kOpenKnown = 2, kOpenNoCreate = 0;

// False when a new record (number 0) would get a number above 32767. Fewer
// than 32767 records leave a number free below it; the kernel's own search
// for a free number is not asked, as it notes what it found in the file's
// header even when nothing is written then.
inline bool room_for(int16_t handle, int16_t record) {
    return record != 0 || MDB_INFO(kInfoCount, handle) < kLastRecord;
}

// Reads a record of at most `capacity` bytes into the buffer; the length
// read goes to `length`.
inline int16_t read(int16_t& mode, int16_t handle, int16_t& record, uint8_t* buffer, int32_t capacity, int16_t& length,
                    int16_t& code) {
    int32_t number = record;
    length = 0;
    int16_t stored = 0;
    const int16_t status =
        MDB_LES(mode, handle, number, velk::to_addr(buffer), static_cast<int16_t>(capacity), length, stored);
    if (status == 0) {
        record = static_cast<int16_t>(number);
        code = stored;
        if (length < 0) length = 0;
    }
    return status;
}

inline int16_t write(int16_t mode, int16_t handle, int16_t& record, const uint8_t* data, int32_t length, int16_t code,
                     const double* box) {
    int32_t number = record;
    const int16_t status = MDB_SHRM(mode, handle, number, velk::to_addr(data), static_cast<int16_t>(length), code, box);
    if (status == 0) record = static_cast<int16_t>(number);
    return status;
}

// The length of a text field up to its last character that is not a blank
// (NUL counts as a blank).
inline int32_t trimmed(const char* text, int32_t length) {
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\0')) --length;
    return length;
}

inline void blank(char* text, int32_t length) { std::memset(text, ' ', static_cast<size_t>(length)); }

// A packed object reference as one 32-bit value: type x 2^24 + layer x
// 2^16 + record number.
inline int32_t pack(const ObjectRef& o) {
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(o.type)) << 24) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(o.layer)) << 16) |
                                static_cast<uint16_t>(o.record));
}
inline ObjectRef unpack(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    return ObjectRef{static_cast<int16_t>(u & 0xFFFF), static_cast<int8_t>((u >> 16) & 0xFF),
                     static_cast<int8_t>(u >> 24)};
}

// The handle of the file of data type and layer, or a status (0 becomes -1).
int16_t file_of(int16_t open_mode, int16_t type, int16_t layer);

// The counts of a packed line definition: true when n <= 3300 and m <= 1000
// and the record's 2n + 4 + 4m bytes lie within the length read.
inline bool definition_counts(const uint8_t* d, int32_t length, int32_t& n, int32_t& m) {
    n = m = 0;
    if (length < 4) return false;
    const int64_t words = velk::get_i16(d);
    if (words < 0 || words > kLineWords || 2 * words + 4 > length) return false;
    const int64_t elements = velk::get_i16(d + 2 + 2 * words);
    if (elements < 0 || elements > kLineElements || 2 * words + 4 + 4 * elements > length) return false;
    n = static_cast<int32_t>(words);
    m = static_cast<int32_t>(elements);
    return true;
}

// Calls f(element) for every element of a packed definition with n words,
// walking the code words from the first element on; the walk ends at a
// terminator or an element that does not fit in the n words.
template <typename F>
void each_element(const uint8_t* d, int32_t n, F&& f) {
    int32_t at = n >= 2 ? velk::get_i16(d + 4) : 0;
    if (at < 3) return;
    while (at < n) {
        const lines::Element e = lines::decode(velk::get_i16(d + 2 * at));
        if (e.size == 0 || at + e.size - 1 > n) return;
        f(at, e);
        at += e.size;
    }
}

// Calls f(reference) for the point reference of every element that has one.
template <typename F>
void each_line_point(const uint8_t* d, int32_t n, F&& f) {
    each_element(d, n, [&](int32_t at, const lines::Element& e) {
        if (e.kind == 1) f(velk::get_i32(d + 2 * (at + 1)));
    });
}

// PDEF_SHR_WC with the status of the polygon generation beside it: its -1
// stands both for a line without a polygon of two points (geometry 0) and
// for a polygon that could not be stored (9) or found no memory (-2).
[[nodiscard]] int16_t write_definition(int16_t mode, int16_t handle, int16_t& record, LineWork& work,
                                       PolygonHeader& header, double* polygon, int16_t code, int16_t& geometry);

}  // namespace sitelib::records
