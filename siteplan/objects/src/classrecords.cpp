// The data records of the object classes in their object layout, moved to
// and from the memory forms the record routines of the data store take.
#include "classrecords.h"

#include <cstring>

#include "sitelib/objrecords.h"
#include "sitelib/textrecords.h"
#include "velk/le.h"

namespace sitelib::objects {

// The fields are fetched one by one at fixed byte offsets because the layout is packed: the
// doubles sit at 20 and 28, where a plain struct laid over the bytes could not be relied on to
// find them. The path starts at 44 and the remark at 76, so kSymbolPath has 32 bytes to fit in. No
// length is passed, so d must hold the full record.
void to_symbol(const uint8_t* d, SymbolRecord& s) {
    s.code = velk::get_i16(d);
    s.number = velk::get_i16(d + 2);
    s.reference = velk::get_i32(d + 4);
    s.further = velk::get_i32(d + 8);
    s.width = velk::get_f32(d + 12);
    s.height = velk::get_f32(d + 16);
    s.x = velk::get_f64(d + 20);
    s.y = velk::get_f64(d + 28);
    s.cosine = velk::get_f32(d + 36);
    s.sine = velk::get_f32(d + 40);
    std::memcpy(s.path, d + 44, kSymbolPath);
    std::memcpy(s.remark, d + 76, kSymbolRemark);
}

// Mirror of to_symbol: an offset changed in one must change in the other, or a round trip corrupts
// the record. The unsigned casts keep the bit pattern, so a code of -1 is stored as FF FF and
// reads back as -1.
void from_symbol(const SymbolRecord& s, uint8_t* d) {
    velk::put_le16(d, static_cast<uint16_t>(s.code));
    velk::put_le16(d + 2, static_cast<uint16_t>(s.number));
    velk::put_le32(d + 4, static_cast<uint32_t>(s.reference));
    velk::put_le32(d + 8, static_cast<uint32_t>(s.further));
    velk::put_f32(d + 12, s.width);
    velk::put_f32(d + 16, s.height);
    velk::put_f64(d + 20, s.x);
    velk::put_f64(d + 28, s.y);
    velk::put_f32(d + 36, s.cosine);
    velk::put_f32(d + 40, s.sine);
    std::memcpy(d + 44, s.path, kSymbolPath);
    std::memcpy(d + 76, s.remark, kSymbolRemark);
}

// The 2-byte attribute at 28 shifts what follows off 4-byte boundaries: further lies at 30, x at
// 34, y at 42 and reference at 50.
void to_tree(const uint8_t* d, TreeRecord& t) {
    t.code = velk::get_i16(d);
    t.attribute = velk::get_i16(d + 2);
    t.crown = velk::get_f32(d + 4);
    t.trunk = velk::get_f32(d + 8);
    // The four floats take bytes 12 to 27; for i = 3 the offset is 24, ending just where
    // reserved_attribute begins.
    for (int i = 0; i < 4; ++i) t.reserved[i] = velk::get_f32(d + 12 + 4 * i);
    t.reserved_attribute = velk::get_i16(d + 28);
    t.further = velk::get_i32(d + 30);
    t.x = velk::get_f64(d + 34);
    t.y = velk::get_f64(d + 42);
    t.reference = velk::get_i32(d + 50);
    std::memcpy(t.remark, d + 54, kTreeRemark);
}

void from_tree(const TreeRecord& t, uint8_t* d) {
    velk::put_le16(d, static_cast<uint16_t>(t.code));
    velk::put_le16(d + 2, static_cast<uint16_t>(t.attribute));
    velk::put_f32(d + 4, t.crown);
    velk::put_f32(d + 8, t.trunk);
    // Reserved values are written back too, so a record that is read and stored again keeps them.
    for (int i = 0; i < 4; ++i) velk::put_f32(d + 12 + 4 * i, t.reserved[i]);
    velk::put_le16(d + 28, static_cast<uint16_t>(t.reserved_attribute));
    velk::put_le32(d + 30, static_cast<uint32_t>(t.further));
    velk::put_f64(d + 34, t.x);
    velk::put_f64(d + 42, t.y);
    velk::put_le32(d + 50, static_cast<uint32_t>(t.reference));
    std::memcpy(d + 54, t.remark, kTreeRemark);
}

// The text has the 78 bytes from 28 up to the count at 106.
void to_group(const uint8_t* d, GroupRecord& g) {
    g.code = velk::get_i16(d);
    g.further1 = velk::get_i16(d + 2);
    g.x = velk::get_f64(d + 4);
    g.y = velk::get_f64(d + 12);
    g.further2 = velk::get_i32(d + 20);
    g.further3 = velk::get_i32(d + 24);
    std::memcpy(g.text, d + 28, kGroupText);
    g.count = velk::get_i16(d + 106);
    // The loop runs over the full member table and not up to g.count, so a wrong count cannot
    // drive it past the array. Member 2 is at 108 + 8 = 116, and d must reach 108 + 4 *
    // kGroupMembers bytes.
    for (int i = 0; i < kGroupMembers; ++i) g.members[i] = velk::get_i32(d + 108 + 4 * i);
}

void from_group(const GroupRecord& g, uint8_t* d) {
    velk::put_le16(d, static_cast<uint16_t>(g.code));
    velk::put_le16(d + 2, static_cast<uint16_t>(g.further1));
    velk::put_f64(d + 4, g.x);
    velk::put_f64(d + 12, g.y);
    velk::put_le32(d + 20, static_cast<uint32_t>(g.further2));
    velk::put_le32(d + 24, static_cast<uint32_t>(g.further3));
    std::memcpy(d + 28, g.text, kGroupText);
    velk::put_le16(d + 106, static_cast<uint16_t>(g.count));
    for (int i = 0; i < kGroupMembers; ++i) velk::put_le32(d + 108 + 4 * i, static_cast<uint32_t>(g.members[i]));
}

void to_text(const uint8_t* d, TextRecord& t) {
    // The callers pass an uninitialised record, so it is cleared first; fields that the layout
    // does not carry then hold zero instead of stack contents.
    std::memset(&t, 0, sizeof t);
    unpack_text_head(d, t);
    t.characters = velk::get_i16(d + 82);
    std::memcpy(t.text, d + kTextHead, kTextChars);
    t.handle = velk::get_i16(d + 204);
    t.record = velk::get_i16(d + 206);
    t.font_kind = velk::get_i16(d + 208);
    t.offset_x = velk::get_f32(d + 210);
    t.offset_y = velk::get_f32(d + 214);
}

// The last float starts at 214, so d needs at least 218 bytes.
void from_text(const TextRecord& t, uint8_t* d) {
    pack_text_head(t, d);
    velk::put_le16(d + 82, static_cast<uint16_t>(t.characters));
    std::memcpy(d + kTextHead, t.text, kTextChars);
    velk::put_le16(d + 204, static_cast<uint16_t>(t.handle));
    velk::put_le16(d + 206, static_cast<uint16_t>(t.record));
    velk::put_le16(d + 208, static_cast<uint16_t>(t.font_kind));
    velk::put_f32(d + 210, t.offset_x);
    velk::put_f32(d + 214, t.offset_y);
}

// The caller's data goes into the record before the read, so the read routine starts from what d
// held. The unnamed float is there to match ReadRecord.
int16_t read_symbol(int16_t& mode, int16_t file, int16_t& record, int16_t& flags, uint8_t* d, float) {
    SymbolRecord s{};
    to_symbol(d, s);
    const int16_t rc = SYMB_LES32(mode, file, record, flags, s);
    // With a result other than 0, d stays as it was, though mode, record and flags were passed by
    // reference and may have changed.
    if (rc == 0) from_symbol(s, d);
    return rc;
}
int16_t write_symbol(int16_t mode, int16_t file, int16_t& record, int16_t flags, uint8_t* d, float) {
    SymbolRecord s{};
    to_symbol(d, s);
    const int16_t rc = SYMB_SHR32(mode, file, record, flags, s);
    // The record is copied back whatever the result, so changes SYMB_SHR32 makes to s reach the
    // caller even when it fails. write_tree and write_group do not do this.
    from_symbol(s, d);
    return rc;
}
int16_t read_tree(int16_t& mode, int16_t file, int16_t& record, int16_t& flags, uint8_t* d, float) {
    alignas(8) TreeRecord t{};
    to_tree(d, t);
    const int16_t rc = BAUM_LES32(mode, file, record, flags, t);
    // As in read_symbol, a result other than 0 leaves the caller's bytes untouched.
    if (rc == 0) from_tree(t, d);
    return rc;
}
int16_t write_tree(int16_t mode, int16_t file, int16_t& record, int16_t flags, uint8_t* d, float) {
    alignas(8) TreeRecord t{};
    to_tree(d, t);
    // Nothing is copied back to d; what the caller can get back is the result and the record
    // number.
    return BAUM_SHR32(mode, file, record, flags, t);
}
int16_t read_group(int16_t& mode, int16_t file, int16_t& record, int16_t& flags, uint8_t* d, float) {
    GroupRecord g{};
    to_group(d, g);
    const int16_t rc = OBJ_LES32(mode, file, record, flags, g);
    // The copy back covers the full member table, including slots beyond the count.
    if (rc == 0) from_group(g, d);
    return rc;
}
int16_t write_group(int16_t mode, int16_t file, int16_t& record, int16_t flags, uint8_t* d, float) {
    GroupRecord g{};
    to_group(d, g);
    return OBJ_SHR32(mode, file, record, flags, g);
}
int16_t read_text(int16_t& mode, int16_t file, int16_t& record, int16_t& flags, uint8_t* d, float) {
    // Left without an initialiser because to_text clears it before filling it.
    alignas(8) TextRecord t;
    to_text(d, t);
    const int16_t rc = TXT_DLES32(mode, file, record, flags, t);
    if (rc == 0) from_text(t, d);
    return rc;
}
// The one write routine here that uses factor; the others leave it unnamed. As in write_symbol,
// the record goes back to d whatever the result.
int16_t write_text(int16_t mode, int16_t file, int16_t& record, int16_t flags, uint8_t* d, float factor) {
    alignas(8) TextRecord t;
    to_text(d, t);
    const int16_t rc = TXT_DSHR32(mode, file, record, flags, t, factor);
    from_text(t, d);
    return rc;
}

// The record number is taken by value, so the caller's own variable keeps the old number after a
// removal and has to be reset there if needed.
int16_t remove_symbol(int16_t file, int16_t record) { return SYMB_LOE(int16_t{0}, file, record); }
int16_t remove_tree(int16_t file, int16_t record) { return BAUM_LOE(int16_t{0}, file, record); }
int16_t remove_group(int16_t file, int16_t record) { return OBJ_LOE(int16_t{0}, file, record); }
int16_t remove_text(int16_t file, int16_t record) { return TXT_DLOE(int16_t{0}, file, record); }

}  // namespace sitelib::objects
