// Data objects of symbols, trees and groups, the common messages of every
// data object, the active lists, and the creators of the object classes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "block/mdb.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "screen/window.h"
#include "sitelib/colours.h"
#include "sitelib/objdraw.h"
#include "classrecords.h"
#include "objects_internal.h"
#include "ptbase/pdb.h"
#include "sitelib/textrecords.h"
#include "vecdraw/texts.h"
#include "velk/le.h"

using namespace sitelib;
using namespace sitelib::objects;
using namespace sitelib::objects::dao;

namespace sitelib::objects {

// The image is passed as a whole record starting with a PozHeader, but only the bytes after it go
// to the new object with kMsgDefine. The remaining length is narrowed to 16 bits, so it must fit
// in int16_t. A refused creation and a refused define both come back as -1; otherwise the result
// is the new handle, which is above 0.
int32_t create(PozHandler handler, uint8_t* image, int32_t size) {
    const int16_t zero = 0, named = screen::kPozNamed;
    const int16_t h = POZ_NEU(zero, handler, named, zero, zero);
    if (h <= 0) return -1;
    const int32_t rc = send_block(kMsgDefine, h, image + sizeof(screen::PozHeader),
                                  static_cast<int16_t>(size - static_cast<int32_t>(sizeof(screen::PozHeader))));
    return rc >= 0 ? h : -1;
}

// A handle counts as existing only if the registry call succeeds and also delivers an address
// other than 0. Zero and negative handles are turned down without asking the registry.
bool exists(int16_t handle) {
    velk::addr32_t at = 0;
    return handle > 0 && POZ_ZEIG(handle, at) >= 0 && at != 0;
}

}  // namespace sitelib::objects

namespace {

// Message numbers. The kData and kText ones arrive in handle_data; kLayerFactor goes the other
// way, from read_factor to the layer object.
enum : int16_t {
    kDataOut = 11010,
    kDataIn = 11020,
    kDataInit = 11030,
    kTextCorners = 11040,
    kTextScaling = 11050,
    kLayerFactor = 11080,
    kLayerClear = 10000,
    kLayerRead = 10050,
    kLayerWalk = 10040,
    kLayerMask = 10090,
    kLayerByNumber = 11000,
};

// The result of a record read that means the file is exhausted. search_file ends normally on it
// and counts other non-zero results as failures.
constexpr int16_t kEndOfFile = -250;
// Counted over the whole file, not in a row: the search goes on after 21 failed reads and gives up
// with the read's result on the 22nd.
constexpr int32_t kMaxSearchFailures = 21;

// Turns screen pixels into drawing units at the current scale. If PLOFAK yields 2 for one unit, 40
// pixels become 20 units. A scale that is zero or negative leaves n as it is instead of dividing
// by it.
double pixels(double n) {
    const float unit = PLOFAK(1.0f);
    return unit > 0.0f ? n / unit : n;
}

// What a text search keeps over all the files it walks: the reference-point
// tolerance (shrinking) and whether any box was hit yet, so a reference hit
// on a later layer never displaces a box hit on an earlier one.
struct TextSearch {
    double tolerance = 0.0;
    bool box_hit = false;
};
// One state for the whole program, since several layers and objects take part in a single search.
// start_text_search must reset it before each new search, or a box hit of the previous one would
// suppress reference hits.
TextSearch& text_search() {
    static TextSearch s;
    return s;
}
double& reference_tolerance() { return text_search().tolerance; }

constexpr int16_t kReferenceKept = 1;  // reference mode: leave the point counters alone
// Room in the array that count_refs puts on the stack. A refs function must never write more
// entries than this; group_refs clamps its count for that reason, the others write at most one.
constexpr int32_t kMaxRefs = 50;

// One class of data objects: what differs between symbols, trees and groups.
struct ClassRule {
    // The tables below fill these members by position, so a new member or a changed order must be
    // carried through all four tables. A negative x_at also serves as the mark of the text class
    // wherever the shared code treats texts differently.
    const char* name;
    int16_t type;
    int32_t data;  // size of the data record
    int32_t code;  // offset of the code field in the data record
    void (*defaults)(uint8_t*);
    bool (*same)(const uint8_t*, const uint8_t*);
    ReadRecord read;
    WriteRecord write;
    RemoveRecord remove;
    // The points the record refers to; their count.
    int32_t (*refs)(const uint8_t*, int32_t*);
    int32_t point_at;  // offset of the single point reference, -1 for none
    void (*figure)(const uint8_t*, float);
    double start_pixels;  // starting best distance in screen pixels; 0 = no limit
    int32_t x_at;         // offset of the position; -1 for the text box test
    int32_t (*show)(const DaoHead&, const uint8_t*);
};

enum class Hit { kNone, kBox, kReference };

// Symbols, trees and groups: the straight distance to the record's position.
Hit test_position(int32_t x_at, const uint8_t* d, double x, double y, double& best) {
    const double dx = std::fabs(x - velk::get_f64(d + x_at)), dy = std::fabs(y - velk::get_f64(d + x_at + 8));
    if (dx > best || dy > best) return Hit::kNone;
    const double distance = std::hypot(dx, dy);
    if (distance > best) return Hit::kNone;
    best = distance;
    return Hit::kBox;
}

// Texts: inside the turned box (bounds included), by the distance to its
// middle line; else near the reference point while no box was hit.
Hit test_text(const uint8_t* d, float factor, double x, double y, double& best, bool box_hit_before) {
    Hit hit = Hit::kNone;
    // Only texts with bit 11 set in their attributes can be picked by the reference point. The
    // tolerance shrinks to the smaller of the two offsets: from 5, offsets of 3 and 1 leave 1, and
    // a later text must then have both offsets below 1 to replace this one.
    if ((velk::get_i32(d + 46) & (1 << 11)) != 0 && !box_hit_before) {
        const double rx = std::fabs(x - velk::get_f64(d + 12)), ry = std::fabs(y - velk::get_f64(d + 20));
        double& t = reference_tolerance();
        if (rx < t && ry < t) {
            t = std::min(rx, ry);
            hit = Hit::kReference;
        }
    }
    // The subtraction is done in double and only the small difference becomes float. Converting
    // large coordinates to float first would lose the digits that decide the hit.
    const auto dx = static_cast<float>(x - velk::get_f64(d + 28));
    const auto dy = static_cast<float>(y - velk::get_f64(d + 36));
    const float cs = velk::get_f32(d + 64), sn = velk::get_f32(d + 68);
    // Turns the offset into the text's own axes: u runs along the writing direction, v at right
    // angles to it. For a text turned by 90 degrees (cs = 0, sn = 1) an offset of (0, 5) gives u =
    // 5, v = 0. The box limits can then be compared without regard to the angle.
    const float u = dx * cs + dy * sn, v = dy * cs - dx * sn;
    const float along = velk::get_f32(d + 210), across = velk::get_f32(d + 214);
    const float length = velk::get_f32(d + 76), height = velk::get_f32(d + 72);
    // The stored box measures are for factor 1, so the layer's factor is applied here. Leaving the
    // box returns hit, not kNone, because the reference test above may already have succeeded.
    if (u < along * factor || u > (along + length) * factor) return hit;
    if (v < across * factor || v > (across + height) * factor) return hit;
    const double distance = std::fabs(v - (across + height) * factor * 0.5f);
    // On equal distance the text found first stays, the reverse of test_position. A box hit that
    // is not nearer still lets a reference hit through.
    if (distance >= best) return hit;
    best = distance;
    return Hit::kBox;
}

// The one factor at offset 16 is passed for both scales. The float parameter is the layer's text
// factor, which symbols, trees and groups ignore; it is there so that all figures fit the same
// pointer in ClassRule.
void symbol_figure(const uint8_t* d, float) {
    const float factor = velk::get_f32(d + 16);
    LGR_SYMBOL(velk::get_i16(d + 2), velk::get_f64(d + 20), velk::get_f64(d + 28), factor, factor,
               velk::get_f32(d + 36), velk::get_f32(d + 40));
}
// The record holds the diameter at offset 4, the circle call takes the radius: 6 is drawn with
// radius 3.
void tree_figure(const uint8_t* d, float) {
    const float radius = velk::get_f32(d + 4) * 0.5f, none = 0.0f;
    LGR_KREIS(velk::get_f64(d + 34), velk::get_f64(d + 42), radius, none, none);
}
// A diamond whose size follows the height of the main window's drawing area.
void group_figure(const uint8_t* d, float) {
    const double x = velk::get_f64(d + 4), y = velk::get_f64(d + 12);
    const float unit = PLOFAK(1.0f);
    // Dividing by the unit keeps the diamond the same size on the screen at every zoom. A drawing
    // area of 900 gives h = 6 pixels, so the diamond is 12 pixels wide and 24 high. The first
    // corner is given again at the end to close the outline.
    const double h = (GRATYP(int16_t{2}) / 150) / (unit > 0.0f ? static_cast<double>(unit) : 1.0);
    GR_POLMOD(int16_t{1});
    LGR_POLYA(x, y + 2 * h);
    LGR_POLYP(x + h, y);
    LGR_POLYP(x, y - 2 * h);
    LGR_POLYP(x - h, y);
    LGR_POLYP(x, y + 2 * h);
    LGR_POLYU();
    GR_POLMOD(int16_t{0});
}
void text_figure(const uint8_t* d, float factor);

// Zero or a negative index means that the record refers to no point; out is then left untouched.
int32_t one_ref(const uint8_t* d, int32_t at, int32_t* out) {
    const int32_t r = velk::get_i32(d + at);
    if (r <= 0) return 0;
    out[0] = r;
    return 1;
}
int32_t symbol_refs(const uint8_t* d, int32_t* out) { return one_ref(d, 4, out); }
int32_t tree_refs(const uint8_t* d, int32_t* out) { return one_ref(d, 50, out); }
int32_t text_refs(const uint8_t* d, int32_t* out) { return one_ref(d, 8, out); }
// Group members of data type 0 are points: the four bytes are the index.
int32_t group_refs(const uint8_t* d, int32_t* out) {
    const int16_t k = velk::get_i16(d + 106);
    const int32_t count = k < 0 ? 0 : (k > kMaxRefs ? kMaxRefs : k);
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        // A member takes four bytes from offset 108 on, with its data type in the last one. For
        // type 0 the whole little-endian value is the point index: 2C 01 00 00 is point 300.
        // Members of other types are skipped, because counting them would touch the counter of an
        // unrelated point.
        const uint8_t* m = d + 108 + 4 * i;
        if (m[3] == 0) out[n++] = velk::get_i32(m);
    }
    return n;
}

// Equal as character fields: trailing blanks do not count.
bool same_field(const uint8_t* a, const uint8_t* b, int32_t n) {
    int32_t la = n, lb = n;
    while (la > 0 && a[la - 1] == ' ') --la;
    while (lb > 0 && b[lb - 1] == ' ') --lb;
    return la == lb && std::memcmp(a, b, static_cast<size_t>(la)) == 0;
}

// The value at offset 16 is the one symbol_figure scales with, so it starts at 1 and not at the 0
// left by memset. Text fields are filled with blanks, which is what same_field trims.
void symbol_defaults(uint8_t* d) {
    std::memset(d, 0, kSymbolData);
    const float one = 1.0f;
    std::memcpy(d + 12, &one, 4);
    std::memcpy(d + 16, &one, 4);
    std::memcpy(d + 36, &one, 4);
    std::memset(d + 45, ' ', 31);
    std::memset(d + 76, ' ', 80);
}
// The first 44 bytes are compared bit by bit, numbers included, so 0.0 and -0.0 count as
// different. Only the two text fields after them tolerate different padding.
bool symbol_same(const uint8_t* a, const uint8_t* b) {
    return std::memcmp(a, b, 44) == 0 && same_field(a + 44, b + 44, 32) && same_field(a + 76, b + 76, 80);
}

void tree_defaults(uint8_t* d) {
    std::memset(d, 0, kTreeData);
    std::memset(d + 54, ' ', 80);
}
bool tree_same(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, kTreeData) == 0; }

// The blanks end at offset 106, where the member count begins, so a new group has 0 members.
void group_defaults(uint8_t* d) {
    std::memset(d, 0, kGroupData);
    std::memset(d + 28, ' ', 78);
}
// The members a group record has room for behind its 108 byte head, four bytes each. This is the
// limit of the record, independent of the kMaxRefs limit on counted points.
constexpr int32_t kMaxMembers = (kGroupData - 108) / 4;
// Only the head and the members in use are compared, so what an earlier, longer member list left
// behind does not matter. With 3 members that is 108 + 12 = 120 bytes.
bool group_same(const uint8_t* a, const uint8_t* b) {
    const int16_t ka = velk::get_i16(a + 106), kb = velk::get_i16(b + 106);
    if (ka != kb) return false;
    // A count past the record's room compares the whole record.
    const int32_t k = ka < 0 || ka > kMaxMembers ? kMaxMembers : ka;
    return std::memcmp(a, b, static_cast<size_t>(108 + 4 * k)) == 0;
}

// A new text as the store initialises it, in the object's record layout.
void text_defaults(uint8_t* d) {
    std::memset(d, 0, kTextData);
    alignas(8) TextRecord t;
    TXT_DINI(t);
    from_text(t, d);
}
// The record is converted to a TextRecord for each drawing, since the text routines work on that
// layout and not on the object's own.
void text_figure(const uint8_t* d, float factor) {
    alignas(8) TextRecord t;
    to_text(d, t);
    TXT_DIS32(int16_t{-1}, t, factor);
}
// Characters past the count in the record are ignored. The count is clamped to 0 up to kTextChars,
// so a damaged count cannot make the comparison run past the text field.
bool text_same(const uint8_t* a, const uint8_t* b) {
    if (std::memcmp(a, b, kTextHead) != 0) return false;
    const int16_t n = velk::get_i16(a + 82);
    const int32_t length = n < 0 ? 0 : (n > kTextChars ? kTextChars : n);
    return std::memcmp(a + kTextHead, b + kTextHead, static_cast<size_t>(length)) == 0;
}

// The code is the first field of the record, the point reference is at 4 and the position at 20. A
// symbol can be picked within 40 pixels.
const ClassRule kSymbol{"LP_SYM_OBJ",
                        6,
                        kSymbolData,
                        0,
                        symbol_defaults,
                        symbol_same,
                        read_symbol,
                        write_symbol,
                        remove_symbol,
                        symbol_refs,
                        4,
                        symbol_figure,
                        40.0,
                        20,
                        show_symbol};
const ClassRule kTree{"LP_BAM_OBJ", 4,         kTreeData, 0,           tree_defaults, tree_same, read_tree, write_tree,
                      remove_tree,  tree_refs, 50,        tree_figure, 40.0,          34,        show_tree};
// A group can refer to several points, so it has no single reference offset: kReferences answers 0
// for it, while creating and deleting count the points through group_refs. It is picked within 20
// pixels, half the reach of symbols and trees.
const ClassRule kGroup{"LP_OBJ_OBJ",   2,          kGroupData, 0,
                       group_defaults, group_same, read_group, write_group,
                       remove_group,   group_refs, -1,         group_figure,
                       20.0,           4,          show_group};
// No starting distance is set, because the box itself limits the pick. The position offset of -1
// sends the search to test_text and opens the two text messages in handle_data.
const ClassRule kText{"LP_TXT_OBJ", 13,        kTextData, 44,          text_defaults, text_same, read_text, write_text,
                      remove_text,  text_refs, 8,         text_figure, 0.0,           -1,        show_text};

// Adds delta to the use counter of each point the record refers to: 1 after a new record, -1 after
// a deletion. The result for one point is not looked at, so the remaining points are still
// counted.
void count_refs(const ClassRule& rule, const uint8_t* d, int16_t delta) {
    int32_t refs[kMaxRefs];
    const int32_t n = rule.refs(d, refs);
    for (int32_t i = 0; i < n; ++i) {
        int16_t status = 0;
        PKT_VZINC(refs[i], delta, int16_t{0}, status);
    }
}

template <typename Object>
float factor_of(const Object&) {
    return 0.0f;
}
template <>
float factor_of<TextObject>(const TextObject& o) {
    return o.factor;
}
template <typename Object>
bool read_factor(Object&) {
    return true;
}
template <>
bool read_factor<TextObject>(TextObject& o) {
    float f = 0.0f;
    velk::addr32_t at = velk::to_addr(&f);
    if (send(kLayerFactor, o.dao.layer_object, &at, nullptr) != 0) return false;
    o.factor = f;
    return true;
}

template <typename Object>
int32_t open_file(const ClassRule& rule, Object& o, int16_t mode) {
    if (!prepare_open(o.dao)) return -1;
    o.file = layer_file(o.dao, rule.type, mode);
    // The result is not used here: the file counts as open even if the factor cannot be read, and
    // the object goes on with the one it had. kBindLayer, by contrast, reports this failure.
    read_factor(o);
    return o.file > 0 ? 0 : -1;
}

// Messages other than the walk and the search open the file in mode 10.
template <typename Object>
bool reach(const ClassRule& rule, Object& o) {
    return o.file > 0 || open_file(rule, o, int16_t{10}) == 0;
}

template <typename Object>
int32_t walk(const ClassRule& rule, Object& o, int32_t& position, int16_t mode) {
    const int16_t file = o.file > 0 ? o.file : layer_file(o.dao, rule.type, int16_t{10});
    if (file <= 0) return -1;
    set_filters(o.dao, mode);
    return walk_file(file, position, mode);
}

template <typename Object>
int32_t read(const ClassRule& rule, Object& o, int32_t n) {
    // Done before anything can fail: after a failed read the object holds default data, not the
    // previous record, while its record number, flags and status stay as they were.
    rule.defaults(o.data);
    if (!reach(rule, o)) return -1;
    int16_t mode = 0, record = static_cast<int16_t>(n), flags = 0;
    // Mode 0 reads by number. Record numbers are 16 bits wide in the files, so n is narrowed
    // before the call.
    const int16_t rc = rule.read(mode, o.file, record, flags, o.data, factor_of(o));
    if (rc != 0) return rc;
    o.dao.flags = static_cast<uint16_t>(flags);
    o.dao.record = record;
    // Bit 0 of the status says that the object holds data. kShow and search_own refuse to work
    // without it.
    o.dao.status = static_cast<uint16_t>(o.dao.status | 1);
    return 0;
}

template <typename Object>
int32_t write(const ClassRule& rule, Object& o, int16_t reference_mode) {
    if (!reach(rule, o)) return -1;
    // Record number 0 means the data were never stored. The write then delivers the new number in
    // record, so this must be noted before the call, and a second write goes to the same record.
    const bool fresh = o.dao.record == 0;
    int16_t record = static_cast<int16_t>(o.dao.record);
    const int16_t rc = rule.write(int16_t{0}, o.file, record, static_cast<int16_t>(o.dao.flags), o.data, factor_of(o));
    if (rc != 0) return rc;
    // Points are counted once, when the record is created. Rewriting an existing record leaves the
    // counters alone, otherwise each save would add another use.
    if (fresh && reference_mode != kReferenceKept) count_refs(rule, o.data, 1);
    o.dao.record = record;
    return 0;
}

// The points are counted down only once the record is gone: a failed delete
// must not leave a referenced point looking free.
template <typename Object>
int32_t erase(const ClassRule& rule, Object& o, int32_t n, int16_t reference_mode) {
    if (!reach(rule, o)) return -1;
    if (n <= 0 && o.dao.record <= 0) return -1;
    int32_t rc = 0;
    // Deleting by number loads that record first, because its points are needed for counting down;
    // the data held so far are lost. With n at 0 or below, the held record is deleted with the
    // data now in the object.
    if (n > 0) rc = read(rule, o, n);
    if (rc == 0) {
        rc = rule.remove(o.file, static_cast<int16_t>(o.dao.record));
        if (rc == 0 && reference_mode != kReferenceKept) count_refs(rule, o.data, -1);
    }
    // Cleared after a failure too. The data stay in the object, so a write after this creates a
    // new record.
    o.dao.record = 0;
    return rc;
}

// The active lists, one per data type.
constexpr std::array<int16_t, 6> kTypes{1, 2, 4, 6, 11, 13};
struct ActiveList {
    int16_t handles[kMaxActive];
    int16_t count;
};
// Created empty on first use and kept for the program's run; objects_reset empties it.
std::array<ActiveList, 6>& lists() {
    static std::array<ActiveList, 6> l{};
    return l;
}
ActiveList* list_of(int16_t type) {
    for (size_t i = 0; i < kTypes.size(); ++i)
        if (kTypes[i] == type) return &lists()[i];
    return nullptr;
}

// The header and data record of any data object, found through the registry.
DaoHead* head_of(int16_t handle) {
    velk::addr32_t at = 0;
    if (handle <= 0 || POZ_ZEIG(handle, at) < 0 || at == 0) return nullptr;
    return velk::from_addr<DaoHead>(at + static_cast<velk::addr32_t>(sizeof(screen::PozHeader)));
}

template <typename Object>
int32_t create_data(PozHandler handler, const ClassRule& rule, int16_t mode, int16_t layer_object);

// The four corners of the text box at the layer's text factor, counter-
// clockwise from the box origin.
void text_corners(const uint8_t* d, float factor, double* xs, double* ys) {
    alignas(8) TextRecord t;
    to_text(d, t);
    sitelib::text_at_factor(t, factor);  // the box of the text as it is drawn
    const double x = t.x, y = t.y;
    const float size = t.style.size, width = t.style.width;
    const float cosine = t.style.cosine, sine = t.style.sine, slant = t.style.second_size;
    const auto flags = static_cast<int16_t>(t.style.attributes & 0xFFFF);
    const auto characters = std::clamp<int16_t>(t.characters, 0, static_cast<int16_t>(sitelib::kTextChars));
    const int16_t font = t.style.font, kind = t.font_kind;
    LGR_TEXKAS(int16_t{0}, t.text, sitelib::kTextChars, characters, x, y, cosine, sine, font, size, slant, kind, width,
               flags, xs, ys);
}

// Switches the character scaling between proportional, fixed total length
// and per character; the scaling value is made to keep the text's length.
int32_t text_scaling(uint8_t* d, bool proportional, bool fixed) {
    constexpr int32_t kProportional = 1 << 13, kFixed = 1 << 16;
    const int32_t bits = velk::get_i32(d + 46);
    // Nothing to convert if both bits already stand as wanted. The failure returns below also come
    // before d is written, so a refused switch leaves the record unchanged.
    if (proportional == ((bits & kProportional) != 0) && fixed == ((bits & kFixed) != 0)) return 0;
    alignas(8) TextRecord t;
    to_text(d, t);
    int16_t count = 0;
    float width = 0.0f;
    TXT_LLBR32(t, count, width);
    const float length = velk::get_f32(d + 76), height = velk::get_f32(d + 52);
    float scaling = 0.0f;
    if (fixed) {
        scaling = length;
    } else if (proportional) {
        if (width <= 0.0f || height <= 0.0f) return -1;
        scaling = length / width / height;
    } else {
        // Per character: the characters of the longest line, not of the text.
        if (count < 1) return -1;
        scaling = length / static_cast<float>(count);
    }
    // Starts again from the stored record, so that nothing the measuring call did to t gets into
    // the result.
    to_text(d, t);
    t.style.width = scaling;
    t.style.attributes = (bits & ~(kProportional | kFixed)) | (proportional ? kProportional : 0) | (fixed ? kFixed : 0);
    TXT_ABM32(t);
    from_text(t, d);
    return 0;
}

template <typename Object>
Hit test(const ClassRule& rule, const Object& o, const uint8_t* d, const SearchRecord& r, double& best,
         bool box_hit_before) {
    if (rule.x_at < 0) return test_text(d, factor_of(o), r.x, r.y, best, box_hit_before);
    return test_position(rule.x_at, d, r.x, r.y, best);
}

template <typename Object>
int32_t search_prepare(const ClassRule& rule, SearchRecord* r) {
    if (r == nullptr) return -1;
    r->state = 0;
    r->best = rule.start_pixels > 0.0 ? pixels(rule.start_pixels) : 1.0e10;
    start_text_search();
    return 0;
}

// Walks the record file into a local buffer; records an active object holds
// are skipped, its unsaved state counts.
template <typename Object>
int32_t search_file(const ClassRule& rule, Object& o, SearchRecord* r, int16_t filter) {
    if (r == nullptr) return -1;
    // A state other than 0 means there is nothing to do here: the call succeeds and leaves the
    // result as it is.
    if (r->state != 0) return 0;
    const int16_t file = o.file > 0 ? o.file : layer_file(o.dao, rule.type, int16_t{10});
    if (file <= 0) {
        r->found = 0;
        return -1;
    }
    set_filters(o.dao, filter);
    const int16_t zero = 0;
    const int32_t active = LP_DAOAKTANZ(zero, rule.type, o.dao.layer);
    // The low four bits choose the read: 1 takes the first record, 2 the next one. The filter bits
    // 0x30 go along with both, so a filter of 16 gives 17 and then 18.
    int16_t mode = static_cast<int16_t>(1 | (filter & 0x30));
    int16_t record = 0;
    int32_t failures = 0, found = 0, reference = 0;
    bool& box_hit = text_search().box_hit;
    // One buffer for all classes, so kGroupData must be at least as large as the data record of
    // each class. The object's own data stay untouched by the search.
    uint8_t d[kGroupData];
    for (;;) {
        int16_t flags = 0;
        rule.defaults(d);
        const int16_t rc = rule.read(mode, file, record, flags, d, factor_of(o));
        // Switched before the result is examined. If the first record cannot be read, the loop
        // must move on to the next one and not ask for the first again.
        if ((mode & 0x0f) == 1) mode = static_cast<int16_t>(2 | (filter & 0x30));
        if (rc == kEndOfFile) break;
        if (rc != 0) {
            if (++failures > kMaxSearchFailures) return rc;
            continue;
        }
        // The active count is taken once before the loop; with none on this layer the list lookup
        // is skipped for each record.
        if (active > 0 && LP_DAOAKTLZG(zero, rule.type, o.dao.layer, int32_t{record}) > 0) continue;
        double best = r->best;  // the record is packed: no reference into it
        const Hit hit = test(rule, o, d, *r, best, box_hit);
        r->best = best;
        if (hit == Hit::kBox) {
            found = record;
            if (rule.x_at < 0) box_hit = true;
        } else if (hit == Hit::kReference) {
            reference = record;
        }
    }
    // A box hit beats a reference hit whatever their order in the file. The result is 0 when no
    // record here beats the earlier files, so the caller has to keep its earlier find itself.
    r->found = found > 0 ? found : reference;
    return 0;
}

template <typename Object>
int32_t search_own(const ClassRule& rule, Object& o, SearchRecord* r, int16_t b) {
    if (r == nullptr) return -1;
    if (r->state != 0 || b != 0 || (o.dao.status & 1) == 0) {
        r->found = 0;
        return -1;
    }
    double best = r->best;
    const Hit hit = test(rule, o, o.data, *r, best, text_search().box_hit);
    r->best = best;
    if (hit == Hit::kBox) {
        if (rule.x_at < 0) text_search().box_hit = true;
        r->found = o.dao.record;
        return 0;
    }
    r->found = hit == Hit::kReference ? o.dao.record : 0;
    return 1;
}

// Draws the held record; a state of 0 or more sets its attributes first.
template <typename Object>
void draw(const ClassRule& rule, Object& o, int16_t state) {
    if (state >= 0) {
        int16_t colour = 0;
        const int32_t record = static_cast<int16_t>(o.dao.record);
        LPFARB(state, rule.type, o.dao.layer, record, velk::get_i16(o.data + rule.code), colour);
    }
    rule.figure(o.data, factor_of(o));
}

template <typename Object>
int32_t draw_all(const ClassRule& rule, Object& o, int16_t state) {
    GR_POLMOD(int16_t{1});
    const int16_t zero = 0;
    const int32_t active = LP_DAOAKTANZ(zero, rule.type, o.dao.layer);
    double view[4] = {0, 0, 0, 0};
    LGR_MIMA(view);
    // The visible area becomes the object's window before the walk starts, because walk hands the
    // object's settings to the filters on each step.
    std::memcpy(o.dao.window, view, sizeof view);
    int32_t records = 0;
    if (reach(rule, o)) records = MDB_INFO(int16_t{1}, o.file);
    int16_t status = 0;
    const bool code_colours = LPFRB(zero, status) == 1;
    int32_t position = 0, failures = 0, drawn = 0;
    uint16_t last_flags = 0;
    int16_t last_code = 0;
    for (;;) {
        // Asks for a user break before the first record and again after each 500 drawn, so the
        // request does not slow down every record.
        if (drawn % 500 == 0 && CAT_STOP(zero) != 0) break;
        if (walk(rule, o, position, int16_t{32}) != 0) break;
        if (read(rule, o, position) != 0) {
            // Keeps a damaged file from holding the loop forever. The limit follows the file: with
            // 10 records the loop ends at the 12th failed read.
            if (failures++ > records) break;
            continue;
        }
        const int16_t code = velk::get_i16(o.data + rule.code);
        // The colour is set only when something it depends on has changed since the last record,
        // and always for the first one. When colours go by code, a change of flags alone is
        // ignored. DSFARB gets the current code and flags in either case, so both need not be
        // tracked in the same step.
        bool set = drawn == 0;
        if (!set && !code_colours && o.dao.flags != last_flags) {
            set = true;
            last_flags = o.dao.flags;
        } else if (!set && code != last_code) {
            set = true;
            last_code = code;
        }
        if (drawn == 0) {
            last_flags = o.dao.flags;
            last_code = code;
        }
        if (set) {
            int16_t colour = 0;
            const auto marks = static_cast<uint8_t>(o.dao.flags);
            DSFARB(state, rule.type, o.dao.layer, code, marks, colour);
        }
        rule.figure(o.data, factor_of(o));
        ++drawn;
    }
    // The objects being edited draw their unsaved state over the stored one.
    for (int32_t p = 0; active > 0;) {
        // Position 0 asks for the first entry on this layer, and each result is the starting point
        // for the next request; 0 or less ends the list. The message goes to the active object,
        // which draws with its own draw mode.
        p = LP_DAOAKTIDX(zero, rule.type, o.dao.layer, static_cast<int16_t>(p));
        if (p <= 0) break;
        const int32_t h = LP_DAOAKTLES(zero, rule.type, static_cast<int16_t>(p));
        if (h > 0) send(kDrawSelf, static_cast<int16_t>(h), nullptr, nullptr);
    }
    GR_POLMOD(int16_t{-1});
    return 0;
}

// The flag of one record (a block of its number and the value) or of every
// record (the value at a; b bit 16: only those passing the mask).
template <typename Object>
int32_t write_flags(const ClassRule& rule, Object& o, bool all, void* a, void* b) {
    const int16_t bb = arg16(b);
    const int32_t op = flag_op(bb);
    // The bits are checked before the file is opened, so a wrong call has no side effect. Bit 16
    // is allowed only for all records: 16 with an operation in the low bits passes there and is
    // refused for a single record.
    if (op < 0 || (bb & ~(all ? 0x1F : 0x0F)) != 0) return -1;
    const uint8_t* blk = all ? nullptr : block_at(a);
    if ((!all && blk == nullptr) || !reach(rule, o)) return -1;
    // The block holds the record number in four bytes and the value in the next two.
    if (!all) return change_flags(o.file, op, int16_t{0}, velk::get_i32(blk), velk::get_i16(blk + 4));
    if ((bb & 16) != 0) MDB_MASK(o.dao.mask_word, o.dao.mask_value);
    return change_flags(o.file, op, static_cast<int16_t>(7 | (bb & 16)), 0, arg16(a));
}

// The information of key b into the variable at a.
template <typename Object>
int32_t info(const ClassRule& rule, Object& o, void* a, void* b) {
    // Negative values are results, not information: they are returned and the variable at a stays
    // as it was. An object without a stored record therefore delivers 0 for key 1 and succeeds.
    // Key 20, the number of records, opens the file if needed.
    int32_t v = -1;
    switch (arg16(b)) {
        case 0: v = rule.type; break;
        case 1: v = o.dao.record; break;
        case 2: v = o.dao.layer_object; break;
        case 3: v = o.dao.layer; break;
        case 20: v = reach(rule, o) ? MDB_INFO(int16_t{1}, o.file) : -1; break;
        default: return -1;
    }
    if (v < 0) return v;
    if (a != nullptr) *static_cast<int32_t*>(a) = v;
    return 0;
}

// The object's record copied into the object of the same class at a.
template <typename Object>
int32_t copy_into(const Object& o, void* a) {
    velk::addr32_t at = 0;
    const int16_t other = arg16(a);
    if (other <= 0 || POZ_ZEIG(other, at) < 0 || at == 0) return screen::kPozUnknown;
    auto* t = velk::from_addr<Object>(at);
    // The same handler means the same class, so both images have the same size and layout. Without
    // this check a copy could write past the end of a smaller object.
    if (t->head.handler != o.head.handler) return -1;
    std::memcpy(image_of(*t), image_of(o), static_cast<size_t>(kImageBytes<Object>));
    return 0;
}

// 0 when the object at a holds the same record, else -1.
template <typename Object>
int32_t compare_with(const ClassRule& rule, const Object& o, void* a) {
    velk::addr32_t at = 0;
    const int16_t other = arg16(a);
    if (other <= 0 || POZ_ZEIG(other, at) < 0 || at == 0) return screen::kPozUnknown;
    const auto* t = velk::from_addr<Object>(at);
    if (t->head.handler != o.head.handler) return -1;
    // Equal data are not enough: record number, flags and layer must agree as well. A text is also
    // compared by its factor.
    if (t->dao.record != o.dao.record || t->dao.flags != o.dao.flags || t->dao.layer != o.dao.layer) return -1;
    return rule.same(o.data, t->data) && factor_of(o) == factor_of(*t) ? 0 : -1;
}

template <typename Object>
int32_t handle_data(const ClassRule& rule, const int16_t& message, void* record, void* a, void* b) {
    auto& o = *static_cast<Object*>(record);
    const int32_t image = kImageBytes<Object>;
    if (const auto rc = head_message(o.dao, message, a, b)) return *rc;
    switch (message) {
        case kMsgCreated: std::memset(image_of(o), 0, static_cast<size_t>(image)); return 0;
        case kMsgSize: return static_cast<int32_t>(sizeof(Object));
        case kMsgDeleted: leave_layer(o.dao, o.head.handle); return 0;
        case kMsgDefine: {
            const int32_t rc = define(record, a, b, image);
            if (rc == 0) rule.defaults(o.data);
            return rc;
        }
        case kMsgClear: {
            clear_object(o, rule.name, arg16(b) == 1, &Object::file);
            rule.defaults(o.data);
            return 0;
        }
        case kBindLayer:
            if (bind_layer(o.dao, arg16(a)) < 0) return -1;
            return read_factor(o) ? 0 : -1;
        case kOpen: return open_file(rule, o, arg16(b));
        case kClose: {
            if (o.dao.layer_object <= 0 || !close_layer_file(o.dao, rule.type, arg16(b))) return -1;
            // Mode 2 keeps the file number in the object, so later messages go on using it. After
            // the other modes it is 0 and reach opens the file again when needed.
            if (arg16(b) != 2) o.file = 0;
            return 0;
        }
        case kWalk: {
            if (a == nullptr) return -1;
            int32_t position = arg32(a);
            const int32_t rc = walk(rule, o, position, arg16(b));
            // Written back only on success, so the caller's position survives the end of the file
            // or an error.
            if (rc == 0) *static_cast<int32_t*>(a) = position;
            return rc;
        }
        case kRead: return read(rule, o, arg32(a));
        case kTemplate: {
            const int32_t rc = read(rule, o, arg32(a));
            // The data are kept but the number is dropped. The next write therefore creates a new
            // record from this one and counts its points as used.
            if (rc == 0) o.dao.record = 0;
            return rc;
        }
        case kWrite: return write(rule, o, arg16(b));
        case kDelete: return erase(rule, o, arg32(a), arg16(b));
        case kRecordFlagRead: {
            const uint8_t* blk = block_at(a);
            if (blk == nullptr || !reach(rule, o)) return -1;
            return record_flag_read(blk, o.file, int16_t{0});
        }
        case kRecordFlagWrite:
        case kFlagAll: return write_flags(rule, o, message == kFlagAll, a, b);
        // Changes the use counter of the held record's point by the value at a, without touching
        // the record. It serves callers that wrote or deleted with kReferenceKept.
        case kReferences: {
            if (rule.point_at < 0) return 0;
            const int32_t point = velk::get_i32(o.data + rule.point_at);
            if (point <= 0) return 0;
            int16_t status = 0;
            return PKT_VZINC(point, arg16(a), int16_t{0}, status);
        }
        case kDraw: draw(rule, o, arg16(b)); return 0;
        case kDrawSelf: draw(rule, o, o.dao.draw_mode); return 0;
        case kDrawAll: return draw_all(rule, o, arg16(b));
        case kSearchPrepare: return search_prepare<Object>(rule, reinterpret_cast<SearchRecord*>(block_at(a)));
        case kSearchFile: return search_file(rule, o, reinterpret_cast<SearchRecord*>(block_at(a)), arg16(b));
        case kSearchOwn: return search_own(rule, o, reinterpret_cast<SearchRecord*>(block_at(a)), arg16(b));
        case kInfo: return info(rule, o, a, b);
        case kCopy: return copy_into(o, a);
        // The new object gets the handler of this one, and so the same class. If copying fails it
        // is deleted again, so the caller either gets a complete copy or no handle at all.
        case kNewCopy: {
            const int32_t h = create_data<Object>(reinterpret_cast<PozHandler>(velk::from_addr<void>(o.head.handler)),
                                                  rule, int16_t{0}, int16_t{0});
            if (h <= 0) return -1;
            int16_t target = static_cast<int16_t>(h);
            if (handle_data<Object>(rule, kCopy, record, &target, nullptr) != 0) {
                POZ_LOE(target);
                return -1;
            }
            return h;
        }
        case kCodeRead:
            if (a != nullptr) *static_cast<int32_t*>(a) = velk::get_i16(o.data + rule.code);
            return 0;
        case kCodeWrite: velk::put_le16(o.data + rule.code, static_cast<uint16_t>(arg16(a))); return 0;
        case kReference: {
            uint8_t* out = block_at(a);
            if (out == nullptr) return 0;
            // Packs the reference into four bytes, the layout in which group_refs reads members:
            // record 300 on layer 2 of type 4 becomes 2C 01 02 04. Layers above 255 would lose
            // their upper byte.
            velk::put_le16(out, static_cast<uint16_t>(o.dao.record));
            out[2] = static_cast<uint8_t>(o.dao.layer);
            out[3] = static_cast<uint8_t>(rule.type);
            return 0;
        }
        case kCompare: return compare_with(rule, o, a);
        case kActiveEnter: return active_enter(rule.type, o.head.handle) ? 0 : -1;
        case kActiveRemove: return active_remove(rule.type, o.head.handle) ? 0 : -1;
        case kShow: return (o.dao.status & 1) != 0 ? rule.show(o.dao, o.data) : -1;
        case kDataOut:
            if (uint8_t* d = block_at(a)) std::memcpy(d, o.data, static_cast<size_t>(rule.data));
            return 0;
        case kDataIn:
            // The block must hold a full data record of the class. Record number and flags are
            // kept, so a write afterwards replaces the same record with the new data. A missing
            // block is no error and changes nothing.
            if (const uint8_t* d = block_at(a)) {
                std::memcpy(o.data, d, static_cast<size_t>(rule.data));
                o.dao.status = static_cast<uint16_t>(o.dao.status | 1);
            }
            return 0;
        case kTextCorners: {
            const uint8_t* at = block_at(a);
            if (rule.x_at >= 0 || at == nullptr) return 0;
            // The block carries two 32-bit addresses, first that of the x values, then that of the
            // y values. Other classes answer 0 without looking at them.
            auto* xs = velk::from_addr<double>(velk::get_le32(at));
            auto* ys = velk::from_addr<double>(velk::get_le32(at + 4));
            if (xs == nullptr || ys == nullptr) return -1;
            text_corners(o.data, factor_of(o), xs, ys);
            return 0;
        }
        case kDataInit:
            // Fills the caller's block with the defaults; the data of the object stay as they are.
            if (uint8_t* d = block_at(a)) rule.defaults(d);
            return 0;
        case kTextScaling: {
            const uint8_t* at = block_at(a);
            if (rule.x_at >= 0 || at == nullptr) return 0;
            return text_scaling(o.data, velk::get_i32(at) != 0, velk::get_i32(at + 4) != 0);
        }
        default: return 0;
    }
}

template <typename Object>
int32_t create_data(PozHandler handler, const ClassRule& rule, int16_t mode, int16_t layer_object) {
    return create_object<Object>(handler, rule.name, mode, layer_object);
}

}  // namespace

// The reference tolerance is five pixels at the scale of this moment, so a change of zoom takes
// effect with the next search.
void sitelib::objects::start_text_search() {
    text_search() = TextSearch{};
    text_search().tolerance = pixels(5.0);
}

// Only the lists are emptied; the objects that were entered in them continue to exist.
void sitelib::objects_reset() { lists() = {}; }

// Entries are appended in the order they come. A handle entered twice stands in the list twice,
// and active_remove takes out only the first. The result is false for a full list or a type
// without one.
bool sitelib::objects::active_enter(int16_t type, int16_t handle) {
    ActiveList* l = list_of(type);
    if (l == nullptr || l->count >= kMaxActive) return false;
    l->handles[l->count++] = handle;
    return true;
}

bool sitelib::objects::active_remove(int16_t type, int16_t handle) {
    ActiveList* l = list_of(type);
    if (l == nullptr) return false;
    for (int16_t i = 0; i < l->count; ++i) {
        if (l->handles[i] != handle) continue;
        // Closes the gap and keeps the order. Positions behind the removed entry drop by one, so a
        // caller stepping through the list by position must allow for that after a removal.
        for (int16_t j = i; j + 1 < l->count; ++j) l->handles[j] = l->handles[j + 1];
        --l->count;
        return true;
    }
    return false;
}

double sitelib::objects::pixel_length(double n) { return pixels(n); }

// This handler and the three after it tie an object type to its rule. The two must belong
// together, because the rule's offsets and sizes are applied to the data of that type. The handler
// is also the identity by which copy_into and compare_with recognise the class.
int32_t LP_SYM_HAND(const int16_t& message, void* record, void* a, void* b) {
    return handle_data<SymbolObject>(kSymbol, message, record, a, b);
}
int32_t LP_BAM_HAND(const int16_t& message, void* record, void* a, void* b) {
    return handle_data<TreeObject>(kTree, message, record, a, b);
}
int32_t LP_OBJ_HAND(const int16_t& message, void* record, void* a, void* b) {
    return handle_data<GroupObject>(kGroup, message, record, a, b);
}

int32_t LP_TXT_HAND(const int16_t& message, void* record, void* a, void* b) {
    return handle_data<TextObject>(kText, message, record, a, b);
}

int32_t LP_SYMNEU(const int16_t& mode, const int16_t& layer_object) {
    return create_data<SymbolObject>(&LP_SYM_HAND, kSymbol, mode, layer_object);
}
int32_t LP_BAMNEU(const int16_t& mode, const int16_t& layer_object) {
    return create_data<TreeObject>(&LP_BAM_HAND, kTree, mode, layer_object);
}
int32_t LP_OBJNEU(const int16_t& mode, const int16_t& layer_object) {
    return create_data<GroupObject>(&LP_OBJ_HAND, kGroup, mode, layer_object);
}

int32_t LP_TXTNEU(const int16_t& mode, const int16_t& layer_object) {
    return create_data<TextObject>(&LP_TXT_HAND, kText, mode, layer_object);
}

// The new object is created with mode 0 whatever the caller passed. An unknown type gives -2,
// which differs from the -1 of other failures here.
int32_t LP_DAONEU(const int16_t&, const int16_t& type, const int16_t& layer_object) {
    const int16_t zero = 0;
    switch (type) {
        case 1: return LP_LINNEU(zero, layer_object);
        case 11: return LP_BOENEU(zero, layer_object);
        case 2: return LP_OBJNEU(zero, layer_object);
        case 4: return LP_BAMNEU(zero, layer_object);
        case 6: return LP_SYMNEU(zero, layer_object);
        case 13: return LP_TXTNEU(zero, layer_object);
        default: return -2;
    }
}

int32_t LP_DAOZU(const int16_t&, const int16_t& handle) { return handle > 0 ? POZ_LOE(handle) : -1; }

// The mode is copied because messages take pointers to variables they may change. Mode 1 reaches
// clear_object as true.
int32_t LP_DAOCLR(const int16_t& mode, const int16_t& handle) {
    int16_t m = mode;
    return send(kMsgClear, handle, nullptr, &m);
}

int32_t LP_DAOSHI(const int16_t&, const int16_t& handle, const int16_t& layer_object) {
    int16_t l = layer_object;
    return send(kBindLayer, handle, &l, nullptr);
}

// Mask and value travel as two 16-bit little-endian numbers in a four byte block, the mask first.
int32_t LP_DAOMSK(const int16_t&, const int16_t& handle, const int16_t& mask, const int16_t& value) {
    uint8_t m[4];
    velk::put_le16(m, static_cast<uint16_t>(mask));
    velk::put_le16(m + 2, static_cast<uint16_t>(value));
    return send_block(kMask, handle, m);
}

// The window is sent as four doubles in the order x_min, y_min, x_max, y_max. The limits are
// passed on as given, without being sorted.
int32_t LP_DAOMIMA(const int16_t&, const int16_t& handle, const double& x_min, const double& y_min, const double& x_max,
                   const double& y_max) {
    double w[4] = {x_min, y_min, x_max, y_max};
    return send_block(kWindow, handle, w);
}

// A failure sets flags to 0, which is also a valid value, so the result must be checked to tell
// them apart. The same holds for the reads of code and status below.
int32_t LP_DAODFLES(const int16_t&, const int16_t& handle, int16_t& flags) {
    int32_t f = 0;
    const int32_t rc = send(kFlagsRead, handle, &f, nullptr);
    flags = rc == 0 ? static_cast<int16_t>(f) : int16_t{0};
    return rc;
}

int32_t LP_DAODFSHR(const int16_t& mode, const int16_t& handle, const int16_t& value) {
    int16_t v = value, m = mode;
    return send(kFlagsWrite, handle, &v, &m);
}

int32_t LP_DAOKODLES(const int16_t&, const int16_t& handle, int16_t& code) {
    int32_t c = 0;
    const int32_t rc = send(kCodeRead, handle, &c, nullptr);
    code = rc == 0 ? static_cast<int16_t>(c) : int16_t{0};
    return rc;
}

int32_t LP_DAOKODSHR(const int16_t&, const int16_t& handle, const int16_t& code) {
    int16_t c = code;
    return send(kCodeWrite, handle, &c, nullptr);
}

int32_t LP_DAOSTALES(const int16_t&, const int16_t& handle, int16_t& status) {
    int32_t s = 0;
    const int32_t rc = send(kStatus, handle, &s, nullptr);
    status = rc == 0 ? static_cast<int16_t>(s) : int16_t{0};
    return rc;
}

int32_t LP_DAOAKTNEU(const int16_t&, const int16_t& handle) { return send(kActiveEnter, handle, nullptr, nullptr); }
int32_t LP_DAOAKTLOE(const int16_t&, const int16_t& handle) { return send(kActiveRemove, handle, nullptr, nullptr); }
int32_t LP_DAOIDXCLR(const int16_t&, const int16_t& handle) { return send(kIndexClear, handle, nullptr, nullptr); }

namespace {
// An entry whose object no longer exists gives -1. It therefore drops out of the counts for a
// given layer but is still included when all layers are counted.
int16_t listed_layer(int16_t handle) {
    const DaoHead* h = head_of(handle);
    return h == nullptr ? int16_t{-1} : h->layer;
}
}  // namespace

// Layer 0 stands for all layers. A type without a list gives -2, so callers must not take every
// non-zero result for a count.
int32_t LP_DAOAKTANZ(const int16_t&, const int16_t& type, const int16_t& layer) {
    const ActiveList* l = list_of(type);
    if (l == nullptr) return -2;
    if (layer == 0) return l->count;
    int32_t n = 0;
    for (int16_t i = 0; i < l->count; ++i)
        if (listed_layer(l->handles[i]) == layer) ++n;
    return n;
}

int32_t LP_DAOAKTLES(const int16_t&, const int16_t& type, const int16_t& position) {
    const ActiveList* l = list_of(type);
    if (l == nullptr) return -2;
    // Positions start at 1, as LP_DAOAKTIDX delivers them.
    if (position < 1 || position > l->count) return -1;
    return l->handles[position - 1];
}

int32_t LP_DAOAKTIDX(const int16_t& direction, const int16_t& type, const int16_t& layer, const int16_t& position) {
    const ActiveList* l = list_of(type);
    if (l == nullptr) return -2;
    if (l->count == 0) return -1;
    if (direction == 0) {
        if (position >= l->count) return -1;
        // The search begins behind the given position, and at 1 for zero or negative ones. With
        // entries on layers 3, 5, 3, position 1 and layer 3 lead past the second entry to 3.
        const int32_t start = position + 1 < 1 ? 1 : position + 1;
        if (layer == 0) return start;
        for (int32_t i = start; i <= l->count; ++i)
            if (listed_layer(l->handles[i - 1]) == layer) return i;
        return -1;
    }
    if (position < 1) return -1;
    // Going backwards, a position past the end starts at the last entry: 10 in a list of 3 begins
    // at 3. From position 1 there is nothing before; that gives 0 for all layers and -1 for a
    // given one, so callers should stop at 0 or less.
    const int32_t start = position - 1 < l->count ? position - 1 : l->count;
    if (layer == 0) return start;
    for (int32_t i = start; i >= 1; --i)
        if (listed_layer(l->handles[i - 1]) == layer) return i;
    return -1;
}

namespace {
// The per-class index functions below always search forwards; the mode they receive is not used.
int32_t forward(int16_t type, const int16_t& layer, const int16_t& position) {
    const int16_t zero = 0;
    return LP_DAOAKTIDX(zero, type, layer, position);
}
}  // namespace

// From here on each function fixes the data type and leaves the rest to the general list
// functions: 6 for symbols, 4 for trees, 2 for groups and 13 for texts. These numbers must match
// the types in the class rules.
int32_t LP_SYMAKTANZ(const int16_t& mode, const int16_t& layer) { return LP_DAOAKTANZ(mode, int16_t{6}, layer); }
int32_t LP_BAMAKTANZ(const int16_t& mode, const int16_t& layer) { return LP_DAOAKTANZ(mode, int16_t{4}, layer); }
int32_t LP_OBJAKTANZ(const int16_t& mode, const int16_t& layer) { return LP_DAOAKTANZ(mode, int16_t{2}, layer); }
int32_t LP_TXTAKTANZ(const int16_t& mode, const int16_t& layer) { return LP_DAOAKTANZ(mode, int16_t{13}, layer); }
int32_t LP_SYMAKTLES(const int16_t& mode, const int16_t& p) { return LP_DAOAKTLES(mode, int16_t{6}, p); }
int32_t LP_BAMAKTLES(const int16_t& mode, const int16_t& p) { return LP_DAOAKTLES(mode, int16_t{4}, p); }
int32_t LP_OBJAKTLES(const int16_t& mode, const int16_t& p) { return LP_DAOAKTLES(mode, int16_t{2}, p); }
int32_t LP_TXTAKTLES(const int16_t& mode, const int16_t& p) { return LP_DAOAKTLES(mode, int16_t{13}, p); }
int32_t LP_SYMAKTIDX(const int16_t&, const int16_t& layer, const int16_t& p) { return forward(6, layer, p); }
int32_t LP_BAMAKTIDX(const int16_t&, const int16_t& layer, const int16_t& p) { return forward(4, layer, p); }
int32_t LP_OBJAKTIDX(const int16_t&, const int16_t& layer, const int16_t& p) { return forward(2, layer, p); }
int32_t LP_TXTAKTIDX(const int16_t&, const int16_t& layer, const int16_t& p) { return forward(13, layer, p); }
