// Edit field objects. The program's variable is only read when the field
// is loaded, checked or given its default, and only written when the field
// is left with a changed, readable text (or by the default and restore
// messages). The cursor and every edit stay inside the text width, and the
// text width inside the edit buffer, so no key reaches past the record.
#include "velk/edit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "block/heap.h"
#include "dialogs_internal.h"
#include "help_internal.h"
#include "filesys/memmove.h"
#include "runtime/fmtio.h"
#include "runtime/text.h"
#include "screen/clipboard.h"
#include "screen/colors.h"
#include "screen/inkey.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "velk/buttons.h"
#include "velk/messages.h"
#include "velk/strutil.h"

namespace velk::edit {
namespace {

#pragma pack(push, 2)
// Runs single-line input fields whose state lies in one block: the fixed record, then the edit
// buffer and a save area. The EDT_ functions size and create a field; later requests reach handler
// as messages and are passed on from there. On focus, load turns the program's variable into text;
// editor changes that text key by key and redraws it; leave has store convert it back before check
// tests the variable. The state word carries focus, change and selection from one message to the
// next, so the enter message has to come before keys and leave.
struct EditRecord {
    screen::PozHeader head;
    int16_t field;
    int16_t row, column;
    int16_t display;
    int16_t format;
    int16_t cursor_start;
    uint16_t options;
    int16_t kind;
    int16_t text_width;
    addr32_t data;
    int16_t data_length;
    int16_t buffer_length;
    addr32_t default_address;
    addr32_t minimum;
    int16_t minimum_message;
    addr32_t maximum;
    int16_t maximum_message;
    int16_t help[2];
    uint16_t state;
    int16_t scroll;
    int16_t cursor;
    int16_t selection_start, selection_length;
    // edit buffer (buffer_length bytes), then the save area (data_length bytes)
};
#pragma pack(pop)
// Packing to two bytes keeps the 32-bit addresses free of padding. The edit buffer starts directly
// at byte 66, and handler reports sizes from the same figure, so a new member moves both and needs
// this number changed.
static_assert(sizeof(EditRecord) == 66, "edit field record layout");
constexpr int32_t kFixedPart = sizeof(EditRecord);
// The definition is the record without its header. define copies at most this many bytes from
// `field` on, so the header stays untouched.
constexpr int32_t kDefinitionSize = kFixedPart - static_cast<int32_t>(sizeof(screen::PozHeader));

constexpr int16_t kText = 0;
constexpr int16_t kTooSmall = 970;
constexpr int16_t kTooLarge = 971;
constexpr int16_t kNotAllowed = 972;
constexpr int16_t kMissing = 973;
// A marker in place of a real address: take_default then clears the variable instead of copying
// from somewhere.
constexpr addr32_t kClearDefault = 0xFFFFFFFFu;
constexpr uint8_t kScrollLeft = 174, kScrollRight = 175;
constexpr int16_t kMarkColour = 0x1003;
constexpr int16_t kSelectionColour = 0x101A;
constexpr int32_t kMaxCopy = 120;

// r + 1 is the first byte behind the record. With a buffer_length of 30 the buffer covers bytes 66
// to 95 of the block and the save area starts at byte 96.
char* buffer(EditRecord* r) { return reinterpret_cast<char*>(r + 1); }
uint8_t* save_area(EditRecord* r) { return reinterpret_cast<uint8_t*>(r + 1) + r->buffer_length; }
uint8_t* variable(EditRecord* r) { return from_addr<uint8_t>(r->data); }
// The kind codes are built by the EDT_ functions: 10 plus the size for integers (11, 12, 14), 20
// plus the size for reals (24, 28), and 0 for text.
bool is_integer(const EditRecord* r) { return r->kind >= 11 && r->kind <= 14; }
bool is_real(const EditRecord* r) { return r->kind == 24 || r->kind == 28; }
bool is_number(const EditRecord* r) { return is_integer(r) || is_real(r); }
// A negative length in the record counts as none, so no copy below runs wild.
int16_t buffer_length(const EditRecord* r) { return std::max<int16_t>(r->buffer_length, 0); }
// The usable columns, held between 0 and the buffer length. The editing code takes its bounds from
// here and not from text_width, which a definition message can set to something larger than the
// buffer.
int16_t width(const EditRecord* r) { return std::clamp<int16_t>(r->text_width, 0, buffer_length(r)); }
bool empty_allowed(const EditRecord* r) { return (r->options & (kEmptyAllowed | kEmptyMissing)) != 0; }
// kChangedSinceFocus is what makes store convert the text; without it the variable is left alone.
// Code that alters the buffer on the user's behalf therefore has to call this, or the edit is lost
// on leaving.
void mark_changed(EditRecord* r) { r->state |= kChangedSinceFocus | kChanged; }

// Reading and writing numbers of the field's size.
int64_t read_integer(const uint8_t* p, int16_t kind) {
    switch (kind) {
        case 11: return static_cast<int8_t>(p[0]);
        case 12: {
            int16_t v;
            // Copied bytewise because the program's variable may lie at an address that is not
            // aligned for its type.
            std::memcpy(&v, p, 2);
            return v;
        }
        default: {
            int32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
    }
}
void write_integer(uint8_t* p, int16_t kind, int64_t v) {
    if (kind == 11) {
        p[0] = static_cast<uint8_t>(static_cast<int8_t>(v));
    } else if (kind == 12) {
        const auto w = static_cast<int16_t>(v);
        std::memcpy(p, &w, 2);
    } else {
        const auto w = static_cast<int32_t>(v);
        std::memcpy(p, &w, 4);
    }
}
// The smallest value of the size stands for "no value", for example -32768 for two bytes. It
// doubles as the lower bound in store's range test.
int64_t empty_integer(int16_t kind) { return kind == 11 ? -128 : kind == 12 ? -32768 : INT32_MIN; }
int64_t integer_limit(int16_t kind) { return kind == 11 ? 127 : kind == 12 ? 32767 : INT32_MAX; }

double read_real(const uint8_t* p, int16_t kind) {
    if (kind == 24) {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    double v;
    std::memcpy(&v, p, 8);
    return v;
}
void write_real(uint8_t* p, int16_t kind, double v) {
    if (kind == 24) {
        const auto f = static_cast<float>(v);
        std::memcpy(p, &f, 4);
    } else {
        std::memcpy(p, &v, 8);
    }
}
// An exact comparison is enough here, since store writes the very same constant when a blank field
// is left.
bool is_empty_real(const uint8_t* p, int16_t kind) {
    if (kind == 24) {
        float v;
        std::memcpy(&v, p, 4);
        return v == kEmptyReal4;
    }
    double v;
    std::memcpy(&v, p, 8);
    return v == kEmptyReal8;
}
// A field without a variable does not count as empty. For text the first character decides: a
// blank or a zero byte there means empty, whatever follows.
bool holds_empty(EditRecord* r) {
    if (r->data == 0) return false;
    const uint8_t* v = variable(r);
    if (is_integer(r)) return read_integer(v, r->kind) == empty_integer(r->kind);
    if (is_real(r)) return is_empty_real(v, r->kind);
    return r->data_length <= 0 || v[0] == ' ' || v[0] == '\0';
}

// The buffer's text width, seen in place: storing and reading a field
// takes no memory, so a refused allocation cannot lose what was typed.
std::string_view text_of(EditRecord* r) { return {buffer(r), static_cast<size_t>(width(r))}; }
// The length up to the last character that is not blank, within the text width. It serves as the
// selection length, the clipboard length and the target of the End key.
int16_t trimmed_length(EditRecord* r) {
    return static_cast<int16_t>(velk::blank_trimmed_length({buffer(r), static_cast<size_t>(width(r))}));
}

// Fills the buffer from the variable; mode 1 for editing (text to the left).
int16_t load(EditRecord* r, int mode) {
    char* b = buffer(r);
    // The whole buffer is blanked, not just the text width, because set_text may have filled it
    // further and store may copy text from beyond the width.
    std::memset(b, ' ', static_cast<size_t>(r->buffer_length));
    const int16_t w = width(r);
    // Without a variable the field shows blanks. The -1 makes the reload and switch messages skip
    // their redraw.
    if (r->data == 0) return -1;
    const uint8_t* v = variable(r);
    if (r->kind == kText) {
        const int16_t n = std::min<int16_t>(w, r->data_length);
        std::memcpy(b, v, static_cast<size_t>(std::max<int16_t>(n, 0)));
        if ((r->format & kZeroTerminated) != 0) {
            const size_t end = strnlen(b, static_cast<size_t>(n));
            std::memset(b + end, ' ', static_cast<size_t>(w) - end);
        }
    } else if (is_integer(r)) {
        const int64_t value = read_integer(v, r->kind);
        // With kNoNegative a negative value appears as a single minus in the last column. store
        // does the reverse and turns a text containing a minus into -1.
        if ((r->format & kNoNegative) != 0 && value < 0) {
            if (w > 0) b[w - 1] = '-';
        } else if (!(empty_allowed(r) && value == empty_integer(r->kind))) {
            // Right-aligned digits written in place; a value wider than the
            // field shows stars, as the formatted output would.
            char digits[24];
            // Digits are made at the left of a scratch area and then moved to the right edge: -42
            // in a field six wide has n = 3 and lands at index 3, giving three blanks and -42.
            const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
            const auto n = static_cast<int16_t>(end - digits);
            if (ec != std::errc() || n > w) {
                std::memset(b, '*', static_cast<size_t>(w));
                return -1;
            }
            std::memcpy(b + w - n, digits, static_cast<size_t>(n));
        }
    } else if (is_real(r)) {
        if (!(empty_allowed(r) && is_empty_real(v, r->kind))) {
            // Decimals that do not fit the width, or a width of 0, fall back to F12.2. The width
            // is then cut to the buffer length, so the output stays inside the buffer.
            int16_t columns = w, decimals = r->format;
            if (decimals < 0 || columns < 1 || decimals >= columns) columns = 12, decimals = 2;
            columns = std::min<int16_t>(columns, r->buffer_length);
            const double value = read_real(v, r->kind);
            char format[24];
            std::snprintf(format, sizeof format, "(F%d.%d)", columns, decimals);
            // The output blanks the field when it has no memory for the
            // format: nothing typed may then stand against the variable, or
            // a blank would be stored back as "no value".
            if (rt::write_internal(b, columns, format, {rt::arg(value)}) < 0) {
                r->state &= static_cast<uint16_t>(~kChangedSinceFocus);
                return -1;
            }
            // Stars mean that the value does not fit. They stay in the buffer for the user to see,
            // and the caller gets -1.
            if (std::memchr(b, '*', static_cast<size_t>(columns)) != nullptr) return -1;
            const char* point = static_cast<const char*>(std::memchr(b, '.', static_cast<size_t>(columns)));
            if (point != nullptr && point > b) {
                const auto at = static_cast<size_t>(point - b);
                // Puts a zero before a bare point. In six columns, two blanks and -.50 have the
                // point at index 3: index 2 becomes 0 and the minus moves to index 1, giving one
                // blank and -0.50.
                if (b[at - 1] == ' ') {
                    b[at - 1] = '0';
                } else if (b[at - 1] == '-') {
                    b[at - 1] = '0';
                    if (at >= 2) b[at - 2] = '-';
                }
            }
        }
    }
    if (mode == 1 && w > 0) {
        // To the left end, in place: focusing a field takes no memory.
        int16_t blanks = 0;
        while (blanks < w && b[blanks] == ' ') ++blanks;
        // A buffer of nothing but blanks needs no move. Otherwise three blanks and -42 become -42
        // and three blanks, so that typing starts at the left edge.
        if (blanks > 0 && blanks < w) {
            std::memmove(b, b + blanks, static_cast<size_t>(w - blanks));
            std::memset(b + w - blanks, ' ', static_cast<size_t>(blanks));
        }
    }
    // Reached just on success: the early returns above leave cursor and scroll as they were.
    // redraw later forces both back into range.
    if ((r->options & kKeepCursor) == 0) {
        r->cursor = r->cursor_start;
        r->scroll = 0;
    }
    return 0;
}

// Reads the text as a number: blanks ignored, an optional sign, digits.
bool parse_integer(std::string_view text, int64_t& value) {
    bool negative = false, sign = false, digits = false;
    int64_t v = 0;
    for (const char c : text) {
        if (c == ' ') continue;
        // One sign is accepted, and it has to come before the first digit. A second sign, or one
        // after a digit, falls through to the digit test and is refused.
        if (!sign && !digits && (c == '+' || c == '-')) {
            negative = c == '-', sign = true;
            continue;
        }
        if (c < '0' || c > '9') return false;
        sign = digits = true;
        v = v * 10 + (c - '0');
        // Stops long before 64 bits could overflow. The limit of 2^40 lies well above the
        // four-byte range, so store can still do the exact test for the field's size.
        if (v > (int64_t{1} << 40)) return false;
    }
    if (!digits) return false;
    value = negative ? -v : v;
    return true;
}

// The longest real read: more than any field shows, kept on the stack.
constexpr size_t kMaxRealText = 512;

// Takes the spellings users and formatted output produce and brings them to the one from_chars
// reads: 1,5D2 becomes 1.5E2 and gives 150. Blanks are dropped wherever they stand. On failure
// value is left unchanged.
bool parse_real(std::string_view text, double& value) {
    char t[kMaxRealText];
    size_t n = 0;
    for (char c : text) {
        if (c == ' ') continue;
        if (c == ',') c = '.';
        if (c == 'D' || c == 'd') c = 'E';
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'E' || c == 'e')) return false;
        if (n == sizeof t) return false;
        t[n++] = c;
    }
    // from_chars does not accept a leading plus, so it is stepped over here. A lone plus, or an
    // empty text, is refused below.
    size_t from = n > 0 && t[0] == '+' ? 1 : 0;
    if (from == n || t[from] == '+') return false;
    double v = 0;
    const auto [end, ec] = std::from_chars(t + from, t + n, v);
    // The end must be reached exactly: 1.2.3 stops at the second point and is refused instead of
    // being read as 1.2.
    if (ec != std::errc() || end != t + n || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// Converts the buffer into the variable. 0, or -1 when it cannot be read.
int16_t store(EditRecord* r) {
    // Nothing was edited, so the variable is not written. Converting the displayed text back would
    // round a real to the decimals shown: 1.2345 displayed as 1.23 would come back as 1.23.
    if ((r->state & kChangedSinceFocus) == 0) return load(r, 0);
    if (r->data == 0) return -1;
    uint8_t* v = variable(r);
    const int16_t w = width(r);
    const std::string_view text = text_of(r);
    const bool blank = text.find_first_not_of(' ') == std::string_view::npos;
    if (r->kind == kText) {
        char* b = buffer(r);
        // The text is changed in the buffer before it is copied, so the field and the variable end
        // up with the same characters. If both case flags are set, the lower case call runs last.
        if ((r->format & kPacked) != 0) TXPACK(b, w, w);
        if ((r->format & kUpper) != 0) GROSS(b, w, w);
        if ((r->format & kLower) != 0) KLEIN(b, w, w);
        const int16_t n = std::max<int16_t>(r->data_length, 0);
        if ((r->format & kZeroTerminated) != 0) {
            // Put together in the variable itself: nothing else is written there.
            const size_t copied = static_cast<size_t>(std::min<int16_t>(n, w));
            // A program text of 8 characters has a data_length of 9: eight characters are copied,
            // the rest is zeroed, and the last byte is forced to zero even when the text fills the
            // variable.
            if (copied > 0) std::memmove(v, b, copied);
            std::memset(v + copied, 0, static_cast<size_t>(n) - copied);
            if (n > 0) {
                v[n - 1] = '\0';
                const int16_t len = n;
                ASCIZ(reinterpret_cast<char*>(v), len);
            }
        } else {
            // The copy may run past the text width but not past the buffer, so a longer variable
            // is filled with the buffer's further characters up to that length.
            std::memcpy(v, b, static_cast<size_t>(std::min<int16_t>(n, buffer_length(r))));
        }
    } else if (is_integer(r)) {
        // The order of the cases matters. The minus rule comes first, then a permitted blank;
        // parse_integer refuses a text without digits, so a blank field that may not be empty ends
        // with -1 and the variable untouched.
        int64_t value = 0;
        if ((r->format & kNoNegative) != 0 && text.find('-') != std::string_view::npos) {
            value = -1;
        } else if (empty_allowed(r) && blank) {
            value = empty_integer(r->kind);
        } else if (!parse_integer(text, value) || value > integer_limit(r->kind) || value < empty_integer(r->kind)) {
            return -1;
        }
        write_integer(v, r->kind, value);
    } else if (is_real(r)) {
        // The size test below keeps a four-byte real within the range of float before write_real
        // narrows it. As parse_real has already refused what is not finite, the test needs just
        // the magnitude.
        double value = 0;
        if (empty_allowed(r) && blank) {
            // The float constant goes through double and back without loss, so is_empty_real
            // recognises it later.
            value = r->kind == 24 ? static_cast<double>(kEmptyReal4) : kEmptyReal8;
        } else if (!parse_real(text, value) || (r->kind == 24 && std::fabs(value) > 3.4e38)) {
            return -1;
        }
        write_real(v, r->kind, value);
    }
    // Formats the buffer again from what was stored, so the user sees the value as the program has
    // it: 7 typed at the left moves to the right edge, and 1,5 appears with its decimals.
    return load(r, 0);
}

// Checks the variable: 0 valid, 1 out of range, 2 text empty, 3 value missing.
int16_t check(EditRecord* r) {
    if (r->data == 0) return 0;
    const uint8_t* v = variable(r);
    // The limits are skipped for an empty number when kEmptyAllowed is set. Otherwise the smallest
    // value, which stands for "no value", would be reported as below the minimum.
    if (is_number(r) && !(holds_empty(r) && (r->options & kEmptyAllowed) != 0)) {
        // Limits are kept as addresses and read at the moment of the check, in the field's own
        // kind. The program may change them between checks, but they have to stay in memory as
        // long as the field does.
        auto compare = [&](addr32_t limit) {
            const uint8_t* l = from_addr<uint8_t>(limit);
            if (is_integer(r)) {
                const int64_t a = read_integer(v, r->kind), b = read_integer(l, r->kind);
                return a < b ? -1 : a > b ? 1 : 0;
            }
            const double a = read_real(v, r->kind), b = read_real(l, r->kind);
            return a < b ? -1 : a > b ? 1 : 0;
        };
        if (r->minimum != 0 && compare(r->minimum) < 0) {
            dialogs::message_box(0, 0, r->minimum_message, 0);
            return 1;
        }
        if (r->maximum != 0 && compare(r->maximum) > 0) {
            dialogs::message_box(0, 0, r->maximum_message, 0);
            return 1;
        }
    }
    // Tested on the variable, so store has to have run before. A data_length of 0 is let through,
    // as there is no first character to look at.
    if (r->kind == kText && (r->format & kRequired) != 0 && r->data_length > 0 && (v[0] == ' ' || v[0] == '\0')) {
        dialogs::message_box(0, 0, kNotAllowed, 0);
        return 2;
    }
    if ((r->options & kEmptyMissing) != 0 && holds_empty(r)) {
        dialogs::message_box(0, 0, kMissing, 0);
        return 3;
    }
    return 0;
}

// Writes one cell on the field's row. redraw uses it for the scroll arrows and remove_marks for
// blanks, both just outside the shown columns.
void put_mark(EditRecord* r, int16_t column, uint8_t ch) {
    const char c = static_cast<char>(ch);
    const int16_t colour = kMarkColour;
    BTEXTF(r->row, column, colour, &c, 1);
}

void redraw(EditRecord* r) {
    const int16_t w = width(r);
    const int16_t shown = std::max<int16_t>(r->display, 0);
    // Callers may set cursor and scroll freely; both are brought into range here. With 10 columns
    // shown, no scroll and the cursor at 15, the scroll becomes 5. A cursor at 3 would then bring
    // it back to 2.
    if (r->cursor < 1) r->cursor = 1;
    if (r->cursor > w) r->cursor = std::max<int16_t>(w, 1);
    if (r->cursor <= r->scroll) r->scroll = static_cast<int16_t>(r->cursor - 1);
    if (shown > 0 && r->cursor > r->scroll + shown) r->scroll = static_cast<int16_t>(r->cursor - shown);
    if (r->scroll < 0) r->scroll = 0;
    const int16_t first = static_cast<int16_t>(r->scroll + 1);
    MSK_TEXT(r->row, r->column, static_cast<int16_t>(r->state), first, shown, r->selection_start, r->selection_length,
             buffer(r), w);
    const bool focus = (r->state & kFocus) != 0;
    // Arrows appear when the text is wider than the display. They take the column before the field
    // and the one behind it, so a mask has to leave those two free around such a field.
    if (focus && w > shown && shown > 0) {
        put_mark(r, static_cast<int16_t>(r->column - 1), r->scroll > 0 ? kScrollLeft : ' ');
        put_mark(r, static_cast<int16_t>(r->column + shown), r->scroll + shown < w ? kScrollRight : ' ');
    }
    if (focus) {
        // Text columns become screen columns: a cursor of 15 and a scroll of 5 give column + 9,
        // the last of 10 shown places.
        const int16_t row = r->row, column = static_cast<int16_t>(r->column + r->cursor - r->scroll - 1);
        CURSOR(row, column);
    }
}

void remove_marks(EditRecord* r) {
    // The same width condition as in redraw, so a field that draws no arrows does not blank its
    // neighbours' columns.
    if (width(r) <= r->display || r->display <= 0) return;
    put_mark(r, static_cast<int16_t>(r->column - 1), ' ');
    put_mark(r, static_cast<int16_t>(r->column + r->display), ' ');
}

// Removes the selected text: the rest moves left, the cursor to its start.
void delete_selection(EditRecord* r) {
    if (r->selection_length <= 0) return;
    const int16_t w = width(r);
    // selection_start counts from 1. With ABCDE, start 2 and length 2, from is 1 and to is 3: DE
    // moves to index 1, two blanks fill the end and the cursor stands at 2.
    const int16_t from = std::clamp<int16_t>(static_cast<int16_t>(r->selection_start - 1), 0, w);
    const int16_t to = std::clamp<int16_t>(static_cast<int16_t>(from + r->selection_length), from, w);
    char* b = buffer(r);
    std::memmove(b + from, b + to, static_cast<size_t>(w - to));
    std::memset(b + w - (to - from), ' ', static_cast<size_t>(to - from));
    r->cursor = static_cast<int16_t>(from + 1);
    r->selection_length = 0;
    mark_changed(r);
}

void end_selection(EditRecord* r) {
    // kSelectAll has to go together with the length: type_character and paste look at the flag,
    // the drawing looks at the length. Dropping kJustFocused lets the next click move the cursor.
    r->state &= static_cast<uint16_t>(~(kSelectAll | kJustFocused));
    r->selection_length = 0;
}

// True when the text reached the clipboard. Without memory for the copy
// the answer is false, and a cut then leaves the field as it is.
bool clipboard_copy(EditRecord* r) {
    const auto n = static_cast<size_t>(trimmed_length(r));
    // One byte more than the text, for the closing zero that goes into the clipboard along with
    // it. Trailing blanks are left out.
    const std::unique_ptr<char[]> t(new (std::nothrow) char[n + 1]);
    if (t == nullptr) return false;
    std::memcpy(t.get(), buffer(r), n);
    t[n] = '\0';
    if (CLP_INI(int16_t{1}) < 0) return false;
    const int32_t format = screen::kClpOemText, size = static_cast<int32_t>(n + 1);
    const bool set = CLP_SETD(format, to_addr(t.get()), size) >= 0;
    // CLP_END stands first in the condition so that it runs even when setting the data failed; the
    // clipboard opened above is closed either way.
    return CLP_END() >= 0 && set;
}

// The clipboard's text, at most `room` characters of it; nullptr when
// there is none or no memory to take it (the field then stays as it is).
std::unique_ptr<char[]> clipboard_paste(size_t room, size_t& length) {
    if (CLP_INI(int16_t{0}) < 0) return nullptr;
    const int32_t format = screen::kClpOemText;
    const int32_t size = CLP_FMTSIZE(format);
    std::unique_ptr<char[]> t;
    if (size > 0 && room > 0) {
        const size_t n = std::min(static_cast<size_t>(size), room);
        t.reset(new (std::nothrow) char[n]);
        // length is written on success alone; the caller's starting value of 0 holds otherwise.
        // strnlen stops at n in case the text was cut before its closing zero.
        if (t != nullptr && CLP_GETD(format, to_addr(t.get()), static_cast<int32_t>(n)) >= 0)
            length = strnlen(t.get(), n);
        else
            t.reset();
    }
    // Reading: the clipboard's close changes nothing of what was read.
    (void)CLP_END();
    return t;
}

// Puts one character at the cursor. Number fields take digits, signs and the point, with a comma
// read as a point; other characters beep and change nothing.
void type_character(EditRecord* r, uint8_t ch) {
    const int16_t w = width(r);
    if (w <= 0) return;
    char c = static_cast<char>(ch);
    if (is_number(r)) {
        if (c == ',') c = '.';
        const bool number_char = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        // A blank typed over a wholly selected number empties the field, which store turns into
        // "no value". Without the selection, a blank falls to the beep below.
        if (c == ' ' && empty_allowed(r) && (r->state & kSelectAll) != 0) {
            std::memset(buffer(r), ' ', static_cast<size_t>(r->buffer_length));
            r->cursor = 1;
            mark_changed(r);
            end_selection(r);
            return;
        }
        if (!number_char) {
            BEEP();
            return;
        }
    }
    // The order counts: end_selection sets the length to 0, after which nothing would be deleted,
    // and deleting moves the cursor from which the position is taken next.
    delete_selection(r);
    end_selection(r);
    char* b = buffer(r);
    const int16_t at = std::clamp<int16_t>(static_cast<int16_t>(r->cursor - 1), 0, static_cast<int16_t>(w - 1));
    // Insert mode pushes the rest right and drops the last column: x typed at column 2 of a full
    // ABCDE gives AxBCD. At the right end the cursor stays on the last column, so further typing
    // replaces that character.
    if ((r->state & kInsert) != 0) std::memmove(b + at + 1, b + at, static_cast<size_t>(w - at - 1));
    b[at] = c;
    r->cursor = std::min<int16_t>(static_cast<int16_t>(at + 2), w);
    mark_changed(r);
}

// Puts the clipboard text at the cursor, or in place of the whole text while kSelectAll is set.
// The characters are not filtered as in type_character; for a number field store judges them on
// leaving.
void paste(EditRecord* r) {
    const int16_t w = width(r);
    const bool whole = (r->state & kSelectAll) != 0;
    const int16_t at = whole ? int16_t{0} : std::clamp<int16_t>(static_cast<int16_t>(r->cursor - 1), 0, w);
    const size_t room = static_cast<size_t>(w - at);
    size_t n = 0;
    const std::unique_ptr<char[]> t = clipboard_paste(room, n);
    // With columns left, a null pointer means there was nothing to paste, and the field with its
    // selection stays as it was.
    if (t == nullptr && room > 0) return;
    char* b = buffer(r);
    if (whole) {
        std::memset(b, ' ', static_cast<size_t>(r->buffer_length));
    } else if ((r->state & kInsert) != 0) {
        // n is at most room, so the moved part ends at the text width. With 10 columns, at = 3 and
        // n = 2, five characters move from index 3 to 5 and the last two are dropped. This has to
        // happen before the copy below.
        std::memmove(b + at + n, b + at, room - n);
    }
    if (n > 0) std::memcpy(b + at, t.get(), n);
    r->cursor = static_cast<int16_t>(std::min<size_t>(at + n + 1, static_cast<size_t>(std::max<int16_t>(w, 1))));
    end_selection(r);
    mark_changed(r);
}

// One key; consumed keys become 0. Result: the state word.
int32_t editor(EditRecord* r, int16_t& k) {
    const int16_t w = width(r);
    char* b = buffer(r);
    bool consumed = true;
    switch (k) {
        case 0: break;
        // Used when the field is left: the arrows are blanked first, then the redraw at the end
        // shows the field in its present state.
        case -1: remove_marks(r); break;
        // Backspace and Delete take one character, also while the whole
        // text is selected: the selection only ends (typing replaces it).
        case screen::kKeyBackspace:
            // At column 1 there is nothing to the left and just the selection ends. In overwrite
            // mode the character becomes a blank and the rest keeps its columns; in insert mode
            // the rest closes up.
            if (r->cursor > 1) {
                --r->cursor;
                const int16_t at = static_cast<int16_t>(r->cursor - 1);
                if ((r->state & kInsert) != 0) {
                    std::memmove(b + at, b + at + 1, static_cast<size_t>(w - at - 1));
                    b[w - 1] = ' ';
                } else {
                    b[at] = ' ';
                }
                mark_changed(r);
            }
            end_selection(r);
            break;
        case screen::kKeyRight:
            r->cursor = std::min<int16_t>(static_cast<int16_t>(r->cursor + 1), w);
            end_selection(r);
            break;
        case screen::kKeyLeft:
            r->cursor = std::max<int16_t>(static_cast<int16_t>(r->cursor - 1), 1);
            end_selection(r);
            break;
        case screen::kKeyInsert: r->state ^= kInsert; break;
        case screen::kKeyDelete:
            if (r->cursor >= 1 && r->cursor <= w) {
                const int16_t at = static_cast<int16_t>(r->cursor - 1);
                std::memmove(b + at, b + at + 1, static_cast<size_t>(w - at - 1));
                b[w - 1] = ' ';
                mark_changed(r);
            }
            end_selection(r);
            break;
        case screen::kKeyHome:
            r->cursor = 1;
            end_selection(r);
            break;
        case screen::kKeyEnd:
            // One column behind the last character, or the last column when the text is full: ABC
            // in 10 columns puts the cursor at 4.
            r->cursor = std::min<int16_t>(static_cast<int16_t>(trimmed_length(r) + 1), w);
            end_selection(r);
            break;
        case screen::kKeyF9:
            // Takes back what was typed since the focus: the variable is still unchanged, so it is
            // shown again. Clearing the flag afterwards keeps store from writing.
            load(r, 1);
            r->state &= static_cast<uint16_t>(~kChangedSinceFocus);
            r->cursor = 1;
            end_selection(r);
            break;
        case screen::kKeyF10:
        case screen::kKeyF12: {
            // Clears from the cursor to the end of the buffer, so characters beyond the text width
            // go too. Both keys do the same.
            const int16_t at = std::clamp<int16_t>(static_cast<int16_t>(r->cursor - 1), 0, r->buffer_length);
            std::memset(b + at, ' ', static_cast<size_t>(r->buffer_length - at));
            mark_changed(r);
            end_selection(r);
            break;
        }
        case screen::kKeyHelp:
            // The two help ids are logged as one number: 743 and 2 give 74300002. Without a first
            // id the key is not consumed, so the caller can still act on it.
            dialogs::protocol_value(dialogs::kTxtEditHelp, r->help[0] * 100000 + r->help[1]);
            if (r->help[0] > 0)
                dialogs::show_help(r->help[0], r->help[1]);
            else
                consumed = false;
            break;
        case screen::ctrl_key('C'):
        case screen::kKeyCtrlInsert:
            // A copy that failed leaves the field as it is: nothing to lose.
            (void)clipboard_copy(r);
            break;
        case screen::ctrl_key('X'):
        case screen::kKeyShiftDelete:
            // The text is cleared only when it is safe in the clipboard.
            if (!clipboard_copy(r)) break;
            std::memset(b, ' ', static_cast<size_t>(r->buffer_length));
            r->cursor = 1;
            r->selection_length = 0;
            r->state |= kChangedSinceFocus | kChanged | kJustFocused;
            break;
        case screen::ctrl_key('V'):
        case screen::kKeyShiftInsert: paste(r); break;
        default:
            if (k == 21 || (k >= 32 && k <= 255)) {
                type_character(r, static_cast<uint8_t>(k));
            } else if (k == 1000 + r->field && (r->state & kFocus) != 0) {
                // The key 1000 plus the field number is a click on this field. The first one after
                // the focus just clears the flag, so the click that brought the user here does not
                // disturb the selection.
                if ((r->state & kJustFocused) != 0) {
                    r->state &= static_cast<uint16_t>(~kJustFocused);
                } else {
                    int16_t mouse_row = 0, mouse_column = 0, rel_row = 0, rel_column = 0;
                    MZPOS(int16_t{0}, mouse_row, mouse_column);
                    const int16_t to_relative = 1;
                    ABSCUR(to_relative, mouse_row, mouse_column, rel_row, rel_column);
                    if (rel_row == r->row) {
                        // Adds the scroll to get from screen to text: a click on column 12 in a
                        // field starting at 10 with scroll 5 gives 8. A click on another row
                        // leaves the cursor where it is but is still consumed.
                        r->cursor = std::clamp<int16_t>(static_cast<int16_t>(rel_column - r->column + 1 + r->scroll), 1,
                                                        std::max<int16_t>(w, 1));
                        end_selection(r);
                    }
                }
            } else {
                consumed = false;
            }
    }
    // Keys not handled here keep their value, which tells the caller to deal with them. The redraw
    // follows in either case.
    if (consumed) k = 0;
    redraw(r);
    return r->state;
}

// Stores, then checks, then gives up the focus. The order is fixed because check reads the
// variable and not the text. The caller sees from kFocus in the returned state whether the field
// was really left.
int32_t leave(EditRecord* r) {
    if (store(r) < 0) {
        BEEP();
    } else if (check(r) != 0) {
        // The value was refused by check, which has already shown its message. The text is set to
        // the left again for editing and the focus stays.
        load(r, 1);
    } else {
        r->state &= static_cast<uint16_t>(~kFocus);
        if ((r->options & kKeepCursor) == 0) r->cursor = r->cursor_start, r->scroll = 0;
    }
    // The focus was dropped before this call, so the redraw does not paint the arrows again. A
    // field that was refused still has its focus and gets them back.
    int16_t k = -1;
    editor(r, k);
    return r->state;
}

void take_focus(EditRecord* r) {
    load(r, 1);
    // The low four state bits start afresh from the options, so switches the user made during an
    // earlier focus do not carry over in them.
    r->state = static_cast<uint16_t>((r->state & ~0x000F) | (r->options & 0x000F));
    // Loading is not an edit. From here on the flag tells store whether the user changed something
    // during this focus.
    r->state &= static_cast<uint16_t>(~kChangedSinceFocus);
    r->state |= kFocus | kJustFocused;
    r->selection_start = 1;
    // The selection covers the text without its trailing blanks, so an empty field shows none
    // although kSelectAll is set.
    r->selection_length = (r->state & kSelectAll) != 0 ? trimmed_length(r) : int16_t{0};
}

// Message arguments come as pointers, to a 16-bit value or to a cell holding an address. A null
// pointer reads as 0, and the message code treats that as "not given".
int16_t arg16(const void* p) { return p == nullptr ? int16_t{0} : *static_cast<const int16_t*>(p); }
addr32_t address_in(const void* p) { return p == nullptr ? addr32_t{0} : *static_cast<const addr32_t*>(p); }

// The display width and, for reals, the format, unless set already.
int32_t take_form(EditRecord* r, void* a) {
    const addr32_t at = address_in(a);
    // Just a display width of 0 is filled in, so a width given at creation wins. For reals the
    // address has to lead to two values, as the second one is the number of decimals.
    if (r->display == 0 && at != 0) {
        r->display = from_addr<int16_t>(at)[0];
        if (is_real(r)) r->format = from_addr<int16_t>(at)[1];
    }
    // The text becomes at least as wide as the display but stays inside the buffer, whose size was
    // fixed at creation.
    r->text_width = std::min<int16_t>(std::max(r->text_width, r->display), r->buffer_length);
    return 0;
}

// Input switched on or off, with the mask's switch of the field.
int32_t switch_input(EditRecord* r, int16_t message, void* b) {
    if (message == msg::kFldEnable)
        r->options |= kEnabled, r->state |= kEnabled;
    else
        r->options &= static_cast<uint16_t>(~kEnabled), r->state &= static_cast<uint16_t>(~kEnabled);
    const int16_t field = arg16(b) > 0 ? arg16(b) : r->field, kind = 0, own = r->head.handle;
    MSK_SCHALT(message, kind, own, field);
    // The field is shown afresh from its variable, which replaces text not yet stored. If that
    // load fails, nothing is redrawn.
    const int16_t rc = load(r, 0);
    if (rc == 0) r->selection_length = 0, redraw(r);
    return rc;
}

// Bound to a field of the mask: the state starts from the options.
int32_t bind(EditRecord* r, int16_t message, void* b) {
    r->state = r->options;
    r->field = arg16(b);
    r->cursor = r->cursor_start;
    r->scroll = 0;
    const int16_t kind = 0, own = r->head.handle, field = r->field;
    MSK_SCHALT(message, kind, own, field);
    // Binding is reported to the mask first; a field created without kEnabled is then switched off
    // there as well, so that mask and record agree.
    if ((r->options & kEnabled) == 0) MSK_SCHALT(msg::kFldDisable, kind, own, field);
    return r->state;
}

// A new text, edited as changed.
int32_t set_text(EditRecord* r, void* a, void* b) {
    const addr32_t at = address_in(a);
    // The length is cut to the buffer, not to the text width: characters beyond the width are kept
    // but are not shown.
    const int16_t n = std::clamp<int16_t>(arg16(b), 0, r->buffer_length);
    std::memset(buffer(r), ' ', static_cast<size_t>(r->buffer_length));
    if (at != 0) std::memcpy(buffer(r), from_addr<void>(at), static_cast<size_t>(n));
    if ((r->options & kKeepCursor) == 0) r->cursor = r->cursor_start;
    r->selection_length = 0;
    r->state &= static_cast<uint16_t>(~kSelectAll);
    // The variable is not touched here. Marking the text as changed makes store take it over when
    // the field is left.
    mark_changed(r);
    int16_t k = 0;
    return editor(r, k);
}

// The variable takes its default: blanks or zeros, or a copy.
int32_t take_default(EditRecord* r) {
    if (r->data == 0 || r->default_address == 0) return 0;
    // Blanks for a plain text, zeros for numbers and for zero-terminated texts. A real default is
    // moved with memmove, as it may overlap the variable. The display is not refreshed here.
    if (r->default_address == kClearDefault)
        std::memset(variable(r), r->kind == kText && (r->format & kZeroTerminated) == 0 ? ' ' : 0,
                    static_cast<size_t>(r->data_length));
    else
        std::memmove(variable(r), from_addr<void>(r->default_address), static_cast<size_t>(r->data_length));
    return 0;
}

// The column of the next point or blank from the cursor on.
int32_t break_at(EditRecord* r, void* b) {
    const std::string_view t = text_of(r);
    // The search starts at the cursor's own column and the result counts from 1: in 12.50 with the
    // cursor at 1, the point at index 2 gives 3. Without a hit the column is 0.
    const size_t from = static_cast<size_t>(std::max<int16_t>(r->cursor - 1, 0));
    const size_t at = t.find_first_of(". ", std::min(from, t.size()));
    const int16_t column = at == std::string_view::npos ? int16_t{0} : static_cast<int16_t>(at + 1);
    // The column goes back through b, while the return value is the state word. A negative format
    // sets a lower bound: -3 makes the answer at least 3.
    if (b != nullptr) *static_cast<int16_t*>(b) = std::max<int16_t>(column, static_cast<int16_t>(-r->format));
    return r->state;
}

// The cursor put before the point, then edited.
int32_t align(EditRecord* r, void* b) {
    const std::string_view t = text_of(r);
    // With 123.45 the point is at index 3; a b of 2 and a format of 2 give 4 - 2 + 1 = 3, so two
    // columns run from the cursor through the point. Without a point the cursor stays, and redraw
    // corrects a result outside the text.
    const size_t point = t.find('.');
    if (point != std::string_view::npos)
        r->cursor = static_cast<int16_t>(point + 1 - std::max<int16_t>(arg16(b), static_cast<int16_t>(-r->format)) + 1);
    r->scroll = 0;
    int16_t k = 0;
    return editor(r, k);
}

// The definition copied in; default, limits and help cleared.
int32_t define(EditRecord* r, void* a, void* b) {
    const addr32_t at = address_in(a);
    const int32_t n = std::clamp<int32_t>(arg16(b), 0, kDefinitionSize);
    if (at != 0) std::memcpy(&r->field, from_addr<void>(at), static_cast<size_t>(n));
    // These addresses and ids come by messages of their own. As they are cleared here, the
    // definition has to be sent before them, or they are lost.
    r->default_address = r->minimum = r->maximum = 0;
    r->help[0] = r->help[1] = 0;
    return 0;
}

// The one entry point for an object's messages. By convention a leads to a cell with an address
// and b to a 16-bit value, and either may be null. Messages without a case of their own are
// answered with 0.
int32_t handler(const int16_t& message, void* record, void* a, void* b) {
    auto* r = static_cast<EditRecord*>(record);
    switch (message) {
        case screen::kPozMsgCreated:
        case screen::kPozMsgDeleted: return 0;
        // create passes its extra size as a negative number, hence the magnitude. An integer field
        // with a 30-byte buffer and 2 bytes of data needs 66 + 32 = 98 bytes.
        case screen::kPozMsgSize: return kFixedPart + std::abs(static_cast<int32_t>(arg16(b)));
        case msg::kFldPosition: {
            const addr32_t at = address_in(a);
            if (at != 0) r->row = from_addr<int16_t>(at)[0], r->column = from_addr<int16_t>(at)[1];
            return 0;
        }
        case msg::kFldForm: return take_form(r, a);
        case msg::kFldHelp: {
            const addr32_t at = address_in(a);
            if (at != 0) std::memcpy(r->help, from_addr<void>(at), sizeof r->help);
            return 0;
        }
        case msg::kFldEnable:
        case msg::kFldDisable: return switch_input(r, message, b);
        case msg::kFldBind: return bind(r, message, b);
        case msg::kFldButtons: {
            const int16_t kind = 0, own = r->head.handle, field = r->field;
            MSK_SCHALT(message, kind, own, field);
            return 0;
        }
        case msg::kFldReload: {
            const int16_t rc = load(r, 0);
            if (rc == 0) r->selection_length = 0, redraw(r);
            return rc;
        }
        case msg::kFldShowAt: {
            // Filling the buffer from the variable comes first, so the text drawn at the other
            // place is the stored value and not what is being typed.
            const int16_t rc = load(r, 0);
            const addr32_t at = address_in(a);
            if (at != 0 && r->display > 0)
                BTEXT(from_addr<int16_t>(at)[0], from_addr<int16_t>(at)[1], buffer(r),
                      std::min<int16_t>(r->display, r->buffer_length));
            return rc;
        }
        case msg::kFldEnter: {
            take_focus(r);
            int16_t k = 0;
            return editor(r, k);
        }
        case msg::kFldKey: {
            int16_t local = 0;
            // Bound to the caller's own key, so that the 0 of a consumed key gets back to it.
            // Without b a local 0 stands in and the field is just redrawn.
            int16_t& k = b != nullptr ? *static_cast<int16_t*>(b) : local;
            return editor(r, k);
        }
        case msg::kFldSetText: return set_text(r, a, b);
        case msg::kFldReedit: {
            // The variable's value is shown and then marked as changed, so leaving the field
            // stores and formats it although no key was pressed.
            load(r, 0);
            r->selection_length = 0;
            r->state &= static_cast<uint16_t>(~kSelectAll);
            mark_changed(r);
            int16_t k = 0;
            return editor(r, k);
        }
        case msg::kFldLeave: return leave(r);
        case msg::kFldCancel: {
            int16_t k = -1;
            editor(r, k);
            r->state &= static_cast<uint16_t>(~kFocus);
            redraw(r);
            return 0;
        }
        case msg::kFldCheck: return check(r);
        case msg::kFldDefault: return take_default(r);
        case msg::kFldSave:
            // The save area holds one copy of data_length bytes; a second save replaces the first.
            // Restoring writes the variable alone, and the shown text follows with the next load.
            if (r->data != 0) std::memcpy(save_area(r), variable(r), static_cast<size_t>(r->data_length));
            return 0;
        case msg::kFldRestore:
            if (r->data != 0) std::memcpy(variable(r), save_area(r), static_cast<size_t>(r->data_length));
            return 0;
        case msg::kFldState: return r->state;
        case msg::kFldStateLow: return r->state & 7;
        case msg::kFldWhere: {
            const addr32_t at = address_in(a);
            if (at != 0) from_addr<int16_t>(at)[0] = r->row, from_addr<int16_t>(at)[1] = r->column;
            return r->display;
        }
        case msg::kFldWidth: return r->display;
        case msg::kFldBreakAt: return break_at(r, b);
        case msg::kFldCursor: return r->cursor;
        case msg::kFldScroll: return r->scroll;
        case msg::kFldHotKey:
        case msg::kFldCellKind: return 0;
        case msg::kFldCopy: {
            load(r, 0);
            // At most 120 characters are copied and no closing zero is added, so the receiver
            // needs that much room and has to use the returned count.
            const int32_t n = std::min<int32_t>(width(r), kMaxCopy);
            const addr32_t at = address_in(a);
            if (at != 0) std::memcpy(from_addr<void>(at), buffer(r), static_cast<size_t>(n));
            return n;
        }
        // Stored without a check or a redraw. The next redraw brings cursor and scroll into range.
        case msg::kFldSetCursor: r->cursor = arg16(a); return 0;
        case msg::kFldSetScroll: r->scroll = arg16(a); return 0;
        case msg::kFldSetState: r->state = static_cast<uint16_t>((r->state & ~0x0007) | (arg16(b) & 0x0007)); return 0;
        case msg::kFldAlign: return align(r, b);
        case msg::kFldDefine: return define(r, a, b);
        case msg::kFldDefaultAt: r->default_address = address_in(a); return 0;
        case msg::kFldMinimum:
        case msg::kFldMaximum: {
            // A message number of 0 or less chooses the general text, 970 for the minimum and 971
            // for the maximum.
            const int16_t text = arg16(b) > 0 ? arg16(b) : message == msg::kFldMinimum ? kTooSmall : kTooLarge;
            if (message == msg::kFldMinimum)
                r->minimum = address_in(a), r->minimum_message = text;
            else
                r->maximum = address_in(a), r->maximum_message = text;
            return 0;
        }
        default: return 0;
    }
}

// Creates the object with its definition; the record then holds a blank
// buffer and a state of the given options.
int16_t create(int16_t field, int16_t display, int16_t format, uint16_t options, int16_t kind, int16_t text_width,
               addr32_t data, int16_t data_length, int16_t buffer_length) {
    const PozHandler h = handler;
    const int16_t reserved = 0, flags = 2, window = 0;
    const int16_t size = static_cast<int16_t>(-(buffer_length + data_length));
    const int16_t handle = POZ_NEU(reserved, h, flags, window, size);
    if (handle < 0) return handle;
    // Starts from zeros, so scroll, selection, limits and help are unset without being named.
    // cursor and cursor_start count from 1.
    EditRecord d{};
    d.field = field;
    d.display = display;
    d.format = format;
    d.cursor_start = 1;
    d.options = options;
    d.kind = kind;
    d.text_width = text_width;
    d.data = data;
    d.data_length = data_length;
    d.buffer_length = buffer_length;
    d.state = options;
    d.cursor = 1;
    addr32_t cell = to_addr(&d.field);
    int16_t length = kDefinitionSize;
    POZ_CALL(int16_t{200}, handle, &cell, &length);
    // The record's address is fetched to prepare the two areas behind it: blanks for the text,
    // zeros for the save area. Their sizes have to match those requested from POZ_NEU above.
    addr32_t rec = 0;
    POZ_ZEIG(handle, rec);
    auto* r = from_addr<EditRecord>(rec);
    std::memset(buffer(r), ' ', static_cast<size_t>(buffer_length));
    std::memset(save_area(r), 0, static_cast<size_t>(data_length));
    return handle;
}

uint16_t empty_options(int16_t flags, int16_t options) {
    auto o = static_cast<uint16_t>(options);
    // Two bits of the caller's flags become field options: 0x200 permits an empty number, 0x400
    // lets it be typed but has check report it as missing.
    if ((flags & 0x200) != 0) o |= kEmptyAllowed;
    if ((flags & 0x400) != 0) o |= kEmptyMissing;
    return o;
}

}  // namespace
}  // namespace velk::edit

using namespace velk::edit;
using velk::addr32_t;

int16_t EDT_TEXT(const int16_t&, const int16_t& display, const int16_t& format, const int16_t& options,
                 const addr32_t& variable, const int16_t& length, const int16_t& field) {
    // A length of 20 with 12 columns shown gives a text width of 20, so the field scrolls. The
    // buffer gets 30 bytes, and a zero-terminated variable counts 21, one more for the closing
    // zero.
    const int16_t d = std::max<int16_t>(length, 0), l = std::max<int16_t>(display, 0);
    const int16_t text_width = std::max(d, l);
    const auto buffer_length = static_cast<int16_t>(text_width + 10);
    const auto data_length = static_cast<int16_t>(d + ((format & kZeroTerminated) != 0 ? 1 : 0));
    return create(field, l, format, static_cast<uint16_t>(options), kText, text_width, variable, data_length,
                  buffer_length);
}

int16_t EDT_INT(const int16_t& flags, const int16_t& display, const int16_t& options, const addr32_t& variable,
                const int16_t& size, const int16_t& field) {
    if (size != 1 && size != 2 && size != 4) return -1;
    // A display of 0 leaves the width open for take_form. The buffer of at least 30 bytes made
    // below leaves room for that width to be set later.
    const int16_t l = std::max<int16_t>(display, 0);
    const int16_t format = (flags & 0x100) != 0 ? kNoNegative : int16_t{0};
    return create(field, l, format, empty_options(flags, options), static_cast<int16_t>(10 + size), l, variable, size,
                  std::max<int16_t>(30, static_cast<int16_t>(l + 10)));
}

int16_t EDT_REAL(const int16_t& flags, const int16_t& display, const int16_t& decimals, const int16_t& options,
                 const addr32_t& variable, const int16_t& size, const int16_t& field) {
    if (size != 4 && size != 8) return -1;
    // The decimals travel in the record's format member. The buffer of at least 30 bytes also
    // holds load's fallback of 12 columns when the display is narrower.
    const int16_t l = std::max<int16_t>(display, 0);
    return create(field, l, decimals, empty_options(flags, options), static_cast<int16_t>(20 + size), l, variable, size,
                  std::max<int16_t>(30, static_cast<int16_t>(l + 10)));
}

int16_t EDT_MIMA(const int16_t& kind, const addr32_t& address, const int16_t& message, const int16_t& handle) {
    // The kind is added to the message number below, so a value outside 0 to 2 would reach the
    // object as a different message.
    if (kind < 0 || kind > 2) return -1;
    addr32_t cell = address;
    int16_t text = message;
    return static_cast<int16_t>(POZ_CALL(static_cast<int16_t>(210 + kind), handle, &cell, &text));
}

int16_t EDT_HILF(const int16_t& help, const int16_t& second_help, const int16_t& handle, const int16_t& further) {
    velk::help::check_request(help, second_help);
    // The pair lives on this stack just for the call, so the receiver has to copy the ids and not
    // keep their address. The kFldHelp case does so.
    int16_t ids[2] = {help, second_help};
    addr32_t cell = velk::to_addr(ids);
    int16_t b = further;
    return static_cast<int16_t>(POZ_CALL(int16_t{104}, handle, &cell, &b));
}

void MSK_TEXT(const int16_t& row, const int16_t& column, const int16_t& state, const int16_t& first,
              const int16_t& length, const int16_t& selection_start, const int16_t& selection_length, const char* text,
              int32_t text_len) {
    const auto s = static_cast<uint16_t>(state);
    // Being disabled outranks the focus: colour 27 without kEnabled, 25 with the focus, and 4 for
    // a field that is enabled but not in use.
    int16_t colour = 4;
    if ((s & kEnabled) == 0)
        colour = 27;
    else if ((s & kFocus) != 0)
        colour = 25;
    if (length <= 0) return;
    // The written part, blanks where the text ends; put together on the
    // stack a piece at a time, so that drawing a field takes no memory.
    char part[128];
    // from counts columns from the left edge of the field. A length of 300 goes out as pieces of
    // 128, 128 and 44; places before or behind the text become blanks, so old characters are
    // overwritten.
    auto put = [&](int32_t from, int32_t count, int16_t c, bool erase) {
        for (int32_t done = 0; done < count;) {
            const int32_t n = std::min<int32_t>(count - done, static_cast<int32_t>(sizeof part));
            for (int32_t i = 0; i < n; ++i) {
                const int32_t at = first - 1 + from + done + i;
                part[i] = text != nullptr && at >= 0 && at < text_len ? text[at] : ' ';
            }
            const auto x = static_cast<int16_t>(column + from + done);
            if (erase)
                BTEXTE(row, x, c, part, n);
            else
                BTEXTF(row, x, c, part, n);
            done += n;
        }
    };
    if (colour == 25)
        put(0, length, static_cast<int16_t>(25 | screen::kColourKeepCursor), false);
    else
        put(0, length, colour, true);
    if (colour != 25 || selection_start <= 0 || selection_length <= 0) return;
    // The selection is drawn over the plain text, cut to the visible part, with `to` one past the
    // end. Start 8, length 3, first 6 and ten columns give 8 to 11, so put paints three cells from
    // offset 2.
    const int32_t from = std::max<int32_t>(selection_start, first);
    const int32_t to = std::min<int32_t>({selection_start + selection_length, first + length, text_len + 1});
    if (to <= from) return;
    put(from - first, to - from, kSelectionColour, false);
}
