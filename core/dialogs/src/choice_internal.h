// The drop-down list shared by the choice field and the list wrapper.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "screen/keycodes.h"
#include "screen/textout.h"
#include "velk/abi.h"
#include "velk/buttons.h"
#include "velk/edit.h"
#include "velk/messages.h"

namespace velk::choice {

// Opens a framed list of `count` entries of `entry_length` bytes directly
// below the cell (row, column) of the active window (above it when it does
// not fit); each line shows `width` characters of an entry from byte `skip`.
// At most eight lines; more entries get a scroll bar. Result: the chosen
// entry (from 1), 0 when the list was cancelled.
int16_t drop_down(int16_t row, int16_t column, const char* entries, int16_t count, int16_t entry_length, int16_t skip,
                  int16_t width, int16_t current);

// A key of a status table as the user sees and types it: integer (and
// real) keys in decimal, byte-string and text keys as they stand.
std::string key_as_text(int16_t key_type, int16_t key_length, const uint8_t* key);

// The field base of the choice field and the table key field: a display of
// `length` characters behind the record that shows the variable and takes
// the beginning of what the user types, with the messages of a mask field
// that both answer alike. R is the record (members field, row, column,
// length, state, typing, head); K the kind, which gives
//   char* display(R*), int16_t load(R*) (show the variable; the answer of
//   110 and 112), int16_t search(R*, const std::string& prefix) (the first
//   match, 0 for none), void show_found(R*, int16_t), bool more_keys(R*,
//   int16_t& k) (false when the key is not the kind's) and int32_t leave(R*).
template <typename R, typename K>
struct TypedField {
    static int16_t trimmed(R* r) {
        int16_t n = r->length;
        while (n > 0 && K::display(r)[n - 1] == ' ') --n;
        return n;
    }

    static void show(R* r) {
        const int16_t selected = (r->state & velk::edit::kSelectAll) != 0 ? trimmed(r) : int16_t{0};
        MSK_TEXT(r->row, r->column, static_cast<int16_t>(r->state), int16_t{1}, r->length, int16_t{1}, selected,
                 K::display(r), r->length);
        if ((r->state & velk::edit::kFocus) != 0)
            CURSOR(r->row, static_cast<int16_t>(r->column + std::max<int16_t>(r->typing, 1) - 1));
    }

    static void mark_changed(R* r) { r->state |= velk::edit::kChangedSinceFocus | velk::edit::kChanged; }

    static void switches(R* r, int16_t message) {
        const int16_t own = r->head.handle, field = r->field;
        for (int16_t kind : {int16_t{0}, int16_t{2}}) MSK_SCHALT(message, kind, own, field);
    }

    static void type_character(R* r, char c) {
        const int16_t at = (r->state & velk::edit::kSelectAll) != 0 ? int16_t{1} : r->typing;
        std::string prefix(K::display(r), static_cast<size_t>(std::max<int16_t>(at - 1, 0)));
        prefix.push_back(c);
        const int16_t found = K::search(r, prefix);
        if (found == 0) {
            BEEP();
            return;
        }
        r->state &= static_cast<uint16_t>(~velk::edit::kSelectAll);
        K::show_found(r, found);
        r->typing = std::min<int16_t>(static_cast<int16_t>(at + 1), r->length);
        mark_changed(r);
    }

    static void backspace(R* r) {
        r->typing = std::max<int16_t>(static_cast<int16_t>(r->typing - 1), 1);
        const std::string prefix(K::display(r), static_cast<size_t>(r->typing - 1));
        const int16_t found = prefix.empty() ? int16_t{0} : K::search(r, prefix);
        if (found == 0) {
            std::memset(K::display(r), ' ', static_cast<size_t>(r->length));
            r->typing = 1;
        } else {
            K::show_found(r, found);
        }
        mark_changed(r);
        r->state &= static_cast<uint16_t>(~velk::edit::kSelectAll);
    }

    static int32_t keys(R* r, int16_t& k) {
        bool consumed = true;
        if (k == 0) {
        } else if (k == screen::kKeyF9) {
            K::load(r);
            r->state &= static_cast<uint16_t>(~velk::edit::kChangedSinceFocus);
            r->typing = 1;
        } else if (k == screen::kKeyBackspace) {
            backspace(r);
        } else if (k == 21 || (k >= 32 && k <= 255)) {
            type_character(r, static_cast<char>(k));
        } else {
            consumed = K::more_keys(r, k);
        }
        if (consumed) k = 0;
        show(r);
        return r->state;
    }

    // The messages both kinds answer alike: true with the answer, false
    // for a message the kind answers itself.
    static bool message(R* r, int16_t message, void* a, void* b, int32_t& answer) {
        const auto address = [](const void* p) {
            return p == nullptr ? addr32_t{0} : *static_cast<const addr32_t*>(p);
        };
        const int16_t second = b == nullptr ? int16_t{0} : *static_cast<const int16_t*>(b);
        answer = 0;
        switch (message) {
            case velk::msg::kFldPosition:
                if (const addr32_t at = address(a); at != 0)
                    r->row = from_addr<int16_t>(at)[0], r->column = from_addr<int16_t>(at)[1];
                return true;
            case velk::msg::kFldEnable:
            case velk::msg::kFldDisable:
                if (message == velk::msg::kFldEnable)
                    r->state |= velk::edit::kEnabled;
                else
                    r->state &= static_cast<uint16_t>(~velk::edit::kEnabled);
                if (second > 0) r->field = second;
                switches(r, message);
                K::load(r);
                show(r);
                return true;
            case velk::msg::kFldBind:
                r->field = second;
                if ((r->state & velk::edit::kEnabled) != 0) switches(r, 108);
                answer = r->state;
                return true;
            case velk::msg::kFldButtons:
                if ((r->state & velk::edit::kEnabled) != 0) switches(r, 109);
                return true;
            case velk::msg::kFldReload:
                answer = K::load(r);
                show(r);
                return true;
            case velk::msg::kFldShowAt: {
                answer = K::load(r);
                const addr32_t at = address(a);
                if (at != 0 && r->length > 0)
                    BTEXT(from_addr<int16_t>(at)[0], from_addr<int16_t>(at)[1], K::display(r), r->length);
                return true;
            }
            case velk::msg::kFldEnter: {
                K::load(r);
                r->state = static_cast<uint16_t>((r->state & ~velk::edit::kChangedSinceFocus) | velk::edit::kFocus |
                                                 velk::edit::kSelectAll);
                r->typing = 1;
                int16_t k = 0;
                answer = keys(r, k);
                return true;
            }
            case velk::msg::kFldKey: {
                int16_t local = 0;
                int16_t& k = b != nullptr ? *static_cast<int16_t*>(b) : local;
                answer = keys(r, k);
                return true;
            }
            case velk::msg::kFldLeave: answer = K::leave(r); return true;
            case velk::msg::kFldCancel:
                r->state &= static_cast<uint16_t>(~(velk::edit::kFocus | velk::edit::kSelectAll));
                K::load(r);
                show(r);
                return true;
            case velk::msg::kFldState: answer = r->state; return true;
            case velk::msg::kFldWhere:
                if (const addr32_t at = address(a); at != 0)
                    from_addr<int16_t>(at)[0] = r->row, from_addr<int16_t>(at)[1] = r->column;
                answer = r->length;
                return true;
            case velk::msg::kFldWidth: answer = r->length; return true;
            case velk::msg::kFldCopy: {
                K::load(r);
                const int32_t n = std::min<int32_t>(r->length, 120);
                if (const addr32_t at = address(a); at != 0)
                    std::memcpy(from_addr<void>(at), K::display(r), static_cast<size_t>(n));
                answer = n;
                return true;
            }
            default: return false;
        }
    }
};

// Protocol texts of the lists.
constexpr int16_t kTxtPtxIndex = 21950;  // "EDK_PTX-PTIND"
constexpr int16_t kTxtList = 21951;      // "EDK_LIST"
constexpr int16_t kTxtListKey = 21952;   // "EDK_LIST-Taste "
constexpr int16_t kTxtListMark = 21953;  // "EDK_LIST nach TASTMARK"
constexpr int16_t kTxtListEnd = 21954;   // "EDK_LIST Ende"
constexpr int16_t kTxtWrapList = 21955;  // "EDL_LIST"
constexpr int16_t kTxtWrapText = 21956;  // "EDL_FUNK-PTIND"

}  // namespace velk::choice
