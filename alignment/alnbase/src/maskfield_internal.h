// Shared parts of the alignment mask fields: reading the caller's variables
// through address variables, the bound routines of the alignment drawing
// library, and sending messages to the wrapped toolkit fields.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "alnbase/bound.h"
#include "screen/registry.h"
#include "velk/abi.h"
#include "velk/le.h"
#include "velk/messages.h"

namespace maskfield {

constexpr int16_t kMsgPosition = 4000;
constexpr int16_t kDescLen = 40, kLabelLen = 10;
constexpr int16_t kKeyF2 = 273, kKeyList = 2000, kKeyPick = 3000;
constexpr int32_t kFocusKept = velk::msg::kFldAnswerFocusKept, kChangedBit = velk::msg::kFldAnswerChanged;
namespace msg = velk::msg;

// The offset field's own messages: its preview out (a: address of the
// offset shown, b: the element) and in, and its limits (a: the value's
// address, b: 1 lower, 2 upper).
constexpr int16_t kAbstPreviewOut = 1001, kAbstPreviewIn = 1002, kAbstLimit = 1010;

int16_t arg16(const void* p);
velk::addr32_t address_in(const void* p);
int16_t read16(velk::addr32_t at);
double read64(velk::addr32_t at);
void write64(velk::addr32_t at, double v);

// Routines of the alignment drawing library, bound by index (library 1).
enum Routine : int16_t { kAwahl = 1, kStwahl = 2, kStabst = 3, kMark = 4, kFlag = 5, kKonAchs = 7 };
using AwahlFn = alnbase::bound::Awahl;
using StwahlFn = alnbase::bound::AxzStwahl;
using StabstFn = alnbase::bound::AxzStabst;
using MarkFn = alnbase::bound::AxzMark;
using FlagFn = alnbase::bound::AxzFlag;
using KonAchsFn = alnbase::bound::KonAchs;

// The routine's address (a test's stand-in first), nullptr when it cannot
// be bound.
void* bound_address(Routine index);
template <typename F>
F bound(Routine index) {
    return reinterpret_cast<F>(bound_address(index));
}
// For tests: every stand-in dropped.
void reset_drawing_routines();

// Everything after the registry's header starts as zero.
template <typename R>
void clear_record(R* r) {
    std::memset(reinterpret_cast<uint8_t*>(r) + sizeof(screen::PozHeader), 0, sizeof(R) - sizeof(screen::PozHeader));
}

template <typename R>
R* record_at(int16_t handle) {
    velk::addr32_t at = 0;
    if (POZ_ZEIG(handle, at) != 0 || at == 0) return nullptr;
    return velk::from_addr<R>(at);
}

int16_t layout(int16_t mode);
int16_t decimals();

int32_t send(int16_t message, int16_t handle, int32_t a, int16_t b);
int16_t send_definition(int16_t handle, const void* def, int16_t length);

std::array<char, kDescLen> blank_text();
void message_box(int16_t text, const char* value, int16_t length);
void read_description(int16_t number, char* into);
void draw_button(int16_t message, int16_t kind, int16_t object, int16_t field);

// The distance choice through the alignment drawing library's menu; -1
// when it cannot be bound (the offset then stays).
int16_t abst_wahl(int16_t kind, int16_t number, double& offset);
// An offset field (n) over the offset from the alignment whose number the
// number address holds: the handle, or a negative status.
[[nodiscard]] int16_t make_abst(int16_t mode, velk::addr32_t offset, velk::addr32_t number, int16_t n);

}  // namespace maskfield
