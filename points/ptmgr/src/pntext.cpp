// The number-base pair: a text field for the beginning of a range of point
// numbers and, beside it, the first free number of that range, recomputed
// whenever the base was typed. A base that yields no free number is asked
// about at the end of its input and refused at the final check.
#include <algorithm>
#include <cstring>
#include <string>

#include "ptbase/numbers.h"
#include "ptbase/pdb.h"
#include "ptmgr/pnfield.h"
#include "ptmgr_internal.h"
#include "screen/registry.h"
#include "velk/edit.h"
#include "velk/messages.h"
#include "velk/msgbox.h"

namespace ptmgr {
namespace {

namespace msg = velk::msg;

// The pair field takes its data block from a.
constexpr int16_t kMsgData = 1000;

constexpr int16_t kBaseQuestion = 7228, kBaseRefused = 7229;
constexpr int32_t kNotAccepted = 0x80;

#pragma pack(push, 2)
struct PairData {
    velk::addr32_t base;
    velk::addr32_t result;
    int16_t fields[2];
    int16_t texts[2];
    int16_t current;  // 1 base, 2 result
    int16_t error;
    int16_t length;
};
struct Pair {
    screen::PozHeader head;
    PairData d;
};
#pragma pack(pop)

int16_t arg16(const void* p) { return p == nullptr ? int16_t{0} : *static_cast<const int16_t*>(p); }

int32_t send(int16_t message, int16_t handle, int16_t a, int16_t b) {
    if (handle <= 0) return 0;
    return POZ_CALL(message, handle, &a, &b);
}

// 0 or 1 for the field b names, -1 for another one.
int which(const PairData& d, int16_t field) {
    for (int i = 0; i < 2; ++i)
        if (d.texts[i] > 0 && d.fields[i] == field) return i;
    return -1;
}

std::string base_of(const PairData& d) { return trimmed(velk::from_addr<char>(d.base), static_cast<size_t>(d.length)); }

// The first free number of the base's range into the result; the error
// flag when there is none.
void recompute(PairData& d) {
    char base[16], result[16];
    put_field(base, sizeof base, base_of(d));
    std::memset(result, ' ', sizeof result);
    const bool was_open = PDB_INFO(int16_t{1}) != 0;
    const bool open = was_open || PDB_AUF(int16_t{2}) == 0;
    // Without a database there is nothing to count; the base is not refused.
    const int16_t status = open ? PNR_BFREI(int16_t{0}, base, 16, result, 16) : int16_t{-99};
    if (open && !was_open) (void)PDB_ZU(int16_t{0});  // opened here for reading only
    d.error = open && status < 0 ? int16_t{1} : int16_t{0};
    if (status < 0) std::memset(result, ' ', sizeof result);
    if (d.result != 0) std::memcpy(velk::from_addr<char>(d.result), result, 16);
    send(msg::kFldReload, d.texts[1], 0, d.fields[1]);
}

int32_t handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(Pair);
    auto* p = static_cast<Pair*>(record);
    PairData& d = p->d;
    switch (message) {
        case screen::kPozMsgCreated: std::memset(&d, 0, sizeof d); return 0;
        case screen::kPozMsgDeleted:
            for (int16_t& t : d.texts)
                if (t > 0) POZ_LOE(t), t = 0;
            return 0;
        case kMsgData:
            if (a != nullptr) std::memcpy(&d, a, sizeof d);
            return 0;
        default: break;
    }
    const int16_t field = arg16(b);
    switch (message) {
        case msg::kFldBind: {
            const int i = which(d, field);
            if (i < 0) return 0;
            const int32_t answer = POZ_CALL(message, d.texts[i], a, b);
            if (i == 1) recompute(d);
            return answer;
        }
        case msg::kFldEnter: {
            const int i = which(d, field);
            if (i < 0) return 0;
            d.current = static_cast<int16_t>(i + 1);
            return POZ_CALL(message, d.texts[i], a, b);
        }
        case msg::kFldKey: return d.current > 0 ? POZ_CALL(message, d.texts[d.current - 1], a, b) : 0;
        case msg::kFldLeave: {
            if (d.current <= 0) return 0;
            int32_t answer = POZ_CALL(message, d.texts[d.current - 1], a, b);
            if (d.current != 1) return answer;
            recompute(d);
            if (d.error != 0) {
                // Asked with the help page of point numbers.
                const std::string shown = base_of(d);
                // Only "yes" takes the base: a box that could not be shown asked nothing.
                if (!velk::msgbox::said_yes(PVW_PNR_MELD(kKindAsk, int16_t{3}, kMessagePlace, kBaseQuestion,
                                                         shown.data(), static_cast<int32_t>(shown.size()))))
                    answer |= kNotAccepted;
            }
            return answer;
        }
        case msg::kFldCheck: {
            if (field != d.fields[0] || d.texts[0] <= 0) return 0;
            const int32_t answer = POZ_CALL(message, d.texts[0], a, b);
            if (answer != 0 || d.error == 0) return answer;
            const std::string shown = base_of(d);
            PVW_PNR_MELD(int16_t{0}, int16_t{3}, kMessagePlace, kBaseRefused, shown.data(),
                         static_cast<int32_t>(shown.size()));
            return d.error;
        }
        default: {
            // Messages for neither field are not ours to answer.
            const int i = which(d, field);
            if (i >= 0) return POZ_CALL(message, d.texts[i], a, b);
            if (message >= msg::kFldFocusFirst && message <= msg::kFldFocusLast && d.current > 0)
                return POZ_CALL(message, d.texts[d.current - 1], a, b);
            return 0;
        }
    }
}

}  // namespace
}  // namespace ptmgr

using namespace ptmgr;

int16_t MAF_PNTEXT(const int16_t& options, const int16_t& length, const velk::addr32_t& base,
                   const velk::addr32_t& result, const int16_t& field) {
    if (base == 0 || ((options & 1) != 0 && result == 0)) return -1;
    const PozHandler h = handler;
    const int16_t zero = 0;
    const int16_t handle = POZ_NEU(zero, h, int16_t{2}, zero, zero);
    if (handle < 0) return -1;
    PairData d{};
    d.base = base;
    d.result = result;  // stored also without the result field
    d.length = static_cast<int16_t>(std::clamp<int>(length, 1, 16));
    d.fields[0] = field;
    const int16_t state = (options & 0x100) != 0 ? int16_t{0} : int16_t{7};
    d.texts[0] = EDT_TEXT(zero, d.length, int16_t{6}, state, base, d.length, field);
    if (d.texts[0] <= 0) {
        POZ_LOE(handle);
        return -1;
    }
    if ((options & 1) != 0) {
        d.fields[1] = static_cast<int16_t>(field + 1);
        d.texts[1] = EDT_TEXT(zero, int16_t{16}, int16_t{6}, zero, result, int16_t{16}, d.fields[1]);
        if (d.texts[1] <= 0) {
            POZ_LOE(d.texts[0]);
            POZ_LOE(handle);
            return -1;
        }
    }
    int16_t none = 0;
    POZ_CALL(kMsgData, handle, &d, &none);
    return handle;
}
