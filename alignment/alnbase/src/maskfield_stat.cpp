// The station field: one station (field n) or a range (n and n + 1) on the
// alignment whose number the number address holds, each a toolkit real
// field, snapped to the alignment's main points, with a graphic pick.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "alnbase/ax.h"
#include "alnbase/geom.h"
#include "alnbase/kondis.h"
#include "alnbase/maskfields.h"
#include "block/heap.h"
#include "dindex/dindex.h"
#include "maskfield_internal.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/window.h"
#include "velk/buttons.h"
#include "velk/choice.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/le.h"
#include "velk/msgbox.h"
#include "velk/numfmt.h"
#include "velk/ptv.h"

using namespace maskfield;

namespace {

// Routes dialog messages to one or two real edit fields and corrects what is typed against the
// alignment. MAF_STAT fills empty stations, creates the edit fields and only then sends the
// definition, because the limits set on its arrival need their handles. Enter stores the current
// field, on which key and leave rely; a leave forwards first, then snaps the station, then runs
// MAF_STAT_T. Snapping, picking and the range check use number_copy, which is refreshed from the
// caller's variable on show and on a number change.
constexpr int16_t kTxtStartPrompt = 8633, kTxtEndPrompt = 8634, kTxtStationMenu = 8643;
constexpr int16_t kTxtBelowStart = 8630, kTxtBeyondEnd = 8631, kTxtOrder = 8632;

#pragma pack(push, 2)
struct StatDefinition {
    // Bit 1 limits the input to the values at creation, 4 takes start and end from a newly chosen
    // alignment, 8 checks against the alignment's range and 16 allows the graphic pick. Bits 8 and
    // 32 also shape the flags of that pick.
    int16_t mode;
    velk::addr32_t first, second, number;
};
struct StatRecord {
    screen::PozHeader head;
    StatDefinition def;
    // The alignment number last seen. Comparing it with the caller's variable is how a real change
    // is told from a repeated message.
    int16_t number_copy;
    // EDT_MIMA is given the addresses of these two, so they must stay in the record as long as the
    // edit fields exist.
    double lower, upper;
    int16_t current, field[2], handle[2];
    // order_check says that a wrong order is still to be reported on leave; the final check
    // ignores it.
    uint8_t pick, order_check;
};
#pragma pack(pop)
static_assert(sizeof(StatDefinition) == 14, "station field definition");

StatRecord* stat_of(int16_t handle) {
    velk::addr32_t at = 0;
    if (POZ_ZEIG(handle, at) != 0 || at == 0) return nullptr;
    return velk::from_addr<StatRecord>(at);
}

// The tests for 0 matter for a single station: its second field number is 0, and a message without
// a field number also reads as 0, so the two would match.
int stat_index(const StatRecord* r, int16_t b) {
    if (b == r->field[0] && r->field[0] != 0) return 0;
    if (b == r->field[1] && r->field[1] != 0) return 1;
    return -1;
}

velk::addr32_t station_address(const StatRecord* r, int i) { return i == 0 ? r->def.first : r->def.second; }

// The station of field i snapped to a main point of the alignment.
bool snap(StatRecord* r, int i) {
    // If the alignment cannot be opened the station stays as typed, and false tells the caller to
    // skip the reload.
    const int16_t h = AX_AUF(int16_t{0}, r->number_copy);
    if (h <= 0) return false;
    double s = read64(station_address(r, i));
    const int16_t mode = PRFLAG(int16_t{2}) != 0 ? int16_t{1} : int16_t{0};
    const double tolerance = 0;
    AX_NEXTHP(mode, h, tolerance, s);
    (void)AX_ZU(int16_t{0}, h);  // opened for reading: nothing to lose
    write64(station_address(r, i), s);
    return true;
}

// A station chosen in the graphics, snapped to a main point.
void pick_station(StatRecord* r, int c) {
    BFENVST(int16_t{1});
    int16_t flags = 0, prompt = 0;
    std::array<uint8_t, 114> rec{};
    if (r->handle[1] > 0) {
        prompt = c == 0 ? kTxtStartPrompt : kTxtEndPrompt;
        // For the end of a range the record is filled beforehand with the point of the present end
        // station; if that cannot be computed it goes in as zeros.
        if (c == 1) {
            flags = 3;
            const int16_t h = AX_AUF(int16_t{0}, r->number_copy);
            if (h > 0) {
                double s = read64(r->def.second);
                if (AX_XY(int16_t{0}, h, s, rec.data()) < 0) rec.fill(0);
                (void)AX_ZU(int16_t{0}, h);  // opened for reading: nothing to lose
            }
        }
    }
    // The two additions apply when the mode bit is clear: the end of a range with neither bit set
    // gives 3 + 256 + 1024 = 1283, with both set just 3.
    if ((r->def.mode & 8) == 0) flags = static_cast<int16_t>(flags + 256);
    if ((r->def.mode & 32) == 0) flags = static_cast<int16_t>(flags + 1024);
    int16_t result = 0;
    if (const auto choose = bound<StwahlFn>(kStwahl); choose != nullptr) {
        int16_t number = r->number_copy;
        float unused = 0;
        result = choose(flags, prompt, kTxtStationMenu, number, unused, rec.data());
    }
    BFENVST(int16_t{2});
    // Without a bound routine the result is still 0, so the station is left alone, as it is for
    // 9999.
    if (result <= 0 || result == 9999) return;
    const int16_t h = AX_AUF(int16_t{0}, r->number_copy);
    if (h <= 0) return;
    // The chosen station is the double at byte 8 of the record.
    double s = velk::get_f64(&rec[8]);
    AX_NEXTHP(PRFLAG(int16_t{2}) != 0 ? int16_t{1} : int16_t{0}, h, 0.0, s);
    (void)AX_ZU(int16_t{0}, h);  // opened for reading: nothing to lose
    write64(station_address(r, c), s);
    send(msg::kFldReedit, r->handle[c], 0, r->field[c]);
}

void on_deleted(StatRecord* r) {
    for (int16_t& h : r->handle) {
        if (h > 0) POZ_LOE(h);
        // Zeroed after the release, so that a second delete message finds nothing to release.
        h = 0;
    }
}

// The definition; with limits, both fields take the range of the values
// at creation.
void on_definition(StatRecord* r, void* a) {
    const velk::addr32_t at = address_in(a);
    if (at != 0) std::memcpy(&r->def, velk::from_addr<void>(at), sizeof r->def);
    // Tested on the definition just copied, not on the cleared one from before.
    if ((r->def.mode & 1) == 0) return;
    r->lower = read64(r->def.first);
    r->upper = r->def.second != 0 ? read64(r->def.second) : 0;
    const int16_t zero = 0;
    EDT_MIMA(int16_t{1}, velk::to_addr(&r->lower), zero, r->handle[0]);
    // A single station gets a lower limit only. A range of 100 to 250 limits both fields to 100
    // and 250.
    if (r->handle[1] > 0) {
        EDT_MIMA(int16_t{1}, velk::to_addr(&r->lower), zero, r->handle[1]);
        EDT_MIMA(int16_t{2}, velk::to_addr(&r->upper), zero, r->handle[0]);
        EDT_MIMA(int16_t{2}, velk::to_addr(&r->upper), zero, r->handle[1]);
    }
}

int32_t on_switch(StatRecord* r, int i, int16_t message, void* a, void* b) {
    if (i < 0) return 0;
    const int32_t answer = POZ_CALL(message, r->handle[i], a, b);
    if (r->pick != 0) draw_button(message, int16_t{3}, r->head.handle, arg16(b));
    return answer;
}

int32_t on_show(StatRecord* r, int i, int16_t message, void* a, void* b) {
    if (i < 0) return 0;
    // Taken over on show, so that a later change message reacts only to numbers set after this
    // point.
    if (r->def.number != 0) r->number_copy = read16(r->def.number);
    const int32_t answer = POZ_CALL(message, r->handle[i], a, b);
    if (((answer & 1) != 0 && r->pick != 0) || message == msg::kFldButtons)
        draw_button(message, int16_t{3}, r->head.handle, arg16(b));
    return answer;
}

// Another alignment number: the stations become its start and end.
void on_number_changed(StatRecord* r, void* b) {
    // Only the first field reacts, which updates a range once and not once per field.
    if (arg16(b) != r->field[0] || r->def.number == 0) return;
    const int16_t number = read16(r->def.number);
    if (number == r->number_copy) return;
    // Stored before the lookup: if that fails, the stations stay and the same number is not tried
    // again.
    r->number_copy = number;
    double start = 0, end = 0;
    int16_t status = 0;
    // Without bit 4 start and end keep their 0, and a new alignment resets the stations to 0.
    if ((r->def.mode & 4) != 0) ACHSAE(number, start, end, status);
    if (status != 0) return;
    write64(r->def.first, start);
    send(msg::kFldReload, r->handle[0], 0, r->field[0]);
    if (r->handle[1] > 0) {
        write64(r->def.second, end);
        send(msg::kFldReload, r->handle[1], 0, r->field[1]);
    }
}

int32_t on_key(StatRecord* r, int16_t message, void* a, void* b) {
    if (r->current < 1) return 0;
    const int c = r->current - 1;
    int16_t local = 0;
    // A reference into the caller's variable, because clearing the key below is how the caller
    // learns that it was used up. The local stands in when b is null.
    int16_t& key = b != nullptr ? *static_cast<int16_t*>(b) : local;
    if ((key == kKeyPick || key == kKeyPick + r->field[c]) && r->pick != 0) {
        // A pick needs an existing alignment; without one there is only a beep, and the key still
        // counts as handled.
        if (r->number_copy == 0 || AX_EXIST(int16_t{0}, r->number_copy) == 0) {
            BEEP();
        } else {
            pick_station(r, c);
        }
        send(msg::kFldState, r->handle[c], 0, r->field[c]);
        key = 0;
        return 0;
    }
    return POZ_CALL(message, r->handle[c], a, b);
}

int32_t on_leave(StatRecord* r, int16_t message, void* record, void* a, void* b) {
    if (r->current < 1) return 0;
    const int c = r->current - 1;
    int32_t answer = POZ_CALL(message, r->handle[c], a, b);
    if ((answer & kChangedBit) != 0) r->order_check = 1;
    // Snapping comes before the check, so that MAF_STAT_T tests the station that is really kept
    // and the field shows it.
    if (snap(r, c)) send(msg::kFldReload, r->handle[c], 0, r->field[c]);
    if ((answer & kFocusKept) == 0 && MAF_STAT_T(msg::kFldLeave, record, r->field[c]) > 0) answer |= kFocusKept;
    return answer;
}

int32_t stat_handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(StatRecord);
    if (message == screen::kPozMsgCreated) return 0;
    auto* r = static_cast<StatRecord*>(record);
    const int16_t bf = arg16(b);
    const int i = stat_index(r, bf);
    switch (message) {
        case screen::kPozMsgDeleted: on_deleted(r); return 0;
        case msg::kFldDefine: on_definition(r, a); return 0;
        case msg::kFldEnable:
        case msg::kFldDisable: return on_switch(r, i, message, a, b);
        case msg::kFldBind:
        case msg::kFldButtons: return on_show(r, i, message, a, b);
        case msg::kFldChanged: on_number_changed(r, b); return 0;
        case msg::kFldEnter:
            if (i < 0) return 0;
            r->current = static_cast<int16_t>(i + 1);
            return POZ_CALL(message, r->handle[i], a, b);
        case msg::kFldKey: return on_key(r, message, a, b);
        case msg::kFldLeave: return on_leave(r, message, record, a, b);
        case msg::kFldCheck: return MAF_STAT_T(msg::kFldCheck, record, bf);
        // The pick needs both the request in a and mode bit 16; any other value of a switches it
        // off.
        case msg::kFldPick: r->pick = arg16(a) == 1 && (r->def.mode & 16) != 0 ? 1 : 0; return 0;
        default:
            if (message >= msg::kFldFocusFirst && message <= msg::kFldFocusLast)
                return r->current >= 1 ? POZ_CALL(message, r->handle[r->current - 1], a, b) : 0;
            return i >= 0 ? POZ_CALL(message, r->handle[i], a, b) : 0;
    }
}

}  // namespace

int32_t MAF_STAT_F(const int16_t& message, void* record, void* a, void* b) {
    return stat_handler(message, record, a, b);
}

int16_t MAF_STAT_T(const int16_t& message, void* record, const int16_t& field) {
    auto* r = static_cast<StatRecord*>(record);
    if (message != msg::kFldLeave && message != msg::kFldCheck) return 0;
    const int i = stat_index(r, field);
    const int16_t dec = decimals();
    if ((r->def.mode & 8) != 0 && i >= 0) {
        double start = 0, end = 0;
        int16_t status = 0;
        ACHSAE(r->number_copy, start, end, status);
        // With no range to be had, the limits are opened to plus and minus 1e10, so the check does
        // not block the input.
        if (status != 0) {
            BEEP();
            start = -1e10;
            end = 1e10;
        }
        const double s = read64(station_address(r, i));
        if (s < start || s > end) {
            char text[16];
            // The text shows the limit that was broken. The format is built from the decimals
            // twice: 3 gives 33 and 4 gives 44.
            FORMR8(int16_t{1}, s < start ? start : end, text, sizeof text, int16_t{16},
                   static_cast<int16_t>(dec * 10 + dec));
            int16_t len = sizeof text;
            while (len > 0 && text[len - 1] == ' ') --len;
            message_box(s < start ? kTxtBelowStart : kTxtBeyondEnd, text, len);
            return 9;
        }
    }
    // A leave checks the order only while order_check is set, the final check in any case. A
    // single station has no order.
    const bool check_order = r->handle[1] > 0 && (message == msg::kFldCheck || r->order_check != 0);
    if (check_order && read64(r->def.first) > read64(r->def.second)) {
        int16_t kind = 0;
        if (message == msg::kFldLeave) {
            // Start 200 and end 150 are reported once on leave; leaving again unchanged passes,
            // but the final check still answers 9.
            r->order_check = 0;
            kind = 1;
        }
        MLD_ALLG(kind, kMsgPosition, kTxtOrder, "", 0, int16_t{0}, int16_t{0}, int16_t{0});
        return 9;
    }
    return 0;
}

int16_t MAF_STAT(const int16_t& mode, const velk::addr32_t& first, const velk::addr32_t& second,
                 const velk::addr32_t& number, const int16_t& n) {
    const PozHandler handler = stat_handler;
    const int16_t handle = POZ_NEU(int16_t{0}, handler, int16_t{2}, int16_t{0}, int16_t{0});
    if (handle < 0) return handle;
    StatRecord* r = stat_of(handle);
    if (r == nullptr) return -1;
    clear_record(r);
    const int16_t m = static_cast<int16_t>(mode & 0xff);
    r->order_check = 1;
    // 256 of the caller's mode: the alternative layout and no defaults.
    if (number != 0 && (mode & 256) == 0) {
        const int16_t nr = read16(number);
        // Defaults are set only if no station is given. With 0 and 80 nothing is filled in, since
        // the 80 may be meant.
        if (nr != 0 && read64(first) == 0 && (second == 0 || read64(second) == 0)) {
            double start = 0, end = 0;
            int16_t status = 0;
            ACHSAE(nr, start, end, status);
            if (status == 0) {
                write64(first, start);
                if (second != 0) write64(second, end);
            }
        }
    }
    const int16_t lay = layout(mode);
    r->field[0] = n;
    r->handle[0] = EDT_REAL(int16_t{0}, int16_t{12}, decimals(), lay, first, int16_t{8}, n);
    // The record is looked up again after a field has been created, so the writes below use the
    // address the registry gives now.
    r = stat_of(handle);
    if (r->handle[0] <= 0) {
        const int16_t st = r->handle[0];
        // Cleared so that the delete branch does not take the failed status for a handle.
        r->handle[0] = 0;
        POZ_LOE(handle);
        return st;
    }
    if (second != 0) {
        const int16_t h2 =
            EDT_REAL(int16_t{0}, int16_t{12}, decimals(), lay, second, int16_t{8}, static_cast<int16_t>(n + 1));
        r = stat_of(handle);
        if (h2 <= 0) {
            // The first field is already stored in the record, so deleting the object releases it
            // too.
            POZ_LOE(handle);
            return h2;
        }
        r->field[1] = static_cast<int16_t>(n + 1);
        r->handle[1] = h2;
    }
    // Field numbers and handles lie outside the definition, so copying it over the record does not
    // disturb them.
    const StatDefinition def{m, first, second, number};
    send_definition(handle, &def, sizeof def);
    return handle;
}
