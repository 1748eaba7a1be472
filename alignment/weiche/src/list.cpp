// The sorted turnout list and the opening of the turnout files for other
// libraries. The list is derived from PWEICHEN.MD7 and rebuilt whenever it
// does not match it; filling it sets the turnout count of the file to the
// list's, never below the turnout records the file holds.
#include "weiche/list.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "block/mdb.h"
#include "block/stb.h"
#include "dindex/dindex.h"
#include "filesys/fileio.h"
#include "geom_internal.h"
#include "screen/registry.h"
#include "state.h"
#include "velk/exec_info.h"
#include "velk/le.h"
#include "velk/progress.h"
#include "velk/ptext_screen.h"
#include "velk/texts.h"
#include "weiche/designation.h"
#include "weiche/files.h"
#include "weiche/fitting.h"
#include "weiche/marker.h"

namespace weiche {
namespace {

constexpr int16_t kTxtSorting = 7803;
constexpr int16_t kTxtListDescription = 7804;
constexpr int16_t kRecordLength = 128;
constexpr int16_t kKeyType = 2;
constexpr int16_t kKeyLength = 14;
constexpr int16_t kAppendix = 8;
constexpr int16_t kStbCount = 7;
constexpr int16_t kKeyExists = -804;
constexpr int kSuffixes = 52;
constexpr char kListName[] = "PWEICHEN.STB";
constexpr int32_t kListNameLength = 12;

bool file_exists(const char* name, int32_t length) {
    std::string copy(name, static_cast<size_t>(length));
    return FILEXI(copy.data(), length) == 1;
}

void delete_file(const char* name, int32_t length) {
    std::string copy(name, static_cast<size_t>(length));
    // A list left behind is checked against the turnout file when opened.
    (void)C_UNLINK(copy.data(), length);
}

std::string right(const std::string& text, int width) {
    if (static_cast<int>(text.size()) >= width) return text.substr(text.size() - static_cast<size_t>(width));
    return std::string(static_cast<size_t>(width) - text.size(), ' ') + text;
}

std::string number_text(int value, int width) {
    std::string s = std::to_string(value);
    if (static_cast<int>(s.size()) > width) return std::string(static_cast<size_t>(width), '*');
    return right(s, width);
}

std::string sort_key(const Pwei& r) {
    if (!blank_number(r)) {
        std::string number(r.wenr, 6);
        const size_t first = number.find_first_not_of(" \0", 0, 2);
        const size_t last = number.find_last_not_of(" \0", std::string::npos, 2);
        number = number.substr(first, last - first + 1);
        return "   " + right(number, 6) + "     ";
    }
    return "  " + number_text(r.weanrs, 3) + "-" + number_text(std::abs(r.weanrz), 3) + "     ";
}

std::string version_text() {
    char version[kAppendix];
    std::memset(version, ' ', sizeof version);
    PRGVER(version, kAppendix, int16_t{1});
    return std::string(version, kAppendix);
}

void clearance_tables_prepare() { GZERW_INI(); }
void clearance_tables_release() { GZERW_END(); }

// Whether an open table has the list's record, key and appendix.
bool is_list(int16_t handle) {
    return STB_INFO(handle, int16_t{3}) == kRecordLength && (STB_INFO(handle, int16_t{4}) & 0xff) == kKeyType &&
           STB_INFO(handle, int16_t{5}) == kKeyLength && STB_INFO(handle, int16_t{6}) == 0 &&
           STB_INFO(handle, int16_t{8}) == kAppendix;
}

int16_t new_list() {
    return STB_NEU(int16_t{1}, kListName, kListNameLength, kRecordLength, kKeyType, kKeyLength, int16_t{0}, kAppendix);
}

void write_appendix(int16_t handle) {
    std::string v = version_text();
    (void)STB_AHSHR(handle, velk::to_addr(v.data()));  // a list without its version is made again
}

int32_t turnout_count() {
    int32_t count = 0;
    EW_HDRD(kProject, int16_t{2}, count);
    return count;
}

// Upper bound of records a walk over the project file can meet.
int32_t walk_bound() {
    const TurnoutFile* f = turnout_file(kProject);
    if (f->handle <= 0) return 0;
    const int32_t n = MDB_INFO(int16_t{1}, f->handle);
    return n > 0 ? n + 1 : 0;
}

void fill(int16_t progress) {
    TurnoutFile& f = *turnout_file(kProject);
    if (f.count <= 0) return;
    const int16_t handle = list_handle();
    int16_t bar = 0;
    if (progress == 1) {
        bar = PROZ_INI(int16_t{0}, f.count, int16_t{2}, int16_t{2}, int16_t{40});
        PTEXTV(int16_t{1}, int16_t{2}, kTxtSorting);
    }
    // The list is derived: one that does not match the turnout count is
    // made again when opened.
    (void)STB_ZU(int16_t{9}, handle);
    uint8_t buffer[kPweiSize];
    int16_t mode = 1;
    int32_t number = 0;
    for (int32_t i = walk_bound(); i > 0; --i) {
        const int16_t st = EW_LESP(int16_t{0}, mode, number, buffer);
        if (st == -3) continue;
        if (st != 0) break;
        enter(buffer);
        if (bar > 0) PROZ_ADD(int16_t{0}, bar, int32_t{1});
    }
    // One renumbering for the whole list instead of one per turnout.
    SET_LFD();
    if (bar > 0) {
        PROZ_ADD(int16_t{1}, bar, int32_t{0});
        PROZ_END(int16_t{0}, bar);
    }
    // The count becomes the list's, but never drops below the turnout
    // records the file holds: a turnout the list could not take stays counted.
    const int32_t listed = STB_INFO(handle, kStbCount);
    const int32_t records = MDB_INFO(int16_t{1}, f.handle);
    if (records > 0)
        f.count = std::max(listed, records - 1);
    else if (listed > f.count)
        f.count = listed;
    int16_t status = 0;
    EWZU(kProject, int16_t{2}, status);
}

}  // namespace

}  // namespace weiche

using namespace weiche;

int16_t WESORT_AUF(const int16_t& flags) {
    int16_t& handle = list_handle();
    if (file_exists(kListName, kListNameLength)) {
        const int16_t h = STB_AUF(int16_t{0}, kListName, kListNameLength);
        if (h > 0) {
            char appendix[kAppendix];
            std::memset(appendix, ' ', sizeof appendix);
            // Only a list of this shape is read: its appendix fits the buffer.
            const bool shaped = is_list(h);
            // An appendix that cannot be read stays blank: the list is made again.
            if (shaped) (void)STB_AHLES(h, velk::to_addr(appendix));
            if (shaped && std::string(appendix, kAppendix) == version_text() &&
                STB_INFO(h, kStbCount) == turnout_count()) {
                handle = h;
                return h;
            }
            if (STB_ZU(int16_t{0}, h) < 0) POZ_LOE(h);
        }
        // The list is derived from the turnout file: a stale or damaged one
        // is made again. The old file stays until the new one replaces it
        // whole, so a list that cannot be written leaves the old one.
        const int16_t n = new_list();
        if (n < 0) return n;
        handle = n;
        fill((flags & 2) ? int16_t{1} : int16_t{0});
        write_appendix(n);
        return n;
    }
    const int16_t n = new_list();
    if (n < 0) return n;
    handle = n;
    char description[40];
    std::memset(description, ' ', sizeof description);
    int16_t length = 0;
    PTZEIL(kTxtListDescription, description, sizeof description, int16_t{sizeof description}, length);
    // The description only names the derived list, a text of the table:
    // one the file index did not take leaves the list without it, and
    // nothing of the turnouts or the list is lost.
    (void)INFOTWR(int16_t{0}, kListName, kListNameLength, description, sizeof description);
    if (flags & 1) fill((flags & 2) ? int16_t{1} : int16_t{0});
    write_appendix(n);
    return n;
}

int16_t WESORT_ZU() {
    int16_t& handle = list_handle();
    if (handle <= 0) return 0;
    const bool empty = STB_INFO(handle, kStbCount) == 0;
    int16_t st = STB_ZU(int16_t{0}, handle);
    if (st < 0) return st;
    handle = 0;
    if (empty) {
        delete_file(kListName, kListNameLength);
        st = 0;
    }
    return st;
}

int16_t WSORT_HDL() { return list_handle(); }

void CREATE_NR(const void* record, char* key, int32_t key_len) {
    velk::set_field(key, key_len, sort_key(decode_pwei(record)));
}

void SET_LFD() {
    const int16_t handle = list_handle();
    if (handle <= 0) return;
    const int16_t count = STB_INFO(handle, kStbCount);
    uint8_t buffer[kRecordLength];
    for (int16_t i = 1; i > 0 && i <= count; ++i) {
        if (STB_LES(handle, i, velk::to_addr(buffer)) < 0) continue;
        velk::put_le16(buffer + 18, static_cast<uint16_t>(i));
        (void)STB_SHR(handle, i, velk::to_addr(buffer));  // a derived row: made again with the list
    }
}

void WSATZ_STB(const void* record) {
    weiche::enter(record);
    SET_LFD();
}

void weiche::enter(const void* record) {
    const int16_t handle = list_handle();
    if (handle <= 0 || record == nullptr) return;
    const Pwei r = decode_pwei(record);
    uint8_t buffer[kRecordLength] = {};
    std::string key = sort_key(r);
    int32_t number = 0;
    EW_HDRD(kProject, int16_t{3}, number);
    velk::put_le32(buffer + 14, static_cast<uint32_t>(number));
    velk::put_le16(buffer + 56, static_cast<uint16_t>(r.weanrs));
    velk::put_le16(buffer + 58, static_cast<uint16_t>(std::abs(r.weanrz)));
    const int kind = kind_of(r.wetyp);
    int16_t axis = r.weanrs;
    if (kind <= 1 && (r.weanrz < 0 || bit(r.wetyp, 14))) axis = static_cast<int16_t>(std::abs(r.weanrz));
    double s1 = 0, s2 = 0, s3 = 0;
    int16_t status = 0;
    WE_STAT(int16_t{2}, record, axis, s1, s2, s3, status);
    velk::put_f64(buffer + 60, s1);
    char text[36];
    int16_t length = 0;
    WE_BEZEI(int16_t{3}, velk::to_addr(record), text, sizeof text, length);
    std::memcpy(buffer + 20, text, sizeof text);
    std::memcpy(buffer, key.data(), kKeyLength);
    int16_t st = STB_SHR(handle, int16_t{0}, velk::to_addr(buffer));
    // A key already listed gets a letter: "a" to "z", then "A" to "Z".
    for (int i = 0; st == kKeyExists && i < kSuffixes; ++i) {
        const char letter = static_cast<char>(i < 26 ? 'a' + i : 'A' + (i - 26));
        std::string k = key.substr(0, 9) + " " + std::string(1, letter) + "   ";
        std::memcpy(buffer, k.data(), kKeyLength);
        st = STB_SHR(handle, int16_t{0}, velk::to_addr(buffer));
    }
}

int16_t OP_UNITS(const int16_t& file) {
    TurnoutFile* f = turnout_file(file);
    if (f == nullptr) return -1;
    const char* name = file == kProject ? "PWEICHEN.MD7" : "BWEICHEN.MD7";
    // A file made in this run reaches the disk when it is closed.
    if (f->handle > 0) return 1;
    if (!file_exists(name, 12)) return -1;
    int16_t status = 0;
    EWAUF(file == kProject ? int16_t{1} : int16_t{2}, status);
    if (status != 0) {
        EWDERR(file, status);
        return -1;
    }
    if (f->count <= 0) return 0;
    if (file == kProject) clearance_tables_prepare();
    return 2;
}

void CL_UNITS(const int16_t& file) {
    TurnoutFile* f = turnout_file(file);
    if (f == nullptr || f->handle <= 0) return;
    // Also after the last turnout was deleted: the table made at the open is
    // stored with the user's edits and does not outlive the file.
    if (file == kProject) clearance_tables_release();
    int16_t status = 0;
    EWZU(file, int16_t{0}, status);
    if (status != 0) EWDERR(file, status);
    f->handle = 0;
}

void DELBL(char* text, int32_t text_len, int16_t& length, const int16_t& decimals) {
    if (text == nullptr || text_len <= 0) {
        length = 0;
        return;
    }
    const int32_t field = length > 0 && length < text_len ? length : text_len;
    char kept[30];
    int n = 0, point = 0;
    for (int32_t i = 0; i < field && n < 30; ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\0') continue;
        kept[n++] = c;
        if (c == '.') point = n;
    }
    int limit = point != 0 ? point : n + 1;
    if (decimals != 0) limit += decimals + 1;
    while (n > 0 && (kept[n - 1] == '0' || kept[n - 1] == '.') && n >= limit) --n;
    std::memset(text, ' ', static_cast<size_t>(field));
    std::memcpy(text, kept, static_cast<size_t>(n));
    length = static_cast<int16_t>(n);
}
