// The steps every data object class takes alike: the head messages, the
// files it reaches through its layer object, walks and record flags.
#include <cstring>

#include "block/mdb.h"
#include "objects_internal.h"
#include "sitelib/refs.h"
#include "velk/le.h"

namespace sitelib::objects {

using namespace dao;

// An empty result means the message is not one of the common ones, so the caller can tell "not
// handled" from 0 for done and -1 for refused.
std::optional<int32_t> head_message(DaoHead& dao, int16_t message, void* a, void* b) {
    switch (message) {
        case kMask: {
            const uint8_t* m = block_at(a);
            if (m == nullptr) return -1;
            // Mask word and value are two adjacent 16-bit numbers; they are just stored here and
            // take effect when set_filters hands them on.
            dao.mask_word = velk::get_i16(m);
            dao.mask_value = velk::get_i16(m + 2);
            return 0;
        }
        case kWindow:
            // A missing window block is answered with 0 and keeps the old window, whereas a
            // missing mask block gives -1.
            if (const uint8_t* w = block_at(a)) std::memcpy(dao.window, w, sizeof dao.window);
            return 0;
        case kFlagsRead:
            if (a != nullptr) *static_cast<int32_t*>(a) = dao.flags;
            return 0;
        case kFlagsWrite: {
            const auto v = static_cast<uint16_t>(arg16(a));
            switch (arg16(b)) {
                case 0: dao.flags = v; return 0;
                case 1: dao.flags = static_cast<uint16_t>(dao.flags | v); return 0;
                // The value is a keep mask: bits to be cleared are passed as zeros. Flags 0x0007
                // with 0xFFFB become 0x0003.
                case 2: dao.flags = static_cast<uint16_t>(dao.flags & v); return 0;
                default: return -1;
            }
        }
        case kDrawMode:
            if (a == nullptr) return -1;
            // b picks the direction: 1 stores the draw mode through a, 2 takes a new one from it.
            if (arg16(b) == 1) {
                *static_cast<int32_t*>(a) = dao.draw_mode;
                return 0;
            }
            if (arg16(b) == 2) {
                dao.draw_mode = static_cast<int16_t>(arg32(a));
                return 0;
            }
            return -1;
        case kStatus:
            if (a != nullptr) *static_cast<int32_t*>(a) = dao.status;
            return 0;
        case kIndexClear: dao.record = 0; return 0;
        default: return std::nullopt;
    }
}

// The layer object is stored before the lookup, so after -1 it is already the new one while
// dao.layer still has the old number.
int32_t bind_layer(DaoHead& dao, int16_t layer_object) {
    dao.layer_object = layer_object;
    int32_t n = 0;
    if (send(kLayerNumber, dao.layer_object, &n, nullptr) < 0) return -1;
    dao.layer = static_cast<int16_t>(n);
    return 0;
}

bool prepare_open(DaoHead& dao) {
    if (dao.layer_object <= 0) return false;
    dao.record = 0;
    int32_t n = 0;
    // Unlike in bind_layer, a failed lookup does not stop the open; the number known so far stays.
    if (send(kLayerNumber, dao.layer_object, &n, nullptr) >= 0) dao.layer = static_cast<int16_t>(n);
    return true;
}

// Failures of whatever kind come back as 0, so callers test for > 0. The type and mode are copied
// to locals because the message takes their addresses.
int16_t layer_file(const DaoHead& dao, int16_t type, int16_t mode) {
    if (dao.layer_object <= 0) return 0;
    int16_t t = type, m = mode;
    const int32_t h = send(kLayerOpen, dao.layer_object, &t, &m);
    return h > 0 ? static_cast<int16_t>(h) : int16_t{0};
}

bool close_layer_file(const DaoHead& dao, int16_t type, int16_t mode) {
    int16_t t = type, m = mode;
    return send(kLayerClose, dao.layer_object, &t, &m) == 0;
}

int32_t open_pair(DaoHead& dao, int16_t& first, int16_t first_type, int16_t& second, int16_t second_type,
                  int16_t mode) {
    if (!prepare_open(dao)) return -1;
    // These two queries must come before the opens below: afterwards a file opened here could not
    // be told from one that was open already, and the clean-up would close the wrong ones.
    const bool had_first = layer_file(dao, first_type, 10) > 0;
    const bool had_second = layer_file(dao, second_type, 10) > 0;
    first = layer_file(dao, first_type, mode);
    second = layer_file(dao, second_type, mode);
    if (first > 0 && second > 0) return 0;
    // Files this call opened are closed again: nothing half-open is left.
    // The open failed and is answered; these were only opened.
    if (first > 0 && !had_first) (void)close_layer_file(dao, first_type, 1);
    if (second > 0 && !had_second) (void)close_layer_file(dao, second_type, 1);
    first = second = 0;
    return -1;
}

int32_t close_pair(const DaoHead& dao, int16_t& first, int16_t first_type, int16_t& second, int16_t second_type,
                   int16_t mode) {
    if (dao.layer_object <= 0) return -1;
    // Both closes run before either result is looked at, so a failure on the first file does not
    // leave the second untried.
    const bool f = close_layer_file(dao, first_type, mode);
    const bool s = close_layer_file(dao, second_type, mode);
    // A handle is cleared when its own close succeeded, and mode 2 keeps both. If the second close
    // fails, first becomes 0, second stays and the result is -1.
    if (f && mode != 2) first = 0;
    if (s && mode != 2) second = 0;
    return f && s ? 0 : -1;
}

// Bits 16 and 32 are the same 0x30 that walk_file passes on to its reads, so the filters have to
// be set before a walk that asks for them.
void set_filters(const DaoHead& dao, int16_t mode) {
    if ((mode & 16) != 0) MDB_MASK(dao.mask_word, dao.mask_value);
    if ((mode & 32) != 0) {
        // The packed head's doubles are only 2-byte aligned.
        double w[4];
        std::memcpy(w, dao.window, sizeof w);
        MDB_MIMA(w[0], w[1], w[2], w[3]);
    }
}

// Moves position on by one record. From position 0 with bit 0 of mode clear, one read is enough:
// mode 0x30 gives 1 | 0x30 | 0x40 = 0x71. Otherwise the current record is read first and the step
// follows: mode 0x31 gives 0x40, then 3 | 0x30 | 0x40 = 0x73.
int32_t walk_file(int16_t file, int32_t& position, int16_t mode) {
    const int16_t filters = static_cast<int16_t>(mode & 0x30);
    uint8_t none[2] = {0, 0};
    int16_t length = 0, flags = 0;
    int32_t record = position;
    int16_t m = 0;
    if (position == 0 && (mode & 1) == 0) {
        m = static_cast<int16_t>(1 | filters | 0x40);
    } else {
        m = 0x40;
        // This read carries no filter bits, so the starting record need not match the mask or
        // window itself.
        const int16_t rc = MDB_LES(m, file, record, velk::to_addr(none), int16_t{2}, length, flags);
        if (rc < 0) return rc;
        m = static_cast<int16_t>(((mode & 1) != 0 ? 3 : 2) | filters | 0x40);
    }
    const int16_t rc = MDB_LES(m, file, record, velk::to_addr(none), int16_t{2}, length, flags);
    if (rc < 0) return rc;
    // A read without an error but also without a record number ends the walk too. position is
    // written just on success, so after a negative result it still names the last record found.
    if (record <= 0) return -1;
    position = record;
    return 0;
}

int32_t write_reference(const DaoHead& dao, int16_t type, void* a) {
    auto* out = reinterpret_cast<ObjectRef*>(block_at(a));
    // A missing target block counts as done, with nothing written.
    if (out == nullptr) return 0;
    int16_t t = type, layer = dao.layer;
    int32_t number = dao.record;
    LP_STZG(int16_t{0}, *out, t, layer, number);
    return 0;
}

// Looks at the low four bits alone, so 0x12 gives 4. A result of -1 has to be caught before it is
// used as the op of change_flags.
int32_t flag_op(int16_t b) {
    switch (b & 0x0F) {
        case 0: return 1;
        case 1: return 2;
        case 2: return 4;
        default: return -1;
    }
}

int32_t change_flags(int16_t file, int32_t op, int16_t scope, int32_t record, int16_t value) {
    // The operation goes above the low byte and the scope into it: op 4 with scope 1 gives 0x0401.
    // A scope beyond 255 would run into the operation.
    int16_t mode = static_cast<int16_t>((op << 8) | scope);
    int32_t r = record;
    const int16_t rc = MDB_FLAG(mode, file, r, value);
    // Positive results are folded to 0 here, while record_flag_read takes them as the flag value.
    return rc < 0 ? rc : 0;
}

// The block holds the record number in its first four bytes and the 32-bit address of the output
// word in the next four. The first file is used if it is open, else the second.
int32_t record_flag_read(const uint8_t* block, int16_t first, int16_t second) {
    if (block == nullptr) return -1;
    const int16_t file = first > 0 ? first : second;
    if (file <= 0) return -1;
    int32_t r = velk::get_i32(block);
    int16_t mode = 2 << 8;
    const int16_t rc = MDB_FLAG(mode, file, r, int16_t{0});
    if (rc < 0) return rc;
    // Without an output address the flags are dropped and the call still succeeds.
    if (auto* out = velk::from_addr<int16_t>(velk::get_le32(block + 4))) *out = rc;
    return 0;
}

}  // namespace sitelib::objects
