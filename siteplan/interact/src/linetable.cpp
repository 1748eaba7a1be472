// The line definition table and the line parameters mask.
#include "sitelib/linetable.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "ptbase/pdb.h"
#include "screen/keyfield.h"
#include "screen/registry.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "sitelib/codeinput.h"
#include "sitelib/codes.h"
#include "sitelib/files.h"
#include "sitelib/layers.h"
#include "sitelib/linerecords.h"
#include "sitelib/pickers.h"
#include "sitelib/pointinfo.h"
#include "velk/choice.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/help.h"
#include "velk/mask.h"
#include "velk/ptv.h"
#include "velk/tablewin.h"
#include "velk/texts.h"

namespace sitelib::interact {
namespace {

// Shows the definition of one line as a table with a row per point, and its general data in a
// parameters mask. LP_ZGPOL reads the definition, creates a source object with LP_LDEF_TAB as its
// handler and hands it a work area, then runs a table window on it. The window asks for columns
// and rows by message, and each row is loaded into the same few variables of a Table, to which the
// column fields point. The table's keys lead on to the point information, the code lists and
// LP_LDEF_PAR. Both dialogues remember their last position for the next call.
constexpr int16_t kDefinitions = 1;
constexpr int16_t kTitles = 4030, kMenuBar = 4031, kInterrupted = 4034, kKinds = 4035, kParameters = 4065,
                  kOkRow = 4049;
constexpr int16_t kColumns = 6;
constexpr int16_t kCmdInfo = 3001, kCmdData = 10000, kCmdPointCodes = 10010, kCmdLineCodes = 10020;
constexpr int16_t kEnter = 13;
constexpr int16_t kMsgWorkArea = 1000;

// A remembered window position. The starting rows are above 1000, and LP_ZGPOL does not fit such
// values to the screen as it does real rows.
struct Place {
    int16_t row, column, width;
};
Place g_table{1001, 1001, 0};
Place g_parameters{4012, 1000, 0};

// The line of the table: its definition and the variables the columns show.
struct Table {
    int16_t mode = 0, layer = 0;
    int32_t record = 0;
    sitelib::LineWork work{};
    int16_t points = 0;
    int16_t fields[kColumns] = {};
    int16_t width = 0;
    int32_t current = 0;
    // Padded with blanks and without a closing zero; use it with its length of 16.
    char number[16];
    // The column fields hold the addresses of these values, so the Table must stay where it is for
    // as long as the fields exist.
    int16_t point_code = -1, element_code = -1, kind = 0, interrupted = -1;
    double radius = 0;
};

#pragma pack(push, 2)
struct Source {
    screen::PozHeader head;
    // Stays 0 until a work area has been accepted; the handler answers other table messages with 0
    // until then.
    velk::addr32_t table;
    int16_t next_column;
};
#pragma pack(pop)

// Line n of a text (from 0), or "" when it has none.
std::string text_line(int16_t text, int n) {
    if (PTVEIN(text) != 0) return {};
    for (int i = 0; i < n; ++i) PTVEIN(int16_t{0});
    const int16_t length = PTV_LENG(int16_t{0});
    if (length <= 0) return {};
    std::string s(static_cast<size_t>(length) + 1, '\0');
    const int16_t got = PTVKOP(int16_t{1}, s.data(), static_cast<int32_t>(s.size()), static_cast<int16_t>(s.size()));
    // A failed read gives a negative length, which becomes an empty string here.
    s.resize(static_cast<size_t>(std::max<int16_t>(got, 0)));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The argument points to a 32-bit address, not to the buffer itself. No closing zero is written,
// so the receiver depends on the length that the handler returns.
void out_text(void* a, const std::string& s, size_t most) {
    if (a == nullptr) return;
    char* out = velk::from_addr<char>(*static_cast<velk::addr32_t*>(a));
    const size_t n = std::min(s.size(), most);
    std::memcpy(out, s.data(), n);
}

void out32(void* a, int32_t v) {
    if (a != nullptr) std::memcpy(velk::from_addr<int32_t>(*static_cast<velk::addr32_t*>(a)), &v, 4);
}

// The first row has no element data: its fields show nothing.
constexpr int16_t kNoElementCode = -32768;

void clear_row(Table& t) {
    std::memset(t.number, ' ', sizeof t.number);
    t.point_code = -1;
    t.element_code = kNoElementCode;
    t.kind = 0;
    t.interrupted = -1;
    t.radius = velk::edit::kEmptyReal8;
}

void load_row(Table& t, int32_t n) {
    // Clearing first means that a row out of range, or one that cannot be read, shows empty fields
    // and not the values of the row loaded before.
    clear_row(t);
    if (n < 1 || n > t.points) return;
    alignas(8) sitelib::ElementData e{};
    int16_t given = 0, element = static_cast<int16_t>(n);
    if (PDEF_EDAT32(given, t.work, element, e) != 0) return;
    int32_t reference = e.reference;
    // The point's number and code are filled in only when the element refers to a point and that
    // point can be read; the element's own values below do not depend on it.
    if (reference > 0) {
        char number[16];
        double x = 0, y = 0, z = 0;
        int16_t attributes[14] = {};
        char remark[12];
        int16_t status = 0;
        PKTRDI(int16_t{4}, reference, number, 16, x, y, z, attributes, remark, 12, status);
        if (status == 0) {
            std::memcpy(t.number, number, sizeof t.number);
            t.point_code = attributes[4];
        }
    }
    // In a line of four points, row 1 shows just the point's number and code, and rows 2 to 4 show
    // the element columns too.
    if (n < 2) return;
    t.element_code = e.code;
    t.kind = e.type;
    t.interrupted = static_cast<int16_t>(e.attribute & 1);
    t.radius = e.radius;
}

int16_t decimals() { return PRFLAG(int16_t{2}) != 0 ? int16_t{4} : int16_t{3}; }

void make_fields(Table& t) {
    const int16_t zero = 0, off = 0;
    t.fields[0] = EDT_TEXT(zero, int16_t{16}, zero, off, velk::to_addr(t.number), int16_t{16}, zero);
    t.fields[1] = EDT_INT(zero, int16_t{4}, off, velk::to_addr(&t.point_code), int16_t{2}, zero);
    const int16_t blank_when_empty = 0x200;
    t.fields[2] = EDT_INT(blank_when_empty, int16_t{4}, off, velk::to_addr(&t.element_code), int16_t{2}, zero);
    const int16_t choice = velk::choice::kDisabled | velk::choice::kBlankUnknown;
    t.fields[3] = EDK_PTX(choice, int16_t{23}, velk::to_addr(&t.kind), kKinds, int16_t{25}, zero);
    t.fields[4] = EDK_PTX(choice, int16_t{4}, velk::to_addr(&t.interrupted), kInterrupted, int16_t{6}, zero);
    t.fields[5] = EDT_REAL(blank_when_empty, int16_t{12}, decimals(), off, velk::to_addr(&t.radius), int16_t{8}, zero);
}

// The definition file of the layer, opened when it was not; `opened` tells
// whether to close it again.
int16_t definition_file(int16_t layer, bool& opened) {
    opened = false;
    int16_t l = layer;
    int16_t h = MDVERW(int16_t{10}, kDefinitions, l, uint8_t{0});
    if (h > 0) return h;
    // The layer is set again because MDVERW takes it by reference and may have changed it in the
    // first attempt.
    l = layer;
    h = MDVERW(int16_t{0x102}, kDefinitions, l, uint8_t{0});
    opened = h > 0;
    return h;
}

void close_file(int16_t handle, bool opened) {
    // Opened for reading: nothing to lose.
    if (opened && handle > 0) (void)MDVZU(int16_t{1}, handle);
}

bool read_definition(Table& t, int16_t handle) {
    int16_t given = 0, record = static_cast<int16_t>(t.record), code = 0;
    // The record number must fit in 16 bits for the read. A number such as 40000 would turn into
    // -25536 in the cast above, so it is refused before it is used.
    if (t.record <= 0 || t.record > 32767) return false;
    if (PDEF_LES32(given, handle, record, t.work, code) != 0) return false;
    // The count is kept within the element table, and a definition without points counts as
    // unreadable.
    t.points = std::clamp<int16_t>(t.work.element_count, 0, static_cast<int16_t>(sitelib::kLineElements));
    return t.points > 0;
}

void info(Table& t) {
    // The current row counts from 1, and 0 means that no row has been chosen yet.
    if (t.current < 1 || t.current > t.points) return;
    alignas(8) sitelib::ElementData e{};
    int16_t given = 0, element = static_cast<int16_t>(t.current);
    if (PDEF_EDAT32(given, t.work, element, e) != 0 || e.reference <= 0) return;
    char number[16];
    std::memset(number, ' ', sizeof number);
    // The reference is first turned into a point number; a point that cannot be found opens no
    // information window.
    int16_t status = 0;
    PKTNRA(int16_t{0}, e.reference, number, 16, status);
    if (status != 0) return;
    int32_t reference = e.reference;
    LP_PKTINF32(int16_t{0x71}, int32_t{0}, reference, number, 16);
}

// Setting the key to 0 marks it as used. This happens before the parameter mask and the code lists
// open, and other keys go back unchanged.
int32_t command(Table& t, int16_t& k) {
    switch (k) {
        case kEnter:
        case kCmdInfo:
            info(t);
            k = 0;
            return 0;
        case kCmdData:
            k = 0;
            LP_LDEF_PAR(int16_t{0}, t.layer, t.record);
            return 0;
        case kCmdPointCodes:
        case kCmdLineCodes: {
            // The type is worked out before the key is cleared, as it depends on which of the two
            // commands came in.
            const int16_t type = k == kCmdPointCodes ? int16_t{0} : int16_t{1};
            k = 0;
            int16_t code = 0;
            char designation[40];
            KOD_EDT(int16_t{1}, type, code, designation, 40);
            return 0;
        }
        default: return 0;
    }
}

int32_t column(Table& t, Source& s, void* a, void* b) {
    using namespace velk::table;
    // A value of 1 starts the columns again from the first. Each further call hands out the next
    // one, and -1 tells the window that there are no more.
    if (b != nullptr && *static_cast<int16_t*>(b) == 1) s.next_column = 0;
    if (s.next_column >= kColumns || a == nullptr) return -1;
    Column c{};
    c.id = static_cast<int16_t>(s.next_column + 1);
    c.field = t.fields[s.next_column];
    c.flags = kShown;
    int16_t none = 0;
    const int32_t field_width = POZ_CALL(int16_t{153}, c.field, &none, &none) + 1;
    const int32_t title = static_cast<int32_t>(text_line(kTitles, c.id).size());
    // The wider of field and heading decides: a field of 4 gives 5 with its gap, but a heading of
    // 9 letters makes the column 9 wide.
    c.width = static_cast<int16_t>(std::max(field_width, title));
    std::memcpy(velk::from_addr<Column>(*static_cast<velk::addr32_t*>(a)), &c, sizeof c);
    ++s.next_column;
    return c.id;
}

// Message 1000: the table of the work area, with its column fields, the
// first row current and the row values cleared. The object owns it.
int32_t take_work_area(Source& s, void* a, void* b) {
    // A second work area is refused, as it would replace a Table that the column fields still
    // point to.
    if (a == nullptr || b == nullptr || s.table != 0) return 0;
    const int16_t length = *static_cast<int16_t*>(b);
    // The area must reach at least up to the definition. A shorter one than the full struct is
    // accepted, and what it lacks stays zero, which gives a table without points.
    if (length < static_cast<int16_t>(offsetof(sitelib::LineTableWork, definition))) return 0;
    sitelib::LineTableWork w{};
    std::memcpy(&w, a, std::min<size_t>(static_cast<size_t>(length), sizeof w));
    Table* t = nullptr;
    try {
        t = new Table;
    } catch (...) {
        return 0;
    }
    t->mode = w.mode;
    t->layer = w.layer;
    t->record = w.record;
    t->work = w.definition;
    t->points = std::clamp<int16_t>(t->work.element_count, 0, static_cast<int16_t>(sitelib::kLineElements));
    t->current = 0;
    clear_row(*t);
    make_fields(*t);
    s.table = velk::to_addr(t);
    return 0;
}

}  // namespace
}  // namespace sitelib::interact

using namespace sitelib::interact;

int32_t LP_LDEF_TAB(const int16_t& message, void* record, void* a, void* b) {
    using namespace velk::table;
    // The size is answered before the record is touched, since the registry may ask for it before
    // there is one.
    if (message == screen::kPozMsgSize) return static_cast<int32_t>(sizeof(Source));
    auto& s = *static_cast<Source*>(record);
    if (message == screen::kPozMsgCreated) {
        s.table = 0;
        s.next_column = 0;
        return 0;
    }
    if (message == kMsgWorkArea) return take_work_area(s, a, b);
    if (message == screen::kPozMsgDeleted) {
        delete velk::from_addr<Table>(s.table);
        s.table = 0;
        return 0;
    }
    if (s.table == 0) return 0;
    Table& t = *velk::from_addr<Table>(s.table);
    switch (message) {
        case kSrcColumnCount: return kColumns;
        case kSrcMenu: return kMenuBar;
        case kSrcHeadingRows: return 1;
        case kSrcRowsBelow: return 0;
        case kSrcTitle: {
            const std::string title = text_line(kTitles, 0);
            out_text(a, title, 120);
            // The width is taken from the window's own data, less one column.
            t.width = static_cast<int16_t>(BF_INFO(int16_t{4}) - 1);
            return static_cast<int32_t>(std::min<size_t>(title.size(), 120));
        }
        case kSrcColumn: return column(t, s, a, b);
        case kSrcHeading: {
            if (b == nullptr) return 0;
            Column c{};
            std::memcpy(&c, b, sizeof c);
            const std::string head = text_line(kTitles, c.id);
            out_text(a, head, 120);
            return static_cast<int32_t>(head.size());
        }
        case kSrcRowCount: out32(a, t.points); return 0;
        case kSrcCurrentRow: out32(a, t.current); return 0;
        case kSrcLoadRow: {
            int32_t n = 0;
            // Without a row number the row is 0, which clears the fields.
            if (a != nullptr) std::memcpy(&n, a, 4);
            load_row(t, n);
            return 0;
        }
        case kSrcCurrentIs:
            // Info works on this row, so it must follow the window's cursor.
            if (a != nullptr) std::memcpy(&t.current, a, 4);
            return 0;
        case kSrcKey: return b == nullptr ? 0 : command(t, *static_cast<int16_t*>(b));
        default: return 0;
    }
}

int16_t LP_ZGPOL(const int16_t& mode, const int16_t& layer, const int32_t& record) {
    // The help number is saved here and put back on each way out, including the one for short
    // memory.
    const int16_t help = IHILFE(int16_t{0});
    Table* reader = nullptr;
    sitelib::LineTableWork* w = nullptr;
    try {
        reader = new Table;
        w = new sitelib::LineTableWork{};
    } catch (...) {
        // If the second allocation fails, the first object already exists and is freed here;
        // deleting a null pointer does nothing.
        delete reader;
        IHILFE(help);
        return -1;
    }
    reader->mode = mode;
    reader->layer = layer;
    reader->record = record;
    bool opened = false;
    const int16_t file = definition_file(layer, opened);
    if (file > 0 && read_definition(*reader, file)) {
        w->mode = mode;
        w->layer = layer;
        w->record = record;
        w->definition = reader->work;
        const PozHandler handler = LP_LDEF_TAB;
        const int16_t source = POZ_NEU(int16_t{0}, handler, int16_t{0}, int16_t{0}, int16_t{0});
        velk::addr32_t at = 0;
        int16_t length = static_cast<int16_t>(sizeof *w);
        if (source > 0) POZ_CALL(kMsgWorkArea, source, w, &length);
        // The work area message answers 0 whether it was taken or not, so success is read from the
        // table address in the source's record.
        if (source > 0 && POZ_ZEIG(source, at) == 0 && at != 0 && velk::from_addr<Source>(at)->table != 0) {
            Table* t = velk::from_addr<Table>(velk::from_addr<Source>(at)->table);
            // Three rows more than the points, but at least 8 and at most 20: 2 points give 8, 10
            // points give 13 and 30 points give 20.
            const int16_t rows = static_cast<int16_t>(std::clamp(t->points + 3, 8, 20));
            const int16_t screen_rows = BF_INFO(int16_t{101});
            // Moves a remembered window up when it would not fit. On a screen of 25 rows, a window
            // of 13 rows at row 12 would need 27, so it starts at row 10.
            if (g_table.row < 1000 && g_table.row + rows + 2 >= screen_rows)
                g_table.row = static_cast<int16_t>(screen_rows - rows - 2);
            const int16_t window = TED_NEU(int16_t{1}, source, g_table.row, g_table.column, rows, g_table.width);
            if (window > 0) {
                TED_BEARB(int16_t{0}, window);
                // The position is read after the dialogue and before the window is deleted, while
                // it can still be asked for.
                g_table.row = static_cast<int16_t>(BF_INFO(int16_t{1}) + 1);
                g_table.column = static_cast<int16_t>(BF_INFO(int16_t{2}) + 1);
                g_table.width = static_cast<int16_t>(BF_INFO(int16_t{4}) - 2);
                POZ_LOE(window);  // with its column fields
            } else {
                // No window has taken over the column fields, so they are deleted one by one here.
                for (int16_t f : t->fields)
                    if (f > 0) POZ_LOE(f);
            }
        }
        // The source goes last, because deleting it frees the Table that the window and its fields
        // work with.
        if (source > 0) POZ_LOE(source);  // with its table
    }
    close_file(file, opened);
    delete w;
    delete reader;
    IHILFE(help);
    return -1;
}

// Returns 0 once the mask has been shown and -1 when it could not be. The mask's fields point at
// local variables of this function, so the mask must be deleted before they go out of scope.
int16_t LP_LDEF_PAR(const int16_t&, const int16_t& layer, const int32_t& record) {
    const int16_t help = IHILFE(int16_t{0});
    Table* t = nullptr;
    try {
        t = new Table;
    } catch (...) {
        IHILFE(help);
        return -1;
    }
    t->layer = layer;
    t->record = record;
    bool opened = false;
    const int16_t file = definition_file(layer, opened);
    int16_t result = -1;
    if (file > 0 && read_definition(*t, file)) {
        const int16_t mask = MSK_NEU(uint16_t{7}, kParameters, g_parameters.row, g_parameters.column, int32_t{0});
        if (mask > 0) {
            const int16_t zero = 0, off = 0;
            // The line's code with its designation (the code picker), the
            // layer, record and points.
            int16_t code = sitelib::line_code(t->work);
            char designation[40];
            std::memset(designation, ' ', sizeof designation);
            char name[14], long_name[40];
            std::memset(name, ' ', sizeof name);
            std::memset(long_name, ' ', sizeof long_name);
            // The layer goes in as a copy because SCH_DATEN takes it by reference; the names keep
            // their blanks if nothing is filled in.
            int16_t l = layer, drawn = 0;
            SCH_DATEN(int16_t{0}, l, name, 14, long_name, 40, drawn);
            int32_t number = record, points = t->points;
            const int16_t picker =
                MAF_DKOD(int16_t{0x103}, kDefinitions, velk::to_addr(&code), velk::to_addr(designation), int16_t{1});
            // A mask short of a field does not run: it would show the line
            // without that value.
            bool whole = picker > 0 && MSK_FELD(int16_t{2}, picker, int16_t{1}, mask) >= 0;
            const int16_t fields[] = {
                EDT_TEXT(zero, int16_t{14}, zero, off, velk::to_addr(name), int16_t{14}, zero),
                EDT_TEXT(zero, int16_t{40}, zero, off, velk::to_addr(long_name), int16_t{40}, zero),
                EDT_INT(zero, int16_t{6}, off, velk::to_addr(&number), int16_t{4}, zero),
                EDT_INT(zero, int16_t{6}, off, velk::to_addr(&points), int16_t{4}, zero)};
            // Fields 0 to 3 go to mask places 3 to 6. The flag is tested last, so each field that
            // was created is still offered to the mask after an earlier one has failed.
            for (int16_t i = 0; i < 4; ++i)
                whole =
                    fields[i] > 0 && MSK_FELD(int16_t{1}, fields[i], static_cast<int16_t>(i + 3), mask) >= 0 && whole;
            if (whole) {
                int16_t rows = 0, columns = 0;
                MSK_BLOCK(kParameters, rows, columns);
                // The key row goes on the last row of the mask, whose size comes from its text
                // block.
                TASTVERT(static_cast<int16_t>(rows - 1), int16_t{0}, columns, kOkRow, int16_t{15});
                int16_t key = 0;
                MSK_BEARB(int16_t{0}, mask, key);
                int16_t ar = 0, ac = 0, rr = 0, rc = 0;
                // The new position is kept only when the window could be asked for it; otherwise
                // the old one stays.
                if (ABSCUR(int16_t{3}, ar, ac, rr, rc) >= 0) g_parameters = Place{ar, ac, 0};
                result = 0;
            }
            MSK_LOE(mask);
        }
    }
    // Closes the file only if this call opened it, so a file that was already in use stays open.
    close_file(file, opened);
    delete t;
    IHILFE(help);
    return result;
}
