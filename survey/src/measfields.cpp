// Measuring value fields: an outer object around an inner number field
// that adds the measuring key and keeps the caller's picked point in step
// with the value. A value the user retypes by more than a millimetre no
// longer belongs to the picked point, so the picked flag and index go.
#include "survey/measfields.h"

#include <cmath>
#include <cstring>

#include "field_common.h"
#include "ptbase/pdb.h"
#include "screen/registry.h"
#include "survey/geodesy.h"
#include "survey/measuring.h"
#include "survey/utils.h"
#include "velk/angles.h"
#include "velk/buttons.h"
#include "velk/choice.h"
#include "velk/edit.h"
#include "velk/le.h"
#include "velk/messages.h"
#include "velk/msgbox.h"

namespace {

using survey::field::arg16;
using survey::field::record_of;
using survey::field::send;

namespace msg = velk::msg;

constexpr int16_t kMeasureKey = 3000, kKeyUsed = 1000, kSwitchKind = 3;
constexpr int16_t kCentreRule = 1041, kRadiusFromPick = 1051, kHasValue = 1000;
constexpr int16_t kNegativeRadius = 7613;
constexpr int16_t kCancelled = 9999;
// Largest difference still taken as no change. It is compared with lengths and, in a direction
// field, with the angle value as well.
constexpr double kSame = 0.001;
// Stands for no value. As the last value of a line field it differs from any ordinary number, so
// the comparison on leaving counts such a number as retyped.
constexpr double kEmpty = 1.0e300;
constexpr int32_t kMeasured = 0x0103;  // state bits 0 and 1, and changed by measuring
constexpr int32_t kChanged = 0x0100;

// The accessors take address 0 as a variable the caller did not supply: reading it gives 0 and
// writing it does nothing, so the code below needs no test of its own for optional variables.
double f64(velk::addr32_t at) { return at == 0 ? 0.0 : velk::get_f64(velk::from_addr<uint8_t>(at)); }
void put_f64(velk::addr32_t at, double v) {
    if (at != 0) velk::put_f64(velk::from_addr<uint8_t>(at), v);
}
int32_t i32(velk::addr32_t at) {
    return at == 0 ? 0 : static_cast<int32_t>(velk::get_le32(velk::from_addr<uint8_t>(at)));
}
void put_i32(velk::addr32_t at, int32_t v) {
    if (at != 0) velk::put_le32(velk::from_addr<uint8_t>(at), static_cast<uint32_t>(v));
}

// A handle of 0 or less means there is no inner field, as after creation and before the define
// message. Messages are then answered with 0 and not passed on.
int32_t forward(int16_t inner, int16_t message, void* a, void* b) {
    return inner > 0 ? POZ_CALL(message, inner, a, b) : 0;
}

// A measured value into the inner field, read again as changed, so that
// the mask answers a change to its caller; the answer of the measuring key.
int32_t mark_measured(int16_t inner, int16_t field) {
    send(msg::kFldReedit, inner, 0, field);
    return send(msg::kFldState, inner, 0, field) | kChanged;
}

int16_t display_state(int16_t options) { return (options & 0x100) != 0 ? int16_t{0} : int16_t{7}; }

// ---- Distance from a line and direction from a point ----

enum Kind : int16_t { kDistance = 0, kDirection = 1 };

#pragma pack(push, 2)
// The part after the head is filled in one piece by the define message, so the local record built
// in make_line_field and the one behind the handle must share this layout. The addresses point to
// the caller's own variables, which have to live as long as the field.
struct LineField {
    screen::PozHeader head;
    int16_t kind;
    int16_t options;
    // given1 and given2 say whether the reference is known: a distance needs both, a direction
    // looks at given1 alone. All flags and the index are 32 bits wide here, unlike the 16-bit
    // flags of the radius field.
    velk::addr32_t value, picked_e, picked_n, index, ref_e, ref_n, ref_dir, given1, given2, picked;
    int16_t field;
    int16_t inner;
    // Set once the pick message arrives and option 0x10 is present. Until then the measuring key
    // is neither shown nor taken.
    int16_t allowed;
    // Combined into the answers to leave and state. Entering the field takes the changed bit away
    // again, while bits 0 and 1 stay.
    int32_t status;
    // Values are calculated from this copy, not from the caller's variables, so a later difference
    // between the two shows that the reference has moved.
    double copy[3];  // reference easting, northing, direction
    double last;     // the last measured value
};
#pragma pack(pop)
// Size without the head, so that clearing and defining the record leave the header, with its
// handle, untouched.
constexpr size_t kLineBody = sizeof(LineField) - sizeof(screen::PozHeader);

bool reference_counts(const LineField& f) {
    if (f.kind == kDistance) return i32(f.given1) != 0 && i32(f.given2) != 0;
    return i32(f.given1) != 0;
}

// A direction field leaves the third element at the 0 it was defined with; remeasure puts 0.0 in
// the same place, so that element cannot report a move.
void copy_reference(LineField& f) {
    f.copy[0] = f64(f.ref_e);
    f.copy[1] = f64(f.ref_n);
    if (f.kind == kDistance) f.copy[2] = f64(f.ref_dir);
}

// The field's value for a point, from the copied reference.
double value_at(const LineField& f, double e, double n) {
    if (f.kind == kDistance) {
        // The sine is the easting part and the cosine the northing part, so directions count from
        // north towards east: t = 0 gives (0, 1), a line running north.
        const double t = WNK_EINA(f.copy[2]);
        return LGZ_ABST(f.copy[0], f.copy[1], std::sin(t), std::cos(t), e, n);
    }
    return WNK_AUSA(LGZ_WI2P(f.copy[0], f.copy[1], e, n));
}

// Runs a measurement for the field and stores either a value entered directly or a point with the
// value calculated from it. The key is overwritten through the reference to tell the sender that
// it was used.
int32_t measure_line(int16_t handle, int16_t& key) {
    LineField* f = record_of<LineField>(handle);
    if (f == nullptr) return 0;
    const bool counts = reference_counts(*f);
    int16_t meter = 0;
    const int16_t zero = 0;
    // The kind of measuring depends on what is known: along the reference line, around the
    // reference point, or plain coordinates when the reference does not count.
    if (f->kind == kDistance && counts) {
        const double t = WNK_EINA(f->copy[2]);
        meter = LGZ_ABSG(zero, f->copy[0], f->copy[1], std::sin(t), std::cos(t));
    } else if (f->kind == kDirection && counts) {
        meter = LGZ_RIWI(zero, f->copy[0], f->copy[1]);
    } else {
        meter = LGZ_KOORD(zero);
    }
    survey::Measured m;
    // The point picked earlier goes into the measurement with m, so m has to be filled before the
    // call.
    m.easting = f64(f->picked_e);
    m.northing = f64(f->picked_n);
    // Three consecutive numbers are passed on: 7601, 7602 and 7603 for a distance, 7620, 7621 and
    // 7622 for a direction.
    const int16_t base = f->kind == kDistance ? int16_t{7601} : int16_t{7620};
    survey::measure_point(meter, base, static_cast<int16_t>(base + 1), static_cast<int16_t>(base + 2), m);
    // Set before the test for cancelling, so a cancelled measurement also uses up the key.
    key = kKeyUsed;
    // The record is looked up again because the field may be gone once measuring returns; the old
    // pointer must not be used past this point.
    f = record_of<LineField>(handle);
    if (f == nullptr || m.code == kCancelled) return 0;
    const char letter = f->kind == kDistance ? 'A' : 'W';
    // With the field's own letter m.easting holds the finished value, not a coordinate, so there
    // is no point to follow and the picked flag is cleared.
    if (m.letter == letter) {
        put_f64(f->value, m.easting);
        put_i32(f->picked, 0);
        put_i32(f->index, m.index);
    } else {
        // Without a counting reference the value is 0, but the point is still stored below. Once
        // the reference is known and differs from the copy, remeasure can calculate the value from
        // that point.
        const double v = reference_counts(*f) ? value_at(*f, m.easting, m.northing) : 0.0;
        put_f64(f->value, v);
        put_f64(f->picked_e, m.easting);
        put_f64(f->picked_n, m.northing);
        put_i32(f->index, m.index);
        put_i32(f->picked, 1);
        // Remembering the calculated value lets the leave message tell a retyped value from the
        // measured one; without it the pick would be lost on leaving.
        f->last = v;
    }
    f->status |= kMeasured;
    return mark_measured(f->inner, f->field);
}

// Another field changed: a moved reference moves the value of a picked
// point. The distance follows only a line that counts; the direction
// follows its reference point whatever its flag.
int32_t remeasure(LineField& f) {
    if (f.kind == kDistance && !reference_counts(f)) return 0;
    // All three elements are read before comparing, so that the copy is later replaced as a whole
    // and does not mix old and new coordinates.
    const double now[3] = {f64(f.ref_e), f64(f.ref_n), f.kind == kDistance ? f64(f.ref_dir) : 0.0};
    bool moved = false;
    // Small moves add up, because the copy stays as it was until the limit is passed: two shifts
    // of 0.0006 leave a difference of 0.0012, and the second one triggers the recalculation.
    for (int i = 0; i < 3; ++i) moved = moved || std::fabs(now[i] - f.copy[i]) > kSame;
    if (!moved) return 0;
    // The copy is renewed even when no point is picked, since the next measurement takes its
    // reference from it.
    std::memcpy(f.copy, now, sizeof now);
    if (i32(f.picked) == 0) return 0;
    put_f64(f.value, value_at(f, f64(f.picked_e), f64(f.picked_n)));
    // The value was changed behind the inner field's back, so that field has to load it again to
    // show it.
    return send(msg::kFldReload, f.inner, 0, f.field);
}

// Handles the messages of both line kinds. What is not dealt with here goes to the inner field,
// mostly under the condition that b holds this field's number.
int32_t line_handler(const int16_t& message, void* record, void* a, void* b) {
    // The size is answered before the record is looked at, because it is needed to create the
    // record.
    if (message == screen::kPozMsgSize) return sizeof(LineField);
    auto* f = static_cast<LineField*>(record);
    // In a key message b holds the key and not a field number, so that case must not rely on this
    // flag.
    const bool own = arg16(b) == f->field;
    switch (message) {
        case screen::kPozMsgCreated:
            std::memset(reinterpret_cast<uint8_t*>(f) + sizeof(screen::PozHeader), 0, kLineBody);
            // Zero would be a genuine distance or direction, so the cleared record gets the empty
            // mark instead.
            f->last = kEmpty;
            return 0;
        case screen::kPozMsgDeleted:
            // The outer field owns the inner one and deletes it along with itself.
            if (f->inner > 0) POZ_LOE(f->inner);
            f->inner = 0;
            return 0;
        case msg::kFldDefine:
            // Replaces everything after the head, including what creation has just set; the sender
            // must supply a complete body of this size.
            if (a != nullptr) std::memcpy(reinterpret_cast<uint8_t*>(f) + sizeof(screen::PozHeader), a, kLineBody);
            return 0;
        case msg::kFldEnable:
        case msg::kFldDisable: {
            if (!own) return 0;
            const int32_t answer = forward(f->inner, message, a, b);
            // The measuring key is switched together with the field, so that it cannot be shown
            // for a field that takes no input.
            if (f->allowed != 0) MSK_SCHALT(message, kSwitchKind, f->head.handle, f->field);
            return answer;
        }
        case msg::kFldBind:
        case msg::kFldButtons: {
            if (!own) return 0;
            // Fixes the starting reference, so that remeasure reports moves made from here on and
            // not the first reading itself.
            copy_reference(*f);
            const int32_t answer = forward(f->inner, message, a, b);
            // The buttons message shows the key whatever the inner field says; binding shows it
            // only if bit 0 of the inner answer is set.
            if (f->allowed != 0 && (message == msg::kFldButtons || (answer & 1) != 0))
                MSK_SCHALT(message, kSwitchKind, f->head.handle, f->field);
            return answer;
        }
        // Not limited to the own number: the change that matters here comes from the fields
        // holding the reference.
        case msg::kFldChanged: return remeasure(*f);
        case msg::kFldEnter: {
            int32_t answer = 0;
            if (own) {
                answer = forward(f->inner, message, a, b);
                f->status &= ~kChanged;
            }
            // The distance takes its value afresh whenever any input begins.
            if (f->kind == kDistance) f->last = f64(f->value);
            return answer;
        }
        case msg::kFldKey: {
            const int16_t key = arg16(b);
            // The key comes in two forms, the plain 3000 or 3000 plus the field number, so field
            // 12 takes 3000 and 3012. Anything else is ordinary input for the inner field.
            if (f->allowed != 0 && b != nullptr && (key == kMeasureKey || key == kMeasureKey + f->field))
                return measure_line(f->head.handle, *static_cast<int16_t*>(b));
            return forward(f->inner, message, a, b);
        }
        case msg::kFldLeave: {
            const int32_t answer = forward(f->inner, message, a, b) | f->status;
            // While the focus is kept the input is not finished, so the pick stays. Otherwise the
            // limit decides: after 12.500 a value of 12.5004 keeps the point, and 12.502 drops
            // flag and index.
            if ((answer & msg::kFldAnswerFocusKept) == 0 && std::fabs(f64(f->value) - f->last) > kSame) {
                put_i32(f->picked, 0);
                put_i32(f->index, 0);
            }
            return answer;
        }
        case msg::kFldState: return own ? forward(f->inner, message, a, b) | f->status : 0;
        case msg::kFldPick:
            // Permission needs both the message with 1 and the option bit; a message with another
            // number does not withdraw it.
            if (arg16(a) == 1 && (f->options & 0x10) != 0) f->allowed = 1;
            return 0;
        default: break;
    }
    // Focus and check messages reach the inner field whatever number they carry; the remaining
    // ones need the own number.
    if ((message >= msg::kFldFocusFirst && message <= msg::kFldFocusLast) || message == msg::kFldCheck)
        return forward(f->inner, message, a, b);
    return own ? forward(f->inner, message, a, b) : 0;
}

// Builds the outer window, then the inner number field, and joins them with the define message.
// The result is the outer handle, or a negative number on failure.
int16_t make_line_field(Kind kind, const int16_t& options, const velk::addr32_t* vars, int16_t field) {
    const PozHandler h = line_handler;
    const int16_t zero = 0;
    const int16_t handle = POZ_NEU(zero, h, int16_t{screen::kPozWindowBound}, zero, zero);
    if (handle < 0) return handle;
    // The stored options lose the high byte, but the display state below is taken from the full
    // value: 0x110 is stored as 0x10 and still gives display state 0 through bit 0x100.
    const int16_t kept = static_cast<int16_t>(options & 0xFF);
    const int16_t decimals = V_NK_ANZ(kind == kDistance ? int16_t{5} : int16_t{3});
    const int16_t inner = EDT_REAL(zero, int16_t{10}, decimals, display_state(options), vars[0], int16_t{8}, field);
    // An inner handle of 0 is a failure too and becomes -1, so callers can test for a negative
    // result alone.
    if (inner <= 0) return inner < 0 ? inner : int16_t{-1};
    LineField def{};
    def.kind = kind;
    def.options = kept;
    // Member by member: the record is packed, no pointers into it.
    def.value = vars[0];
    def.picked_e = vars[1];
    def.picked_n = vars[2];
    def.index = vars[3];
    def.ref_e = vars[4];
    def.ref_n = vars[5];
    def.ref_dir = vars[6];
    def.given1 = vars[7];
    def.given2 = vars[8];
    def.picked = vars[9];
    def.field = field;
    def.inner = inner;
    // Needed although creation sets it as well, because the define message overwrites the whole
    // body.
    def.last = kEmpty;
    int16_t length = static_cast<int16_t>(kLineBody);
    POZ_CALL(msg::kFldDefine, handle, reinterpret_cast<uint8_t*>(&def) + sizeof(screen::PozHeader), &length);
    return handle;
}

}  // namespace

int16_t MAF_ABSTAND(const int16_t& options, const velk::addr32_t& distance, const velk::addr32_t& picked_easting,
                    const velk::addr32_t& picked_northing, const velk::addr32_t& index,
                    const velk::addr32_t& line_easting, const velk::addr32_t& line_northing,
                    const velk::addr32_t& line_direction, const velk::addr32_t& point_given,
                    const velk::addr32_t& direction_given, const velk::addr32_t& picked, const int16_t& field) {
    // The order is fixed: make_line_field takes the addresses by position, so a change here has to
    // be repeated there.
    const velk::addr32_t vars[] = {distance,      picked_easting, picked_northing, index,           line_easting,
                                   line_northing, line_direction, point_given,     direction_given, picked};
    return make_line_field(kDistance, options, vars, field);
}

int16_t MAF_RIWI(const int16_t& options, const velk::addr32_t& direction, const velk::addr32_t& picked_easting,
                 const velk::addr32_t& picked_northing, const velk::addr32_t& index,
                 const velk::addr32_t& reference_easting, const velk::addr32_t& reference_northing,
                 const velk::addr32_t& reference_given, const velk::addr32_t& picked, const int16_t& field) {
    // The two zeros stand for the line direction and the second flag, which a direction from a
    // point does not have. They keep the places the shared constructor expects.
    const velk::addr32_t vars[] = {
        direction, picked_easting, picked_northing, index, reference_easting, reference_northing, 0, reference_given,
        0,         picked};
    return make_line_field(kDirection, options, vars, field);
}

namespace {

// ---- Radius around a centre ----

#pragma pack(push, 2)
struct RadiusField {
    screen::PozHeader head;
    // Bit 0x1 permits measuring, 0x2 refuses negative radii, 0x100 turns the centre rule off and
    // 0x200 selects which value counts as empty.
    int16_t options;
    // The flags centre_given and picked are 16 bits wide and the index 32 bits; reading them with
    // the wrong accessor would take in neighbouring memory. The number may be 0 when the caller's
    // buffer is too short.
    velk::addr32_t centre_e, centre_n, centre_given, radius, number, index, picked_e, picked_n, picked;
    int16_t field;
    int16_t inner;
    int16_t allowed;
    // Remembers the last switching, so that centre_rule acts on a change alone. It also blocks the
    // key while it is hidden.
    int16_t shown;  // the measuring key is shown
    int32_t status;
};
#pragma pack(pop)
constexpr size_t kRadiusBody = sizeof(RadiusField) - sizeof(screen::PozHeader);

int16_t i16(velk::addr32_t at) { return at == 0 ? int16_t{0} : velk::get_i16(velk::from_addr<uint8_t>(at)); }
void put_i16(velk::addr32_t at, int16_t v) {
    if (at != 0) velk::put_le16(velk::from_addr<uint8_t>(at), static_cast<uint16_t>(v));
}

double empty_radius(const RadiusField& r) { return (r.options & 0x200) != 0 ? kEmpty : 0.0; }

// The radius from the centre to the picked point; false when they coincide.
bool radius_to(const RadiusField& r, double e, double n) {
    const double centre[2] = {f64(r.centre_e), f64(r.centre_n)}, point[2] = {e, n};
    double t = 0.0, s = 0.0;
    int16_t status = 0;
    V_HA_GEO_1(centre, point, t, s, status);
    // On failure the caller's radius keeps its previous value.
    if (status != 0) return false;
    put_f64(r.radius, s);
    return true;
}

// Shows the measuring key only while a centre is given.
void centre_rule(RadiusField& r) {
    if (r.allowed == 0 || (r.options & 0x100) != 0) return;
    // Exactly 1 means given; any other value of the flag hides the key.
    const bool centre = i16(r.centre_given) == 1;
    if (!centre && r.shown != 0) {
        MSK_SCHALT(msg::kFldDisable, kSwitchKind, r.head.handle, r.field);
        r.shown = 0;
    } else if (centre && r.shown == 0) {
        MSK_SCHALT(msg::kFldEnable, kSwitchKind, r.head.handle, r.field);
        r.shown = 1;
    }
}

// The counterpart of measure_line for a radius. With a centre it measures around it, without one
// it takes plain coordinates.
int32_t measure_radius(int16_t handle, int16_t& key) {
    RadiusField* r = record_of<RadiusField>(handle);
    if (r == nullptr) return 0;
    const int16_t zero = 0;
    const bool centre = i16(r->centre_given) == 1;
    const int16_t meter = centre ? LGZ_KREIS(zero, f64(r->centre_e), f64(r->centre_n)) : LGZ_KOORD(zero);
    // No measurement could be started, so the key is left unchanged and does not count as used.
    if (meter <= 0) return 0;
    survey::Measured m;
    m.easting = f64(r->picked_e);
    m.northing = f64(r->picked_n);
    survey::measure_point(meter, int16_t{7610}, int16_t{7611}, int16_t{7612}, m);
    key = kKeyUsed;
    // As with the line fields, the record is fetched afresh, since it may not have outlived the
    // measurement.
    r = record_of<RadiusField>(handle);
    if (r == nullptr || m.code == kCancelled) return 0;
    // With this letter m.easting is the radius itself. The picked flag goes, so a later request to
    // recalculate from the point leaves the entered radius alone.
    if (m.letter == 'A') {
        put_f64(r->radius, m.easting);
        put_i16(r->picked, 0);
    } else if (i16(r->centre_given) == 1) {
        char number[16];
        // The number is padded with blanks and has no terminating zero. A point without an index,
        // or one that cannot be read, yields 16 blanks instead of the number of an earlier point.
        std::memset(number, ' ', sizeof number);
        ptbase::PKT_SATZ point{};
        if (m.index > 0 && PDB_PLES(zero, m.index, point) == 0) std::memcpy(number, point.number, sizeof number);
        radius_to(*r, m.easting, m.northing);
        put_i16(r->picked, 1);
        put_f64(r->picked_e, m.easting);
        put_f64(r->picked_n, m.northing);
        if (r->number != 0) std::memcpy(velk::from_addr<char>(r->number), number, sizeof number);
        put_i32(r->index, m.index);
    } else {
        // A point alone gives no radius without a centre, so the value is set to 0 and the stored
        // point is left as it was.
        put_f64(r->radius, 0.0);
    }
    r->status |= kMeasured;
    return mark_measured(r->inner, r->field);
}

// Works like line_handler, with three messages added: whether a value is present, the centre rule,
// and the radius calculated anew from the picked point. These three are answered without checking
// the field number.
int32_t radius_handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(RadiusField);
    auto* r = static_cast<RadiusField*>(record);
    const bool own = arg16(b) == r->field;
    const int16_t handle = r->head.handle;
    switch (message) {
        case screen::kPozMsgCreated:
            std::memset(reinterpret_cast<uint8_t*>(r) + sizeof(screen::PozHeader), 0, kRadiusBody);
            return 0;
        case screen::kPozMsgDeleted:
            if (r->inner > 0) POZ_LOE(r->inner);
            r->inner = 0;
            return 0;
        case msg::kFldDefine:
            if (a != nullptr) std::memcpy(reinterpret_cast<uint8_t*>(r) + sizeof(screen::PozHeader), a, kRadiusBody);
            return 0;
        case msg::kFldEnable:
        case msg::kFldDisable: {
            if (!own) return 0;
            const int32_t answer = forward(r->inner, message, a, b);
            if (r->allowed != 0) {
                MSK_SCHALT(message, kSwitchKind, handle, r->field);
                // Must follow each switching of the key, or centre_rule would compare with a stale
                // state.
                r->shown = message == msg::kFldEnable ? int16_t{1} : int16_t{0};
            }
            return answer;
        }
        case msg::kFldBind:
        case msg::kFldButtons: {
            if (!own) return 0;
            const int32_t answer = forward(r->inner, message, a, b);
            if (r->allowed != 0) {
                MSK_SCHALT(message, kSwitchKind, handle, r->field);
                // The key is first taken as shown, then the rule hides it if no centre is given.
                // The order matters, as the rule does nothing when the flag already matches the
                // centre.
                r->shown = 1;
                send(kCentreRule, handle, 0, r->field);
            }
            return answer;
        }
        case msg::kFldChanged:
            if (own) send(kCentreRule, handle, 0, r->field);
            return 0;
        case msg::kFldEnter: {
            const int32_t answer = forward(r->inner, message, a, b);
            r->status &= ~kChanged;
            return answer;
        }
        case msg::kFldKey: {
            const int16_t key = arg16(b);
            if (r->allowed != 0 && b != nullptr && (key == kMeasureKey || key == kMeasureKey + r->field))
                return r->shown != 0 ? measure_radius(handle, *static_cast<int16_t*>(b)) : 0;
            const int32_t answer = forward(r->inner, message, a, b);
            // Typing that alters the radius separates it from the picked point at once, so this
            // field needs no remembered value to compare on leaving.
            if ((answer & kChanged) != 0) put_i16(r->picked, 0);
            return answer;
        }
        case msg::kFldLeave: {
            int32_t answer = forward(r->inner, message, a, b) | r->status;
            // With option 0x2 a negative radius brings up a message, and the added answer bit
            // keeps the focus here until the value is corrected.
            if ((r->options & 0x2) != 0 && f64(r->radius) < 0.0) {
                const char none = 0;
                MLD_ALLG(int16_t{0}, int16_t{0}, kNegativeRadius, &none, 1, int16_t{0}, int16_t{-1}, int16_t{0});
                answer |= msg::kFldAnswerFocusKept;
            }
            return answer;
        }
        case msg::kFldState: return own ? forward(r->inner, message, a, b) | r->status : 0;
        case msg::kFldPick:
            if (arg16(a) == 1 && (r->options & 0x1) != 0) r->allowed = 1;
            return 0;
        // The exact comparison is intended, as the empty value is a fixed mark. With option 0x200
        // a radius of 0 counts as a value; without it 0 means empty.
        case kHasValue: return f64(r->radius) != empty_radius(*r) ? 1 : 0;
        case kCentreRule: centre_rule(*r); return 0;
        case kRadiusFromPick:
            // Writes the caller's variable without reloading the inner field, so the sender has to
            // see to the display.
            if (i16(r->picked) == 1) radius_to(*r, f64(r->picked_e), f64(r->picked_n));
            return 0;
        default: break;
    }
    if (message >= msg::kFldFocusFirst && message <= msg::kFldFocusLast) return forward(r->inner, message, a, b);
    return own ? forward(r->inner, message, a, b) : 0;
}

// ---- Yes/no with a note ----

#pragma pack(push, 2)
struct NoteField {
    screen::PozHeader head;
    int16_t options;
    velk::addr32_t answer, note;
    // Both arrays share one index: 0 for the yes/no field, 1 for the note.
    int16_t fields[2];
    int16_t inners[2];
    int16_t input;  // 0 the yes/no field, 1 the note
};
#pragma pack(pop)
constexpr size_t kNoteBody = sizeof(NoteField) - sizeof(screen::PozHeader);

// Gives -1 for a number belonging to neither part, which to_part turns into the answer 0.
int part_of(const NoteField& n, int16_t field) {
    for (int i = 0; i < 2; ++i)
        if (n.fields[i] == field) return i;
    return -1;
}

int32_t to_part(const NoteField& n, int part, int16_t message, void* a, void* b) {
    return part < 0 ? 0 : forward(n.inners[part], message, a, b);
}

// The note takes input only while the answer is yes.
int32_t note_rule(const NoteField& n) {
    // Any answer other than 1, including a missing variable, disables the note.
    const int16_t message = i16(n.answer) == 1 ? msg::kFldEnable : msg::kFldDisable;
    return send(message, n.inners[1], 0, n.fields[1]);
}

// Passes messages to one of two inner fields: by field number where the message carries one,
// otherwise by the part that was entered last.
int32_t note_handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(NoteField);
    auto* n = static_cast<NoteField*>(record);
    const int part = part_of(*n, arg16(b));
    switch (message) {
        case screen::kPozMsgCreated:
            std::memset(reinterpret_cast<uint8_t*>(n) + sizeof(screen::PozHeader), 0, kNoteBody);
            return 0;
        case screen::kPozMsgDeleted:
            for (int16_t& h : n->inners)
                if (h > 0) POZ_LOE(h), h = 0;
            return 0;
        case msg::kFldDefine:
            if (a != nullptr) std::memcpy(reinterpret_cast<uint8_t*>(n) + sizeof(screen::PozHeader), a, kNoteBody);
            return 0;
        case msg::kFldBind:
            if (part != 1) return to_part(*n, part, message, a, b);
            to_part(*n, 1, message, a, b);
            // The rule has to come after the note is bound, so that the note starts in the state
            // the present answer demands.
            return note_rule(*n);
        case msg::kFldEnter:
            // Kept because key and leave messages are routed by it; an unknown number leaves the
            // previous part in charge.
            if (part >= 0) n->input = static_cast<int16_t>(part);
            return to_part(*n, part, message, a, b);
        case msg::kFldLeave: {
            const int32_t answer = to_part(*n, n->input, message, a, b);
            if (n->input != 0) return answer;
            // Leaving the yes/no field may have changed the answer, so the note is switched first
            // and then reloaded to show its new state.
            note_rule(*n);
            return send(msg::kFldReload, n->inners[1], 0, n->fields[1]);
        }
        default: break;
    }
    // In these messages b need not be a field number, a key for instance, so the part holding the
    // input receives them.
    if ((message >= msg::kFldKey && message <= 127) || message == msg::kFldCancel)
        return to_part(*n, n->input, message, a, b);
    return to_part(*n, part, message, a, b);
}

}  // namespace

// The references are kept as addresses beyond this call, so the variables behind them must stay in
// place until the field is deleted.
int16_t MAF_RADIUS(const int16_t& options, double& centre_easting, double& centre_northing, int16_t& centre_given,
                   double& radius, char* number, int32_t number_len, int32_t& index, double& picked_easting,
                   double& picked_northing, int16_t& picked, const int16_t& field) {
    const PozHandler h = radius_handler;
    const int16_t zero = 0;
    const int16_t handle = POZ_NEU(zero, h, int16_t{screen::kPozWindowBound}, zero, zero);
    if (handle < 0) return handle;
    // Of the options, bits 0x200 and 0x400 are passed to the inner field: 0x301 arrives there as
    // 0x200, while its bit 0x100 acts through the display state.
    const int16_t inner = EDT_REAL(static_cast<int16_t>(options & 0x600), int16_t{12}, V_NK_ANZ(int16_t{5}),
                                   display_state(options), velk::to_addr(&radius), int16_t{8}, field);
    if (inner <= 0) return inner < 0 ? inner : int16_t{-1};
    RadiusField def{};
    // Stored whole, unlike in the line fields, because the handler later tests bits 0x100 and
    // 0x200.
    def.options = options;
    def.centre_e = velk::to_addr(&centre_easting);
    def.centre_n = velk::to_addr(&centre_northing);
    def.centre_given = velk::to_addr(&centre_given);
    def.radius = velk::to_addr(&radius);
    // A point number shorter than 16 characters is not written.
    def.number = number != nullptr && number_len >= 16 ? velk::to_addr(number) : 0;
    def.index = velk::to_addr(&index);
    def.picked_e = velk::to_addr(&picked_easting);
    def.picked_n = velk::to_addr(&picked_northing);
    def.picked = velk::to_addr(&picked);
    def.field = field;
    def.inner = inner;
    int16_t length = static_cast<int16_t>(kRadiusBody);
    POZ_CALL(msg::kFldDefine, handle, reinterpret_cast<uint8_t*>(&def) + sizeof(screen::PozHeader), &length);
    return handle;
}

// Takes up two field numbers, first and first + 1, so the caller must leave the second one free.
int16_t MAF_DPRO(const int16_t& options, const velk::addr32_t& answer, const velk::addr32_t& note,
                 const int16_t& first) {
    const PozHandler h = note_handler;
    const int16_t zero = 0;
    const int16_t handle = POZ_NEU(zero, h, int16_t{screen::kPozWindowBound}, zero, zero);
    if (handle < 0) return handle;
    const int16_t yes_no = MAF_JANE(zero, answer, zero, first);
    if (yes_no <= 0) return yes_no < 0 ? yes_no : int16_t{-1};
    const int16_t second = static_cast<int16_t>(first + 1);
    const int16_t text = EDT_TEXT(zero, int16_t{40}, zero, int16_t{7}, note, int16_t{100}, second);
    if (text <= 0) {
        // The outer field does not own the yes/no field before the define message, so it has to be
        // deleted here by hand.
        POZ_LOE(yes_no);
        return text < 0 ? text : int16_t{-1};
    }
    NoteField def{};
    def.options = static_cast<int16_t>(options & 0xFF);
    def.answer = answer;
    def.note = note;
    def.fields[0] = first;
    def.fields[1] = second;
    def.inners[0] = yes_no;
    def.inners[1] = text;
    int16_t length = static_cast<int16_t>(kNoteBody);
    POZ_CALL(msg::kFldDefine, handle, reinterpret_cast<uint8_t*>(&def) + sizeof(screen::PozHeader), &length);
    return handle;
}
