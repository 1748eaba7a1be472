// Memory tables: numbered heap tables whose descriptors live in the status
// table "MEM_TAB"; the current one is held apart and is the memory area.
#include "block/stb.h"
#include "platform/files.h"
#include "plotfile_internal.h"

using namespace plotfile;

namespace {

// Keeps heap tables under numbers, with their descriptors as records of a status table and one
// current table held in area(). The area's descriptor is the valid one for the current table,
// because its stored record is brought up to date when another table takes its place or it is put
// aside. Other calls fetch a descriptor with MEM_TLES, change the block through the HTAB routines
// and must store the result, or a moved block would be lost. MEM_TAB has to open the status table
// before tables can be made. The record length must match PltHeapTable, which is read and written
// by address.
constexpr int16_t kRecord = 14;

int16_t count() { return status_table() > 0 ? STB_INFO(status_table(), int16_t{7}) : 0; }

void close_tables() {
    Area& a = area();
    if (status_table() <= 0) return;
    // tables in memory: nothing stored
    if (a.table > 0) (void)MEM_TSHR(a.table, a.d);
    a.table = 0;
    a.d = {};
    const int16_t n = count();
    for (int32_t i = 1; i <= n; ++i) {
        PltHeapTable r{};
        if (STB_LES(status_table(), i, velk::to_addr(&r)) < 0) continue;
        // tables in memory: nothing stored
        if (r.address != 0) (void)HTAB_LOE(r);
    }
    // tables in memory: nothing stored
    (void)STB_ZU(int16_t{9}, status_table());
    (void)STB_ZU(int16_t{0}, status_table());
    status_table() = 0;
}

// The descriptor as stored back: current from memory, others from the table.
int16_t store(int16_t table, PltHeapTable& d) {
    if (table == area().table && table > 0) {
        area().d = d;
        return 0;
    }
    return MEM_TSHR(table, d) < 0 ? int16_t{-1} : int16_t{0};
}

}  // namespace

// Mode 0 opens an empty status table and clears the four work tables; a positive mode reopens it
// and leaves them alone; a negative one closes it and frees work table 3. Memory tables still open
// are freed in each case.
int16_t MEM_TAB(const int16_t& mode) {
    if (mode != 0) close_tables();
    // tables in memory: nothing stored
    if (mode < 0) (void)HTAB_LOE(work_table(3));
    if (mode < 0) return 0;
    // Takes effect in mode 0, as the other modes have closed the tables above.
    if (status_table() > 0) close_tables();
    const char name[] = "MEM_TAB";
    const int16_t h = STB_NEU(int16_t{0}, name, sizeof name, kRecord, int16_t{257}, int16_t{4}, int16_t{0}, int16_t{0});
    if (h < 0) return h;
    status_table() = h;
    area() = Area{};
    if (mode == 0) {
        // emptying the session's work tables: nothing of them is stored.
        for (int i = 0; i < 4; ++i) (void)HTAB_LOE(work_table(i));
        TYP_INIT(int16_t{-1});
    }
    return 0;
}

int16_t MEM_TLES(const int16_t& table, PltHeapTable& descriptor) {
    // The current table is answered from the area, with its flag 1 kept, since its record may be
    // out of date.
    if (table > 0 && table == area().table) {
        descriptor = area().d;
        return 0;
    }
    PltHeapTable r{};
    const int16_t rc = status_table() > 0 ? STB_LES(status_table(), table, velk::to_addr(&r)) : int16_t{-1};
    if (rc < 0) {
        fail("MEM_TLES: Verwaltungssatz nicht gefunden!");
        return rc;
    }
    // A descriptor fresh from its record counts as unchanged, so MEM_TSHR skips it until some
    // change sets flag 1. A deleted table is also read without error; callers see it by address 0.
    r.flags = static_cast<int16_t>(r.flags & ~1);
    descriptor = r;
    return 0;
}

// Table 0 adds a record and returns its number, taken from the new count. An existing table is
// written when flag 1 is set; otherwise its number comes back with nothing done.
int16_t MEM_TSHR(const int16_t& table, PltHeapTable& descriptor) {
    if (status_table() <= 0) return -1;
    if (table != 0 && (descriptor.flags & 1) == 0) return table;
    // Cleared before writing, so the stored record does not look changed, and set again on failure
    // so that a later call retries.
    descriptor.flags = static_cast<int16_t>(descriptor.flags & ~1);
    const int16_t rc = STB_SHR(status_table(), table, velk::to_addr(&descriptor));
    if (rc < 0) {
        descriptor.flags = static_cast<int16_t>(descriptor.flags | 1);
        return rc;
    }
    return table != 0 ? table : count();
}

// A positive number makes that table current, 0 or the negated current number puts the current one
// aside, and other negative numbers change nothing.
int16_t MEM_TAKT(const int16_t& table) {
    Area& a = area();
    if (table > 0) {
        if (table == a.table) return table;
        PltHeapTable d{};
        // The new descriptor is read before the old one is given up, so a bad number leaves the
        // current table in place.
        if (const int16_t rc = MEM_TLES(table, d); rc < 0) return rc;
        // tables in memory: nothing stored
        if (a.table > 0) (void)MEM_TSHR(a.table, a.d);
        a.table = table;
        a.d = d;
        a.last = a.next = 1;
        return table;
    }
    if (table == 0 || -table == a.table) {
        // tables in memory: nothing stored
        if (a.table > 0) (void)MEM_TSHR(a.table, a.d);
        a.table = 0;
        a.d = {};
    }
    return 0;
}

int16_t MEM_TNEU(const int16_t& mode, PltHeapTable& descriptor, const int32_t& size) {
    if (status_table() <= 0) return -1;
    int16_t number = 0;
    if (mode == 0) {
        const int16_t n = count();
        for (int32_t i = 1; i <= n && number == 0; ++i) {
            PltHeapTable r{};
            // A record with address 0 belongs to a deleted table and its number is used again. The
            // current table is passed over because its record may be out of date.
            if (i != area().table && STB_LES(status_table(), i, velk::to_addr(&r)) >= 0 && r.address == 0) number = i;
        }
    }
    if (const int16_t rc = HTAB_NEU(descriptor, size); rc < 0) return rc;
    descriptor.flags = 1;
    const int16_t stored = MEM_TSHR(number, descriptor);
    // Without a record the block could not be found again, so it is freed at once.
    if (stored <= 0) {
        // tables in memory: nothing stored
        (void)HTAB_LOE(descriptor);
        return stored < 0 ? stored : int16_t{-1};
    }
    return stored;
}

// The record stays behind with address 0, so other tables keep their numbers: after deleting 2 of
// 3, table 3 is still 3 and the next MEM_TNEU with mode 0 gets 2. The hook runs while the block
// still exists.
int16_t MEM_TLOE(const int16_t& table) {
    PltHeapTable d{};
    if (const int16_t rc = MEM_TLES(table, d); rc < 0) return rc;
    hook_table_deleted(table);
    if (table == area().table) {
        area().table = 0;
        area().d = {};
    }
    // tables in memory: nothing stored
    (void)HTAB_LOE(d);
    return MEM_TSHR(table, d) < 0 ? int16_t{-1} : int16_t{0};
}

// A positive number selects that table, 0 creates one of 10240 bytes and selects it, a negative
// number deletes the table.
int16_t PLT_OBJ_FREIPOS(const int16_t& table) {
    Area& a = area();
    if (table > 0) {
        if (MEM_TAKT(table) != table) return -1;
        if (!check(10, 0, a.d)) return -1;
        // Needed here because MEM_TAKT returns early, without resetting last, when the table is
        // already current.
        a.last = 1;
        return table;
    }
    if (table == 0) {
        PltHeapTable d{};
        const int16_t n = MEM_TNEU(int16_t{0}, d, kGrowth);
        if (n <= 0 || MEM_TAKT(n) != n) return -1;
        if (!check(11, 0, a.d)) return -1;
        a.last = 1;
        return n;
    }
    if (-table == a.table) MEM_TAKT(int16_t{0});
    return MEM_TLOE(static_cast<int16_t>(-table)) < 0 ? int16_t{-1} : int16_t{0};
}

int16_t MEM_TKOPIE(const int16_t& mode, const int16_t& source, const int32_t& source_position,
                   const int32_t& target_position, const int16_t& target, const int32_t& length, int32_t& target_end) {
    // Both descriptors are local copies, and two copies of one table could disagree once the
    // target grows. For the same reason the target's copy is stored back at the end.
    if (source == target) return -1;
    PltHeapTable s{}, t{};
    if (MEM_TLES(source, s) < 0 || MEM_TLES(target, t) < 0) return -1;
    if (HTAB_KOPIE(mode, s, source_position, length, t, target_position) != 0) return -1;
    target_end = t.end;
    return store(target, t);
}

int16_t MEM_TLUECKE(const int16_t& table, const int32_t& position, const int32_t& delta, int32_t& end) {
    PltHeapTable d{};
    if (MEM_TLES(table, d) < 0) return -1;
    if (HTAB_LUECKE(d, position, delta) != 0) return -1;
    end = d.end;
    return store(table, d);
}

// Number of data bytes, not the block's size: 0 for an empty table, -1 when it has no block.
int32_t MEM_TAB_LAENGE(const int16_t& table) {
    PltHeapTable d{};
    if (MEM_TLES(table, d) < 0 || d.address == 0) return -1;
    return d.end - 1;
}

int16_t HTAB_DSHR(const int16_t& /*mode*/, const int16_t& table, const int16_t& file, const int32_t& offset) {
    PltHeapTable d{};
    if (MEM_TLES(table, d) < 0 || d.address == 0 || !inside(d, 1, d.end - 1) || offset < 0) return -1;
    const uint32_t n = static_cast<uint32_t>(d.end - 1);
    // A short write counts as failure.
    return plat::file_write_at(file, offset, at(d, 1), n) == static_cast<int64_t>(n) ? int16_t{0} : int16_t{-1};
}

int16_t HTAB_DLES(const int16_t& /*mode*/, const int16_t& file, const int32_t& offset, const int32_t& length) {
    // The length and offset come from a file: both must lie inside it.
    const int64_t size = plat::file_size(file);
    if (offset < 0 || length < 0 || length >= INT32_MAX || size < 0 || static_cast<int64_t>(offset) + length > size)
        return -1;
    PltHeapTable d{};
    // One byte more than the data is allocated, so length 500 gives a block of 501. The new table
    // does not become the current one.
    const int16_t table = MEM_TNEU(int16_t{0}, d, length + 1);
    if (table <= 0) return -1;
    if (plat::file_read_at(file, offset, at(d, 1), static_cast<uint32_t>(length)) != length) {
        MEM_TLOE(table);
        return -1;
    }
    // MEM_TNEU left end at 1 and flag 1 cleared. Both are set here, otherwise MEM_TSHR would skip
    // the record and the table would seem empty.
    d.end = length + 1;
    d.flags = static_cast<int16_t>(d.flags | 3);
    return MEM_TSHR(table, d) == table ? table : int16_t{-1};
}
