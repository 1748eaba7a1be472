// The point pick field of masks: number, code, easting and northing and
// height of one point in up to six sub-fields, kept consistent with each
// other and shown with a marker in the graphics.
#include <algorithm>
#include <cstring>

#include "alnbase/kondis.h"
#include "ptbase/pdb.h"
#include "ptmgr/coordfield.h"
#include "ptmgr/pickfield.h"
#include "ptmgr/pnfield.h"
#include "ptmgr_internal.h"
#include "screen/registry.h"
#include "screen/window.h"
#include "velk/edit.h"
#include "velk/le.h"
#include "velk/messages.h"

namespace ptmgr {
namespace {

namespace msg = velk::msg;

// Marks a coordinate as not entered. The tests compare with ==, so a buffer must hold exactly this
// value to count; mark then draws nothing, and query 2 needs a point index to answer 1.
constexpr double kUndefined = 1.0e300;
// The values index objects and fields in PickField and follow the order of the field numbers on
// the mask. kSubs is the array length and must stay last.
enum Sub { kNumber = 0, kCode = 1, kDesignation = 2, kEasting = 3, kNorthing = 4, kHeight = 5, kSubs = 6 };
constexpr int16_t kDraw = 1, kSystems = 1010, kListSystems = 1020, kSymbol = 1030, kColours = 1040,
                  kRedrawMarker = 1050, kQuery = 1060;

// What the sub-fields keep the addresses of, apart from the registry
// record, which may move.
struct Cells {
    // Forty characters padded with blanks, without a terminator; the text field made in MAF_PUK
    // gets the same length.
    char designation[40];
    // Takes the place of the caller's height when MAF_PUK gets address 0 for it, as the next
    // member does for the code, so the other functions can write through the address without
    // testing it.
    double height;
    int16_t code;
    // Record index of the current point, 0 when none. MAF_PUK hands its address to the coordinate
    // field, and follow reads it after input of a position.
    int32_t index;
    uint8_t number_state;
};

#pragma pack(push, 2)
// The registry record behind one handle. The caller's values are held as addresses, not copies, so
// those buffers must live as long as the field does.
struct PickField {
    screen::PozHeader head;
    // Bits tested here: 1 and 32 for the marker, 256 for the state of the number field, 4096 to
    // keep the coordinates when a number is unknown, 8192 for no height, 16384 for no code, 32768
    // for no designation. The last is the sign bit; sign extension to int keeps its test with &
    // correct.
    int16_t flags;
    velk::addr32_t number, easting, northing, height, code;
    // Index whose number went into the number buffer last, on a reload or after input of a
    // position. A reload with the same index leaves the text alone.
    int32_t last_index;
    // Heap block owned by this record: allocated on the created message, freed on the deleted one.
    velk::addr32_t cells;
    int16_t position_system, height_system;
    // marker is the graphics element now shown, 0 when none. Setting symbol zeroes library_symbol
    // and the other way round; mark takes symbol when it is above 0.
    int16_t marker, symbol, library_symbol, colour1, colour2, size;
    int16_t current;  // sub-field with the cursor, -1 none
    int16_t objects[kSubs];
    int16_t fields[kSubs];
};
#pragma pack(pop)

Cells& cells(const PickField& f) { return *velk::from_addr<Cells>(f.cells); }
int16_t arg16(const void* p) { return p == nullptr ? int16_t{0} : *static_cast<const int16_t*>(p); }
double get(velk::addr32_t at) { return velk::get_f64(velk::from_addr<uint8_t>(at)); }
void put(velk::addr32_t at, double v) { velk::put_f64(velk::from_addr<uint8_t>(at), v); }
void put16(velk::addr32_t at, int16_t v) { velk::put_le16(velk::from_addr<uint8_t>(at), static_cast<uint16_t>(v)); }
char* number_of(const PickField& f) { return velk::from_addr<char>(f.number); }

// Turns a field number of the mask into a Sub, -1 when it belongs to none. The test of the object
// is needed because absent sub-fields keep field number 0 and would otherwise match a message for
// field 0.
int sub_of(const PickField& f, int16_t field) {
    for (int i = 0; i < kSubs; ++i)
        if (f.objects[i] > 0 && f.fields[i] == field) return i;
    return -1;
}
// Hands the caller's a and b on untouched, so a sub-field can write its result back through them.
// A sub of -1 or an absent one answers 0, which lets callers pass sub_of or current without a
// test.
int32_t to_sub(const PickField& f, int i, int16_t message, void* a, void* b) {
    if (i < 0 || f.objects[i] <= 0) return 0;
    return POZ_CALL(message, f.objects[i], a, b);
}
// Like to_sub, but with arguments of its own: a is 0 and b the field number, by which an object
// serving two sub-fields can tell which one is meant.
int32_t send(const PickField& f, int i, int16_t message) {
    if (i < 0 || f.objects[i] <= 0) return 0;
    int16_t a = 0, b = f.fields[i];
    return POZ_CALL(message, f.objects[i], &a, &b);
}
bool is_position(int i) { return i == kEasting || i == kNorthing; }

// The point the field names (mode 0 by its number, 1 by its record index)
// with its values in the field's systems.
struct Found {
    // Stays 0 when no point was found or its record could not be read; the coordinates and the
    // height are then 0 too.
    int32_t index = 0;
    ptbase::PKT_SATZ point{};
    double easting = 0, northing = 0, height = 0;
};

// Finds the record first, takes its main coordinates and then replaces position and height
// separately when the field works in other systems than the project's main ones.
Found look_up(const PickField& f, int mode) {
    Found r;
    PDB_PINI(int16_t{0}, r.point);
    int32_t index = 0;
    if (mode == 0) {
        // A number of blanks or zero bytes is not looked up at all and counts as no point.
        bool blank = true;
        for (int i = 0; i < 16; ++i)
            if (number_of(f)[i] != ' ' && number_of(f)[i] != '\0') blank = false;
        if (!blank) index = PDB_PIDX(int16_t{4}, int32_t{0}, number_of(f), 16);
    } else {
        index = cells(f).index;
    }
    if (index <= 0 || PDB_PLES(int16_t{0}, index, r.point) != 0) return r;
    r.index = index;
    r.easting = r.point.easting;
    r.northing = r.point.northing;
    r.height = r.point.height;
    const auto main_position = static_cast<int16_t>(PDB_INFO(int16_t{20}));
    const auto main_height = static_cast<int16_t>(PDB_INFO(int16_t{21}));
    const int16_t three = 3, none = 0;
    // System 0 and the main system both mean the values already taken from the record; another one
    // needs a second lookup, first for the entry of that system, then for its values.
    if (f.position_system != 0 && f.position_system != main_position) {
        const int16_t which = PDB_PKO_NR(three, index, none, f.position_system);
        int16_t system = 0;
        // A point without a position in this system keeps its index and gets 0 for both
        // coordinates, so callers still treat it as found.
        if (which < 0 || PDB_PKO_RD(none, index, which, system, r.easting, r.northing) < 0) r.easting = r.northing = 0;
    }
    if (f.height_system != 0 && f.height_system != main_height) {
        const int16_t which = PDB_PHO_NR(three, index, none, f.height_system);
        int16_t system = 0;
        if (which < 0 || PDB_PHO_RD(none, index, which, system, r.height) < 0) r.height = 0;
    }
    return r;
}

void designation(PickField& f) {
    int16_t code = velk::get_i16(velk::from_addr<uint8_t>(f.code));
    code_table(int16_t{0}, code, cells(f).designation);
}

void take_height_and_code(PickField& f, const Found& found) {
    // Without a point both values are cleared, so nothing of the point shown before stays beside
    // the new input.
    put(f.height, found.index > 0 ? found.height : 0.0);
    put16(f.code, found.index > 0 ? found.point.code : int16_t{0});
    if (f.objects[kDesignation] > 0) designation(f);
}

// Erases the marker and, with draw, shows it at the caller's position.
void mark(PickField& f, bool draw) {
    // The old element goes first, so one field has at most one marker on the screen; this also
    // happens when nothing new is drawn.
    if (f.marker > 0) KON_LOSCH(int16_t{1}, f.marker);
    f.marker = 0;
    if (!draw) return;
    const double e = get(f.easting), n = get(f.northing);
    if (e == kUndefined || n == kUndefined) return;
    int16_t c1 = 0, c2 = 0, s1 = f.colour1, s2 = f.colour2;
    // The current colours are read before the field's own are set and put back after drawing, so
    // other graphics keep theirs.
    KON_FARBEN(int16_t{0}, c1, c2);
    KON_FARBEN(int16_t{1}, s1, s2);
    // The size has to fit a signed byte: 200 becomes 127 and -5 becomes 0, where a plain cast
    // would turn 200 into -56.
    const auto size = static_cast<int8_t>(std::clamp<int>(f.size, 0, 127));
    const uint8_t unconnected = 0;
    const int16_t element =
        f.symbol > 0 ? KON_PUNKT(int16_t{0}, f.symbol, size, unconnected, e, n)
                     : KON_SYMBOL(int16_t{0}, f.library_symbol, size, unconnected, e, n, 1.0f, 0.0f, 1.0f, 1.0f);
    // An element that could not be made is stored as 0, so the next call has nothing to erase.
    f.marker = element > 0 ? element : int16_t{0};
    KON_FARBEN(int16_t{1}, c1, c2);
}

// After input in the current sub-field: the others follow. `all` also
// redraws the other sub-fields and writes a missing point's position.
void follow(PickField& f, bool all) {
    if (f.current == kNumber) {
        const Found found = look_up(f, 0);
        cells(f).index = found.index;
        // A known number sets the position at once. An unknown one zeroes it only when the input
        // has ended and bit 4096 is clear; while a number is still being edited, the coordinates
        // stay as they are.
        if (found.index > 0 || (all && (f.flags & 4096) == 0)) {
            put(f.easting, found.easting);
            put(f.northing, found.northing);
        }
        take_height_and_code(f, found);
    } else if (is_position(f.current)) {
        // Here the index is the source and the number the result, the reverse of the branch above;
        // with no point at the position the number is blanked.
        const Found found = look_up(f, 1);
        if (found.index > 0) {
            PDB_PNR(int16_t{1}, found.index, number_of(f), 16);
        } else {
            std::memset(number_of(f), ' ', 16);
        }
        // Remembered so that the reload of the number sub-field below does not fetch the same
        // number again.
        f.last_index = found.index;
        take_height_and_code(f, found);
    }
    // During a re-edit the values are updated but the other sub-fields are not redrawn.
    if (!all) return;
    // Easting and northing share one object, so after input in either of them neither is reloaded;
    // the others fetch the changed values.
    for (int i = 0; i < kSubs; ++i)
        if (i != f.current && !(is_position(f.current) && is_position(i))) send(f, i, msg::kFldReload);
}

int32_t handler(const int16_t& message, void* record, void* a, void* b) {
    // Answered before record is used, as the size does not depend on a record.
    if (message == screen::kPozMsgSize) return sizeof(PickField);
    auto& f = *static_cast<PickField*>(record);
    switch (message) {
        case screen::kPozMsgCreated:
            // The header in front belongs to the registry and must survive, so clearing starts
            // behind it.
            std::memset(reinterpret_cast<uint8_t*>(&f) + sizeof(screen::PozHeader), 0,
                        sizeof(PickField) - sizeof(screen::PozHeader));
            f.cells = velk::to_addr(new Cells{});
            std::memset(cells(f).designation, ' ', 40);
            // 0 would mean the number sub-field, so the cleared value cannot stand for no cursor.
            f.current = -1;
            f.symbol = 3;
            f.colour1 = 6;
            f.colour2 = -1;
            f.size = 16;
            return 0;
        case screen::kPozMsgDeleted:
            for (int i = 0; i < kSubs; ++i) {
                // One object may serve two sub-fields (the coordinates; the
                // code picker's code and designation).
                const bool shared = (i == kNorthing && f.objects[i] == f.objects[kEasting]) ||
                                    (i == kDesignation && f.objects[i] == f.objects[kCode]);
                if (f.objects[i] > 0 && !shared) POZ_LOE(f.objects[i]);
                f.objects[i] = 0;
            }
            // Freed after the sub-fields, which hold addresses into this block.
            delete velk::from_addr<Cells>(f.cells);
            f.cells = 0;
            return 0;
        case msg::kFldBind: {
            const int i = sub_of(f, arg16(b));
            if (i == kNumber) {
                // The caller's number is resolved before the bind goes on. An unknown number
                // leaves the caller's coordinates alone, but height and code are set to 0 by
                // take_height_and_code.
                const Found found = look_up(f, 0);
                cells(f).index = found.index;
                if (found.index > 0) {
                    put(f.easting, found.easting);
                    put(f.northing, found.northing);
                }
                take_height_and_code(f, found);
            }
            return to_sub(f, i, message, a, b);
        }
        case msg::kFldReload: {
            const int i = sub_of(f, arg16(b));
            if (i == kNumber) {
                // Three cases: a new index fetches its number, an unchanged one keeps the text in
                // the buffer, and index 0 blanks it.
                const int32_t index = cells(f).index;
                if (index > 0 && index != f.last_index)
                    PDB_PNR(int16_t{1}, index, number_of(f), 16);
                else if (index <= 0)
                    std::memset(number_of(f), ' ', 16);
                f.last_index = index;
            }
            if (i == kDesignation) designation(f);
            return to_sub(f, i, message, a, b);
        }
        case msg::kFldEnter: {
            // Later key, re-edit and leave messages go to this sub-field. A field number that is
            // not ours gives -1, and to_sub then answers 0.
            f.current = static_cast<int16_t>(sub_of(f, arg16(b)));
            return to_sub(f, f.current, message, a, b);
        }
        case msg::kFldReedit: {
            // The sub-field handles the message first; follow then works from the values in the
            // buffers.
            const int32_t answer = to_sub(f, f.current, message, a, b);
            follow(f, false);
            return answer;
        }
        case msg::kFldLeave: {
            const int32_t answer = to_sub(f, f.current, message, a, b);
            // A negative answer goes back at once, before the other sub-fields or the marker are
            // touched.
            if (answer < 0) return answer;
            follow(f, true);
            // The leave answer carries the state of the input just ended.
            if ((f.flags & 32) != 0 && ((answer | send(f, f.current, msg::kFldState)) & 0x100) != 0) {
                BFENVST(int16_t{1});
                // After a number without a point the marker is only erased; after a position it is
                // drawn even where no point lies.
                mark(f, !(f.current == kNumber && cells(f).index <= 0));
                BFENVST(int16_t{2});
            }
            return answer;
        }
        case msg::kFldPick: {
            const int i = sub_of(f, arg16(b));
            int32_t answer = to_sub(f, i, message, a, b);
            if (i == kNumber) {
                // Only the number sub-field takes part. With a equal to 1 and bit 1 set, 2 is
                // added to its answer; with another a, both marker bits are cleared, so flags
                // 0x121 become 0x100 and later messages draw no marker.
                if (arg16(a) == 1 && (f.flags & 1) != 0) answer += 2;
                if (arg16(a) != 1) f.flags = static_cast<int16_t>(f.flags & ~(1 | 32));
            }
            return answer;
        }
        case msg::kFldRedraw: {
            const int i = sub_of(f, arg16(b));
            const int32_t answer = to_sub(f, i, message, a, b);
            // Tied to the number sub-field, so redrawing a whole mask draws the marker once and
            // not for each sub-field.
            if (i == kNumber && (f.flags & 1) != 0) mark(f, true);
            return answer;
        }
        case kSystems: {
            const int16_t* s = static_cast<const int16_t*>(a);
            // System 0 is replaced by the project's main system at this moment; a later change of
            // the main system does not reach the field.
            f.position_system = s[0] != 0 ? s[0] : static_cast<int16_t>(PDB_INFO(int16_t{20}));
            f.height_system = s[1] != 0 ? s[1] : static_cast<int16_t>(PDB_INFO(int16_t{21}));
            return f.objects[kEasting] > 0 ? MAF_KOOR_SETZ(int16_t{0}, f.objects[kEasting]) : int16_t{0};
        }
        case kListSystems: {
            // Reads the eight bytes packed by MAF_PUKKLI: 16 bits at 0, 32 bits at 2 and 16 bits
            // at 6.
            const auto* v = static_cast<const uint8_t*>(a);
            return f.objects[kNumber] > 0
                       ? MAF_PN_SETZ(velk::get_i16(v), f.objects[kNumber],
                                     static_cast<velk::addr32_t>(velk::get_i32(v + 2)), velk::get_i16(v + 6))
                       : int16_t{-1};
        }
        case kSymbol: {
            const int16_t* v = static_cast<const int16_t*>(a);
            if (v[0] == 0) {
                f.symbol = v[1];
                f.library_symbol = 0;
            } else {
                f.library_symbol = v[1];
                f.symbol = 0;
            }
            // A size of 0 or less keeps the one in use, so a caller can change the symbol alone.
            if (v[2] > 0) f.size = v[2];
            return 0;
        }
        case kColours: {
            const int16_t* v = static_cast<const int16_t*>(a);
            f.colour1 = v[0];
            f.colour2 = v[1];
            return 0;
        }
        case kRedrawMarker:
            if ((f.flags & 32) != 0) mark(f, true);
            return 0;
        case kQuery: {
            const int16_t query = arg16(a);
            if (query == 1) {
                for (int i = 0; i < kSubs; ++i) {
                    if (f.objects[i] <= 0) continue;
                    int16_t zero = 0, field = f.fields[i];
                    // One sub-field with state bit 512 is enough for answer 1. An object serving
                    // two sub-fields is asked for each with its own field number.
                    if ((POZ_CALL(msg::kFldState, f.objects[i], &zero, &field) & 512) != 0) return 1;
                }
                return 0;
            }
            if (query == 2)
                return cells(f).index > 0 || (get(f.easting) != kUndefined && get(f.northing) != kUndefined) ? 1 : 0;
            return -1;
        }
        default: break;
    }
    // For these messages b is not taken as a field number (for a key it holds the key), so they go
    // to the sub-field with the cursor.
    if (message == msg::kFldKey || (message >= msg::kFldFocusFirst && message <= msg::kFldFocusLast))
        return to_sub(f, f.current, message, a, b);
    return to_sub(f, sub_of(f, arg16(b)), message, a, b);
}

int32_t call(int16_t message, int16_t handle, void* a) {
    int16_t none = 0;
    return POZ_CALL(message, handle, a, &none);
}

}  // namespace
}  // namespace ptmgr

using namespace ptmgr;

// Makes the registry record first, because the sub-fields need addresses from its cells, then the
// sub-fields in the order of their field numbers. Returns the handle, or -1 after deleting what
// was made.
int16_t MAF_PUK(const int16_t& flags, const velk::addr32_t& number, const velk::addr32_t& easting,
                const velk::addr32_t& northing, const velk::addr32_t& height, const velk::addr32_t& code,
                const int16_t& field) {
    if (number == 0 || easting == 0 || northing == 0) return -1;
    const PozHandler h = MAF_PUK_HAND;
    const int16_t zero = 0;
    const int16_t handle = POZ_NEU(zero, h, int16_t{2}, zero, zero);
    if (handle < 0) return -1;
    // Looked up anew at each use: making another object can move the record, so a pointer kept
    // across a creation could be stale.
    const auto record = [handle] {
        velk::addr32_t at = 0;
        POZ_ZEIG(handle, at);
        return velk::from_addr<PickField>(at);
    };
    PickField* f = record();
    f->flags = flags;
    f->number = number;
    f->easting = easting;
    f->northing = northing;
    f->height = height != 0 ? height : velk::to_addr(&cells(*f).height);
    f->code = code != 0 ? code : velk::to_addr(&cells(*f).code);
    f->position_system = static_cast<int16_t>(PDB_INFO(int16_t{20}));
    f->height_system = static_cast<int16_t>(PDB_INFO(int16_t{21}));
    // Copied out of the record now, since f must not be used after the next object is made; the
    // heap addresses themselves stay valid.
    const velk::addr32_t state = velk::to_addr(&cells(*f).number_state), index = velk::to_addr(&cells(*f).index),
                         text = velk::to_addr(cells(*f).designation);
    const velk::addr32_t height_at = f->height, code_at = f->code;
    const auto fail = [handle] {
        POZ_LOE(handle);
        return int16_t{-1};
    };
    const auto take = [&](int sub, int16_t object, int16_t n) {
        PickField* r = record();
        r->objects[sub] = object;
        r->fields[sub] = n;
    };
    // Numbers are given without gaps. With field 10 and every sub-field present, number to height
    // take 10 to 15; with bit 16384 set, the number is 10, the coordinates 11 and 12 and the
    // height 13.
    int16_t n = field;
    const int16_t number_state = (flags & 256) != 0 ? int16_t{0} : int16_t{7};
    // 515 is 512 + 2 + 1: in the number field these allow the graphics button, refuse a number
    // without a point and accept an empty one.
    const int16_t pn = MAF_PNALT(int16_t{515}, number_state, number, state, n);
    if (pn <= 0) return fail();
    take(kNumber, pn, n++);
    const uint32_t picker = (flags & 16384) == 0 ? site_routine("MAF_DKOD") : 0;
    if (picker != 0) {
        // The site plan's code picker of point codes: its code and, without
        // flag bit 15, its designation on the next field.
        const bool with_designation = (flags & 32768) == 0;
        const int16_t options = with_designation ? int16_t{259} : int16_t{258}, points = 0;
        const auto make = reinterpret_cast<DkodField>(static_cast<uintptr_t>(picker));
        const int16_t c = make(options, points, code_at, text, n);
        if (c <= 0) return fail();
        take(kCode, c, n++);
        // The same object under a second field number; the designation is not an object of its own
        // here.
        if (with_designation) take(kDesignation, c, n++);
    } else if ((flags & 16384) == 0) {
        // Without the site-plan library: the code and its designation from
        // the code table, shown.
        const int16_t c = EDT_INT(zero, int16_t{4}, int16_t{7}, code_at, int16_t{2}, n);
        if (c <= 0) return fail();
        take(kCode, c, n++);
        if ((flags & 32768) == 0) {
            const int16_t d = EDT_TEXT(zero, int16_t{40}, zero, zero, text, int16_t{40}, n);
            if (d <= 0) return fail();
            take(kDesignation, d, n++);
        }
    }
    // The mask 0x710 lets bits 0x10, 0x100, 0x200 and 0x400 of the caller's flags through to the
    // coordinate field.
    const int16_t koor = MAF_KOOR(static_cast<int16_t>(flags & 0x710), easting, northing, index, n);
    if (koor <= 0) return fail();
    take(kEasting, koor, n++);
    take(kNorthing, koor, n++);
    if ((flags & 8192) == 0) {
        const int16_t r = EDT_REAL(zero, int16_t{10}, int16_t{4}, int16_t{7}, height_at, int16_t{8}, n);
        if (r <= 0) return fail();
        take(kHeight, r, n);
    }
    return handle;
}

int16_t MAF_PUKKSY(const int16_t&, const int16_t& handle, const int16_t& position_system,
                   const int16_t& height_system) {
    int16_t systems[2] = {position_system, height_system};
    return static_cast<int16_t>(call(kSystems, handle, systems));
}

int16_t MAF_PUKKLI(const int16_t& mode, const int16_t& handle, const int32_t& value4, const int16_t& value2) {
    // Packed by hand, because a plain struct would normally pad the 32-bit value to offset 4,
    // while the handler reads it at offset 2.
    uint8_t v[8];
    velk::put_le16(v, static_cast<uint16_t>(mode));
    velk::put_le32(v + 2, static_cast<uint32_t>(value4));
    velk::put_le16(v + 6, static_cast<uint16_t>(value2));
    return static_cast<int16_t>(call(kListSystems, handle, v));
}

int16_t MAF_PUKKOT(const int16_t& kind, const int16_t& handle, const int16_t& symbol, const int16_t& size) {
    // Kind 0 makes symbol a point symbol, another kind a library symbol.
    int16_t v[3] = {kind, symbol, size};
    return static_cast<int16_t>(call(kSymbol, handle, v));
}

int16_t MAF_PUKKOF(const int16_t&, const int16_t& handle, const int16_t& colour1, const int16_t& colour2) {
    int16_t v[2] = {colour1, colour2};
    return static_cast<int16_t>(call(kColours, handle, v));
}

int16_t MAF_PUKZEI(const int16_t&, const int16_t& handle) {
    int16_t none = 0;
    return static_cast<int16_t>(call(kRedrawMarker, handle, &none));
}

// Query 1 asks whether a sub-field reports state bit 512, query 2 whether a point or a full
// position is there; other queries answer -1.
int16_t MAF_PUKINF(const int16_t& query, const int16_t& handle) {
    int16_t q = query;
    const int32_t r = call(kQuery, handle, &q);
    return static_cast<int16_t>(r);
}

int32_t MAF_PUK_HAND(const int16_t& message, void* record, void* a, void* b) { return handler(message, record, a, b); }
