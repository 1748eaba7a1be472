// Coordinate systems: reading and creating records of KORSYS.STB, the table
// editor with its guard for systems 1 and 2 and their own mask, and the
// choice table. The table is opened and closed within every call.
#include "ptmgr/korsys.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "block/lvs.h"
#include "block/stb.h"
#include "cad/menus.h"
#include "korsys_internal.h"
#include "ptbase/pdb.h"
#include "ptmgr_internal.h"
#include "screen/registry.h"
#include "survey/settings.h"
#include "velk/choice.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/help.h"
#include "velk/le.h"
#include "velk/mask.h"
#include "velk/stbedit.h"
#include "velk/tablewin.h"
#include "velk/texts.h"

namespace ptmgr::korsys {
namespace {

// Serves records of coordinate systems by number or name. The entry points that look up a system
// build a Table, walk it with find() and hand back a decoded KosySatz; the raw 184 bytes stay
// behind decode() and encode(). Editing runs through a filter object that sees the table editor's
// messages first and diverts systems 1 and 2 to system_mask(). Callers that insert or edit must
// check close() themselves, because the destructor discards its status. Results are mixed: some
// functions return a record position, others a system number or a pressed key, with negative
// values for failure.
constexpr int16_t kLayout = 7200, kSystemMask = 7203, kSystemHelp = 7204, kKindNames = 7205;
constexpr int16_t kMainSystems = 7208, kSystemPrompt = 7209;
// KOSY_AUTO hands out numbers in this range only, which keeps 1 and 2 for the main systems. The
// upper end stays below the int16_t maximum of 32767, so the counting loop can step past it
// without overflowing.
constexpr int16_t kFirstFree = 3, kLastNumber = 32000;
constexpr double kNewBound = 10000.0;

// The terminating zero is part of the string, so the length passed to STB_AUF counts it: 10
// characters plus 1 gives 11.
std::string file_name() { return std::string("KORSYS.STB") + '\0'; }

// Turns a caller's buffer into a view that ends at the first zero byte or after n characters,
// whichever comes first: "UTM\0xx" with n = 6 gives "UTM". Null or a length of 0 or less gives an
// empty view. The view points into the caller's buffer and owns nothing.
std::string_view arg(const char* p, int32_t n) {
    if (p == nullptr || n <= 0) return {};
    return std::string_view(p, strnlen(p, static_cast<size_t>(n)));
}

}  // namespace

Table::Table() {
    const std::string name = file_name();
    const int16_t h = STB_AUF(int16_t{0}, name.data(), static_cast<int32_t>(name.size()));
    // A handle of 0 becomes -1, so that a failed opening is always negative. KOSY_LES and
    // KOSY_WAHL return this handle as their error status, and there 0 would read as "not found" or
    // as no key.
    handle_ = h > 0 ? h : h == 0 ? int16_t{-1} : h;
}

// Each writer closes the table itself and acts on the answer; one left open
// here was only read, or its failure was told already.
Table::~Table() { (void)close(); }

// May be called repeatedly: the handle is cleared before STB_ZU runs, so a later call, such as the
// destructor's, finds nothing to do and returns 0. When STB_ZU reports an error the table object
// is removed with POZ_LOE, and the caller still gets the negative status.
int16_t Table::close() {
    if (handle_ <= 0) return 0;
    const int16_t h = handle_;
    handle_ = 0;
    const int16_t rc = STB_ZU(int16_t{0}, h);
    if (rc < 0) POZ_LOE(h);
    return rc;
}

// A table that is not open and a negative answer from STB_INFO both count as 0 records, so loops
// over the table simply do not run.
int16_t Table::count() const { return open() ? std::max<int16_t>(STB_INFO(handle_, int16_t{7}), 0) : int16_t{0}; }

// The record length of the table is compared with kRecordSize first, because STB_LES fills a
// buffer of exactly that size here. On failure out is left untouched.
bool Table::read(int16_t position, KosySatz& out) const {
    if (!open() || STB_INFO(handle_, int16_t{3}) != kRecordSize) return false;
    uint8_t r[kRecordSize];
    if (STB_LES(handle_, position, velk::to_addr(r)) < 0) return false;
    decode(r, out);
    return true;
}

// Replaces the whole record, so a caller changing one value must start from a record it has read.
// The change counts as stored on disk only once close() has succeeded as well.
bool Table::write(int16_t position, const KosySatz& in) {
    if (!open() || STB_INFO(handle_, int16_t{3}) != kRecordSize) return false;
    uint8_t r[kRecordSize];
    encode(in, r);
    return STB_SHR(handle_, position, velk::to_addr(r)) > 0;
}

// Unpacks the fixed little-endian layout: number at 0, names at 2 and 10, remark at 50, kind at
// 150, bounds from 152, the last ending at 176 + 8 = 184. The texts are copied at full width
// without a terminating zero, so they must be handled with their lengths. Both minima come before
// the maxima.
void decode(const uint8_t* r, KosySatz& out) {
    out.number = velk::get_i16(r);
    std::memcpy(out.short_name, r + 2, 8);
    std::memcpy(out.long_name, r + 10, 40);
    std::memcpy(out.remark, r + 50, 100);
    out.kind = velk::get_i16(r + 150);
    out.easting_min = velk::get_f64(r + 152);
    out.northing_min = velk::get_f64(r + 160);
    out.easting_max = velk::get_f64(r + 168);
    out.northing_max = velk::get_f64(r + 176);
}

// Mirror of decode(): an offset changed in one must be changed in the other, or records already
// stored are misread. Every byte of the 184 is set, so r needs no clearing beforehand.
void encode(const KosySatz& in, uint8_t* r) {
    velk::put_le16(r, static_cast<uint16_t>(in.number));
    std::memcpy(r + 2, in.short_name, 8);
    std::memcpy(r + 10, in.long_name, 40);
    std::memcpy(r + 50, in.remark, 100);
    velk::put_le16(r + 150, static_cast<uint16_t>(in.kind));
    velk::put_f64(r + 152, in.easting_min);
    velk::put_f64(r + 160, in.northing_min);
    velk::put_f64(r + 168, in.easting_max);
    velk::put_f64(r + 176, in.northing_max);
}

// Both sides pass through trimmed(), so a name in its fixed-width field can equal a shorter one
// given by a caller.
bool same_name(const char* stored, size_t stored_len, std::string_view name) {
    return trimmed(stored, stored_len) == trimmed(name.data(), name.size());
}

// Scans from position 1 and returns the first match, so among duplicates the lowest position wins.
// A mode other than 1 or 2 compares the long name. With no match, or a table that is not open, the
// result is 0 and out keeps its content; KOSY_MIMA and KOSY_NBBA rely on this instead of testing
// open().
int16_t find(const Table& t, int16_t mode, int16_t kinds, int16_t number, std::string_view short_name,
             std::string_view long_name, KosySatz& out) {
    const int16_t n = t.count();
    // The counter is wider than the count, so it can pass n even at 32767.
    for (int32_t i = 1; i <= n; ++i) {
        KosySatz r{};
        if (!t.read(i, r)) continue;
        // The kind is a bit mask and one shared bit is enough: kinds 6 accepts a record of kind 2,
        // since 2 & 6 is 2. A record of kind 0 passes only when kinds is 0.
        if (kinds != 0 && (r.kind & kinds) == 0) continue;
        const bool match = mode == 1   ? r.number == number
                           : mode == 2 ? same_name(r.short_name, 8, short_name)
                                       : same_name(r.long_name, 40, long_name);
        if (!match) continue;
        out = r;
        return i;
    }
    return 0;
}

namespace {

// The name of a kind from the kind list.
void kind_name(int16_t kind, char* out, int32_t len) {
    // Emptied first, so a kind missing from the list leaves an empty name.
    put_field(out, static_cast<size_t>(std::max(len, 0)), {});
    uint8_t entry[42];
    // Each entry is 42 bytes, a 2-byte kind and 40 characters of text. At most 16 are read, at
    // offsets 0, 42 and so on up to 630; a shorter read marks the end of the list.
    for (int16_t offset = 0; offset < 42 * 16; offset = static_cast<int16_t>(offset + 42)) {
        if (PTX_LESB(kKindNames, offset, entry, int16_t{42}) < 42) return;
        if (velk::get_i16(entry) != kind) continue;
        std::memcpy(out, entry + 2, static_cast<size_t>(std::min<int32_t>(len, 40)));
        return;
    }
}

// The record of system 1 or 2 in its own mask; system 1 takes the
// project's coordinate bounds first. 1 written, 0 left, -9 the mask could
// not be made whole or run (the record as the table holds it).
int16_t system_mask(Table& t, int16_t position) {
    // The whole record is kept in r while the mask edits v, so the number, which is never copied
    // back, survives unchanged.
    KosySatz r{};
    if (!t.read(position, r)) return 0;
    if (r.number == 1) {
        velk::runinfo::ProjectCoords box{};
        PRJKORINFO(int16_t{1}, velk::to_addr(&box));
        r.easting_min = box.min_east;
        r.northing_min = box.min_north;
        r.easting_max = box.max_east;
        r.northing_max = box.max_north;
        // The mask shows the bounds either way, and OK writes them again.
        (void)t.write(position, r);
    }
    // Aligned copies for the fields.
    struct Values {
        int16_t number, kind;
        char short_name[8], long_name[40], remark[100];
        double bounds[4];
    } v{};
    v.number = r.number;
    v.kind = r.kind;
    std::memcpy(v.short_name, r.short_name, 8);
    std::memcpy(v.long_name, r.long_name, 40);
    std::memcpy(v.remark, r.remark, 100);
    v.bounds[0] = r.easting_min;
    v.bounds[1] = r.northing_min;
    v.bounds[2] = r.easting_max;
    v.bounds[3] = r.northing_max;
    MaskPlace& place = mask_place(kPlaceSystem);
    const int16_t mask = MSK_NEU(uint16_t{23}, kSystemMask, place.x, place.y, int32_t{0});
    // Nothing has been pushed yet at this point, so there is no help page or prompt to take back.
    if (mask < 0) return kMaskFailed;
    // Pushed over the settings menu's page, which F1 would take first.
    const bool helped = HLF_NEU(kSystemHelp, int16_t{0}) >= 0;  // only one pushed is taken back
    CATEXT(kSystemPrompt, int16_t{0});
    const int16_t zero = 0, on = velk::edit::kEnabled | velk::edit::kSelectAll;
    MaskFields fields(mask);
    // The number is bound without the enabled option, unlike the texts and bounds: it identifies
    // the system and is shown only. The fields hold addresses inside v, so v has to outlive the
    // mask.
    fields.bind(EDT_INT(zero, int16_t{3}, zero, velk::to_addr(&v.number), int16_t{2}, zero), 1);
    fields.bind(EDT_TEXT(zero, int16_t{8}, zero, on, velk::to_addr(v.short_name), int16_t{8}, zero), 2);
    fields.bind(EDT_TEXT(zero, int16_t{40}, zero, on, velk::to_addr(v.long_name), int16_t{40}, zero), 3);
    fields.bind(MAF_KSY_ART(zero, velk::to_addr(&v.kind), zero), 4);
    // Fields 5 to 8 follow the order of v.bounds: easting min, northing min, easting max, northing
    // max.
    for (int16_t i = 0; i < 4; ++i)
        fields.bind(EDT_REAL(zero, int16_t{14}, int16_t{4}, on, velk::to_addr(&v.bounds[i]), int16_t{8}, zero),
                    static_cast<int16_t>(5 + i));
    fields.bind(EDT_TEXT(zero, int16_t{40}, zero, on, velk::to_addr(v.remark), int16_t{100}, zero), 9);
    // A mask short of a field never runs: OK would write what it lacks.
    int16_t answer = fields.whole() ? int16_t{0} : kMaskFailed;
    while (fields.whole()) {
        int16_t key = 0;
        const velk::mask::Outcome outcome = velk::mask::outcome(MSK_BEARB(zero, mask, key));
        if (outcome == velk::mask::Outcome::kFailed) {
            answer = kMaskFailed;
            break;
        }
        // Esc or a cancelled mask leaves answer at 0 and the edited values are dropped. Any key
        // other than Esc (27) and OK (10) returns to the mask.
        if (key == 27 || outcome == velk::mask::Outcome::kCancelled) break;
        if (key != 10) continue;
        std::memcpy(r.short_name, v.short_name, 8);
        std::memcpy(r.long_name, v.long_name, 40);
        std::memcpy(r.remark, v.remark, 100);
        r.kind = v.kind;
        r.easting_min = v.bounds[0];
        r.northing_min = v.bounds[1];
        r.easting_max = v.bounds[2];
        r.northing_max = v.bounds[3];
        // A write that fails is reported as 0, the same as leaving the mask, so the editor does
        // not redraw the row.
        answer = t.write(position, r) ? int16_t{1} : int16_t{0};
        break;
    }
    keep_place(place);
    MSK_LOE(mask);
    CATEXR();
    if (helped) HLF_ALT();
    return answer;
}

// Sits between the table editor and the table: systems 1 and 2 are edited
// in their own mask and never deleted.
#pragma pack(push, 2)
struct Filter {
    // The object header has to come first, as the object system passes the start of the record to
    // the handler.
    screen::PozHeader head;
    // Address of the Table living on KOSY_EDIT's stack; it is valid only while the editor runs.
    velk::addr32_t table;  // Table
    // Object that receives whatever the filter does not handle; 0 until kMsgForward names it.
    int16_t next;
    // Current row as last announced by the editor, used as the record position when a key arrives.
    int16_t row;
};
#pragma pack(pop)

// Answers messages in place of the table or passes them on to f->next. Returning directly swallows
// a message, while break forwards it. The size request comes before record is touched, since it
// needs no record.
int32_t filter(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(Filter);
    auto* f = static_cast<Filter*>(record);
    switch (message) {
        case screen::kPozMsgCreated: f->next = f->row = 0; return 0;
        case screen::kPozMsgDeleted: return 0;
        case velk::stbedit::kMsgForward: f->next = *static_cast<int16_t*>(a); return 0;
        // The row is only noted here; the message still goes on, as the next object needs it too.
        case velk::table::kSrcCurrentIs: {
            int32_t row = 0;
            std::memcpy(&row, a, 4);
            f->row = static_cast<int16_t>(std::clamp<int32_t>(row, 0, 32767));
            break;
        }
        case velk::table::kSrcKey: {
            int16_t& key = *static_cast<int16_t*>(b);
            const bool edit = key == velk::stbedit::kCmdChange || key == 13;
            const bool erase = key == velk::stbedit::kCmdDelete || key == 4;
            if (!edit && !erase) break;
            Table& t = *velk::from_addr<Table>(f->table);
            KosySatz r{};
            // Ordinary systems, and a row that cannot be read, take the normal path through the
            // next object.
            if (!t.read(f->row, r) || (r.number != 1 && r.number != 2)) break;
            // Clearing the key uses it up, so the editor does not also run its own change or
            // deletion on the main system.
            key = 0;
            if (erase) {
                ptmgr::message(0, kMainSystems);
                return 0;
            }
            return system_mask(t, f->row) == 1 ? velk::table::kRedrawCurrent : int16_t{0};
        }
        default: break;
    }
    return f->next > 0 ? POZ_CALL(message, f->next, a, b) : 0;
}

}  // namespace
}  // namespace ptmgr::korsys

using namespace ptmgr;
using namespace ptmgr::korsys;

// Runs the table editor with the filter in front. The order matters: the filter is deleted and the
// list ended before the table is closed, because both work on the open table. The explicit close
// is what reports a failed write-back, as -99.
int16_t KOSY_EDIT(const int16_t& mode, const int16_t& open) {
    if (mode != 0 || open != 1) return -1;
    Table t;
    if (!t.open()) {
        message(0, kNoTable);
        return -1;
    }
    LvsControl list{};
    int16_t size = 0;
    if (STB_TEDVOR(int16_t{0}, t.handle(), kLayout, list, size) != 0) return -1;
    const PozHandler h = filter;
    const int16_t zero = 0, object_size = sizeof(Filter);
    const int16_t object = POZ_NEU(zero, h, zero, zero, object_size);
    if (object > 0) {
        velk::addr32_t at = 0;
        POZ_ZEIG(object, at);
        // Must be set before STB_TEDZWO starts, since the filter follows this address at the first
        // edit or delete key.
        velk::from_addr<Filter>(at)->table = velk::to_addr(&t);
        int16_t current = 1;
        STB_TEDZWO(zero, t.handle(), object, list, current);
        POZ_LOE(object);
    }
    STB_TEDEND(list);
    if (t.close() < 0) {
        message(0, kTableNotStored, "KORSYS.STB");
        return -99;
    }
    return 0;
}

// The bounds are zeroed first, so they are defined even when -9 reports an unknown system or a
// table that cannot be opened.
int16_t KOSY_MIMA(const int16_t& system, double& easting_min, double& northing_min, double& easting_max,
                  double& northing_max) {
    easting_min = northing_min = easting_max = northing_max = 0.0;
    Table t;
    KosySatz r{};
    if (find(t, 1, 0, system, {}, {}, r) <= 0) return -9;
    easting_min = r.easting_min;
    northing_min = r.northing_min;
    easting_max = r.easting_max;
    northing_max = r.northing_max;
    return 0;
}

// The edges belong to the area: with the bounds KOSY_AUTO gives a new system, easting 10000 and
// northing -10000 yield 1, easting 10000.5 yields 0. An unknown system also yields 0, so the
// answer does not tell the two cases apart. Each call opens and scans the table, which counts when
// many points are tested.
int16_t KOSY_IN_GRENZ(const int16_t& system, const double& easting, const double& northing) {
    double e0 = 0, n0 = 0, e1 = 0, n1 = 0;
    if (KOSY_MIMA(system, e0, n0, e1, n1) != 0) return 0;
    return e0 <= easting && easting <= e1 && n0 <= northing && northing <= n1 ? int16_t{1} : int16_t{0};
}

// The texts are emptied and kind set to 0 before the search, so -9 leaves no old values behind. At
// most the stored width is copied (8, 40 and 100), and a shorter buffer gets a cut text without a
// terminating zero.
int16_t KOSY_NBBA(const int16_t& system, char* short_name, int32_t short_len, char* long_name, int32_t long_len,
                  char* remark, int32_t remark_len, int16_t& kind) {
    put_field(short_name, static_cast<size_t>(std::max(short_len, 0)), {});
    put_field(long_name, static_cast<size_t>(std::max(long_len, 0)), {});
    put_field(remark, static_cast<size_t>(std::max(remark_len, 0)), {});
    kind = 0;
    Table t;
    KosySatz r{};
    if (find(t, 1, 0, system, {}, {}, r) <= 0) return -9;
    std::memcpy(short_name, r.short_name, static_cast<size_t>(std::clamp(short_len, 0, 8)));
    std::memcpy(long_name, r.long_name, static_cast<size_t>(std::clamp(long_len, 0, 40)));
    std::memcpy(remark, r.remark, static_cast<size_t>(std::clamp(remark_len, 0, 100)));
    kind = r.kind;
    return 0;
}

// Finds a system by name or creates one, returning its number and not its position. Option bit 1
// selects the long name, otherwise the short one counts; bit 16 only searches. Without bit 16 an
// existing name within the given kinds is refused with -99, so a caller wanting "find or create"
// has to call twice.
int16_t KOSY_AUTO(const int16_t& options, const int16_t& kind, const char* short_name, int32_t short_len,
                  const char* long_name, int32_t long_len) {
    const bool by_long = (options & 1) != 0, find_only = (options & 16) != 0;
    const std::string_view s = arg(short_name, short_len), l = arg(long_name, long_len);
    Table t;
    if (!t.open()) return -99;
    KosySatz found{};
    const int16_t at = find(t, by_long ? int16_t{3} : int16_t{2}, kind, 0, s, l, found);
    if (find_only) return at > 0 ? found.number : int16_t{-99};
    if (at > 0) return -99;
    KosySatz r{};
    put_field(r.short_name, 8, by_long ? std::string_view{} : s);
    put_field(r.long_name, 40, by_long ? l : std::string_view{});
    put_field(r.remark, 100, {});
    r.kind = kind;
    r.easting_min = r.northing_min = -kNewBound;
    r.easting_max = r.northing_max = kNewBound;
    // Takes the lowest free number, also filling gaps: with 1, 2, 3 and 5 in use the new system
    // becomes 4. Each candidate costs a scan of the table.
    for (int16_t n = kFirstFree; n <= kLastNumber; ++n) {
        KosySatz other{};
        if (find(t, 1, 0, n, {}, {}, other) > 0) continue;
        r.number = n;
        if (!t.write(0, r)) return -99;
        // The number is given out only once the table is written back; otherwise the caller would
        // hold a system that was not stored.
        return t.close() == 0 ? n : int16_t{-99};
    }
    return -99;
}

// Returns the position of the record, 0 when nothing matches and -99 for a bad mode or a table
// that cannot be opened.
int16_t KOSY_FIND(const int16_t& mode, const int16_t& kinds, const int16_t& number, const char* short_name,
                  int32_t short_len, const char* long_name, int32_t long_len, KosySatz& record) {
    if (mode < 1 || mode > 3) return -99;
    Table t;
    if (!t.open()) return -99;
    return find(t, mode, kinds, number, arg(short_name, short_len), arg(long_name, long_len), record);
}

// Mode 0 searches by number, mode 1 by the short name the caller has put into record, which is
// therefore input and output. The search fills a separate r, so record and number stay as given
// when nothing is found.
int16_t KOSY_LES(const int16_t& mode, const int16_t&, int16_t& number, char* kind_text, int32_t kind_len,
                 KosySatz& record) {
    put_field(kind_text, static_cast<size_t>(std::max(kind_len, 0)), {});
    if (mode != 0 && mode != 1) return -99;
    Table t;
    if (!t.open()) return t.handle();
    const std::string_view name(record.short_name, 8);
    KosySatz r{};
    const int16_t at = mode == 0 ? find(t, 1, 0, number, {}, {}, r) : find(t, 2, 0, 0, name, {}, r);
    if (at <= 0) return 0;
    record = r;
    number = r.number;
    kind_name(r.kind, kind_text, kind_len);
    return at;
}

// Lets the user pick a system and returns the key that ended the list; number changes only on
// Enter (13). A restriction by kind, or option 0x1000 leaving out systems 1 and 2, is met by
// showing a filtered copy, so the project's table itself is not altered.
int16_t KOSY_WAHL(const int16_t& options, const int16_t&, const int16_t& kinds, int16_t& number) {
    Table t;
    if (!t.open()) {
        message(0, kNoTable);
        return t.handle();
    }
    const bool no_main = (options & 0x1000) != 0;
    int16_t table = t.handle();
    int16_t own = 0;
    if (kinds > 0 || no_main) {
        // The copy takes record length and key description from the original, so the same layout
        // can display it.
        const int16_t length = STB_INFO(table, int16_t{3}), key_type = STB_INFO(table, int16_t{4});
        const int16_t key_length = STB_INFO(table, int16_t{5}), key_at = STB_INFO(table, int16_t{6});
        own = STB_NEU(int16_t{0}, "", 1, length, key_type, key_length, key_at, int16_t{0});
        if (own <= 0) return own < 0 ? own : int16_t{-99};
        for (int32_t i = 1; i <= t.count(); ++i) {
            KosySatz r{};
            if (!t.read(i, r)) continue;
            if (kinds > 0 && (r.kind & kinds) == 0) continue;
            if (no_main && r.number <= 2) continue;
            uint8_t bytes[kRecordSize];
            encode(r, bytes);
            // A list short of a system is never offered as the choice.
            if (STB_SHR(own, int16_t{0}, velk::to_addr(bytes)) <= 0) {
                if (STB_ZU(int16_t{0}, own) < 0) POZ_LOE(own);
                return -99;
            }
        }
        table = own;
    }
    int16_t row = 0;
    // The starting row is searched in the table actually shown, since filtering shifts positions:
    // with 1, 2, 3 and 5 stored and the main systems left out, 5 is no longer in fourth place. Row
    // 0 means that no system is preselected.
    const int16_t n = std::max<int16_t>(STB_INFO(table, int16_t{7}), 0);
    for (int32_t i = 1; i <= n && number > 0; ++i) {
        uint8_t bytes[kRecordSize];
        if (STB_LES(table, i, velk::to_addr(bytes)) >= 0 && velk::get_i16(bytes) == number) row = i;
    }
    const int16_t choose = 1;
    const int16_t key = STB_TED(choose, table, kLayout, row);
    if (key == 13 && row >= 1 && row <= n) {
        uint8_t bytes[kRecordSize];
        if (STB_LES(table, row, velk::to_addr(bytes)) >= 0) number = velk::get_i16(bytes);
    }
    if (own > 0 && STB_ZU(int16_t{0}, own) < 0) POZ_LOE(own);
    return key;
}

// Only bit 0x100 of the options is passed on. The entry size of 42 must agree with the one
// kind_name() uses, as both read the list kKindNames.
int16_t MAF_KSY_ART(const int16_t& options, const velk::addr32_t& kind, const int16_t& field) {
    const int16_t flags = (options & 0x100) != 0 ? int16_t{0x100} : int16_t{0};
    return EDK_PTX(flags, int16_t{40}, kind, kKindNames, int16_t{42}, field);
}

namespace {

// The kind of the point database's main position system (0 when it is
// not in the table).
int16_t main_position_kind() {
    const auto system = static_cast<int16_t>(PDB_INFO(int16_t{20}));
    char short_name[8], long_name[40], remark[100];
    int16_t kind = 0;
    return KOSY_NBBA(system, short_name, 8, long_name, 40, remark, 100, kind) == 0 ? kind : int16_t{0};
}

// The surveying library's reductions ask the kind here while this library
// is loaded.
[[gnu::constructor]] void offer_main_kind() { survey::set_main_system_kind(main_position_kind); }
// Takes the pointer back before this library is unloaded; otherwise the surveying library could
// call code that is gone.
[[gnu::destructor]] void withdraw_main_kind() { survey::set_main_system_kind(nullptr); }

}  // namespace
