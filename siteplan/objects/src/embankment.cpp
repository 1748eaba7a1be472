// Embankment objects: one embankment of a layer held in memory, its
// definition (a keyed list naming the two bounding lines and how the
// hatching is computed) and its hatching (header and strokes), in the two
// record files of embankments reached through the layer object.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "block/heap.h"
#include "block/lvs.h"
#include "block/mdb.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "sitelib/boe_sra.h"
#include "objects_internal.h"
#include "sitelib/colours.h"
#include "sitelib/objdraw.h"
#include "sitelib/objrecords.h"
#include "sitelib/refs.h"
#include "velk/le.h"

using namespace sitelib;
using namespace sitelib::objects;
using namespace sitelib::objects::dao;

namespace {

// These messages go beyond the ones taken from the shared headers. LP_BOE_HAND answers them, and
// the access functions at the end of the file send them.
enum : int16_t {
    kDefinitionRead = 11010,
    kDefinitionWrite = 11020,
    kHeaderRead = 11030,
    kHeaderWrite = 11040,
    kStrokesRead = 11050,
    kStrokesWrite = 11060,
    kCompute = 11070,
};

// The two types pick the record file in layer_file. Active objects, colours and references go by
// the definition type alone, even where the hatching file is the one being read.
constexpr int16_t kDefinitionType = 11, kHatchingType = 111;
constexpr int16_t kCodeKey = 100;
// Record numbers pass through int16_t in the file calls, so a new number beyond this one cannot be
// used.
constexpr int32_t kLastRecord = 32767;
constexpr int16_t kEndOfFile = -250;
// The number of bytes zeroed on creation and copied by copy_into, which starts behind the
// PozHeader so that a target keeps its own.
constexpr int32_t kImage = kImageBytes<EmbankmentObject>;
constexpr int16_t kListBytes = static_cast<int16_t>(sizeof(EmbankmentObject::list));

using Hatching = HatchingRoutine;
// One override serves the whole process, not one object; null means that none is set.
Hatching& hatching_override() {
    static Hatching h = nullptr;
    return h;
}

// The presentation's hatching computation, unless a test set its own.
Hatching hatching_routine() {
    if (hatching_override() != nullptr) return hatching_override();
    return &BOE_SRA_WC;
}

// Gives the fixed data length of a key in bytes. The answer 0 marks an unknown key, which
// definition_read and definition_write refuse with -1 before they touch the list.
int16_t key_length(int16_t key) {
    switch (key) {
        case 1: return 80;
        case 10: return 20;
        case 50: return 4;
        case kCodeKey: return 2;
        default: return 0;
    }
}

LvsControl& control(EmbankmentObject& o) { return o.list_control; }

// The list descriptor always describes the record's own buffer; a copied
// or moved record is pointed at its own again.
void own_list(EmbankmentObject& o, bool empty) {
    // A used length of 0, as zeroing on creation leaves it, or one past the buffer starts the list
    // anew. A length in range keeps the contents, so calling this before each list access costs no
    // data.
    LvsControl& c = control(o);
    c.buffer = velk::to_addr(o.list);
    c.capacity = kListBytes;
    // The record's own buffer: nothing to refuse.
    if (empty || c.used < 1 || c.used > kListBytes) (void)LVS_NEU(c);
}

// The header is kept as packed little-endian bytes: definition at 0, code at 2, two 32-bit values
// at 4 and 8, stroke count at 12. put_header is the exact inverse, and other places address
// offsets 2 and 12 directly, so a change of layout must reach them all.
HatchingHeader header_of(const EmbankmentObject& o) {
    HatchingHeader h{};
    h.definition = velk::get_i16(o.header);
    h.code = velk::get_i16(o.header + 2);
    h.further1 = velk::get_i32(o.header + 4);
    h.further2 = velk::get_i32(o.header + 8);
    h.strokes = velk::get_i16(o.header + 12);
    return h;
}

void put_header(EmbankmentObject& o, const HatchingHeader& h) {
    velk::put_le16(o.header, static_cast<uint16_t>(h.definition));
    velk::put_le16(o.header + 2, static_cast<uint16_t>(h.code));
    velk::put_le32(o.header + 4, static_cast<uint32_t>(h.further1));
    velk::put_le32(o.header + 8, static_cast<uint32_t>(h.further2));
    velk::put_le16(o.header + 12, static_cast<uint16_t>(h.strokes));
}

// The count comes from a file, a caller or the computation, so it is held to what the stroke
// buffer can carry: a stored -3 counts as 0, and one above kHatchingStrokes as kHatchingStrokes.
int32_t stroke_count(const EmbankmentObject& o) {
    return std::clamp<int32_t>(velk::get_i16(o.header + 12), 0, kHatchingStrokes);
}

Stroke* strokes(const EmbankmentObject& o) { return velk::from_addr<Stroke>(o.strokes); }

// The buffer is allocated on first need, at full size and zeroed, and then reused for each later
// read or computation. On failure o.strokes stays 0, which the other methods take as no strokes.
bool stroke_buffer(EmbankmentObject& o) {
    if (o.strokes != 0) return true;
    velk::addr32_t at = 0;
    if (HEAP_ALLO4(kStrokeBytes, at) != 0 || at == 0) return false;
    std::memset(velk::from_addr<void>(at), 0, kStrokeBytes);
    o.strokes = at;
    return true;
}

// HEAP_FREE receives only a temporary copy of the address, so the member is cleared here. That
// makes a second call harmless and lets stroke_buffer allocate again.
void free_strokes(EmbankmentObject& o) {
    if (o.strokes == 0) return;
    HEAP_FREE(velk::addr32_t{o.strokes});
    o.strokes = 0;
}

// ---- files ----

bool take_files(EmbankmentObject& o) {
    // Files not yet open are fetched on demand. Only the hatching file decides the result; the
    // definition file may still be missing after true, so callers that need it test o.definitions
    // themselves.
    if (o.definitions <= 0) o.definitions = layer_file(o.dao, kDefinitionType, 10);
    if (o.hatchings <= 0) o.hatchings = layer_file(o.dao, kHatchingType, 10);
    return o.hatchings > 0;
}

// ---- definition list ----

int32_t definition_read(EmbankmentObject& o, int16_t key, uint8_t* out) {
    const int16_t length = key_length(key);
    if (length == 0 || out == nullptr) return -1;
    own_list(o, false);
    // Cleared before the lookup, so a caller that ignores the result finds zeros and not leftover
    // bytes when the list yields nothing.
    std::memset(out, 0, static_cast<size_t>(length));
    const int16_t function = key == kCodeKey ? int16_t{1} : int16_t{257};
    return LVS_ALLG(function, control(o), int16_t{0}, key, velk::to_addr(out), length);
}

int32_t definition_write(EmbankmentObject& o, int16_t key, const uint8_t* in) {
    const int16_t length = key_length(key);
    if (length == 0 || in == nullptr) return -1;
    own_list(o, false);
    const int32_t rc =
        LVS_ALLG(int16_t{2}, control(o), int16_t{0}, key, velk::to_addr(const_cast<uint8_t*>(in)), length);
    // A refused entry leaves the state and status bits as they were.
    if (rc < 0) return rc;
    if (key != kCodeKey) {
        // Bit 2 of state says that the embankment has a definition, which write_embankment must
        // store. Bit 1 says that the strokes no longer fit it. Keys 1 and 10 set both, key 50 only
        // the first, and the code key neither.
        o.state = static_cast<uint16_t>(o.state | 2);
        if (key == 1 || key == 10) o.state = static_cast<uint16_t>(o.state | 1);
    }
    o.dao.status = static_cast<uint16_t>(o.dao.status | 1);
    return rc;
}

// Reads the code entry of the list and answers the fallback when the list call reports an error.
int16_t code_of_list(EmbankmentObject& o, int16_t fallback) {
    uint8_t c[2] = {0, 0};
    own_list(o, false);
    if (LVS_ALLG(int16_t{257}, control(o), int16_t{0}, kCodeKey, velk::to_addr(c), int16_t{2}) < 0) return fallback;
    return velk::get_i16(c);
}

// ---- hatching ----

int32_t compute(EmbankmentObject& o) {
    if (!stroke_buffer(o)) return -99;
    const Hatching routine = hatching_routine();
    own_list(o, false);
    HatchingHeader h = header_of(o);
    // Starts as a failure, so a routine that sets no result does not pass for a success.
    int16_t result = -1;
    const auto record = static_cast<int16_t>(o.dao.record);
    routine(int16_t{0}, record, control(o), h, strokes(o), result);
    // The header goes back even after a failure, while the stale bit is cleared only on result 0.
    // A failed computation is therefore tried again at the next call of fresh.
    put_header(o, h);
    if (result == 0) o.state = static_cast<uint16_t>(o.state & ~1u);
    return result;
}

// Recomputes only when bit 1 of state is set. Drawing, writing, searching and handing out strokes
// go through here first, so that they do not work with strokes of an older definition.
bool fresh(EmbankmentObject& o) { return (o.state & 1) == 0 || compute(o) == 0; }

// Empties the list and the header only; the stroke buffer, code, record number and state bits stay
// for the caller to handle.
void reset_data(EmbankmentObject& o) {
    own_list(o, true);
    std::memset(o.header, 0, sizeof o.header);
}

// Loads the hatching first, because its header tells whether there is a definition to load as
// well. The object is emptied before anything can fail, so an early error leaves no list or header
// of the previous embankment.
int32_t read_embankment(EmbankmentObject& o, int32_t n) {
    reset_data(o);
    if (!stroke_buffer(o)) return -1;
    if (!take_files(o)) return -99;
    HatchingHeader h{};
    int16_t mode = 0, record = static_cast<int16_t>(n), flags = 0;
    const int16_t rc = BPOL_LES_WC(mode, o.hatchings, record, h, strokes(o), flags);
    if (rc != 0) return rc;
    put_header(o, h);
    o.dao.record = record;
    o.dao.flags = static_cast<uint16_t>(flags);
    o.code = h.code;
    o.state = 0;
    int16_t definition_rc = 0;
    if (h.definition >= 1) {
        // From here the object counts as having a definition, even if reading it fails below.
        o.state = static_cast<uint16_t>(o.state | 2);
        if (o.definitions <= 0) {
            definition_rc = -1;
        } else {
            LvsControl& c = control(o);
            BufferDescriptor d{c.buffer, c.capacity, 0};
            int16_t dmode = 0, drecord = static_cast<int16_t>(n), dflags = 0;
            definition_rc = BDEF_LES(dmode, o.definitions, drecord, d, dflags);
            if (definition_rc == 0) {
                // The length reported by the file is held to the buffer before it is used as an
                // index.
                c.used = std::clamp<int16_t>(d.length, 0, kListBytes);
                // A list read short of its end mark is closed where it stops.
                if (c.used < 1 || o.list[c.used - 1] != 0) {
                    // In a full buffer the last byte gives way to the end mark: used drops to
                    // kListBytes - 1 and rises to kListBytes again. A list of 10 bytes without its
                    // mark gets the 0 at index 10 and ends with used 11.
                    if (c.used >= kListBytes) c.used = kListBytes - 1;
                    o.list[c.used] = 0;
                    c.used = static_cast<int16_t>(c.used + 1);
                }
                // The code in the definition list takes precedence over the one in the hatching
                // header, which remains the fallback.
                o.code = code_of_list(o, o.code);
            } else {
                // The failed read may have left bytes in the buffer, so the list is started anew.
                own_list(o, true);
            }
        }
    }
    // When only the definition failed, the hatching, its number and its code stay loaded, but the
    // status bit is not raised here.
    if (definition_rc != 0) return definition_rc;
    o.dao.status = static_cast<uint16_t>(o.dao.status | 1);
    return 0;
}

int32_t write_embankment(EmbankmentObject& o) {
    if (!take_files(o)) return -1;
    // Stale strokes are computed before anything is stored, so a failed computation leaves both
    // files untouched.
    if (!fresh(o)) return -1;
    int32_t number = o.dao.record;
    // An object without a number asks the hatching file for one; otherwise its own record is
    // written again. Numbers above 32767 are answered with -255, before the narrowing below could
    // turn them negative.
    if (number < 1) {
        number = MDB_INFO(int16_t{6}, o.hatchings);
        if (number > kLastRecord) return -255;
        if (number < 1) return -1;
    }
    auto record = static_cast<int16_t>(number);
    HatchingHeader h = header_of(o);
    if ((o.state & 2) != 0) {
        // Without the definition file nothing is stored, since the hatching would otherwise go in
        // without the definition it belongs to.
        if (o.definitions <= 0) return -1;
        own_list(o, false);
        const LvsControl& c = control(o);
        const BufferDescriptor d{c.buffer, c.capacity, c.used};
        int16_t drecord = record;
        // The definition goes first and under the same number as the hatching, because the
        // hatching header has to carry that number. If this call fails, the hatching is not
        // written.
        const int16_t rc = BDEF_SHR(int16_t{8}, o.definitions, drecord, d, static_cast<int16_t>(o.dao.flags));
        if (rc != 0) return rc;
        h.definition = record;
    }
    // The object's own code replaces whatever the header holds, including a value the computation
    // may have put there.
    h.code = o.code;
    put_header(o, h);
    if (!stroke_buffer(o)) return -1;
    const int16_t rc = BPOL_SHR_WC(int16_t{8}, o.hatchings, record, h, strokes(o), static_cast<int16_t>(o.dao.flags));
    // The number is taken over only after success, so an object whose first write failed still
    // counts as new.
    if (rc == 0) o.dao.record = record;
    return rc;
}

// With n above 0 record n is deleted, otherwise the one loaded. Either way the object ends up
// emptied and without a number, also when the delete failed.
int32_t erase_embankment(EmbankmentObject& o, int32_t n) {
    int32_t rc = -1;
    if (take_files(o) && (n > 0 || o.dao.record > 0)) {
        int16_t definition = velk::get_i16(o.header);
        int32_t record = o.dao.record;
        rc = 0;
        if (n > 0) {
            HatchingHeader h{};
            int16_t mode = 0, r = static_cast<int16_t>(n), flags = 0;
            if (!stroke_buffer(o)) {
                rc = -1;
            } else {
                // Record n is read only to learn its definition number. This overwrites the
                // strokes held in the object.
                rc = BPOL_LES_WC(mode, o.hatchings, r, h, strokes(o), flags);
                definition = h.definition;
                record = n;
            }
        }
        // A definition whose file is not open cannot go with its hatching:
        // both are kept and the delete answered -1.
        if (rc == 0 && definition >= 1 && o.definitions <= 0) rc = -1;
        if (rc == 0) {
            // The hatching goes first, and the definition follows only if that succeeded, so a
            // failed first step leaves the pair complete.
            rc = MDB_LOE(int16_t{0}, o.hatchings, record);
            if (rc == 0 && definition >= 1) rc = MDB_LOE(int16_t{0}, o.definitions, int32_t{definition});
        }
    }
    reset_data(o);
    o.dao.record = 0;
    return rc;
}

// ---- drawing ----

void draw_strokes(EmbankmentObject& o, int16_t state) {
    const auto record = static_cast<int16_t>(o.dao.record);
    const auto count = static_cast<int16_t>(stroke_count(o));
    int16_t work = 0;
    BOESZEI_WC(state, o.dao.layer, record, o.code, work, strokes(o), count);
}

// Stale strokes are recomputed before drawing. An object that has no stroke buffer draws nothing
// and still answers 0.
int32_t draw(EmbankmentObject& o, int16_t state) {
    if (!fresh(o)) return -1;
    if (o.strokes == 0) return 0;
    draw_strokes(o, state);
    return 0;
}

// Draws the hatchings of the file, then the active objects of the layer. The object itself serves
// as the read buffer: its header, code, record number, flags and strokes are overwritten by each
// record read, and its list is left empty.
int32_t draw_all(EmbankmentObject& o, int16_t state) {
    // Each way out of this method must call GR_POLMOD with -1 to match this call.
    GR_POLMOD(int16_t{1});
    const int16_t zero = 0;
    double view[4] = {0, 0, 0, 0};
    LGR_MIMA(view);
    std::memcpy(o.dao.window, view, sizeof view);
    reset_data(o);
    if (!take_files(o) || !stroke_buffer(o)) {
        GR_POLMOD(int16_t{-1});
        return -1;
    }
    MDB_MIMA(view[0], view[1], view[2], view[3]);
    const int32_t records = MDB_INFO(int16_t{1}, o.hatchings);
    int16_t status = 0;
    const bool code_colours = LPFRB(zero, status) == 1;
    // The low four bits steer the walk: 1 for the first read, 2 for each one after it. Bit 32 is
    // kept in both.
    int16_t mode = 1 | 32;
    int16_t record = 0;
    int32_t failures = 0, drawn = 0, countdown = 0;
    uint16_t last_flags = 0;
    int16_t last_code = 0;
    for (;;) {
        // CAT_STOP is asked on pass 1 and then on every 501st pass after it (502, 1003), because
        // the countdown runs from 500 down to 0. Passes with unreadable records count too.
        if (countdown-- == 0) {
            countdown = 500;
            if (CAT_STOP(zero) != 0) break;
        }
        HatchingHeader h{};
        int16_t flags = 0;
        const int16_t rc = BPOL_LES_WC(mode, o.hatchings, record, h, strokes(o), flags);
        // Switched before the result is looked at, so an unreadable first record does not make the
        // walk start over.
        if ((mode & 0x0f) == 1) mode = 2 | 32;
        if (rc == kEndOfFile) break;
        if (rc != 0) {
            // Bounds the loop when reads keep failing: with 20 records the 21st failure ends it.
            if (++failures > records) break;
            continue;
        }
        put_header(o, h);
        o.code = h.code;
        o.dao.record = record;
        o.dao.flags = static_cast<uint16_t>(flags);
        // The first record sets the colour in any case and supplies the values that later records
        // are compared with.
        bool set = drawn == 0;
        if (drawn == 0) {
            last_flags = o.dao.flags;
            last_code = o.code;
        } else if (!code_colours && o.dao.flags != last_flags) {
            set = true;
            last_flags = o.dao.flags;
        } else if (o.code != last_code) {
            set = true;
            last_code = o.code;
        }
        if (set) {
            int16_t colour = 0;
            DSFARB(state, kDefinitionType, o.dao.layer, o.code, static_cast<uint8_t>(o.dao.flags), colour);
        }
        // The caller's state has already gone into DSFARB, so the strokes are drawn with -1 in its
        // place.
        draw_strokes(o, int16_t{-1});
        ++drawn;
    }
    const int32_t active = LP_DAOAKTANZ(zero, kDefinitionType, o.dao.layer);
    // Each step passes the last position and gets the next one, until the answer is 0 or less. The
    // objects found draw themselves with their own draw_mode, also when CAT_STOP ended the file
    // walk early.
    for (int32_t p = 0; active > 0;) {
        p = LP_DAOAKTIDX(zero, kDefinitionType, o.dao.layer, static_cast<int16_t>(p));
        if (p <= 0) break;
        const int32_t h = LP_DAOAKTLES(zero, kDefinitionType, static_cast<int16_t>(p));
        if (h > 0) send(kDrawSelf, static_cast<int16_t>(h), nullptr, nullptr);
    }
    GR_POLMOD(int16_t{-1});
    return 0;
}

// ---- search ----

// The distance of the point to the nearest stroke within d (in, out).
template <typename T>
bool nearest_stroke(const T* s, int32_t n, T px, T py, double& d) {
    // Each hit narrows d, so later strokes must lie at least as near; at equal distance the later
    // one wins.
    bool found = false;
    for (int32_t i = 0; i < n; ++i) {
        const T x1 = s[4 * i], y1 = s[4 * i + 1], x2 = s[4 * i + 2], y2 = s[4 * i + 3];
        // A cheap test against the stroke's box widened by d spares the square root for strokes
        // that are too far away.
        if (px < std::min(x1, x2) - d || px > std::max(x1, x2) + d || py < std::min(y1, y2) - d ||
            py > std::max(y1, y2) + d)
            continue;
        const double length = std::hypot(static_cast<double>(x1 - x2), static_cast<double>(y1 - y2));
        double distance = 0.0;
        // A stroke this short has no usable direction, and dividing by its length could fail, so
        // it is measured as a point.
        if (length < 0.001) {
            distance = std::hypot(static_cast<double>(x1 - px), static_cast<double>(y1 - py));
        } else {
            // The unit vector runs from the second end to the first, and t is where the
            // perpendicular meets the stroke. For the stroke (0,0)-(10,0) and the point (4,3), u
            // is (-1,0), w is (-6,3), t is 6 and the distance 3. The point (12,1) gives t = -2 and
            // is skipped, although the end of the stroke is near.
            const double ux = (x1 - x2) / length, uy = (y1 - y2) / length;
            const double wx = px - x2, wy = py - y2;
            const double t = ux * wx + uy * wy;
            if (t < 0 || t > length) continue;
            distance = std::fabs(ux * wy - uy * wx);
        }
        if (distance <= d) {
            d = distance;
            found = true;
        }
    }
    return found;
}

// Searches the stored hatchings without unpacking them into the object, so a loaded embankment
// stays as it is. The record number goes to r->found, 0 meaning no hit; the return value is only
// that of the file walk.
int32_t search_file(EmbankmentObject& o, SearchRecord* r, int16_t filter) {
    if (r == nullptr) return -1;
    if (r->state != 0) {
        r->found = 0;
        return -1;
    }
    // A file fetched here is used for this search only and not noted in o.hatchings.
    const int16_t file = o.hatchings > 0 ? o.hatchings : layer_file(o.dao, kHatchingType, 10);
    if (file <= 0) {
        r->found = 0;
        return -1;
    }
    set_filters(o.dao, filter);
    velk::addr32_t at = 0;
    // The offsets follow the record buffer at a 4-byte boundary.
    constexpr int32_t kRawBytes = (kHatchingBytes + 3) / 4 * 4;
    // One allocation holds both the raw record and, behind it, four floats of 4 bytes for each
    // possible stroke.
    const int32_t raw_bytes = kRawBytes + 16 * kHatchingStrokes;
    if (HEAP_ALLO4(raw_bytes, at) != 0 || at == 0) return -1;
    auto* raw = velk::from_addr<uint8_t>(at);
    auto* offsets = velk::from_addr<float>(at + static_cast<velk::addr32_t>(kRawBytes));
    int32_t found = 0;
    const double start = r->best;
    double d = r->best;
    const auto each = [&](int16_t record, int16_t length) {
        // Packed: header (14), origin (2 x R8), strokes as 4 x R4 offsets.
        const int32_t n = length >= 30 ? velk::get_i16(raw + 12) : 0;
        // A record is skipped when its count does not fit its length: 2 strokes need 30 + 32 = 62
        // bytes.
        if (n < 1 || n > kHatchingStrokes || 30 + int64_t{16} * n > length) return;
        const double e0 = velk::get_f64(raw + 14), n0 = velk::get_f64(raw + 22);
        // The offsets start at byte 30, which is not a multiple of 4, so they are copied out
        // instead of being read in place as floats.
        for (int32_t i = 0; i < 4 * n; ++i) offsets[i] = velk::get_f32(raw + 30 + 4 * i);
        // The origin is subtracted in double before narrowing. Near 3500000 a float moves in steps
        // of 0.25, while a difference of about 12 keeps steps of a millionth. As d is shared by
        // all records, a later record replaces the hit only if it is at least as near.
        if (nearest_stroke(offsets, n, static_cast<float>(r->x - e0), static_cast<float>(r->y - n0), d)) found = record;
    };
    const int32_t rc =
        read_records(o.dao, kDefinitionType, file, filter, raw, static_cast<int16_t>(kHatchingBytes), each);
    HEAP_FREE(velk::addr32_t{at});
    if (d != start) r->best = d;
    r->found = found;
    return rc;
}

// Searches the strokes in memory: 0 is a hit, 1 means nothing within r->best, and -1 that the
// search was refused. r->best changes only on a hit.
int32_t search_own(EmbankmentObject& o, SearchRecord* r, int16_t b) {
    if (r == nullptr) return -1;
    if (r->state != 0 || b != 0 || (o.dao.status & 1) == 0 || !fresh(o) || o.strokes == 0) {
        r->found = 0;
        return -1;
    }
    double d = r->best;
    r->found = 0;
    // nearest_stroke expects x1, y1, x2, y2 in a row for each stroke, so this view holds only
    // while Stroke is four doubles without gaps.
    const auto* s = reinterpret_cast<const double*>(strokes(o));
    if (!nearest_stroke(s, stroke_count(o), r->x, r->y, d)) return 1;
    r->best = d;
    r->found = o.dao.record;
    return 0;
}

// ---- copying ----

bool copy_into(const EmbankmentObject& o, EmbankmentObject& t) {
    // The block copy below also overwrites the stroke address. Without putting back the target's
    // own, both objects would share one buffer and each would free it.
    const uint32_t keep = t.strokes;
    std::memcpy(reinterpret_cast<uint8_t*>(&t) + sizeof(screen::PozHeader),
                reinterpret_cast<const uint8_t*>(&o) + sizeof(screen::PozHeader), static_cast<size_t>(kImage));
    t.strokes = keep;
    // After the copy the descriptor still points into the source's list, so it is turned to the
    // target's.
    own_list(t, false);
    if (o.strokes == 0) {
        free_strokes(t);
        return true;
    }
    if (!stroke_buffer(t)) return false;
    std::memcpy(velk::from_addr<void>(t.strokes), velk::from_addr<void>(o.strokes), kStrokeBytes);
    return true;
}

bool same(const EmbankmentObject& a, const EmbankmentObject& b) {
    if (a.dao.record != b.dao.record || a.dao.flags != b.dao.flags || a.dao.layer != b.dao.layer) return false;
    if (std::memcmp(a.list, b.list, sizeof a.list) != 0 || std::memcmp(a.header, b.header, sizeof a.header) != 0)
        return false;
    // The headers are equal at this point, so the stroke counts are too, and the count of a is
    // enough for comparing both buffers.
    if ((a.strokes == 0) != (b.strokes == 0)) return false;
    if (a.strokes == 0) return true;
    return std::memcmp(velk::from_addr<void>(a.strokes), velk::from_addr<void>(b.strokes),
                       static_cast<size_t>(stroke_count(a)) * sizeof(Stroke)) == 0;
}

// The flag of one record (a block of its number and the value) or of every
// record (the value at a; b bit 16: only those passing the mask), in the
// hatching file and then the definition file.
int32_t write_flags(EmbankmentObject& o, bool all, void* a, void* b) {
    const int16_t bb = arg16(b);
    const int32_t op = flag_op(bb);
    // Bit 16, the mask, is accepted only for the call over all records; any other bit above the
    // lowest four is refused.
    if (op < 0 || (bb & ~(all ? 0x1F : 0x0F)) != 0) return -1;
    if (!take_files(o)) return -1;
    int32_t r = 0;
    int16_t value = 0;
    if (all) {
        value = arg16(a);
        if ((bb & 16) != 0) MDB_MASK(o.dao.mask_word, o.dao.mask_value);
    } else {
        const uint8_t* blk = block_at(a);
        if (blk == nullptr) return -1;
        r = velk::get_i32(blk);
        value = velk::get_i16(blk + 4);
    }
    for (const int16_t file : {o.hatchings, o.definitions}) {
        if (file <= 0) continue;
        int16_t mode = static_cast<int16_t>(op << 8);
        // The operation sits in the high byte. Operation 1 over all records with the mask gives
        // 0x100 + 7 + 0x10 = 0x117.
        if (all) mode = static_cast<int16_t>(mode | 7 | ((bb & 16) != 0 ? 0x10 : 0));
        // MDB_FLAG gets a fresh copy of the number for each file, so the definition file starts
        // from the same record as the hatching file.
        int32_t n = r;
        const int16_t rc = MDB_FLAG(mode, file, n, value);
        // Only an error in the hatching file ends the call; one in the definition file is passed
        // over.
        if (rc < 0 && file == o.hatchings) return rc;
    }
    return 0;
}

// The data mask: the hatching alone, or the embankment with its edges and
// parameters.
int32_t show(EmbankmentObject& o) {
    if ((o.dao.status & 1) == 0) return -1;
    const auto strokes = static_cast<int16_t>(stroke_count(o));
    if ((o.state & 2) == 0) return show_hatching(o.dao, o.code, strokes);
    // The results are not needed here: a key that cannot be read leaves its buffer zeroed, and the
    // mask shows that.
    uint8_t edges[80], parameters[20];
    definition_read(o, int16_t{1}, edges);
    definition_read(o, int16_t{10}, parameters);
    return show_embankment(o.dao, o.code, edges, parameters, strokes);
}

// The information of key b into the variable at a.
int32_t info(EmbankmentObject& o, void* a, void* b) {
    int32_t v = -1;
    switch (arg16(b)) {
        case 0: v = kDefinitionType; break;
        case 1: v = o.dao.record; break;
        case 2: v = o.dao.layer_object; break;
        case 3: v = o.dao.layer; break;
        case 20:
            if (!take_files(o)) return -1;
            v = MDB_INFO(int16_t{1}, o.hatchings);
            break;
        case info_key::kEmbankmentDefinitions:
            // The result is ignored because it speaks for the hatching file only; the definition
            // file is tested on the next line.
            take_files(o);
            if (o.definitions <= 0) return -1;
            v = MDB_INFO(int16_t{1}, o.definitions);
            break;
        default: return -1;
    }
    // A negative value is handed back as the error, and the variable at a stays unchanged.
    if (v < 0) return v;
    if (a != nullptr) *static_cast<int32_t*>(a) = v;
    return 0;
}

}  // namespace

// Passing null brings BOE_SRA_WC back.
void sitelib::set_embankment_hatching(HatchingRoutine routine) { hatching_override() = routine; }

// The single entry for all messages to an embankment object. The shared handling of head and
// copying is asked first, and the switch sees only what both leave unanswered.
int32_t LP_BOE_HAND(const int16_t& message, void* record, void* a, void* b) {
    auto& o = *static_cast<EmbankmentObject*>(record);
    // The test is whether there is an answer, not what it is, so an answer of 0 also ends the
    // message here.
    if (const auto rc = head_message(o.dao, message, a, b)) return *rc;
    if (const auto rc = copy_message(o, message, a, &LP_BOE_HAND, &LP_BOENEU, same, copy_into)) return *rc;
    switch (message) {
        // Zeroing gives the state the other methods start from: no strokes, no files, no record
        // number and a list that own_list starts on first use.
        case kMsgCreated: std::memset(image_of(o), 0, static_cast<size_t>(kImage)); return 0;
        case kMsgSize: return static_cast<int32_t>(sizeof(EmbankmentObject));
        case kMsgDeleted:
            leave_layer(o.dao, o.head.handle);
            free_strokes(o);
            return 0;
        case kMsgDefine: {
            const int32_t rc = define(record, a, b, kImage);
            if (rc == 0) own_list(o, true);
            return rc;
        }
        case kMsgClear: {
            // The strokes are released before the object is cleared, while their address is still
            // held.
            free_strokes(o);
            clear_object(o, "LP_BOE_OBJ", arg16(b) == 1, &EmbankmentObject::definitions, &EmbankmentObject::hatchings);
            own_list(o, true);
            return 0;
        }
        case kBindLayer: return bind_layer(o.dao, arg16(a));
        case kOpen: return open_pair(o.dao, o.definitions, kDefinitionType, o.hatchings, kHatchingType, arg16(b));
        case kClose: return close_pair(o.dao, o.definitions, kDefinitionType, o.hatchings, kHatchingType, arg16(b));
        case kWalk: {
            if (a == nullptr) return -1;
            const int16_t mode = arg16(b);
            // Bit 256 of the mode walks the definitions instead of the hatchings.
            const int16_t type = (mode & 256) != 0 ? kDefinitionType : kHatchingType;
            int16_t file = type == kDefinitionType ? o.definitions : o.hatchings;
            if (file <= 0) file = layer_file(o.dao, type, 10);
            if (file <= 0) return -1;
            set_filters(o.dao, mode);
            return walk_file(file, *static_cast<int32_t*>(a), mode);
        }
        case kRead: return read_embankment(o, arg32(a));
        case kTemplate: {
            const int32_t rc = read_embankment(o, arg32(a));
            // Without its number the loaded embankment counts as new, so the next kWrite stores it
            // under a new number and leaves the original alone.
            o.dao.record = 0;
            return rc;
        }
        case kWrite: return write_embankment(o);
        case kDelete: return erase_embankment(o, arg32(a));
        case kRecordFlagRead: {
            const uint8_t* blk = block_at(a);
            if (blk == nullptr) return -1;
            take_files(o);
            return record_flag_read(blk, o.hatchings, o.definitions);
        }
        case kRecordFlagWrite:
        case kFlagAll: return write_flags(o, message == kFlagAll, a, b);
        case kCodeRead:
            if (a != nullptr) *static_cast<int32_t*>(a) = o.code;
            return 0;
        case kCodeWrite: {
            // The code is held in three places, the member, the list and the header, and all are
            // set together here. The stale bit is not raised, so a new code causes no
            // recomputation.
            o.code = arg16(a);
            uint8_t c[2];
            velk::put_le16(c, static_cast<uint16_t>(o.code));
            own_list(o, false);
            LVS_ALLG(int16_t{2 | 0x200}, control(o), int16_t{0}, kCodeKey, velk::to_addr(c), int16_t{2});
            velk::put_le16(o.header + 2, static_cast<uint16_t>(o.code));
            return 0;
        }
        case kReferences: return 0;
        case kDraw: return draw(o, arg16(b));
        case kDrawSelf: return draw(o, o.dao.draw_mode);
        case kDrawAll: return draw_all(o, arg16(b));
        case kShow: return show(o);
        case kInfo: return info(o, a, b);
        case kSearchPrepare: {
            auto* r = reinterpret_cast<SearchRecord*>(block_at(a));
            if (r == nullptr) return -1;
            r->state = 0;
            // The starting limit of the search; the searches only ever narrow it.
            r->best = pixel_length(40.0);
            return 0;
        }
        case kSearchFile: return search_file(o, reinterpret_cast<SearchRecord*>(block_at(a)), arg16(b));
        case kSearchOwn: return search_own(o, reinterpret_cast<SearchRecord*>(block_at(a)), arg16(b));
        case kReference: return write_reference(o.dao, kDefinitionType, a);
        case kActiveEnter: return active_enter(kDefinitionType, o.head.handle) ? 0 : -1;
        case kActiveRemove: return active_remove(kDefinitionType, o.head.handle) ? 0 : -1;
        case kDefinitionRead:
        case kDefinitionWrite: {
            const uint8_t* blk = block_at(a);
            if (blk == nullptr) return -1;
            const int16_t key = velk::get_i16(blk);
            // The block holds the key in 2 bytes and then the 4-byte address of the data, as
            // key_message builds it.
            auto* data = velk::from_addr<uint8_t>(velk::get_le32(blk + 2));
            return message == kDefinitionRead ? definition_read(o, key, data) : definition_write(o, key, data);
        }
        case kHeaderRead:
            if (uint8_t* out = block_at(a)) std::memcpy(out, o.header, sizeof o.header);
            return 0;
        case kHeaderWrite:
            if (const uint8_t* in = block_at(a)) {
                std::memcpy(o.header, in, sizeof o.header);
                // A count past the buffer's strokes would draw beyond it.
                const int16_t n = velk::get_i16(o.header + 12);
                if (n < 0 || n > kHatchingStrokes) velk::put_le16(o.header + 12, 0);
                o.code = velk::get_i16(o.header + 2);
            }
            return 0;
        case kStrokesRead: {
            uint8_t* out = block_at(a);
            if (out == nullptr || !fresh(o)) return -1;
            // The whole buffer is copied whatever the count, so the receiver must have room for
            // kStrokeBytes. With a count of 0 nothing is written to it.
            if (stroke_count(o) > 0 && o.strokes != 0) std::memcpy(out, velk::from_addr<void>(o.strokes), kStrokeBytes);
            return 0;
        }
        case kStrokesWrite: {
            const uint8_t* in = block_at(a);
            if (in == nullptr || !stroke_buffer(o)) return -1;
            std::memcpy(velk::from_addr<void>(o.strokes), in, kStrokeBytes);
            // Strokes handed in stand as they are: with the stale bit cleared, fresh does not
            // compute over them. Their count is not set here but comes with kHeaderWrite.
            o.state = static_cast<uint16_t>(o.state & ~1u);
            o.dao.status = static_cast<uint16_t>(o.dao.status | 1);
            return 0;
        }
        case kCompute: return compute(o);
        default: return 0;
    }
}

int32_t LP_BOENEU(const int16_t& mode, const int16_t& layer_object) {
    return create_object<EmbankmentObject>(&LP_BOE_HAND, "LP_BOE_OBJ", mode, layer_object);
}

namespace {
// Packs key and address into the 6-byte block that the definition messages expect. The data itself
// is not copied, so its buffer must have the length that key_length gives for the key.
int32_t key_message(int16_t message, int16_t handle, int16_t key, velk::addr32_t address) {
    uint8_t blk[6];
    velk::put_le16(blk, static_cast<uint16_t>(key));
    velk::put_le32(blk + 2, address);
    return send_block(message, handle, blk);
}
}  // namespace

int32_t LP_BOEDEFLES(const int16_t&, const int16_t& handle, const int16_t& key, const velk::addr32_t& address) {
    return key_message(kDefinitionRead, handle, key, address);
}
int32_t LP_BOEDEFSHR(const int16_t&, const int16_t& handle, const int16_t& key, const velk::addr32_t& address) {
    return key_message(kDefinitionWrite, handle, key, address);
}
int32_t LP_BOEPOHLES(const int16_t&, const int16_t& handle, uint8_t* header) {
    return send_block(kHeaderRead, handle, header);
}
int32_t LP_BOEPOHSHR(const int16_t&, const int16_t& handle, const uint8_t* header) {
    // The const can be cast away because the handler only reads from the block for this message;
    // the same holds for the strokes below.
    return send_block(kHeaderWrite, handle, const_cast<uint8_t*>(header));
}
int32_t LP_BOEPODLES(const int16_t&, const int16_t& handle, uint8_t* strokes) {
    return send_block(kStrokesRead, handle, strokes);
}
int32_t LP_BOEPODSHR(const int16_t&, const int16_t& handle, const uint8_t* strokes) {
    return send_block(kStrokesWrite, handle, const_cast<uint8_t*>(strokes));
}
int32_t LP_BOERECH(const int16_t&, const int16_t& handle) { return send(kCompute, handle, nullptr, nullptr); }

// The four functions from here on pass straight to the shared list of active objects, with the
// type fixed to 11, the value of kDefinitionType.
int32_t LP_BOEAKTANZ(const int16_t& mode, const int16_t& layer) { return LP_DAOAKTANZ(mode, int16_t{11}, layer); }
int32_t LP_BOEAKTLES(const int16_t& mode, const int16_t& position) { return LP_DAOAKTLES(mode, int16_t{11}, position); }
int32_t LP_BOEAKTIDX(const int16_t& mode, const int16_t& layer, const int16_t& position) {
    return LP_DAOAKTIDX(mode, int16_t{11}, layer, position);
}
int32_t LP_BOEAKTLZG(const int16_t& mode, const int16_t& layer, const int32_t& record) {
    return LP_DAOAKTLZG(mode, int16_t{11}, layer, record);
}
