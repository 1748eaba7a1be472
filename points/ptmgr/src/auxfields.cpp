// Small field objects for point edit objects: the origin setter, the
// placeholder that silences roles of the point-input object, the
// point-number check of input masks and point operations, and the button of
// point-number messages that opens the point information window.
#include "ptmgr/auxfields.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "filesys/dll.h"
#include "pbo_internal.h"
#include "ptbase/numbers.h"
#include "ptbase/pdb.h"
#include "ptmgr/checks.h"
#include "ptmgr_internal.h"
#include "screen/registry.h"
#include "velk/le.h"
#include "velk/msgbox.h"

namespace ptmgr {
namespace {

using namespace pbo;

// The number check takes the own point number (16 characters) from a.
constexpr int16_t kMsgOwnNumber = 1001;

// Index 0 holds the text for a plain message, index 1 the one for a question; number_check picks
// index 1 when message_kind is 5.
constexpr int16_t kBlankText[2] = {7375, 7378}, kBadText[2] = {7376, 7379}, kExistsText[2] = {7377, 7380};

// A null b reads as code 0, so the handlers can compare codes without testing the pointer
// themselves.
int16_t code_of(const void* b) { return b != nullptr ? *static_cast<const int16_t*>(b) : int16_t{0}; }

#pragma pack(push, 2)
// Shared by the origin setter and the placeholder. The handlers cast the object's memory straight
// to this layout, so a changed field must be matched by the size in the static_assert below.
struct Small {
    screen::PozHeader head;
    int16_t kind;
    int16_t value;  // origin code, or the placeholder's field code
};
struct NumberCheck {
    screen::PozHeader head;
    int16_t message_kind;
    // Bits 1 and 2 claim the input and store check roles; 512 refuses a blank number, 256 tests
    // the syntax, 1024 refuses a number already in the database.
    int16_t flags;
    char own[16];
};
struct InfoButton {
    screen::PozHeader head;
    int16_t control;
    int32_t value;
    int32_t index;
};
#pragma pack(pop)
static_assert(sizeof(Small) == 14 && sizeof(NumberCheck) == 30 && sizeof(InfoButton) == 20, "object sizes");

// Works on the record PBA_N_PHER filled. In kind, bits 16 and 32 claim the default and change
// roles of the 3D point, bits 1 and 2 choose the fields that receive the origin code. Kind 17
// claims the default role and sets only the field at offset 28.
int32_t origin_setter(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(Small);
    auto* o = static_cast<Small*>(record);
    const int16_t code = code_of(b);
    switch (message) {
        case kRoleDefault: return code == kPoint3d && (o->kind & 16) != 0 ? 2 : 0;
        case kRoleChange: return code == kPoint3d && (o->kind & 32) != 0 ? 2 : 0;
        case kGiveDefault:
        case kChangeValue: {
            if (code != kPoint3d || a == nullptr) return 0;
            // The record behind a must have at least 36 bytes, because the second origin field
            // occupies bytes 34 and 35.
            auto* v = static_cast<uint8_t*>(a);
            if ((o->kind & 1) != 0) velk::put_le16(v + 28, static_cast<uint16_t>(o->value));
            if ((o->kind & 2) != 0) velk::put_le16(v + 34, static_cast<uint16_t>(o->value));
            return 1;
        }
        default: return 0;
    }
}

int32_t placeholder(const int16_t& message, void* record, void*, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(Small);
    const auto* o = static_cast<Small*>(record);
    // One placeholder covers one field code; a message about another field gets 0. A null b counts
    // as code 0 here.
    if (code_of(b) != o->value) return 0;
    switch (message) {
        case kRoleDefault: return (o->kind & 1) != 0 ? 1 : 0;
        case kRoleChange: return (o->kind & 16) != 0 ? 1 : 0;
        case kRoleInputCheck: return (o->kind & 2) != 0 ? 1 : 0;
        case kRoleStoreCheck: return (o->kind & 4) != 0 ? 1 : 0;
        case kRoleExisting: return (o->kind & 8) != 0 ? 1 : 0;
        // For its own field this answer is never 0: bit 4096 turns the 1 into a 2.
        case kDecide: return (o->kind & 4096) != 0 ? 2 : 1;
        default: return 0;
    }
}

// Returns 0 to accept a number and -1 to refuse it. Bits 1 and 2 only steer the answers to the
// role queries; the check messages run the tests whatever these bits say.
int32_t number_check(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(NumberCheck);
    auto* o = static_cast<NumberCheck*>(record);
    const int16_t code = code_of(b);
    switch (message) {
        case kRoleInputCheck: return code == kNumber && (o->flags & 1) != 0 ? 1 : 0;
        case kRoleStoreCheck: return code == kNumber && (o->flags & 2) != 0 ? 1 : 0;
        case kMsgOwnNumber:
            // Copies a full 16 characters, so the sender must pass a padded field, as PBA_PNRP
            // does.
            if (a != nullptr) std::memcpy(o->own, a, 16);
            return 0;
        case kCheckInput:
        case kCheckStore: {
            if (code != kNumber || a == nullptr) return 0;
            const auto* number = static_cast<const char*>(a);
            const bool question = o->message_kind == 5;
            int16_t text = 0;
            // The order matters: blank is tested before the comparison with own, which starts out
            // blank and would let a blank number through. The own number then passes before the
            // syntax and existence tests, so a point keeping its number is not reported as a
            // duplicate.
            if ((o->flags & 512) != 0 && trimmed(number, 16).empty())
                text = kBlankText[question ? 1 : 0];
            else if (PNR_VGL(number, 16, o->own, 16) == 0)
                return 0;
            else if ((o->flags & 256) != 0 && PNR_CHECK(int16_t{0}, number, 16) != 0)
                text = kBadText[question ? 1 : 0];
            else if ((o->flags & 1024) != 0 && PDB_PEXI(int16_t{0}, number, 16) > 0)
                text = kExistsText[question ? 1 : 0];
            if (text == 0) return 0;
            // Kind 5 (a question) asks yes/no with a beep.
            const auto kind = static_cast<int16_t>(o->message_kind - 1);
            // Mode 1 puts the number into the text. A message_kind of 5 goes out as box kind 4.
            const int16_t answer = PVW_MELD(kind, int16_t{1}, text, number, 16);
            // Only a question answered with yes lets the number pass; after a plain message the
            // result is always -1.
            return question && answer == velk::msgbox::kResultYes ? 0 : -1;
        }
        default: return 0;
    }
}

int32_t info_button(const int16_t& message, void* record, void*, void*) {
    if (message == screen::kPozMsgSize) return sizeof(InfoButton);
    auto* o = static_cast<InfoButton*>(record);
    if (message != 91) return 0;
    char number[16];
    // The number goes in blank: the point is identified by the index that PVW_INFO_TAST looked up.
    std::memset(number, ' ', sizeof number);
    site_point_info(int16_t{113}, o->value, o->index, number);
    return 0;
}

// Field objects belong to their caller (flags 0); the information button
// goes with its message box's window (flags 2).
int16_t make(PozHandler handler, int16_t flags) {
    const int16_t zero = 0;
    const int16_t handle = POZ_NEU(zero, handler, flags, zero, zero);
    // Every negative result of POZ_NEU becomes -99, so callers test for a negative handle only.
    return handle < 0 ? int16_t{-99} : handle;
}

template <typename T>
T* data_of(int16_t handle) {
    velk::addr32_t at = 0;
    POZ_ZEIG(handle, at);
    return velk::from_addr<T>(at);
}

// A handle of 0 or below gives -99 without reaching POZ_LOE, so a failed creation result may be
// passed in.
int16_t remove(int16_t handle) { return handle > 0 && POZ_LOE(handle) >= 0 ? int16_t{0} : int16_t{-99}; }

}  // namespace
}  // namespace ptmgr

using namespace ptmgr;

// The whole record is assigned at once with its own head copied back in, so the header set up by
// POZ_NEU survives.
int16_t PBA_N_PHER(const int16_t& kind, const int16_t& origin) {
    const int16_t handle = make(origin_setter, 0);
    if (handle < 0) return handle;
    *data_of<Small>(handle) = Small{data_of<Small>(handle)->head, kind, origin};
    return handle;
}
int16_t PBA_L_PHER(const int16_t& handle) { return remove(handle); }

int16_t PBA_N_DUMY(const int16_t& kind, const int16_t& field) {
    const int16_t handle = make(placeholder, 0);
    if (handle < 0) return handle;
    *data_of<Small>(handle) = Small{data_of<Small>(handle)->head, kind, field};
    return handle;
}
int16_t PBA_L_DUMY(const int16_t& handle) { return remove(handle); }

int16_t PBA_N_PNRP(const int16_t& message_kind, const int16_t& flags) {
    const int16_t handle = make(number_check, 0);
    if (handle < 0) return handle;
    auto* o = data_of<NumberCheck>(handle);
    o->message_kind = message_kind;
    o->flags = flags;
    // Until PBA_PNRP supplies a number, own stays blank and no real number is exempt from the
    // tests.
    std::memset(o->own, ' ', sizeof o->own);
    return handle;
}
int16_t PBA_L_PNRP(const int16_t& handle) { return remove(handle); }

int16_t PBA_PNRP(const int16_t& control, const int16_t& handle, const char* number, int32_t number_len) {
    if (control != 0 || handle <= 0 || number == nullptr) return -99;
    char own[16];
    // The length is clamped to 0 to 16: a longer number is cut, a negative length gives a blank
    // own number.
    put_field(own, 16, std::string(number, static_cast<size_t>(std::clamp<int32_t>(number_len, 0, 16))));
    int16_t none = 0;
    POZ_CALL(kMsgOwnNumber, handle, own, &none);
    return 0;
}

int16_t PVW_INFO_TAST(const int16_t& control, const int32_t& value, const char* number, int32_t number_len) {
    // The lookup below reads 16 characters, so a shorter buffer is refused.
    if (control != 0 || number == nullptr || number_len < 16) return -99;
    // The index is resolved once, here; the button keeps pointing to this point even if the
    // caller's number changes later. An unknown number creates no button.
    const int32_t index = PDB_PIDX(int16_t{4}, int32_t{0}, number, 16);
    if (index <= 0) return -99;
    const int16_t handle = make(info_button, 2);
    if (handle < 0) return handle;
    auto* o = data_of<InfoButton>(handle);
    o->control = control;
    o->value = value;
    o->index = index;
    return handle;
}
int16_t PVW_INFO_TAST_LOE(const int16_t& handle) { return remove(handle); }
