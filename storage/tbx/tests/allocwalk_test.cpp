// Refused memory at every allocation of the indexed tables' routines that
// allocate: files made and opened, tables, records written, moved and
// read, a status table kept in a table, an undo log and its steps. A refusal is answered
// with the routine's failure status (never an exception out of it), the
// library's lock is left, and what the routine made on the way is given
// back: registry objects, heap blocks and open files are as before, and the
// file reads back old or new.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "alloc_walk.h"
#include "block/heap.h"
#include "block/stb.h"
#include "platform/files.h"
#include "screen/registry.h"
#include "tbx/tbx.h"
#include "tbx_fixture.h"
#include "velk/guard.h"

namespace tbx_walk {

using plat_test::allocation_walk;
using plat_test::AllocStep;

// Each routine under test is one Row: its setup puts files and handles in a known state, run makes
// the single call, and walk judges the answer, gives back what a success made and compares the
// holdings with those taken before. The rows work by reference on locals of the test: the open
// instance t, the stored bytes of A.TBX, the status table and the undo log. The holdings have to
// be compared before a row's check runs, because most checks close t and open the file again
// themselves.
const int16_t k0 = 0;

std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void spit(const std::string& p, const std::string& b) { std::ofstream(p, std::ios::binary | std::ios::trunc) << b; }

// Holdings that have to be equal before and after a call; the defaulted comparison covers all
// three numbers.
struct Held {
    int objects = 0;
    int32_t heap_blocks = 0;
    int32_t next_handle = 0;
    bool operator==(const Held&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Held& h) {
    return o << "objects " << h.objects << ", heap blocks " << h.heap_blocks << ", next file handle " << h.next_handle;
}

class TbxAllocWalk : public tbx_test::FolderTest {
  protected:
    void SetUp() override {
        FolderTest::SetUp();
        // held() opens this file, so it has to exist before the first row is walked.
        spit("PROBE", "p");
    }
    void TearDown() override {
        // Disarmed first, so that the clean-up of the base class does not run into refused
        // allocations when a walk ended early.
        plat::alloc_fail_disarm();
        FolderTest::TearDown();
    }
    // Counts the registry handles from 1 to 299 that POZ_ZEIG resolves; an object with a higher
    // handle would not be noticed.
    static Held held() {
        Held h;
        for (int16_t n = 1; n < 300; ++n) {
            velk::addr32_t a = 0;
            if (POZ_ZEIG(n, a) == 0) ++h.objects;
        }
        h.heap_blocks = block::heap_allocation_count();
        plat::OpenSpec spec;
        spec.access = plat::Access::kRead;
        // The file is opened only to learn which handle comes next and is closed at once; a
        // different number later is taken as a file left open.
        h.next_handle = plat::file_open("PROBE", spec);
        plat::file_close(h.next_handle);
        return h;
    }
    static int16_t put(int16_t inst, int32_t number, const std::string& data) {
        velk::addr32_t a = velk::to_addr(data.data());
        return TBX_DS_SHR(k0, inst, number, a, static_cast<int32_t>(data.size()), 0);
    }
    // A failed read comes back as "#" and the status, such as "#-903", so one string comparison
    // covers both data and status. No record written here starts with "#", and the longest text,
    // 300 bytes, fits the buffer.
    static std::string get(int16_t inst, int32_t number) {
        char buf[512] = {};
        int16_t mode = 0;
        int32_t len = 0;
        velk::addr32_t a = velk::to_addr(buf);
        const int16_t st = TBX_DS_LES(mode, inst, k0, number, a, int32_t{sizeof buf}, len, 0);
        return st == 0 ? std::string(buf, static_cast<size_t>(len)) : "#" + std::to_string(st);
    }
    static int16_t open(const std::string& name) {
        return TBX_DAT_AUF(k0, name.data(), static_cast<int32_t>(name.size()));
    }

    struct Row {
        const char* name;
        std::function<void()> setup;  // not counted; the state compared is taken after it
        std::function<int64_t()> run;
        // Routines differ in what they answer on success (0, a positive handle or length, or
        // anything from 0 up), so each row brings its own test.
        std::function<bool(int64_t)> ok;
        std::function<void(int64_t)> undo;   // gives back what a successful run made
        std::function<void(bool ok)> check;  // what the file reads back
    };
    void walk(const Row& row) {
        SCOPED_TRACE(row.name);
        // Run once here for the baseline and handed to the walk as well, so a setup must leave the
        // same holdings however often it runs.
        row.setup();
        const Held before = held();
        const int64_t steps = allocation_walk(row.setup, row.run, [&](const AllocStep& step, int64_t result) {
            const bool ok = row.ok(result);
            // An answer that is neither a success nor negative fails: 0 from TBX_DAT_AUF, for
            // instance, is no handle and no failure status.
            EXPECT_TRUE(ok || result < 0) << "a failure answered " << result;
            // A negative answer alone would not tell a refusal the routine handled from an
            // exception that ran out to the guard.
            EXPECT_EQ(step.guarded, 0) << "an exception reached the guard of " << velk::guard_last_routine()
                                       << "; result " << result;
            // Only a success is undone. After a failure nothing is released here, so whatever the
            // routine kept shows in the comparison below.
            if (ok) row.undo(result);
            EXPECT_EQ(held(), before) << "result " << result;
            row.check(ok);
        });
        // A walk without steps would let the row pass with no refusal tried.
        EXPECT_GT(steps, 0);
    }
};

// The dots vary the length with the number: 3 gives "record 3...", 7 gives "record 7" with none.
std::string data_of(int32_t n) { return "record " + std::to_string(n) + std::string(static_cast<size_t>(n % 7), '.'); }

TEST_F(TbxAllocWalk, TablesRecordsAndUndo) {
    const std::string name = "A.TBX", fresh = "NEU.TBX";
    {
        const int16_t f = TBX_DAT_NEU(k0, name.data(), static_cast<int32_t>(name.size()), int16_t{7}, "TEST", 4, k0);
        int32_t number = 0;
        const int16_t t = TBX_TAB_NEU(k0, f, k0, k0, int16_t{1}, int16_t{4}, k0, number);
        ASSERT_GT(t, 0);
        ASSERT_EQ(put(t, -1, "special"), 0);
        // Eight records fill an index that grows in blocks of four, so the row adding a ninth
        // makes the index grow too.
        for (int32_t n = 1; n <= 8; ++n) ASSERT_EQ(put(t, 0, data_of(n)), 0);
        TBX_DAT_ZU(k0, t);
    }
    const std::string stored = slurp(name);
    const int16_t table = STB_NEU(k0, "", 0, int16_t{8}, int16_t{1}, int16_t{4}, k0, k0);
    ASSERT_GT(table, 0);
    for (uint32_t k = 1; k <= 20; ++k) {
        uint32_t rec[2] = {k, k * 3};
        ASSERT_GT(STB_SHR(table, k0, velk::to_addr(rec)), 0);
    }
    // Far longer than the 13 bytes of record 5, so the record cannot stay where it is.
    const std::string longer(300, 'm');
    const int16_t undo = UNDO_INI(k0, "TEST", 4);
    ASSERT_GT(undo, 0);
    std::string image;  // the status table as a record holds it
    {
        velk::addr32_t at = 0;
        int32_t size = 0;
        ASSERT_GE(STB_INFMEM(k0, table, at, size), 0);
        image.assign(velk::from_addr<const char>(at), static_cast<size_t>(size));
    }
    // Filled by the run of the TBX_DS_LES row and freed by its undo.
    velk::addr32_t block = 0;
    int16_t t = 0;
    const auto close = [&] {
        if (t > 0) TBX_DAT_ZU(k0, t);
        // Zeroed so that a second close does nothing instead of closing a stale handle.
        t = 0;
    };
    const auto reopen = [&] {
        // The old instance has to be closed before the bytes are put back, or its closing could
        // write into the restored file.
        close();
        spit(name, stored);
        t = open(name);
        ASSERT_GT(t, 0);
    };
    // Reopened, every record as it was, and `number` old or `data`.
    const auto reads_back = [&](int32_t number, const std::string& data) {
        close();
        const int16_t again = open(name);
        ASSERT_GT(again, 0);
        // One number past the eight stored: record 9 must be missing unless it is the one the row
        // writes.
        for (int32_t n = 1; n <= 9; ++n) {
            const std::string now = get(again, n);
            if (n == number)
                EXPECT_TRUE(now == data || now == (n <= 8 ? data_of(n) : "#-903")) << n << " " << now;
            else
                EXPECT_EQ(now, n <= 8 ? data_of(n) : "#-903") << n;
        }
        TBX_DAT_ZU(k0, again);
    };
    const auto positive = [](int64_t r) { return r > 0; };
    const auto zero = [](int64_t r) { return r == 0; };
    const auto nothing = [](int64_t) {};
    const auto release = [](int64_t r) { TBX_DAT_ZU(k0, static_cast<int16_t>(r)); };
    const Row rows[] = {
        {"TBX_DAT_NEU", [&] { std::remove(fresh.c_str()); },
         [&] { return int64_t{TBX_DAT_NEU(k0, fresh.data(), 7, int16_t{7}, "TEST", 4, k0)}; }, positive, release,
         [&](bool) {
             // Made whole or not at all.
             if (std::ifstream(fresh).good()) {
                 const int16_t again = open(fresh);
                 EXPECT_NE(again, -910) << "a half-made file stays";
                 if (again > 0) TBX_DAT_ZU(k0, again);
             }
         }},
        {"TBX_DAT_AUF", [&] { spit(name, stored); }, [&] { return int64_t{open(name)}; }, positive, release,
         [&](bool) { EXPECT_EQ(slurp(name), stored); }},
        {"TBX_DS_SHR of a new record", reopen, [&] { return int64_t{put(t, 0, "a ninth record")}; }, zero, nothing,
         [&](bool) { reads_back(9, "a ninth record"); }},
        {"TBX_DS_SHR moving a record", reopen, [&] { return int64_t{put(t, 5, longer)}; }, zero, nothing,
         [&](bool) { reads_back(5, longer); }},
        // Grows in place of the format's order: the writes of freeing and
        // taking its space are held while it moves.
        {"TBX_DS_SHR growing a special record", reopen, [&] { return int64_t{put(t, -1, longer)}; }, zero, nothing,
         [&](bool) {
             // No record has the number 0, so this demands all eight unchanged and no ninth.
             reads_back(0, "");
             const int16_t again = open(name);
             ASSERT_GT(again, 0);
             const std::string now = get(again, -1);
             EXPECT_TRUE(now == "special" || now == longer) << now;
             TBX_DAT_ZU(k0, again);
         }},
        {"TBX_DS_LOE", reopen, [&] { return int64_t{TBX_DS_LOE(k0, t, int32_t{4})}; }, zero, nothing,
         [&](bool ok) {
             close();
             const int16_t again = open(name);
             ASSERT_GT(again, 0);
             // Stricter than reads_back: the answer decides which state must be found, so a
             // refused deletion may not have removed the record.
             EXPECT_EQ(get(again, 4), ok ? "#-903" : data_of(4));
             EXPECT_EQ(get(again, 5), data_of(5));
             TBX_DAT_ZU(k0, again);
         }},
        {"TBX_DO_SHR", reopen,
         [&] {
             // Three bytes at offset 0 turn "record 6......" into "NEWord 6......".
             int32_t count = 3;
             return int64_t{TBX_DO_SHR(k0, t, int32_t{6}, int32_t{0}, velk::to_addr("NEW"), count)};
         },
         zero, nothing, [&](bool) { reads_back(6, "NEW" + data_of(6).substr(3)); }},
        {"TBX_DS_LES into a block of its own", reopen,
         [&] {
             int16_t mode = 0;
             int32_t number = 3, length = 0;
             // Address 0 with length -1 asks the routine for a block of its own, so the address of
             // an earlier step must not remain.
             block = 0;
             const int16_t st = TBX_DS_LES(mode, t, k0, number, block, int32_t{-1}, length, 0);
             // The status 0 is exchanged for the length, 11 for "record 3...", so that success is
             // positive here.
             return st < 0 ? int64_t{st} : int64_t{length};
         },
         positive, [&](int64_t) { HEAP_FREE(block); }, [](bool) {}},
        {"TBX_STB_SHR", reopen,
         [&] {
             int32_t number = 0;
             return int64_t{TBX_STB_SHR(k0, t, number, table)};
         },
         [](int64_t r) { return r >= 0; }, nothing, [&](bool) { reads_back(9, image); }},
        {"UNDO_INI", [] {}, [] { return int64_t{UNDO_INI(k0, "TEST", 4)}; }, positive,
         [](int64_t r) { UNDO_END(static_cast<int16_t>(r)); }, [](bool) {}},
        {"UNDO_VP_SHR", [&] { ASSERT_EQ(UNDO_VG_NEU(k0, undo, int16_t{11}, k0), 0); },
         [&] { return int64_t{UNDO_VP_SHR(k0, undo, velk::to_addr(longer.data()), int32_t{300})}; }, zero,
         [&](int64_t) { UNDO_VG_ZU(k0, undo); }, [](bool) {}},
    };
    for (const Row& row : rows) walk(row);
    // The log and the table are shared by the rows and part of every baseline, so they go only
    // after the last walk.
    UNDO_END(undo);
    close();
    POZ_LOE(table);
}

}  // namespace tbx_walk
