// CNFLOES: the user marks records of a configuration file in a table; the
// marked ones are deleted from the file's directory. Dead space stays for
// the compaction.
#include "velk/cnfloes.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "block/stb.h"
#include "filesys/fileio.h"
#include "screen/registry.h"
#include "velk/cnf.h"
#include "velk/le.h"
#include "velk/msgbox.h"
#include "velk/stbedit.h"
#include "velk/texts.h"

namespace {

constexpr int16_t kLayout = 19110;
constexpr int16_t kMsgDeleted = 19112;
constexpr int16_t kMsgAsk = 19113;
constexpr int16_t kDescriptions = 19180;
constexpr int16_t kRowLength = 30;
constexpr uint32_t kMaxEntries = 500;

#pragma pack(push, 1)
struct Row {
    uint16_t number;
    int16_t length;
    uint32_t offset;
    char description[20];
    uint16_t flags;
};
#pragma pack(pop)
static_assert(sizeof(Row) == kRowLength, "deletion table row");

// The used directory entries of the open file, held in place: the dialog
// takes no memory of its own, so it has no refusal to answer.
struct Directory {
    std::array<CnfEntry, kMaxEntries> entry{};
    uint32_t count = 0;
};

// False when the header or directory cannot be read whole: a directory
// that could not be read is never shown as one without records.
bool directory(int16_t handle, Directory& out) {
    out.count = 0;
    uint8_t head[16] = {};
    const int32_t zero = 0, sixteen = 16;
    if (FILESYS_DLES4(handle, zero, velk::to_addr(head), sixteen) != 16) return false;
    const uint32_t count = std::min<uint32_t>(velk::get_le16(head + 2), kMaxEntries);
    if (count == 0) return true;
    std::array<uint8_t, kMaxEntries * 8> raw{};
    const auto bytes = static_cast<int32_t>(count * 8);
    if (FILESYS_DLES4(handle, sixteen, velk::to_addr(raw.data()), bytes) != bytes) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = raw.data() + 8 * i;
        const CnfEntry e{velk::get_le16(p), velk::get_i16(p + 2), velk::get_le32(p + 4)};
        if (e.number != 0) out.entry[out.count++] = e;
    }
    return true;
}

int16_t box(int16_t kind, int16_t n, int32_t count) {
    char insert[16];
    std::snprintf(insert, sizeof insert, "%d", static_cast<int>(count));
    const int16_t position = 0, help = -1, object = 0, length = static_cast<int16_t>(std::strlen(insert));
    return MLD_ALLG(kind, position, n, insert, static_cast<int32_t>(std::strlen(insert)), length, help, object);
}

}  // namespace

int16_t CNFLOES(const int16_t& kind) {
    const int16_t handle = CNFAUF(kind);
    if (handle < 1) return handle;
    Directory entries;
    if (!directory(handle, entries)) {
        // nothing was changed: the read's failure is the answer.
        (void)CNFZU(kind);
        return static_cast<int16_t>(-300 - kind);
    }
    const int16_t none = 0, key_type = 1, key_length = 2;
    const int16_t table = STB_NEU(none, "", 0, kRowLength, key_type, key_length, none, none);
    if (table < 0) {
        // nothing was changed yet: the failure is the answer.
        (void)CNFZU(kind);
        return table;
    }
    for (uint32_t i = 0; i < entries.count; ++i) {
        const CnfEntry& e = entries.entry[i];
        Row r{};
        r.number = e.number;
        r.length = e.length;
        r.offset = e.offset;
        std::memset(r.description, ' ', sizeof r.description);
        // The dialog's own list: a row missing is not offered, nothing is lost.
        (void)STB_SHR(table, none, velk::to_addr(&r));
    }
    // The descriptions of the records this system knows.
    std::array<uint8_t, 2200> items{};
    const int16_t offset = 0, size = 2200;
    const int16_t got = PTX_LESB(static_cast<int16_t>(kDescriptions + kind), offset, items.data(), size);
    for (int32_t i = 0; got > 0 && (i + 1) * 22 <= got; ++i) {
        const uint8_t* p = items.data() + i * 22;
        Row r{};
        r.number = velk::get_le16(p);
        const int16_t at = STB_SUCH(table, velk::to_addr(&r.number));
        if (at <= 0 || STB_LES(table, at, velk::to_addr(&r)) < 0) continue;
        std::memcpy(r.description, p + 2, sizeof r.description);
        (void)STB_SHR(table, at, velk::to_addr(&r));  // a description in the dialog's own list only
    }
    int16_t current = 1;
    const int16_t mode = 7;
    const int16_t result = STB_TED(mode, table, kLayout, current);
    if (result != 27) {
        // The table's rows are the directory's entries: at most kMaxEntries.
        std::array<uint16_t, kMaxEntries> marked{};
        uint32_t count = 0;
        const int16_t n = STB_INFO(table, int16_t{7});
        for (int32_t i = 1; i <= n && count < kMaxEntries; ++i) {
            Row r{};
            if (STB_LES(table, i, velk::to_addr(&r)) >= 0 && (r.flags & 1) != 0) marked[count++] = r.number;
        }
        if (count > 0 && box(velk::msgbox::kKindQuestion, kMsgAsk, static_cast<int32_t>(count)) == 0) {
            int32_t deleted = 0;
            for (uint32_t i = 0; i < count; ++i) {
                const int16_t record = static_cast<int16_t>(marked[i]), zero = 0;
                if (CNF_SHR(kind, record, velk::addr32_t{0}, zero) >= 0) ++deleted;
            }
            box(int16_t{3}, kMsgDeleted, deleted);
        }
    }
    (void)result;
    (void)STB_ZU(int16_t{9}, table);  // the dialog's own list: nothing of it is stored
    const int16_t closed = POZ_LOE(table);
    // Deletions are written when made; a close that fails is still told.
    // CNFZU answers the close's own result, the positive 6 when it failed.
    const int16_t shut = CNFZU(kind);
    if (shut != 0) return shut > 0 ? static_cast<int16_t>(-shut) : shut;
    return closed;
}
