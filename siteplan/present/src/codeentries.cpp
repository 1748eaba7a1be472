// Representation entries read by their code from a table the caller holds
// open, and the writer of line entries. The outputs get their defaults
// first; a field is taken from the entry only when the table's records are
// long enough to hold it.
#include <algorithm>
#include <cstring>

#include "present_internal.h"
#include "sitelib/codes.h"
#include "velk/le.h"

namespace {

using namespace sitelib::present;

// Turns fixed-layout table records into output parameters and packs a line entry into such a
// record. A reader sets its defaults, lets read_entry find the record by code and, on status 0,
// copies fields by byte offset after `has` has checked the length. LKODSHR builds its 14 bytes
// itself and passes them to write_keyed. The code lies in bytes 0 and 1, and the readers' own
// fields start at byte 6.
constexpr int16_t kLinePassiveColour = 48, kLineActiveColour = 40;
constexpr int32_t kStyleLength = 8, kTreeLength = 16, kLineEntryLength = 14;

// Finds and reads the entry; status as the readers give it. On success the
// record holds the entry and `code` is rewritten from it.
int16_t read_entry(int16_t handle, int16_t& code, char* designation, int32_t designation_len,
                   std::vector<uint8_t>& entry) {
    // Blanked before the first test, so the designation is blank whatever the status.
    put_field(designation, designation_len, "");
    if (handle < 1) return -1;
    const int16_t n = find_code(handle, code);
    // Status 1 means the table was searched and does not hold the code; a negative result of the
    // search is passed on.
    if (n <= 0) return n == 0 ? int16_t{1} : n;
    const int16_t rc = read_record(handle, n, entry);
    if (rc < 0) return rc;
    if (entry.size() >= 2) code = velk::get_i16(entry.data());
    return 0;
}

bool has(const std::vector<uint8_t>& e, size_t offset, size_t width) { return e.size() >= offset + width; }

void take_text(const std::vector<uint8_t>& e, size_t offset, char* field, int32_t field_len, int32_t width) {
    // A text is taken whole or not at all: a 12-byte entry does not reach the end of a style at
    // bytes 6 to 13, so the field keeps its preset.
    if (!has(e, offset, static_cast<size_t>(width))) return;
    put_field(field, std::min(field_len, width),
              std::string(reinterpret_cast<const char*>(e.data() + offset), static_cast<size_t>(width)));
}

}  // namespace

// Fields are tested one by one: a 10-byte entry yields its symbol, but the factor needs bytes 8 to
// 11 and stays 1.
void PKODLES(const int16_t&, const int16_t& handle, int16_t& code, char* designation, int32_t designation_len,
             int16_t& symbol, float& factor, int16_t& status) {
    symbol = 0;
    factor = 1.0f;
    std::vector<uint8_t> e;
    status = read_entry(handle, code, designation, designation_len, e);
    if (status != 0) return;
    if (has(e, 6, 2)) symbol = velk::get_i16(e.data() + 6);
    if (has(e, 8, 4)) factor = velk::get_f32(e.data() + 8);
}

void LKODLES(const int16_t&, const int16_t& handle, int16_t& code, char* designation, int32_t designation_len,
             char* style, int32_t style_len, int16_t& status) {
    put_field(style, std::min(style_len, kStyleLength), "");
    std::vector<uint8_t> e;
    status = read_entry(handle, code, designation, designation_len, e);
    if (status == 0) take_text(e, 6, style, style_len, kStyleLength);
}

// Tells whether a code exists, 0 for found and 1 for missing; nothing from byte 6 on is used.
void BOEKLES(const int16_t&, const int16_t& handle, int16_t& code, char* designation, int32_t designation_len,
             int16_t& status) {
    std::vector<uint8_t> e;
    status = read_entry(handle, code, designation, designation_len, e);
}

// The tree name takes bytes 6 to 21, the crown 22 to 25 and the trunk 26 to 29. A 26-byte entry
// therefore gives name and crown and leaves the trunk at 0.
void BAMKLES(const int16_t&, const int16_t& handle, int16_t& code, char* designation, int32_t designation_len,
             char* tree, int32_t tree_len, float& crown, float& trunk, int16_t& status) {
    put_field(tree, std::min(tree_len, kTreeLength), "");
    crown = 0.0f;
    trunk = 0.0f;
    std::vector<uint8_t> e;
    status = read_entry(handle, code, designation, designation_len, e);
    if (status != 0) return;
    take_text(e, 6, tree, tree_len, kTreeLength);
    if (has(e, 22, 4)) crown = velk::get_f32(e.data() + 22);
    if (has(e, 26, 4)) trunk = velk::get_f32(e.data() + 26);
}

// The factor defaults to 0 here, not to 1 as in PKODLES. The angle is a double at bytes 12 to 19,
// so a 16-byte entry sets symbol and factor and leaves the angle at 0.
void SYMKLES(const int16_t&, const int16_t& handle, int16_t& code, char* designation, int32_t designation_len,
             int16_t& symbol, float& factor, double& angle, int16_t& status) {
    symbol = 0;
    factor = 0.0f;
    angle = 0.0;
    std::vector<uint8_t> e;
    status = read_entry(handle, code, designation, designation_len, e);
    if (status != 0) return;
    if (has(e, 6, 2)) symbol = velk::get_i16(e.data() + 6);
    if (has(e, 8, 4)) factor = velk::get_f32(e.data() + 8);
    if (has(e, 12, 8)) angle = velk::get_f64(e.data() + 12);
}

// The five fields fill bytes 6 to 27. A 16-byte entry gives width, height and font, while slant
// stays 0 and attributes 15; with a status other than 0 all five defaults remain.
void TXTKLES(const int16_t&, const int16_t& handle, int16_t& code, char* designation, int32_t designation_len,
             float& width, float& height, int16_t& font, double& slant, int32_t& attributes, int16_t& status) {
    width = 0.0f;
    height = 0.35f;
    font = 1;
    slant = 0.0;
    attributes = 15;
    std::vector<uint8_t> e;
    status = read_entry(handle, code, designation, designation_len, e);
    if (status != 0) return;
    if (has(e, 6, 4)) width = velk::get_f32(e.data() + 6);
    if (has(e, 10, 4)) height = velk::get_f32(e.data() + 10);
    if (has(e, 14, 2)) font = velk::get_i16(e.data() + 14);
    if (has(e, 16, 8)) slant = velk::get_f64(e.data() + 16);
    if (has(e, 24, 4)) attributes = velk::get_i32(e.data() + 24);
}

// Colour -1 remains when no entry was found or it ends before byte 8; a stored 0 replaces it.
void FLBKLES(const int16_t&, const int16_t& handle, int16_t& code, char* designation, int32_t designation_len,
             int16_t& colour, int16_t& kind, float& spacing, int16_t& status) {
    colour = -1;
    kind = 0;
    spacing = 0.0f;
    std::vector<uint8_t> e;
    status = read_entry(handle, code, designation, designation_len, e);
    if (status != 0) return;
    if (has(e, 6, 2)) colour = velk::get_i16(e.data() + 6);
    if (has(e, 8, 2)) kind = velk::get_i16(e.data() + 8);
    if (has(e, 10, 4)) spacing = velk::get_f32(e.data() + 10);
}

// Writes the code at 0, the fixed colours 48 and 40 at 2 and 4, and the style at 6 to 13, where
// LKODLES looks for it. The designation is blanked even when the handle is refused.
void LKODSHR(const int16_t& mode, const int16_t& handle, const int16_t& code, char* designation,
             int32_t designation_len, const char* style, int32_t style_len, int16_t& status) {
    put_field(designation, designation_len, "");
    if (handle < 1) {
        status = -1;
        return;
    }
    std::vector<uint8_t> e(kLineEntryLength, 0);
    velk::put_le16(e.data(), static_cast<uint16_t>(code));
    velk::put_le16(e.data() + 2, static_cast<uint16_t>(kLinePassiveColour));
    velk::put_le16(e.data() + 4, static_cast<uint16_t>(kLineActiveColour));
    velk::set_field(reinterpret_cast<char*>(e.data() + 6), kStyleLength,
                    field_text(style, std::min(style_len, kStyleLength)));
    // The search result goes on unchecked, so write_keyed also receives the 0 of a code not yet in
    // the table or a negative search status.
    status = write_keyed(handle, mode, find_code(handle, code), e);
}
