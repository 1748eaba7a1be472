// Remembered entry lists. The object's buffer is one heap block of
// maximum x width + 8 bytes: the 8-byte head of the stored record, then the
// entries back to back, entry 1 the most recent. The record's entries
// address points behind the head.
//
// A stored list is taken only when its width equals the defined one and its
// count is positive; it is read into a scratch buffer first, so a record of
// another shape never leaves its bytes in the list. A list that could not be
// read (read error, memory refused) is not "none": the object works with an
// empty list but never writes it over the stored one.
#include "velk/remember.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "block/heap.h"
#include "screen/registry.h"
#include "velk/cnf.h"
#include "velk/le.h"

namespace velk::remember {
namespace {

constexpr int16_t kMsgDefine = 200;
constexpr int16_t kMsgList = 205;
constexpr int16_t kMsgRemember = 210;
constexpr int kHead = 8;
constexpr int kMaxRecord = 32767;  // a configuration record's limit
constexpr uint16_t kWindowBound = 2;
// Kept in the flag word beside the caller's bit 0: the stored list could not
// be read, so the deletion must not write over it.
constexpr int16_t kUnread = static_cast<int16_t>(0x8000);

// The definition sent with message 200 (18 bytes): it lands on the record
// from the caller word on.
#pragma pack(push, 2)
struct Definition {
    int16_t caller, kind, record;
    uint8_t zero[6];
    int16_t maximum, width, flags;
};
#pragma pack(pop)
static_assert(sizeof(Definition) == 18, "list definition layout");

int16_t no_list_field(void*, void*, const char*, int16_t, int16_t) { return -1; }
ListFieldHook g_list_field = no_list_field;

int16_t default_read(int16_t kind, int16_t record, void* buffer, int16_t length) {
    return CNFLES(kind, record, buffer, length);
}
int16_t default_write(int16_t kind, int16_t record, const void* buffer, int16_t length) {
    return CNFSHR(kind, record, buffer, length);
}
RecordRead g_read = default_read;
RecordWrite g_write = default_write;

int32_t buffer_size(const ListRecord& r) { return int32_t{r.maximum} * r.width + kHead; }

char* entry(ListRecord& r, int i) {  // 1-based
    return velk::from_addr<char>(r.entries) + static_cast<std::ptrdiff_t>(i - 1) * r.width;
}

int16_t define(ListRecord& r, const Definition& d) {
    std::memcpy(&r.caller, &d, sizeof d);
    r.flags = static_cast<int16_t>(r.flags & ~kUnread);
    r.entries = 0;
    r.count = 0;
    if (r.maximum < 1 || r.width < 1 || buffer_size(r) > kMaxRecord) return -1;
    const int32_t size = buffer_size(r);
    velk::addr32_t block = 0;
    if (const int32_t st = HEAP_ALLO4(size, block); st != 0) return static_cast<int16_t>(st);
    auto* bytes = velk::from_addr<uint8_t>(block);
    std::memset(bytes, 0, static_cast<size_t>(size));
    if ((r.flags & 1) == 0) std::memset(bytes + kHead, ' ', static_cast<size_t>(size - kHead));
    r.entries = block + kHead;

    velk::addr32_t scratch = 0;
    if (HEAP_ALLO4(size, scratch) != 0) {
        r.flags = static_cast<int16_t>(r.flags | kUnread);
        return 0;
    }
    const uint8_t* stored = velk::from_addr<uint8_t>(scratch);
    const int16_t got = read_record(r.kind, r.record, velk::from_addr<uint8_t>(scratch), static_cast<int16_t>(size));
    if (got < 0) r.flags = static_cast<int16_t>(r.flags | kUnread);
    if (got >= kHead) {
        const int16_t count = get_i16(stored);
        const int16_t width = get_i16(stored + 4);
        if (count > 0 && width == r.width) {
            // Only entries that were actually read count.
            const int16_t in_record = static_cast<int16_t>((got - kHead) / r.width);
            r.count = std::min({count, r.maximum, in_record});
            std::memcpy(bytes + kHead, stored + kHead, static_cast<size_t>(r.count) * static_cast<size_t>(r.width));
        }
    }
    HEAP_FREE(scratch);
    return 0;
}

int16_t remember_entry(ListRecord& r, const char* text) {
    if (r.entries == 0 || r.maximum < 1) return -1;
    int i = r.count + 1;
    for (int k = 1; k <= r.count; ++k) {
        if (std::memcmp(entry(r, k), text, static_cast<size_t>(r.width)) == 0) {
            i = k;
            break;
        }
    }
    if (i > 1) {
        if (i > r.count) {
            i = r.maximum;
            if (r.count < r.maximum) ++r.count;
        }
        std::memmove(entry(r, 2), entry(r, 1), static_cast<size_t>(i - 1) * static_cast<size_t>(r.width));
    }
    std::memcpy(entry(r, 1), text, static_cast<size_t>(r.width));
    r.count = std::max<int16_t>(r.count, 1);
    return 0;
}

void deleted(ListRecord& r) {
    if (r.entries == 0) return;
    const velk::addr32_t block = r.entries - kHead;
    if (r.count > 0 && (r.flags & kUnread) == 0) {
        auto* head = velk::from_addr<uint8_t>(block);
        put_le16(head, static_cast<uint16_t>(r.count));
        put_le16(head + 2, static_cast<uint16_t>(r.maximum));
        put_le16(head + 4, static_cast<uint16_t>(r.width));
        put_le16(head + 6, 0);
        write_record(r.kind, r.record, head, static_cast<int16_t>(buffer_size(r)));
    }
    HEAP_FREE(block);
    r.entries = 0;
    r.count = 0;
}

int32_t list_handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return static_cast<int32_t>(sizeof(ListRecord));
    auto& r = *static_cast<ListRecord*>(record);
    switch (message) {
        case screen::kPozMsgCreated:
            r.entries = 0;
            r.count = 0;
            return 0;
        case screen::kPozMsgDeleted: deleted(r); return 0;
        case kMsgDefine:
            if (a == nullptr) return -1;
            return define(r, *static_cast<const Definition*>(a));
        case kMsgList:
            if (r.entries == 0) return -1;
            return g_list_field(a, b, velk::from_addr<char>(r.entries), r.count, r.width);
        case kMsgRemember:
            if (a == nullptr) return -1;
            return remember_entry(r, static_cast<const char*>(a));
        default: return 0;
    }
}

}  // namespace

void set_list_field_hook(ListFieldHook hook) { g_list_field = hook ? hook : no_list_field; }

void set_record_reader(RecordRead fn) { g_read = fn ? fn : default_read; }
void set_record_writer(RecordWrite fn) { g_write = fn ? fn : default_write; }
int16_t read_record(int16_t kind, int16_t record, void* buffer, int16_t length) {
    return g_read(kind, record, buffer, length);
}
int16_t write_record(int16_t kind, int16_t record, const void* buffer, int16_t length) {
    return g_write(kind, record, buffer, length);
}

}  // namespace velk::remember

using namespace velk::remember;

int16_t EDM_CNF(const int16_t& caller, const int16_t& kind, const int16_t& record, const int16_t& maximum,
                const int16_t& width, const int16_t& flags) {
    const int16_t reserved = 0, obj_flags = kWindowBound, window = 0, size = 0;
    const PozHandler handler = list_handler;
    const int16_t handle = POZ_NEU(reserved, handler, obj_flags, window, size);
    if (handle <= 0) return handle;
    Definition d{caller, kind, record, {}, maximum, width, flags};
    int16_t zero = 0;
    const auto st = static_cast<int16_t>(POZ_CALL(kMsgDefine, handle, &d, &zero));
    if (st < 0) {
        POZ_LOE(handle);
        return st;
    }
    return handle;
}

int16_t EDM_LIST(const int16_t&, const int16_t& handle, void* position, void* word) {
    return static_cast<int16_t>(POZ_CALL(kMsgList, handle, position, word));
}

int16_t EDM_MERK(const int16_t&, const int16_t& handle, const char* entry_text, int32_t entry_len, const int16_t&) {
    velk::addr32_t addr = 0;
    if (POZ_ZEIG(handle, addr) != 0 || addr == 0) return screen::kPozUnknown;
    const auto& r = *velk::from_addr<ListRecord>(addr);
    const PozHandler mine = list_handler;
    if (r.handler != static_cast<velk::addr32_t>(reinterpret_cast<uintptr_t>(mine)) || r.width < 1) return -1;
    // The object compares and copies width bytes: give it exactly that many.
    std::vector<char> padded(static_cast<size_t>(r.width), ' ');
    std::memcpy(padded.data(), entry_text, static_cast<size_t>(std::clamp<int32_t>(entry_len, 0, r.width)));
    int16_t zero = 0;
    return static_cast<int16_t>(POZ_CALL(kMsgRemember, handle, padded.data(), &zero));
}
