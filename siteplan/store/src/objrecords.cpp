// Trees, groups, symbols and embankments in their record files, and the
// current record of each kind.
//
// Every record is read into a buffer of its longest length and unpacked
// field by field; counts it holds (group members, strokes) are taken only
// within their limits and within the bytes read, else the reader gives
// kDamagedRecord. Remarks are stored up to their last character that is
// not a blank and come back blank-filled.
#include "sitelib/objrecords.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cad/cad.h"
#include "records_internal.h"
#include "sitelib/linerecords.h"
#include "velk/le.h"

namespace {

using namespace sitelib::records;
using sitelib::kDamagedRecord;

constexpr int16_t kTrees = 4, kGroups = 2, kSymbols = 6, kHatchings = 111;
// kBadArgument refuses a count or buffer before the file is touched; kNoExtent is given by
// SYMB_SHR32 when no box can be found for a symbol.
constexpr int16_t kBadArgument = -256, kNoExtent = -1;
// Each head ends where the variable part begins. The tree's remark starts at 54 and the group's
// members at 108. A symbol record may end at 36 without rotation or at 44 with it; 76 leaves 32
// bytes after the rotation for the path.
constexpr int32_t kTreeHead = 54, kGroupHead = 108, kSymbolShort = 36, kSymbolRotated = 44, kSymbolFull = 76;
// The hatching head is 2 + 2 + 4 + 4 + 2 bytes of numbers and two doubles of origin, together 30.
// A stroke is four floats, so two strokes make a record of 62 bytes.
constexpr int32_t kHatchingHead = 30, kStrokeBytes = 16;
// Largest difference of the cosine from 1 and of the sine from 0 at which a symbol is stored
// without its rotation.
constexpr double kUnrotated = 0.0001;
const double kNoBoxValues[4] = {0, 0, 0, 0};

// Fills the whole target: with a target of 20 and 5 bytes given, 15 blanks follow. A negative
// length counts as 0 and a longer text is cut, so callers may pass the plain difference of two
// lengths.
void copy_text(char* to, int32_t to_len, const uint8_t* from, int32_t from_len) {
    const int32_t n = std::clamp(from_len, 0, to_len);
    std::memcpy(to, from, static_cast<size_t>(n));
    blank(to + n, to_len - n);
}

// The code of an object: the code field of its record, read through the
// type's reader. The word of the record table beside it is the object's
// flag word (marks), not its code. -1 when the file of the layer is not
// open or the record cannot be read.
template <typename Record, typename Reader>
int16_t code_of(int16_t type, int16_t layer, int16_t record, Reader reader) {
    const int16_t handle = file_of(kOpenKnown, type, layer);
    if (handle <= 0) return -1;
    alignas(8) Record r{};
    int16_t mode = kReadGiven, number = record, flags = 0;
    // The reader must take its arguments in the order of BAUM_LES32. Hatchings need a stroke array
    // as well and do not fit, so BOE_KOD repeats these steps for them.
    if (reader(mode, handle, number, flags, r) != 0) return -1;
    return r.code;
}

int16_t remove(int16_t mode, int16_t handle, int16_t record) {
    const int32_t number = record;
    return MDB_LOE(mode, handle, number);
}

}  // namespace

// --- trees -----------------------------------------------------------------

int16_t BAUM_LES32(int16_t& mode, const int16_t& handle, int16_t& record, int16_t& code, sitelib::TreeRecord& tree) {
    // With kLengthAndCode in the mode only the status and the code word come back, and the tree is
    // left alone.
    const bool unpack = (mode & kLengthAndCode) == 0;
    uint8_t d[sitelib::kTreeBytes];
    int16_t length = 0;
    const int16_t status = read(mode, handle, record, d, sitelib::kTreeBytes, length, code);
    if (status != 0 || !unpack) return status;
    // Tested before the first field is set, so a record too short for its fixed part leaves the
    // caller's tree as it was.
    if (length < kTreeHead) return kDamagedRecord;
    tree.code = velk::get_i16(d);
    tree.attribute = velk::get_i16(d + 2);
    tree.crown = velk::get_f32(d + 4);
    tree.trunk = velk::get_f32(d + 8);
    // Carried through unchanged by reader and writer, so values stored here survive when a tree is
    // read, edited and written back.
    for (int i = 0; i < 4; ++i) tree.reserved[i] = velk::get_f32(d + 12 + 4 * i);
    tree.reserved_attribute = velk::get_i16(d + 28);
    tree.further = velk::get_i32(d + 30);
    tree.x = velk::get_f64(d + 34);
    tree.y = velk::get_f64(d + 42);
    tree.reference = velk::get_i32(d + 50);
    // The length of the remark is not stored; it is whatever the record has beyond its head. A
    // record of 60 bytes holds 6 characters, one of 54 gives an all-blank remark.
    copy_text(tree.remark, sitelib::kTreeRemark, d + kTreeHead, length - kTreeHead);
    return 0;
}

int16_t BAUM_SHR32(const int16_t& mode, const int16_t& handle, int16_t& record, const int16_t& code,
                   const sitelib::TreeRecord& tree) {
    // A full file is reported before anything is packed.
    if (!room_for(handle, record)) return kFileFull;
    uint8_t d[sitelib::kTreeBytes];
    velk::put_le16(d, static_cast<uint16_t>(tree.code));
    velk::put_le16(d + 2, static_cast<uint16_t>(tree.attribute));
    velk::put_f32(d + 4, tree.crown);
    velk::put_f32(d + 8, tree.trunk);
    for (int i = 0; i < 4; ++i) velk::put_f32(d + 12 + 4 * i, tree.reserved[i]);
    velk::put_le16(d + 28, static_cast<uint16_t>(tree.reserved_attribute));
    velk::put_le32(d + 30, static_cast<uint32_t>(tree.further));
    velk::put_f64(d + 34, tree.x);
    velk::put_f64(d + 42, tree.y);
    velk::put_le32(d + 50, static_cast<uint32_t>(tree.reference));
    // Trailing blanks are not stored. The length written below depends on it, and the reader puts
    // the blanks back.
    const int32_t remark = trimmed(tree.remark, sitelib::kTreeRemark);
    std::memcpy(d + kTreeHead, tree.remark, static_cast<size_t>(remark));
    // The crown is taken as a diameter: 6 at the position 100, 200 gives the box 97, 197 to 103,
    // 203. With kNoBox in the mode zeros are passed instead.
    const double half = tree.crown * 0.5;
    const double crown[4] = {tree.x - half, tree.y - half, tree.x + half, tree.y + half};
    return write(mode, handle, record, d, kTreeHead + remark, code, (mode & kNoBox) == 0 ? crown : kNoBoxValues);
}

int16_t BAUM_LOE(const int16_t& mode, const int16_t& handle, const int16_t& record) {
    return remove(mode, handle, record);
}

int16_t BAUM_KOD(const int16_t&, const int16_t& layer, const int16_t& record) {
    return code_of<sitelib::TreeRecord>(kTrees, layer, record, BAUM_LES32);
}

// The remark needs blanks and not the zeros of memset: trimmed drops blanks only, so a zeroed
// remark would be stored as text.
void BAUM_INI(sitelib::TreeRecord& tree) {
    std::memset(&tree, 0, sizeof tree);
    blank(tree.remark, sitelib::kTreeRemark);
}

// --- groups ----------------------------------------------------------------

int16_t OBJ_LES32(int16_t& mode, const int16_t& handle, int16_t& record, int16_t& code, sitelib::GroupRecord& group) {
    const bool unpack = (mode & kLengthAndCode) == 0;
    uint8_t d[sitelib::kGroupBytes];
    int16_t length = 0;
    const int16_t status = read(mode, handle, record, d, sitelib::kGroupBytes, length, code);
    if (status != 0 || !unpack) return status;
    // The member count sits in the last 2 bytes of the head, so the head must be complete before
    // the count may be read.
    if (length < kGroupHead) return kDamagedRecord;
    const int64_t count = velk::get_i16(d + 106);
    // With 3 members the record must have at least 108 + 12 = 120 bytes. All refusals come before
    // the first field is set, so the caller's group is not left half replaced.
    if (count < 0 || count > sitelib::kGroupMembers || kGroupHead + 4 * count > length) return kDamagedRecord;
    group.code = velk::get_i16(d);
    group.further1 = velk::get_i16(d + 2);
    group.x = velk::get_f64(d + 4);
    group.y = velk::get_f64(d + 12);
    group.further2 = velk::get_i32(d + 20);
    group.further3 = velk::get_i32(d + 24);
    // The text of a group has a fixed place in the head and is stored with its trailing blanks,
    // unlike the remarks of trees and symbols, which end the record.
    copy_text(group.text, sitelib::kGroupText, d + 28, sitelib::kGroupText);
    group.count = static_cast<int16_t>(count);
    for (int64_t i = 0; i < count; ++i) group.members[i] = velk::get_i32(d + kGroupHead + 4 * i);
    // Clears the places behind the count, so members of a group read earlier into the same
    // structure do not remain.
    std::fill(group.members + count, group.members + sitelib::kGroupMembers, 0);
    return 0;
}

int16_t OBJ_SHR32(const int16_t& mode, const int16_t& handle, int16_t& record, const int16_t& code,
                  const sitelib::GroupRecord& group) {
    // Tested first, because the count sizes the loop that fills the local buffer.
    const int32_t count = group.count;
    if (count < 0 || count > sitelib::kGroupMembers) return kBadArgument;
    if (!room_for(handle, record)) return kFileFull;
    uint8_t d[sitelib::kGroupBytes];
    velk::put_le16(d, static_cast<uint16_t>(group.code));
    velk::put_le16(d + 2, static_cast<uint16_t>(group.further1));
    velk::put_f64(d + 4, group.x);
    velk::put_f64(d + 12, group.y);
    velk::put_le32(d + 20, static_cast<uint32_t>(group.further2));
    velk::put_le32(d + 24, static_cast<uint32_t>(group.further3));
    std::memcpy(d + 28, group.text, sitelib::kGroupText);
    velk::put_le16(d + 106, static_cast<uint16_t>(count));
    for (int32_t i = 0; i < count; ++i) velk::put_le32(d + kGroupHead + 4 * i, static_cast<uint32_t>(group.members[i]));
    // Groups are stored with a box of zeros; their extent is not worked out from the members.
    return write(mode, handle, record, d, kGroupHead + 4 * count, code, kNoBoxValues);
}

int16_t OBJ_LOE(const int16_t& mode, const int16_t& handle, const int16_t& record) {
    return remove(mode, handle, record);
}

int16_t OBJ_KOD(const int16_t&, const int16_t& layer, const int16_t& record) {
    return code_of<sitelib::GroupRecord>(kGroups, layer, record, OBJ_LES32);
}

// As with trees, the text field is filled with blanks after the zeroing; the member count of 0
// makes it an empty group.
void OBJ_INI(sitelib::GroupRecord& group) {
    std::memset(&group, 0, sizeof group);
    blank(group.text, sitelib::kGroupText);
}

// --- symbols ---------------------------------------------------------------

int16_t SYMB_LES32(int16_t& mode, const int16_t& handle, int16_t& record, int16_t& code,
                   sitelib::SymbolRecord& symbol) {
    const bool unpack = (mode & kLengthAndCode) == 0;
    uint8_t d[sitelib::kSymbolBytes];
    int16_t length = 0;
    const int16_t status = read(mode, handle, record, d, sitelib::kSymbolBytes, length, code);
    if (status != 0 || !unpack) return status;
    // Three forms are read: 36 bytes without rotation, 44 with it, and longer ones with a path, a
    // remark or both. The length tells them apart, together with the symbol number.
    if (length < kSymbolShort) return kDamagedRecord;
    symbol.code = velk::get_i16(d);
    symbol.number = velk::get_i16(d + 2);
    symbol.reference = velk::get_i32(d + 4);
    symbol.further = velk::get_i32(d + 8);
    symbol.width = velk::get_f32(d + 12);
    symbol.height = velk::get_f32(d + 16);
    symbol.x = velk::get_f64(d + 20);
    symbol.y = velk::get_f64(d + 28);
    // Blanked before the early return, so a short record does not leave the path or remark of a
    // symbol read before.
    blank(symbol.path, sitelib::kSymbolPath);
    blank(symbol.remark, sitelib::kSymbolRemark);
    // A record that ends before the rotation means an unrotated symbol, hence cosine 1 and sine 0.
    if (length < kSymbolRotated) {
        symbol.cosine = 1.0f;
        symbol.sine = 0.0f;
        return 0;
    }
    symbol.cosine = velk::get_f32(d + 36);
    symbol.sine = velk::get_f32(d + 40);
    // The number decides what byte 44 holds. A symbol with a number has no path, so its remark
    // starts there; number 0 has the path from 44 to 75 and the remark from 76. The writer must
    // use the same rule.
    if (symbol.number != 0) {
        copy_text(symbol.remark, sitelib::kSymbolRemark, d + kSymbolRotated, length - kSymbolRotated);
    } else {
        // Cut at 76, so that the path does not run on into the remark. A record ending inside the
        // path gives the rest as blanks.
        copy_text(symbol.path, sitelib::kSymbolPath, d + kSymbolRotated,
                  std::min<int32_t>(length, kSymbolFull) - kSymbolRotated);
        if (length > kSymbolFull)
            copy_text(symbol.remark, sitelib::kSymbolRemark, d + kSymbolFull, length - kSymbolFull);
    }
    return 0;
}

// The symbol is not const because its path may be blanked at the end. Room is checked first, then
// the extent, and only then is the record packed.
int16_t SYMB_SHR32(const int16_t& mode, const int16_t& handle, int16_t& record, const int16_t& code,
                   sitelib::SymbolRecord& symbol) {
    int16_t status = kFileFull;
    // Stays at zeros when kNoBox is set, as LGR_SYMIMA is then not asked and a symbol without an
    // extent can still be stored.
    double box[4] = {0, 0, 0, 0};
    if (!room_for(handle, record)) {
        // nothing written
    } else if ((mode & kNoBox) == 0 && LGR_SYMIMA(symbol.number, symbol.x, symbol.y, symbol.width, symbol.height,
                                                  symbol.cosine, symbol.sine, box) == 0) {
        status = kNoExtent;
    } else {
        uint8_t d[sitelib::kSymbolBytes];
        velk::put_le16(d, static_cast<uint16_t>(symbol.code));
        velk::put_le16(d + 2, static_cast<uint16_t>(symbol.number));
        velk::put_le32(d + 4, static_cast<uint32_t>(symbol.reference));
        velk::put_le32(d + 8, static_cast<uint32_t>(symbol.further));
        velk::put_f32(d + 12, symbol.width);
        velk::put_f32(d + 16, symbol.height);
        velk::put_f64(d + 20, symbol.x);
        velk::put_f64(d + 28, symbol.y);
        velk::put_f32(d + 36, symbol.cosine);
        velk::put_f32(d + 40, symbol.sine);
        const int32_t remark = trimmed(symbol.remark, sitelib::kSymbolRemark);
        int32_t length = 0;
        if (symbol.number == 0) {
            // The path goes in at its full length, trailing blanks included, because the reader
            // expects the remark at byte 76.
            std::memcpy(d + kSymbolRotated, symbol.path, sitelib::kSymbolPath);
            std::memcpy(d + kSymbolFull, symbol.remark, static_cast<size_t>(remark));
            length = kSymbolFull + remark;
        } else if (remark == 0) {
            // The rotation may be dropped only when no remark follows, since a remark has to start
            // at byte 44. A cosine of 1 with a sine of 0.00005 is stored in 36 bytes and comes
            // back with a sine of exactly 0.
            const bool unrotated =
                std::fabs(symbol.cosine - 1.0f) <= kUnrotated && std::fabs(symbol.sine) <= kUnrotated;
            length = unrotated ? kSymbolShort : kSymbolRotated;
        } else {
            // The remark takes the place of the object path.
            std::memcpy(d + kSymbolRotated, symbol.remark, static_cast<size_t>(remark));
            length = kSymbolRotated + remark;
        }
        status = write(mode, handle, record, d, length, code, box);
    }
    // A symbol with a number stores no path, so the caller's copy is brought in line with what
    // SYMB_LES32 would give back. This happens on every outcome, also when nothing was written.
    if (symbol.number != 0) blank(symbol.path, sitelib::kSymbolPath);
    return status;
}

int16_t SYMB_LOE(const int16_t& mode, const int16_t& handle, const int16_t& record) {
    return remove(mode, handle, record);
}

int16_t SYMB_KOD(const int16_t&, const int16_t& layer, const int16_t& record) {
    return code_of<sitelib::SymbolRecord>(kSymbols, layer, record, SYMB_LES32);
}

// Width, height and cosine start at 1; the sine stays 0 from memset, which makes the new symbol
// unrotated.
void SYMB_INI(sitelib::SymbolRecord& symbol) {
    std::memset(&symbol, 0, sizeof symbol);
    symbol.width = symbol.height = symbol.cosine = 1.0f;
    blank(symbol.path, sitelib::kSymbolPath);
    blank(symbol.remark, sitelib::kSymbolRemark);
}

// --- embankments -----------------------------------------------------------

int16_t BDEF_LES(int16_t& mode, const int16_t& handle, int16_t& record, sitelib::BufferDescriptor& buffer,
                 int16_t& code) {
    // A definition is handed over as raw bytes in the caller's buffer. With kLengthAndCode only
    // its length and code are wanted, and a descriptor without a buffer is accepted.
    const bool only_entry = (mode & kLengthAndCode) != 0;
    if (!only_entry && (buffer.capacity < 1 || buffer.address == 0)) return -1;
    // When only the entry is asked, the buffer's capacity must not limit the answer, so the
    // largest 16-bit length is passed. The two spare bytes below give the read call a valid
    // address when the descriptor has none.
    const int32_t capacity = only_entry ? 32767 : buffer.capacity;
    uint8_t none[2];
    uint8_t* to = buffer.address != 0 ? velk::from_addr<uint8_t>(buffer.address) : none;
    int16_t length = 0;
    const int16_t status = read(mode, handle, record, to, capacity, length, code);
    if (status != 0) return status;
    // A stored length beyond what a definition holds is a damaged record,
    // also when only the length is asked: its caller would take that many
    // bytes from a buffer of a definition's size.
    if (length > sitelib::kEmbankmentBytes || (!only_entry && length > buffer.capacity)) return kDamagedRecord;
    // Set only on success; after an error the descriptor still has its former length.
    buffer.length = length;
    return 0;
}

int16_t BDEF_SHR(const int16_t& mode, const int16_t& handle, int16_t& record, const sitelib::BufferDescriptor& buffer,
                 const int16_t& code) {
    // An empty definition is refused as well, so a record written here has at least 1 byte. The
    // bytes are stored as they are, without a look at their content and with a box of zeros.
    if (buffer.address == 0 || buffer.length < 1 || buffer.length > buffer.capacity) return kBadArgument;
    if (!room_for(handle, record)) return kFileFull;
    return write(mode, handle, record, velk::from_addr<uint8_t>(buffer.address), buffer.length, code, kNoBoxValues);
}

// Works like PPOL_KOORD for lines: mode 1 unpacks and gives 0, mode 2 packs and gives the length,
// others give -1. The strokes are stored as float offsets from the start of the first stroke,
// which keeps small distances exact enough at large coordinates.
int16_t BPOL_KOORD(const int16_t& mode, uint8_t* buffer, sitelib::HatchingHeader& header, sitelib::Stroke* strokes) {
    if (mode == 1) {
        // The count is tested against the stroke array only. Whether the record was long enough
        // for it must be known beforehand, as BPOL_LES_WC checks.
        const int32_t k = velk::get_i16(buffer + 12);
        if (k < 0 || k > sitelib::kHatchingStrokes) {
            header.strokes = 0;
            return -1;
        }
        header.definition = velk::get_i16(buffer);
        header.code = velk::get_i16(buffer + 2);
        header.further1 = velk::get_i32(buffer + 4);
        header.further2 = velk::get_i32(buffer + 8);
        header.strokes = static_cast<int16_t>(k);
        const double x0 = velk::get_f64(buffer + 14), y0 = velk::get_f64(buffer + 22);
        for (int32_t i = 0; i < k; ++i) {
            // Strokes follow the head without gaps, so the second one starts at byte 30 + 16 = 46.
            const uint8_t* at = buffer + kHatchingHead + kStrokeBytes * i;
            strokes[i] = sitelib::Stroke{x0 + velk::get_f32(at), y0 + velk::get_f32(at + 4), x0 + velk::get_f32(at + 8),
                                         y0 + velk::get_f32(at + 12)};
        }
        return 0;
    }
    if (mode != 2) return -1;
    // A negative count is packed as 0 and gives a head of 30 bytes; only a count above the limit
    // is refused.
    const int32_t k = header.strokes;
    if (k > sitelib::kHatchingStrokes) return -1;
    velk::put_le16(buffer, static_cast<uint16_t>(header.definition));
    velk::put_le16(buffer + 2, static_cast<uint16_t>(header.code));
    velk::put_le32(buffer + 4, static_cast<uint32_t>(header.further1));
    velk::put_le32(buffer + 8, static_cast<uint32_t>(header.further2));
    velk::put_le16(buffer + 12, static_cast<uint16_t>(std::max(k, 0)));
    // Without strokes the origin is 0, 0, since the first stroke holds no valid values then.
    const double x0 = k > 0 ? strokes[0].x1 : 0.0, y0 = k > 0 ? strokes[0].y1 : 0.0;
    velk::put_f64(buffer + 14, x0);
    velk::put_f64(buffer + 22, y0);
    for (int32_t i = 0; i < k; ++i) {
        uint8_t* at = buffer + kHatchingHead + kStrokeBytes * i;
        velk::put_f32(at, static_cast<float>(strokes[i].x1 - x0));
        velk::put_f32(at + 4, static_cast<float>(strokes[i].y1 - y0));
        velk::put_f32(at + 8, static_cast<float>(strokes[i].x2 - x0));
        velk::put_f32(at + 12, static_cast<float>(strokes[i].y2 - y0));
    }
    return static_cast<int16_t>(kHatchingHead + kStrokeBytes * std::max(k, 0));
}

// Gives the packed bytes and drops their length. The buffer must hold kHatchingBytes, and the
// stroke count in it has not been tested against what was read.
int16_t BPOL_MDB_LES(int16_t& mode, const int16_t& handle, int16_t& record, uint8_t* buffer, int16_t& code) {
    int16_t length = 0;
    return read(mode, handle, record, buffer, sitelib::kHatchingBytes, length, code);
}

int16_t BPOL_LES_WC(int16_t& mode, const int16_t& handle, int16_t& record, sitelib::HatchingHeader& header,
                    sitelib::Stroke* strokes, int16_t& code) {
    const bool unpack = (mode & kLengthAndCode) == 0;
    // The buffer comes from the heap, and the -2 for missing memory is given before the file is
    // read.
    const sitelib::lines::HeapBlock block(sitelib::kHatchingBytes);
    uint8_t* d = block.get<uint8_t>();
    if (d == nullptr) return -2;
    int16_t length = 0;
    const int16_t status = read(mode, handle, record, d, sitelib::kHatchingBytes, length, code);
    if (status != 0 || !unpack) return status;
    // The count may only be read from a complete head; a shorter record becomes -1 and is refused
    // with the counts out of range.
    const int64_t k = length >= kHatchingHead ? velk::get_i16(d + 12) : -1;
    // Two strokes need 30 + 32 = 62 bytes. On refusal the stroke count is set to 0, so a caller
    // that goes on with the header walks over nothing.
    if (k < 0 || k > sitelib::kHatchingStrokes || kHatchingHead + kStrokeBytes * k > length) {
        header.strokes = 0;
        return kDamagedRecord;
    }
    BPOL_KOORD(int16_t{1}, d, header, strokes);
    return 0;
}

// Finds the box around all strokes as least x, least y, greatest x, greatest y and, in mode 1,
// whether it meets the window. Without strokes empty is 1 and the box is left untouched, so the
// caller must look at empty first.
void BOE_MIMA_WC(const int16_t& mode, const double* window, const sitelib::HatchingHeader& header,
                 const sitelib::Stroke* strokes, double* box, int16_t& outside, int16_t& empty) {
    const int32_t k = std::min<int32_t>(header.strokes, sitelib::kHatchingStrokes);
    // Only mode 1 can turn this to 0. In other modes it stays 1 and says nothing about the
    // position.
    outside = 1;
    if (k < 1) {
        empty = 1;
        return;
    }
    empty = 0;
    // Starts from a real point and not from zeros, which would stretch the box to the origin.
    double b[4] = {strokes[0].x1, strokes[0].y1, strokes[0].x1, strokes[0].y1};
    for (int32_t i = 0; i < k; ++i) {
        for (const double x : {strokes[i].x1, strokes[i].x2}) {
            b[0] = std::min(b[0], x);
            b[2] = std::max(b[2], x);
        }
        for (const double y : {strokes[i].y1, strokes[i].y2}) {
            b[1] = std::min(b[1], y);
            b[3] = std::max(b[3], y);
        }
    }
    std::copy(b, b + 4, box);
    // Two boxes meet when they overlap in both directions, and touching counts: a window from 0 to
    // 10 and a box from 10 to 12 meet in x.
    if (mode == 1 && window[0] <= b[2] && b[0] <= window[2] && window[1] <= b[3] && b[1] <= window[3]) outside = 0;
}

int16_t BPOL_SHR_WC(const int16_t& mode, const int16_t& handle, int16_t& record, sitelib::HatchingHeader& header,
                    const sitelib::Stroke* strokes, const int16_t& code) {
    if (header.strokes > sitelib::kHatchingStrokes) return kBadArgument;
    if (!room_for(handle, record)) return kFileFull;
    double box[4] = {0, 0, 0, 0};
    // A copy, because an empty hatching gets kNoBox added; otherwise the zeros would be stored as
    // a real extent at the origin.
    int16_t write_mode = mode;
    if ((mode & kNoBox) == 0) {
        int16_t outside = 0, empty = 0;
        // The same array serves as window and as result. That works because mode 0 does not read
        // the window.
        BOE_MIMA_WC(int16_t{0}, box, header, strokes, box, outside, empty);
        if (empty != 0) write_mode = static_cast<int16_t>(mode | kNoBox);
    }
    // A new hatching starts without a definition, and the caller's header is changed too. If a
    // number taken over from another hatching stayed in, BOE_LOE on the new record would delete
    // that one's definition.
    if (record == 0) header.definition = 0;
    const sitelib::lines::HeapBlock block(sitelib::kHatchingBytes);
    uint8_t* d = block.get<uint8_t>();
    if (d == nullptr) return -2;
    // The cast is allowed because mode 2 only reads the strokes. The count was tested at the
    // start, so a refusal with -1 cannot come back as a length.
    const int16_t length = BPOL_KOORD(int16_t{2}, d, header, const_cast<sitelib::Stroke*>(strokes));
    return write(write_mode, handle, record, d, length, code, box);
}

// Deletes a hatching together with its definition. The number of the definition stands only in the
// hatching record, so that must be read before it is deleted.
int16_t BOE_LOE(const int16_t& mode, const int16_t& definitions, const int16_t& hatchings, const int16_t& record) {
    const sitelib::lines::HeapBlock block(int64_t{sitelib::kHatchingStrokes} * int64_t{sizeof(sitelib::Stroke)});
    auto* strokes = block.get<sitelib::Stroke>();
    if (strokes == nullptr) return -2;
    sitelib::HatchingHeader header{};
    int16_t read_mode = kReadGiven, number = record, code = 0;
    // If the record cannot be read or names no definition, the hatching alone is deleted. The
    // outcome for the definition is not reported; the result is that of the hatching.
    if (BPOL_LES_WC(read_mode, hatchings, number, header, strokes, code) == 0 && header.definition > 0)
        remove(mode, definitions, header.definition);
    return remove(mode, hatchings, record);
}

// The reader unpacks all strokes along with the header, so a full stroke array is needed just to
// get the code. Missing memory gives -2; a file that is not open or an unreadable record gives -1.
int16_t BOE_KOD(const int16_t&, const int16_t& layer, const int16_t& record) {
    const sitelib::lines::HeapBlock block(int64_t{sitelib::kHatchingStrokes} * int64_t{sizeof(sitelib::Stroke)});
    auto* strokes = block.get<sitelib::Stroke>();
    if (strokes == nullptr) return -2;
    const int16_t handle = file_of(kOpenKnown, kHatchings, layer);
    if (handle <= 0) return -1;
    sitelib::HatchingHeader header{};
    int16_t mode = kReadGiven, number = record, flags = 0;
    if (BPOL_LES_WC(mode, handle, number, header, strokes, flags) != 0) return -1;
    // The code field of the record is returned, not the word in flags that the read call gives
    // beside it.
    return header.code;
}

// --- current records -------------------------------------------------------

namespace {

// One set of values for the whole program, with 0 for nothing chosen. The functions below only
// pass them in and out and do not check that a file or record exists.
struct Current {
    int16_t tree_file = 0, tree = 0;
    int16_t group_file = 0, group = 0, group_further = 0;
    // Kept as bytes because it is used in several widths: OBJ_ISUCH takes bytes 0 and 1, OBJ_ISCHI
    // byte 2, OBJ_IDART byte 3, OBJ_IELEP bytes 2 and 3, OBJ_IELE all four. Record 5, layer 2,
    // type 4 is 05 00 02 04, which OBJ_IELE gives as 0x04020005 and OBJ_IELEP as 1026. A change
    // through one is seen by the others.
    uint8_t member[4] = {};  // record number (2 bytes), layer, data type
    int16_t symbol_file = 0, symbol = 0;
    int16_t embankment[3] = {};
};
Current& current() {
    static Current c;
    return c;
}

// Mode 1 fetches, mode 2 stores, and any other mode changes neither side. The same variable serves
// both ways, so it must not be a constant.
template <typename T>
void access(int16_t mode, T& state, T& value) {
    if (mode == 1)
        value = state;
    else if (mode == 2)
        state = value;
}

}  // namespace

namespace sitelib {
// Called by reset_records, which also resets the line state. A member added to Current is covered
// as long as its default value is its start value.
void current_records_reset() { current() = Current{}; }
}  // namespace sitelib

void BAUM_IHD(const int16_t& mode, int16_t& value) { access(mode, current().tree_file, value); }
void BAUM_IAKT(const int16_t& mode, int16_t& value) { access(mode, current().tree, value); }
void OBJ_IHD(const int16_t& mode, int16_t& value) { access(mode, current().group_file, value); }
void OBJ_IAKT(const int16_t& mode, int16_t& value) { access(mode, current().group, value); }
void SYMB_IHD(const int16_t& mode, int16_t& value) { access(mode, current().symbol_file, value); }
void SYMB_IAKT(const int16_t& mode, int16_t& value) { access(mode, current().symbol, value); }

void OBJ_ISUCH(const int16_t& mode, int16_t& value) {
    uint8_t* m = current().member;
    if (mode == 1) value = velk::get_i16(m);
    if (mode == 2) velk::put_le16(m, static_cast<uint16_t>(value));
}
void OBJ_ISCHI(const int16_t& mode, int16_t& value) {
    // The byte comes back with its sign, so only -128 to 127 survive storing and fetching; a 200
    // would return as -56. The data type in byte 3 is treated alike.
    if (mode == 1) value = static_cast<int8_t>(current().member[2]);
    if (mode == 2) current().member[2] = static_cast<uint8_t>(value);
}
void OBJ_IDART(const int16_t& mode, int16_t& value) {
    if (mode == 1) value = static_cast<int8_t>(current().member[3]);
    if (mode == 2) current().member[3] = static_cast<uint8_t>(value);
}
void OBJ_IELE(const int16_t& mode, int32_t& value) {
    if (mode == 1) value = velk::get_i32(current().member);
    if (mode == 2) velk::put_le32(current().member, static_cast<uint32_t>(value));
}
// Layer and data type in one step, with the layer in the low byte; the record number in bytes 0
// and 1 is kept.
void OBJ_IELEP(const int16_t& mode, int16_t& value) {
    if (mode == 1) value = velk::get_i16(current().member + 2);
    if (mode == 2) velk::put_le16(current().member + 2, static_cast<uint16_t>(value));
}

// Here mode 0 fetches and every other mode stores, 1 included. This is the rule of P_ACT and not
// that of access above, where 1 fetches.
void BOE_ACT(const int16_t& mode, int16_t& first, int16_t& second, int16_t& third) {
    int16_t* e = current().embankment;
    if (mode == 0) {
        first = e[0];
        second = e[1];
        third = e[2];
    } else {
        e[0] = first;
        e[1] = second;
        e[2] = third;
    }
}

// File and record are cleared together, so no record number remains that belonged to a file no
// longer current.
void BAUM_BUF_CLR() { current().tree_file = current().tree = 0; }
// Clears the chosen member as well, since it has no meaning without its group. The other kinds
// keep their values.
void OBJ_BUF_CLR() {
    Current& c = current();
    c.group_file = c.group = c.group_further = 0;
    std::fill(std::begin(c.member), std::end(c.member), uint8_t{0});
}
// The embankment values have no such call of their own here; they go back to 0 with
// current_records_reset or by storing zeros through BOE_ACT.
void SYMB_BUF_CLR() { current().symbol_file = current().symbol = 0; }
