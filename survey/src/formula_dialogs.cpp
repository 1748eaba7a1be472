// The formula dialogs: the selection field of masks (the user chooses a
// formula from the list of its category and cannot type one), the formula
// text field of the table editor (what is typed is evaluated once before it
// may be left), the category choice, the formula list, the table editor of
// one category and the three management entries. Every entry leaves the
// catalogue open again as FML_INI leaves it.
#include <algorithm>
#include <cstring>

#include "field_common.h"
#include "block/lvs.h"
#include "block/mdb.h"
#include "block/stb.h"
#include "cad/menus.h"
#include "screen/keycodes.h"
#include "screen/registry.h"
#include "survey/categories.h"
#include "survey/formula_dialogs.h"
#include "survey/formulas.h"
#include "velk/buttons.h"
#include "velk/edit.h"
#include "velk/le.h"
#include "velk/messages.h"
#include "velk/msgbox.h"
#include "velk/stbedit.h"
#include "velk/tablewin.h"

namespace {

using survey::field::arg16;
using survey::field::record_of;

namespace msg = velk::msg;

constexpr int16_t kFormulaLayout = 7720, kCategoryLayout = 7726, kListHelp = 7729;
constexpr int16_t kPromptCategory = 7760, kPromptEditor = 7761;
constexpr int16_t kAskCreate = 7741, kNoFile = 7742, kCopyUnreadable = 23751, kNotStored = 23752,
                  kCentralUnreadable = 23755, kNoCatalogue = 23756, kNotShown = 23757;
// FML_TED_KAT's status when the edited formulas could not be stored.
constexpr int16_t kNotStoredStatus = -4;
// The status of a choice, list or editor whose table or window could not be made.
constexpr int16_t kNoTable = -2, kNoLayout = -3;
constexpr int16_t kTitleItem = 25, kHelpItem = 50, kDialogHelpItem = 51;
constexpr int16_t kKeyList = 2000;
// The selection field answers the address of its work block.
constexpr int16_t kMsgWorkAddress = 1002;
constexpr int16_t kFormulaLength = 100, kNameLength = 80;
constexpr int kRow = 148, kRowNr = 2, kRowTxt = 48;
constexpr int kParams = 144;
constexpr int16_t kEditorColumn = 2, kEditorWidth = 50;

#pragma pack(push, 2)
// The selection field: the caller's formula, a work copy, the field number,
// the inner text field and the category.
struct Selection {
    screen::PozHeader head;
    velk::addr32_t formula;
    char work[kFormulaLength];
    int16_t field;
    int16_t inner;
    int16_t category;
};
// The editor field: its definition is the one FML_TEST reads.
struct FormulaEdit {
    screen::PozHeader head;
    velk::addr32_t formula;
    int16_t category;
    int16_t field;
    int16_t inner;
    uint8_t params[kParams];
};
#pragma pack(pop)
constexpr int16_t kSelectionDef = sizeof(Selection) - sizeof(screen::PozHeader);
constexpr int16_t kEditDef = sizeof(FormulaEdit) - sizeof(screen::PozHeader);

// A message for the editor field: its own number, or none (the table
// editor asks its column fields for their width and cells without a
// number, and would get nothing otherwise).
bool addressed(const void* b, int16_t field) {
    const int16_t n = arg16(b);
    return n == field || n == 0;
}

int32_t pass(int16_t message, int16_t inner, void* a, void* b) {
    return inner > 0 ? POZ_CALL(message, inner, a, b) : 0;
}

// The definition of message 200 into the record after its header.
template <typename T>
void define(T& r, const void* a, const void* b, int16_t size) {
    if (a == nullptr) return;
    const int16_t given = arg16(b);
    const int16_t n = given > 0 ? std::min(given, size) : size;
    std::memcpy(reinterpret_cast<uint8_t*>(&r) + sizeof(screen::PozHeader), a, static_cast<size_t>(n));
}

void drop_inner(int16_t& inner) {
    if (inner > 0) POZ_LOE(inner);
    inner = 0;
}

// Keys the selection field lets through to its text field; every other
// key is swallowed, so a formula can only be chosen, never typed. The
// mask's OK key (10) passes too: a click on OK reaches the mask as that
// key through the field with the focus, and would otherwise do nothing.
bool passes(int16_t key) {
    return key == screen::kKeyEscape || key == screen::kKeyEnter || key == screen::kKeyTab ||
           key == screen::kKeyAltEnter || key == screen::kKeyShiftTab || key == screen::kKeyUp ||
           key == screen::kKeyDown || key >= 1000;
}

void choose_formula(int16_t category, int32_t& number, char* text, int16_t& status);

int32_t selection_key(Selection& s, int16_t message, void* a, void* b) {
    int16_t local = 0;
    int16_t& key = b != nullptr ? *static_cast<int16_t*>(b) : local;
    if (key == screen::kKeyF2 || key == kKeyList + s.field) {
        const int16_t handle = s.head.handle;
        int32_t number = 0;
        int16_t status = 0;
        char text[kFormulaLength];
        choose_formula(s.category, number, text, status);
        // The list may have moved records of the heap: look the field up again.
        Selection* again = record_of<Selection>(handle);
        if (again != nullptr && status == 0) {
            std::memcpy(velk::from_addr<char>(again->formula), text, kFormulaLength);
            std::memcpy(again->work, text, kFormulaLength);
            // Read again as changed: the mask answers that the formula
            // changed, so its caller takes the new one.
            int16_t none = 0, field = again->field;
            pass(msg::kFldReedit, again->inner, &none, &field);
        }
        key = 0;
        return 0;
    }
    if (!passes(key)) {
        key = 0;
        return 0;
    }
    return pass(message, s.inner, a, b);
}

int32_t selection_handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(Selection);
    auto& s = *static_cast<Selection*>(record);
    switch (message) {
        case screen::kPozMsgCreated: return 0;
        case screen::kPozMsgDeleted: drop_inner(s.inner); return 0;
        case msg::kFldEnable:
        case msg::kFldDisable:
        case msg::kFldLeave:
        case msg::kFldCancel: return pass(message, s.inner, a, b);
        case msg::kFldBind:
        case msg::kFldButtons: {
            const int32_t answer = pass(message, s.inner, a, b);
            MSK_SCHALT(message, int16_t{2}, s.head.handle, s.field);
            return answer;
        }
        case msg::kFldKey: return selection_key(s, message, a, b);
        case msg::kFldDefine: define(s, a, b, kSelectionDef); return 0;
        case kMsgWorkAddress: return static_cast<int32_t>(velk::to_addr(s.work));
        default: break;
    }
    if (message >= 122 && message <= 127) return pass(message, s.inner, a, b);
    return arg16(b) == s.field ? pass(message, s.inner, a, b) : 0;
}

// A failed test keeps the cursor in the field.
int32_t tested(FormulaEdit& f, int32_t answer) {
    return FML_TEST(reinterpret_cast<const uint8_t*>(&f) + sizeof(screen::PozHeader)) != 0
               ? int32_t{msg::kFldAnswerFocusKept}
               : answer;
}

int32_t edit_handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(FormulaEdit);
    auto& f = *static_cast<FormulaEdit*>(record);
    switch (message) {
        case screen::kPozMsgCreated: return 0;
        case screen::kPozMsgDeleted: drop_inner(f.inner); return 0;
        case msg::kFldDefine: define(f, a, b, kEditDef); return 0;
        case msg::kFldLeave: {
            const int16_t handle = f.head.handle;
            const int32_t answer = pass(message, f.inner, a, b);
            FormulaEdit* again = record_of<FormulaEdit>(handle);
            return again != nullptr ? tested(*again, answer) : answer;
        }
        case msg::kFldCheck: {
            const int16_t handle = f.head.handle;
            const int32_t answer = pass(message, f.inner, a, b);
            if ((answer & msg::kFldAnswerFocusKept) != 0) return answer;
            FormulaEdit* again = record_of<FormulaEdit>(handle);
            return again != nullptr ? tested(*again, answer) : answer;
        }
        default: break;
    }
    if (message >= msg::kFldEnter && message <= msg::kFldCancel) return pass(message, f.inner, a, b);
    return addressed(b, f.field) ? pass(message, f.inner, a, b) : 0;
}

// The category's name as the title of a prepared layout.
void set_title(LvsControl& layout, int16_t category) {
    char name[kNameLength];
    if (FML_KAT_BEZ(category, name, kNameLength) != 0) return;
    LVS_TEXT(int16_t{2}, layout, int16_t{0}, kTitleItem, name, kNameLength);
}

void put_help(LvsControl& layout, int16_t item, int16_t text, int16_t anchor) {
    int16_t words[2] = {text, anchor};
    LVS_ALLG(int16_t{0x202}, layout, int16_t{0}, item, velk::to_addr(words), int16_t{4});
}

// The formula file of a management entry becomes the catalogue's file.
void into_catalogue(int16_t handle, int32_t highest) {
    int32_t h = handle;
    FML_ZUST(int16_t{2}, int16_t{1}, h);
    FML_ZUST(int16_t{2}, int16_t{2}, highest);
}

int16_t catalogue_file() {
    int32_t h = 0;
    return FML_ZUST(int16_t{1}, int16_t{1}, h) == 0 && h > 0 ? static_cast<int16_t>(h) : int16_t{0};
}

// Every table the editor stored was written at once; a set whose closing
// write fails all the same is dropped unwritten, so that the next open of
// the name reads the file rather than finding the set.
void close_catalogue_file() {
    const int16_t h = catalogue_file();
    if (h > 0) {
        int16_t handle = h;
        // Dropped unwritten: what is read next is what the file holds.
        if (FMLDAT_ZU(handle) != 0) (void)MDB_ZU(int16_t{2}, h);
    }
    int32_t zero = 0;
    FML_ZUST(int16_t{0}, int16_t{1}, zero);
}

// The edited table into the catalogue's file, and the file written at once,
// so that a failure is told where the user stored. 0, or kNotStored with
// the file's set read again from the file: the catalogue holds what the
// file holds, and no later close writes part of the edits.
int16_t store_table(int16_t category, int16_t table) {
    const int16_t file = catalogue_file();
    const int16_t written = survey::fml_table_write(category, table);
    if (written == 0 && MDB_ZU(int16_t{1}, file) == 0) return 0;
    // A set open for reading only took none of the edits: the catalogue
    // keeps it, and with it the file it was.
    if (written != survey::kTableReadOnly) {
        if (file > 0) (void)MDB_ZU(int16_t{2}, file);  // dropped unwritten: the file is read again
        int32_t highest = 0;
        const int16_t again = FMLDAT_AUF(int16_t{1}, highest);
        into_catalogue(again > 0 ? again : int16_t{0}, highest);
    }
    const char none = '\0';
    MLD_ALLG(int16_t{1}, int16_t{0}, kNotStored, &none, 1, int16_t{0}, int16_t{-1}, int16_t{0});
    return kNotStoredStatus;
}

// A choice, list or editor that could not be made (memory or the object
// registry refused): the user is told, and the entry that asked ends.
void tell_not_shown() {
    const char none = '\0';
    MLD_ALLG(int16_t{1}, int16_t{0}, kNotShown, &none, 1, int16_t{0}, int16_t{-1}, int16_t{0});
}

// Every entry ends by starting the catalogue again from the files, which
// stay as the entry left them. A catalogue that does not start leaves the
// formula fields of the program without lists: the user is told.
void restart_catalogue() {
    (void)FML_INI();  // the catalogue's own state tells whether it started
    if (catalogue_file() > 0) return;
    const char none = '\0';
    MLD_ALLG(int16_t{1}, int16_t{0}, kNoCatalogue, &none, 1, int16_t{0}, int16_t{-1}, int16_t{0});
}

// No project copy: whether to make one. A copy that is there but does not
// open is named instead, and nothing is made over it.
bool ask_create() {
    const char none = '\0';
    if (FMLDAT_EXIST(int16_t{1}) == 1) {
        MLD_ALLG(int16_t{1}, int16_t{0}, kCopyUnreadable, &none, 1, int16_t{0}, int16_t{-1}, int16_t{0});
        return false;
    }
    return MLD_ALLG(velk::msgbox::kKindQuestion, int16_t{0}, kAskCreate, &none, 1, int16_t{0}, int16_t{-1},
                    int16_t{0}) == velk::msgbox::kResultYes;
}

// A new project copy, opened for writing: its handle and highest number.
int16_t create_copy(int32_t& highest) {
    int16_t h = FMLDAT_NEU(int16_t{0});
    if (h <= 0) return -1;
    // A new copy whose standard formulas did not reach the file is not opened.
    if (FMLDAT_ZU(h) != 0) {
        (void)MDB_ZU(int16_t{2}, h);  // dropped unwritten
        return -1;
    }
    return FMLDAT_AUF(int16_t{1}, highest);
}

}  // namespace

int16_t MAF_FML_T(const int16_t& /*mode*/, const int16_t& category, int16_t& width, char* formula, int32_t formula_len,
                  const int16_t& field) {
    if (formula == nullptr || formula_len < kFormulaLength) return -2;
    if (width < 1) width = 40;
    const PozHandler h = selection_handler;
    const int16_t zero = 0;
    const int16_t handle = POZ_NEU(zero, h, int16_t{screen::kPozWindowBound}, zero, zero);
    if (handle < 0) return handle;
    const int16_t inner = EDT_TEXT(zero, width, zero, int16_t{7}, velk::to_addr(formula), kFormulaLength, field);
    if (inner <= 0) {
        POZ_LOE(handle);
        return inner < 0 ? inner : int16_t{-1};
    }
    Selection def{};
    def.formula = velk::to_addr(formula);
    std::memcpy(def.work, formula, kFormulaLength);
    def.field = field;
    def.inner = inner;
    def.category = category;
    int16_t length = kSelectionDef;
    POZ_CALL(msg::kFldDefine, handle, reinterpret_cast<uint8_t*>(&def) + sizeof(screen::PozHeader), &length);
    return handle;
}

int16_t MAF_FML_E(const int16_t& /*mode*/, const int16_t& category, int16_t& width, const velk::addr32_t& formula,
                  const int16_t& field) {
    if (formula == 0) return -2;
    if (width < 1) width = 40;
    const PozHandler h = edit_handler;
    const int16_t zero = 0;
    const int16_t handle = POZ_NEU(zero, h, int16_t{screen::kPozWindowBound}, zero, zero);
    if (handle < 0) return handle;
    const int16_t inner = EDT_TEXT(zero, width, zero, int16_t{7}, formula, kFormulaLength, field);
    if (inner <= 0) {
        POZ_LOE(handle);
        return inner < 0 ? inner : int16_t{-1};
    }
    FormulaEdit def{};
    def.formula = formula;
    def.category = category;
    def.field = field;
    def.inner = inner;
    FML_KAT_PAR(category, def.params);
    int16_t length = kEditDef;
    POZ_CALL(msg::kFldDefine, handle, reinterpret_cast<uint8_t*>(&def) + sizeof(screen::PozHeader), &length);
    return handle;
}

void FML_KAT_WAHL(const int16_t& /*mode*/, int16_t& category, int16_t& status) {
    status = 1;
    CATEXT(kPromptCategory, int16_t{0});
    int16_t table = 0;
    FML_KAT_STB(table);
    if (table <= 0) {
        status = kNoTable;
        CATEXR();
        tell_not_shown();
        return;
    }
    int16_t current = 1;
    if (category != 0) {
        uint8_t key[2];
        velk::put_le16(key, static_cast<uint16_t>(category));
        const int16_t at = STB_SUCH(table, velk::to_addr(key));
        if (at > 0) current = at;
    }
    const int16_t end = STB_TED(int16_t{1}, table, kCategoryLayout, current);
    if (end == 13) {
        uint8_t r[82];
        if (STB_LES(table, current, velk::to_addr(r)) >= 0) {
            category = velk::get_i16(r);
            status = 0;
        }
    }
    (void)STB_ZU(int16_t{0}, table);  // a memory table: its closing writes nothing
    CATEXR();
    if (end < 0) {
        // The choice never showed: not a choice left by the user.
        status = kNoTable;
        tell_not_shown();
    }
}

namespace {

// The formula table of a category with the editor layout prepared: the
// table, or 0 with status -2 (no table) or -3 (no layout).
int16_t open_formulas(int16_t category, LvsControl& layout, int16_t& status) {
    int16_t table = 0;
    FML_TED_LES(category, table);
    if (table <= 0) {
        status = kNoTable;
        tell_not_shown();
        return 0;
    }
    int16_t size = 0;
    if (STB_TEDVOR(int16_t{0}, table, kFormulaLayout, layout, size) != 0) {
        (void)STB_ZU(int16_t{0}, table);  // a memory table: its closing writes nothing
        status = kNoLayout;
        tell_not_shown();
        return 0;
    }
    return table;
}

// The formula list of a category. On Enter the chosen row's number, and its
// text when text is given: a taken-over central formula keeps its number,
// so the number alone may name another formula of the file.
void choose_formula(int16_t category, int32_t& number, char* text, int16_t& status) {
    LvsControl layout{};
    const int16_t table = open_formulas(category, layout, status);
    if (table <= 0) return;
    set_title(layout, category);
    put_help(layout, kHelpItem, kListHelp, int16_t{1});
    int16_t current = 1;
    status = -1;
    const int16_t end = STB_TEDLVS(int16_t{1}, table, layout, current);
    if (end == 13) {
        uint8_t row[kRow];
        if (STB_LES(table, current, velk::to_addr(row)) >= 0) {
            number = velk::get_i32(row + kRowNr);
            if (text != nullptr) std::memcpy(text, row + kRowTxt, kFormulaLength);
            status = 0;
        }
    }
    STB_TEDEND(layout);
    (void)STB_ZU(int16_t{0}, table);  // a memory table: its closing writes nothing
    if (end < 0) {
        status = kNoLayout;
        tell_not_shown();
    }
}

}  // namespace

void FML_KAT_LISTE(const int16_t& /*mode*/, const int16_t& category, int32_t& number, int16_t& status) {
    choose_formula(category, number, nullptr, status);
}

void FML_TED_HLF(LvsControl& layout, const int16_t& category, const int16_t& kind) {
    int16_t words[2] = {0, 0};
    if (LVS_ALLG(int16_t{1}, layout, int16_t{0}, kind, velk::to_addr(words), int16_t{4}) < 4) return;
    int16_t text = 0, anchor = 0;
    if (FML_KAT_HLF(category, text, anchor) != 0) return;
    put_help(layout, kind, text, anchor);
}

void FML_TED_KAT(const int16_t& /*mode*/, const int16_t& category, const int16_t& /*spare*/, int16_t& status) {
    LvsControl layout{};
    const int16_t table = open_formulas(category, layout, status);
    if (table <= 0) return;
    CATEXT(kPromptEditor, int16_t{0});
    set_title(layout, category);
    FML_TED_HLF(layout, category, kHelpItem);
    FML_TED_HLF(layout, category, kDialogHelpItem);
    int16_t width = kEditorWidth;
    const velk::addr32_t column = STB_TEDSZG(int16_t{kRowTxt}, layout);
    const int16_t field = column != 0 ? MAF_FML_E(int16_t{0}, category, width, column, kEditorColumn) : int16_t{-1};
    if (field > 0) STB_TEDFLD(kEditorColumn, field, layout);
    int16_t current = 1;
    int16_t stored = 0;
    const int16_t end = STB_TEDLVS(int16_t{0}, table, layout, current);
    if (end == velk::table::kCodeClose) stored = store_table(category, table);
    // The editor deletes the fields of its columns when it ends; one it
    // never took is deleted here.
    int16_t left = 0;
    LVS_ALLG(int16_t{1}, layout, kEditorColumn, int16_t{1}, velk::to_addr(&left), int16_t{2});
    if (left > 0 && left == field) POZ_LOE(field);
    CATEXR();
    STB_TEDEND(layout);
    (void)STB_ZU(int16_t{0}, table);  // a memory table: its closing writes nothing
    status = stored;
    if (end < 0) {
        // The editor never showed (a memory table's closing store does not
        // fail); the file was not touched.
        status = kNoLayout;
        tell_not_shown();
    }
}

void FML_VERW_KAT(const int16_t& category) {
    FML_END();
    int32_t highest = 0;
    bool writable = true;
    int16_t h = FMLDAT_AUF(int16_t{1}, highest);
    if (h <= 0) {
        writable = false;
        h = FMLDAT_AUF(int16_t{258}, highest);
    }
    if (h <= 0 && ask_create()) {
        writable = true;
        h = create_copy(highest);
    }
    if (h > 0) {
        into_catalogue(h, highest);
        int16_t status = 0;
        if (writable) {
            FML_TED_KAT(int16_t{0}, category, int16_t{0}, status);
        } else {
            int32_t number = 0;
            FML_KAT_LISTE(int16_t{0}, category, number, status);
        }
        close_catalogue_file();
    }
    restart_catalogue();
}

namespace {

// The file in the catalogue, then category after category until the choice
// is left: its formulas listed, or edited. 0, or the status of the choice,
// list or editor that could not be made.
int16_t walk_categories(int16_t h, int32_t highest, bool edit) {
    into_catalogue(h, highest);
    int16_t failed = 0;
    int16_t category = 1;
    for (;;) {
        int16_t chosen = 0;
        FML_KAT_WAHL(int16_t{0}, category, chosen);
        if (chosen < 0) failed = chosen;
        if (chosen != 0) break;
        int16_t status = 0;
        if (edit) {
            FML_TED_KAT(int16_t{0}, category, int16_t{0}, status);
        } else {
            int32_t number = 0;
            FML_KAT_LISTE(int16_t{0}, category, number, status);
        }
        // A list or editor that never showed ends the entry (the user was
        // told); offering the choice again would wait on a dialog that
        // cannot come.
        if (status == kNoTable || status == kNoLayout) {
            failed = status;
            break;
        }
    }
    close_catalogue_file();
    return failed;
}

}  // namespace

void FML_VERW_ZNT(const int16_t& /*mode*/, int16_t& status) {
    status = 0;
    FML_END();
    int32_t highest = 0;
    const int16_t h = FMLDAT_AUF(int16_t{258}, highest);
    if (h <= 0) {
        // A file that is there but does not open is not "missing".
        const char none = '\0';
        const int16_t told = FMLDAT_EXIST(int16_t{2}) == 1 ? kCentralUnreadable : kNoFile;
        MLD_ALLG(int16_t{1}, int16_t{0}, told, &none, 1, int16_t{0}, int16_t{-1}, int16_t{0});
    } else {
        status = walk_categories(h, highest, false);
    }
    restart_catalogue();
}

void FML_VERW_LOK(const int16_t& /*mode*/, int16_t& status) {
    status = 0;
    FML_END();
    int32_t highest = 0;
    int16_t h = FMLDAT_AUF(int16_t{1}, highest);
    if (h <= 0 && ask_create()) h = create_copy(highest);
    if (h > 0) status = walk_categories(h, highest, true);
    restart_catalogue();
}
