// The mask object "MSK_FUNK" and the routines around it. The object keeps
// the field table of its mask text; field objects are bound to fields by
// handle (a positive slot) and buttons by key number (a negative slot).
//
// Invariants: a record never holds more field entries than it was created
// for (its capacity, kept beside the record), so messages 200 and 201 never
// write past it; a mask line is never longer than the mask's column count
// and no more lines are written than the mask has rows.
#include "velk/mask.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <new>
#include <vector>

#include "block/blockfile.h"
#include "platform/layoutcheck.h"
#include "platform/memory.h"
#include "block/heap.h"
#include "dialogs_internal.h"
#include "screen/inkey.h"
#include "screen/keyfield.h"
#include "screen/registry.h"
#include "screen/registry_refusals.h"
#include "screen/scroll.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "velk/buttons.h"
#include "velk/le.h"
#include "velk/masklayout.h"
#include "velk/messages.h"
#include "velk/ptext_screen.h"
#include "velk/texts.h"

namespace msg = velk::msg;

namespace velk::mask {
namespace {

constexpr char kName[] = "MSK_FUNK";
constexpr int32_t kNameField = 10;
constexpr int16_t kMaxFields = (0x7fff - 32) / 8;
constexpr int32_t kMinBuffer = 1024;
constexpr int16_t kButtonText = 770;
constexpr int16_t kDiscardQuestion = 960;
// Memory refused: the library's failure status.
constexpr int16_t kRefused = -1;

#pragma pack(push, 2)
struct MaskRecord {
    screen::PozHeader head;
    char name[kNameField];
    uint16_t flags;
    uint16_t window;
    int16_t count;
    int16_t bound;
    int16_t current;
    int16_t active;
    // FieldEntry fields[count] follow.
};
#pragma pack(pop)
static_assert(sizeof(MaskRecord) == 32, "mask record layout");

// Mask state bits collected by message 160.
constexpr uint16_t kViewFirst = 0x0800;
constexpr uint16_t kViewSecond = 0x1000;

CadServices g_cad;

// What is kept beside every mask record (by record address): the number of
// field entries it was created for, and what tells that a field of it
// could not be made: a failure its caller passed on as the field's object,
// and the registry's mark from when the mask's set-up began, so that a
// field object the registry refused in the mask's window is known also
// where the caller passed it over.
struct MaskState {
    int16_t capacity = 0;
    int16_t missing = 0;  // the failure of a field that could not be made, 0 none
    uint32_t mark = 0;
};

std::map<addr32_t, MaskState>& states() {
    static std::map<addr32_t, MaskState> m;
    return m;
}

FieldEntry* fields(MaskRecord* m) { return reinterpret_cast<FieldEntry*>(m + 1); }

MaskState* state_of(const MaskRecord* m) {
    const auto it = states().find(to_addr(m));
    return it == states().end() ? nullptr : &it->second;
}

int16_t capacity(const MaskRecord* m) {
    const MaskState* st = state_of(m);
    return st == nullptr ? int16_t{0} : st->capacity;
}

// A failure passed for a field (a negative answer of the field object's
// maker) makes the mask short.
void field_failed(MaskRecord* m, int16_t failure) {
    MaskState* st = state_of(m);
    if (st != nullptr && failure < 0 && st->missing == 0) st->missing = failure;
}

// A new field table: nothing missing.
void forget_failures(MaskRecord* m) {
    if (MaskState* st = state_of(m)) st->missing = 0;
}

// Why the mask cannot run: a field's failure passed on, or a field object
// the registry refused in the mask's window during its set-up. 0 when it
// is whole. A field nothing was bound to is passed over, as ever.
int16_t short_of_field(MaskRecord* m) {
    const MaskState* st = state_of(m);
    if (st == nullptr) return 0;
    if (st->missing < 0) return st->missing;
    if (screen::refused_since(st->mark, static_cast<int16_t>(m->window))) return kRefused;
    return 0;
}

// The set-up counts from here (after MSK_NEU, after each run).
void mark_set_up(MaskRecord* m) {
    if (MaskState* st = state_of(m)) st->mark = screen::refusal_mark();
}

MaskRecord* lookup(int16_t handle, int16_t& status) {
    addr32_t rec = 0;
    status = POZ_ZEIG(handle, rec);
    return status < 0 ? nullptr : from_addr<MaskRecord>(rec);
}

int16_t cad_open() { return g_cad.screen_open != nullptr ? g_cad.screen_open() : int16_t{0}; }

// The mask of the active window, 0 when there is none.
int16_t active_mask() {
    const int16_t mode = 1, window = 0;
    return POZ_HAND(mode, kName, sizeof kName - 1, window);
}

void bring_forward(const MaskRecord* m) { BFENVST(static_cast<int16_t>(m->window)); }

// Sends a message to every bound field object (first argument 0, second
// the field number); calls `each` with the field number and the answer.
template <typename Each>
void forward(MaskRecord* m, int16_t message, int16_t first, Each each) {
    for (int32_t f = 1; f <= m->bound && f <= m->count; ++f) {
        const int16_t slot = fields(m)[f - 1].slot;
        if (slot <= 0) continue;
        each(f, dialogs::send(message, slot, first, f));
    }
}
void forward(MaskRecord* m, int16_t message, int16_t first = 0) {
    forward(m, message, first, [](int16_t, int16_t) {});
}

void clear_slots(MaskRecord* m) {
    for (int16_t f = 0; f < m->count; ++f) fields(m)[f].slot = 0;
}

int16_t redraw(MaskRecord* m) {
    if ((m->flags & kStandardButtons) != 0) {
        const int16_t bound = m->bound;
        const int16_t mode = 0, text = kButtonText, first = static_cast<int16_t>(bound + 1);
        const int16_t made = MSK_TAST(mode, text, first, m->head.handle);
        if (made < 0 && made != velk::buttons::kNoButtons) {
            // No dialog without its "Abbruch": the buttons' bindings go
            // again and the mask answers the failure.
            for (int32_t f = bound + 1; f <= m->count; ++f) fields(m)[f - 1].slot = 0;
            m->bound = bound;
            return made;
        }
        m->flags &= static_cast<uint16_t>(~kStandardButtons);
    }
    for (int32_t f = 1; f <= m->bound && f <= m->count; ++f) {
        const FieldEntry& e = fields(m)[f - 1];
        if (e.slot <= 0) continue;
        int16_t position[2] = {e.row, e.column};
        int16_t form[2] = {static_cast<int16_t>(static_cast<int8_t>(e.length)),
                           static_cast<int16_t>(static_cast<int8_t>(e.attribute))};
        const int16_t slot = e.slot;
        dialogs::send_address(msg::kFldPosition, slot, position, f);
        dialogs::send_address(msg::kFldForm, slot, form, f);
    }
    m->active = 0;
    return 0;
}

// Bit 0x100 of an answer: every other field hears that the current one changed.
void inform_others(MaskRecord* m, int32_t answer) {
    if ((answer & 0x100) == 0) return;
    for (int32_t f = 1; f <= m->bound && f <= m->count; ++f) {
        const int16_t slot = fields(m)[f - 1].slot;
        if (slot > 0 && f != m->current) dialogs::send(msg::kFldChanged, slot, m->current, f);
    }
}

int32_t field_call(int16_t message, int16_t handle, int16_t first, int16_t& second) {
    int16_t a = first;
    return POZ_CALL(message, handle, &a, &second);
}

// One key of the input pass (k may be changed). Result: the field answer.
int32_t process_key(MaskRecord* m, int16_t& k) {
    int32_t result = 0;
    if (m->active > 0 && (k < 9000 || k > 9999)) result = field_call(msg::kFldKey, m->active, 0, k);

    for (;;) {
        int16_t t = 0, d = 0;
        if (k == 1) {
            bring_forward(m);
            t = m->current;
        } else if (k == screen::kKeyTab || k == screen::kKeyEnter || k == screen::kKeyDown) {
            t = m->current, d = 1, k = 0;
        } else if (k == screen::kKeyUp || k == screen::kKeyShiftTab) {
            t = m->current, d = -1, k = 0;
        } else if (k == screen::kKeyHelp) {
            dialogs::show_help(0, 0);
            k = 0;
        } else if (k == 1000) {
            t = m->current, k = 0;
        } else if ((k > 1000 && k < 2000) || (k > 2000 && k < 3000) || (k > 3000 && k < 4000)) {
            t = static_cast<int16_t>(k % 1000);
        } else if (k == 3000) {
            BFENVST(int16_t{1});
            if (g_cad.view_dialog != nullptr) g_cad.view_dialog();
            BFENVST(int16_t{2});
            k = 0;
        } else if (k > 9000 && k <= 9999) {
            for (int32_t f = 1; f <= m->bound && f <= m->count; ++f) {
                const int16_t slot = fields(m)[f - 1].slot;
                if (slot <= 0) continue;
                int16_t key = k;
                if (field_call(msg::kFldHotKey, slot, 0, key) == k) t = f;
            }
        }

        if (m->active > 0 && (k == screen::kKeyEscape || k == screen::kKeyAltEnter || (k >= 10000 && k <= 19999))) {
            int16_t f = m->current;
            const int32_t left =
                field_call(k == screen::kKeyEscape ? msg::kFldCancel : msg::kFldLeave, m->active, 0, f);
            if (k != screen::kKeyEscape && (left & msg::kFldAnswerFocusKept) != 0) {
                int16_t again = m->current;
                result = field_call(msg::kFldEnter, m->active, 0, again);
                k = 0;
            } else {
                inform_others(m, left);
            }
        }
        if (t == 0) {
            bring_forward(m);
            return result;
        }
        if (m->active > 0) {
            int16_t f = m->current;
            const int32_t left = field_call(msg::kFldLeave, m->active, 0, f);
            if ((left & msg::kFldAnswerFocusKept) != 0) {
                int16_t again = m->current;
                const int32_t kept = field_call(msg::kFldEnter, m->active, 0, again);
                bring_forward(m);
                return kept;
            }
            inform_others(m, left);
            m->active = 0;
        }
        // Walk to the next field that takes the focus.
        for (;;) {
            t = static_cast<int16_t>(t + d);
            if (t < 1 || t > m->bound || t > m->count) {
                t = 0;
                break;
            }
            const int16_t slot = fields(m)[t - 1].slot;
            if (slot < 0) break;
            if (slot > 0 && (dialogs::send(msg::kFldState, slot, 0, t) & 0x01) != 0) break;
            if (d == 0) d = 1;
        }
        // Without a move the current field takes the focus again.
        if (t != 0) m->current = t;
        if (m->current < 1) {
            bring_forward(m);
            return result;
        }

        const int16_t h = fields(m)[m->current - 1].slot;
        if (k >= 9000 && k <= 9999) {
            bring_forward(m);
            TASTMARK(int16_t{5}, k);
            return field_call(msg::kFldKey, h, 0, k) | 0x40;
        }
        if (h > 0) {
            if (k < 3000) bring_forward(m);
            TASTMARK(int16_t{5}, int16_t{0});
            int16_t f = m->current;
            result = field_call(msg::kFldEnter, h, 0, f);
            m->active = h;
            if (k > 1000 && k % 1000 == m->current) result = field_call(msg::kFldKey, h, 0, k);
            if (k == 1000) continue;
        } else {
            bring_forward(m);
            const int16_t key = static_cast<int16_t>(std::abs(h));
            TASTMARK(int16_t{5}, key);
            result = 0;
        }
        bring_forward(m);
        return result;
    }
}

int16_t input_pass(MaskRecord* m, int16_t start) {
    const int16_t s = start > 1 ? start : int16_t{1};
    m->current = std::min(s, m->bound);
    m->active = 0;
    int16_t k = 1;
    int32_t answer = process_key(m, k);
    while (k != screen::kKeyEscape && k != screen::kKeyAltEnter && k < 10000) {
        int16_t mode = 0x20A4;
        if ((answer & 0x01) != 0) mode |= 0x02;
        if ((answer & 0x02) != 0) mode |= 0x08;
        if ((answer & 0x40) != 0) mode &= static_cast<int16_t>(~0x02);
        k = static_cast<int16_t>(std::abs(INKEY(mode)));
        answer = process_key(m, k);
    }
    m->active = 0;
    return k;
}

int32_t handler(const int16_t& message, void* record, void* a, void* b) {
    auto* m = static_cast<MaskRecord*>(record);
    auto arg_b = [b] { return b == nullptr ? int16_t{0} : *static_cast<const int16_t*>(b); };
    auto address_in_a = [a] { return a == nullptr ? addr32_t{0} : *static_cast<const addr32_t*>(a); };
    switch (message) {
        case screen::kPozMsgCreated: {
            std::memset(m->name, ' ', sizeof m->name);
            std::memcpy(m->name, kName, sizeof kName - 1);
            m->name[sizeof kName - 1] = '\0';  // the registry finds names up to their zero byte
            m->flags = m->window = 0;
            m->count = m->bound = m->current = m->active = 0;
            // Without room for its capacity the object is not made: a
            // negative answer has the registry take it back.
            try {
                MaskState st;
                st.capacity = static_cast<int16_t>(std::abs(arg_b()));
                st.mark = screen::refusal_mark();
                states()[to_addr(m)] = std::move(st);
            } catch (const std::bad_alloc&) {
                return kRefused;
            }
            return 0;
        }
        case screen::kPozMsgSize: return 32 + 8 * std::abs(static_cast<int32_t>(arg_b()));
        case screen::kPozMsgDeleted: states().erase(to_addr(m)); return 0;
        case msg::kFldSetUp: return redraw(m);
        case msg::kFldBind:
        case msg::kFldButtons:
        case msg::kFldReload:
        case msg::kFldDefault:
        case msg::kFldSave:
        case msg::kFldRestore: forward(m, message); return 0;
        case msg::kFldEnter: return input_pass(m, arg_b());
        case msg::kFldKey: {
            int16_t k = arg_b();
            const int32_t answer = process_key(m, k);
            if (b != nullptr) *static_cast<int16_t*>(b) = k;
            return answer;
        }
        case msg::kFldCheck: {
            for (int32_t f = 1; f <= m->bound && f <= m->count; ++f) {
                const int16_t slot = fields(m)[f - 1].slot;
                if (slot > 0 && dialogs::send(msg::kFldCheck, slot, 0, f) > 0) return f;
            }
            return 0;
        }
        case msg::kFldState: {
            int32_t state = 0;
            forward(m, msg::kFldState, 0, [&](int16_t, int16_t answer) {
                if (answer > 0) state |= answer & 0x0F00;
            });
            return state;
        }
        case msg::kFldPick: {
            m->flags &= static_cast<uint16_t>(~(kViewFirst | kViewSecond));
            forward(m, msg::kFldPick, (m->flags & kCadViewButton) != 0 ? int16_t{1} : int16_t{0},
                    [&](int16_t, int16_t answer) {
                        if ((answer & 0x02) != 0) m->flags |= kViewFirst;
                        if ((answer & 0x04) != 0) m->flags |= kViewSecond;
                    });
            return 0;
        }
        case msg::kFldRedraw:
        case msg::kFldUndraw: {
            if ((m->flags & kCadViewButton) == 0) return 0;
            if ((m->flags & (message == msg::kFldRedraw ? kViewFirst : kViewSecond)) != 0) BFENVST(int16_t{1});
            forward(m, message);
            return 0;
        }
        case msg::kMskToFront: bring_forward(m); return 0;
        case msg::kMskClear:
            m->count = std::clamp<int16_t>(arg_b(), 0, capacity(m));
            clear_slots(m);
            forget_failures(m);
            m->bound = 0;
            return 0;
        case msg::kMskFields: {
            m->count = std::clamp<int16_t>(arg_b(), 0, capacity(m));
            const addr32_t from = address_in_a();
            if (from != 0) std::memcpy(fields(m), from_addr<void>(from), static_cast<size_t>(8 * m->count));
            clear_slots(m);
            forget_failures(m);
            return 0;
        }
        case msg::kMskWindow:
            m->window = a == nullptr ? uint16_t{0} : *static_cast<const uint16_t*>(a);
            m->flags = static_cast<uint16_t>(arg_b());
            return 0;
        case msg::kMskFlags: return m->flags;
        case msg::kMskMove: {
            const addr32_t at = address_in_a();
            if (at == 0) return 0;
            const auto* offset = from_addr<int16_t>(at);
            for (int16_t f = 0; f < m->count; ++f) {
                fields(m)[f].row = static_cast<int16_t>(fields(m)[f].row + offset[0]);
                fields(m)[f].column = static_cast<int16_t>(fields(m)[f].column + offset[1]);
            }
            return 0;
        }
        case msg::kMskFieldPlace:
        case msg::kMskFieldForm: {
            const int16_t f = arg_b();
            const addr32_t to = address_in_a();
            if (f < 1 || f > m->count || to == 0) return -1;
            auto* out = from_addr<int16_t>(to);
            const FieldEntry& e = fields(m)[f - 1];
            if (message == msg::kMskFieldPlace) {
                out[0] = e.row, out[1] = e.column;
            } else {
                out[0] = static_cast<int8_t>(e.length), out[1] = static_cast<int8_t>(e.attribute);
            }
            return 1;
        }
        case msg::kMskUnbind:
        case msg::kMskBind:
        case msg::kMskStop: {
            int16_t k = arg_b();
            if (k == 0) k = static_cast<int16_t>(m->bound + 1);
            if (k < 1 || k > m->count) return 0;
            const int16_t value = a == nullptr ? int16_t{0} : *static_cast<const int16_t*>(a);
            // An object that could not be made (its maker's negative
            // answer) is bound to nothing and makes the mask short.
            const bool failed = message == msg::kMskBind && value < 0;
            fields(m)[k - 1].slot = message == msg::kMskUnbind || failed ? int16_t{0}
                                    : message == msg::kMskBind           ? value
                                                                         : static_cast<int16_t>(-value);
            if (failed) field_failed(m, value);
            m->bound = std::max(m->bound, k);
            return 0;
        }
        default: return 0;
    }
}

// Reads `count` bytes of the mask at `offset` (text or block file).
int16_t read_mask(bool block_file, int16_t source, int32_t position, int32_t offset, void* buffer, int32_t count) {
    const auto n = static_cast<int16_t>(std::min<int32_t>(count, 0x7fff));
    if (block_file) {
        const int32_t at = position + offset;
        return BLK_DLES(source, at, to_addr(buffer), n);
    }
    if (offset > 0x7fff) return 0;
    const auto off = static_cast<int16_t>(offset);
    return PTX_LESB(source, off, buffer, n);
}

// While the layout check runs: what it does is not the routine's (see
// check_layout).
struct OutsideTheRoutine {
    int32_t calls = plat::g_library_calls;
    OutsideTheRoutine() { plat::g_library_calls = 0; }
    ~OutsideTheRoutine() { plat::g_library_calls = calls; }
    OutsideTheRoutine(const OutsideTheRoutine&) = delete;
    OutsideTheRoutine& operator=(const OutsideTheRoutine&) = delete;
};

// Keeps bytes for the check; memory refused leaves the check out.
void keep_for_check(std::string*& read, const char* bytes, size_t n) {
    const OutsideTheRoutine outside;
    try {
        read->append(bytes, n);
    } catch (const std::bad_alloc&) {
        read = nullptr;
    }
}

// Writes the mask lines that follow the field table; with `read`, the
// bytes read are kept there too (nullptr again when they could not be).
void write_lines(bool block_file, int16_t source, int32_t position, int32_t offset, int32_t buffer_size, int16_t row,
                 int16_t column, int16_t rows, int16_t columns, std::string*& read) {
    std::vector<char> buffer(static_cast<size_t>(buffer_size));
    std::string line;
    int16_t written = 0;
    auto flush = [&] {
        if (!line.empty()) {
            BTEXT(row, column, line.data(), static_cast<int32_t>(line.size()));
            ++row, ++written;
        }
        line.clear();
    };
    for (;;) {
        const int16_t got = read_mask(block_file, source, position, offset, buffer.data(), buffer_size);
        if (got <= 0) break;
        offset += got;
        int16_t used = got;
        for (int16_t i = 0; i < got && written < rows; ++i) {
            if (buffer[static_cast<size_t>(i)] == '\0') {
                flush();
                if (written >= rows) used = static_cast<int16_t>(i + 1);
            } else if (static_cast<int32_t>(line.size()) < columns) {
                line.push_back(buffer[static_cast<size_t>(i)]);
            }
        }
        // The check reads a program text to its end (lines below the last
        // row are a fault of the text), a block file only as far as the
        // mask was drawn (what follows is another record).
        if (read != nullptr) keep_for_check(read, buffer.data(), static_cast<size_t>(block_file ? used : got));
        if (written >= rows && (read == nullptr || block_file)) return;
    }
    if (written < rows) flush();  // a last line without its zero byte
}

// The layout check: the mask as drawn into the current text window. The
// check is the test programs' own, not the routine's: a failure walk
// neither counts nor refuses what it allocates, and memory refused to it
// only leaves the check out.
void check_layout(bool block_file, int16_t source, int32_t position, const uint8_t* header,
                  const std::vector<uint8_t>& entries, const std::string& lines, int16_t row, int16_t column) try {
    const OutsideTheRoutine outside;
    std::vector<uint8_t> text(header, header + kHeaderSize);
    text.insert(text.end(), entries.begin(), entries.end());
    text.insert(text.end(), lines.begin(), lines.end());
    int16_t top = 0, left = 0, height = 0, width = 0;
    ABSCUR(int16_t{3}, top, left, height, width);
    if (height <= 0 || width <= 0) return;  // no text window: nothing was drawn to lay out
    LayoutPlace place;
    place.row = row, place.column = column, place.height = height, place.width = width;
    const std::string name =
        block_file ? "mask at byte " + std::to_string(position) + " of block file " + std::to_string(source)
                   : "mask " + std::to_string(source);
    for (const std::string& fault : layout_faults(text.data(), text.size(), place)) {
        const std::string what = name + " (at row " + std::to_string(row) + ", column " + std::to_string(column) +
                                 " of a window of " + std::to_string(height) + " x " + std::to_string(width) +
                                 "): " + fault;
        plat::layout_fault(what.c_str());
    }
} catch (const std::bad_alloc&) {
    // Not checked: nothing of the mask depends on it.
}

bool mask_position_for_texts(int16_t& row, int16_t& column) {
    int16_t r = 0, c = 0;
    const int16_t field = row, col = column;
    MASKEP(field, col, r, c);
    row = r, column = c;
    return true;
}

void mask_position_for_keys(int16_t row_or_field, int16_t column, int16_t& row, int16_t& out_column) {
    MASKEP(row_or_field, column, row, out_column);
}

// Our MASKEP fills the hook the text output left when this library is
// loaded. The key fields' hook lives in _SCREEN, which is loaded after us:
// it is filled by the first mask (until then no field position exists, and
// the key fields' default gives the same (0, 0) as MASKEP would).
[[gnu::constructor]] void register_mask_position() { velk::ptext_screen::set_mask_position(mask_position_for_texts); }

void register_key_field_position() {
    static bool done = false;
    if (done) return;
    screen::set_mask_position_hook(mask_position_for_keys);
    done = true;
}

}  // namespace

void set_cad_services(const CadServices& services) { g_cad = services; }

}  // namespace velk::mask

using namespace velk::mask;
using velk::addr32_t;

int16_t MSK_NEU(const uint16_t& flags_in, const int16_t& text, const int16_t& x, const int16_t& y,
                const int32_t& fifth) {
    // Memory refused on the way takes back the mask object and the window
    // made for it: the caller's window is active again.
    bool own = false;
    int16_t made = 0;
    try {
        return [&]() -> int16_t {
            register_key_field_position();
            uint16_t flags = flags_in & 0xff;
            if (cad_open() == 0) flags &= static_cast<uint16_t>(~kCadViewButton);
            const bool block_file = (flags_in & kFromBlockFile) != 0;
            const int32_t position = block_file ? fifth : 0;

            uint8_t header[kHeaderSize] = {};
            const int16_t got = read_mask(block_file, text, position, 0, header, kHeaderSize);
            if (got < 0) return got;
            const int16_t rows = static_cast<int16_t>(velk::get_le16(header + 2));
            const int16_t columns = static_cast<int16_t>(velk::get_le16(header + 4));
            const uint16_t n = velk::get_le16(header + 6);
            if (got < kHeaderSize || header[0] != 'M' || header[1] != 'K' || n > kMaxFields) {
                velk::dialogs::protocol_value(velk::dialogs::kTxtNoMask, text);
                return kNoMask;
            }

            int16_t window = 0;
            if ((flags & kOwnWindow) != 0) {
                int16_t window_flags = (flags & kFramed) != 0 ? 1 : 0;
                if ((flags & kCadViewButton) != 0) window_flags |= 0x1000;
                const int16_t attribute = (fifth & 0x200) != 0 ? static_cast<int16_t>(fifth & 0xff) : int16_t{3};
                window = SWIND(x, y, rows, columns, attribute, window_flags);
                if (window < 0) return window;
                own = true;
            } else {
                window = BFENAKT(int16_t{0}, int16_t{0});
                const int16_t old = active_mask();
                if (old > 0) {
                    velk::dialogs::protocol(velk::dialogs::kTxtMaskReplaced);
                    POZ_LOE(old);
                }
            }

            const PozHandler h = handler;
            const int16_t reserved = 0, object_flags = 3, bound_window = 0, size = static_cast<int16_t>(-n);
            const int16_t handle = POZ_NEU(reserved, h, object_flags, bound_window, size);
            if (handle < 0) {
                if ((flags & kOwnWindow) != 0) RWIND();  // no mask, no window of its own
                return handle;
            }
            made = handle;

            const int32_t buffer_size = std::max<int32_t>(kMinBuffer, 8 * n);
            std::vector<uint8_t> entries(static_cast<size_t>(8 * n), 0);
            if (n > 0) read_mask(block_file, text, position, kHeaderSize, entries.data(), 8 * n);
            addr32_t cell = velk::to_addr(entries.data());
            int16_t count = static_cast<int16_t>(n);
            POZ_CALL(msg::kMskFields, handle, &cell, &count);
            if ((flags & kOwnWindow) == 0) {
                int16_t offset[2] = {x, y};
                addr32_t at = velk::to_addr(offset);
                int16_t zero = 0;
                POZ_CALL(msg::kMskMove, handle, &at, &zero);
            }
            int16_t w = window, f = static_cast<int16_t>(flags);
            POZ_CALL(msg::kMskWindow, handle, &w, &f);

            const int16_t first_row = (flags & kOwnWindow) != 0 ? int16_t{0} : x;
            const int16_t first_column = (flags & kOwnWindow) != 0 ? int16_t{0} : y;
            std::string lines;
            std::string* for_check = plat::layout_check_on() ? &lines : nullptr;
            write_lines(block_file, text, position, kHeaderSize + 8 * n, buffer_size, first_row, first_column, rows,
                        columns, for_check);
            if (for_check != nullptr)
                check_layout(block_file, text, position, header, entries, lines, first_row, first_column);

            if ((flags & kOwnWindow) != 0) {
                // A mask without its key level takes no click: it is not made.
                const int16_t level = TASTEB(int16_t{0}, int16_t{11}, static_cast<int16_t>(20 + 2 * n));
                if (level < 0) {
                    POZ_LOE(handle);
                    made = 0;
                    RWIND();
                    own = false;
                    return level;
                }
                if ((flags & kMovable) != 0) {
                    TASTDWI(int16_t{6}, int16_t{1999});
                    BF_SCHIEB(int16_t{0}, int16_t{1999});
                }
                if ((flags & kCadViewButton) != 0) {
                    TASTDWI(int16_t{0x1001}, int16_t{3000});
                    TASTHOT(int16_t{3000}, int16_t{274}, int16_t{0});
                    TASTDWI(int16_t{0x100A}, int16_t{0});
                }
            }
            // The mask's fields are made from here on.
            int16_t status = 0;
            if (auto* m = lookup(handle, status)) mark_set_up(m);
            return handle;
        }();
    } catch (const std::bad_alloc&) {
        if (made > 0) POZ_LOE(made);
        if (own) RWIND();
        return kRefused;
    }
}

int16_t MSK_FELD(const int16_t& count, const int16_t& field_object, const int16_t& first, const int16_t& mask) {
    int16_t status = 0;
    auto* m = lookup(mask, status);
    if (m == nullptr) return status;
    if (count <= 0) return m->bound;
    // A field object that could not be made (its maker's negative answer,
    // passed on as it is) is bound as no object, never as a key: the mask
    // is short of a field and will not run, and the failure is the answer.
    const bool failed = (count & 0x100) == 0 && field_object < 0;
    const int16_t value = failed                 ? int16_t{0}
                          : (count & 0x100) != 0 ? static_cast<int16_t>(-field_object)
                                                 : field_object;
    if (failed) field_failed(m, field_object);
    int16_t f = first;
    for (int i = 0; i < (count & 0xff); ++i, ++f) {
        if (f < 1 || f > m->count) break;
        fields(m)[f - 1].slot = value;
        m->bound = std::max(m->bound, f);
    }
    return failed ? field_object : f;
}

int16_t MSK_BEARB(const int16_t& mode, const int16_t& mask, int16_t& field_or_key) {
    using velk::dialogs::send;
    if (mode >= 100 && mode <= 200) {
        int16_t zero = 0, b = field_or_key;
        return static_cast<int16_t>(POZ_CALL(mode, mask, &zero, &b));
    }
    if (mode < 0 || mode > 15) return -1;
    const int16_t drawn = send(msg::kFldSetUp, mask);
    if (drawn < 0) return drawn;
    // A mask short of a field never runs: OK would take values the user
    // never saw, or a button would stand in the missing field's place.
    {
        int16_t status = 0;
        MaskRecord* m = lookup(mask, status);
        if (m == nullptr) return status;
        if (const int16_t missing = short_of_field(m); missing < 0) return missing;
    }
    for (int16_t message : {msg::kFldPick, msg::kFldBind, msg::kFldSave, msg::kFldReload, msg::kFldRedraw})
        send(message, mask);
    int16_t start = mode == 1 ? field_or_key : int16_t{1};
    int16_t result = -1;
    while (result < 0) {
        const int16_t exit_key = send(msg::kFldEnter, mask, 0, start);
        field_or_key = exit_key;
        const int16_t state = send(msg::kFldState, mask);
        if (exit_key == screen::kKeyEscape) {
            if ((mode & 0x02) != 0 && (state & 0x200) != 0 &&
                velk::dialogs::message_box(0x0204, 5000, kDiscardQuestion, 0) != 0)
                continue;
            send(msg::kFldUndraw, mask);
            send(msg::kFldRestore, mask);
            result = kCancelled;
        } else {
            const int16_t invalid = send(msg::kFldCheck, mask);
            if (invalid != 0) {
                start = invalid;
                continue;
            }
            result = (state & 0x200) != 0 ? kChanged : kUnchanged;
            send(msg::kFldUndraw, mask);
        }
    }
    send(msg::kFldButtons, mask);
    // What a field did while the mask ran (a list of its own) is no part of
    // the set-up of the next run.
    int16_t status = 0;
    if (MaskRecord* m = lookup(mask, status)) mark_set_up(m);
    return result;
}

int16_t MSK_LOE(const int16_t& mask) {
    int16_t status = 0;
    const auto* m = lookup(mask, status);
    if (m == nullptr) return status;
    const uint16_t flags = m->flags;
    const int16_t h = mask;
    POZ_LOE(h);
    if ((flags & kOwnWindow) != 0) RWIND();
    return 0;
}

int32_t MSK_FCALL(const int16_t& message, const int16_t& field, void* a, void* b, const int16_t& mask) {
    int16_t status = 0;
    auto* m = lookup(mask, status);
    if (m == nullptr) return status;
    if (field < 1 || field > m->count) return 0;
    const int16_t slot = fields(m)[field - 1].slot;
    if (slot <= 0) return 0;
    return POZ_CALL(message, slot, a, b);
}

int16_t MSK_BLOCK(const int16_t& text, int16_t& rows, int16_t& columns) {
    uint8_t header[kHeaderSize] = {};
    const int16_t got = read_mask(false, text, 0, 0, header, kHeaderSize);
    if (got < 0) return got;
    rows = static_cast<int16_t>(velk::get_le16(header + 2));
    columns = static_cast<int16_t>(velk::get_le16(header + 4));
    return 0;
}

void MSK_FORM(const int16_t& field, int16_t& length, int16_t& attribute) {
    length = attribute = 0;
    const int16_t mask = active_mask();
    if (mask <= 0) return;
    int16_t pair[2] = {0, 0};
    if (velk::dialogs::send_address(msg::kMskFieldForm, mask, pair, field) != 1) return;
    length = pair[0], attribute = pair[1];
}

int16_t MASKEL(const uint16_t& flags, const int16_t& text, const int16_t& x, const int16_t& y, const int32_t& fifth) {
    const int16_t h = MSK_NEU(flags, text, x, y, fifth);
    return h < 0 ? h : int16_t{0};
}

int16_t MASKER() {
    const int16_t mask = active_mask();
    if (mask <= 0) return screen::kPozUnknown;
    return MSK_LOE(mask);
}

void MASKEP(const int16_t& row_or_field, const int16_t& column, int16_t& row, int16_t& out_column) {
    if (column >= 0) {
        const int16_t r = row_or_field, c = column;
        row = r, out_column = c;
        return;
    }
    const int16_t field = row_or_field;
    row = out_column = 0;
    const int16_t mask = active_mask();
    if (mask <= 0) return;
    int16_t pair[2] = {0, 0};
    if (velk::dialogs::send_address(msg::kMskFieldPlace, mask, pair, field) != 1) return;
    row = pair[0], out_column = pair[1];
}

// The dependent field object: passes everything to the field it wraps and
// makes it reload (110) when the trigger field changed.
namespace {

#pragma pack(push, 2)
struct DependentRecord {
    screen::PozHeader head;
    int16_t further;
    int16_t wrapped;
    int16_t trigger;
};
#pragma pack(pop)
static_assert(sizeof(DependentRecord) <= 16, "dependent field record fits its 16 bytes");

int32_t dependent_handler(const int16_t& message, void* record, void* a, void* b) {
    auto* r = static_cast<DependentRecord*>(record);
    switch (message) {
        case screen::kPozMsgSize: return 16;
        case screen::kPozMsgCreated:
        case screen::kPozMsgDeleted: return 0;
        case velk::msg::kFldDefine: {
            const addr32_t from = a == nullptr ? addr32_t{0} : *static_cast<const addr32_t*>(a);
            if (from != 0) std::memcpy(&r->further, velk::from_addr<void>(from), 6);
            return 0;
        }
        case velk::msg::kFldChanged: {
            const int16_t changed = a == nullptr ? int16_t{0} : *static_cast<const int16_t*>(a);
            if (changed == r->trigger) {
                int16_t zero = 0, field = b == nullptr ? int16_t{0} : *static_cast<const int16_t*>(b);
                POZ_CALL(msg::kFldReload, r->wrapped, &zero, &field);
            }
            return 0;
        }
        default: return POZ_CALL(message, r->wrapped, a, b);
    }
}

}  // namespace

int16_t EDB_NEU(const int16_t&, const int16_t& trigger, const int16_t& wrapped, const int16_t& further) {
    const PozHandler h = dependent_handler;
    const int16_t reserved = 0, flags = 2, window = 0, size = 16;
    const int16_t handle = POZ_NEU(reserved, h, flags, window, size);
    if (handle < 0) return handle;
    int16_t words[3] = {further, wrapped, trigger};
    addr32_t cell = velk::to_addr(words);
    int16_t length = 6;
    POZ_CALL(msg::kFldDefine, handle, &cell, &length);
    return handle;
}
