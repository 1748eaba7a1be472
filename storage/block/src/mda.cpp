// Older record-file forms: the word-based calls over the record files, and
// the read-only FB record image (2048-byte units, a record table of
// 12-byte entries, 170 to a unit, the first three entries of unit 1 being
// the magic and the descriptor) opened from a file or built in memory from
// a paragraph record file.
//
// The descriptors of at most two images are kept in two slots; a third
// image takes a slot over. The descriptor of an image that loses its slot
// is put back into the image (in memory; images are never written to a
// file), so its cursor and maximum survive and a later walk goes on where
// it stopped instead of starting over.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "block/blockfile.h"
#include "block/blocks.h"
#include "block/mda.h"
#include "block/mdb.h"
#include "blockstate.h"
#include "filesys/fileio.h"
#include "internal.h"
#include "mdb_internal.h"
#include "velk/le.h"

namespace block::mda {
namespace {

using mdb::i_field;
using mdb::protocol_line;
using mdb::txt;

constexpr int32_t kUnit = 2048;
constexpr int32_t kEntriesPerUnit = 170;
constexpr int32_t kEntrySize = 12;
constexpr int32_t kFirstEntry = 4;  // entries 1 to 3 of unit 1 hold the magic and the descriptor
constexpr int16_t kBuiltMax = 32000;
constexpr int32_t kChunkEntries = 256;

constexpr int16_t kErrEnd = -1;
constexpr int16_t kErrNotFound = -3;
constexpr int16_t kErrBuild = -5;
constexpr int16_t kErrNotFb = -9;
constexpr int16_t kErrTooLong = -51;
constexpr int16_t kErrChecksum = -52;
constexpr int16_t kErrNoSetBlocks = -230;
constexpr int16_t kErrShortRead = -240;

// Bytes 16 to 31 of an image.
struct Descriptor {
    int16_t units;
    int16_t zero18;
    int16_t max_length;
    int16_t cursor;   // running entry index of sequential reading
    int16_t highest;  // highest record number
    int16_t count;
    int32_t zero28;
};
static_assert(sizeof(Descriptor) == 16, "the image descriptor is 16 bytes");

void decode(const uint8_t* b, Descriptor& d) {
    d.units = velk::get_i16(b);
    d.zero18 = velk::get_i16(b + 2);
    d.max_length = velk::get_i16(b + 4);
    d.cursor = velk::get_i16(b + 6);
    d.highest = velk::get_i16(b + 8);
    d.count = velk::get_i16(b + 10);
    d.zero28 = velk::get_i32(b + 12);
}

void encode(const Descriptor& d, uint8_t* b) {
    velk::put_le16(b, static_cast<uint16_t>(d.units));
    velk::put_le16(b + 2, static_cast<uint16_t>(d.zero18));
    velk::put_le16(b + 4, static_cast<uint16_t>(d.max_length));
    velk::put_le16(b + 6, static_cast<uint16_t>(d.cursor));
    velk::put_le16(b + 8, static_cast<uint16_t>(d.highest));
    velk::put_le16(b + 10, static_cast<uint16_t>(d.count));
    velk::put_le32(b + 12, static_cast<uint32_t>(d.zero28));
}

// A table entry of an image.
struct Entry {
    int16_t number;  // 0 = empty
    int16_t unit;
    int16_t offset;
    int16_t words;
    int16_t flags;
    uint16_t checksum;  // 0 = not checked
};
static_assert(sizeof(Entry) == kEntrySize, "an image table entry is 12 bytes");

void decode(const uint8_t* b, Entry& e) {
    e.number = velk::get_i16(b);
    e.unit = velk::get_i16(b + 2);
    e.offset = velk::get_i16(b + 4);
    e.words = velk::get_i16(b + 6);
    e.flags = velk::get_i16(b + 8);
    e.checksum = velk::get_le16(b + 10);
}

void encode(const Entry& e, uint8_t* b) {
    velk::put_le16(b, static_cast<uint16_t>(e.number));
    velk::put_le16(b + 2, static_cast<uint16_t>(e.unit));
    velk::put_le16(b + 4, static_cast<uint16_t>(e.offset));
    velk::put_le16(b + 6, static_cast<uint16_t>(e.words));
    velk::put_le16(b + 8, static_cast<uint16_t>(e.flags));
    velk::put_le16(b + 10, e.checksum);
}

struct Slot {
    int16_t set = 0;  // 0 = free
    Descriptor d{};
};

struct State {
    Slot slots[2];
    int counter = 0;  // round robin: 1, 2, 1, ...
    bool started = false;
};

State& state() {
    static State s;
    return s;
}

int32_t set_length(int16_t set) {
    const int16_t mode = 0;
    int32_t length = 0;
    const int16_t rc = BLK_DENDE(mode, set, length);
    return rc < 0 ? rc : length;
}

int16_t open_sets() {
    const int16_t key = 4, none = 0;
    return BLKINFO(key, none);
}

void free_slots(int16_t set) {
    for (Slot& s : state().slots)
        if (s.set == set) s = Slot{};
}

// Puts a slot's descriptor back into its image before the slot goes elsewhere.
// Negative: the image did not take it.
[[nodiscard]] int16_t save_descriptor(const Slot& s) {
    if (s.set <= 0) return 0;
    uint8_t b[16];
    encode(s.d, b);
    const int16_t block = 1, offset = 16, count = 16;
    const int16_t rc = BLKSHR(s.set, block, offset, velk::to_addr(b), count);
    return rc < 0 ? rc : int16_t{0};
}

// The slot of an image; set 0 reserves one without reading.
Slot* slot_for(int16_t set, int16_t& status) {
    State& st = state();
    status = 0;
    if (set > 0)
        for (Slot& s : st.slots)
            if (s.set == set) return &s;
    Slot* slot = nullptr;
    for (Slot& s : st.slots)
        if (s.set == 0) {
            slot = &s;
            break;
        }
    if (slot == nullptr) {
        st.counter = st.counter == 1 ? 2 : 1;
        slot = &st.slots[st.counter - 1];
        // A descriptor its image did not take stays in its slot: the slot is not given away.
        if (const int16_t rc = save_descriptor(*slot); rc < 0) {
            status = rc;
            return nullptr;
        }
    }
    *slot = Slot{};
    if (set > 0) {
        uint8_t b[16] = {};
        const int16_t block = 1, offset = 16, count = 16;
        const int16_t rc = BLKLES(set, block, offset, velk::to_addr(b), count);
        if (rc < 0 && rc != kErrNoSetBlocks) {
            status = rc;
            return nullptr;
        }
        decode(b, slot->d);
        slot->set = set;
    }
    return slot;
}

// Reads table unit k (2048 bytes) of an image; false when it is not there.
bool read_unit(int16_t set, int32_t k, std::vector<uint8_t>& unit) {
    unit.assign(kUnit, 0);
    const int64_t pos = static_cast<int64_t>(k - 1) * kUnit;
    if (pos < 0 || pos > INT32_MAX - kUnit) return false;
    const int32_t p = static_cast<int32_t>(pos);
    const int16_t n = kUnit;
    return BLK_DLES(set, p, velk::to_addr(unit.data()), n) == kUnit;
}

// Table units that the image really holds.
int32_t table_units(int16_t set, const Descriptor& d) {
    const int32_t length = set_length(set);
    if (length <= 0) return 0;
    return std::min<int32_t>(d.units, length / kUnit);
}

int16_t find_entry(int16_t set, const Descriptor& d, int32_t n, Entry& e, int32_t& index) {
    if (n <= 0 || n > d.highest) return kErrNotFound;
    const int32_t units = table_units(set, d);
    const int32_t cursor_unit = d.cursor >= 1 ? (d.cursor - 1) / kEntriesPerUnit + 1 : 0;
    std::vector<int32_t> order;
    if (cursor_unit >= 1 && cursor_unit <= units) {
        for (int32_t k = cursor_unit; k <= units; ++k) order.push_back(k);
        for (int32_t k = 1; k < cursor_unit; ++k) order.push_back(k);
    } else {
        for (int32_t k = 1; k <= units; ++k) order.push_back(k);
    }
    std::vector<uint8_t> unit;
    for (int32_t k : order) {
        if (!read_unit(set, k, unit)) continue;
        for (int32_t i = k == 1 ? kFirstEntry : 1; i <= kEntriesPerUnit; ++i) {
            decode(unit.data() + (i - 1) * kEntrySize, e);
            if (e.number == n) {
                index = (k - 1) * kEntriesPerUnit + i;
                return 0;
            }
        }
    }
    return kErrNotFound;
}

// The next entry after the cursor that passes the mode's filters.
int16_t next_entry(int16_t set, const Descriptor& d, int16_t mode, Entry& e, int32_t& index) {
    const int32_t last = table_units(set, d) * kEntriesPerUnit;
    std::vector<uint8_t> unit;
    int32_t loaded = 0;
    for (int32_t i = std::max<int32_t>(d.cursor, 0) + 1; i <= last; ++i) {
        if (i < kFirstEntry) continue;
        const int32_t k = (i - 1) / kEntriesPerUnit + 1;
        if (k != loaded) {
            if (!read_unit(set, k, unit)) return kErrEnd;
            loaded = k;
        }
        decode(unit.data() + ((i - 1) % kEntriesPerUnit) * kEntrySize, e);
        if (e.number == 0) continue;
        if ((mode & 16) && e.flags == 0) continue;
        if ((mode & 32) && e.flags != 0) continue;
        index = i;
        return 0;
    }
    return kErrEnd;
}

int16_t les(int16_t& mode, int16_t set, int16_t& record, const velk::addr32_t& buffer, int16_t max_length,
            int16_t& length, int16_t& flags) {
    if (set <= 0) return kErrNotFb;
    int16_t status = 0;
    Slot* slot = slot_for(set, status);
    if (slot == nullptr) return status;
    Descriptor& d = slot->d;
    if (mode == 101) {
        d.max_length = length;
        detail::quietly([&] { protocol_line(txt(mdb::kTxtMdaMax) + i_field(set, 6) + i_field(length, 8)); });
        return 0;
    }
    const int sub = mode & 15;
    Entry e{};
    int32_t index = 0;
    if (sub == 0 || sub == 4) {
        if (record < 0) return kErrNotFound;
        const int16_t rc = find_entry(set, d, record, e, index);
        if (rc < 0) return rc;
    } else {
        if (sub == 1) {
            mode = static_cast<int16_t>(mode + 1);
            d.cursor = 3;
        }
        const int16_t rc = next_entry(set, d, mode, e, index);
        if (rc < 0) return rc;
        record = e.number;
    }
    if (mode != 4) d.cursor = static_cast<int16_t>(index);
    flags = e.flags;
    length = e.words;
    const int32_t bytes = 2 * static_cast<int32_t>(e.words);
    if (bytes > max_length || e.words < 0) {
        detail::quietly([&] {
            protocol_line(txt(mdb::kTxtMdaLength) + i_field(set, 6) + i_field(e.number, 8) + i_field(bytes, 8) +
                          i_field(max_length, 8));
        });
        return kErrTooLong;
    }
    if (!(mode & 64) && bytes > 0) {
        const int64_t pos = static_cast<int64_t>(e.unit - 1) * kUnit + e.offset;
        if (buffer == 0) return kErrTooLong;
        if (pos < 0 || pos > INT32_MAX - bytes) return kErrShortRead;
        const int32_t p = static_cast<int32_t>(pos);
        const int16_t n = static_cast<int16_t>(bytes);
        const int16_t got = BLK_DLES(set, p, buffer, n);
        if (got < 0) return got;
        if (got != n) return kErrShortRead;
        if (e.checksum != 0) {
            const uint16_t sum = mdb::checksum(velk::from_addr<const uint8_t>(buffer), e.words);
            if (sum != e.checksum) {
                detail::quietly([&] {
                    protocol_line(txt(mdb::kTxtMdaChecksum) + i_field(set, 6) + i_field(e.number, 8) +
                                  i_field(e.words, 8) + i_field(e.checksum, 8) + i_field(sum, 8));
                });
                return kErrChecksum;
            }
        }
    }
    length = static_cast<int16_t>(bytes);
    return 0;
}

// --- building an image from a paragraph record file ------------------------------------

struct Source {
    int32_t index;       // running entry index in the image
    uint16_t paragraph;  // data at paragraph x 16 of the file
    int16_t words;
};

class Build {
  public:
    Build(int16_t set, int16_t file) : set_(set), file_(file) {}

    // 0, or the failure (the last block-system status is kept).
    bool run(int16_t& highest, Descriptor& d) {
        uint8_t head[32] = {};
        if (!read_file(0, head, 32)) return false;
        const int16_t entries = velk::get_i16(head + 20);
        highest = velk::get_i16(head + 22);
        if (entries < 0) return false;
        if (!clear_unit(1)) return false;
        int32_t unit = 1, index = kFirstEntry - 1;
        std::vector<Source> sources;
        std::vector<uint8_t> chunk;
        for (int32_t done = 0; done < entries;) {
            const int32_t n = std::min(kChunkEntries, entries - done);
            chunk.assign(static_cast<size_t>(n) * 8, 0);
            if (!read_file(32 + done * 8, chunk.data(), n * 8)) return false;
            for (int32_t j = 0; j < n; ++j) {
                const uint8_t* p = chunk.data() + j * 8;
                Entry e{};
                e.number = velk::get_i16(p);
                if (e.number == 0) continue;
                e.unit = velk::get_i16(p + 2);
                e.words = velk::get_i16(p + 4);
                e.flags = velk::get_i16(p + 6);
                if (e.words < 0) return false;
                if (++index > kEntriesPerUnit) {
                    ++unit;
                    index = 1;
                    if (unit > 32767) return false;
                    if (unit % 2 == 1) {
                        const int16_t at = 9999, attributes = 0x200;
                        status_ = BLKNEU(set_, at, attributes);
                        if (status_ < 0) return false;
                    }
                    if (!clear_unit(unit)) return false;
                }
                if (!write_entry(unit, index, e)) return false;
                sources.push_back(Source{(unit - 1) * kEntriesPerUnit + index, static_cast<uint16_t>(e.unit), e.words});
            }
            done += n;
        }
        d = Descriptor{};
        d.units = static_cast<int16_t>(unit);
        int64_t position = static_cast<int64_t>(unit) * kUnit;
        for (const Source& s : sources) {
            const int32_t bytes = 2 * static_cast<int32_t>(s.words);
            if (bytes > 0 && !load(static_cast<int32_t>(s.paragraph) * 16, position, bytes)) return false;
            // A record that begins on a unit boundary is addressed as the end of the unit before.
            const int64_t k = (position - 1) / kUnit + 1;
            if (k > 32767) return false;
            Entry e{};
            const int32_t unit_of = (s.index - 1) / kEntriesPerUnit + 1, i = (s.index - 1) % kEntriesPerUnit + 1;
            if (!read_entry(unit_of, i, e)) return false;
            e.unit = static_cast<int16_t>(k);
            e.offset = static_cast<int16_t>(position - (k - 1) * kUnit);
            e.checksum = 0;
            if (!write_entry(unit_of, i, e)) return false;
            ++d.count;
            position += bytes;
        }
        d.max_length = kBuiltMax;
        d.highest = highest;
        uint8_t b[16];
        encode(d, b);
        const int32_t at = 16;
        const int16_t count = 16;
        status_ = BLK_DSHR(set_, at, velk::to_addr(b), count);
        return status_ == count;
    }

    int16_t status() const { return status_; }

  private:
    bool read_file(int32_t position, uint8_t* out, int32_t count) {
        const int16_t n = static_cast<int16_t>(count);
        return FILESYS_DLES(file_, position, velk::to_addr(out), n) == count;
    }

    bool write_at(int64_t position, const uint8_t* bytes, int32_t count) {
        if (position < 0 || position > INT32_MAX - count) return false;
        const int32_t p = static_cast<int32_t>(position);
        const int16_t n = static_cast<int16_t>(count);
        status_ = BLK_DSHR(set_, p, velk::to_addr(bytes), n);
        return status_ == count;
    }

    bool clear_unit(int32_t unit) {
        const std::vector<uint8_t> zeros(kUnit, 0);
        return write_at(static_cast<int64_t>(unit - 1) * kUnit, zeros.data(), kUnit);
    }

    static int64_t entry_position(int32_t unit, int32_t i) {
        return static_cast<int64_t>(unit - 1) * kUnit + (i - 1) * kEntrySize;
    }

    bool write_entry(int32_t unit, int32_t i, const Entry& e) {
        uint8_t b[kEntrySize];
        encode(e, b);
        return write_at(entry_position(unit, i), b, kEntrySize);
    }

    bool read_entry(int32_t unit, int32_t i, Entry& e) {
        uint8_t b[kEntrySize] = {};
        const int32_t p = static_cast<int32_t>(entry_position(unit, i));
        const int16_t n = kEntrySize;
        status_ = BLK_DLES(set_, p, velk::to_addr(b), n);
        if (status_ != kEntrySize) return false;
        decode(b, e);
        return true;
    }

    // The record's data from the file into the image; all of it or a failure.
    bool load(int32_t file_position, int64_t position, int32_t bytes) {
        if (position > INT32_MAX - bytes) return false;
        const int32_t at = static_cast<int32_t>(position);
        status_ = BLK_DLADE(file_, file_position, set_, at, bytes);
        if (status_ < 0) return false;
        return set_length(set_) >= at + bytes;
    }

    int16_t set_;
    int16_t file_;
    int16_t status_ = 0;
};

// Builds the image into `set` (a set of this call) from the paragraph file;
// the slot and the set are left to the caller.
int16_t build_image(int16_t set, const char* name, int32_t name_len, Slot& slot) {
    Descriptor d{};
    d.max_length = kBuiltMax;
    uint8_t head[32] = {};
    encode(d, head + 16);
    const int32_t zero = 0;
    const int16_t count = 32;
    if (BLK_DSHR(set, zero, velk::to_addr(head), count) < 0) return kErrBuild;

    std::string file = velk::field_string(name, name_len);
    file.push_back('\0');
    const int16_t read_only = 0;
    const int16_t handle = C_OPEN(file.data(), static_cast<int32_t>(file.size()), read_only);
    if (handle <= 0) return kErrNotFb;
    // The source, opened for reading, is closed on every way out: nothing to lose.
    struct SourceFile {
        int16_t handle;
        ~SourceFile() { (void)C_CLOSE(handle); }
    } source{handle};
    Build build(set, handle);
    int16_t highest = 0;
    if (!build.run(highest, d)) {
        detail::quietly([&] { protocol_line(txt(mdb::kTxtMdaAuf5) + i_field(build.status(), 8)); });
        return kErrBuild;
    }
    slot.set = set;
    slot.d = d;
    return set;
}

int16_t auf5(const char* name, int32_t name_len) {
    const int16_t before = open_sets();
    const int16_t mode = 0;
    int16_t set = BLKDAUF(mode, name, name_len);
    if (set < 0) return set;
    if (open_sets() == before) set = BLKDAUF(mode, " ", 1);  // the name is open already: keep that set as it is
    if (set < 0) return set;
    int16_t status = 0;
    Slot* slot = slot_for(0, status);
    if (slot == nullptr) {
        // a set of this call, never written: closing it loses nothing.
        (void)BLKDZU(int16_t{2}, set);
        return status;
    }
    // Memory refused on the way is a build that failed, answered here.
    const int16_t built = detail::within_memory(kErrBuild, [&] { return build_image(set, name, name_len, *slot); });
    if (built < 0) {
        // a set of this call, never written: closing it loses nothing.
        (void)BLKDZU(int16_t{2}, set);
        *slot = Slot{};
    }
    return built;
}

int16_t auf(const char* name, int32_t name_len) {
    State& st = state();
    if (!st.started) {
        st = State{};
        st.started = true;
    }
    const int16_t before = open_sets();
    const int16_t mode = 2;
    const int16_t set = BLKDAUF(mode, name, name_len);
    if (set < 0) return set;
    const bool opened_here = open_sets() != before;
    uint8_t magic[2] = {};
    const int32_t zero = 0;
    const int16_t two = 2;
    const int16_t got = BLK_DLES(set, zero, velk::to_addr(magic), two);
    if (got != 2 || magic[0] != 'F' || magic[1] != 'B') {
        detail::quietly([&] { protocol_line(txt(mdb::kTxtMdaAuf) + i_field(got, 8)); });
        if (opened_here) {
            const int16_t unwritten = 2;
            // not a record file: opened here and closed unwritten, nothing of it was changed.
            (void)BLKDZU(unwritten, set);
            free_slots(set);
        }
        return kErrNotFb;
    }
    return set;
}

}  // namespace
}  // namespace block::mda

using namespace block::mda;

// --- word-based calls over the record files -------------------------------------------

int16_t MDAUF(const int16_t& mode, const char* name, int32_t name_len) {
    const int16_t zero = 0, one = 1;
    switch (mode) {
        case 0:
        case 1: return MDB_NEU(mode, name, name_len, zero, zero, zero);
        case 2: return MDB_AUF(one, name, name_len);
        case 3: {
            const int16_t set = MDB_AUF(one, name, name_len);
            if (set > 0) return set;
            // Made anew only when there is no file: one that is damaged, held,
            // protected or met with refused memory keeps its records (a
            // reorganisation may still repair it) and the open's answer is given.
            if (name == nullptr || name_len <= 0 || name_len > 1024) return set;
            char field[1025];
            std::memcpy(field, name, static_cast<size_t>(name_len));
            field[name_len] = '\0';
            const int16_t there = FILEXI(field, name_len + 1);
            return there == 0 ? MDB_NEU(one, name, name_len, zero, zero, zero) : set;
        }
        default: return -258;
    }
}

int16_t MDLES(int16_t& mode, const int16_t& set, int16_t& record, void* buffer, int16_t& words, int16_t& flags) {
    if (mode == 101) {
        const int16_t rc = MDB_HEAD(set);
        if (rc < 0) return rc;
        const int16_t key = 1;
        const int16_t max = static_cast<int16_t>(std::clamp<int32_t>(2 * words, 1, 32767));
        return MDB_ATTR(key, set, max);
    }
    int16_t copy = mode;
    if (mode & 16) {
        MDB_MASK(1, 1);
    } else if (mode & 32) {
        MDB_MASK(1, 0);
        copy = static_cast<int16_t>((copy & ~32) | 16);
    }
    int32_t n = record;
    int16_t length = 0;
    const velk::addr32_t address = velk::to_addr(buffer);
    const int16_t file_max = 0;
    const int16_t rc = MDB_LES(copy, set, n, address, file_max, length, flags);
    if (rc == 0) {
        words = static_cast<int16_t>((length - 1) / 2 + 1);
        record = static_cast<int16_t>(n);
        if ((mode & 3) == 1) mode = static_cast<int16_t>((mode & 0x0FFC) | 2);
        return 0;
    }
    if (rc == -250) return mode == 0 || mode == 4 ? -3 : -1;
    return rc;
}

int16_t MDSHR(const int16_t& mode, const int16_t& set, int16_t& record, const void* buffer, const int16_t& words,
              const int16_t& flags) {
    int32_t n = record;
    if (words < 1) {
        const int16_t one_record = 0;
        return MDB_LOE(one_record, set, n);
    }
    if (words > 16376) return -258;
    const int16_t bytes = static_cast<int16_t>(2 * words);
    const double no_box[4] = {0, 0, 0, 0};
    const int16_t rc = MDB_SHRM(mode, set, n, velk::to_addr(buffer), bytes, flags, no_box);
    if (rc == 0 && record == 0) record = static_cast<int16_t>(n);
    return rc;
}

int16_t MDZU(const int16_t& mode, const int16_t& set) {
    int16_t m = 0;
    switch (mode) {
        case 0: m = 3; break;
        case 1: m = 2; break;
        case 2: m = 1; break;
        default: return -258;
    }
    return MDB_ZU(m, set);
}

int32_t MDINFO(const int16_t& key, const int16_t& set) {
    const int16_t k = key == 2 || key == 3 ? 1 : key;
    return MDB_INFO(k, set);
}

// --- FB record images ------------------------------------------------------------------

int16_t MDA_AUF(const int16_t&, const char* name, int32_t name_len) { return auf(name, name_len); }

int16_t MDA_AUF5(const char* name, int32_t name_len) { return auf5(name, name_len); }

int16_t MDA_LES(int16_t& mode, const int16_t& set, int16_t& record, const velk::addr32_t& buffer,
                const int16_t& max_length, int16_t& length, int16_t& flags) {
    // The unit buffers of the search are taken before the cursor moves:
    // refused memory leaves the walk where it was, as a page not had.
    const int16_t rc = block::detail::within_memory(
        block::detail::kErrNoPage, [&] { return les(mode, set, record, buffer, max_length, length, flags); });
    if (rc < 0 && rc != kErrEnd && rc != kErrTooLong)
        block::detail::quietly([&] { protocol_line(txt(block::mdb::kTxtMdaLes) + i_field(set, 6) + i_field(rc, 8)); });
    return rc;
}

int16_t MDA_ZU(const int16_t&, const int16_t& set) {
    const int16_t unwritten = 2;
    const int16_t rc = BLKDZU(unwritten, set);
    free_slots(set);
    return rc;
}

namespace block {
void mda_reset() { block::mda::state() = block::mda::State{}; }
}  // namespace block
