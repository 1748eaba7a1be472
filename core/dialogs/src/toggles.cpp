// The toggle-menu object.
#include "velk/toggles.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "screen/registry.h"
#include "velk/menus.h"
#include "velk/tablewin.h"
#include "velk/texts.h"

namespace {

// The toggle menu's own messages; the others are its owner's (a table
// source), to which it passes them on.
constexpr int16_t kTglCreate = 1000;   // a: owner, text and number of groups
constexpr int16_t kTglSetBits = 1001;  // a: the group, b: its bits
constexpr int16_t kTglGetBits = 1002;  // a: the group, b: its bits out; answer: 1 once the user switched
constexpr int16_t kTglOwner = 1200;    // a: the owner, taken while there is none

#pragma pack(push, 2)
// Bit k of bits belongs to the option whose code is base rounded down to a full hundred, plus k. A
// base of 0 marks a group that is not set up, and the key message skips it.
struct Group {
    uint16_t bits;
    int16_t base;
};
struct Toggle {
    screen::PozHeader head;
    int16_t owner;
    int16_t bar;
    int16_t text;
    int16_t count;
    uint16_t flags;  // bit 0: an option was switched by the user
    // Group groups[count] follow.
};
#pragma pack(pop)
// groups_of steps over exactly one Toggle, so the first group begins at byte 20 of the record and
// each further one 4 bytes later.
static_assert(sizeof(Toggle) == 20, "toggle record layout");

Group* groups_of(Toggle& t) { return reinterpret_cast<Group*>(&t + 1); }

// Asks for the length first, then copies the whole text. A length of zero or less gives an empty
// vector, which set_up_group ends up answering with -1.
std::vector<uint8_t> text_bytes(int16_t n) {
    velk::addr32_t at = 0;
    int16_t length = 0;
    PTIND(n, at, length);
    if (length <= 0) return {};
    std::vector<uint8_t> out(static_cast<size_t>(length));
    const int16_t offset = 0;
    PTX_LESB(n, offset, out.data(), length);
    return out;
}

// Built byte by byte, so neither alignment nor the host's byte order matters; FF FF gives -1.
int16_t le16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

int32_t to_owner(Toggle& t, int16_t message, void* a, void* b) {
    if (t.owner <= 0) return 0;
    return POZ_CALL(message, t.owner, a, b);
}

// Here i counts from 1. Record i takes 6 bytes of the text, so group 2 needs a text of at least 12
// bytes. The marks are set only once the base has been found.
int16_t set_up_group(Toggle& t, int16_t i) {
    const std::vector<uint8_t> d = text_bytes(t.text);
    if (static_cast<size_t>(i) * 6 > d.size()) return -1;
    const uint8_t* r = d.data() + (static_cast<size_t>(i) - 1) * 6;
    const int16_t kind = le16(r), text = le16(r + 2), position = le16(r + 4);
    if ((kind != 1 && kind != 2) || text < 1 || position < 1) return -1;
    const int16_t flags = kind == 1 ? 0 : 1;
    PME_BLOCK(flags, t.bar, position, text);
    int16_t pulldown = text;
    // Kind 1 goes through one more text: the pulldown's number stands in its bytes 62 and 63,
    // hence the minimum of 64. Kind 2 names the pulldown directly.
    if (kind == 1) {
        const std::vector<uint8_t> bar = text_bytes(text);
        if (bar.size() < 64) return -1;
        pulldown = le16(bar.data() + 62);
    }
    const std::vector<uint8_t> p = text_bytes(pulldown);
    Group& g = groups_of(t)[i - 1];
    // Cleared before the search, so that a pulldown without a usable entry leaves no old base for
    // the key message to match.
    g.base = 0;
    // Entries are 62 bytes long and a cut-off last one is not read. The first checkable entry with
    // a positive code gives the base.
    for (size_t k = 0; k + 62 <= p.size(); k += 62) {
        const uint16_t entry_flags = static_cast<uint16_t>(le16(&p[k + 52]));
        const int16_t code = le16(&p[k + 60]);
        if ((entry_flags & velk::menus::kCheckable) != 0 && code > 0) {
            g.base = code;
            break;
        }
    }
    if (g.base <= 0) return -1;
    // If the first code is 2305, b is 2300 and bit 5 stands for 2305. Only the bits that are set
    // lead to a mark.
    const int16_t b = static_cast<int16_t>(g.base - g.base % 100), set = 2;
    for (int16_t k = 0; k < 16; ++k)
        if ((g.bits >> k) & 1) PME_MARK(set, t.bar, static_cast<int16_t>(b + k));
    return 0;
}

int32_t handler(const int16_t& message, void* record, void* a, void* b) {
    Toggle& t = *static_cast<Toggle*>(record);
    switch (message) {
        case 0:
            t.owner = t.bar = t.text = t.count = 0;
            t.flags = 0;
            return 0;
        // The size follows the group count: 3 groups make 20 + 3 * 4 = 32 bytes. A negative count
        // is taken as 0.
        case 5:
            return static_cast<int32_t>(sizeof(Toggle) +
                                        sizeof(Group) * static_cast<size_t>(std::max<int16_t>(t.count, 0)));
        case 9: return 0;
        case kTglCreate: {
            const int16_t* p = static_cast<const int16_t*>(a);
            t.owner = p[0];
            t.text = p[1];
            t.count = p[2];
            t.flags = 0;
            // This writes behind the fixed part, so the record must have been allocated for count
            // groups, as TED_TGL_MEN does.
            for (int16_t i = 0; i < t.count; ++i) groups_of(t)[i] = Group{0, 0};
            return 0;
        }
        case kTglSetBits:
        case kTglGetBits: {
            const int16_t i = *static_cast<int16_t*>(a);
            if (i < 1 || i > t.count) return -1;
            uint16_t& bits = groups_of(t)[i - 1].bits;
            if (message == kTglSetBits)
                bits = static_cast<uint16_t>(*static_cast<int16_t*>(b));
            else
                *static_cast<int16_t*>(b) = static_cast<int16_t>(bits);
            // Setting bits from the program does not raise the flag; only a switch in the key
            // message does.
            return message == kTglGetBits ? (t.flags & 1) : 0;
        }
        case kTglOwner: {
            if (t.owner <= 0) t.owner = *static_cast<int16_t*>(a);
            return 0;
        }
        case velk::table::kSrcMenuHandle: {
            t.bar = *static_cast<int16_t*>(a);
            // The owner sees the bar before the groups are set up, and its answer is dropped. One
            // failing group makes the result -1, but the others are still set up.
            to_owner(t, message, a, b);
            int16_t result = 0;
            for (int32_t i = 1; i <= t.count; ++i)
                if (set_up_group(t, i) < 0) result = -1;
            return result;
        }
        case velk::table::kSrcKey: {
            int16_t& code = *static_cast<int16_t*>(b);
            for (int16_t i = 0; i < t.count; ++i) {
                Group& g = groups_of(t)[i];
                // Without this check a group with base 0 would claim the codes 0 to 15.
                if (g.base <= 0) continue;
                const int16_t base = static_cast<int16_t>(g.base - g.base % 100);
                // For base 2300, code 2303 flips bit 3, while 2316 is left to a later group or the
                // owner. A code that was used is set to 0 for the caller.
                if (code >= base && code <= base + 15) {
                    g.bits = static_cast<uint16_t>(g.bits ^ (1u << (code - base)));
                    t.flags |= 1;
                    code = 0;
                    return 0;
                }
            }
            return to_owner(t, message, a, b);
        }
        default: return to_owner(t, message, a, b);
    }
}

// Comparing the handler address refuses handles of other kinds of objects, whose records must not
// be read as a Toggle.
Toggle* toggle_of(int16_t handle) {
    velk::addr32_t at = 0;
    if (handle < 1 || POZ_ZEIG(handle, at) < 0 || at == 0) return nullptr;
    auto* t = velk::from_addr<Toggle>(at);
    return t->head.handler == velk::to_addr(reinterpret_cast<const void*>(&handler)) ? t : nullptr;
}

}  // namespace

int16_t TED_TGL_MEN(const int16_t& owner, const int16_t& text, const int16_t& groups) {
    // At 1000 groups the record takes 4020 bytes, which still fits the 16-bit size below.
    if (groups < 0 || groups > 1000) return -1;
    const PozHandler h = handler;
    const int16_t reserved = 0, flags = 0, window = 0;
    const int16_t size = static_cast<int16_t>(sizeof(Toggle) + sizeof(Group) * static_cast<size_t>(groups));
    const int16_t handle = POZ_NEU(reserved, h, flags, window, size);
    if (handle < 0) return -1;
    int16_t p[3] = {owner, text, groups}, zero = 0;
    POZ_CALL(kTglCreate, handle, p, &zero);
    return handle;
}

int16_t TED_TGL_SET(const int16_t& handle, const int16_t& group, const int16_t& bits) {
    if (toggle_of(handle) == nullptr || group < 1) return -1;
    int16_t g = group, b = bits;
    return static_cast<int16_t>(POZ_CALL(kTglSetBits, handle, &g, &b));
}

int16_t TED_TGL_GET(const int16_t& handle, const int16_t& group, int16_t& bits) {
    // On failure the caller gets 0 in bits along with the -1.
    bits = 0;
    if (toggle_of(handle) == nullptr || group < 1) return -1;
    int16_t g = group, b = 0;
    const int16_t r = static_cast<int16_t>(POZ_CALL(kTglGetBits, handle, &g, &b));
    if (r >= 0) bits = b;
    return r;
}

int16_t TED_TGL_EIN(const int16_t& handle, const int16_t& bar) {
    if (toggle_of(handle) == nullptr) return -1;
    int16_t a = bar, b = 0;
    return static_cast<int16_t>(POZ_CALL(int16_t{263}, handle, &a, &b));
}

// The caller's own key is handed on by address, so a change made while handling the message
// reaches the caller.
int16_t TED_TGL_TAS(const int16_t& handle, int16_t& key) {
    if (toggle_of(handle) == nullptr) return -1;
    int16_t a = 0;
    return static_cast<int16_t>(POZ_CALL(int16_t{240}, handle, &a, &key));
}

int16_t TED_TGL_THDL(const int16_t& handle, const int16_t& owner) {
    if (toggle_of(handle) == nullptr) return -1;
    int16_t a = owner, b = 0;
    POZ_CALL(kTglOwner, handle, &a, &b);
    // Answers 0 even when an owner was already set and the new one was ignored.
    return 0;
}

int16_t TED_TGL_END(const int16_t& handle) {
    if (toggle_of(handle) == nullptr) return -1;
    return POZ_LOE(handle) < 0 ? int16_t{-1} : int16_t{0};
}
