// Placing map sheets with the cursor: the sheet dialog with its menu, a new
// sheet from two corners, copies of the current sheet, the sheet mask, the
// rubber-band box for width, height, position and angle, and the choices
// of a sheet from a list, by its frame, or with confirmation.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "block/stb.h"
#include "cad/cad.h"
#include "cad/menus.h"
#include "ptbase/coordindex.h"
#include "screen/textout.h"
#include "screen/textwin.h"
#include "../../store/src/sheets_internal.h"
#include "sitelib/dispatch.h"
#include "sitelib/messages.h"
#include "sitelib/pointdraw.h"
#include "sitelib/points.h"
#include "sitelib/redraw.h"
#include "sitelib/settings.h"
#include "sitelib/movewin.h"
#include "sitelib/sheets.h"
#include "velk/angles.h"
#include "velk/lineedit.h"
#include "velk/mask.h"
#include "velk/msgbox.h"
#include "velk/ptv.h"
#include "velk/strutil.h"
#include "velk/texts.h"
#include "velk/valueedit.h"

namespace sitelib::store {
namespace {

// The first two are opened as menu levels with CADTA1 and CMENU, the other two as masks through
// MaskOpen. Each level opened has to be closed again on the way out, with CMENUR for a menu and
// MASKER for a mask.
constexpr int16_t kSheetMenu = 2400, kListMenu = 2422, kSheetMask = 2416, kNameMask = 2424;
constexpr int16_t kTxtChooseMenu = 2004, kTxtDeleteOk = 2006, kTxtAngle = 2401, kTxtTooSmall = 2402,
                  kTxtPosition = 2403, kTxtFirstCorner = 2404, kTxtSecondCorner = 2405, kTxtWidth = 2406,
                  kTxtHeight = 2407, kTxtPickFrame = 2410, kTxtConfirm = 2411, kTxtSecondSheet = 2413,
                  kTxtNoSheet = 2414, kTxtMaskPrompt = 2415, kTxtNameTaken = 2418, kTxtNoSheets = 2420,
                  kTxtNamePrompt = 2423, kTxtTooMany = 2425, kTxtBadValue = 4002, kTxtNotAdded = 23110;
constexpr int16_t kTxtPointOff = 2637, kTxtPointOn = 2638, kTxtThroughOff = 2639, kTxtThroughOn = 2640;
constexpr int16_t kTxtShowPosition = 2600, kTxtShowAngle = 2602, kTxtShowSize = 2604;
// The answers of KCADCU. The code it hands back is read only after kKindMenu; after a point the
// position comes from LGR_MZKOOR, and after typed input the values are fetched with CEINR8 or
// CEINC.
constexpr int16_t kKindPoint = 0, kKindMenu = 1, kKindOptions = 2, kKindTyped = 3;
constexpr int16_t kTypedAllowed = 1;
// Menu codes with a meaning of their own. Codes above kPageCodes turn the pages of a sheet list
// and are tested before the small codes, which in those lists are positions in the sheet table.
constexpr int16_t kBack = 9999, kSection = 10000, kRedraw = 10001, kDrawingMenu = 10010, kPageCodes = 30000;
// The choice lists cut the table off at this number, and BLT_NEU and BLT_KOPIE refuse to go past
// it. The two uses belong together: raising one alone would let sheets be made that the lists do
// not show.
constexpr int16_t kMaxSheets = 250;
constexpr int16_t kEditCancelled = 4, kEditBack = 1, kByField = -1;
constexpr int16_t kSheetDisplayBit = 14, kDialogFlagBit = 15;
constexpr double kTwoPi = 6.283185307179586;

void message(int16_t text, int16_t kind = 1) {
    const int16_t position = 0, length = 0, help = 0, object = 0;
    MLD_ALLG(kind, position, text, "", 0, length, help, object);
}

// A new sheet the table did not take: values its file cannot keep are
// "Wert unzulässig !"; any other refusal (no memory, no table) names the
// sheet that was not made.
void tell_not_added(int16_t added, const SheetRecord& r) {
    // This reason gets its own text because the user can cure it by other values; the sheet's name
    // would not help there.
    if (added == kSheetDoesNotFit) {
        message(kTxtBadValue);
        return;
    }
    char name[sitelib::kSheetNameLength];
    std::memcpy(name, r.name, sizeof name);
    // Names are padded with blanks to their fixed length and carry no terminator, so the length is
    // found by walking back over the blanks. An entirely blank name ends at length 0.
    int32_t length = sitelib::kSheetNameLength;
    while (length > 0 && name[length - 1] == ' ') --length;
    const int16_t kind = 1, position = 0, help = 0, object = 0;
    MLD_ALLG(kind, position, kTxtNotAdded, name, length, static_cast<int16_t>(length), help, object);
}

void clear_lines() {
    CLRZEI(int16_t{0});
    CLRZEI(int16_t{1});
}

int16_t sheet_count() {
    int16_t count = 0, status = 0;
    BLANZ(int16_t{0}, count, status);
    return count;
}

// The current sheet drawn with a draw mode (its frame as stored).
void draw_current(int16_t mode) {
    // BLDIS takes only a mode, not a sheet, so the record at the current position has to be loaded
    // with BLZDAT first. In this dialog mode 0 comes before a sheet is changed or deleted, mode 2
    // after it has become or stayed current, and mode 1 when the work moves on to another sheet.
    // Without a current sheet nothing is drawn.
    SheetRecord r;
    int16_t position = 0;
    if (!current_sheet(r, position)) return;
    int16_t handle = 0, count = 0, status = 0;
    (void)BLAT_STB(int16_t{0}, handle, count, status);  // its status argument answers
    BLZDAT(int16_t{0}, position, handle, status);
    if (status == 0) BLDIS(mode);
}

void draw_box(const SheetRecord& r, int16_t colour) {
    GRFARB(colour);
    // Width and height are centimetres on paper, the corner is in metres, so scale / 100 gives
    // metres per centimetre. At scale 1000 the factor is 10, and a sheet 42 cm wide is drawn 420 m
    // wide.
    const double f = static_cast<double>(r.scale) / 100.0;
    LGR_KAST(r.x, r.y, static_cast<float>(std::cos(r.angle)), static_cast<float>(std::sin(r.angle)),
             static_cast<float>(r.width * f), static_cast<float>(r.height * f));
}

// The general site-plan functions: 1 when the code was one and it ran.
int16_t general(int16_t code) {
    // ALLGPRO gets a copy, so the caller's code stays as it was and can still be handed on when
    // the answer is 0.
    int16_t cell = code;
    return ALLGPRO(cell) == 1 ? int16_t{1} : int16_t{0};
}

// The nearest point of the point database within 20 pixels; false (and a
// beep) when there is none.
bool snap(double& x, double& y) {
    // The search radius is 20 pixels turned into drawing units, so the reach on the screen stays
    // the same whatever the zoom.
    float r = PIXFAK(int16_t{20});
    // The filter of kind 16 is whatever the last search set: marked points.
    PKFMSK(int16_t{1}, int16_t{1});
    const int32_t found = PKFKSU(x, y, r, int16_t{16});
    if (found <= 0) {
        BEEP();
        return false;
    }
    int32_t reference = found;
    PKTDIS(reference, int16_t{1});
    // The coordinates are read into locals and copied to x and y only after HPKT32 succeeded. On a
    // failed snap the caller's values are therefore still those of the cursor.
    double e = x, n = y;
    int16_t code = 0, status = 0;
    HPKT32(int16_t{0}, reference, e, n, code, status);
    if (status != 0) {
        BEEP();
        return false;
    }
    x = e;
    y = n;
    return true;
}

// ---- the rubber-band box ----

struct Rubber {
    // The state of one drag. The anchor ax, ay is the turning point for an angle; px, py is the
    // sheet corner, c and s the cosine and sine of its direction. Width and height are held in
    // metres while dragging, and inverse turns them back into centimetres.
    int16_t kind = 1;  // 1 position, 3 / -3 angle, 5 width, 6 height
    double ax = 0, ay = 0, px = 0, py = 0;
    double c = 1, s = 0, width = 0, height = 0, inverse = 1;
};
// One box for the whole program part, because the rubber routine is given nothing but the cursor
// position. BLT_ZIEH fills it on entry and reads the result from it, so two drags cannot run
// inside each other.
Rubber g_rubber;

// Changes the one quantity the kind stands for and then draws the whole box. It serves both the
// moving cursor and the final click, so the accepted value follows from the same sums as the box
// on the screen.
void box_for(Rubber& b, double x, double y) {
    switch (b.kind) {
        case 1:
            b.px = x;
            b.py = y;
            break;
        case 3:
        case -3: {
            const double dx = x - b.ax, dy = y - b.ay, d = std::hypot(dx, dy);
            // A cursor exactly on the anchor gives no direction and would divide by zero; the last
            // direction is kept and nothing is drawn.
            if (d == 0.0) return;
            b.c = dx / d;
            b.s = dy / d;
            break;
        }
        // The distance from the corner is projected onto the direction of the width, and in the
        // next case onto the one at right angles to it. With the corner at 100, 200, c = 0 and s =
        // 1, a cursor at 100, 250 gives a width of 50 and a height of 0. A cursor behind the
        // corner gives a negative value, which drag_width and drag_height know how to take.
        case 5: b.width = (x - b.px) * b.c + (y - b.py) * b.s; break;
        case 6: b.height = -(x - b.px) * b.s + (y - b.py) * b.c; break;
        default: break;
    }
    LGR_KAST(b.px, b.py, static_cast<float>(b.c), static_cast<float>(b.s), static_cast<float>(b.width),
             static_cast<float>(b.height));
}

// A display text with its values in the CAD display window.
void show_line(int16_t text, std::initializer_list<double> values) {
    // The text is set up first, then its values are filled in the order given, and only then is
    // the line composed. If the text cannot be set up, nothing is shown and the values are not
    // passed on.
    if (PTVEIN(text) != 0) return;
    for (const double v : values) PTVR8(v);
    char line[81];
    const int16_t n = PTVKOP(int16_t{11}, line, 80, int16_t{80});
    if (n > 0) CZEIGT(line, 80, n);
}

// Installed by BLT_ZIEH through CRZIEH. It turns the graphic position into drawing coordinates,
// lets box_for update and draw g_rubber, and then shows the values of that same state, so figures
// and box agree.
void rubber_display(float& gx, float& gy) {
    Rubber& b = g_rubber;
    double x = 0, y = 0;
    LGR_GRA_LAG(gx, gy, x, y);
    box_for(b, x, y);
    if (b.kind == 1) {
        show_line(kTxtShowPosition, {b.px, b.py});
    } else if (b.kind == 3 || b.kind == -3) {
        // The angle is rebuilt from the cosine and sine. The sign of the kind picks the conversion
        // for display, and BLT_ZIEH picks the matching one for typed angles by the same sign.
        const double a = std::atan2(b.s, b.c);
        show_line(kTxtShowAngle, {b.kind < 0 ? WNK_AUSA(a) : WNK_AUSR(a)});
    } else {
        // Multiplied back into centimetres. With a factor of 5 a box 210 m wide is shown as 42.
        show_line(kTxtShowSize, {b.width * b.inverse, b.height * b.inverse});
    }
}

// The options row of a point input: the starred text when the option is on.
void show_options(bool angle, bool on) {
    CMENUO(angle ? (on ? kTxtThroughOn : kTxtThroughOff) : (on ? kTxtPointOn : kTxtPointOff));
}

}  // namespace
}  // namespace sitelib::store

using namespace sitelib::store;
using sitelib::SheetRecord;

// Runs one drag until a point or a typed value is accepted or a menu code ends it. On entry code
// holds the caller's own menu code. It comes back unchanged when a value was accepted, as 0 when
// the same menu item was chosen again, as 1000 for the options key without an options row, and
// otherwise as the other code chosen. Callers have to compare it with their entry code before they
// use the values.
void BLT_ZIEH(const int16_t& kind, double& x, double& y, const double* offset, double& cs, double& sn, double& width,
              double& height, const double& factor, int16_t& code) {
    (void)offset;
    const int16_t entry = code;
    int16_t k = kind;
    // A kind raised by 100 asks for the options row as well. 105 becomes 5 and 101 becomes 1; 97
    // becomes -3, which is why the limit is 90 and not 100.
    const bool options = k > 90;
    if (options) k = static_cast<int16_t>(k - 100);
    Rubber& b = g_rubber;
    // The state of the last drag is wiped before the new one is filled in, so nothing left over
    // from another kind can show up in the box.
    b = Rubber{};
    b.kind = k;
    b.ax = b.px = x;
    b.ay = b.py = y;
    b.c = cs;
    b.s = sn;
    b.width = width * factor;
    b.height = height * factor;
    // This has to come before the division: a factor of zero has no inverse. All arguments are
    // left as they came.
    if (b.width == 0.0 || factor == 0.0) return;
    b.inverse = 1.0 / factor;
    const bool angle = k == 3 || k == -3;
    bool on = false;
    for (;;) {
        CEINPR("     #", 6);
        const RubberRoutine routine = rubber_display;
        CRZIEH(int16_t{4}, routine);
        if (options) show_options(angle, on);
        // KCADCU may overwrite the code, so each round starts from the entry code again; the
        // comparison further down relies on it.
        int16_t c = entry;
        const int16_t got = KCADCU(kTypedAllowed, c);
        // The rubber routine is taken away before the input is looked at, and set again at the top
        // of the loop. Menus and redraws below therefore run without a box following the cursor.
        CEZIEH();
        double cx = b.px, cy = b.py;
        LGR_MZKOOR(cx, cy);
        if (got == kKindPoint) {
            // With the point option on, the click is replaced by the point found near it. If there
            // is none, snap has already beeped and the input is asked again with the option still
            // on.
            if (on && !snap(cx, cy)) continue;
            box_for(b, cx, cy);
        } else if (got == kKindMenu) {
            // These three codes are served here and the drag goes on afterwards. Other menu codes
            // end it, and the caller's values are left untouched because they are written only at
            // the end of the loop.
            if (c == kSection) {
                CADAUS();
                continue;
            }
            if (c == kRedraw) {
                CAD_ALL();
                continue;
            }
            if (c == kDrawingMenu) {
                int16_t status = 0;
                ZEI_MEN(int16_t{0}, status);
                continue;
            }
            code = c == entry ? int16_t{0} : c;
            return;
        } else if (got == kKindOptions) {
            // Without an options row the key has nothing to switch, so the caller gets it as a
            // code of its own.
            if (!options) {
                code = 1000;
                return;
            }
            on = !on;
            continue;
        } else if (got == kKindTyped) {
            if (angle) {
                double v = 0;
                // A value that cannot be read changes nothing and the input is asked again.
                if (CEINR8(v) != 0) continue;
                double a = k < 0 ? WNK_EINA(v) : WNK_EINR(v);
                // More than a full turn either way is not taken as an angle; the sheet is set to
                // direction 0 instead.
                if (std::fabs(a) > kTwoPi) a = 0.0;
                b.c = std::cos(a);
                b.s = std::sin(a);
            } else if (k == 5 || k == 6) {
                double v = 0;
                if (CEINR8(v) != 0) continue;
                // Sizes are typed in centimetres and kept in metres. At scale 500 the factor is 5,
                // so a typed 42 becomes 210 here and 42 again on the way out.
                if (k == 5) b.width = v * factor;
                if (k == 6) b.height = v * factor;
            } else {
                // Both coordinates are read before either is stored. If the second fails, the
                // corner has not moved halfway.
                double tx = 0, ty = 0;
                if (CEINR8(tx) != 0 || CEINR8(ty) != 0) continue;
                b.px = tx;
                b.py = ty;
            }
        } else {
            continue;
        }
        // Only an accepted point or typed value gets here, so this is the one place where the
        // caller's values change.
        x = b.px;
        y = b.py;
        cs = b.c;
        sn = b.s;
        // Other kinds leave the sizes alone, which spares them the way through metres and back
        // with its rounding.
        if (k == 5 || k == 6) {
            width = b.width * b.inverse;
            height = b.height * b.inverse;
        }
        code = entry;
        return;
    }
}

namespace sitelib::store {
namespace {

// Right-aligned to the width of the mask field: 1000 with width 8 and one decimal gives two blanks
// and 1000.0. A longer number is not cut to the field width, only to the size of the buffer.
std::string field_text(double v, int width, int decimals) {
    char t[40];
    std::snprintf(t, sizeof t, "%*.*f", width, decimals, v);
    return t;
}

void show_field(int16_t field, const std::string& text) {
    ETEXT(field, kByField, int16_t{0}, text.data(), static_cast<int32_t>(text.size()),
          static_cast<int16_t>(text.size()));
}

bool name_taken(const char name[sitelib::kSheetNameLength], const char* except) {
    int16_t handle = 0, count = 0, status = 0;
    (void)BLAT_STB(int16_t{0}, handle, count, status);  // its status argument answers
    // A sheet being edited may keep its own name, which would otherwise be found in the table as
    // taken. The comparison covers the full fixed length, so both names need the same padding.
    if (except != nullptr && std::memcmp(name, except, sitelib::kSheetNameLength) == 0) return false;
    int16_t found = 0;
    BLT_NAMPRUEF(int16_t{0}, handle, name, sitelib::kSheetNameLength, found);
    return found != 0;
}

// Brings a name into the one form used for comparing and searching, in place. Names from the
// keyboard go through it before name_taken and before BLTINAM.
void normalise(char name[sitelib::kSheetNameLength]) {
    int16_t length = 0;
    NORMTX(name, sitelib::kSheetNameLength, int16_t{sitelib::kSheetNameLength}, length);
}

// Zero bytes count as blank too, because edit buffers here are filled with zeros and not with
// blanks. Exactly the fixed length is looked at, so no terminator is needed.
bool blank(const char* name) {
    for (int i = 0; i < sitelib::kSheetNameLength; ++i)
        if (name[i] != ' ' && name[i] != '\0') return false;
    return true;
}

// A mask over the CAD menu: the menu greyed while it is open.
struct MaskOpen {
    // Opens a mask in the constructor and undoes everything in the destructor, so each return or
    // break of the callers closes it. opened has to be tested first: when MASKEL refuses, nothing
    // was changed and the destructor does nothing.
    bool opened = false, hidden = false;
    MaskOpen(int16_t text, int16_t prompt) {
        const uint16_t in_current_window = 0;
        const int16_t zero = 0;
        opened = MASKEL(in_current_window, text, zero, zero, int32_t{0}) == 0;
        if (!opened) return;
        // The line editor edits (mode 1) rather than only shows.
        int16_t edit = 1, first_attribute = 0, second_attribute = 0;
        EDSET(edit, first_attribute, second_attribute);
        if (prompt > 0) {
            // The menu is greyed only if CADINFO reports 1, and hidden remembers that, so the
            // destructor does not switch back something this mask did not switch.
            hidden = CADINFO(int16_t{201}) == 1;
            if (hidden) CAM_ANZEIG(int16_t{10});
            CATEXT(prompt, int16_t{0});
        }
        // Stored only after the mask is open. The parameter hides the member of the same name,
        // hence the explicit this.
        this->prompt = prompt;
    }
    // Undone in reverse order: the prompt first, then the menu, the mask last.
    ~MaskOpen() {
        if (!opened) return;
        if (prompt > 0) {
            CATEXR();
            if (hidden) CAM_ANZEIG(int16_t{0});
        }
        MASKER();
    }
    int16_t prompt = 0;
    // A copy would close the same mask a second time when it is destroyed.
    MaskOpen(const MaskOpen&) = delete;
    MaskOpen& operator=(const MaskOpen&) = delete;
};

// The name of a new sheet in mask 2424: true with the name, false when
// cancelled.
bool ask_name(char name[sitelib::kSheetNameLength]) {
    std::memset(name, ' ', sitelib::kSheetNameLength);
    bool taken = false;
    {
        MaskOpen mask(kNameMask, kTxtNamePrompt);
        if (!mask.opened) return false;
        int16_t exit_code = 0;
        for (;;) {
            // One byte longer than the name and filled with zeros, so the text handed to the
            // editor is terminated even when the name uses its full length.
            char field[sitelib::kSheetNameLength + 1] = {};
            std::memcpy(field, name, sitelib::kSheetNameLength);
            EDIT(int16_t{1}, kByField, int16_t{0}, field, sitelib::kSheetNameLength, int16_t{sitelib::kSheetNameLength},
                 exit_code);
            std::memcpy(name, field, sitelib::kSheetNameLength);
            // Esc, and Up or Shift-Tab on the only field, cancel.
            if (exit_code == kEditCancelled || exit_code == kEditBack) break;
            // A blank name ends the question without a message and still counts as taken, so
            // callers have to test it with blank themselves. A name already in use stays in the
            // field, and the user can correct it.
            if (!blank(name)) {
                normalise(name);
                if (name_taken(name, nullptr)) {
                    message(kTxtNameTaken);
                    continue;
                }
            }
            break;
        }
        // Worked out before the block ends, because the exit code goes out of scope with it. The
        // end of the block also closes the mask before the current sheet is loaded again.
        taken = exit_code != kEditCancelled && exit_code != kEditBack;
    }
    SheetRecord r;
    int16_t position = 0;
    if (current_sheet(r, position)) {
        int16_t handle = 0, count = 0, status = 0;
        (void)BLAT_STB(int16_t{0}, handle, count, status);  // its status argument answers
        BLZDAT(int16_t{0}, position, handle, status);
    }
    if (taken) normalise(name);
    return taken;
}

}  // namespace
}  // namespace sitelib::store

// ask_name for callers with a name buffer of any length: a longer one is padded with blanks, a
// shorter one gets the name cut off. Status 0 means the input was finished, which includes a blank
// name; 1 means it was cancelled.
void BLT_NAMEIN(char* name, int32_t name_len, int16_t& status) {
    char n[sitelib::kSheetNameLength];
    const bool taken = ask_name(n);
    if (name != nullptr && name_len > 0) {
        std::memset(name, ' ', static_cast<size_t>(name_len));
        std::memcpy(name, n, static_cast<size_t>(std::min(name_len, sitelib::kSheetNameLength)));
    }
    status = taken ? int16_t{0} : int16_t{1};
}

// With mode 1 the seven fields are edited and the sheet is replaced, with any other mode its
// values are only shown. Status is -1 when the changed sheet was refused. No current sheet, no
// mask or a cancelled edit leave it at 0.
void BLT_MASKE(const int16_t& mode, int16_t& status) {
    status = 0;
    SheetRecord r;
    int16_t position = 0;
    if (!current_sheet(r, position)) return;
    clear_lines();
    MaskOpen mask(kSheetMask, mode == 1 ? kTxtMaskPrompt : int16_t{0});
    if (!mask.opened) return;
    char name[sitelib::kSheetNameLength + 1] = {};
    std::memcpy(name, r.name, sitelib::kSheetNameLength);
    float scale = r.scale, width = r.width, height = r.height;
    // The record keeps the angle in radians; the field shows it in the display unit. WNK_EINA
    // turns it back before it is tested and before it is stored.
    double x = r.x, y = r.y, angle = WNK_AUSA(r.angle);
    if (mode != 1) {
        show_field(1, std::string(name, sitelib::kSheetNameLength));
        show_field(2, field_text(scale, 8, 1));
        show_field(3, field_text(width, 6, 1));
        show_field(4, field_text(height, 6, 1));
        show_field(5, field_text(x, 12, 3));
        show_field(6, field_text(y, 12, 3));
        show_field(7, field_text(angle, 10, 3));
        return;
    }
    const int16_t first = 1, last = 7;
    int16_t field = first, exit_code = 0;
    const uint8_t flags = 0;
    bool cancelled = false;
    // Inside the switch, continue asks the same field again, while break goes on to EDMASK, which
    // decides the next field. A new check therefore has to end in continue, or the bad value would
    // be accepted.
    for (;;) {
        switch (field) {
            case 1: {
                EDIT(field, kByField, int16_t{0}, name, sitelib::kSheetNameLength, int16_t{sitelib::kSheetNameLength},
                     exit_code);
                if (exit_code == kEditCancelled) break;
                if (blank(name)) {
                    // Emptying the name gives up the whole edit, since a sheet cannot be stored
                    // without one. The other fields keep no changes either.
                    cancelled = true;
                    exit_code = 3;
                    break;
                }
                normalise(name);
                if (name_taken(name, r.name)) {
                    message(kTxtNameTaken);
                    continue;
                }
                break;
            }
            case 2:
                REDIT(field, kByField, int16_t{0}, scale, int16_t{8}, int16_t{1}, exit_code);
                // The limits are skipped after Esc. Otherwise a bad value would hold the user in
                // the field with no way out.
                if (exit_code != kEditCancelled && scale < 1.0f) {
                    message(kTxtTooSmall);
                    continue;
                }
                // Beyond what the sheet file keeps (see sheet_fits_file).
                if (exit_code != kEditCancelled && scale > kSheetScaleLimit) {
                    message(kTxtBadValue);
                    continue;
                }
                break;
            case 3:
                REDIT(field, kByField, int16_t{0}, width, int16_t{6}, int16_t{1}, exit_code);
                if (exit_code != kEditCancelled && width < 1.0f) {
                    message(kTxtTooSmall);
                    continue;
                }
                if (exit_code != kEditCancelled && width > kSheetSizeLimit) {
                    message(kTxtBadValue);
                    continue;
                }
                break;
            case 4:
                REDIT(field, kByField, int16_t{0}, height, int16_t{6}, int16_t{1}, exit_code);
                if (exit_code != kEditCancelled && (height < 1.0f || height > kSheetSizeLimit)) {
                    message(kTxtBadValue);
                    continue;
                }
                break;
            case 5:
            case 6: {
                // Both coordinates share one editor call and one pair of limits; the reference
                // makes the edit land in the right one.
                double& v = field == 5 ? x : y;
                DEDIT(field, kByField, int16_t{0}, v, int16_t{12}, int16_t{3}, exit_code);
                if (exit_code != kEditCancelled && (v < kSheetCornerLow || v > kSheetCornerHigh)) {
                    message(kTxtBadValue);
                    continue;
                }
                break;
            }
            default: {
                DEDIT(field, kByField, int16_t{0}, angle, int16_t{10}, int16_t{3}, exit_code);
                // The limit is one full turn in radians, so the typed value is converted first.
                // After a refusal the field starts again from 0.
                if (exit_code != kEditCancelled && std::fabs(WNK_EINA(angle)) > kTwoPi) {
                    message(kTxtBadValue);
                    angle = 0.0;
                    continue;
                }
                break;
            }
        }
        // EDMASK moves field on according to the exit key. The loop goes on only while it answers
        // 1; any other answer ends the mask.
        const int16_t next = EDMASK(flags, first, last, field, exit_code);
        // Up or Shift-Tab on the first field leaves the mask without a change.
        if (next == 2) cancelled = true;
        if (cancelled || next != 1) break;
    }
    // Up to here nothing was drawn or stored, so a cancelled edit leaves sheet and screen as they
    // were.
    if (cancelled || exit_code == kEditCancelled) return;
    // The old frame has to be taken off before the table changes, because draw_current reads the
    // stored values and could not find the old frame afterwards.
    draw_current(0);
    // Starts from the stored record, so anything in it that the mask does not show is carried
    // over.
    SheetRecord changed = r;
    std::memcpy(changed.name, name, sitelib::kSheetNameLength);
    changed.scale = scale;
    changed.width = width;
    changed.height = height;
    changed.x = x;
    changed.y = y;
    changed.angle = WNK_EINA(angle);
    // If the change is refused, the table still holds the old sheet, and the next line draws that
    // one back.
    if (replace_current_sheet(changed) != 0) status = -1;
    draw_current(2);
}

namespace sitelib::store {
namespace {

// A graphic point or a menu code of a corner input: kind point with x, y,
// or the menu code that ends the input (0: other input).
struct Picked {
    bool point = false;
    int16_t code = 0;
};

// Asks for one corner until there is a point or a code that ends the input. The option switch
// belongs to the caller and is changed here, so it holds from the first corner to the second.
// Whether the point is usable is settled by corner_point, not here.
Picked pick_corner(int16_t prompt, bool line_from, double fx, double fy, bool& on) {
    for (;;) {
        show_options(false, on);
        CATEXT(prompt, int16_t{0});
        if (line_from) {
            // The rubber line needs its fixed end in graphic coordinates, so the first corner is
            // converted anew each round; a general function run in between may have changed the
            // view.
            float gx = 0, gy = 0;
            LGR_LAG_GRA(fx, fy, gx, gy);
            CLZIEH(int16_t{3}, gx, gy, int16_t{4});
        } else {
            // The first corner: the cursor's coordinates follow the mouse.
            const RubberRoutine coordinates = GKZEIG;
            CRZIEH(int16_t{4}, coordinates);
        }
        int16_t code = 0;
        const int16_t kind = KCADCU(int16_t{0}, code);
        CEZIEH();
        CATEXR();
        if (kind == kKindOptions) {
            on = !on;
            continue;
        }
        if (kind == kKindMenu) {
            // When a general function ran, the same corner is asked again; only codes it does not
            // know are passed up.
            if (general(code) == 1) continue;
            return Picked{false, code};
        }
        if (kind != kKindPoint) return Picked{false, 0};
        return Picked{true, 0};
    }
}

// Reads where the click was and, with the option on, moves it to the nearest point. False means
// that no point was found, and the callers ask for the corner again.
bool corner_point(bool on, double& x, double& y) {
    LGR_MZKOOR(x, y);
    return !on || snap(x, y);
}

}  // namespace
}  // namespace sitelib::store

// Makes one sheet after another until a menu code or some other input ends a corner question. That
// code is returned for BLATT to carry out, with 0 when there is none to carry out.
void BLT_NEU(int16_t& code) {
    bool on = false, again = false;
    for (;;) {
        // Each sheet: no more than the choice lists show, and its first
        // corner asked with the point option off (a failed snap asks again
        // with the option as it was).
        if (sheet_count() >= kMaxSheets) {
            message(kTxtTooMany);
            code = 0;
            return;
        }
        if (!again) on = false;
        again = false;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        Picked p = pick_corner(kTxtFirstCorner, false, 0, 0, on);
        if (!p.point) {
            MASKER();
            clear_lines();
            code = p.code;
            return;
        }
        if (!corner_point(on, x1, y1)) {
            again = true;
            continue;
        }
        for (;;) {
            p = pick_corner(kTxtSecondCorner, true, x1, y1, on);
            // The order of the test matters: corner_point may run only when there was a click. A
            // failed snap repeats the second corner and keeps the first.
            if (!p.point || corner_point(on, x2, y2)) break;
        }
        if (!p.point) {
            MASKER();
            clear_lines();
            code = p.code;
            return;
        }
        draw_current(1);
        clear_lines();
        SheetRecord r{};
        // The record is zeroed, but an empty name consists of blanks, not zero bytes.
        std::memset(r.name, ' ', sizeof r.name);
        // Corners at 1000, 2000 and 1420, 2297 give a sheet of 42.0 by 29.7 cm at scale 1000.
        // Below 10 m in either direction it is refused and the first corner is asked again.
        if (sitelib::sheet_from_corners(x1, y1, x2, y2, r) != 0) {
            message(kTxtTooSmall);
            continue;
        }
        // The frame stands on the screen while the name is asked. Until add_sheet has taken the
        // sheet it is not in the table, so each way out before that has to remove it with colour
        // 0.
        draw_box(r, 1);
        char name[sitelib::kSheetNameLength];
        if (!ask_name(name) || blank(name)) {
            draw_box(r, 0);
            continue;
        }
        std::memcpy(r.name, name, sizeof r.name);
        const int16_t added = add_sheet(r);
        // A sheet the file could not take is current all the same (the
        // user was told): it is drawn as one. One the table refused is not
        // made: its frame goes.
        if (added > 0 || added == kSheetNotWritten) {
            draw_current(2);
        } else {
            draw_box(r, 0);
            tell_not_added(added, r);
        }
    }
}

// Places copies of the current sheet until something else is chosen. Code 9 tells BLATT that there
// is nothing more to do; the entry code asks it to start copying again, and any other code is a
// menu choice still to be carried out.
void BLT_KOPIE(int16_t& code) {
    SheetRecord r;
    int16_t position = 0;
    if (!current_sheet(r, position)) {
        message(kTxtNoSheet);
        code = 9;
        return;
    }
    const int16_t entry = code;
    draw_current(1);
    for (;;) {
        // Read anew each round: a copy that was added is current now, so the next copy is made
        // from it and its box starts at its corner.
        if (!current_sheet(r, position)) break;
        const double f = static_cast<double>(r.scale) / 100.0;
        double x = r.x, y = r.y, c = std::cos(r.angle), s = std::sin(r.angle);
        double width = r.width, height = r.height;
        // BLT_ZIEH does not read the offset; the array only fills the parameter.
        const double offset[2] = {0.0, 0.0};
        int16_t got = entry;
        CATEXT(kTxtPosition, int16_t{0});
        BLT_ZIEH(int16_t{101}, x, y, offset, c, s, width, height, f, got);
        CATEXR();
        if (got == entry) {
            clear_lines();
            // Scale, size and angle come along unchanged; only the corner and the name differ.
            SheetRecord copy = r;
            copy.x = x;
            copy.y = y;
            draw_box(copy, 1);
            char name[sitelib::kSheetNameLength];
            if (!ask_name(name) || blank(name)) {
                draw_box(copy, 0);
                code = 9;
                break;
            }
            std::memcpy(copy.name, name, sizeof copy.name);
            if (sheet_count() >= kMaxSheets) {
                draw_box(copy, 0);
                message(kTxtTooMany);
                code = 9;
                break;
            }
            const int16_t added = add_sheet(copy);
            if (added > 0 || added == kSheetNotWritten) {
                draw_current(1);
                int16_t status = 0;
                BLT_MASKE(int16_t{0}, status);
            } else {
                draw_box(copy, 0);
                tell_not_added(added, copy);
            }
            continue;
        }
        CZEIGL();
        draw_current(2);
        int16_t status = 0;
        BLT_MASKE(int16_t{0}, status);
        // After a general function the position is asked again. The current sheet and its values
        // have been shown before that, since the drag had replaced them in the display.
        if (general(got) == 1) continue;
        code = got == 0 ? entry : got;
        break;
    }
    draw_current(2);
}

// Choice from the list menu with a single pick. Status is 0 for a chosen sheet, 1 when the user
// went back, 9 when there are no sheets and -1 when the list could not be opened.
void BLWAHL(const int16_t&, int16_t& status) {
    int16_t handle = 0, count = 0;
    (void)BLAT_STB(int16_t{0}, handle, count, status);  // its status argument answers
    const int16_t n = std::min<int16_t>(count, kMaxSheets);
    if (n <= 0) {
        message(kTxtNoSheets);
        status = 9;
        return;
    }
    if (CADTA1(int16_t{256}, kListMenu, int16_t{0}, n) <= 0) {
        status = -1;
        return;
    }
    int16_t first = 1, last = 0, slot = 0;
    // Fills one page of the list. CADTA2 tells from the key which positions belong on it and in
    // which row to begin, and CADTA3 closes the page after the last row used.
    auto page = [&](int16_t key) {
        CADTA2(key, first, last, slot);
        int16_t s = slot;
        // The counter is wider than last, so stepping past the largest 16-bit value cannot
        // overflow.
        for (int32_t i = first; i <= last; ++i) {
            char label[14];
            std::memset(label, ' ', sizeof label);
            float scale = 0, w = 0, h = 0;
            double a = 0, x = 0, y = 0;
            // A sheet that cannot be read takes up no row, so the rows move up while each code
            // still names the true position.
            if (BLTDIND(int16_t{0}, i, label, 14, scale, a, w, h, x, y) != 0) continue;
            // The menu code of a row is the sheet's position in the table. That is why the code
            // chosen below can go straight to BLTDIND.
            int16_t c = i;
            CAM_ZEILE(int16_t{0}, s, c, label, 14);
            ++s;
        }
        CADTA3(s, last);
    };
    page(int16_t{0});
    for (;;) {
        int16_t code = 0;
        const int16_t kind = KCADCU(int16_t{0}, code);
        if (kind != kKindMenu) continue;
        if (code > kPageCodes) {
            page(code);
            continue;
        }
        if (code == kBack) {
            status = 1;
            break;
        }
        if (code == kSection) {
            CADAUS();
            continue;
        }
        if (code < 1 || code > n) continue;
        // The old current sheet is redrawn before the switch and the new one after it, since
        // draw_current knows only the sheet current at the moment.
        draw_current(1);
        char name[sitelib::kSheetNameLength];
        float scale = 0, w = 0, h = 0;
        double a = 0, x = 0, y = 0;
        if (BLTDIND(int16_t{0}, code, name, sitelib::kSheetNameLength, scale, a, w, h, x, y) != 0) continue;
        BLT_COM32(int16_t{1}, name, sitelib::kSheetNameLength, w, h, a, scale, x, y);
        draw_current(2);
        status = 0;
        break;
    }
    CMENUR();
}

// Makes the sheet current whose frame is clicked. After a pick, or without any sheets, code stays
// as it came; a menu choice returns its code, or 0 when the calling item was chosen again.
void BLATTSU(const int16_t&, int16_t& code) {
    int16_t handle = 0, count = 0, status = 0;
    (void)BLAT_STB(int16_t{0}, handle, count, status);  // its status argument answers
    if (count <= 0) return;
    const int16_t entry = code;
    for (;;) {
        CATEXT(kTxtPickFrame, int16_t{0});
        int16_t c = entry;
        const int16_t kind = KCADCU(int16_t{0}, c);
        CATEXR();
        if (kind == kKindMenu) {
            code = c == entry ? int16_t{0} : c;
            return;
        }
        if (kind != kKindPoint) continue;
        double x = 0, y = 0;
        LGR_MZKOOR(x, y);
        int16_t position = 0;
        BLT_RANDSU(handle, count, x, y, position);
        // No frame near the click: a beep, and the user tries again.
        if (position <= 0) {
            BEEP();
            continue;
        }
        draw_current(1);
        char name[sitelib::kSheetNameLength];
        float scale = 0, w = 0, h = 0;
        double a = 0, px = 0, py = 0;
        if (BLTDIND(int16_t{0}, position, name, sitelib::kSheetNameLength, scale, a, w, h, px, py) == 0)
            BLT_COM32(int16_t{1}, name, sitelib::kSheetNameLength, w, h, a, scale, px, py);
        draw_current(2);
        return;
    }
}

namespace sitelib::store {
namespace {

// The sheet at a position made current; false when it cannot be read.
bool make_current_at(int16_t position) {
    char name[sitelib::kSheetNameLength];
    float scale = 0, w = 0, h = 0;
    double a = 0, x = 0, y = 0;
    // The current sheet is left as it was when the record cannot be read.
    if (BLTDIND(int16_t{0}, position, name, sitelib::kSheetNameLength, scale, a, w, h, x, y) != 0) return false;
    BLT_COM32(int16_t{1}, name, sitelib::kSheetNameLength, w, h, a, scale, x, y);
    return true;
}

// Like draw_current, but for a given position. Position 0 stands for no sheet and draws nothing,
// so the callers need no test of their own.
void draw_at(int16_t position, int16_t mode) {
    if (position <= 0) return;
    int16_t handle = 0, count = 0, status = 0;
    (void)BLAT_STB(int16_t{0}, handle, count, status);  // its status argument answers
    BLZDAT(int16_t{0}, position, handle, status);
    if (status == 0) BLDIS(mode);
}

}  // namespace
}  // namespace sitelib::store

// Chooses a sheet in two steps: the first pick makes it current and highlights it, picking it
// again confirms it. Only then is 0 returned with the name; otherwise the answer is -1 and the
// name stays blank. While it runs, all sheets are displayed.
int16_t BLTSNAM(const int16_t& mode, char* name, int32_t name_len) {
    int16_t handle = 0, count = 0, status = 0;
    (void)BLAT_STB(int16_t{0}, handle, count, status);  // its status argument answers
    const int16_t n = std::min<int16_t>(count, kMaxSheets);
    if (name != nullptr && name_len > 0) std::memset(name, ' ', static_cast<size_t>(name_len));
    if (n <= 0) return -1;
    int16_t mask = 0;
    // The display state is read before it is changed. Both the failed list below and the normal
    // end write it back, so a new early return after this point would have to do the same.
    LAG_DFLAG(int16_t{1}, mask);
    const int16_t shown_before = BL_ZSTA(int16_t{0}, int16_t{0}, status);
    BL_ZSTA(int16_t{1}, int16_t{1}, status);
    BLALL(int16_t{1});
    const int16_t window = CEDFEN(int16_t{0});
    // The remembered sheet comes back when nothing is chosen.
    char remembered[sitelib::kSheetNameLength];
    float rw = 0, rh = 0, rs = 0;
    double ra = 0, rx = 0, ry = 0;
    BLT_COM32(int16_t{0}, remembered, sitelib::kSheetNameLength, rw, rh, ra, rs, rx, ry);
    // A sheet already current counts as picked once, so a single pick of it confirms. A blank name
    // from BLNAM means there is none.
    int16_t preselected = 0;
    {
        char current[sitelib::kSheetNameLength];
        BLNAM(int16_t{0}, preselected, current, sitelib::kSheetNameLength);
        if (blank(current)) preselected = 0;
    }
    int16_t prompt = mode == 1 ? kTxtSecondSheet : preselected > 0 ? kTxtConfirm : kTxtPickFrame;
    if (CADTA1(int16_t{256}, kListMenu, int16_t{0}, n) <= 0) {
        if (window > 0) RWIND();
        LAG_DFLAG(int16_t{2}, mask);
        if (shown_before == 0) BLALL(int16_t{0});
        return -1;
    }
    int16_t first = 1, last = 0, slot = 0;
    auto page = [&](int16_t key) {
        CADTA2(key, first, last, slot);
        int16_t row = slot;
        for (int32_t i = first; i <= last; ++i) {
            char label[14];
            std::memset(label, ' ', sizeof label);
            float scale = 0, w = 0, h = 0;
            double a = 0, x = 0, y = 0;
            if (BLTDIND(int16_t{0}, i, label, 14, scale, a, w, h, x, y) != 0) continue;
            int16_t c = i;
            CAM_ZEILE(int16_t{0}, row, c, label, 14);
            ++row;
        }
        CADTA3(row, last);
    };
    page(int16_t{0});
    CEINPR(" Name:", 6);
    int16_t result = -1;
    for (;;) {
        CATEXT(prompt, int16_t{0});
        // The highlight and the values are shown again each round. The mask reads the current
        // sheet, so the preselected sheet has to be the current one; make_current_at below sees to
        // that.
        draw_at(preselected, int16_t{10});
        int16_t ignored = 0;
        if (preselected > 0) BLT_MASKE(int16_t{0}, ignored);
        int16_t code = 0;
        const int16_t kind = KCADCU(kTypedAllowed, code);
        CATEXR();
        int16_t chosen = -1;
        if (kind == kKindPoint) {
            double x = 0, y = 0;
            LGR_MZKOOR(x, y);
            BLT_RANDSU(handle, count, x, y, chosen);
        } else if (kind == kKindMenu) {
            if (code > kPageCodes) {
                page(code);
                continue;
            }
            if (code == kBack) {
                // The highlighted frame goes back to what it was: drawn normally if the sheets
                // were displayed before, otherwise taken away.
                draw_at(preselected, shown_before != 0 ? int16_t{1} : int16_t{0});
                if (blank(remembered)) {
                    // None was current: none is again, and none is remembered.
                    int16_t none = 0;
                    BLATT_IB(int16_t{2}, none);
                    BLATT_BN(int16_t{2}, remembered, sitelib::kSheetNameLength);
                    LAG_BLTNAM(int16_t{2}, remembered, sitelib::kSheetNameLength);
                } else {
                    // The sheet current on entry is put back with all its values, undoing the
                    // first picks made here.
                    BLT_COM32(int16_t{1}, remembered, sitelib::kSheetNameLength, rw, rh, ra, rs, rx, ry);
                }
                break;
            }
            if (code == kSection) {
                CADAUS();
                continue;
            }
            if (code >= 1 && code <= n) {
                chosen = code;
            } else {
                // A general function runs and the choice goes on. An unknown code ends the choice
                // without a result.
                if (general(code) == 1) continue;
                break;
            }
        } else if (kind == kKindTyped) {
            char typed[sitelib::kSheetNameLength];
            std::memset(typed, ' ', sizeof typed);
            CEINC(typed, sitelib::kSheetNameLength, int16_t{sitelib::kSheetNameLength});
            normalise(typed);
            int16_t position = 0;
            if (BLTINAM(int16_t{0}, typed, sitelib::kSheetNameLength, position) != 0) {
                BEEP();
                continue;
            }
            chosen = position;
        } else {
            continue;
        }
        if (chosen < 0) continue;
        // Only when the choice moves to another sheet is the old highlight taken off.
        if (chosen != preselected) draw_at(preselected, shown_before != 0 ? int16_t{1} : int16_t{0});
        // Frame, list row and typed name all end in a position, so the two picks may be made in
        // different ways: a click on the frame of sheet 3 and then its row in the list confirm it.
        if (chosen > 0 && chosen == preselected) {
            char found[sitelib::kSheetNameLength];
            float scale = 0, w = 0, h = 0;
            double a = 0, x = 0, y = 0;
            if (BLTDIND(int16_t{0}, chosen, found, sitelib::kSheetNameLength, scale, a, w, h, x, y) == 0) {
                if (name != nullptr && name_len > 0)
                    std::memcpy(name, found, static_cast<size_t>(std::min(name_len, sitelib::kSheetNameLength)));
                result = 0;
            }
            break;
        }
        // Position 0 clears the preselection, and the next pick then counts as a first one again.
        preselected = chosen;
        if (chosen > 0) {
            make_current_at(chosen);
            prompt = kTxtConfirm;
        }
    }
    CMENUR();
    if (window > 0) RWIND();
    LAG_DFLAG(int16_t{2}, mask);
    if (shown_before == 0) BLALL(int16_t{0});
    return result;
}

// The sheet dialog. Each round reads the current sheet anew, shows its values, takes a menu code
// and carries it out, until the user goes back. Status is -1 when the menu could not be opened.
void BLATT(const int16_t&, int16_t& status) {
    status = 0;
    const int16_t window = CEDFEN(int16_t{0});
    int16_t handle = 0, count = 0;
    (void)BLAT_STB(int16_t{0}, handle, count, status);  // its status argument answers
    // Without its menu level (short memory) the dialog does not run, and the
    // caller's menu stays as it was.
    if (CMENU(kSheetMenu, int16_t{0}, int16_t{0}) <= 0) {
        if (window > 0) RWIND();
        status = -1;
        return;
    }
    int16_t mask = 0;
    LAG_DFLAG(int16_t{1}, mask);
    const int16_t shown_before = BL_ZSTA(int16_t{0}, int16_t{0}, status);
    BL_ZSTA(int16_t{1}, int16_t{1}, status);
    BLALL(int16_t{1});
    int16_t flags = 0;
    LAG_GFLAG(int16_t{1}, flags);
    // Only this bit is changed in flags read just before, so the other bits keep their state. The
    // bit stays set as long as the dialog runs.
    BITS(flags, kDialogFlagBit, int16_t{1});
    LAG_GFLAG(int16_t{2}, flags);
    // A menu code that ended an input inside one of the functions below. It is carried out in the
    // next round without asking, so the user need not choose it twice; 0 means ask.
    int16_t pending = 0;
    for (;;) {
        SheetRecord r;
        int16_t position = 0;
        const bool have = current_sheet(r, position);
        int16_t ignored = 0;
        if (have) BLT_MASKE(int16_t{0}, ignored);
        int16_t code = pending;
        pending = 0;
        if (code == 0) {
            CATEXT(kTxtChooseMenu, int16_t{0});
            const int16_t kind = KCADCU(int16_t{0}, code);
            CATEXR();
            if (kind != kKindMenu) continue;
        }
        // Tested before the general codes, which begin one number higher.
        if (code == kBack) break;
        if (code >= kSection && code <= 10299) {
            general(code);
            continue;
        }
        // Choosing a sheet and making a new one work without a current sheet; the other items need
        // one.
        if (code != 1 && code != 8 && code != 9 && !have) {
            message(kTxtNoSheet);
            continue;
        }
        switch (code) {
            case 1:
            case 9: {
                char name[sitelib::kSheetNameLength];
                BLT_WAHL(name, sitelib::kSheetNameLength);
                break;
            }
            case 2: BLT_MASKE(int16_t{1}, ignored); break;
            case 3:
            case 4:
            case 5:
            case 6: {
                // Indexed by code - 3, so both tables have to keep the order of the cases. Code 3
                // drags the width with kind 105, and code 6 turns the sheet with 97, which
                // BLT_ZIEH reads as -3 with the options row.
                static constexpr int16_t kKinds[] = {105, 106, 101, 97};
                static constexpr int16_t kPrompts[] = {kTxtWidth, kTxtHeight, kTxtPosition, kTxtAngle};
                const size_t i = static_cast<size_t>(code - 3);
                // The same input is offered again after each change, starting from the values just
                // stored, until another code is chosen.
                for (;;) {
                    if (!current_sheet(r, position)) break;
                    const double f = static_cast<double>(r.scale) / 100.0;
                    double x = r.x, y = r.y, c = std::cos(r.angle), s = std::sin(r.angle);
                    double width = r.width, height = r.height;
                    const double offset[2] = {0.0, 0.0};
                    const int16_t entry = code;
                    int16_t got = entry;
                    CATEXT(kPrompts[i], int16_t{0});
                    BLT_ZIEH(kKinds[i], x, y, offset, c, s, width, height, f, got);
                    CATEXR();
                    if (got != entry) {
                        CZEIGL();
                        if (general(got) == 1) continue;
                        // 0 means the same item was chosen again; its code is set once more, and
                        // the next round starts that input afresh.
                        pending = got == 0 ? entry : got;
                        break;
                    }
                    draw_current(0);
                    SheetRecord changed = r;
                    // A width dragged behind the corner comes in negative. With scale 1000, angle
                    // 0 and width 42, a drag to -5 moves the corner back by 50 m and makes the
                    // sheet 47 cm wide, so the opposite edge stays where it was.
                    if (code == 3) sitelib::drag_width(changed, width);
                    if (code == 4) sitelib::drag_height(changed, height);
                    if (code == 5) {
                        changed.x = x;
                        changed.y = y;
                    }
                    if (code == 6) changed.angle = std::atan2(s, c);
                    if (replace_current_sheet(changed) == kSheetDoesNotFit) message(kTxtBadValue);
                    draw_current(2);
                    BLT_MASKE(int16_t{0}, ignored);
                }
                break;
            }
            case 7: {
                // The frame is taken away before the question, while the record can still be read;
                // if the user declines, it is drawn again.
                draw_current(0);
                if (FRAGE_WC(int16_t{0}, kTxtDeleteOk, uint8_t{0}) == 0) {
                    draw_current(2);
                    break;
                }
                delete_current_sheet();
                clear_lines();
                // With sheets left, the user picks the next current one. After the last one the
                // choice is skipped, as it would only report that there are none.
                if (sheet_count() > 0) {
                    char name[sitelib::kSheetNameLength];
                    BLT_WAHL(name, sitelib::kSheetNameLength);
                }
                break;
            }
            case 8: {
                int16_t next = code;
                BLT_NEU(next);
                pending = next;  // "neu anlegen" chosen again starts anew
                break;
            }
            case 10: {
                clear_lines();
                // "kopieren" chosen again while a corner is asked comes
                // back as the entry code and copies on.
                int16_t next = code;
                do {
                    next = code;
                    BLT_KOPIE(next);
                } while (next == 0 || next == code);
                // 9 is the answer for a finished copy, but as a menu code it would open the choice
                // of sheets, so it must not become pending.
                if (next != 9) pending = next;
                break;
            }
            default: break;
        }
    }
    draw_current(1);
    // Read again rather than taken from the start, so changes made to other bits during the dialog
    // are kept.
    LAG_GFLAG(int16_t{1}, flags);
    BITS(flags, kDialogFlagBit, int16_t{0});
    LAG_GFLAG(int16_t{2}, flags);
    CMENUR();
    if (window > 0) RWIND();
    LAG_DFLAG(int16_t{2}, mask);
    if (shown_before == 0) BLALL(int16_t{0});
}
