// The record conversions of the site-plan data kept in record files: line
// polygons, embankment hatching, groups, trees, symbols and texts, each read
// in its 7.0 layout, made absolute and written through the data store's
// writer under its own record number.
//
// A count read from an old record (points, strokes, members, characters) is
// checked against the bytes read and against what the new record holds
// before anything is copied: a record that fails is a read failure, never
// an overrun.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "block/heap.h"
#include "block/mdb.h"
#include "cv_site/cv_site.h"
#include "internal.h"
#include "ptbase/pdb.h"
#include "sitelib/linerecords.h"
#include "sitelib/objrecords.h"
#include "sitelib/textrecords.h"
#include "velk/le.h"

namespace cv_site::detail {
namespace {

constexpr int16_t kDamaged = -261;
constexpr int32_t kLastRecord = 32767;
constexpr int16_t kWriteGiven = 0;
constexpr int32_t kLineBytes = 8004, kHatchBytes = 16014, kGroupBytes = 300, kTreeBytes = 56, kSymbolBytes = 60;
constexpr int32_t kMaxPoints = 4093;
constexpr int32_t kTreeHead = 54;

struct Context {
    const char* old_name;
    int16_t new_handle;
    int16_t old_handle;
    int16_t version;  // of the old file
    float text_factor;
    Origin origin;
    double* points;            // the coordinate buffer of lines
    sitelib::Stroke* strokes;  // that of hatching
};

Step damaged() { return step_of(Outcome::kDamaged, kDamaged); }

[[gnu::noinline, gnu::cold]] Step write_failed(const Context& c, int32_t number, int16_t status) {
    report(kWriteFailed, c.old_name, number, status);
    return step_of(Outcome::kEnd, write_status(status));
}

// A record number the data store can hold, else the file ends here.
inline bool numbered(const Context& c, int32_t number, Step& end) {
    if (number >= 1 && number <= kLastRecord) return true;
    end = write_failed(c, number, -256);
    return false;
}

inline Step written(const Context& c, int32_t number, int16_t status) {
    return status == 0 ? Step{} : write_failed(c, number, status);
}

// Writes the 2-byte version record of a new file: false (reported) when it fails.
bool start(Context& c, int16_t version, Result& r) {
    uint8_t v[2];
    velk::put_le16(v, static_cast<uint16_t>(version));
    int32_t number = -1;
    const int16_t st = MDB_SHR(int16_t{0}, c.new_handle, number, velk::to_addr(v), int16_t{2}, int16_t{0});
    if (st == 0) return true;
    report(kWriteFailed, c.old_name, -1, st);
    r.status = write_status(st);
    return false;
}

// The position of a point of the converted point database.
bool point_position(int32_t index, double& x, double& y) {
    if (index <= 0) return false;
    double e = 0.0, n = 0.0;
    int16_t st = 0;
    PKTKOA(int16_t{0}, index, e, n, st);
    if (st != 0) return false;
    x = e;
    y = n;
    return true;
}

// ---- Line polygons.

Step line(void* p, int32_t number, const uint8_t* d, int32_t length, int16_t flags) {
    auto& c = *static_cast<Context*>(p);
    if (length < 4) return damaged();
    const int32_t n = velk::get_i16(d);
    // Within the point limit the byte count is small.
    if (n < 2 || n > kMaxPoints || 4 + 8 * n > length) return damaged();
    Step end;
    if (!numbered(c, number, end)) return end;
    sitelib::PolygonHeader h{};
    h.point_count = static_cast<int16_t>(n);
    h.definition = velk::get_i16(d + 2);
    if (h.definition == 0) h.definition = static_cast<int16_t>(number);
    h.file = c.new_handle;
    h.record = static_cast<int16_t>(number);
    const Origin o = c.origin;
    double* points = c.points;
    for (int32_t i = 0; i < n; ++i) {
        points[2 * i] = to_site(velk::get_f32(d + 4 + 8 * i), o.x);
        points[2 * i + 1] = to_site(velk::get_f32(d + 8 + 8 * i), o.y);
    }
    int16_t record = static_cast<int16_t>(number);
    return written(c, number, PPOL_SHR_WC(kWriteGiven, c.new_handle, record, h, c.points, flags));
}

// ---- Embankment hatching.

Step hatching(void* p, int32_t number, const uint8_t* d, int32_t length, int16_t flags) {
    auto& c = *static_cast<Context*>(p);
    if (length < 14) return damaged();
    const int32_t n = velk::get_i16(d + 12);
    if (n < 0 || n > sitelib::kHatchingStrokes || 14 + 16 * static_cast<int64_t>(n) > length) return damaged();
    Step end;
    if (!numbered(c, number, end)) return end;
    sitelib::HatchingHeader h{};
    h.definition = velk::get_i16(d);
    h.code = velk::get_i16(d + 2);
    h.further1 = velk::get_i32(d + 4);
    h.further2 = velk::get_i32(d + 8);
    h.strokes = static_cast<int16_t>(n);
    const Origin& o = origin();
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* s = d + 14 + 16 * i;
        c.strokes[i] = sitelib::Stroke{to_site(velk::get_f32(s), o.x), to_site(velk::get_f32(s + 4), o.y),
                                       to_site(velk::get_f32(s + 8), o.x), to_site(velk::get_f32(s + 12), o.y)};
    }
    int16_t record = static_cast<int16_t>(number);
    return written(c, number, BPOL_SHR_WC(kWriteGiven, c.new_handle, record, h, c.strokes, flags));
}

// ---- Groups.

Step group(void* p, int32_t number, const uint8_t* d, int32_t length, int16_t flags) {
    auto& c = *static_cast<Context*>(p);
    if (length < 100) return damaged();
    const int32_t k = velk::get_i16(d + 98);
    if (k < 0 || k > sitelib::kGroupMembers || 100 + 4 * static_cast<int64_t>(k) > length) return damaged();
    Step end;
    if (!numbered(c, number, end)) return end;
    sitelib::GroupRecord g{};
    g.code = velk::get_i16(d);
    g.further1 = velk::get_i16(d + 2);
    g.x = to_site(velk::get_f32(d + 4), origin().x);
    g.y = to_site(velk::get_f32(d + 8), origin().y);
    g.further2 = velk::get_i32(d + 12);
    g.further3 = velk::get_i32(d + 16);
    std::memcpy(g.text, d + 20, sitelib::kGroupText);
    g.count = static_cast<int16_t>(k);
    for (int32_t j = 0; j < k; ++j) g.members[j] = velk::get_i32(d + 100 + 4 * j);
    int16_t record = static_cast<int16_t>(number);
    return written(c, number, OBJ_SHR32(kWriteGiven, c.new_handle, record, flags, g));
}

// ---- Trees.

Step tree(void* p, int32_t number, const uint8_t* d, int32_t length, int16_t flags) {
    auto& c = *static_cast<Context*>(p);
    alignas(8) sitelib::TreeRecord t{};
    std::memset(t.remark, ' ', sizeof t.remark);
    int32_t used = 0;
    if (c.version == 7500) {
        // The new layout already: only the remark is fixed.
        if (length < kTreeHead) return damaged();
        t.code = velk::get_i16(d);
        t.attribute = velk::get_i16(d + 2);
        t.crown = velk::get_f32(d + 4);
        t.trunk = velk::get_f32(d + 8);
        for (int i = 0; i < 4; ++i) t.reserved[i] = velk::get_f32(d + 12 + 4 * i);
        t.reserved_attribute = velk::get_i16(d + 28);
        t.further = velk::get_i32(d + 30);
        t.x = velk::get_f64(d + 34);
        t.y = velk::get_f64(d + 42);
        t.reference = velk::get_i32(d + 50);
        used = std::min(length - kTreeHead, sitelib::kTreeRemark);
        std::memcpy(t.remark, d + kTreeHead, static_cast<size_t>(used));
    } else {
        // A short record holds the point's index where the coordinates
        // would be: its position comes from the point.
        if (length < 48) return damaged();
        uint8_t o[kTreeBytes];
        std::memcpy(o, d, kTreeBytes);
        if (length < kTreeBytes) {
            std::memmove(o + 48, o + 40, 8);
            double x = 0.0, y = 0.0;
            if (point_position(velk::get_i32(o + 48), x, y)) {
                velk::put_f64(o + 32, x);
                velk::put_f64(o + 40, y);
            }
        }
        t.code = velk::get_i16(o);
        t.attribute = velk::get_i16(o + 2);
        t.crown = velk::get_f32(o + 4);
        std::memcpy(&t.trunk, o + 8, 4);  // moved as it is
        std::memcpy(t.remark, o + 12, 16);
        used = 16;
        t.further = velk::get_i32(o + 28);
        t.x = velk::get_f64(o + 32);
        t.y = velk::get_f64(o + 40);
        t.reference = velk::get_i32(o + 48);
    }
    Step end;
    if (!numbered(c, number, end)) return end;
    // The remark's length without trailing blanks; the rest is blank.
    while (used > 0 && (t.remark[used - 1] == ' ' || t.remark[used - 1] == '\0')) --used;
    escape_at(t.remark, used, sitelib::kTreeRemark);
    int16_t record = static_cast<int16_t>(number);
    return written(c, number, BAUM_SHR32(kWriteGiven, c.new_handle, record, flags, t));
}

// ---- Symbols.

Step symbol(void* p, int32_t number, const uint8_t* d, int32_t length, int16_t flags) {
    auto& c = *static_cast<Context*>(p);
    if (length < 16) return damaged();
    uint8_t o[kSymbolBytes] = {};
    std::memcpy(o, d, static_cast<size_t>(std::min(length, kSymbolBytes)));
    if (length < 32) {
        velk::put_f32(o + 24, 1.0f);
        velk::put_le32(o + 28, 0);
        std::memset(o + 32, ' ', 28);
    }
    const int32_t point = velk::get_i32(o + 4);
    if (length == 16 && point > 0) {
        double x = 0.0, y = 0.0;
        if (point_position(point, x, y)) {
            velk::put_f32(o + 16, static_cast<float>(x - origin().x));
            velk::put_f32(o + 20, static_cast<float>(y - origin().y));
        }
    }
    Step end;
    if (!numbered(c, number, end)) return end;
    uint8_t s[sitelib::kSymbolBytes];
    std::memcpy(s, o, 12);
    std::memcpy(s + 12, o + 12, 4);
    std::memcpy(s + 16, o + 12, 4);
    velk::put_f64(s + 20, to_site(velk::get_f32(o + 16), origin().x));
    velk::put_f64(s + 28, to_site(velk::get_f32(o + 20), origin().y));
    std::memcpy(s + 36, o + 24, 8);
    std::memset(s + 44, ' ', sitelib::kSymbolPath);
    std::memcpy(s + 44, o + 32, 28);
    for (int i = sitelib::kSymbolPath - 1; i >= 0 && s[44 + i] == ' '; --i) s[44 + i] = 0;
    std::memset(s + 76, ' ', sitelib::kSymbolRemark);
    const int16_t symbol_number = velk::get_i16(o + 2);
    const float factor = velk::get_f32(o + 24);
    const int16_t size = symbol_number == 0                    ? int16_t{76}
                         : std::fabs(factor - 1.0f) <= 0.0001f ? int16_t{36}
                                                               : int16_t{44};
    double box[4] = {0.0, 0.0, 0.0, 0.0};
    const bool has_box = MDB_MMLES(int16_t{0}, c.old_handle, number, box) == 0;
    int32_t record = number;
    const int16_t mode = has_box ? int16_t{0} : int16_t{4};
    return written(c, number, MDB_SHRM(mode, c.new_handle, record, velk::to_addr(s), size, flags, box));
}

// ---- Texts.
//
// A text goes to and from the data store as its memory form: the stored
// record (84 bytes and its characters) and the memory fields behind it, at
// the offsets the store gives them, in a buffer of exactly that size.
namespace textrec {
constexpr int kReferenceX = 12, kReferenceY = 20, kX = 28, kY = 36;
constexpr int kAttributes = 46, kSize = 52, kHeight = 72, kLength = 76, kCharacters = 82, kText = 84;
constexpr int kHandle = 204, kRecord = 206, kOffsetX = 210, kOffsetY = 214;
constexpr int kMemoryBytes = 218;
constexpr int kParameterBytes = 34, kParameterFactor = 2;
static_assert(kText + sitelib::kTextChars == sitelib::kTextBytes && kOffsetY + 4 == kMemoryBytes);
}  // namespace textrec

sitelib::TextRecord& as_text(uint8_t* memory) { return *reinterpret_cast<sitelib::TextRecord*>(memory); }

// The reference corner of the block from the alignment bits.
void text_offsets(uint8_t* t) {
    const uint8_t a = t[textrec::kAttributes];
    const float margin = (a & 16) != 0 ? velk::get_f32(t + textrec::kSize) * 0.5f : 0.0f;
    const float width = velk::get_f32(t + textrec::kLength), height = velk::get_f32(t + textrec::kHeight);
    float x = margin, y = margin;
    switch (a & 3) {
        case 3: x = -width * 0.5f; break;
        case 2: x = -width - margin; break;
        default: break;
    }
    switch (a & 12) {
        case 12: y = -height * 0.5f; break;
        case 8: y = -height - margin; break;
        default: break;
    }
    velk::put_f32(t + textrec::kOffsetX, x);
    velk::put_f32(t + textrec::kOffsetY, y);
}

// A relative 64-bit coordinate of a 7.0 text, made absolute through its
// 32-bit value.
void text_to_site(uint8_t* at, double base) { velk::put_f64(at, to_site(static_cast<float>(velk::get_f64(at)), base)); }

Step text(void* p, int32_t number, const uint8_t* d, int32_t length, int16_t flags) {
    auto& c = *static_cast<Context*>(p);
    if (length < sitelib::kTextHead) return step_of(Outcome::kDamaged, -1);
    const int32_t n = velk::get_i16(d + textrec::kCharacters);
    if (n < 0 || n > sitelib::kTextChars || sitelib::kTextHead + n > length) return step_of(Outcome::kDamaged, -1);
    Step end;
    if (!numbered(c, number, end)) return end;
    alignas(8) uint8_t t[textrec::kMemoryBytes] = {};
    std::memcpy(t, d, static_cast<size_t>(sitelib::kTextHead + n));
    std::memset(t + textrec::kText + n, ' ', static_cast<size_t>(sitelib::kTextChars - n));
    velk::put_le16(t + textrec::kHandle, static_cast<uint16_t>(c.old_handle));
    velk::put_le16(t + textrec::kRecord, static_cast<uint16_t>(number));
    if (c.version == 7500) {
        // What the store's reader does after reading: the font kind (a width
        // factor of 0 is 1.0 with proportional characters) and the block's
        // place from the alignment bits.
        TXT_SKAL(as_text(t));
        TXT_ABST(as_text(t));
    } else {
        // Coordinates relative to the reference point, in 64 bits.
        const Origin& o = origin();
        if ((t[textrec::kAttributes + 1] & 8) != 0) {
            text_to_site(t + textrec::kReferenceX, o.x);
            text_to_site(t + textrec::kReferenceY, o.y);
        }
        text_to_site(t + textrec::kX, o.x);
        text_to_site(t + textrec::kY, o.y);
    }
    const int16_t characters = velk::get_i16(t + textrec::kCharacters);
    if (characters >= 1 && characters <= sitelib::kTextChars - 1) {
        char* chars = reinterpret_cast<char*>(t + textrec::kText);
        velk::put_le16(t + textrec::kCharacters,
                       static_cast<uint16_t>(escape_at(chars, characters, sitelib::kTextChars)));
    }
    text_offsets(t);
    int16_t record = static_cast<int16_t>(number);
    return written(c, number, TXT_DSHR32(kWriteGiven, c.new_handle, record, flags, as_text(t), c.text_factor));
}

Context context_of(const char* old_name, int16_t new_handle, int16_t old_handle) {
    Context c{old_name, new_handle, old_handle, 7000, 1.0f, origin(), nullptr, nullptr};
    return c;
}

}  // namespace

void convert_lines(const char* old_name, int16_t new_handle, int16_t old_handle, Result& r) {
    Context c = context_of(old_name, new_handle, old_handle);
    if (!start(c, 7500, r)) return;
    const block::HeapBlock buffer(int64_t{2} * kMaxPoints * static_cast<int64_t>(sizeof(double)));
    if (!buffer) {
        r.status = kNoMemory;
        return;
    }
    c.points = buffer.get<double>();
    read_loop(old_name, old_handle, kLineBytes, line, &c, r);
}

void convert_hatching(const char* old_name, int16_t new_handle, int16_t old_handle, Result& r) {
    Context c = context_of(old_name, new_handle, old_handle);
    if (!start(c, 7500, r)) return;
    const block::HeapBlock buffer(int64_t{sitelib::kHatchingStrokes} * static_cast<int64_t>(sizeof(sitelib::Stroke)));
    if (!buffer) {
        r.status = kNoMemory;
        return;
    }
    c.strokes = buffer.get<sitelib::Stroke>();
    read_loop(old_name, old_handle, kHatchBytes, hatching, &c, r);
}

void convert_groups(const char* old_name, int16_t new_handle, int16_t old_handle, Result& r) {
    Context c = context_of(old_name, new_handle, old_handle);
    if (!start(c, 7500, r)) return;
    read_loop(old_name, old_handle, kGroupBytes, group, &c, r);
}

void convert_trees(const char* old_name, int16_t new_handle, int16_t old_handle, Result& r) {
    Context c = context_of(old_name, new_handle, old_handle);
    if (!start(c, 7501, r)) return;
    // A file without a version record is a 7.0 file.
    const int16_t version = file_version(old_handle);
    if (version < 0) {
        report(kWriteFailed, old_name, -1, version);
        r.status = write_status(version);
        return;
    }
    c.version = version;
    // A 7500 file holds the new layout, its remark longer than a 7.0 record.
    read_loop(old_name, old_handle, version == 7500 ? kTreeHead + sitelib::kTreeRemark : kTreeBytes, tree, &c, r);
}

void convert_symbols(const char* old_name, int16_t new_handle, int16_t old_handle, Result& r) {
    Context c = context_of(old_name, new_handle, old_handle);
    if (!start(c, 7500, r)) return;
    read_loop(old_name, old_handle, kSymbolBytes, symbol, &c, r);
}

void convert_texts(const char* old_name, int16_t new_handle, int16_t old_handle, Result& r) {
    Context c = context_of(old_name, new_handle, old_handle);
    alignas(8) uint8_t parameters[textrec::kParameterBytes] = {};
    auto& record = *reinterpret_cast<sitelib::TextParameters*>(parameters);
    int16_t st = TXT_PLES(old_handle, record);
    if (st == 0) {
        c.version = velk::get_i16(parameters);
        c.text_factor = velk::get_f32(parameters + textrec::kParameterFactor);
        st = TXT_PSHR(new_handle, record);
    }
    if (st != 0) {
        report(kWriteFailed, old_name, -1, st);
        r.status = write_status(st);
        return;
    }
    read_loop(old_name, old_handle, sitelib::kTextBytes, text, &c, r);
}

}  // namespace cv_site::detail
