// Texts and protocol lines of _DRWDATA, the header of a graphic data file
// field by field, cell keys and section records.
#include <cmath>
#include <cstring>
#include <new>

#include "block/stb.h"
#include "internal.h"
#include "runtime/text.h"
#include "runtime/texttables.h"
#include "velk/le.h"
#include "velk/texts.h"

namespace drwdata {

// Gives an empty string when the table has no such text, so callers print a blank line instead of
// failing. Trailing NULs are cut so that they never reach the protocol.
std::string text(int number) {
    std::string_view raw;
    if (!velk::texttable_text("_DRWDATA.DLL", number, raw)) return {};
    std::string t(raw);
    while (!t.empty() && t.back() == '\0') t.pop_back();
    return t;
}

void protocol_line(std::string_view line) noexcept { velk::texts::protocol_line(line); }

void protocol(int format_text, std::initializer_list<rt::Arg> items) noexcept {
    velk::texts::protocol_text("_DRWDATA.DLL", format_text, 200, items);
}

// Offsets, widths and order must stay in step with decode_header. Bytes 4 to 7 belong to no field
// and stay zero from the memset.
void encode_header(const GrdHeader& h, uint8_t* out) {
    std::memset(out, 0, kGrdHeaderSize);
    out[0] = 'G';
    out[1] = 'D';
    velk::put_le16(out + 2, static_cast<uint16_t>(kGrdVersion));
    velk::put_f64(out + 8, h.scale);
    velk::put_le32(out + 16, static_cast<uint32_t>(h.count));
    velk::put_le32(out + 20, static_cast<uint32_t>(h.changes));
    // A next free position of 0 is stored as 96, the first byte behind the header, so the position
    // on disk never names the header's start.
    velk::put_le32(out + 24, static_cast<uint32_t>(h.next_free == 0 ? kGrdHeaderSize : h.next_free));
    velk::put_le16(out + 28, static_cast<uint16_t>(h.max_length));
    velk::put_le16(out + 30, static_cast<uint16_t>(h.grid));
    velk::put_f64(out + 32, h.cell);
    velk::put_f64(out + 40, h.ref_x);
    velk::put_f64(out + 48, h.ref_y);
    for (int i = 0; i < 4; ++i) velk::put_f64(out + 56 + 8 * i, h.extent[i]);
    velk::put_le32(out + 88, static_cast<uint32_t>(h.table_pos));
    velk::put_le32(out + 92, static_cast<uint32_t>(h.table_len));
}

// Fills h only after magic, length and version have passed. The values themselves are taken
// unchecked: open_file tests the count against the directory, and load_table tests the table's
// place against the file size.
int16_t decode_header(const uint8_t* in, int64_t got, GrdHeader& h) {
    // Magic comes before length, so a 10-byte file starting with GD answers -301 and not -300.
    if (got < 2 || in[0] != 'G' || in[1] != 'D') return kGrdBadMagic;
    if (got < kGrdHeaderSize) return kGrdBadHeader;
    if (velk::get_i16(in + 2) != kGrdVersion) return kGrdBadHeader;
    h.scale = velk::get_f64(in + 8);
    h.count = velk::get_i32(in + 16);
    h.changes = velk::get_i32(in + 20);
    h.next_free = velk::get_i32(in + 24);
    h.max_length = velk::get_i16(in + 28);
    h.grid = velk::get_i16(in + 30);
    h.cell = velk::get_f64(in + 32);
    h.ref_x = velk::get_f64(in + 40);
    h.ref_y = velk::get_f64(in + 48);
    for (int i = 0; i < 4; ++i) h.extent[i] = velk::get_f64(in + 56 + 8 * i);
    h.table_pos = velk::get_i32(in + 88);
    h.table_len = velk::get_i32(in + 92);
    return 0;
}

// Maps a coordinate to its 16-bit grid key. With cell 300, 650 gives 2, or 3 as an upper bound;
// -650 gives -2, or -1 as an upper bound. Truncation makes cell 0 span both sides of zero, but
// keys still rise with v, which the window comparisons rely on.
int16_t cell_of(double v, double cell, bool upper) {
    // A damaged cell size must not turn every key into one cell or a NaN.
    if (!(cell > 0.0) || !std::isfinite(cell)) cell = kGrdCellSize;
    const double q = v / cell;
    int32_t k;
    // The range is clamped before the cast, because converting an out-of-range double to an
    // integer is undefined.
    if (!(q > -32768.0))
        k = -32768;  // NaN included
    else if (q >= 32767.0)
        k = 32767;
    else
        k = static_cast<int32_t>(q);  // truncated towards zero
    // Rounds an upper bound up unless v lies within 0.001 above a cell line: 600 stays 2, 601
    // becomes 3. The test on k prevents overflow of the 16-bit key.
    if (upper && k < 32767 && std::fabs(std::fmod(v, cell)) > 0.001) ++k;
    return static_cast<int16_t>(k);
}

namespace section {

// The extent starts inverted, minimum above maximum, so the first box written replaces all four
// values through the plain comparisons in write_element.
void clear(uint8_t* record) {
    std::memset(record, 0, kGrdSectionSize);
    velk::put_f64(record + kExtent, 1.0E10);
    velk::put_f64(record + kExtent + 8, 1.0E10);
    velk::put_f64(record + kExtent + 16, -1.0E10);
    velk::put_f64(record + kExtent + 24, -1.0E10);
}

// A name of 40 characters fills the field without a terminator, so readers must stop at 40 as
// name_of does. A null field or a length of 0 or less gives an all-zero name.
void normalise_name(const char* field, int32_t len, uint8_t* out40) {
    std::memset(out40, 0, kGrdSectionName);
    int32_t n = 0;
    const int32_t limit = len < kGrdSectionName ? len : kGrdSectionName;
    while (n < limit && field != nullptr && field[n] != '\0') ++n;
    while (n > 0 && field[n - 1] == ' ') --n;
    if (n > 0) std::memcpy(out40, field, static_cast<size_t>(n));
}

std::string name_of(const uint8_t* record) {
    size_t n = 0;
    while (n < static_cast<size_t>(kGrdSectionName) && record[n] != 0) ++n;
    while (n > 0 && record[n - 1] == ' ') --n;
    return std::string(reinterpret_cast<const char*>(record), n);
}

// Trailing blanks don't count, since name_of drops them from both sides.
bool same_name(const uint8_t* a, const uint8_t* b) {
    return velk::upper_umlauts(name_of(a)) == velk::upper_umlauts(name_of(b));
}

}  // namespace section

void list_sections(int16_t table) {
    try {
        protocol_line(text(kTxtSectionsHead));
        // Without a table the count is 0 and only the head and end lines appear.
        const int16_t count = table > 0 ? STB_INFO(table, int16_t{7}) : int16_t{0};
        uint8_t r[kGrdSectionSize];
        // With 32767 sections the increment wraps to a negative number; the test n >= 1 then ends
        // the loop.
        for (int16_t n = 1; n >= 1 && n <= count; ++n) {
            if (STB_LES(table, n, velk::to_addr(r)) < 0) break;
            const int16_t flags = velk::get_i16(r + section::kFlags), id = velk::get_i16(r + section::kId);
            const int32_t elements = velk::get_i32(r + section::kCount), first = velk::get_i32(r + section::kFirst);
            const std::string name = section::name_of(r);
            // A section without elements may still hold the inverted extent from clear, so its
            // line leaves out the box and the first number.
            if (elements > 0)
                protocol(kTxtSection, {rt::arg(velk::get_f64(r + section::kExtent)),
                                       rt::arg(velk::get_f64(r + section::kExtent + 8)),
                                       rt::arg(velk::get_f64(r + section::kExtent + 16)),
                                       rt::arg(velk::get_f64(r + section::kExtent + 24)), rt::arg(flags), rt::arg(id),
                                       rt::arg(elements), rt::arg(first), rt::arg(name)});
            else
                protocol(kTxtSectionEmpty, {rt::arg(flags), rt::arg(id), rt::arg(elements), rt::arg(name)});
        }
        protocol_line(text(kTxtSectionsEnd));
    } catch (const std::bad_alloc&) {
        // a protocol listing only: without memory for its lines it is left out.
    }
}

}  // namespace drwdata
