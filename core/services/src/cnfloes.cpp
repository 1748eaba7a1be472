// CNFLOES: the user marks records of a configuration file in a table; the
// marked ones are deleted from the file's directory. Dead space stays for
// the compaction.
#include "velk/cnfloes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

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

// The used directory entries of the open file (nothing when the header or
// directory cannot be read whole).
std::vector<CnfEntry> directory(int16_t handle) {
    uint8_t head[16] = {};
    const int32_t zero = 0, sixteen = 16;
    if (FILESYS_DLES4(handle, zero, velk::to_addr(head), sixteen) != 16) return {};
    const uint32_t count = std::min<uint32_t>(velk::get_le16(head + 2), kMaxEntries);
    std::vector<uint8_t> raw(count * 8);
    const int32_t bytes = static_cast<int32_t>(raw.size());
    if (count == 0 || FILESYS_DLES4(handle, sixteen, velk::to_addr(raw.data()), bytes) != bytes) return {};
    std::vector<CnfEntry> out;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = raw.data() + 8 * i;
        const CnfEntry e{velk::get_le16(p), velk::get_i16(p + 2), velk::get_le32(p + 4)};
        if (e.number != 0) out.push_back(e);
    }
    return out;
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
    const std::vector<CnfEntry> entries = directory(handle);
    const int16_t none = 0, key_type = 1, key_length = 2;
    const int16_t table = STB_NEU(none, "", 0, kRowLength, key_type, key_length, none, none);
    if (table < 0) {
        // nothing was changed yet: the failure is the answer.
        (void)CNFZU(kind);
        return table;
    }
    for (const CnfEntry& e : entries) {
        Row r{};
        r.number = e.number;
        r.length = e.length;
        r.offset = e.offset;
        std::memset(r.description, ' ', sizeof r.description);
        // The dialog's own list: a row missing is not offered, nothing is lost.
        (void)STB_SHR(table, none, velk::to_addr(&r));
    }
    // The descriptions of the records this system knows.
    std::vector<uint8_t> items(2200);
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
        std::vector<uint16_t> marked;
        const int16_t n = STB_INFO(table, int16_t{7});
        for (int32_t i = 1; i <= n; ++i) {
            Row r{};
            if (STB_LES(table, i, velk::to_addr(&r)) >= 0 && (r.flags & 1) != 0) marked.push_back(r.number);
        }
        if (!marked.empty() && box(velk::msgbox::kKindQuestion, kMsgAsk, static_cast<int32_t>(marked.size())) == 0) {
            int32_t deleted = 0;
            for (uint16_t number : marked) {
                const int16_t record = static_cast<int16_t>(number), zero = 0;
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
