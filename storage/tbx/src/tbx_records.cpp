// Record routines of the indexed record tables: reading, writing, deleting
// and walking data and special records through an instance.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "block/heap.h"
#include "block/stb.h"
#include "screen/registry.h"
#include "tbx/tbx.h"
#include "tbx_state.h"

namespace tbx {
namespace {

constexpr int16_t kFilterMessage = 2902;
// Records up to this length are built in memory and written in one call.
constexpr uint32_t kWholeRecord = 1024;

std::string i_field(int64_t v, int width) {
    std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) > width) return std::string(static_cast<size_t>(width), '*');
    return std::string(static_cast<size_t>(width) - s.size(), ' ') + s;
}

// The failure line every record routine writes.
int16_t report(int16_t st, const char* routine, int16_t mode) {
    if (st >= 0) return st;
    // A line that cannot be had is left out; the status stands.
    (void)refusing([&] {
        if (st == kErrNotFound)
            protocol_line(text(kTxtRecordFailure, 0) + routine + text(kTxtRecordFailure, 1) + i_field(mode, 4));
        else
            protocol_line(text(kTxtRecordFailure, 2) + i_field(st, 6) + text(kTxtRecordFailure, 3) + routine +
                          text(kTxtRecordFailure, 1) + i_field(mode, 4));
        return kOk;
    });
    return st;
}

// Runs `body` inside the library lock; the lock is left whatever happens.
template <typename F>
int16_t locked(F&& body) {
    const int16_t lk = lock_enter();
    if (lk != 0) return lk;
    const int16_t st = refusing(body);
    const int16_t left = lock_leave();
    return st < 0 || left == 0 ? st : left;
}

struct Found {
    uint32_t position = 0;
    RecordHeader rh;
    uint32_t data_offset = 0;  // from the record's start
    uint32_t data_length = 0;
    // The record's first bytes, read with its header: short records need no second read.
    uint8_t head[256];
    uint32_t head_length = 0;
};

// Reads and checks the header of data record n or special record -s.
int16_t locate(Instance& in, int32_t number, Found& out) {
    Table& t = *in.tab->table;
    File& f = in.tab->file->file;
    uint32_t pos = 0;
    uint8_t want_type = kTypeData;
    int32_t want_number = number;
    if (number > 0) {
        int32_t field = 0;
        const int16_t st = t.read_entry(static_cast<uint32_t>(number), field, nullptr);
        if (st != kOk) return st;
        if (field <= 0) return kErrNotFound;
        pos = static_cast<uint32_t>(field);
    } else if (number < 0) {
        const int64_t slot = -static_cast<int64_t>(number);
        if (slot > t.header().special_slots) return kErrRange;
        const int16_t st = t.read_slot(static_cast<uint32_t>(slot), pos);
        if (st != kOk) return st;
        if (pos == 0) return kErrNotFound;
        want_type = kTypeSpecial;
        want_number = static_cast<int32_t>(slot);
    } else {
        return kErrNotFound;
    }
    int16_t st = f.read_record_start(pos, out.rh, out.head, sizeof out.head, out.head_length);
    if (st != kOk) return st;
    const uint32_t ext = want_type == kTypeData ? t.header().ext_length : 0;
    // A length running past the file's logical end is damage, in 64 bits so
    // that no length wraps around.
    if (out.rh.number != want_number || out.rh.table != t.number() || out.rh.rest > out.rh.length ||
        out.rh.rest < kRecordHeaderSize + ext || uint64_t{pos} + out.rh.length > uint64_t{f.header().logical_length} ||
        out.rh.length > INT32_MAX)
        return kErrData;
    if (out.rh.type != want_type) return out.rh.type == kTypeData || out.rh.type == kTypeSpecial ? kErrType : kErrData;
    out.position = pos;
    out.data_offset = kRecordHeaderSize + ext;
    out.data_length = out.rh.length - out.rh.rest;
    return kOk;
}

// Asks the filter object about a key; true when it accepts.
bool accepts(int16_t filter, uint8_t* key) {
    if (filter <= 0) return true;
    int16_t b = 0;
    const int32_t reply = POZ_CALL(kFilterMessage, filter, key, &b);
    return static_cast<int16_t>(reply) == 0;
}

// Finds the record of a read routine: mode 0 by number, 1 first, 2 next.
int16_t find(Instance& in, int16_t mode, int16_t filter_arg, int32_t& number, uint8_t* caller_key) {
    Table& t = *in.tab->table;
    const int16_t filter = filter_arg != 0 ? filter_arg : in.filter;
    const uint16_t k = t.header().key_length;
    uint8_t* key = caller_key != nullptr ? caller_key : (k > 0 ? in.key.data() : nullptr);
    if (mode == 0) {
        if (number < 0) return filter > 0 ? kErrNotFound : kOk;
        int32_t field = 0;
        const int16_t st = t.read_entry(static_cast<uint32_t>(number), field, key);
        if (st != kOk) return number == 0 ? kErrNotFound : st;
        if (field <= 0) return kErrNotFound;
        if (!accepts(filter, key)) return kErrNotFound;
        return kOk;
    }
    if (mode != 1 && mode != 2) return kErrMode;
    uint32_t n = mode == 1 ? 0 : in.last;
    while (++n <= t.header().highest) {
        int32_t field = 0;
        const int16_t st = t.read_entry(n, field, key);
        if (st != kOk) return st;
        if (field <= 0 || !accepts(filter, key)) continue;
        in.last = n;
        number = static_cast<int32_t>(n);
        return kOk;
    }
    in.last = t.header().highest;
    return kErrNoMore;
}

Instance* instance_or_null(int16_t handle) { return find_instance(handle); }

// Writes data record `number` (0 creates) or special record -s.
int16_t write_record(Instance& in, int32_t& number, const uint8_t* data, uint32_t length, const uint8_t* key,
                     bool data_only) {
    Table& t = *in.tab->table;
    File& f = in.tab->file->file;
    const TableHeader& th = t.header();
    if (number < 0) {
        if (data_only) return kErrRange;
        const int32_t slot = -number;
        if (slot > th.special_slots) return kErrRange;
        uint32_t pos = 0;
        int16_t st = t.read_slot(static_cast<uint32_t>(slot), pos);
        if (st != kOk) return st;
        RecordHeader rh;
        rh.type = kTypeSpecial;
        rh.length = record_length(0, length);
        rh.rest = static_cast<uint16_t>(rh.length - length);
        rh.number = slot;
        rh.table = t.number();
        // The data first, then the slot that makes it the record: a failed
        // write leaves the record as it was.
        const uint32_t was = pos;
        const auto store = [&](uint32_t at) -> int16_t {
            int16_t w = length > 0 ? f.write(at + kRecordHeaderSize, data, length) : kOk;
            if (w == kOk) w = t.write_slot(static_cast<uint32_t>(slot), at);
            // A slot written in part points nowhere: the old place again.
            if (w != kOk && at != was) (void)t.write_slot(static_cast<uint32_t>(slot), was);
            return w;
        };
        if (pos == 0) {
            st = f.allocate(rh.length, pos);
            if (st == kOk) st = f.write_record_header(pos, rh);
            if (st == kOk) st = store(pos);
            if (st != kOk && pos != 0) (void)f.release(pos, rh.length);
            return st;
        }
        Found old;
        st = locate(in, number, old);
        if (st == kOk) st = f.resize_record(pos, rh, 0, pos, store);
        return st;
    }
    const uint32_t ext = th.ext_length;
    RecordHeader rh;
    rh.type = kTypeData;
    rh.length = record_length(ext, length);
    rh.rest = static_cast<uint16_t>(rh.length - length);
    rh.table = t.number();
    uint32_t pos = 0;
    int16_t st = kOk;
    if (number == 0) {
        uint32_t n = 0;
        st = t.take_number(n);
        if (st != kOk) return st;
        rh.number = static_cast<int32_t>(n);
        // A small record goes to the file whole in one write, with the
        // header of the empty space it leaves behind; a large one is written
        // from the caller's buffer, its header after the data.
        const bool whole = rh.length <= kWholeRecord;
        uint32_t tail = 0;
        st = f.allocate(rh.length, pos, whole ? &tail : nullptr);
        if (st != kOk) {
            (void)t.release_number(n);
            return st;
        }
        // The record first, then the entry that makes it one: a failure in
        // between leaves free space, never a record of stale bytes; the space
        // and the number are given back.
        if (whole) {
            uint8_t buf[kWholeRecord + 8];
            std::memset(buf, 0, rh.length);
            rh.write(buf);
            if (length > 0 && data != nullptr) std::memcpy(buf + kRecordHeaderSize + ext, data, length);
            uint32_t count = rh.length;
            if (tail > 0) {
                RecordHeader empty;
                empty.type = kTypeEmpty;
                empty.length = tail;
                uint8_t eh[kRecordHeaderSize];
                empty.write(eh);
                std::memcpy(buf + count, eh, 8);
                count += 8;
            }
            st = f.write(pos, buf, count);
            if (st == kOk && tail > 0) f.note_empty_written(pos + rh.length, tail);
        } else {
            if (length > 0 && data != nullptr) st = f.write(pos + kRecordHeaderSize + ext, data, length);
            std::vector<uint8_t> head(kRecordHeaderSize + ext, 0);
            rh.write(head.data());
            if (st == kOk) st = f.write(pos, head.data(), static_cast<uint32_t>(head.size()));
        }
        if (st == kOk) st = t.write_entry(n, static_cast<int32_t>(pos), key);
        if (st != kOk) {
            (void)f.release(pos, rh.length);
            (void)t.release_number(n);
            return st;
        }
        number = rh.number;
        return kOk;
    }
    Found old;
    st = locate(in, number, old);
    if (st != kOk) return st;
    rh.number = number;
    // Told before anything is written, so the line stands whatever follows.
    if (f.diagnostic) f.diagnostic(text(kTxtMoves, 0), {rh.length, old.rh.length});
    if (rh.length == old.rh.length && rh.rest == old.rh.rest) {
        // Same shape: the data is written over the old, then the key.
        pos = old.position;
        if (length > 0 && data != nullptr) st = f.write(pos + kRecordHeaderSize + ext, data, length);
        if (st == kOk && key != nullptr)
            st = t.write_entry(static_cast<uint32_t>(number), static_cast<int32_t>(pos), key);
        return st;
    }
    // Another shape: the record is written whole at a new place, its entry
    // moves there, and only then is the old space released, so a failure at
    // any step leaves the old record readable.
    std::vector<uint8_t> head(kRecordHeaderSize + ext, 0);
    if (ext > 0) {
        st = f.read(old.position + kRecordHeaderSize, head.data() + kRecordHeaderSize, ext);
        if (st != kOk) return st;
    }
    rh.write(head.data());
    // The move's lines stand at their events, as for a table record: new
    // space taken, the header at its new place, the old space given back.
    f.tell(2);
    st = f.allocate(rh.length, pos);
    if (st != kOk) return st;
    if (length > 0 && data != nullptr) st = f.write(pos + kRecordHeaderSize + ext, data, length);
    if (st == kOk) st = f.write(pos, head.data(), static_cast<uint32_t>(head.size()));
    if (st == kOk) f.tell(3, {old.position, pos});
    if (st == kOk)
        st = key != nullptr ? t.write_entry(static_cast<uint32_t>(number), static_cast<int32_t>(pos), key)
                            : t.write_field(static_cast<uint32_t>(number), static_cast<int32_t>(pos));
    if (st != kOk) return st;
    f.tell(1);
    return f.release(old.position, old.rh.length);
}

int16_t delete_record(Instance& in, int32_t number) {
    Found rec;
    int16_t st = locate(in, number, rec);
    if (st != kOk) return st;
    Table& t = *in.tab->table;
    File& f = in.tab->file->file;
    // The record leaves the index first: a failure there leaves it whole and
    // in use. Space that cannot be given back afterwards stays unused; the
    // next check of the empty records finds it. The records in use are
    // looked up while this one is still among them.
    st = f.look_at_heap();
    if (st != kOk) return st;
    st = number < 0 ? t.write_slot(static_cast<uint32_t>(-number), 0) : t.release_number(static_cast<uint32_t>(number));
    if (st != kOk) return st;
    // Gone all the same, but the write failed: the caller hears of it, as
    // after a record moved whose old space could not be given back.
    return f.release(rec.position, rec.rh.length);
}

// The caller's key buffer, or nullptr when none is given or the table keeps no keys.
uint8_t* table_key(const Instance& in, velk::addr32_t a) {
    if (a == 0 || in.tab->table->header().key_length == 0) return nullptr;
    return velk::from_addr<uint8_t>(a);
}

// Finds the record of a read routine (number n in, the one found out) and
// checks its header.
int16_t find_record(Instance& in, int16_t mode, int16_t filter, int32_t& n, velk::addr32_t key_address, Found& rec) {
    const int16_t st = find(in, mode, filter, n, table_key(in, key_address));
    return st != kOk ? st : locate(in, n, rec);
}

// Reads the record's data into the buffer at `address`.
int16_t read_data(Instance& in, const Found& rec, velk::addr32_t address) {
    if (rec.data_length == 0) return kOk;
    if (uint64_t{rec.data_offset} + rec.data_length <= rec.head_length) {
        std::memcpy(velk::from_addr<void>(address), rec.head + rec.data_offset, rec.data_length);
        return kOk;
    }
    return in.tab->file->file.read(rec.position + rec.data_offset, velk::from_addr<void>(address), rec.data_length);
}

// Writes a record from the caller's buffer (number 0 creates one).
int16_t write_from(int16_t instance, int32_t& number, velk::addr32_t address, int32_t length,
                   velk::addr32_t key_address, bool data_only) {
    Instance* in = instance_or_null(instance);
    if (in == nullptr) return kErrNotOpen;
    if (length < 0) return kErrRange;
    return write_record(*in, number, velk::from_addr<uint8_t>(address), static_cast<uint32_t>(length),
                        table_key(*in, key_address), data_only);
}

}  // namespace
}  // namespace tbx

using namespace tbx;

namespace tbx {
namespace {

// The read of TBX_DS_LES inside the lock (capacity -1: into a new heap block).
int16_t read_record(int16_t& mode, int16_t instance, int16_t filter, int32_t& number, velk::addr32_t& address,
                    int32_t capacity, int32_t& length, velk::addr32_t key_address) {
    Instance* in = instance_or_null(instance);
    if (in == nullptr) return kErrNotOpen;
    int32_t n = number;
    Found rec;
    int16_t st = find_record(*in, mode, filter, n, key_address, rec);
    if (st != kOk) return st;
    velk::addr32_t buf = address;
    if (capacity == -1) {
        const int32_t size = static_cast<int32_t>(rec.data_length);
        const int32_t hs = HEAP_ALLO4(size, buf);
        if (hs != 0 || buf == 0) return hs != 0 ? static_cast<int16_t>(hs) : kErrBuffer;
    } else if (int64_t{capacity} < int64_t{rec.data_length}) {
        return kErrBuffer;
    }
    st = refusing([&] { return read_data(*in, rec, buf); });
    if (st != kOk) {
        if (capacity == -1) HEAP_FREE(buf);
        return st;
    }
    if (capacity == -1) address = buf;
    length = static_cast<int32_t>(rec.data_length);
    if (mode == 1 || mode == 2) {
        number = n;
        mode = 2;
    }
    return kOk;
}

}  // namespace
}  // namespace tbx

int16_t TBX_DS_LES(int16_t& mode, const int16_t& instance, const int16_t& filter, int32_t& number,
                   velk::addr32_t& address, const int32_t& capacity, int32_t& length,
                   const velk::addr32_t& key_address) {
    const int16_t m = mode;
    return report(
        locked([&] { return read_record(mode, instance, filter, number, address, capacity, length, key_address); }),
        "TBX_DS_LES", m);
}

// The status-table routines report their failures under their own names.
int16_t TBX_STB_LES(const int16_t& mode, const int16_t& instance, const int32_t& number, int16_t& table) {
    return report(locked([&]() -> int16_t {
                      int16_t m = mode;
                      int32_t n = number;
                      velk::addr32_t image = 0;
                      int32_t length = 0;
                      int16_t st = read_record(m, instance, 0, n, image, -1, length, 0);
                      if (st != kOk) return st;
                      const int16_t open_mode = 0;
                      const char name[] = "TBX_STB";
                      st = STB_AUFMEM(open_mode, name, static_cast<int32_t>(sizeof name - 1), image, length);
                      if (st <= 0) {
                          HEAP_FREE(image);
                          return st < 0 ? st : kErrData;
                      }
                      table = st;
                      return kOk;
                  }),
                  "TBX_STB_LES", mode);
}

int16_t TBX_STB_SHR(const int16_t& mode, const int16_t& instance, int32_t& number, const int16_t& table) {
    return report(locked([&]() -> int16_t {
                      velk::addr32_t image = 0;
                      int32_t size = 0;
                      const int16_t ignored = 0;
                      const int16_t st = STB_INFMEM(ignored, table, image, size);
                      if (st < 0) return st;
                      return write_from(instance, number, image, size, 0, false);
                  }),
                  "TBX_STB_SHR", mode);
}

int16_t TBX_DST_LES(const int16_t& mode, const int16_t& instance, const int16_t& filter, int32_t& number,
                    const velk::addr32_t& address, const int32_t& capacity, int32_t& length,
                    const velk::addr32_t& key_address) {
    return report(locked([&]() -> int16_t {
                      Instance* in = instance_or_null(instance);
                      if (in == nullptr) return kErrNotOpen;
                      if (mode == 0 && number < 0) return kErrNotFound;
                      int32_t n = number;
                      Found rec;
                      int16_t st = find_record(*in, mode, filter, n, key_address, rec);
                      if (st != kOk) return st;
                      if (int64_t{capacity} < int64_t{rec.data_length}) return kErrBuffer;
                      st = read_data(*in, rec, address);
                      if (st != kOk) return st;
                      length = static_cast<int32_t>(rec.data_length);
                      if (mode == 1 || mode == 2) number = n;
                      return kOk;
                  }),
                  "TBX_DST_LES", mode);
}

int16_t TBX_DS_SHR(const int16_t& mode, const int16_t& instance, int32_t& number, const velk::addr32_t& address,
                   const int32_t& length, const velk::addr32_t& key_address) {
    return report(locked([&] { return write_from(instance, number, address, length, key_address, false); }),
                  "TBX_DS_SHR", mode);
}

int16_t TBX_DST_SHR(const int16_t& mode, const int16_t& instance, int32_t& number, const velk::addr32_t& address,
                    const int32_t& length, const velk::addr32_t& key_address) {
    return report(locked([&] { return write_from(instance, number, address, length, key_address, true); }),
                  "TBX_DST_SHR", mode);
}

int16_t TBX_DS_LOE(const int16_t& mode, const int16_t& instance, const int32_t& number) {
    return report(locked([&]() -> int16_t {
                      Instance* in = instance_or_null(instance);
                      if (in == nullptr) return kErrNotOpen;
                      return delete_record(*in, number);
                  }),
                  "TBX_DS_LOE", mode);
}

int16_t TBX_DST_LOE(const int16_t& mode, const int16_t& instance, const int32_t& number) {
    return report(locked([&]() -> int16_t {
                      Instance* in = instance_or_null(instance);
                      if (in == nullptr) return kErrNotOpen;
                      if (number <= 0) return kErrNotFound;
                      return delete_record(*in, number);
                  }),
                  "TBX_DST_LOE", mode);
}

int16_t TBX_TE_LES(int16_t& mode, const int16_t& instance, const int16_t& filter, int32_t& number,
                   const velk::addr32_t& key_address) {
    const int16_t m = mode;
    return report(locked([&]() -> int16_t {
                      Instance* in = instance_or_null(instance);
                      if (in == nullptr) return kErrNotOpen;
                      int32_t n = number;
                      const int16_t st = find(*in, mode, filter, n, table_key(*in, key_address));
                      if (st != kOk) return st;
                      if (n < 0) {
                          Found rec;
                          const int16_t s2 = locate(*in, n, rec);
                          if (s2 != kOk) return s2;
                      }
                      if (mode == 1 || mode == 2) {
                          number = n;
                          mode = 2;
                      }
                      return kOk;
                  }),
                  "TBX_TE_LES", m);
}

int16_t TBX_DST_TAB(const int16_t& mode, const int16_t& instance, const int16_t& filter, int32_t& number,
                    const velk::addr32_t& key_address) {
    return report(locked([&]() -> int16_t {
                      Instance* in = instance_or_null(instance);
                      if (in == nullptr) return kErrNotOpen;
                      if (mode == 0 && number <= 0) return kErrNotFound;
                      int32_t n = number;
                      const int16_t st = find(*in, mode, filter, n, table_key(*in, key_address));
                      if (st != kOk) return st;
                      if (mode == 1 || mode == 2) number = n;
                      return kOk;
                  }),
                  "TBX_DST_TAB", mode);
}

int16_t TBX_TE_SHR(const int16_t& mode, const int16_t& instance, int32_t& number, const velk::addr32_t& key_address) {
    return report(locked([&]() -> int16_t {
                      Instance* in = instance_or_null(instance);
                      if (in == nullptr) return kErrNotOpen;
                      Table& t = *in->tab->table;
                      const uint8_t* key = table_key(*in, key_address);
                      if (number == 0) return write_record(*in, number, nullptr, 0, key, true);
                      if (number < 0) return kErrRange;
                      Found rec;
                      const int16_t st = locate(*in, number, rec);
                      if (st != kOk) return st;
                      if (key == nullptr) return kOk;
                      return t.write_entry(static_cast<uint32_t>(number), static_cast<int32_t>(rec.position), key);
                  }),
                  "TBX_TE_SHR", mode);
}

int16_t TBX_DO_NEU(const int16_t& mode, const int16_t& instance, int32_t& number, const int32_t& length,
                   const velk::addr32_t& key_address) {
    return report(locked([&]() -> int16_t {
                      Instance* in = instance_or_null(instance);
                      if (in == nullptr) return kErrNotOpen;
                      if (length < 0) return kErrRange;
                      // The data the record keeps; what is new reads as zeros.
                      std::vector<uint8_t> data(static_cast<size_t>(length), 0);
                      if (number != 0) {
                          Found rec;
                          const int16_t st = locate(*in, number, rec);
                          if (st != kOk) return st;
                          const uint32_t keep = std::min<uint32_t>(rec.data_length, static_cast<uint32_t>(length));
                          if (keep > 0) {
                              const int16_t r =
                                  in->tab->file->file.read(rec.position + rec.data_offset, data.data(), keep);
                              if (r != kOk) return r;
                          }
                      }
                      return write_record(*in, number, data.data(), static_cast<uint32_t>(length),
                                          table_key(*in, key_address), false);
                  }),
                  "TBX_DO_NEU", mode);
}

namespace tbx {
namespace {

// Reads or writes part of a record's data: from `offset`, at most `count`
// bytes and never beyond the end of the data; `done` gets what moved.
int16_t transfer_part(int16_t instance, int32_t number, int32_t offset, velk::addr32_t address, int32_t count,
                      bool writing, int32_t& done) {
    Instance* in = instance_or_null(instance);
    if (in == nullptr) return kErrNotOpen;
    if (offset < 0) return kErrRange;
    Found rec;
    int16_t st = locate(*in, number, rec);
    if (st != kOk) return st;
    if (count <= 0 || static_cast<uint32_t>(offset) >= rec.data_length) return kErrBuffer;
    const uint32_t n =
        std::min<uint32_t>(static_cast<uint32_t>(count), rec.data_length - static_cast<uint32_t>(offset));
    const uint32_t at = rec.position + rec.data_offset + static_cast<uint32_t>(offset);
    File& f = in->tab->file->file;
    if (writing) {
        // The bytes written over are kept: a write that fails or comes out
        // short puts them back, so the record reads old, never a mixture.
        std::vector<uint8_t> old(n);
        st = f.read(at, old.data(), n);
        if (st == kOk) st = f.write(at, velk::from_addr<void>(address), n);
        if (st != kOk) {
            (void)f.write(at, old.data(), n);
            return st;
        }
    } else {
        st = f.read(at, velk::from_addr<void>(address), n);
        if (st != kOk) return st;
    }
    done = static_cast<int32_t>(n);
    return kOk;
}

}  // namespace
}  // namespace tbx

int16_t TBX_DO_LES(const int16_t& mode, const int16_t& instance, const int32_t& number, const int32_t& offset,
                   const velk::addr32_t& address, const int32_t& count, int32_t& got) {
    return report(locked([&] { return transfer_part(instance, number, offset, address, count, false, got); }),
                  "TBX_DO_LES", mode);
}

int16_t TBX_DO_SHR(const int16_t& mode, const int16_t& instance, const int32_t& number, const int32_t& offset,
                   const velk::addr32_t& address, int32_t& count) {
    return report(locked([&] { return transfer_part(instance, number, offset, address, count, true, count); }),
                  "TBX_DO_SHR", mode);
}

int16_t TBX_FLT_SET(const int16_t& instance, const int16_t& filter) {
    return report(locked([&]() -> int16_t {
                      Instance* in = instance_or_null(instance);
                      if (in == nullptr) return kErrNotOpen;
                      in->filter = filter;
                      return kOk;
                  }),
                  "TBX_FLT_SET", 0);
}
