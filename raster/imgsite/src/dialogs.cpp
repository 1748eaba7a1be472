// The raster choice tables: the rasters to display and the active raster,
// and the choice of rasters by marking. Both list the raster files of the
// project folder in a status table shown by the table editor.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "block/lvs.h"
#include "block/stb.h"
#include "cad/cad.h"
#include "dindex/dindex.h"
#include "internal.h"
#include "platform/files.h"
#include "raster/handles.h"
#include "raster/raster.h"
#include "screen/keycodes.h"
#include "screen/registry.h"
#include "velk/dates.h"
#include "velk/help.h"
#include "velk/stbedit.h"
#include "velk/tablewin.h"

namespace imgsite {
namespace {

constexpr int16_t kLayoutChoice = 9270, kButtonsList = 9271, kButtonsActive = 9273, kLayoutMark = 9274,
                  kButtonsMark = 9275;
constexpr int16_t kHelpList = 9280, kHelpActive = 9282;
constexpr int16_t kTxtReadOnly = 9228;
constexpr int16_t kTypeSize = 61, kTypeMenu = 77, kTypeLayout = 28;
constexpr int16_t kColumnActive = 3;
constexpr int16_t kKeyAdd = 264, kKeyRemove = 265, kKeyClick = 0, kKeySelect = 3001;
constexpr int16_t kButtonOk = 30001, kButtonPrint = 30002, kButtonThird = 30003, kButtonCancel = 30004,
                  kButtonHelp = 30006;
constexpr int16_t kMoved = 0x100 | 0x10 | 0x02;  // the key replaced, all redrawn

// Choice table record.
constexpr int kChoiceRecord = 66, kKey = 0, kDescription = 13, kActive = 53, kNumber = 54, kDate = 56, kMark = 64;
// Marking table record.
constexpr int kMarkRecord = 80, kMarkDate = 53, kMarkFlag = 61;
// In both records the key fills bytes 0 to 11, byte 12 is blank and the description fills 13 to
// 52. The choice record goes on with the active sign at 53, the number at 54 and 55, the date at
// 56 to 63 and the mark at 64 and 65; the marking record has its date at 53 to 60 and its flag at
// 61 and 62.
constexpr int kKeyLength = 12, kDescriptionLength = 40, kDateLength = 8;

// Fills the target to its full width with blanks and cuts longer text; no closing zero is written.
void put_text(char* to, const char* from, size_t from_len, size_t width) {
    std::memset(to, ' ', width);
    std::memcpy(to, from, std::min(from_len, width));
}

// Answers 0 while there is no editor to ask.
int32_t forward(int16_t message, int16_t editor, void* a, void* b) {
    return editor > 0 ? POZ_CALL(message, editor, a, b) : 0;
}

// Rows count from 1. The answer comes back through the address in `at`; if nothing is written
// there the result is 0, which callers must take as no row.
int16_t current_row(int16_t editor) {
    int32_t row = 0;
    velk::addr32_t at = velk::to_addr(&row);
    int16_t none = 0;
    POZ_CALL(velk::table::kSrcCurrentRow, editor, &at, &none);
    return static_cast<int16_t>(std::clamp<int32_t>(row, 0, 32767));
}

// The row is set before the change message goes out, so that its receiver already finds the new
// row.
void move_to(int16_t editor, int32_t row) {
    int16_t one = 1, none = 0;
    POZ_CALL(velk::table::kSrcCurrentIs, editor, &row, &none);
    POZ_CALL(velk::stbedit::kMsgChanged, editor, &none, &one);
}

}  // namespace

// ---- The rows ----------------------------------------------------------------------------------

std::vector<ChoiceRow> raster_files() {
    // A folder that can't be listed gives the same empty result as one without rasters.
    std::vector<plat::FileInfo> found;
    std::vector<ChoiceRow> rows;
    if (plat::dir_list("*.RAL", found) != 0) return rows;
    for (const plat::FileInfo& f : found) {
        if ((f.attributes & plat::kAttrDirectory) != 0) continue;
        ChoiceRow r;
        r.file = f.name;
        r.read_only = (f.attributes & plat::kAttrReadOnly) != 0;
        char key[kKeyLength + 1] = {};
        // When no key can be derived, the first 12 characters of the file name stand in, so two
        // long names can end up with the same key.
        if (DIS_NAMEIN(f.name.c_str(), static_cast<int32_t>(f.name.size()), key, kKeyLength) != 0)
            put_text(key, f.name.c_str(), f.name.size(), kKeyLength);
        // The key is taken at full width with its blanks; the comparisons against table records
        // rely on 12 bytes being there.
        r.key.assign(key, kKeyLength);
        char description[kDescriptionLength];
        std::memset(description, ' ', sizeof description);
        if (INFOTRD(int16_t{0}, f.name.c_str(), static_cast<int32_t>(f.name.size()), description, kDescriptionLength) !=
            0)
            std::memset(description, ' ', sizeof description);
        r.description.assign(description, kDescriptionLength);
        // The date stays blank unless the headers can be read and the date in them passes the
        // check.
        r.date.assign(kDateLength, ' ');
        uint8_t hdr[kRasterHeaderSize], frame[kFrameEntrySize];
        if (GetFileHeaders(f.name.c_str(), hdr, frame) != 0) {
            const char* d = reinterpret_cast<const char*>(hdr + kHdrDate);
            if (IDATUM(d, kDateLength) != 0) r.date.assign(d, kDateLength);
        }
        rows.push_back(r);
    }
    // Stable, so files with equal keys keep their folder order. The table then takes the first of
    // them, which is also the one the key searches find.
    std::stable_sort(rows.begin(), rows.end(), [](const ChoiceRow& a, const ChoiceRow& b) { return a.key < b.key; });
    return rows;
}

// Works out the state the window starts from: one row per file, with the active raster flagged and
// the display list turned into numbers 1 to count.
Choice choice_build() {
    Choice c;
    c.rows = raster_files();
    LayerState& s = layer();
    for (ChoiceRow& r : c.rows) {
        // The test for an empty name keeps a row from being compared when no raster is active.
        r.active = s.active[0] != '\0' && same_name(s.active, r.file.c_str());
        for (int i = 0; i < s.count; ++i)
            if (same_name(s.names[i], r.file.c_str())) {
                // Display numbers are unique: a file listed twice shows once.
                bool taken = false;
                for (const ChoiceRow& o : c.rows) taken = taken || o.number == i + 1;
                if (taken) continue;
                // The position in the list becomes the number, and the search stops there: a file
                // listed at positions 2 and 5 gets 2.
                r.number = static_cast<int16_t>(i + 1);
                break;
            }
    }
    // Numbers left by files no longer there close up.
    std::vector<ChoiceRow*> listed;
    for (ChoiceRow& r : c.rows)
        if (r.number > 0) listed.push_back(&r);
    std::sort(listed.begin(), listed.end(),
              [](const ChoiceRow* a, const ChoiceRow* b) { return a->number < b->number; });
    // Numbers 1, 3 and 4 become 1, 2 and 3. choice_toggle and choice_store_list rely on a sequence
    // without gaps.
    for (size_t i = 0; i < listed.size(); ++i) listed[i]->number = static_cast<int16_t>(i + 1);
    c.count = static_cast<int16_t>(listed.size());
    return c;
}

// `how` 0 switches the row over, 1 only adds and 2 only removes. The row counts from 0, and the
// result says whether anything changed and the table needs rewriting.
bool choice_toggle(Choice& c, size_t row, int how) {
    if (row >= c.rows.size()) return false;
    ChoiceRow& r = c.rows[row];
    if (r.number > 0) {
        if (how == 1) return false;
        const int16_t gone = r.number;
        r.number = 0;
        // Later rasters move up: taking out number 2 of 1, 2, 3 leaves 1 and 2.
        for (ChoiceRow& o : c.rows)
            if (o.number > gone) --o.number;
        --c.count;
        return true;
    }
    if (how == 2) return false;
    // The raster list holds no more than 100 entries.
    if (c.count >= kImgListMax) return false;
    // A new raster goes to the end of the list, so the order of picking is the display order.
    r.number = ++c.count;
    return true;
}

void choice_all_off(Choice& c) {
    for (ChoiceRow& r : c.rows) r.number = 0;
    c.count = 0;
}

// Passes the list on as fixed-width name slots and returns the code of RAL_LIST, where 0 means
// stored.
int16_t choice_store_list(const Choice& c) {
    std::vector<char> names(size_t{kImgListMax} * kImgNameSize, '\0');
    int16_t n = 0;
    // The outer loop runs over the numbers, not the rows, because the rows are in table order
    // while the list must be in display order.
    for (int16_t number = 1; number <= c.count && number <= kImgListMax; ++number)
        for (const ChoiceRow& r : c.rows)
            if (r.number == number) {
                set_name(&names[size_t(n) * kImgNameSize], r.file.c_str());
                ++n;
                break;
            }
    return RAL_LIST(int16_t{1}, n, names.data());
}

// Returns 1 when the active raster changed, 0 when there was nothing to do and -1 when it was
// refused or failed. A negative row switches the active raster off.
int16_t choice_make_active(const Choice& c, int row) {
    char name[kImgNameSize] = {};
    if (row < 0) return RAL_AKTI(int16_t{2}, name) == 0 ? 1 : -1;
    if (static_cast<size_t>(row) >= c.rows.size()) return 0;
    const ChoiceRow& r = c.rows[static_cast<size_t>(row)];
    uint32_t attributes = 0;
    // The attribute is read again here instead of using the row's read_only, which dates from when
    // the window was built. If it can't be read, the raster is not refused on that account.
    if (plat::file_get_attributes(r.file, attributes) == 0 && (attributes & plat::kAttrReadOnly) != 0) {
        message(kTxtReadOnly, r.file);
        return -1;
    }
    // Choosing the raster that is active already counts as no change, which spares the caller a
    // redraw.
    if (same_name(layer().active, r.file.c_str())) return 0;
    set_name(name, r.file.c_str());
    return RAL_AKTI(int16_t{1}, name) == 0 ? 1 : -1;
}

namespace {

// ---- The table windows -------------------------------------------------------------------------

void choice_record(const ChoiceRow& r, bool marking, char* rec) {
    // The buffer must hold the full record of the chosen kind; blanks first, so fields left out
    // below show empty.
    std::memset(rec, ' ', marking ? kMarkRecord : kChoiceRecord);
    std::memcpy(rec + kKey, r.key.data(), std::min<size_t>(r.key.size(), 13));
    rec[kKeyLength] = ' ';
    std::memcpy(rec + kDescription, r.description.data(), std::min<size_t>(r.description.size(), 40));
    if (marking) {
        std::memcpy(rec + kMarkDate, r.date.data(), std::min<size_t>(r.date.size(), 8));
        // The flag is a two-byte binary number, copied bytewise because offset 61 is odd.
        const int16_t mark = 0;
        std::memcpy(rec + kMarkFlag, &mark, 2);
        return;
    }
    rec[kActive] = r.active ? '*' : ' ';
    if (r.number > 0) {
        // Right-aligned in two characters: 7 gives a blank and "7", 42 gives "42".
        rec[kNumber] = r.number >= 10 ? static_cast<char>('0' + r.number / 10 % 10) : ' ';
        rec[kNumber + 1] = static_cast<char>('0' + r.number % 10);
    }
    std::memcpy(rec + kDate, r.date.data(), std::min<size_t>(r.date.size(), 8));
    const int16_t mark = r.number > 0 ? 1 : 0;
    std::memcpy(rec + kMark, &mark, 2);
}

// Makes a keyed table and writes one record per row. A result of 0 or less means there is no table
// and nothing to release.
int16_t fill_table(const std::vector<ChoiceRow>& rows, bool marking) {
    const int16_t length = marking ? kMarkRecord : kChoiceRecord;
    const int16_t table = STB_NEU(int16_t{0}, " ", 1, length, int16_t{3}, int16_t{kKeyLength}, int16_t{0}, int16_t{0});
    if (table <= 0) return table;
    // Sized for the marking record, the longer of the two, so it serves both kinds.
    char rec[kMarkRecord];
    for (const ChoiceRow& r : rows) {
        choice_record(r, marking, rec);
        // a row whose key another row has already is refused and not shown twice; the choice itself
        // holds every raster, and the stored list is made from it.
        (void)STB_SHR(table, int16_t{0}, velk::to_addr(rec));
    }
    return table;
}

// Puts the rows in the table's order, so that row i is table record i + 1.
// A file whose key an earlier file already holds has no record (the keyed
// table refuses it): it goes behind the table's rows, keeping its place in
// the display list, so that no row stands for another file.
void match_table_order(int16_t table, std::vector<ChoiceRow>& rows) {
    // The new order is built aside, so each early return below leaves the rows exactly as they
    // were.
    std::vector<ChoiceRow> ordered;
    std::vector<bool> placed(rows.size(), false);
    char rec[kChoiceRecord];
    const int16_t n = STB_INFO(table, int16_t{7});
    for (int32_t i = 1; i <= n; ++i) {
        if (STB_LES(table, i, velk::to_addr(rec)) < 0) return;
        // Of several files with the same key the first one not yet placed is taken, which is the
        // one whose record the table accepted.
        for (size_t k = 0; k < rows.size(); ++k)
            if (!placed[k] && std::memcmp(rows[k].key.data(), rec, kKeyLength) == 0) {
                ordered.push_back(rows[k]);
                placed[k] = true;
                break;
            }
        // After record i exactly i rows must be placed; a record without a matching row ends the
        // reordering.
        if (ordered.size() != static_cast<size_t>(i)) return;
    }
    for (size_t k = 0; k < rows.size(); ++k)
        if (!placed[k]) ordered.push_back(rows[k]);
    rows = std::move(ordered);
}

#pragma pack(push, 2)
// The record behind choice_handler, living in choose() for the time of the window. It owns
// nothing: run_table releases the editor, choose() the table, and `choice` points to a local
// there. That is why the handler has nothing to do on deletion.
struct ChoiceObject {
    screen::PozHeader head;
    int16_t editor;
    int16_t table;
    // 0 chooses the active raster, any other value edits the display list. Only in mode 1 does a
    // click switch a row, and only there is the drawing redone afterwards.
    int16_t mode;
    // Set for the first question about the current row only; the handler clears it when answering.
    int16_t first_query;
    int16_t start;
    int16_t outcome;  // 1 OK, 2 no active raster
    Choice* choice;
};
#pragma pack(pop)

// Rewrites all rows, since removing one raster can change the numbers of others. Rows behind the
// table's records have none to write: with 5 files and 4 records only the first 4 are done.
void rewrite_rows(const ChoiceObject& o) {
    char rec[kChoiceRecord];
    const size_t n = std::min<size_t>(o.choice->rows.size(), std::max<int16_t>(STB_INFO(o.table, int16_t{7}), 0));
    for (size_t i = 0; i < n; ++i) {
        choice_record(o.choice->rows[i], false, rec);
        // the display of a row held in the choice itself: a row not rewritten is only shown as before.
        (void)STB_SHR(o.table, static_cast<int16_t>(i + 1), velk::to_addr(rec));
    }
}

// Stands between the window and the table editor. For a key the answer goes two ways: the key
// itself is replaced in `b`, and the return value tells the window what to redraw.
int32_t choice_handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgCreated || message == screen::kPozMsgSize || message == screen::kPozMsgDeleted)
        return 0;
    auto& o = *static_cast<ChoiceObject*>(record);
    // The window's first question is answered with the start row, so it opens on the active
    // raster; from then on the editor knows the row.
    if (message == velk::table::kSrcCurrentRow && o.first_query != 0) {
        o.first_query = 0;
        const int32_t row = o.start;
        std::memcpy(velk::from_addr<int32_t>(*static_cast<velk::addr32_t*>(a)), &row, 4);
        return 0;
    }
    if (message == velk::table::kSrcHelp && a != nullptr) {
        // The layout serves both choices: the page goes by the mode.
        const int16_t words[2] = {o.mode == 0 ? kHelpActive : kHelpList, 1};
        std::memcpy(velk::from_addr<int16_t>(*static_cast<velk::addr32_t*>(a)), words, sizeof words);
        return 1;
    }
    if (message != velk::table::kSrcKey || b == nullptr) return forward(message, o.editor, a, b);
    int16_t& k = *static_cast<int16_t*>(b);
    const bool list = o.mode != 0;
    switch (k) {
        // The outcome stays 0 and the window ends with Esc, on which choose() drops its working
        // copy.
        case screen::kKeyEscape:
        case kButtonCancel: k = screen::kKeyEscape; return 0;
        // Buttons for printing and help become the codes the window already knows, and the key is
        // handed back for it to act on.
        case kButtonPrint: k = velk::table::kCodePrint; return kMoved;
        case kButtonHelp: k = screen::kKeyHelp; return kMoved;
        case kButtonOk:
        case velk::table::kCodeClose:
            o.outcome = 1;
            k = screen::kKeyEnter;
            return 0;
        case kButtonThird:
            if (list) {
                // This clears only the working copy; the stored list changes when the window is
                // closed with OK.
                choice_all_off(*o.choice);
                rewrite_rows(o);
                k = 0;
                return 0x10;
            }
            // Ends like OK, with Enter; only the outcome tells choose() to switch the active
            // raster off instead of taking the current row.
            o.outcome = 2;
            k = screen::kKeyEnter;
            return 0;
        case screen::kKeyEnter:
        case kKeySelect:
        case kKeyClick:
        case kKeyAdd:
        case kKeyRemove: {
            if (!list) {
                // Adding, removing and clicking have no meaning of their own for the active raster
                // and go on to the editor.
                if (k == kKeyAdd || k == kKeyRemove || (k == kKeyClick)) break;
                o.outcome = 1;
                k = screen::kKeyEnter;
                return 0;
            }
            if (k == kKeyClick && o.mode != 1) break;
            const int16_t row = current_row(o.editor);
            const int how = k == kKeyAdd ? 1 : k == kKeyRemove ? 2 : 0;
            // The editor's rows count from 1 and the choice's from 0. Row 0 means there is no
            // current row, and nothing is switched.
            if (row >= 1 && choice_toggle(*o.choice, static_cast<size_t>(row - 1), how)) rewrite_rows(o);
            // After adding or removing the cursor moves down one row, also when nothing changed,
            // so a run of rows can be done by repeating the key; it stays on the last row.
            if (how != 0 && row < static_cast<int16_t>(o.choice->rows.size())) move_to(o.editor, row + 1);
            k = 0;
            return 0x10 | 0x02;
        }
        default: break;
    }
    if (k == screen::kKeyEnter || k == screen::kKeyEscape) return 0;
    return forward(message, o.editor, a, b);
}

// Runs the table over `table` with the layout text; the window's end key.
int16_t run_table(int16_t table, int16_t layout_text, int16_t buttons, int16_t width, int16_t rows, bool hide_active,
                  ChoiceObject* wrap, int16_t* chosen_row) {
    // Returns -1 when a step before the window fails. Without `wrap` the editor serves the window
    // directly; with it, choice_handler sits in between.
    LvsControl layout{};
    int16_t size = 0;
    if (STB_TEDVOR(int16_t{0}, table, layout_text, layout, size) != 0) return -1;
    int16_t words[3] = {buttons, 0, 0};
    LVS_ALLG(int16_t{2}, layout, int16_t{0}, kTypeMenu, velk::to_addr(words), int16_t{2});
    int16_t extent[2] = {width, rows};
    LVS_ALLG(int16_t{2}, layout, int16_t{0}, kTypeSize, velk::to_addr(extent), int16_t{4});
    if (hide_active) {
        // Written whole (0x200): trimmed of its zeros the entry would say
        // nothing and the column would stay.
        int16_t hidden[3] = {0, 0, 0};
        LVS_ALLG(int16_t{0x202}, layout, kColumnActive, kTypeLayout, velk::to_addr(hidden), int16_t{6});
    }
    // Marking by the editor itself is wanted only without the handler; with it, the numbers in the
    // choice take that place.
    const uint16_t options = velk::table::kChoose | (wrap == nullptr ? velk::table::kMarking : 0);
    const int16_t editor = STB_TEDNEU(layout, table, static_cast<int16_t>(options));
    int16_t end = -1;
    if (editor > 0) {
        int16_t source = editor, object = 0;
        if (wrap != nullptr) {
            // Must be set before the window opens, since the handler forwards to this editor from
            // the first message on.
            wrap->editor = editor;
            const PozHandler h = choice_handler;
            // The object uses the caller's record in place, so that record must last until the
            // object is released below.
            object = POZ_LOKAL(int16_t{0}, h, int16_t{0}, int16_t{0}, velk::to_addr(wrap));
            source = object;
        }
        if (source > 0) {
            const int16_t centred = 1000, zero = 0;
            const int16_t window = TED_NEU(static_cast<int16_t>(options), source, centred, centred, rows, width);
            if (window > 0) {
                end = TED_BEARB(zero, window);
                // Read after the window has ended but before the editor, which holds the row, is
                // released.
                if (chosen_row != nullptr) *chosen_row = current_row(editor);
                // Release runs backwards from the user to the used: window, object, editor,
                // layout.
                POZ_LOE(window);
            }
        }
        if (object > 0) POZ_LOE(object);
        POZ_LOE(editor);
    }
    // Also reached when the editor could not be made, because the layout was already set up by
    // then.
    STB_TEDEND(layout);
    return end;
}

}  // namespace
}  // namespace imgsite

using namespace imgsite;

namespace imgsite {
namespace {

// The choice itself; `table` holds the status table while it exists.
void choose(int16_t mode, int16_t& table) {
    // A working copy: until the window ends with Enter neither the list nor the active raster is
    // touched.
    Choice c = choice_build();
    table = fill_table(c.rows, false);
    if (table <= 0) return;
    // From here on row i stands for table record i + 1, on which the start row, the handler and
    // the row taken at the end depend.
    match_table_order(table, c.rows);
    ChoiceObject o{};
    o.table = table;
    o.mode = mode;
    o.first_query = 1;
    o.start = 1;
    o.choice = &c;
    // The start row must be one the table has; a file left out for its key can't be started on.
    const auto shown = static_cast<size_t>(std::max<int16_t>(STB_INFO(table, int16_t{7}), 0));
    for (size_t i = 0; i < std::min(c.rows.size(), shown); ++i)
        if (mode == 0 && c.rows[i].active) o.start = static_cast<int16_t>(i + 1);
    // Room for at least 3 rows, plus 7 lines around them: 2 files give 10, 20 files give 27.
    const auto height = static_cast<int16_t>(std::max<size_t>(c.rows.size(), 3) + 7);
    int16_t row = 0;
    const int16_t end = run_table(table, kLayoutChoice, mode == 0 ? kButtonsActive : kButtonsList,
                                  int16_t{mode == 0 ? int16_t{77} : int16_t{71}}, height, mode != 0, &o, &row);
    POZ_LOE(table);
    // Tells RAL_WAHL that the table is gone, so it is not released twice.
    table = 0;
    if (end != screen::kKeyEnter) return;
    // A choice that could not be stored changed nothing: no redraw.
    if (mode == 0) {
        const int16_t done = o.outcome == 2   ? choice_make_active(c, -1)
                             : c.rows.empty() ? int16_t{0}
                                              : choice_make_active(c, row - 1);
        if (done == 1) CAD_ALL();
    } else if (choice_store_list(c) == 0 && mode == 1) {
        // The list is stored in every mode but 0; the redraw is done in mode 1 only.
        CAD_ALL();
    }
}

}  // namespace
}  // namespace imgsite

// A refused allocation ends the choice as Esc would, said to the user:
// the table removed, the help id and the list as they were.
int16_t RAL_WAHL(const int16_t& mode) {
    // IHILFE sets the help id and hands back the one before it, which is put back at the end and
    // is also this function's result.
    const int16_t previous = IHILFE(mode == 0 ? kHelpActive : kHelpList);
    int16_t table = 0;
    try {
        choose(mode, table);
    } catch (const std::bad_alloc&) {
        message(kTxtNoMemory);
    }
    // Passed by reference, the handle is known here even when an exception cut the choice short.
    if (table > 0) POZ_LOE(table);
    IHILFE(previous);
    return previous;
}

namespace imgsite {
namespace {

// The marking; `table` holds the status table while it exists.
void mark(int16_t& table, int16_t& count, char* names) {
    // Unlike choose(), this leaves the table to RAL_MARK on every way out.
    const std::vector<ChoiceRow> rows = raster_files();
    table = fill_table(rows, true);
    if (table <= 0) return;
    const auto height = static_cast<int16_t>(std::max<size_t>(rows.size(), 4) + 3);
    // No handler and no row wanted: the marks are set by the editor in the records and read back
    // from them below.
    const int16_t end = run_table(table, kLayoutMark, kButtonsMark, int16_t{62}, height, false, nullptr, nullptr);
    if (end != screen::kKeyEnter) return;
    char rec[kMarkRecord];
    const int16_t n = STB_INFO(table, int16_t{7});
    // Stops at kImgListMax names, so a caller passing `names` must have that many slots of
    // kImgNameSize.
    for (int32_t i = 1; i <= n && count < kImgListMax; ++i) {
        if (STB_LES(table, i, velk::to_addr(rec)) < 0) continue;
        int16_t mark = 0;
        std::memcpy(&mark, rec + kMarkFlag, 2);
        // The flag is tested as a bit, since the word may carry others.
        if ((mark & velk::stbedit::kMarked) == 0) continue;
        // The file of the row's key, as found in the folder.
        for (const ChoiceRow& r : rows)
            if (std::memcmp(r.key.data(), rec, kKeyLength) == 0) {
                // Without a name buffer the marked rasters are only counted.
                if (names != nullptr) set_name(names + size_t{kImgNameSize} * count, r.file.c_str());
                ++count;
                break;
            }
    }
}

}  // namespace
}  // namespace imgsite

// A refused allocation ends the marking as Esc would, said to the user:
// no names, the table removed.
int16_t RAL_MARK(const int16_t& ignored, int16_t& count, char* names) {
    (void)ignored;
    count = 0;
    int16_t table = 0;
    try {
        mark(table, count, names);
    } catch (const std::bad_alloc&) {
        // Names entered before the failure no longer count.
        count = 0;
        message(kTxtNoMemory);
    }
    if (table > 0) POZ_LOE(table);
    return count;
}
