// The alignment number field: the number (field n) with its description
// (n + 1) and an offset (n + 2), each a toolkit edit field over the
// caller's variables, with a list choice, a graphic pick and a preview of
// the alignment and its parallel.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "alnbase/ax.h"
#include "alnbase/geom.h"
#include "alnbase/kondis.h"
#include "alnbase/maskfields.h"
#include "block/heap.h"
#include "dindex/dindex.h"
#include "geom_internal.h"
#include "maskfield_internal.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "screen/window.h"
#include "velk/buttons.h"
#include "velk/choice.h"
#include "velk/edit.h"
#include "velk/exec_info.h"
#include "velk/le.h"
#include "velk/msgbox.h"
#include "velk/numfmt.h"
#include "velk/ptv.h"

using namespace maskfield;

namespace {

// Joins up to three inner edit fields, with the list, pick and preview around them, under one
// registry handle. MAF_AXAB creates the record and the inner fields the mode asks for and sends
// the definition; afterwards axab_handler receives the messages, and inner_axab finds the inner
// field from the field number. on_enter stores the current inner field, and on_key and on_leave go
// by that instead of the number in b, so they need an enter before them. MAF_AXAB_T checks the
// number, both on leaving and on request. The preview members of the record tell what is drawn, so
// that an unchanged number or offset is not drawn again.
constexpr int16_t kTxtBadNumber = 8620, kTxtMissing = 8621;
constexpr int16_t kTxtPickAlignment = 8610;

#pragma pack(push, 2)
// Packed to 26 bytes: 2 + 3 * 4 + 10 + 2. The bits of mode as used here: 1 leaves the description
// editable, 2 adds the description field, 4 accepts number 0, 8 demands an existing alignment, 16
// allows picking, 32 shows preview and marks, 64 adds the offset field, and 256 marks a
// description buffer the field must free.
struct AxabDefinition {
    int16_t mode;
    velk::addr32_t number, description, offset;
    char label[kLabelLen];
    int16_t n;
};
// current holds the handle of an inner field, not a field number. An h_ member is 0 when the mode
// leaves that field out. desc_copy is the description on entering its field, desc_typed the last
// one the user changed; both are 40 characters without a terminator.
struct AxabRecord {
    screen::PozHeader head;
    AxabDefinition def;
    int16_t current, h_number, h_desc, h_offset;
    int16_t preview, preview_parallel, preview_number;
    double preview_offset;
    uint8_t pick, desc_changed;
    char desc_copy[kDescLen], desc_typed[kDescLen];
};
#pragma pack(pop)
static_assert(sizeof(AxabDefinition) == 26, "alignment field definition");

// It gives MAF_AXAB a valid offset address for callers that have none; a choice from the list sets
// it back to 0.
double g_achs_offset = 0;  // the offset of every MAF_ACHS field

// Null when the registry does not know the handle or has no address for it.
AxabRecord* axab_of(int16_t handle) {
    velk::addr32_t at = 0;
    if (POZ_ZEIG(handle, at) != 0 || at == 0) return nullptr;
    return velk::from_addr<AxabRecord>(at);
}

// With n = 20 the number is field 20, the description 21 and the offset 22. A 0 means a foreign
// field number or an inner field that was not created, so callers test for it before passing a
// message on.
int16_t inner_axab(const AxabRecord* r, int16_t b) {
    if (b == r->def.n) return r->h_number;
    if (b == r->def.n + 1) return r->h_desc;
    if (b == r->def.n + 2) return r->h_offset;
    return 0;
}

// The alignment (offset 0) and, with an offset, its parallel shown in the
// construction display list.
void preview(AxabRecord* r, int16_t number, double offset) {
    // The old parallel belongs to the alignment shown before, so it goes first, even if no new one
    // follows.
    if (r->preview_parallel > 0) KON_LOSCH(int16_t{1}, r->preview_parallel);
    r->preview_parallel = 0;
    const auto show = bound<KonAchsFn>(kKonAchs);
    if (show == nullptr) return;
    const int16_t e = show(r->preview, number, 0.0f);
    if (e > 0) {
        r->preview = e;
        r->preview_number = number;
    } else {
        // Nothing could be shown: the old alignment is removed and preview_number cleared, so that
        // a later comparison with a valid number leads to a new attempt.
        if (r->preview > 0) KON_LOSCH(int16_t{1}, r->preview);
        r->preview = 0;
        r->preview_number = 0;
    }
    if (offset == 0) return;
    const int16_t p = show(r->preview_parallel, number, static_cast<float>(offset));
    if (p > 0) {
        r->preview_parallel = p;
        r->preview_offset = offset;
    }
}

void show_parallel(AxabRecord* r, int16_t number, double offset) {
    const auto show = bound<KonAchsFn>(kKonAchs);
    if (show == nullptr) return;
    // On failure element and offset stay as they were, so on_leave goes on comparing with the
    // parallel last shown.
    const int16_t p = show(r->preview_parallel, number, static_cast<float>(offset));
    if (p > 0) {
        r->preview_parallel = p;
        r->preview_offset = offset;
    }
}

void marks(const AxabRecord* r, int16_t message) {
    if ((r->def.mode & 32) == 0) return;
    const auto flag = bound<FlagFn>(kFlag);
    const auto mark = bound<MarkFn>(kMark);
    if (flag == nullptr || mark == nullptr) return;
    const int16_t all = 256, none = 0, bit = 15;
    if (message == msg::kFldBind) {
        // The general mark call is made only if the flag does not answer 1 yet. Once it does,
        // binding only adds the mark for this field's number and leaves the earlier ones.
        if (flag(int16_t{0}, bit) != 1) {
            mark(all, none);
            flag(int16_t{1}, bit);
        }
        const int16_t number = read16(r->def.number);
        if (number > 0) mark(int16_t{1}, number);
    } else {
        mark(all, none);
        flag(int16_t{2}, bit);
    }
}

void on_deleted(AxabRecord* r) {
    // The inner fields go before the description buffer, since the description field edits
    // directly in it.
    for (int16_t* h : {&r->h_number, &r->h_desc, &r->h_offset}) {
        if (*h > 0) POZ_LOE(*h);
        *h = 0;
    }
    // Only a buffer from MAF_AXAB carries bit 256; a caller's description is never freed here.
    // Clearing address and bit keeps it from being freed twice.
    if ((r->def.mode & 256) != 0 && r->def.description != 0) {
        HEAP_FREE(r->def.description);
        r->def.description = 0;
        r->def.mode = static_cast<int16_t>(r->def.mode & ~256);
    }
}

void on_definition(AxabRecord* r, void* a) {
    const velk::addr32_t at = address_in(a);
    // Replaces the whole definition, including the buffer address and bit 256 that on_deleted
    // depends on. The length sent along is not looked at, so the sender must supply a full
    // AxabDefinition.
    if (at != 0) std::memcpy(&r->def, velk::from_addr<void>(at), sizeof r->def);
}

// Switching a field on or off, showing it or its value: the buttons beside
// the number and the offset follow the inner field.
int32_t on_show(AxabRecord* r, int16_t message, void* a, void* b) {
    const int16_t n = r->def.n, bf = arg16(b);
    const int16_t inner = inner_axab(r, bf);
    const int32_t answer = inner > 0 ? POZ_CALL(message, inner, a, b) : 0;
    // Enabling, disabling and the button message always reach the number's list button; binding
    // does so only if the inner field answers with bit 1. The comparisons with <= and >= here rely
    // on the order of the message numbers.
    const bool show = message <= msg::kFldDisable || (answer & 1) != 0 || message == msg::kFldButtons;
    if (bf == n && show) {
        draw_button(message, int16_t{2}, r->head.handle, bf);
        if (r->pick != 0) draw_button(message, int16_t{3}, r->head.handle, bf);
    } else if (bf == n + 2 && ((r->pick != 0 && show) || message == msg::kFldButtons)) {
        // 109 takes the button away even after picking was switched off.
        draw_button(message, int16_t{3}, r->head.handle, bf);
    }
    if (message >= msg::kFldBind) marks(r, message);
    return answer;
}

int32_t on_enter(AxabRecord* r, int16_t message, void* a, void* b) {
    const int16_t bf = arg16(b);
    const int16_t inner = inner_axab(r, bf);
    if (inner <= 0) return 0;
    r->current = inner;
    // The text before editing, which on_leave compares with to see whether the user typed
    // something.
    if (bf == r->def.n + 1 && (r->def.mode & 2) != 0 && r->def.description != 0)
        std::memcpy(r->desc_copy, velk::from_addr<void>(r->def.description), kDescLen);
    return POZ_CALL(message, inner, a, b);
}

// The list or pick key on the number field: the chosen alignment goes into
// the number, its description and (picked) its offset.
void choose_number(AxabRecord* r, bool list, bool pick, AwahlFn awahl) {
    const int16_t m = r->def.mode, n = r->def.n;
    float picked = 0;
    if (list) {
        // 1028 is 1024 + 4. A label takes 1024 away and leaves 4, and with mode bit 8 the request
        // becomes 4 + 8192 = 8196.
        int16_t request = 1028;
        if (r->def.label[0] != '\0') request = static_cast<int16_t>(request & ~1024);
        if ((m & 8) != 0) request = static_cast<int16_t>(request | 8192);
        const std::array<char, kDescLen> blank = blank_text();
        int16_t number = read16(r->def.number), sub = 0, result = -1;
        VLKMEN(request, r->def.label, 3, blank.data(), kDescLen, blank.data(), kDescLen, number, sub, result);
        if (result > 0) {
            velk::put_le16(velk::from_addr<uint8_t>(r->def.number), static_cast<uint16_t>(number));
            // The old offset belonged to the alignment before. Clearing preview_number forces a
            // new preview below, even if the same number was chosen again.
            write64(r->def.offset, 0.0);
            r->preview_number = 0;
        } else if (result == 0 && (m & 32) != 0 && r->preview_number > 0) {
            // The choice is dropped: back to the alignment shown.
            velk::put_le16(velk::from_addr<uint8_t>(r->def.number), static_cast<uint16_t>(r->preview_number));
        }
    } else {
        BFENVST(int16_t{1});
        int16_t number = read16(r->def.number), status = -1;
        // Mode bit 64 selects request 111, and only then is the picked offset stored. Clearing
        // preview_number makes the preview follow a new offset on the same alignment.
        awahl((m & 64) != 0 ? int16_t{111} : int16_t{101}, kTxtPickAlignment, number, picked, status);
        if (status == 0) {
            velk::put_le16(velk::from_addr<uint8_t>(r->def.number), static_cast<uint16_t>(number));
            if ((m & 64) != 0) {
                write64(r->def.offset, static_cast<double>(picked));
                r->preview_number = 0;
            }
        }
    }
    // Both ways meet here. The variable is read again because a dropped choice may have left or
    // restored the earlier number.
    const int16_t now = read16(r->def.number);
    if (now > 0) {
        if ((m & 32) != 0 && now != r->preview_number) {
            // The pick branch has already called BFENVST(1) and calls 2 further down; the list has
            // not, so it brackets the preview itself. Each 1 needs its 2 on every path.
            if (list) BFENVST(int16_t{1});
            preview(r, now, static_cast<double>(picked));
            if (list) BFENVST(int16_t{2});
        }
        if (pick) BFENVST(int16_t{2});
        send(msg::kFldReedit, r->h_number, 0, n);
        if ((m & 2) != 0 && r->def.description != 0) {
            // The text goes into the buffer first; the reload then makes the description field
            // show it.
            read_description(now, velk::from_addr<char>(r->def.description));
            send(msg::kFldReload, r->h_desc, 0, static_cast<int16_t>(n + 1));
        }
        if ((m & 64) != 0) send(msg::kFldReload, r->h_offset, 0, static_cast<int16_t>(n + 2));
    } else if (pick) {
        BFENVST(int16_t{2});
    }
    send(msg::kFldState, r->h_number, 0, n);
}

// The pick key on the offset field: the offset chosen in the graphics.
void pick_offset(AxabRecord* r) {
    const int16_t n = r->def.n;
    const int16_t number = read16(r->def.number);
    if (number <= 0) {
        BEEP();
    } else {
        BFENVST(int16_t{1});
        if (r->preview_parallel > 0) KON_LOSCH(int16_t{1}, r->preview_parallel);
        r->preview_parallel = 0;
        // The caller's offset changes only if the choice answers 0.
        double copy = read64(r->def.offset);
        if (abst_wahl(int16_t{0}, number, copy) == 0) {
            write64(r->def.offset, copy);
            if ((r->def.mode & 32) != 0 && copy != 0) show_parallel(r, number, copy);
        }
        BFENVST(int16_t{2});
        send(msg::kFldReedit, r->h_offset, 0, static_cast<int16_t>(n + 2));
    }
    send(msg::kFldState, r->h_offset, 0, static_cast<int16_t>(n + 2));
}

int32_t on_key(AxabRecord* r, int16_t message, void* a, void* b) {
    const int16_t n = r->def.n;
    int16_t local = 0;
    // Changes to key go back to the caller through b; without b they end in local.
    int16_t& key = b != nullptr ? *static_cast<int16_t*>(b) : local;
    if (r->current == r->h_number) {
        // For n = 20 the list opens on F2 or 2020, and a pick starts on 3000 or 3020. The offset
        // field answers to 3000 or 3022. A pick on the number also needs picking switched on and
        // the routine bound; otherwise the key goes to the inner field.
        const bool list = key == kKeyF2 || key == kKeyList + n;
        const auto awahl = bound<AwahlFn>(kAwahl);
        const bool pick = (key == kKeyPick || key == kKeyPick + n) && r->pick != 0 && awahl != nullptr;
        if (!list && !pick) return POZ_CALL(message, r->current, a, b);
        choose_number(r, list, pick, awahl);
        key = 1000;
        return 0;
    }
    if (r->current == r->h_offset && (key == kKeyPick || key == kKeyPick + n + 2)) {
        pick_offset(r);
        key = 0;
        return 0;
    }
    return r->current > 0 ? POZ_CALL(message, r->current, a, b) : 0;
}

// Leaving a field: a typed description is kept, a changed number is
// checked and previewed, a changed offset shows its parallel.
int32_t on_leave(AxabRecord* r, int16_t message, void* record, void* a, void* b) {
    const int16_t m = r->def.mode;
    if (r->current <= 0) return 0;
    // The inner field leaves first; its answer decides below whether the focus stays and whether
    // the value changed.
    int32_t answer = POZ_CALL(message, r->current, a, b);
    if (r->current == r->h_desc && r->def.description != 0) {
        const char* now = velk::from_addr<char>(r->def.description);
        // Only a real change is remembered. MAF_AXAB_T falls back on desc_typed when the alignment
        // entered has no description of its own.
        if (std::memcmp(now, r->desc_copy, kDescLen) != 0) {
            std::memcpy(r->desc_typed, now, kDescLen);
            r->desc_changed = 1;
        }
    } else if (r->current == r->h_number && (answer & kFocusKept) == 0) {
        // A number that fails the check holds the focus, and neither preview nor mark is touched.
        if (MAF_AXAB_T(msg::kFldLeave, record) > 0) {
            answer |= kFocusKept;
        } else if ((m & 32) != 0 && bound<KonAchsFn>(kKonAchs) != nullptr) {
            const int16_t number = read16(r->def.number);
            // The number already shown is not drawn again. choose_number has usually previewed a
            // chosen number before the field is left.
            if (number != r->preview_number) {
                BFENVST(int16_t{1});
                preview(r, number, (m & 64) != 0 ? read64(r->def.offset) : 0.0);
                BFENVST(int16_t{2});
            }
            if (const auto mark = bound<MarkFn>(kMark); mark != nullptr) mark(int16_t{1}, number);
        }
    } else if (r->current == r->h_offset && (answer & kFocusKept) == 0 && (m & 32) != 0 &&
               (answer & kChangedBit) != 0) {
        const double offset = read64(r->def.offset);
        const int16_t number = read16(r->def.number);
        // Differences up to 0.001 count as the same offset: from 5.0 to 5.0005 nothing is drawn,
        // to 5.01 the parallel is replaced.
        if (std::fabs(offset - r->preview_offset) > 0.001 && number > 0) {
            if (r->preview_parallel > 0) KON_LOSCH(int16_t{1}, r->preview_parallel);
            r->preview_parallel = 0;
            BFENVST(int16_t{1});
            show_parallel(r, number, offset);
            BFENVST(int16_t{2});
        }
    }
    return answer;
}

int32_t on_pick_mode(AxabRecord* r, void* a) {
    const int16_t m = r->def.mode;
    if (arg16(a) == 1) {
        int32_t answer = 0;
        if ((m & 32) != 0 && read16(r->def.number) > 0) answer |= 2;
        // Bit 16 of the mode decides whether picking can be switched on; the answer 2 for an
        // existing preview does not depend on it.
        if ((m & 16) != 0) r->pick = 1;
        return answer;
    }
    r->pick = 0;
    // The elements are only forgotten, not deleted, so that a later preview does not replace an
    // element number that may have passed to another owner.
    r->preview = r->preview_parallel = 0;
    return 0;
}

void on_redraw_preview(AxabRecord* r, void* b) {
    const int16_t m = r->def.mode;
    const int16_t number = read16(r->def.number);
    const auto show = bound<KonAchsFn>(kKonAchs);
    if ((m & 32) == 0 || arg16(b) != r->def.n || number <= 0 || show == nullptr) return;
    // Drawn without comparing preview_number, as a redraw must also bring back the alignment
    // already noted there. If it fails, the noted element stays.
    const int16_t e = show(r->preview, number, 0.0f);
    if (e > 0) r->preview = e, r->preview_number = number;
    const double offset = read64(r->def.offset);
    if ((m & 64) != 0 && offset != 0) show_parallel(r, number, offset);
}

int32_t axab_handler(const int16_t& message, void* record, void* a, void* b) {
    // Size and creation are answered before record is read: at the size message there is no record
    // yet, and after creation it holds no definition.
    if (message == screen::kPozMsgSize) return sizeof(AxabRecord);
    if (message == screen::kPozMsgCreated) return 0;
    auto* r = static_cast<AxabRecord*>(record);
    const int16_t bf = arg16(b);
    switch (message) {
        case screen::kPozMsgDeleted: on_deleted(r); return 0;
        case msg::kFldDefine: on_definition(r, a); return 0;
        case msg::kFldEnable:
        case msg::kFldDisable:
        case msg::kFldBind:
        case msg::kFldButtons: return on_show(r, message, a, b);
        case msg::kFldEnter: return on_enter(r, message, a, b);
        case msg::kFldKey: return on_key(r, message, a, b);
        case msg::kFldLeave: return on_leave(r, message, record, a, b);
        case msg::kFldCheck: return bf == r->def.n ? MAF_AXAB_T(msg::kFldCheck, record) : 0;
        case msg::kFldPick: return on_pick_mode(r, a);
        case msg::kFldRedraw: on_redraw_preview(r, b); return 0;
        default: {
            const int16_t inner = inner_axab(r, bf);
            return inner > 0 ? POZ_CALL(message, inner, a, b) : 0;
        }
    }
}

}  // namespace

int32_t MAF_AXAB_F(const int16_t& message, void* record, void* a, void* b) {
    return axab_handler(message, record, a, b);
}

// Returns 0 if the number may stand and 9 after a message box. On leaving, an unchanged number
// passes without any check; on kFldCheck it is always checked.
int16_t MAF_AXAB_T(const int16_t& message, void* record) {
    auto* r = static_cast<AxabRecord*>(record);
    const int16_t m = r->def.mode, n = r->def.n;
    const int32_t state = send(msg::kFldState, r->h_number, 0, n);
    if (message == msg::kFldLeave && (state & kChangedBit) == 0) return 0;
    const int16_t number = read16(r->def.number);
    // With bit 4 an empty number 0 passes; it also skips the description. Without the bit, 0 falls
    // under the range check, which accepts 1 to 999.
    if ((m & 4) != 0 && number == 0) return 0;
    if (number < 1 || number > 999) {
        message_box(kTxtBadNumber, "", 0);
        return 9;
    }
    if ((m & 8) != 0 && AX_EXIST(int16_t{0}, number) == 0) {
        // The number right-aligned in its field of ten characters.
        char text[10];
        FORM_INT2(text, sizeof text, int16_t{0}, number);
        message_box(kTxtMissing, text, int16_t{sizeof text});
        return 9;
    }
    if (message == msg::kFldLeave && (m & 2) != 0 && r->def.description != 0) {
        char* desc = velk::from_addr<char>(r->def.description);
        char found[kDescLen];
        read_description(number, found);
        bool blank = true;
        // NUL counts as blank too, so a buffer of zeros does not pass for a description.
        for (char c : found) blank = blank && (c == ' ' || c == '\0');
        // The stored description wins over a typed one. If there is none, the text last typed is
        // put back, and if nothing was typed the buffer stays as it is.
        if (!blank)
            std::memcpy(desc, found, kDescLen);
        else if (r->desc_changed != 0)
            std::memcpy(desc, r->desc_typed, kDescLen);
        send(msg::kFldReload, r->h_desc, 0, static_cast<int16_t>(n + 1));
    }
    return 0;
}

// Returns the handle, or a value of 0 or less when a step fails. The number, offset and any given
// description stay the caller's variables and must outlive the field.
int16_t MAF_AXAB(const int16_t& mode, const velk::addr32_t& number, const velk::addr32_t& description,
                 const velk::addr32_t& offset, const char* label, int32_t label_len, const int16_t& n) {
    const PozHandler handler = axab_handler;
    const int16_t handle = POZ_NEU(int16_t{0}, handler, int16_t{2}, int16_t{0}, int16_t{0});
    if (handle < 0) return handle;
    AxabRecord* r = axab_of(handle);
    if (r == nullptr) return -1;
    clear_record(r);
    AxabDefinition def{};
    def.mode = static_cast<int16_t>(mode & 0xff);
    def.number = number;
    def.description = description;
    def.offset = offset;
    std::memset(def.label, ' ', kLabelLen);
    // The label is cut or padded with blanks to ten characters, and a negative length counts as 0.
    if (label != nullptr)
        std::memcpy(def.label, label, static_cast<size_t>(std::min<int32_t>(std::max(label_len, 0), kLabelLen)));
    def.n = n;
    r->def = def;
    std::memset(r->desc_typed, ' ', kDescLen);
    if ((def.mode & 2) != 0 && description != 0)
        std::memcpy(r->desc_typed, velk::from_addr<void>(description), kDescLen);
    // The layout comes from the caller's mode: the stored one keeps its low
    // byte, where 256 marks a description buffer of the field's own.
    const int16_t lay = layout(mode);
    r->h_number = EDT_INT(int16_t{0}, int16_t{3}, lay, number, int16_t{2}, n);
    if (r->h_number <= 0) return r->h_number;
    if ((def.mode & 2) != 0) {
        // Without a description address the field makes its own blank buffer and sets bit 256, so
        // that on_deleted frees it.
        if (def.description == 0) {
            velk::addr32_t buffer = 0;
            if (HEAP_ALLO(kDescLen, buffer) < 0 || buffer == 0) return -1;
            // The record is looked up again after the allocation instead of relying on the earlier
            // pointer.
            r = axab_of(handle);
            std::memset(velk::from_addr<void>(buffer), ' ', kDescLen);
            std::memcpy(r->desc_typed, velk::from_addr<void>(buffer), kDescLen);
            def.description = buffer;
            def.mode = static_cast<int16_t>(def.mode | 256);
        }
        int16_t desc_layout = lay;
        // Without bit 1 the description only follows the number: its text is read now and its
        // layout is 0, whatever the caller's mode gives the other fields.
        if ((def.mode & 1) == 0) {
            read_description(read16(number), velk::from_addr<char>(def.description));
            desc_layout = 0;
        }
        const velk::addr32_t desc = def.description;  // a copy: the definition is packed
        r->h_desc =
            EDT_TEXT(int16_t{0}, kDescLen, int16_t{0}, desc_layout, desc, kDescLen, static_cast<int16_t>(n + 1));
        if (r->h_desc <= 0) return r->h_desc;
    }
    if ((def.mode & 64) != 0) {
        r->h_offset =
            EDT_REAL(int16_t{0}, int16_t{10}, decimals(), lay, offset, int16_t{8}, static_cast<int16_t>(n + 2));
        if (r->h_offset <= 0) return r->h_offset;
    }
    // Needed although r->def was filled above: only this copy holds the field's own buffer and bit
    // 256.
    send_definition(handle, &def, sizeof def);
    return handle;
}

int16_t MAF_ACHS(const int16_t& mode, const velk::addr32_t& number, const velk::addr32_t& description,
                 const char* label, int32_t label_len, const int16_t& n) {
    const velk::addr32_t offset = velk::to_addr(&g_achs_offset);
    char one[kLabelLen];
    std::memset(one, ' ', sizeof one);
    // Only the first character of the label is used: "Axis" becomes "A".
    if (label != nullptr && label_len > 0) one[0] = label[0];
    return MAF_AXAB(mode, number, description, offset, one, 1, n);
}

namespace alnbase {
// Clears what outlives the single field: the routines set for tests and the offset shared by the
// MAF_ACHS fields.
void reset_mask_fields() {
    maskfield::reset_drawing_routines();
    g_achs_offset = 0;
}
}  // namespace alnbase
