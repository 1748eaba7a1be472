// The point information window.
#include "sitelib/pointinfo.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cad/cad.h"
#include "cad/menus.h"
#include "ptbase/coordindex.h"
#include "ptbase/pdb.h"
#include "ptmgr/korsys.h"
#include "ptmgr/origins.h"
#include "ptmgr/pointtable.h"
#include "ptmgr/vermart.h"
#include "screen/inkey.h"
#include "screen/keyfield.h"
#include "screen/registry.h"
#include "screen/textwin.h"
#include "screen/window.h"
#include "sitelib/codes.h"
#include "sitelib/movewin.h"
#include "sitelib/pointsearch.h"
#include "velk/dates.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/le.h"
#include "velk/mask.h"
#include "velk/ptext_screen.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace sitelib::interact {
namespace {

constexpr int kLines = 20;
constexpr int32_t kDefaultMask = ~((1 << 1) | (1 << 13) | (1 << 16));
// Key codes of the window's buttons. They arrive as negative numbers, which is why the button
// object turns the sign and wait_for_ok() accepts OK with either.
constexpr int16_t kKeySecondPosition = 10110, kKeySecondHeight = 10120, kKeyInfo = 10130, kKeyOk = 10000;
constexpr int16_t kEnter = 13, kEsc = 27;
// Messages of the point information object and its button object.
constexpr int16_t kMsgDefine = 200, kMsgReference = 1000;
constexpr int16_t kAttribute = 27;
// With more input objects than this, the button object leaves the key alone, as its list of saved
// handles has a fixed size.
constexpr int kMaxInputs = 50;

// Content and protection bits of a point.
constexpr int16_t kHasPosition = 1 << 4, kHasHeight = 1 << 5, kHasSecondPosition = 1 << 11, kHasSecondHeight = 1 << 12;

// The state of the one information window. It outlives a call, because opening, filling and
// closing are separate mode bits and may come in separate calls. A window of 0 means that none is
// open.
struct Info {
    int16_t window = 0;
    // Where the next window opens. close() replaces both with the place the window had last. Only
    // row values below 1000 are treated as real rows, which open() may shift.
    int16_t row_code = 1000, column_code = 3000;
    int16_t height = 0, width = 0;
    std::vector<int> lines;  // 1..20, as selected at opening
    int16_t mover = 0, buttons = 0;
    // fill() removes these before it sets new ones, since another point may need fewer buttons.
    std::vector<int16_t> defined;  // button codes of the last fill
    int16_t previous = 0;          // the window active before
};
Info& info() {
    static Info s;
    return s;
}

bool bit(int32_t mask, int n) { return (mask & (int32_t{1} << n)) != 0; }

// Whether window line l (1..20) is selected by the mask.
bool selected(int l, int32_t m) {
    switch (l) {
        case 1: return bit(m, 0) && !bit(m, 1);
        case 2: return bit(m, 0) && bit(m, 1);
        case 3: return bit(m, 2);
        case 4: return bit(m, 3) && !bit(m, 5);
        case 5: return bit(m, 3) && bit(m, 5);
        case 6: return bit(m, 4) && !bit(m, 5);
        case 7: return bit(m, 4) && bit(m, 5);
        case 8: return bit(m, 13);
        case 9: return bit(m, 16);
        case 10: return bit(m, 6);
        case 11: return bit(m, 7);
        case 12: return bit(m, 8);
        case 13: return bit(m, 8) && bit(m, 3) && !bit(m, 19);
        case 14: return bit(m, 8) && bit(m, 4) && !bit(m, 19);
        case 15: return bit(m, 10) && !bit(m, 19);
        case 16: return bit(m, 11) && !bit(m, 19);
        case 17: return bit(m, 12);
        case 18: return bit(m, 14) && !bit(m, 13) && !bit(m, 17);
        case 19: return bit(m, 17) && !bit(m, 14) && !bit(m, 16);
        case 20: return bit(m, 14) && bit(m, 17) && !bit(m, 13) && !bit(m, 16);
        default: return false;
    }
}

int16_t base() { return sitelib::point_text_base(); }

// Line l of a text loaded into the buffer; false when the text has none.
bool load_line(int16_t text, int l) {
    if (PTVEIN(text) != 0 && l == 1) return PTV_LENG(int16_t{0}) > 0;
    for (int i = 1; i < l; ++i) PTVEIN(int16_t{0});
    return PTV_LENG(int16_t{0}) > 0;
}

std::string buffer_text() {
    // One byte more than the text, so there is a buffer even for an empty line. A negative count
    // from the copy becomes an empty string.
    std::vector<char> b(static_cast<size_t>(PTV_LENG(int16_t{0})) + 1, '\0');
    const int16_t n = PTVKOP(int16_t{1}, b.data(), static_cast<int32_t>(b.size()), static_cast<int16_t>(b.size()));
    return std::string(b.data(), static_cast<size_t>(std::max<int16_t>(n, 0)));
}

// Always returns exactly width characters, blanks if the line has no text. The callers rely on
// this when they pass the same fixed length to PTVTXT.
std::string word(int16_t text, int line, size_t width) {
    std::string w;
    if (load_line(text, line)) w = buffer_text();
    w.resize(width, ' ');
    return w;
}

// The same flag decides between 3 and 4 decimals in decimals().
int16_t line_text() {
    return PRFLAG(int16_t{2}) != 0 ? static_cast<int16_t>(base() + 57) : static_cast<int16_t>(base() + 56);
}

// A button of the text (its first entry) at a window row and column.
void button(int16_t text, int16_t row, int16_t column) {
    // The entry holds the key code at offset 0, the row at 2 and the column at 4. Only the place
    // is overwritten; key code and label stay as the text gives them. A button that is accepted is
    // noted in defined, so that the next fill can remove it.
    std::vector<uint8_t> entry(static_cast<size_t>(screen::kButtonEntrySize), 0);
    if (PTX_LESB(text, int16_t{0}, entry.data(), static_cast<int16_t>(entry.size())) != screen::kButtonEntrySize)
        return;
    velk::put_le16(entry.data() + 2, static_cast<uint16_t>(row));
    velk::put_le16(entry.data() + 4, static_cast<uint16_t>(column));
    entry[6] = ' ';
    if (TASTDES(int16_t{0}, entry.data(), int16_t{1}) >= 0) info().defined.push_back(velk::get_i16(entry.data()));
}

// The length of a button entry's label as shown (its hot-key mark left out).
int16_t label_length(int16_t text) {
    // The label is 20 characters from offset 14. Trailing blanks and zeros are cut, then each "&"
    // is taken off: "&Info" leaves n = 5 with one mark, so the result is 4.
    char entry[screen::kButtonEntrySize];
    if (PTX_LESB(text, int16_t{0}, entry, static_cast<int16_t>(sizeof entry)) != screen::kButtonEntrySize) return 0;
    int16_t n = 20;
    while (n > 0 && (entry[13 + n] == ' ' || entry[13 + n] == '\0')) --n;
    const auto marks = std::count(entry + 14, entry + 14 + n, '&');
    return static_cast<int16_t>(n - marks);
}

// PKFLAG is given no reference, so PKFIND has to find the point first. A point it does not find
// counts as not marked.
bool marked(int32_t reference) {
    if (PKFIND(reference) != 0) return false;
    return (PKFLAG(int16_t{0}, int16_t{0}) & 1) != 0;
}

// A date or time stamp, or its placeholder when it is 0.
std::string stamp_text(int16_t packed, bool time, const std::string& placeholder) {
    if (packed == 0) return placeholder;
    char t[8];
    if (time)
        ZEITI(t, 8, packed);
    else
        DATUMI(t, 8, packed);
    // Built with a fixed length of 8, because the buffer has no room for a terminator.
    return std::string(t, 8);
}

// Writes one point into the open window. For each selected line the text is loaded, its values are
// put in one after the other, and the row is printed; buttons follow where the line has room for
// them. The order of the PTV calls within a case must match the order of the values in the line.
void fill(int32_t mask, int32_t reference, const ptbase::PKT_SATZ& p) {
    Info& s = info();
    for (int16_t code : s.defined) TASTLOE(code, int16_t{0});
    s.defined.clear();
    const std::string yes = word(static_cast<int16_t>(base() + 58), 1, 4),
                      no = word(static_cast<int16_t>(base() + 58), 2, 4);
    // Loaded before the lines: each line is filled in the text buffer.
    const std::string no_date = word(static_cast<int16_t>(base() + 59), 1, 8),
                      no_time = word(static_cast<int16_t>(base() + 59), 2, 8);
    const std::string blank12(12, ' '), blank10(10, ' ');
    // Whether the ">>" buttons are wanted. The mask gives the start value, and from then on it can
    // only be withdrawn: by a line without a place for the button or by a point without the value.
    bool second_position = bit(mask, 15), second_height = bit(mask, 18);
    int16_t system = 0;
    double se = 0, sn = 0, sh = 0;
    // The content bit is tested first, so the database is asked for secondary values only when the
    // point claims to have them.
    const bool has_second_position = (p.content & kHasSecondPosition) != 0 &&
                                     PDB_PKO_NR(int16_t{1}, reference, int16_t{0}, int16_t{0}) > 0 &&
                                     PDB_PKO_RD(int16_t{0}, reference, int16_t{1}, system, se, sn) >= 0;
    const bool has_second_height = (p.content & kHasSecondHeight) != 0 &&
                                   PDB_PHO_NR(int16_t{1}, reference, int16_t{0}, int16_t{0}) > 0 &&
                                   PDB_PHO_RD(int16_t{0}, reference, int16_t{1}, system, sh) >= 0;
    int16_t row = 0;
    // Rows are counted separately from line numbers, since lines that were not selected leave no
    // gap.
    for (int l : s.lines) {
        load_line(line_text(), l);
        std::string t = buffer_text();
        // "@" marks where the ">>" buttons go.
        int16_t at_position = -1, at_height = -1;
        if (l == 8 || l == 9 || l >= 18) {
            const size_t first = t.find('@');
            const size_t second = first == std::string::npos ? first : t.find('@', first + 1);
            if (l == 8 || l == 18 || l == 20) {
                if (first != std::string::npos) at_position = static_cast<int16_t>(first);
                if (l == 20 && second != std::string::npos) at_height = static_cast<int16_t>(second);
            } else if (first != std::string::npos) {
                at_height = static_cast<int16_t>(first);
            }
            // One blank for each "@" keeps the length, so the columns found above still hold. The
            // changed line has to go back into the buffer before any value is put in.
            std::replace(t.begin(), t.end(), '@', ' ');
            PTVKOP(int16_t{0}, t.data(), static_cast<int32_t>(t.size()), static_cast<int16_t>(t.size()));
            if (l == 8 || l == 18 || l == 20) second_position = second_position && at_position >= 0;
            if (l == 9 || l == 19 || l == 20) second_height = second_height && at_height >= 0;
        }
        PTV_ATTR(int16_t{1}, kAttribute, int16_t{0});
        switch (l) {
            case 1:
            case 2:
                PTVTXT(p.number, 16, int16_t{16});
                if (l == 2) PTVTXT(marked(reference) ? yes.c_str() : no.c_str(), 4, int16_t{4});
                break;
            case 3: {
                char designation[40];
                std::memset(designation, ' ', sizeof designation);
                // The point is const here, so the lookup gets a copy of the code.
                int16_t code = p.code, status = 0;
                DK_LES(int16_t{0}, int16_t{0}, code, designation, 40, status);
                if (status != 0) std::memset(designation, ' ', sizeof designation);
                PTVI2(p.code);
                PTVTXT(designation, 40, int16_t{40});
                break;
            }
            case 4:
            case 5:
                if ((p.content & kHasPosition) != 0) {
                    PTVR8(p.easting);
                    PTVR8(p.northing);
                } else {
                    PTVTXT(blank12.c_str(), 12, int16_t{12});
                    PTVTXT(blank12.c_str(), 12, int16_t{12});
                }
                // Protection uses the same bit positions as content, so one constant serves both.
                if (l == 5) PTVTXT(((p.protection & kHasPosition) != 0 ? yes : no).c_str(), 4, int16_t{4});
                break;
            case 6:
            case 7:
                if ((p.content & kHasHeight) != 0)
                    PTVR8(p.height);
                else
                    PTVTXT(blank10.c_str(), 10, int16_t{10});
                if (l == 7) PTVTXT(((p.protection & kHasHeight) != 0 ? yes : no).c_str(), 4, int16_t{4});
                break;
            case 8:
                if (has_second_position) {
                    PTVR8(se);
                    PTVR8(sn);
                } else {
                    PTVTXT(blank12.c_str(), 12, int16_t{12});
                    PTVTXT(blank12.c_str(), 12, int16_t{12});
                    // No value, no button, even if the mask asks for it.
                    second_position = false;
                }
                break;
            case 9:
                if (has_second_height) {
                    PTVR8(sh);
                } else {
                    PTVTXT(blank10.c_str(), 10, int16_t{10});
                    second_height = false;
                }
                break;
            case 10: {
                char name[40];
                std::memset(name, ' ', sizeof name);
                if (VART_BEZE(int16_t{0}, p.mark_type, name, 40) < 0) std::memset(name, ' ', sizeof name);
                PTVI2(p.mark_type);
                PTVTXT(name, 40, int16_t{40});
                break;
            }
            case 11: PTVI2(p.mark_depth); break;
            case 12: PTVTXT(p.remark, 12, int16_t{12}); break;
            case 13:
            case 14: {
                char name[46];
                // The lookup is given only 31 of the 46 characters; the blanks set here fill the
                // rest of the field.
                std::memset(name, ' ', sizeof name);
                const int16_t origin = l == 13 ? p.origin_position : p.origin_height;
                if (PKT_HER_TXT(int16_t{0}, origin, name, 31) != 0) std::memset(name, ' ', sizeof name);
                PTVTXT(name, 46, int16_t{46});
                break;
            }
            case 15:
            case 16: {
                // Both lines have the same layout and differ only in taking the creation or the
                // change data.
                const bool created = l == 15;
                const std::string d = stamp_text(created ? p.create_date : p.change_date, false, no_date);
                const std::string h = stamp_text(created ? p.create_time : p.change_time, true, no_time);
                PTVTXT(d.c_str(), 8, int16_t{8});
                PTVTXT(h.c_str(), 8, int16_t{8});
                PTVTXT(created ? p.create_user : p.change_user, 2, int16_t{2});
                break;
            }
            case 17: PTVI2(p.reference_count); break;
            default: {
                // Lines 18 to 20: whether the secondary values exist.
                const bool position = (p.content & kHasSecondPosition) != 0,
                           height = (p.content & kHasSecondHeight) != 0;
                if (bit(mask, 14) && l != 19) {
                    PTVTXT((position ? yes : no).c_str(), 4, int16_t{4});
                    if (!position) second_position = false;
                }
                if (bit(mask, 17) && l != 18) {
                    PTVTXT((height ? yes : no).c_str(), 4, int16_t{4});
                    if (!height) second_height = false;
                }
                break;
            }
        }
        // The row is printed before its buttons, which are then set on the blanks left by the "@"
        // marks.
        PTV_TEXT(row, int16_t{0}, int16_t{0}, int16_t{0}, int16_t{0});
        if (at_position >= 0 && second_position) button(static_cast<int16_t>(base() + 65), row, at_position);
        if (at_height >= 0 && second_height) button(static_cast<int16_t>(base() + 66), row, at_height);
        ++row;
    }
    if (bit(mask, 19)) {
        const int16_t info = static_cast<int16_t>(base() + 67);
        // Right-aligned near the bottom: with height 9, width 60 and a label of 4 it stands at row
        // 6, column 53.
        button(info, static_cast<int16_t>(s.height - 3), static_cast<int16_t>(s.width - 3 - label_length(info)));
    }
}

// Runs through the lines once to note the selected ones and find the widest, then opens a window
// of that size. It only prepares the frame, the button object and the OK button; the values come
// from fill(). False means that no window was opened.
bool open(int32_t mask, int32_t reference, bool ok) {
    Info& s = info();
    s.lines.clear();
    size_t width = 0;
    for (int l = 1; l <= kLines; ++l) {
        if (!selected(l, mask)) continue;
        s.lines.push_back(l);
        load_line(line_text(), l);
        width = std::max(width, buffer_text().size());
    }
    if (s.lines.empty()) return false;
    s.width = static_cast<int16_t>(width + 1);
    s.height = static_cast<int16_t>(s.lines.size());
    const int16_t rows = BF_INFO(int16_t{101});
    // Moves a remembered place up when the new window is taller. With 25 rows, height 9 and row
    // 20, 29 exceeds 23, so the window goes to row 14.
    if (s.row_code < 1000 && s.row_code + s.height > rows - 2) s.row_code = static_cast<int16_t>(rows - s.height - 2);
    // Asked before SWIND, so that close() can make the earlier window active again.
    s.previous = BFENAKT(int16_t{0}, int16_t{0});
    s.window = SWIND(s.row_code, s.column_code, s.height, s.width, int16_t{17}, int16_t{1});
    if (s.window <= 0) {
        // Clears a failed handle, so that close() and the later steps see no window.
        s.window = 0;
        return false;
    }
    TASTEB(int16_t{0}, int16_t{3}, int16_t{20});
    s.defined.clear();
    s.buttons = 0;
    // The object that answers the buttons is needed only if the mask allows at least one of them.
    if (bit(mask, 15) || bit(mask, 18) || bit(mask, 19)) s.buttons = PKTINF_NEBNEU(int16_t{0}, reference);
    if (ok)
        TASTVERT(s.height, int16_t{0}, static_cast<int16_t>(s.width - 1), static_cast<int16_t>(base() + 60),
                 int16_t{15});
    // The handle is used later to ask for the area the window covers, after the user may have
    // moved it.
    s.mover = FSCH_OBJ(int16_t{3}, int16_t{0});
    return true;
}

// Does nothing without an open window, so it may be called on any path. The texts of the last
// selection and the place stay in the state; the handles are cleared.
void close() {
    Info& s = info();
    if (s.window <= 0) return;
    int16_t top = 0, left = 0, height = 0, width = 0;
    // The place has to be read while the window still exists. The next window then opens where
    // this one was left.
    BFGROS(int16_t{-1}, s.window, top, left, height, width);
    s.row_code = static_cast<int16_t>(top + 1);
    s.column_code = static_cast<int16_t>(left + 1);
    TASTER();
    RWIND();
    if (s.previous > 0) BFENAKT(int16_t{1}, s.previous);
    s.window = 0;
    s.buttons = 0;
    s.mover = 0;
    s.defined.clear();
}

// Ends on Enter, Esc or OK. A ">>" or "Info" key is set to 0 by the button object once it has
// shown its mask, so the wait simply goes on.
void wait_for_ok() {
    // With the key fields on, a click on OK, ">>" or "Info" gives its key;
    // a click elsewhere gives nothing instead of an Enter that closes.
    const int16_t mode = screen::kInkKeyFields | screen::kInkArrow;
    for (int guard = 0; guard < 100000; ++guard) {
        const int16_t k = INKEY(mode);
        if (k == kEnter || k == kEsc || k == -kKeyOk || k == kKeyOk) return;
    }
}

// The old 16-bit mask in the new form.
int32_t widened(int16_t old) {
    // Unsigned, so that a set top bit does not count as a sign.
    const uint16_t o = static_cast<uint16_t>(old);
    int32_t m = 0;
    // Each pair is old bit, new bit: an old mask of 3 sets new bits 0 and 2 and becomes 5. Old
    // bits not named here are dropped, and a result of 0 makes point_info() use the default mask.
    const int pairs[][2] = {{0, 0}, {1, 2}, {2, 3}, {3, 4}, {4, 8}, {7, 11}, {12, 12}};
    for (const auto& p : pairs)
        if ((o & (1u << p[0])) != 0) m |= int32_t{1} << p[1];
    // One old bit stood for two lines, mark type and mark depth, which now have a bit each.
    if ((o & (1u << 5)) != 0) m |= (1 << 6) | (1 << 7);
    return m;
}

// Position codes of the secondary position and height masks.
struct Place {
    int16_t row = 1000, column = 1000;
};
// Each mask remembers its own place between calls, until pointinfo_reset() puts back the start
// values.
Place g_second_position_place, g_second_height_place;

// One of the two secondary masks: the value fields (bound from field 1) are
// followed by the coordinate-system fields; shown once, nothing written back.
template <typename Bind>
void show_secondary(Place& place, int16_t text, int16_t system, Bind values) {
    // The caller's function binds its values to the new mask and returns the number of the next
    // free field, where the coordinate system begins. The fields hold addresses, so the values
    // must live until the mask has been deleted.
    const int16_t mask = MSK_NEU(uint16_t{7}, text, place.row, place.column, int32_t{0});
    if (mask < 0) return;
    const int16_t first_system = values(mask);
    const int16_t open = 1, any_kind = 0;
    // A local copy whose address is bound to the mask; it lasts until the mask is deleted below.
    int16_t number = system;
    const int16_t group =
        MAF_KOSY(int16_t{0x106}, open, any_kind, velk::to_addr(&number), 0, 0, 0, 0, 0, 0, 0, first_system);
    if (group > 0) MSK_FELD(int16_t{4}, group, first_system, mask);
    int16_t rows = 0, columns = 0;
    MSK_BLOCK(text, rows, columns);
    TASTVERT(static_cast<int16_t>(rows - 1), int16_t{0}, columns, static_cast<int16_t>(base() + 74), int16_t{15});
    int16_t key = 0;
    MSK_BEARB(int16_t{0}, mask, key);
    // The place is asked for before the mask goes. If that fails, the earlier place is kept.
    int16_t r = 0, c = 0, rr = 0, rc = 0;
    if (ABSCUR(int16_t{3}, r, c, rr, rc) >= 0) place = Place{r, c};
    MSK_LOE(mask);
}

int16_t decimals() { return PRFLAG(int16_t{2}) != 0 ? int16_t{4} : int16_t{3}; }

// A display-only real field of the given width bound to one mask field.
void real_field(int16_t mask, double& value, int16_t width, int16_t field) {
    // Binds the address of the value, not a copy, so the variable must outlive the mask. If no
    // field can be made, the mask field stays unbound.
    const int16_t f =
        EDT_REAL(int16_t{0}, width, decimals(), int16_t{0}, velk::to_addr(&value), int16_t{8}, int16_t{0});
    if (f > 0) MSK_FELD(int16_t{1}, f, field, mask);
}

#pragma pack(push, 2)
// Packed so that mask, reference and number lie together without gaps: 4 + 4 + 16 = 24 bytes,
// which the define message copies in one go. With the header of 10 this makes 34. Reordering or
// resizing a member means changing LP_PKTOBJ32 as well.
struct PointObject {
    screen::PozHeader head;
    int32_t mask;
    int32_t reference;
    char number[16];
};
struct ButtonObject {
    screen::PozHeader head;
    int32_t reference;
};
#pragma pack(pop)
static_assert(sizeof(PointObject) == 34, "point object record");
static_assert(sizeof(ButtonObject) == 14, "button object record");

}  // namespace
}  // namespace sitelib::interact

using namespace sitelib::interact;

namespace {
// The mode bits are worked off in a fixed order: 0x10 opens, 0x01 fills, 0x100 only tests the
// point, 0x40 gives an OK button and waits, 0x20 closes. Mode 0x71 does a whole showing in one
// call. The result is 0 for a point that was read, 1 if it lies under the window, -1 if it was not
// found, and -2 if the window failed or no point was asked for.
int16_t point_info(const int16_t& mode, const int32_t& field_mask, int32_t& reference, char* number,
                   int32_t number_len) {
    const int32_t mask = field_mask == 0 ? kDefaultMask : field_mask;
    int16_t result = -2;
    if ((mode & 0x10) != 0 && !open(mask, reference, (mode & 0x40) != 0)) return -2;
    bool waited = (mode & 0x40) != 0;
    if ((mode & 0x01) != 0 || (mode & 0x100) != 0) {
        // Without a reference the point is looked up by its number. What is found goes back to the
        // caller through the parameter, or 0 if there is none.
        if (reference <= 0) {
            const int32_t found = number != nullptr ? PDB_PIDX(int16_t{4}, int32_t{0}, number, number_len) : 0;
            reference = found > 0 ? found : 0;
        }
        ptbase::PKT_SATZ p{};
        if (reference <= 0 || PDB_PLES(int16_t{0}, reference, p) != 0) {
            // There is nothing to read in the window, so the wait is dropped. The close step below
            // still runs if the mode asks for it.
            result = -1;
            waited = false;
        } else {
            result = 0;
            Info& s = info();
            // A window left open may now show a different point, so the button object has to be
            // told before its buttons are used again.
            if (s.buttons > 0) {
                int32_t r = reference;
                int16_t unused = 0;
                POZ_CALL(kMsgReference, s.buttons, &r, &unused);
            }
            if (s.window > 0 && s.mover > 0) {
                double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
                FSCH_LPFEN(int16_t{0}, s.mover, x1, y1, x2, y2);
                const float ex = PIXFAK(int16_t{10}), ey = PIXFAY(int16_t{10});
                float px = 0, py = 0, gx1 = 0, gy1 = 0, gx2 = 0, gy2 = 0;
                LGR_LAG_GRA(p.easting, p.northing, px, py);
                LGR_LAG_GRA(x1, y1, gx1, gy1);
                LGR_LAG_GRA(x2, y2, gx2, gy2);
                // All corners are brought into graphic coordinates and compared with a margin.
                // With edges 100 and 200 and a margin of 5, a point from 95 to 205 counts as
                // covered.
                if (px >= gx1 - ex && px <= gx2 + ex && py >= gy1 - ey && py <= gy2 + ey) result = 1;
            }
            // Bit 0x100 wins over 0x01: the result is worked out, but the window's content is left
            // alone.
            if ((mode & 0x100) == 0 && s.window > 0) fill(mask, reference, p);
        }
    }
    if (waited && info().window > 0) wait_for_ok();
    if ((mode & 0x20) != 0) close();
    return result;
}
}  // namespace

// Short memory for the lines of the window: a window this call opens (or
// was to close) goes again, and the caller gets the failure, -2 for a
// window that could not be shown, else -1.
int16_t LP_PKTINF32(const int16_t& mode, const int32_t& field_mask, int32_t& reference, char* number,
                    int32_t number_len) {
    try {
        return point_info(mode, field_mask, reference, number, number_len);
    } catch (const std::bad_alloc&) {
        const bool opening = (mode & 0x10) != 0;
        // close() returns at once if no window was opened yet, so it does not matter at which step
        // the memory ran out.
        if (opening || (mode & 0x20) != 0) close();
        return opening ? int16_t{-2} : int16_t{-1};
    }
}

// Forgets the state and the remembered places without closing anything; a window still open would
// stay on the screen with its handle lost.
void sitelib::pointinfo_reset() {
    info() = Info{};
    g_second_position_place = Place{};
    g_second_height_place = Place{};
}

int16_t LP_PKTINF(const int16_t& mode, const int16_t& mask, int32_t& reference, char* number, int32_t number_len) {
    // An old mask of 0 stays 0 and so selects the default lines.
    const int32_t m = widened(mask);
    return LP_PKTINF32(mode, m, reference, number, number_len);
}

int32_t LP_PKTOBJ_HAND(const int16_t& message, void* record, void* a, void*) {
    auto* o = static_cast<PointObject*>(record);
    switch (message) {
        case screen::kPozMsgSize: return static_cast<int32_t>(sizeof(PointObject));
        case kMsgDefine:
            // The 24 bytes fill mask, reference and number together, in the layout that
            // LP_PKTOBJ32 builds.
            if (a != nullptr) std::memcpy(&o->mask, a, 24);
            return 0;
        case 91: {
            // Works on copies, so a reference found by number is not kept in the record; such an
            // object looks its point up again each time.
            int32_t reference = o->reference;
            char number[16];
            std::memcpy(number, o->number, sizeof number);
            // 0x71 opens, fills, waits for OK and closes within this one message.
            LP_PKTINF32(int16_t{0x71}, o->mask, reference, number, 16);
            return 0;
        }
        default: return 0;
    }
}

int16_t LP_PKTOBJ32(const int16_t&, const int32_t& mask, const int32_t& reference, const char* number,
                    int32_t number_len) {
    const PozHandler handler = LP_PKTOBJ_HAND;
    const int16_t h = POZ_NEU(int16_t{0}, handler, int16_t{2}, int16_t{0}, int16_t{0});
    if (h <= 0) return -1;
    // Bytes 0 to 3 hold the mask, 4 to 7 the reference and 8 to 23 the number, padded with blanks.
    // The clamp copies nothing for a negative length and 16 characters for a length of 20.
    uint8_t definition[24] = {};
    std::memcpy(definition, &mask, 4);
    std::memcpy(definition + 4, &reference, 4);
    std::memset(definition + 8, ' ', 16);
    if (number != nullptr) std::memcpy(definition + 8, number, static_cast<size_t>(std::clamp(number_len, 0, 16)));
    int16_t unused = 0;
    POZ_CALL(kMsgDefine, h, definition, &unused);
    return h;
}

// Makes the object behind the ">>" and "Info" buttons and gives it its first point. The result is
// -1 if it can't be made; the callers test for a handle above 0.
int16_t PKTINF_NEBNEU(const int16_t&, const int32_t& reference) {
    const PozHandler handler = PKTINF_NEBHAND;
    const int16_t h = POZ_NEU(int16_t{0}, handler, int16_t{2}, int16_t{0}, int16_t{0});
    if (h <= 0) return -1;
    int32_t r = reference;
    int16_t unused = 0;
    POZ_CALL(kMsgDefine, h, &r, &unused);
    return h;
}

// The object enters the input list when it is created and leaves it when deleted, so that it sees
// the keys while the window is open. Message 200 and message 1000 both just store the point.
int32_t PKTINF_NEBHAND(const int16_t& message, void* record, void* a, void* b) {
    auto* o = static_cast<ButtonObject*>(record);
    switch (message) {
        case screen::kPozMsgCreated: INP_OBJ(int16_t{2}, o->head.handle); return 0;
        case screen::kPozMsgSize: return static_cast<int32_t>(sizeof(ButtonObject));
        case screen::kPozMsgDeleted: INP_OBJ(int16_t{9}, o->head.handle); return 0;
        case kMsgDefine:
        case kMsgReference:
            if (a != nullptr) std::memcpy(&o->reference, a, sizeof o->reference);
            return 0;
        case 16: {
            if (b == nullptr) return 0;
            int16_t& key = *static_cast<int16_t*>(b);
            // The key arrives negative: -10110 becomes 10110, the secondary position. Any other
            // key is returned untouched for others to use.
            const int16_t k = static_cast<int16_t>(-key);
            if (k != kKeySecondPosition && k != kKeySecondHeight && k != kKeyInfo) return 0;
            const int16_t n = INP_OBJ(int16_t{10}, int16_t{0});
            if (n > kMaxInputs) return 0;
            // A list of its own size: nothing to allocate once objects leave.
            int16_t saved[kMaxInputs];
            const int count = std::max<int>(n, 0);
            // All handles are gathered before the first one is removed, since removing would shift
            // the positions being read. The list counts from 1.
            for (int i = 0; i < count; ++i) saved[i] = INP_OBJ(int16_t{11}, static_cast<int16_t>(i + 1));
            // The inputs, this object among them, are out while a mask is shown, so keys meant for
            // the mask are not taken here.
            for (int i = 0; i < count; ++i) INP_OBJ(int16_t{9}, saved[i]);
            {
                // The inner block makes the menu guard end before the inputs are put back.
                const cad::MenuHidden menu;
                const int32_t reference = o->reference;  // the record is packed
                if (k == kKeySecondPosition) {
                    PKTINF_NEBKOR(int16_t{0}, reference);
                } else if (k == kKeySecondHeight) {
                    PKTINF_NEBHOE(int16_t{0}, reference);
                } else {
                    ptbase::PKT_SATZ p{};
                    if (PDB_PLES(int16_t{0}, reference, p) == 0) {
                        // As in marked(), a point that PKFIND does not find is shown as unmarked.
                        int16_t flags = 0;
                        if (PKFIND(reference) == 0) flags = static_cast<int16_t>(PKFLAG(int16_t{0}, int16_t{0}) & 1);
                        PKT_IMSK(int16_t{0}, flags, p);
                    }
                }
            }
            // Put back in the order they were saved, so the list is as it was before.
            for (int i = 0; i < count; ++i) INP_OBJ(int16_t{2}, saved[i]);
            // Marks the key as used, so that wait_for_ok() does not see it.
            key = 0;
            return 9;
        }
        default: return 0;
    }
}

void PKTINF_NEBKOR(const int16_t&, const int32_t& reference) {
    int16_t system = 0;
    double easting = 0, northing = 0;
    // The same test as in fill(): there must be at least one secondary position, and the first
    // must be readable. Otherwise no mask appears.
    if (reference <= 0 || PDB_PKO_NR(int16_t{1}, reference, int16_t{0}, int16_t{0}) <= 0 ||
        PDB_PKO_RD(int16_t{0}, reference, int16_t{1}, system, easting, northing) < 0)
        return;
    const cad::MenuHidden menu;
    // Easting and northing take fields 1 and 2, so the coordinate system starts at 3. Both are
    // captured by reference and stay valid, because the call returns only after the mask is gone.
    show_secondary(g_second_position_place, static_cast<int16_t>(base() + 70), system, [&](int16_t mask) {
        real_field(mask, easting, int16_t{12}, int16_t{1});
        real_field(mask, northing, int16_t{12}, int16_t{2});
        return int16_t{3};
    });
}

void PKTINF_NEBHOE(const int16_t&, const int32_t& reference) {
    int16_t system = 0;
    double height = 0;
    if (reference <= 0 || PDB_PHO_NR(int16_t{1}, reference, int16_t{0}, int16_t{0}) <= 0 ||
        PDB_PHO_RD(int16_t{0}, reference, int16_t{1}, system, height) < 0)
        return;
    const cad::MenuHidden menu;
    // One value instead of two, so the coordinate system already starts at field 2. The width of
    // 10 matches the height in the window.
    show_secondary(g_second_height_place, static_cast<int16_t>(base() + 71), system, [&](int16_t mask) {
        real_field(mask, height, int16_t{10}, int16_t{1});
        return int16_t{2};
    });
}
