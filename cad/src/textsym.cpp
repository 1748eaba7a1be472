// Symbols inside typed texts: a reference "$[" number "]" put in at the
// cursor of a text field when the user chooses a symbol (F2). The text
// editors of the dialog toolkit hand their special keys here. A reference
// goes in only when the whole text still fits behind it: no character of
// the text is ever pushed out of the field.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cad/symbols.h"
#include "internal.h"
#include "screen/textout.h"
#include "velk/textedit.h"

namespace cad {
namespace {

constexpr int16_t kF2 = 273;

int16_t dialog(int16_t row, int16_t column, int16_t& number) { return SYMBOLWAHL(row, column, number); }
SymbolChooser g_chooser = dialog;

// The hook of the text editors: their cursor moves behind what went in.
int16_t editor_input(int16_t key, char* text, int16_t length, int16_t& position) {
    return TXT_INP_SYM(key, text, length, length, position);
}

[[gnu::constructor]] void on_load() { velk::textedit::set_symbol_input(editor_input); }

}  // namespace

void set_symbol_chooser(SymbolChooser fn) { g_chooser = fn != nullptr ? fn : dialog; }

// Puts the reference of symbol s into the text at the 1-based cursor p;
// false when it does not fit (the text is then unchanged).
bool insert_reference(char* text, int length, int16_t s, int16_t& p) {
    // Made before the text is touched: no allocation between the move and the copy.
    char reference[16];
    const int d = std::snprintf(reference, sizeof reference, "$[%d]", s) - 3;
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
    std::memcpy(text + p - 1, reference, static_cast<size_t>(d + 3));
    p = static_cast<int16_t>(std::min(p + d + 3, length));
    return true;
}

}  // namespace cad

namespace cad {
namespace {

constexpr int kCodes = 120;

// A reference "$[" digits "]" at position i (0-based): its number and length.
bool reference_at(const char* text, int n, int i, int16_t& number, int& length) {
    if (i + 3 >= n + 1 || text[i] != '$' || text[i + 1] != '[') return false;
    int j = i + 2;
    int32_t value = 0;
    while (j < n && text[j] >= '0' && text[j] <= '9' && value < 100000) value = value * 10 + (text[j++] - '0');
    // Code 1000 + number must fit in 16 bits: a larger number stays plain text.
    if (j == i + 2 || j >= n || text[j] != ']' || value > 32767 - 1000) return false;
    number = static_cast<int16_t>(value);
    length = j - i + 1;
    return true;
}

// The number of codes the whole text takes.
int codes_needed(const char* text, int n) {
    int k = 0;
    for (int i = 0; i < n; ++k) {
        int16_t number = 0;
        int length = 1;
        (void)reference_at(text, n, i, number, length);
        i += length;
    }
    return k;
}

void text_to_codes(const char* text, int n, int16_t cursor, int16_t* codes, int capacity, int16_t& index) {
    std::fill(codes, codes + capacity, int16_t{32});
    index = 0;
    int k = 0;
    for (int i = 0; i < n && k < capacity; ++k) {
        int16_t number = 0;
        int length = 1;
        if (reference_at(text, n, i, number, length))
            codes[k] = static_cast<int16_t>(1000 + number);
        else
            codes[k] = static_cast<uint8_t>(text[i]);
        if (cursor - 1 >= i && cursor - 1 < i + length) index = static_cast<int16_t>(k);
        i += length;
    }
}

// The codes as a text; false (text unchanged) when it would not fit.
bool codes_to_text_fits(const int16_t* codes, int capacity, int16_t index, char* text, int n, int16_t& cursor) {
    std::string out;
    int at = 0;
    for (int k = 0; k < capacity && codes[k] != 0; ++k) {
        if (k == index) at = static_cast<int>(out.size());
        if (codes[k] >= 1000)
            out += "$[" + std::to_string(codes[k] - 1000) + "]";
        else
            out += static_cast<char>(codes[k]);
    }
    const size_t used = out.find_last_not_of(' ');
    if (used != std::string::npos && used + 1 > static_cast<size_t>(n)) return false;
    out.resize(static_cast<size_t>(n), ' ');
    std::memcpy(text, out.data(), static_cast<size_t>(n));
    cursor = static_cast<int16_t>(std::min(at + 1, n));
    return true;
}

enum class Put { kDone, kTooLong, kRefused };

// As above; the text is made whole before it is copied, so memory refused
// on the way leaves the text as it was.
Put codes_to_text(const int16_t* codes, int capacity, int16_t index, char* text, int n, int16_t& cursor) {
    try {
        return codes_to_text_fits(codes, capacity, index, text, n, cursor) ? Put::kDone : Put::kTooLong;
    } catch (const std::bad_alloc&) {
        return Put::kRefused;
    }
}

}  // namespace
}  // namespace cad

int16_t TXT_INP_SYM(const int16_t& key, char* text, int32_t text_len, const int16_t& length, int16_t& cursor) {
    if (text == nullptr) return 0;
    if (key >= 274 && key <= 276) {
        const int n = std::min<int32_t>(length, text_len);
        // The window edits 120 positions; a longer text gets a position for
        // each of its codes, or its end would be lost on the way back.
        const int capacity = std::max(cad::kCodes, cad::codes_needed(text, n));
        std::vector<int16_t> codes;
        try {
            codes.resize(static_cast<size_t>(capacity));
        } catch (const std::bad_alloc&) {
            BEEP();
            return 0;
        }
        int16_t index = 0;
        cad::text_to_codes(text, n, cursor, codes.data(), capacity, index);
        const auto dictionary = static_cast<int16_t>(key - 273), at = int16_t{1000};
        const auto size = static_cast<int16_t>(capacity);
        if (EDT_CHINA(dictionary, at, at, codes.data(), size, index) != 0) return 0;
        int16_t p = cursor;
        const cad::Put put = cad::codes_to_text(codes.data(), capacity, index, text, n, p);
        if (put != cad::Put::kDone) {
            // Too long or no memory for the new text: it stays as it was.
            BEEP();
            return 0;
        }
        cursor = p;
        return 1;
    }
    if (key != cad::kF2) return 0;
    const int n = std::min<int32_t>(length, text_len);
    int16_t number = 0;
    const int16_t at = 1000;
    if (cad::g_chooser(at, at, number) != 0 || number < 1) return 0;
    int16_t p = cursor;
    if (!cad::insert_reference(text, n, number, p)) return 0;
    cursor = p;
    return 1;
}
