// Mask fields for alignment data: the alignment number (with its
// description and an offset) and one station or a station range. Each is a
// field object of the dialog toolkit that wraps toolkit edit fields over the
// caller's own variables (reached through address variables), routes the
// toolkit's field messages to them by field number and adds the checks of an
// alignment input. Routines of the alignment drawing library (graphic
// choice, marks, previews) are bound by index and skipped when they cannot
// be bound. The station interval field takes its station data file from
// the file index's data-file field.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <cstring>

#include "alnbase/ax.h"
#include "alnbase/geom.h"
#include "alnbase/kondis.h"
#include "alnbase/maskfields.h"
#include "block/heap.h"
#include "dindex/dindex.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/window.h"
#include "velk/buttons.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/le.h"
#include "velk/msgbox.h"
#include "velk/numfmt.h"
#include "velk/choice.h"
#include "velk/ptv.h"

namespace {

// Implements several composite fields on one pattern: a creating function gets an object from
// POZ_NEU, clears its record, creates the inner fields and sends message 200, from which the
// handler copies the definition. Later messages are routed by the field number in b. Where a
// record holds several inner fields, 120 stores the current one and 121 and 128 go to it. Input
// stays in the caller's variables, so a leave lets the inner field finish before reading them, and
// a positive check result then keeps the focus. The offset pair nests two offset fields, and the
// table of drawing routines is shared.
constexpr int16_t kTxtBadNumber = 8620, kTxtMissing = 8621;
constexpr int16_t kTxtOffsetOrder = 8660;
constexpr int16_t kTxtPickAlignment = 8610, kTxtPickParallel = 8611, kTxtStartPrompt = 8633, kTxtEndPrompt = 8634,
                  kTxtStationMenu = 8643, kTxtOffsetMenu = 8650;
constexpr int16_t kTxtBelowStart = 8630, kTxtBeyondEnd = 8631, kTxtOrder = 8632;
constexpr int16_t kMsgPosition = 4000;
constexpr int16_t kDescLen = 40, kLabelLen = 10;
// List and pick keys carry the field number on top of a base: with n = 5, 2005 opens the list and
// 3005 the pick of the number, and 3007 the pick of the offset. For picks the bare 3000 counts
// too; the list has 273 as its second key.
constexpr int16_t kKeyF2 = 273, kKeyList = 2000, kKeyPick = 3000;
// Bits of the answer to a leave message. They can come together, 384 being both, so they are
// tested with & and added with |.
constexpr int16_t kFocusKept = 128, kChangedBit = 256;

#pragma pack(push, 2)
struct AxabDefinition {
    // Bit 1 keeps the caller's description text, 2 adds the description field, 4 admits number 0,
    // 8 demands an existing alignment, 16 allows picking, 32 turns on preview and marks, and 64
    // adds the offset field. Bit 256 is set by MAF_AXAB itself and means that the record owns the
    // description buffer.
    int16_t mode;
    velk::addr32_t number, description, offset;
    char label[kLabelLen];
    int16_t n;
};
struct AxabRecord {
    screen::PozHeader head;
    AxabDefinition def;
    // current holds the handle of the inner field with the focus, not an index; it is compared
    // with the three handles that follow.
    int16_t current, h_number, h_desc, h_offset;
    // preview and preview_parallel are display elements, 0 when none is shown; preview_number is
    // the alignment drawn in the first. Setting preview_number to 0 is how other code forces a
    // redraw.
    int16_t preview, preview_parallel, preview_number;
    double preview_offset;
    uint8_t pick, desc_changed;
    // desc_copy is the text as it was on entering the description, desc_typed the last text the
    // user changed it to. The second is put back when a number without a stored description is
    // entered.
    char desc_copy[kDescLen], desc_typed[kDescLen];
};
struct AbstDefinition {
    // Only bit 32, the preview of the parallel, is tested by the handler; the layout bit 256 is
    // used up at creation.
    int16_t mode;
    velk::addr32_t offset, number;
    // number_now is the alignment number last taken from the caller's variable. The preview and
    // the distance menu use this copy.
    int16_t number_now, n;
};
struct AbstRecord {
    screen::PozHeader head;
    AbstDefinition def;
    int16_t field, preview;
    double preview_offset;
    uint8_t pick;
};
struct TwoDefinition {
    // The fields named start_field and end_field hold handles of two nested offset objects, and
    // current is one of these handles or 0.
    int16_t mode, current, start_field, end_field;
    velk::addr32_t start, end;
    // The offsets at creation. With mode bit 1 their addresses serve as limits, so they have to
    // stay in the record.
    double start_value, end_value;
    int16_t n;
};
struct TwoRecord {
    screen::PozHeader head;
    TwoDefinition def;
};
struct StatDefinition {
    int16_t mode;
    velk::addr32_t first, second, number;
};
struct StatRecord {
    screen::PozHeader head;
    StatDefinition def;
    int16_t number_copy;
    double lower, upper;
    int16_t current, field[2], handle[2];
    uint8_t pick, order_check;
};
#pragma pack(pop)
// The sizes rest on the packing of 2. Here 2 + 3 * 4 + 10 + 2 gives 26; the pair has 4 * 2 + 2 * 4
// + 2 * 8 + 2 = 34, with no gap before its doubles. Message 200 copies definitions as raw bytes,
// so sender and receiver must agree on them.
static_assert(sizeof(AxabDefinition) == 26, "alignment field definition");
static_assert(sizeof(StatDefinition) == 14, "station field definition");
static_assert(sizeof(AbstDefinition) == 14, "offset field definition");
static_assert(sizeof(TwoDefinition) == 34, "offset pair definition");

double g_achs_offset = 0;  // the offset of every MAF_ACHS field

// A message without an argument reads as 0, which the field lookups treat as no field.
int16_t arg16(const void* p) { return p == nullptr ? int16_t{0} : *static_cast<const int16_t*>(p); }
velk::addr32_t address_in(const void* p) {
    return p == nullptr ? velk::addr32_t{0} : *static_cast<const velk::addr32_t*>(p);
}
// Address 0 stands for a variable the caller did not supply: it reads as 0, and write64 ignores
// it. This lets optional offsets and stations pass through the code without a test at each use.
int16_t read16(velk::addr32_t at) { return at == 0 ? int16_t{0} : velk::get_i16(velk::from_addr<uint8_t>(at)); }
double read64(velk::addr32_t at) { return at == 0 ? 0.0 : velk::get_f64(velk::from_addr<uint8_t>(at)); }
void write64(velk::addr32_t at, double v) {
    if (at != 0) velk::put_f64(velk::from_addr<uint8_t>(at), v);
}

// Routines of the alignment drawing library, bound by index (library 1).
enum Routine : int16_t { kAwahl = 1, kStwahl = 2, kStabst = 3, kMark = 4, kFlag = 5, kKonAchs = 7 };
using AwahlFn = void (*)(const int16_t& mode, const int16_t& prompt, int16_t& number, float& offset, int16_t& status);
using StwahlFn = int16_t (*)(const int16_t& flags, const int16_t& prompt, const int16_t& menu, const int16_t& number,
                             double& offset, void* record);
using StabstFn = int16_t (*)(const int16_t& flags, const int16_t& zero, const int16_t& menu, const int16_t& number,
                             const int16_t& zero2, const double& start, const double& end, double& offset);
using MarkFn = int16_t (*)(const int16_t& mode, const int16_t& number);
using KonAchsFn = int16_t (*)(const int16_t& element, const int16_t& number, const float& offset);

// Entries set here take precedence over the library. A null entry leaves the lookup to NEEDSYMB.
std::array<void*, 16> g_test_routines{};

template <typename F>
F bound(Routine index) {
    if (void* p = g_test_routines[static_cast<size_t>(index)]; p != nullptr) return reinterpret_cast<F>(p);
    const int32_t address = NEEDSYMB(int16_t{0}, int16_t{1}, static_cast<int16_t>(index));
    // Values from -7 to 0 mean that nothing was bound. Other negative values are addresses in the
    // upper half of the 32-bit range, so a plain test for less than 0 would reject them.
    if (address >= -7 && address <= 0) return nullptr;
    // The detour over uint32_t prevents sign extension on a 64-bit build: -2147483648 becomes
    // 0x80000000 and not an address with the upper half filled with ones.
    return reinterpret_cast<F>(static_cast<uintptr_t>(static_cast<uint32_t>(address)));
}

// Everything after the registry's header starts as zero.
template <typename R>
void clear_record(R* r) {
    // The header belongs to the registry and is skipped. Zero is a meaningful start for the rest:
    // no inner handles, no preview, no pick, so a delete at this stage releases nothing.
    std::memset(reinterpret_cast<uint8_t*>(r) + sizeof(screen::PozHeader), 0, sizeof(R) - sizeof(screen::PozHeader));
}

int16_t layout(int16_t mode) { return (mode & 256) != 0 ? int16_t{0} : int16_t{7}; }
int16_t decimals() { return PRFLAG(int16_t{2}) != 0 ? int16_t{4} : int16_t{3}; }

int32_t send(int16_t message, int16_t handle, int32_t a, int16_t b) {
    // Optional inner fields have handle 0, so callers can address them without asking whether they
    // exist. Both arguments travel as pointers to local copies, and whatever a handler writes to
    // them is lost.
    if (handle <= 0) return 0;
    return POZ_CALL(message, handle, &a, &b);
}
int16_t send_definition(int16_t handle, const void* def, int16_t length) {
    // Only the address travels. The handlers copy from it during the call, which is why callers
    // may pass a definition from their own stack.
    velk::addr32_t at = velk::to_addr(def);
    int16_t len = length;
    return static_cast<int16_t>(POZ_CALL(int16_t{200}, handle, &at, &len));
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
    // Blanked first, so that the text is 40 blanks and not leftover bytes if nothing is written
    // for this number.
    std::memset(into, ' ', kDescLen);
    INFOTRD(number, name, 0, into, kDescLen);
}

// ---- alignment number ----

AxabRecord* axab_of(int16_t handle) {
    velk::addr32_t at = 0;
    if (POZ_ZEIG(handle, at) != 0 || at == 0) return nullptr;
    return velk::from_addr<AxabRecord>(at);
}

// With n = 10 field 10 is the number, 11 the description and 12 the offset. An inner field that
// was not created answers 0, the same as a foreign number.
int16_t inner_axab(const AxabRecord* r, int16_t b) {
    if (b == r->def.n) return r->h_number;
    if (b == r->def.n + 1) return r->h_desc;
    if (b == r->def.n + 2) return r->h_offset;
    return 0;
}

void draw_button(int16_t message, int16_t kind, int16_t object, int16_t field) {
    MSK_SCHALT(message, kind, object, field);
}

// The alignment (offset 0) and, with an offset, its parallel shown in the
// construction display list.
void preview(AxabRecord* r, int16_t number, double offset) {
    // The old parallel is removed before anything else, since it belongs to the alignment that is
    // about to be replaced.
    if (r->preview_parallel > 0) KON_LOSCH(int16_t{1}, r->preview_parallel);
    r->preview_parallel = 0;
    const auto show = bound<KonAchsFn>(kKonAchs);
    if (show == nullptr) return;
    // The present element is passed in and the returned one is kept. If nothing comes back, the
    // old element is removed and the number forgotten, so the record does not claim an alignment
    // that is not shown.
    const int16_t e = show(r->preview, number, 0.0f);
    if (e > 0) {
        r->preview = e;
        r->preview_number = number;
    } else {
        if (r->preview > 0) KON_LOSCH(int16_t{1}, r->preview);
        r->preview = 0;
        r->preview_number = 0;
    }
    if (offset == 0) return;
    const int16_t p = show(r->preview_parallel, number, static_cast<float>(offset));
    if (p > 0) {
        r->preview_parallel = p;
        r->preview_offset = offset;
    }
}

void show_parallel(AxabRecord* r, int16_t number, double offset) {
    // Differs from preview in leaving the alignment element alone. If the routine returns nothing,
    // the stored element and offset stay as they were.
    const auto show = bound<KonAchsFn>(kKonAchs);
    if (show == nullptr) return;
    const int16_t p = show(r->preview_parallel, number, static_cast<float>(offset));
    if (p > 0) {
        r->preview_parallel = p;
        r->preview_offset = offset;
    }
}

void marks(const AxabRecord* r, int16_t message) {
    if ((r->def.mode & 32) == 0) return;
    const auto flag = bound<MarkFn>(kFlag);
    const auto mark = bound<MarkFn>(kMark);
    if (flag == nullptr || mark == nullptr) return;
    const int16_t all = 256, none = 0, bit = 15;
    if (message == 108) {
        // Bit 15 is asked for first, so the call of mark for all alignments runs when the bit is
        // not set, and not each time the field is shown.
        if (flag(int16_t{0}, bit) != 1) {
            mark(all, none);
            flag(int16_t{1}, bit);
        }
        const int16_t number = read16(r->def.number);
        if (number > 0) mark(int16_t{1}, number);
    } else {
        // On message 109 the marking is undone in the same order: first mark with 256 and 0, then
        // the flag call with 2.
        mark(all, none);
        flag(int16_t{2}, bit);
    }
}

int16_t abst_wahl(int16_t kind, int16_t number, double& offset);

int32_t axab_handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(AxabRecord);
    if (message == screen::kPozMsgCreated) return 0;
    auto* r = static_cast<AxabRecord*>(record);
    const int16_t m = r->def.mode, n = r->def.n, bf = arg16(b);
    switch (message) {
        case screen::kPozMsgDeleted:
            for (int16_t* h : {&r->h_number, &r->h_desc, &r->h_offset}) {
                if (*h > 0) POZ_LOE(*h);
                *h = 0;
            }
            // Only a buffer allocated by MAF_AXAB is freed; a description of the caller is left
            // alone. Address and bit are cleared together, so a repeated delete does not free it
            // twice.
            if ((m & 256) != 0 && r->def.description != 0) {
                HEAP_FREE(r->def.description);
                r->def.description = 0;
                r->def.mode = static_cast<int16_t>(m & ~256);
            }
            return 0;
        case 200: {
            const velk::addr32_t at = address_in(a);
            if (at != 0) std::memcpy(&r->def, velk::from_addr<void>(at), sizeof r->def);
            return 0;
        }
        case 106:
        case 107:
        case 108:
        case 109: {
            const int16_t inner = inner_axab(r, bf);
            const int32_t answer = inner > 0 ? POZ_CALL(message, inner, a, b) : 0;
            // Message 108 draws the buttons only if the inner field answers with bit 1; 106, 107
            // and 109 draw them regardless.
            const bool show = message <= 107 || (answer & 1) != 0 || message == 109;
            if (bf == n && show) {
                // The number has the button of kind 2 in any case and that of kind 3 while picking
                // is on. The offset has only the second, the description none.
                draw_button(message, int16_t{2}, r->head.handle, bf);
                if (r->pick != 0) draw_button(message, int16_t{3}, r->head.handle, bf);
            } else if (bf == n + 2 && r->pick != 0 && show) {
                draw_button(message, int16_t{3}, r->head.handle, bf);
            }
            if (message >= 108) marks(r, message);
            return answer;
        }
        case 120: {
            const int16_t inner = inner_axab(r, bf);
            if (inner <= 0) return 0;
            // Must be set before keys and leave messages arrive, because these carry no choice of
            // field and go to this handle.
            r->current = inner;
            // Kept for the comparison on leave. With typed text equal to this copy the description
            // does not count as changed.
            if (bf == n + 1 && (m & 2) != 0 && r->def.description != 0)
                std::memcpy(r->desc_copy, velk::from_addr<void>(r->def.description), kDescLen);
            return POZ_CALL(message, inner, a, b);
        }
        case 121: {
            int16_t local = 0;
            int16_t& key = b != nullptr ? *static_cast<int16_t*>(b) : local;
            if (r->current == r->h_number) {
                const bool list = key == kKeyF2 || key == kKeyList + n;
                const auto awahl = bound<AwahlFn>(kAwahl);
                // The pick is only recognised when it is switched on and its routine can be bound;
                // otherwise the key goes on to the edit field like any other.
                const bool pick = (key == kKeyPick || key == kKeyPick + n) && r->pick != 0 && awahl != nullptr;
                if (!list && !pick) return POZ_CALL(message, r->current, a, b);
                float picked = 0;
                if (list) {
                    int16_t request = 1028;
                    if (r->def.label[0] != '\0') request = static_cast<int16_t>(request & ~1024);
                    if ((m & 8) != 0) request = static_cast<int16_t>(request | 8192);
                    const std::array<char, kDescLen> blank = blank_text();
                    int16_t number = read16(r->def.number), sub = 0, result = -1;
                    VLKMEN(request, r->def.label, 3, blank.data(), kDescLen, blank.data(), kDescLen, number, sub,
                           result);
                    if (result > 0) {
                        velk::put_le16(velk::from_addr<uint8_t>(r->def.number), static_cast<uint16_t>(number));
                        // A number from the list brings no offset, so the old one is cleared.
                        // Resetting preview_number makes the preview below run even if the same
                        // number was chosen again.
                        write64(r->def.offset, 0.0);
                        r->preview_number = 0;
                    } else if (result == 0 && (m & 32) != 0 && r->preview_number > 0) {
                        // The choice is dropped: back to the alignment shown.
                        velk::put_le16(velk::from_addr<uint8_t>(r->def.number),
                                       static_cast<uint16_t>(r->preview_number));
                    }
                } else {
                    BFENVST(int16_t{1});
                    int16_t number = read16(r->def.number), status = -1;
                    // With an offset field the choice runs in mode 111 and its offset is taken
                    // over; without one it runs in mode 101 and only the number is kept.
                    awahl((m & 64) != 0 ? int16_t{111} : int16_t{101}, kTxtPickAlignment, number, picked, status);
                    if (status == 0) {
                        velk::put_le16(velk::from_addr<uint8_t>(r->def.number), static_cast<uint16_t>(number));
                        if ((m & 64) != 0) {
                            write64(r->def.offset, static_cast<double>(picked));
                            r->preview_number = 0;
                        }
                    }
                }
                // Read again from the caller's variable, because it may hold the new choice, the
                // restored number or the old one after a cancelled choice.
                const int16_t now = read16(r->def.number);
                if (now > 0) {
                    if ((m & 32) != 0 && now != r->preview_number) {
                        // The pick has already made this call before the choice, so only the list
                        // needs its own pair around the preview. Each BFENVST with 1 has to be
                        // followed by one with 2 on every path.
                        if (list) BFENVST(int16_t{1});
                        preview(r, now, static_cast<double>(picked));
                        if (list) BFENVST(int16_t{2});
                    }
                    if (pick) BFENVST(int16_t{2});
                    // The number is shown anew first, then the description belonging to it, then
                    // the offset, which may have been reset above.
                    send(125, r->h_number, 0, n);
                    if ((m & 2) != 0 && r->def.description != 0) {
                        read_description(now, velk::from_addr<char>(r->def.description));
                        send(110, r->h_desc, 0, static_cast<int16_t>(n + 1));
                    }
                    if ((m & 64) != 0) send(110, r->h_offset, 0, static_cast<int16_t>(n + 2));
                } else if (pick) {
                    // A pick that ends without a valid number still needs its closing call.
                    BFENVST(int16_t{2});
                }
                send(150, r->h_number, 0, n);
                // The key is replaced by 1000 in the caller's variable, where the offset pick
                // below writes 0.
                key = 1000;
                return 0;
            }
            if (r->current == r->h_offset && (key == kKeyPick || key == kKeyPick + n + 2)) {
                // A parallel needs an alignment to run beside, so without a number there is only a
                // beep.
                const int16_t number = read16(r->def.number);
                if (number <= 0) {
                    BEEP();
                } else {
                    BFENVST(int16_t{1});
                    if (r->preview_parallel > 0) KON_LOSCH(int16_t{1}, r->preview_parallel);
                    r->preview_parallel = 0;
                    // The menu works on a copy; the caller's offset is written only when abst_wahl
                    // answers 0.
                    double copy = read64(r->def.offset);
                    if (abst_wahl(int16_t{0}, number, copy) == 0) {
                        write64(r->def.offset, copy);
                        if ((m & 32) != 0 && copy != 0) show_parallel(r, number, copy);
                    }
                    BFENVST(int16_t{2});
                    send(125, r->h_offset, 0, static_cast<int16_t>(n + 2));
                }
                send(150, r->h_offset, 0, static_cast<int16_t>(n + 2));
                key = 0;
                return 0;
            }
            return r->current > 0 ? POZ_CALL(message, r->current, a, b) : 0;
        }
        case 128: {
            if (r->current <= 0) return 0;
            int32_t answer = POZ_CALL(message, r->current, a, b);
            if (r->current == r->h_desc && r->def.description != 0) {
                const char* now = velk::from_addr<char>(r->def.description);
                // All 40 characters are compared with the text saved on entering. A difference is
                // remembered as typed text, which MAF_AXAB_T can put back after a later number
                // change.
                if (std::memcmp(now, r->desc_copy, kDescLen) != 0) {
                    std::memcpy(r->desc_typed, now, kDescLen);
                    r->desc_changed = 1;
                }
            } else if (r->current == r->h_number && (answer & kFocusKept) == 0) {
                // The check runs after the edit field has stored its value. A positive result,
                // such as 9 for a number outside 1 to 999, keeps the focus and skips the preview.
                if (MAF_AXAB_T(int16_t{128}, record) > 0) {
                    answer |= kFocusKept;
                } else if ((m & 32) != 0 && bound<KonAchsFn>(kKonAchs) != nullptr) {
                    const int16_t number = read16(r->def.number);
                    // Tabbing through the field with an unchanged number does not redraw, but the
                    // mark below is set again in either case.
                    if (number != r->preview_number) {
                        BFENVST(int16_t{1});
                        preview(r, number, (m & 64) != 0 ? read64(r->def.offset) : 0.0);
                        BFENVST(int16_t{2});
                    }
                    if (const auto mark = bound<MarkFn>(kMark); mark != nullptr) mark(int16_t{1}, number);
                }
            } else if (r->current == r->h_offset && (answer & kFocusKept) == 0 && (m & 32) != 0 &&
                       (answer & kChangedBit) != 0) {
                const double offset = read64(r->def.offset);
                const int16_t number = read16(r->def.number);
                // A tolerance and not an equality test: from 2.5 to 2.5005 nothing is redrawn,
                // from 2.5 to 2.51 the old parallel is removed and a new one drawn.
                if (std::fabs(offset - r->preview_offset) > 0.001 && number > 0) {
                    if (r->preview_parallel > 0) KON_LOSCH(int16_t{1}, r->preview_parallel);
                    r->preview_parallel = 0;
                    BFENVST(int16_t{1});
                    show_parallel(r, number, offset);
                    BFENVST(int16_t{2});
                }
            }
            return answer;
        }
        // Description and offset have no final check of their own, so they answer 0.
        case 130: return bf == n ? MAF_AXAB_T(int16_t{130}, record) : 0;
        case 160: {
            if (arg16(a) == 1) {
                int32_t answer = 0;
                // Bit 2 of the answer is given under the same mode bit and number test that
                // message 161 applies before it draws.
                if ((m & 32) != 0 && read16(r->def.number) > 0) answer |= 2;
                if ((m & 16) != 0) r->pick = 1;
                return answer;
            }
            r->pick = 0;
            r->preview = r->preview_parallel = 0;
            return 0;
        }
        case 161: {
            const int16_t number = read16(r->def.number);
            const auto show = bound<KonAchsFn>(kKonAchs);
            if ((m & 32) == 0 || bf != n || number <= 0 || show == nullptr) return 0;
            const int16_t e = show(r->preview, number, 0.0f);
            // The element is stored only on success, so a failed call keeps the handle of the
            // previous one.
            if (e > 0) r->preview = e, r->preview_number = number;
            const double offset = read64(r->def.offset);
            if ((m & 64) != 0 && offset != 0) show_parallel(r, number, offset);
            return 0;
        }
        default: {
            const int16_t inner = inner_axab(r, bf);
            return inner > 0 ? POZ_CALL(message, inner, a, b) : 0;
        }
    }
}

// ---- stations ----

StatRecord* stat_of(int16_t handle) {
    velk::addr32_t at = 0;
    if (POZ_ZEIG(handle, at) != 0 || at == 0) return nullptr;
    return velk::from_addr<StatRecord>(at);
}

// Returns an index and not a handle, because field number, handle and station address are all
// chosen by it. A single station leaves field[1] at 0, which the second test must not match with a
// message lacking a field number.
int stat_index(const StatRecord* r, int16_t b) {
    if (b == r->field[0] && r->field[0] != 0) return 0;
    if (b == r->field[1] && r->field[1] != 0) return 1;
    return -1;
}

velk::addr32_t station_address(const StatRecord* r, int i) { return i == 0 ? r->def.first : r->def.second; }

// The station of field i snapped to a main point of the alignment.
bool snap(StatRecord* r, int i) {
    const int16_t h = AX_AUF(int16_t{0}, r->number_copy);
    // An alignment that cannot be opened leaves the station untouched; the caller then also omits
    // the reload.
    if (h <= 0) return false;
    double s = read64(station_address(r, i));
    const int16_t mode = PRFLAG(int16_t{2}) != 0 ? int16_t{1} : int16_t{0};
    const double tolerance = 0;
    // Changes s in place. The file is closed before the result is written back, and the write
    // happens even if the station was already a main point.
    AX_NEXTHP(mode, h, tolerance, s);
    AX_ZU(int16_t{0}, h);
    write64(station_address(r, i), s);
    return true;
}

// A station chosen in the graphics, snapped to a main point.
void pick_station(StatRecord* r, int c) {
    BFENVST(int16_t{1});
    int16_t flags = 0, prompt = 0;
    std::array<uint8_t, 114> rec{};
    if (r->handle[1] > 0) {
        // Prompts exist only for a range, to say which end is wanted; a single station passes 0.
        prompt = c == 0 ? kTxtStartPrompt : kTxtEndPrompt;
        if (c == 1) {
            flags = 3;
            const int16_t h = AX_AUF(int16_t{0}, r->number_copy);
            if (h > 0) {
                // Gives the choice the present end point to start from. If AX_XY fails, a
                // half-filled record is not passed on but one of zeros.
                double s = read64(r->def.second);
                if (AX_XY(int16_t{0}, h, s, rec.data()) < 0) rec.fill(0);
                AX_ZU(int16_t{0}, h);
            }
        }
    }
    // Clear mode bits add flags: mode 0 gives a single station 256 + 1024 = 1280, and mode 8 gives
    // it 1024.
    if ((r->def.mode & 8) == 0) flags = static_cast<int16_t>(flags + 256);
    if ((r->def.mode & 32) == 0) flags = static_cast<int16_t>(flags + 1024);
    int16_t result = 0;
    if (const auto choose = bound<StwahlFn>(kStwahl); choose != nullptr) {
        double unused = 0;
        result = choose(flags, prompt, kTxtStationMenu, r->number_copy, unused, rec.data());
    }
    BFENVST(int16_t{2});
    // Covers three cases in which the station must stay: no bound routine, a result of 0 or less,
    // and 9999.
    if (result <= 0 || result == 9999) return;
    const int16_t h = AX_AUF(int16_t{0}, r->number_copy);
    if (h <= 0) return;
    // The record carries the chosen station as a double at byte 8. It is snapped like a typed one,
    // so both ways of input end on the same points.
    double s = velk::get_f64(&rec[8]);
    AX_NEXTHP(PRFLAG(int16_t{2}) != 0 ? int16_t{1} : int16_t{0}, h, 0.0, s);
    AX_ZU(int16_t{0}, h);
    write64(station_address(r, c), s);
    send(125, r->handle[c], 0, r->field[c]);
}

int32_t stat_handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(StatRecord);
    if (message == screen::kPozMsgCreated) return 0;
    auto* r = static_cast<StatRecord*>(record);
    const int16_t m = r->def.mode, bf = arg16(b);
    const int i = stat_index(r, bf);
    switch (message) {
        case screen::kPozMsgDeleted:
            for (int16_t& h : r->handle) {
                if (h > 0) POZ_LOE(h);
                h = 0;
            }
            return 0;
        case 200: {
            const velk::addr32_t at = address_in(a);
            if (at != 0) std::memcpy(&r->def, velk::from_addr<void>(at), sizeof r->def);
            // The limits are the stations as they stand now, not live values: a range of 100 to
            // 250 keeps both fields within these two even after the user has narrowed it.
            if ((r->def.mode & 1) != 0) {
                r->lower = read64(r->def.first);
                r->upper = r->def.second != 0 ? read64(r->def.second) : 0;
                const int16_t zero = 0;
                EDT_MIMA(int16_t{1}, velk::to_addr(&r->lower), zero, r->handle[0]);
                // Without a second station no upper limit is set at all; the 0 in upper is then
                // not used.
                if (r->handle[1] > 0) {
                    EDT_MIMA(int16_t{1}, velk::to_addr(&r->lower), zero, r->handle[1]);
                    EDT_MIMA(int16_t{2}, velk::to_addr(&r->upper), zero, r->handle[0]);
                    EDT_MIMA(int16_t{2}, velk::to_addr(&r->upper), zero, r->handle[1]);
                }
            }
            return 0;
        }
        case 106:
        case 107: {
            if (i < 0) return 0;
            const int32_t answer = POZ_CALL(message, r->handle[i], a, b);
            if (r->pick != 0) draw_button(message, int16_t{3}, r->head.handle, bf);
            return answer;
        }
        case 108:
        case 109: {
            if (i < 0) return 0;
            // Refreshing the copy here means that 118 will only act on a number that changes after
            // the field has been shown.
            if (r->def.number != 0) r->number_copy = read16(r->def.number);
            const int32_t answer = POZ_CALL(message, r->handle[i], a, b);
            if (((answer & 1) != 0 && r->pick != 0) || message == 109)
                draw_button(message, int16_t{3}, r->head.handle, bf);
            return answer;
        }
        case 118: {
            // One message for the first field updates both stations, so the second field has
            // nothing to do.
            if (bf != r->field[0] || r->def.number == 0) return 0;
            const int16_t number = read16(r->def.number);
            if (number == r->number_copy) return 0;
            // Stored before ACHSAE, so a number without a usable range is not looked up again on
            // the next message, and the stations keep their values.
            r->number_copy = number;
            double start = 0, end = 0;
            int16_t status = 0;
            // Skipped without mode bit 4; start, end and status are then 0, and both stations are
            // reset to 0.
            if ((m & 4) != 0) ACHSAE(number, start, end, status);
            if (status != 0) return 0;
            write64(r->def.first, start);
            send(110, r->handle[0], 0, r->field[0]);
            if (r->handle[1] > 0) {
                write64(r->def.second, end);
                send(110, r->handle[1], 0, r->field[1]);
            }
            return 0;
        }
        case 120:
            if (i < 0) return 0;
            // Stored from 1, so that the 0 of a cleared record means that no field has been
            // entered yet.
            r->current = static_cast<int16_t>(i + 1);
            return POZ_CALL(message, r->handle[i], a, b);
        case 121: {
            if (r->current < 1) return 0;
            const int c = r->current - 1;
            int16_t local = 0;
            int16_t& key = b != nullptr ? *static_cast<int16_t*>(b) : local;
            if ((key == kKeyPick || key == kKeyPick + r->field[c]) && r->pick != 0) {
                // Asked before the graphics are opened, since the pick would have no alignment to
                // work on. The key is used up either way.
                if (r->number_copy == 0 || AX_EXIST(int16_t{0}, r->number_copy) == 0) {
                    BEEP();
                } else {
                    pick_station(r, c);
                }
                send(150, r->handle[c], 0, r->field[c]);
                key = 0;
                return 0;
            }
            return POZ_CALL(message, r->handle[c], a, b);
        }
        case 122:
        case 123:
        case 124:
        case 125:
        case 126:
        case 127:
        case 129: return r->current >= 1 ? POZ_CALL(message, r->handle[r->current - 1], a, b) : 0;
        case 128: {
            if (r->current < 1) return 0;
            const int c = r->current - 1;
            int32_t answer = POZ_CALL(message, r->handle[c], a, b);
            // A new value may have created a wrong order, so the report that an earlier leave
            // switched off is allowed again.
            if ((answer & kChangedBit) != 0) r->order_check = 1;
            // Has to come before the check in the next line, which reads the station from the
            // caller's variable and should see the snapped one.
            if (snap(r, c)) send(110, r->handle[c], 0, r->field[c]);
            if ((answer & kFocusKept) == 0 && MAF_STAT_T(int16_t{128}, record, r->field[c]) > 0) answer |= kFocusKept;
            return answer;
        }
        case 130: return MAF_STAT_T(int16_t{130}, record, bf);
        case 160: {
            const bool on = arg16(a) == 1;
            r->pick = on && (m & 16) != 0 ? 1 : 0;
            return 0;
        }
        default: return i >= 0 ? POZ_CALL(message, r->handle[i], a, b) : 0;
    }
}

// ---- offsets ----

template <typename R>
R* record_at(int16_t handle) {
    // Returns null both when the registry reports an error and when it has no address, so callers
    // have one case to test. The type is not verified; it must match the handler the handle was
    // created with.
    velk::addr32_t at = 0;
    if (POZ_ZEIG(handle, at) != 0 || at == 0) return nullptr;
    return velk::from_addr<R>(at);
}

// The distance choice through the alignment drawing library's menu; -1
// when it cannot be bound (the offset then stays).
int16_t abst_wahl(int16_t kind, int16_t number, double& offset) {
    const auto awahl = bound<AwahlFn>(kAwahl);
    const auto stabst = bound<StabstFn>(kStabst);
    double start = 0, end = 0;
    int16_t status = 0;
    // Start and end serve only as input for the menu routine. The status is not evaluated, so an
    // alignment without a range passes the two zeros.
    ACHSAE(number, start, end, status);
    const int16_t menu = kind == 1 ? kTxtOffsetMenu : int16_t{0};
    // The user leaves the menu by cancelling; a bounded count guards against
    // a choice that never ends.
    for (int round = 0; round < 1000; ++round) {
        // A fresh copy in each round, so that a round that ends in the parallel choice or is
        // repeated does not leave a partly changed offset behind.
        double copy = offset;
        const int16_t result = stabst != nullptr
                                   ? stabst(int16_t{768}, int16_t{0}, menu, number, int16_t{0}, start, end, copy)
                                   : int16_t{-1};
        // Result 80 leads to the graphic choice of a parallel. Its offset is taken if the status
        // is 0; otherwise the menu comes again, which is why this is a loop.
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
        // A positive result takes the offset over and becomes 0. A result of 0 is also returned as
        // 0 but with the offset unchanged, and negative results go back as they are.
        if (result > 0) offset = copy;
        return result > 0 ? int16_t{0} : result;
    }
    return -1;
}

// The parallel at the offset shown in place of the one shown before.
void abst_parallel(AbstRecord* r, double offset) {
    const auto show = bound<KonAchsFn>(kKonAchs);
    if (show == nullptr) return;
    // The element shown before is passed in and replaced. Its offset is remembered for the
    // comparison on leave, but only if something was drawn.
    const int16_t e = show(r->preview, r->def.number_now, static_cast<float>(offset));
    if (e > 0) {
        r->preview = e;
        r->preview_offset = offset;
    }
}

int32_t abst_handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(AbstRecord);
    if (message == screen::kPozMsgCreated) return 0;
    auto* r = static_cast<AbstRecord*>(record);
    const int16_t m = r->def.mode, n = r->def.n, bf = arg16(b);
    switch (message) {
        case screen::kPozMsgDeleted:
            if (r->field > 0) POZ_LOE(r->field);
            r->field = 0;
            return 0;
        case 200: {
            const velk::addr32_t at = address_in(a);
            if (at != 0) std::memcpy(&r->def, velk::from_addr<void>(at), sizeof r->def);
            return 0;
        }
        case 106:
        case 107: {
            const int32_t answer = bf == n ? POZ_CALL(message, r->field, a, b) : 0;
            if (r->pick != 0) draw_button(message, int16_t{3}, r->head.handle, bf);
            return answer;
        }
        case 108:
        case 109: {
            // Has to be refreshed before the field is used, because keys, previews and leave read
            // number_now and not the caller's variable.
            if (r->def.number != 0) r->def.number_now = read16(r->def.number);
            const int32_t answer = bf == n ? POZ_CALL(message, r->field, a, b) : 0;
            if ((answer & 1) != 0 && r->pick != 0) draw_button(message, int16_t{3}, r->head.handle, bf);
            return answer;
        }
        case 118: {
            if (bf != n || r->def.number == 0) return 0;
            const int16_t number = read16(r->def.number);
            if (number == r->def.number_now) return 0;
            r->def.number_now = number;
            // On a change of alignment the offset stays and only its parallel moves. An offset of
            // 0 would lie on the alignment itself, so nothing is drawn for it.
            const double offset = read64(r->def.offset);
            if ((m & 32) != 0 && offset != 0) abst_parallel(r, offset);
            return 0;
        }
        case 121: {
            int16_t local = 0;
            int16_t& key = b != nullptr ? *static_cast<int16_t*>(b) : local;
            // Everything but the pick belongs to the edit field. With n = 7 the pick is 3000 or
            // 3007.
            if (key != kKeyPick && key != kKeyPick + n) return POZ_CALL(message, r->field, a, b);
            if (r->def.number_now <= 0) {
                BEEP();
            } else {
                BFENVST(int16_t{1});
                // The shown parallel is taken away before the menu opens, and the handle is zeroed
                // so that the next drawing does not pass a removed element.
                if (r->preview > 0) KON_LOSCH(int16_t{1}, r->preview);
                r->preview = 0;
                double copy = read64(r->def.offset);
                if (abst_wahl(int16_t{1}, r->def.number_now, copy) == 0) {
                    write64(r->def.offset, copy);
                    if ((m & 32) != 0 && copy != 0) abst_parallel(r, copy);
                }
                BFENVST(int16_t{2});
                send(125, r->field, 0, n);
            }
            send(150, r->field, 0, n);
            key = 0;
            return 0;
        }
        case 128: {
            const int32_t answer = POZ_CALL(message, r->field, a, b);
            const double offset = read64(r->def.offset);
            // Redraws only if the edit field released the focus, reports a change and the offset
            // differs from the drawn one by more than 0.001; a retyped equal value costs nothing.
            if ((answer & kFocusKept) == 0 && (m & 32) != 0 && (answer & kChangedBit) != 0 &&
                std::fabs(offset - r->preview_offset) > 0.001 && r->def.number_now != 0) {
                BFENVST(int16_t{1});
                abst_parallel(r, offset);
                BFENVST(int16_t{2});
            }
            return answer;
        }
        case 160: {
            const bool on = arg16(a) == 1;
            r->pick = on ? 1 : 0;
            // Answers 2 when there is something for message 161 to draw: preview on, an alignment
            // known and an offset other than 0.
            return on && (m & 32) != 0 && r->def.number_now != 0 && read64(r->def.offset) != 0 ? 2 : 0;
        }
        case 161: {
            const double offset = read64(r->def.offset);
            if ((m & 32) != 0 && r->def.number_now != 0 && offset != 0) abst_parallel(r, offset);
            return 0;
        }
        // The pair 1001 and 1002 moves the preview state in and out of the record. The first hands
        // out the address of the offset inside the record, so it is usable only while the record
        // exists; the second reads the value through such an address.
        case 1001:
            if (a != nullptr) *static_cast<velk::addr32_t*>(a) = velk::to_addr(&r->preview_offset);
            if (b != nullptr) *static_cast<int16_t*>(b) = r->preview;
            return 0;
        case 1002: {
            const velk::addr32_t at = address_in(a);
            if (at != 0) r->preview_offset = read64(at);
            r->preview = bf;
            return 0;
        }
        case 1010: {
            const int16_t field = r->field;
            // Lets an enclosing object set limits on the inner edit field, whose handle it does
            // not know: b gives the kind, 1 for the lower and 2 for the upper limit, and a points
            // to the address of the value.
            return EDT_MIMA(bf, address_in(a), int16_t{0}, field);
        }
        default:
            // Enter and the focus messages are forwarded whatever their field number, because
            // there is only one inner field. Other messages must name field n.
            return bf == n || message == 120 || (message >= 122 && message <= 130) ? POZ_CALL(message, r->field, a, b)
                                                                                   : 0;
    }
}

int16_t make_abst(int16_t mode, velk::addr32_t offset, velk::addr32_t number, int16_t n) {
    const PozHandler handler = abst_handler;
    const int16_t handle = POZ_NEU(int16_t{0}, handler, int16_t{2}, int16_t{0}, int16_t{0});
    if (handle < 0) return handle;
    AbstRecord* r = record_at<AbstRecord>(handle);
    if (r == nullptr) return -1;
    clear_record(r);
    const int16_t m = static_cast<int16_t>(mode & 0xff);
    const int16_t field = EDT_REAL(int16_t{0}, int16_t{10}, decimals(), layout(mode), offset, int16_t{8}, n);
    if (field <= 0) {
        // The record still has 0 as its inner field, so deleting it releases nothing but the
        // object itself.
        POZ_LOE(handle);
        return field;
    }
    r->field = field;
    // Carries the alignment number as it is now, so the field can pick and preview even before the
    // first show message.
    const AbstDefinition def{m, offset, number, read16(number), n};
    send_definition(handle, &def, sizeof def);
    return handle;
}

int32_t two_handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(TwoRecord);
    if (message == screen::kPozMsgCreated) return 0;
    auto* r = static_cast<TwoRecord*>(record);
    TwoDefinition& d = r->def;
    const int16_t bf = arg16(b);
    // Every number other than n goes to the end field, foreign ones included; there is no case for
    // no match here.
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
            // These messages concern the object as a whole, so both offsets get them, and their
            // answers are dropped.
            POZ_CALL(message, d.start_field, a, b);
            POZ_CALL(message, d.end_field, a, b);
            return 0;
        case 120: d.current = by_field; return POZ_CALL(message, d.current, a, b);
        case 130: {
            d.current = by_field;
            const int32_t answer = POZ_CALL(message, d.current, a, b);
            // The order of the pair is examined only when the single offset has no complaint, so
            // the user sees one message at a time.
            return answer == 0 ? MAF_2ABS_T(int16_t{130}, record) : answer;
        }
        case 121:
        case 122:
        case 123:
        case 124:
        case 125:
        case 126:
        case 127:
        case 128:
        case 129: return d.current > 0 ? POZ_CALL(message, d.current, a, b) : 0;
        case 200: {
            const velk::addr32_t at = address_in(a);
            // The two handles are saved before the copy and put back after it, so a definition
            // sent from outside cannot lose the nested fields. This is also why MAF_2ABS writes
            // them into the record before it sends.
            const int16_t start = d.start_field, end = d.end_field;
            if (at != 0)
                std::memcpy(&d, velk::from_addr<void>(at),
                            std::min<size_t>(sizeof d, static_cast<size_t>(std::max<int16_t>(bf, 0))));
            d.start_field = start, d.end_field = end;
            if ((d.mode & 1) != 0) {
                // Both offsets get the same range: created with -3 and 4, each is limited to -3
                // and 4. The addresses point into this record and not into the sender's
                // definition, which ends with the call.
                velk::addr32_t lo = velk::to_addr(&d.start_value), hi = velk::to_addr(&d.end_value);
                for (int16_t h : {start, end}) {
                    int16_t kind = 1;
                    POZ_CALL(int16_t{1010}, h, &lo, &kind);
                    kind = 2;
                    POZ_CALL(int16_t{1010}, h, &hi, &kind);
                }
            }
            return 0;
        }
        default: return POZ_CALL(message, by_field, a, b);
    }
}

}  // namespace

int32_t MAF_AXAB_F(const int16_t& message, void* record, void* a, void* b) {
    return axab_handler(message, record, a, b);
}
int32_t MAF_STAT_F(const int16_t& message, void* record, void* a, void* b) {
    return stat_handler(message, record, a, b);
}

int16_t MAF_AXAB_T(const int16_t& message, void* record) {
    auto* r = static_cast<AxabRecord*>(record);
    const int16_t m = r->def.mode, n = r->def.n;
    // Asked first because the answer carries the changed bit. On leave an unchanged number ends
    // the check here, which also keeps the description from being read again; the final check goes
    // on regardless.
    const int32_t state = send(150, r->h_number, 0, n);
    if (message == 128 && (state & kChangedBit) == 0) return 0;
    const int16_t number = read16(r->def.number);
    // Has to precede the range test, which would refuse 0.
    if ((m & 4) != 0 && number == 0) return 0;
    if (number < 1 || number > 999) {
        message_box(kTxtBadNumber, "", 0);
        return 9;
    }
    // Only with this bit must the alignment exist. Without it a new number such as 412 is accepted
    // unseen.
    if ((m & 8) != 0 && AX_EXIST(int16_t{0}, number) == 0) {
        char text[10];
        FORM_INT2(text, sizeof text, int16_t{1}, number);
        // Trailing blanks are cut so that the number stands in the message without a gap.
        int16_t len = sizeof text;
        while (len > 0 && text[len - 1] == ' ') --len;
        message_box(kTxtMissing, text, len);
        return 9;
    }
    if (message == 128 && (m & 2) != 0 && r->def.description != 0) {
        char* desc = velk::from_addr<char>(r->def.description);
        char found[kDescLen];
        read_description(number, found);
        bool blank = true;
        // Zero bytes count as blank too. A stored description replaces the text in the field; if
        // there is none, a text the user typed earlier comes back, and with neither the field is
        // left as it is.
        for (char c : found) blank = blank && (c == ' ' || c == '\0');
        if (!blank)
            std::memcpy(desc, found, kDescLen);
        else if (r->desc_changed != 0)
            std::memcpy(desc, r->desc_typed, kDescLen);
        send(110, r->h_desc, 0, static_cast<int16_t>(n + 1));
    }
    return 0;
}

int16_t MAF_STAT_T(const int16_t& message, void* record, const int16_t& field) {
    auto* r = static_cast<StatRecord*>(record);
    if (message != 128 && message != 130) return 0;
    const int i = stat_index(r, field);
    const int16_t dec = decimals();
    if ((r->def.mode & 8) != 0 && i >= 0) {
        double start = 0, end = 0;
        int16_t status = 0;
        ACHSAE(r->number_copy, start, end, status);
        // A beep reports that the range is not available; the limits of plus and minus 1e10 then
        // let the station through.
        if (status != 0) {
            BEEP();
            start = -1e10;
            end = 1e10;
        }
        const double s = read64(station_address(r, i));
        // The limits themselves are allowed: on an alignment from 0 to 500 the station 500 passes
        // and 500.001 is refused with the text of the upper limit.
        if (s < start || s > end) {
            char text[16];
            FORMR8(int16_t{1}, s < start ? start : end, text, sizeof text, int16_t{16},
                   static_cast<int16_t>(dec * 10 + dec));
            int16_t len = sizeof text;
            while (len > 0 && text[len - 1] == ' ') --len;
            message_box(s < start ? kTxtBelowStart : kTxtBeyondEnd, text, len);
            return 9;
        }
    }
    // On leave the order is examined only if it has not just been reported; the final check looks
    // at it each time.
    const bool check_order = r->handle[1] > 0 && (message == 130 || r->order_check != 0);
    if (check_order && read64(r->def.first) > read64(r->def.second)) {
        int16_t kind = 0;
        if (message == 128) {
            // Lets the user leave after one report in order to correct the other station. With 200
            // and 150 the first leave answers 9, the next one 0 if nothing was changed, and
            // message 130 answers 9 until the order is right.
            r->order_check = 0;
            kind = 1;
        }
        MLD_ALLG(kind, kMsgPosition, kTxtOrder, "", 0, int16_t{0}, int16_t{0}, int16_t{0});
        return 9;
    }
    return 0;
}

int16_t MAF_AXAB(const int16_t& mode, const velk::addr32_t& number, const velk::addr32_t& description,
                 const velk::addr32_t& offset, const char* label, int32_t label_len, const int16_t& n) {
    const PozHandler handler = axab_handler;
    const int16_t handle = POZ_NEU(int16_t{0}, handler, int16_t{2}, int16_t{0}, int16_t{0});
    if (handle < 0) return handle;
    AxabRecord* r = axab_of(handle);
    if (r == nullptr) return -1;
    clear_record(r);
    AxabDefinition def{};
    // The mask also frees bit 256, which from here on marks a description buffer owned by the
    // record.
    def.mode = static_cast<int16_t>(mode & 0xff);
    def.number = number;
    def.description = description;
    def.offset = offset;
    // Short labels are padded with blanks and longer ones cut at 10 characters; a negative length
    // counts as 0.
    std::memset(def.label, ' ', kLabelLen);
    if (label != nullptr)
        std::memcpy(def.label, label, static_cast<size_t>(std::min<int32_t>(std::max(label_len, 0), kLabelLen)));
    def.n = n;
    r->def = def;
    std::memset(r->desc_typed, ' ', kDescLen);
    // An initial text of the caller counts as the typed one from the start, so it can be restored
    // later as well.
    if ((def.mode & 2) != 0 && description != 0)
        std::memcpy(r->desc_typed, velk::from_addr<void>(description), kDescLen);
    const int16_t lay = layout(def.mode);
    r->h_number = EDT_INT(int16_t{0}, int16_t{3}, lay, number, int16_t{2}, n);
    if (r->h_number <= 0) return r->h_number;
    if ((def.mode & 2) != 0) {
        if (def.description == 0) {
            velk::addr32_t buffer = 0;
            // Without a description address the field needs storage of its own. The bit added
            // below makes the delete branch free it.
            if (HEAP_ALLO(kDescLen, buffer) < 0 || buffer == 0) return -1;
            r = axab_of(handle);
            std::memset(velk::from_addr<void>(buffer), ' ', kDescLen);
            std::memcpy(r->desc_typed, velk::from_addr<void>(buffer), kDescLen);
            def.description = buffer;
            def.mode = static_cast<int16_t>(def.mode | 256);
        }
        int16_t desc_layout = lay;
        // Without bit 1 the text follows the number: it is read for the present alignment and the
        // field gets layout 0. With the bit, the caller's text is kept as the initial value.
        if ((def.mode & 1) == 0) {
            read_description(read16(number), velk::from_addr<char>(def.description));
            desc_layout = 0;
        }
        const velk::addr32_t desc = def.description;  // a copy: the definition is packed
        r->h_desc =
            EDT_TEXT(int16_t{0}, kDescLen, int16_t{0}, desc_layout, desc, kDescLen, static_cast<int16_t>(n + 1));
        if (r->h_desc <= 0) return r->h_desc;
    }
    if ((def.mode & 64) != 0) {
        r->h_offset =
            EDT_REAL(int16_t{0}, int16_t{10}, decimals(), lay, offset, int16_t{8}, static_cast<int16_t>(n + 2));
        if (r->h_offset <= 0) return r->h_offset;
    }
    // Replaces the definition stored at the top, which does not yet know an allocated buffer or
    // its bit.
    send_definition(handle, &def, sizeof def);
    return handle;
}

int16_t MAF_ACHS(const int16_t& mode, const velk::addr32_t& number, const velk::addr32_t& description,
                 const char* label, int32_t label_len, const int16_t& n) {
    // These fields have no offset variable of their own and share one global, so a value written
    // for one of them is seen by the others.
    const velk::addr32_t offset = velk::to_addr(&g_achs_offset);
    char one[kLabelLen];
    std::memset(one, ' ', sizeof one);
    // Only the first character of the label is passed on, with length 1. A missing or empty label
    // becomes a blank.
    if (label != nullptr && label_len > 0) one[0] = label[0];
    return MAF_AXAB(mode, number, description, offset, one, 1, n);
}

int16_t MAF_STAT(const int16_t& mode, const velk::addr32_t& first, const velk::addr32_t& second,
                 const velk::addr32_t& number, const int16_t& n) {
    const PozHandler handler = stat_handler;
    const int16_t handle = POZ_NEU(int16_t{0}, handler, int16_t{2}, int16_t{0}, int16_t{0});
    if (handle < 0) return handle;
    StatRecord* r = stat_of(handle);
    if (r == nullptr) return -1;
    clear_record(r);
    const int16_t m = static_cast<int16_t>(mode & 0xff);
    // A range that is already in the wrong order at creation is thus reported at the first leave,
    // even if the user changes nothing.
    r->order_check = 1;
    if (number != 0 && (m & 256) == 0) {
        const int16_t nr = read16(number);
        // The defaults are for an input that is still empty. As soon as one of the stations is
        // other than 0, both are kept.
        if (nr != 0 && read64(first) == 0 && (second == 0 || read64(second) == 0)) {
            double start = 0, end = 0;
            int16_t status = 0;
            ACHSAE(nr, start, end, status);
            if (status == 0) {
                write64(first, start);
                if (second != 0) write64(second, end);
            }
        }
    }
    const int16_t lay = layout(m);
    r->field[0] = n;
    r->handle[0] = EDT_REAL(int16_t{0}, int16_t{12}, decimals(), lay, first, int16_t{8}, n);
    // The address is fetched anew after the edit field has been created, and again after the
    // second one.
    r = stat_of(handle);
    if (r->handle[0] <= 0) {
        const int16_t st = r->handle[0];
        // The failed status must not stay in the record as a handle when the object is deleted.
        r->handle[0] = 0;
        POZ_LOE(handle);
        return st;
    }
    if (second != 0) {
        const int16_t h2 =
            EDT_REAL(int16_t{0}, int16_t{12}, decimals(), lay, second, int16_t{8}, static_cast<int16_t>(n + 1));
        r = stat_of(handle);
        if (h2 <= 0) {
            // The first edit field goes with the object, because its handle is already stored
            // there.
            POZ_LOE(handle);
            return h2;
        }
        r->field[1] = static_cast<int16_t>(n + 1);
        r->handle[1] = h2;
    }
    const StatDefinition def{m, first, second, number};
    // Comes after the handles are in place, since the handler sets the limits of both fields as
    // soon as it receives the definition.
    send_definition(handle, &def, sizeof def);
    return handle;
}

int32_t MAF_ABST_F(const int16_t& message, void* record, void* a, void* b) {
    return abst_handler(message, record, a, b);
}
int32_t MAF_2ABS_F(const int16_t& message, void* record, void* a, void* b) {
    return two_handler(message, record, a, b);
}

int16_t MAF_2ABS_T(const int16_t& message, void* record) {
    // The order of the offsets is examined only in the final check, so the two can be entered in
    // any sequence.
    if (message != 130) return 0;
    const auto* r = static_cast<const TwoRecord*>(record);
    // Equal offsets pass; 5 and 3 are refused with 9.
    if (read64(r->def.start) > read64(r->def.end)) {
        MLD_ALLG(int16_t{0}, kMsgPosition, kTxtOffsetOrder, "", 0, int16_t{0}, int16_t{0}, int16_t{0});
        return 9;
    }
    return 0;
}

int16_t MAF_ABST(const int16_t& mode, const velk::addr32_t& offset, const velk::addr32_t& number, const int16_t& n) {
    return make_abst(mode, offset, number, n);
}

int16_t MAF_2ABS(const int16_t& mode, const velk::addr32_t& start, const velk::addr32_t& end,
                 const velk::addr32_t& number, const int16_t& n) {
    const PozHandler handler = two_handler;
    const int16_t handle = POZ_NEU(int16_t{0}, handler, int16_t{2}, int16_t{0}, int16_t{0});
    if (handle < 0) return handle;
    if (TwoRecord* fresh = record_at<TwoRecord>(handle); fresh != nullptr) clear_record(fresh);
    // Only preview and layout reach the single offsets. The limit bit 1 stays with the pair, which
    // sets the limits through message 1010.
    const int16_t inner_mode = static_cast<int16_t>(mode & (32 | 256));
    const int16_t h1 = make_abst(inner_mode, start, number, n);
    if (h1 <= 0) {
        POZ_LOE(handle);
        return h1;
    }
    const int16_t h2 = make_abst(inner_mode, end, number, static_cast<int16_t>(n + 1));
    if (h2 <= 0) {
        // The record does not know h1 yet, so deleting the object alone would leave the first
        // offset behind.
        POZ_LOE(h1);
        POZ_LOE(handle);
        return h2;
    }
    TwoRecord* r = record_at<TwoRecord>(handle);
    // Needed before the definition is sent: the handler keeps the handles it finds in the record
    // and ignores those in the message.
    r->def.start_field = h1;
    r->def.end_field = h2;
    const TwoDefinition def{mode, 0, h1, h2, start, end, read64(start), read64(end), n};
    send_definition(handle, &def, sizeof def);
    return handle;
}

// ---- station interval with a station data file ----

namespace {

constexpr int16_t kTxtSmallInterval = 8640, kTxtBadInterval = 8641, kTxtUndefined = 8642;
constexpr double kMinInterval = 0.01;

#pragma pack(push, 2)
struct RstaDefinition {
    // Bit 1 asks about small intervals, 2 keeps the interval in use beside a file, and 4 turns off
    // the checks of MAF_RSTA_T.
    int16_t mode;
    velk::addr32_t number, interval, yes_no, description;
    int16_t current;
    double threshold;
    int16_t warning;
    int16_t field[4];
    int16_t handle[4];
};
struct RstaRecord {
    screen::PozHeader head;
    RstaDefinition def;
    // Remembers that the question about a small interval was put; a changed value resets it.
    uint8_t warned;
};
#pragma pack(pop)
static_assert(sizeof(RstaDefinition) == 46, "station interval definition");

double g_interval_minimum = 0.0;  // the lower limit of every interval field

// With n = 30 the field 32 gives slot 3. An absent yes/no field has no handle and is therefore not
// found, even by a message with field number 0.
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
            // Sent after the clearing, so that the reload finds the zero; only then is the field
            // switched off.
            send(110, h, 0, f);
            send(107, h, 0, f);
        } else {
            send(106, h, 0, f);
        }
    }
}

int32_t rsta_handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(RstaRecord);
    if (message == screen::kPozMsgCreated) return 0;
    auto* r = static_cast<RstaRecord*>(record);
    const int16_t bf = arg16(b), n = r->def.field[0];
    // Slots without a handle answer 0, which lets the branches use a failed lookup directly.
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
        case 200: {
            const velk::addr32_t at = address_in(a);
            if (at != 0) std::memcpy(&r->def, velk::from_addr<void>(at), sizeof r->def);
            return 0;
        }
        case 108: {
            const int32_t answer = to_slot(rsta_slot(r, bf));
            // Only the show of the file field triggers this, after it has been forwarded. The
            // other fields are switched off here without a reload.
            if (bf == n && read16(r->def.number) > 0 && (r->def.mode & 2) == 0) {
                write64(r->def.interval, 0.0);
                if (r->def.yes_no != 0) *velk::from_addr<uint8_t>(r->def.yes_no) = 0;
                for (int16_t i : {int16_t{2}, int16_t{3}})
                    if (r->def.handle[i] > 0) send(107, r->def.handle[i], 0, r->def.field[i]);
            }
            return answer;
        }
        case 120: {
            const int16_t slot = rsta_slot(r, bf);
            if (slot == 0) return 0;
            r->def.current = slot;
            return to_slot(slot);
        }
        case 121: {
            // Must be read first, because the inner field receives the same pointer and may
            // replace the key once it has handled it.
            const int16_t key = arg16(b);
            const int32_t answer = to_slot(r->def.current);
            // A choice from the list changes the number without a leave, so the interval has to be
            // switched at once.
            if (r->def.current == 1 && (key == kKeyList + n || key == kKeyF2)) rsta_dependency(r);
            return answer;
        }
        case 128: {
            int32_t answer = to_slot(r->def.current);
            // Precedes the check below, so a changed interval is questioned again.
            if ((answer & kChangedBit) != 0) r->warned = 0;
            if (r->def.current == 1) rsta_dependency(r);
            if (r->def.current == 3 && (answer & kFocusKept) == 0 &&
                MAF_RSTA_T(int16_t{128}, record, r->def.field[2]) > 0)
                answer |= kFocusKept;
            return answer;
        }
        case 130: {
            const int32_t inner = to_slot(rsta_slot(r, bf));
            // The first complaint ends the check: that of the inner field goes before the test of
            // the whole input.
            if (inner != 0) return inner;
            return MAF_RSTA_T(int16_t{130}, record, bf);
        }
        default:
            if (message >= 122 && message <= 129) return to_slot(r->def.current);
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
        // Catches what lies between 0 and 0.01, for instance 0.004. Zero is left out because it
        // means that no interval is given.
        if (v != 0 && v < kMinInterval) {
            MLD_ALLG(int16_t{0}, int16_t{0}, kTxtBadInterval, "", 0, int16_t{0}, int16_t{0}, int16_t{0});
            return 1;
        }
        if ((r->def.mode & 1) != 0 && v != 0 && v <= r->def.threshold && r->warned == 0) {
            r->warned = 1;
            PTV_EIN(r->def.warning != 0 ? r->def.warning : kTxtSmallInterval);
            PTVR8(double{r->def.threshold});
            const int16_t answer =
                MLD_ALLG(int16_t{4}, int16_t{0}, int16_t{-1}, "", 0, int16_t{0}, int16_t{0}, int16_t{0});
            if (answer != 0) return answer;
        }
    }
    // Asks whether anything at all was given: no interval, no file and a yes/no byte of 0 together
    // are refused. Without a yes/no address an empty input passes.
    if (message == 130 && r->def.yes_no != 0 && read64(r->def.interval) == 0.0 && read16(r->def.number) == 0 &&
        *velk::from_addr<uint8_t>(r->def.yes_no) == 0) {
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
    def.current = 1;
    // A threshold of 0 or less is replaced by 0.05, so callers can pass 0 for the usual one.
    def.threshold = threshold > 0 ? threshold : 0.05;
    def.warning = warning;
    def.field[0] = n;
    def.field[1] = static_cast<int16_t>(n + 1);
    def.field[2] = static_cast<int16_t>(n + 2);
    def.field[3] = yes_no != 0 ? static_cast<int16_t>(n + 3) : int16_t{0};
    const bool alternative = (mode & 256) != 0;
    auto fail = [&](int16_t status) {
        // The inner handles are so far only in def and must be released from there; index 1 is
        // left out because it repeats index 0. The result is negative in any case, with 0 turned
        // into -1.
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
    // The edit field gets the address of the limit, so the value has to outlive this function and
    // cannot be a local.
    EDT_MIMA(int16_t{1}, velk::to_addr(&g_interval_minimum), kTxtBadInterval, def.handle[2]);
    if (yes_no != 0) {
        def.handle[3] = MAF_JANE(alternative ? int16_t{256} : int16_t{0}, yes_no, int16_t{0}, def.field[3]);
        if (def.handle[3] <= 0) return fail(def.handle[3]);
    }
    // The last step, since the record receives all handles at once with this copy.
    send_definition(handle, &def, sizeof def);
    return handle;
}

namespace alnbase {
// Indexes outside 0 to 15 are ignored. Passing null removes an entry, and bound then asks the
// library again.
void set_drawing_routine(int16_t index, void* routine) {
    if (index >= 0 && index < static_cast<int16_t>(g_test_routines.size()))
        g_test_routines[static_cast<size_t>(index)] = routine;
}
// Clears the process-wide state that would otherwise carry over from one use to the next: the
// substituted routines and the shared offset of the MAF_ACHS fields. Existing field objects are
// not touched.
void reset_mask_fields() {
    g_test_routines.fill(nullptr);
    g_achs_offset = 0;
}
}  // namespace alnbase
