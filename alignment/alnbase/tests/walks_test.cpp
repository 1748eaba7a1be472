// The older alignment routines, whose status is an argument, with each of
// their allocations refused: a failure status, never one left as it was,
// and the file read back as it was.
#include <cmath>
#include <functional>

#include "alloc_walk.h"
#include "iofail_walk.h"
#include "aln_fixture.h"
#include "alnbase/ax.h"
#include "alnbase/geom.h"
#include "platform/memory.h"

namespace {

using namespace aln_test;
using Point = std::array<uint8_t, 114>;

Point straight_point(double station, double east) {
    Point r{};
    velk::put_f64(&r[8], station);
    velk::put_f64(&r[32], east);
    return r;
}

class AlnWalks : public AlnTest {
  protected:
    void TearDown() override {
        AX_END(int16_t{0});
        AlnTest::TearDown();
    }
    // Alignment 1 with the points at the stations given, closed, the run ended.
    static void start(const std::vector<double>& stations) {
        AX_END(int16_t{0});
        alnbase::reset();
        plat::files_reset();
        stdfs::remove("ACHSHPKT.MDS");
        ASSERT_EQ(AX_INI(int16_t{0}), 0);
        int16_t c = 0;
        const int16_t h = AX_NEU(int16_t{0}, int16_t{1}, c);
        ASSERT_GT(h, 0);
        for (double s : stations) ASSERT_EQ(AX_HPWR(int16_t{0}, h, straight_point(s, s).data()), 0);
        ASSERT_EQ(AX_ZU(int16_t{0}, h), 0);
        ASSERT_EQ(AX_END(int16_t{0}), 0);
        ASSERT_EQ(AX_INI(int16_t{0}), 0);
    }
    // The stations of alignment 1 as a fresh process reads them.
    static std::vector<double> stations() {
        AX_END(int16_t{0});
        alnbase::reset();
        if (AX_INI(int16_t{0}) != 0) return {-1};
        const int16_t h = AX_AUF(int16_t{0}, int16_t{1});
        if (h <= 0) return {-2};
        std::vector<double> out;
        Point r{};
        for (int16_t k = 1; k < 10; ++k) {
            int16_t m = k;
            if (AX_HPRD(int16_t{10}, int16_t{1}, m, r.data()) != 0) break;
            out.push_back(velk::get_f64(&r[8]));
        }
        AX_ZU(int16_t{0}, h);
        return out;
    }
};

// Alignment 1 made anew with the stations of `after`, committed by AX_ZU:
// 0, or the first failure.
int16_t recreate() {
    int16_t result = 0;
    const auto keep = [&result](int16_t st) {
        if (st != 0 && result == 0) result = st;
    };
    int16_t c = 0;
    const int16_t h = AX_NEU(int16_t{0}, int16_t{1}, c);
    if (h <= 0) return h < 0 ? h : int16_t{-1};
    for (double s : {0.0, 15.0, 30.0, 40.0}) keep(AX_HPWR(int16_t{0}, h, straight_point(s, s).data()));
    keep(AX_ZU(int16_t{0}, h));
    return result;
}

TEST_F(AlnWalks, EveryRefusedAllocationIsAFailureStatus) {
    const std::vector<double> before = {0, 10, 20}, after = {0, 15, 30, 40};
    int16_t status = 0;
    double first = 0, last = 0;
    struct Entry {
        const char* name;
        std::function<int16_t()> run;  // 0 when complete
        std::vector<double> result;    // what the file holds then
    };
    const Entry entries[] = {
        {"AXAUF",
         [&] {
             AXAUF(int16_t{0}, int16_t{1}, status);
             if (status == 0) AXZU(int16_t{1});
             return status;
         },
         before},
        {"ACHSAE",
         [&] {
             ACHSAE(int16_t{1}, first, last, status);
             return status == 0 && last != 20.0 ? int16_t{-2} : status;
         },
         before},
        {"AX_NEU", recreate, after},
        {"AX_AUF, AX_HPRD, AX_STAE, AX_NEXTHP",
         [] {
             const int16_t h = AX_AUF(int16_t{0}, int16_t{1});
             if (h <= 0) return h < 0 ? h : int16_t{-1};
             Point r{};
             int16_t k = 2;
             int16_t st = AX_HPRD(int16_t{0}, h, k, r.data());
             double start = -1, end = -1, next = -1;
             if (st == 0) st = AX_STAE(int16_t{0}, h, start, end);
             if (st == 0) st = AX_NEXTHP(int16_t{0}, h, 0.5, next);
             const int16_t closed = AX_ZU(int16_t{0}, h);
             if (st == 0 && (velk::get_f64(&r[8]) != 10.0 || start != 0.0 || end != 20.0)) return int16_t{-2};
             return st != 0 ? st : closed;
         },
         before},
        {"AX_CLR", [] { return AX_CLR(int16_t{0}, int16_t{1}); }, {-2}},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        const int64_t allocations = plat_test::allocation_walk(
            [&] {
                start(before);
                status = 0x5A5A;
            },
            [&] { return int64_t{e.run()}; },
            [&](const plat_test::AllocStep& step, int64_t result) {
                EXPECT_NE(result, 0x5A5A) << "no status set";
                EXPECT_NE(result, -2) << "status 0 with a wrong result";
                if (!step.refused) {
                    EXPECT_EQ(result, 0);
                }
                // Open again in the same run: nothing of the failed step holds it.
                const int16_t again = AX_AUF(int16_t{0}, int16_t{1});
                if (again > 0) {
                    EXPECT_EQ(AX_ZU(int16_t{0}, again), 0);
                }
                const std::vector<double> now = stations();
                if (now != std::vector<double>{-2}) {
                    EXPECT_GT(again, 0) << "stored, but not to be opened in the run";
                }
                if (result == 0) {
                    EXPECT_EQ(now, e.result);
                } else {
                    EXPECT_TRUE(now == before || now == e.result) << testing::PrintToString(now) << " " << result;
                }
            });
        EXPECT_GT(allocations, 0);
    }
}

// The re-creation committed by AX_ZU with each file call failing or
// writing short, the list file's temporary names included: the alignment
// opens again and holds the old points or the new.
TEST_F(AlnWalks, ARecreationWithAnyFileCallFailingOpensAsBeforeOrAfter) {
    const std::vector<double> before = {0, 10, 20}, after = {0, 15, 30, 40};
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        int16_t result = 0;
        const int64_t calls = plat_test::failure_walk(
            {[&] { start(before); }, [&] { return int64_t{result = recreate()}; },
             [&](bool fired, int64_t) {
                 const int16_t again = AX_AUF(int16_t{0}, int16_t{1});
                 EXPECT_GT(again, 0) << "not to be opened again in the same run";
                 if (again > 0) {
                     EXPECT_EQ(AX_ZU(int16_t{0}, again), 0);
                 }
                 const std::vector<double> now = stations();
                 if (result == 0) {
                     EXPECT_EQ(now, after);
                 } else {
                     EXPECT_TRUE(now == before || now == after) << testing::PrintToString(now) << " " << result;
                 }
                 if (fired && now != after) {
                     EXPECT_NE(result, 0);
                 }
             }},
            fault);
        EXPECT_GT(calls, 0);
    }
}

// The station of a point with each allocation refused: the status is the
// foot's or 10 (the alignment cannot be read), set by the routine itself,
// no output written on 10, and the alignment closed again.
TEST_F(AlnWalks, StationOfAPointWithRefusedMemoryClosesTheAlignment) {
    int16_t status = 0;
    double station = -1, e = -1, n = -1, r = -1, p = -1, dir = -1, offset = -1;
    const int64_t allocations = plat_test::allocation_walk(
        [&] {
            start({0, 10, 20});
            status = 0x5A5A;
            station = e = n = r = p = dir = offset = -1;
        },
        [&] {
            ANRECH(int16_t{0}, int16_t{20}, 50.0, 5.0, -2.0, int16_t{1}, 0.0, station, e, n, r, p, dir, offset, status);
            return int64_t{status};
        },
        [&](const plat_test::AllocStep& step, int64_t) {
            EXPECT_EQ(step.guarded, 0) << velk::guard_last_routine();
            if (status == 0) {
                EXPECT_NEAR(station, 5.0, 1e-9);
                EXPECT_NEAR(std::fabs(offset), 2.0, 1e-9);
            } else {
                EXPECT_TRUE(step.refused);
                EXPECT_EQ(status, 10);
                EXPECT_EQ(station, -1.0) << "output written on a failure";
            }
            // Opened without sharing: refused while anything still holds it.
            const int16_t h = AX_AUF(int16_t{10}, int16_t{1});
            EXPECT_GT(h, 0) << "the alignment was left open";
            if (h > 0) {
                EXPECT_EQ(AX_ZU(int16_t{0}, h), 0);
            }
        });
    EXPECT_GT(allocations, 0);
}

// Opening an alignment with each allocation refused: a handle or -1 from
// the routine itself, and nothing of a failed open left holding it.
TEST_F(AlnWalks, OpeningWithRefusedMemoryHoldsNothing) {
    int16_t h = 0;
    const int64_t allocations = plat_test::allocation_walk(
        [&] {
            start({0, 10, 20});
            h = 0;
        },
        [&] { return int64_t{h = AX_AUF(int16_t{0}, int16_t{1})}; },
        [&](const plat_test::AllocStep& step, int64_t) {
            EXPECT_EQ(step.guarded, 0) << velk::guard_last_routine();
            if (!step.refused) {
                EXPECT_GT(h, 0);
            }
            if (h > 0) {
                EXPECT_EQ(AX_ZU(int16_t{0}, h), 0);
            } else {
                EXPECT_EQ(h, -1);
            }
            const int16_t again = AX_AUF(int16_t{10}, int16_t{1});
            EXPECT_GT(again, 0) << "a failed open left the alignment held";
            if (again > 0) {
                EXPECT_EQ(AX_ZU(int16_t{0}, again), 0);
            }
        });
    EXPECT_GT(allocations, 0);
}

}  // namespace

namespace {

// The start of the alignment database with refused memory: a failure
// status from the routine itself, nothing left registered, and the next
// start opens the alignments as they were.
TEST_F(AlnWalks, StartingWithRefusedMemoryIsAFailureAndHoldsNothing) {
    start({0, 10, 20});
    const int64_t allocations = plat_test::allocation_walk(
        [&] {
            AX_END(int16_t{0});
            alnbase::reset();
        },
        [&] { return int64_t{AX_INI(int16_t{0})}; },
        [&](const plat_test::AllocStep& step, int64_t result) {
            EXPECT_EQ(step.guarded, 0) << velk::guard_last_routine();
            if (!step.refused) {
                EXPECT_EQ(result, 0);
            }
            if (result == 0) {
                EXPECT_EQ(AX_END(int16_t{0}), 0);
            }
            EXPECT_EQ(plat::open_file_count(), 0) << "a failed start left the file open";
            alnbase::reset();
            ASSERT_EQ(AX_INI(int16_t{0}), 0);
            EXPECT_EQ(stations(), (std::vector<double>{0, 10, 20}));
        });
    EXPECT_GT(allocations, 0);
}

}  // namespace
