// Shared parts of the area library's masks and field objects: messages to
// registry objects, the caller's values behind address cells, the masks'
// remembered positions and the computation records they edit.
#pragma once

#include <cstdint>
#include <cstring>

#include "screen/registry.h"
#include "velk/abi.h"
#include "velk/le.h"
#include "velk/messages.h"

namespace flaeche::ui {

namespace msg = velk::msg;

inline int16_t arg16(const void* p) { return p == nullptr ? int16_t{0} : *static_cast<const int16_t*>(p); }
inline velk::addr32_t address_in(const void* p) {
    return p == nullptr ? velk::addr32_t{0} : *static_cast<const velk::addr32_t*>(p);
}
inline int16_t read16(velk::addr32_t at) { return at == 0 ? int16_t{0} : velk::get_i16(velk::from_addr<uint8_t>(at)); }
inline void write16(velk::addr32_t at, int16_t v) {
    if (at != 0) velk::put_le16(velk::from_addr<uint8_t>(at), static_cast<uint16_t>(v));
}
inline double read64(velk::addr32_t at) { return at == 0 ? 0.0 : velk::get_f64(velk::from_addr<uint8_t>(at)); }
inline void write64(velk::addr32_t at, double v) {
    if (at != 0) velk::put_f64(velk::from_addr<uint8_t>(at), v);
}
inline int32_t send(int16_t message, int16_t handle, int32_t a = 0, int16_t b = 0) {
    if (handle <= 0) return 0;
    return POZ_CALL(message, handle, &a, &b);
}
inline int16_t send_definition(int16_t handle, const void* def, int16_t length) {
    velk::addr32_t at = velk::to_addr(def);
    int16_t len = length;
    return static_cast<int16_t>(POZ_CALL(msg::kFldDefine, handle, &at, &len));
}
template <typename R>
R* record_at(int16_t handle) {
    velk::addr32_t at = 0;
    if (POZ_ZEIG(handle, at) != 0 || at == 0) return nullptr;
    return velk::from_addr<R>(at);
}

inline bool bad_kind(int16_t kind) { return kind != 1 && kind != 2; }

// A remembered window position (1000, 1000 centres the mask).
struct Position {
    int16_t row = 1000, column = 1000;
};
// Keeps the position of the active framed window (plus 1).
void keep_position(Position& p);
// MSK_NEU at the remembered position.
[[nodiscard]] int16_t open_mask(uint16_t flags, int16_t text, const Position& p);

// Binds `object` to the next field of the mask; a field left empty gets
// no object. The next field number, or the negative status.
[[nodiscard]] int16_t bind(int16_t mask, int16_t object, int16_t& next);
[[nodiscard]] int16_t skip(int16_t mask, int16_t& next, int16_t count = 1);

// Message box of the area library at position 4000 (kind 0, 1 or 2) with
// an insert text.
int16_t message(int16_t kind, int16_t text, const char* insert = "", int16_t length = 0);

// The code field: the code and its long designation (two fields).
[[nodiscard]] int16_t bind_code(int16_t mask, int16_t display_only, velk::addr32_t code, int16_t& next);

// Field kinds every area mask uses: a name shown, a real (3 decimals), the
// sign choice, a yes/no switch.
[[nodiscard]] int16_t name_display(velk::addr32_t name, int16_t n);
[[nodiscard]] int16_t real_field(velk::addr32_t at, bool edit, int16_t n);
[[nodiscard]] int16_t sign_choice(velk::addr32_t at, bool edit, int16_t n);
[[nodiscard]] int16_t yes_no_field(velk::addr32_t at, bool edit, int16_t n);
// The "reduziert" label and the reduced area (host kind 2; signed by the
// absolute switch when asked), or two empty fields.
[[nodiscard]] int16_t reduced_pair(int16_t mask, int16_t kind, velk::addr32_t value, int16_t& next,
                                   bool signed_value = false, velk::addr32_t absolute = 0, int16_t negative = 0);
// Closes a mask (mode 0): its place kept for the next time, help restored.
[[nodiscard]] int16_t close_mask(Position& p, int16_t mode, int16_t mask);
// A mask whose fields could not be made: deleted, help restored.
[[nodiscard]] int16_t mask_failed(int16_t mask, int16_t kind, int16_t st);
// The circles of the target field of the next target-only mask (entries of
// the construction display list, 0 none).
void set_target_circles(int16_t first, int16_t second);

// The remembered places of each group of masks and tables, as at load.
void reset_field_positions();
void reset_menu_state();
void reset_display_place();
void reset_part_positions();

}  // namespace flaeche::ui
