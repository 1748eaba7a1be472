// The project turnout file written with its file calls failing or coming
// short, and the file routines with their allocations refused: the caller
// hears of every failure, and the file reopened holds the turnouts as
// before or as after, never a mix.
#include <functional>

#include "alloc_walk.h"
#include "block/stb.h"
#include "iofail_walk.h"
#include "platform/memory.h"
#include "screen/registry.h"
#include "weiche/list.h"
#include "weiche_fixture.h"

using namespace weiche_test;

namespace {

class WeicheWalks : public WeicheTest {
  protected:
    // A fresh project file holding turnout "1", closed.
    void start() {
        weiche::reset();
        block::mdb_reset();
        block::blocks_reset();
        plat::files_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        stdfs::remove(proj() / "PWEICHEN.MD7");
        int16_t st = 0;
        EWAUF(int16_t{1}, st);
        ASSERT_EQ(st, 0);
        int32_t n = 0;
        ASSERT_EQ(EW_SHRP(n, simple_turnout("1", 1, 2).data()), 0);
        EWZU(int16_t{1}, int16_t{0}, st);
        ASSERT_EQ(st, 0);
    }
    // The numbers of the turnouts the file holds, as a fresh process reads
    // them (every open file forgotten first).
    static std::vector<std::string> numbers() {
        weiche::reset();
        block::mdb_reset();
        block::blocks_reset();
        plat::files_reset();
        if (_BLKINI(int16_t{0}) != 0) return {"no blocks"};
        int16_t st = 0;
        EWAUF(int16_t{1}, st);
        std::vector<std::string> out;
        if (st != 0) return {"unreadable"};
        int16_t mode = 1;
        int32_t n = 0;
        Record r(168);
        while (EW_LESP(int16_t{0}, mode, n, r.data()) == 0) {
            const std::string number(reinterpret_cast<const char*>(&r[kWENR]), 6);
            out.push_back(number.substr(0, number.find(' ')));
        }
        int32_t count = 0;
        EW_HDRD(int16_t{1}, int16_t{2}, count);
        if (count != static_cast<int32_t>(out.size())) out.push_back("count " + std::to_string(count));
        EWZU(int16_t{1}, int16_t{0}, st);
        return out;
    }
};

// Adding a turnout and deleting one, each with every file call of the
// project file failing in turn, and every write coming short.
TEST_F(WeicheWalks, WritingTheProjectFile) {
    struct Command {
        const char* name;
        std::function<int16_t()> run;  // 0, or the first failure status
        std::vector<std::string> after;
    };
    const Command commands[] = {
        {"add",
         [] {
             int16_t st = 0;
             EWAUF(int16_t{1}, st);
             int32_t n = 0;
             const int16_t w = st == 0 ? EW_SHRP(n, simple_turnout("2", 1, 2).data()) : st;
             EWZU(int16_t{1}, int16_t{0}, st);
             return w != 0 ? w : st;
         },
         {"1", "2"}},
        {"delete",
         [] {
             int16_t st = 0;
             EWAUF(int16_t{1}, st);
             int16_t d = st;
             if (st == 0) EW_LOE(int16_t{1}, int32_t{2}, d);
             EWZU(int16_t{1}, int16_t{0}, st);
             return d != 0 ? d : st;
         },
         {}},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
            int16_t result = 0;
            const int64_t calls =
                plat_test::failure_walk({[&] { start(); }, [&] { return int64_t{result = c.run()}; },
                                         [&](bool fired, int64_t) {
                                             const std::vector<std::string> now = numbers();
                                             if (result == 0) {
                                                 EXPECT_EQ(now, c.after);
                                             } else {
                                                 EXPECT_TRUE(now == c.after || now == std::vector<std::string>{"1"})
                                                     << testing::PrintToString(now);
                                             }
                                             if (fired && now != c.after) {
                                                 EXPECT_NE(result, 0) << "a lost edit answered as success";
                                             }
                                         }},
                                        fault);
            EXPECT_GT(calls, 0);
        }
    }
}

// The file routines whose status is an argument answer a refused
// allocation themselves; the project file stays readable.
TEST_F(WeicheWalks, EveryRefusedAllocationIsAFailureStatus) {
    int16_t st = 0;
    const Record two = simple_turnout("2", 1, 2);
    const int64_t allocations = plat_test::allocation_walk(
        [&] {
            start();
            st = 0x5A5A;
        },
        [&] {
            EWAUF(int16_t{1}, st);
            if (st != 0) return int64_t{st};
            int32_t n = 0;
            const int16_t w = EW_SHRP(n, two.data());
            int16_t closed = 0x5A5A;
            EWZU(int16_t{1}, int16_t{0}, closed);
            return int64_t{w != 0 ? w : closed};
        },
        [&](const plat_test::AllocStep& step, int64_t result) {
            EXPECT_NE(st, 0x5A5A) << "no status set";
            EXPECT_NE(result, 0x5A5A) << "no status set";
            if (!step.refused) {
                EXPECT_EQ(result, 0);
            }
            const std::vector<std::string> now = numbers();
            if (result == 0) {
                EXPECT_EQ(now, (std::vector<std::string>{"1", "2"}));
            } else {
                EXPECT_TRUE(now == (std::vector<std::string>{"1", "2"}) || now == std::vector<std::string>{"1"})
                    << testing::PrintToString(now) << " " << result;
            }
        });
    EXPECT_GT(allocations, 0);
}

constexpr int16_t kUnsetStatus = 0x5A5A;

// A library type: its kind word and its turnout length tell it.
Record library_type(int16_t kind, float length) {
    Record r(100);
    EWDINIB(r.data());
    velk::put_le16(r.data(), static_cast<uint16_t>(kind));
    velk::put_f32(&r[32], length);  // WBTLA
    return r;
}

class LibraryWalks : public WeicheWalks {
  protected:
    // A library in the project folder holding type 1, closed.
    void start_library() {
        forget();
        stdfs::remove(proj() / "BWEICHEN.MD7");
        int16_t st = 0;
        EWAUF(int16_t{2 | 4}, st);
        ASSERT_EQ(st, 0);
        int32_t n = 0;
        ASSERT_EQ(EW_SHRB(n, library_type(1, 10).data()), 0);
        EWZU(int16_t{2}, int16_t{0}, st);
        ASSERT_EQ(st, 0);
    }
    static void forget() {
        weiche::reset();
        block::mdb_reset();
        block::blocks_reset();
        plat::files_reset();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
    }
    // The types the library holds as "kind/length", as a fresh process reads
    // them (none when the last one went with the file).
    static std::vector<std::string> types() {
        forget();
        int16_t st = 0;
        if (!stdfs::exists("BWEICHEN.MD7")) return {};
        EWAUF(int16_t{2}, st);
        if (st != 0) return {"unreadable"};
        std::vector<std::string> out;
        int16_t mode = 1;
        int32_t n = 0;
        Record r(100);
        while (EW_LESB(mode, n, r.data()) == 0)
            out.push_back(std::to_string(velk::get_i16(r.data())) + "/" +
                          std::to_string(static_cast<int>(velk::get_f32(&r[32]))));
        int32_t count = 0;
        EW_HDRD(int16_t{2}, int16_t{2}, count);
        if (count != static_cast<int32_t>(out.size())) out.push_back("count " + std::to_string(count));
        EWZU(int16_t{2}, int16_t{1}, st);
        return out;
    }
};

// The library's types added, changed and deleted with every file call of
// the library failing in turn, and every write coming short: the caller
// hears of each failure with a status EWDERR has a message for, and the
// library reads back as before or as after.
TEST_F(LibraryWalks, WritingTheLibrary) {
    struct Command {
        const char* name;
        std::function<int16_t(int16_t&)> edit;  // on the open library
        std::vector<std::string> after;
    };
    const Command commands[] = {
        {"add",
         [](int16_t& st) {
             int32_t n = 0;
             st = EW_SHRB(n, library_type(2, 20).data());
             return st;
         },
         {"1/10", "2/20"}},
        {"change",
         [](int16_t& st) {
             int32_t n = 2;
             st = EW_SHRB(n, library_type(1, 30).data());
             return st;
         },
         {"1/30"}},
        {"delete",
         [](int16_t& st) {
             EW_LOE(int16_t{2}, int32_t{2}, st);
             return st;
         },
         {}},
    };
    const std::vector<std::string> before = {"1/10"};
    for (const Command& c : commands) {
        SCOPED_TRACE(c.name);
        for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
            int16_t result = 0;
            const auto run = [&] {
                int16_t st = 0;
                EWAUF(int16_t{2}, st);
                if (st != 0) return (st);
                int16_t edited = 0;
                c.edit(edited);
                EWZU(int16_t{2}, int16_t{0}, st);
                return (edited != 0 ? edited : st);
            };
            const int64_t calls = plat_test::failure_walk(
                {[&] { start_library(); }, [&] { return int64_t{result = run()}; },
                 [&](bool fired, int64_t) {
                     const std::vector<std::string> now = types();
                     if (result == 0) {
                         EXPECT_EQ(now, c.after);
                     } else {
                         EXPECT_TRUE(now == c.after || now == before) << testing::PrintToString(now);
                         EXPECT_TRUE(result == -1 || result == -2 || result == -3 || result == -10)
                             << result << ": a status the user gets no message for";
                     }
                     if (fired && now != c.after) {
                         EXPECT_NE(result, 0) << "a lost edit answered as success";
                     }
                 }},
                fault);
            EXPECT_GT(calls, 0);
        }
    }
}

// The sorted list built (no list yet) and rebuilt (a stale list of one
// turnout) with every file call failing in turn: the list reads back as
// before or whole, the project file keeps its turnouts, and a list not
// written is a failure for the caller.
TEST_F(LibraryWalks, WritingTheSortedList) {
    const auto listed = [] {
        forget();
        std::vector<std::string> out;
        if (!stdfs::exists("PWEICHEN.STB")) return out;
        const int16_t h = STB_AUF(int16_t{0}, "PWEICHEN.STB", 12);
        if (h <= 0) return std::vector<std::string>{"unreadable"};
        const int16_t count = STB_INFO(h, int16_t{7});
        for (int16_t i = 1; i <= count; ++i) {
            uint8_t b[128];
            if (STB_LES(h, i, velk::to_addr(b)) < 0) break;
            const std::string key(reinterpret_cast<char*>(b), 14);
            out.push_back(
                key.substr(key.find_first_not_of(' '), key.find_last_not_of(' ') - key.find_first_not_of(' ') + 1));
        }
        POZ_LOE(h);
        return out;
    };
    const auto build = [] {
        int16_t st = 0;
        EWAUF(int16_t{1}, st);
        if (st != 0) return st;
        const int16_t h = WESORT_AUF(int16_t{1});
        const int16_t closed = h > 0 ? WESORT_ZU() : h;
        EWZU(int16_t{1}, int16_t{0}, st);
        if (h <= 0) return h;
        return closed != 0 ? closed : st;
    };
    const auto second = [&] {
        int16_t st = 0;
        EWAUF(int16_t{1}, st);
        ASSERT_EQ(st, 0);
        int32_t n = 0;
        ASSERT_EQ(EW_SHRP(n, simple_turnout("2", 1, 2).data()), 0);
        EWZU(int16_t{1}, int16_t{0}, st);
        ASSERT_EQ(st, 0);
    };
    struct Case {
        const char* name;
        bool stale;
    };
    for (const Case c : {Case{"new", false}, Case{"stale", true}}) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> before = c.stale ? std::vector<std::string>{"1"} : std::vector<std::string>{};
        const std::vector<std::string> after = {"1", "2"};
        for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
            int16_t result = 0;
            const int64_t calls = plat_test::failure_walk(
                {[&] {
                     start();
                     stdfs::remove("PWEICHEN.STB");
                     if (c.stale) {
                         ASSERT_EQ(build(), 0);
                     }
                     second();
                 },
                 [&] { return int64_t{result = build()}; },
                 [&](bool fired, int64_t) {
                     const std::vector<std::string> now = listed();
                     if (result == 0) {
                         EXPECT_EQ(now, after);
                     } else {
                         EXPECT_TRUE(now == after || now == before) << testing::PrintToString(now);
                     }
                     if (fired && now != after) {
                         EXPECT_NE(result, 0) << "a list not written answered as success";
                     }
                     EXPECT_EQ(numbers(), after);
                 }},
                fault);
            EXPECT_GT(calls, 0);
        }
    }
}

// The library's writes and the sorted list with each allocation refused:
// a failure status, never one left as it was, and the files read back as
// before or as after.
TEST_F(LibraryWalks, EveryRefusedAllocationOfTheLibraryAndTheList) {
    struct Entry {
        const char* name;
        std::function<int64_t()> run;              // 0, or the first failure
        std::function<bool(bool complete)> holds;  // what the files hold, whole or as before
        bool library;                              // the library is made before, else the project file
    };
    const Record added = library_type(2, 20);
    const Entry entries[] = {
        {"EW_SHRB",
         [&] {
             int16_t st = kUnsetStatus;
             EWAUF(int16_t{2}, st);
             if (st != 0) return int64_t{st};
             int32_t n = 0;
             const int16_t w = EW_SHRB(n, added.data());
             int16_t closed = kUnsetStatus;
             EWZU(int16_t{2}, int16_t{0}, closed);
             return int64_t{w != 0 ? w : closed};
         },
         [](bool complete) {
             const std::vector<std::string> now = types();
             const std::vector<std::string> after = {"1/10", "2/20"};
             return complete ? now == after : now == after || now == std::vector<std::string>{"1/10"};
         },
         true},
        {"WESORT_AUF, WESORT_ZU",
         [] {
             int16_t st = kUnsetStatus;
             EWAUF(int16_t{1}, st);
             if (st != 0) return int64_t{st};
             const int16_t h = WESORT_AUF(int16_t{1});
             const int16_t closed = h > 0 ? WESORT_ZU() : h;
             EWZU(int16_t{1}, int16_t{0}, st);
             if (h <= 0) return int64_t{h == 0 ? -1 : h};
             return int64_t{closed != 0 ? closed : st};
         },
         [](bool complete) {
             // The list is derived: missing or whole, and whole when told so.
             const bool listed = stdfs::exists("PWEICHEN.STB");
             return numbers() == std::vector<std::string>{"1"} && (!complete || listed);
         },
         false},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        const int64_t allocations = plat_test::allocation_walk(
            [&] {
                if (e.library) {
                    start_library();
                } else {
                    start();
                    stdfs::remove("PWEICHEN.STB");
                }
                forget();
            },
            [&] { return e.run(); },
            [&](const plat_test::AllocStep& step, int64_t result) {
                EXPECT_NE(result, kUnsetStatus) << "no status set";
                if (!step.refused) {
                    EXPECT_EQ(result, 0);
                }
                EXPECT_TRUE(e.holds(result == 0)) << result;
            });
        EXPECT_GT(allocations, 0);
    }
}

}  // namespace
