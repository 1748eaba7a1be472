// Symbols inside typed texts: a reference "$[" number "]" put in at the
// cursor of a text field when the user chooses a symbol (F2). The text
// editors of the dialog toolkit hand their special keys here. A reference
// goes in only when the whole text still fits behind it: no character of
// the text is ever pushed out of the field.
#include <algorithm>
#include <cstring>
#include <string>

#include "cad/symbols.h"
#include "internal.h"
#include "velk/textedit.h"

namespace cad {
namespace {

constexpr int16_t kF2 = 273;

int16_t dialog(int16_t row, int16_t column, int16_t& number) { return SYMBOLWAHL(row, column, number); }
SymbolChooser g_chooser = dialog;

// The hook of the text editors: the cursor stays theirs.
int16_t editor_input(int16_t key, char* text, int16_t length, int16_t position) {
    int16_t cursor = position;
    return TXT_INP_SYM(key, text, length, length, cursor);
}

[[gnu::constructor]] void on_load() { velk::textedit::set_symbol_input(editor_input); }

}  // namespace

void set_symbol_chooser(SymbolChooser fn) { g_chooser = fn != nullptr ? fn : dialog; }

// Puts the reference of symbol s into the text at the 1-based cursor p;
// false when it does not fit (the text is then unchanged).
bool insert_reference(char* text, int length, int16_t s, int16_t& p) {
    const std::string digits = std::to_string(s);
    const int d = static_cast<int>(digits.size());
    if (p < 1 || p + d + 2 > length) return false;
    int last = 0;  // the last non-blank character of the whole text
    for (int i = length; i >= 1; --i)
        if (text[i - 1] != ' ') {
            last = i;
            break;
        }
    if (last >= p) {
        if (last + d + 3 > length) return false;
        std::memmove(text + p - 1 + d + 3, text + p - 1, static_cast<size_t>(last - p + 1));
    }
    const std::string reference = "$[" + digits + "]";
    std::memcpy(text + p - 1, reference.data(), reference.size());
    p = static_cast<int16_t>(std::min(p + d + 3, length));
    return true;
}

}  // namespace cad

int16_t TXT_INP_SYM(const int16_t& key, char* text, int32_t text_len, const int16_t& length, int16_t& cursor) {
    if (key != cad::kF2 || text == nullptr) return 0;
    const int n = std::min<int32_t>(length, text_len);
    int16_t number = 0;
    const int16_t at = 1000;
    if (cad::g_chooser(at, at, number) != 0 || number < 1) return 0;
    int16_t p = cursor;
    if (!cad::insert_reference(text, n, number, p)) return 0;
    cursor = p;
    return 1;
}
