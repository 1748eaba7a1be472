// Block stacks. The stack's bytes are bytes 0 .. top-1 of its block set;
// top only advances after a successful write and only falls when the bytes
// were read (or dropped on purpose), so top never covers bytes that are
// not there. A set number below 0 records a failed first open and is never
// retried.
#include "block/stack.h"

#include <cstring>
#include <string>
#include <string_view>

#include "block/blockfile.h"
#include "block/blocks.h"
#include "internal.h"
#include "screen/registry.h"

namespace block {

namespace {

constexpr int16_t kRecordSize = 28;
constexpr int kNameField = 10;
constexpr int16_t kMsgName = 100, kMsgPush = 101, kMsgPop = 102, kMsgWindow = 110, kMsgSetUser = 111, kMsgGetUser = 112;
constexpr int kTxtPush = 21580;
constexpr int kTxtPop = 21581;
constexpr int kTxtStackError = 21582;
constexpr char kCommonName[] = "BLS_COM";
constexpr char kMark[4] = {'B', 'L', 'S', 'C'};
constexpr int kMarkSize = 6;

#pragma pack(push, 2)
struct StackRecord {
    screen::PozHeader head;
    char name[kNameField];
    int16_t set;
    int32_t top;
    int16_t user;
};
#pragma pack(pop)
static_assert(sizeof(StackRecord) == kRecordSize, "block stack object record");

template <typename T>
T& arg(void* p) {
    return *static_cast<T*>(p);
}

std::string trace(int text, const StackRecord& s, velk::addr32_t address, int count) {
    return stbprot::text(text) + detail::fmt_int(s.set, 6) + detail::fmt_int(s.top, 11) + stbprot::hex(address) +
           detail::fmt_int(count, 7);
}

int32_t push(StackRecord& s, velk::addr32_t data, int16_t count) {
    if (s.set == 0) {
        const int16_t zero = 0;
        s.set = BLKDAUF(zero, "", 0);
        s.top = 0;
        if (s.set < 0) return s.set;
    }
    if (s.set < 0) return s.set;
    if (count < 0) return 0;
    detail::quietly([&] { stbprot::line(trace(kTxtPush, s, data, count)); });
    const int16_t set = s.set;
    const int32_t top = s.top;
    const int16_t rc = BLK_DSHR(set, top, data, count);
    if (rc >= 0) s.top = top + count;
    return rc;
}

int32_t pop(StackRecord& s, velk::addr32_t target, int16_t count) {
    if (s.set <= 0) return -1;
    if (count < 0 || s.top - count < 0) return 0;
    s.top -= count;
    detail::quietly([&] { stbprot::line(trace(kTxtPop, s, target, count)); });
    if (target == 0) return 0;
    const int16_t set = s.set;
    const int32_t top = s.top;
    const int16_t rc = BLK_DLES(set, top, target, count);
    if (rc < 0) s.top += count;  // nothing was read: the bytes stay on the stack
    return rc;
}

int32_t stack_handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return kRecordSize;
    StackRecord& s = *static_cast<StackRecord*>(record);
    switch (message) {
        case screen::kPozMsgCreated:
            s.name[0] = '\0';
            std::memset(s.name + 1, ' ', kNameField - 1);
            s.set = 0;
            s.top = 0;
            s.user = 0;
            return 0;
        case screen::kPozMsgDeleted:
            if (s.set > 0) {
                const int16_t mode = 2, set = s.set;
                // a stack lives in work memory only: closed unwritten, nothing is kept.
                (void)BLKDZU(mode, set);
            }
            s.set = 0;
            return 0;
        case kMsgName: {
            int16_t n = arg<int16_t>(b);
            if (n > kNameField) n = kNameField;
            if (n > 0) std::memcpy(s.name, a, static_cast<size_t>(n));
            return 0;
        }
        case kMsgPush: return push(s, arg<velk::addr32_t>(a), arg<int16_t>(b));
        case kMsgPop: return pop(s, arg<velk::addr32_t>(a), arg<int16_t>(b));
        case kMsgWindow: s.head.window = arg<int16_t>(b); return 0;
        case kMsgSetUser: s.user = arg<int16_t>(b); return 0;
        case kMsgGetUser: arg<int16_t>(b) = s.user; return 0;
        default: return 0;
    }
}

const PozHandler kStackHandler = stack_handler;

int16_t send(int16_t message, int16_t handle, void* a, void* b) {
    return static_cast<int16_t>(POZ_CALL(message, handle, a, b));
}

// Creates a stack object; a named one gets at most nine characters so that
// its name stays zero-terminated inside the field.
int16_t create(std::string_view name) {
    const int16_t zero = 0;
    const int16_t flags = name.empty() ? 0 : screen::kPozNamed;
    const int16_t h = POZ_NEU(zero, kStackHandler, flags, zero, zero);
    if (h < 0 || name.empty()) return h;
    char field[kNameField] = {};
    std::memcpy(field, name.data(), name.size() < kNameField ? name.size() : kNameField - 1);
    int16_t n = kNameField;
    send(kMsgName, h, field, &n);
    return h;
}

StackRecord* stack(int16_t handle) {
    velk::addr32_t a = 0;
    if (POZ_ZEIG(handle, a) != 0) return nullptr;
    return velk::from_addr<StackRecord>(a);
}

// The stack of a common area: its own "BLS_COM" object, found by the key.
int16_t common_stack(int16_t key) {
    const int16_t mode = 3;
    return POZ_HAND(mode, kCommonName, sizeof kCommonName, key);
}

int16_t user_word(int16_t h) {
    int16_t value = 0, zero = 0;
    send(kMsgGetUser, h, &zero, &value);
    return value;
}

void set_user_word(int16_t h, int16_t value) {
    int16_t zero = 0;
    send(kMsgSetUser, h, &zero, &value);
}

int16_t enter(velk::addr32_t area, int16_t length, int16_t key) {
    int16_t h = common_stack(key);
    int16_t result = 0;
    if (h <= 0) {
        h = create(kCommonName);
        if (h < 0) return h;
        int16_t zero = 0, window = key;
        send(kMsgWindow, h, &zero, &window);
    } else {
        const int16_t saved = user_word(h);
        if (saved >= 0) {
            // The mark goes on only over bytes that are there: a mark over
            // a refused push would hand the next leave another call's bytes.
            velk::addr32_t data = area;
            int16_t count = saved;
            result = send(kMsgPush, h, &data, &count);
            if (result < 0) return result;
            uint8_t mark[kMarkSize];
            std::memcpy(mark, kMark, 4);
            std::memcpy(mark + 4, &saved, 2);
            data = velk::to_addr(mark);
            count = kMarkSize;
            result = send(kMsgPush, h, &data, &count);
            if (result < 0) {
                velk::addr32_t drop = 0;
                count = saved;
                send(kMsgPop, h, &drop, &count);  // the stack stays as it was
                return result;
            }
        }
    }
    set_user_word(h, length);
    return result;
}

int16_t leave(velk::addr32_t area, int16_t length, int16_t key) {
    const int16_t h = common_stack(key);
    if (h <= 0) return h;
    uint8_t mark[kMarkSize] = {'-', '-', '-', '-', 0, 0};
    velk::addr32_t target = velk::to_addr(mark);
    int16_t count = kMarkSize;
    send(kMsgPop, h, &target, &count);
    if (std::memcmp(mark, "----", 4) == 0) {
        set_user_word(h, -1);
        return 0;
    }
    int16_t saved = 0;
    std::memcpy(&saved, mark + 4, 2);
    // The saved contents go back into this area only when they fit it.
    if (std::memcmp(mark, kMark, 4) != 0 || saved < 0 || saved > length) {
        stbprot::line(stbprot::text(kTxtStackError) + stbprot::hex(area));
        if (StackRecord* s = stack(h)) s->top += kMarkSize;  // leave the stack as it was
        return -1;
    }
    target = area;
    const int16_t rc = send(kMsgPop, h, &target, &saved);
    if (rc < 0) {
        // Not read: the bytes stayed on the stack, their mark goes back on.
        if (StackRecord* s = stack(h)) s->top += kMarkSize;
        return rc;
    }
    set_user_word(h, saved);
    return rc;
}

}  // namespace
}  // namespace block

using namespace block;

int16_t BLS_INI(const int16_t&, const char* name, int32_t name_len) {
    const size_t limit = name_len < 0 ? 0 : static_cast<size_t>(name_len < kNameField ? name_len : kNameField);
    const std::string proper = name == nullptr ? std::string() : std::string(name, strnlen(name, limit));
    if (!proper.empty()) {
        const int16_t any_window = 0;
        const int16_t found = POZ_HAND(any_window, proper.c_str(), static_cast<int32_t>(proper.size() + 1), any_window);
        if (found > 0) return found;
    }
    return create(proper);
}

int16_t BLS_PUSH(const int16_t& handle, const velk::addr32_t& data, const int16_t& count) {
    velk::addr32_t d = data;
    int16_t n = count;
    return send(kMsgPush, handle, &d, &n);
}

int16_t BLS_POP(const int16_t& handle, const velk::addr32_t& target, const int16_t& count) {
    velk::addr32_t t = target;
    int16_t n = count;
    return send(kMsgPop, handle, &t, &n);
}

int16_t BLS_COMMON(const int16_t& mode, void* area, void* end) {
    const velk::addr32_t start =
        (mode & kBlsAreaIsVariable) ? *static_cast<velk::addr32_t*>(area) : velk::to_addr(area);
    int32_t length =
        (mode & kBlsEndIsLength) ? *static_cast<int16_t*>(end) : static_cast<int32_t>(velk::to_addr(end) - start);
    if (length < 0) length = 0;
    if (length > 0x7fff) length = 0x7fff;
    const int16_t key = static_cast<int16_t>(start >> 16);
    switch (mode & 0xf) {
        case kBlsEnter: return enter(start, static_cast<int16_t>(length), key);
        case kBlsLeave: return leave(start, static_cast<int16_t>(length), key);
        case kBlsSetLength: {
            const int16_t h = common_stack(key);
            if (h > 0) set_user_word(h, static_cast<int16_t>(length));
            return 0;
        }
        default: return 0;
    }
}
