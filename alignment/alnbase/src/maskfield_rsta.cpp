// The station interval field: a station data file of kind STA (the file
// index's data-file field n with its description n + 1), or an interval
// (n + 2) with an optional yes/no field (n + 3).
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

// Builds and runs a composite dialog field in which a station data file and a typed interval
// exclude each other. MAF_RSTA creates the inner fields, collects their handles in a definition
// and sends it to the record, which knows none of them until that message arrives. From then on
// rsta_handler turns the field number in b into a slot and forwards the message to the handle of
// that slot, while key, leave and focus messages go to the slot stored by the last enter.
// MAF_RSTA_T holds the value checks shared by leave and check.
constexpr int16_t kTxtSmallInterval = 8640, kTxtBadInterval = 8641, kTxtUndefined = 8642;
constexpr double kMinInterval = 0.01;

#pragma pack(push, 2)
struct RstaDefinition {
    // Bit 1 enables the question about small intervals, bit 2 leaves the interval usable beside a
    // chosen file, and bit 4 skips the checks of MAF_RSTA_T.
    int16_t mode;
    velk::addr32_t number, interval, yes_no, description;
    int16_t current;
    double threshold;
    int16_t warning;
    // Parallel to handle: with n = 20 the fields are 20, 21, 22 and, given a yes/no address, 23.
    // The file field serves the first two numbers, so its handle is stored twice but must be
    // released once.
    int16_t field[4];
    int16_t handle[4];
};
struct RstaRecord {
    screen::PozHeader head;
    RstaDefinition def;
    // Set once the small interval question has been put, so that an unchanged value is not
    // questioned at every leave.
    uint8_t warned;
};
#pragma pack(pop)
// Packing leaves no gap before the double: 2 + 16 + 2 + 8 + 2 + 8 + 8 bytes make 46.
static_assert(sizeof(RstaDefinition) == 46, "station interval definition");

double g_interval_minimum = 0.0;  // the lower limit of every interval field

// Slots count from 1 so that 0 can mean no match. The handle test keeps an absent yes/no field,
// stored as field 0, from answering a message without a field number.
int16_t rsta_slot(const RstaRecord* r, int16_t field) {
    for (int16_t i = 0; i < 4; ++i)
        if (r->def.field[i] == field && r->def.handle[i] > 0) return static_cast<int16_t>(i + 1);
    return 0;
}

// A chosen station data file fixes the interval: it and the yes/no byte
// are cleared and their fields switched off; otherwise they are on.
void rsta_dependency(RstaRecord* r) {
    const bool chosen = read16(r->def.number) > 0 && (r->def.mode & 2) == 0;
    for (int16_t i : {int16_t{2}, int16_t{3}}) {
        const int16_t h = r->def.handle[i], f = r->def.field[i];
        if (h <= 0) continue;
        if (chosen) {
            if (i == 2) write64(r->def.interval, 0.0);
            if (i == 3 && r->def.yes_no != 0) *velk::from_addr<uint8_t>(r->def.yes_no) = 0;
            // The reload comes after the clearing above, so that the field is reloaded from the
            // new zero and not from the old value.
            send(msg::kFldReload, h, 0, f);
            send(msg::kFldDisable, h, 0, f);
        } else {
            send(msg::kFldEnable, h, 0, f);
        }
    }
}

int32_t rsta_handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(RstaRecord);
    if (message == screen::kPozMsgCreated) return 0;
    auto* r = static_cast<RstaRecord*>(record);
    const int16_t bf = arg16(b), n = r->def.field[0];
    // Slot 0 and slots without a handle answer 0, so the branches below can pass on the result of
    // rsta_slot without testing it.
    auto to_slot = [&](int16_t slot) -> int32_t {
        if (slot < 1 || slot > 4 || r->def.handle[slot - 1] <= 0) return 0;
        return POZ_CALL(message, r->def.handle[slot - 1], a, b);
    };
    switch (message) {
        case screen::kPozMsgDeleted:
            // Slots 1 and 2 are the same data-file field.
            for (int16_t i : {int16_t{0}, int16_t{2}, int16_t{3}})
                if (r->def.handle[i] > 0) POZ_LOE(r->def.handle[i]);
            for (int16_t& h : r->def.handle) h = 0;
            return 0;
        case msg::kFldDefine: {
            const velk::addr32_t at = address_in(a);
            if (at != 0) std::memcpy(&r->def, velk::from_addr<void>(at), sizeof r->def);
            return 0;
        }
        case msg::kFldBind: {
            const int32_t answer = to_slot(rsta_slot(r, bf));
            if (bf == n && read16(r->def.number) > 0 && (r->def.mode & 2) == 0) {
                write64(r->def.interval, 0.0);
                if (r->def.yes_no != 0) *velk::from_addr<uint8_t>(r->def.yes_no) = 0;
                for (int16_t i : {int16_t{2}, int16_t{3}})
                    if (r->def.handle[i] > 0) send(msg::kFldDisable, r->def.handle[i], 0, r->def.field[i]);
            }
            return answer;
        }
        case msg::kFldEnter: {
            const int16_t slot = rsta_slot(r, bf);
            if (slot == 0) return 0;
            r->def.current = slot;
            return to_slot(slot);
        }
        case msg::kFldKey: {
            // Read before forwarding: the file field gets the same pointer and could overwrite the
            // key. The dependency is worked out afterwards, when a choice from the list has
            // already changed the number.
            const int16_t key = arg16(b);
            const int32_t answer = to_slot(r->def.current);
            if (r->def.current == 1 && (key == kKeyList + n || key == kKeyF2)) rsta_dependency(r);
            return answer;
        }
        case msg::kFldLeave: {
            int32_t answer = to_slot(r->def.current);
            // A changed value earns a new question, so the flag has to be reset before MAF_RSTA_T
            // runs below.
            if ((answer & kChangedBit) != 0) r->warned = 0;
            if (r->def.current == 1) rsta_dependency(r);
            // Slot 3 is the interval. It is checked only if its own edit field has not already
            // kept the focus.
            if (r->def.current == 3 && (answer & kFocusKept) == 0 &&
                MAF_RSTA_T(msg::kFldLeave, record, r->def.field[2]) > 0)
                answer |= kFocusKept;
            return answer;
        }
        case msg::kFldCheck: {
            const int32_t inner = to_slot(rsta_slot(r, bf));
            // A complaint of the inner field comes first; the checks of MAF_RSTA_T run only when
            // it answers 0.
            if (inner != 0) return inner;
            return MAF_RSTA_T(msg::kFldCheck, record, bf);
        }
        default:
            if (message >= msg::kFldFocusFirst && message <= msg::kFldFocusLast) return to_slot(r->def.current);
            return to_slot(rsta_slot(r, bf));
    }
}

}  // namespace

int32_t MAF_RSTA_F(const int16_t& message, void* record, void* a, void* b) {
    return rsta_handler(message, record, a, b);
}

int16_t MAF_RSTA_T(const int16_t& message, void* record, const int16_t& field) {
    auto* r = static_cast<RstaRecord*>(record);
    if ((r->def.mode & 4) != 0) return 0;
    if (field == r->def.field[2]) {
        const double v = read64(r->def.interval);
        // Zero stands for no interval and passes here, while 0.005 or a negative value is refused.
        if (v != 0 && v < kMinInterval) {
            MLD_ALLG(int16_t{0}, int16_t{0}, kTxtBadInterval, "", 0, int16_t{0}, int16_t{0}, int16_t{0});
            return 1;
        }
        // With a threshold of 0.05 an interval of 0.03 brings the question and 0.06 does not.
        if ((r->def.mode & 1) != 0 && v != 0 && v <= r->def.threshold && r->warned == 0) {
            r->warned = 1;
            PTV_EIN(r->def.warning != 0 ? r->def.warning : kTxtSmallInterval);
            PTVR8(double{r->def.threshold});
            const int16_t answer =
                MLD_ALLG(int16_t{4}, int16_t{0}, int16_t{-1}, "", 0, int16_t{0}, int16_t{0}, int16_t{0});
            if (answer < 0) {
                // A question that could not be shown was not asked: the
                // value is not kept, and the question comes again.
                r->warned = 0;
                return velk::msgbox::kResultNo;
            }
            if (!velk::msgbox::said_yes(answer)) return answer;
        }
    }
    // The input is undefined when the interval is 0, no file is chosen and the yes/no byte is 0.
    // This runs for whichever field is checked, but not without a yes/no address.
    if (message == msg::kFldCheck && r->def.yes_no != 0 && read64(r->def.interval) == 0.0 &&
        read16(r->def.number) == 0 && *velk::from_addr<uint8_t>(r->def.yes_no) == 0) {
        MLD_ALLG(int16_t{0}, int16_t{0}, kTxtUndefined, "", 0, int16_t{0}, int16_t{0}, int16_t{0});
        return 1;
    }
    return 0;
}

int16_t MAF_RSTA(const int16_t& mode, const velk::addr32_t& number, const velk::addr32_t& interval,
                 const velk::addr32_t& yes_no, const velk::addr32_t& description, const double& threshold,
                 const int16_t& warning, const int16_t& n) {
    const PozHandler handler = rsta_handler;
    const int16_t handle = POZ_NEU(int16_t{0}, handler, int16_t{2}, int16_t{0}, int16_t{0});
    if (handle < 0) return handle;
    if (RstaRecord* fresh = record_at<RstaRecord>(handle); fresh != nullptr) clear_record(fresh);
    RstaDefinition def{};
    def.mode = static_cast<int16_t>(mode & 0xff);
    def.number = number;
    def.interval = interval;
    def.yes_no = yes_no;
    def.description = description;
    // Keys that arrive before the first enter message go to the file field.
    def.current = 1;
    // Zero and negative thresholds fall back to 0.05.
    def.threshold = threshold > 0 ? threshold : 0.05;
    def.warning = warning;
    def.field[0] = n;
    def.field[1] = static_cast<int16_t>(n + 1);
    def.field[2] = static_cast<int16_t>(n + 2);
    def.field[3] = yes_no != 0 ? static_cast<int16_t>(n + 3) : int16_t{0};
    const bool alternative = (mode & 256) != 0;
    // The record has not received the handles yet, so deleting it would not release them; they are
    // released here from def. A status of 0 becomes -1, so the caller sees a failure.
    auto fail = [&](int16_t status) {
        for (int16_t i : {int16_t{0}, int16_t{2}, int16_t{3}})
            if (def.handle[i] > 0) POZ_LOE(def.handle[i]);
        POZ_LOE(handle);
        return status < 0 ? status : int16_t{-1};
    };
    const int16_t file_flags = static_cast<int16_t>(2 | 4 | (alternative ? 256 : 0));
    // No alignment is bound: the station data file is one of the project.
    const velk::addr32_t no_alignment = 0;
    def.handle[0] = MAF_VLK(file_flags, "STA", 3, number, no_alignment, description, n);
    if (def.handle[0] <= 0) return fail(def.handle[0]);
    def.handle[1] = def.handle[0];
    def.handle[2] = EDT_REAL(int16_t{0}, int16_t{10}, decimals(), layout(static_cast<int16_t>(mode & 256)), interval,
                             int16_t{8}, def.field[2]);
    if (def.handle[2] <= 0) return fail(def.handle[2]);
    // The limit is passed by address, so it lives in a global that outlasts this call. Values
    // between 0 and 0.01 are left to MAF_RSTA_T.
    EDT_MIMA(int16_t{1}, velk::to_addr(&g_interval_minimum), kTxtBadInterval, def.handle[2]);
    if (yes_no != 0) {
        def.handle[3] = MAF_JANE(alternative ? int16_t{256} : int16_t{0}, yes_no, int16_t{0}, def.field[3]);
        if (def.handle[3] <= 0) return fail(def.handle[3]);
    }
    // Sent last, because the handler copies the definition whole, handles included, and def ends
    // with this function.
    send_definition(handle, &def, sizeof def);
    return handle;
}
