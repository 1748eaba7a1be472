// The attribute list interpreter: letters (A, B, D, F, G, H, L, N, O, P, R,
// S, W) or keywords of a keyword table, each followed by ":" and a value or
// "(" and values, read from the current parameter line. Letters and
// keywords never mix in one list. Keywords may be abbreviated: the first
// table keyword that begins with the word wins.
#include "sitelib/attributes.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "block/blocks.h"
#include "present_internal.h"
#include "runtime/text.h"
#include "velk/le.h"
#include "velk/msgbox.h"
#include "velk/params.h"
#include "velk/texts.h"
#include "velk/tokens.h"

namespace {

using sitelib::AttributeRecord;

// Parses an attribute list from the parameter line into an AttributeRecord and carries the result
// into representation parameters. The order of calls is ATT_VORB for the starting values, ATTPAR32
// for the list, then ATT_WANDL with the `form` that ATTPAR32 returned. ATTPAR32 finds a field by
// letter or keyword identifier and the readers store its value; an object name goes on to IOBJ32,
// which keeps the object list in block memory. The readers share the position in the line: IZCH(0)
// looks at the next character, IZCH(1) passes over it.
constexpr int16_t kErrNoWord = 33, kErrDelimiter = 34, kErrUnknown = 35, kErrMixed = 36, kErrGroupName = 38;
constexpr int16_t kColon = 2, kBracket = 4, kEndOfLine = 9;
constexpr int16_t kFormNone = -1, kFormLetters = 0, kFormKeywords = 1;
constexpr int16_t kFactorMode = 0x100;
constexpr int32_t kWordLength = 20, kKeywordLength = 15, kTextLength = 30, kObjectName = 8, kYesLength = 4;
constexpr int32_t kGroupNameLimit = 12, kPatternValues = 10;
constexpr int16_t kTxtYes = 23086, kTxtListNotWritten = 24052, kTxtListNotRead = 24054;
constexpr int16_t kLookUpOnly = 1;
// Marks a width or height the list did not give. ATT_VORB stores it for identifier 7 and ATT_WANDL
// tests for equality, which works because 9999 is exact in a float.
constexpr float kUnset = 9999.0f;

enum class Field { kNone, kPen, kP, kF, kLineKind, kObject, kN, kWidth, kHeight, kSpacing, kAngle, kR };

// The field a keyword identifier fills (special rules aside).
Field field_of(int16_t id, bool factor_mode) {
    // Identifiers 2, 39, 71 and 72 have no case because read_keyword_value handles them first. An
    // identifier without a case gives kNone, for which read_field reads nothing and reports
    // success.
    switch (id) {
        case 1: return Field::kPen;
        case 3:
        case 25:
        case 42:
        case 73: return Field::kAngle;
        case 4:
        case 7:
        case 18:
        case 24:
        case 35:
        case 43: return Field::kP;
        case 5: return Field::kLineKind;
        case 6:
        case 16:
        case 28:
        case 37:
        case 92: return Field::kSpacing;
        case 8:
        case 10:
        case 15:
        case 26:
        case 40: return Field::kWidth;
        case 9:
        case 11:
        case 27: return Field::kHeight;
        // The same keyword fills the spacing when bit 0x100 of the mode is set and the height
        // otherwise.
        case 14: return factor_mode ? Field::kSpacing : Field::kHeight;
        case 12:
        case 19:
        case 23:
        case 36:
        case 74:
        case 91: return Field::kR;
        case 13:
        case 20:
        case 21:
        case 22: return Field::kF;
        case 17: return Field::kObject;
        case 41: return Field::kN;
        default: return Field::kNone;
    }
}

// Letters may share a field, and then the later one wins: "B:2,D:3" ends with width 3.
Field letter_field(char c) {
    switch (c) {
        case 'A': return Field::kSpacing;
        case 'B':
        case 'D': return Field::kWidth;
        case 'F':
        case 'G': return Field::kF;
        case 'H': return Field::kHeight;
        case 'L': return Field::kLineKind;
        case 'N': return Field::kN;
        case 'O': return Field::kObject;
        case 'P': return Field::kP;
        case 'R': return Field::kR;
        case 'S': return Field::kPen;
        case 'W': return Field::kAngle;
        default: return Field::kNone;
    }
}

// Passes over an optional sign before a value; true when it stood there.
bool take_sign(char sign) {
    // Another character stays on the line for the value reader.
    if (IZCH(int16_t{0}) != sign) return false;
    IZCH(int16_t{1});
    return true;
}

// Reads into a copy so that a failed read leaves the target at its old value. The status goes up
// unchanged and becomes the error of ATTPAR32.
int16_t read_int(int16_t& target) {
    int16_t v = target, status = 0;
    IPAR(v, status);
    if (status == 0) target = v;
    return status;
}

int16_t read_real(float& target) {
    float v = target;
    int16_t status = 0;
    RPAR(v, status);
    if (status == 0) target = v;
    return status;
}

int16_t read_keyword(char* field, int32_t size, std::string& value) {
    int16_t length = 0, status = 0;
    KPAR(field, size, static_cast<int16_t>(size), length, status);
    // The reported length is clamped to the field, so a negative or too large one cannot reach
    // outside the buffer. On a failure `value` is not touched.
    if (status == 0) value.assign(field, static_cast<size_t>(std::clamp<int16_t>(length, 0, size)));
    return status;
}

// The value of a plain field; an object is numbered unless the mode only
// reads names.
int16_t read_field(Field f, bool p_sign, int16_t mode, AttributeRecord& r) {
    switch (f) {
        case Field::kPen: return read_int(r.pen);
        case Field::kP:
            // The minus is kept as bit 1 of sign_flags and the number is read without it: "-5"
            // gives value_p 5 with the bit set, and "-0" stays distinct from "0". Nothing in this
            // file clears the bit, so the caller has to start with sign_flags at 0.
            if (p_sign && take_sign('-')) r.sign_flags |= 2;
            return read_int(r.value_p);
        case Field::kF: return read_int(r.value_f);
        case Field::kLineKind: return read_int(r.line_kind);
        case Field::kN: return read_int(r.number_n);
        case Field::kWidth: return read_real(r.width);
        case Field::kHeight: return read_real(r.height);
        case Field::kSpacing: return read_real(r.spacing);
        case Field::kAngle: return read_real(r.angle);
        case Field::kR: return read_real(r.value_r);
        case Field::kObject: {
            char name[kObjectName];
            std::string n;
            const int16_t status = read_keyword(name, kObjectName, n);
            // With kFactorMode masked out, modes 1 and 0x101 both stop here: the name has been
            // taken from the line, but r.object and the object list stay as they were.
            if (status != 0 || (mode & ~kFactorMode) == kLookUpOnly) return status;
            char field[kObjectName], text[40];
            velk::set_field(field, kObjectName, velk::upper(n));  // "mast" is the object MAST
            std::memset(text, ' ', sizeof text);
            int16_t found = 0;
            // The lookup gives out no new number. A name missing from the list is still appended,
            // with a blank text and number 0, so r.object becomes 0 for it.
            r.object = IOBJ32(kLookUpOnly, field, kObjectName, text, sizeof text, found, r);
            return 0;
        }
        case Field::kNone: return 0;
    }
    return 0;
}

// A leading digit means a symbol number; anything else, a sign included, is read as a name into
// r.text. The number is negated when number_n was 0 before: "12" gives -12 from 0, but 12 when
// number_n already held 5.
int16_t read_symbol_number(AttributeRecord& r) {
    const int16_t c = IZCH(int16_t{0});
    if (c < '0' || c > '9') {
        char text[kTextLength];
        std::string t;
        const int16_t status = read_keyword(text, kTextLength, t);
        if (status == 0) velk::set_field(r.text, kTextLength, t);
        return status;
    }
    const int16_t before = r.number_n;
    const int16_t status = read_int(r.number_n);
    if (status == 0 && before == 0) r.number_n = static_cast<int16_t>(-r.number_n);
    return status;
}

// The word and text 23086 are compared as four characters padded with blanks; a different word
// changes nothing. On a match a positive number_n turns negative (12 becomes -12), while 0 or a
// negative one becomes 0, so the place of this keyword before or after the number matters.
int16_t read_neutral(AttributeRecord& r) {
    char word[kYesLength];
    std::string w;
    const int16_t status = read_keyword(word, kYesLength, w);
    if (status != 0) return status;
    char yes[kYesLength];
    std::memset(yes, ' ', sizeof yes);
    int16_t length = 0;
    PTZEIL(kTxtYes, yes, kYesLength, int16_t{kYesLength}, length);
    w.resize(kYesLength, ' ');
    if (std::memcmp(w.data(), yes, kYesLength) != 0) return 0;
    r.number_n = r.number_n > 0 ? static_cast<int16_t>(-r.number_n) : int16_t{0};
    return 0;
}

// After a colon one value goes to pattern[0]; after a bracket up to ten fill the array from the
// start and the remaining elements keep their old values. A value that cannot be read ends the
// pattern without an error, and the values before it stay.
int16_t read_pattern(int16_t delimiter, AttributeRecord& r) {
    if (delimiter == kColon) return read_real(r.pattern[0]);
    for (int i = 0; i < kPatternValues; ++i) {
        float v = 0;
        int16_t status = 0;
        RPAR(v, status);
        if (status != 0) break;
        r.pattern[i] = v;
        if (IZCH(int16_t{0}) == ')') break;
    }
    // Bracket and comma are passed over here already. ATTPAR32 tests for both again and takes them
    // only if they still stand on the line.
    if (IZCH(int16_t{0}) == ')') IZCH(int16_t{1});
    if (IZCH(int16_t{0}) == ',') IZCH(int16_t{1});
    return 0;
}

// The buffer takes 30 characters so that a name beyond the limit of 12 is noticed and answered
// with error 38. By then the name is already in r.text.
int16_t read_group(AttributeRecord& r) {
    char text[kTextLength];
    std::string t;
    const int16_t status = read_keyword(text, kTextLength, t);
    if (status != 0) return status;
    velk::set_field(r.text, kTextLength, t);
    return t.size() > static_cast<size_t>(kGroupNameLimit) ? kErrGroupName : int16_t{0};
}

// The identifier of a keyword, 0 when none begins with it.
int16_t identifier_of(const std::string& word, int16_t count, const uint8_t* table) {
    // An entry is a two-byte identifier followed by the keyword. Only as many characters as the
    // word has, at most 15, are compared, and case counts. Reordering the table therefore changes
    // what an ambiguous abbreviation means.
    const size_t n = std::min<size_t>(word.size(), kKeywordLength);
    for (int16_t i = 0; i < count; ++i) {
        const uint8_t* e = table + static_cast<std::ptrdiff_t>(i) * sitelib::kKeywordEntry;
        if (std::memcmp(e + 2, word.data(), n) == 0) return velk::get_i16(e);
    }
    return 0;
}

int16_t read_keyword_value(int16_t id, int16_t delimiter, int16_t mode, AttributeRecord& r) {
    switch (id) {
        case 2: return read_neutral(r);
        case 39: return read_symbol_number(r);
        case 71: return read_pattern(delimiter, r);
        case 72: return read_group(r);
        default: return read_field(field_of(id, (mode & kFactorMode) != 0), true, mode, r);
    }
}

// ---- the object list ----

constexpr int32_t kEntry = 54, kBlock = 4096, kEntryText = 40;
// An entry's 54 bytes hold the name at 0, the flags at 8, the text at 10, a word set to 0 at 50
// and the number at 52. In the flags, 1 is set on each new entry and 0x200 on one that was given a
// running number.
constexpr int16_t kNumbered = 0x200, kInList = 1;
constexpr int16_t kListError = -999;

// The counter is shared by all records of the process and outlives the calls. IOBJ32 sets it back
// to 0 in mode 3, provided numbering is in force.
int16_t& running_number() {
    static int16_t n = 0;
    return n;
}

// The address of entry n: the list lies in block memory and, as a block
// holds it, never runs past the end of the block its address lies in; 0
// for an entry outside it.
velk::addr32_t entry_address(const AttributeRecord& r, int32_t n) {
    const uint64_t start = r.object_list, area = block::block_area_start();
    if (start == 0 || area == 0 || start < area || n < 1) return 0;
    // Computed in 64 bits so that a large n cannot wrap round to a valid address. A list at the
    // start of a block has room for 4096 / 54 = 75 entries; entry 76 would end at byte 4104 and
    // gets address 0.
    const uint64_t at = start + static_cast<uint64_t>(n - 1) * kEntry;
    const uint64_t block_end = start - (start - area) % kBlock + kBlock;
    if (at + kEntry > block_end) return 0;
    return static_cast<velk::addr32_t>(at);
}

// False stands for both an entry outside the block and a negative result of the copy; callers
// treat them alike.
bool read_entry(const AttributeRecord& r, int32_t n, uint8_t* e) {
    const velk::addr32_t at = entry_address(r, n);
    return at != 0 && FBMEMC(at, velk::to_addr(e), int16_t{kEntry}) >= 0;
}

bool write_entry(const AttributeRecord& r, int32_t n, const uint8_t* e) {
    const velk::addr32_t at = entry_address(r, n);
    return at != 0 && FBMEMC(velk::to_addr(e), at, int16_t{kEntry}) >= 0;
}

void list_error(int16_t text) {
    const int16_t kind = 0, position = 0, length = 0, help = 0, object = 0;
    MLD_ALLG(kind, position, text, "", 0, length, help, object);
}

}  // namespace

// Searches the list from entry 1 and appends the name when it is missing. Mode 1 does not write to
// an existing entry; the other modes replace its text and may number it. `status` is set only when
// the list cannot be read or written (-999), so the caller has to preset it.
int16_t IOBJ32(const int16_t& mode, const char* name, int32_t name_len, const char* text, int32_t text_len,
               int16_t& status, AttributeRecord& r) {
    char key[kObjectName];
    velk::set_field(key, kObjectName, std::string(name, static_cast<size_t>(std::clamp(name_len, 0, kObjectName))));
    // Repeated lookups of the same name skip the search. Other modes must not take this way
    // because they have to write the entry.
    if (mode == kLookUpOnly && std::memcmp(key, r.last_object, kObjectName) == 0) return r.last_object_number;
    // Whether numbering is in force comes from the flags of the entry written last, so it is taken
    // before this call replaces them.
    const bool numbering = (r.last_object_flags & kNumbered) != 0;
    if (mode == 3 && numbering) running_number() = 0;
    uint8_t e[kEntry];
    int32_t n = 1;
    bool found = false;
    for (; n <= r.object_count; ++n) {
        if (!read_entry(r, n, e)) {
            status = kListError;
            list_error(kTxtListNotRead);
            return r.last_object_number;
        }
        if (std::memcmp(e, key, kObjectName) != 0) continue;
        found = true;
        const int16_t number = velk::get_i16(e + 52);
        r.last_object_number = number;
        std::memcpy(r.last_object, key, kObjectName);
        // A lookup has by now renewed the last name and number but leaves last_object_flags alone,
        // so it does not switch numbering on or off.
        if (mode == kLookUpOnly) return number;
        // A number once given is kept; only an entry still at 0 gets the next one.
        if (number == 0 && numbering) {
            velk::put_le16(e + 8, static_cast<uint16_t>(velk::get_i16(e + 8) | kNumbered));
            velk::put_le16(e + 52, static_cast<uint16_t>(++running_number()));
        }
        break;
    }
    if (!found) {
        std::memset(e, 0, sizeof e);
        std::memcpy(e, key, kObjectName);
        int16_t flags = kInList;
        // An entry appended by a lookup stays at number 0, and a later call in another mode can
        // still number it.
        if (numbering && mode != kLookUpOnly) {
            flags |= kNumbered;
            velk::put_le16(e + 52, static_cast<uint16_t>(++running_number()));
        }
        velk::put_le16(e + 8, static_cast<uint16_t>(flags));
        n = r.object_count + 1;
    }
    velk::set_field(reinterpret_cast<char*>(e + 10), kEntryText,
                    std::string(text, static_cast<size_t>(std::clamp(text_len, 0, kEntryText))));
    velk::put_le16(e + 50, 0);
    // Taken from the buffer again because the number may have been assigned just above.
    const int16_t number = velk::get_i16(e + 52);
    if (!write_entry(r, n, e)) {
        status = kListError;
        list_error(kTxtListNotWritten);
        return number;
    }
    // The count grows only after the entry is stored. Otherwise a failed write, such as entry 76
    // of a full block, would make each later search fail on an unreadable entry.
    if (!found) r.object_count = static_cast<int16_t>(n);
    std::memcpy(r.last_object, key, kObjectName);
    r.last_object_flags = velk::get_i16(e + 8);
    r.last_object_number = number;
    return number;
}

// Takes word, delimiter and value in turn until the line ends or something fails; values stored
// before an error stay in the record. "S:3,B:0.5" gives form 0 and error 0 with pen 3 and width
// 0.5, and an empty list leaves form at -1.
void ATTPAR32(const int16_t& mode, const int16_t& count, const uint8_t* keywords, int16_t& error, int16_t& form,
              AttributeRecord& record) {
    form = kFormNone;
    error = 0;
    for (;;) {
        char word[kWordLength];
        int16_t length = 0, delimiter = 0;
        KENNW(word, kWordLength, length, delimiter);
        // Tested before the length, so that the end of the list is a normal return and not error
        // 33.
        if (delimiter == kEndOfLine) return;
        if (length <= 0) {
            error = kErrNoWord;
            return;
        }
        if (delimiter != kColon && delimiter != kBracket) {
            error = kErrDelimiter;
            return;
        }
        const std::string w(word, static_cast<size_t>(std::min<int16_t>(length, kWordLength)));
        int16_t status = 0;
        // The length alone tells the two forms apart, so a keyword cannot be abbreviated to a
        // single letter.
        if (w.size() == 1) {
            if (form == kFormKeywords) {
                error = kErrMixed;
                return;
            }
            form = kFormLetters;
            const Field f = letter_field(w[0]);
            if (f == Field::kNone) {
                error = kErrUnknown;
                return;
            }
            // The plus is noted as bit 0 of sign_flags and the number is read after it.
            if (w[0] == 'G' && take_sign('+')) record.sign_flags |= 1;
            status = read_field(f, w[0] == 'P', mode, record);
        } else {
            if (form == kFormLetters) {
                error = kErrMixed;
                return;
            }
            form = kFormKeywords;
            const int16_t id = keywords != nullptr ? identifier_of(w, count, keywords) : int16_t{0};
            if (id == 0) {
                error = kErrUnknown;
                return;
            }
            status = read_keyword_value(id, delimiter, mode, record);
        }
        if (status != 0) {
            error = status;
            return;
        }
        // Most values are single, so the closing bracket is still on the line here. Both it and
        // the comma are optional.
        if (delimiter == kBracket && IZCH(int16_t{0}) == ')') IZCH(int16_t{1});
        if (IZCH(int16_t{0}) == ',') IZCH(int16_t{1});
    }
}

// The presets must be in place before the list is read, since a value that is not given keeps
// them. number_n, value_r, object, text, pattern and sign_flags are not reset here.
void ATT_VORB(const int16_t&, const int16_t& identifier, int16_t& status, AttributeRecord& record) {
    record.pen = 1;
    record.value_p = 0;
    record.value_f = 0;
    record.line_kind = 0;
    record.width = 0.0f;
    record.height = 1.0f;
    record.spacing = 1.0f;
    record.angle = 0.0f;
    switch (identifier) {
        case 7: record.width = record.height = kUnset; break;
        case 21: record.width = record.height = 0.2f; break;
        case 25: record.spacing = 0.1f; break;
        default: break;
    }
    status = 0;
}

// To be run once per list: it changes the record as well, and for identifier 7 with keywords a
// second run would swap width and height back. Form -1, the empty list, is treated like letters.
void ATT_WANDL(const int16_t& form, const int16_t& identifier, sitelib::RepresentationParameters& p, int16_t& status,
               AttributeRecord& r) {
    const bool keywords = form == kFormKeywords;
    if (identifier == 7) {
        if (!keywords) {
            if (r.width == kUnset) r.width = 0.0f;
            if (r.height == kUnset) r.height = 1.0f;
        } else {
            // The defaults are set crosswise because the values change places afterwards. Nothing
            // given ends as width 0 and height 1, just as with letters; a keyword width of 2 alone
            // ends as width 0 and height 2.
            if (r.width == kUnset) r.width = 1.0f;
            if (r.height == kUnset) r.height = 0.0f;
            std::swap(r.width, r.height);
        }
    } else if (identifier == 21) {
        // One size serves for both here: letters take it from the width, keywords from the height,
        // and the other value is overwritten even if the list gave it.
        if (!keywords)
            r.height = r.width;
        else
            r.width = r.height;
    }
    p.pen = r.pen;
    p.line_kind = r.line_kind;
    p.value_f = r.value_f;
    p.value_p = r.value_p;
    p.value_f2 = r.value_f;
    p.width = r.width;
    p.height = r.height;
    p.width2 = r.width;
    p.spacing = r.spacing;
    p.angle_gon = r.angle;
    status = 0;
}
