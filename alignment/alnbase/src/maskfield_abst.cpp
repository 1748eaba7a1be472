// The offset field: the offset from the alignment whose number the number
// address holds (field n), a toolkit real field with a graphic choice and
// a preview of the parallel.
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

// Wraps one toolkit real field over the caller's offset variable and keeps a parallel drawn beside
// it. make_abst creates the registry record and the inner field and then sends the definition;
// from then on abst_handler receives the messages and either handles them or passes them to the
// inner field. The record keeps number_now, a copy of the alignment number, and the element and
// offset of the parallel shown last, which on_leave compares with. abst_wahl runs the graphic
// choice, also for the offset part of the alignment number field.
constexpr int16_t kTxtPickParallel = 8611, kTxtOffsetMenu = 8650;

#pragma pack(push, 2)
// Copied as one block of 14 bytes: 2 + 4 + 4 + 2 + 2. With natural alignment two padding bytes
// after mode would make it 16. Bit 32 of mode switches the preview on.
struct AbstDefinition {
    int16_t mode;
    velk::addr32_t offset, number;
    int16_t number_now, n;
};
// preview is the number of the display element, 0 for none, and preview_offset the offset it was
// drawn at. clear_record zeroes all of it after head, so a new record has no inner field, no
// preview and no pick button.
struct AbstRecord {
    screen::PozHeader head;
    AbstDefinition def;
    int16_t field, preview;
    double preview_offset;
    uint8_t pick;
};
#pragma pack(pop)
static_assert(sizeof(AbstDefinition) == 14, "offset field definition");

// The parallel at the offset shown in place of the one shown before.
void abst_parallel(AbstRecord* r, double offset) {
    const auto show = bound<KonAchsFn>(kKonAchs);
    if (show == nullptr) return;
    // The element shown before (0 if none) is handed over for replacement. On a result of 0 or
    // less both members stay and still describe the last parallel shown.
    const int16_t e = show(r->preview, r->def.number_now, static_cast<float>(offset));
    if (e > 0) {
        r->preview = e;
        r->preview_offset = offset;
    }
}

int32_t on_switch(AbstRecord* r, int16_t message, void* a, void* b) {
    const int16_t bf = arg16(b);
    const int32_t answer = bf == r->def.n ? POZ_CALL(message, r->field, a, b) : 0;
    if (r->pick != 0) draw_button(message, int16_t{3}, r->head.handle, bf);
    return answer;
}

int32_t on_show(AbstRecord* r, int16_t message, void* a, void* b) {
    const int16_t bf = arg16(b);
    // The caller may have changed the variable since the definition was sent; without an address
    // the number from the definition stays.
    if (r->def.number != 0) r->def.number_now = read16(r->def.number);
    const int32_t answer = bf == r->def.n ? POZ_CALL(message, r->field, a, b) : 0;
    if ((answer & 1) != 0 && r->pick != 0) draw_button(message, int16_t{3}, r->head.handle, bf);
    return answer;
}

// Another alignment number: its parallel at the offset is shown.
void on_number_changed(AbstRecord* r, void* b) {
    if (arg16(b) != r->def.n || r->def.number == 0) return;
    const int16_t number = read16(r->def.number);
    // The same number reported again draws nothing.
    if (number == r->def.number_now) return;
    r->def.number_now = number;
    const double offset = read64(r->def.offset);
    if ((r->def.mode & 32) != 0 && offset != 0) abst_parallel(r, offset);
}

int32_t on_key(AbstRecord* r, int16_t message, void* a, void* b) {
    const int16_t n = r->def.n;
    int16_t local = 0;
    // A reference into the caller's key, so that the 0 written at the end reaches the caller.
    // Without b the local 0 is no pick key and the message goes to the inner field.
    int16_t& key = b != nullptr ? *static_cast<int16_t*>(b) : local;
    // Either the general pick key 3000 or the field's own: for n = 12 that is 3012.
    if (key != kKeyPick && key != kKeyPick + n) return POZ_CALL(message, r->field, a, b);
    if (r->def.number_now <= 0) {
        BEEP();
    } else {
        BFENVST(int16_t{1});
        if (r->preview > 0) KON_LOSCH(int16_t{1}, r->preview);
        r->preview = 0;
        // The choice works on a copy; the caller's offset is written only when abst_wahl answers
        // 0.
        double copy = read64(r->def.offset);
        if (abst_wahl(int16_t{1}, r->def.number_now, copy) == 0) {
            write64(r->def.offset, copy);
            if ((r->def.mode & 32) != 0 && copy != 0) abst_parallel(r, copy);
        }
        BFENVST(int16_t{2});
        send(msg::kFldReedit, r->field, 0, n);
    }
    send(msg::kFldState, r->field, 0, n);
    key = 0;
    return 0;
}

int32_t on_leave(AbstRecord* r, int16_t message, void* a, void* b) {
    // The inner field handles the leave first, since its answer says whether the focus stays and
    // whether the value changed.
    const int32_t answer = POZ_CALL(message, r->field, a, b);
    const double offset = read64(r->def.offset);
    // Redrawn only for a real change: with 2.5 shown, 2.5004 keeps the parallel and 2.51 replaces
    // it.
    if ((answer & kFocusKept) == 0 && (r->def.mode & 32) != 0 && (answer & kChangedBit) != 0 &&
        std::fabs(offset - r->preview_offset) > 0.001 && r->def.number_now != 0) {
        BFENVST(int16_t{1});
        abst_parallel(r, offset);
        BFENVST(int16_t{2});
    }
    return answer;
}

int32_t on_pick_mode(AbstRecord* r, void* a) {
    const bool on = arg16(a) == 1;
    r->pick = on ? 1 : 0;
    // Forgotten, not deleted: once the list is emptied that number may be
    // another owner's element, which a later preview would replace.
    if (!on) r->preview = 0;
    // Answers 2 under the same conditions under which kFldRedraw draws a parallel: preview bit, a
    // number and an offset other than 0.
    return (r->def.mode & 32) != 0 && r->def.number_now != 0 && read64(r->def.offset) != 0 ? 2 : 0;
}

int32_t abst_handler(const int16_t& message, void* record, void* a, void* b) {
    // The size is answered before record is touched, because the registry needs it to create the
    // record.
    if (message == screen::kPozMsgSize) return sizeof(AbstRecord);
    if (message == screen::kPozMsgCreated) return 0;
    auto* r = static_cast<AbstRecord*>(record);
    const int16_t m = r->def.mode, n = r->def.n, bf = arg16(b);
    switch (message) {
        case screen::kPozMsgDeleted:
            // The inner field belongs to this record and goes with it; the zeroed handle keeps it
            // from being deleted twice.
            if (r->field > 0) POZ_LOE(r->field);
            r->field = 0;
            return 0;
        case msg::kFldDefine: {
            const velk::addr32_t at = address_in(a);
            if (at != 0) std::memcpy(&r->def, velk::from_addr<void>(at), sizeof r->def);
            return 0;
        }
        case msg::kFldEnable:
        case msg::kFldDisable: return on_switch(r, message, a, b);
        case msg::kFldBind:
        case msg::kFldButtons: return on_show(r, message, a, b);
        case msg::kFldChanged: on_number_changed(r, b); return 0;
        case msg::kFldKey: return on_key(r, message, a, b);
        case msg::kFldLeave: return on_leave(r, message, a, b);
        case msg::kFldPick: return on_pick_mode(r, a);
        case msg::kFldRedraw: {
            const double offset = read64(r->def.offset);
            if ((m & 32) != 0 && r->def.number_now != 0 && offset != 0) abst_parallel(r, offset);
            return 0;
        }
        case kAbstPreviewOut:
            if (a != nullptr) *static_cast<velk::addr32_t*>(a) = velk::to_addr(&r->preview_offset);
            if (b != nullptr) *static_cast<int16_t*>(b) = r->preview;
            return 0;
        case kAbstPreviewIn: {
            const velk::addr32_t at = address_in(a);
            // Without an address the offset stays, while the element is replaced in either case,
            // by 0 if b is null.
            if (at != 0) r->preview_offset = read64(at);
            r->preview = bf;
            return 0;
        }
        case kAbstLimit: {
            const int16_t field = r->field;
            return EDT_MIMA(bf, address_in(a), int16_t{0}, field);
        }
        default:
            // Other messages pass only for this field's number; enter and the range from
            // kFldFocusFirst to kFldCheck pass whatever number b holds.
            return bf == n || message == msg::kFldEnter || (message >= msg::kFldFocusFirst && message <= msg::kFldCheck)
                       ? POZ_CALL(message, r->field, a, b)
                       : 0;
    }
}

}  // namespace

namespace maskfield {

// Returns 0 when the choice is done, otherwise the menu's negative status or -1, with offset
// unchanged. A menu result of 0 also returns 0 without touching offset, so callers write back the
// value they read.
int16_t abst_wahl(int16_t kind, int16_t number, double& offset) {
    const auto awahl = bound<AwahlFn>(kAwahl);
    const auto stabst = bound<StabstFn>(kStabst);
    double start = 0, end = 0;
    int16_t status = 0;
    ACHSAE(number, start, end, status);
    const int16_t menu = kind == 1 ? kTxtOffsetMenu : int16_t{0};
    // The user leaves the menu by cancelling; a bounded count guards against
    // a choice that never ends.
    for (int round = 0; round < 1000; ++round) {
        // Fresh in each round, so what the menu writes counts only once its result is accepted.
        double copy = offset;
        const int16_t result =
            stabst != nullptr ? stabst(int16_t{768}, int16_t{0}, menu, number, 0.0f, start, end, copy) : int16_t{-1};
        // 80 asks for a pick in the graphics. A successful pick ends the choice with its offset; a
        // failed one brings the menu back.
        if (result == 80) {
            if (awahl == nullptr) continue;
            int16_t n = number, st = -1;
            float picked = 0;
            awahl(int16_t{31}, kTxtPickParallel, n, picked, st);
            if (st == 0) {
                offset = static_cast<double>(picked);
                return 0;
            }
            continue;
        }
        if (result > 0) offset = copy;
        return result > 0 ? int16_t{0} : result;
    }
    return -1;
}

int16_t make_abst(int16_t mode, velk::addr32_t offset, velk::addr32_t number, int16_t n) {
    const PozHandler handler = abst_handler;
    const int16_t handle = POZ_NEU(int16_t{0}, handler, int16_t{2}, int16_t{0}, int16_t{0});
    if (handle < 0) return handle;
    AbstRecord* r = record_at<AbstRecord>(handle);
    if (r == nullptr) return -1;
    clear_record(r);
    // Only the low byte is stored; layout below still gets the full mode, because it tests bit
    // 256.
    const int16_t m = static_cast<int16_t>(mode & 0xff);
    const int16_t field = EDT_REAL(int16_t{0}, int16_t{10}, decimals(), layout(mode), offset, int16_t{8}, n);
    if (field <= 0) {
        // The record was cleared, so its field is still 0 here and the deleted message finds no
        // inner field to remove.
        POZ_LOE(handle);
        return field;
    }
    r->field = field;
    const AbstDefinition def{m, offset, number, read16(number), n};
    send_definition(handle, &def, sizeof def);
    return handle;
}

}  // namespace maskfield

int32_t MAF_ABST_F(const int16_t& message, void* record, void* a, void* b) {
    return abst_handler(message, record, a, b);
}

// The field keeps both addresses and reads through them on later messages, so the variables behind
// them must outlive it.
int16_t MAF_ABST(const int16_t& mode, const velk::addr32_t& offset, const velk::addr32_t& number, const int16_t& n) {
    return make_abst(mode, offset, number, n);
}
