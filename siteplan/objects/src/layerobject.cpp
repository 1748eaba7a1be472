// Layer objects: one record of the layer table, the walks through it, and the
// door through which data objects reach the record files of their layer.
#include <algorithm>
#include <cstring>

#include "block/stb.h"
#include "objects_internal.h"
#include "sitelib/files.h"
#include "sitelib/layers.h"
#include "sitelib/textrecords.h"
#include "velk/le.h"

using namespace sitelib;
using namespace sitelib::objects;

namespace {

// Carries the layer objects from their senders down to the layer table. A sender packs its
// arguments into a local variable or a small byte block and sends a numbered message to a handle;
// LP_SHI_HAND receives it with the object and runs the matching helper. The helpers share the
// object's table handle, its current record number and its 66-byte record image, so a read, a
// change of flags or number and a write work on the same copy. Those that touch the table go
// through access first, which opens it on demand. Data objects bound to a layer object are deleted
// with it.
constexpr char kName[] = "LP_SHI_OBJ";
constexpr int16_t kTextType = 13;
constexpr int32_t kOrderRecord = 6;

// The senders at the end and the switch in LP_SHI_HAND agree through these numbers. A number
// without a case there falls to the default branch and answers 0, which a sender takes for
// success.
enum : int16_t {
    kWalk = 10040,
    kRead = 10050,
    kTemplate = 10060,
    kWrite = 10070,
    kDelete = 10080,
    kMask = 10090,
    kFlagsRead = 10110,
    kFlagsWrite = 10120,
    kNop = 10150,
    kInfo = 10180,
    kCopy = 10240,
    kNewCopy = 10250,
    kByNumber = 11000,
    kByName = 11010,
    kRecordOut = 11020,
    kRecordIn = 11030,
    kRecordInit = 11040,
    kOpenFile = 11050,
    kCloseFile = 11060,
    kBind = 11070,
    kFactorRead = 11080,
    kFactorWrite = 11090,
    kNumberRead = 11100,
    kNumberWrite = 11110,
};

// Offsets in the 66-byte layer record.
constexpr int kNumberAt = 0, kNameAt = 2, kLongNameAt = 16, kPlotAt = 56, kDrawAt = 58;

// Names are blank-padded fields, so an empty name is spaces and not zero bytes. The caller
// provides kLayerRecordSize bytes.
void init_record(uint8_t* r) {
    std::memset(r, 0, kLayerRecordSize);
    std::memset(r + kNameAt, ' ', kLayerNameLength);
    std::memset(r + kLongNameAt, ' ', kLayerLongNameLength);
}

// Bit 0 is the draw word, bit 1 the plot word, and just the lowest bit of each word counts: a draw
// word of 3 and a plot word of 1 give 1 | 2 = 3. The walk filter and kFlagsRead use this form.
int16_t flags_of(const uint8_t* r) {
    return static_cast<int16_t>((velk::get_i16(r + kDrawAt) & 1) | ((velk::get_i16(r + kPlotAt) & 1) << 1));
}

// Opens or shares the layer table; the number of its records.
int16_t access(LayerObject& o) {
    int16_t count = 0;
    // A failed opening leaves table at 0 and answers a count of 0. Callers test both, since a
    // table that opens but is empty also counts 0.
    if (o.table < 1) {
        const int16_t h = SHIDAT(int16_t{3}, count);
        o.table = h > 0 ? h : int16_t{0};
        if (h <= 0) return 0;
    } else {
        count = STB_INFO(o.table, int16_t{7});
        if (count < 0) {
            // The table was closed under us: open it again.
            o.table = 0;
            // The recursion goes one level deep: table is 0 now, so the second call takes the
            // opening branch.
            return access(o);
        }
    }
    return count;
}

bool read_at(int16_t table, int16_t n, uint8_t* r) { return STB_LES(table, n, velk::to_addr(r)) >= 0; }

// The header in front stays, as the object is still known by its handle. The mode is carried over;
// the table handle, the record number and the list of bound objects are forgotten, and the objects
// in that list are not deleted here.
void clear(LayerObject& o) {
    const int16_t mode = o.mode;
    std::memset(reinterpret_cast<uint8_t*>(&o) + sizeof(screen::PozHeader), 0, kLayerImage);
    put_name(o.name, kName);
    o.mode = mode;
    init_record(o.layer);
}

// Steps from the record number in position to the next one and answers 0, or -1 at the end or on
// failure. Mode bit 1 walks backwards, 16 applies the flag mask, 32 follows the drawing order
// table. A forward walk starts at position 0, a plain backward walk at the record count plus 1.
int32_t walk(LayerObject& o, int32_t& position, int16_t mode) {
    const int16_t count = access(o);
    if (o.table <= 0 || count <= 0) return -1;
    const bool back = (mode & 1) != 0, filtered = (mode & 16) != 0, ordered = (mode & 32) != 0;
    const int16_t order = drawing_order_table();
    int32_t entries = 0;
    if (ordered) {
        entries = order > 0 ? STB_INFO(order, int16_t{7}) : 0;
        if (entries < 0) entries = 0;
    }
    int32_t k = position;
    // In an ordered walk the position is a record number, but the step is made in the order table,
    // so its place there is needed first. The place remembered from the last step is used if that
    // entry still names the record, otherwise the table is searched. With entries 3, 1, 2 and
    // position 1 the place is 2, and the next record is 2 from place 3.
    if (ordered && position >= 1) {
        uint8_t e[kOrderRecord];
        const int32_t p = o.order_position;
        if (p >= 1 && p <= entries && read_at(order, static_cast<int16_t>(p), e) && velk::get_i16(e + 4) == position) {
            k = p;
        } else {
            k = 0;
            for (int32_t i = 1; i <= entries; ++i) {
                if (read_at(order, static_cast<int16_t>(i), e) && velk::get_i16(e + 4) == position) {
                    k = i;
                    break;
                }
            }
            if (k == 0) return -1;
        }
    }
    // Cleared before the loop, so a walk that ends or fails leaves no old place behind; a hit sets
    // it again.
    o.order_position = 0;
    const int32_t last = ordered ? entries : count;
    for (;;) {
        k += back ? -1 : 1;
        if (k < 1 || k > last || k > count) return -1;
        uint8_t r[kLayerRecordSize];
        int32_t record = k;
        if (ordered) {
            uint8_t e[kOrderRecord];
            if (!read_at(order, static_cast<int16_t>(k), e)) return -1;
            record = velk::get_i16(e + 4);
        }
        // An order entry that names a record outside the table ends the walk with -1; it is not
        // skipped.
        if (record < 1 || record > count || !read_at(o.table, static_cast<int16_t>(record), r)) return -1;
        // Mask 1 with value 1 passes layers whose draw bit is set, mask 3 with value 0 those with
        // neither bit set.
        if (filtered && (flags_of(r) & o.mask_word) != o.mask_value) continue;
        if (ordered) o.order_position = static_cast<int16_t>(k);
        position = record;
        return 0;
    }
}

// The image is blanked before the number is checked, so a number out of range leaves an empty
// record in the object. The record number changes after a successful read and not before.
int32_t read(LayerObject& o, int32_t n) {
    const int16_t count = access(o);
    if (o.table <= 0 || count <= 0) return -1;
    init_record(o.layer);
    if (n < 1 || n > count || !read_at(o.table, static_cast<int16_t>(n), o.layer)) return -1;
    o.record = n;
    return 0;
}

// Record number 0 stores the image as a new record, a higher one replaces that record. A number
// beyond the table's count is refused.
int32_t write(LayerObject& o) {
    const int16_t count = access(o);
    if (o.table <= 0) return -1;
    if (o.record > count) return -1;
    const int16_t rc = STB_SHR(o.table, static_cast<int16_t>(o.record), velk::to_addr(o.layer));
    if (rc < 0) return -1;
    if (o.record == 0) {
        // The table is kept in name order, so a new record can land between others. Its place is
        // looked up by name, and the answer of STB_SHR serves when the name is not found.
        const int16_t at = STB_SUCH(o.table, velk::to_addr(o.layer + kNameAt));
        o.record = at > 0 ? at : rc;
    }
    int16_t status = 0;
    // The record is stored by now, so the status has no influence on the answer.
    SCH_TAB_AUF(int16_t{1}, status);
    return 0;
}

int32_t erase(LayerObject& o, int32_t n) {
    const int16_t count = access(o);
    if (o.table <= 0 || count <= 0) return -1;
    // A positive n names the record, otherwise the one held is meant. Either way the held number
    // drops to 0 afterwards, so a following write stores the image as a new record.
    const int32_t which = n > 0 ? n : o.record;
    if (which <= 0 || which > count) return -1;
    if (STB_LOE(o.table, static_cast<int16_t>(which)) < 0) return -1;
    o.record = 0;
    return 0;
}

int32_t by_number(LayerObject& o, int16_t layer) {
    const int16_t count = access(o);
    if (o.table <= 0 || count <= 0) return -1;
    // The order by name says nothing about the numbers, so the records are read one by one. The
    // first match wins, and a record that cannot be read ends the search with -1.
    for (int32_t i = 1; i <= count; ++i) {
        uint8_t r[kLayerRecordSize];
        if (!read_at(o.table, i, r)) return -1;
        if (velk::get_i16(r + kNumberAt) == layer) return i;
    }
    return -1;
}

int32_t by_name(LayerObject& o, const uint8_t* name) {
    const int16_t count = access(o);
    if (o.table <= 0 || count <= 0 || name == nullptr) return -1;
    char key[kLayerNameLength];
    // The full field width is copied, so the caller's name must be that long, padded with blanks.
    std::memcpy(key, name, sizeof key);
    const int16_t at = STB_SUCH(o.table, velk::to_addr(key));
    return at >= 1 ? at : -1;
}

// An initialised record holds 0 here. The file functions take 0 or less as no layer and refuse it
// before asking for a file.
int16_t layer_number(const LayerObject& o) { return velk::get_i16(o.layer + kNumberAt); }

int32_t open_file(LayerObject& o, int16_t type, int16_t mode) {
    int16_t layer = layer_number(o);
    if (layer <= 0) return -1;
    const uint8_t mask = 0;
    return MDVERW(mode, type, layer, mask);
}

int32_t close_file(LayerObject& o, int16_t type, int16_t mode) {
    int16_t layer = layer_number(o);
    if (layer <= 0) return -1;
    const uint8_t mask = 0;
    // Mode 10 finds a file that is already open and opens none, so closing a file that is not open
    // answers -1.
    const int16_t h = MDVERW(int16_t{10}, type, layer, mask);
    if (h <= 0) return -1;
    // A file whose write-back failed stays open with its data: not closed.
    return MDVZU(mode, h) < 0 ? -1 : 0;
}

// The text file of the layer: the open one, else opened here (then owned).
int16_t text_file(LayerObject& o, bool& opened) {
    opened = false;
    int16_t layer = layer_number(o);
    if (layer <= 0) return 0;
    const uint8_t mask = 0;
    int16_t h = MDVERW(int16_t{10}, kTextType, layer, mask);
    if (h > 0) return h;
    // Reached when the file was not open yet. The flag tells the caller that closing it is now its
    // duty; a file found open must stay open for its other users.
    h = MDVERW(int16_t{2}, kTextType, layer, mask);
    opened = h > 0;
    return h > 0 ? h : int16_t{0};
}

int32_t factor_read(LayerObject& o, float* out) {
    if (out == nullptr) return -1;
    *out = 0.0f;
    bool opened = false;
    const int16_t h = text_file(o, opened);
    if (h <= 0) return -1;
    alignas(8) TextParameters p{};
    const int16_t rc = TXT_PLES(h, p);
    if (rc >= 0) *out = p.factor;
    // Opened for reading: nothing to lose.
    if (opened) (void)MDVZU(int16_t{1}, h);
    return rc >= 0 ? 0 : -1;
}

int32_t factor_write(LayerObject& o, const float* in) {
    if (in == nullptr) return -1;
    bool opened = false;
    const int16_t h = text_file(o, opened);
    if (h <= 0) return -1;
    alignas(8) TextParameters p{};
    // Parameters that cannot be read start from their defaults, so the factor can still be stored.
    // Parameters that can be read keep their other values.
    if (TXT_PLES(h, p) < 0) p = TextParameters{};
    p.factor = *in;
    const int16_t rc = TXT_PSHR(h, p);
    // A file that was open before is neither written back nor closed here.
    if (!opened) return rc >= 0 ? 0 : -1;
    // A file opened here is written back, then closed as it is: closing it
    // unwritten dropped the factor just stored, and the closing that writes
    // deletes a file without texts, the factor with it. A write-back that
    // fails closes it unwritten: the file stays as it was.
    const int16_t written = rc >= 0 ? MDVZU(int16_t{2}, h) : int16_t{-1};
    const int16_t closed = MDVZU(int16_t{1}, h);
    return written >= 0 && closed >= 0 ? 0 : -1;
}

int32_t copy_into(LayerObject& o, int16_t target) {
    velk::addr32_t at = 0;
    if (target <= 0 || POZ_ZEIG(target, at) < 0 || at == 0) return screen::kPozUnknown;
    auto* t = velk::from_addr<LayerObject>(at);
    // The handler address shows that the target really is a layer object. Without this test the
    // copy would overwrite the memory of an object of another kind.
    if (t->head.handler != velk::to_addr(reinterpret_cast<const void*>(&LP_SHI_HAND))) return screen::kPozUnknown;
    clear(*t);
    std::memcpy(reinterpret_cast<uint8_t*>(t) + sizeof(screen::PozHeader),
                reinterpret_cast<const uint8_t*>(&o) + sizeof(screen::PozHeader), kLayerImage);
    // Both objects would otherwise delete the same data objects when they go. The bound ones stay
    // with the source.
    t->bound_count = 0;
    return 0;
}

// A positive result goes to the variable at a with answer 0.
int32_t deliver(int32_t result, void* a) {
    if (result <= 0) return result;
    if (a != nullptr) *static_cast<int32_t*>(a) = result;
    return 0;
}

}  // namespace

// What a and b point to depends on the message: a plain variable, or a block whose address
// block_at fetches. The record must be a LayerObject, as it is cast without a test.
int32_t LP_SHI_HAND(const int16_t& message, void* record, void* a, void* b) {
    auto& o = *static_cast<LayerObject*>(record);
    switch (message) {
        case kMsgCreated:
            std::memset(reinterpret_cast<uint8_t*>(&o) + sizeof(screen::PozHeader), 0, kLayerImage);
            return 0;
        case kMsgSize: return static_cast<int32_t>(sizeof(LayerObject));
        case kMsgDeleted: {
            // The list is emptied first: each deleted object leaves it.
            int16_t bound[kMaxBound] = {};
            const int16_t count = std::min<int16_t>(std::max<int16_t>(o.bound_count, 0), kMaxBound);
            std::memcpy(bound, o.bound, sizeof bound);
            std::memset(o.bound, 0, sizeof o.bound);
            o.bound_count = 0;
            for (int16_t i = 0; i < count; ++i)
                if (bound[i] > 0) POZ_LOE(bound[i]);
            return 0;
        }
        case kMsgDefine: return define(record, a, b, kLayerImage);
        case kMsgClear: clear(o); return 0;
        case kWalk: {
            if (a == nullptr) return -1;
            // The walk runs on a copy, so the caller's variable keeps its value when there is no
            // next record.
            int32_t position = arg32(a);
            const int32_t rc = walk(o, position, arg16(b));
            if (rc == 0) *static_cast<int32_t*>(a) = position;
            return rc;
        }
        case kRead: return read(o, arg32(a));
        // Reads a record as a pattern: with the number back at 0 the next write adds a new record
        // and leaves the pattern as it is.
        case kTemplate: {
            const int32_t rc = read(o, arg32(a));
            if (rc == 0) o.record = 0;
            return rc;
        }
        case kWrite: return write(o);
        case kDelete: return erase(o, arg32(a));
        case kMask: {
            const uint8_t* m = block_at(a);
            if (m == nullptr) return -1;
            o.mask_word = velk::get_i16(m);
            o.mask_value = velk::get_i16(m + 2);
            return 0;
        }
        case kFlagsRead:
            if (a != nullptr) *static_cast<int32_t*>(a) = flags_of(o.layer);
            return 0;
        case kFlagsWrite: {
            const int16_t f = arg16(a);
            // The draw word is stored as 3 and the plot word as 1. flags_of looks at the lowest
            // bits, so flags 2 are stored as 0 and 1 and read back as 2.
            velk::put_le16(o.layer + kDrawAt, (f & 1) != 0 ? 3 : 0);
            velk::put_le16(o.layer + kPlotAt, (f & 2) != 0 ? 1 : 0);
            return 0;
        }
        case kNop: return -1;
        case kInfo:
            if (arg16(b) != 1) return -1;
            if (a != nullptr) *static_cast<int32_t*>(a) = o.record;
            return 0;
        case kCopy: return copy_into(o, arg16(a));
        case kNewCopy: {
            const int32_t h = LP_SHINEU(int16_t{0});
            if (h <= 0) return -1;
            if (copy_into(o, static_cast<int16_t>(h)) != 0) {
                // A new object that could not be filled is deleted again, since the caller learns
                // its handle on success alone.
                POZ_LOE(static_cast<int16_t>(h));
                return -1;
            }
            return h;
        }
        // The variable at a serves both ways: a 16-bit layer number goes in, and a 32-bit record
        // number comes out.
        case kByNumber: return deliver(by_number(o, arg16(a)), a);
        case kByName: {
            const int32_t rc = by_name(o, block_at(a));
            return deliver(rc, a);
        }
        case kRecordOut:
            if (uint8_t* r = block_at(a)) std::memcpy(r, o.layer, kLayerRecordSize);
            return 0;
        case kRecordIn:
            if (const uint8_t* r = block_at(a)) std::memcpy(o.layer, r, kLayerRecordSize);
            return 0;
        case kRecordInit:
            if (uint8_t* r = block_at(a)) init_record(r);
            return 0;
        case kOpenFile: return open_file(o, arg16(a), arg16(b));
        case kCloseFile: return close_file(o, arg16(a), arg16(b));
        case kBind:
            // A full list refuses the object. One that is entered is deleted together with the
            // layer object, unless it leaves the list before.
            if (o.bound_count < 0 || o.bound_count >= kMaxBound) return -1;
            o.bound[o.bound_count++] = arg16(a);
            return 0;
        case kFactorRead: return factor_read(o, reinterpret_cast<float*>(block_at(a)));
        case kFactorWrite: return factor_write(o, reinterpret_cast<const float*>(block_at(a)));
        case kNumberRead:
            if (a != nullptr) *static_cast<int32_t*>(a) = layer_number(o);
            return 0;
        case kNumberWrite: velk::put_le16(o.layer + kNumberAt, static_cast<uint16_t>(arg16(a))); return 0;
        default: return 0;
    }
}

// The image is built on the stack and handed to create. Callers treat an answer of 0 or less as
// failure and a positive one as the new handle.
int32_t LP_SHINEU(const int16_t& mode) {
    LayerObject image{};
    put_name(image.name, kName);
    image.mode = mode;
    init_record(image.layer);
    return create(&LP_SHI_HAND, reinterpret_cast<uint8_t*>(&image), static_cast<int32_t>(sizeof image));
}

int32_t LP_SHIZU(const int16_t&, const int16_t& handle) { return handle > 0 ? POZ_LOE(handle) : -1; }

int32_t LP_SHICLR(const int16_t&, const int16_t& handle) { return send(kMsgClear, handle, nullptr, nullptr); }

// Answers the next record number itself, or a negative value at the end, so a loop can feed each
// answer back in as the position.
int32_t LP_SHIIDX(const int16_t& mode, const int16_t& handle, const int32_t& position) {
    int32_t p = position;
    int16_t m = mode;
    const int32_t rc = send(kWalk, handle, &p, &m);
    return rc == 0 ? p : rc;
}

int32_t LP_SHILES(const int16_t&, const int16_t& handle, const int32_t& record) {
    int32_t n = record;
    return send(kRead, handle, &n, nullptr);
}

int32_t LP_SHISHR(const int16_t&, const int16_t& handle) { return send(kWrite, handle, nullptr, nullptr); }

int32_t LP_SHIMSK(const int16_t&, const int16_t& handle, const int16_t& mask, const int16_t& value) {
    uint8_t m[4];
    velk::put_le16(m, static_cast<uint16_t>(mask));
    velk::put_le16(m + 2, static_cast<uint16_t>(value));
    return send_block(kMask, handle, m);
}

int32_t LP_SHIFLES(const int16_t&, const int16_t& handle, int16_t& flags) {
    int32_t f = 0;
    const int32_t rc = send(kFlagsRead, handle, &f, nullptr);
    flags = rc == 0 ? static_cast<int16_t>(f) : int16_t{0};
    return rc;
}

int32_t LP_SHIFSHR(const int16_t&, const int16_t& handle, const int16_t& flags) {
    int16_t f = flags;
    return send(kFlagsWrite, handle, &f, nullptr);
}

int32_t LP_SHIINFO(const int16_t& mode, const int16_t& handle) {
    int32_t v = 0;
    int16_t key = mode;
    const int32_t rc = send(kInfo, handle, &v, &key);
    return rc == 0 ? v : rc;
}

int32_t LP_SHIOBJK(const int16_t&, const int16_t& handle, const int16_t& target) {
    int16_t t = target;
    return send(kCopy, handle, &t, nullptr);
}

// This message answers the new handle directly and not through a variable, so 0 counts as failure
// here.
int32_t LP_SHIOBJNK(const int16_t&, const int16_t& handle) {
    const int32_t rc = send(kNewCopy, handle, nullptr, nullptr);
    return rc > 0 ? rc : -1;
}

int32_t LP_SHISUNUM(const int16_t&, const int16_t& handle, const int16_t& layer) {
    // The handler reads a 16-bit layer number and answers a 32-bit record number.
    int32_t v = 0;
    std::memcpy(&v, &layer, sizeof layer);
    const int32_t rc = send(kByNumber, handle, &v, nullptr);
    return rc == 0 ? v : rc;
}

int32_t LP_SHIDLES(const int16_t&, const int16_t& handle, uint8_t* record) {
    return send_block(kRecordOut, handle, record);
}

int32_t LP_SHIDINI(const int16_t&, const int16_t& handle, uint8_t* record) {
    return send_block(kRecordInit, handle, record);
}

// Removes one data object and closes the gap: 5, 8, 9 without 8 becomes 5, 9 with a count of 2,
// and the freed place is zeroed. When the layer object itself is being deleted its list is empty
// already, and nothing happens here.
void sitelib::objects::leave_layer(const DaoHead& dao, int16_t data_object) {
    LayerObject* l = object_at<LayerObject>(dao.layer_object, LP_SHI_HAND);
    if (l == nullptr || data_object <= 0) return;
    const int16_t count = std::min<int16_t>(std::max<int16_t>(l->bound_count, 0), kMaxBound);
    int16_t kept = 0;
    for (int16_t i = 0; i < count; ++i)
        if (l->bound[i] != data_object) l->bound[kept++] = l->bound[i];
    for (int16_t i = kept; i < count; ++i) l->bound[i] = 0;
    l->bound_count = kept;
}

int32_t LP_SHIDAO(const int16_t&, const int16_t& handle, const int16_t& data_object) {
    int16_t d = data_object;
    return send(kBind, handle, &d, nullptr);
}

int32_t LP_SHITFLES(const int16_t&, const int16_t& handle, float& factor) {
    float f = 0.0f;
    const int32_t rc = send_block(kFactorRead, handle, &f);
    factor = rc == 0 ? f : 0.0f;
    return rc;
}

int32_t LP_SHINRLES(const int16_t&, const int16_t& handle, int16_t& layer) {
    int32_t n = 0;
    const int32_t rc = send(kNumberRead, handle, &n, nullptr);
    layer = rc == 0 ? static_cast<int16_t>(n) : int16_t{0};
    return rc;
}

// Changes the held image alone; LP_SHISHR is needed to bring the new number into the table.
int32_t LP_SHINRSHR(const int16_t&, const int16_t& handle, const int16_t& layer) {
    int16_t n = layer;
    return send(kNumberWrite, handle, &n, nullptr);
}
