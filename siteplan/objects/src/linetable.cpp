// The show dialog of a line object: its elements as the rows of a table
// window, one row per element, over a copy of the object's record, and the
// line mask behind the "Daten" key. Nothing is written back.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "lineobject_internal.h"
#include "objects_internal.h"
#include "ptbase/pdb.h"
#include "screen/window.h"
#include "sitelib/codeinput.h"
#include "sitelib/pointinfo.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/le.h"
#include "velk/tablewin.h"
#include "velk/texts.h"

namespace sitelib::objects::line {

namespace {

// Shows the elements through a table window that fetches its content by messages. show_line
// creates a source block with the copied record, six edit fields and their text cells, then runs
// the window. The window asks source_hand for title, columns, rows and keys, and for each row
// load_row refills the same cells, which the fields read by address. When the dialog ends, its
// place is kept for the next one, and the window is deleted before the source it reads from.
constexpr int16_t kHeadings = 4030, kButtons = 4031, kInterrupted = 4034, kTypes = 4035;
constexpr int16_t kColumns = 6;
constexpr int16_t kKeyData = 10000, kKeyPointCodes = 10010, kKeyLineCodes = 10020;
constexpr int16_t kEnter = 13, kEscape = 27;
// An element with this code has none of its own and shows a blank cell.
constexpr int16_t kNoCode = -32768;

// The value 1000 means that no place is known yet; show_line adjusts only rows below it.
struct Place {
    int16_t row = 1000, column = 1000;
};
Place& table_place() {
    // Static, so the place outlives the dialog and is shared by the tables of all line objects.
    static Place p;
    return p;
}

// The source of the table window: a copy of the line object's record and
// the cells of the row being drawn.
struct Source {
    screen::PozHeader head;
    LineObject line;
    // The current row, counted from 1; element number current - 1 in the table.
    int32_t current;
    int16_t column;  // next column entry asked for
    int16_t fields[kColumns];
    char cells[kColumns][32];
};

// Used both as the length of the edit fields and as the least column width; none may exceed the 32
// characters of a cell.
constexpr int16_t kWidths[kColumns] = {16, 5, 6, 23, 12, 10};

// The label of a choice text entry (a 16-bit value and a fixed-width label)
// whose value is `value`; blank when the text or the value is missing.
std::string choice_label(int16_t text, int16_t value, int32_t entries) {
    uint8_t buffer[1024];
    int16_t length = 0;
    PTLESB(text, buffer, length, static_cast<int16_t>(sizeof buffer));
    // The entries are of equal size, so a length that does not divide evenly cannot be read. With
    // 225 bytes and 9 entries each has 25: two for the value and 23 for the label.
    if (length <= 0 || entries <= 0 || length % entries != 0) return {};
    const int32_t size = length / entries;
    for (int32_t i = 0; i + size <= length; i += size)
        if (velk::get_i16(buffer + i) == value)
            return std::string(reinterpret_cast<const char*>(buffer + i + 2), static_cast<size_t>(size - 2));
    return {};
}

// Cells are padded with blanks and carry no terminator; text beyond 32 characters is cut.
void put(char* cell, const std::string& text) {
    std::memset(cell, ' ', 32);
    std::memcpy(cell, text.data(), std::min<size_t>(text.size(), 32));
}

// The point number and code of a point reference; blank when unreadable.
bool point_of(int32_t reference, char* number, int16_t& code) {
    // Blanked first, so the caller has 16 printable characters even when this returns false.
    std::memset(number, ' ', 16);
    if (reference <= 0) return false;
    int32_t index = reference;
    double e = 0, n = 0, h = 0;
    int16_t attributes[14] = {};
    char remark[12];
    // Starts as a failure, so the point counts as read only if the call reports 0.
    int16_t status = -1;
    PKTRDI(int16_t{4}, index, number, 16, e, n, h, attributes, remark, 12, status);
    if (status != 0) {
        // A failed read may have left something in the number, so it is blanked again.
        std::memset(number, ' ', 16);
        return false;
    }
    code = attributes[4];
    return true;
}

// The row counts from 1 and must be within the table; source_hand checks that before calling.
void load_row(Source& s, int32_t row) {
    const LineElement& e = elements(s.line)[row - 1];
    char number[16];
    int16_t point_code = 0;
    // The number is filled only when point_of runs, so it is read below only if this is true.
    const bool point = e.kind == 1 && point_of(e.reference, number, point_code);
    put(s.cells[0], point ? std::string(number, 16) : std::string());
    put(s.cells[1], point ? std::to_string(point_code) : std::string());
    // The first element is where the line starts; nothing leads to it, so code, type, interruption
    // and radius stay blank.
    const bool first = row == 1;
    put(s.cells[2], first || e.code == kNoCode ? std::string() : std::to_string(e.code));
    put(s.cells[3], first ? std::string() : choice_label(kTypes, e.type, 9));
    put(s.cells[4], first ? std::string() : choice_label(kInterrupted, e.attribute, 2));
    std::string radius;
    if (!first && e.type >= 2 && e.type <= 5) {
        char b[32];
        // Ten characters, right-aligned: 12.5 becomes 12.500 behind four blanks, or has four
        // decimals when the flag is set.
        std::snprintf(b, sizeof b, "%10.*f", PRFLAG(int16_t{2}) != 0 ? 4 : 3, double{e.radius});
        radius = b;
    }
    put(s.cells[5], radius);
}

// Line `id` + 1 of the heading text (line 1 is the title), without its
// trailing blanks; empty when the text has no such line.
std::string heading(int16_t id) {
    char line[120];
    std::memset(line, ' ', sizeof line);
    int16_t length = 0;
    PTEXTZ(kHeadings, line, sizeof line, int16_t{sizeof line}, length);
    // The first call names the text and reads its title; each call with 0 reads the next line.
    // Column 1 therefore gets the second line.
    for (int16_t k = 1; k <= id && length > 0; ++k) {
        std::memset(line, ' ', sizeof line);
        PTEXTZ(int16_t{0}, line, sizeof line, int16_t{sizeof line}, length);
    }
    if (length <= 0) return {};
    std::string text(line, static_cast<size_t>(std::min<int16_t>(length, int16_t{sizeof line})));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

void point_information(const Source& s) {
    // The current row comes from the window and is checked before it is used as an index.
    if (s.current < 1 || s.current > s.line.count) return;
    const LineElement& e = elements(s.line)[s.current - 1];
    // Elements with coordinates of their own have no database point to show.
    if (e.kind != 1 || e.reference <= 0) return;
    int32_t reference = e.reference;
    char number[16];
    std::memset(number, ' ', sizeof number);
    LP_PKTINF32(int16_t{0x71}, int32_t{0}, reference, number, 16);
}

// Answers the window's messages; a and b carry different things for each message, and a missing
// output block is checked for before it is written.
int32_t source_hand(const int16_t& message, void* record, void* a, void* b) {
    auto& s = *static_cast<Source*>(record);
    namespace t = velk::table;
    switch (message) {
        case 5: return static_cast<int32_t>(sizeof(Source));
        case t::kSrcBuild: return 0;
        case t::kSrcColumnCount: return kColumns;
        case t::kSrcMenu: return kButtons;
        case t::kSrcHeadingRows: return 1;
        case t::kSrcTitle: {
            auto* out = reinterpret_cast<char*>(block_at(a));
            if (out == nullptr) return 0;
            std::memset(out, ' ', 120);
            int16_t length = 0;
            PTEXTZ(kHeadings, out, 120, int16_t{120}, length);
            return length > 0 ? 1 : 0;
        }
        case t::kSrcPosition: {
            uint8_t* out = block_at(a);
            if (out == nullptr) return 0;
            velk::put_le16(out, static_cast<uint16_t>(table_place().row));
            velk::put_le16(out + 2, static_cast<uint16_t>(table_place().column));
            return 1;
        }
        case t::kSrcColumn: {
            uint8_t* out = block_at(a);
            if (out == nullptr) return -1;
            // A value of 1 starts a new round of columns. After that each message returns the next
            // one, and -1 tells the window that there are no more.
            if (arg16(b) == 1) s.column = 0;
            if (s.column >= kColumns) return -1;
            const int16_t c = s.column++;
            // As wide as the field and a blank, or as its heading when that
            // is longer: no heading is cut.
            int16_t none = 0;
            const int32_t field = POZ_CALL(int16_t{153}, s.fields[c], &none, &none) + 1;
            const auto title = static_cast<int32_t>(heading(static_cast<int16_t>(c + 1)).size());
            const auto width = static_cast<int16_t>(std::max({field, title, int32_t{kWidths[c]}}));
            // The id is the column number from 1, which the heading message hands back to find its
            // text line.
            const t::Column entry{static_cast<int16_t>(c + 1), s.fields[c], t::kShown, width};
            std::memcpy(out, &entry, sizeof entry);
            return 0;
        }
        case t::kSrcHeading: {
            auto* out = reinterpret_cast<char*>(block_at(a));
            if (out == nullptr || b == nullptr) return 0;
            t::Column column{};
            std::memcpy(&column, b, sizeof column);
            std::memset(out, ' ', 120);
            const std::string text = heading(column.id);
            // heading() returns at most 120 characters, which is the length blanked above.
            std::memcpy(out, text.data(), text.size());
            return 0;
        }
        case t::kSrcRowCount:
            if (uint8_t* out = block_at(a)) velk::put_le32(out, static_cast<uint32_t>(s.line.count));
            return 0;
        case t::kSrcCurrentRow:
            if (uint8_t* out = block_at(a)) velk::put_le32(out, static_cast<uint32_t>(s.current));
            return 0;
        case t::kSrcLoadRow: {
            const int32_t row = arg32(a);
            // Guards load_row, which indexes the element table without a check of its own.
            if (row < 1 || row > s.line.count) return -1;
            load_row(s, row);
            return 0;
        }
        // The window reports each change of row here; point_information relies on it.
        case t::kSrcCurrentIs: s.current = arg32(a); return 0;
        case t::kSrcKey: {
            auto* key = static_cast<int16_t*>(b);
            if (key == nullptr) return 0;
            switch (*key) {
                // Escape is turned into the window's own cancel code, and the return value says
                // that the key was exchanged.
                case kEscape: *key = t::kCodeCancel; return t::kKeyReplaced;
                case kEnter:
                case t::kCodeChoose: point_information(s); return 0;
                case kKeyData: show_line_mask(s.line.dao, s.line.code, s.line.count); return 0;
                case kKeyPointCodes:
                case kKeyLineCodes: {
                    int16_t code = 0;
                    char designation[40];
                    // Viewed only: a show dialog changes nothing.
                    KOD_EDT(int16_t{1}, *key == kKeyPointCodes ? int16_t{0} : int16_t{1}, code, designation, 40);
                    return 0;
                }
                default: return 0;
            }
        }
        default: return 0;
    }
}

}  // namespace

int32_t show_line(const LineObject& o) {
    if (o.count < 1 || o.elements == 0) return -1;
    const int16_t zero = 0;
    const PozHandler handler = source_hand;
    const int16_t h = POZ_NEU(zero, handler, zero, zero, static_cast<int16_t>(sizeof(Source)));
    if (h <= 0) return -1;
    velk::addr32_t at = 0;
    POZ_ZEIG(h, at);
    auto& s = *velk::from_addr<Source>(at);
    // Only the record is copied. Its element table is still that of the original object, which
    // must therefore stay alive and unchanged while the dialog runs.
    std::memcpy(&s.line, &o, sizeof o);
    s.current = 1;
    s.column = 0;
    bool fields = true;
    for (int16_t c = 0; c < kColumns; ++c) {
        put(s.cells[c], std::string());
        // The field is tied to the cell's address, so the source block must stay in place as long
        // as the fields exist.
        s.fields[c] = EDT_TEXT(zero, kWidths[c], zero, zero, velk::to_addr(s.cells[c]), kWidths[c], zero);
        fields = fields && s.fields[c] > 0;
    }
    int32_t rc = -1;
    if (fields) {
        // Three lines more than there are elements, within limits: 2 elements give 8, 10 give 13
        // and 40 give 20.
        const int16_t height = static_cast<int16_t>(std::clamp<int32_t>(o.count + 3, 8, 20));
        int16_t row = table_place().row;
        if (row < 1000) {
            const int16_t bottom = BF_INFO(int16_t{101});
            // The remembered row may come from a lower table. With row 15, height 13 and bottom 24
            // the window would reach too far down, so it moves up to row 9.
            if (bottom > 0 && bottom <= row + height + 2) row = static_cast<int16_t>(bottom - height - 2);
        }
        const int16_t window = TED_NEU(zero, h, row, table_place().column, height, zero);
        if (window > 0) {
            fields = false;  // the window deletes its column fields
            // Returns when the user has finished the dialog.
            TED_BEARB(zero, window);
            // The place is read before the window is deleted, so that the next table opens where
            // this one was left.
            table_place().row = static_cast<int16_t>(BF_INFO(int16_t{1}) + 1);
            table_place().column = static_cast<int16_t>(BF_INFO(int16_t{2}) + 1);
            POZ_LOE(window);
            rc = 0;
        }
    }
    for (int16_t c = 0; c < kColumns && fields; ++c)
        if (s.fields[c] > 0) POZ_LOE(s.fields[c]);
    // Last, because the window's fields read their text from cells inside this block.
    POZ_LOE(h);
    return rc;
}

}  // namespace sitelib::objects::line
