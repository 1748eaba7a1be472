// The point table data object: the source of a selection table window over
// the point database. Rows are points in number order (or a row list of
// record indexes for PKT_KLIST); each column is an edit field over a copy
// of the point last loaded; four lines below the rows show the quick-search
// text, the number of points and the stamps, protection, origins,
// references and code designation of the current point. The show-marking
// switch lives in project record 11505 (version 1, switch, three spare
// words); a record of another length or version reads as zeros.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "block/heap.h"
#include "ptbase/coordindex.h"
#include "ptbase/numbers.h"
#include "ptbase/numindex.h"
#include "ptbase/pdb.h"
#include "ptmgr/checks.h"
#include "ptmgr/origins.h"
#include "ptmgr/pointtable.h"
#include "ptmgr_internal.h"
#include "table_internal.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "velk/cnf.h"
#include "velk/dates.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/le.h"
#include "velk/menus.h"
#include "velk/msgbox.h"
#include "velk/strutil.h"
#include "velk/tablewin.h"

namespace ptmgr {
namespace {

constexpr int16_t kColumnsText = 7140, kMenuBar = 7135, kSearchTitle = 7136;
constexpr int16_t kEditColumnsText = 7123, kEditMenuBar = 7115, kPrintEntries = 7120, kLayoutEntry = 7121,
                  kEditHelp = 7130;
constexpr int16_t kCmdBack = 27;
constexpr int16_t kCountText = 7145, kInfoText = 7146, kYesNoText = 7147;
constexpr int16_t kNoDate = 23600, kNoTime = 23601, kSettingsNotWritten = 23607;
constexpr int16_t kSettingsRecord = 11505, kSettingsSize = 10;
constexpr int16_t kQuickSearch = 16;
constexpr int16_t kColumns = kTableColumns;
// The row list grows by this many entries at a time. It also caps the first reservation, so a
// large database does not claim room for all its points before one of them has been taken.
constexpr int32_t kListStep = 16384;
// Written by load_row over a coordinate whose content bit is clear, so the column gets this value
// and not whatever the stored record happens to hold there.
constexpr double kNoValue = 1.0e300;
constexpr int16_t kStopEvery = 1000;

#pragma pack(push, 2)
// The record of the source object. Packing to two bytes keeps the address from being padded to a
// four-byte boundary, and sizeof(Source) is both the answer to the size message and the size that
// run_table passes to POZ_NEU.
struct Source {
    screen::PozHeader head;
    // Zero from creation until run_table fills it in. PKT_LIST and PKT_KLIST keep their table as a
    // local variable, so the source has to be deleted before they return.
    velk::addr32_t table;
};
#pragma pack(pop)

void read_settings(Table& t) {
    uint8_t r[64] = {};
    const int16_t kind = 2, size = sizeof r;
    const int16_t got = CNFLES(kind, kSettingsRecord, r, size);
    // The switch counts only when exactly ten bytes came back and the first word is 1; a failed
    // read, another length or another version leaves it at 0.
    t.show_marking = got == kSettingsSize && velk::get_i16(r) == 1 ? velk::get_i16(r + 2) : int16_t{0};
}

// The marking switch for the next table; one that could not be written is
// told (this table showed it all the same).
void write_settings(const Table& t) {
    // Two bytes of version, two of switch and six of spare words make the ten; the spare words are
    // zero because the buffer starts zeroed.
    uint8_t r[kSettingsSize] = {};
    velk::put_le16(r, 1);
    velk::put_le16(r + 2, static_cast<uint16_t>(t.show_marking));
    const int16_t kind = 2, size = kSettingsSize;
    if (CNFSHR(kind, kSettingsRecord, r, size) < 0) message(int16_t{0}, kSettingsNotWritten);
}

// Underscores stand for an empty search only. Once something is typed, quick_key fills the unused
// places with blanks instead.
void clear_search(Table& t) {
    t.search_length = 0;
    std::memset(t.search, '_', sizeof t.search);
}

// Turns a row, counted from 1, into a record index. With a row list, a row outside it falls back
// to the first one: row 9 of a list of five gives l[0]. A result of 0 means no point, and negative
// database answers are folded into it, so callers test for index <= 0.
int32_t index_of_row(const Table& t, int32_t row) {
    if (t.row_list != nullptr) {
        const std::vector<int32_t>& l = *t.row_list;
        if (l.empty()) return 0;
        if (row < 1 || row > static_cast<int32_t>(l.size())) row = 1;
        return l[static_cast<size_t>(row - 1)];
    }
    char number[16];
    // The point is asked for by its position, so the number passed along stays blank.
    std::memset(number, ' ', sizeof number);
    const int16_t by_position = 3;
    const int32_t index = PDB_PIDX(by_position, row, number, sizeof number);
    return index > 0 ? index : 0;
}

// Reads the whole point to get at its number. On failure the caller's buffer is left as it was, so
// the result must be tested before the number is used.
bool number_of(int32_t index, char* number) {
    ptbase::PKT_SATZ p{};
    const int16_t db = 0;
    if (index <= 0 || PDB_PLES(db, index, p) != 0) return false;
    std::memcpy(number, p.number, 16);
    return true;
}

// The row of a number, or of the first number after it; 0 when it lies
// after the last row or a row cannot be read.
int32_t row_of_number(const Table& t, const char* number) {
    if (t.row_list == nullptr) {
        const int16_t at_or_after = 3;
        const int32_t position = PDB_PRAG(at_or_after, number, 16);
        return position > 0 ? position : 0;
    }
    const std::vector<int32_t>& l = *t.row_list;
    // Binary search for the first row whose number is not before the wanted one, which needs the
    // list in number order, as build_row_list makes it. With 10, 20, 30 and the wanted number 25,
    // the middle 20 moves low to 2, then 30 moves high to 2, and the result is row 3. For 40, low
    // ends at 3, past the list, and the result is 0. Each step reads one point from the database.
    size_t low = 0, high = l.size();
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        char here[16];
        if (!number_of(l[mid], here)) return 0;
        const int16_t order = PNR_VGL(here, 16, number, 16);
        if (order == -1)
            low = mid + 1;
        else
            high = mid;
    }
    return low < l.size() ? static_cast<int32_t>(low + 1) : 0;
}

// Loads the point of a row into the column copies: 1 when it is shown as
// marked, -1 when it cannot be read.
int16_t load_row(Table& t, int32_t row) {
    // On -1 the column copies still hold the point loaded before; the return comes after t.point
    // is reset but before anything is copied out of it.
    const int32_t index = index_of_row(t, row);
    const int16_t db = 0;
    PDB_PINI(db, t.point);
    if (index <= 0 || PDB_PLES(db, index, t.point) != 0) return -1;
    ptbase::PKT_SATZ& p = t.point;
    // Position and height have separate content bits, so a point with a height alone keeps its
    // height and loses just easting and northing.
    if ((p.content & ptbase::kFieldPosition) == 0) p.easting = p.northing = kNoValue;
    if ((p.content & ptbase::kFieldHeight) == 0) p.height = kNoValue;
    std::memcpy(t.number, p.number, 16);
    t.easting = p.easting;
    t.northing = p.northing;
    t.height = p.height;
    t.code = p.code;
    t.mark_type = p.mark_type;
    t.mark_depth = p.mark_depth;
    std::memcpy(t.remark, p.remark, 12);
    int16_t code = p.code;
    // Blanked when the code has no entry, or the designation of the point loaded before would stay
    // beside the new code.
    if (code_table(0, code, t.designation) != 0) std::memset(t.designation, ' ', sizeof t.designation);
    // The flag is looked up only while marking is shown, so 0 means either unmarked or not asked.
    // A negative answer of PKFLG also counts as unmarked.
    if (t.show_marking != 1) return 0;
    const int16_t read = 0, none = 0;
    const int16_t flags = PKFLG(read, index, none);
    return flags >= 0 && (flags & 1) != 0 ? int16_t{1} : int16_t{0};
}

// A template's "#" runs filled in order with the values.
std::string fill(std::string templ, const std::vector<std::string>& values, const std::vector<bool>& right) {
    size_t v = 0, at = 0;
    while (v < values.size() && (at = templ.find('#', at)) != std::string::npos) {
        // A run that reaches the end of the template finds no other character; the minimum turns
        // that npos into the template's length.
        const size_t end = std::min(templ.find_first_not_of('#', at), templ.size());
        const size_t width = end - at;
        std::string s = values[v];
        if (s.size() > width) s.resize(width);
        if (right[v])
            s = std::string(width - s.size(), ' ') + s;
        else
            s.resize(width, ' ');
        templ.replace(at, width, s);
        // The search goes on behind the inserted text, so a "#" inside a value is not taken for
        // the next run.
        at = end;
        ++v;
    }
    return templ;
}

void put_line(int16_t line, int16_t column, int16_t colour, const std::string& s) {
    if (s.empty()) return;
    BTEXTF(line, column, colour, s.data(), static_cast<int32_t>(s.size()));
}

// Nothing is drawn while pane_line is negative; the window gives the line with kSrcBelowPlace. The
// cursor goes behind the last typed character, so three characters put it in column 3.
void draw_search(const Table& t) {
    if (t.pane_line < 0) return;
    const int16_t colour = t.search_length > 0 ? int16_t{129} : int16_t{1};
    std::string s(t.search, 16);
    if (t.search_length == 0) s.assign(16, '_');
    put_line(t.pane_line, 0, colour, s);
    CURSOR(t.pane_line, t.search_length);
}

// A packed value of 0 means that no stamp was set, and the text numbered `none` is shown in its
// place. The eight characters are taken by count, as the buffer has no room for a terminating
// zero.
std::string stamp_date(int16_t packed, int16_t none) {
    if (packed == 0) return text_line(none, 0);
    char text[8];
    DATUMI(text, sizeof text, packed);
    return std::string(text, 8);
}

std::string stamp_time(int16_t packed, int16_t none) {
    if (packed == 0) return text_line(none, 0);
    char text[8];
    ZEITI(text, sizeof text, packed);
    return std::string(text, 8);
}

std::string origin_name(int16_t code) {
    char name[40];
    PKT_HER_TXT(int16_t{0}, code, name, sizeof name);
    return std::string(name, 12);
}

// Reads the current point afresh and leaves t.point alone, because that holds the row the window
// loaded last, which need not be the current one.
void draw_info(Table& t) {
    if (t.pane_line < 0) return;
    ptbase::PKT_SATZ p{};
    const int16_t db = 0;
    PDB_PINI(db, p);
    char designation[40];
    std::memset(designation, ' ', sizeof designation);
    if (t.current_index <= 0 || PDB_PLES(db, t.current_index, p) != 0) {
        // Reset a second time, since the failed read may have touched the record. The lines are
        // still written, with dashes for the users, so the details of the former point disappear.
        PDB_PINI(db, p);
        std::memcpy(p.create_user, "--", 2);
        std::memcpy(p.change_user, "--", 2);
    } else {
        int16_t code = p.code;
        code_table(0, code, designation);
    }
    const std::string yes_no = text_line(kYesNoText, 0);
    // The text holds two words of four characters each. With another length both become blanks,
    // which keeps the columns of the info lines in place.
    const std::string yes = yes_no.size() == 8 ? yes_no.substr(0, 4) : std::string(4, ' ');
    const std::string no = yes_no.size() == 8 ? yes_no.substr(4, 4) : std::string(4, ' ');
    const int16_t colour = 13;
    const std::string count = fill(text_line(kCountText, 0), {std::to_string(t.rows)}, {true});
    // The count ends before column 76: a text of 20 characters begins in column 56. The lower
    // bound of 17 keeps a long text off the 16 places of the search text on the same line.
    put_line(t.pane_line, static_cast<int16_t>(std::max<int>(76 - static_cast<int>(count.size()), 17)), colour, count);
    // The order must follow the "#" runs of the info text, read line after line. The list `right`
    // runs parallel to this one, so a value added here needs its flag at the same place there.
    const std::vector<std::string> values = {
        stamp_date(p.create_date, kNoDate),  stamp_time(p.create_time, kNoTime), std::string(p.create_user, 2),
        (p.protection & 16) != 0 ? yes : no, origin_name(p.origin_position),     stamp_date(p.change_date, kNoDate),
        stamp_time(p.change_time, kNoTime),  std::string(p.change_user, 2),      (p.protection & 32) != 0 ? yes : no,
        origin_name(p.origin_height),        std::to_string(p.reference_count),  std::string(designation, 40),
    };
    const std::vector<bool> right = {false, false, false, false, false, false, false, false, false, false, true, false};
    const std::vector<std::string> templ = text_lines(kInfoText);
    std::vector<std::string> filled;
    std::string all;
    // The lines are joined before filling and split afterwards, because fill starts again with the
    // first value on each call and the values have to run on across the line ends.
    for (const std::string& l : templ) all += l + '\n';
    all = fill(all, values, right);
    // Three lines are written even when the text has fewer, a missing one as 76 blanks, so nothing
    // of the former point remains. The minimum guards the unsigned subtraction: a line of 70 gets
    // 6 blanks, one of 80 gets none.
    for (size_t i = 0, at = 0; i < 3; ++i) {
        const size_t end = all.find('\n', at);
        const std::string line = end == std::string::npos ? std::string() : all.substr(at, end - at);
        put_line(static_cast<int16_t>(t.pane_line + 1 + i), 0, colour,
                 line + std::string(76 - std::min<size_t>(line.size(), 76), ' '));
        at = end == std::string::npos ? all.size() : end + 1;
    }
    // Comes last so that its CURSOR call decides where the cursor stands after the info lines are
    // written.
    draw_search(t);
}

// Quick search: typed characters find the first number beginning with them.
int16_t quick_key(Table& t, int16_t& k) {
    // A blank is used up with a beep and leaves the search as it stands; blanks are the filling
    // behind the typed characters.
    if (k == 32) {
        BEEP();
        k = 0;
        return 0;
    }
    // Any key that is neither backspace nor a character from 33 to 255 ends the search but stays
    // in k, so Esc or a cursor key still does its work in the window.
    if (k != 8 && (k < 33 || k > 255)) {
        if (t.search_length > 0) {
            clear_search(t);
            draw_search(t);
        }
        return 0;
    }
    char typed = 0;
    if (k == 8) {
        if (t.search_length > 0) t.search[--t.search_length] = ' ';
    } else {
        typed = static_cast<char>(k);
        // When 16 characters are already there the length stays at 16, and the new character
        // replaces the last one.
        if (t.search_length < 16) ++t.search_length;
        t.search[t.search_length - 1] = typed;
        std::memset(t.search + t.search_length, ' ', static_cast<size_t>(16 - t.search_length));
        GROSS(t.search, 16, t.search_length);
    }
    k = 0;
    // A backspace that removes the last character brings the underscores back and leaves the
    // current row where it is.
    if (t.search_length == 0) {
        clear_search(t);
        draw_search(t);
        return 0;
    }
    char text[16];
    std::memset(text, ' ', sizeof text);
    std::memcpy(text, t.search, static_cast<size_t>(t.search_length));
    const int16_t beginning = 2;
    // The answer is a position in number order and is used as the row without conversion, so this
    // search suits a table without a row list. PKT_LIST switches it on; PKT_KLIST does not.
    const int32_t position = PDB_PRAG(beginning, text, sizeof text);
    if (position >= 1) {
        t.current_row = position;
        draw_search(t);
        return velk::table::kRedrawCurrent | velk::table::kCurrentChanged;
    }
    // A character that leads to no point is taken back: after "12" with a hit, "12X" without one
    // returns to "12" with a beep. After a backspace there is nothing to take back, and the
    // shortened text stays.
    if (typed != 0) {
        t.search[--t.search_length] = ' ';
        if (t.search_length == 0) clear_search(t);
        BEEP();
    }
    draw_search(t);
    return 0;
}

int16_t command(Table& t, int16_t& k) {
    switch (k) {
        case kCmdSearch: k = 0; return table_search(t, kSearchTitle);
        case kCmdInfo:
            k = 0;
            MSK_PINFO(int16_t{0}, int16_t{0});
            return 0;
        case kCmdMarking:
            k = 0;
            // Whether a row shows as marked is decided in load_row from this switch, so the rows
            // have to be loaded again and not just the menu entry changed.
            t.show_marking = t.show_marking == 1 ? int16_t{0} : int16_t{1};
            table_mark_check(t);
            return velk::table::kRedrawAll;
        default: return t.quick == kQuickSearch ? quick_key(t, k) : int16_t{0};
    }
}

// Without the extended options the marked points cannot be changed and
// nothing is printed.
void edit_menu(const Table& t) {
    if (t.menu <= 0) return;
    if ((t.options & 0x100) == 0) {
        // The entry left in place: its command is the same as when it was
        // offered, so nothing is lost.
        (void)PME_DEL(int16_t{0}, t.menu, kCmdChangeMarked);
        return;
    }
    PME_BLOCK(int16_t{2}, t.menu, kCmdBack, kPrintEntries);
    PME_BLOCK(int16_t{0}, t.menu, kCmdInputSettings, kLayoutEntry);
}

// The argument does not point to the place for the answer but to a 32-bit address of it, so it is
// followed twice. out_text and column work the same way. The copy by bytes asks no alignment of
// the target.
void out32(void* a, int32_t v) { std::memcpy(velk::from_addr<int32_t>(*static_cast<velk::addr32_t*>(a)), &v, 4); }

void out_text(void* a, const std::string& s) {
    char* out = velk::from_addr<char>(*static_cast<velk::addr32_t*>(a));
    put_field(out, 120, s);
}

// Hands out the columns one per call: a 1 in b starts again at the first, and -1 ends the list.
// The position is kept in the table between calls.
int32_t column(Table& t, void* a, void* b) {
    using namespace velk::table;
    if (*static_cast<int16_t*>(b) == 1) t.next_column = 0;
    if (t.next_column >= kColumns) return -1;
    Column c{};
    // Ids count from 1 because t.lines[0] is the title, so the id is also the index of the
    // column's heading in t.lines.
    c.id = static_cast<int16_t>(t.next_column + 1);
    c.field = t.fields[t.next_column];
    c.flags = c.id == 1 ? static_cast<uint16_t>(kShown | kFixed) : kShown;
    int16_t none = 0;
    // The field is asked for its own width and gets one place more, so an answer of 16 makes a
    // column of 17.
    c.width = static_cast<int16_t>(POZ_CALL(int16_t{153}, c.field, &none, &none) + 1);
    std::memcpy(velk::from_addr<Column>(*static_cast<velk::addr32_t*>(a)), &c, sizeof c);
    ++t.next_column;
    return c.id;
}

int32_t table_message(bool edit, const int16_t& message, void* record, void* a, void* b) {
    using namespace velk::table;
    switch (message) {
        // These answers need neither record nor table, so they come before both tests and also
        // hold while the object is still being made.
        case screen::kPozMsgSize: return sizeof(Source);
        case kSrcColumnCount: return kColumns;
        case kSrcMenu: return edit ? kEditMenuBar : kMenuBar;
        case kSrcHeadingRows: return 1;
        case kSrcRowsBelow: return 4;
        default: break;
    }
    if (record == nullptr) return 0;
    auto* s = static_cast<Source*>(record);
    if (message == screen::kPozMsgCreated) {
        s->table = 0;
        return 0;
    }
    if (s->table == 0) return 0;
    Table& t = *velk::from_addr<Table>(s->table);
    switch (message) {
        // The switch is stored when the source goes, so the table must still exist then. A source
        // deleted before run_table attached its table has returned above and writes nothing.
        case screen::kPozMsgDeleted: write_settings(t); return 0;
        case kSrcTitle: {
            static const std::string none;
            const std::string& title = t.lines.empty() ? none : t.lines[0];
            out_text(a, title);
            return static_cast<int32_t>(title.size());
        }
        case kSrcColumn: return column(t, a, b);
        case kSrcHeading: {
            Column c{};
            // The column description made by column() comes back here, and its id picks the
            // heading.
            std::memcpy(&c, b, sizeof c);
            const auto i = static_cast<size_t>(c.id);
            static const std::string none;
            const std::string& head = i < t.lines.size() ? t.lines[i] : none;
            out_text(a, head);
            return static_cast<int32_t>(head.size());
        }
        case kSrcRowCount: out32(a, t.rows); return 0;
        case kSrcCurrentRow: out32(a, t.current_row); return 0;
        case kSrcLoadRow: {
            int32_t r = 0;
            std::memcpy(&r, a, 4);
            if (r < 1 || r > t.rows) return -1;
            return load_row(t, r);
        }
        case kSrcCurrentIs: {
            int32_t r = 0;
            std::memcpy(&r, a, 4);
            t.current_row = r;
            // This index is what PKT_LIST and PKT_KLIST return as the chosen point. A row outside
            // the table gives 0, for which draw_info shows an empty point.
            t.current_index = r >= 1 && r <= t.rows ? index_of_row(t, r) : 0;
            draw_info(t);
            return 0;
        }
        case kSrcKey: {
            int16_t& k = *static_cast<int16_t*>(b);
            return edit ? edit_command(t, k) : command(t, k);
        }
        case kSrcMenuHandle:
            // The menu handle arrives only now, so the tick for the marking switch is set here for
            // the first time; earlier calls of table_mark_check would find no menu.
            t.menu = *static_cast<int16_t*>(a);
            table_mark_check(t);
            if (edit) edit_menu(t);
            return 0;
        case kSrcBelowPlace: t.pane_line = *static_cast<int16_t*>(a); return 0;
        case kSrcHelp: {
            // The editing table's page, which the window pushes over the
            // menu's while it runs; the selection tables name none.
            if (!edit || a == nullptr) return 0;
            const int16_t words[2] = {kEditHelp, 0};
            std::memcpy(velk::from_addr<int16_t>(*static_cast<velk::addr32_t*>(a)), words, sizeof words);
            return 1;
        }
        default: return 0;
    }
}

// The handler of both tables; `edit` is the editing table's. Memory refused
// while a message is handled is answered as the window's own failure of
// that message: a row that could not be loaded, the end of the columns,
// otherwise nothing changed (an info line or a title left unwritten).
int32_t handler(bool edit, const int16_t& message, void* record, void* a, void* b) {
    try {
        return table_message(edit, message, record, a, b);
    } catch (const std::bad_alloc&) {
        return message == velk::table::kSrcLoadRow || message == velk::table::kSrcColumn ? -1 : 0;
    }
}

// The fields are given the addresses of the table's own members, so load_row changes what they
// show without touching them, and the Table must not move while they exist. Their order is the
// column order and has to match the headings in t.lines.
void make_fields(Table& t) {
    const int16_t zero = 0, off = 0;
    const int16_t decimals = PRFLAG(int16_t{1}) != 0 ? int16_t{4} : int16_t{3};
    t.fields[0] = EDT_TEXT(zero, int16_t{16}, zero, off, velk::to_addr(t.number), int16_t{16}, zero);
    t.fields[1] = EDT_REAL(zero, int16_t{12}, decimals, off, velk::to_addr(&t.easting), int16_t{8}, zero);
    t.fields[2] = EDT_REAL(zero, int16_t{12}, decimals, off, velk::to_addr(&t.northing), int16_t{8}, zero);
    t.fields[3] = EDT_REAL(zero, int16_t{10}, decimals, off, velk::to_addr(&t.height), int16_t{8}, zero);
    t.fields[4] = EDT_INT(zero, int16_t{4}, off, velk::to_addr(&t.code), int16_t{2}, zero);
    t.fields[5] = EDT_INT(zero, int16_t{3}, off, velk::to_addr(&t.mark_type), int16_t{2}, zero);
    t.fields[6] = EDT_INT(zero, int16_t{3}, off, velk::to_addr(&t.mark_depth), int16_t{2}, zero);
    t.fields[7] = EDT_TEXT(zero, int16_t{12}, zero, off, velk::to_addr(t.remark), int16_t{12}, zero);
}

// Opens the start row: the given row, else the start point's place in
// number order.
void find_start(Table& t, int32_t start) {
    // A start row already found by build_row_list wins. With a row list but no start row the
    // current row stays as it was, because a position in number order would not be a row of the
    // list.
    if (t.start_row >= 1) {
        t.current_row = t.start_row;
        return;
    }
    if (t.row_list != nullptr) return;
    char number[16];
    if (!number_of(start, number)) return;
    const int16_t at_or_after = 3;
    const int32_t position = PDB_PRAG(at_or_after, number, 16);
    if (position > 0) t.current_row = position;
}

// Tells the failures apart as -1, -2 and -3, in the order tested; the second is a database without
// points. Both entry points pass the code on before they build anything.
int32_t check_database() {
    if (PDB_INFO(int16_t{1}) <= 0) return -1;
    if (PDB_INFO(int16_t{5}) <= 0) return -2;
    if (MVW_SET(int16_t{1}) < 0) return -3;
    return 0;
}

}  // namespace

int32_t run_table(Table& t, int32_t start, int16_t& end) {
    end = 0;
    int16_t lines = 25, columns = 80, h = 0, w = 0;
    ABSCUR(int16_t{4}, lines, columns, h, w);
    // The window leaves a margin and stops growing on large screens: 25 by 80 gives 20 lines by 77
    // columns, 60 by 132 gives 45 by 87.
    const int16_t height = static_cast<int16_t>(std::min<int16_t>(lines, 50) - 5);
    const int16_t width = static_cast<int16_t>(std::min<int16_t>(columns, 90) - 3);
    // Memory refused on the way gives the objects made so far back: the
    // window takes its column fields with it.
    int16_t source = 0;
    const auto give_back = [&] {
        if (t.window > 0) {
            POZ_LOE(t.window);
            t.window = 0;
        } else {
            for (int16_t& f : t.fields)
                if (f > 0) POZ_LOE(std::exchange(f, int16_t{0}));
        }
        // Goes after the window that reads from it. This deletion also makes the handler store the
        // marking switch, which is why it must happen while t is alive.
        if (source > 0) POZ_LOE(std::exchange(source, int16_t{0}));
    };
    try {
        t.lines = text_lines(t.edit ? kEditColumnsText : kColumnsText);
        clear_search(t);
        // Option 1 forces the marking on and leaves the stored switch unread.
        if ((t.options & 1) != 0)
            t.show_marking = 1;
        else
            read_settings(t);
        const PozHandler handler_fn = t.edit ? PKT_EDIT_HAND : PKT_TAB_HAND;
        const int16_t zero = 0, size = sizeof(Source);
        source = POZ_NEU(zero, handler_fn, zero, zero, size);
        if (source <= 0) return -3;
        velk::addr32_t at = 0;
        if (POZ_ZEIG(source, at) != 0 || at == 0) {
            give_back();
            return -3;
        }
        make_fields(t);
        find_start(t, start);
        // Has to follow make_fields and find_start and precede TED_NEU: from here on the handler
        // answers with the table's columns and rows, and before it the window would get 0 for
        // them.
        velk::from_addr<Source>(at)->table = velk::to_addr(&t);
        const int16_t mode = t.edit ? int16_t{0} : velk::table::kChoose, centred = 1001;
        const int16_t window = TED_NEU(mode, source, centred, centred, height, width);
        if (window <= 0) {
            give_back();
            return -3;
        }
        t.window = window;
        // Runs until the user closes the window; the callers compare the code it ends with to 13
        // for a choice.
        end = TED_BEARB(zero, window);
        give_back();
        return 0;
    } catch (const std::bad_alloc&) {
        give_back();
        end = 0;
        return -3;
    }
}

int16_t table_quick_key(Table& t, int16_t& k) { return quick_key(t, k); }

}  // namespace ptmgr

int32_t PKT_TAB_HAND(const int16_t& message, void* record, void* a, void* b) {
    return ptmgr::handler(false, message, record, a, b);
}

int32_t PKT_EDIT_HAND(const int16_t& message, void* record, void* a, void* b) {
    return ptmgr::handler(true, message, record, a, b);
}

namespace ptmgr {

int16_t table_search(Table& t, int16_t title) {
    char number[16];
    std::memset(number, ' ', sizeof number);
    if (!ask_point_number(title, number)) return 0;
    // A number that does not exist leads to the next one: with 100 and 200 stored, 150 goes to the
    // row of 200, while 300 beeps and leaves the row alone.
    const int32_t row = row_of_number(t, number);
    if (row < 1) {
        BEEP();
        return 0;
    }
    t.current_row = row;
    return velk::table::kRedrawCurrent | velk::table::kCurrentChanged;
}

void table_mark_check(const Table& t) {
    if (t.menu > 0) PME_MARK(t.show_marking == 1 ? int16_t{2} : int16_t{3}, t.menu, kCmdMarking);
}

void build_row_list(int16_t flags, int32_t start, const int16_t* systems, int16_t count, std::vector<int32_t>& rows,
                    int32_t& start_row) {
    rows.clear();
    start_row = 0;
    const int32_t points = PDB_INFO(int16_t{5});
    const bool any = (flags & 1) != 0, poll = (flags & 0x100) != 0;
    const int16_t by_position = 3, main_selector = 0, has = 3;
    char number[16];
    std::memset(number, ' ', sizeof number);
    try {
        // Starts with at most kListStep entries. With 40000 points all taken, the requests are for
        // 16384, 32768 and then 49152 entries.
        rows.reserve(static_cast<size_t>(std::min<int32_t>(std::max(points, 0), kListStep)));
        for (int32_t k = 1; k <= points; ++k) {
            if (poll && k % kStopEvery == 0 && stop_asked()) break;
            const int32_t index = PDB_PIDX(by_position, k, number, sizeof number);
            if (index <= 0) continue;
            // With flag 1 a point is taken if it is in at least one of the systems, without it
            // only if it is in all of them. The start value is the answer when no system decides,
            // so an empty list of systems takes no point with the flag and every point without it.
            bool taken = !any;
            for (int16_t i = 0; i < count; ++i) {
                // A point belongs to a system if it has either a position or a height in it.
                const bool in_system = PDB_PKO_NR(has, index, main_selector, systems[i]) >= 0 ||
                                       PDB_PHO_NR(has, index, main_selector, systems[i]) >= 0;
                // The first system that settles the question ends the loop: a hit when one is
                // enough, a miss when all are needed.
                if (in_system == any) {
                    taken = any;
                    break;
                }
            }
            if (!taken) continue;
            if (rows.size() == rows.capacity()) rows.reserve(rows.size() + kListStep);
            rows.push_back(index);
            // The size after the insertion is the row counted from 1. A start point that was not
            // taken leaves start_row at 0.
            if (index == start) start_row = static_cast<int32_t>(rows.size());
        }
    } catch (const std::bad_alloc&) {
        // The list so far is shown.
    }
}

}  // namespace ptmgr

using namespace ptmgr;

int32_t PKT_LIST(const int16_t& options, const int32_t& start) {
    if (const int32_t status = check_database(); status < 0) return status;
    Table t;
    t.options = options;
    t.quick = kQuickSearch;
    t.rows = PDB_INFO(int16_t{5});
    int16_t end = 0;
    if (run_table(t, start, end) < 0) return -3;
    // A window left in another way, or one without rows, returns 0, which is no record index;
    // negative values are failures.
    return end == 13 && t.rows > 0 ? t.current_index : 0;
}

int32_t PKT_KLIST(const int16_t& options, const int16_t& flags, const int32_t& start, const int16_t* systems,
                  const int16_t& count) {
    if (const int32_t status = check_database(); status < 0) return status;
    std::vector<int32_t> rows;
    Table t;
    t.options = options;
    // Without a system array the count is taken as 0, so the array is not read. The list is built
    // before its address and size go into the table, and it is declared first so that it outlives
    // the table.
    build_row_list(flags, start, systems, systems != nullptr ? count : int16_t{0}, rows, t.start_row);
    t.row_list = &rows;
    t.rows = static_cast<int32_t>(rows.size());
    int16_t end = 0;
    if (run_table(t, start, end) < 0) return -3;
    return end == 13 && t.rows > 0 ? t.current_index : 0;
}
