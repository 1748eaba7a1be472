// The multi-list file: header, block allocation, the directory and its two
// indexes (a key index in list number and name order, and an entry-number
// index). Every block number, link and count taken from the file is checked
// against the file before it is used: a directory or free chain that leaves
// the file, loops or meets a block of another owner gives kDamaged and the
// walk stops there, so a damaged file never loops and never has its free
// chain rebuilt from garbage.
#include <algorithm>
#include <cstring>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "alnbase/mds.h"
#include "filesys/fileio.h"
#include "internal.h"
#include "runtime/text.h"
#include "screen/textout.h"
#include "velk/le.h"

namespace alnbase {
namespace {

std::map<int16_t, MdsFile> g_files;
std::map<int16_t, ListObject> g_lists;
// Records of objects that left their table; freed when the next object is
// made, after the registry has let go of them.
std::vector<std::unique_ptr<uint8_t[]>> g_retired;

void put16(uint8_t* p, int16_t v) { velk::put_le16(p, static_cast<uint16_t>(v)); }
int16_t get16(const uint8_t* p) { return velk::get_i16(p); }

std::array<uint8_t, kHeaderSize> encode(const FileHeader& h) {
    std::array<uint8_t, kHeaderSize> b{};
    b[0] = 'M';
    b[1] = 'D';
    const int16_t v[] = {h.dirty,     h.version, h.header_len, h.block_size, h.blocks, h.free_blocks,
                         h.free_head, h.lists,   h.deleted,    h.serial,     h.date,   h.time};
    for (int i = 0; i < 12; ++i) put16(&b[static_cast<size_t>(2 + 2 * i)], v[i]);
    return b;
}

FileHeader decode(const uint8_t* b) {
    FileHeader h;
    int16_t* v[] = {&h.dirty,     &h.version, &h.header_len, &h.block_size, &h.blocks, &h.free_blocks,
                    &h.free_head, &h.lists,   &h.deleted,    &h.serial,     &h.date,   &h.time};
    for (int i = 0; i < 12; ++i) *v[i] = get16(b + 2 + 2 * i);
    return h;
}

int32_t file_size(int16_t fh) {
    const int32_t zero = 0;
    const int16_t end = 2;
    return C_LSEEK(fh, zero, end);
}

// Block size and header length locate every block: without them nothing
// in the file can be found.
bool header_usable(const FileHeader& h) { return h.header_len == kHeaderSize && h.block_size >= 272; }

// The rest of the header must describe a file that is there: counts and the
// free chain's head inside the blocks the file holds.
bool header_fits(const FileHeader& h, int32_t size) {
    if (h.blocks < 0) return false;
    if (h.free_blocks < 0 || h.free_blocks > h.blocks || h.free_head < 0 || h.free_head > h.blocks) return false;
    if ((h.free_blocks == 0) != (h.free_head == 0)) return false;
    const int64_t per_block = (h.block_size - kLinkSize) / kEntrySize;
    if (h.lists < 0 || h.deleted < 0 || int64_t{h.lists} + h.deleted > int64_t{h.blocks} * per_block) return false;
    return int64_t{kHeaderSize} + int64_t{h.blocks} * h.block_size <= size;
}

int16_t key_position(const MdsFile& f, int16_t number, const Name& name, bool& found) {
    auto it = std::lower_bound(f.keys.begin(), f.keys.end(), 0,
                               [&](const KeyRecord& k, int) { return key_less(k.number(), k.name(), number, name); });
    found = it != f.keys.end() && it->number() == number && it->name() == name;
    return static_cast<int16_t>(it - f.keys.begin());
}

void insert_key(MdsFile& f, const KeyRecord& k, bool& at_end) {
    bool found = false;
    const int16_t pos = key_position(f, k.number(), k.name(), found);
    at_end = pos == static_cast<int16_t>(f.keys.size());
    f.keys.insert(f.keys.begin() + pos, k);
}

void erase_key_of_entry(MdsFile& f, int16_t entry) {
    f.keys.erase(std::remove_if(f.keys.begin(), f.keys.end(), [&](const KeyRecord& k) { return k.entry == entry; }),
                 f.keys.end());
}

Name name_at(const uint8_t* p) {
    Name n{};
    for (int i = 0; i < kNameMax && p[i] != 0; ++i) n[static_cast<size_t>(i)] = p[i];
    return n;
}

// Builds both indexes from the directory. A directory chain that leaves
// the file or meets a block that is not a directory block ends the walk:
// the entries read so far stay indexed and the file is marked damaged.
int16_t build_indexes(MdsFile& f) {
    f.keys.clear();
    f.entries.clear();
    f.last_dir = f.hdr.blocks > 0 ? 1 : 0;
    const int total = std::max(0, f.hdr.lists + f.hdr.deleted);
    int16_t block = 0;
    Link link;
    std::set<int16_t> seen;
    bool unsorted = false;
    for (int s = 1; s <= total; ++s) {
        if ((s - 1) % f.per_block == 0) {
            block = s == 1 ? int16_t{1} : link.next;
            // The next word is checked when the walk gets there: a bad one
            // still leaves this block's entries readable.
            uint8_t raw[4];
            if (block < 1 || block > f.hdr.blocks || !seen.insert(block).second ||
                read_bytes(f, block_offset(f, block), raw, 4) < 0 || get16(raw) != kOwnerDirectory) {
                f.damaged = true;
                break;
            }
            link.next = get16(raw + 2);
            f.last_dir = block;
        }
        const int32_t offset =
            static_cast<int32_t>(block_offset(f, block) + kLinkSize + ((s - 1) % f.per_block) * kEntrySize);
        uint8_t head[32];
        if (read_bytes(f, offset, head, 32) < 0) {
            f.damaged = true;
            break;
        }
        if (get16(head + 22) & kStatusDeleted) continue;
        KeyRecord k;
        std::memcpy(k.head.data(), head, kHeadSize);
        k.entry = static_cast<int16_t>(s);
        k.offset = offset;
        bool found = false;
        key_position(f, k.number(), k.name(), found);
        if (!found) {
            bool at_end = false;
            insert_key(f, k, at_end);
            unsorted = unsorted || !at_end;
        }
        f.entries[static_cast<int16_t>(s)] = EntryRecord{block, offset, k.number(), k.name()};
    }
    f.index_changed = false;
    // A directory out of key order is marked for the rewrite at the close;
    // a damaged file is left as it is.
    if (unsorted && !f.damaged && f.hdr.dirty == 0) {
        f.hdr.dirty = 1;
        if (const int16_t st = write_header(f); st < 0) return st;
    }
    return 0;
}

// Rewrites the directory in key order: entry j goes to slot j, deleted
// entries vanish and directory blocks no longer needed are freed.
int16_t sync_directory(MdsFile& f) {
    if (f.damaged) return kDamaged;
    if (f.hdr.blocks == 0) return 0;
    std::vector<std::array<uint8_t, kEntrySize>> rows;
    rows.reserve(f.keys.size());
    for (const KeyRecord& k : f.keys) {
        std::array<uint8_t, kEntrySize> e{};
        if (const int16_t st = read_bytes(f, k.offset, e.data(), kEntrySize); st < 0) return st;
        if (f.index_changed) std::memcpy(&e[18], &k.head[18], 4);
        rows.push_back(e);
    }
    // The whole directory chain is walked and checked before anything is
    // written, so a damaged chain leaves the directory as it was.
    std::vector<int16_t> chain;
    std::vector<Link> links;
    std::set<int16_t> seen;
    for (int16_t b = 1; b != 0;) {
        Link l;
        if (b < 1 || b > f.hdr.blocks || !seen.insert(b).second) return kDamaged;
        if (const int16_t st = read_link(f, b, l); st < 0) return st;
        if (l.owner != kOwnerDirectory) return kDamaged;
        chain.push_back(b);
        links.push_back(l);
        b = l.next;
    }
    const size_t needed = rows.empty() ? 1 : (rows.size() + static_cast<size_t>(f.per_block) - 1) / f.per_block;
    if (needed > chain.size()) return kDamaged;
    f.entries.clear();
    for (size_t j = 0; j < rows.size(); ++j) {
        const int16_t block = chain[j / static_cast<size_t>(f.per_block)];
        const int slot = static_cast<int>(j % static_cast<size_t>(f.per_block));
        const int32_t offset = static_cast<int32_t>(block_offset(f, block) + kLinkSize + slot * kEntrySize);
        if (const int16_t st = write_bytes(f, offset, rows[j].data(), kEntrySize); st < 0) return st;
        KeyRecord& k = f.keys[j];
        std::memcpy(k.head.data(), rows[j].data(), kHeadSize);
        k.entry = static_cast<int16_t>(j + 1);
        k.offset = offset;
        f.entries[k.entry] = EntryRecord{block, offset, k.number(), k.name()};
    }
    // Cut the chain behind the block of the last entry and free the rest.
    const int16_t block = chain[needed - 1];
    if (needed < chain.size()) {
        Link last = links[needed - 1];
        last.next = 0;
        if (const int16_t st = write_link(f, block, last); st < 0) return st;
        for (size_t i = needed; i < chain.size(); ++i)
            if (const int16_t st = free_block(f, chain[i]); st < 0) return st;
    }
    f.last_dir = block;
    // The header counts what the directory now holds: an entry left out of
    // the key index (a second live entry under one key) is gone from it.
    f.hdr.lists = static_cast<int16_t>(rows.size());
    f.hdr.deleted = 0;
    f.index_changed = false;
    return 0;
}

// The last user left: the directory and header written, the file closed
// (and deleted when it holds no list). The object is the caller's to delete.
int16_t close_file(MdsFile* f) {
    int16_t result = 0;
    if (f->fh > 0 && f->damaged) {
        (void)C_CLOSE(f->fh);  // a damaged file is closed unwritten: nothing to lose
        f->fh = 0;
    } else if (f->fh > 0) {
        // A failed write is the caller's to know: the free-block chain and the
        // directory live in what is written here. The file stays marked dirty
        // after a failed rewrite, so the next clean close rewrites it again.
        if (f->hdr.dirty == 1 || f->index_changed) result = sync_directory(*f);
        if (f->hdr.dirty == 1 && result >= 0) {
            f->hdr.dirty = 0;
            result = write_header(*f);
        }
        if (const int16_t st = C_CLOSE(f->fh); st != 0 && result >= 0) result = st < 0 ? st : int16_t(-st);
        f->fh = 0;
        std::string name = f->name;
        if (f->hdr.lists == 0) {
            // An empty file left behind holds no list: nothing is lost.
            (void)C_UNLINK(name.data(), static_cast<int32_t>(name.size()));
        } else if (f->hdr.date != 0) {
            const int16_t mode = 18;
            const int16_t fh = C_OPEN(name.data(), static_cast<int32_t>(name.size()), mode);
            if (fh > 0) {
                int16_t date = f->hdr.date, time = f->hdr.time;
                const int16_t set = 3;
                FILEDT(set, fh, date, time);
                (void)C_CLOSE(fh);  // only the date was set: nothing to lose
            }
        }
    }
    return result < 0 ? result : int16_t{0};
}

}  // namespace

int16_t KeyRecord::number() const { return get16(&head[2]); }
Name KeyRecord::name() const { return name_at(&head[4]); }

std::map<int16_t, ListObject>& lists() { return g_lists; }
std::map<int16_t, MdsFile>& files() { return g_files; }

namespace {
// The registry still holds this record under the handle (a reset of the
// registry leaves table entries behind that no handle reaches).
bool registered(int16_t handle, const uint8_t* record) {
    velk::addr32_t at = 0;
    return record != nullptr && POZ_ZEIG(handle, at) == 0 && at == velk::to_addr(record);
}
}  // namespace

MdsFile* file_of(int16_t handle) {
    auto it = g_files.find(handle);
    if (it == g_files.end() || !registered(handle, it->second.record.get())) return nullptr;
    return &it->second;
}
ListObject* list_of(int16_t handle) {
    auto it = g_lists.find(handle);
    if (it == g_lists.end() || !registered(handle, it->second.record.get())) return nullptr;
    return &it->second;
}

void retire(std::unique_ptr<uint8_t[]> record) {
    if (!record) return;
    try {
        g_retired.push_back(std::move(record));
    } catch (const std::bad_alloc&) {
        // The registry still reads the record after its deletion message:
        // with no room to keep it, it is let go unfreed, never freed under it.
        (void)record.release();
    }
}

void clear_retired() { g_retired.clear(); }

void sync_record(MdsFile& f) {
    auto* r = reinterpret_cast<FileRecord*>(f.record.get());
    if (r == nullptr) return;
    std::memset(r->name, ' ', sizeof r->name);
    const size_t n = std::min<size_t>(f.name.size(), kNameMax);
    std::memcpy(r->name, f.name.data(), n);
    r->name[n] = 0;
    const auto h = encode(f.hdr);
    std::memcpy(r->header, h.data(), kHeaderSize);
    r->fh = f.fh;
    r->users = f.users;
    r->per_block = f.per_block;
    r->last_dir = f.last_dir;
    r->key_index = 0;
    r->entry_index = 0;
    r->index_changed = f.index_changed ? 1 : 0;
}

int16_t register_file(MdsFile&& f) {
    clear_retired();
    // A file object the registry no longer knows (its table was reset)
    // still holds the file open: closed unwritten, as a reset leaves it.
    for (auto it = g_files.begin(); it != g_files.end();) {
        if (registered(it->first, it->second.record.get())) {
            ++it;
            continue;
        }
        // Its object is gone: nothing is written through this handle.
        if (it->second.fh > 0) (void)C_CLOSE(it->second.fh);
        it = g_files.erase(it);
    }
    f.record = std::make_unique<uint8_t[]>(sizeof(FileRecord));
    std::memset(f.record.get(), 0, sizeof(FileRecord));
    const PozHandler handler = MDS_DAT;
    const int16_t reserved = 0, flags = screen::kPozNamed, window = 0;
    const int16_t h = POZ_LOKAL(reserved, handler, flags, window, velk::to_addr(f.record.get()));
    if (h < 0) return h;
    try {
        g_files.insert_or_assign(h, std::move(f));
    } catch (const std::bad_alloc&) {
        // The registry must not keep the address of a record that goes.
        POZ_LOE(h);
        return kRefused;
    }
    return h;
}

// A name field ends at its first zero byte; the blanks that fill the field
// behind the name go, blanks inside it ("HL 0.5") stay.
std::string field_name(const char* text, int32_t len) {
    std::string s;
    for (int32_t i = 0; text != nullptr && i < len && text[i] != 0; ++i) s += text[i];
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

Name make_name(const std::string& s) {
    Name n{};
    for (size_t i = 0; i < s.size() && i < kNameMax; ++i) n[i] = static_cast<uint8_t>(s[i]);
    return n;
}

std::string name_string(const Name& n) {
    std::string s;
    for (size_t i = 0; i < kNameMax && n[i] != 0; ++i) s += static_cast<char>(n[i]);
    return s;
}

// List numbers as signed values; for equal numbers the shorter name first,
// names of equal length byte by byte.
bool key_less(int16_t num_a, const Name& a, int16_t num_b, const Name& b) {
    if (num_a != num_b) return num_a < num_b;
    const size_t la = name_string(a).size(), lb = name_string(b).size();
    if (la != lb) return la < lb;
    return std::memcmp(a.data(), b.data(), la) < 0;
}

int64_t block_offset(const MdsFile& f, int16_t block) { return kHeaderSize + int64_t{block - 1} * f.hdr.block_size; }

namespace {
constexpr int32_t kMaxHeld = 16 * 1024 * 1024;

void drop_copy(MdsFile& f) {
    f.copy.clear();
    f.copy.shrink_to_fit();
    f.copy_serial = 0;
    f.stamped = false;
}
}  // namespace

int16_t read_bytes(const MdsFile& f, int64_t offset, uint8_t* to, int32_t len) {
    if (f.fh <= 0) return kRefused;
    if (!f.copy.empty()) {
        if (offset < 0 || len < 0 || offset + len > static_cast<int64_t>(f.copy.size())) return kBeyondEnd;
        std::memcpy(to, f.copy.data() + offset, static_cast<size_t>(len));
        return 0;
    }
    const int32_t size = file_size(f.fh);
    if (size < 0) return static_cast<int16_t>(size);
    if (offset < 0 || offset + len > size) return kBeyondEnd;
    const int32_t at = static_cast<int32_t>(offset);
    const int16_t n = static_cast<int16_t>(len);
    const int16_t got = FILESYS_DLES(f.fh, at, velk::to_addr(to), n);
    if (got < 0) return got;
    return got == n ? 0 : kBeyondEnd;
}

void hold_file(MdsFile& f, bool hold) {
    if (!hold) {
        if (f.holds > 0 && --f.holds == 0) drop_copy(f);
        return;
    }
    if (f.holds++ > 0 || f.fh <= 0) return;
    // A file too large to hold is read from disk as before.
    const int32_t size = file_size(f.fh);
    if (size <= 0 || size > kMaxHeld) return;
    std::vector<uint8_t> copy(static_cast<size_t>(size));
    for (int32_t at = 0; at < size;) {
        const int16_t n = static_cast<int16_t>(std::min<int32_t>(size - at, 16384));
        if (FILESYS_DLES(f.fh, at, velk::to_addr(copy.data() + at), n) != n) return;
        at += n;
    }
    f.copy = std::move(copy);
    static uint32_t serial = 0;
    if (++serial == 0) ++serial;
    f.copy_serial = serial;
}

int16_t block_time(int16_t list_handle) {
    const ListObject* l = list_of(list_handle);
    if (l == nullptr) return dos_time_now();
    return block_time(*l);
}

int16_t block_time(const ListObject& l) {
    MdsFile* f = file_of(l.file);
    if (f == nullptr || f->copy.empty()) return dos_time_now();
    if (!f->stamped) {
        f->stamp = dos_time_now();
        f->stamped = true;
    }
    return f->stamp;
}

int16_t write_bytes(MdsFile& f, int64_t offset, const uint8_t* from, int32_t len) {
    if (f.fh <= 0) return kRefused;
    if (f.damaged) return kDamaged;
    if (offset < 0 || offset + len > INT32_MAX) return kRefused;
    drop_copy(f);
    const int32_t at = static_cast<int32_t>(offset);
    const int16_t n = static_cast<int16_t>(len);
    const int16_t put = FILESYS_DSHR(f.fh, at, velk::to_addr(from), n);
    if (put < 0) return put;
    return put == n ? 0 : kRefused;
}

int16_t read_link(const MdsFile& f, int16_t block, Link& link) {
    if (block < 1 || block > f.hdr.blocks) return kDamaged;
    uint8_t b[6];
    if (const int16_t st = read_bytes(f, block_offset(f, block), b, 6); st < 0) return st;
    link = Link{get16(b), get16(b + 2), get16(b + 4)};
    if (link.next < 0 || link.next > f.hdr.blocks || link.prev < 0 || link.prev > f.hdr.blocks) return kDamaged;
    return 0;
}

int16_t write_link(MdsFile& f, int16_t block, const Link& link) {
    uint8_t b[kLinkSize] = {};
    put16(b, link.owner);
    put16(b + 2, link.next);
    put16(b + 4, link.prev);
    return write_bytes(f, block_offset(f, block), b, kLinkSize);
}

int16_t write_header(MdsFile& f) {
    const auto b = encode(f.hdr);
    return write_bytes(f, 0, b.data(), kHeaderSize);
}

int16_t alloc_block(MdsFile& f, int16_t& block) {
    if (f.damaged) return kDamaged;
    if (f.hdr.free_blocks > 0) {
        const int16_t head = f.hdr.free_head;
        Link link;
        if (head < 2 || head > f.hdr.blocks) return kDamaged;
        if (const int16_t st = read_link(f, head, link); st < 0) return st;
        if (link.owner != kOwnerFree) return kDamaged;
        if (f.hdr.free_blocks > 1 && (link.next < 2 || link.next == head)) return kDamaged;
        f.hdr.free_blocks = static_cast<int16_t>(f.hdr.free_blocks - 1);
        f.hdr.free_head = f.hdr.free_blocks > 0 ? link.next : int16_t{0};
        block = head;
        return write_header(f);
    }
    if (f.hdr.blocks >= 32767) return kRefused;
    const int16_t nb = static_cast<int16_t>(f.hdr.blocks + 1);
    const int64_t end = block_offset(f, nb) + f.hdr.block_size;
    const int32_t at = static_cast<int32_t>(end);
    const int16_t zero = 0;
    uint8_t dummy = 0;
    drop_copy(f);
    if (const int16_t st = FILESYS_DSHR(f.fh, at, velk::to_addr(&dummy), zero); st < 0) return st;
    f.hdr.blocks = nb;
    block = nb;
    return write_header(f);
}

int16_t free_block(MdsFile& f, int16_t block) {
    if (f.damaged) return kDamaged;
    if (block <= 1 || block > f.hdr.blocks) return kRefused;
    if (block == f.hdr.blocks) {
        const int32_t at = static_cast<int32_t>(block_offset(f, block));
        const int16_t zero = 0;
        uint8_t dummy = 0;
        drop_copy(f);
        if (const int16_t st = FILESYS_DSHR(f.fh, at, velk::to_addr(&dummy), zero); st < 0) return st;
        f.hdr.blocks = static_cast<int16_t>(f.hdr.blocks - 1);
        return write_header(f);
    }
    if (const int16_t st = write_link(f, block, Link{kOwnerFree, f.hdr.free_head, 0}); st < 0) return st;
    f.hdr.free_head = block;
    f.hdr.free_blocks = static_cast<int16_t>(f.hdr.free_blocks + 1);
    return write_header(f);
}

// 32767 is followed by -32767; the owner marks of free and directory
// blocks (-1, -2) are never handed out as list serials.
int16_t next_serial(MdsFile& f) {
    int16_t s = f.hdr.serial;
    do {
        s = s == 32767 ? int16_t{-32767} : static_cast<int16_t>(s + 1);
    } while (s == kOwnerFree || s == kOwnerDirectory);
    f.hdr.serial = s;
    return s;
}

KeyRecord* key_of_entry(MdsFile& f, int16_t entry) {
    auto e = f.entries.find(entry);
    if (e == f.entries.end()) return nullptr;
    bool found = false;
    const int16_t pos = key_position(f, e->second.number, e->second.name, found);
    return found ? &f.keys[static_cast<size_t>(pos)] : nullptr;
}

int16_t find_entry(const MdsFile& f, const std::string& list_name, int16_t number) {
    bool found = false;
    const int16_t pos = key_position(f, number, make_name(list_name), found);
    return found ? f.keys[static_cast<size_t>(pos)].entry : int16_t{0};
}

int16_t read_entry(MdsFile& f, int16_t entry, std::array<uint8_t, kEntrySize>& e) {
    if (entry < 1 || entry > f.hdr.lists + f.hdr.deleted) return kRefused;
    auto it = f.entries.find(entry);
    if (it == f.entries.end()) return kRefused;
    if (const int16_t st = read_bytes(f, it->second.offset, e.data(), kEntrySize); st < 0) return st;
    if (const KeyRecord* k = key_of_entry(f, entry)) std::memcpy(&e[18], &k->head[18], 4);
    return 0;
}

int16_t write_entry(MdsFile& f, const std::array<uint8_t, kEntrySize>& e, int16_t k) {
    if (f.damaged) return kDamaged;
    const int total = f.hdr.lists + f.hdr.deleted;
    if (k < 0 || k > total) return kRefused;
    const int16_t number = get16(&e[2]);
    const Name name = name_at(&e[4]);
    bool exists = false;
    const int16_t pos = key_position(f, number, name, exists);
    // A second live entry under a key would be lost from the indexes and
    // overwritten by the next new entry: refused before anything is written.
    if (k == 0 && exists) return kListOpen;
    if (k != 0 && exists && f.keys[static_cast<size_t>(pos)].entry != k) return kNewNameExists;
    if (k != 0 && !f.entries.count(k)) return kRefused;
    const int16_t s = k == 0 ? static_cast<int16_t>(total + 1) : k;
    // The indexes take their room before anything is written: refused
    // memory after the entry reached the file would leave it there unindexed,
    // a list that can neither be opened, deleted nor renamed onto.
    try {
        f.keys.reserve(f.keys.size() + 1);
    } catch (const std::bad_alloc&) {
        return kRefused;  // nothing written
    }
    struct Placeholder {
        MdsFile& f;
        int16_t s;
        bool keep;
        ~Placeholder() {
            if (!keep) f.entries.erase(s);
        }
    } placed{f, s, k != 0};
    if (k == 0) {
        try {
            f.entries.try_emplace(s);
        } catch (const std::bad_alloc&) {
            return kRefused;  // nothing written
        }
    }
    if (f.hdr.dirty == 0) {
        f.hdr.dirty = 1;
        if (const int16_t st = write_header(f); st < 0) return st;
    }
    if (f.hdr.blocks == 0) {
        int16_t b = 0;
        if (const int16_t st = alloc_block(f, b); st < 0) return st;
        if (const int16_t st = write_link(f, b, Link{kOwnerDirectory, 0, 0}); st < 0) return st;
        f.last_dir = b;
    }
    if (k == 0 && s > 1 && (s - 1) % f.per_block == 0) {
        Link old;
        if (const int16_t st = read_link(f, f.last_dir, old); st < 0) return st;
        if (old.owner != kOwnerDirectory || old.next != 0) return kDamaged;
        int16_t b = 0;
        if (const int16_t st = alloc_block(f, b); st < 0) return st;
        old.next = b;
        if (const int16_t st = write_link(f, f.last_dir, old); st < 0) return st;
        if (const int16_t st = write_link(f, b, Link{kOwnerDirectory, 0, f.last_dir}); st < 0) return st;
        f.last_dir = b;
    }
    int32_t offset = 0;
    int16_t dir_block = f.last_dir;
    if (k == 0) {
        offset = static_cast<int32_t>(block_offset(f, f.last_dir) + kLinkSize + ((s - 1) % f.per_block) * kEntrySize);
    } else {
        offset = f.entries[k].offset;
        dir_block = f.entries[k].dir_block;
    }
    if (const int16_t st = write_bytes(f, offset, e.data(), kEntrySize); st < 0) return st;

    KeyRecord rec;
    std::memcpy(rec.head.data(), e.data(), kHeadSize);
    rec.entry = s;
    rec.offset = offset;
    int16_t result = 0;
    if (k != 0 && exists) {
        f.keys[static_cast<size_t>(pos)] = rec;  // same list: the head follows the entry
    } else if (k != 0 && (get16(&e[22]) & kStatusDeleted)) {
        erase_key_of_entry(f, k);
        f.entries.erase(k);
    } else if (k != 0) {
        erase_key_of_entry(f, k);
        bool at_end = false;
        insert_key(f, rec, at_end);
        f.entries[k].number = number;
        f.entries[k].name = name;
    } else {
        bool at_end = false;
        insert_key(f, rec, at_end);
        f.entries[s] = EntryRecord{dir_block, offset, number, name};
        placed.keep = true;
        f.hdr.lists = static_cast<int16_t>(f.hdr.lists + 1);
        result = s;
    }
    if (const int16_t st = write_header(f); st < 0) return st;
    return result;
}

int16_t delete_entry(MdsFile& f, int16_t entry) {
    std::array<uint8_t, kEntrySize> e{};
    put16(&e[22], kStatusDeleted);
    if (const int16_t st = write_entry(f, e, entry); st < 0) return st;
    f.hdr.lists = static_cast<int16_t>(f.hdr.lists - 1);
    f.hdr.deleted = static_cast<int16_t>(f.hdr.deleted + 1);
    return write_header(f);
}

namespace {

// Opens the file of the object (message 101): a missing file is made with
// the block size; the header must begin with "MD"; both indexes are built.
int16_t open_file(MdsFile& f, int16_t handle, int16_t block_size) {
    if (f.fh > 0) return kRefused;
    if (block_size != 0 && block_size < 272) return kRefused;
    std::string path = f.name;
    const int32_t plen = static_cast<int32_t>(path.size());
    if (FILEXI(path.data(), plen) == 0) {
        const int16_t archive = 32;
        const int16_t fh = C_CREAT(path.data(), plen, archive);
        if (fh < 0) return fh;
        FileHeader h;
        h.block_size = block_size == 0 ? int16_t{2048} : block_size;
        const auto b = encode(h);
        const int32_t at = 0;
        const int16_t n = kHeaderSize;
        const int16_t put = FILESYS_DSHR(fh, at, velk::to_addr(b.data()), n);
        const int16_t closed = C_CLOSE(fh);
        if (put != n) return put < 0 ? put : kRefused;
        if (closed != 0) return closed < 0 ? closed : static_cast<int16_t>(-closed);  // the header is not on disk
    }
    const int16_t mode = 18;
    const int16_t fh = C_OPEN(path.data(), plen, mode);
    if (fh < 0) return fh;
    uint8_t head[kHeaderSize] = {};
    const int32_t size = file_size(fh);
    const int32_t at = 0;
    const int16_t n = kHeaderSize;
    if (size < kHeaderSize || FILESYS_DLES(fh, at, velk::to_addr(head), n) != n || head[0] != 'M' || head[1] != 'D') {
        (void)C_CLOSE(fh);  // opened to read its header: nothing to lose
        BEEP();
        return kNotMds;
    }
    const FileHeader hdr = decode(head);
    if (!header_usable(hdr)) {
        (void)C_CLOSE(fh);  // opened to read its header: nothing to lose
        return kDamaged;
    }
    f.fh = fh;
    f.hdr = hdr;
    f.damaged = !header_fits(f.hdr, size);
    f.per_block = static_cast<int16_t>((f.hdr.block_size - kLinkSize) / kEntrySize);
    const int16_t message = kDatIndex;
    if (const int32_t st = POZ_CALL(message, handle, nullptr, nullptr); st < 0) {
        (void)C_CLOSE(f.fh);  // the open fails with st: nothing was written
        f.fh = 0;
        return static_cast<int16_t>(st);
    }
    return 0;
}

// The next entry of the key-index walk (message 120): units digit 1 starts
// again, tens digit 1 gives the 26-byte head instead of the whole entry.
int16_t walk_keys(MdsFile& f, int16_t code, uint8_t* out) {
    auto* r = reinterpret_cast<FileRecord*>(f.record.get());
    if (code % 10 == 1) r->walk = 0;
    if (r->walk < 0 || static_cast<size_t>(r->walk) >= f.keys.size()) return kRefused;
    const KeyRecord& k = f.keys[static_cast<size_t>(r->walk)];
    r->walk = static_cast<int16_t>(r->walk + 1);
    if (out == nullptr) return 0;
    if ((code / 10) % 10 == 1) {
        std::memcpy(out, k.head.data(), kHeadSize);
        return 0;
    }
    std::array<uint8_t, kEntrySize> e{};
    if (const int16_t st = read_entry(f, k.entry, e); st < 0) return st;
    std::memcpy(out, e.data(), kEntrySize);
    return 0;
}

// Flag word 1 or 2 of entry n in the key index (messages 201 to 204).
int16_t flag_word(MdsFile& f, int16_t entry, int w, const int16_t* set, int16_t* get) {
    KeyRecord* k = key_of_entry(f, entry);
    if (k == nullptr) return kRefused;
    uint8_t* p = &k->head[static_cast<size_t>(w == 1 ? 18 : 20)];
    if (set != nullptr) {
        velk::put_le16(p, static_cast<uint16_t>(*set));
        f.index_changed = true;
    }
    if (get != nullptr) *get = velk::get_i16(p);
    return 0;
}

// A 96-byte file information record into entry n (message 210).
int16_t store_info(MdsFile& f, int16_t n, const uint8_t* r) {
    std::array<uint8_t, kEntrySize> e{};
    if (const int16_t st = read_entry(f, n, e); st < 0) return st;
    velk::put_le16(&e[26], 1);
    std::memcpy(&e[28], r + 14, 40);
    std::memcpy(&e[68], r + 54, 8);
    std::memcpy(&e[80], r + 66, 2);
    std::memcpy(&e[82], r + 68, 8);
    std::memcpy(&e[90], r + 76, 18);
    const int16_t st = write_entry(f, e, n);
    return st < 0 ? st : int16_t{0};
}

// Entry n as a 96-byte file information record (message 211).
int16_t build_info(MdsFile& f, int16_t n, uint8_t* r) {
    std::array<uint8_t, kEntrySize> e{};
    if (const int16_t st = read_entry(f, n, e); st < 0) return st;
    std::memset(r, 0, 96);
    for (int i = 0; i < kNameMax && e[static_cast<size_t>(4 + i)] != 0; ++i) r[i] = e[static_cast<size_t>(4 + i)];
    std::memcpy(r + 12, &e[26], 2);
    std::memcpy(r + 14, &e[28], 40);
    std::memcpy(r + 54, &e[68], 8);
    std::memcpy(r + 62, &e[76], 4);
    std::memcpy(r + 66, &e[80], 2);
    std::memcpy(r + 68, &e[82], 8);
    std::memcpy(r + 76, &e[90], 18);
    return 0;
}

int16_t word(const void* p) { return p == nullptr ? int16_t{0} : *static_cast<const int16_t*>(p); }

int32_t file_message(MdsFile& f, int16_t handle, int16_t message, void* a, void* b) {
    auto* out = static_cast<uint8_t*>(a);
    switch (message) {
        case kDatName: {
            f.name = velk::upper(field_name(static_cast<const char*>(a), a == nullptr ? 0 : 260));
            if (f.name.empty() || (word(b) == 0 && FILEXI(f.name.data(), static_cast<int32_t>(f.name.size())) == 0)) {
                POZ_LOE(handle);
                return kRefused;
            }
            return 0;
        }
        case kDatOpen: return open_file(f, handle, word(b));
        case kDatFileInfo:
            if (a == nullptr) return kRefused;
            velk::put_le16(out, static_cast<uint16_t>(f.fh));
            velk::put_le16(out + 2, static_cast<uint16_t>(f.hdr.header_len));
            velk::put_le16(out + 4, static_cast<uint16_t>(f.hdr.block_size));
            return 0;
        case kDatAddUser: f.users = static_cast<int16_t>(f.users + 1); return 0;
        case kDatDropUser: {
            f.users = static_cast<int16_t>(f.users - 1);
            if (f.users > 0) return 0;
            const int16_t closed = close_file(&f);
            const int16_t deleted = POZ_LOE(handle);
            return closed < 0 ? closed : deleted;
        }
        case kDatAllocBlock: {
            int16_t block = 0;
            if (const int16_t st = alloc_block(f, block); st < 0) return st;
            if (a != nullptr) velk::put_le32(out, static_cast<uint32_t>(block_offset(f, block)));
            if (b != nullptr) *static_cast<int16_t*>(b) = block;
            return 0;
        }
        case kDatFreeBlock: return free_block(f, word(b));
        case kDatIndex: return build_indexes(f) < 0 ? kRefused : int16_t{0};
        case kDatWalk: return walk_keys(f, word(b), out);
        case kDatReadEntry: {
            std::array<uint8_t, kEntrySize> e{};
            if (const int16_t st = read_entry(f, word(b), e); st < 0) return st;
            if (a != nullptr) std::memcpy(a, e.data(), kEntrySize);
            return 0;
        }
        case kDatWriteEntry: {
            if (a == nullptr) return kRefused;
            std::array<uint8_t, kEntrySize> e{};
            std::memcpy(e.data(), a, kEntrySize);
            return write_entry(f, e, word(b));
        }
        case kDatFindList: {
            const std::string list = field_name(static_cast<const char*>(a), a == nullptr ? 0 : 13).substr(0, kNameMax);
            return find_entry(f, list, word(b));
        }
        case kDatSerial: {
            const int16_t s = next_serial(f);
            if (b != nullptr) *static_cast<int16_t*>(b) = s;
            return 0;
        }
        case kDatDeleteEntry: return delete_entry(f, word(b));
        case kDatSync: return rewrite_directory(f) < 0 ? kRefused : int16_t{0};
        case kDatSetFlag1:
        case kDatSetFlag2: {
            const int16_t v = word(a);
            return flag_word(f, word(b), message == kDatSetFlag1 ? 1 : 2, &v, nullptr);
        }
        case kDatGetFlag1:
        case kDatGetFlag2: {
            int16_t v = 0;
            const int16_t st = flag_word(f, word(b), message == kDatGetFlag1 ? 1 : 2, nullptr, &v);
            if (st == 0 && a != nullptr) *static_cast<int16_t*>(a) = v;
            return st;
        }
        case kDatSetInfo: return a == nullptr ? kRefused : store_info(f, word(b), out);
        case kDatGetInfo: return a == nullptr ? kRefused : build_info(f, word(b), out);
        default: return 0;
    }
}

}  // namespace

int16_t mds_open(const std::string& given, bool create, int16_t block_size) {
    int16_t h = 0;
    try {
        const std::string name = velk::upper(given);
        if (name.empty()) return kRefused;
        if (const int16_t open = file_object(name); open > 0) return open;
        std::vector<char> text(name.begin(), name.end());
        text.push_back(0);
        h = register_file(MdsFile{});
        if (h < 0) return h;
        int16_t flag = create ? int16_t{1} : int16_t{0}, size = block_size;
        if (const int32_t st = POZ_CALL(kDatName, h, text.data(), &flag); st < 0) {
            // A name refused deletes its object; refused memory leaves it.
            if (file_of(h) != nullptr) POZ_LOE(h);
            return static_cast<int16_t>(st);
        }
        if (const int32_t st = POZ_CALL(kDatOpen, h, nullptr, &size); st < 0) {
            POZ_LOE(h);
            return static_cast<int16_t>(st);
        }
        return h;
    } catch (const std::bad_alloc&) {
        // Refused memory: the object this call made goes again.
        if (h > 0 && file_of(h) != nullptr) POZ_LOE(h);
        return kRefused;
    }
}

int16_t file_object(const std::string& given) {
    std::string name = velk::upper(given);
    if (name.empty()) return 0;
    const std::string cut = name.substr(0, kNameMax);
    for (int16_t h = POZ_HANDI(cut.c_str(), static_cast<int32_t>(cut.size() + 1), int16_t{0}); h > 0;
         h = POZ_HANDI(cut.c_str(), static_cast<int32_t>(cut.size() + 1), h)) {
        const MdsFile* f = file_of(h);
        if (f != nullptr && f->name == name) return h;
    }
    return 0;
}

int16_t register_user(int16_t handle, int mode) {
    if (file_of(handle) == nullptr || (mode != 0 && mode != 1)) return kRefused;
    return static_cast<int16_t>(POZ_CALL(mode == 1 ? kDatAddUser : kDatDropUser, handle, nullptr, nullptr));
}

int16_t file_by_name(const std::string& name) { return mds_open(name, false, 0); }

int16_t rebuild_indexes(MdsFile& f) { return build_indexes(f); }
int16_t rewrite_directory(MdsFile& f) {
    const int16_t st = sync_directory(f);
    if (st < 0) return st;
    return write_header(f);
}

// Every object goes: files are closed unwritten, as after a crash.
void reset_mds() {
    std::vector<int16_t> handles;
    for (auto& [h, l] : g_lists) handles.push_back(h);
    for (int16_t h : handles)
        if (list_of(h) != nullptr) POZ_LOE(h);
    for (auto& [h, l] : g_lists) retire(std::move(l.record));
    g_lists.clear();
    handles.clear();
    for (auto& [h, f] : g_files) handles.push_back(h);
    for (int16_t h : handles)
        if (file_of(h) != nullptr) POZ_LOE(h);
    for (auto& [h, f] : g_files) {
        if (f.fh > 0) (void)C_CLOSE(f.fh);  // closed unwritten, as after a crash
        retire(std::move(f.record));
    }
    g_files.clear();
    g_retired.clear();
}

}  // namespace alnbase

using namespace alnbase;

// The file object's handler: the object record and the table behind it.
int32_t MDS_DAT(const int16_t& message, void* record, void* a, void* b) {
    if (message == screen::kPozMsgSize) return static_cast<int32_t>(sizeof(FileRecord));
    auto* r = static_cast<FileRecord*>(record);
    if (r == nullptr) return 0;
    if (message == screen::kPozMsgCreated) {
        std::memset(reinterpret_cast<uint8_t*>(r) + sizeof(screen::PozHeader), 0,
                    sizeof(FileRecord) - sizeof(screen::PozHeader));
        std::memset(r->name, ' ', sizeof r->name);
        std::memcpy(r->name, "XXX", 4);
        return 0;
    }
    const int16_t handle = r->head.handle;
    auto it = files().find(handle);
    if (it == files().end() || it->second.record.get() != reinterpret_cast<uint8_t*>(r)) return 0;
    if (message == screen::kPozMsgDeleted) {
        // Indexes and file go with the object; nothing more is written.
        MdsFile& f = it->second;
        if (f.fh > 0) (void)C_CLOSE(f.fh);  // nothing more is written
        retire(std::move(f.record));
        files().erase(it);
        return 0;
    }
    int32_t result = kRefused;
    try {
        result = file_message(it->second, handle, message, a, b);
    } catch (const std::bad_alloc&) {
        // Refused memory fails the message as a failed file call does.
        result = kRefused;
    }
    // The object may have deleted itself.
    auto again = files().find(handle);
    if (again != files().end() && again->second.record.get() == reinterpret_cast<uint8_t*>(r))
        sync_record(again->second);
    return result;
}
