// Exported senders of the data objects: each builds its message's arguments
// from the caller's variables and sends exactly that message.
#include <cstring>

#include "cad/cad.h"
#include "objects_internal.h"
#include "sitelib/settings.h"
#include "velk/le.h"

using namespace sitelib::objects;

namespace {

// The open mode that takes a layer's file only when it is open already.
constexpr int16_t kOpenOnly = 10;

// How a sender lays out its arguments.
enum class Form {
    kModeB,      // nothing at a; the mode goes as b
    kI32In,      // a: the caller's i32; the mode as b
    kI16In,      // a: the caller's i16; the mode as b
    kI32Result,  // a: an i32 result; the mode as b; a positive result is the answer
};

// The receiver gets addresses of local copies, so whatever it writes into its arguments stays
// here, except with kI32Result, which hands the result back.
int32_t sent(int16_t message, Form form, int16_t mode, int16_t handle, int32_t value = 0) {
    int16_t b = mode;
    switch (form) {
        case Form::kModeB: return send(message, handle, nullptr, &b);
        case Form::kI32In: {
            int32_t a = value;
            return send(message, handle, &a, &b);
        }
        // Message handlers read such an argument through a 16-bit pointer, so the variable itself
        // has to be 16 bits wide.
        case Form::kI16In: {
            auto a = static_cast<int16_t>(value);
            return send(message, handle, &a, &b);
        }
        // The variable serves as both input and output, because send keeps only the low 16 bits of
        // an answer: record number 40000 returned that way would arrive as -25536. An answer of 0
        // means the variable holds the result; any other answer is passed on as the status.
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
// The record number goes in as the argument and b is always 0; the caller's mode is ignored.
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
// The message works on 32 bits while the caller's variable has 16, hence the detour through a. The
// caller's value changes only in mode 1 and only when the message answered 0.
int32_t LP_DAOZCHK(const int16_t& mode, const int16_t& handle, int16_t& draw_mode) {
    int32_t a = draw_mode;
    int16_t b = mode;
    const int32_t rc = send(10200, handle, &a, &b);
    if (rc == 0 && mode == 1) draw_mode = static_cast<int16_t>(a);
    return rc;
}
int32_t LP_DAOINFO(const int16_t& mode, const int16_t& handle) { return sent(10240, Form::kI32Result, mode, handle); }
// The compare message answers 0 for equal objects, which becomes 1 here. Every other answer,
// including the one for an unknown handle, becomes 0, so a failed comparison reads as "different".
int32_t LP_DAOOBJV(const int16_t&, const int16_t& handle, const int16_t& other) {
    return sent(10290, Form::kI16In, 0, handle, other) == 0 ? 1 : 0;
}
// The object behind handle is the source and the one behind target is overwritten.
int32_t LP_DAOOBJK(const int16_t&, const int16_t& handle, const int16_t& target) {
    return sent(10300, Form::kI16In, 0, handle, target);
}
int32_t LP_DAOOBJNK(const int16_t&, const int16_t& handle) { return sent(10310, Form::kModeB, 0, handle); }

// Looks for the object being edited that stands for a stored record. List places count from 1, and
// an entry without a valid handle is skipped. Information 3 is compared with the layer and 1 with
// the record number; both must match, as record numbers repeat from layer to layer. Gives the
// handle, -1 for no match, or the negative status of the count.
int32_t LP_DAOAKTLZG(const int16_t&, const int16_t& type, const int16_t& layer, const int32_t& record) {
    const int16_t zero = 0;
    const int32_t count = LP_DAOAKTANZ(zero, type, zero);
    if (count < 0) return count;
    for (int32_t i = 1; i <= count; ++i) {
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

// Defines three senders per class; SYM, for example, yields LP_SYMDLES, LP_SYMDSHR and LP_SYMDINI.
// Only the address of the caller's record travels, so the record must be as large as the class
// expects. The const_cast is there because block messages take a plain pointer.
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
int32_t LP_DAOZEIG(const int16_t&, const int16_t& handle) { return sent(10230, Form::kModeB, 0, handle); }
int32_t LP_DAOZALL(const int16_t& mode, const int16_t& handle) { return sent(10220, Form::kModeB, mode, handle); }

namespace {

// The receiver works directly on r, so the best value and the record found carry over from one
// search message to the next.
int32_t search_message(int16_t message, int16_t handle, SearchRecord& r, int16_t b) {
    velk::addr32_t at = velk::to_addr(&r);
    return send(message, handle, &at, &b);
}

int16_t setting(void (*accessor)(const int16_t&, int16_t&)) {
    int16_t v = 0;
    accessor(int16_t{1}, v);
    return v;
}

}  // namespace

// best goes in as the starting value and comes back updated. Both results are written whatever the
// answer, and record is 0 when the search set none.
int32_t LP_DAOSUKOS(const int16_t& mode, const int16_t& handle, const int16_t& state, const double& x, const double& y,
                    double& best, int32_t& record) {
    SearchRecord r{state, x, y, best, 0};
    start_text_search();
    const int32_t rc = search_message(10260, handle, r, mode);
    best = r.best;
    record = r.found;
    return rc;
}

// Each array must have room for four doubles. They are zeroed first, so a message that fills
// nothing leaves zeros. The block holds two 32-bit addresses, xs at byte 0 and ys at byte 4.
int32_t LP_TXTKAST(const int16_t&, const int16_t& handle, double* xs, double* ys) {
    if (xs == nullptr || ys == nullptr) return -1;
    std::memset(xs, 0, 4 * sizeof(double));
    std::memset(ys, 0, 4 * sizeof(double));
    uint8_t block[8];
    velk::put_le32(block, velk::to_addr(xs));
    velk::put_le32(block + 4, velk::to_addr(ys));
    return send_block(11040, handle, block);
}

// The number 11050 is also dao::kLayerOpen, so its meaning depends on the class of the object
// behind the handle.
int32_t LP_TXTZSKAL(const int16_t&, const int16_t& handle, const int32_t& proportional, const int32_t& fixed) {
    uint8_t block[8];
    velk::put_le32(block, static_cast<uint32_t>(proportional));
    velk::put_le32(block + 4, static_cast<uint32_t>(fixed));
    return send_block(11050, handle, block);
}

// Answers 0 with the object found loaded into handle, 1 for no hit and -1 for a negative mode.
// Mode bit 1 applies the mask, 2 adds the other layers, and 16 searches the others without the
// active one. The previous contents of handle are lost, and its layer object ends up on another
// layer.
int32_t LP_DAOSUKO(const int16_t& mode, const int16_t& handle, const double& x, const double& y) {
    if (mode < 0) return -1;
    SearchRecord r{0, x, y, 0.0, 0};
    if (handle <= 0) return 1;
    search_message(10250, handle, r, 0);
    // Layer object and type are fetched before the clearing, which may drop the binding; the
    // object is bound again afterwards.
    const int32_t layer_object = LP_DAOINFO(int16_t{2}, handle);
    if (layer_object <= 0) return 1;
    const auto layer = static_cast<int16_t>(layer_object);
    const int16_t zero = 0;
    const int32_t type = LP_DAOINFO(zero, handle);
    LP_DAOCLR(zero, handle);
    LP_SHICLR(zero, layer);
    LP_DAOSHI(zero, handle, layer);

    const int16_t drawing = setting(LAG_GFLAG), shown = setting(LAG_DFLAG);
    double view[4] = {0, 0, 0, 0};
    LGR_MIMA(view);
    LP_DAOMIMA(zero, handle, view[0], view[1], view[2], view[3]);
    // 32 asks for the window alone, 48 for window and mask together.
    int16_t filter = 32;
    if ((mode & 1) != 0) {
        filter = 48;
        LP_DAOMSK(zero, handle, int16_t{1}, int16_t{1});
    }
    // The range check keeps the shift within the 16 bits of the setting; type 4, for instance,
    // needs bit value 16 in shown.
    const bool others =
        (mode & (2 | 16)) != 0 && (drawing & 16) != 0 && type >= 0 && type < 16 && ((shown >> type) & 1) != 0;
    const int32_t active_record = LP_SHISUNUM(zero, layer, setting(LAG_ISCHI));

    int32_t found_layer = 0, found_record = 0;
    // The layer must be read before the open call, which takes the layer number from the layer
    // object.
    const auto search_layer = [&](int32_t layer_record) {
        if (LP_SHILES(zero, layer, layer_record) != 0) return;
        // The file only when it is open already (10 looks it up, where the
        // manager's 2 would open a file it knows).
        if (LP_DAODAUF(kOpenOnly, handle) != 0) return;
        if (search_message(10260, handle, r, filter) == 0 && r.found > 0) {
            found_layer = layer_record;
            found_record = r.found;
        }
        // Reset so that the next layer cannot claim this record number as its own; r.best is kept.
        r.found = 0;
    };
    if (others) {
        LP_SHIMSK(zero, layer, int16_t{1}, int16_t{1});
        for (int32_t p = LP_SHIIDX(int16_t{48}, layer, 0); p > 0; p = LP_SHIIDX(int16_t{48}, layer, p))
            if (p != active_record) search_layer(p);
    }
    if ((mode & 16) == 0 && active_record > 0) search_layer(active_record);

    // The objects being edited: their held state, not the stored one.
    int16_t hit = 0;
    const auto t = static_cast<int16_t>(type);
    const int32_t count = LP_DAOAKTANZ(zero, t, zero);
    for (int32_t i = 1; i <= count; ++i) {
        const int32_t a = LP_DAOAKTLES(zero, t, i);
        if (a <= 0 || a == handle) continue;
        if (LP_DAOOBJK(zero, static_cast<int16_t>(a), handle) != 0) continue;
        if (search_message(10270, handle, r, 0) == 0) hit = static_cast<int16_t>(a);
    }
    // The loop may have copied further objects into handle after the hit, so the hit is copied
    // again. It takes precedence over any stored record.
    if (hit > 0) {
        LP_DAOOBJK(zero, hit, handle);
        return 0;
    }
    if (count > 0) LP_DAOSHI(zero, handle, layer);  // a copied active object brought its own binding
    // The layer object stands on the last layer searched, so the layer of the hit is read again
    // before its file and record.
    if (found_record > 0 && LP_SHILES(zero, layer, found_layer) == 0 && LP_DAODAUF(kOpenOnly, handle) == 0 &&
        LP_DAOLES(zero, handle, found_record) == 0)
        return 0;
    return 1;
}

int32_t LP_DAOLZG(const int16_t&, const int16_t& handle, uint8_t* reference) {
    return send_block(10280, handle, reference);
}

// The block carries the record number at byte 0 and the address of flag at byte 4, through which
// the receiver delivers the value.
int32_t LP_DAOFLES(const int16_t&, const int16_t& handle, const int32_t& record, int16_t& flag) {
    uint8_t block[8];
    velk::put_le32(block, static_cast<uint32_t>(record));
    velk::put_le32(block + 4, velk::to_addr(&flag));
    return send_block(10130, handle, block);
}

// The value follows the record number at byte 4. The low nibble of mode picks the operation: 0
// sets, 1 ORs, 2 ANDs.
int32_t LP_DAOFSHR(const int16_t& mode, const int16_t& handle, const int32_t& record, const int16_t& value) {
    uint8_t block[6];
    velk::put_le32(block, static_cast<uint32_t>(record));
    velk::put_le16(block + 4, static_cast<uint16_t>(value));
    return send_block(10140, handle, block, mode);
}

int32_t LP_DAOFALL(const int16_t& mode, const int16_t& handle, const int16_t& value) {
    return sent(10150, Form::kI16In, mode, handle, value);
}
