// Failure walks over the indexed tables' writes: a record added, one
// rewritten larger (moved) and one deleted, each with the header and the
// empty-record table written when the library's lock is left. Every I/O call
// is made to fail in turn; the failure must be reported, the file must open
// again with every other record intact and the changed record old or new,
// and the write must go through on a second try.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>

#include "iofail_walk.h"
#include "tbx/tbx.h"
#include "tbx_fixture.h"

namespace {

const int16_t k0 = 0;
constexpr int32_t kRecords = 40;

std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void spit(const std::string& p, const std::string& b) { std::ofstream(p, std::ios::binary | std::ios::trunc) << b; }

std::string data_of(int32_t n) { return "record " + std::to_string(n) + std::string(static_cast<size_t>(n % 7), '.'); }

class TbxIoFail : public tbx_test::FolderTest {
  protected:
    void TearDown() override {
        plat::io_fail_disarm();
        FolderTest::TearDown();
    }
    static int16_t open(const std::string& name) {
        return TBX_DAT_AUF(k0, name.data(), static_cast<int32_t>(name.size()));
    }
    static int16_t put(int16_t inst, int32_t number, const std::string& data) {
        const velk::addr32_t a = velk::to_addr(data.data());
        return TBX_DS_SHR(k0, inst, number, a, static_cast<int32_t>(data.size()), 0);
    }
    static std::string get(int16_t inst, int32_t number) {
        char buf[512] = {};
        velk::addr32_t a = velk::to_addr(buf);
        int16_t mode = 0;
        int32_t len = 0;
        const int16_t st = TBX_DS_LES(mode, inst, k0, number, a, int32_t{sizeof buf}, len, 0);
        return st == 0 ? std::string(buf, static_cast<size_t>(len)) : "#" + std::to_string(st);
    }
};

TEST_F(TbxIoFail, RecordWritesAtEveryFailingCall) {
    const std::string name = "W.TBX";
    {
        const int16_t flags = 7;
        const int16_t f = TBX_DAT_NEU(k0, name.data(), static_cast<int32_t>(name.size()), flags, "TEST", 4, k0);
        int32_t number = 0;
        const int16_t t = TBX_TAB_NEU(k0, f, k0, k0, k0, k0, k0, number);
        ASSERT_GT(t, 0);
        for (int32_t n = 1; n <= kRecords; ++n) ASSERT_EQ(put(t, 0, data_of(n)), 0);
        ASSERT_EQ(TBX_DS_LOE(k0, t, int32_t{10}), 0);  // a hole in the heap
        TBX_DAT_ZU(k0, t);
    }
    const std::string before = slurp(name);
    struct Row {
        const char* what;
        int32_t number;  // 0: a new record
        std::string data;
        int32_t lands_as;
    };
    const Row rows[] = {
        {"added", 0, "a new record", 10},  // the deleted number is taken again
        {"moved", 5, std::string(300, 'g'), 5},
        {"same length", 6, "RECORD 6......", 6},
        {"shrunk", 13, "x", 13},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        int16_t t = 0;
        plat_test::Walk w;
        w.setup = [&] {
            spit(name, before);
            t = open(name);
            ASSERT_GT(t, 0);
        };
        w.run = [&] { return put(t, r.number, r.data); };
        w.check = [&](bool failed, int64_t rc) {
            if (failed) {
                EXPECT_LT(rc, 0);
            } else {
                EXPECT_EQ(rc, 0);
            }
            TBX_DAT_ZU(k0, t);
            tbx::tbx_reset();
            // Reopened: every other record as it was, the changed one old or new.
            int16_t again = open(name);
            ASSERT_GT(again, 0);
            for (int32_t n = 1; n <= kRecords; ++n) {
                const std::string old = n == 10 ? "#" : data_of(n);
                const std::string now = get(again, n);
                if (n == r.lands_as) {
                    EXPECT_TRUE(now == r.data || now.rfind(old, 0) == 0) << n << " " << now;
                } else if (n == 10) {
                    EXPECT_EQ(now[0], '#') << n;
                } else {
                    EXPECT_EQ(now, old) << n;
                }
            }
            // A second try writes it.
            if (failed && get(again, r.lands_as) != r.data) {
                EXPECT_EQ(put(again, r.number, r.data), 0);
            }
            TBX_DAT_ZU(k0, again);
            tbx::tbx_reset();
            again = open(name);
            EXPECT_EQ(get(again, r.lands_as), r.data);
            TBX_DAT_ZU(k0, again);
            tbx::tbx_reset();
        };
        plat_test::failure_walk(w);
        plat_test::failure_walk(w, plat::IoFault::kShortWrite);
    }
}

// The writes that move a whole record: the index of a full table grows by
// a block (the table record moves past the records behind it) and a special
// record is rewritten longer. Whatever call fails, the table and every
// record stay readable, the special record old or new.
TEST_F(TbxIoFail, MovesAtEveryFailingCall) {
    const std::string name = "M.TBX";
    constexpr int32_t kFull = 8;  // two blocks of four: the index is full
    {
        const int16_t flags = 7;
        const int16_t f = TBX_DAT_NEU(k0, name.data(), static_cast<int32_t>(name.size()), flags, "TEST", 4, k0);
        int32_t number = 0;
        const int16_t t = TBX_TAB_NEU(k0, f, k0, k0, int16_t{1}, int16_t{4}, k0, number);
        ASSERT_GT(t, 0);
        ASSERT_EQ(put(t, -1, "special"), 0);
        for (int32_t n = 1; n <= kFull; ++n) ASSERT_EQ(put(t, 0, data_of(n)), 0);
        ASSERT_EQ(TBX_INFO4(int16_t{14}, t), kFull);
        TBX_DAT_ZU(k0, t);
    }
    const std::string before = slurp(name);
    struct Row {
        const char* what;
        int32_t number;
        std::string data;
        int32_t lands_as;
    };
    const Row rows[] = {
        {"index grows", 0, "the ninth", kFull + 1},
        {"special record grows", -1, std::string(300, 's'), -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        int16_t t = 0;
        plat_test::Walk w;
        w.setup = [&] {
            spit(name, before);
            t = open(name);
            ASSERT_GT(t, 0);
        };
        w.run = [&] { return put(t, r.number, r.data); };
        w.check = [&](bool failed, int64_t rc) {
            EXPECT_LE(rc, 0);
            TBX_DAT_ZU(k0, t);
            tbx::tbx_reset();
            int16_t again = open(name);
            ASSERT_GT(again, 0);
            // A failure once the record stood at its new place only leaves
            // the old space unused: the write is then reported done.
            if (failed && rc == 0) {
                EXPECT_EQ(get(again, r.lands_as), r.data);
            }
            const std::string special = get(again, -1);
            if (r.number == -1) {
                EXPECT_TRUE(special == "special" || special == r.data) << special;
            } else {
                EXPECT_EQ(special, "special");
            }
            for (int32_t n = 1; n <= kFull; ++n) EXPECT_EQ(get(again, n), data_of(n)) << n;
            if (failed && get(again, r.lands_as) != r.data) {
                EXPECT_EQ(put(again, r.number, r.data), 0);
            }
            TBX_DAT_ZU(k0, again);
            tbx::tbx_reset();
            again = open(name);
            EXPECT_EQ(get(again, r.lands_as), r.data);
            for (int32_t n = 1; n <= kFull; ++n) EXPECT_EQ(get(again, n), data_of(n)) << n;
            TBX_DAT_ZU(k0, again);
            tbx::tbx_reset();
        };
        plat_test::failure_walk(w);
        plat_test::failure_walk(w, plat::IoFault::kShortWrite);
    }
}

// A new sub-table whose write fails gives its number back: the count of
// sub-tables in use stays the number that open, and the next new one takes
// the lowest free number.
TEST_F(TbxIoFail, NewSubTableAtEveryFailingCall) {
    const std::string name = "T.TBX";
    {
        const int16_t flags = 7;
        const int16_t f = TBX_DAT_NEU(k0, name.data(), static_cast<int32_t>(name.size()), flags, "TEST", 4, k0);
        int32_t number = 0;
        const int16_t top = TBX_TAB_NEU(int16_t{1}, f, k0, k0, k0, k0, k0, number);
        ASSERT_GT(top, 0);
        const int16_t sub = TBX_TAB_NEU(int16_t{2}, top, k0, k0, k0, int16_t{4}, k0, number);
        ASSERT_GT(sub, 0);
        ASSERT_EQ(number, 1);
        ASSERT_EQ(put(sub, 0, data_of(1)), 0);
        TBX_DAT_ZU(k0, top);
    }
    const std::string before = slurp(name);
    int16_t top = 0;
    plat_test::Walk w;
    w.setup = [&] {
        spit(name, before);
        top = open(name);
        ASSERT_GT(top, 0);
    };
    w.run = [&] {
        int32_t number = 0;
        const int16_t sub = TBX_TAB_NEU(int16_t{2}, top, k0, k0, k0, int16_t{4}, k0, number);
        return sub > 0 ? int64_t{0} : int64_t{sub};
    };
    w.check = [&](bool, int64_t) {
        TBX_DAT_ZU(k0, top);
        tbx::tbx_reset();
        const int16_t again = open(name);
        ASSERT_GT(again, 0);
        int32_t tables = 0;
        for (int32_t n = 1; n <= 3; ++n) {
            const int16_t sub = TBX_TAB_AUF(int16_t{2}, again, n);
            if (sub > 0) {
                ++tables;
                TBX_TAB_ZU(k0, sub);
            }
        }
        EXPECT_EQ(TBX_INFO4(int16_t{10}, again), tables);
        const int16_t first = TBX_TAB_AUF(int16_t{2}, again, int32_t{1});
        ASSERT_GT(first, 0);
        EXPECT_EQ(get(first, 1), data_of(1));
        int32_t number = 0;
        EXPECT_GT(TBX_TAB_NEU(int16_t{2}, again, k0, k0, k0, int16_t{4}, k0, number), 0);
        EXPECT_EQ(number, tables + 1);
        TBX_DAT_ZU(k0, again);
        tbx::tbx_reset();
    };
    plat_test::failure_walk(w);
    plat_test::failure_walk(w, plat::IoFault::kShortWrite);
}

}  // namespace

namespace {

// The other writes of a record and a new file, each file call failing in
// turn and each write short: a deleted record is gone or still whole, a
// part written reads old or new, and a new file opens whole or is not
// there; every other record stays as it was.
TEST_F(TbxIoFail, DeletesPartsAndNewFilesAtEveryFailingCall) {
    const std::string name = "P.TBX", fresh = "NEU.TBX";
    {
        const int16_t f = TBX_DAT_NEU(k0, name.data(), static_cast<int32_t>(name.size()), int16_t{7}, "TEST", 4, k0);
        int32_t number = 0;
        const int16_t t = TBX_TAB_NEU(k0, f, k0, k0, k0, k0, k0, number);
        ASSERT_GT(t, 0);
        for (int32_t n = 1; n <= 12; ++n) ASSERT_EQ(put(t, 0, data_of(n)), 0);
        TBX_DAT_ZU(k0, t);
    }
    const std::string before = slurp(name);
    const std::string part = "PART";
    int16_t t = 0;
    const auto reopen = [&] {
        if (t > 0) TBX_DAT_ZU(k0, t);
        tbx::tbx_reset();
        spit(name, before);
        t = open(name);
        ASSERT_GT(t, 0);
    };
    // Every record but `changed` as it was; `changed` one of `may`.
    const auto reads_back = [&](int32_t changed, std::initializer_list<std::string> may) {
        TBX_DAT_ZU(k0, t);
        tbx::tbx_reset();
        t = 0;
        const int16_t again = open(name);
        ASSERT_GT(again, 0);
        for (int32_t n = 1; n <= 12; ++n) {
            const std::string now = get(again, n);
            if (n != changed) {
                EXPECT_EQ(now, data_of(n)) << n;
            } else {
                EXPECT_NE(std::find(may.begin(), may.end(), now), may.end()) << n << " " << now;
            }
        }
        TBX_DAT_ZU(k0, again);
        tbx::tbx_reset();
    };
    struct Row {
        const char* name;
        std::function<void()> setup;
        std::function<int64_t()> run;
        std::function<void()> check;
    };
    const Row rows[] = {
        {"TBX_DS_LOE", reopen, [&] { return int64_t{TBX_DS_LOE(k0, t, int32_t{7})}; },
         [&] {
             reads_back(7, {data_of(7), "#-903"});
         }},
        {"TBX_DO_SHR", reopen,
         [&] {
             int32_t count = 4;
             return int64_t{TBX_DO_SHR(k0, t, int32_t{8}, int32_t{2}, velk::to_addr(part.data()), count)};
         },
         [&] {
             reads_back(8, {data_of(8), "rePART 8."});
         }},
        {"TBX_DAT_NEU",
         [&] {
             if (t > 0) TBX_DAT_ZU(k0, t);
             t = 0;
             tbx::tbx_reset();
             std::remove(fresh.c_str());
         },
         [&] {
             const int16_t f =
                 TBX_DAT_NEU(k0, fresh.data(), static_cast<int32_t>(fresh.size()), int16_t{7}, "TEST", 4, k0);
             if (f > 0) TBX_DAT_ZU(k0, f);
             return int64_t{f};
         },
         [&] {
             tbx::tbx_reset();
             if (std::ifstream(fresh).good()) {
                 // What is there opens as a file of the tables, or is refused
                 // as damaged; it never passes for data.
                 const int16_t again = open(fresh);
                 EXPECT_TRUE(again > 0 || again == -910 || again == -903) << again;
                 if (again > 0) TBX_DAT_ZU(k0, again);
                 tbx::tbx_reset();
             }
         }},
    };
    for (const Row& row : rows) {
        for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
            SCOPED_TRACE(std::string(row.name) + (fault == plat::IoFault::kFail ? ", failing" : ", short"));
            plat_test::Walk w;
            w.setup = row.setup;
            w.run = row.run;
            w.check = [&](bool failed, int64_t rc) {
                if (!failed) {
                    EXPECT_GE(rc, 0);
                }
                row.check();
            };
            EXPECT_GT(plat_test::failure_walk(w, fault), 0);
        }
    }
    if (t > 0) TBX_DAT_ZU(k0, t);
}

}  // namespace
