// The offset pair field: a start and an end offset (fields n and n + 1),
// two offset fields checked for their order.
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

constexpr int16_t kTxtOffsetOrder = 8660;

#pragma pack(push, 2)
struct TwoDefinition {
    int16_t mode, current, start_field, end_field;
    velk::addr32_t start, end;
    double start_value, end_value;
    int16_t n;
};
struct TwoRecord {
    screen::PozHeader head;
    TwoDefinition def;
};
#pragma pack(pop)
static_assert(sizeof(TwoDefinition) == 34, "offset pair definition");

// The definition; with limits, both fields take the range of the values
// at creation.
void on_definition(TwoRecord* r, void* a, int16_t length) {
    TwoDefinition& d = r->def;
    const velk::addr32_t at = address_in(a);
    const int16_t start = d.start_field, end = d.end_field;
    if (at != 0)
        std::memcpy(&d, velk::from_addr<void>(at),
                    std::min<size_t>(sizeof d, static_cast<size_t>(std::max<int16_t>(length, 0))));
    d.start_field = start, d.end_field = end;
    if ((d.mode & 1) == 0) return;
    velk::addr32_t lo = velk::to_addr(&d.start_value), hi = velk::to_addr(&d.end_value);
    for (int16_t h : {start, end}) {
        int16_t kind = 1;
        POZ_CALL(kAbstLimit, h, &lo, &kind);
        kind = 2;
        POZ_CALL(kAbstLimit, h, &hi, &kind);
    }
}

int32_t two_handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(TwoRecord);
    if (message == screen::kPozMsgCreated) return 0;
    auto* r = static_cast<TwoRecord*>(record);
    TwoDefinition& d = r->def;
    const int16_t bf = arg16(b);
    const int16_t by_field = bf == d.n ? d.start_field : d.end_field;
    switch (message) {
        case screen::kPozMsgDeleted:
            if (d.start_field > 0) POZ_LOE(d.start_field);
            if (d.end_field > 0) POZ_LOE(d.end_field);
            d.start_field = d.end_field = 0;
            return 0;
        case 51:
        case 52:
        case 53:
            POZ_CALL(message, d.start_field, a, b);
            POZ_CALL(message, d.end_field, a, b);
            return 0;
        case msg::kFldEnter: d.current = by_field; return POZ_CALL(message, d.current, a, b);
        case msg::kFldCheck: {
            d.current = by_field;
            const int32_t answer = POZ_CALL(message, d.current, a, b);
            return answer == 0 ? MAF_2ABS_T(msg::kFldCheck, record) : answer;
        }
        case msg::kFldDefine: on_definition(r, a, bf); return 0;
        default:
            if (message == msg::kFldKey || (message >= msg::kFldFocusFirst && message <= msg::kFldFocusLast))
                return d.current > 0 ? POZ_CALL(message, d.current, a, b) : 0;
            return POZ_CALL(message, by_field, a, b);
    }
}

}  // namespace

int32_t MAF_2ABS_F(const int16_t& message, void* record, void* a, void* b) {
    return two_handler(message, record, a, b);
}

int16_t MAF_2ABS_T(const int16_t& message, void* record) {
    if (message != msg::kFldCheck) return 0;
    const auto* r = static_cast<const TwoRecord*>(record);
    if (read64(r->def.start) > read64(r->def.end)) {
        MLD_ALLG(int16_t{0}, kMsgPosition, kTxtOffsetOrder, "", 0, int16_t{0}, int16_t{0}, int16_t{0});
        return 9;
    }
    return 0;
}

int16_t MAF_2ABS(const int16_t& mode, const velk::addr32_t& start, const velk::addr32_t& end,
                 const velk::addr32_t& number, const int16_t& n) {
    const PozHandler handler = two_handler;
    const int16_t handle = POZ_NEU(int16_t{0}, handler, int16_t{2}, int16_t{0}, int16_t{0});
    if (handle < 0) return handle;
    if (TwoRecord* fresh = record_at<TwoRecord>(handle); fresh != nullptr) clear_record(fresh);
    const int16_t inner_mode = static_cast<int16_t>(mode & (32 | 256));
    const int16_t h1 = make_abst(inner_mode, start, number, n);
    if (h1 <= 0) {
        POZ_LOE(handle);
        return h1;
    }
    const int16_t h2 = make_abst(inner_mode, end, number, static_cast<int16_t>(n + 1));
    if (h2 <= 0) {
        POZ_LOE(h1);
        POZ_LOE(handle);
        return h2;
    }
    TwoRecord* r = record_at<TwoRecord>(handle);
    r->def.start_field = h1;
    r->def.end_field = h2;
    const TwoDefinition def{mode, 0, h1, h2, start, end, read64(start), read64(end), n};
    send_definition(handle, &def, sizeof def);
    return handle;
}
