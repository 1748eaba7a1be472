// Typed value editors on top of the line editor. A value is written only
// when an edit ends changed with a text that reads as a value of the right
// type and range; Esc, a cancelled list and an unreadable text leave it as
// it was. The number editors share the work text of the editor settings.
#include "velk/valueedit.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dialogs_internal.h"
#include "filesys/memmove.h"
#include "screen/colors.h"
#include "screen/inkey.h"
#include "screen/keycodes.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "velk/lineedit.h"
#include "velk/mask.h"
#include "velk/numfmt.h"
#include "velk/strutil.h"
#include "velk/texts.h"

namespace velk::valueedit {
namespace {

using velk::lineedit::settings;

// Widest number field; width_of forces widths into 1 to 80, so a width of 0 edits one column.
constexpr int16_t kWork = 80;
constexpr int16_t kTxtFlags = 21959;  // "Flags"
constexpr int32_t kFlagEntry = 22;
// Room for 17 entries of 22 bytes. In an entry, byte 0 is the bit number and the 20 characters
// from byte 2 are the label.
constexpr int16_t kMaxFlagList = 374;

int16_t width_of(int16_t w) { return std::clamp<int16_t>(w, 1, kWork); }

// A negative exit code means the text was changed. Modes divisible by 10 do not report that: with
// mode 0 a -3 becomes 3, with mode 1 it stays -3.
void common_end(int16_t m, int16_t& e) {
    if (m % 10 == 0) e = static_cast<int16_t>(std::abs(e));
}

// Drops blanks inside the text as well, so "1 234" reads as 1234. The text needs no terminating
// zero.
std::string without_blanks(const char* t, int16_t w) {
    std::string s(t, static_cast<size_t>(w));
    std::erase(s, ' ');
    return s;
}

// Accepts a decimal comma and D as exponent letter: "1,5D3" reads as 1500. A blank field is 0. On
// failure v is not touched.
bool read_real(const char* t, int16_t w, double& v) {
    std::string s = without_blanks(t, w);
    std::replace(s.begin(), s.end(), ',', '.');
    std::replace(s.begin(), s.end(), 'D', 'E');
    std::replace(s.begin(), s.end(), 'd', 'E');
    if (s.empty()) {
        v = 0;
        return true;
    }
    // strtod would also take words such as "inf" and "nan" and hexadecimal numbers; this filter
    // keeps them out.
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'E' || c == 'e')) return false;
    char* end = nullptr;
    errno = 0;
    const double r = std::strtod(s.c_str(), &end);
    // The whole text must be used up, so "1-2" fails, and so does a number too large for a double.
    if (end != s.c_str() + s.size() || errno != 0 || !std::isfinite(r)) return false;
    v = r;
    return true;
}

bool read_integer(const char* t, int16_t w, int base, int32_t& v) {
    const std::string s = without_blanks(t, w);
    if (s.empty()) {
        v = 0;
        return true;
    }
    char* end = nullptr;
    errno = 0;
    // Parsed in 64 bits so that numbers beyond 32 bits can be recognised and refused instead of
    // being cut.
    const long long r = std::strtoll(s.c_str(), &end, base);
    if (end != s.c_str() + s.size() || errno != 0) return false;
    if (base == 10 && (r > INT32_MAX || r < INT32_MIN)) return false;
    // Hexadecimal input may use all 32 bits: FFFFFFFF passes and is stored as -1 by the cast
    // below.
    if (base == 16 && (r > UINT32_MAX || r < INT32_MIN)) return false;
    v = static_cast<int32_t>(static_cast<uint32_t>(r));
    return true;
}

// Right-aligns the text: "42" in width 4 becomes two blanks and 42. A text that is too long fills
// the field with asterisks, so no shortened number is ever shown.
void write_text(char* t, int16_t w, const std::string& s) {
    std::memset(t, ' ', static_cast<size_t>(w));
    if (static_cast<int16_t>(s.size()) > w) {
        std::memset(t, '*', static_cast<size_t>(w));
        return;
    }
    std::memcpy(t + (w - static_cast<int16_t>(s.size())), s.data(), s.size());
}

void write_integer(char* t, int16_t w, int32_t v) { write_text(t, w, std::to_string(v)); }
// Negative values appear as 32-bit patterns: -1 is FFFFFFFF and needs a width of 8, otherwise
// asterisks are shown.
void write_hex(char* t, int16_t w, int32_t v) {
    char s[16];
    std::snprintf(s, sizeof s, "%X", static_cast<unsigned>(v));
    write_text(t, w, s);
}

// Shows the work text without editing (mode -1, or -2 for the inactive colour).
void show(const int16_t& row, const int16_t& column, int16_t m, char* t, int16_t w) {
    int16_t e = 0;
    const int16_t mode = m == -2 ? int16_t{-2} : int16_t{-1};
    EDIT(row, column, mode, t, w, w, e);
}

bool alternate() { return settings().alternate_numbers != 0 && settings().mode > 0; }

// The common loop of the real and integer editors: `format(left)` writes the
// value, `read` stores a text that reads (false: edit again).
template <typename Format, typename Read>
void number_edit(const int16_t& row, const int16_t& column, int16_t m, int16_t w, int16_t& e, Format format,
                 Read read) {
    // The callers' format and read functions work on this same buffer, so nothing else may use it
    // while the loop runs.
    char* t = settings().work;
    if (m < 0) {
        format(false);
        show(row, column, m, t, w);
        e = 0;
        return;
    }
    format(alternate());
    for (;;) {
        // The edit runs in mode 1 whatever the caller asked for, because the sign of e decides
        // below whether the text is read. The caller's mode is applied only by common_end.
        EDIT(row, column, int16_t{1}, t, w, w, e);
        if (e == 0 || e == 4) break;
        if (e > 0) {
            // Nothing was changed, so the value is not read again; the text is only shifted the
            // opposite way to JEDIT's left shift and shown.
            if (settings().alternate_numbers != 0) {
                TXSHFT(t, w, w, int16_t{100});
                show(row, column, 0, t, w);
            }
            break;
        }
        // The text and the negative e go into the next EDIT as they are, so the user continues
        // with what was typed.
        if (!read()) continue;
        // Writes the stored value afresh, so the field shows its normal form and not the user's
        // spelling.
        format(false);
        show(row, column, 0, t, w);
        break;
    }
    common_end(m, e);
}

// ---- the flag word ----

std::string field_text(uint16_t value, int16_t w, int16_t m) {
    char hex[8];
    // Takes the last w of four digits: 0x00A5 in width 2 gives "A5". This needs w from 1 to 4,
    // which BEDIT checks first. Mode bit 0x0100 shows zero as blanks.
    std::snprintf(hex, sizeof hex, "%04X", value);
    std::string f = std::string(hex + 4 - w, static_cast<size_t>(w));
    if ((m & 0x0100) != 0 && value == 0) f.assign(static_cast<size_t>(w), ' ');
    return f;
}

// Zeros are put in front to reach four digits, which also makes an all-blank field read as 0. The
// text f must be w characters long.
bool read_field(const std::string& f, int16_t w, uint16_t& value) {
    const std::string four = std::string(static_cast<size_t>(4 - w), '0') + f;
    int32_t v = 0;
    if (!read_integer(four.data(), 4, 16, v)) return false;
    value = static_cast<uint16_t>(v);
    return true;
}

void write_field_text(int16_t r, int16_t c, const std::string& f) {
    const auto colour = static_cast<int16_t>(settings().second_attribute);
    BTEXTE(r, c, colour, f.data(), static_cast<int32_t>(f.size()));
}

// The flag list of BEDIT; 1 when it was closed with Enter or End.
int16_t flag_list(int16_t list_text, std::string& f, int16_t w) {
    char bytes[kMaxFlagList];
    const int16_t got = PTX_LESB(list_text, int16_t{0}, bytes, kMaxFlagList);
    // Counts whole entries only. Without any, no window is opened and the answer is 0, as for a
    // cancelled list.
    const int n = got > 0 ? got / kFlagEntry : 0;
    if (n == 0) return 0;
    const std::string before = f;
    // From 11 entries on, the window starts at row 4 instead of 8, since 8 + 11 + 4 exceeds 22.
    const int16_t top = 8 + n + 4 > 22 ? int16_t{4} : int16_t{8};
    if (SWIND(top, int16_t{15}, static_cast<int16_t>(n + 4), int16_t{26}, int16_t{3}, int16_t{1}) < 0) return 0;
    const std::string title = dialogs::text_line(kTxtFlags);
    BTEXT(int16_t{0}, int16_t{1}, title.data(), static_cast<int32_t>(title.size()));
    uint16_t word = 0;
    read_field(f, w, word);
    // Read as a signed byte: a bit number outside 0 to 15 shows an empty mark and cannot be
    // switched.
    auto bit_of = [&](int i) { return static_cast<int8_t>(bytes[(i - 1) * kFlagEntry]); };
    auto draw_entry = [&](int i) {
        const int b = bit_of(i);
        const char* mark = b >= 0 && b <= 15 && (word & (1u << b)) != 0 ? "(*)" : "( )";
        BTEXT(static_cast<int16_t>(i + 1), int16_t{1}, mark, 3);
        BTEXT(static_cast<int16_t>(i + 1), int16_t{5}, bytes + (i - 1) * kFlagEntry + 2, 20);
    };
    auto draw_field = [&]() {
        BTEXT(static_cast<int16_t>(n + 3), int16_t{1}, f.data(), static_cast<int32_t>(f.size()));
    };
    for (int i = 1; i <= n; ++i) draw_entry(i);
    draw_field();
    int i = 1;
    int16_t answer = -1;
    while (answer < 0) {
        CURSOR(static_cast<int16_t>(i + 1), int16_t{2});
        const int16_t k = INKEY(int16_t{2});
        if (k == screen::kKeyUp && i > 1) {
            --i;
        } else if (k == screen::kKeyDown && i < n) {
            ++i;
        } else if (k == screen::kKeyEnter || k == screen::kKeyEnd) {
            answer = 1;
        } else if (k == screen::kKeyEscape) {
            answer = 0;
        } else if (k == screen::kKeySpace || k == screen::kKeyInsert || k == screen::kKeyDelete) {
            const int b = bit_of(i);
            if (b < 0 || b > 15) continue;
            const auto bit = static_cast<uint16_t>(1u << b);
            // Space flips the bit, Insert sets it and Delete clears it. The last two also move on
            // to the next entry, so a run of flags can be set with one key.
            word = k == screen::kKeySpace    ? static_cast<uint16_t>(word ^ bit)
                   : k == screen::kKeyInsert ? static_cast<uint16_t>(word | bit)
                                             : static_cast<uint16_t>(word & ~bit);
            char hex[8];
            std::snprintf(hex, sizeof hex, "%04X", word);
            f.assign(hex + 4 - w, static_cast<size_t>(w));
            draw_entry(i);
            draw_field();
            if (k != screen::kKeySpace && i < n) ++i;
        }
    }
    RWIND();
    // The field text was changed along with each switch, so cancelling has to put the old one
    // back.
    if (answer == 0) f = before;
    return answer;
}

}  // namespace
}  // namespace velk::valueedit

using namespace velk::valueedit;

void DEDIT(const int16_t& row, const int16_t& column, const int16_t& mode, double& value, const int16_t& width,
           const int16_t& decimals, int16_t& exit_code) {
    const int16_t w = width_of(width);
    char* t = settings().work;
    auto format = [&](bool left) {
        // The work text is shared and may still hold another field's characters, so it is blanked
        // before formatting.
        std::memset(t, ' ', static_cast<size_t>(w));
        const int16_t how = left ? int16_t{1} : int16_t{0};
        FORMR8(how, value, t, w, w, decimals);
    };
    auto read = [&]() {
        double v = 0;
        if (!read_real(t, w, v)) return false;
        // Assigned only after a successful read, so an unreadable text never alters the caller's
        // value.
        value = v;
        return true;
    };
    number_edit(row, column, mode, w, exit_code, format, read);
}

void REDIT(const int16_t& row, const int16_t& column, const int16_t& mode, float& value, const int16_t& width,
           const int16_t& decimals, int16_t& exit_code) {
    double copy = value;
    DEDIT(row, column, mode, copy, width, decimals, exit_code);
    // A double beyond the range of float is dropped and the old value stays. An unedited float
    // passes through the copy unchanged.
    if (std::fabs(copy) <= 3.4e38) value = static_cast<float>(copy);
}

void JEDIT(const int16_t& row, const int16_t& column, const int16_t& mode, int32_t& value, const int16_t& width,
           int16_t& exit_code) {
    const int16_t w = width_of(width);
    char* t = settings().work;
    auto format = [&](bool left) {
        write_integer(t, w, value);
        // Numbers are written right-aligned; for alternate entry the text is moved to the left
        // before editing starts.
        if (left) TXSHFT(t, w, w, int16_t{-100});
    };
    auto read = [&]() {
        int32_t v = 0;
        if (!read_integer(t, w, 10, v)) return false;
        value = v;
        return true;
    };
    number_edit(row, column, mode, w, exit_code, format, read);
}

void IEDIT(const int16_t& row, const int16_t& column, const int16_t& mode, int16_t& value, const int16_t& width,
           int16_t& exit_code) {
    int32_t copy = value;
    for (;;) {
        JEDIT(row, column, mode, copy, width, exit_code);
        const int16_t e = static_cast<int16_t>(std::abs(exit_code));
        // The lowest 16-bit value, -32768, is refused too. After an entry of 40000 that ends with
        // code 2, the edit starts again with 40000 in the field and code -2.
        const bool in_range = copy >= -32767 && copy <= 32767;
        if (in_range || e < 1 || e > 3) break;
        if (exit_code > 0) exit_code = static_cast<int16_t>(-exit_code);  // beep: the text stays changed
    }
    // A value out of range is never stored (Esc after an edit again keeps the old one).
    if (copy >= -32767 && copy <= 32767) value = static_cast<int16_t>(copy);
}

void HEDIT(const int16_t& row, const int16_t& column, const int16_t& mode, int32_t& value, const int16_t& width,
           int16_t& exit_code) {
    const int16_t w = width_of(width);
    char* t = settings().work;
    int16_t r = 0, c = 0;
    MASKEP(row, column, r, c);
    // A negative mode skips the edit and only draws the value below.
    if (mode >= 0) {
        write_hex(t, w, value);
        for (;;) {
            EDIT(row, column, int16_t{1}, t, w, w, exit_code);
            // Unchanged or cancelled: the value stays and the final drawing is skipped.
            if (exit_code >= 0) {
                common_end(mode, exit_code);
                return;
            }
            int32_t v = 0;
            if (!read_integer(t, w, 16, v)) continue;
            value = v;
            break;
        }
    }
    write_hex(t, w, value);
    // The second attribute applies to this one output; the first is set again right after it for
    // whatever is written next.
    SATTRI(static_cast<int16_t>(settings().second_attribute));
    BTEXT(r, c, t, w);
    SATTRI(static_cast<int16_t>(settings().first_attribute));
    common_end(mode, exit_code);
}

void LEDIT_WC(const int16_t& row, const int16_t& column, const int16_t& mode, uint8_t& flag, int16_t& exit_code) {
    const auto& s = settings();
    char t = static_cast<char>(flag != 0 ? s.yes_letter : s.no_letter);
    for (;;) {
        EDIT(row, column, mode, &t, 1, int16_t{1}, exit_code);
        const int16_t e = static_cast<int16_t>(std::abs(exit_code));
        // Leaving with 0, 4 or a higher code keeps the flag as it was; only codes 1 to 3 have the
        // letter checked.
        if (e == 0 || e == 4 || e > 4) break;
        // GROSS works on a copy, so after a wrong letter the field still holds what was typed.
        char u = t;
        GROSS(&u, 1, int16_t{1});
        // A letter setting of 0 counts as not set and never matches.
        if (u == static_cast<char>(s.yes_letter) && s.yes_letter != 0) {
            flag = 1;
            break;
        }
        if (u == static_cast<char>(s.no_letter) && s.no_letter != 0) {
            flag = 0;
            break;
        }
        BEEP();
    }
    common_end(mode, exit_code);
}

void KEDIT(const int16_t& row, const int16_t& column, const int16_t& mode, const char* letters, int32_t letters_len,
           const int16_t& count, int16_t& index, int16_t& exit_code) {
    // The count is limited to the letters really there, so neither the index nor the search can
    // run past them. An index outside 1 to n starts with a blank field.
    const int16_t n = static_cast<int16_t>(std::clamp<int32_t>(count, 0, letters_len));
    char t = index >= 1 && index <= n ? letters[index - 1] : ' ';
    for (;;) {
        EDIT(row, column, mode, &t, 1, int16_t{1}, exit_code);
        const int16_t e = static_cast<int16_t>(std::abs(exit_code));
        if (e == 0 || e == 4 || e > 4) break;
        char u = t;
        GROSS(&u, 1, int16_t{1});
        const char* at = static_cast<const char*>(std::memchr(letters, u, static_cast<size_t>(n)));
        if (at != nullptr) {
            // The index counts from 1: C in "ABC" gives 3. If a letter occurs twice, the first one
            // is taken.
            index = static_cast<int16_t>(at - letters + 1);
            break;
        }
        BEEP();
    }
    common_end(mode, exit_code);
}

void ZEDIT(const int16_t& row, const int16_t& column, const int16_t& mode, char* text, int32_t text_len,
           const int16_t& length, int16_t& exit_code) {
    // One byte is kept for the end mark: a buffer of 10 with length 10 edits 9 characters. With no
    // room left the call returns and exit_code stays as it was.
    const auto n = static_cast<int16_t>(std::clamp<int32_t>(length, 0, text_len - 1));
    if (n < 1) return;
    const auto field = static_cast<int16_t>(n + 1);
    // This byte lies behind the edited field but inside the range of ASCIB and ASCIZ, so it gets a
    // known content before each of them.
    text[n] = '\0';
    ASCIB(text, field);
    EDIT(row, column, mode, text, n, n, exit_code);
    text[n] = ' ';
    ASCIZ(text, field);
}

void BEDIT(const int16_t& row, const int16_t& column, const int16_t& mode, const int16_t& list_text, uint16_t& value,
           const int16_t& width, int16_t& exit_code) {
    const int16_t w = width;
    if (w < 1 || w > 4) return;
    auto& s = settings();
    int16_t r = 0, c = 0;
    MASKEP(row, column, r, c);
    const int16_t m = mode;
    bool changed = false;
    int16_t e = exit_code;
    std::string f = field_text(value, w, m);
    auto end = [&]() {
        // The modified bit is only added and never cleared here, so it collects changes over
        // several fields, while last_changed tells about this one.
        s.modified = static_cast<uint8_t>(s.modified | (changed ? 1 : 0));
        s.last_changed = changed ? 1 : 0;
        // Only modes ending in 1 report a change by a negative code, including -4 for Esc after
        // typing.
        if (changed && m % 10 == 1) e = static_cast<int16_t>(-e);
        exit_code = e;
    };
    if (s.mode == 0 || m == -1) {
        write_field_text(r, c, f);
        e = 0;
        end();
        return;
    }
    int16_t p = 1;
    s.armed = 0;
    // A negative code on entry resumes an edit that was refused: the text counts as changed from
    // the start. Codes of -100 and below do so without the beep.
    if (e < 0) {
        if (e > -100) BEEP();
        changed = true;
    }
    for (;;) {
        // Repeated on each pass, so a field typed back to zeros turns blank again.
        if ((m & 0x0100) != 0 && f.find_first_not_of("0 ") == std::string::npos) f.assign(static_cast<size_t>(w), ' ');
        write_field_text(r, c, f);
        FLUSH();
        CURSOR(r, static_cast<int16_t>(c + p - 1));
        int16_t k = INKEY(int16_t{2});
        int16_t store_code = 0;
        if (k >= 'a' && k <= 'f') k = static_cast<int16_t>(k - 32);
        if ((k >= '0' && k <= '9') || (k >= 'A' && k <= 'F')) {
            // Digits overwrite and never insert. At the last column the cursor stays, so further
            // digits replace that one.
            f[static_cast<size_t>(p - 1)] = static_cast<char>(k);
            changed = true;
            if (p < w) ++p;
        } else if (k >= 32 && k <= 255) {
        } else if (k == screen::kKeyEnter) {
            s.start_column = 1;
            store_code = 2;
        } else if (k == screen::kKeyUp || k == screen::kKeyDown) {
            // Up and Down keep the column for the next field, while Enter sets it back to 1.
            s.start_column = p;
            store_code = k == screen::kKeyUp ? int16_t{1} : int16_t{2};
        } else if (k == screen::kKeyAltEnter || k == screen::kKeyEnd) {
            store_code = 3;
        } else if (k == screen::kKeyEscape) {
            e = 4;
            end();
            return;
        } else if (k == screen::kKeyRight) {
            if (p < w) ++p;
        } else if (k == screen::kKeyLeft || k == screen::kKeyBackspace) {
            if (p > 1) --p;
        } else if (k == screen::kKeyTab || k == screen::kKeyInsert || k == screen::kKeyDelete || k == screen::kKeyF10 ||
                   k == screen::kKeyF12) {
        } else if (k == screen::kKeyF9) {
            // Brings back the caller's value, but a change already noted remains noted.
            f = field_text(value, w, m);
            p = 1;
        } else if (k == screen::kKeyF2) {
            if (flag_list(list_text, f, w) == 1) changed = true;
        } else if (k >= 0 && k < 32) {
            BEEP();
        } else {
            char work[velk::lineedit::kWorkBuffer];
            std::memset(work, ' ', sizeof work);
            std::memcpy(work, f.data(), f.size());
            int16_t key = k;
            if (EDITSF(key, work, velk::lineedit::kWorkBuffer, w) == 0) {
                // A key that EDITSF answers with 0 ends the edit in modes above 100, with the key
                // itself as exit code and nothing stored. Other modes beep and go on.
                if (m > 100) {
                    s.start_column = 1;
                    e = k;
                    end();
                    return;
                }
                BEEP();
            }
        }
        if (store_code == 0) continue;
        e = store_code;
        // An unchanged field is not written back, so bits of the value above a narrow field
        // survive: 0x1234 in width 2 stays 0x1234.
        if (!changed) break;
        uint16_t v = 0;
        if (!read_field(f, w, v)) continue;
        value = v;
        break;
    }
    end();
}
