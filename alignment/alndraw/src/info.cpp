// Element type names and the small display masks that show an alignment,
// a parallel, an evaluated point or a station range in the current window.
// Nothing typed into them is taken back.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "alndraw/alndraw.h"
#include "cad/cad.h"
#include "dindex/dindex.h"
#include "internal.h"
#include "screen/textout.h"
#include "velk/angles.h"
#include "velk/dates.h"
#include "velk/exec_info.h"
#include "velk/le.h"
#include "velk/lineedit.h"
#include "velk/mask.h"
#include "velk/ptext_screen.h"
#include "velk/texts.h"
#include "velk/valueedit.h"

namespace alndraw {
namespace {

// Fills fixed screen masks with values from index records, point records or plain arguments, and
// looks up element type codes and names in a text table. Each mask function goes through
// open_mask, which clears the window and readies the editors, then writes fields by number and
// ends with MASKER. The values pass through the show helpers, which hand the field editors a
// display mode. ELTYP stands apart as a plain lookup, and AXZ_STMSK uses it for the type code.
constexpr int16_t kTypeNames = 8303;
// One entry is a 3-character code followed by a 14-character name, so kTypeEntry must stay the sum
// of the two, and the whole table is 16 * 17 = 272 characters.
constexpr int kTypes = 16, kTypeEntry = 17, kCodeLen = 3, kNameLen = 14;
// Display-only form of the field editors: the field shown inactive.
constexpr int16_t kShow = -2;
// The file-information record as the project file index keeps it.
constexpr int kInfoDescription = 14, kInfoDate = 58, kInfoTime = 60, kInfoInitials = 66;

int16_t decimals() { return PRFLAG(int16_t{2}) != 0 ? int16_t{4} : int16_t{3}; }

// Opens mask `text` in the cleared current window with the editors in
// display mode; false (after a beep) when it cannot be opened.
bool open_mask(int16_t text) {
    SCLR();
    if (open_mask_here(text) != 0) {
        BEEP();
        return false;
    }
    int16_t mode = 0, a1 = 0, a2 = 0;
    EDSET(mode, a1, a2);
    return true;
}

// The value is a copy and the exit code is dropped, so nothing from the editor reaches the caller.
void show_int(int16_t field, int16_t value, int16_t width) {
    int16_t exit_code = 0;
    IEDIT(field, int16_t{-1}, kShow, value, width, exit_code);
}
void show_real(int16_t field, double value, int16_t width, int16_t dec) {
    int16_t exit_code = 0;
    DEDIT(field, int16_t{-1}, kShow, value, width, dec, exit_code);
}
void show_text(int16_t field, char* text, int16_t length) {
    int16_t exit_code = 0;
    EDIT(field, int16_t{-1}, kShow, text, length, length, exit_code);
}

// Mask 8030 or 8032 from the alignment's information record.
int16_t information_mask(int16_t number, bool parallel, float distance) {
    std::array<uint8_t, dindex::kRecordSize> r{};
    char blank[1] = {' '};
    const int16_t st = INFORD(int16_t{0}, blank, 0, number, r.data());
    // A negative status is shown as text 8033 in the cleared window and handed back; no mask is
    // open at this point, so MASKER is not called.
    if (st < 0) {
        SCLR();
        PTEXTV(int16_t{0}, int16_t{0}, int16_t{8033});
        BEEP();
        return st;
    }
    // Returns 1 here as well as after a complete display: a positive result says that the record
    // was read, not that the mask was shown.
    if (!open_mask(parallel ? int16_t{8032} : int16_t{8030})) return 1;
    char description[40];
    std::memcpy(description, &r[kInfoDescription], sizeof description);
    show_int(1, number, 3);
    if (parallel) {
        // The distance field grows with the decimals: width 10 with 3 decimals, 11 with 4.
        const int16_t dec = decimals();
        show_real(2, static_cast<double>(distance), static_cast<int16_t>(dec + 7), dec);
        show_text(3, description, 40);
    } else {
        show_text(2, description, 40);
        char date[8], time[8], initials[2];
        DATUMI(date, 8, velk::get_i16(&r[kInfoDate]));
        ZEITI(time, 8, velk::get_i16(&r[kInfoTime]));
        std::memcpy(initials, &r[kInfoInitials], 2);
        if (initials[0] == ' ' && initials[1] == ' ') initials[0] = initials[1] = '-';
        show_text(3, date, 8);
        // The buffer holds 8 characters, but the field takes just the first 5.
        show_text(4, time, 5);
        show_text(5, initials, 2);
    }
    MASKER();
    return 1;
}

}  // namespace
}  // namespace alndraw

using namespace alndraw;

// Bit 0 of mode picks the name, otherwise the code is given. When the table cannot be read in full
// or the type is outside 0 to 15, text and length stay as the caller set them, so callers must
// preset length. Type -3 with mode 1 reads 14 characters from 3 * 17 + 3 = 54.
void ELTYP(const int16_t& mode, const int16_t& type, char* text, int32_t text_len, int16_t& length) {
    std::array<char, kTypes * kTypeEntry> names{};
    if (PTX_LESB(kTypeNames, int16_t{0}, names.data(), static_cast<int16_t>(names.size())) !=
        static_cast<int16_t>(names.size()))
        return;
    // The sign of the type is ignored. Widening to int first lets -32768 become 32768, which the
    // range test then rejects.
    const int t = std::abs(static_cast<int>(type));
    if (t >= kTypes) return;
    const bool name = (mode & 1) != 0;
    const char* from = names.data() + t * kTypeEntry + (name ? kCodeLen : 0);
    const int n = name ? kNameLen : kCodeLen;
    // The length counts the table text without trailing blanks and is not limited by text_len: a
    // 9-character name copied into 5 places still reports 9.
    int len = n;
    while (len > 0 && from[len - 1] == ' ') --len;
    // A null or empty buffer is allowed and gives the length alone.
    if (text != nullptr && text_len > 0) {
        const int copy = text_len < n ? text_len : n;
        std::memcpy(text, from, static_cast<size_t>(copy));
        if (text_len > copy) std::memset(text + copy, ' ', static_cast<size_t>(text_len - copy));
    }
    length = static_cast<int16_t>(len);
}

int16_t IAXMSK(const int16_t&, const int16_t& number) { return information_mask(number, false, 0.0f); }

int16_t IAXABMSK(const int16_t&, const int16_t& number, const float& distance) {
    return information_mask(number, true, distance);
}

void AXZ_STMSK(const int16_t&, const int16_t&, const void* point) {
    if (point == nullptr) return;
    const auto* r = static_cast<const uint8_t*>(point);
    if (!open_mask(int16_t{8035})) return;
    const int16_t dec = decimals(), width = static_cast<int16_t>(dec + 9);
    show_real(1, velk::get_f64(r + 8), width, dec);
    show_real(2, velk::get_f64(r + 32), width, dec);
    show_real(3, velk::get_f64(r + 40), width, dec);
    double radius = velk::get_f64(r + 48);
    // Radii of a million or more in either direction are shown as 0.
    if (std::fabs(radius) >= 1000000.0) radius = 0.0;
    show_real(4, radius, width, dec);
    // Types 0 and 1 are both shown with the code of entry 2.
    const int type = std::max(std::abs(static_cast<int>(velk::get_i16(r))), 2);
    char code[kCodeLen];
    // Must start at 0: ELTYP leaves it alone on failure, and the test below then keeps the unset
    // code buffer off the screen.
    int16_t len = 0;
    ELTYP(int16_t{0}, static_cast<int16_t>(type), code, kCodeLen, len);
    int16_t row = 0, column = 0;
    // Field 5 has no editor here; its position is fetched and the code is written there as plain
    // text.
    MASKEP(int16_t{5}, int16_t{-1}, row, column);
    if (len > 0) BTEXT(row, column, code, len);
    show_real(6, std::fabs(velk::get_f64(r + 64)), static_cast<int16_t>(dec + 7), dec);
    // The angle gets one more decimal than the lengths, and one more place to hold it.
    show_real(7, WNK_AUSA(velk::get_f64(r + 76)), static_cast<int16_t>(width + 1), static_cast<int16_t>(dec + 1));
    MASKER();
}

void AXZ_AEMSK(const int16_t&, const int16_t& number, const float& distance, const double& start, const double& end) {
    const bool parallel = distance != 0.0f;
    if (!open_mask(parallel ? int16_t{8039} : int16_t{8038})) return;
    const int16_t dec = decimals(), width = static_cast<int16_t>(dec + 9);
    show_int(1, number, 3);
    // The running field number absorbs the extra distance field: start and end are fields 3 and 4
    // for a parallel, 2 and 3 otherwise.
    int16_t field = 2;
    if (parallel) show_real(field++, static_cast<double>(distance), width, dec);
    show_real(field++, start, width, dec);
    show_real(field, end, width, dec);
    MASKER();
}
