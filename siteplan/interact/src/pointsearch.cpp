// Picking points of the point database and showing their data.
#include "sitelib/pointsearch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "alnbase/kondis.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "ptbase/coordindex.h"
#include "ptbase/pdb.h"
#include "runtime/text.h"
#include "screen/textout.h"
#include "sitelib/messages.h"
#include "sitelib/settings.h"
#include "velk/ptext_screen.h"
#include "ptmgr/pointtable.h"
#include "velk/le.h"
#include "velk/menus.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/texts.h"

namespace sitelib::interact {
namespace {

constexpr int16_t kTxtPickPoint = 2610, kTxtHeader = 2611, kTxtPointNumber = 2761;
// The columns add up to this width: 16 for the number, 12 + 12 + 10 + 5 + 1 for the values and 10
// for the remark make 66. A change to one column needs the same change here.
constexpr int32_t kLine = 66;
// Goes to PKFKSU as its last argument. The functions here call PKFMSK(1, 1) before a search of
// this kind, because the search works with whatever mask was set last.
constexpr int16_t kMarkedSearch = 0x10;

struct PointState {
    int16_t text_base = 3700;
    int16_t element = 0;  // the point element of the construction display
    int16_t mode = 1001;  // of the point choice, kept for the next call
    // LP_PSUCH sets this to 0 when it ends without a point, and then no neighbours are offered at
    // its next call.
    int32_t last = 0;     // the point chosen by the last call
};
PointState& ps() {
    static PointState s;
    return s;
}

// Marked points only: by the caller, or because the drawing shows only them.
bool marked_only(bool asked) {
    // Bit 1 must be set and bit 2 clear: flags of 1 restrict the search, while 0, 2 and 3 leave it
    // to the caller's wish.
    int16_t flags = 0;
    LAG_GFLAG(int16_t{1}, flags);
    return asked || ((flags & 1) != 0 && (flags & 2) == 0);
}

}  // namespace
}  // namespace sitelib::interact

using namespace sitelib::interact;

int16_t sitelib::point_text_base() { return ps().text_base; }

// Both texts are read by fixed length, so number must have 16 readable characters and remark 12,
// with or without a terminator. The result has exactly 66 characters.
std::string sitelib::point_data_line(const char* number, double easting, double northing, double height, int16_t code,
                                     const char* remark) {
    const size_t r = velk::padded_length({remark, 12}), n = velk::padded_length({number, 16});
    // The two widths share 26 columns, and a long remark borrows columns the number does not use.
    // With n = 14 and r = 12 the split is 14 and 12, with n = 15 and r = 11 it is 15 and 11. With
    // n = 15 and r = 12 it stays 16 and 10, and the remark loses its last two characters.
    size_t numbers = 16, remarks = 10;
    if ((r == 11 || r == 12) && n <= 14)
        numbers = 14, remarks = 12;
    else if (r == 11 && n == 15)
        numbers = 15, remarks = 11;
    std::string line(number, numbers);
    char values[48];
    std::snprintf(values, sizeof values, "%12.3f%12.3f%10.3f%5d ", easting, northing, height, code);
    line += values;
    line += std::string(remark, remarks);
    // A value too wide for its column pushes the rest to the right. An easting of 123456789.123
    // takes 13 places, so the line grows to 67 and the last remark character is cut here.
    line.resize(static_cast<size_t>(kLine), ' ');
    return line;
}

void LP_NOP1(const int16_t&) {}

// Changes what point_text_base() returns from then on; until the first call that is 3700.
void PKT_PTXNR(const int16_t& number) { ps().text_base = number; }

void VPKTLO(const int32_t& index) {
    int16_t status = 0;
    PKTLOE(index, status);
}

// A null pointer or a first byte of 0 searches without the mask. Results of 0 or below are all
// returned as 0, so a caller needs to test for a positive index only.
int32_t VPKTSU32(const uint8_t* marked, const float& radius, const double& x, const double& y) {
    int16_t kind = 0;
    if (marked != nullptr && marked[0] != 0) {
        PKFMSK(int16_t{1}, int16_t{1});
        kind = kMarkedSearch;
    }
    // Local copies go into the search, so the caller's radius and coordinates keep their values.
    float r = radius;
    const double px = x, py = y;
    const int32_t found = PKFKSU(px, py, r, kind);
    return found > 0 ? found : 0;
}

// Asks until a point is hit or the input ends otherwise. index is positive only for a hit; with
// index 0, kind tells an input of another sort (not 0) from a position that could not be searched
// (0). The exits from the loop are breaks, so that CATEXR always follows CATEXT.
void PKTSU(const int16_t& mode, const int16_t& prompt, int32_t& index, int16_t& code, int16_t& kind) {
    CATEXT(prompt != 0 ? prompt : kTxtPickPoint, int16_t{0});
    const bool marked = marked_only((mode & 1) != 0);
    if (marked) PKFMSK(int16_t{1}, int16_t{1});
    const int16_t search = marked ? kMarkedSearch : int16_t{0};
    index = 0;
    for (;;) {
        kind = KCADCU(int16_t{0}, code);
        double x = 0, y = 0;
        LGR_MZKOOR(x, y);
        if (kind != 0) break;
        int16_t flags = 0;
        LAG_GFLAG(int16_t{1}, flags);
        // With neither display bit set another try would find nothing either, so the loop ends
        // here, whereas a plain miss further down asks again.
        if ((flags & 3) == 0) {
            BEEP();
            break;
        }
        float r = PIXFAK(int16_t{20});
        const int32_t found = PKFKSU(x, y, r, search);
        if (found > 0) {
            index = found;
            break;
        }
        BEEP();
    }
    CATEXR();
}

// When the number cannot be read, mode 1 clears the line and mode 0 leaves the old text standing.
// Other modes do nothing.
void PKTNRZEI(const int16_t& mode, const int32_t& index) {
    if (mode != 0 && mode != 1) return;
    char number[16];
    int16_t status = 0;
    PKTNRA(int16_t{0}, index, number, 16, status);
    if (status == 0) {
        PTVEIN(kTxtPointNumber);
        PTVTXT(number, 16, int16_t{16});
        CPTEXT(int16_t{0}, int16_t{0}, int16_t{0}, int16_t{0});
    } else if (mode == 1) {
        CLRZEI(int16_t{0});
    }
}

void PKT_DAZ(const int16_t& mode, const int32_t& index) {
    const bool mark = (mode & 1) != 0, single = (mode & 2) != 0;
    char blanks[kLine + 1];
    std::memset(blanks, ' ', kLine);
    blanks[kLine] = 0;
    if (index == 0) {
        if (single) {
            CTEXT(int16_t{0}, int16_t{0}, int16_t{0}, blanks, kLine, int16_t{kLine});
        } else {
            CLRZEI(int16_t{0});
            CLRZEI(int16_t{1});
        }
        // The mark goes only if bit 1 is set in this call too, so a caller that marked a point
        // must pass the same bit to clear it. Forgetting the element keeps the next KON_GPKT from
        // being given a deleted one.
        if (mark && ps().element != 0) {
            KON_LOSCH(int16_t{1}, ps().element);
            ps().element = 0;
        }
        return;
    }
    if (index < 0) return;
    char number[16], remark[12];
    double x = 0, y = 0, h = 0;
    int16_t attributes[14] = {};
    int16_t status = 0;
    int32_t i = index;
    PKTRDI(int16_t{4}, i, number, 16, x, y, h, attributes, remark, 12, status);
    const bool read = status == 0;
    // Short memory for the data line shows blanks: the point stays marked.
    std::string line;
    if (read) {
        try {
            line = sitelib::point_data_line(number, x, y, h, attributes[4], remark);
        } catch (const std::bad_alloc&) {
            line.clear();
        }
    }
    // A point that could not be read also ends here with an empty line, so blanks replace the data
    // of the point shown before. shown may point into line, which must therefore stay unchanged
    // until the output is done.
    const char* const shown = line.size() >= static_cast<size_t>(kLine) ? line.c_str() : blanks;
    if (single) {
        BTEXTF(int16_t{0}, int16_t{0}, int16_t{0}, shown, kLine);
    } else {
        // Zero-filled and one longer than the text, so strlen finds an end even when all 66
        // characters are used.
        char header[kLine + 1] = {};
        PTVEIN(kTxtHeader);
        PTVKOP(int16_t{11}, header, kLine, int16_t{kLine});
        BTEXTF(int16_t{0}, int16_t{0}, int16_t{0}, header, static_cast<int32_t>(std::strlen(header)));
        BTEXTF(int16_t{1}, int16_t{0}, int16_t{0}, shown, kLine);
    }
    // Without a successful read x and y are no position to mark. The old element goes in and the
    // returned one replaces it, so one element is remembered at a time.
    if (mark && read) ps().element = KON_GPKT(ps().element, int16_t{1}, int8_t{8}, uint8_t{0}, x, y);
}

namespace sitelib::interact {
namespace {

// These are codes the input dialogue returns. kCrosshair, kExisting and kAll also serve as the
// search mode in LP_PSUCH, which stores the code it received.
constexpr int16_t kCrosshair = 1000, kExisting = 1001, kList = 1002, kPrevious = 1003, kNext = 1004, kAll = 1005;
constexpr int16_t kPick = 30000, kOptionsKey = 30002, kTypedValue = 30003;
constexpr int16_t kMenuPoint = 2750, kMenuItems = 2751, kMenuKinds = 2752, kTxtJustTheList = 2745;
constexpr int16_t kTxtCrosshair = 2755, kTxtMarked = 2756, kTxtAnyPoint = 2757, kTxtNotFound = 2760;
// An item has its label in bytes 0 to 51, a word at 52 and its code in the word at 60, which makes
// 62 bytes.
constexpr int32_t kItem = 62, kItemLabel = 52;
constexpr int16_t kOptionsInMenu = 120;

// The label of an item of the point menu with its code.
std::string item_label(int16_t code) {
    std::vector<uint8_t> t(static_cast<size_t>(kItem * 8), 0);
    const int16_t n = PTX_LESB(kMenuPoint, int16_t{0}, t.data(), static_cast<int16_t>(t.size()));
    // n counts bytes, so an incomplete item at the end is passed over, and a result of 0 or below
    // gives an empty label.
    for (int32_t at = 0; at + kItem <= n; at += kItem) {
        if (velk::get_i16(t.data() + at + 60) != code) continue;
        const char* label = reinterpret_cast<const char*>(t.data() + at);
        // The length is bounded because a label filling all 52 bytes has no terminator before the
        // next field.
        return std::string(label, strnlen(label, kItemLabel));
    }
    return std::string();
}

int16_t prompt_of(int16_t mode) {
    return mode == kCrosshair ? kTxtCrosshair : mode == kExisting ? kTxtMarked : kTxtAnyPoint;
}

// The caller's x and y go straight into the read, so they mean nothing when this returns false.
bool read_point(int32_t index, double& x, double& y) {
    char number[16], remark[12];
    double h = 0;
    int16_t attributes[14] = {}, status = 0;
    int32_t i = index;
    PKTRDI(int16_t{4}, i, number, 16, x, y, h, attributes, remark, 12, status);
    return status == 0;
}

// The options menu of a point search: the caller's menu given the search
// items, or a new one; the neighbours of the last point are offered by
// number. w[5] and w[6] tell the input about it.
struct OptionsMenu {
    int16_t menu = 0;
    // True obliges LP_PSUCH to delete the whole menu; otherwise it belongs to the caller and loses
    // only the search items.
    bool made = false;
    // What PME_INFO gave for the caller's menu, or 0 without one. For kExisting the entry of that
    // code is left in the menu at the end.
    int16_t reported = 0;
};
// A new menu is made only when both w[5] and w[6] are 0. With w[6] at 0 and w[5] set, no menu is
// built and w[5] keeps the caller's value. last must be 0 or the index of a point.
OptionsMenu options_menu(int16_t* w, int16_t menu_flags, int16_t mode, int32_t last, char* previous_number,
                         char* next_number) {
    OptionsMenu m;
    int16_t& menu = m.menu;
    bool& made = m.made;
    int16_t& reported = m.reported;
    menu = w[6];
    if (menu == 0 && w[5] == 0) {
        menu = CAE_UNEU(int16_t{0}, kOptionsKey, (menu_flags & 0x10) != 0 ? kMenuKinds : kMenuPoint, int16_t{0});
        made = menu > 0;
        if (!made) menu = 0;
    } else if (menu > 0) {
        reported = PME_INFO(int16_t{1}, menu);
        PME_BLOCK(int16_t{4}, menu, int16_t{0}, reported == kExisting ? kMenuItems : kMenuPoint);
    }
    bool crosshair_offered = true, kinds_offered = true, previous_offered = true, next_offered = true;
    if (menu > 0) {
        if ((menu_flags & 0x01) == 0) {
            // An entry not deleted is one the menu does not hold.
            (void)PME_DEL(int16_t{0}, menu, kCrosshair);
            crosshair_offered = false;
            if ((menu_flags & 0x10) == 0) {
                // An entry not deleted is one the menu does not hold.
                (void)PME_DEL(int16_t{0}, menu, kExisting);
                kinds_offered = false;
            }
        } else if ((menu_flags & 0x10) == 0) {
            // Only the note changes and the entry stays in the menu. As the crosshair is still
            // offered, the menu is not dropped below.
            kinds_offered = false;
        }
        auto neighbour = [&](int16_t code, int16_t flag, int16_t step, char* number, bool& offered) {
            // status starts as a failure, so a neighbour that was not looked up counts as missing
            // and its entry is deleted.
            int16_t m = step, status = 1;
            int32_t i = last;
            if ((menu_flags & flag) != 0 && last > 0) PKTEXI(m, i, number, 16, status);
            if ((menu_flags & flag) == 0 || last <= 0 || status != 0) {
                // An entry not deleted is one the menu does not hold.
                (void)PME_DEL(int16_t{0}, menu, code);
                offered = false;
                return;
            }
            uint8_t item[kItem] = {};
            const std::string label = item_label(code) + std::string(number, 16);
            // At most 51 bytes are copied, so the zero fill still ends the label: 40 characters of
            // text and 16 of number are cut from 56 to 51.
            std::memcpy(item, label.data(), std::min<size_t>(label.size(), kItemLabel - 1));
            velk::put_le16(item + 52, uint16_t{4});
            velk::put_le16(item + 60, static_cast<uint16_t>(code));
            PME_AND(int16_t{1}, menu, code, velk::to_addr(item));
        };
        neighbour(kPrevious, 0x04, int16_t{3}, previous_number, previous_offered);
        neighbour(kNext, 0x08, int16_t{2}, next_number, next_offered);
        PME_MARK(int16_t{2}, menu, mode);
        // A menu made here with nothing but the list left is not worth opening. With menu at 0,
        // LP_PSUCH takes the options key as the call for the list. A caller's menu is kept, as it
        // may have items of its own.
        if (made && !crosshair_offered && !kinds_offered && !previous_offered && !next_offered) {
            CAE_ULOE(int16_t{0}, menu);
            menu = 0;
            made = false;
            w[5] = kTxtJustTheList;
        } else {
            w[5] = kOptionsInMenu;
        }
    }
    w[6] = menu;
    return m;
}

}  // namespace
}  // namespace sitelib::interact

// Runs the input dialogue until a point, a position or another item ends it. A choice returns the
// code the caller put in request[3]; -1 means it ended without one. request may be null, else it
// must hold 12 words, which are copied and not changed. Options: 0x01 marked points only, 0x04
// show the number, 0x08 keep the crosshair inside the dialogue, 0x10 start with it, 0x20 start in
// the last mode.
int16_t LP_PSUCH(const int16_t& options, int16_t* request, const int16_t& menu_flags, int32_t& index, double& easting,
                 double& northing) {
    PointState& s = ps();
    int16_t w[12] = {};
    if (request != nullptr) std::memcpy(w, request, sizeof w);
    int16_t mode = (options & 0x20) != 0 ? s.mode : (options & 0x10) != 0 ? kCrosshair : kExisting;
    const int16_t entry_mode = mode;
    const int32_t entry_index = index;
    // Taken out before the loop, which overwrites w[4] and w[7] on each pass.
    const int16_t preset = w[3], prompt = w[4], own_typed = w[7];
    char previous_number[16], next_number[16];
    std::memset(previous_number, ' ', 16);
    std::memset(next_number, ' ', 16);
    easting = northing = 0;
    // Positive is a point, 0 is no point and -1 tells the end of the function to give the caller's
    // index back.
    int32_t found = 0;
    char hash[] = "#", cross[] = "K";
    const int16_t point_text = PTS_TEXT(int16_t{1}, int16_t{0}, hash, 1, int16_t{1});
    const int16_t cross_text = own_typed > 0 ? own_typed : PTS_TEXT(int16_t{1}, int16_t{0}, cross, 1, int16_t{1});
    w[10] = CAZ_AOBJ(int16_t{0});
    int16_t result = -1;
    int16_t kind = 0;
    if (marked_only((options & 1) != 0)) {
        PKFMSK(int16_t{1}, int16_t{1});
        if (mode == kExisting) kind = kMarkedSearch;
    }
    // The options menu.
    const OptionsMenu options_made = options_menu(w, menu_flags, mode, s.last, previous_number, next_number);
    int16_t menu = options_made.menu;
    bool made = options_made.made;
    const int16_t reported = options_made.reported;
    for (;;) {
        w[7] = mode == kCrosshair ? cross_text : point_text;
        // The caller's prompt fits only the mode the search began in; after a change the standard
        // prompt of the new mode is used.
        w[4] = mode == entry_mode ? prompt : prompt_of(mode);
        const int16_t code = CAE_EING(int16_t{0}, w);
        if (code == kCrosshair) {
            mode = kCrosshair;
            // With 0x08 the next pick is taken as a free position. Without it the caller gets
            // kCrosshair as the result, with index 0, and handles the crosshair itself.
            if ((options & 0x08) != 0) continue;
            result = kCrosshair;
            break;
        }
        if (code == kExisting || code == kAll) {
            mode = code;
            kind = code == kExisting ? kMarkedSearch : int16_t{0};
            // The search mask is the point base's, and the point marking
            // leaves it on the unmarked points.
            if (kind == kMarkedSearch) PKFMSK(int16_t{1}, int16_t{1});
            continue;
        }
        if (code == kList || (code == kOptionsKey && menu == 0)) {
            CAM_ANZEIG(int16_t{10});
            const int32_t chosen = PKT_LIST(int16_t{0}, int32_t{0});
            CAM_ANZEIG(int16_t{0});
            if (chosen > 0 && read_point(chosen, easting, northing)) {
                found = chosen;
                result = preset;
                break;
            }
            continue;
        }
        // The number shown in the menu is looked up again to get the index. The coordinates stay 0
        // on this way, which is why PKTSUXY reads them afterwards.
        if (code == kPrevious || code == kNext) {
            int16_t m = 0, status = 1;
            int32_t i = 0;
            char number[16];
            std::memcpy(number, code == kPrevious ? previous_number : next_number, 16);
            PKTEXI(m, i, number, 16, status);
            if (status == 0 && i > 0) {
                found = i;
                result = preset;
            }
            break;
        }
        if (code == kPick && mode != kCrosshair) {
            double x = 0, y = 0;
            LGR_MZKOOR(x, y);
            int16_t flags = 0;
            LAG_GFLAG(int16_t{1}, flags);
            if ((flags & 3) == 0) {
                BEEP();
                break;
            }
            float r = PIXFAK(int16_t{20});
            const int32_t near = PKFKSU(x, y, r, kind);
            if (near <= 0 || !read_point(near, easting, northing)) {
                BEEP();
                continue;
            }
            found = near;
            if ((options & 0x04) != 0) PKTNRZEI(int16_t{1}, found);
            result = preset;
            break;
        }
        // In crosshair mode the position itself is the answer: the result is the preset code while
        // index becomes 0.
        if (code == kPick) {
            LGR_MZKOOR(easting, northing);
            result = preset;
            break;
        }
        if (code == kTypedValue && mode == kExisting) {
            char number[16];
            std::memset(number, ' ', sizeof number);
            CEINC(number, 16, int16_t{16});
            int16_t m = 0, status = 1;
            int32_t i = 0;
            PKTEXI(m, i, number, 16, status);
            if (status != 0 || i <= 0 || !read_point(i, easting, northing)) {
                // For a field holding "12A" and 13 blanks the length becomes 3; an empty field
                // gives 0.
                int16_t length = 16;  // the number without the field's trailing blanks
                while (length > 0 && number[length - 1] == ' ') --length;
                const int16_t message = 0, position = 0, help = 0, object = 0;
                MLD_ALLG(message, position, kTxtNotFound, number, length, length, help, object);
                continue;
            }
            found = i;
            if ((options & 0x04) != 0) PKTNRZEI(int16_t{1}, found);
            result = preset;
            break;
        }
        // The pair is read into locals first, so a failed second value leaves easting and northing
        // alone. If the caller supplied its own text for typed input, the code is passed on to it
        // below.
        if (code == kTypedValue && own_typed <= 0) {
            double x = 0, y = 0;
            if (CEINR8(x) != 0 || CEINR8(y) != 0) {
                BEEP();
                continue;
            }
            easting = x, northing = y;
            result = preset;
            break;
        }
        // An item with the same code as the preset is returned as 0, so it cannot be mistaken for
        // a chosen point.
        result = code == preset ? int16_t{0} : code;
        found = -1;  // an item the dialogue leaves: the index stays
        break;
    }
    s.mode = mode;
    if (found >= 0) {
        s.last = found;
        index = found;
    } else {
        s.last = 0;
        index = entry_index;
    }
    char scratch[2];
    // Only the text made here is released; one passed in by the caller in request[7] remains the
    // caller's.
    if (own_typed <= 0) PTS_TEXT(int16_t{2}, cross_text, scratch, 1, int16_t{1});
    PTS_TEXT(int16_t{2}, point_text, scratch, 1, int16_t{1});
    if (made) {
        CAE_ULOE(int16_t{0}, menu);
    } else if (menu > 0) {
        for (const int16_t code : {kCrosshair, kExisting, kList, kPrevious, kNext})
            // An entry not deleted is one the menu does not hold.
            if (code != kExisting || reported != kExisting) (void)PME_DEL(int16_t{0}, menu, code);
    }
    if (w[10] > 0) POZ_LOE(w[10]);
    return result;
}

namespace {

int16_t point_choice(int16_t options, int16_t menu_flags, int16_t prompt, int16_t options_text, int32_t& index,
                     int16_t code, double& x, double& y) {
    int16_t request[12] = {};
    CAE_INIS(int16_t{0}, request);
    request[3] = code;
    request[4] = prompt;
    if (options_text > 0) CAM_OPTM(int16_t{0}, options_text, request);
    return LP_PSUCH(options, request, menu_flags, index, x, y);
}

}  // namespace

// code goes in as the value to return for a chosen point and comes out as the result. Flags of
// 0x0206, for example, become options 0x04 and menu flags 0x0F: show the number, offer the
// crosshair and both neighbours.
void PKTSUX(const int16_t& flags, const int16_t& prompt, int32_t& index, int16_t& code) {
    int16_t options = 0, menu = 0x02;
    if (flags & 0x0001) options |= 0x01;
    if (flags & 0x0020) options |= 0x20;
    if (flags & 0x0200) options |= 0x04;
    if (flags & 0x0002) menu |= 0x01;
    if (flags & 0x0004) menu |= 0x0C;
    if (flags & 0x0008) menu |= 0x10;
    double x = 0, y = 0;
    code = point_choice(options, menu, prompt, 0, index, code, x, y);
}

// Neither 0x10 nor 0x20 reaches the options, so this search begins with existing points whatever
// mode the last one ended in.
void PKTSUXO(const int16_t& flags, const int16_t& prompt, const int16_t& options_text, int32_t& index, int16_t& code) {
    int16_t options = 0, menu = 0x02;
    if (flags & 0x0001) options |= 0x01;
    if (flags & 0x0200) options |= 0x04;
    if (flags & 0x0002) menu |= 0x01;
    if (flags & 0x0004) menu |= 0x0C;
    double x = 0, y = 0;
    int16_t request[12] = {};
    CAE_INIS(int16_t{0}, request);
    request[3] = code;
    request[4] = prompt;
    if (options_text > 0) CAM_OPTM(int16_t{0}, options_text, request);
    const int16_t result = LP_PSUCH(options, request, menu, index, x, y);
    // LP_PSUCH worked on a copy, so request[6] is still the menu CAM_OPTM left there. It was not
    // made by the search, which took out only its own items, and has to be deleted here.
    if (options_text > 0 && request[6] > 0) CAE_ULOE(int16_t{0}, request[6]);
    // An item whose code equals the preset arrives as 0 and is reported as -1, like an input that
    // ended without a choice.
    code = result == 0 ? int16_t{-1} : result;
}

// Option 0x08 is always set, so a crosshair position comes back as coordinates with index 0 and
// not as the code kCrosshair.
void PKTSUXY(const int16_t& flags, const int16_t& prompt, int32_t& index, int16_t& code, double& easting,
             double& northing) {
    int16_t options = 0x08, menu = 0x03;
    if (flags & 0x0001) options |= 0x01;
    if (flags & 0x0020) options |= 0x20;
    if (flags & 0x0200) options |= 0x04;
    if (flags & 0x0004) menu |= 0x0F;
    if (flags & 0x0008) menu |= 0x10;
    code = point_choice(options, menu, prompt, 0, index, code, easting, northing);
    // Needed for the previous and next point, which come back by index alone. An item that leaves
    // the index as it was on entry also gets the coordinates of that point.
    if (index > 0 && code >= 0) read_point(index, easting, northing);
}
