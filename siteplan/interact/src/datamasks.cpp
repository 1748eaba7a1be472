// The show masks per data type. Every field is bound to a copy of the
// record's value, so nothing typed reaches the record; a record file that
// had to be opened for a mask is closed again when the mask ends.
#include "sitelib/datamasks.h"

#include <cmath>
#include <cstring>

#include "block/heap.h"
#include "block/lvs.h"
#include "ptbase/pdb.h"
#include "ptmgr/pnfield.h"
#include "screen/keyfield.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "sitelib/tabedit.h"
#include "sitelib/files.h"
#include "sitelib/layers.h"
#include "sitelib/linerecords.h"
#include "sitelib/linetable.h"
#include "sitelib/pickers.h"
#include "sitelib/pointinfo.h"
#include "velk/choice.h"
#include "velk/datefields.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/help.h"
#include "velk/le.h"
#include "velk/mask.h"
#include "velk/msgbox.h"
#include "velk/ptext_screen.h"
#include "velk/texts.h"

namespace sitelib::datamask {
namespace {

// Shows stored groups, trees, symbols, texts, hatchings and embankments in masks. A ZEIG_ entry
// reads the record through RecordFile, puts layer names and the remembered mask place into a
// Source, and passes both to a show function, which returns -1 if the mask cannot be built and 0
// after it ran. The show functions bind values to a Form in field order, so their calls must match
// the mask's fields; after one failed binding the rest do nothing and finish() reports it. Buttons
// for further details end a run with a key, and a loop then reenters the mask.
constexpr int16_t kOkButton = 4049, kMoreButton = 4050, kInfoButton = 4056;
constexpr int16_t kSymbolWord = 4063, kObjectWord = 4064;
constexpr int16_t kNoLine = 4039, kNoPoint = 4040;
constexpr int16_t kPointInfoMode = 0x71;
constexpr int16_t kShowOnly = 0x0100;
constexpr int16_t kPointKey = 10001, kInfoKey = 10010;

// Shared by ZEIG_OBJ and show_group: while a group mask is up both return -1, so a group reached
// through a member table cannot open a second one.
bool g_group_open = false;

// PRFLAG(2) switches the coordinate fields between 4 and 3 decimals.
int16_t coordinate_decimals() { return PRFLAG(int16_t{2}) != 0 ? int16_t{4} : int16_t{3}; }

// One mask: opened at the remembered place with the help id cleared; its
// fields are bound in mask order. Closing remembers the place and restores
// the help id.
class Form {
  public:
    // ok() tells whether the mask opened. The old help id is kept even if it did not, because the
    // destructor puts it back in both cases.
    Form(int16_t text, Position& position) : position_(position), text_(text) {
        help_ = IHILFE(int16_t{0});
        mask_ = MSK_NEU(uint16_t{7}, text, position.row, position.column, int32_t{0});
        ok_ = mask_ > 0;
    }
    ~Form() {
        if (mask_ > 0) {
            // The place is taken over after a run, before MSK_LOE removes the mask. A mask that
            // failed during binding leaves the remembered place as it was.
            if (ran_) {
                position_.row = static_cast<int16_t>(BF_INFO(int16_t{1}) + 1);
                position_.column = static_cast<int16_t>(BF_INFO(int16_t{2}) + 1);
            }
            MSK_LOE(mask_);
        }
        IHILFE(help_);
    }
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    bool ok() const { return ok_; }
    int16_t next() const { return next_; }

    // Skips fields without binding anything, which keeps the numbering in step where a button or
    // value is left out.
    void empty(int16_t count = 1) {
        if (ok_) next_ = static_cast<int16_t>(next_ + count);
    }
    // value is handed on by address, so the buffer has to live until run() has returned. These
    // texts are blank-filled to a fixed length and have no terminating zero.
    void text(char* value, int16_t width, int16_t length) {
        bind(EDT_TEXT(int16_t{0}, width, int16_t{0}, int16_t{0}, velk::to_addr(value), length, int16_t{0}));
    }
    // size is the byte size of the bound variable, 2 for int16_t and 4 for int32_t; for real() it
    // is 4 for float and 8 for double. A mismatch would make the mask read beyond the value or cut
    // it short.
    void integer(void* value, int16_t width, int16_t size) {
        bind(EDT_INT(int16_t{0}, width, int16_t{0}, velk::to_addr(value), size, int16_t{0}));
    }
    void real(void* value, int16_t width, int16_t decimals, int16_t size) {
        bind(EDT_REAL(int16_t{0}, width, decimals, int16_t{0}, velk::to_addr(value), size, int16_t{0}));
    }
    void angle(double* value) { bind(MAF_WINK(int16_t{0x101}, velk::to_addr(value), int16_t{0})); }
    void yes_no(uint8_t* value) { bind(MAF_JANE(kShowOnly, velk::to_addr(value), int16_t{0}, int16_t{0})); }
    void choice(int16_t* value, int16_t text, int16_t width) {
        bind(EDK_PTX(kShowOnly, width, velk::to_addr(value), text, static_cast<int16_t>(width + 2), int16_t{0}));
    }
    // The code picker of the data type over two fields: code, designation.
    void code(int16_t type, int16_t* code, char* designation) {
        // designation must have room for 40 characters. It is bound with the code as a pair, so
        // this uses up two field numbers.
        if (!ok_) return;
        std::memset(designation, ' ', 40);
        bind(MAF_DKOD(int16_t{0x103}, type, velk::to_addr(code), velk::to_addr(designation), next_), 2);
    }
    void point(char* number, uint8_t* exists) {
        bind(MAF_PN(int16_t{0x101}, int16_t{0}, velk::to_addr(number), velk::to_addr(exists), int16_t{0}));
    }
    // A button of a button text on the next field.
    void button(int16_t text) {
        if (!ok_) return;
        uint8_t entry[screen::kButtonEntrySize] = {};
        // The entry read from the text supplies the handle in its first word. The field number and
        // 0xFFFF are patched in at bytes 2 and 4 before TASTDES gets it.
        if (PTX_LESB(text, int16_t{0}, entry, static_cast<int16_t>(sizeof entry)) != screen::kButtonEntrySize) {
            ok_ = false;
            return;
        }
        velk::put_le16(entry + 2, static_cast<uint16_t>(next_));
        velk::put_le16(entry + 4, 0xFFFF);
        if (MSK_FELD(int16_t{0x101}, velk::get_i16(entry), next_, mask_) < 0) {
            ok_ = false;
            return;
        }
        TASTDES(int16_t{0}, entry, int16_t{1});
        ++next_;
    }
    // The word of a text at the next field's place; the field stays empty.
    void label(int16_t text) {
        if (!ok_) return;
        int16_t row = 0, column = 0;
        MASKEP(next_, int16_t{-1}, row, column);
        PTEXTV(row, column, text);
        ++next_;
    }
    // The OK button after the fields: its field, or -1 when the mask failed.
    // A mask without a field for it gets the OK row on its last line.
    int16_t finish() {
        if (!ok_) return -1;
        // The word at byte 6 of the mask text is compared with the next field number: if it is 13
        // and 14 would be next, there is no field for the button and the row is drawn instead. The
        // returned number is the start field for run() in both cases.
        const int16_t ok = next_;
        uint8_t header[12] = {};
        if (PTX_LESB(text_, int16_t{0}, header, static_cast<int16_t>(sizeof header)) == sizeof header &&
            velk::get_i16(header + 6) < ok) {
            int16_t rows = 0, columns = 0;
            MSK_BLOCK(text_, rows, columns);
            TASTVERT(static_cast<int16_t>(rows - 1), int16_t{0}, columns, kOkButton, int16_t{15});
            return ok;
        }
        button(kOkButton);
        return ok_ ? ok : int16_t{-1};
    }
    // Runs the mask from the field; the key that ended it.
    int16_t run(int16_t field, int16_t mode = 1) {
        ran_ = true;
        // key carries the start field in and the ending key out. The 0 of a failed run matches no
        // button key, so the callers' loops end on it.
        int16_t key = field;
        // A mask that could not run ends with no key: nothing goes on.
        if (MSK_BEARB(mode, mask_, key) < 0) return 0;
        return key;
    }

  private:
    // On success the next number moves on by count. After a failure ok_ stays false and later
    // bindings return at once, which lets callers test finish() alone.
    void bind(int16_t handle, int16_t count = 1) {
        if (!ok_) return;
        if (handle <= 0 || MSK_FELD(count, handle, next_, mask_) < 0) {
            ok_ = false;
            return;
        }
        next_ = static_cast<int16_t>(next_ + count);
    }

    Position& position_;
    int16_t text_;
    int16_t help_ = 0;
    int16_t mask_ = 0;
    int16_t next_ = 1;
    bool ok_ = false;
    bool ran_ = false;
};

// A point of the point database by its reference: number and code.
struct Point {
    char number[16];
    uint8_t exists = 0;
    int16_t code = 0;
    char designation[40];
};
// Returns a blank point with exists = 0 for a reference of 0 or less or after a failed read. The
// number is blanked again then, since the read may have written part of it. The designation is
// left to the code picker.
Point point_of(int32_t reference) {
    Point p{};
    std::memset(p.number, ' ', sizeof p.number);
    std::memset(p.designation, ' ', sizeof p.designation);
    if (reference <= 0) return p;
    int32_t index = reference;
    double e = 0, n = 0, h = 0;
    int16_t attributes[14] = {};
    char remark[12];
    int16_t status = -1;
    PKTRDI(int16_t{4}, index, p.number, 16, e, n, h, attributes, remark, 12, status);
    if (status != 0) {
        std::memset(p.number, ' ', sizeof p.number);
        return p;
    }
    p.exists = 1;
    p.code = attributes[4];
    return p;
}

void point_info(const char* number16) {
    int32_t reference = 0;
    char number[16];
    std::memcpy(number, number16, sizeof number);
    LP_PKTINF32(kPointInfoMode, int32_t{0}, reference, number, 16);
}

void message(int16_t text) {
    MLD_ALLG(int16_t{0}, int16_t{4000}, text, nullptr, 0, int16_t{0}, int16_t{0}, int16_t{0});
}

// The layer's names and the record number, as every mask shows them.
struct Common {
    char name[14];
    char long_name[40];
    int32_t record;
    // The members are bound by address in fields(), which uses up three field numbers, so the
    // object has to outlive the run.
    explicit Common(const Source& s) : record(s.record) {
        std::memcpy(name, s.name, sizeof name);
        std::memcpy(long_name, s.long_name, sizeof long_name);
    }
    void fields(Form& f) {
        f.text(name, 14, 14);
        f.text(long_name, 40, 40);
        f.integer(&record, 6, 4);
    }
};

// Runs the mask from OK; the point key shows the point and the mask goes
// on at field `again`.
void run_with_point(Form& f, int16_t ok, const Point& p, bool with_point, int16_t again) {
    // Without a point the first key ends the mask. Otherwise the loop goes on until a key other
    // than kPointKey comes back.
    for (int16_t start = ok;;) {
        if (f.run(start) != kPointKey || !with_point) return;
        point_info(p.number);
        start = again;
    }
}

}  // namespace

// A positive reference selects the mask with point fields, otherwise the one with coordinates. The
// mask number and the bindings below have to agree on the fields that follow.
int16_t show_symbol(const Source& source, const SymbolRecord& s) {
    const bool with_point = s.reference > 0;
    Form f(with_point ? int16_t{4061} : int16_t{4062}, *source.position);
    if (!f.ok()) return -1;
    int16_t number = s.number, code = s.code;
    char path[28], designation[40];
    std::memcpy(path, s.path, sizeof path);
    float factor = s.height;
    // With the cosine as first argument the result is a quarter turn less the stored angle, a
    // direction counted from the y axis towards x: cosine 1 and sine 0 give pi/2, cosine 0 and
    // sine 1 give 0.
    double angle = std::atan2(static_cast<double>(s.cosine), static_cast<double>(s.sine));
    double x = s.x, y = s.y;
    Common common(source);
    Point p = point_of(s.reference);
    // A number from 1 up is shown as it is; otherwise the 28-character path takes the same field,
    // so the word before it changes too.
    f.label(number >= 1 ? kSymbolWord : kObjectWord);
    if (number >= 1)
        f.integer(&number, 8, 2);
    else
        f.text(path, 28, 28);
    f.code(6, &code, designation);
    f.real(&factor, 7, 2, 4);
    f.angle(&angle);
    common.fields(f);
    if (with_point) {
        f.point(p.number, &p.exists);
        f.button(kMoreButton);
        f.code(0, &p.code, p.designation);
    } else {
        f.real(&x, 12, coordinate_decimals(), 8);
        f.real(&y, 12, coordinate_decimals(), 8);
    }
    const int16_t ok = f.finish();
    if (ok < 0) return -1;
    run_with_point(f, ok, p, with_point, 8);
    return 0;
}

int16_t show_tree(const Source& source, const TreeRecord& t) {
    Form f(4068, *source.position);
    if (!f.ok()) return -1;
    char remark[80], designation[40];
    std::memcpy(remark, t.remark, sizeof remark);
    int16_t code = t.code;
    float crown = t.crown, trunk = t.trunk;
    Common common(source);
    Point p = point_of(t.reference);
    f.text(remark, 46, 80);
    f.code(4, &code, designation);
    f.real(&crown, 4, 1, 4);
    f.real(&trunk, 4, 1, 4);
    common.fields(f);
    f.point(p.number, &p.exists);
    f.button(kMoreButton);
    // The mask is the same with and without a point, so the else branch has to fill the two fields
    // that the code picker would take.
    if (t.reference > 0) {
        f.code(0, &p.code, p.designation);
    } else {
        p.code = -1;  // no point: -1 in the code's place, no designation
        f.integer(&p.code, 4, 2);
        f.text(p.designation, 40, 40);
    }
    const int16_t ok = f.finish();
    if (ok < 0) return -1;
    // The button is there without a point too: it tries the point
    // information and the mask goes on.
    run_with_point(f, ok, p, true, 7);
    return 0;
}

namespace {

// Kinds of group members in mask order: points, groups, lines, texts,
// embankments, symbols; -1 for a type the mask does not count.
int member_kind(int type) {
    // The result indexes counts and is the offset of key and button text, so its order is tied to
    // the mask layout and to member_table.
    switch (type) {
        case 0: return 0;
        case 2: return 1;
        case 1: return 2;
        case 13: return 3;
        case 11:
        case sitelib::kDataEmbankment: return 4;
        case 6: return 5;
        default: return -1;
    }
}

// A group's members of one kind in their table.
void member_table(int kind, int32_t count, const int32_t* references) {
    switch (kind) {
        case 0: TAB_PKT(int16_t{0}, count, references); break;
        case 1: TAB_OBJ(int16_t{1}, count, references); break;
        case 2: TAB_LZG(int16_t{0}, int16_t{4077}, count, references); break;
        case 3: TAB_TXT(int16_t{0}, count, references); break;
        case 4: TAB_LZG(int16_t{0}, int16_t{4079}, count, references); break;
        case 5: TAB_SYM(int16_t{0}, count, references); break;
        default: break;
    }
}

}  // namespace

int16_t show_group(const Source& source, const GroupRecord& g) {
    if (g_group_open) return -1;  // a group mask never opens inside another
    g_group_open = true;
    // Clears the flag on the early returns too. It is declared before the Form, so the mask is
    // closed before another group may open.
    struct Guard {
        ~Guard() { g_group_open = false; }
    } guard;
    Form f(4060, *source.position);
    if (!f.ok()) return -1;
    char text[78], designation[40];
    std::memcpy(text, g.text, sizeof text);
    int16_t code = g.code;
    Common common(source);
    // The stored count is limited to 0..kGroupMembers because it bounds the walk through members
    // and the fill of list below. The mask shows the limited number.
    const int16_t members = static_cast<int16_t>(g.count < 0 ? 0 : (g.count > kGroupMembers ? kGroupMembers : g.count));
    int16_t shown_members = members;
    // The data type is the top byte of a member reference: 0x0D000005 gives 13. The cast to
    // unsigned keeps a set top bit from being extended by the shift.
    auto type_of = [&](int i) { return static_cast<int>(static_cast<uint32_t>(g.members[i]) >> 24); };
    int16_t counts[6] = {};
    for (int i = 0; i < members; ++i) {
        const int kind = member_kind(type_of(i));
        if (kind >= 0) ++counts[kind];
    }
    f.text(text, 46, 78);
    f.code(2, &code, designation);
    common.fields(f);
    f.integer(&shown_members, 6, 2);
    // A kind takes two fields, its count at 8 + 2 * kind and its button after it. At a count of 0
    // the button is left out but its field number is still used.
    for (int kind = 0; kind < 6; ++kind) {
        f.integer(&counts[kind], 6, 2);
        if (counts[kind] > 0)
            f.button(static_cast<int16_t>(kMoreButton + kind));
        else
            f.empty();
    }
    const int16_t ok = f.finish();
    if (ok < 0) return -1;
    for (int16_t start = ok;;) {
        const int16_t key = f.run(start);
        // Keys 10001 to 10006 stand for kinds 0 to 5, and another key ends the mask. list gets the
        // references whole, type byte included. The mask goes on at the button pressed: kind 2
        // gives field 13.
        if (key < 10001 || key > 10006) break;
        const int kind = key - 10001;
        int32_t list[kGroupMembers] = {};
        int32_t n = 0;
        for (int i = 0; i < members; ++i)
            if (member_kind(type_of(i)) == kind) list[n++] = g.members[i];
        member_table(kind, n, list);
        start = static_cast<int16_t>(9 + 2 * kind);
    }
    return 0;
}

// Mask 4088 has no reference, 4087 shows reference coordinates and 4086 a database point. The
// first 20 fields are common to the three; the reference fields come between them and the text's
// own position.
int16_t show_text(const Source& source, const TextRecord& t) {
    const int32_t bits = t.style.attributes;
    const bool with_reference = (bits & kTextWithReference) != 0;
    const int16_t mask = !with_reference ? int16_t{4088} : (t.reference <= 0 ? int16_t{4087} : int16_t{4086});
    Form f(mask, *source.position);
    if (!f.ok()) return -1;
    char text[120], designation[40];
    std::memcpy(text, t.text, sizeof text);
    // The tail behind the text's characters is blanked: with 5 characters, 115 blanks follow. A
    // count outside 0 to 119 leaves the buffer as read.
    if (t.characters >= 0 && t.characters < 120)
        std::memset(text + t.characters, ' ', static_cast<size_t>(120 - t.characters));
    int16_t code = t.style.code;
    Common common(source);
    const double c = t.style.cosine, s = t.style.sine;
    double angle = c == 0.0 && s == 0.0 ? 0.0 : std::atan2(c, s);
    // Choices are put together from two attribute bits that need not be neighbours: flag takes
    // bits 8 and 12, so bit 12 alone gives 2. For reference_kind bit 15 wins with 2, and bit 14
    // counts only without it.
    auto bit = [&](int n) { return static_cast<int16_t>((bits >> n) & 1); };
    int16_t horizontal = static_cast<int16_t>(bit(0) + 2 * bit(1)),
            vertical = static_cast<int16_t>(bit(2) + 2 * bit(3));
    int16_t setting = static_cast<int16_t>(bit(5) + 2 * bit(6)), flag = static_cast<int16_t>(bit(8) + 2 * bit(12));
    int16_t reference_kind = bit(15) != 0 ? int16_t{2} : bit(14);
    uint8_t spaced = static_cast<uint8_t>(bit(4)), proportional = static_cast<uint8_t>(bit(13)),
            fixed = static_cast<uint8_t>(bit(16)), box = static_cast<uint8_t>(bit(9));
    int16_t font = t.style.font;
    float height = t.style.size, scaling = t.style.width;
    // second_size is treated as the tangent of the slant with the sign turned round: 1 is shown as
    // -pi/4.
    double slant = -std::atan(static_cast<double>(t.style.second_size));
    double rx = t.reference_x, ry = t.reference_y, px = t.x, py = t.y;
    Point p = point_of(mask == 4086 ? t.reference : 0);
    const int16_t decimals = coordinate_decimals();
    f.text(text, 46, 120);
    f.code(13, &code, designation);
    common.fields(f);
    f.angle(&angle);
    f.choice(&horizontal, 4090, 6);
    f.choice(&vertical, 4091, 6);
    f.yes_no(&spaced);
    f.choice(&setting, 4092, 12);
    f.integer(&font, 2, 2);
    f.real(&height, 6, 2, 4);
    f.angle(&slant);
    f.yes_no(&proportional);
    f.yes_no(&fixed);
    f.real(&scaling, 6, 2, 4);
    f.choice(&flag, 4093, 13);
    f.yes_no(&box);
    f.choice(&reference_kind, 4094, 7);
    if (mask == 4087) {
        f.real(&rx, 12, decimals, 8);
        f.real(&ry, 12, decimals, 8);
    } else if (mask == 4086) {
        f.point(p.number, &p.exists);
        f.button(kMoreButton);
        f.code(0, &p.code, p.designation);
    }
    f.real(&px, 12, decimals, 8);
    f.real(&py, 12, decimals, 8);
    const int16_t ok = f.finish();
    if (ok < 0) return -1;
    run_with_point(f, ok, p, mask == 4086, ok);
    return 0;
}

// Serves masks with little more than a code and a count. It runs once from field 1 with mode 0,
// where the other masks start on the OK field with mode 1, and the ending key is ignored.
int16_t show_counted(int16_t mask, const Source& source, int16_t type, int16_t code, int32_t count) {
    Form f(mask, *source.position);
    if (!f.ok()) return -1;
    char designation[40];
    Common common(source);
    int32_t shown = count;
    f.code(type, &code, designation);
    common.fields(f);
    f.integer(&shown, 6, 4);
    const int16_t ok = f.finish();
    if (ok < 0) return -1;
    f.run(1, 0);
    return 0;
}

// parameters must hold at least 20 bytes, the last word being read at offset 18. Lines and
// hatching are shown through actions, so this function needs no access to the record files.
int16_t show_embankment(const Source& source, int16_t code, const Edge& upper, const Edge& lower,
                        const uint8_t* parameters, EmbankmentActions& actions) {
    Form f(4038, *source.position);
    if (!f.ok()) return -1;
    char designation[40];
    int16_t shown_code = code;
    Common common(source);
    const int16_t flags = velk::get_i16(parameters + 2);
    int16_t method = velk::get_i16(parameters + 4);
    float value = velk::get_f32(parameters + 6);
    const float stored_least = velk::get_f32(parameters + 10), stored_most = velk::get_f32(parameters + 14);
    float least = 2.0f * stored_least, most = 2.0f * stored_most;
    int16_t ends = static_cast<int16_t>(flags & 3);
    const int16_t direction_kind = velk::get_i16(parameters + 18);
    // Kinds 3 and 4 are shown as entry 1 whatever the flags say; otherwise the flag value 4
    // decides between 2 (clear) and 3 (set).
    int16_t direction =
        direction_kind == 3 || direction_kind == 4 ? int16_t{1} : ((flags & 4) == 0 ? int16_t{2} : int16_t{3});
    f.code(11, &shown_code, designation);
    common.fields(f);

    // An edge line: its button, code, end points and their buttons.
    struct EdgeFields {
        int16_t code;
        char designation[40];
        Point first, last;
        char blank[40];
    } edges[2];
    const Edge* edge_of[2] = {&upper, &lower};
    // An edge takes seven fields, read or not: button, code, designation, then number and button
    // for both points. The upper edge starts at field 6 and the lower at 13, figures the key loop
    // depends on.
    for (int e = 0; e < 2; ++e) {
        const Edge& in = *edge_of[e];
        EdgeFields& out = edges[e];
        out.code = in.code;
        std::memset(out.blank, ' ', sizeof out.blank);
        out.first = point_of(in.read ? in.first : 0);
        out.last = point_of(in.read ? in.last : 0);
        const auto button = static_cast<int16_t>(kMoreButton + 3 * e);
        f.button(button);
        if (in.read) {
            f.code(in.type, &out.code, out.designation);
            for (Point* p : {&out.first, &out.last}) {
                if (p->exists != 0)
                    f.point(p->number, &p->exists);
                else
                    f.text(p->number, 16, 16);
                f.button(static_cast<int16_t>(button + (p == &out.first ? 1 : 2)));
            }
        } else {
            f.text(out.blank, 4, 4);
            f.text(out.designation, 40, 40);
            std::memset(out.designation, ' ', sizeof out.designation);
            f.text(out.first.number, 16, 16);
            f.empty();
            f.text(out.last.number, 16, 16);
            f.empty();
        }
    }
    f.choice(&method, 4041, 27);
    // Limits are stored halved; at their stored defaults (0 and 100000)
    // they are not shown.
    const bool limited = stored_least > 0.0f || stored_most < 100000.0f;
    const auto limits = [&] {
        if (!limited) {
            f.empty(4);
            return;
        }
        f.label(4044);
        f.real(&least, 10, 1, 4);
        f.label(4045);
        f.real(&most, 10, 1, 4);
    };
    // Methods 1 to 3 show no limits; 2 and 3 their factor or distance.
    switch (method) {
        // Each case uses up six fields, limits() counting as four, so the ends choice lands on the
        // same field for every method. A new case has to do likewise.
        case 1: f.empty(6); break;
        case 2:
        case 3:
            f.empty(2);
            f.label(method == 3 ? int16_t{4043} : int16_t{4042});
            f.real(&value, 10, 1, 4);
            f.empty(2);
            break;
        case 5:
            f.label(4042);
            f.real(&value, 6, 2, 4);
            limits();
            break;
        default:
            f.empty(2);
            limits();
            break;
    }
    f.choice(&ends, 4047, 11);
    f.choice(&direction, 4048, 26);
    const int16_t info = f.next();
    f.button(kInfoButton);
    const int16_t ok = f.finish();
    if (ok < 0) return -1;
    for (int16_t start = ok;;) {
        const int16_t key = f.run(start);
        if (key == kInfoKey) {
            actions.hatching();
            start = info;
            continue;
        }
        if (key < 10001 || key > 10006) break;
        // Three keys belong to an edge: 10005 gives e = 1 and which = 1, the first point of the
        // lower line.
        const int e = (key - 10001) / 3, which = (key - 10001) % 3;
        const Edge& in = *edge_of[e];
        if (which == 0) {
            if (in.record <= 0)
                message(kNoLine);
            else
                actions.line(e);
            start = e == 0 ? int16_t{6} : int16_t{13};
        } else {
            const Point& p = which == 1 ? edges[e].first : edges[e].last;
            if (p.exists == 0)
                message(kNoPoint);
            else
                point_info(p.number);
            // The field of the button pressed: 10 or 12 for the upper edge, 17 or 19 for the
            // lower.
            start = static_cast<int16_t>((e == 0 ? 8 : 15) + 2 * which);
        }
    }
    return 0;
}

}  // namespace sitelib::datamask

using namespace sitelib::datamask;

namespace {

// One place per data type, kept while the program runs. Form writes the last place back through
// the pointer in Source.
Position g_groups{3989, 1000}, g_trees{3987, 1000}, g_symbols{3987, 1000}, g_embankments{3975, 1000},
    g_hatchings{4012, 1000}, g_texts{3983, 1000};

// The record file of the data type and layer: one already open is used as
// it is; one opened here is closed again when the mask is done.
class RecordFile {
  public:
    RecordFile(int16_t type, int16_t layer) {
        int16_t l = layer;
        handle_ = MDVERW(int16_t{10}, type, l, uint8_t{0});
        if (handle_ > 0) return;
        // The layer is set again in case the first call changed it.
        l = layer;
        handle_ = MDVERW(int16_t{2}, type, l, uint8_t{1});
        opened_ = handle_ > 0;
    }
    ~RecordFile() { close(); }
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    int16_t handle() const { return handle_ > 0 ? handle_ : int16_t{0}; }
    void close() {
        // Opened for reading: nothing to lose.
        if (opened_) (void)MDVZU(int16_t{1}, handle_);
        opened_ = false;
    }

  private:
    int16_t handle_ = 0;
    bool opened_ = false;
};

// position is kept as a pointer and written when the mask closes, so it has to outlive the Source;
// the callers pass the globals above. If SCH_DATEN fails, both names are blank.
Source source_of(int16_t layer, int32_t record, Position& position) {
    Source s{};
    std::memset(s.name, ' ', sizeof s.name);
    std::memset(s.long_name, ' ', sizeof s.long_name);
    int16_t l = layer, drawn = 0;
    if (SCH_DATEN(int16_t{0}, l, s.name, 14, s.long_name, 40, drawn) != 0) {
        std::memset(s.name, ' ', sizeof s.name);
        std::memset(s.long_name, ' ', sizeof s.long_name);
    }
    s.record = record;
    s.position = &position;
    return s;
}

// Record numbers of the record routines are 16-bit.
bool readable(int32_t record) { return record >= 1 && record <= 32767; }

// Reads one record with mode 0 and shows it.
template <typename Record, typename Read, typename Show>
int16_t show_stored(int16_t type, int16_t layer, int32_t record, Position& position, Read read, Show show) {
    // The file stays open while the mask is shown and is closed at the end of the inner block,
    // before the help id is restored. The result stays -1 if the file, the record number or the
    // read fails. The number is narrowed after readable() has passed it; 32768 would turn
    // negative.
    const int16_t help = IHILFE(int16_t{0});
    int16_t result = -1;
    {
        RecordFile file(type, layer);
        if (file.handle() > 0 && readable(record)) {
            Record r{};
            int16_t mode = 0, n = static_cast<int16_t>(record), code = 0;
            if (read(mode, file.handle(), n, code, r) == 0) result = show(source_of(layer, record, position), r);
        }
    }
    IHILFE(help);
    return result;
}

}  // namespace

int16_t ZEIG_OBJ(const int16_t&, const int16_t& layer, const int32_t& record) {
    if (g_group_open) return -1;
    return show_stored<sitelib::GroupRecord>(2, layer, record, g_groups, OBJ_LES32, show_group);
}

int16_t ZEIG_BAM(const int16_t&, const int16_t& layer, const int32_t& record) {
    return show_stored<sitelib::TreeRecord>(4, layer, record, g_trees, BAUM_LES32, show_tree);
}

int16_t ZEIG_SYM(const int16_t&, const int16_t& layer, const int32_t& record) {
    return show_stored<sitelib::SymbolRecord>(6, layer, record, g_symbols, SYMB_LES32, show_symbol);
}

int16_t ZEIG_TXT(const int16_t&, const int16_t& layer, const int32_t& record) {
    return show_stored<sitelib::TextRecord>(13, layer, record, g_texts, TXT_DLES32, show_text);
}

// The reader delivers the strokes along with the header, so a heap buffer of 32 bytes for each of
// kHatchingStrokes is needed although the mask shows just their number. It is freed whether or not
// the read worked.
int16_t ZEIG_BPOL(const int16_t&, const int16_t& layer, const int32_t& record) {
    const int16_t help = IHILFE(int16_t{0});
    int16_t result = -1;
    velk::addr32_t strokes = 0;
    if (HEAP_ALLO4(int32_t{sitelib::kHatchingStrokes} * 32, strokes) == 0 && strokes != 0) {
        RecordFile file(111, layer);
        sitelib::HatchingHeader h{};
        int16_t mode = 0, n = static_cast<int16_t>(record), code = 0;
        if (file.handle() > 0 && readable(record) &&
            BPOL_LES_WC(mode, file.handle(), n, h, velk::from_addr<sitelib::Stroke>(strokes), code) == 0) {
            const int16_t count = h.strokes < 0 ? int16_t{0} : h.strokes;
            result = show_counted(4066, source_of(layer, record, g_hatchings), 11, h.code, count);
        }
        HEAP_FREE(strokes);
    }
    IHILFE(help);
    return result;
}

namespace {

// An edge line of the definition entry (32 bytes: data type, layer, record).
bool read_edge(uint8_t* half, int32_t first, int32_t last, Edge& edge) {
    // Returns false when the file cannot be opened or memory is short, and the caller then shows
    // no mask. An unreadable definition returns true without setting edge.read, and the caller's
    // 32 bytes are zeroed, so the mask appears with that edge blank.
    edge = Edge{};
    const int16_t type = velk::get_i16(half), layer = velk::get_i16(half + 2);
    const int32_t record = velk::get_i32(half + 4);
    edge.type = type;
    RecordFile file(type, layer);
    if (file.handle() <= 0) return false;
    // The definition's work area from the private heap; short memory shows
    // nothing rather than an edge taken as unreadable.
    const block::HeapBlock area(sizeof(sitelib::LineWork));
    if (!area) return false;
    auto* const work = area.get<sitelib::LineWork>();
    std::memset(work, 0, sizeof *work);
    int16_t mode = 0, n = static_cast<int16_t>(record), flags = 0;
    if (readable(record) && PDEF_LES32(mode, file.handle(), n, *work, flags) == 0) {
        edge.read = true;
        edge.code = sitelib::line_code(*work);
        edge.record = record;
        edge.first = first;
        edge.last = last;
    } else {
        std::memset(half, 0, 32);
    }
    return true;
}

class StoredActions : public EmbankmentActions {
  public:
    // The 80 bytes are two halves of 32 and four point references. They are copied after read_edge
    // has run, so a half zeroed there is zero here too.
    StoredActions(int16_t layer, int32_t record, const uint8_t* entry) : layer_(layer), record_(record) {
        std::memcpy(entry_, entry, sizeof entry_);
    }
    void line(int edge) override {
        const uint8_t* half = entry_ + 32 * edge;
        const int16_t layer = velk::get_i16(half + 2);
        const int32_t record = velk::get_i32(half + 4);
        LP_ZGPOL(int16_t{0}, layer, record);
    }
    void hatching() override { ZEIG_BPOL(int16_t{0}, layer_, record_); }

  private:
    int16_t layer_;
    int32_t record_;
    uint8_t entry_[80];
};

}  // namespace

// If no usable list can be read, the record is shown as a hatching instead. The embankment file is
// closed before the mask opens, as the list then holds what is needed.
int16_t ZEIG_BOE(const int16_t&, const int16_t& layer, const int32_t& record) {
    uint8_t list[sitelib::kEmbankmentBytes] = {};
    LvsControl control{};
    bool read = false;
    {
        RecordFile file(11, layer);
        if (file.handle() > 0 && readable(record) && LVS_INI(control, velk::to_addr(list), int16_t{300}) >= 0) {
            sitelib::BufferDescriptor d{velk::to_addr(list), int16_t{300}, 0};
            int16_t mode = 0, n = static_cast<int16_t>(record), code = 0;
            if (BDEF_LES(mode, file.handle(), n, d, code) == 0 && d.length >= 1 && d.length <= 300) {
                control.used = d.length;
                // A list read short of its end mark is closed where it stops.
                if (list[control.used - 1] != 0) {
                    // A full list gives up its last byte for the mark: 300 used becomes 299, the
                    // zero goes to index 299 and used is 300 again. At 40 bytes the zero goes to
                    // index 40 and used becomes 41.
                    if (control.used >= 300) control.used = 299;
                    list[control.used] = 0;
                    control.used = static_cast<int16_t>(control.used + 1);
                }
                read = true;
            }
        }
    }
    if (!read) return ZEIG_BPOL(int16_t{0}, layer, record);
    // Cleared beforehand, so bytes that LVS_ALLG does not fill read as 0. Entry 100 holds the
    // code, entry 1 the two edge lines with their end points, entry 10 the parameters.
    uint8_t code_bytes[2] = {}, entry[80] = {}, parameters[20] = {};
    LVS_ALLG(int16_t{257}, control, int16_t{0}, int16_t{100}, velk::to_addr(code_bytes), int16_t{2});
    LVS_ALLG(int16_t{257}, control, int16_t{0}, int16_t{1}, velk::to_addr(entry), int16_t{80});
    LVS_ALLG(int16_t{257}, control, int16_t{0}, int16_t{10}, velk::to_addr(parameters), int16_t{20});
    const int16_t help = IHILFE(int16_t{0});
    Edge upper, lower;
    int16_t result = -1;
    // The lower edge is read only if the upper one returned true. The point references are at
    // bytes 64 to 79, outside the halves that read_edge may clear.
    if (read_edge(entry, velk::get_i32(entry + 64), velk::get_i32(entry + 68), upper) &&
        read_edge(entry + 32, velk::get_i32(entry + 72), velk::get_i32(entry + 76), lower)) {
        StoredActions actions(layer, record, entry);
        result = show_embankment(source_of(layer, record, g_embankments), velk::get_i16(code_bytes), upper, lower,
                                 parameters, actions);
    }
    IHILFE(help);
    return result;
}
