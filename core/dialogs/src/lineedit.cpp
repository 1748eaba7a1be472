// The line editor. It edits a copy of the caller's text in a 200-character
// work buffer and writes the field length back only when the edit ends with
// an accepting key (exit codes 1, 2, 3): Esc and keys that end the edit
// otherwise leave the caller's text as it was. The settings live in the
// editor state block of the run information, so EDITCOINFO saves and
// restores them whole.
#include "velk/lineedit.h"

#include <algorithm>
#include <cstring>

#include "screen/colors.h"
#include "screen/inkey.h"
#include "screen/keycodes.h"
#include "screen/textout.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/help.h"
#include "velk/mask.h"
#include "velk/strutil.h"

namespace velk::lineedit {
namespace {

// Stands outside the settings block, so reset() has to clear it separately from the memset.
SpecialKeyHandler g_handler = nullptr;

constexpr int16_t kEditing = 129, kShown = 1, kInactive = 0;
constexpr int16_t kKeyWait = 2, kInsertWait = 10;

// The attribute filter: false when the attribute is dropped.
bool filter(int16_t a, uint16_t& out) {
    // Zero means "no attribute given"; callers then keep the value they already have.
    if (a == 0) return false;
    const auto u = static_cast<uint16_t>(a);
    // Bit 0x0100, or any BFARBE answer other than 1, passes the value through whole. Otherwise bit
    // 0x0200 is required and just the low byte is kept: 0x0207 becomes 0x07, while a plain 0x0007
    // is dropped.
    if ((u & 0x0100) != 0 || BFARBE(int16_t{0}) != 1) {
        out = u;
        return true;
    }
    if ((u & 0x0200) == 0) return false;
    out = u & 0x00FF;
    return true;
}

// Code 21 counts as text although it lies below 32, so it is stored in the field and does not
// reach the beep for control codes.
bool typed(int16_t k) { return k == 21 || (k >= 32 && k <= 255); }

// modified accumulates over several edits until EDMODI_WC overwrites it, while last_changed
// describes just the latest one. With negate, a changed field turns exit code 2 into -2.
void finish(Settings& s, bool changed, bool negate, int16_t& e) {
    s.modified = static_cast<uint8_t>(s.modified | (changed ? 1 : 0));
    s.last_changed = changed ? 1 : 0;
    if (negate && changed) e = static_cast<int16_t>(-e);
}

}  // namespace

Settings& settings() { return *reinterpret_cast<Settings*>(velk::runinfo::editor_state()); }

// Zeroing leaves mode at 0, so EDIT merely displays fields until EDSET stores a mode of 1 or more.
void reset() {
    std::memset(&settings(), 0, sizeof(Settings));
    g_handler = nullptr;
}

}  // namespace velk::lineedit

using namespace velk::lineedit;

void EDSET(int16_t& mode, int16_t& first_attribute, int16_t& second_attribute) {
    Settings& s = settings();
    // Mode -1 is a query: it fills the caller's two attributes and changes no setting.
    if (mode == -1) {
        first_attribute = static_cast<int16_t>(s.first_attribute);
        second_attribute = static_cast<int16_t>(s.second_attribute);
        return;
    }
    if (mode < -2) return;
    s.mode = mode;
    uint16_t a = 0;
    if (filter(first_attribute, a)) s.first_attribute = a;
    if (filter(static_cast<int16_t>(std::abs(second_attribute)), a)) s.second_attribute = a;
    // Drops a start column set earlier, so EDCPOS has to be called after EDSET to have an effect.
    s.start_column = 1;
    s.armed = 0;
}

void EDMODE(const int16_t& mode, const int16_t& value) {
    Settings& s = settings();
    if (mode == 2) {
        s.alternate_numbers = 1;
        s.first_attribute = 3;
        s.second_attribute = 4;
    } else if (mode == 3) {
        // Both letters travel in one value, yes in the low byte and no in the high byte: 0x4E59
        // gives 'Y' and 'N'.
        s.yes_letter = static_cast<uint8_t>(value & 0xFF);
        s.no_letter = static_cast<uint8_t>((value >> 8) & 0xFF);
    }
}

void EDCPOS(const int16_t& position) {
    Settings& s = settings();
    if (position < 0) return;
    // Position 0 arms the column already stored, which lets an edit resume where the last one
    // ended with code 1 or 2.
    if (position >= 1) s.start_column = position;
    s.armed = 1;
}

uint8_t EDMODI_WC(const uint8_t& flag) {
    Settings& s = settings();
    const uint8_t previous = s.modified;
    s.modified = flag;
    return previous;
}

int16_t EDKODE(const int16_t& exit_code) { return exit_code >= 1 && exit_code <= 3 ? 1 : 0; }

int16_t SET_ESF(const int16_t& mode, SpecialKeyHandler& routine) {
    switch (mode) {
        case 0: velk::lineedit::g_handler = nullptr; return 0;
        case 1: velk::lineedit::g_handler = routine; return 0;
        case 2: routine = velk::lineedit::g_handler; return 0;
        default: return -1;
    }
}

int16_t EDITSF(int16_t& key, char* buffer, int32_t, const int16_t& length) {
    // An installed handler replaces the default treatment completely, so the help key goes to it
    // as well.
    if (velk::lineedit::g_handler != nullptr) return velk::lineedit::g_handler(key, buffer, length);
    if (key == screen::kKeyHelp) {
        HILFEW(int16_t{0});
        return 1;
    }
    return 0;
}

// Each pass of the loop draws the work buffer, takes one key and acts on it, until e holds an exit
// code; Esc and foreign keys in the key-exit modes return from inside the loop.
void EDIT(const int16_t& row, const int16_t& column, const int16_t& mode, char* text, int32_t text_len,
          const int16_t& length, int16_t& exit_code) {
    Settings& s = settings();
    int16_t r = 0, c = 0;
    // With a negative column, row is a field number: MASKEP looks its place up in the active mask,
    // and gives 0, 0 when there is no such mask or field.
    MASKEP(row, column, r, c);
    const int16_t m = mode;
    const auto n = static_cast<int16_t>(std::clamp<int32_t>(std::min<int32_t>(length, text_len), 0, kWorkBuffer));
    // Display only: nothing is read from the keyboard and the exit code is 0. The mode -2, from
    // the call or from EDSET, selects the inactive look.
    if (s.mode < 1 || m < 0 || n < 1) {
        const int16_t state = m == -2 || s.mode == -2 ? kInactive : kShown;
        if (n > 0) MSK_TEXT(r, c, state, int16_t{1}, n, int16_t{0}, int16_t{0}, text, n);
        exit_code = 0;
        finish(s, false, false, exit_code);
        return;
    }
    // The decimal digits of mode are separate switches. Mode 211 means hundreds 2 (overtype, no
    // replacing), tens 1 (leave after the last column) and units 1 (negate the code if changed).
    const int hundreds = m / 100;
    bool replace = hundreds != 1 && hundreds != 2;
    bool insert = hundreds != 2;
    const bool auto_exit = (m / 10) % 10 == 1;
    const bool negate = m % 10 == 1;
    const bool key_exit = m > 1000;
    bool changed = false;
    // A negative code passed back in comes from an edit that had changed the field, so the change
    // mark is carried into this one. Codes of -100 and below do so without the beep.
    if (m == 1 && exit_code < 0) {
        if (exit_code > -100) BEEP();
        changed = true;
    }
    int16_t p = 1;
    if (s.armed != 0 && s.start_column >= 1 && s.start_column <= n) p = s.start_column;
    // The start column serves one edit; the next begins at column 1 unless EDCPOS arms it again.
    s.armed = 0;
    char buf[kWorkBuffer];
    // Blanks behind the n field characters matter, because deleting pulls characters in from
    // beyond the visible end.
    std::memset(buf, ' ', sizeof buf);
    std::memcpy(buf, text, static_cast<size_t>(n));

    // at counts from 1. With at = 3, the 197 bytes from index 3 move down to index 2 and a blank
    // fills the last place.
    auto delete_at = [&](int16_t at) {
        std::memmove(buf + at - 1, buf + at, static_cast<size_t>(kWorkBuffer - at));
        buf[kWorkBuffer - 1] = ' ';
    };
    int16_t pending = 0;
    int16_t e = 0;
    while (e == 0) {
        const int16_t selected = replace ? LENGS(buf, n, n) : int16_t{0};
        MSK_TEXT(r, c, kEditing, int16_t{1}, n, int16_t{1}, selected, buf, n);
        FLUSH();
        CURSOR(r, static_cast<int16_t>(c + p - 1));
        int16_t k = pending;
        pending = 0;
        if (k == 0) k = INKEY(insert ? kInsertWait : kKeyWait);
        // The first key that is not text ends the replace state, so later typing edits the old
        // content and does not wipe it.
        if (!typed(k)) replace = false;
        switch (k) {
            // Returns ahead of the copy back and of finish, so the change marks in the settings
            // also stay as they were.
            case screen::kKeyEscape: exit_code = 4; return;
            case screen::kKeyEnter:
            case 9:
            case screen::kKeyDown: e = 2; break;
            case screen::kKeyUp:
            case screen::kKeyShiftTab: e = 1; break;
            case screen::kKeyAltEnter: e = 3; break;
            case screen::kKeyRight: p = std::min<int16_t>(static_cast<int16_t>(p + 1), n); break;
            case screen::kKeyLeft: p = std::max<int16_t>(static_cast<int16_t>(p - 1), 1); break;
            case screen::kKeyHome: p = 1; break;
            case screen::kKeyEnd:
                // Goes one past the used length but stays inside the field: with n = 10, a length
                // of 4 gives column 5 and a full field gives column 10.
                if (p < n) p = std::min<int16_t>(static_cast<int16_t>(LENGS(buf, n, n) + 1), n);
                break;
            case screen::kKeyInsert: insert = !insert; break;
            case screen::kKeyDelete:
                delete_at(p);
                changed = true;
                break;
            case 8:
                if (p > 1) {
                    --p;
                    if (insert)
                        delete_at(p);
                    else
                        buf[p - 1] = ' ';
                    changed = true;
                }
                break;
            case screen::kKeyF9:
                std::memset(buf, ' ', sizeof buf);
                // The caller's text is still the original here, since it is not written before the
                // loop ends.
                std::memcpy(buf, text, static_cast<size_t>(n));
                p = 1;
                break;
            case screen::kKeyF10:
            case screen::kKeyF12:
                // Clears to the end of the work buffer, not just of the field, so characters
                // pushed past column n cannot come back on a later delete.
                std::memset(buf + p - 1, ' ', static_cast<size_t>(kWorkBuffer - p + 1));
                changed = true;
                break;
            default:
                if (typed(k)) {
                    if (replace) {
                        std::memset(buf, ' ', sizeof buf);
                        replace = false;
                    }
                    // Characters pushed past column n stay in the work buffer and return on a
                    // delete, but are lost when the edit is accepted, as n characters are copied
                    // back.
                    if (insert) std::memmove(buf + p, buf + p - 1, static_cast<size_t>(kWorkBuffer - p));
                    buf[p - 1] = static_cast<char>(k);
                    changed = true;
                    // At the last column the cursor stays put; with auto_exit the edit ends there
                    // with code 2, as Enter would.
                    if (p >= n) {
                        if (auto_exit) e = 2;
                    } else {
                        ++p;
                    }
                } else if (k > 0 && k < 32) {
                    BEEP();
                } else {
                    // The handler works on a copy, so comparing it with k shows what it did: 0
                    // means it changed the buffer, another value is a key to process in the next
                    // pass, and the same value needs nothing more.
                    int16_t key = k;
                    const int16_t handled = EDITSF(key, buf, kWorkBuffer, n);
                    if (handled != 0) {
                        if (key == 0) {
                            changed = true;
                            p = 1;
                        } else if (key != k) {
                            pending = key;
                        }
                    } else if (key_exit) {
                        s.start_column = 1;
                        exit_code = k;
                        finish(s, changed, negate, exit_code);
                        return;
                    } else {
                        BEEP();
                    }
                }
        }
    }
    // Stored but not armed: it takes effect if EDCPOS is called with 0 before the next edit.
    if (e == 1 || e == 2) s.start_column = p;
    std::memcpy(text, buf, static_cast<size_t>(n));
    MSK_TEXT(r, c, kShown, int16_t{1}, n, int16_t{0}, int16_t{0}, buf, n);
    exit_code = e;
    finish(s, changed, negate, exit_code);
}

// Steps through a mask's fields by the last exit code: 1 means process field current, 0 means
// done, 2 means left by Esc or before the first field.
int16_t EDMASK(const uint8_t& flags, const int16_t& first, const int16_t& last, int16_t& current,
               const int16_t& exit_code) {
    switch (exit_code) {
        case 0:
            // Code 0 comes from the display pass. With fields 1 to 3, current reaching 4 ends that
            // pass: EDSET switches to editing, the zero attributes leave the colours alone, and
            // current returns to 1 unless flag 0x10 stops here.
            ++current;
            if (current <= last) return 1;
            {
                int16_t one = 1, zero1 = 0, zero2 = 0;
                EDSET(one, zero1, zero2);
            }
            if ((flags & 0x10) != 0) return 2;
            current = first;
            return 1;
        case 1: --current; return current >= first ? 1 : 2;
        case 2: ++current; return current <= last ? 1 : 0;
        case 3: return 0;
        case 4: return 2;
        // Other codes, such as a negated -2, keep current, so the same field is run again.
        default: return 1;
    }
}

void ETEXT(const int16_t& row, const int16_t& column, const int16_t& attribute, const char* text, int32_t text_len,
           const int16_t& length) {
    int16_t r = 0, c = 0;
    MASKEP(row, column, r, c);
    CURSOR(r, c);
    uint16_t a = 0;
    // Without a usable attribute the text is written in the one already set.
    if (attribute != 0 && velk::lineedit::filter(attribute, a)) SATTRI(static_cast<int16_t>(a));
    const int32_t n = std::clamp<int32_t>(length, 0, text_len);
    TNOUA(text, n);
}
