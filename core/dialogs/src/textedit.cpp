// The scrolling text editor: edits the caller's text in place through a
// window of the visible length that follows the cursor, with marks beside
// the field while text lies beyond either end. Every key acts on the
// caller's text at once; the cursor never leaves positions 1 to L, so no
// key writes outside the text.
#include "velk/textedit.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "screen/inkey.h"
#include "screen/keycodes.h"
#include "screen/textout.h"
#include "velk/edit.h"
#include "velk/lineedit.h"
#include "velk/mask.h"
#include "velk/strutil.h"

namespace velk::textedit {
namespace {

using velk::lineedit::settings;

// Stands in while no hook is set: returning 0 means the key was not taken, so special_key goes on
// to EDITSF.
int16_t no_symbol(int16_t, char*, int16_t, int16_t&) { return 0; }
SymbolInput g_symbol = no_symbol;

// The most characters F9 can put back; positions past them keep what was typed.
constexpr int32_t kReload = 200;
constexpr char kLeftMark = '\xAE', kRightMark = '\xAF';

// The visible window on the text: s counts the characters scrolled off to the left, so the window
// shows positions s + 1 to s + w. The loop in run keeps s + w <= L.
struct Editor {
    int16_t r, c;
    char* text;
    int16_t L, w;
    int16_t s = 0;
    bool symbols;

    void mark(int16_t column, char ch) const {
        // Plain text: an input field's text would show a blank mark as "_".
        const auto colour = static_cast<int16_t>(settings().first_attribute);
        BTEXTF(r, column, colour, &ch, 1);
    }
    // With w = 10 and L = 30, s = 0 gives only the right mark and s = 20 only the left one. A side
    // without a mark gets a blank, which wipes an earlier mark.
    void marks(bool blank) const {
        mark(static_cast<int16_t>(c - 1), !blank && s > 0 ? kLeftMark : ' ');
        mark(static_cast<int16_t>(c + w), !blank && s + w < L ? kRightMark : ' ');
    }
    void draw(int16_t state, int16_t first, int16_t selection) const {
        if (symbols) {
            const auto colour = static_cast<int16_t>(settings().second_attribute);
            std::string shown(static_cast<size_t>(w), ' ');
            // first counts from 1, hence the - 1. Cells past the end of the text keep the blank
            // from the fill.
            for (int16_t i = 0; i < w && first - 1 + i < L; ++i) shown[static_cast<size_t>(i)] = text[first - 1 + i];
            BTEXTE(r, c, colour, shown.data(), w);
            return;
        }
        MSK_TEXT(r, c, state, first, w, int16_t{1}, selection, text, L);
    }
};

// Code 21 is accepted as a character although it lies in the control range; other codes below 32
// are not.
bool typed(int16_t k) { return k == 21 || (k >= 32 && k <= 255); }

// A key that is neither typed nor a control character: a symbol, a key of
// the special functions, or, with a mode above 1000, the end of the input
// with that key (true).
bool special_key(bool symbols, int16_t k, int16_t m, char* text, int16_t length, int16_t& p, bool& changed) {
    if (symbols && g_symbol(k, text, length, p) == 1) {
        changed = true;
        return false;
    }
    // EDITSF works on copies, so the caller's text changes only when it reports the key as
    // handled. A key then set to 0 means the text was changed, and the cursor returns to 1.
    int16_t key = k;
    char work[velk::lineedit::kWorkBuffer];
    std::memset(work, ' ', sizeof work);
    const int16_t n = std::min<int16_t>(length, velk::lineedit::kWorkBuffer);
    std::memcpy(work, text, static_cast<size_t>(n));
    if (EDITSF(key, work, velk::lineedit::kWorkBuffer, n) != 0) {
        std::memcpy(text, work, static_cast<size_t>(n));
        if (key == 0) changed = true, p = 1;
        return false;
    }
    if (m > 1000) return true;
    BEEP();
    return false;
}

// Sets up the window, then loops drawing, reading a key and applying it until e is nonzero. The
// exit code is 1 for Up or Shift-Tab, 2 for Enter, Tab or Down, 3 for Alt-Enter, 4 for Escape, or
// the special key itself.
void run(bool symbols, const int16_t& row, const int16_t& column, const int16_t& mode, char* text, int32_t text_len,
         const int16_t& length, const int16_t& visible, int16_t& exit_code) {
    auto& st = settings();
    Editor ed{};
    MASKEP(row, column, ed.r, ed.c);
    ed.text = text;
    // The smaller of the stated length and the real buffer size counts, so edits stay inside the
    // buffer.
    ed.L = static_cast<int16_t>(std::clamp<int32_t>(std::min<int32_t>(length, text_len), 0, INT16_MAX));
    ed.w = std::min(ed.L, std::max<int16_t>(visible, 0));
    ed.symbols = symbols;
    const int16_t m = mode;
    bool changed = false;
    int16_t e = exit_code;
    // modified accumulates over calls, while last_changed tells only about this one. A mode ending
    // in 1 reports a change by sign: Enter after an edit gives -2 instead of 2.
    auto end = [&]() {
        if (ed.w > 0) ed.marks(true);
        st.modified = static_cast<uint8_t>(st.modified | (changed ? 1 : 0));
        st.last_changed = changed ? 1 : 0;
        if (m % 10 == 1 && changed) e = static_cast<int16_t>(-e);
        exit_code = e;
    };
    if (ed.L < 1 || ed.w < 1) {
        exit_code = 0;
        return;
    }
    ed.marks(true);
    // Display only: draws once and reads no key. Returning here leaves armed set, so the start
    // column waits for the next call that edits.
    if (st.mode < 1 || m < 0) {
        const int16_t state = m == -2 || st.mode == -2 ? int16_t{0} : int16_t{1};
        ed.draw(state, 1, 0);
        e = 0;
        end();
        return;
    }
    // A negative code handed back from an earlier call means the text was already changed, so
    // changed starts out true. Codes above -100 also sound the beep.
    if (e < 0) {
        if (e > -100) BEEP();
        changed = true;
    }
    const bool a = st.alternate_numbers != 0;
    // replace makes the first typed character clear the field. Modes 100 to 199 switch it off
    // alone; 200 to 299 also start in overwrite but let Insert toggle.
    bool replace = a, insert = a, default_insert = a, toggles = a;
    if (m / 100 == 1) replace = false;
    if (m / 100 == 2) replace = false, insert = false, default_insert = false, toggles = true;
    int16_t p = 1;
    // The start column serves one call only: armed is cleared whether or not the column fits this
    // text.
    if (st.armed != 0 && st.start_column >= 1 && st.start_column <= ed.L) p = st.start_column;
    st.armed = 0;
    const std::string reload(text, static_cast<size_t>(std::min<int32_t>(ed.L, kReload)));

    // Closes the gap and blanks the last position: "abcde" with at = 2 becomes "acde ". At the
    // last position there is nothing to move.
    auto delete_at = [&](int16_t at) {
        if (at < ed.L) std::memmove(text + at - 1, text + at, static_cast<size_t>(ed.L - at));
        text[ed.L - 1] = ' ';
    };
    e = 0;
    while (e == 0) {
        // Paging or the symbol hook may leave p outside the window or the text; it is brought back
        // here, before the text is touched again. With w = 10, s = 0 and p = 11, s becomes 1.
        if (p > ed.s + ed.w) {
            p = std::min(p, ed.L);
            ed.s = static_cast<int16_t>(std::max(p - ed.w, 0));
        } else if (p <= ed.s) {
            p = std::max<int16_t>(p, 1);
            ed.s = static_cast<int16_t>(p - 1);
        }
        const int16_t selection = replace ? LENGS(text, ed.L, ed.L) : int16_t{0};
        ed.draw(129, static_cast<int16_t>(ed.s + 1), selection);
        ed.marks(false);
        FLUSH();
        CURSOR(ed.r, static_cast<int16_t>(ed.c - 1 + p - ed.s));
        int16_t k = INKEY(insert ? int16_t{10} : int16_t{2});
        // Any key that is not typed, even a cursor move, ends replace, so later typing edits the
        // existing text.
        if (!typed(k)) replace = false;
        switch (k) {
            case screen::kKeyEscape: e = 4; break;
            case screen::kKeyEnter:
            case 9:
            case screen::kKeyDown: e = 2; break;
            case screen::kKeyUp:
            case screen::kKeyShiftTab: e = 1; break;
            case screen::kKeyAltEnter: e = 3; break;
            case 8:
                if (p > 1) {
                    --p;
                    if (insert)
                        delete_at(p);
                    else
                        text[p - 1] = ' ';
                    changed = true;
                }
                break;
            case screen::kKeyCtrlBackspace:
            case screen::kKeyDelete:
                insert = default_insert;
                delete_at(p);
                changed = true;
                break;
            case screen::kKeyRight:
                if (p < ed.L) ++p;
                insert = default_insert;
                break;
            case screen::kKeyLeft:
                if (p > 1) --p;
                insert = default_insert;
                break;
            case screen::kKeyPageUp:
            case screen::kKeyCtrlLeft: p = static_cast<int16_t>(p - ed.w); break;
            case screen::kKeyPageDown:
            case screen::kKeyCtrlRight: p = static_cast<int16_t>(p + ed.w); break;
            case screen::kKeyHome: p = 1; break;
            case screen::kKeyEnd: p = std::min<int16_t>(static_cast<int16_t>(LENGS(text, ed.L, ed.L) + 1), ed.L); break;
            case screen::kKeyInsert:
                // Without toggles, Insert can only switch inserting on, not off.
                insert = toggles ? !insert : true;
                default_insert = insert;
                break;
            case screen::kKeyF9:
                std::memcpy(text, reload.data(), reload.size());
                p = 1;
                break;
            case screen::kKeyF10:
            case screen::kKeyF12:
                std::memset(text + p - 1, ' ', static_cast<size_t>(ed.L - p + 1));
                insert = default_insert;
                changed = true;
                break;
            default:
                if (typed(k)) {
                    if (replace) {
                        std::memset(text, ' ', static_cast<size_t>(ed.L));
                        replace = false;
                    }
                    // Makes room by dropping the last character: X typed at 2 in "abcde" gives
                    // "aXbcd". At p = L nothing moves and the character is overwritten.
                    if (insert && p < ed.L) std::memmove(text + p, text + p - 1, static_cast<size_t>(ed.L - p));
                    text[p - 1] = static_cast<char>(k);
                    changed = true;
                    if (p < ed.L) ++p;
                } else if (k > 0 && k < 32) {
                    BEEP();
                } else if (special_key(symbols, k, m, text, ed.L, p, changed)) {
                    // The key itself becomes the exit code. This path skips the final redraw, and
                    // the next start column goes back to 1.
                    st.start_column = 1;
                    e = k;
                    end();
                    return;
                }
        }
    }
    // Leaving by 1, 2 or 3 shows the field from its beginning again; Escape leaves the window
    // where it was. Alt-Enter does not record the cursor position.
    if (e >= 1 && e <= 3) {
        if (e != 3) st.start_column = p;
        ed.s = 0;
        ed.draw(1, 1, 0);
    }
    end();
}

}  // namespace

// Null puts no_symbol back, so special_key can call g_symbol without a check.
void set_symbol_input(SymbolInput fn) { g_symbol = fn != nullptr ? fn : no_symbol; }

}  // namespace velk::textedit

void TEDIT(const int16_t& row, const int16_t& column, const int16_t& mode, char* text, int32_t text_len,
           const int16_t& length, const int16_t& visible, int16_t& exit_code) {
    velk::textedit::run(false, row, column, mode, text, text_len, length, visible, exit_code);
}

// Differs from TEDIT in two ways: the window is drawn through BTEXTE in the second attribute, and
// special keys go to the symbol hook before EDITSF.
void TEDIT_SYM(const int16_t& row, const int16_t& column, const int16_t& mode, char* text, int32_t text_len,
               const int16_t& length, const int16_t& visible, int16_t& exit_code) {
    velk::textedit::run(true, row, column, mode, text, text_len, length, visible, exit_code);
}
