// The status-table editor's source object and its entry routines.
#include "velk/stbedit.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "block/heap.h"
#include "block/lvs.h"
#include "block/stb.h"
#include "choice_internal.h"
#include "dialogs_internal.h"
#include "screen/keycodes.h"
#include "stbedit_internal.h"
#include "screen/textout.h"
#include "screen/registry.h"
#include "screen/window.h"
#include "velk/choice.h"
#include "velk/datefields.h"
#include "velk/edit.h"
#include "velk/flags.h"
#include "velk/help.h"
#include "velk/mask.h"
#include "velk/messages.h"
#include "velk/msgbox.h"
#include "velk/tablewin.h"
#include "velk/strutil.h"
#include "velk/texts.h"

namespace velk::stbedit {
namespace {

using table::Column;

constexpr int16_t kMsgDuplicate = 980;
constexpr int16_t kMsgNoChange = 982;
constexpr int16_t kMsgNoDelete = 983;
constexpr int16_t kMsgDiscard = 984;
constexpr int16_t kMsgChangedDiscard = 985;
constexpr int16_t kMsgNoBackup = 22061;
constexpr int16_t kMsgNotStored = 22062;
constexpr int16_t kMsgRowNoMemory = 22063;
constexpr int16_t kMsgRowNotWritten = 22064;
constexpr int16_t kMsgRowDialog = 22065;
constexpr int16_t kMessagePosition = 4000;

// Layout record types.
constexpr int16_t kTypeSearchLine = 70;
constexpr int16_t kTypeBuffer = 10, kTypeMask = 20, kTypeTitle = 25, kTypeTemplate = 30, kTypeTemplateText = 33,
                  kTypeHelp = 50, kTypeDialogHelp = 51, kTypePosition = 60, kTypeSize = 61, kTypeMenu = 77;
constexpr int16_t kTypeField = 1, kTypeKind = 2, kTypeFormat = 21, kTypeHeading = 25, kTypeLayout = 28,
                  kTypeDefault = 30, kTypeMinimum = 31, kTypeMaximum = 32;

// Laid out by the compiler: no one reads it but this file.
struct Editor {
    screen::PozHeader head;
    // A copy of the caller's layout, list included, that the editor owns:
    // the caller's control block may lie on a frame that is gone when the
    // editor is deleted (a run ended from inside the window).
    LvsControl layout;
    uint16_t options;
    int16_t table;
    int16_t backup;
    int16_t columns;
    uint16_t flag_mask;
    int16_t flag_offset;
    addr32_t buffer;
    int16_t own_buffer;
    int16_t record_length;
    int16_t current;
    int16_t show;
    int16_t range_start;
    int16_t next_column;
    int16_t dialog_row, dialog_column;
    int16_t changed;
    int16_t menu_bar;
    int16_t search;        // the search line's handle (0: none)
    addr32_t rules;        // the owner's row rules (0: none)
    int16_t end_status;    // the store at the window's end (negative: it failed)
    int16_t thrown_away;   // "abbrechen" put the stored table back: nothing to store
    int16_t file_is_copy;  // the table's file holds what throwing away goes back to
};

// Not a message of the table window: hands the source its owner's rules.
constexpr int16_t kMsgRules = 1220;

// ---- the search line ----

// A line below the rows: typed characters find the first record whose key
// begins with them. It reads records into a buffer of its own, so the
// editor's current record stays as it is.
struct SearchLine {
    screen::PozHeader head;
    int16_t table;
    int16_t row, column, width;
    int16_t key_type, key_length, key_offset, record_length;
    addr32_t buffer;
    int16_t typed;
    int16_t found;
    char text[120];
};
constexpr int16_t kSearchColour = 13;

int16_t search_count(const SearchLine& s) { return std::max<int16_t>(STB_INFO(s.table, int16_t{7}), 0); }

void draw_search(const SearchLine& s) {
    std::string line(s.text, static_cast<size_t>(std::clamp<int16_t>(s.typed, 0, s.width)));
    line.resize(static_cast<size_t>(std::max<int16_t>(s.width, 0)), ' ');
    if (!line.empty()) BTEXTF(s.row, s.column, kSearchColour, line.data(), static_cast<int32_t>(line.size()));
    CURSOR(s.row, static_cast<int16_t>(s.column + std::min<int16_t>(s.typed, s.width)));
}

// Whether record n's key begins with the (upper-case) text.
bool key_begins(SearchLine& s, int16_t n, const std::string& text) {
    const addr32_t buffer = s.buffer;
    if (STB_LES(s.table, n, buffer) < 0) return false;
    std::string key = choice::key_as_text(s.key_type, s.key_length, from_addr<uint8_t>(s.buffer) + s.key_offset);
    if (key.size() < text.size()) return false;
    key.resize(text.size());
    GROSS(key.data(), static_cast<int32_t>(key.size()), static_cast<int16_t>(key.size()));
    return key == text;
}

// The first record (in the table's order) whose key begins with the text;
// 0 when there is none. A sorted text table is searched by halving: the
// text padded with zero bytes sorts before every key that begins with it.
int16_t first_with_prefix(SearchLine& s, const std::string& text) {
    const int16_t n = search_count(s);
    const bool sorted = (s.key_type & 0x100) == 0;
    if ((s.key_type & 0xff) == 3 && sorted && static_cast<int>(text.size()) <= s.key_length) {
        std::vector<uint8_t> key(static_cast<size_t>(s.key_length), 0);
        std::memcpy(key.data(), text.data(), text.size());
        int16_t p = 0;
        const int16_t rc = STB_ESUCH(s.table, to_addr(key.data()), p);
        if (rc == 0 || rc == block::kStbNotFound) return p >= 1 && p <= n && key_begins(s, p, text) ? p : int16_t{0};
    }
    for (int32_t i = 1; i <= n; ++i)
        if (key_begins(s, i, text)) return i;
    return 0;
}

// A key: 1 when the line took it (s.found is then the row to show).
int16_t search_key(SearchLine& s, int16_t k) {
    if (k >= 32 && k <= 255) {
        if (s.typed >= std::min<int16_t>(s.width, static_cast<int16_t>(sizeof s.text))) {
            BEEP();
            return 1;
        }
        char c = static_cast<char>(k);
        GROSS(&c, 1, int16_t{1});
        const std::string text = std::string(s.text, static_cast<size_t>(s.typed)) + c;
        const int16_t found = first_with_prefix(s, text);
        if (found == 0) {
            BEEP();
            s.found = 0;
            return 1;
        }
        s.text[s.typed++] = c;
        s.found = found;
        draw_search(s);
        return 1;
    }
    if (k == screen::kKeyBackspace && s.typed > 0) {
        --s.typed;
        s.found = s.typed > 0 ? first_with_prefix(s, std::string(s.text, static_cast<size_t>(s.typed))) : int16_t{0};
        draw_search(s);
        return 1;
    }
    if (s.typed > 0) {
        s.typed = 0;
        draw_search(s);
    }
    return 0;
}

int32_t search_handler(const int16_t& message, void* record, void* a, void* b) {
    SearchLine& s = *static_cast<SearchLine*>(record);
    switch (message) {
        case 5: return static_cast<int32_t>(sizeof(SearchLine));
        case 9:
            if (const addr32_t buffer = s.buffer; buffer != 0) HEAP_FREE(buffer);
            s.buffer = 0;
            return 0;
        case velk::msg::kFldDefine: {
            // a: the table; b: row, column and width.
            const auto* place = static_cast<const int16_t*>(b);
            s.table = *static_cast<const int16_t*>(a);
            s.row = place[0];
            s.column = place[1];
            s.width = std::clamp<int16_t>(place[2], 0, static_cast<int16_t>(sizeof s.text));
            s.key_type = STB_INFO(s.table, int16_t{4});
            s.key_length = STB_INFO(s.table, int16_t{5});
            s.key_offset = STB_INFO(s.table, int16_t{6});
            s.record_length = STB_INFO(s.table, int16_t{3});
            if (s.key_type < 0 || s.key_length < 1 || s.key_offset < 0 || s.record_length < 1 ||
                s.key_offset + s.key_length > s.record_length || s.width < 1)
                return -1;
            addr32_t buffer = 0;
            if (HEAP_ALLO4(int32_t{s.record_length}, buffer) != 0) return -1;
            s.buffer = buffer;
            s.typed = s.found = 0;
            return 0;
        }
        case velk::msg::kFldBind:
            s.typed = 0;
            draw_search(s);
            return 0;
        case velk::msg::kFldKey: return search_key(s, *static_cast<int16_t*>(b));
        default: return 0;
    }
}

enum class Mode { kChange = 1, kInsert = 2, kCopy = 3 };

LvsControl& list_of(Editor& e) { return e.layout; }
bool has_layout(const Editor& e) { return e.layout.buffer != 0; }

void drop_layout(Editor& e) {
    if (const addr32_t buffer = e.layout.buffer; buffer != 0) HEAP_FREE(buffer);
    e.layout = LvsControl{};
}

// Takes a copy of the caller's layout; false when it cannot be had.
bool copy_layout(Editor& e, const LvsControl& from) {
    drop_layout(e);
    if (from.buffer == 0 || from.capacity <= 0) return false;
    addr32_t copy = 0;
    if (HEAP_ALLO4(int32_t{from.capacity}, copy) != 0) return false;
    std::memcpy(from_addr<void>(copy), from_addr<const void>(from.buffer), static_cast<size_t>(from.capacity));
    e.layout = from;
    e.layout.buffer = copy;
    return true;
}
uint8_t* record(Editor& e, int which = 0) { return from_addr<uint8_t>(e.buffer) + which * e.record_length; }
bool choose_mode(const Editor& e) { return (e.options & table::kChoose) != 0; }

int16_t read(LvsControl& l, int16_t section, int16_t type, void* data, int16_t size) {
    const int16_t mode = 1;
    return LVS_ALLG(mode, l, section, type, to_addr(data), size);
}

void write(LvsControl& l, int16_t section, int16_t type, const void* data, int16_t size) {
    const int16_t mode = 0x202;
    LVS_ALLG(mode, l, section, type, to_addr(data), size);
}

bool has_section(LvsControl& l, int16_t section) {
    int16_t s = section;
    const int16_t mode = 0;
    return LVS_ASUCH(mode, l, s) > 0;
}

// A text of the layout (title, heading) without its trailing blanks, held
// in place: the window asks for them while it draws, which takes no memory.
struct LayoutText {
    char s[120];
    size_t n = 0;
    bool empty() const { return n == 0; }
    size_t size() const { return n; }
    const char* data() const { return s; }
};

LayoutText text_of(LvsControl& l, int16_t section, int16_t type) {
    LayoutText t;
    std::memset(t.s, 0, sizeof t.s);
    const int16_t n = read(l, section, type, t.s, static_cast<int16_t>(sizeof t.s));
    if (n <= 0) return t;
    t.n = strnlen(t.s, std::min<size_t>(static_cast<size_t>(n), sizeof t.s));
    while (t.n > 0 && t.s[t.n - 1] == ' ') --t.n;
    return t;
}

int16_t message(int16_t n) { return dialogs::message_box(velk::msgbox::kKindError, kMessagePosition, n, int16_t{-1}); }

bool ask(int16_t n) {
    return dialogs::message_box(velk::msgbox::kKindQuestion, kMessagePosition, n, int16_t{-1}) ==
           velk::msgbox::kResultYes;
}

// The record flag word of the current record (nullptr without a flag mask);
// records may place it at an odd offset, so it is copied, never dereferenced.
uint8_t* flag_word(Editor& e) {
    if (e.flag_mask == 0 || e.flag_offset < 0 || e.flag_offset + 2 > e.record_length) return nullptr;
    return record(e) + e.flag_offset;
}

bool has_flag(Editor& e, uint16_t bit) {
    const uint8_t* w = flag_word(e);
    if (w == nullptr || (e.flag_mask & bit) == 0) return false;
    uint16_t v;
    std::memcpy(&v, w, 2);
    return (v & bit) != 0;
}

void set_flag(Editor& e, uint16_t bit, bool on) {
    uint8_t* w = flag_word(e);
    if (w == nullptr || (e.flag_mask & bit) == 0) return;
    uint16_t v;
    std::memcpy(&v, w, 2);
    v = on ? static_cast<uint16_t>(v | bit) : static_cast<uint16_t>(v & ~bit);
    std::memcpy(w, &v, 2);
}

int16_t count(Editor& e) { return std::max<int16_t>(STB_INFO(e.table, int16_t{7}), 0); }

int16_t load(Editor& e, int16_t row) {
    if (row < 1 || row > count(e)) return -1;
    return STB_LES(e.table, row, e.buffer);
}

int16_t store(Editor& e, int16_t row) { return STB_SHR(e.table, row, e.buffer); }

constexpr int16_t kFieldRefused = -1;

// Creates the field object of a column from its layout: its handle, 0 for a
// column without a field, kFieldRefused when memory was refused.
int16_t make_field(Editor& e, int16_t section) {
    LvsControl& l = list_of(e);
    int16_t kind_length_offset[3] = {0, 0, 0};
    if (read(l, section, kTypeKind, kind_length_offset, 6) < 6) return 0;
    const int16_t kind = kind_length_offset[0], length = kind_length_offset[1], offset = kind_length_offset[2];
    if (length <= 0 || offset < 0 || offset + length > e.record_length) return 0;
    int16_t format[4] = {0, 0, 0, 0};
    read(l, section, kTypeFormat, format, 8);
    // Room for the default, minimum and maximum, taken before the field is
    // made: a refusal leaves no field behind.
    const std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[static_cast<size_t>(length)]);
    if (buffer == nullptr) return kFieldRefused;
    const addr32_t variable = to_addr(record(e) + offset);
    const int16_t zero = 0, options = format[2] != 0 ? format[2] : int16_t{velk::edit::kEnabled};
    int16_t h = 0;
    if (kind == 0 || kind == 1) {
        const int16_t display = format[0] > 0 ? format[0] : length;
        h = EDT_TEXT(zero, display, format[1], options, variable, length, zero);
    } else if (kind >= 10 && kind <= 14) {
        const int16_t display = format[0] > 0 ? format[0]
                                              : static_cast<int16_t>(length == 1   ? 4
                                                                     : length == 2 ? 6
                                                                                   : 11);
        h = EDT_INT(format[1], display, options, variable, length, zero);
    } else if (kind >= 20 && kind <= 28) {
        const int16_t display = format[0] > 0 ? format[0] : int16_t{12};
        const int16_t decimals = format[1] > 0 ? format[1] : int16_t{3};
        h = EDT_REAL(zero, display, decimals, options, variable, length, zero);
    } else if (kind >= 30 && kind <= 34) {
        // Format words: -, the bit, the options.
        h = EDF_FLAG(zero, options, variable, length, format[1], zero);
    } else if (kind >= 40 && kind <= 42) {
        // Format words: display length, the text of the entries, the
        // creator flags (0: enabled), the entry length (code and text).
        const int16_t entry = format[3] > 2 ? format[3] : int16_t{0};
        const int16_t display = format[0] > 0 ? format[0] : static_cast<int16_t>(entry - 2);
        if (entry > 2 && length >= 2) h = EDK_PTX(format[2], display, variable, format[1], entry, zero);
    } else if (kind == 45) {
        h = MAF_JANE(format[2], variable, zero, zero);
    } else if (kind == 100 && length == 8) {
        h = MAF_WINK(format[2], variable, zero);
    }
    if (h <= 0) return 0;
    // The default is the field's place in the template, filled from type 30.
    // As long as the field: the read clears that many bytes first.
    uint8_t* value = buffer.get();
    if (read(l, section, kTypeDefault, value, length) > 0)
        std::memcpy(record(e, 1) + offset, value, static_cast<size_t>(length));
    const int16_t none = 0;
    EDT_MIMA(int16_t{0}, to_addr(record(e, 1) + offset), none, h);
    if (read(l, section, kTypeMinimum, value, length) > 0) {
        std::memcpy(record(e, 2) + offset, value, static_cast<size_t>(length));
        EDT_MIMA(int16_t{1}, to_addr(record(e, 2) + offset), none, h);
    }
    if (read(l, section, kTypeMaximum, value, length) > 0) {
        std::memcpy(record(e, 3) + offset, value, static_cast<size_t>(length));
        EDT_MIMA(int16_t{2}, to_addr(record(e, 3) + offset), none, h);
    }
    int16_t help[2] = {0, 0};
    read(l, section, kTypeHelp, help, 4);
    EDT_HILF(help[0], help[1], h, zero);
    return h;
}

int16_t field_of(Editor& e, int16_t section) {
    int16_t h = 0;
    read(list_of(e), section, kTypeField, &h, 2);
    return h;
}

int16_t prepare(Editor& e) {
    LvsControl& l = list_of(e);
    const int16_t n = e.record_length;
    std::memset(record(e, 1), 0, static_cast<size_t>(n) * 3);
    if (read(l, 0, kTypeTemplate, record(e, 1), n) <= 0) {
        int16_t text = 0;
        if (read(l, 0, kTypeTemplateText, &text, 2) > 0 && text > 0) {
            const int16_t offset = 0;
            PTX_LESB(text, offset, record(e, 1), n);
        }
    }
    e.columns = 0;
    e.flag_mask = 0;
    e.flag_offset = -1;
    for (int16_t s = 1; s < 255 && has_section(l, s); ++s) {
        e.columns = s;
        int16_t layout[3] = {0, 0, 0};
        if (read(l, s, kTypeLayout, layout, 6) >= 6 && layout[1] != 0) {
            e.flag_mask = static_cast<uint16_t>(layout[1]);
            e.flag_offset = layout[2];
        }
        if (field_of(e, s) > 0) continue;
        const int16_t h = make_field(e, s);
        if (h == kFieldRefused) return -1;  // the editor is not made; its deletion takes the fields made
        if (h > 0) write(l, s, kTypeField, &h, 2);
    }
    return 0;
}

// The column entry for section s.
void column_of(Editor& e, int16_t s, Column& c) {
    LvsControl& l = list_of(e);
    c.id = s;
    c.field = field_of(e, s);
    int16_t layout[3] = {table::kShown, 0, 0};
    c.flags = read(l, s, kTypeLayout, layout, 6) > 0 ? static_cast<uint16_t>(layout[0] & 0xff) : table::kShown;
    int16_t display = 0;
    if (c.field > 0) display = dialogs::send(int16_t{153}, c.field);
    const size_t heading = std::min<size_t>(text_of(l, s, kTypeHeading).size(), 80);
    c.width = std::max<int16_t>(display, static_cast<int16_t>(heading));
}

// The key of the current record: the position of the record that has it (0: none).
int16_t find_key(Editor& e) {
    const int16_t offset = STB_INFO(e.table, int16_t{6});
    return STB_SUCH(e.table, to_addr(record(e) + std::max<int16_t>(offset, 0)));
}

int16_t insert_current(Editor& e) {
    set_flag(e, kCreated, true);
    set_flag(e, kWritten, true);
    const int16_t rc = store(e, 0);
    if (rc < 0) return rc;
    const int16_t at = find_key(e);
    e.current = e.show = at > 0 ? at : e.current;
    e.changed = 1;
    return 0;
}

// The typed record's key is row `found`'s: refused with 980 unless the
// owner's rules say otherwise.
Clash clash(Editor& e, Mode mode, int16_t found) {
    if (e.rules == 0) return Clash::kRefuse;
    const RowRules& r = *from_addr<RowRules>(e.rules);
    if (r.clash == nullptr) return Clash::kRefuse;
    return r.clash(r.context, static_cast<int16_t>(mode), e.table, found, record(e));
}

// Writes the typed record over row `found`, which has its key; a changed
// row whose key became `found`'s is deleted then, so that one row is left
// (written first: a refused write loses no row).
int16_t replace_row(Editor& e, Mode mode, int16_t found) {
    set_flag(e, kWritten, true);
    if (const int16_t rc = store(e, found); rc < 0) return rc;
    e.changed = 1;
    if (mode == Mode::kChange && found != e.current) {
        if (const int16_t rc = STB_LOE(e.table, e.current); rc < 0) return rc;
        found = find_key(e);  // its place after the deletion
    }
    e.current = e.show = std::max<int16_t>(found, 1);
    return 0;
}

// Why the typed record did not reach the table: only a key that is there
// already is a duplicate; memory refused or another failure is told as such.
void tell_refused(int16_t status) {
    message(status == block::kStbKeyExists  ? kMsgDuplicate
            : status == block::kStbNoMemory ? kMsgRowNoMemory
                                            : kMsgRowNotWritten);
}

// A changed row whose key is new: the record with the new key goes in first
// and the old one goes only then, so a refused insert loses no row.
int16_t rekey_current(Editor& e) {
    const int16_t old = e.current;
    const int16_t rc = insert_current(e);
    if (rc < 0) {
        e.current = e.show = old;
        return rc;
    }
    // The new record stands before the old one when it was put at or above it.
    const int16_t old_at = e.current <= old ? static_cast<int16_t>(old + 1) : old;
    const int16_t removed = STB_LOE(e.table, old_at);
    const int16_t at = find_key(e);
    if (at > 0) e.current = e.show = at;
    return removed < 0 ? removed : int16_t{0};
}

// A duplicate key: true when the dialog goes on (refused or kept open).
bool duplicate(Editor& e, Mode mode, int16_t found) {
    switch (clash(e, mode, found)) {
        case Clash::kStay: return true;
        case Clash::kReplace:
            if (const int16_t rc = replace_row(e, mode, found); rc != 0) {
                tell_refused(rc);
                return true;
            }
            return false;
        case Clash::kRefuse: break;
    }
    message(kMsgDuplicate);
    return true;
}

int16_t row_dialog(Editor& e, Mode mode) {
    LvsControl& l = list_of(e);
    int16_t mask_text = 0;
    if (read(l, 0, kTypeMask, &mask_text, 2) <= 0 || mask_text <= 0) return 0;
    if (mode != Mode::kInsert && (count(e) < 1 || e.current < 1)) return 0;
    const uint16_t flags = 0x17;
    const int16_t mask = MSK_NEU(flags, mask_text, e.dialog_row, e.dialog_column, int32_t{0});
    if (mask < 0) {
        // No window or object left for the dialog: told, the table as it was.
        message(kMsgRowDialog);
        return 0;
    }
    // The dialog's help holds while it is open and is popped on every way out.
    std::optional<velk::help::Context> dialog_help;
    if (int16_t help[2] = {0, 0}; read(l, 0, kTypeDialogHelp, help, 4) > 0) dialog_help.emplace(help[0], help[1]);
    for (int32_t s = 1; s <= e.columns; ++s) {
        const int16_t h = field_of(e, s), one = 1;
        if (h > 0) MSK_FELD(one, h, s, mask);
    }
    if (mode == Mode::kInsert) {
        std::memcpy(record(e), record(e, 1), static_cast<size_t>(e.record_length));
        int16_t zero = 0;
        MSK_BEARB(int16_t{140}, mask, zero);
    } else {
        load(e, e.current);
    }
    int16_t answer = 0;
    for (;;) {
        int16_t key = 0;
        const int16_t result = MSK_BEARB(int16_t{0}, mask, key);
        if (result == velk::mask::kCancelled || result < 0) {
            load(e, e.current);
            answer = 0;
            break;
        }
        const int16_t found = find_key(e);
        if (mode != Mode::kChange) {
            if (found > 0) {
                if (duplicate(e, mode, found)) continue;
                answer = mode == Mode::kInsert ? 0x11F : 0x1F;
                break;
            }
            if (const int16_t rc = insert_current(e); rc < 0) {
                tell_refused(rc);
                continue;
            }
            answer = mode == Mode::kInsert ? 0x11F : 0x1F;
            break;
        }
        if (found > 0 && found != e.current) {
            if (duplicate(e, mode, found)) continue;
            answer = 0x1F;
            break;
        }
        if (result == velk::mask::kChanged) {
            if (found == 0) {
                if (const int16_t rc = rekey_current(e); rc < 0) {
                    tell_refused(rc);
                    // Written with the new key (the old row could not go):
                    // the dialog is done, the table shows both.
                    if (find_key(e) <= 0) continue;
                }
            } else {
                set_flag(e, kWritten, true);
                if (const int16_t rc = store(e, e.current); rc < 0) {
                    tell_refused(rc);
                    continue;
                }
                e.changed = 1;
            }
            e.show = e.current;
            answer = 0x1F;
        }
        break;
    }
    e.dialog_row = static_cast<int16_t>(BF_INFO(int16_t{1}) + 1);
    e.dialog_column = static_cast<int16_t>(BF_INFO(int16_t{2}) + 1);
    MSK_LOE(mask);
    return answer;
}

// False, after telling the user, when there is no copy to put back: the
// changes stay, they are not reported as thrown away. Without the copy in
// memory, a table whose file holds the state to go back to is read again
// from it: a read-only table would otherwise keep its user in the window,
// able neither to store nor to throw away.
bool restore_backup(Editor& e) {
    int16_t target = e.table;
    if (e.backup > 0 && STB_DOPP(e.backup, target) >= 0) return true;
    if (e.file_is_copy != 0) {
        int32_t none_a = 0, none_b = 0;
        if (static_cast<int16_t>(POZ_CALL(int16_t{block::kStbLoad}, e.table, &none_a, &none_b)) >= 0) return true;
    }
    message(kMsgNoBackup);
    return false;
}

void make_backup(Editor& e) {
    // Unchanged since it was read or stored: the file is the copy, whether
    // or not the one in memory can be made.
    const int16_t flags = STB_INFO(e.table, int16_t{1});
    e.file_is_copy = flags >= 0 && (flags & (block::kStbHasFile | block::kStbChanged)) == block::kStbHasFile ? 1 : 0;
    if (e.backup > 0) {
        int16_t target = e.backup;
        if (STB_DOPP(e.table, target) >= 0) return;
        // A copy from before the save would throw saved changes away.
        (void)STB_ZU(int16_t{0}, e.backup);  // dropped, not stored: memory only
        e.backup = 0;
    } else {
        int16_t target = 0;
        if (STB_DOPP(e.table, target) >= 0) e.backup = target;
    }
}

int16_t mark_all(Editor& e, int16_t how) {
    const int16_t n = count(e);
    for (int32_t r = 1; r <= n; ++r) {
        if (load(e, r) < 0) continue;
        set_flag(e, kMarked, how == 1 ? true : how == 0 ? false : !has_flag(e, kMarked));
        store(e, r);
    }
    load(e, e.current);
    e.changed = 1;
    return 0x1F;
}

// Keys the editor's menu bar would turn into commands, for a table window
// without a bar.
int16_t command_of_key(int16_t k) {
    switch (k) {
        case screen::kKeyEnter: return kCmdChange;
        case screen::kKeyEscape: return kCmdCancel;
        case screen::alt_key('I'): return kCmdInsert;
        case screen::alt_key('K'): return kCmdCopy;
        case screen::ctrl_key('D'): return kCmdDelete;
        case screen::kKeyInsert: return kCmdMark;
        case screen::kKeyDelete: return kCmdUnmark;
        case screen::alt_key('D'): return table::kCodePrint;
        default: return k;
    }
}

bool wants_search_line(Editor& e) {
    int16_t wanted = 0;
    return read(list_of(e), 0, kTypeSearchLine, &wanted, 2) >= 2 && wanted == 1;
}

void drop_search_line(Editor& e) {
    if (e.search > 0) POZ_LOE(e.search);
    e.search = 0;
}

// The search line at (row, column) of the table window, as wide as the
// first column's field; without it the table works as before.
void make_search_line(Editor& e, int16_t row, int16_t column) {
    drop_search_line(e);
    if (!wants_search_line(e) || e.columns < 1) return;
    const int16_t field = field_of(e, 1);
    const int16_t width = field > 0 ? dialogs::send(int16_t{153}, field) : int16_t{0};
    const PozHandler h = search_handler;
    const int16_t reserved = 0, flags = 0, window = 0, size = sizeof(SearchLine);
    const int16_t line = POZ_NEU(reserved, h, flags, window, size);
    if (line < 0) return;
    int16_t table = e.table, place[3] = {row, column, width};
    if (static_cast<int16_t>(POZ_CALL(int16_t{200}, line, &table, place)) < 0) {
        POZ_LOE(line);
        return;
    }
    int16_t none = 0;
    POZ_CALL(int16_t{108}, line, &none, &none);
    e.search = line;
}

int16_t key(Editor& e, int16_t& k) {
    if (e.search > 0) {
        int16_t none = 0, typed = k;
        if (static_cast<int16_t>(POZ_CALL(int16_t{121}, e.search, &none, &typed)) == 1) {
            addr32_t at = 0;
            POZ_ZEIG(e.search, at);
            const int16_t found = from_addr<SearchLine>(at)->found;
            k = 0;
            if (found <= 0) return 0;
            e.current = e.show = found;
            return 0x12;
        }
    }
    if (e.menu_bar == 0) {
        const int16_t c = command_of_key(k);
        if (c != k) {
            k = c;
            return 0x100;
        }
    }
    if (choose_mode(e) && k == kCmdChange && (e.flag_mask & kMarked) != 0) k = kCmdSwitch;
    if (k >= 4000 && k <= 4100 && (e.flag_mask & kMarked) != 0) {
        switch (k) {
            case kCmdUnmark:
            case kCmdMark:
            case kCmdSwitch:
                if (load(e, e.current) < 0) return 0;
                set_flag(e, kMarked, k == kCmdMark ? true : k == kCmdUnmark ? false : !has_flag(e, kMarked));
                store(e, e.current);
                e.changed = 1;
                k = 257;
                return 0x101;
            case kCmdRange: {
                if (e.range_start < 1) {
                    e.range_start = e.current;
                    return 0;
                }
                const int16_t from = std::min(e.range_start, e.current), to = std::max(e.range_start, e.current);
                for (int32_t r = from; r <= to; ++r) {
                    if (load(e, r) < 0) continue;
                    set_flag(e, kMarked, true);
                    store(e, r);
                }
                e.range_start = 0;
                load(e, e.current);
                e.changed = 1;
                return 0x1F;
            }
            case kCmdUnmarkAll: return mark_all(e, 0);
            case kCmdMarkAll: return mark_all(e, 1);
            case kCmdSwitchAll: return mark_all(e, 2);
            default: return 0;
        }
    }
    if (choose_mode(e)) return 0;
    switch (k) {
        case kCmdChange:
            if (load(e, e.current) < 0) return 0;
            if (has_flag(e, kNoChange)) {
                message(kMsgNoChange);
                return 0;
            }
            return row_dialog(e, Mode::kChange);
        case kCmdInsert: return row_dialog(e, Mode::kInsert);
        case kCmdCopy: return row_dialog(e, Mode::kCopy);
        case kCmdDelete: {
            if (load(e, e.current) < 0) return 0;
            if (has_flag(e, kNoDelete)) {
                message(kMsgNoDelete);
                return 0;
            }
            // A row that could not be deleted stays, shown as it is.
            if (STB_LOE(e.table, e.current) < 0) return 0;
            e.current = std::min(e.current, count(e));
            e.show = e.current;
            load(e, e.current);
            e.changed = 1;
            return 0x1F;
        }
        case kCmdCancel:
            if (e.changed != 0) {
                if (!ask(kMsgChangedDiscard) || !restore_backup(e)) {
                    k = 0;
                    return 0;
                }
                e.thrown_away = 1;
            }
            return 0;
        case kCmdSave:
            // Only a table that reached its file is saved: the changes and
            // the copy to throw them away to stay as they were.
            if (STB_ZU(int16_t{1}, e.table) < 0) {
                message(kMsgNotStored);
                return 0;
            }
            make_backup(e);
            e.changed = 0;
            return 0;
        case kCmdDiscard:
            if (e.changed != 0 && ask(kMsgDiscard) && restore_backup(e)) {
                e.changed = 0;
                e.current = std::clamp<int16_t>(e.current, 1, std::max<int16_t>(count(e), 1));
                e.show = e.current;
                return 0x1F;
            }
            return 0;
        default: return 0;
    }
}

// The menu text by the low three option bits.
int16_t menu_of(uint16_t options) {
    static const int16_t menus[8] = {990, 999, 996, 995, 0, 998, 0, 997};
    return menus[options & 7];
}

int16_t out16(void* a, const int16_t* words, int16_t n) {
    std::memcpy(from_addr<int16_t>(*static_cast<addr32_t*>(a)), words, static_cast<size_t>(n) * 2);
    return n;
}

int32_t handler(const int16_t& msg, void* rec, void* a, void* b) {
    Editor& e = *static_cast<Editor*>(rec);
    switch (msg) {
        case 0:
            std::memset(reinterpret_cast<uint8_t*>(&e) + sizeof(screen::PozHeader), 0,
                        sizeof(Editor) - sizeof(screen::PozHeader));
            e.dialog_row = e.dialog_column = 3000;
            e.flag_offset = -1;
            return 0;
        case 5: return static_cast<int32_t>(sizeof(Editor));
        case 9: {
            if (has_layout(e))
                for (int32_t s = 1; s <= e.columns; ++s) {
                    const int16_t h = field_of(e, s);
                    if (h > 0) {
                        POZ_LOE(h);
                        const int16_t zero = 0;
                        write(list_of(e), s, kTypeField, &zero, 2);
                    }
                }
            if (e.own_buffer != 0 && e.buffer != 0) HEAP_FREE(e.buffer);
            e.buffer = 0;
            if (e.backup > 0) POZ_LOE(e.backup);
            e.backup = 0;
            drop_search_line(e);
            drop_layout(e);
            return 0;
        }
        case kMsgLayout:
            e.options = static_cast<uint16_t>(*static_cast<int16_t*>(b) & 0xff);
            return copy_layout(e, *static_cast<const LvsControl*>(a)) ? 0 : -1;
        case kMsgTable: {
            e.table = *static_cast<int16_t*>(a);
            e.record_length = STB_INFO(e.table, int16_t{3});
            if (e.record_length <= 0 || !has_layout(e)) return -1;
            addr32_t buffer = 0;
            if (read(list_of(e), 0, kTypeBuffer, &buffer, 4) >= 4 && buffer != 0) {
                e.buffer = buffer;
                e.own_buffer = 0;
            } else {
                if (HEAP_ALLO4(int32_t{e.record_length} * 4, buffer) != 0) return -1;
                e.buffer = buffer;
                e.own_buffer = 1;
            }
            return prepare(e);
        }
        case kMsgCurrent: e.current = e.show = *static_cast<int16_t*>(a); return 0;
        case kMsgRules: e.rules = a != nullptr ? to_addr(a) : addr32_t{0}; return 0;
        case kMsgChangeRow: e.current = *static_cast<int16_t*>(a); return row_dialog(e, Mode::kChange);
        case kMsgChanged: {
            const int16_t v = *static_cast<int16_t*>(b);
            if (v == 1) e.changed = 1;
            if (v == -1) e.changed = 0;
            return e.changed != 0 ? 1 : 0;
        }
        case table::kSrcBuild:
            if (!choose_mode(e)) make_backup(e);
            return 0;
        case table::kSrcColumnCount: return e.columns;
        case table::kSrcMenu: {
            int16_t menu = 0;
            if (read(list_of(e), 0, kTypeMenu, &menu, 2) > 0 && menu != 0) return menu;
            return menu_of(e.options);
        }
        case table::kSrcHeadingRows: return 1;
        case table::kSrcRowsBelow: return wants_search_line(e) ? 1 : 0;
        case table::kSrcTitle: {
            const LayoutText t = text_of(list_of(e), 0, kTypeTitle);
            if (t.empty()) return 0;
            char* out = from_addr<char>(*static_cast<addr32_t*>(a));
            std::memset(out, ' ', 120);
            std::memcpy(out, t.data(), t.size());
            return 1;
        }
        case table::kSrcPosition:
        case table::kSrcSize: {
            int16_t words[2] = {0, 0};
            const int16_t n = read(list_of(e), 0, msg == 208 ? kTypePosition : kTypeSize, words, 4);
            if (n < 4) return 0;
            return out16(a, words, 2) * 2;
        }
        case table::kSrcColumn: {
            if (*static_cast<int16_t*>(b) == 1) e.next_column = 0;
            if (e.next_column >= e.columns) return -1;
            Column c{};
            column_of(e, ++e.next_column, c);
            std::memcpy(from_addr<Column>(*static_cast<addr32_t*>(a)), &c, sizeof c);
            return 0;
        }
        case table::kSrcHeading: {
            Column c{};
            std::memcpy(&c, b, sizeof c);
            const LayoutText t = text_of(list_of(e), c.id, kTypeHeading);
            char* out = from_addr<char>(*static_cast<addr32_t*>(a));
            std::memset(out, ' ', 120);
            std::memcpy(out, t.data(), t.size());
            return 0;
        }
        case table::kSrcRowCount: {
            const int32_t n = count(e);
            std::memcpy(from_addr<int32_t>(*static_cast<addr32_t*>(a)), &n, 4);
            return 0;
        }
        case table::kSrcCurrentRow: {
            const int32_t n = e.show > 0 ? e.show : e.current;
            std::memcpy(from_addr<int32_t>(*static_cast<addr32_t*>(a)), &n, 4);
            return 0;
        }
        case table::kSrcLoadRow: {
            int32_t r = 0;
            std::memcpy(&r, a, 4);
            if (r < 1 || r > count(e)) return -1;
            if (load(e, static_cast<int16_t>(r)) < 0) return -1;
            return has_flag(e, kMarked) ? 1 : 0;
        }
        case table::kSrcCurrentIs: {
            int32_t r = 0;
            std::memcpy(&r, a, 4);
            e.current = e.show = static_cast<int16_t>(std::clamp<int32_t>(r, 0, 32767));
            return 0;
        }
        case table::kSrcKey: return key(e, *static_cast<int16_t*>(b));
        case table::kSrcHelp: {
            int16_t words[2] = {0, 0};
            if (read(list_of(e), 0, kTypeHelp, words, 4) < 4) return 0;
            return out16(a, words, 2);
        }
        case table::kSrcMenuHandle: e.menu_bar = *static_cast<int16_t*>(a); return 0;
        case table::kSrcBelowPlace: make_search_line(e, *static_cast<int16_t*>(a), *static_cast<int16_t*>(b)); return 0;
        case table::kSrcEnd:
            drop_search_line(e);
            if (e.backup > 0) {
                (void)STB_ZU(int16_t{0}, e.backup);  // the copy is dropped, not stored: memory only
                e.backup = 0;
            }
            // A table put back as it was stored needs no store (a read-only
            // one could not take it).
            if (e.thrown_away != 0) return 0;
            // Also in choose mode: marks are changes (an unchanged table is not written).
            // A table that cannot be stored stays open with its changes; the
            // user is told and the caller gets the failure.
            e.end_status = STB_ZU(int16_t{1}, e.table);
            if (e.end_status < 0) message(kMsgNotStored);
            return e.end_status;
        default: return 0;
    }
}

int16_t new_source(LvsControl& layout, int16_t table, int16_t options) {
    const PozHandler h = handler;
    const int16_t reserved = 0, flags = 0, window = 0, size = sizeof(Editor);
    const int16_t source = POZ_NEU(reserved, h, flags, window, size);
    if (source < 0) return source;
    int16_t o = options, t = table;
    POZ_CALL(kMsgLayout, source, &layout, &o);
    if (static_cast<int16_t>(POZ_CALL(kMsgTable, source, &t, &o)) < 0) {
        POZ_LOE(source);
        return -1;
    }
    return source;
}

// Reads text n into a new list store of `factor` tenths of its length.
bool read_layout(int16_t n, int factor, LvsControl& list) {
    addr32_t at = 0;
    int16_t length = 0;
    PTIND(n, at, length);
    if (length <= 0) return false;
    const int32_t size = (int32_t{length} * factor + 5) / 10 + 1;
    addr32_t buffer = 0;
    if (HEAP_ALLO4(size, buffer) != 0) return false;
    std::memset(from_addr<void>(buffer), 0, static_cast<size_t>(size));
    const int16_t offset = 0;
    PTX_LESB(n, offset, from_addr<void>(buffer), length);
    list.buffer = buffer;
    list.capacity = static_cast<int16_t>(std::min<int32_t>(size, 32767));
    list.used = static_cast<int16_t>(LVS_ENDE(list));
    list.flags = 0;
    return true;
}

}  // namespace
}  // namespace velk::stbedit

using velk::stbedit::Editor;

int16_t STB_TED(const int16_t& options, const int16_t& table, const int16_t& layout, int16_t& current) {
    // The list is freed on every way out, a run ended inside the window
    // included: the editor keeps a copy of its own.
    struct List {
        LvsControl control{};
        ~List() {
            if (const velk::addr32_t buffer = control.buffer; buffer != 0) HEAP_FREE(buffer);
        }
    } list;
    if (!velk::stbedit::read_layout(layout, 12, list.control)) return -1;
    const int16_t master = 0;
    return STB_TEDZWO(options, table, master, list.control, current);
}

int16_t STB_TEDLVS(const int16_t& options, const int16_t& table, LvsControl& layout, int16_t& current) {
    const int16_t master = 0;
    return STB_TEDZWO(options, table, master, layout, current);
}

namespace velk::stbedit {
namespace {

const Editor* editor_of(int16_t handle) {
    addr32_t at = 0;
    return POZ_ZEIG(handle, at) == 0 && at != 0 ? from_addr<Editor>(at) : nullptr;
}

int16_t run(int16_t options, int16_t table, int16_t master, LvsControl& layout, int16_t& current,
            const RowRules* rules) {
    if (table < 1) return -1;
    const PozHandler h = handler;
    const int16_t reserved = 0, flags = 0, window = 0, size = sizeof(Editor);
    const int16_t own = POZ_NEU(reserved, h, flags, window, size);
    if (own < 0) return own;
    if (rules != nullptr) {
        int16_t zero = 0;
        POZ_CALL(kMsgRules, own, const_cast<RowRules*>(rules), &zero);
    }
    int16_t source = own;
    if (master > 0) {
        int16_t handle = own, zero = 0;
        POZ_CALL(kMsgForward, master, &handle, &zero);
        source = master;
    }
    int16_t o = options, t = table, c = current, zero = 0;
    POZ_CALL(kMsgLayout, source, &layout, &o);
    int16_t result = static_cast<int16_t>(POZ_CALL(kMsgTable, source, &t, &zero));
    if (result >= 0) {
        POZ_CALL(kMsgCurrent, source, &c, &zero);
        const int16_t none = 0;
        const int16_t window_handle = TED_NEU(options, source, none, none, none, none);
        if (window_handle < 0) {
            result = window_handle;
        } else {
            result = TED_BEARB(none, window_handle);
            if ((options & velk::table::kChoose) != 0 && result == 13) {
                int32_t row = current;
                velk::addr32_t at = velk::to_addr(&row);
                POZ_CALL(int16_t{221}, source, &at, &zero);
                current = static_cast<int16_t>(row);
            }
            POZ_LOE(window_handle);
            if (const Editor* ed = editor_of(own); ed != nullptr && ed->end_status < 0) result = ed->end_status;
        }
    }
    POZ_LOE(own);
    return result;
}

}  // namespace

int16_t edit(int16_t options, int16_t table, LvsControl& layout, int16_t& current, const RowRules& rules) {
    return run(options, table, int16_t{0}, layout, current, &rules);
}

}  // namespace velk::stbedit

int16_t STB_TEDZWO(const int16_t& options, const int16_t& table, const int16_t& master, LvsControl& layout,
                   int16_t& current) {
    return velk::stbedit::run(options, table, master, layout, current, nullptr);
}

int16_t STB_TEDNEU(LvsControl& layout, const int16_t& table, const int16_t& options) {
    return velk::stbedit::new_source(layout, table, options);
}

int16_t STB_TEDVOR(const int16_t& size, const int16_t& table, const int16_t& layout, LvsControl& list,
                   int16_t& size_out) {
    (void)size;
    const int16_t length = STB_INFO(table, int16_t{3});
    if (length <= 0) return -1;
    if (!velk::stbedit::read_layout(layout, 20, list)) return -1;
    velk::addr32_t buffer = 0;
    if (HEAP_ALLO4(int32_t{length} * 4, buffer) != 0) {
        const velk::addr32_t layout_buffer = list.buffer;
        HEAP_FREE(layout_buffer);
        list.buffer = 0;
        return -1;
    }
    auto* p = velk::from_addr<uint8_t>(buffer);
    std::memset(p, 0, static_cast<size_t>(length) * 4);
    const int16_t section = 0, type10 = 10, exact = 0x202, four = 4;
    LVS_ALLG(exact, list, section, type10, velk::to_addr(&buffer), four);
    const int16_t read = 1;
    if (LVS_ALLG(read, list, section, int16_t{30}, velk::to_addr(p + length), length) <= 0) {
        int16_t text = 0;
        if (LVS_ALLG(read, list, section, int16_t{33}, velk::to_addr(&text), int16_t{2}) > 0 && text > 0)
            PTX_LESB(text, int16_t{0}, p + length, length);
    }
    size_out = list.capacity;
    return 0;
}

void STB_TEDFLD(const int16_t& column, const int16_t& field, LvsControl& layout) {
    int16_t h = field;
    const int16_t exact = 0x202, type = 1, two = 2;
    LVS_ALLG(exact, layout, column, type, velk::to_addr(&h), two);
}

void STB_TEDSPL(const int16_t& column, const int16_t& flags, const int16_t& flag_offset, const int16_t& flag_mask,
                LvsControl& layout) {
    int16_t words[3] = {flags, flag_mask, flag_offset};
    const int16_t exact = 0x202, type = 28, six = 6;
    LVS_ALLG(exact, layout, column, type, velk::to_addr(words), six);
}

velk::addr32_t STB_TEDSZG(const int16_t& offset, LvsControl& layout) {
    velk::addr32_t buffer = 0;
    const int16_t read = 1, section = 0, type = 10, four = 4;
    if (LVS_ALLG(read, layout, section, type, velk::to_addr(&buffer), four) < 4 || buffer == 0) return 0;
    return buffer + static_cast<velk::addr32_t>(offset);
}

void STB_TEDEND(LvsControl& layout) {
    velk::addr32_t buffer = 0;
    const int16_t read = 1, section = 0, type = 10, four = 4;
    if (LVS_ALLG(read, layout, section, type, velk::to_addr(&buffer), four) >= 4 && buffer != 0) HEAP_FREE(buffer);
    if (const velk::addr32_t list = layout.buffer; list != 0) HEAP_FREE(list);
    layout.buffer = 0;
    layout.capacity = layout.used = 0;
}
