// The marked-point field of masks: one point given by its number or by its
// coordinates, with its code and height shown and a marker drawn at it in
// the graphics.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "alnbase/kondis.h"
#include "block/heap.h"
#include "ptbase/pdb.h"
#include "ptmgr/axsp.h"
#include "ptmgr/pointfield.h"
#include "ptmgr/coordfield.h"
#include "ptmgr/pnfield.h"
#include "ptmgr_internal.h"
#include "screen/registry.h"
#include "screen/window.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/le.h"
#include "velk/messages.h"

namespace ptmgr {
namespace {

namespace msg = velk::msg;

// Combines sub-fields for number, code, coordinates and height into one field that keeps a point
// consistent. MAF_VPKT builds the record and its sub-fields; the handler then routes messages by
// field number or by cursor. Leaving the number reads the point and fills the caller's variables,
// while leaving a coordinate either takes over a picked point or drops the point that no longer
// fits. The caller's variables hold the values, and found, last_e and last_n remember the point
// last read. Markers are drawn by MAF_VPKT_ZEI from the record's kind, colours and size.
constexpr double kSamePoint = 0.001;
// Messages of the marked-point field beyond the field protocol.
constexpr int16_t kMsgNumberAddress = 1001, kMsgChangeState = 1002, kMsgHasPoint = 1003, kMsgPointKind = 1010,
                  kMsgSymbol = 1011, kMsgColour1 = 1012, kMsgColour2 = 1013, kMsgSize = 1014, kMsgDrawMarker = 1021;
// Indexes both the fields and the objects array. Easting and northing have separate field numbers
// but share one object.
enum Sub { kNumber = 0, kCode = 1, kEasting = 2, kNorthing = 3, kHeight = 4, kSubs = 5 };

}  // namespace

// What the sub-fields keep the addresses of: registry records may move
// when other objects are made, so these cells live apart, on the private
// heap as the record does (a record given up with its heap takes them along).
struct Cells {
    // Padded with blanks to 16 characters, without a terminator.
    char number[16];
    // Height and code stand in for the caller's variables when MAF_VPKT was given no address for
    // them.
    double height;
    int16_t code;
    uint8_t exists;
};

#pragma pack(push, 2)
// The registry record. In fields and objects, 0 marks a sub-field left out. The last_e and last_n
// pair starts as the caller's coordinates and later holds those of the point read; found is its
// index, 0 for none. The index whose number was last put into the number cell is kept in shown. A
// kind of 1 or more draws a point, otherwise symbol is used.
struct MarkedPoint {
    screen::PozHeader head;
    int16_t options;
    velk::addr32_t easting, northing, height, code, index;
    velk::addr32_t cells;
    int16_t group;
    int16_t current;  // sub-field with the cursor, -1 none
    int16_t fields[kSubs];
    int16_t objects[kSubs];
    int16_t marker;
    double last_e, last_n;
    int32_t found;
    int32_t shown;
    int16_t kind, symbol, colour1, colour2, size;
};
#pragma pack(pop)

namespace {

Cells& cells(const MarkedPoint& m) { return *velk::from_addr<Cells>(m.cells); }

int16_t arg16(const void* p) { return p == nullptr ? int16_t{0} : *static_cast<const int16_t*>(p); }

// An address of 0 reads as zero, and writing to it does nothing, so the caller may leave out the
// index.
double get(velk::addr32_t at) { return at != 0 ? velk::get_f64(velk::from_addr<uint8_t>(at)) : 0.0; }
void put(velk::addr32_t at, double v) {
    if (at != 0) velk::put_f64(velk::from_addr<uint8_t>(at), v);
}
int32_t get32(velk::addr32_t at) { return at != 0 ? velk::get_i32(velk::from_addr<uint8_t>(at)) : 0; }
void put32(velk::addr32_t at, int32_t v) {
    if (at != 0) velk::put_le32(velk::from_addr<uint8_t>(at), static_cast<uint32_t>(v));
}
void put16(velk::addr32_t at, int16_t v) {
    if (at != 0) velk::put_le16(velk::from_addr<uint8_t>(at), static_cast<uint16_t>(v));
}

// Unused entries are 0 and are skipped, so field number 0 matches nothing. The answer -1 is passed
// on freely, since to_sub and send take it as no sub-field.
int sub_of(const MarkedPoint& m, int16_t field) {
    for (int i = 0; i < kSubs; ++i)
        if (m.fields[i] != 0 && m.fields[i] == field) return i;
    return -1;
}

int32_t to_sub(const MarkedPoint& m, int i, int16_t message, void* a, void* b) {
    if (i < 0 || m.objects[i] <= 0) return 0;
    return POZ_CALL(message, m.objects[i], a, b);
}

int32_t send(const MarkedPoint& m, int i, int16_t message) {
    if (i < 0 || m.objects[i] <= 0) return 0;
    // The sub-field expects its own mask field number in b, as if the mask itself had sent the
    // message.
    int16_t a = 0, b = m.fields[i];
    return POZ_CALL(message, m.objects[i], &a, &b);
}

// Reads a point into the field and the caller's variables: true when it
// exists.
bool read_into(MarkedPoint& m, int16_t mode, int32_t index) {
    char number[16];
    // Works on a copy of the number, so a point that cannot be read leaves the cell, the record
    // and the caller's variables as they were.
    std::memcpy(number, cells(m).number, 16);
    double e = 0, n = 0, h = 0;
    int16_t attributes[14] = {};
    char remark[12];
    int16_t status = 0;
    int32_t i = index;
    // Mode 0 is used with the number typed and index 0, mode 4 with a known index; i comes back as
    // the index of the point.
    PKTRDI(mode, i, number, 16, e, n, h, attributes, remark, 12, status);
    if (status != 0 || i <= 0) return false;
    std::memcpy(cells(m).number, number, 16);
    m.last_e = e;
    m.last_n = n;
    m.found = i;
    put32(m.index, i);
    put(m.easting, e);
    put(m.northing, n);
    // Height and code are passed on only if their sub-fields exist. The code needs a second read
    // of the whole point record.
    if (m.objects[kHeight] > 0) put(m.height, h);
    ptbase::PKT_SATZ p{};
    if (m.objects[kCode] > 0 && PDB_PLES(int16_t{0}, i, p) == 0) put16(m.code, p.code);
    return true;
}

void redraw(const MarkedPoint& m, std::initializer_list<int> subs) {
    for (int i : subs) send(m, i, msg::kFldReload);
}

void draw_marker(MarkedPoint& m, bool at_point) {
    double e = get(m.easting), n = get(m.northing);
    // The coordinates read from the database are used here, as the caller's variables may hold a
    // picked position that differs from them.
    if (at_point && m.found > 0) {
        e = m.last_e;
        n = m.last_n;
    }
    const int16_t one = 1;
    BFENVST(one);
    MAF_VPKT_ZEI(one, &m, e, n);
    BFENVST(int16_t{2});
}

void erase_marker(MarkedPoint& m) {
    if (m.marker <= 0) return;
    BFENVST(int16_t{1});
    KON_LOSCH(int16_t{1}, m.marker);
    BFENVST(int16_t{2});
    m.marker = 0;
}

int32_t leave_number(MarkedPoint& m, int32_t answer) {
    // Bit 7: the number sub-field refused the input and keeps the cursor;
    // the point shown so far stays.
    if ((answer & 0x80) != 0) return answer;
    // Blanks and zero bytes both count as empty. An emptied number is a valid input that clears
    // the point, unlike a number that is not found.
    bool blank = true;
    for (char c : cells(m).number)
        if (c != ' ' && c != '\0') blank = false;
    bool ok = blank;
    if (blank) {
        m.found = 0;
        put32(m.index, 0);
        // Option bit 512 keeps coordinates and height when the number is emptied; the index and
        // the code are cleared regardless.
        if ((m.options & 512) == 0) {
            put(m.easting, 0.0);
            put(m.northing, 0.0);
            if (m.objects[kHeight] > 0) put(m.height, 0.0);
        }
        if (m.objects[kCode] > 0) put16(m.code, 0);
    } else {
        ok = read_into(m, int16_t{0}, 0);
        // A number that is not found resets found, but index, coordinates and height keep their
        // values and nothing is redrawn.
        if (!ok) m.found = 0;
    }
    if (ok) redraw(m, {kCode, kEasting, kNorthing, kHeight});
    // Option bit 32 asks for the marker. It is touched only if bit 0x100 is set in the answer or
    // in the state of the number sub-field.
    if ((m.options & 32) != 0 && ((answer | send(m, kNumber, msg::kFldState)) & 0x100) != 0) {
        if (blank)
            erase_marker(m);
        else
            draw_marker(m, true);
    }
    return answer;
}

int32_t leave_coordinates(MarkedPoint& m, int32_t answer) {
    // Without bit 0x100 in the answer there is nothing to follow up, and point and marker stay.
    if ((answer & 0x100) == 0) return answer;
    const int32_t index = get32(m.index);
    bool ok = true;
    if (index == 0) {
        // Compared per axis: with last_e 100.000, an easting of 100.0005 still counts as the same
        // point, while 100.002 drops it and clears number, height and code.
        if (std::fabs(get(m.easting) - m.last_e) > kSamePoint || std::fabs(get(m.northing) - m.last_n) > kSamePoint) {
            std::memset(cells(m).number, ' ', 16);
            m.found = 0;
            if (m.objects[kHeight] > 0) put(m.height, 0.0);
            if (m.objects[kCode] > 0) put16(m.code, 0);
        }
    } else {
        // Saved first because read_into overwrites both variables with the coordinates in the
        // database; last_e and last_n keep those.
        const double e = get(m.easting), n = get(m.northing);
        ok = read_into(m, int16_t{4}, index);
        // The picked position stays as it was given.
        put(m.easting, e);
        put(m.northing, n);
    }
    if (ok) redraw(m, {kNumber, kEasting, kNorthing, kHeight, kCode});
    if ((m.options & 32) != 0 && m.current >= 0 && ((answer | send(m, m.current, msg::kFldState)) & 0x100) != 0)
        draw_marker(m, false);
    return answer;
}

int32_t handler(const int16_t& message, void* record, void* a, void* b) {
    // The size question is answered before the record is touched.
    if (message == screen::kPozMsgSize) return sizeof(MarkedPoint);
    auto& m = *static_cast<MarkedPoint*>(record);
    switch (message) {
        case screen::kPozMsgCreated: {
            // Clears everything behind the header, which belongs to the registry.
            std::memset(reinterpret_cast<uint8_t*>(&m) + sizeof(screen::PozHeader), 0,
                        sizeof(MarkedPoint) - sizeof(screen::PozHeader));
            // Refused memory refuses the field: POZ_NEU answers it to the caller.
            velk::addr32_t at = 0;
            if (HEAP_ALLO4(int32_t{sizeof(Cells)}, at) != 0 || at == 0) return -1;
            m.cells = at;
            std::memset(&cells(m), 0, sizeof(Cells));
            std::memset(cells(m).number, ' ', 16);
            // Zero would mean the number sub-field, so no cursor has to be set explicitly to -1.
            m.current = -1;
            m.kind = 3;
            m.colour1 = 6;
            m.colour2 = -1;
            m.size = 16;
            return 0;
        }
        case screen::kPozMsgDeleted:
            for (int i = 0; i < kSubs; ++i) {
                // The coordinate object serves two sub-fields.
                if (m.objects[i] > 0 && (i != kNorthing || m.objects[i] != m.objects[kEasting])) POZ_LOE(m.objects[i]);
                m.objects[i] = 0;
            }
            // the block made on creation: freeing it cannot fail.
            if (m.cells != 0) (void)HEAP_FREE(m.cells);
            m.cells = 0;
            return 0;
        case msg::kFldBind: {
            // The number cell is prepared before the sub-field gets the message, so that it finds
            // the text of the present index. An index of 0 gives a blank number.
            const int i = sub_of(m, arg16(b));
            if (i == kNumber) {
                const int32_t index = get32(m.index);
                if (index == 0) {
                    std::memset(cells(m).number, ' ', 16);
                    m.found = 0;
                } else {
                    read_into(m, int16_t{4}, index);
                }
                m.shown = index;
            }
            return to_sub(m, i, message, a, b);
        }
        case msg::kFldReload: {
            const int i = sub_of(m, arg16(b));
            if (i == kNumber) {
                // The caller may have changed the index since. The number is fetched from the
                // database only if the index differs from shown.
                const int32_t index = get32(m.index);
                if (index == 0)
                    std::memset(cells(m).number, ' ', 16);
                else if (index != m.shown)
                    PDB_PNR(int16_t{1}, index, cells(m).number, 16);
                m.shown = index;
            }
            return to_sub(m, i, message, a, b);
        }
        case msg::kFldEnter: {
            const int i = sub_of(m, arg16(b));
            // An unknown field number stores -1, after which key and focus messages go nowhere.
            m.current = static_cast<int16_t>(i);
            return to_sub(m, i, message, a, b);
        }
        case msg::kFldLeave: {
            // The sub-field takes the message first, and its answer decides what the two leave
            // functions do with the point.
            const int32_t answer = to_sub(m, m.current, message, a, b);
            if (m.current == kNumber) return leave_number(m, answer);
            if (m.current == kEasting || m.current == kNorthing) return leave_coordinates(m, answer);
            return answer;
        }
        case msg::kFldPick: {
            to_sub(m, sub_of(m, arg16(b)), message, a, b);
            if (arg16(a) == 1) return (m.options & 1) != 0 ? 2 : 0;
            // The element number is forgotten without deleting the element, so a later drawing
            // without a group does not remove it.
            m.marker = 0;
            return 0;
        }
        case msg::kFldRedraw:
            // Tied to the number sub-field, so that a redraw of the other fields does not draw the
            // marker again.
            if ((m.options & 1) != 0 && sub_of(m, arg16(b)) == kNumber) draw_marker(m, get32(m.index) != 0);
            return 0;
        // The caller's a receives the 32-bit address of the number cell.
        case kMsgNumberAddress: velk::put_le32(static_cast<uint8_t*>(a), velk::to_addr(cells(m).number)); return 0;
        case kMsgChangeState: {
            // Bit 0x200 decides whose state is answered: number first, then the coordinates.
            const int32_t state = send(m, kNumber, msg::kFldState);
            if ((state & 0x200) != 0) return state;
            // The coordinates: the easting, unless only the northing shows a change.
            const int32_t easting = send(m, kEasting, msg::kFldState);
            if ((easting & 0x200) != 0) return easting;
            const int32_t northing = send(m, kNorthing, msg::kFldState);
            return (northing & 0x200) != 0 ? northing : easting;
        }
        // Without a point read, coordinates of exactly 0, 0 count as none; a single non-zero
        // coordinate is enough.
        case kMsgHasPoint: return m.found > 0 || get(m.easting) != 0.0 || get(m.northing) != 0.0 ? 1 : 0;
        case kMsgPointKind:
            // Kind and symbol exclude each other, so setting one clears the other. MAF_VPKT_ZEI
            // draws a point for a kind of 1 or more.
            m.kind = arg16(b);
            m.symbol = 0;
            return 0;
        case kMsgSymbol:
            m.symbol = arg16(b);
            m.kind = 0;
            return 0;
        case kMsgColour1: m.colour1 = arg16(b); return 0;
        case kMsgColour2: m.colour2 = arg16(b); return 0;
        case kMsgSize: m.size = arg16(b); return 0;
        case kMsgDrawMarker: draw_marker(m, false); return 0;
        default: break;
    }
    // Keys and focus messages follow the cursor; what remains goes to the sub-field named by b.
    if (message == msg::kFldKey || (message >= msg::kFldFocusFirst && message <= msg::kFldFocusLast))
        return to_sub(m, m.current, message, a, b);
    return to_sub(m, sub_of(m, arg16(b)), message, a, b);
}

}  // namespace
}  // namespace ptmgr

using namespace ptmgr;

// Mode 1 replaces the marker, mode 2 empties the marker's group. Without a group mode 2 does
// nothing; erase_marker deletes the single element instead.
int16_t MAF_VPKT_ZEI(const int16_t& mode, void* data, const double& easting, const double& northing) {
    if (data == nullptr) return -1;
    auto& m = *static_cast<MarkedPoint*>(data);
    // The marker's group is made current for the drawing, and the former one is set again at the
    // end.
    const int16_t previous = m.group != 0 ? KON_GRUPP(m.group) : int16_t{0};
    if (mode == 1) {
        // With a group its whole content is deleted before drawing, otherwise just the element
        // remembered in marker.
        if (m.group != 0)
            KON_LOSCH(int16_t{2}, m.group);
        else if (m.marker > 0)
            KON_LOSCH(int16_t{1}, m.marker);
        int16_t c1 = 0, c2 = 0, s1 = m.colour1, s2 = m.colour2;
        // The present colours are fetched first so that they can be set back after the marker is
        // drawn.
        KON_FARBEN(int16_t{0}, c1, c2);
        KON_FARBEN(int16_t{1}, s1, s2);
        // The size is passed as a signed byte, hence the limit: 200 becomes 127 and a negative
        // size 0.
        const auto size = static_cast<int8_t>(std::clamp<int>(m.size, 0, 127));
        const uint8_t unconnected = 0;
        const int16_t element = m.kind >= 1 ? KON_PUNKT(int16_t{0}, m.kind, size, unconnected, easting, northing)
                                            : KON_SYMBOL(int16_t{0}, m.symbol, size, unconnected, easting, northing,
                                                         1.0f, 0.0f, 1.0f, 1.0f);
        // A refused element is remembered as 0, so nothing is deleted for it later.
        m.marker = element > 0 ? element : int16_t{0};
        KON_FARBEN(int16_t{1}, c1, c2);
    } else if (mode == 2 && m.group != 0) {
        KON_LOSCH(int16_t{2}, m.group);
        m.marker = 0;
    }
    if (m.group != 0) KON_GRUPP(previous);
    return 0;
}

int16_t MAF_VPKT(const int16_t& options, const velk::addr32_t& easting, const velk::addr32_t& northing,
                 const velk::addr32_t& height, const velk::addr32_t& code, const velk::addr32_t& index,
                 const int16_t& group, const int16_t& field) {
    // Both coordinate addresses are required; height, code and index may be 0.
    if (easting == 0 || northing == 0) return -1;
    const PozHandler h = handler;
    const int16_t zero = 0;
    const int16_t handle = POZ_NEU(zero, h, int16_t{2}, zero, zero);
    if (handle < 0) return handle;
    velk::addr32_t at = 0;
    POZ_ZEIG(handle, at);
    auto* m = velk::from_addr<MarkedPoint>(at);
    m->options = static_cast<int16_t>(options & 0x0FFF);
    m->easting = easting;
    m->northing = northing;
    // These fallbacks point into the cells, not the record, so they stay valid when the record
    // moves.
    m->height = height != 0 ? height : velk::to_addr(&cells(*m).height);
    m->code = code != 0 ? code : velk::to_addr(&cells(*m).code);
    m->index = index;
    m->group = group;
    // The starting coordinates are the base that leave_coordinates compares with.
    m->last_e = get(easting);
    m->last_n = get(northing);
    // Gives up the record made so far and answers a negative status; a 0 from a sub-field becomes
    // -1, so the caller cannot take it for a handle.
    const auto fail = [handle](int16_t status) {
        POZ_LOE(handle);
        return status < 0 ? status : int16_t{-1};
    };
    // Field numbers run on without gaps. From 10 they are number 10, code 11, easting 12, northing
    // 13, height 14; without the code, easting is 11 and height 13.
    int16_t n = field;
    const int16_t state = (options & 256) != 0 ? int16_t{0} : int16_t{7};
    const int16_t number =
        MAF_PNALT(int16_t{515}, state, velk::to_addr(cells(*m).number), velk::to_addr(&cells(*m).exists), n);
    if (number <= 0) return fail(number);
    // Making a sub-field may have moved the record, so its address is fetched again before
    // anything is stored. The same holds after the other sub-fields below.
    POZ_ZEIG(handle, at);
    m = velk::from_addr<MarkedPoint>(at);
    m->objects[kNumber] = number;
    m->fields[kNumber] = n++;
    // Option bit 2048 leaves out the code sub-field.
    if ((options & 2048) == 0) {
        const int16_t c = EDT_INT(zero, int16_t{4}, zero, m->code, int16_t{2}, n);
        if (c <= 0) return fail(c);
        POZ_ZEIG(handle, at);
        m = velk::from_addr<MarkedPoint>(at);
        m->objects[kCode] = c;
        m->fields[kCode] = n++;
    }
    // The coordinate object gets only option bits 16 and 256. It is made once, with the easting's
    // number, and also takes the next number for the northing.
    const int16_t koor = MAF_KOOR(static_cast<int16_t>(options & (16 | 256)), easting, northing, index, n);
    if (koor <= 0) return fail(koor);
    POZ_ZEIG(handle, at);
    m = velk::from_addr<MarkedPoint>(at);
    m->objects[kEasting] = m->objects[kNorthing] = koor;
    m->fields[kEasting] = n++;
    m->fields[kNorthing] = n++;
    // Option bit 1024 leaves out the height, which is shown with four decimals if PRFLAG(1) is not
    // 0, else three.
    if ((options & 1024) == 0) {
        const int16_t decimals = PRFLAG(int16_t{1}) != 0 ? int16_t{4} : int16_t{3};
        const int16_t r = EDT_REAL(zero, int16_t{10}, decimals, zero, m->height, int16_t{8}, n);
        if (r <= 0) return fail(r);
        POZ_ZEIG(handle, at);
        m = velk::from_addr<MarkedPoint>(at);
        m->objects[kHeight] = r;
        m->fields[kHeight] = n;
    }
    return handle;
}
