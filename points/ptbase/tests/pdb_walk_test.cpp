// Every write of the point store, run with the k-th call on the store's
// files failing (and coming back short), for every k a clean run makes:
// the caller is told, and the store (also after closing and opening it
// again) reads back as before or as after, its indexes agreeing.
#include <filesystem>
#include <functional>
#include <string>

#include "iofail_walk.h"
#include "pdb_fixture.h"
#include "platform/files.h"
#include "ptbase/coordindex.h"
#include "ptbase/pdb.h"

using namespace ptbase;
using namespace ptbase_test;

namespace pdb_walk_test {

class PdbWalk : public PdbTest {};

int32_t indexed(double e, double n) {
    float r = 0.01f;
    const int32_t found = PKFKSU(e, n, r, 0);
    return found > 0 && r <= 0.01f ? found : 0;
}

struct Write {
    const char* name;
    std::function<int64_t()> run;
    std::function<bool()> before, after;
};

TEST_F(PdbWalk, EveryWriteIsWholeOrNotDoneAtEveryFailingCall) {
    const Write writes[] = {
        {"changed point",
         [] {
             PKT_SATZ p = point("Q1", 100, 200);  // a new number
             return int64_t{PDB_PSHR(0, 0x0011, 1, p)};
         },
         [] { return find("P1") == 1 && find("Q1") == -9 && indexed(100, 200) == 1; },
         [] { return find("Q1") == 1 && find("P1") == -9 && indexed(100, 200) == 1; }},
        {"new coordinates", [] { return int64_t{PDB_PKO_WR(1, 1, 0, 0, 150.0, 250.0)}; },
         [] { return indexed(100, 200) == 1 && indexed(150, 250) == 0; },
         [] { return indexed(150, 250) == 1 && indexed(100, 200) == 0; }},
    };
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        for (const Write& w : writes) {
            SCOPED_TRACE(std::string(w.name) + (fault == plat::IoFault::kFail ? ", failing" : ", short"));
            const plat_test::Walk walk{
                [&] {
                    forget();
                    for (const char* f : {"velkx.pks", "velkx.pkf", "velkx.pkn", "velkxtmp.pks", "KORSYS.STB"})
                        std::filesystem::remove(f);
                    ASSERT_EQ(open_db(0), 0);
                    ASSERT_EQ(add("P1", 100, 200), 1);
                    ASSERT_EQ(add("P2", 300, 400), 2);
                },
                [&] { return w.run(); },
                [&](bool failed, int64_t result) {
                    const bool before = w.before(), after = w.after();
                    EXPECT_TRUE(before || after) << "a mix, result " << result;
                    if (!failed || result >= 0) {
                        EXPECT_GE(result, 0);
                        EXPECT_TRUE(after) << "told as done, but not done";
                    }
                    EXPECT_EQ(find("P1") == 1 || find("Q1") == 1, true) << "point 1 lost";
                    // Closed and opened again: the same.
                    close_db();
                    question_answer() = 1;  // a damaged index is rebuilt when asked
                    shown().clear();
                    const int16_t reopened = open_db(0);
                    ASSERT_GE(reopened, 0);
                    question_answer() = 0;
                    EXPECT_TRUE(find("P1") == 1 || find("Q1") == 1) << "point 1 lost on the way to disk";
                    EXPECT_EQ(w.before(), before) << "read back otherwise after opening again";
                    EXPECT_EQ(w.after(), after);
                    close_db();
                }};
            EXPECT_GT(plat_test::failure_walk(walk, fault, "velkx*"), 0);
            if (HasFatalFailure()) return;
        }
    }
}

// A new number that the number index cannot take: the point keeps its old
// number and is found by it for the rest of the session.
TEST_F(PdbWalk, ARenumberingTheIndexCannotTakeKeepsTheOldNumber) {
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        const plat_test::Walk walk{
            [&] {
                forget();
                for (const char* f : {"velkx.pks", "velkx.pkf", "velkx.pkn", "velkxtmp.pks", "KORSYS.STB"})
                    std::filesystem::remove(f);
                ASSERT_EQ(open_db(0x0400), 0);
                ASSERT_EQ(add("P1", 100, 200), 1);
                ASSERT_EQ(add("P2", 300, 400), 2);
            },
            [] {
                PKT_SATZ p = point("Q1", 100, 200);
                return int64_t{PDB_PSHR(0, 0x0011, 1, p)};
            },
            [&](bool, int64_t result) {
                if (result < 0) {
                    EXPECT_EQ(find("P1"), 1) << "the point lost its number";
                    EXPECT_EQ(find("Q1"), -9);
                } else {
                    EXPECT_EQ(find("Q1"), 1) << result;
                    EXPECT_EQ(find("P1"), -9) << result;
                }
                EXPECT_EQ(find("P2"), 2);
                close_db();
            }};
        EXPECT_GT(plat_test::failure_walk(walk, fault, "velkx*"), 0);
    }
}

}  // namespace pdb_walk_test
