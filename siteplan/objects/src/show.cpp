// The show masks of symbol, tree, group and text objects: the held record
// (saved or not) in the site plan's show mask of its data type. Every field
// shows a copy, so nothing typed reaches the held record or the file.
#include <cmath>
#include <cstring>
#include <string>

#include "filesys/dll.h"
#include "objects_internal.h"
#include "ptbase/pdb.h"
#include "screen/window.h"
#include "sitelib/codes.h"
#include "sitelib/pointinfo.h"
#include "velk/buttons.h"
#include "velk/choice.h"
#include "velk/datefields.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/help.h"
#include "velk/le.h"
#include "velk/mask.h"
#include "velk/msgbox.h"
#include "velk/ptext_screen.h"
#include "ptmgr/pnfield.h"

namespace sitelib::objects {

namespace {

constexpr int16_t kOkButton = 4049, kFirstMemberButton = 4050;
constexpr int16_t kSymbolWord = 4063, kObjectWord = 4064;
constexpr int16_t kPointInfoMode = 0x71;
constexpr int16_t kDisabled = 0x0100;

struct Position {
    int16_t row, column;
};
Position& position_of(int16_t type) {
    static Position symbols{3987, 1000}, trees{3987, 1000}, groups{3989, 1000}, texts{3983, 1000},
        hatchings{4012, 1000};
    switch (type) {
        case 6: return symbols;
        case 4: return trees;
        case 2: return groups;
        case 111: return hatchings;
        default: return texts;
    }
}

bool& group_open() {
    static bool open = false;
    return open;
}

template <typename T>
T bound_routine(const char* name) {
    return reinterpret_cast<T>(static_cast<uintptr_t>(filesys::loaded_routine("_SITELIB.DLL", name)));
}

using CodeField = int16_t (*)(const int16_t& flags, const int16_t& type, const velk::addr32_t& code,
                              const velk::addr32_t& designation, const int16_t& field);
using MemberList = int16_t (*)(const int16_t& mode, const int16_t& count, const uint8_t* references,
                               const int16_t& title);

// One show mask: opened at the class's last position with the help id
// cleared; closing remembers the position and restores the help id.
class Form {
  public:
    Form(int16_t text, Position& position) : position_(position) {
        help_ = IHILFE(int16_t{0});
        const uint16_t flags = 7;
        mask_ = MSK_NEU(flags, text, position.row, position.column, int32_t{0});
        ok_ = mask_ > 0;
    }
    ~Form() {
        if (mask_ > 0) {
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

    void bind(int16_t handle, int16_t count = 1) {
        if (!ok_) return;
        if (handle <= 0) {
            ok_ = false;
            return;
        }
        next_ = MSK_FELD(count, handle, next_, mask_);
    }
    void empty(int16_t count = 1) {
        if (ok_) next_ = MSK_FELD(count, int16_t{0}, next_, mask_);
    }
    void text(char* value, int16_t width, int16_t length) {
        bind(EDT_TEXT(int16_t{0}, width, int16_t{0}, int16_t{0}, velk::to_addr(value), length, int16_t{0}));
    }
    void integer(void* value, int16_t width, int16_t size) {
        bind(EDT_INT(int16_t{0}, width, int16_t{0}, velk::to_addr(value), size, int16_t{0}));
    }
    void real(void* value, int16_t width, int16_t decimals, int16_t size) {
        bind(EDT_REAL(int16_t{0}, width, decimals, int16_t{0}, velk::to_addr(value), size, int16_t{0}));
    }
    void angle(double* value) { bind(MAF_WINK(int16_t{0x101}, velk::to_addr(value), int16_t{0})); }
    void yes_no(uint8_t* value) { bind(MAF_JANE(kDisabled, velk::to_addr(value), int16_t{0}, int16_t{0})); }
    void choice(int16_t* value, int16_t text, int16_t width) {
        bind(EDK_PTX(kDisabled, width, velk::to_addr(value), text, static_cast<int16_t>(width + 2), int16_t{0}));
    }
    // The code picker of the site plan, or the code and its designation.
    void code(int16_t type, int16_t* code, char* designation) {
        if (!ok_) return;
        std::memset(designation, ' ', 40);
        if (const auto picker = bound_routine<CodeField>("MAF_DKOD")) {
            const int16_t h = picker(int16_t{0x103}, type, velk::to_addr(code), velk::to_addr(designation), next_);
            if (h > 0) {
                bind(h, 2);
                return;
            }
        }
        int16_t c = *code, status = 0;
        DK_LES(int16_t{0}, type, c, designation, 40, status);
        if (status != 0) std::memset(designation, ' ', 40);
        integer(code, 4, 2);
        text(designation, 40, 40);
    }
    void point(char* number, uint8_t* exists) {
        bind(MAF_PN(int16_t{0x101}, int16_t{0}, velk::to_addr(number), velk::to_addr(exists), int16_t{0}));
    }
    void button(int16_t text) {
        if (!ok_) return;
        const int16_t n = MSK_TAST(int16_t{0}, text, next_, mask_);
        if (n < 0) {
            ok_ = false;
            return;
        }
        next_ = n;
    }
    // Runs the mask from the field; the key that ended it.
    int16_t run(int16_t field) {
        ran_ = true;
        int16_t key = field;
        MSK_BEARB(int16_t{1}, mask_, key);
        return key;
    }

  private:
    Position& position_;
    int16_t help_ = 0;
    int16_t mask_ = 0;
    int16_t next_ = 1;
    bool ok_ = false;
    bool ran_ = false;
};

// The layer's names as the layer object holds them.
struct LayerNames {
    char name[14];
    char long_name[40];
};
LayerNames layer_names(int16_t layer_object) {
    LayerNames n{};
    std::memset(&n, ' ', sizeof n);
    uint8_t r[66] = {};
    if (layer_object > 0 && LP_SHIDLES(int16_t{0}, layer_object, r) == 0) {
        std::memcpy(n.name, r + 2, 14);
        std::memcpy(n.long_name, r + 16, 40);
    }
    return n;
}

// A point of the point database by reference: number and code.
struct PointData {
    char number[16];
    uint8_t exists = 0;
    int16_t code = 0;
    char designation[40];
};
PointData point_data(int32_t reference) {
    PointData p{};
    std::memset(p.number, ' ', sizeof p.number);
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

void point_info(const PointData& p) {
    int32_t reference = 0;
    char number[16];
    std::memcpy(number, p.number, sizeof number);
    LP_PKTINF32(kPointInfoMode, int32_t{0}, reference, number, 16);
}

int16_t coordinate_decimals() { return PRFLAG(int16_t{2}) != 0 ? int16_t{4} : int16_t{3}; }

// The word stands at the field's own place; the field stays empty.
void write_label(Form& f, int16_t text) {
    int16_t row = 0, column = 0;
    MASKEP(f.next(), int16_t{-1}, row, column);
    if (row != 0 || column != 0) PTEXTV(row, column, text);
    f.empty();
}

// Adds the OK key after the fields: its field, or -1 when the mask failed.
int16_t add_ok(Form& f) {
    const int16_t ok = f.next();
    f.button(kOkButton);
    return f.ok() ? ok : int16_t{-1};
}

// Runs the mask from the OK key; the point key (10001) shows the point's
// data, when it has one, and the mask goes on at field `again`.
int32_t run_with_point(Form& f, int16_t ok, const PointData& p, bool with_point, int16_t again) {
    for (int16_t start = ok;;) {
        if (f.run(start) != 10001 || !with_point) break;
        point_info(p);
        start = again;
    }
    return 0;
}

}  // namespace

int32_t show_symbol(const DaoHead& h, const uint8_t* record) {
    uint8_t d[kSymbolData];
    std::memcpy(d, record, sizeof d);
    const int32_t reference = velk::get_i32(d + 4);
    Form f(reference > 0 ? int16_t{4061} : int16_t{4062}, position_of(6));
    if (!f.ok()) return -1;
    int16_t number = velk::get_i16(d + 2), code = velk::get_i16(d);
    char path[28], designation[40];
    std::memcpy(path, d + 44, sizeof path);
    float factor = velk::get_f32(d + 16);
    double angle = std::atan2(static_cast<double>(velk::get_f32(d + 36)), static_cast<double>(velk::get_f32(d + 40)));
    LayerNames names = layer_names(h.layer_object);
    int32_t current = h.record;
    double x = velk::get_f64(d + 20), y = velk::get_f64(d + 28);
    PointData p = point_data(reference);
    write_label(f, number >= 1 ? kSymbolWord : kObjectWord);
    if (number >= 1)
        f.integer(&number, 8, 2);
    else
        f.text(path, 28, 28);
    f.code(6, &code, designation);
    f.real(&factor, 7, 2, 4);
    f.angle(&angle);
    f.text(names.name, 14, 14);
    f.text(names.long_name, 40, 40);
    f.integer(&current, 6, 4);
    if (reference > 0) {
        f.point(p.number, &p.exists);
        f.button(kFirstMemberButton);
        f.code(0, &p.code, p.designation);
    } else {
        f.real(&x, 12, coordinate_decimals(), 8);
        f.real(&y, 12, coordinate_decimals(), 8);
    }
    const int16_t ok = add_ok(f);
    if (ok < 0) return -1;
    return run_with_point(f, ok, p, reference > 0, 8);
}

int32_t show_tree(const DaoHead& h, const uint8_t* record) {
    uint8_t d[kTreeData];
    std::memcpy(d, record, sizeof d);
    Form f(4068, position_of(4));
    if (!f.ok()) return -1;
    char remark[80], designation[40];
    std::memcpy(remark, d + 54, sizeof remark);
    int16_t code = velk::get_i16(d);
    float crown = velk::get_f32(d + 4), trunk = velk::get_f32(d + 8);
    LayerNames names = layer_names(h.layer_object);
    int32_t current = h.record;
    const int32_t reference = velk::get_i32(d + 50);
    PointData p = point_data(reference);
    f.text(remark, 46, 80);
    f.code(4, &code, designation);
    f.real(&crown, 4, 1, 4);
    f.real(&trunk, 4, 1, 4);
    f.text(names.name, 14, 14);
    f.text(names.long_name, 40, 40);
    f.integer(&current, 6, 4);
    f.point(p.number, &p.exists);
    f.button(kFirstMemberButton);
    if (reference > 0) {
        f.code(0, &p.code, p.designation);
    } else {
        p.code = -1;
        std::memset(p.designation, ' ', sizeof p.designation);
        f.integer(&p.code, 4, 2);
        f.text(p.designation, 40, 40);
    }
    const int16_t ok = add_ok(f);
    if (ok < 0) return -1;
    return run_with_point(f, ok, p, reference > 0, 7);
}

int32_t show_group(const DaoHead& h, const uint8_t* record) {
    if (group_open()) return -1;
    uint8_t d[kGroupData];
    std::memcpy(d, record, sizeof d);
    group_open() = true;
    struct Guard {
        ~Guard() { group_open() = false; }
    } guard;
    Form f(4060, position_of(2));
    if (!f.ok()) return -1;
    char text[78], designation[40];
    std::memcpy(text, d + 28, sizeof text);
    int16_t code = velk::get_i16(d);
    LayerNames names = layer_names(h.layer_object);
    int32_t current = h.record;
    const int16_t k = velk::get_i16(d + 106);
    int16_t members = static_cast<int16_t>(k < 0 ? 0 : (k > 50 ? 50 : k));
    // Points, groups, lines, texts, embankments, symbols.
    auto kind_of = [](int8_t type) {
        switch (type) {
            case 0: return 0;
            case 2: return 1;
            case 1: return 2;
            case 13: return 3;
            case 11:
            case 111: return 4;
            case 6: return 5;
            default: return -1;
        }
    };
    int16_t counts[6] = {};
    for (int16_t i = 0; i < members; ++i) {
        const int kind = kind_of(static_cast<int8_t>(d[108 + 4 * i + 3]));
        if (kind >= 0) ++counts[kind];
    }
    f.text(text, 46, 78);
    f.code(2, &code, designation);
    f.text(names.name, 14, 14);
    f.text(names.long_name, 40, 40);
    f.integer(&current, 6, 4);
    f.integer(&members, 6, 2);
    for (int kind = 0; kind < 6; ++kind) {
        f.integer(&counts[kind], 6, 2);
        if (counts[kind] > 0)
            f.button(static_cast<int16_t>(kFirstMemberButton + kind));
        else
            f.empty();
    }
    const int16_t ok = add_ok(f);
    if (ok < 0) return -1;
    static const char* const lists[6] = {"TAB_PKT", "TAB_OBJ", "TAB_LZG", "TAB_TXT", "TAB_LZG", "TAB_SYM"};
    static const int16_t modes[6] = {0, 1, 0, 0, 0, 0}, titles[6] = {0, 0, 4077, 0, 4079, 0};
    for (int16_t start = ok;;) {
        const int16_t key = f.run(start);
        if (key < 10001 || key > 10006) break;
        const int kind = key - 10001;
        uint8_t list[50 * 4] = {};
        int16_t n = 0;
        for (int16_t i = 0; i < members; ++i)
            if (kind_of(static_cast<int8_t>(d[108 + 4 * i + 3])) == kind)
                std::memcpy(list + 4 * n++, d + 108 + 4 * i, 4);
        if (const auto show = bound_routine<MemberList>(lists[kind])) show(modes[kind], n, list, titles[kind]);
        start = static_cast<int16_t>(9 + 2 * kind);
    }
    return 0;
}

int32_t show_text(const DaoHead& h, const uint8_t* record) {
    uint8_t d[kTextData];
    std::memcpy(d, record, sizeof d);
    const int32_t bits = velk::get_i32(d + 46);
    const int32_t reference = velk::get_i32(d + 8);
    const bool with_reference = (bits & (1 << 11)) != 0;
    const int16_t mask = !with_reference ? int16_t{4088} : (reference <= 0 ? int16_t{4087} : int16_t{4086});
    Form f(mask, position_of(13));
    if (!f.ok()) return -1;
    char text[120], designation[40];
    std::memcpy(text, d + 84, sizeof text);
    const int16_t length = velk::get_i16(d + 82);
    if (length >= 0 && length < 120) std::memset(text + length, ' ', static_cast<size_t>(120 - length));
    int16_t code = velk::get_i16(d + 44);
    LayerNames names = layer_names(h.layer_object);
    int32_t current = h.record;
    const double c = velk::get_f32(d + 64), s = velk::get_f32(d + 68);
    double angle = c == 0.0 && s == 0.0 ? 0.0 : std::atan2(c, s);
    auto bit = [&](int n) { return static_cast<int16_t>((bits >> n) & 1); };
    int16_t horizontal = static_cast<int16_t>(bit(0) + 2 * bit(1)),
            vertical = static_cast<int16_t>(bit(2) + 2 * bit(3));
    int16_t setting = static_cast<int16_t>(bit(5) + 2 * bit(6)), flag = static_cast<int16_t>(bit(8) + 2 * bit(12));
    int16_t reference_kind = bit(15) != 0 ? int16_t{2} : bit(14);
    uint8_t spaced = static_cast<uint8_t>(bit(4)), proportional = static_cast<uint8_t>(bit(13)),
            fixed = static_cast<uint8_t>(bit(16)), box = static_cast<uint8_t>(bit(9));
    int16_t font = velk::get_i16(d + 50);
    float height = velk::get_f32(d + 52), scaling = velk::get_f32(d + 60);
    double slant = -std::atan(static_cast<double>(velk::get_f32(d + 56)));
    double rx = velk::get_f64(d + 12), ry = velk::get_f64(d + 20), px = velk::get_f64(d + 28),
           py = velk::get_f64(d + 36);
    PointData p = point_data(reference);
    const int16_t decimals = coordinate_decimals();
    f.text(text, 46, 120);
    f.code(13, &code, designation);
    f.text(names.name, 14, 14);
    f.text(names.long_name, 40, 40);
    f.integer(&current, 6, 4);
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
        f.button(kFirstMemberButton);
        f.code(0, &p.code, p.designation);
    }
    f.real(&px, 12, decimals, 8);
    f.real(&py, 12, decimals, 8);
    const int16_t ok = add_ok(f);
    if (ok < 0) return -1;
    return run_with_point(f, ok, p, mask == 4086, ok);
}

namespace {

// One edge line of an embankment: a line object of its own on a layer
// object of its own, both deleted again at the end.
struct EdgeLine {
    int16_t layer_object = 0, line = 0;
    bool read = false;
    int16_t code = 0;
    char designation[40];
    PointData first, last;
    int32_t first_reference = 0, last_reference = 0;
    char empty_code[4];

    ~EdgeLine() {
        const int16_t zero = 0;
        if (line > 0) LP_DAOZU(zero, line);
        if (layer_object > 0) LP_SHIZU(zero, layer_object);
    }
    // False when an object cannot be made or the line's files are not open.
    bool load(const uint8_t* entry, int32_t first_point, int32_t last_point) {
        const int16_t zero = 0;
        std::memset(designation, ' ', sizeof designation);
        std::memset(empty_code, ' ', sizeof empty_code);
        const int16_t layer = velk::get_i16(entry + 2);
        const int32_t record = velk::get_i32(entry + 4);
        const int32_t l = LP_SHINEU(zero);
        if (l <= 0) return false;
        layer_object = static_cast<int16_t>(l);
        const int32_t position = LP_SHISUNUM(zero, layer_object, layer);
        if (position > 0) LP_SHILES(zero, layer_object, position);
        const int32_t h = LP_LINNEU(zero, layer_object);
        if (h <= 0) return false;
        line = static_cast<int16_t>(h);
        bool only_read = false;
        if (LP_DAODAUF(int16_t{10}, line) != 0) {
            if (LP_DAODAUF(int16_t{258}, line) != 0) return false;
            only_read = true;
        }
        read = record > 0 && LP_DAOLES(zero, line, record) == 0;
        if (only_read) LP_DAODZU(int16_t{1}, line);
        if (read) {
            LP_DAOKODLES(zero, line, code);
            first = point_data(first_point);
            last = point_data(last_point);
            first_reference = first.exists != 0 ? first_point : 0;
            last_reference = last.exists != 0 ? last_point : 0;
        }
        return true;
    }
    void fields(Form& f, int16_t first_button) {
        f.button(first_button);
        if (read) {
            f.code(1, &code, designation);
            f.point(first.number, &first.exists);
            f.button(static_cast<int16_t>(first_button + 1));
            f.point(last.number, &last.exists);
            f.button(static_cast<int16_t>(first_button + 2));
        } else {
            f.text(empty_code, 4, 4);
            f.text(designation, 40, 40);
            f.text(first.number, 16, 16);
            f.empty();
            f.text(last.number, 16, 16);
            f.empty();
        }
    }
};

void message(int16_t text) {
    MLD_ALLG(int16_t{0}, int16_t{4000}, text, nullptr, 0, int16_t{0}, int16_t{0}, int16_t{0});
}

}  // namespace

int32_t show_embankment(const DaoHead& h, int16_t code, const uint8_t* edges, const uint8_t* parameters,
                        int16_t strokes) {
    static Position position{3975, 1000};
    EdgeLine upper, lower;
    if (!upper.load(edges, velk::get_i32(edges + 64), velk::get_i32(edges + 68)) ||
        !lower.load(edges + 32, velk::get_i32(edges + 72), velk::get_i32(edges + 76)))
        return -1;
    Form f(4038, position);
    if (!f.ok()) return -1;
    char designation[40];
    int16_t shown_code = code;
    LayerNames names = layer_names(h.layer_object);
    int32_t current = h.record;
    const int16_t flags = velk::get_i16(parameters + 2);
    int16_t method = velk::get_i16(parameters + 4);
    float value = velk::get_f32(parameters + 6);
    float least = 2.0f * velk::get_f32(parameters + 10), most = 2.0f * velk::get_f32(parameters + 14);
    int16_t ends = static_cast<int16_t>(flags & 3);
    const int16_t direction_kind = velk::get_i16(parameters + 18);
    int16_t direction =
        direction_kind == 3 || direction_kind == 4 ? int16_t{1} : ((flags & 4) == 0 ? int16_t{2} : int16_t{3});
    f.code(11, &shown_code, designation);
    f.text(names.name, 14, 14);
    f.text(names.long_name, 40, 40);
    f.integer(&current, 6, 4);
    upper.fields(f, kFirstMemberButton);
    lower.fields(f, static_cast<int16_t>(kFirstMemberButton + 3));
    f.choice(&method, 4041, 27);
    // Stored halved: a shown maximum below 100000 is a stored one below 50000.
    const bool limited = velk::get_f32(parameters + 10) > 0.0f || velk::get_f32(parameters + 14) < 50000.0f;
    const auto limits = [&] {
        if (!limited) {
            f.empty(4);
            return;
        }
        write_label(f, 4044);
        f.real(&least, 10, 1, 4);
        write_label(f, 4045);
        f.real(&most, 10, 1, 4);
    };
    switch (method) {
        case 2:
        case 3:
            f.empty(2);
            write_label(f, method == 3 ? int16_t{4043} : int16_t{4042});
            f.real(&value, 10, 1, 4);
            f.empty(2);
            break;
        case 4:
            f.empty(2);
            limits();
            break;
        case 5:
            write_label(f, 4042);
            f.real(&value, 6, 2, 4);
            limits();
            break;
        default: f.empty(6); break;
    }
    f.choice(&ends, 4047, 11);
    f.choice(&direction, 4048, 26);
    const int16_t info = f.next();
    f.button(4056);
    const int16_t ok = add_ok(f);
    if (ok < 0) return -1;
    for (int16_t start = ok;;) {
        const int16_t key = f.run(start);
        EdgeLine* edge = key >= 10001 && key <= 10003 ? &upper : (key >= 10004 && key <= 10006 ? &lower : nullptr);
        if (key == 10010) {
            show_hatching(h, code, strokes);
            start = info;
            continue;
        }
        if (edge == nullptr) break;
        const int which = (key - 10001) % 3;
        if (which == 0) {
            if (!edge->read)
                message(4039);
            else
                LP_DAOZEIG(int16_t{0}, edge->line);
            start = key <= 10003 ? int16_t{6} : int16_t{13};
        } else {
            const PointData& p = which == 1 ? edge->first : edge->last;
            if ((which == 1 ? edge->first_reference : edge->last_reference) <= 0)
                message(4040);
            else
                point_info(p);
            start = static_cast<int16_t>(key <= 10003 ? 8 + 2 * which : 15 + 2 * which);
        }
    }
    return 0;
}

namespace {

// A mask of an object's code, layer, record number and a count.
template <typename Count>
int32_t show_counted(Form& f, const DaoHead& h, int16_t type, int16_t code, Count count) {
    if (!f.ok()) return -1;
    char designation[40];
    LayerNames names = layer_names(h.layer_object);
    int32_t current = h.record;
    f.code(type, &code, designation);
    f.text(names.name, 14, 14);
    f.text(names.long_name, 40, 40);
    f.integer(&current, 6, 4);
    f.integer(&count, 6, static_cast<int16_t>(sizeof count));
    const int16_t ok = add_ok(f);
    if (ok < 0) return -1;
    f.run(ok);
    return 0;
}

}  // namespace

int32_t show_line_mask(const DaoHead& h, int16_t code, int32_t elements) {
    static Position position{4012, 1000};
    Form f(4065, position);
    return show_counted(f, h, 1, code, elements);
}

int32_t show_hatching(const DaoHead& h, int16_t code, int16_t strokes) {
    Form f(4066, position_of(111));
    return show_counted(f, h, 11, code, strokes);
}

}  // namespace sitelib::objects
