// The accelerator table, built once in the order the table is defined:
// Esc, Enter, Tab, the cursor and editing keys with their modifiers,
// Backspace, Space, Ctrl and Alt with each letter, Alt with each digit,
// F1-F12 alone, with Alt, Shift and Ctrl; Ctrl+F12 ends it.
#include "runtime/text.h"
#include "screen/keys.h"

#include <array>

namespace screen {
namespace {

using plat::Key;
constexpr uint8_t kNo = 0, kS = plat::kModShift, kC = plat::kModCtrl, kA = plat::kModAlt;

struct Table {
    std::array<AccelEntry, kAccelEntries> e{};
    size_t n = 0;
    void key(Key k, uint8_t mod, int code) { e[n++] = {k, 0, mod, static_cast<int16_t>(code)}; }
    void chr(char c, uint8_t mod, int code) {
        e[n++] = {Key::kNone, static_cast<uint8_t>(c), mod, static_cast<int16_t>(code)};
    }
};

Table build() {
    Table t;
    t.key(Key::kEscape, kNo, 27);
    t.key(Key::kEnter, kNo, 13), t.key(Key::kEnter, kS, 13), t.key(Key::kEnter, kA, 10);
    t.key(Key::kTab, kNo, 9), t.key(Key::kTab, kS, 398), t.key(Key::kTab, kA, 396);
    t.key(Key::kUp, kNo, 256), t.key(Key::kUp, kS, 256), t.key(Key::kUp, kA, 384);
    t.key(Key::kDown, kNo, 257), t.key(Key::kDown, kS, 385), t.key(Key::kDown, kA, 257);
    t.key(Key::kRight, kNo, 258), t.key(Key::kRight, kS, 358), t.key(Key::kRight, kC, 262), t.key(Key::kRight, kA, 258);
    t.key(Key::kLeft, kNo, 259), t.key(Key::kLeft, kS, 359), t.key(Key::kLeft, kC, 263), t.key(Key::kLeft, kA, 387);
    t.key(Key::kInsert, kNo, 264), t.key(Key::kInsert, kS, 364), t.key(Key::kInsert, kC, 368),
        t.key(Key::kInsert, kA, 392);
    t.key(Key::kDelete, kNo, 265), t.key(Key::kDelete, kS, 365), t.key(Key::kDelete, kA, 393);
    t.key(Key::kHome, kNo, 266), t.key(Key::kHome, kS, 366), t.key(Key::kHome, kC, 390), t.key(Key::kHome, kA, 394);
    t.key(Key::kEnd, kNo, 267), t.key(Key::kEnd, kS, 367), t.key(Key::kEnd, kC, 391), t.key(Key::kEnd, kA, 395);
    t.key(Key::kPageUp, kNo, 260), t.key(Key::kPageUp, kS, 360), t.key(Key::kPageUp, kC, 268),
        t.key(Key::kPageUp, kA, 388);
    t.key(Key::kPageDown, kNo, 261), t.key(Key::kPageDown, kS, 361), t.key(Key::kPageDown, kC, 269),
        t.key(Key::kPageDown, kA, 389);
    t.key(Key::kBackspace, kNo, 8), t.key(Key::kBackspace, kS, 8), t.key(Key::kBackspace, kC, 127);
    t.chr(' ', kNo, 32), t.chr(' ', kS, 32);
    for (int i = 0; i < 26; ++i) {
        t.chr(static_cast<char>('A' + i), kC, 1 + i);
        t.chr(static_cast<char>('A' + i), kA, 577 + i);
    }
    for (int i = 0; i < 10; ++i) t.chr(static_cast<char>('0' + i), kA, 560 + i);
    constexpr std::array<uint8_t, 4> kFMods{kNo, kA, kS, kC};
    constexpr std::array<int, 4> kFBase{272, 304, 288, 320};
    for (size_t m = 0; m < kFMods.size(); ++m)
        for (int i = 0; i < 12; ++i) t.key(static_cast<Key>(static_cast<int>(Key::kF1) + i), kFMods[m], kFBase[m] + i);
    return t;
}

const Table& table() {
    static const Table t = build();
    return t;
}

uint8_t upper_ascii(uint8_t c) { return static_cast<uint8_t>(velk::upper_ascii(static_cast<char>(c))); }

}  // namespace

std::span<const AccelEntry> accelerator_table() {
    const Table& t = table();
    return {t.e.data(), t.n};
}

int16_t accelerator_code(const plat::InputEvent& ev) {
    if (ev.kind != plat::InputEvent::Kind::kKey) return 0;
    const uint8_t mods = ev.modifiers & (kS | kC | kA);
    uint8_t ch = 0;
    if (ev.key == Key::kNone) {
        ch = upper_ascii(ev.ch);
        // Ctrl with a letter may arrive as the control character itself.
        if ((mods & kC) != 0 && ch >= 1 && ch <= 26) ch = static_cast<uint8_t>('A' + ch - 1);
        if (ch == 0) return 0;
    }
    for (const AccelEntry& e : accelerator_table())
        if (e.key == ev.key && e.ch == ch && e.modifiers == mods) return e.code;
    // Not in the table, yet named among the keys: the editor's keyboard lock.
    if (ev.key == Key::kTab && mods == kC) return kKeyCtrlTab;
    return 0;
}

int16_t character_code(const plat::InputEvent& ev) {
    if (ev.kind != plat::InputEvent::Kind::kKey) return 0;
    const uint8_t mods = ev.modifiers & (kS | kC | kA);
    // With Alt a key yields no character: it is a system key.
    const bool ctrl = (mods & (kC | kA)) == kC;
    if (ev.key == Key::kEnter && ctrl) return kKeyAltEnter;
    if (ev.key == Key::kEscape && (mods & kA) == 0) return kKeyEscape;
    // Alt without Ctrl (Ctrl with Alt is AltGr): a key the table has no
    // rule for makes a system character, which is no event code.
    if ((mods & (kC | kA)) == kA) return 0;
    if (ev.key != Key::kNone) return ev.ch;
    const uint8_t ch = upper_ascii(ev.ch);
    if (ctrl && ch >= 'A' && ch <= 'Z') return ctrl_key(static_cast<char>(ch));
    // Ctrl turns only the letters (and Space) into characters: Ctrl with a
    // digit, an umlaut or a punctuation key gives none.
    if (ctrl && ev.ch >= 32 && ev.ch != ' ') return 0;
    // Ctrl with Alt is AltGr: it gives the keyboard's third character of a
    // key, never the key's own letter or digit.
    const bool alt_gr = (mods & (kC | kA)) == (kC | kA);
    if (alt_gr && ((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'))) return 0;
    return ev.ch;
}

}  // namespace screen
