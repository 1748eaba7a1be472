// The list store. Every walk through the list stays inside the caller's
// buffer: a record that claims to reach past the capacity, a length of 1
// or 2, or a type byte 0 ends the walk as the end mark would, so a damaged
// list reads as a shorter list and never makes us touch foreign memory.
// The used length always counts the end mark; changes keep it exact.
#include "block/lvs.h"

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "internal.h"
#include "velk/le.h"

namespace block {

namespace {

// Numbers 21590 to 21594 are trace lines that LVS_PKTS and LVS_WINK write while they change a
// list; those from 21600 on are the pieces of the dump.
constexpr int kTxtPktsSearch = 21590;
constexpr int kTxtPktsInsert = 21591;
constexpr int kTxtWinkDelete = 21592;
constexpr int kTxtWinkSearch = 21593;
constexpr int kTxtWinkInsert = 21594;
constexpr int kTxtDumpBegin = 21600;
constexpr int kTxtDumpBuffer = 21601;
constexpr int kTxtDumpCapacity = 21602;
constexpr int kTxtDumpUsed = 21603;
constexpr int kTxtDumpFlags = 21604;
constexpr int kTxtDumpRule = 21605;
constexpr int kTxtDumpSection = 21606;
constexpr int kTxtDumpBadLength = 21607;
constexpr int kTxtDumpEnd = 21608;
constexpr int kTxtDumpClose = 21609;
// Both LVS_PKTS and LVS_PKTL cap the caller's field at this length, so bytes behind the first 20
// are neither stored nor overwritten.
constexpr int kPointNumberLength = 20;

uint8_t* bytes(const LvsControl& l) { return velk::from_addr<uint8_t>(l.buffer); }
// A missing buffer counts as capacity 0, so the bounds checks fail before a byte is read through
// the null address.
int capacity(const LvsControl& l) { return l.buffer == 0 ? 0 : l.capacity; }

// Length of the record at off, or 0 where the walk ends (end mark, damage).
int record_length(const LvsControl& l, int off) {
    // A record is a length byte, a type byte and the data, and the length counts all of them: 4
    // data bytes make a record of 6. The next record starts at off plus this length.
    const int cap = capacity(l);
    if (off < 0 || off + 1 >= cap) return 0;
    const uint8_t* p = bytes(l);
    const int len = p[off];
    // The comparison is >= because one byte must remain behind the record for the end mark. With
    // capacity 10, a record of 6 at offset 4 would fill the buffer and is refused; one of 5 is
    // accepted.
    if (len < 3 || p[off + 1] == 0 || off + len >= cap) return 0;
    return len;
}

int end_mark(const LvsControl& l) {
    // Each step is at least 3, so the loop ends, and off stays below the capacity. With capacity 0
    // it answers 0 although no byte is there, which is why LVS_ENDE checks the capacity first.
    int off = 0;
    while (int len = record_length(l, off)) off += len;
    return off;
}

bool is_header(const LvsControl& l, int off) { return bytes(l)[off + 1] == kLvsSectionType; }
int header_number(const LvsControl& l, int off) { return bytes(l)[off + 2]; }

int find_record(const LvsControl& l, int section, int type) {
    // Records ahead of the first header belong to section 0. A header switches the current section
    // before the type is compared, so a search for the header type within a section finds that
    // section's own header. Among several records of one type the first wins.
    int current = 0;
    for (int off = 0, len; (len = record_length(l, off)) != 0; off += len) {
        if (is_header(l, off)) current = header_number(l, off);
        if (bytes(l)[off + 1] == type && current == section) return off;
    }
    return kLvsNotFound;
}

int find_header(const LvsControl& l, int section) {
    for (int off = 0, len; (len = record_length(l, off)) != 0; off += len)
        if (is_header(l, off) && header_number(l, off) == section) return off;
    // Negative like the other failures, so it can travel through section_end and insert to the
    // caller without being taken for an offset.
    return kLvsNoSection;
}

// From off, the next section header or the end mark.
int next_boundary(const LvsControl& l, int off) {
    // A header at off itself ends the search at once, so a caller looking for the end of a section
    // must start behind that section's header.
    for (int len; (len = record_length(l, off)) != 0; off += len)
        if (is_header(l, off)) return off;
    return off;
}

int section_end(const LvsControl& l, int section) {
    // The answer is the insertion point that appends to the section: what is put there pushes the
    // next header, or the end mark, back. If the list begins with a header, section 0 is empty and
    // ends at offset 0.
    if (section <= 0) return next_boundary(l, 0);
    const int h = find_header(l, section);
    if (h < 0) return h;
    return next_boundary(l, h + record_length(l, h));
}

// Opens a gap at off and writes the record into it. The offset must be the start of a record or
// the end mark, since a gap inside a record would break the chain of lengths. Answers the whole
// record length, two bytes more than the data.
int insert(LvsControl& l, int off, int type, const uint8_t* data, int length) {
    // A failed search may be handed in directly; its status comes back and the list is untouched.
    if (off < 0) return off;
    const int end = end_mark(l);
    if (off > end || length < 0 || length > kLvsMaxData) return kLvsFull;
    const int used = end + 1;
    const int rec = length + 2;
    // The used length comes from the walk, not from l.used. With the end mark at 10, 11 bytes are
    // used, so 4 data bytes need a capacity of at least 17.
    if (used + rec > capacity(l)) return kLvsFull;
    uint8_t* p = bytes(l);
    // The tail moves together with the end mark, and the areas overlap, hence memmove. This must
    // come before the new bytes are written, or they would destroy the record standing at off.
    std::memmove(p + off + rec, p + off, static_cast<size_t>(used - off));
    p[off] = static_cast<uint8_t>(rec);
    p[off + 1] = static_cast<uint8_t>(type);
    if (length > 0) std::memcpy(p + off + 2, data, static_cast<size_t>(length));
    l.used = static_cast<int16_t>(used + rec);
    l.flags |= kLvsChanged;
    return rec;
}

// Closes the gap of count bytes by pulling the tail and the end mark forward. The range must begin
// at a record and end at a later record or the end mark; delete_record and LVS_ALOE see to that.
int remove(LvsControl& l, int off, int count) {
    const int used = end_mark(l) + 1;
    uint8_t* p = bytes(l);
    std::memmove(p + off, p + off + count, static_cast<size_t>(used - off - count));
    l.used = static_cast<int16_t>(used - count);
    l.flags |= kLvsChanged;
    return count;
}

// Whether a record of the walk starts at off.
bool record_start(const LvsControl& l, int off) {
    int at = 0;
    // Data bytes can look like a length, so only walking from the front settles it. With records
    // of 6 and 4 bytes, offset 3 gives at = 6, which is not 3, and the answer is false.
    for (int len; at < off && (len = record_length(l, at)) != 0;) at += len;
    return at == off;
}

int delete_record(LvsControl& l, int off) {
    // Passes on the status of a failed search, as insert does.
    if (off < 0) return off;
    const int len = record_length(l, off);
    // An offset inside a record or behind the end mark names no record.
    if (len == 0 || !record_start(l, off)) return kLvsAtEnd;
    return remove(l, off, len);
}

// Answers the length without the trailing pad bytes; 0 when there is nothing else, which the
// callers use as the sign to store no record.
int trimmed(const uint8_t* data, int length, uint8_t pad) {
    while (length > 0 && data[length - 1] == pad) --length;
    return length;
}

// Whether a record of `length` data bytes fits once the record at `old` is
// gone. A full buffer changes nothing: a new value that would not fit must
// not cost the old one.
bool fits_in_place_of(const LvsControl& l, int old, int length) {
    // The 2 is the new record's length and type byte. With capacity 20, 18 bytes used and an old
    // record of 6, 6 data bytes come to exactly 20 and fit, while 7 do not.
    return length <= kLvsMaxData && end_mark(l) + 1 - record_length(l, old) + length + 2 <= capacity(l);
}

// Deletes the record of the type, then appends the data to the section.
int replace(LvsControl& l, int section, int type, const uint8_t* data, int length) {
    const int old = find_record(l, section, type);
    // Checked before the deletion, so a refused value leaves the old record standing. Without an
    // old record, insert makes the same check itself.
    if (old >= 0 && length > 0 && !fits_in_place_of(l, old, length)) return kLvsFull;
    if (old >= 0) delete_record(l, old);
    // No data means delete only. It must return here, because a record of length 2 would read as
    // the end of the list.
    if (length == 0) return 0;
    // Looked up after the deletion, which may have shifted the section's end. The new record thus
    // goes to the end of its section, not to the old one's place.
    const int at = section_end(l, section);
    if (at < 0) return at;
    const int rc = insert(l, at, type, data, length);
    return rc < 0 ? rc : length;
}

std::string with_value(int text, long value) { return stbprot::text(text) + detail::fmt_int(value, 8); }

}  // namespace
}  // namespace block

using namespace block;

int16_t LVS_INI(LvsControl& list, const velk::addr32_t& buffer, const int16_t& capacity) {
    // The control block must be filled before LVS_NEU, which writes the end mark through it.
    // Whatever list the buffer held is dropped.
    list.buffer = buffer;
    list.capacity = capacity;
    return LVS_NEU(list);
}

int16_t LVS_NEU(LvsControl& list) {
    if (capacity(list) < 1) return kLvsFull;
    // One zero byte at the front is an empty list, so the used length is 1. Old bytes behind it
    // stay but are out of reach of the walk. The flags are set afresh, not added to.
    bytes(list)[0] = 0;
    list.used = 1;
    list.flags = kLvsChanged;
    return 0;
}

int16_t LVS_ENDE(LvsControl& list) {
    if (capacity(list) < 1) return 0;
    // Counted by a new walk; l.used is neither read nor corrected.
    return static_cast<int16_t>(end_mark(list) + 1);
}

int16_t C_LVS_SSUCH(LvsControl& list, int16_t section, int16_t type) {
    return static_cast<int16_t>(find_record(list, section, type));
}

int16_t C_LVS_SLES(LvsControl& list, int16_t offset, int16_t& type, velk::addr32_t buffer, int16_t maximum) {
    // An offset at the end mark answers 0 and leaves type as it was.
    const int len = record_length(list, offset);
    if (len == 0) return 0;
    const uint8_t* p = bytes(list);
    type = p[offset + 1];
    // Without a target this is a query: the type and the full record length, nothing copied.
    if (maximum <= 0 || buffer == 0) return static_cast<int16_t>(len);
    auto* out = velk::from_addr<uint8_t>(buffer);
    // The whole target is cleared first, so a short record reads as if padded with zeros. This
    // gives back the trailing zeros that LVS_ALLG and LVS_PKTS cut off when storing.
    std::memset(out, 0, static_cast<size_t>(maximum));
    const int data = len - 2;
    std::memcpy(out, p + offset + 2, static_cast<size_t>(data < maximum ? data : maximum));
    // The answer counts the two head bytes and only the data copied. A record of 10 holds 8 data
    // bytes: with maximum 6 the answer is 8, with maximum 20 it is 10.
    return static_cast<int16_t>(data > maximum ? 2 + maximum : len);
}

int16_t C_LVS_SSHR(LvsControl& list, int16_t offset, int16_t type, velk::addr32_t data, int16_t length) {
    // The type is cut to its low byte, the width it has in the record.
    return static_cast<int16_t>(insert(list, offset, type & 0xff, velk::from_addr<const uint8_t>(data), length));
}

int16_t C_LVS_SLOE(LvsControl& list, int16_t offset) { return static_cast<int16_t>(delete_record(list, offset)); }

int16_t C_LVS_BYTE(LvsControl& list, int16_t offset) {
    // Bounded by the capacity alone, so bytes behind the end mark can be read too; 0 outside the
    // buffer.
    if (offset < 0 || offset >= capacity(list)) return 0;
    return bytes(list)[offset];
}

int16_t LVS_ASUCH(const int16_t& mode, LvsControl& list, int16_t& section) {
    switch (mode) {
        case 0: return static_cast<int16_t>(section <= 0 ? 0 : find_header(list, section));
        case 1: return static_cast<int16_t>(section_end(list, section));
        case 2: {
            // Steps to the following section: a section end that still holds a record can only be
            // a header, and its number replaces the caller's. Starting with 0 and calling again
            // walks from section to section; when none follows, section keeps its value.
            const int end = section_end(list, section);
            if (end < 0) return static_cast<int16_t>(end);
            if (record_length(list, end) == 0) return kLvsNoSection;
            section = static_cast<int16_t>(header_number(list, end));
            return static_cast<int16_t>(end);
        }
        case 9: return static_cast<int16_t>(end_mark(list));
        default: return kLvsBadMode;
    }
}

int16_t LVS_AFREI(LvsControl& list) {
    // Header numbers are single bytes, so 256 flags cover them. The lowest free number from 1 up
    // is given; 0 is left out because it stands for the records ahead of the first header.
    bool taken[256] = {};
    for (int off = 0, len; (len = record_length(list, off)) != 0; off += len)
        if (is_header(list, off)) taken[header_number(list, off)] = true;
    for (int s = 1; s <= 255; ++s)
        if (!taken[s]) return static_cast<int16_t>(s);
    return kLvsAllTaken;
}

int16_t LVS_ANEU(LvsControl& list, const int16_t& mode, const int16_t& neighbour, int16_t& section) {
    if (mode == 2 && neighbour == 0) return kLvsBadMode;
    int16_t number = section;
    // A number below 1 asks for the lowest free one. A number given by the caller must be within 1
    // to 255, since it is stored in one byte, and not yet in use.
    if (number < 1) {
        number = LVS_AFREI(list);
        if (number < 0) return number;
    } else if (number > 255) {
        return kLvsBadMode;
    } else if (find_header(list, number) >= 0) {
        return kLvsExists;
    }
    int16_t n = neighbour;
    int at;
    switch (mode) {
        // Offset 0 puts the header in front of everything, so records that stood ahead of the
        // first header now follow the new one and belong to its section.
        case 0: at = n <= 0 ? 0 : find_header(list, n); break;
        case 1: at = section_end(list, n); break;
        case 2:
            at = section_end(list, n);
            if (at >= 0 && record_length(list, at) == 0) at = end_mark(list);  // none follows: at the end
            break;
        case 9: at = end_mark(list); break;
        default: return kLvsBadMode;
    }
    if (at < 0) return static_cast<int16_t>(at);
    const uint8_t data = static_cast<uint8_t>(number);
    const int rc = insert(list, at, kLvsSectionType, &data, 1);
    if (rc < 0) return static_cast<int16_t>(rc);
    // Set only after the insertion worked, so a failed call leaves the caller's number alone. The
    // answer is the offset of the new header.
    section = number;
    return static_cast<int16_t>(at);
}

int16_t LVS_ALOE(LvsControl& list, const int16_t& section) {
    // Section 0 has no header and cannot be deleted this way.
    if (section < 1) return kLvsNoSection;
    const int start = find_header(list, section);
    if (start < 0) return static_cast<int16_t>(start);
    const int end = section_end(list, section);
    // Header and records go in one move, up to the next header or the end mark; the other sections
    // keep their order.
    remove(list, start, end - start);
    return 0;
}

int16_t LVS_ALLG(const int16_t& mode, LvsControl& list, const int16_t& section, const int16_t& type,
                 const velk::addr32_t& data, const int16_t& length) {
    // The low four bits choose reading or writing; the bits above refine it, and 0x100 means
    // something different in each case.
    switch (mode & 0xf) {
        case 1: {
            const int off = find_record(list, section, type);
            // Bit 0x100 lets the caller tell a missing record from an empty answer.
            if (off < 0) return (mode & 0x100) ? kLvsNotFound : 0;
            int16_t t = 0;
            const int16_t rc = C_LVS_SLES(list, static_cast<int16_t>(off), t, data, length);
            // Takes off the two head bytes, leaving the data length. The record was found, so this
            // cannot fall below zero; with length 0 or less it gives the stored length without
            // copying.
            return static_cast<int16_t>(rc - 2);
        }
        case 2: {
            const auto* p = velk::from_addr<const uint8_t>(data);
            int len = length < 0 ? 0 : length;
            if ((mode & 0x200) == 0) {
                // Trailing zeros are not stored: 01 00 02 00 00 becomes 3 bytes. Data of zeros
                // alone becomes empty and deletes the record, unless bit 0x100 keeps a single zero
                // byte. Bit 0x200 stores the data at full length.
                len = trimmed(p, len, 0);
                if ((mode & 0x100) && len == 0 && length > 0) len = 1;
            }
            return static_cast<int16_t>(replace(list, section, type, p, len));
        }
        default: return 0;
    }
}

int16_t LVS_TEXT(const int16_t& mode, LvsControl& list, const int16_t& section, const int16_t& type, char* text,
                 int32_t text_len) {
    if (text == nullptr || text_len < 0) return 0;
    if (mode == 1) {
        const int off = find_record(list, section, type);
        if (off < 0) {
            // A missing record gives zero bytes while a found one is padded with blanks, so the
            // two can be told apart by the text as well.
            std::memset(text, 0, static_cast<size_t>(text_len));
            return 0;
        }
        const int data = record_length(list, off) - 2;
        const int n = data < text_len ? data : text_len;
        std::memcpy(text, bytes(list) + off + 2, static_cast<size_t>(n));
        std::memset(text + n, ' ', static_cast<size_t>(text_len - n));
        return static_cast<int16_t>(n);
    }
    if (mode == 2) {
        const auto* p = reinterpret_cast<const uint8_t*>(text);
        // Text beyond the largest record is cut, not refused. Trailing blanks go, so "AB" in a
        // field of 5 is stored as 2 bytes and reads back the same, and a blank text deletes the
        // record.
        const int len = trimmed(p, text_len > kLvsMaxData ? kLvsMaxData : text_len, ' ');
        return static_cast<int16_t>(replace(list, section, type, p, len));
    }
    return 0;
}

int16_t LVS_PKTS(LvsControl& list, const int16_t& section, const int16_t& type, const char* number, int32_t number_len,
                 const int16_t&) {
    int status = 0;
    const int field = number_len < kPointNumberLength ? number_len : kPointNumberLength;
    const auto* p = reinterpret_cast<const uint8_t*>(number);
    const int len = p == nullptr || field <= 0 ? 0 : trimmed(p, field, 0);
    const int old = find_record(list, section, type);
    // The same guard as in replace, kept as a flag so that the trace lines are written for a
    // refused value too.
    const bool full = old >= 0 && len > 0 && !fits_in_place_of(list, old, len);
    if (old >= 0 && !full) status = delete_record(list, old);
    // An empty number only deletes; the answer is then the length of the deleted record, or 0 if
    // there was none.
    if (len == 0) return static_cast<int16_t>(status);
    const int at = section_end(list, section);
    // The old record may be gone already and the new one is not yet in, so an exception leaving
    // here would lose the number.
    detail::quietly([&] { stbprot::line(with_value(kTxtPktsSearch, at)); });
    status = at < 0 ? at : full ? kLvsFull : insert(list, at, type, p, len);
    detail::quietly([&] { stbprot::line(with_value(kTxtPktsInsert, status)); });
    return static_cast<int16_t>(status);
}

int16_t LVS_PKTL(LvsControl& list, const int16_t& section, const int16_t& type, char* number, int32_t number_len) {
    const int field = number_len < kPointNumberLength ? number_len : kPointNumberLength;
    if (number == nullptr || field <= 0) return 0;
    // Cleared before the search, so a missing record leaves an empty field rather than the
    // caller's old bytes.
    std::memset(number, 0, static_cast<size_t>(field));
    const int off = find_record(list, section, type);
    if (off < 0) return 0;
    int16_t t = 0;
    // The answer includes the two head bytes: a stored number of 5 bytes gives 7.
    return C_LVS_SLES(list, static_cast<int16_t>(off), t, velk::to_addr(number), static_cast<int16_t>(field));
}

int16_t LVS_WINK(const int16_t& mode, LvsControl& list, const int16_t& section, const int16_t& type, float& a,
                 float& b) {
    if (mode == 1) {
        const int off = find_record(list, section, type);
        // Two head bytes and two 4-byte floats make 10. A missing or shorter record reads as the
        // default pair, which is how values that mode 2 did not store come back.
        if (off < 0 || record_length(list, off) < 10) {
            a = 1.0f;
            b = 0.0f;
            return 0;
        }
        const uint8_t* p = bytes(list) + off + 2;
        a = velk::get_f32(p);
        b = velk::get_f32(p + 4);
        return static_cast<int16_t>(record_length(list, off));
    }
    if (mode != 2) return 0;
    // Values within the tolerance are not kept exactly: 1.00005 with 0 counts as the default and
    // reads back as 1.0.
    const bool standard = std::fabs(a - 1.0f) < 0.0001f && std::fabs(b) < 0.0001f;  // the default is not stored
    const int old = find_record(list, section, type);
    const bool full = old >= 0 && !standard && !fits_in_place_of(list, old, 8);
    if (old >= 0 && !full) {
        const int deleted = delete_record(list, old);
        detail::quietly([&] { stbprot::line(with_value(kTxtWinkDelete, old) + detail::fmt_int(deleted, 8)); });
    }
    // The old record had to go first, or reading would still find it instead of the default.
    if (standard) return 0;
    uint8_t data[8];
    velk::put_f32(data, a);
    velk::put_f32(data + 4, b);
    const int at = section_end(list, section);
    detail::quietly([&] { stbprot::line(with_value(kTxtWinkSearch, at)); });
    // When full is set the old pair is still in the list, and the position just found is only
    // traced.
    const int rc = at < 0 ? at : full ? kLvsFull : insert(list, at, type, data, 8);
    detail::quietly([&] { stbprot::line(with_value(kTxtWinkInsert, rc)); });
    return static_cast<int16_t>(rc);
}

namespace {

// The dump's lines: without memory for one, the dump ends there.
void dump(LvsControl& list) {
    using block::stbprot::line;
    using stbprot::text;
    line(text(kTxtDumpBegin));
    line(text(kTxtDumpBuffer) + detail::fmt_address(list.buffer));
    line(text(kTxtDumpCapacity) + detail::fmt_int(list.capacity, 6));
    line(text(kTxtDumpUsed) + detail::fmt_int(list.used, 6));
    line(text(kTxtDumpFlags) + detail::fmt_hex(list.flags, 4));
    line(text(kTxtDumpRule));
    const int cap = capacity(list);
    const uint8_t* p = bytes(list);
    int off = 0;
    // Walks by the raw length bytes instead of record_length, so that damage can be shown. A type
    // byte 0 does not stop it, so it can list records that the other routines no longer reach.
    while (off >= 0 && off < cap && p[off] != 0) {
        const int len = p[off];
        if (len < 3 || off + len >= cap) {
            line(detail::fmt_int(off, 6) + detail::fmt_int(len, 4) + " " + text(kTxtDumpBadLength));
            // Suppresses the end line below, as no end mark was reached.
            off = -1;
            break;
        }
        std::string out = detail::fmt_int(off, 6) + detail::fmt_int(len, 4) + " " + detail::fmt_hex(p[off + 1], 2);
        if (p[off + 1] == kLvsSectionType) out += text(kTxtDumpSection) + detail::fmt_int(p[off + 2], 4);
        for (int i = 2; i < len; i += 2) {
            // Data is shown as 16-bit words, low byte first; an odd last byte stands alone with a
            // zero high byte. The bytes 34 12 07 print as 1234 0007.
            const int word = p[off + i] | (i + 1 < len ? p[off + i + 1] << 8 : 0);
            out += " " + detail::fmt_hex(static_cast<uint32_t>(word), 4);
        }
        line(out);
        off += len;
    }
    if (off >= 0 && off < cap) line(detail::fmt_int(off, 6) + text(kTxtDumpEnd));
    line(text(kTxtDumpRule));
    line(text(kTxtDumpClose));
}

}  // namespace

void LVS_DUMP(LvsControl& list) {
    block::detail::quietly([&] { dump(list); });
}
