// Path lists: signed 16-bit record numbers, no header, ended by the file's
// end or an entry 0. Opened and closed on every call, so any order works.
#include "kanal/pathlist.h"

#include <cstring>
#include <string>

#include "block/blockfile.h"
#include "block/blocks.h"
#include "filesys/fileio.h"
#include "kanal/frame.h"
#include "kanal/geometry.h"
#include "velk/strutil.h"

namespace {

constexpr int16_t kPastEnd = -240;

void report(const std::string& name, const char* tag) {
    DOS_ERROR(name.data(), static_cast<int32_t>(name.size()), tag, static_cast<int32_t>(std::strlen(tag)), int16_t{-1});
}

// Entry n (from 1) of the open list; 0 behind its end. False on a read error.
bool entry(int16_t set, int32_t n, int16_t& value) {
    value = 0;
    const int32_t position = 2 * (n - 1);
    if (position < 0 || position > 2 * 32767) return false;
    int16_t v = 0;
    const int16_t got = BLK_DLES(set, position, velk::to_addr(&v), int16_t{2});
    if (got == kPastEnd || got == 0) return true;
    if (got < 0) return false;
    if (got == 2) value = v;
    return true;
}

}  // namespace

namespace kanal {
std::string path_list_name(int16_t network) {
    char name[13];
    VLKNAM(int16_t{0}, "TLS", 3, network, int16_t{0}, name, sizeof name);
    return std::string(name, strnlen(name, sizeof name));
}
}  // namespace kanal

void S_LISTE(const int16_t& mode, const int16_t& n, const VS& header, int16_t& record, IS& first, IS& second,
             int16_t& status) {
    status = 0;
    record = 0;
    if (n < 1) {
        status = -4;
        return;
    }
    std::string name = kanal::path_list_name(header.NETZ);
    if (FILEXI(name.data(), static_cast<int32_t>(name.size())) == 0) {
        report(name, "SL_07");
        status = -3;
        return;
    }
    const int16_t set = BLKDAUF(int16_t{2}, name.data(), static_cast<int32_t>(name.size()));
    if (set <= 0) {
        report(name, "SL_05");
        status = -2;
        return;
    }
    int16_t here = 0, next = 0;
    if (!entry(set, n, here) || !entry(set, n + 1, next)) {
        report(name, "SL_08");
        status = -4;
    } else {
        if (next == 0) {
            if (mode == 1 || mode == 1022 || mode == 1026) {
                status = 1;
            } else {
                (void)BLKDZU(int16_t{2}, set);  // read only: nothing to write
                return;
            }
        }
        record = here;
        if (record <= 0) {
            record = 0;
            status = 1;
            std::memset(&first, 0, sizeof first);
            std::memset(&second, 0, sizeof second);
        } else if (!kanal::read_record(header.LUN, record, first) ||
                   (next > 0 && !kanal::read_record(header.LUN, next, second))) {
            DOS_ERROR("BLK_DLES", 8, "SL_10", 5, int16_t{-1});
            status = 5;
        }
    }
    (void)BLKDZU(int16_t{2}, set);  // read only: nothing to write
}

void LIS_DEL() {
    char pattern[] = "TLS?????.VLK";
    int16_t ignored = 0;
    const uint32_t search = ENTRY_AUF(ignored, pattern, sizeof pattern - 1);
    if (search == 0) return;
    FilesysDirEntry e{};
    while (ENTRY_SUCH(search, e) == 0) {
        std::string name(e.name, strnlen(e.name, sizeof e.name));
        if (C_UNLINK(name.data(), static_cast<int32_t>(name.size())) != 0) report(name, "LIS_D01");
    }
    (void)ENTRY_ZU(search);  // ends a walk of names; each deletion was checked
}
