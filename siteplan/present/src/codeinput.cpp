// Choosing a code from its table and entering codes: the table window of a
// code table, the choosers, the special keys of code fields (F2 lists the
// code table, or symbols and plot objects for a symbol number field), and
// the code field editor. Nothing is written past a caller's field.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "block/lvs.h"
#include "block/stb.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "cad/symbols.h"
#include "present_internal.h"
#include "screen/textout.h"
#include "screen/window.h"
#include "sitelib/codeinput.h"
#include "sitelib/codes.h"
#include "vecdraw/overlay.h"
#include "velk/help.h"
#include "velk/le.h"
#include "velk/lineedit.h"
#include "velk/mask.h"
#include "velk/msgbox.h"
#include "velk/stbedit.h"
#include "velk/strutil.h"
#include "velk/valueedit.h"

namespace sitelib::present {
namespace {

constexpr int16_t kEnter = 13;
constexpr int16_t kHelpKey = 272, kChoiceKey = 273, kSecondChoiceKey = 274;
// The editor's pseudo keys that set the handler's state.
constexpr int16_t kKeyCodeField = 0, kKeyOption = -1, kKeyNoCodeField = -1000;
constexpr int16_t kNoCodeField = -1, kSymbolField = 1006, kLastCodeType = 101;
constexpr int16_t kTitleType = 25, kMenuShown = 1;
constexpr int16_t kHideMenu = 10, kShowMenu = 0, kCadMenuState = 201;
constexpr int32_t kPlotNameLength = 30, kCodeWidth = 4, kSymbolWidth = 5;
constexpr int16_t kLeaveKey = 4;
constexpr int16_t kTxtCodeMask = 3284;
constexpr int16_t kGoOn = 1, kCancelled = 2;

struct KeyState {
    int16_t data_type = kNoCodeField;
    int16_t option = 0;
    velk::lineedit::SpecialKeyHandler previous = nullptr;
};
KeyState& keys() {
    static KeyState k;
    return k;
}

PlotObjectPicker& picker() {
    static PlotObjectPicker p = nullptr;
    return p;
}

int16_t object_of(int16_t data_type) {
    const CodeTable* t = code_table(data_type);
    if (t == nullptr) return 0;
    return POZ_HAND(int16_t{0}, t->object, static_cast<int32_t>(std::strlen(t->object) + 1), int16_t{0});
}

// The current table of the data type's object: > 0, 0 when the object has
// none open, -1 without an object.
int16_t current_table(int16_t data_type) {
    const int16_t object = object_of(data_type);
    if (object <= 0) return -1;
    int16_t flags = 0;
    const int16_t h = KTB_INFO(int16_t{0}, object, flags);
    return h > 0 ? h : int16_t{0};
}

// A text into the editor's field: blank-filled over the field's length,
// then blanks removed and upper-cased.
void put_normalised(char* field, int16_t length, const std::string& text) {
    const int16_t n = std::clamp<int16_t>(length, 0, velk::lineedit::kWorkBuffer);
    if (field == nullptr || n == 0) return;
    velk::set_field(field, n, text);
    int16_t used = 0;
    NORMTX(field, n, n, used);
}

std::string right_aligned(int value, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "%*d", width, value);
    return text;
}

// The field's text as a number, blanks ignored; 0 when it is none.
int16_t number_in(const char* field, int16_t length) {
    const int16_t n = std::clamp<int16_t>(length, 0, kSymbolWidth);
    int value = 0;
    bool digits = false, negative = false;
    for (int i = 0; i < n; ++i) {
        const char c = field[i];
        if (c == ' ') continue;
        if (c == '-' && !digits && !negative) {
            negative = true;
        } else if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            digits = true;
        } else {
            return 0;
        }
    }
    return static_cast<int16_t>(negative ? -value : value);
}

void choose_code(int16_t data_type, int16_t& key, char* field, int16_t length) {
    int16_t code = 0;
    uint8_t chosen = 0;
    const int16_t option = keys().option;
    KODESF32(option, data_type, code, chosen);
    if (chosen == 0) return;
    put_normalised(field, length, right_aligned(code, kCodeWidth));
    key = 0;
}

void choose_symbol(int16_t& key, char* field, int16_t length) {
    int16_t number = number_in(field, length);
    const int16_t groups = 1000;
    if (SYMBOLWAHL(groups, groups, number) != 0) return;
    put_normalised(field, length, right_aligned(number, kSymbolWidth));
    key = 0;
}

void choose_plot_object(int16_t& key, char* field, int16_t length) {
    char name[kPlotNameLength];
    std::memset(name, ' ', sizeof name);
    const int16_t n = picker() != nullptr ? picker()(name, kPlotNameLength)
                                          : PLT_OWHL(int16_t{0}, name, static_cast<int32_t>(kPlotNameLength));
    if (n <= 0) return;
    // At most the name's 30 characters, and never more than the field holds.
    put_normalised(field, length, std::string(name, static_cast<size_t>(std::min<int16_t>(n, kPlotNameLength))));
    key = 0;
}

}  // namespace

void set_plot_object_picker(PlotObjectPicker fn) { picker() = fn; }

}  // namespace sitelib::present

namespace sitelib {
void codeinput_reset() {
    present::keys() = present::KeyState{};
    present::picker() = nullptr;
}
void set_plot_object_picker(PlotObjectPicker fn) { present::set_plot_object_picker(fn); }
}  // namespace sitelib

using namespace sitelib::present;

int16_t KTB_FENSTER(const int16_t& mode, const int16_t& data_type, const int16_t& table, const int16_t& layout,
                    int16_t& record) {
    // The title first: nothing allocates between the layout list's making
    // and its end. Short memory shows the table under the layout's title.
    std::string title;
    bool titled = false;
    try {
        titled = code_title(data_type, title);
    } catch (const std::bad_alloc&) {}
    LvsControl list{};
    int16_t size = 0;
    if (STB_TEDVOR(int16_t{0}, table, layout, list, size) != 0) return -1;
    if (titled) {
        const int16_t length = static_cast<int16_t>(title.size()), section = 0, type = kTitleType, write = 2;
        LVS_ALLG(write, list, section, type, velk::to_addr(title.data()), length);
    }
    int16_t current = std::max<int16_t>(record, 0);
    const int16_t key = STB_TEDLVS(mode, table, list, current);
    record = current;
    STB_TEDEND(list);
    return key;
}

int16_t KOD_EDT(const int16_t& mode, const int16_t& data_type, int16_t& code, char* designation,
                int32_t designation_len) {
    code = 0;
    put_field(designation, std::min(designation_len, kDesignationLength), "");
    const int16_t table = current_table(data_type);
    if (table <= 0) return -1;
    const bool hide = CADINFO(kCadMenuState) == kMenuShown;
    if (hide) CAM_ANZEIG(kHideMenu);
    int16_t record = 0;
    int16_t result = KTB_FENSTER(mode, data_type, table, text_number(kCodeLayout), record);
    // An edit is stored as the editor ends; one the editor could not store
    // is still changed in memory: stored now, or reported and answered with
    // the store's status.
    if ((mode & 1) == 0) {
        const int16_t stored = STB_ZU(int16_t{1}, table);
        if (stored < 0) {
            const CodeTable* t = code_table(data_type);
            report_not_stored(t != nullptr ? t->file : "");
            result = stored;
        }
    }
    if ((mode & 1) != 0 && result == kEnter && record > 0) {
        // Short memory for the record: nothing chosen, the editor's key.
        try {
            std::vector<uint8_t> r;
            if (read_record(table, record, r) == 0 && r.size() >= static_cast<size_t>(kCodeRecordLength)) {
                code = velk::get_i16(r.data());
                put_field(designation, std::min(designation_len, kDesignationLength),
                          std::string(reinterpret_cast<const char*>(r.data() + 2), kDesignationLength));
                result = record;
            }
        } catch (const std::bad_alloc&) {
            code = 0;
            put_field(designation, std::min(designation_len, kDesignationLength), "");
        }
    }
    if (hide) CAM_ANZEIG(kShowMenu);
    return result;
}

void KODESF32(const int16_t&, const int16_t& data_type, int16_t& code, uint8_t& chosen) {
    chosen = 0;
    const int16_t table = current_table(data_type);
    if (table < 0) return;
    if (table == 0) {
        code = 0;
        return;
    }
    int16_t record = 0;
    const int16_t choose = 1;
    if (KTB_FENSTER(choose, data_type, table, text_number(kCodeLayout), record) != kEnter || record <= 0) return;
    std::vector<uint8_t> r;
    if (read_record(table, record, r) != 0 || r.size() < 2) return;
    code = velk::get_i16(r.data());
    chosen = 1;
}

void SET_ESFLP(const int16_t& mode, const int16_t& data_type) {
    KeyState& k = keys();
    char none[1] = {' '};
    if (mode == 0) {
        velk::lineedit::SpecialKeyHandler previous = nullptr;
        SET_ESF(int16_t{2}, previous);
        if (previous != EDITSF_LP) k.previous = previous;
        velk::lineedit::SpecialKeyHandler mine = EDITSF_LP;
        SET_ESF(int16_t{1}, mine);
        int16_t key = 0;
        EDITSF_LP(key, none, data_type);
        return;
    }
    int16_t key = 0;
    EDITSF_LP(key, none, kNoCodeField);
    velk::lineedit::SpecialKeyHandler previous = k.previous;
    SET_ESF(int16_t{previous != nullptr ? int16_t{1} : int16_t{0}}, previous);
    k.previous = nullptr;
}

int16_t EDITSF_LP(int16_t& key, char* field, const int16_t& value) {
    KeyState& k = keys();
    switch (key) {
        case kKeyCodeField:
            k.data_type = value;
            k.option = 0;
            return 0;
        case kKeyOption:
            if (value > 0) k.option = value;
            return 0;
        case kKeyNoCodeField: k.data_type = kNoCodeField; return 0;
        case kHelpKey: HILFEW(int16_t{0}); return 1;
        case kChoiceKey:
        case kSecondChoiceKey: {
            const int16_t type = k.data_type;
            if (type == kNoCodeField) return 0;
            // A nested field cannot start a second chooser meanwhile.
            k.data_type = kNoCodeField;
            if (key == kChoiceKey && type >= 0 && type <= kLastCodeType)
                choose_code(type, key, field, value);
            else if (key == kChoiceKey && type == kSymbolField)
                choose_symbol(key, field, value);
            else if (key == kSecondChoiceKey && type == kSymbolField)
                choose_plot_object(key, field, value);
            k.data_type = type;
            return 1;
        }
        default: return 0;
    }
}

void ED_KODE(const int16_t& prompt, const int16_t& row, const int16_t& column, const int16_t& data_type, int16_t& code,
             int16_t& exit_key) {
    if (prompt > 0) CATEXT(kTxtCodePrompt, int16_t{0});
    SET_ESFLP(int16_t{0}, data_type);
    for (;;) {
        int16_t value = code;
        IEDIT(row, column, int16_t{0}, value, int16_t{kCodeWidth}, exit_key);
        if (exit_key == kLeaveKey) break;
        if (value >= 0) {
            code = value;
            break;
        }
        const int16_t zero = 0, none = 0;
        MLD_ALLG(zero, zero, text_number(kTxtBadValue), "", 0, zero, none, none);
    }
    SET_ESFLP(int16_t{1}, data_type);
    if (prompt > 0) CATEXR();
}

void KODMSK(const int16_t&, const int16_t& data_type, int16_t& code, int16_t& status) {
    status = -1;
    const uint16_t in_current_window = 0;
    const int16_t zero = 0;
    const int16_t window = BFENAKT(int16_t{0}, int16_t{0});
    if (MASKEL(in_current_window, kTxtCodeMask, zero, zero, int32_t{0}) != 0) return;
    const bool hide = CADINFO(kCadMenuState) == kMenuShown;
    if (hide) CAM_ANZEIG(kHideMenu);
    int16_t mode = 1, first_attribute = 0, second_attribute = 0;
    EDSET(mode, first_attribute, second_attribute);
    const int16_t code_field = 1, in_mask = -1;
    int16_t current = code_field, exit_key = 0, movement = kGoOn;
    int16_t value = code;
    while (movement == kGoOn) {
        if (current == code_field) ED_KODE(zero, code_field, in_mask, data_type, value, exit_key);
        movement = EDMASK(uint8_t{0}, code_field, code_field, current, exit_key);
    }
    if (movement != kCancelled) {
        code = value;
        status = 0;
    }
    if (hide) CAM_ANZEIG(kShowMenu);
    MASKER();
    // The mask stood in the caller's window: its texts go with it, so the
    // caller's next question is not shown over a stale " Kode".
    if (window > 0) BFLOEF(window);
}
