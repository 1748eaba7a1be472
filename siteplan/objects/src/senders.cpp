// Exported senders of the data objects: each builds its message's arguments
// from the caller's variables and sends exactly that message.
#include <cstring>

#include "objects_internal.h"

using namespace sitelib::objects;

namespace {

// How a sender lays out its arguments.
enum class Form {
    kModeB,      // nothing at a; the mode goes as b
    kI32In,      // a: the caller's i32; the mode as b
    kI16In,      // a: the caller's i16; the mode as b
    kI32Result,  // a: an i32 result; the mode as b; a positive result is the answer
};

int32_t sent(int16_t message, Form form, int16_t mode, int16_t handle, int32_t value = 0) {
    int16_t b = mode;
    switch (form) {
        case Form::kModeB: return send(message, handle, nullptr, &b);
        case Form::kI32In: {
            int32_t a = value;
            return send(message, handle, &a, &b);
        }
        case Form::kI16In: {
            auto a = static_cast<int16_t>(value);
            return send(message, handle, &a, &b);
        }
        case Form::kI32Result: {
            int32_t a = value;
            const int32_t rc = send(message, handle, &a, &b);
            return rc == 0 ? a : rc;
        }
    }
    return 0;
}

}  // namespace

int32_t LP_DAODAUF(const int16_t& mode, const int16_t& handle) { return sent(10020, Form::kModeB, mode, handle); }
int32_t LP_DAODZU(const int16_t& mode, const int16_t& handle) { return sent(10030, Form::kModeB, mode, handle); }
int32_t LP_DAOIDX(const int16_t& mode, const int16_t& handle, const int32_t& position) {
    return sent(10040, Form::kI32Result, mode, handle, position);
}
int32_t LP_DAOLES(const int16_t&, const int16_t& handle, const int32_t& record) {
    return sent(10050, Form::kI32In, 0, handle, record);
}
int32_t LP_DAOCOP(const int16_t&, const int16_t& handle, const int32_t& record) {
    return sent(10060, Form::kI32In, 0, handle, record);
}
int32_t LP_DAOSHR(const int16_t& mode, const int16_t& handle) { return sent(10070, Form::kModeB, mode, handle); }
int32_t LP_DAOLOE(const int16_t& mode, const int16_t& handle, const int32_t& record) {
    return sent(10080, Form::kI32In, mode, handle, record);
}
int32_t LP_DAOVWZ(const int16_t&, const int16_t& handle, const int16_t& amount) {
    return sent(10180, Form::kI16In, 0, handle, amount);
}
int32_t LP_DAOZCHK(const int16_t& mode, const int16_t& handle, int16_t& draw_mode) {
    int32_t a = draw_mode;
    int16_t b = mode;
    const int32_t rc = send(10200, handle, &a, &b);
    if (rc == 0 && mode == 1) draw_mode = static_cast<int16_t>(a);
    return rc;
}
int32_t LP_DAOINFO(const int16_t& mode, const int16_t& handle) { return sent(10240, Form::kI32Result, mode, handle); }
int32_t LP_DAOOBJV(const int16_t&, const int16_t& handle, const int16_t& other) {
    return sent(10290, Form::kI16In, 0, handle, other) == 0 ? 1 : 0;
}
int32_t LP_DAOOBJK(const int16_t&, const int16_t& handle, const int16_t& target) {
    return sent(10300, Form::kI16In, 0, handle, target);
}
int32_t LP_DAOOBJNK(const int16_t&, const int16_t& handle) { return sent(10310, Form::kModeB, 0, handle); }

int32_t LP_DAOAKTLZG(const int16_t&, const int16_t& type, const int16_t& layer, const int32_t& record) {
    const int16_t zero = 0;
    const int32_t count = LP_DAOAKTANZ(zero, type, zero);
    if (count < 0) return count;
    for (int16_t i = 1; i <= count; ++i) {
        const int32_t h = LP_DAOAKTLES(zero, type, i);
        if (h <= 0) continue;
        const int16_t handle = static_cast<int16_t>(h);
        if (LP_DAOINFO(int16_t{3}, handle) == layer && LP_DAOINFO(int16_t{1}, handle) == record) return h;
    }
    return -1;
}
int32_t LP_BAMAKTLZG(const int16_t& mode, const int16_t& layer, const int32_t& record) {
    return LP_DAOAKTLZG(mode, int16_t{4}, layer, record);
}
int32_t LP_OBJAKTLZG(const int16_t& mode, const int16_t& layer, const int32_t& record) {
    return LP_DAOAKTLZG(mode, int16_t{2}, layer, record);
}
int32_t LP_TXTAKTLZG(const int16_t& mode, const int16_t& layer, const int32_t& record) {
    return LP_DAOAKTLZG(mode, int16_t{13}, layer, record);
}

#define VELK_DATA_RECORD_SENDERS(CLASS)                                                      \
    int32_t LP_##CLASS##DLES(const int16_t&, const int16_t& handle, uint8_t* record) {       \
        return send_block(11010, handle, record);                                            \
    }                                                                                        \
    int32_t LP_##CLASS##DSHR(const int16_t&, const int16_t& handle, const uint8_t* record) { \
        return send_block(11020, handle, const_cast<uint8_t*>(record));                      \
    }                                                                                        \
    int32_t LP_##CLASS##DINI(const int16_t&, const int16_t& handle, uint8_t* record) {       \
        return send_block(11030, handle, record);                                            \
    }

VELK_DATA_RECORD_SENDERS(SYM)
VELK_DATA_RECORD_SENDERS(BAM)
VELK_DATA_RECORD_SENDERS(OBJ)
VELK_DATA_RECORD_SENDERS(TXT)

int32_t LP_DAOZCH(const int16_t& mode, const int16_t& handle) { return sent(10190, Form::kModeB, mode, handle); }
int32_t LP_DAOZEICH(const int16_t&, const int16_t& handle) { return sent(10210, Form::kModeB, 0, handle); }
int32_t LP_DAOZALL(const int16_t& mode, const int16_t& handle) { return sent(10220, Form::kModeB, mode, handle); }
