// The file overview: the files of a project folder that match a pattern,
// each with its record of the file index, in a table window to choose
// from. The list is sorted by name, extension, change time or size, each
// ascending or descending; choosing the current order again turns it
// round. Typed characters find the first file whose name begins with them.
// While the overview is open a monitor thread watches the project and the
// system folder; its messages arrive as keys 930 and 931 and re-read the
// list on the main thread, the current file kept.
//
// A list is a memory status table of 96-byte records ordered by one of
// eight compare routines. Re-sorting builds a new table and moves the
// records into it; only a complete move replaces the old table. The sort
// order of both lists is kept in configuration record 7000 of the project.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "block/lvs.h"
#include "block/stb.h"
#include "dindex/dindex.h"
#include "filesys/dirs.h"
#include "filesys/fileio.h"
#include "filesys/fnames.h"
#include "filesys/project.h"
#include "internal.h"
#include "runtime/fmtio.h"
#include "runtime/text.h"
#include "runtime/texttables.h"
#include "screen/registry.h"
#include "screen/textout.h"
#include "velk/cnf.h"
#include "velk/dates.h"
#include "velk/exec_info.h"
#include "velk/help.h"
#include "velk/le.h"
#include "velk/menus.h"
#include "velk/msgbox.h"
#include "velk/ptext_screen.h"
#include "velk/ptv.h"
#include "velk/stbedit.h"
#include "velk/strutil.h"
#include "velk/tablewin.h"

namespace dindex {
namespace {

constexpr int16_t kTxtChanged = 385, kTxtCount = 416, kLayout = 440, kTxtHead = 442, kMenuBar = 443,
                  kEntryNewFile = 446, kEntrySystem = 447, kEntryWorking = 448, kTxtOrderWords = 449,
                  kTxtNoSystemIndex = 467, kTxtTextOnly = 471, kHelpLists = 487, kChapterOverview = 110;
constexpr int16_t kTxtNameTooLong = 22560;

// Overview flags.
enum Flags : int16_t {
    kStartOnName = 1,
    kAskPattern = 2,
    kOfferFilter = 4,
    kOnlyIfFound = 8,
    kFixedExtension = 16,
    kOfferNewFile = 32,
    kTextOnly = 64,
    kNewFileEnds = 128,
    kOfferSystem = 256,
    kSwitchInside = 512,
    kSystemFirst = 1024,
    kSystemNotation = 4096,
};

// Keys and commands.
constexpr int16_t kKeyBackspace = 8, kKeyEnter = 13, kKeyEsc = 27, kKeyClose = 600, kKeyChoose = 3001, kKeyInfo = 9001,
                  kCmdFilter = 15100, kCmdNewFile = 15200, kCmdInfoEdit = 15300, kCmdProject = 15400,
                  kCmdByName = 15501, kCmdBySize = 15504, kProjectChanged = 930, kSystemChanged = 931;
constexpr int16_t kRedrawEverything = 31;
constexpr int16_t kNameField = 14, kPathMax = 260;

// ---- the sort block (configuration record 7000) ----

#pragma pack(push, 2)
struct SortBlock {
    int16_t criterion[2];     // working project, system project: 1..4
    int16_t direction[2][4];  // name, extension, time, size: 1 or -1
};
#pragma pack(pop)
static_assert(sizeof(SortBlock) == 20, "sort block layout");
constexpr int16_t kSortRecord = 7000, kConfigKind = 2;

bool valid(const SortBlock& b) {
    for (int l = 0; l < 2; ++l) {
        if (b.criterion[l] < 1 || b.criterion[l] > 4) return false;
        for (int16_t d : b.direction[l])
            if (d != 1 && d != -1) return false;
    }
    return true;
}

SortBlock default_block() {
    SortBlock b{};
    for (int l = 0; l < 2; ++l) {
        b.criterion[l] = 1;
        for (int16_t& d : b.direction[l]) d = 1;
    }
    return b;
}

SortBlock read_block() {
    SortBlock b{};
    const int16_t length = sizeof b;
    if (CNF_LES(kConfigKind, kSortRecord, velk::to_addr(&b), length) != length || !valid(b)) return default_block();
    return b;
}

void write_block(const SortBlock& b) {
    const int16_t length = sizeof b;
    // a display preference: not stored, the next start shows the default order; no index data is at stake.
    (void)CNF_SHR(kConfigKind, kSortRecord, velk::to_addr(&b), length);
}

// ---- the compare routines ----

int sign(int v) { return (v > 0) - (v < 0); }
int u16(const uint8_t* r, int off) { return r[off] | (r[off + 1] << 8); }
int32_t s32(const uint8_t* r, int off) {
    return static_cast<int32_t>(static_cast<uint32_t>(r[off]) | (static_cast<uint32_t>(r[off + 1]) << 8) |
                                (static_cast<uint32_t>(r[off + 2]) << 16) | (static_cast<uint32_t>(r[off + 3]) << 24));
}
const uint8_t* bytes(const void* p) { return static_cast<const uint8_t*>(p); }

int by_key(const uint8_t* a, const uint8_t* b) { return sign(std::memcmp(a + rec::kKey, b + rec::kKey, kKeySize)); }
// The extension of a file key: positions 10-12.
int by_extension(const uint8_t* a, const uint8_t* b) { return sign(std::memcmp(a + 9, b + 9, 3)); }
// Date and time words are unsigned: from 16 o'clock (and from 2044) the top
// bit is set, and a signed compare would put them before the morning.
int by_time(const uint8_t* a, const uint8_t* b) {
    int c = sign(u16(a, rec::kChangedDate) - u16(b, rec::kChangedDate));
    if (c == 0) c = sign(u16(a, rec::kChangedTime) - u16(b, rec::kChangedTime));
    return c;
}
int by_size(const uint8_t* a, const uint8_t* b) {
    const int32_t x = s32(a, rec::kSize), y = s32(b, rec::kSize);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Descending name and extension orders are full mirrors; descending time
// and size keep equal entries in ascending name order.
int32_t name_up(const void* a, const void* b, const int16_t&) { return by_key(bytes(a), bytes(b)); }
int32_t name_down(const void* a, const void* b, const int16_t&) { return -by_key(bytes(a), bytes(b)); }
int32_t extension_up(const void* a, const void* b, const int16_t&) {
    const int c = by_extension(bytes(a), bytes(b));
    return c != 0 ? c : by_key(bytes(a), bytes(b));
}
int32_t extension_down(const void* a, const void* b, const int16_t& n) { return -extension_up(a, b, n); }
int32_t time_up(const void* a, const void* b, const int16_t&) {
    const int c = by_time(bytes(a), bytes(b));
    return c != 0 ? c : by_key(bytes(a), bytes(b));
}
int32_t time_down(const void* a, const void* b, const int16_t&) {
    const int c = by_time(bytes(a), bytes(b));
    return c != 0 ? -c : by_key(bytes(a), bytes(b));
}
int32_t size_up(const void* a, const void* b, const int16_t&) {
    const int c = by_size(bytes(a), bytes(b));
    return c != 0 ? c : by_key(bytes(a), bytes(b));
}
int32_t size_down(const void* a, const void* b, const int16_t&) {
    const int c = by_size(bytes(a), bytes(b));
    return c != 0 ? -c : by_key(bytes(a), bytes(b));
}

// The routine of a signed criterion (1 name, 2 extension, 3 time, 4 size;
// positive ascending).
StbCompare compare_for(int16_t signed_criterion) {
    static constexpr std::array<std::array<StbCompare, 2>, 4> routines{
        {{name_up, name_down}, {extension_up, extension_down}, {time_up, time_down}, {size_up, size_down}}};
    const int c = std::clamp(std::abs(signed_criterion), 1, 4);
    return routines[static_cast<size_t>(c - 1)][signed_criterion > 0 ? 0 : 1];
}

// An empty list table ordered for the signed criterion; 0 when none can be made.
int16_t new_list(int16_t signed_criterion) {
    const int16_t table =
        STB_NEU(int16_t{0}, "", 0, int16_t{kRecordSize}, int16_t{0}, int16_t{kRecordSize}, int16_t{0}, int16_t{0});
    if (table <= 0) return 0;
    const StbCompare routine = compare_for(signed_criterion);
    if (STB_XUP(table, routine) < 0) {
        // closing a table made or read for this call: nothing to write back.
        (void)STB_ZU(int16_t{0}, table);
        return 0;
    }
    return table;
}

int16_t rows_of(int16_t table) { return table > 0 ? std::max<int16_t>(STB_INFO(table, int16_t{7}), 0) : 0; }

// The head of a table image: the record count and the appendix length.
constexpr int kImageCount = 12, kImageAppendix = 14;
constexpr size_t kMaxRows = 0x7fff;

// Gives the empty table all the sorted records at once, as one image: a
// table grows a few hundred records at a time, each time copying all it
// holds, which for a folder of thousands of files is most of the work.
// False (the table untouched) when the image cannot be given.
bool take_image(int16_t table, StbCompare compare, const std::vector<const Record*>& order) {
    std::vector<uint8_t> image(block::kStbHeaderSize);
    int32_t none = 0;
    if (POZ_CALL(block::kStbGetHeader, table, image.data(), &none) != 0 ||
        velk::get_le16(image.data() + kImageAppendix) != 0)
        return false;
    velk::put_le16(image.data() + kImageCount, static_cast<uint16_t>(order.size()));
    image.reserve(image.size() + order.size() * kRecordSize);
    for (const Record* r : order) image.insert(image.end(), r->begin(), r->end());
    velk::addr32_t words[2] = {velk::to_addr(image.data()), static_cast<velk::addr32_t>(image.size())};
    if (POZ_CALL(block::kStbCopyImage, table, words, &none) != 0) return false;
    // A new image brings the table's own compare routine back; ours is set again.
    return STB_XUP(table, compare) >= 0;
}

// Puts the records into the table in its own order, so that each one goes
// to the end of the table; false when one cannot be placed. Records with
// equal keys, or a table not empty, take the way of one record at a time.
bool append_sorted(int16_t table, int16_t signed_criterion, const std::vector<Record>& records) {
    const StbCompare compare = compare_for(signed_criterion);
    const int16_t n = kRecordSize;
    std::vector<const Record*> order;
    order.reserve(records.size());
    for (const Record& r : records) order.push_back(&r);
    std::stable_sort(order.begin(), order.end(),
                     [&](const Record* a, const Record* b) { return compare(a->data(), b->data(), n) < 0; });
    bool distinct = !order.empty() && order.size() <= kMaxRows && rows_of(table) == 0;
    for (size_t i = 1; distinct && i < order.size(); ++i)
        distinct = compare(order[i - 1]->data(), order[i]->data(), n) != 0;
    if (distinct && take_image(table, compare, order)) return true;
    for (const Record* r : order)
        if (STB_SHR(table, int16_t{0}, velk::to_addr(r->data())) <= 0) return false;
    return true;
}

// ---- the overview builder ----

// The record takes size and change time from the folder entry, as the
// record's time step does from the file.
void take_entry_time(Record& r, const FilesysDirEntry& e) {
    put32(r, rec::kSize, static_cast<int32_t>(e.size));
    if (static_cast<uint16_t>(get16(r, rec::kChangedDate)) != e.date ||
        static_cast<uint16_t>(get16(r, rec::kChangedTime)) != e.time) {
        put16(r, rec::kChangedDate, e.date);
        put16(r, rec::kChangedTime, e.time);
        if (get16(r, rec::kCreatedDate) == 0) put16(r, rec::kCreatedDate, e.date);
        if (get16(r, rec::kCreatedTime) == 0) put16(r, rec::kCreatedTime, e.time);
    }
}

// The record of a listed file: read (and brought up to date when the file
// changed since), or made from the entry and stored.
// `known` is the record number found beforehand with the snapshot (0: none),
// -1 when it is to be looked up.
void record_of(const Key& key, const FilesysDirEntry& e, Record& r, RecordSnapshot& held, int16_t known) {
    int16_t number = known, flags = 0;
    const bool listed =
        known >= 0 && held.holds() ? known > 0 : DIS_LSUCH(key.data(), kKeySize, number, flags) == 0 && number > 0;
    if (listed && (held.read(number, r) || DIS_RDSATZ(number, r.data()) == 0)) {
        if (static_cast<uint16_t>(get16(r, rec::kChangedDate)) != e.date ||
            static_cast<uint16_t>(get16(r, rec::kChangedTime)) != e.time) {
            take_entry_time(r, e);
            held.wrote(DIS_WRSATZ(number, r.data()), number, r, false);
        }
        return;
    }
    DIS_SATZINI(r.data());
    std::memcpy(r.data() + rec::kKey, key.data(), kKeySize);
    DIS_DATART(r.data());
    take_entry_time(r, e);
    int16_t at = 0;
    held.wrote(DIS_WRSATZ(at, r.data()), at, r, true);  // listed even when it cannot be stored
}

bool is_protocol(const char* name) {
    bool exists = false;
    int32_t unit = 0;
    rt::inquire_file(name, exists, unit);
    return unit == rt::kProtocolUnit;
}

// Fills the table with the files of the current folder that match the
// pattern. 0, or -1 when the folder cannot be read or a record cannot be
// placed.
int16_t fill_list(int16_t flags, int16_t table, int16_t signed_criterion, const std::string& pattern) {
    // a memory list of this call: a row left over is only shown.
    for (int16_t n = rows_of(table); n > 0; --n) (void)STB_LOE(table, n);
    // Another folder's files would write their sizes and dates into the
    // records of this folder's files of the same names: never listed.
    if (pattern.find_first_of(":\\/") != std::string::npos) return 0;
    char p[kPathMax + 1] = {};
    std::memcpy(p, pattern.data(), std::min<size_t>(pattern.size(), kPathMax));
    int16_t ignored = 0;
    const uint32_t scan = ENTRY_AUF(ignored, p, static_cast<int32_t>(std::strlen(p)));
    if (scan == 0) return -1;
    // The protocol file is never listed; with the protocol on no file the
    // question is not asked for every entry.
    const bool protocol_on_file = rt::is_connected(rt::kProtocolUnit);
    // A folder may hold names equal but for case: they share one key and
    // one record, and the file listed is the one the name opens.
    std::vector<std::pair<Key, FilesysDirEntry>> entries;
    FilesysDirEntry e;
    while (ENTRY_SUCH(scan, e) == 0) {
        if ((e.attributes & 0x10) != 0) continue;
        Key key;
        if (host_name_key(e.name, key.data()) != 0 || DIS_SONDFL(key.data(), kKeySize) != 0) continue;
        entries.emplace_back(key, e);
    }
    // ending a folder scan: nothing was written.
    (void)ENTRY_ZU(scan);
    // The entries of one key found by sorting, not by a search per entry:
    // the first in folder order stays, the others go.
    enum : uint8_t { kKeep, kDrop, kReopen };
    std::vector<uint8_t> fate(entries.size(), kKeep);
    std::vector<uint32_t> by_key(entries.size());
    {
        for (size_t i = 0; i < by_key.size(); ++i) by_key[i] = static_cast<uint32_t>(i);
        std::stable_sort(by_key.begin(), by_key.end(), [&](uint32_t a, uint32_t b) {
            return std::memcmp(entries[a].first.data(), entries[b].first.data(), kKeySize) < 0;
        });
        for (size_t i = 1; i < by_key.size(); ++i) {
            if (entries[by_key[i]].first != entries[by_key[i - 1]].first) continue;
            fate[by_key[i]] = kDrop;
            if (fate[by_key[i - 1]] == kKeep) fate[by_key[i - 1]] = kReopen;
        }
    }
    // A long list reads most records: all of them at once.
    RecordSnapshot held;
    if (entries.size() >= 64) held.load();
    // Their record numbers in one walk of the index, when the index is not
    // much longer than the list.
    std::vector<int16_t> known(entries.size(), -1);
    if (held.holds() && int64_t{STB_INFO(state().index, int16_t{7})} <= 4 * static_cast<int64_t>(entries.size())) {
        std::vector<const Key*> sorted;
        sorted.reserve(entries.size());
        for (uint32_t i : by_key)
            if (fate[i] != kDrop) sorted.push_back(&entries[i].first);
        std::vector<int16_t> numbers;
        if (index_numbers(sorted, numbers)) {
            size_t n = 0;
            for (uint32_t i : by_key)
                if (fate[i] != kDrop) known[i] = numbers[n++];
        }
    }
    std::vector<Record> found;
    found.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        if (fate[i] == kDrop) continue;
        if (fate[i] == kReopen) {
            FilesysDirEntry& first = entries[i].second;
            std::string name(first.name, strnlen(first.name, 12));
            FilesysDirEntry opened{};
            if (ENTRY_FILEI(name.data(), static_cast<int32_t>(name.size()), opened) == 0) first = opened;
        }
        const auto& [key, entry] = entries[i];
        if (protocol_on_file && is_protocol(entry.name)) continue;
        Record r;
        record_of(key, entry, r, held, known[i]);
        const int16_t kind = get16(r, rec::kFlags);
        if ((flags & kTextOnly) != 0 && kind != 0 && kind != kText) continue;
        found.push_back(r);
    }
    return append_sorted(table, signed_criterion, found) ? int16_t{0} : int16_t{-1};
}

// ---- the overview ----

struct Overview {
    int16_t flags = 0;
    int32_t name_capacity = kNameField;  // of the caller's name field
    int16_t editor = 0;
    int16_t menu = 0;
    int16_t lists[2] = {0, 0};  // working project, system project (0: not made)
    int16_t shown = 0;          // list shown: 0 working, 1 system project
    bool system_open = false;   // the system project's index is open for the overview
    int32_t current = 1;
    int16_t result = 1;
    std::string project;  // name shown for the working project
    std::string patterns[2];
    std::string chosen;
    char description[rec::kDescriptionSize];
    char extension[3] = {' ', ' ', ' '};
    std::string filter_note;
    int16_t head_row = -1, search_row = -1, search_column = 0;
    SortBlock order = default_block();
    // The search: an index key typed from its start.
    char typed[kKeySize] = {};
    int16_t input = 1;
    LvsControl layout{};
    FolderMonitor monitor;

    int16_t table() const { return lists[shown]; }
    int16_t signed_criterion(int l) const {
        const int16_t c = order.criterion[l];
        return static_cast<int16_t>(c * order.direction[l][c - 1]);
    }
};

#pragma pack(push, 2)
struct OverviewRecord {
    screen::PozHeader head;
    velk::addr32_t state;  // the Overview, owned by DIS_DATUEB
};
#pragma pack(pop)

std::string field_text(const char* p, int n) {
    std::string t(p, static_cast<size_t>(n));
    t = t.substr(0, t.find('\0'));
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

bool read_row(int16_t table, int32_t row, Record& r) {
    if (row < 1 || row > rows_of(table)) return false;
    return STB_LES(table, static_cast<int16_t>(row), velk::to_addr(r.data())) >= 0;
}

// All rows of a list table in their order; false when one cannot be read.
bool read_rows(int16_t table, std::vector<Record>& rows) {
    rows.resize(static_cast<size_t>(rows_of(table)));
    if (rows.empty()) return true;
    // A list table has no file, so handing out its image changes nothing:
    // the rows are copied from it instead of read one at a time.
    velk::addr32_t image = 0;
    int32_t size = 0;
    if (STB_INFMEM(int16_t{0}, table, image, size) >= 0 && image != 0 && size >= block::kStbHeaderSize) {
        const auto* p = velk::from_addr<const uint8_t>(image);
        const int64_t start = int64_t{block::kStbHeaderSize} + velk::get_le16(p + kImageAppendix);
        if (velk::get_le16(p + kImageCount) == rows.size() &&
            start + static_cast<int64_t>(rows.size()) * kRecordSize <= size) {
            for (size_t n = 0; n < rows.size(); ++n)
                std::memcpy(rows[n].data(), p + start + static_cast<int64_t>(n) * kRecordSize, kRecordSize);
            return true;
        }
    }
    for (size_t n = 0; n < rows.size(); ++n)
        if (STB_LES(table, static_cast<int16_t>(n + 1), velk::to_addr(rows[n].data())) < 0) return false;
    return true;
}

std::string display_name(const Record& r) {
    const Key k = key_of(r);
    char name[16] = {};
    DIS_NAMAUS(k.data(), kKeySize, name, sizeof name);
    return field_text(name, 13);
}

// The name of the project shown: "<VELK>" or "*VELK*" for the system
// project (by bit 6 of the project flags), else the project's own.
std::string system_name() { return PRFLAG(int16_t{6}) == 1 ? "<VELK>" : "*VELK*"; }
std::string project_name() {
    char name[40];
    std::memset(name, ' ', sizeof name);
    PRGVER(name, sizeof name, int16_t{4});
    return field_text(name, sizeof name);
}
std::string shown_project(const Overview& o) { return o.shown == 1 ? system_name() : o.project; }

// The row of the record in the current table (0: not there).
int32_t row_of(int16_t table, const Record& r) {
    const int16_t at = STB_SUCH(table, velk::to_addr(r.data()));
    if (at > 0) return at;
    // The record may have changed (a refresh): find it by its key.
    Record x;
    for (int32_t n = 1; n <= rows_of(table); ++n)
        if (read_row(table, n, x) && std::memcmp(x.data(), r.data(), kKeySize) == 0) return n;
    return 0;
}

void give_table(Overview& o) {
    int16_t table = o.table(), none = 0;
    POZ_CALL(int16_t{1202}, o.editor, &table, &none);
    o.input = 1;
    std::memset(o.typed, 0, sizeof o.typed);
}

// ---- the head and the search field ----

void put_value(const std::string& v) {
    const int16_t length = static_cast<int16_t>(v.size());
    PTVTXT(v.empty() ? " " : v.data(), v.empty() ? 1 : static_cast<int32_t>(v.size()),
           length == 0 ? int16_t{1} : length);
}

std::string order_word(int n) {
    const std::string words = text(kTxtOrderWords);
    size_t from = 0;
    for (int i = 1; i < n; ++i) {
        const size_t nl = words.find('\n', from);
        if (nl == std::string::npos) return {};
        from = nl + 1;
    }
    return words.substr(from, words.find('\n', from) - from);
}

std::string date_text(int16_t packed) {
    if (packed == 0) return "";
    char t[10];
    std::memset(t, ' ', sizeof t);
    DATUMI(t, 8, packed);
    return field_text(t, 8);
}
std::string time_text(int16_t packed) {
    char t[8];
    std::memset(t, ' ', sizeof t);
    ZEITI(t, 5, packed);
    return field_text(t, 5);
}

void write_head(Overview& o, const Record* r) {
    if (o.head_row < 0) return;
    if (PTV_EIN(kTxtHead) < 0) return;
    const int l = o.shown;
    const int16_t c = o.order.criterion[l];
    put_value(shown_project(o));
    put_value(o.patterns[l]);
    put_value(o.filter_note);
    put_value(order_word(c));
    put_value(order_word(o.order.direction[l][c - 1] > 0 ? 5 : 6));
    if (r != nullptr) {
        put_value(date_text(get16(*r, rec::kChangedDate)));
        put_value(time_text(get16(*r, rec::kChangedTime)));
        put_value(field_text(reinterpret_cast<const char*>(r->data()) + rec::kUser, rec::kUserSize));
        put_value(field_text(reinterpret_cast<const char*>(r->data()) + rec::kProgram, rec::kProgramSize));
        put_value(date_text(get16(*r, rec::kCreatedDate)));
        put_value(time_text(get16(*r, rec::kCreatedTime)));
        put_value(field_text(reinterpret_cast<const char*>(r->data()) + rec::kKindText, rec::kKindTextSize));
    } else {
        for (int i = 0; i < 7; ++i) put_value("");
    }
    const int16_t column = 1, attribute = 3, unused = 0, buffer = -1;
    PTV_TEXT(o.head_row, column, attribute, unused, buffer);
}

void draw_search(const Overview& o) {
    if (o.search_row < 0) return;
    std::string field(kKeySize, '_');
    for (int i = 0; i < kKeySize; ++i)
        if (o.typed[i] != '\0') field[static_cast<size_t>(i)] = o.typed[i];
    const int16_t attribute = 4;
    BTEXTF(o.search_row, o.search_column, attribute, field.data(), static_cast<int32_t>(field.size()));
}

// The first row whose key begins with the typed text (its trailing blanks
// aside); 0 when none.
int32_t search(const Overview& o) {
    int n = kKeySize;
    while (n > 0 && (o.typed[n - 1] == '\0' || o.typed[n - 1] == ' ')) --n;
    if (n == 0) return 0;
    Record r;
    for (int32_t row = 1; row <= rows_of(o.table()); ++row)
        if (read_row(o.table(), row, r) && std::memcmp(r.data(), o.typed, static_cast<size_t>(n)) == 0) return row;
    return 0;
}

// A key for the search: the row to make current (> 0), 0 when none.
int32_t search_key(Overview& o, int16_t k) {
    if (k == '.') {
        if (o.input <= 9) {
            for (int i = o.input; i <= 9; ++i) o.typed[i - 1] = ' ';
            o.input = 10;
        }
        draw_search(o);
        return 0;
    }
    if (k >= 32 && k <= 255) {
        if (o.input > kKeySize) {
            BEEP();
            return 0;
        }
        o.typed[o.input - 1] = static_cast<char>(k);
        const int32_t found = search(o);
        if (found == 0) {
            o.typed[o.input - 1] = '\0';
            BEEP();
            return 0;
        }
        ++o.input;
        draw_search(o);
        return found;
    }
    if (k == kKeyBackspace) {
        if (o.input > 1) {
            o.input = static_cast<int16_t>(o.input == 10 ? 8 : o.input - 1);
            for (int i = o.input; i <= kKeySize; ++i) o.typed[i - 1] = '\0';
        }
        draw_search(o);
        return o.input > 1 ? search(o) : 0;
    }
    // Cursor keys start the search afresh.
    o.input = 1;
    std::memset(o.typed, 0, sizeof o.typed);
    draw_search(o);
    return 0;
}

// ---- sorting and refreshing ----

// Orders the list shown by the criterion (1..4): the same one again turns
// its direction round. The records move into a new table in their present
// order; when that fails the old table and order stay.
void sort_by(Overview& o, int16_t criterion) {
    const int l = o.shown;
    const SortBlock before = o.order;
    if (o.order.criterion[l] == criterion)
        o.order.direction[l][criterion - 1] = static_cast<int16_t>(-o.order.direction[l][criterion - 1]);
    else
        o.order.criterion[l] = criterion;
    Record current;
    const bool have_current = read_row(o.table(), o.current, current);
    const int16_t fresh = new_list(o.signed_criterion(l));
    bool moved = fresh > 0;
    std::vector<Record> records;
    moved = moved && read_rows(o.table(), records);
    moved = moved && append_sorted(fresh, o.signed_criterion(l), records);
    if (!moved) {
        // closing a table made or read for this call: nothing to write back.
        if (fresh > 0) (void)STB_ZU(int16_t{0}, fresh);
        o.order = before;
        BEEP();
        return;
    }
    // closing a table made or read for this call: nothing to write back.
    (void)STB_ZU(int16_t{0}, o.table());
    o.lists[l] = fresh;
    o.current = have_current ? std::max<int32_t>(row_of(fresh, current), 1) : 1;
    give_table(o);
}

void message_with(int16_t number, const std::string& value) { message(number, 5, value); }

// Re-reads a list after a change in its folder. The system project's list
// is read in the system folder, the working project's in its own.
void refresh(Overview& o, int l) {
    const bool in_system = TESTVELK() == 1;
    const int16_t table = o.lists[l];
    if (table <= 0) return;
    const int16_t project_mode = 10;
    if (l == 0 && in_system && o.system_open) {
        // closing the file index after this call: each record was written when it changed.
        (void)INFOZU(project_mode);
        fill_list(o.flags, table, o.signed_criterion(0), o.patterns[0]);
        o.system_open = INFOAUF(project_mode) == 1;
    } else if (l == 1 && !in_system) {
        // Only in the system folder: otherwise the list keeps what it shows.
        const int16_t opened = INFOAUF(project_mode);
        if (opened >= 0 && TESTVELK() == 1) fill_list(o.flags, table, o.signed_criterion(1), o.patterns[1]);
        // closing the file index after this call: each record was written when it changed.
        if (opened == 1) (void)INFOZU(project_mode);
    } else {
        fill_list(o.flags, table, o.signed_criterion(l), o.patterns[l]);
    }
}

int16_t changed_outside(Overview& o, int16_t k) {
    const int l = k == kProjectChanged ? 0 : 1;
    if (l == 1 && o.lists[1] <= 0 && TESTVELK() != 1) return 0;
    std::string name = l == 0 ? o.project : (PRFLAG(int16_t{6}) == 1 ? "<VELK>" : "*VELK*");
    if (name.size() > 9) name.resize(9);
    message_with(kTxtChanged, name);
    Record current;
    const bool have_current = read_row(o.table(), o.current, current);
    refresh(o, l);
    if (have_current) o.current = std::max<int32_t>(row_of(o.table(), current), 1);
    o.current = std::clamp<int32_t>(o.current, 1, std::max<int16_t>(rows_of(o.table()), 1));
    give_table(o);
    return kRedrawEverything;
}

// The changes the monitor has seen, each told and its list re-read.
int16_t outside_changes(Overview& o) {
    const int changes = o.monitor.take_changes();
    int16_t redraw = 0;
    if ((changes & FolderMonitor::kProjectChange) != 0) redraw |= changed_outside(o, kProjectChanged);
    if ((changes & FolderMonitor::kSystemChange) != 0) redraw |= changed_outside(o, kSystemChanged);
    return redraw;
}

// ---- switching between the working and the system project ----

void set_project_entry(Overview& o, int16_t entry) {
    if (o.menu <= 0) return;
    // taking an item out of a menu of this call: nothing stored.
    (void)PME_DEL(int16_t{0}, o.menu, kCmdProject);
    std::string_view raw;
    if (!velk::texttable_text("_DINDEX.DLL", entry, raw) || raw.size() < 64) return;
    std::array<uint8_t, 64> bar{};
    std::memcpy(bar.data(), raw.data(), bar.size());
    PME_INS(int16_t{3}, o.menu, kKeyInfo, velk::to_addr(bar.data()));
}

void switch_project(Overview& o) {
    const int16_t project_mode = 10;
    if (o.shown == 0) {
        const int16_t opened = INFOAUF(project_mode);
        if (opened < 0) {
            message(kTxtNoSystemIndex, 0, "");
            return;
        }
        o.system_open = opened == 1;
        if (o.lists[1] <= 0) {
            o.lists[1] = new_list(o.signed_criterion(1));
            if (o.lists[1] <= 0 || fill_list(o.flags, o.lists[1], o.signed_criterion(1), o.patterns[1]) != 0) {
                // closing a table made or read for this call: nothing to write back.
                if (o.lists[1] > 0) (void)STB_ZU(int16_t{0}, o.lists[1]);
                o.lists[1] = 0;
                // closing the file index after this call: each record was written when it changed.
                if (o.system_open) (void)INFOZU(project_mode);
                o.system_open = false;
                return;
            }
        }
        o.shown = 1;
        set_project_entry(o, kEntryWorking);
    } else {
        // closing the file index after this call: each record was written when it changed.
        if (o.system_open) (void)INFOZU(project_mode);
        o.system_open = false;
        o.shown = 0;
        set_project_entry(o, kEntrySystem);
    }
    o.current = 1;
    give_table(o);
}

// ---- choosing ----

// The name returned for the current record: the plain name, or in the
// system project its full path (or "<VELK>" with the name). Empty when it
// would not fit the caller's field.
bool returned_name(const Overview& o, const std::string& plain, std::string& out) {
    out = plain;
    if (o.shown == 1) {
        char path[kPathMax + 1];
        std::memset(path, ' ', sizeof path);
        char name[16];
        std::memset(name, ' ', sizeof name);
        std::memcpy(name, plain.data(), plain.size());
        if ((o.flags & kSystemNotation) != 0) {
            char prefix[] = "<VELK>";
            const int16_t n = ADDFN(prefix, 6, name, static_cast<int32_t>(plain.size()), path, kPathMax);
            out = field_text(path, std::clamp<int16_t>(n, 0, kPathMax));
        } else {
            const int16_t n = CPROJEKT(int16_t{0}, name, static_cast<int32_t>(plain.size()), path, kPathMax);
            if (n < 0) return false;
            out = field_text(path, std::clamp<int16_t>(n, 0, kPathMax));
        }
    }
    return static_cast<int32_t>(out.size()) <= o.name_capacity;
}

// The current file's information in the information mask; a change goes
// into the list (where its order puts it) and into the index.
int16_t edit_information(Overview& o) {
    Record r;
    if (!read_row(o.table(), o.current, r)) return 0;
    const int16_t look_only = 0, edit = 7;
    const int16_t mode = o.shown == 1 && PRFLAG(int16_t{6}) != 1 ? look_only : edit;
    const Record before = r;
    if (DIS_INFOEDIT(mode, r.data()) != 1 || mode != edit) return 0;
    // The list shows only what the index holds.
    if (!write_edited(r.data())) return kRedrawEverything;
    // The orders compare keys, times and sizes: the old row goes first.
    // a memory list of this call: a row left over is only shown.
    (void)STB_LOE(o.table(), static_cast<int16_t>(o.current));
    if (STB_SHR(o.table(), int16_t{0}, velk::to_addr(r.data())) <= 0) {
        // a memory list of this call: only what is shown; the index itself holds the row.
        (void)STB_SHR(o.table(), int16_t{0}, velk::to_addr(before.data()));
        return kRedrawEverything;
    }
    o.current = std::max<int32_t>(row_of(o.table(), r), 1);
    give_table(o);
    write_head(o, &r);
    return kRedrawEverything;
}

// A new pattern for the list shown, from the selection mask.
int16_t new_pattern(Overview& o) {
    char pattern[kNameField - 1];
    std::memset(pattern, ' ', sizeof pattern);
    const std::string& now = o.patterns[o.shown];
    std::memcpy(pattern, now.data(), std::min(now.size(), sizeof pattern));
    const char* fixed = (o.flags & kFixedExtension) != 0 ? o.extension : "   ";
    if (DIS_AUSWMSK(fixed, 3, pattern, sizeof pattern) != 0) return 0;
    const std::string chosen = field_text(pattern, sizeof pattern);
    if (chosen.empty()) return 0;
    o.patterns[o.shown] = chosen;
    refresh(o, o.shown);
    o.current = 1;
    give_table(o);
    return kRedrawEverything;
}

int16_t on_key(Overview& o, int16_t& k) {
    if (k == kKeyBackspace || (k >= 32 && k <= 259)) {
        int16_t c = k;
        if (k <= 255) {
            char ch = static_cast<char>(k);
            GROSS(&ch, 1, int16_t{1});
            c = static_cast<uint8_t>(ch);
        }
        const int32_t found = search_key(o, c);
        if (k >= 256) return 0;  // the cursor key goes on
        k = 0;
        if (found <= 0) return 0;
        o.current = found;
        return velk::table::kRedrawCurrent | velk::table::kCurrentChanged;
    }
    switch (k) {
        case kKeyEnter:
        case kKeyChoose: {
            Record r;
            if (!read_row(o.table(), o.current, r)) {
                o.result = 1;
                return 0;
            }
            std::string name;
            if (!returned_name(o, display_name(r), name)) {
                message(kTxtNameTooLong, 1, name);
                k = 0;
                return 0;
            }
            o.result = 0;
            o.chosen = name;
            std::memcpy(o.description, r.data() + rec::kDescription, rec::kDescriptionSize);
            return 0;
        }
        case kKeyEsc:
        case kKeyClose:
            o.result = 1;
            o.chosen.clear();
            return 0;
        case kKeyInfo: {
            if (PTV_EIN(kTxtCount) >= 0) {
                PTVI4(int32_t{rows_of(o.table())});
                put_value(o.patterns[o.shown]);
                put_value(shown_project(o));
                const int16_t kind = velk::msgbox::kKindInfo, centred = 1000, prepared = 0, none = 0, no_help = -1;
                MLD_ALLG(kind, centred, prepared, "", 0, none, no_help, none);
            }
            k = 0;
            return 0;
        }
        case kCmdNewFile: {
            // The changed key ends the window without coming back here.
            if ((o.flags & kNewFileEnds) != 0) {
                o.result = 3;
                k = kKeyClose;
                return 0;
            }
            char name[kNameField];
            char description[rec::kDescriptionSize];
            if (DIS_NEUDAT(o.extension, 3, name, sizeof name, description, sizeof description) != 0) {
                k = 0;
                return 0;
            }
            // Named as a choice in the same list is: the description went
            // into the index of the project shown.
            std::string chosen;
            if (!returned_name(o, field_text(name, sizeof name), chosen)) {
                message(kTxtNameTooLong, 1, chosen);
                k = 0;
                return 0;
            }
            o.result = -2;
            o.chosen = chosen;
            std::memcpy(o.description, description, sizeof description);
            k = kKeyEnter;
            return 0;
        }
        case kCmdProject:
            if ((o.flags & kSwitchInside) == 0) {
                o.result = 4;
                k = kKeyClose;
                return 0;
            }
            switch_project(o);
            k = 0;
            return kRedrawEverything;
        case kProjectChanged:
        case kSystemChanged:
            // The monitor's post: its change was taken before this key, or
            // by an earlier one.
            k = 0;
            return 0;
        default: break;
    }
    if (k >= kCmdByName && k <= kCmdBySize) {
        sort_by(o, static_cast<int16_t>(k - kCmdByName + 1));
        k = 0;
        Record r;
        write_head(o, read_row(o.table(), o.current, r) ? &r : nullptr);
        return kRedrawEverything;
    }
    if (k == kCmdInfoEdit) {
        k = 0;
        return edit_information(o);
    }
    if (k == kCmdFilter) {
        k = 0;
        return (o.flags & kOfferFilter) != 0 ? new_pattern(o) : int16_t{0};
    }
    return -1;  // the table editor's
}

void set_up_menu(Overview& o) {
    if (o.menu <= 0) return;
    const int16_t zero = 0;
    // taking an item out of a menu of this call: nothing stored.
    if ((o.flags & kOfferFilter) == 0) (void)PME_DEL(zero, o.menu, kCmdFilter);
    std::string_view raw;
    if ((o.flags & kOfferNewFile) != 0 && velk::texttable_text("_DINDEX.DLL", kEntryNewFile, raw) && raw.size() >= 64) {
        std::array<uint8_t, 64> bar{};
        std::memcpy(bar.data(), raw.data(), bar.size());
        PME_INS(int16_t{3}, o.menu, kKeyInfo, velk::to_addr(bar.data()));
    }
    if ((o.flags & kOfferSystem) != 0) set_project_entry(o, o.shown == 1 ? kEntryWorking : kEntrySystem);
}

int32_t overview_handler(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return sizeof(OverviewRecord);
    if (message == screen::kPozMsgCreated || message == screen::kPozMsgDeleted) return 0;
    auto* orec = static_cast<OverviewRecord*>(record);
    if (orec->state == 0) return 0;
    Overview& o = *velk::from_addr<Overview>(orec->state);
    switch (message) {
        case velk::table::kSrcMenu: return kMenuBar;
        case velk::table::kSrcRowsBelow: return 5;
        case velk::table::kSrcCurrentRow: {
            std::memcpy(velk::from_addr<int32_t>(*static_cast<velk::addr32_t*>(a)), &o.current, 4);
            return 0;
        }
        case velk::table::kSrcCurrentIs: {
            int32_t row = 0;
            std::memcpy(&row, a, 4);
            o.current = row;
            POZ_CALL(message, o.editor, a, b);
            Record r;
            const bool have = read_row(o.table(), row, r);
            // A name already decided (a choice, a new file) stays: the redraw
            // after a change taken with that key reports the row again.
            const bool decided = o.result == 0 || o.result == -2;
            // Memory refused for the name leaves the name chosen before and
            // the row told as unreadable; the head is display only, and the
            // next redraw writes it again.
            bool named = true;
            if (have && !decided) {
                try {
                    o.chosen = display_name(r);
                } catch (const std::bad_alloc&) {
                    named = false;
                }
            }
            if (o.menu > 0) PME_MARK(have && named ? int16_t{5} : int16_t{4}, o.menu, kCmdInfoEdit);
            try {
                write_head(o, have && named ? &r : nullptr);
            } catch (const std::bad_alloc&) {
                // the head as it stood until the next redraw
            }
            return have && named ? 1 : 2;
        }
        case velk::table::kSrcKey: {
            int16_t& k = *static_cast<int16_t*>(b);
            // A change in a folder goes before the key: the key may have
            // come after the change while the monitor's post is still on
            // its way.
            const int16_t redraw = outside_changes(o);
            const int16_t answer = on_key(o, k);
            if (answer >= 0) return static_cast<int16_t>(answer | redraw);
            const int32_t editor = POZ_CALL(message, o.editor, a, b);
            return editor >= 0 ? (editor | redraw) : editor;
        }
        case velk::table::kSrcHelp: {
            const int16_t words[2] = {kHelpLists, kChapterOverview};
            std::memcpy(velk::from_addr<int16_t>(*static_cast<velk::addr32_t*>(a)), words, sizeof words);
            return 1;
        }
        case velk::table::kSrcMenuHandle:
            o.menu = *static_cast<int16_t*>(a);
            POZ_CALL(message, o.editor, a, b);
            set_up_menu(o);
            return 0;
        case velk::table::kSrcBelowPlace:
            o.head_row = *static_cast<int16_t*>(a);
            o.search_row = static_cast<int16_t>(o.head_row + 4);
            o.search_column = 1;
            draw_search(o);
            return 0;
        case velk::table::kSrcBelowSize: return 0;
        default: return POZ_CALL(message, o.editor, a, b);
    }
}

// The overview window over the list shown; the result.
void run_window(Overview& o) {
    int16_t size = 0;
    if (STB_TEDVOR(int16_t{0}, o.table(), kLayout, o.layout, size) != 0) return;
    if (!add_date_columns(o.layout, int16_t{4}, int16_t{0})) return;
    const int16_t choose = velk::table::kChoose;
    o.editor = STB_TEDNEU(o.layout, o.table(), choose);
    if (o.editor > 0) {
        const PozHandler h = overview_handler;
        const int16_t object = POZ_NEU(int16_t{0}, h, int16_t{0}, int16_t{0}, int16_t{0});
        if (object > 0) {
            velk::addr32_t at = 0;
            if (POZ_ZEIG(object, at) == 0 && at != 0) velk::from_addr<OverviewRecord>(at)->state = velk::to_addr(&o);
            const int16_t centred = 1000, zero = 0;
            const int16_t window = TED_NEU(choose, object, centred, centred, zero, zero);
            if (window > 0) {
                TED_BEARB(zero, window);
                POZ_LOE(window);
            }
            POZ_LOE(object);
        }
        POZ_LOE(o.editor);
        o.editor = 0;
    }
    STB_TEDEND(o.layout);
}

}  // namespace
}  // namespace dindex

using namespace dindex;

int16_t DIS_DATUEB(const int16_t& flags, const char* pattern, int32_t pattern_len, char* name, int32_t name_len,
                   char* description, int32_t description_len, int16_t& result) {
    result = 1;
    Overview o;
    o.flags = flags;
    if ((o.flags & kNewFileEnds) != 0) o.flags |= kOfferNewFile;
    if ((o.flags & kAskPattern) != 0) o.flags |= kOfferFilter;
    if ((o.flags & kSwitchInside) != 0) o.flags |= kOfferSystem;
    if ((o.flags & kSystemFirst) != 0) o.flags &= ~kOfferSystem;
    o.name_capacity = name != nullptr ? std::max<int32_t>(name_len, 0) : 0;
    std::memset(o.description, ' ', sizeof o.description);

    std::string p = velk::stripped(pattern, static_cast<size_t>(std::clamp<int32_t>(pattern_len, 0, kNameField)));
    if (p.empty()) p = "*.*";
    GROSS(p.data(), static_cast<int32_t>(p.size()), static_cast<int16_t>(p.size()));
    if ((o.flags & kOnlyIfFound) != 0) {
        std::string q = p;
        const bool found = (o.flags & kSystemFirst) != 0 ? in_system_project(q)
                                                         : FILEXI(q.data(), static_cast<int32_t>(q.size())) == 1;
        if (!found) return result;
    }
    if ((o.flags & kOfferSystem) != 0 && TESTVELK() == 1) o.flags &= ~kOfferSystem;
    if ((o.flags & kFixedExtension) != 0) {
        std::string q = p;
        GEFEXT(q.data(), static_cast<int32_t>(q.size()), o.extension, 3);
        GROSS(o.extension, 3, int16_t{3});
    }
    if ((o.flags & kAskPattern) != 0) {
        char asked[kNameField - 1];
        std::memset(asked, ' ', sizeof asked);
        std::memcpy(asked, p.data(), std::min(p.size(), sizeof asked));
        const char* fixed = (o.flags & kFixedExtension) != 0 ? o.extension : "   ";
        if (DIS_AUSWMSK(fixed, 3, asked, sizeof asked) != 0) return result;
        p = field_text(asked, sizeof asked);
        if (p.empty()) p = "*.*";
    }
    if ((o.flags & kTextOnly) != 0) o.filter_note = text(kTxtTextOnly);
    o.patterns[0] = o.patterns[1] = p;
    o.project = TESTVELK() == 1 ? system_name() : project_name();
    o.order = read_block();

    // The folders to watch, taken in the working project.
    char project_path[kPathMax + 1] = {}, system_path[kPathMax + 1] = {};
    GETPATH(project_path, kPathMax);
    char none[1] = {' '};
    CPROJEKT(int16_t{0}, none, 0, system_path, kPathMax);

    const int16_t project_mode = 10;
    if ((o.flags & kSystemFirst) != 0) {
        const int16_t opened = INFOAUF(project_mode);
        if (opened < 0) {
            message(kTxtNoSystemIndex, 0, "");
            return result;
        }
        o.system_open = opened == 1;
        o.shown = 1;
    }
    o.lists[o.shown] = new_list(o.signed_criterion(o.shown));
    if (o.table() <= 0 || fill_list(o.flags, o.table(), o.signed_criterion(o.shown), p) != 0) {
        // closing a table made or read for this call: nothing to write back.
        if (o.table() > 0) (void)STB_ZU(int16_t{0}, o.table());
        // closing the file index after this call: each record was written when it changed.
        if (o.system_open) (void)INFOZU(project_mode);
        return result;
    }
    if ((o.flags & kStartOnName) != 0 && name != nullptr) {
        Key key;
        Record r;
        const std::string start =
            velk::stripped(name, static_cast<size_t>(std::clamp<int32_t>(name_len, 0, kNameField)));
        if (DIS_NAMEIN(start.data(), static_cast<int32_t>(start.size()), key.data(), kKeySize) == 0 &&
            DIS_INFORD(key.data(), kKeySize, r.data()) == 0) {
            const int32_t row = row_of(o.table(), r);
            if (row > 0) o.current = row;
        }
    }

    o.monitor.start(field_text(project_path, kPathMax), field_text(system_path, kPathMax));

    run_window(o);

    o.monitor.stop();
    // closing the file index after this call: each record was written when it changed.
    if (o.system_open) (void)INFOZU(project_mode);
    for (int16_t& t : o.lists)
        // closing a table made or read for this call: nothing to write back.
        if (t > 0) (void)STB_ZU(int16_t{0}, t);
    write_block(o.order);

    result = o.result;
    if ((result == 0 || result == -2) && name != nullptr && name_len > 0) {
        std::memset(name, ' ', static_cast<size_t>(name_len));
        std::memcpy(name, o.chosen.data(), std::min<size_t>(o.chosen.size(), static_cast<size_t>(name_len)));
        if (description != nullptr && description_len > 0) {
            std::memset(description, ' ', static_cast<size_t>(description_len));
            std::memcpy(description, o.description,
                        std::min<size_t>(sizeof o.description, static_cast<size_t>(description_len)));
        }
    }
    return result;
}

int16_t DATUEB(const int16_t& flags, const char* pattern, int32_t pattern_len, char* name, int32_t name_len,
               int16_t& result) {
    char description[rec::kDescriptionSize];
    return DIS_DATUEB(flags, pattern, pattern_len, name, name_len, description, sizeof description, result);
}
