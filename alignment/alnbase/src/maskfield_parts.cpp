// The parts the alignment mask fields share.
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

namespace maskfield {
namespace {

// Helpers that let the mask fields work with null pointers, zero addresses and absent inner fields
// without testing for them each time. Values are read and written through address variables,
// messages are wrapped for the registry, and texts are padded with blanks. The table here holds
// routines that bound_address prefers to those of the drawing library; an empty slot means normal
// binding.
std::array<void*, 16> g_test_routines{};

}  // namespace

int16_t arg16(const void* p) { return p == nullptr ? int16_t{0} : *static_cast<const int16_t*>(p); }
velk::addr32_t address_in(const void* p) {
    return p == nullptr ? velk::addr32_t{0} : *static_cast<const velk::addr32_t*>(p);
}
// Address 0 reads as 0, so an absent variable looks like an empty one; write64 ignores it in the
// same way.
int16_t read16(velk::addr32_t at) { return at == 0 ? int16_t{0} : velk::get_i16(velk::from_addr<uint8_t>(at)); }
double read64(velk::addr32_t at) { return at == 0 ? 0.0 : velk::get_f64(velk::from_addr<uint8_t>(at)); }
void write64(velk::addr32_t at, double v) {
    if (at != 0) velk::put_f64(velk::from_addr<uint8_t>(at), v);
}

void* bound_address(Routine index) {
    if (void* p = g_test_routines[static_cast<size_t>(index)]; p != nullptr) return p;
    // Looked up on each call, so a routine set or dropped takes effect at the next use. Callers
    // must test for nullptr.
    return needsymb_routine<void*>(NEEDSYMB(int16_t{0}, int16_t{1}, static_cast<int16_t>(index)));
}

void reset_drawing_routines() { g_test_routines.fill(nullptr); }

int16_t layout(int16_t mode) { return (mode & 256) != 0 ? int16_t{0} : int16_t{7}; }
int16_t decimals() { return PRFLAG(int16_t{2}) != 0 ? int16_t{4} : int16_t{3}; }

// A missing inner field answers 0. a and b are copies, so anything the receiver writes into them
// is lost.
int32_t send(int16_t message, int16_t handle, int32_t a, int16_t b) {
    if (handle <= 0) return 0;
    return POZ_CALL(message, handle, &a, &b);
}
int16_t send_definition(int16_t handle, const void* def, int16_t length) {
    // The receiver gets the address of an address. Both handlers copy the block during the call,
    // so def may be a local variable.
    velk::addr32_t at = velk::to_addr(def);
    int16_t len = length;
    return static_cast<int16_t>(POZ_CALL(msg::kFldDefine, handle, &at, &len));
}

std::array<char, kDescLen> blank_text() {
    std::array<char, kDescLen> t;
    t.fill(' ');
    return t;
}

void message_box(int16_t text, const char* value, int16_t length) {
    MLD_ALLG(int16_t{0}, kMsgPosition, text, value, length, length, int16_t{0}, int16_t{0});
}

void read_description(int16_t number, char* into) {
    char name[1] = {' '};
    // into must have room for 40 characters; no terminator is written.
    std::memset(into, ' ', kDescLen);
    // Shown only: a description that cannot be read shows blank, not in part.
    if (INFOTRD(number, name, 0, into, kDescLen) != 0) std::memset(into, ' ', kDescLen);
}

void draw_button(int16_t message, int16_t kind, int16_t object, int16_t field) {
    MSK_SCHALT(message, kind, object, field);
}

}  // namespace maskfield

namespace alnbase {
void set_drawing_routine(int16_t index, void* routine) {
    // Valid indexes are 0 to 15, others are ignored; nullptr empties a slot.
    if (index >= 0 && index < static_cast<int16_t>(maskfield::g_test_routines.size()))
        maskfield::g_test_routines[static_cast<size_t>(index)] = routine;
}
}  // namespace alnbase
