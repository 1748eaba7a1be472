// The symbol libraries VELK7.SYB: file 1 in the current folder hides the
// numbers of file 2 in the system folder. Opening, the use count kept in
// the file, the writer routines that build a library, the cache of ten
// loaded definitions, the merged number list and the number index.
//
// Every position, length and element count read from a file is checked
// against the file before it is used; a record that does not fit is treated
// as missing. A use count or a build mark left by a program that ended
// without closing keeps the library from being rebuilt until
// SYM_LOCK_RESET clears it.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "block/heap.h"
#include "block/stb.h"
#include "cad/symbols.h"
#include "filesys/project.h"
#include "internal.h"
#include "platform/files.h"
#include "screen/registry.h"
#include "velk/le.h"

namespace cad::sym {
void reset_groups();
namespace {

constexpr int32_t kVersion = 7000, kBuilding = -100000;
constexpr int kHeaderSize = 24, kRecordHead = 46, kIndexRecord = 22, kMergeRecord = 42, kNameSize = 40;
constexpr int kEntries = 10;

struct Header {
    int32_t version = 0, state = 0, her_pos = 0, her_len = 0, index_pos = 0, group_pos = 0;
};

struct Entry {
    int16_t number = -1;
    float box[4] = {};
    velk::addr32_t block = 0;
    uint32_t stamp = 0;
    int16_t count = 0, capacity = 0;
};

struct SymState {
    bool open = false;
    int16_t index[2] = {0, 0};  // index tables of file 1 and file 2
    int16_t merged = 0;         // SMERGE
    int32_t file = 0;           // the symbol file open for writing
    int writer = 0;             // writer state 0..4
    int16_t building = 0;       // index table being written
    int16_t list = 0, list_count = 0;
    Entry cache[kEntries];
    uint32_t clock = 0;  // 32 bits: the stamps never wrap in a run
    int current = -1;
    std::string override_path[2];
};
SymState g;

std::string path_of(int k) {
    if (!g.override_path[k - 1].empty()) return g.override_path[k - 1];
    if (k == 1) return "VELK7.SYB";
    char name[] = "VELK7.SYB";
    char path[260];
    std::memset(path, ' ', sizeof path);
    const int16_t flags = 0;
    const int16_t n = CPROJEKT(flags, name, sizeof name - 1, path, sizeof path);
    if (n <= 0) return {};
    return velk::field_string(path, std::min<int>(n, sizeof path));
}

constexpr int32_t kRefused = -2;        // open_file: memory or a handle refused, the file may well exist
constexpr int16_t kOpenRefused = -2;    // opening or merging: memory, a handle or an object refused
constexpr int16_t kObjectRefused = -1;  // the registry's answer when its record's memory is refused

// The file's handle; -1 when it cannot be opened, kRefused when memory for
// it (or a handle) was refused: never to be taken as a missing file.
int32_t open_file(int k, bool create = false) {
    try {
        const std::string p = path_of(k);
        if (p.empty()) return -1;
        plat::OpenSpec spec;
        spec.access = plat::Access::kReadWrite;
        spec.share = plat::Share::kReadWrite;
        spec.disposition = create ? plat::Disposition::kCreateAlways : plat::Disposition::kOpenExisting;
        const int32_t h = plat::file_open(p, spec);
        if (h == -plat::kErrNotEnoughMemory || h == -plat::kErrTooManyOpenFiles) return kRefused;
        return h > 0 ? h : -1;
    } catch (const std::bad_alloc&) {
        return kRefused;
    }
}

bool read_at(int32_t file, int64_t position, void* buffer, uint32_t n) {
    return plat::file_seek(file, position, 0) == position && plat::file_read(file, buffer, n) == int64_t{n};
}

bool write_at(int32_t file, int64_t position, const void* buffer, uint32_t n) {
    return plat::file_seek(file, position, 0) == position && plat::file_write(file, buffer, n) == int64_t{n};
}

bool read_header(int32_t file, Header& h) {
    uint8_t b[kHeaderSize];
    if (!read_at(file, 0, b, sizeof b)) return false;
    h.version = velk::get_i32(b), h.state = velk::get_i32(b + 4), h.her_pos = velk::get_i32(b + 8);
    h.her_len = velk::get_i32(b + 12), h.index_pos = velk::get_i32(b + 16), h.group_pos = velk::get_i32(b + 20);
    return true;
}

bool write_header(int32_t file, const Header& h) {
    uint8_t b[kHeaderSize];
    velk::put_le32(b, static_cast<uint32_t>(h.version));
    velk::put_le32(b + 4, static_cast<uint32_t>(h.state));
    velk::put_le32(b + 8, static_cast<uint32_t>(h.her_pos));
    velk::put_le32(b + 12, static_cast<uint32_t>(h.her_len));
    velk::put_le32(b + 16, static_cast<uint32_t>(h.index_pos));
    velk::put_le32(b + 20, static_cast<uint32_t>(h.group_pos));
    return write_at(file, 0, b, sizeof b) && plat::file_flush(file) == 0;
}

constexpr int16_t kDamaged = -808;  // the table status of a short or invalid image

// A table stored inside the file, from position to end (both checked); 0
// when there is none or it is damaged, kStbNoMemory when memory or an
// object was refused, -1 for a read error. Read here rather than by the
// table loader, which tells a read error as a damaged image.
int16_t load_table(int32_t file, int64_t position, int64_t end) {
    const int64_t size = plat::file_size(file);
    if (size < 0) return -1;
    if (position < kHeaderSize || end > size || end - position < block::kStbHeaderSize || end - position > INT32_MAX)
        return 0;
    const auto length = static_cast<int32_t>(end - position);
    velk::addr32_t image = 0;
    if (HEAP_ALLO4(length, image) != 0) return block::kStbNoMemory;
    if (!read_at(file, position, velk::from_addr(image), static_cast<uint32_t>(length))) {
        HEAP_FREE(image);
        return -1;
    }
    const int16_t h = STB_AUFMEM(int16_t{0}, "", 0, image, length);
    if (h < 0) HEAP_FREE(image);
    if (h == kDamaged) return 0;
    // The registry's own refusals: its record's memory, or no handle left.
    if (h == kObjectRefused || h == screen::kPozFull) return block::kStbNoMemory;
    return h;
}

// Adds delta to the use count of file k (never below 0).
void count_use(int k, int delta) {
    const int32_t f = open_file(k);
    if (f <= 0) return;
    Header h;
    if (read_header(f, h) && h.state != kBuilding) {
        h.state = std::max(h.state + delta, 0);
        write_header(f, h);
    }
    // Best effort: the use count only guards a library's deletion.
    (void)plat::file_close(f);
}

void release_tables() {
    reset_groups();
    for (int k = 0; k < 2; ++k) {
        if (g.index[k] > 0) POZ_LOE(g.index[k]);
        g.index[k] = 0;
    }
    if (g.merged > 0) POZ_LOE(g.merged);
    g.merged = 0;
    g.list = 0, g.list_count = 0;
}

void clear_cache() {
    for (Entry& e : g.cache) {
        if (e.block != 0) HEAP_FREE(e.block);
        e = Entry{};
    }
    g.current = -1;
}

struct IndexRecord {
    int16_t number = 0;
    float box[4] = {};
    int32_t position = 0;
};

bool index_record(int16_t table, int16_t position, IndexRecord& r) {
    uint8_t b[kIndexRecord] = {};
    if (STB_LES(table, position, velk::to_addr(b)) < 0) return false;
    r.number = velk::get_i16(b);
    for (int i = 0; i < 4; ++i) r.box[i] = velk::get_f32(b + 2 + 4 * i);
    r.position = velk::get_i32(b + 18);
    return true;
}

// Where symbol num is defined: the file (1 or 2) and its index record.
int find(int16_t num, IndexRecord& r) {
    for (int k = 0; k < 2; ++k) {
        if (g.index[k] <= 0) continue;
        uint8_t key[2];
        velk::put_le16(key, static_cast<uint16_t>(num));
        const int16_t p = STB_SUCH(g.index[k], velk::to_addr(key));
        if (p > 0 && index_record(g.index[k], p, r)) return k + 1;
    }
    return 0;
}

// The record head of a definition: HER number, name, element count; false
// when it does not lie in the file or its count does not fit the file, and
// when it could not be read (then *read_error is set: the name is unknown,
// not blank).
bool record_head(int32_t file, int32_t position, int16_t& her, char* name, int16_t& count, bool* read_error = nullptr) {
    const int64_t size = plat::file_size(file);
    uint8_t b[kRecordHead];
    if (size >= 0 && (position < kHeaderSize || int64_t{position} + kRecordHead > size)) return false;
    if (size < 0 || !read_at(file, position, b, sizeof b)) {
        if (read_error != nullptr) *read_error = true;
        return false;
    }
    her = velk::get_i16(b);
    if (name != nullptr) std::memcpy(name, b + 2, kNameSize);
    count = velk::get_i16(b + 44);
    return count >= 0 && int64_t{position} + kRecordHead + int64_t{count} * 8 <= size;
}

int16_t open_libraries();

// The libraries open: 1, -5 when they cannot be, kOpenRefused when memory or
// a handle was refused on the way.
int16_t open_status() { return g.open ? int16_t{1} : open_libraries(); }
bool ensure_open() { return open_status() == 1; }

int16_t load(int16_t num) {
    if (!ensure_open()) return -1;
    if (++g.clock == 0) {
        // After 2^32 calls the stamps restart from their ranks, so the order
        // of use is kept.
        uint32_t rank[kEntries] = {};
        for (int i = 0; i < kEntries; ++i)
            for (int j = 0; j < kEntries; ++j)
                if (g.cache[j].stamp < g.cache[i].stamp || (g.cache[j].stamp == g.cache[i].stamp && j < i)) ++rank[i];
        for (int i = 0; i < kEntries; ++i) g.cache[i].stamp = rank[i] + 1;
        g.clock = kEntries + 1;
    }
    for (int i = 0; i < kEntries; ++i) {
        if (g.cache[i].number == num) {
            g.cache[i].stamp = g.clock;
            g.current = i;
            return 0;
        }
    }
    IndexRecord r;
    const int k = find(num, r);
    if (k == 0) return -1;
    int victim = 0;
    for (int i = 1; i < kEntries; ++i)
        if (g.cache[i].stamp < g.cache[victim].stamp) victim = i;
    Entry& e = g.cache[victim];
    const int32_t f = open_file(k);
    if (f == kRefused) return -2;
    if (f <= 0) return -1;
    int16_t her = 0, count = 0;
    int16_t status = 0;
    if (!record_head(f, r.position, her, nullptr, count)) {
        status = -1;
    } else {
        if (count > e.capacity || e.block == 0) {
            if (e.block != 0) HEAP_FREE(e.block);
            e.block = 0, e.capacity = 0, e.number = -1;
            if (HEAP_ALLO4(std::max<int32_t>(count, 1) * 8, e.block) != 0 || e.block == 0)
                status = -2;
            else
                e.capacity = count;
        }
        if (status == 0 && (count == 0 || read_at(f, int64_t{r.position} + kRecordHead, velk::from_addr<void>(e.block),
                                                  static_cast<uint32_t>(count) * 8))) {
            e.number = num;
            e.count = count;
            std::memcpy(e.box, r.box, sizeof e.box);
        } else if (status == 0) {
            status = -1;
        }
    }
    // Opened for reading: nothing to lose.
    (void)plat::file_close(f);
    if (status != 0) {
        e.number = -1;
        return status;
    }
    e.stamp = g.clock;
    g.current = victim;
    return 0;
}

bool points(int16_t number, const float*& pairs, int32_t& count) {
    if (load(number) != 0) return false;
    const Entry& e = g.cache[g.current];
    pairs = velk::from_addr<const float>(e.block);
    count = e.count;
    return true;
}

}  // namespace

void reset() {
    release_tables();
    clear_cache();
    // The reset forgets the library; a header it wrote was answered then.
    if (g.file > 0) (void)plat::file_close(g.file);
    if (g.building > 0) POZ_LOE(g.building);
    const std::string p1 = g.override_path[0], p2 = g.override_path[1];
    g = SymState{};
    g.override_path[0] = p1, g.override_path[1] = p2;
}

namespace {
[[gnu::constructor]] void on_load() { set_symbol_points(points); }
}  // namespace

}  // namespace cad::sym

using namespace cad;
using namespace cad::sym;

int16_t GR_SYMINI(const int16_t& mode) {
    set_symbol_points(points);
    if (mode == 0) {
        const int16_t opened = open_libraries();
        return opened == kOpenRefused ? int16_t{-5} : opened;
    }
    if (mode == -1) {
        if (!g.open) return -5;
        for (int k = 0; k < 2; ++k)
            if (g.index[k] > 0) count_use(k + 1, -1);
        release_tables();
        clear_cache();
        g.open = false;
        return 1;
    }
    return -1;
}

namespace cad::sym {
namespace {

int16_t open_libraries() {
    if (g.open) return -3;
    int16_t result = -5;
    for (int k = 1; k <= 2; ++k) {
        const int32_t f = open_file(k);
        if (f == kRefused) {
            // A library that could not be looked at is not missing: opening
            // only the other one would show its symbols in place of these.
            release_tables();
            return kOpenRefused;
        }
        if (f <= 0) continue;
        Header h;
        const int64_t size = plat::file_size(f);
        const bool read = size >= 0 && (size < kHeaderSize || read_header(f, h));
        if (!read) {
            // A header that could not be read is no missing library either.
            // Opened for reading: nothing to lose.
            (void)plat::file_close(f);
            release_tables();
            return -5;
        }
        const bool header = size >= kHeaderSize && h.version == kVersion;
        if (header && h.state == kBuilding) {
            // A library being rebuilt holds no symbols, and file 2's lock
            // releases file 1's table too: the libraries stay closed (-5),
            // so every reader tries again once the lock has cleared.
            // Opened for reading: nothing to lose.
            (void)plat::file_close(f);
            release_tables();
            return -5;
        }
        if (header && h.index_pos > 0) {
            const int64_t end = h.group_pos > h.index_pos ? int64_t{h.group_pos} : plat::file_size(f);
            const int16_t t = load_table(f, h.index_pos, end);
            if (t < 0) {
                // The library is there but could not be loaded: not missing.
                // Opened for reading: nothing to lose.
                (void)plat::file_close(f);
                release_tables();
                return t == block::kStbNoMemory ? kOpenRefused : int16_t{-5};
            }
            // The index's own layout: 22-byte records keyed by the 2-byte
            // number at their start (the lookups pass a 2-byte key).
            if (t > 0 && STB_INFO(t, int16_t{3}) == kIndexRecord && STB_INFO(t, int16_t{5}) == 2 &&
                STB_INFO(t, int16_t{6}) == 0) {
                g.index[k - 1] = t;
                result = 1;
            } else if (t > 0) {
                POZ_LOE(t);
            }
        }
        // Opened for reading: nothing to lose.
        (void)plat::file_close(f);
    }
    if (result != 1) return result;
    g.open = true;
    clear_cache();
    for (int k = 1; k <= 2; ++k) {
        if (g.index[k - 1] <= 0) continue;
        count_use(k, 1);
    }
    return 1;
}

}  // namespace
}  // namespace cad::sym

int16_t CACHE_SYM(const int16_t& mode, const int16_t& num, velk::addr32_t& address, int16_t& n) {
    const int16_t status = load(num);
    if (status != 0) return status;
    const Entry& e = g.cache[g.current];
    n = e.count;
    if (mode == 1 && address != 0 && e.count > 0)
        std::memcpy(velk::from_addr<void>(address), velk::from_addr<void>(e.block), static_cast<size_t>(e.count) * 8);
    if (mode == 2) address = e.block;
    return 0;
}

int16_t SYM_OBJNAM(const int16_t& num, char* name, int32_t name_len) {
    if (!ensure_open()) return -1;
    uint8_t rec[kMergeRecord] = {};
    if (g.merged > 0) {
        uint8_t key[2];
        velk::put_le16(key, static_cast<uint16_t>(num));
        const int16_t p = STB_SUCH(g.merged, velk::to_addr(key));
        if (p > 0 && STB_LES(g.merged, p, velk::to_addr(rec)) >= 0) {
            velk::set_field(name, name_len, std::string_view(reinterpret_cast<char*>(rec + 2), kNameSize));
            return 1;
        }
    }
    IndexRecord r;
    const int k = find(num, r);
    if (k == 0) return -1;
    const int32_t f = open_file(k);
    if (f <= 0) return -1;
    char text[kNameSize];
    int16_t her = 0, count = 0;
    const bool ok = record_head(f, r.position, her, text, count);
    // Opened for reading: nothing to lose.
    (void)plat::file_close(f);
    if (!ok) return -1;
    velk::set_field(name, name_len, std::string_view(text, kNameSize));
    return 1;
}

int16_t SYM_HERNUM(const int16_t& num, int16_t& her) {
    if (!ensure_open()) return -1;
    IndexRecord r;
    const int k = find(num, r);
    if (k == 0) return -1;
    const int32_t f = open_file(k);
    if (f <= 0) return -1;
    int16_t count = 0;
    const bool ok = record_head(f, r.position, her, nullptr, count);
    // Opened for reading: nothing to lose.
    (void)plat::file_close(f);
    return ok ? int16_t{1} : int16_t{-1};
}

int16_t SYM_NUM_HANDLE(const int16_t& k) {
    if (!ensure_open()) return -1;
    const int16_t t = g.index[k == 1 ? 0 : 1];
    return t > 0 ? t : int16_t{-2};
}

int16_t SYM_NUM_MERGE(const int16_t&, int16_t& handle) {
    bool refused = false;
    return merge_numbers(handle, refused);
}

namespace cad::sym {

int16_t merge_numbers(int16_t& handle, bool& refused) {
    refused = false;
    if (const int16_t opened = open_status(); opened != 1) {
        refused = opened == kOpenRefused;
        return -1;
    }
    if (g.merged <= 0) {
        const int16_t mode = 0, length = kMergeRecord, type = 1, key_length = 2, offset = 0, appendix = 0;
        const int16_t t = STB_NEU(mode, "", 0, length, type, key_length, offset, appendix);
        // The registry answers -1 when its record's memory is refused.
        refused = t == block::kStbNoMemory || t == kObjectRefused || t == screen::kPozFull;
        if (t <= 0) return t;
        const int16_t n1 = g.index[0] > 0 ? STB_INFO(g.index[0], int16_t{7}) : int16_t{0};
        const int16_t n2 = g.index[1] > 0 ? STB_INFO(g.index[1], int16_t{7}) : int16_t{0};
        int i1 = 1, i2 = 1;
        int32_t files[2] = {0, 0};
        // An index record, a file or a record head that cannot be read, or a
        // record that cannot be stored, fails the merge: a list merged in
        // part (or with blank names for unread ones) would be kept as all
        // the symbols there are.
        int16_t status = 0;
        while (status == 0 && (i1 <= n1 || i2 <= n2)) {
            IndexRecord a, b;
            const bool has_a = i1 <= n1, has_b = i2 <= n2;
            if ((has_a && !index_record(g.index[0], static_cast<int16_t>(i1), a)) ||
                (has_b && !index_record(g.index[1], static_cast<int16_t>(i2), b))) {
                status = -1;
                break;
            }
            int k = 0;
            IndexRecord r;
            if (has_a && (!has_b || a.number <= b.number)) {
                k = 1, r = a, ++i1;
                if (has_b && a.number == b.number) ++i2;
            } else {
                k = 2, r = b, ++i2;
            }
            if (files[k - 1] == 0) files[k - 1] = open_file(k);
            if (files[k - 1] <= 0) {
                refused = files[k - 1] == kRefused;
                status = -1;
                break;
            }
            uint8_t rec[kMergeRecord] = {};
            std::memset(rec, ' ', sizeof rec);
            velk::put_le16(rec, static_cast<uint16_t>(r.number));
            int16_t her = 0, count = 0;
            bool read_error = false;
            // A definition that does not lie in the file keeps a blank name;
            // one that could not be read has none yet.
            (void)record_head(files[k - 1], r.position, her, reinterpret_cast<char*>(rec + 2), count, &read_error);
            if (read_error) {
                status = -1;
                break;
            }
            const int16_t stored = STB_SHR(t, int16_t{0}, velk::to_addr(rec));
            if (stored < 0) status = stored;
            refused = stored == block::kStbNoMemory;
        }
        for (int32_t f : files)
            // Opened for reading: nothing to lose.
            if (f > 0) (void)plat::file_close(f);
        if (status < 0) {
            POZ_LOE(t);
            return status;
        }
        g.merged = t;
    }
    handle = g.merged;
    return STB_INFO(g.merged, int16_t{7});
}

}  // namespace cad::sym

void SYM_NUM_LOCAL() {
    ensure_open();
    g.list = g.index[0];
    g.list_count = g.list > 0 ? STB_INFO(g.list, int16_t{7}) : int16_t{0};
}

int16_t SYM_NUMMER(const int16_t& i) {
    if (i == 0) {
        int16_t handle = 0;
        const int16_t n = SYM_NUM_MERGE(int16_t{0}, handle);
        g.list = n >= 0 ? g.merged : int16_t{0};
        g.list_count = n >= 0 ? n : int16_t{0};
        // A list that could not be built is not an empty one.
        return n;
    }
    if (g.list <= 0 || i < 1 || i > g.list_count) return -1;
    uint8_t rec[kMergeRecord] = {};
    if (STB_LES(g.list, i, velk::to_addr(rec)) < 0) return -1;
    return velk::get_i16(rec);
}

int16_t SYM_INDEX(const int16_t& mode, const int16_t& num) {
    if (num < 1 || g.list <= 0 || g.list_count < 1) return -1;
    uint8_t key[2];
    velk::put_le16(key, static_cast<uint16_t>(num));
    const int16_t p = STB_SUCH(g.list, velk::to_addr(key));
    if (p > 0) return p;
    if (mode == 0) return 0;
    const auto number_at = [](int16_t i) {
        uint8_t rec[kMergeRecord] = {};
        return STB_LES(g.list, i, velk::to_addr(rec)) < 0 ? int16_t{0} : velk::get_i16(rec);
    };
    if (number_at(1) > num) return mode == 1 ? int16_t{1} : int16_t{-1};
    if (number_at(g.list_count) < num) return mode == -1 ? g.list_count : int16_t{-1};
    int16_t low = 1, high = g.list_count;
    while (high - low > 1) {
        const auto middle = static_cast<int16_t>((low + high) / 2);
        if (number_at(middle) >= num)
            high = middle;
        else
            low = middle;
    }
    return mode == 1 ? high : low;
}

// ---- writing a library ----

int16_t SYMF_MAKE(const int16_t& mode) {
    if (mode != 1 && mode != 2 && mode != 3) return -5;
    if (g.file > 0 && mode == 1) return -3;
    // File 1 in use by a session or locked for a rebuild refuses.
    if (const int32_t f = open_file(1); f == kRefused) {
        // Its state word could not be looked at: nothing is made over it.
        return -1;
    } else if (f > 0) {
        Header h;
        const bool busy = read_header(f, h) && h.state != 0;
        // Opened for reading: nothing to lose.
        (void)plat::file_close(f);
        if (busy) return -3;
    }
    // The build starts anew over this file: its earlier writes were answered.
    if (g.file > 0) (void)plat::file_close(g.file), g.file = 0;
    if (mode == 1) {
        try {
            const std::string p = path_of(1);
            // The open below makes the file anew and answers for it.
            if (!p.empty()) (void)plat::file_delete(p);
        } catch (const std::bad_alloc&) {
            return -1;  // nothing deleted, nothing made
        }
        const int32_t f = open_file(1, true);
        if (f <= 0) return -1;
        Header h;
        h.version = kVersion, h.state = kBuilding;
        if (!write_header(f, h)) {
            // The write failed already and is answered.
            (void)plat::file_close(f);
            return -2;
        }
        g.file = f;
        g.writer = 1;
        return 1;
    }
    const int32_t f = open_file(mode == 2 ? 1 : 2);
    if (f <= 0) return -1;
    Header h;
    if (!read_header(f, h)) {
        // The read failed already and is answered.
        (void)plat::file_close(f);
        return -1;
    }
    h.state = kBuilding;
    if (!write_header(f, h)) {
        // The write failed already and is answered.
        (void)plat::file_close(f);
        return -1;
    }
    g.file = f;
    return 1;
}

int16_t SYMF_HER(const int16_t& mode, int16_t& table) {
    if (g.file <= 0) return -1;
    Header h;
    if (!read_header(g.file, h)) return -1;
    if (mode == 2) {
        if (h.her_pos <= 0) return -2;
        const int16_t t = load_table(g.file, h.her_pos, int64_t{h.her_pos} + h.her_len);
        if (t <= 0) return -2;
        table = t;
        return 1;
    }
    if (mode != 1 || g.writer != 1) return -1;
    const int64_t end = plat::file_size(g.file);
    if (end < kHeaderSize) return -1;
    int32_t position = static_cast<int32_t>(end), length = 0;
    const int16_t keep = 0;
    const int16_t rc = STB_ANHANG(keep, table, static_cast<int16_t>(g.file), position, length);
    if (rc < 0) return rc;
    h.her_pos = position, h.her_len = length;
    if (!write_header(g.file, h)) return -1;
    g.writer = 2;
    return 1;
}

int16_t SYMF_VECSCHR(const int16_t& mode, const int16_t& num, const int16_t& her, const float& xmin, const float& ymin,
                     const float& xmax, const float& ymax, const float* elements, const int16_t& n, const char* name,
                     int32_t name_len) {
    if (g.file <= 0 || (g.writer != 2 && g.writer != 3)) return -1;
    if (mode != 1) return -2;
    if (g.building <= 0) {
        const int16_t m = 0, length = kIndexRecord, type = 1, key_length = 2, offset = 0, appendix = 0;
        const int16_t t = STB_NEU(m, "", 0, length, type, key_length, offset, appendix);
        if (t <= 0) return t;
        g.building = t;
        g.writer = 3;
    }
    const int64_t end = plat::file_size(g.file);
    const int32_t count = std::max<int16_t>(n, 0);
    std::string rec;
    try {
        rec.assign(static_cast<size_t>(kRecordHead + 8 * count), '\0');
    } catch (const std::bad_alloc&) {
        return -3;  // the record cannot be made, so not written: nothing entered
    }
    auto* b = reinterpret_cast<uint8_t*>(rec.data());
    velk::put_le16(b, static_cast<uint16_t>(her));
    std::memset(b + 2, ' ', kNameSize);
    std::memcpy(b + 2, name, static_cast<size_t>(std::clamp<int32_t>(name_len, 0, kNameSize)));
    velk::put_le16(b + 42, 1);
    velk::put_le16(b + 44, static_cast<uint16_t>(count));
    if (count > 0 && elements != nullptr) std::memcpy(b + kRecordHead, elements, static_cast<size_t>(count) * 8);
    uint8_t index[kIndexRecord];
    velk::put_le16(index, static_cast<uint16_t>(num));
    const float box[4] = {xmin, ymin, xmax, ymax};
    for (int i = 0; i < 4; ++i) velk::put_f32(index + 2 + 4 * i, box[i]);
    velk::put_le32(index + 18, static_cast<uint32_t>(end));
    // The definition goes first: an index record entered for a failed write
    // would point at the next symbol's definition.
    if (end < kHeaderSize || !write_at(g.file, end, rec.data(), static_cast<uint32_t>(rec.size()))) {
        // Best effort: the failure is answered and no index entry reaches the cut part.
        if (end >= kHeaderSize && plat::file_seek(g.file, end, 0) == end) (void)plat::file_truncate(g.file);
        return -3;
    }
    const int16_t rc = STB_SHR(g.building, int16_t{0}, velk::to_addr(index));
    if (rc < 0) {
        // Best effort: the failure is answered and no index entry reaches the cut part.
        if (plat::file_seek(g.file, end, 0) == end) (void)plat::file_truncate(g.file);
        return rc;
    }
    return 1;
}

int16_t SYMBOL_STB_WRITE() {
    if (g.file <= 0 || g.writer != 3 || g.building <= 0) return -1;
    Header h;
    if (!read_header(g.file, h)) return -3;
    int32_t position = static_cast<int32_t>(plat::file_size(g.file)), length = 0;
    const int16_t release = 0;
    if (STB_ANHANG(release, g.building, static_cast<int16_t>(g.file), position, length) < 0) return -3;
    g.building = 0;
    h.index_pos = position;
    if (!write_header(g.file, h)) return -3;
    g.writer = 4;
    return 1;
}

int16_t SYMF_CLOSE() {
    if (g.file <= 0) return -1;
    Header h;
    if (!read_header(g.file, h)) return -1;
    if (h.state != kBuilding) return 0;
    h.state = 0;
    // A header that could not be written leaves the library locked: no success.
    const bool written = write_header(g.file, h);
    const bool closed = plat::file_close(g.file) == 0;
    g.file = 0;
    g.writer = 0;
    if (g.building > 0) POZ_LOE(g.building);
    g.building = 0;
    return written && closed && h.index_pos > 0 ? int16_t{1} : int16_t{-1};
}

int16_t SYM_LOCK_RESET(const int16_t& k) {
    const int32_t f = open_file(k == 2 ? 2 : 1);
    if (f <= 0) return -1;
    Header h;
    bool ok = read_header(f, h);
    if (ok) {
        h.state = 0;
        ok = write_header(f, h);
    }
    const bool closed = plat::file_close(f) == 0;
    return ok && closed ? int16_t{0} : int16_t{-1};
}

namespace cad {

void set_symbol_files(const char* file1, const char* file2) {
    sym::g.override_path[0] = file1 != nullptr ? file1 : "";
    sym::g.override_path[1] = file2 != nullptr ? file2 : "";
}

}  // namespace cad

// ---- Questions about symbols ----

int16_t GR_SYMBMM(const int16_t& num, float& xmin, float& ymin, float& xmax, float& ymax) {
    if (!ensure_open()) return 0;
    IndexRecord r;
    if (find(num, r) == 0) return 0;
    xmin = r.box[0], ymin = r.box[1], xmax = r.box[2], ymax = r.box[3];
    return 1;
}

int16_t GR_SYMEXI(const int16_t& num) {
    if (!ensure_open()) return 0;
    IndexRecord r;
    return find(num, r) != 0 ? int16_t{1} : int16_t{0};
}

int16_t SYM_IM_CACHE(const int16_t& num) {
    velk::addr32_t address = 0;
    int16_t n = 0;
    return CACHE_SYM(int16_t{2}, num, address, n) == 0 ? int16_t{1} : int16_t{0};
}

void SYM_BOX_INI(float* buffer) {
    static constexpr float kBox[16] = {1.0E10f, 1.0E10f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, -0.5f,
                                       0.5f,    0.5f,    -0.5f, 0.5f, 0.f,   0.f,   0.5f, 0.5f};
    if (buffer != nullptr) std::memcpy(buffer, kBox, sizeof kBox);
}

// ---- Group tables ----

namespace cad::sym {
namespace {

int16_t merged_groups = 0;  // GMERGE

// The group table of file k: 0 when the file or its table is not there (or
// is damaged), negative when it could not be read (memory or a handle
// refused, a read error): that is no "none".
int16_t load_groups(int k) {
    const int32_t f = open_file(k);
    if (f == kRefused) return -1;
    if (f <= 0) return 0;
    Header h;
    int16_t t = 0;
    if (!read_header(f, h)) {
        t = -1;
    } else if (h.version == kVersion && h.state != kBuilding && h.group_pos > 0) {
        t = load_table(f, h.group_pos, plat::file_size(f));
    }
    // Opened for reading: nothing to lose.
    (void)plat::file_close(f);
    return t;
}

struct TableLayout {
    int16_t length = 0, type = 0, key_length = 0, key_offset = 0;
};

TableLayout layout_of(int16_t t) {
    return {STB_INFO(t, int16_t{3}), STB_INFO(t, int16_t{4}), STB_INFO(t, int16_t{5}), STB_INFO(t, int16_t{6})};
}

}  // namespace

void reset_groups() {
    if (merged_groups > 0) POZ_LOE(merged_groups);
    merged_groups = 0;
}

}  // namespace cad::sym

int16_t SYMF_GRU(const int16_t& mode, int16_t& table) {
    if (g.file <= 0 || mode == 0) return -1;
    Header h;
    if (!read_header(g.file, h)) return -1;
    if (mode == 2) {
        if (h.group_pos <= 0) return -2;
        const int16_t t = load_table(g.file, h.group_pos, plat::file_size(g.file));
        if (t <= 0) return -2;
        table = t;
        return 1;
    }
    if (mode != 1) return -1;
    if (h.group_pos > 0) {
        if (plat::file_seek(g.file, h.group_pos, 0) != h.group_pos || plat::file_truncate(g.file) != 0) return -1;
    }
    int32_t position = static_cast<int32_t>(plat::file_size(g.file)), length = 0;
    if (position < kHeaderSize) return -1;
    const int16_t release = 0;
    const int16_t rc = STB_ANHANG(release, table, static_cast<int16_t>(g.file), position, length);
    if (rc < 0) return rc;
    h.group_pos = position;
    if (!write_header(g.file, h)) return -1;
    return 1;
}

int16_t SYM_GRU_MERGE(const int16_t&, int16_t& handle) {
    if (!ensure_open()) return -1;
    if (merged_groups <= 0) {
        const int16_t t1 = load_groups(1), t2 = load_groups(2);
        if (t1 < 0 || t2 < 0) {
            if (t1 > 0) POZ_LOE(t1);
            if (t2 > 0) POZ_LOE(t2);
            return -1;
        }
        if (t1 == 0 && t2 == 0) return -2;
        const TableLayout l = layout_of(t1 > 0 ? t1 : t2);
        const int16_t mode = 0, appendix = 0;
        const int16_t t = l.length > 0 && l.length <= 60 && l.key_offset >= 0 && l.key_length > 0 &&
                                  l.key_offset + l.key_length <= l.length
                              ? STB_NEU(mode, "", 0, l.length, l.type, l.key_length, l.key_offset, appendix)
                              : int16_t{-1};
        if (t > 0) {
            // Only tables of the same layout are merged.
            const TableLayout l2 = t2 > 0 ? layout_of(t2) : TableLayout{};
            const bool same2 = t2 > 0 && t1 > 0 && l2.length == l.length && l2.type == l.type &&
                               l2.key_length == l.key_length && l2.key_offset == l.key_offset;
            const int16_t n1 = t1 > 0 ? STB_INFO(t1, int16_t{7}) : int16_t{0};
            const int16_t n2 = t2 > 0 && (t1 <= 0 || same2) ? STB_INFO(t2, int16_t{7}) : int16_t{0};
            const int16_t second = t1 > 0 ? t2 : int16_t{0};
            const int16_t first = t1 > 0 ? t1 : t2;
            const int16_t count1 = t1 > 0 ? n1 : n2, count2 = t1 > 0 ? n2 : 0;
            int i1 = 1, i2 = 1;
            uint8_t a[60] = {}, b[60] = {};
            // A record that cannot be read or stored fails the merge: a table
            // merged in part would offer some groups as all there are.
            bool whole = true;
            while (whole && (i1 <= count1 || i2 <= count2)) {
                const bool has_a = i1 <= count1, has_b = i2 <= count2;
                if ((has_a && STB_LES(first, static_cast<int16_t>(i1), velk::to_addr(a)) < 0) ||
                    (has_b && STB_LES(second, static_cast<int16_t>(i2), velk::to_addr(b)) < 0)) {
                    whole = false;
                    break;
                }
                const int cmp = has_a && has_b
                                    ? std::memcmp(a + l.key_offset, b + l.key_offset, static_cast<size_t>(l.key_length))
                                    : (has_a ? -1 : 1);
                const uint8_t* take = cmp <= 0 ? a : b;
                if (cmp <= 0) ++i1;
                if (cmp >= 0) ++i2;
                if (STB_SHR(t, int16_t{0}, velk::to_addr(take)) < 0) whole = false;
            }
            if (whole) {
                merged_groups = t;
            } else {
                POZ_LOE(t);
            }
            if (t1 > 0) POZ_LOE(t1);
            if (t2 > 0) POZ_LOE(t2);
            if (!whole) return -1;
        } else {
            if (t1 > 0) POZ_LOE(t1);
            if (t2 > 0) POZ_LOE(t2);
            return t;
        }
    }
    handle = merged_groups;
    return STB_INFO(merged_groups, int16_t{7});
}
