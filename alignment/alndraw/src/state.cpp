// The alignment drawing state: option word, label size and the table of
// drawn parallels (project records 10403 and 10404), the display bits
// kept per alignment in the alignment file, the active alignment and the
// library's message routine. Loaded values are repaired field by field and
// table entries of alignments that no longer open are dropped.
#include <cmath>
#include <cstring>

#include "alndraw/alndraw.h"
#include "alnbase/ax.h"
#include "alnbase/geom.h"
#include "cad/cad.h"
#include "internal.h"
#include "velk/cnf.h"
#include "velk/exec_info.h"
#include "velk/le.h"
#include "velk/msgbox.h"

namespace alndraw {

State& state() {
    static State s;
    return s;
}

// The options, count and text size live as little-endian words at bytes 0, 2, 4 and 6 of the
// record itself, so load and save can hand the bytes to CNFLES and CNFSHR without converting them.
uint16_t options() { return velk::get_le16(&state().record[0]); }
void set_options(uint16_t word) { velk::put_le16(&state().record[0], word); }
bool option(int bit) { return (options() & (1u << bit)) != 0; }
int count() { return velk::get_i16(&state().record[2]); }
void set_count(int n) { velk::put_le16(&state().record[2], static_cast<uint16_t>(n)); }
int16_t text_width() { return velk::get_i16(&state().record[4]); }
int16_t text_height() { return velk::get_i16(&state().record[6]); }
void set_text_size(int16_t width, int16_t height) {
    velk::put_le16(&state().record[4], static_cast<uint16_t>(width));
    velk::put_le16(&state().record[6], static_cast<uint16_t>(height));
}

// Places count from 1, so place 1 starts at byte 0. The index is not checked: callers keep it
// within 1 to kTableSize.
Entry entry(int i) {
    const uint8_t* p = &state().table[static_cast<size_t>((i - 1) * kEntryLen)];
    return {velk::get_i16(p), velk::get_f32(p + 2)};
}
void set_entry(int i, Entry e) {
    uint8_t* p = &state().table[static_cast<size_t>((i - 1) * kEntryLen)];
    velk::put_le16(p, static_cast<uint16_t>(e.number));
    velk::put_f32(p + 2, e.offset);
}

int list_alignments(int16_t* numbers) {
    int16_t n = 0;
    if (AXNLST(numbers, int16_t{kListCapacity}, n) < 0 || n < 0) return 0;
    return n > kListCapacity ? kListCapacity : n;
}

bool display_bit(int16_t number, int16_t bit) { return AX_BFLAG(int16_t{0}, number, bit) == 1; }

double pixels(double n) { return static_cast<double>(PIXFAK(int16_t{1})) * n; }

int16_t angle_unit(char (&unit)[8]) {
    std::memset(unit, ' ', sizeof unit);
    GONTEXT(unit, 8);
    int16_t len = 8;
    while (len > 0 && unit[len - 1] == ' ') --len;
    return len;
}

void reset() {
    state() = State{};
    set_text_size(8, 8);
    reset_labels();
    reset_menu();
    reset_point_input();
    reset_boxes();
    reset_constructions();
    reset_stations();
}

namespace {

void defaults_on_missing() {
    set_options(0);
    state().active = 0;
    set_count(0);
}

// Moves the entries behind i one place forward and zeroes the last one.
void remove_entry(int i) {
    // With five entries and i = 2, places 3 to 5 move to 2 to 4, place 5 is zeroed and the count
    // becomes 4. The order is kept; i must lie within 1 to the count.
    auto& t = state().table;
    const int n = count();
    if (i < n)
        std::memmove(&t[static_cast<size_t>((i - 1) * kEntryLen)], &t[static_cast<size_t>(i * kEntryLen)],
                     static_cast<size_t>((n - i) * kEntryLen));
    std::memset(&t[static_cast<size_t>((n - 1) * kEntryLen)], 0, kEntryLen);
    set_count(n - 1);
}

// Returns the place counted from 1, or 0 for none. Offsets are compared exactly, so a parallel is
// found only with the same float value it was entered with.
int find_entry(int16_t number, float offset) {
    for (int i = 1; i <= count(); ++i) {
        const Entry e = entry(i);
        if (e.number == number && e.offset == offset) return i;
    }
    return 0;
}

void erase_parallel(int16_t number, float offset) { AXZ_LIN(int16_t{0}, number, offset); }

void load() {
    AXZ_INI(int16_t{1});
    State& s = state();
    s.unread = false;
    // A result of 0 and a negative one both lead to defaults, but only the negative one marks the
    // session as unread and so bars saving.
    const int16_t state_read = CNFLES(int16_t{2}, kStateRecord, s.record.data(), int16_t{kStateLen});
    if (state_read <= 0) {
        s.record.fill(0);
        defaults_on_missing();
        set_text_size(8, 8);
    }
    // Bits 0 to 2 are the ones kept on file, so the highest valid word is 7; anything above
    // discards the whole word rather than single bits.
    if (options() > 7) set_options(0);
    if (count() < 0 || count() > kTableSize) set_count(0);
    int16_t w = text_width(), h = text_height();
    if (w < 1 || w > 99) w = 8;
    if (h < 1 || h > 99) h = 8;
    set_text_size(w, h);
    const int16_t table_read = CNFLES(int16_t{2}, kTableRecord, s.table.data(), int16_t{kTableLen});
    if (table_read <= 0) {
        s.table.fill(0);
        // Without a table the count just loaded would point at empty entries, so it goes back to
        // 0, and with it the options and the active alignment; the text size read above stays.
        defaults_on_missing();
    }
    // The count of 10403 belongs to the table of 10404: the pair is kept
    // whole when either could not be read.
    s.unread = state_read < 0 || table_read < 0;
    // A dropped entry takes the last one in its place; that place is
    // checked again.
    for (int i = 1; i <= count();) {
        const Entry e = entry(i);
        if (e.number <= 0 || AX_EXIST(int16_t{0}, e.number) != 1) {
            // With four entries and a bad one at 2, entry 4 moves to 2, place 4 is cleared and the
            // count becomes 3. If the bad one is itself the last, it is copied onto itself and
            // then cleared.
            set_entry(i, entry(count()));
            set_entry(count(), Entry{0, 0.0f});
            set_count(count() - 1);
            continue;
        }
        ++i;
    }
    for (int i = count() + 1; i <= kTableSize; ++i) set_entry(i, Entry{0, 0.0f});
}

void save() {
    // Bit 15 counts for the session only. Stored, it would push the word above 7, and load would
    // discard the other options with it.
    set_options(options() & 0x7fff);
    // The session ran on defaults: storing them would lose what the user had.
    if (state().unread) {
        GCFEHL(kTxtStateNotSaved, " ", 1, int16_t{0});
        return;
    }
    const int16_t kept = CNFSHR(int16_t{2}, kStateRecord, state().record.data(), int16_t{kStateLen});
    const int16_t listed = CNFSHR(int16_t{2}, kTableRecord, state().table.data(), int16_t{kTableLen});
    // The settings and the parallels would be lost without a word.
    if (kept != 0 || listed != 0) GCFEHL(kTxtStateNotSaved, " ", 1, int16_t{0});
}

}  // namespace

void remove_table_entry(int i) { remove_entry(i); }

}  // namespace alndraw

using namespace alndraw;

void AXZ_INI(const int16_t&) {
    char date[8];
    const int16_t one = 1;
    VERS_ALNDRAW(date, 8, one);
    if (PTBVER(int16_t{8000}, date, 8) == 0) GCFEHL(int16_t{8001}, " ", 1, int16_t{0});
    State& s = state();
    s.colour_other = 2;
    s.colour_active = 2;
    s.colour_highlight = 6;
    s.colour_main_point = 6;
    s.active_offset = 0.0f;
    s.general = static_cast<int16_t>(s.general | 1);
}

void ASTATUS(const int16_t& mode) {
    switch (mode) {
        case 0: {
            AXZ_INI(mode);
            State& s = state();
            s.record.fill(0);
            s.table.fill(0);
            s.active = 0;
            s.unread = false;
            set_text_size(8, 8);
            break;
        }
        case 1: load(); break;
        case 2: save(); break;
        default: break;
    }
}

// Two separate answers: shown tells whether the option for this kind of line is on (bit 0 for the
// axis, bit 1 for parallels), the return value whether this very line is entered as drawn.
int32_t AXZEIV(const int16_t& number, const float& offset, uint8_t& shown) {
    if (offset == 0.0f) {
        shown = option(0) ? 1 : 0;
        return display_bit(number, kDrawn) ? 1 : 0;
    }
    shown = option(1) ? 1 : 0;
    return find_entry(number, offset) != 0 ? 1 : 0;
}

// Mode 0 enters a line as drawn, 1 takes it out, 2 takes out all parallels of the alignment, 3
// changes the side of its parallels, and 11 and 12 walk the table. An offset of 0 means the axis,
// which is kept as a display bit, not as an entry.
void ZEITAB(const int16_t& mode, int16_t& number, float& offset) {
    State& s = state();
    switch (mode) {
        case 0:
            if (offset != 0.0f) {
                if (count() >= kTableSize) return;
                if (find_entry(number, offset) == 0) {
                    set_count(count() + 1);
                    set_entry(count(), Entry{number, offset});
                }
            }
            AX_BFLAG(int16_t{1}, number, kDrawn);
            return;
        case 1:
            if (offset == 0.0f) {
                // Read before kLabelled is cleared below, so that AXZ_LIN is handed the state from
                // before.
                const int16_t labelled = display_bit(number, kLabelled) ? int16_t{0x100} : int16_t{0};
                AXZ_LIN(labelled, number, 0.0f);
                AX_BFLAG(int16_t{2}, number, kDrawn);
                AX_BFLAG(int16_t{2}, number, kLabelled);
            } else if (const int i = find_entry(number, offset); i != 0) {
                erase_parallel(number, offset);
                remove_entry(i);
            }
            return;
        case 2:
            for (int i = 1; i <= count();) {
                const Entry e = entry(i);
                if (e.number == number && e.offset != 0.0f) {
                    erase_parallel(e.number, e.offset);
                    remove_entry(i);
                    // remove_entry has moved the next entry to place i, so i must not advance.
                    continue;
                }
                ++i;
            }
            return;
        case 3:
            for (int i = 1; i <= count(); ++i) {
                Entry e = entry(i);
                if (e.number == number && e.offset != 0.0f) {
                    e.offset = -e.offset;
                    set_entry(i, e);
                }
            }
            return;
        case 11:
        case 12:
            // Mode 11 starts at place 1, mode 12 goes on; the counter stops at kTableSize + 1, so
            // repeated calls cannot overflow it. Number -1 marks the end. If an entry at or before
            // the current place is removed during a walk, the rest move forward and the next step
            // passes over one.
            s.walk = mode == 11 ? int16_t{1} : static_cast<int16_t>(s.walk < kTableSize + 1 ? s.walk + 1 : s.walk);
            if (s.walk >= 1 && s.walk <= count()) {
                const Entry e = entry(s.walk);
                number = e.number;
                offset = e.offset;
            } else {
                number = -1;
            }
            return;
        default: return;
    }
}

// Returns the bit as it stands after the call, -1 for a bit other than 0, 1, 2 or 15, and -2 for
// an unknown mode.
int16_t AXZ_FLAG(const int16_t& mode, const int16_t& bit) {
    if (bit != 0 && bit != 1 && bit != 2 && bit != 15) return -1;
    const uint16_t mask = static_cast<uint16_t>(1u << bit);
    switch (mode) {
        case 0: break;
        case 1: set_options(options() | mask); break;
        case 2: set_options(options() & static_cast<uint16_t>(~mask)); break;
        default: return -2;
    }
    return (options() & mask) != 0 ? 1 : 0;
}

int16_t AXZ_VFLAG(const int16_t& mode, const int16_t& bit) {
    if (bit != 0) return -1;
    State& s = state();
    switch (mode) {
        case 0: break;
        case 1: s.general = static_cast<int16_t>(s.general | 1); break;
        case 2: s.general = static_cast<int16_t>(s.general & ~1); break;
        default: return -2;
    }
    return (s.general & 1) != 0 ? 1 : 0;
}

// The last digit of mode picks the bit, the tens digit the direction: 1 reads bit 1 into value, 11
// sets bit 1 from value.
void AXFLAG(const int16_t& mode, uint8_t& value) {
    const int bit = mode % 10, tens = (mode / 10) % 10;
    if (bit < 0 || bit > 1) {
        value = 0;
        return;
    }
    const uint16_t mask = static_cast<uint16_t>(1u << bit);
    if (tens == 0)
        value = (options() & mask) != 0 ? 1 : 0;
    else
        set_options(value != 0 ? (options() | mask) : (options() & static_cast<uint16_t>(~mask)));
}

int32_t GCFEHL(const int16_t& text, const char* insert, int32_t insert_len, const int16_t& length) {
    // Numbers 0 to 8000 are shifted by 10000, so 500 shows text 10500. Numbers below -1 lose their
    // sign bit and are not shifted: -32268 shows 500. The value -1 and numbers above 8000 pass as
    // they are.
    int16_t n = text;
    if (n < -1)
        n = static_cast<int16_t>(n & 0x7fff);
    else if (n >= 0 && n <= 8000)
        n = static_cast<int16_t>(n + 10000);
    MLD_ALLG(int16_t{0}, int16_t{0}, n, insert, insert_len, length, int16_t{0}, int16_t{0});
    return 1;
}

void SETAKT(const int16_t& number) { state().active = number; }
void GETAKT(int16_t& number) { number = state().active; }
void SETAKTAB(const int16_t& number, const float& offset) {
    state().active = number;
    state().active_offset = offset;
}
void GETAKTAB(int16_t& number, float& offset) {
    number = state().active;
    offset = state().active_offset;
}
