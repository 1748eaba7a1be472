// Exported routines of the menu bars and CAD sub-menus: each sends its
// object the message that does the work.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "menus_internal.h"
#include "screen/inkey.h"
#include "screen/textout.h"
#include "velk/texts.h"

using velk::menus::MenuBar;
namespace msg = velk::msg;

// Creates the bar object first, then fills it with kBarSetUp, whose eight parameters travel as one
// array in argument order. A non-zero answer to the set-up deletes the new object and becomes the
// result, so a caller gets a handle only for a bar that was set up, and gives it back through
// PME_ZU.
int16_t PME_NEU(const int16_t& flags, const int16_t& text, const int16_t& kept, const int16_t& row,
                const int16_t& column, const int16_t& width, const int16_t& reserve, const int16_t& base) {
    const PozHandler h = velk::menus::bar_handler;
    const int16_t reserved = 0, object_flags = 0x0003, window = 0, size = sizeof(MenuBar);
    const int16_t handle = POZ_NEU(reserved, h, object_flags, window, size);
    if (handle < 0) return handle;
    int16_t p[8] = {flags, text, kept, row, column, width, reserve, base};
    int16_t zero = 0;
    const int16_t r = static_cast<int16_t>(POZ_CALL(msg::kBarSetUp, handle, p, &zero));
    if (r != 0) {
        POZ_LOE(handle);
        return r;
    }
    return handle;
}

// A non-zero status comes back unchanged and the bar gets no message, so calls can be chained on
// the status of the one before.
int16_t PME_ZEIG(const int16_t& status, const int16_t& handle) {
    if (status != 0) return status;
    int16_t a = 0, b = 0;
    return static_cast<int16_t>(POZ_CALL(msg::kBarPlace, handle, &a, &b));
}

int16_t PME_MENU(const int16_t& status, const int16_t& handle, const int16_t& key) {
    // With a non-zero status the bar is not asked; the key comes back as a negative number
    // whatever its sign was: 27 and -27 both give -27, and 0 stays 0.
    if (status != 0) return static_cast<int16_t>(-std::abs(key));
    // The handler works on a copy, so nothing it writes there reaches the caller's key; CAE_UMEN
    // passes the caller's own variable instead.
    int16_t k = key, b = 0;
    return static_cast<int16_t>(POZ_CALL(msg::kBarMenu, handle, &k, &b));
}

int16_t PME_MARK(const int16_t& mode, const int16_t& handle, const int16_t& code) {
    int16_t m = mode, c = code;
    // Only an answer of exactly 1 counts as yes; a negative status also becomes 0.
    return POZ_CALL(msg::kBarMark, handle, &m, &c) == 1 ? 1 : 0;
}

int16_t PME_HOT(const int16_t& mode, const int16_t& handle) {
    int16_t a = 0, b = 0;
    return static_cast<int16_t>(POZ_CALL(mode != 0 ? msg::kBarDimmed : msg::kBarUsable, handle, &a, &b));
}

int16_t PME_TAS(const int16_t& status, const int16_t& handle) {
    if (status != 0) return status;
    int16_t a = 0, b = 0;
    return static_cast<int16_t>(POZ_CALL(msg::kBarKeys, handle, &a, &b));
}

int16_t PME_GDIS(const int16_t& mode, const int16_t& handle) {
    int16_t a = mode, b = 0;
    return static_cast<int16_t>(POZ_CALL(msg::kBarGreyDisabled, handle, &a, &b));
}

namespace {

// After a change of the entries the hot-letter marks are drawn again.
int16_t with_marks(int16_t handle, int16_t result) {
    int16_t a = 0, b = 0;
    POZ_CALL(msg::kBarRedraw, handle, &a, &b);
    return result;
}

}  // namespace

int16_t PME_DEL(const int16_t& status, const int16_t& handle, const int16_t& code) {
    if (status != 0) return status;
    int16_t c = code, b = 0;
    return with_marks(handle, static_cast<int16_t>(POZ_CALL(msg::kBarDelete, handle, &c, &b)));
}

int16_t PME_INS(const int16_t& flags, const int16_t& handle, const int16_t& code, const velk::addr32_t& entry) {
    // Words 0 and 1 hold flags and code, word 2 stays 0, and words 3 and 4 take the four-byte
    // address. It is copied bytewise because it starts at byte 6, which is not a multiple of four.
    int16_t rec[5] = {flags, code, 0, 0, 0};
    std::memcpy(rec + 3, &entry, 4);
    // Mode 0 goes with a record that carries an entry address; PME_BLOCK sends the same message
    // with mode 1 and a text number in word 2.
    int16_t mode = 0;
    return with_marks(handle, static_cast<int16_t>(POZ_CALL(msg::kBarInsert, handle, rec, &mode)));
}

int16_t PME_AND(const int16_t& what, const int16_t& handle, const int16_t& code, const velk::addr32_t& entry) {
    int16_t rec[5] = {what, code, 0, 0, 0};
    std::memcpy(rec + 3, &entry, 4);
    int16_t mode = 0;
    return with_marks(handle, static_cast<int16_t>(POZ_CALL(msg::kBarChange, handle, rec, &mode)));
}

int16_t PME_BLOCK(const int16_t& flags, const int16_t& handle, const int16_t& code, const int16_t& text) {
    if (!velk::menus::text_exists(text)) {
        char line[64];
        std::snprintf(line, sizeof line, "*** PME_BLOCK:%6d%6d%6d%6d", flags, handle, code, text);
        velk::texts::protocol_line(line);
        BEEP();
        return -1;
    }
    int16_t rec[5] = {flags, code, text, 0, 0};
    // Appends only when bit 2 is set and bit 0 is clear: flags 4 and 6 append, while 0, 1 and 5
    // insert.
    if ((flags & 5) == 4) {
        int16_t one = 1;
        return static_cast<int16_t>(POZ_CALL(msg::kBarAppend, handle, rec, &one));
    }
    int16_t mode = 1;
    return static_cast<int16_t>(POZ_CALL(msg::kBarInsert, handle, rec, &mode));
}

// The bar leaves message 180 unanswered (0); a CAD sub-menu answers it.
int16_t PME_INFO(const int16_t& argument, const int16_t& handle) {
    int16_t a = argument, b = 0;
    return static_cast<int16_t>(POZ_CALL(msg::kCadEndCode, handle, &a, &b));
}

// The entries are read one at a time onto the stack: a table window asks
// the width while it is built, and a refused allocation must not end it.
int16_t PME_LENG(const int16_t& status, const int16_t& text) {
    if (status != 0) return status;
    velk::addr32_t at = 0;
    int16_t length = 0;
    PTIND(text, at, length);
    constexpr int32_t kEntry = 64;
    char entry[kEntry];
    int total = 0;
    // Only whole entries count: a length of 150 reads offsets 0 and 64 and ignores the last 22
    // bytes, and a length below 64 gives 0.
    for (int32_t offset = 0; offset + kEntry <= length; offset += kEntry) {
        if (PTX_LESB(text, static_cast<int16_t>(offset), entry, int16_t{kEntry}) != kEntry) break;
        // Each entry takes its shown text, without the "&", plus two columns: a label shown with 4
        // characters adds 6.
        total += static_cast<int>(velk::menus::display_of(entry).size()) + 2;
    }
    return static_cast<int16_t>(std::min(total, 32767));
}

int16_t PME_ZU(const int16_t& status, const int16_t& handle) {
    // With a non-zero status nothing is deleted, so the object lives on and the handle still
    // belongs to the caller.
    if (status != 0) return -1;
    return POZ_LOE(handle);
}

int16_t CAE_UNEU(const int16_t& status, const int16_t& trigger, const int16_t& text, const int16_t& prompt) {
    if (status != 0) return -1;
    return velk::menus::new_cad_menu(trigger, text, prompt);
}

int16_t CAE_UMEN(const int16_t& status, const int16_t& handle, int16_t& key) {
    if (status != 0) return -1;
    int16_t none = 0;
    return static_cast<int16_t>(POZ_CALL(msg::kCadMenu, handle, &key, &none));
}

int16_t CAE_ULOE(const int16_t& status, const int16_t& handle) { return PME_ZU(status, handle); }
