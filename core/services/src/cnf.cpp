// Configuration record files (VELK75.CNF, VELK7.PRD).
//
// One header and directory is cached at a time, tagged with its kind; every
// routine that changes the directory writes it back before it returns, so
// cache and file agree (the cache changes only once the file has).
//
// Crash safety: a record written, replaced or deleted makes the file's new
// content in memory (the layout an update in place gives) and puts it in
// place whole, written beside the file and renamed over it; compaction
// writes its complete new file the same way. Widening writes the moved
// records at the end of the data first and the directory that points at
// them last.
// A damaged file (cut short, a header that contradicts itself, an entry
// past the data) gives an error status and is never written to in a way
// that hides the damage.
#include "velk/cnf.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "filesys/fileio.h"
#include "filesys/hooks.h"
#include "filesys/project.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/storecheck.h"
#include "runtime/fmtio.h"
#include "screen/textout.h"
#include "velk/exec.h"
#include "velk/le.h"
#include "velk/texts.h"

namespace {

constexpr int kMaxEntries = 500;
constexpr uint16_t kFormat = 700;
constexpr uint32_t kHeaderSize = 16;
constexpr uint32_t kEntrySize = 8;
constexpr uint32_t kDataStart = kHeaderSize + kEntrySize * kMaxEntries;  // 4016
constexpr int16_t kFailed = -99;
// Memory refused on the way: its own status, never that of a missing file
// or record, whose callers may offer to make the store anew.
constexpr int16_t kRefused = -plat::kErrNotEnoughMemory;
constexpr int16_t kModeExclusive = 18;   // read and write, not shared
constexpr int16_t kModeReadShare = 34;   // read and write, others may read
constexpr int16_t kModeReadOnly = 64;    // read, shared
constexpr int16_t kCreateNew = 0x10;     // XOPEN: create, fail when it exists
constexpr int16_t kCreateAlways = 0x12;  // XOPEN: create or truncate
constexpr int16_t kWriteThrough = 0x4000;
constexpr int16_t kTemplateList = 80;  // bytes of record numbers in a template text

// Protocol texts (cnf.vtx).
constexpr int16_t kTextTableFull = 21800;
constexpr int16_t kTextOverlap = 21801;
constexpr int16_t kTextDeadSpace = 21802;

struct Directory {
    CnfHeader header{};
    std::array<CnfEntry, kMaxEntries> entries{};
};

struct State {
    bool started = false;
    std::array<int16_t, 3> handle{};  // 0 not open, > 0 open, < 0 failed
    std::array<int16_t, 3> flags{};   // 0 not open, else 1 | keep-open bits
    std::array<std::string, 3> path{};
    Directory cache{};
    int16_t tag = 0;          // kind + 10 of the cached directory, 0 none
    bool read_fault = false;  // the last open_kind failed by a read, not a missing file
};

State g;

// The store check (tests): a configuration record is keyed by its kind and number.
constexpr const char* kStoreName = "configuration";
std::string store_file(int k) { return k == 1 ? "general" : "project"; }

bool valid_kind(int k) { return k == 1 || k == 2; }

// ---- Field-by-field encoding ----

CnfHeader decode_header(const uint8_t* p) {
    CnfHeader h{};
    h.format = velk::get_le16(p);
    h.count = velk::get_le16(p + 2);
    h.next_free = velk::get_le32(p + 4);
    std::copy(p + 8, p + 16, h.reserved);
    return h;
}

CnfEntry decode_entry(const uint8_t* p) { return {velk::get_le16(p), velk::get_i16(p + 2), velk::get_le32(p + 4)}; }

// Header and directory as stored, in `out`; their length in bytes. No
// memory is taken: a directory changed in the cache is always written.
uint32_t encode_directory(const Directory& d, std::array<uint8_t, kDataStart>& out) {
    const uint32_t n = std::min<uint32_t>(d.header.count, kMaxEntries);
    out.fill(0);
    velk::put_le16(out.data(), d.header.format);
    velk::put_le16(out.data() + 2, d.header.count);
    velk::put_le32(out.data() + 4, d.header.next_free);
    std::copy(d.header.reserved, d.header.reserved + 8, out.data() + 8);
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t* p = out.data() + kHeaderSize + kEntrySize * i;
        velk::put_le16(p, d.entries[i].number);
        velk::put_le16(p + 2, static_cast<uint16_t>(d.entries[i].length));
        velk::put_le32(p + 4, d.entries[i].offset);
    }
    return kHeaderSize + kEntrySize * n;
}

// ---- File access through _FILESYS ----

// Runs `body`; memory refused on the way answers kRefused. What was opened
// for the call is closed again by its scope.
template <typename F>
int16_t refusing(F&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return kRefused;
    }
}

std::string zname(std::string_view s) {
    std::string z(s);
    z.push_back('\0');
    return z;
}

int16_t open_file(const std::string& path, int16_t mode) {
    std::string z = zname(path);
    const int16_t h = C_OPEN(z.data(), static_cast<int32_t>(z.size()), mode);
    // The file routines' refusal is this library's too: not a missing file.
    if (h == kRefused) throw std::bad_alloc();
    return h;
}

// Reads count bytes at pos: bytes read or a negative error.
int32_t read_at(int16_t h, uint32_t pos, void* buf, uint32_t count) {
    if (count == 0) return 0;
    const int32_t p = static_cast<int32_t>(pos);
    const int32_t c = static_cast<int32_t>(count);
    return FILESYS_DLES4(h, p, velk::to_addr(buf), c);
}

int32_t write_at(int16_t h, uint32_t pos, const void* buf, uint32_t count) {
    if (count == 0) return 0;
    const int32_t p = static_cast<int32_t>(pos);
    const int32_t c = static_cast<int32_t>(count);
    return FILESYS_DSHR4(h, p, velk::to_addr(buf), c);
}

int64_t file_size(int16_t h) {
    const int32_t off = 0;
    const int16_t end = 2;
    return C_LSEEK(h, off, end);
}

enum class Load { kOk, kDamaged, kReadError };

// Reads header and directory. kDamaged when the file is cut short or the
// header contradicts itself; kReadError when a read failed (device error,
// memory refused), which says nothing about the file.
Load load_directory(int16_t h, Directory& d) {
    const auto got = [](int32_t r, uint32_t want) {
        if (r < 0) return Load::kReadError;
        return r == static_cast<int32_t>(want) ? Load::kOk : Load::kDamaged;
    };
    uint8_t head[kHeaderSize];
    const Load l = got(read_at(h, 0, head, kHeaderSize), kHeaderSize);
    if (l != Load::kOk) return l;
    d = Directory{};
    d.header = decode_header(head);
    d.header.count = std::min<uint16_t>(d.header.count, kMaxEntries);
    const uint32_t dir_bytes = kEntrySize * d.header.count;
    if (d.header.next_free < kHeaderSize + dir_bytes || d.header.next_free > 0x7FFFFFFFu) return Load::kDamaged;
    std::array<uint8_t, kEntrySize * kMaxEntries> raw;
    const Load r = got(read_at(h, kHeaderSize, raw.data(), dir_bytes), dir_bytes);
    if (r != Load::kOk) return r;
    for (uint32_t i = 0; i < d.header.count; ++i) d.entries[i] = decode_entry(raw.data() + kEntrySize * i);
    return Load::kOk;
}

// Writes header and directory at offset 0: bytes written or an error.
int32_t store_directory(int16_t h, const Directory& d) {
    std::array<uint8_t, kDataStart> bytes;
    const uint32_t n = encode_directory(d, bytes);
    const int32_t r = write_at(h, 0, bytes.data(), n);
    // A short write is a failed one: the rest of the directory is missing.
    return r >= 0 && r != static_cast<int32_t>(n) ? -plat::kErrDiskFull : r;
}

// ---- Protocol (unit 99) ----

std::string text_of(int16_t n) {
    char buf[80];
    int16_t len = 0;
    const int16_t size = sizeof buf;
    PTZEIL(n, buf, sizeof buf, size, len);
    return std::string(buf, static_cast<size_t>(std::clamp<int16_t>(len, 0, size)));
}

void protocol(int16_t text, int32_t value) {
    const std::string t = text_of(text);
    rt::write(rt::kProtocolUnit, "*", {rt::arg(t), rt::arg(value)});
}

// ---- Locating the general configuration ----

// The launcher's start folder from the program control block, ending in a
// backslash; empty in a run without a block (tools, tests).
std::string start_folder() {
    char field[velk::exec::kFolderMax + 2];
    const int16_t n = GETSTARTDIR(field, sizeof field);
    if (n <= 0) return {};
    std::string dir(field, static_cast<size_t>(n));
    if (dir.back() != '\\' && dir.back() != '/') dir.push_back('\\');
    return dir;
}

bool file_exists(const std::string& path) {
    plat::FileInfo info;
    return plat::file_info(path, info) == 0 && (info.attributes & plat::kAttrDirectory) == 0;
}

// Path of VELK75.CNF, or empty when it is not to be found.
std::string find_general() {
    char name[] = "VELK75.CNF";
    char var[] = "VELK";
    char path[261];
    const int16_t mode = 1;
    const int16_t r = FFIND(mode, name, sizeof name - 1, var, sizeof var - 1, path, sizeof path - 1);
    if (r == filesys::kFfindRefused) throw std::bad_alloc();
    if (r > 0) return std::string(path, static_cast<size_t>(std::min<int16_t>(r, 260)));
    if (r != -2) return {};
    const std::string dir = start_folder();
    if (dir.empty()) return {};
    const std::string p = dir + "VELK75.CNF";
    return file_exists(p) ? p : std::string{};
}

// ---- Opening ----

void mark_failed(int k) {
    // Marked failed: nothing more is written to it, so its close loses nothing.
    if (g.handle[k] > 0) (void)C_CLOSE(g.handle[k]);
    g.handle[k] = kFailed;
    if (g.tag == k + 10) g.tag = 0;
}

int16_t open_kind(int16_t kind) {
    if (!g.started) {
        g.handle = {};
        g.flags = {};
        g.started = true;
    }
    const int k = kind & 3;
    if (!valid_kind(k)) return -300;
    if ((kind & 4) != 0) return g.flags[k] == 0 ? 0 : g.handle[k];
    if (g.handle[k] < 0) return -300;
    if (g.handle[k] == 0) {
        std::string path;
        int16_t mode = kModeReadShare;
        if (k == 1) {
            path = find_general();
            if (path.empty()) {
                g.handle[k] = kFailed;
                return -300;
            }
            mode = kModeExclusive;
        } else {
            path = "VELK7.PRD";
        }
        // Held under its full name: written, replaced and opened again as
        // the file it is after the program changed its folder.
        path = plat::full_name(path);
        if (path.empty()) return static_cast<int16_t>(-300 - plat::kErrPathNotFound);
        const int16_t h = open_file(path, mode);
        if (h <= 0) {
            g.read_fault = h != -plat::kErrFileNotFound && h != -plat::kErrPathNotFound;
            return static_cast<int16_t>(h - 300);
        }
        g.handle[k] = h;
        // A file the program holds open that a write had to open again
        // keeps the caller's flags.
        if (g.flags[k] == 0) g.flags[k] = static_cast<int16_t>((kind & 240) | 1);
        g.path[k] = std::move(path);
        if (g.tag == k + 10) g.tag = 0;
    }
    if (g.tag != k + 10) {
        g.tag = 0;
        Directory d;
        const Load l = load_directory(g.handle[k], d);
        // Only damage marks the file failed; a failed read fails this call
        // and the next one reads the directory again.
        if (l == Load::kDamaged) mark_failed(k);
        g.read_fault = l == Load::kReadError;
        if (l != Load::kOk) return -300;
        g.cache = d;
        g.tag = static_cast<int16_t>(k + 10);
    }
    return g.handle[k] > 0 ? g.handle[k] : static_cast<int16_t>(-300);
}

int16_t close_kind(int16_t kind) {
    const int k = kind & 3;
    if (!valid_kind(k)) return -1;
    if (g.flags[k] == 0) {
        if (g.handle[k] < 0) g.handle[k] = 0;  // forget a file that was not found
        return -1;
    }
    if ((g.flags[k] & 16) != 0 && (kind & 16) == 0 && g.handle[k] >= 0) return 0;
    if (g.handle[k] == 0) {  // held open, to be opened again by the next call
        g.flags[k] = 0;
        return 0;
    }
    if (g.handle[k] < 0) return -1;
    const int16_t r = C_CLOSE(g.handle[k]);
    g.handle[k] = 0;
    g.flags[k] = 0;
    if (g.tag == k + 10) g.tag = 0;
    return r;
}

// Opens for one call and closes again if it was not open before. A failed
// open is not closed: its failed mark stays until CNFZU.
class CallScope {
  public:
    explicit CallScope(int16_t kind) : kind_(kind), was_open_(g.started && g.flags[kind] != 0) {}
    ~CallScope() { (void)close(); }
    // Closes now if the call opened the file; a failing close (a write that
    // may not have reached the file) gives a negative result.
    int16_t close() {
        if (was_open_ || g.flags[kind_] == 0 || g.handle[kind_] <= 0) return 0;
        const int16_t r = close_kind(static_cast<int16_t>(kind_ | 16));
        return r > 0 ? static_cast<int16_t>(-r) : r;
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

  private:
    int16_t kind_;
    bool was_open_;
};

int find_entry(const Directory& d, uint16_t number) {
    for (int i = 0; i < d.header.count; ++i)
        if (d.entries[static_cast<size_t>(i)].number == number) return i;
    return -1;
}

// True when the entry's data lies inside the record data of the file.
bool entry_sane(const Directory& d, const CnfEntry& e) {
    const uint64_t dir_end = kHeaderSize + uint64_t{kEntrySize} * d.header.count;
    return e.offset <= 0x7FFFFFFFu && e.offset >= dir_end && e.length >= 0 &&
           uint64_t{e.offset} + static_cast<uint64_t>(e.length) <= d.header.next_free;
}

// True when another used entry claims some of entry i's bytes (a damaged
// directory): writing in place would change that record too.
bool shares_bytes(const Directory& d, int i) {
    const CnfEntry& e = d.entries[static_cast<size_t>(i)];
    const uint64_t from = e.offset, to = from + static_cast<uint64_t>(e.length);
    for (int j = 0; j < d.header.count; ++j) {
        const CnfEntry& o = d.entries[static_cast<size_t>(j)];
        if (j == i || o.number == 0 || o.length <= 0) continue;
        const uint64_t o_from = o.offset, o_to = o_from + static_cast<uint64_t>(o.length);
        if (o_from < to && from < o_to) return true;
    }
    return false;
}

// ---- Reading and writing ----

int16_t read_record(int16_t kind, uint16_t number, void* buf, int16_t length) {
    if (!valid_kind(kind)) return -1;
    CallScope scope(kind);
    g.read_fault = false;
    const int16_t h = open_kind(kind);
    if (h <= 0) {
        if (g.read_fault) plat::store_read_failed(kStoreName, store_file(kind), number);
        return static_cast<int16_t>(-300 - kind);
    }
    const int i = find_entry(g.cache, number);
    if (i < 0 || number == 0) {
        plat::store_read_ok(kStoreName, store_file(kind), number);
        return 0;
    }
    const CnfEntry e = g.cache.entries[static_cast<size_t>(i)];
    if (length <= 0) return e.length;
    if (!entry_sane(g.cache, e)) return static_cast<int16_t>(-308 - kind);
    const int16_t n = std::min(e.length, length);
    if (read_at(h, e.offset, buf, static_cast<uint32_t>(n)) != n) {
        plat::store_read_failed(kStoreName, store_file(kind), number);
        return static_cast<int16_t>(-308 - kind);
    }
    plat::store_read_ok(kStoreName, store_file(kind), number);
    return n;
}

// The name a new content is written under beside the file.
std::string temp_name(const std::string& path) {
    std::string t = path;
    if (!t.empty()) t.back() = '$';
    return t;
}

// The name a record write's new content is written under beside the file:
// the file's own name behind a "$", so that a pattern that names the file
// (`*VELK7.PRD`) names its new content too.
std::string beside_name(const std::string& path) {
    const size_t cut = path.find_last_of("\\/:");
    const size_t at = cut == std::string::npos ? 0 : cut + 1;
    return path.substr(0, at) + "$" + path.substr(at);
}

// Puts `image` (the whole new content of the file of kind k, open as h) in
// place: written under its name beside the file, then put over it
// by the file replace, which writes it to the disk before the rename; where
// the folder takes no new file, written into the file itself. Until
// the rename the file is as it was; after it the new content is whole on the
// disk, which decides the answer (a failing close of the new file keeps
// the old one). The file's
// handle, flags and cache follow the new file when it was open before the
// call (`reopen`). 0, -8 (memory) or -304 - kind.
int16_t replace_content(int k, int16_t h, const std::vector<uint8_t>& image, const Directory& d, bool reopen) {
    const int16_t failed = static_cast<int16_t>(-304 - k);
    // Names first: nothing below takes memory of its own until the file is
    // open again.
    const std::string path = g.path[k];
    std::string tmp = zname(beside_name(path));
    std::string target = zname(path);
    const int16_t mode = kModeExclusive, none = 0, disp = kCreateAlways;
    const int16_t out = XOPEN(tmp.data(), static_cast<int32_t>(tmp.size()), mode, none, disp);
    if (out == kRefused) return kRefused;
    // A folder that takes no new file (a shared set-up where the file may
    // be written, the folder not): the file is written in place.
    const bool in_place = plat::create_refused(out, std::string_view(tmp.data(), tmp.size() - 1));
    if (out <= 0 && !in_place) return failed;
    if (!in_place) {
        const int32_t wrote = write_at(out, 0, image.data(), static_cast<uint32_t>(image.size()));
        // A close that fails may have lost what the write left in flight: the
        // new file is not put in place.
        const int16_t out_closed = C_CLOSE(out);
        if (wrote != static_cast<int32_t>(image.size()) || out_closed != 0) {
            (void)C_UNLINK(tmp.data(), static_cast<int32_t>(tmp.size()));  // the work file only: the file stays
            return wrote == kRefused ? kRefused : failed;
        }
    }
    // The file was only read through its handle; still, a file whose close
    // fails is not replaced: the write is answered as failed, the file as
    // it was.
    const int16_t flags = g.flags[k];
    const int16_t closed = C_CLOSE(h);
    g.handle[k] = 0;
    g.flags[k] = 0;
    g.tag = 0;
    int32_t moved = -plat::kErrIoDevice;
    if (closed == 0) {
        try {
            moved = in_place ? plat::file_write_in_place(path, image.data(), static_cast<uint32_t>(image.size()))
                             : plat::file_replace(std::string_view(tmp.data(), tmp.size() - 1), path);
        } catch (const std::bad_alloc&) {
            moved = -plat::kErrNotEnoughMemory;
        }
    }
    if (moved != 0 && !in_place) (void)C_UNLINK(tmp.data(), static_cast<int32_t>(tmp.size()));  // the work file only
    // Opened again as the caller had it; a file that does not open again is
    // left closed (the next call opens it), but it holds what was written.
    const int16_t again =
        reopen ? C_OPEN(target.data(), static_cast<int32_t>(target.size()), k == 1 ? kModeExclusive : kModeReadShare)
               : int16_t{0};
    if (again > 0) {
        g.handle[k] = again;
        g.flags[k] = flags;
        if (moved == 0) {
            g.cache = d;
            g.tag = static_cast<int16_t>(k + 10);
        }
    } else if (reopen) {
        g.flags[k] = flags;  // still held open: the next call opens it again
    }
    if (moved == 0) return 0;
    return moved == -plat::kErrNotEnoughMemory ? kRefused : failed;
}

// Writes, replaces or deletes a record. The file's new content is made in
// memory from the file as it is (a record of the same length in its place,
// another length behind the data with its entry pointing there, a deleted
// record's entry cleared) and put in place whole, so a failure at any step
// leaves the file as it was. The layout is the one an update in place
// makes: offsets, next free offset and dead space as before.
int16_t write_open_record(int16_t kind, uint16_t number, const void* buf, int16_t length, bool was_open) {
    const int16_t h = open_kind(kind);
    if (h <= 0) return static_cast<int16_t>(-300 - kind);
    Directory d = g.cache;
    const int i = find_entry(d, number);
    if (i < 0 && length <= 0) return 0;
    int slot = i;
    if (slot < 0) {
        slot = find_entry(d, 0);
        if (slot < 0) {
            protocol(kTextTableFull, d.header.count);
            BEEP();
            return static_cast<int16_t>(-306 - kind);
        }
    }
    CnfEntry& e = d.entries[static_cast<size_t>(slot)];
    const int64_t size = file_size(h);
    if (size < 0) return static_cast<int16_t>(-304 - kind);
    const uint64_t file_end = static_cast<uint64_t>(size);
    uint64_t data_at = 0;  // where the record's bytes go
    const bool in_place = i >= 0 && length > 0 && e.length == length && entry_sane(d, e) && !shares_bytes(d, i);
    if (in_place) {
        // Writing behind the end of a file cut short would leave a gap of
        // zeros where other records were.
        if (file_end < e.offset) return static_cast<int16_t>(-304 - kind);
        data_at = e.offset;
    } else if (length > 0) {
        // A file shorter than its own data end is damaged: writing behind
        // the gap would turn unreadable records into silent zeros.
        if (file_end < d.header.next_free) return static_cast<int16_t>(-304 - kind);
        data_at = d.header.next_free;
        e = {number, length, d.header.next_free};
        d.header.next_free += static_cast<uint32_t>(length);
    } else {
        e = {};
    }
    const uint64_t end = std::max(file_end, length > 0 ? data_at + static_cast<uint64_t>(length) : 0);
    if (end > 0x7FFFFFFFu) return static_cast<int16_t>(-304 - kind);
    std::vector<uint8_t> image(static_cast<size_t>(end));
    if (read_at(h, 0, image.data(), static_cast<uint32_t>(file_end)) != static_cast<int32_t>(file_end))
        return static_cast<int16_t>(-304 - kind);
    if (length > 0) {
        const auto* bytes = static_cast<const uint8_t*>(buf);
        std::copy(bytes, bytes + length, image.begin() + static_cast<std::ptrdiff_t>(data_at));
    }
    if (!in_place) {
        std::array<uint8_t, kDataStart> dir;
        const uint32_t n = encode_directory(d, dir);
        std::copy(dir.begin(), dir.begin() + n, image.begin());
    }
    return replace_content(kind, h, image, d, was_open);
}

int16_t write_record(int16_t kind, uint16_t number, const void* buf, int16_t length) {
    if (!valid_kind(kind) || number == 0) return -1;
    // The file is only read through its handle: closing it again loses
    // nothing, whatever the close answers.
    const bool was_open = g.started && g.flags[kind] != 0;
    CallScope scope(kind);
    const int16_t rc = write_open_record(kind, number, buf, length, was_open);
    if (rc == 0) plat::store_written(kStoreName, store_file(kind), number);
    return rc;
}

// A read answered as refused memory is a failed read for the store check.
int16_t checked_read(int16_t kind, int16_t record, void* buffer, int16_t length) {
    const int16_t rc = refusing([&] { return read_record(kind, static_cast<uint16_t>(record), buffer, length); });
    if (rc == kRefused && valid_kind(kind))
        plat::store_read_failed(kStoreName, store_file(kind), static_cast<uint16_t>(record));
    return rc;
}

// ---- Compaction ----

void delete_file(const std::string& path) {
    std::string z = zname(path);
    // Best effort after a failure the caller answers: nothing else to do.
    (void)C_UNLINK(z.data(), static_cast<int32_t>(z.size()));
}

// Writes the compacted file beside the original. Result: bytes of the
// directory written, or a negative error (the new file is then removed).
int32_t write_compacted(int16_t from, const std::string& tmp, Directory& d, const std::vector<int>& order) {
    std::string z = zname(tmp);
    // Written through to the disk, so the rename never puts a file in
    // place whose bytes are still on their way.
    const int16_t mode = kModeExclusive | kWriteThrough, flags = 0, disp = kCreateAlways;
    // The copy buffer is had before the new file is made.
    std::vector<uint8_t> buf;
    int16_t longest = 0;
    for (int idx : order) longest = std::max(longest, d.entries[static_cast<size_t>(idx)].length);
    buf.reserve(static_cast<size_t>(longest));
    const int16_t out = XOPEN(z.data(), static_cast<int32_t>(z.size()), mode, flags, disp);
    if (out <= 0) return out < 0 ? out : -1;
    int32_t r = 0;
    uint32_t next = kHeaderSize + kEntrySize * d.header.count;
    for (int idx : order) {
        CnfEntry& e = d.entries[static_cast<size_t>(idx)];
        buf.resize(static_cast<size_t>(e.length));
        r = read_at(from, e.offset, buf.data(), buf.size());
        if (r != e.length) {
            if (r >= 0) r = -plat::kErrHandleEof;
            break;
        }
        r = write_at(out, next, buf.data(), buf.size());
        if (r != e.length) {
            if (r >= 0) r = -plat::kErrDiskFull;
            break;
        }
        e.offset = next;
        next += static_cast<uint32_t>(e.length);
        r = 0;
    }
    if (r >= 0) {
        d.header.next_free = next;
        r = store_directory(out, d);
    }
    const int16_t c = C_CLOSE(out);
    if (r >= 0 && c != 0) r = c > 0 ? -c : c;
    if (r < 0) delete_file(tmp);
    return r;
}

}  // namespace

// ---- Exported routines ----

int16_t CNFAUF(const int16_t& kind) {
    return refusing([&] { return open_kind(kind); });
}

int16_t CNFZU(const int16_t& kind) { return close_kind(kind); }

int16_t CNF_LES(const int16_t& kind, const int16_t& record, const velk::addr32_t& buffer, const int16_t& length) {
    return checked_read(kind, record, velk::from_addr(buffer), length);
}

int16_t CNFLES(const int16_t& kind, const int16_t& record, void* buffer, const int16_t& length) {
    return checked_read(kind, record, buffer, length);
}

int16_t CNF_SHR(const int16_t& kind, const int16_t& record, const velk::addr32_t& buffer, const int16_t& length) {
    return refusing([&] { return write_record(kind, static_cast<uint16_t>(record), velk::from_addr(buffer), length); });
}

int16_t CNFSHR(const int16_t& kind, const int16_t& record, const void* buffer, const int16_t& length) {
    return refusing([&] { return write_record(kind, static_cast<uint16_t>(record), buffer, length); });
}

namespace {

// CNF_PLES: a record of the file at `path`, read without the cache.
int16_t read_from(const char* path, int32_t path_len, int16_t record, void* buffer, int16_t length) {
    int32_t n = 0;
    while (path != nullptr && n < path_len && path[n] != '\0') ++n;
    const int16_t h = open_file(std::string(path == nullptr ? "" : path, static_cast<size_t>(n)), kModeReadOnly);
    if (h <= 0) return h;
    int16_t result = 0;
    Directory d;
    if (load_directory(h, d) == Load::kOk) {
        const int i = find_entry(d, static_cast<uint16_t>(record));
        if (i >= 0 && record != 0 && length > 0) {
            const CnfEntry e = d.entries[static_cast<size_t>(i)];
            const int16_t want = std::min(e.length, length);
            if (buffer != nullptr && entry_sane(d, e) &&
                read_at(h, e.offset, buffer, static_cast<uint32_t>(want)) == want)
                result = want;
        }
    }
    (void)C_CLOSE(h);  // opened for reading: nothing to lose
    return result;
}

}  // namespace

int16_t CNF_PLES(const int16_t& /*ignored*/, const char* path, int32_t path_len, const int16_t& record, void* buffer,
                 const int16_t& length) {
    return refusing([&] { return read_from(path, path_len, record, buffer, length); });
}

int16_t CNF_I4SORT(const int32_t& a, const int32_t& b) { return a > b ? 1 : 0; }

int16_t CNF_OPTI(const int16_t& kind) try {
    const int16_t k = static_cast<int16_t>(kind & 3);
    if (!valid_kind(k)) return -300;
    CallScope scope(k);
    const int16_t h = open_kind(k);
    if (h < 1) return h;
    // Work on a copy: nothing changes unless the new file is in place.
    Directory d = g.cache;
    std::vector<CnfEntry> kept;
    for (int i = 0; i < d.header.count; ++i) {
        const CnfEntry& e = d.entries[static_cast<size_t>(i)];
        if (e.number == 0 || e.length <= 0) continue;
        // A number given twice is damage: the first entry is the one every
        // lookup finds, so it is the one kept.
        if (find_entry(d, e.number) != i) {
            protocol(kTextOverlap, e.number);
            continue;
        }
        kept.push_back(e);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const CnfEntry& a, const CnfEntry& b) {
        return CNF_I4SORT(static_cast<int32_t>(b.offset), static_cast<int32_t>(a.offset)) != 0;
    });
    // An entry whose bytes do not lie inside the record data of the file is
    // the damaged one: its record cannot be read, and it goes. Entries that
    // claim some of the same bytes (one of them damaged, but which cannot be
    // told) all read before, so each keeps a copy of its own bytes: dropping
    // either would lose a record that read, and a damaged length that now
    // covers records written after it would drop them all.
    const int64_t size = file_size(h);
    if (size < 0) return static_cast<int16_t>(std::max<int64_t>(size, INT16_MIN));
    const uint64_t data_end = std::min<uint64_t>(d.header.next_free, static_cast<uint64_t>(size));
    const uint64_t dir_end = kHeaderSize + kEntrySize * d.header.count;
    const auto end_of = [](const CnfEntry& e) { return uint64_t{e.offset} + static_cast<uint64_t>(e.length); };
    std::vector<CnfEntry> placed;
    int64_t dead = 0;
    uint64_t p = dir_end;
    for (const CnfEntry& e : kept) {
        if (!entry_sane(d, e) || end_of(e) > data_end) {
            protocol(kTextOverlap, e.number);
            continue;
        }
        if (e.offset < p)
            protocol(kTextOverlap, e.number);
        else
            dead += static_cast<int64_t>(e.offset - p);
        p = std::max(p, end_of(e));
        placed.push_back(e);
    }
    protocol(kTextDeadSpace, static_cast<int32_t>(std::min<int64_t>(dead, INT32_MAX)));
    if (dead == 0) return 0;
    // The compacted directory: the kept entries at the front in ascending
    // offset order, the order their data are copied in.
    std::vector<int> order;
    d.entries = {};
    for (size_t i = 0; i < placed.size(); ++i) {
        d.entries[i] = placed[i];
        order.push_back(static_cast<int>(i));
    }
    const std::string path = g.path[k];
    const std::string tmp = temp_name(path);
    const int32_t written = write_compacted(h, tmp, d, order);
    if (written < 0) return static_cast<int16_t>(std::max<int32_t>(written, INT16_MIN));
    // Swap the files: the original stays in place until the rename succeeds.
    const int16_t flags = g.flags[k];
    // Every record is in the compacted copy, which replaces this file.
    (void)C_CLOSE(h);
    g.handle[k] = 0;
    g.flags[k] = 0;
    g.tag = 0;
    const int32_t moved = plat::file_replace(tmp, path);
    if (moved != 0) delete_file(tmp);
    const int16_t reopened = open_file(path, k == 1 ? kModeExclusive : kModeReadShare);
    if (reopened <= 0) return static_cast<int16_t>(reopened - 300);
    g.handle[k] = reopened;
    g.flags[k] = flags;
    if (open_kind(k) <= 0) return -300;
    if (moved != 0) return static_cast<int16_t>(-302 - k);
    return static_cast<int16_t>(std::min<int32_t>(written, INT16_MAX));
} catch (const std::bad_alloc&) {
    return kRefused;
}

int16_t CNF_EXPAND(const int16_t& kind) try {
    const int16_t k = static_cast<int16_t>(kind & 3);
    if (!valid_kind(k)) return -300;
    CallScope scope(k);
    const int16_t h = open_kind(k);
    if (h < 1) return h;
    Directory d = g.cache;
    if (d.header.count >= kMaxEntries) return h;
    // Records stored where the wider directory will be move to the end of
    // the data first; the directory is written only when all have moved.
    d.header.next_free = std::max(d.header.next_free, kDataStart);
    std::vector<uint8_t> buf;
    for (int i = 0; i < d.header.count; ++i) {
        CnfEntry& e = d.entries[static_cast<size_t>(i)];
        if (e.number == 0 || e.length <= 0 || e.offset >= kDataStart) continue;
        buf.resize(static_cast<size_t>(e.length));
        const int64_t size = file_size(h);
        if (size < 0 || static_cast<uint64_t>(size) < g.cache.header.next_free) return static_cast<int16_t>(-304 - k);
        if (read_at(h, e.offset, buf.data(), buf.size()) != e.length) return static_cast<int16_t>(-308 - k);
        if (write_at(h, d.header.next_free, buf.data(), buf.size()) != e.length) return static_cast<int16_t>(-304 - k);
        e.offset = d.header.next_free;
        d.header.next_free += static_cast<uint32_t>(e.length);
    }
    for (int i = d.header.count; i < kMaxEntries; ++i) d.entries[static_cast<size_t>(i)] = {};
    d.header.count = kMaxEntries;
    d.header.format = kFormat;
    const int32_t r = store_directory(h, d);
    if (r < 0) return static_cast<int16_t>(-302 - k);
    g.cache = d;
    if (scope.close() != 0) return static_cast<int16_t>(-302 - k);
    return static_cast<int16_t>(std::min<int32_t>(r, INT16_MAX));
} catch (const std::bad_alloc&) {
    return kRefused;
}

int16_t CNFNEU(const int16_t& kind) try {
    const int16_t k = static_cast<int16_t>(kind & 3);
    if (!valid_kind(k)) return -2;
    if (open_kind(k) > 0) {
        close_kind(k);
        return 0;
    }
    if (g.handle[k] > 0) {
        // There, but its directory could not be read this time: it is left
        // as it is, and the handle opened for the check is closed again
        // (a held file stays held).
        (void)close_kind(k);  // opened for reading only: its close loses nothing
        return -2;
    }
    std::string path;
    if (k == 1) {
        std::string value;
        plat::env_get("VELK", value);
        const std::string first = value.substr(0, value.find(';'));
        // A folder given as an absolute path (a drive letter on the old
        // system, a path from the root here) holds the new file.
        const bool absolute =
            (first.size() >= 3 && first[1] == ':') || (!first.empty() && (first[0] == '/' || first[0] == '\\'));
        if (absolute) {
            path = first;
        } else {
            char name[] = "VELK-1";
            char var[] = "PATH";
            char found[261];
            const int16_t mode = 1;
            const int16_t r = FFIND(mode, name, sizeof name - 1, var, sizeof var - 1, found, sizeof found - 1);
            if (r == filesys::kFfindRefused) throw std::bad_alloc();
            if (r <= 0) return -1;
            path.assign(found, static_cast<size_t>(std::min<int16_t>(r, 260)));
            const size_t cut = path.find_last_of("\\/");
            path = cut == std::string::npos ? std::string{} : path.substr(0, cut);
        }
        if (!path.empty() && path.back() != '\\' && path.back() != '/') path.push_back('\\');
        path += "VELK75.CNF";
    } else {
        path = "VELK7.PRD";
    }
    path = plat::full_name(path);
    if (path.empty()) return -2;
    // Only a file that is not there is created: one that exists but cannot
    // be opened (damaged, locked) is left as it is.
    std::string z = zname(path);
    const int16_t mode = kModeExclusive, flags = 0, disp = kCreateNew;
    const int16_t h = XOPEN(z.data(), static_cast<int32_t>(z.size()), mode, flags, disp);
    if (h <= 0) {
        g.handle[k] = h < 0 ? h : kFailed;
        return -2;
    }
    Directory d;
    d.header.format = kFormat;
    d.header.count = kMaxEntries;
    d.header.next_free = kDataStart;
    if (store_directory(h, d) != static_cast<int32_t>(kDataStart)) {
        (void)C_CLOSE(h);  // the half-made file is deleted next
        delete_file(path);
        return -2;
    }
    g.handle[k] = h;
    g.flags[k] = 1;
    g.path[k] = std::move(path);
    g.cache = d;
    g.tag = static_cast<int16_t>(k + 10);
    close_kind(k);
    return 0;
} catch (const std::bad_alloc&) {
    return kRefused;
}

int16_t CNF_NEUPRO(const int16_t& text) try {
    uint8_t list[kTemplateList];
    const int16_t offset = 0, size = kTemplateList;
    const int16_t got = PTX_LESB(text, offset, list, size);
    if (got < 2) return got;
    char name[] = "VELK7.PRD";
    char path[261];
    const int16_t mode = 1;
    const int16_t found = CPROJEKT(mode, name, sizeof name - 1, path, sizeof path - 1);
    if (found <= 0) return found;
    const int16_t h = open_file(std::string(path, static_cast<size_t>(std::min<int16_t>(found, 260))), kModeReadOnly);
    if (h <= 0) return h;
    int16_t result = 0;
    Directory d;
    std::vector<uint8_t> buf;
    if (load_directory(h, d) == Load::kOk) try {
            for (int i = 0; i + 1 < got; i += 2) {
                const uint16_t number = velk::get_le16(list + i);
                const int j = find_entry(d, number);
                if (j < 0 || number == 0) continue;
                const CnfEntry e = d.entries[static_cast<size_t>(j)];
                if (e.length <= 0) continue;
                // The buffer takes the whole record, however long it is.
                buf.resize(static_cast<size_t>(e.length));
                if (!entry_sane(d, e) || read_at(h, e.offset, buf.data(), buf.size()) != e.length) break;
                const int16_t two = 2;
                result = CNFSHR(two, static_cast<int16_t>(number), buf.data(), e.length);
            }
        } catch (const std::bad_alloc&) {
            result = kRefused;
        }
    (void)C_CLOSE(h);  // the source, opened for reading: nothing to lose
    return result;
} catch (const std::bad_alloc&) {
    return kRefused;
}

void CNF_RESET() {
    for (int k = 1; k <= 2; ++k)
        if (g.handle[k] > 0) (void)C_CLOSE(g.handle[k]);  // a reset for tests
    g = State{};
}

namespace {

// _FILESYS reads and writes configuration records (system folder, remembered
// folders) and finds the delivered libraries through hooks that this library
// fills when it is loaded.
int32_t hook_read(int16_t kind, int16_t record, char* buf, int16_t len) { return CNFLES(kind, record, buf, len); }
int32_t hook_write(int16_t kind, int16_t record, const char* buf, int16_t len) {
    return CNFSHR(kind, record, buf, len);
}

struct RegisterHooks {
    RegisterHooks() {
        filesys::set_config_reader(hook_read);
        filesys::set_config_writer(hook_write);
        filesys::set_start_dir_provider(start_folder);
    }
    ~RegisterHooks() {
        filesys::set_config_reader(nullptr);
        filesys::set_config_writer(nullptr);
        filesys::set_start_dir_provider(nullptr);
    }
};
const RegisterHooks g_hooks;

}  // namespace
