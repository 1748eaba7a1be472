// The project turnout file written with its file calls failing or coming
// short, and the file routines with their allocations refused: the caller
// hears of every failure, and the file reopened holds the turnouts as
// before or as after, never a mix.
#include <functional>

#include "alloc_walk.h"
#include "iofail_walk.h"
#include "platform/memory.h"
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

}  // namespace
