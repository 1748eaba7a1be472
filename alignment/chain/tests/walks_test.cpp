// The station-data routines with their file calls failing and their
// allocations refused: a failure reaches the caller as a status, never as
// data; a routine whose status is an argument sets it itself, and nothing
// stays open.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>
#include <algorithm>

#include "alloc_walk.h"
#include "chain_fixture.h"
#include "iofail_walk.h"
#include "platform/memory.h"
#include "ptbase/pdb.h"
#include "runtime/fmtio.h"

namespace {

using chain_test::ChainTest;
namespace stdfs = std::filesystem;

class ChainWalks : public ChainTest {
  protected:
    // Points 1, 2 and 3 of a polyline of 90 m, and the unit 70 of their numbers.
    void points() {
        int16_t st = 9;
        PKTAUF(int16_t{0}, st);
        ASSERT_EQ(st, 0);
        const auto add = [](const char* name, double e, double n) {
            char number[16];
            std::memset(number, ' ', sizeof number);
            std::memcpy(number, name, std::strlen(name));
            char remark[12];
            std::memset(remark, ' ', sizeof remark);
            int16_t attributes[14] = {}, status = 9;
            int32_t index = 0;
            double h = 0;
            PKTWRI(int16_t{1}, index, number, 16, e, n, h, attributes, remark, 12, status);
            ASSERT_EQ(status, 0) << name;
        };
        add("1", 100, 200);
        add("2", 130, 240);
        add("3", 130, 280);
        PKTZU();
        write("PKT.TXT", {"1", "2", "3"});
    }
};

// Gradient lines written into the caller's unit: with any write failing or
// coming short, the caller hears of it from a line or from the close, and
// a file it is not told of holds every line.
TEST_F(ChainWalks, GradientLinesReachTheFileOrTheCallerHearsOfIt) {
    for (const plat::IoFault fault : {plat::IoFault::kFail, plat::IoFault::kShortWrite}) {
        int32_t failures = 0;
        const int64_t calls =
            plat_test::failure_walk({[] {
                                         rt::close(71);
                                         stdfs::remove("GRA00901.VLK");
                                         ASSERT_EQ(rt::open(71, "GRA00901.VLK", "NEW"), 0);
                                     },
                                     [&] {
                                         failures = 0;
                                         for (int i = 0; i < 40; ++i)
                                             failures += GRA_TSWR(int16_t{71}, 10.0 * i, 100.0 + i, 0.0) != 0;
                                         failures += rt::close(71) != 0;
                                         return int64_t{failures};
                                     },
                                     [&](bool fired, int64_t) {
                                         if (fired) {
                                             EXPECT_GT(failures, 0) << "a failed write reported as success";
                                             return;
                                         }
                                         std::ifstream in("GRA00901.VLK");
                                         int lines = 0;
                                         for (std::string l; std::getline(in, l);) ++lines;
                                         EXPECT_EQ(lines, 40);
                                     }},
                                    fault, "GRA00901.VLK");
        EXPECT_GT(calls, 0);
    }
}

// Each routine with each allocation refused in turn: a status routine
// answers a failure status itself (the export guard could not), or the
// work is complete; the units and the point database are closed after.
TEST_F(ChainWalks, EveryRefusedAllocationIsAFailureStatus) {
    points();
    write("WERTE.LIS", {"0 1", "10 3"});
    write("GRA00101.VLK", {"KP 0 100", "KP 100 110"});
    write("QUE00101.VLK", {"Q 0 2", "Q 100 4"});
    write("BRT00101.VLK", {"B 0 3", "B 100 5"});
    struct Entry {
        const char* name;
        std::function<void()> setup;   // not counted
        std::function<int16_t()> run;  // the status, 0 when complete
        std::function<void()> after;   // closes what the caller would
    };
    double length = 0, value = 0;
    int16_t st = 0;
    const Entry entries[] = {
        // The point database opened by the caller (its own refusals are its
        // library's to answer).
        {"POLYKR",
         [] {
             int16_t open = 9;
             PKTAUF(int16_t{0}, open);
             ASSERT_EQ(open, 0);
             ASSERT_EQ(rt::open(70, "PKT.TXT", "OLD"), 0);
         },
         [&] {
             POLYKR(int16_t{0}, int16_t{70}, length, st);
             return st == 0 && length != 90.0 ? int16_t{-2} : st;
         },
         [] {
             rt::close(70);
             POLYZU();
             PKTZU();
         }},
        {"LISAUF and DLISDAT", [] {},
         [&] {
             LISAUF(int16_t{0}, "WERTE.LIS   ", 12, int16_t{1}, int16_t{1}, st);
             double x = 5;
             value = 0;
             if (st == 0) DLISDAT(int16_t{0}, x, value, st);
             return st == 0 && value != 2.0 ? int16_t{-2} : st;
         },
         [] { LISZU(); }},
        {"GRAAUF and GRAD", [] {},
         [&] {
             GRAAUF(int16_t{0}, int16_t{1}, int16_t{1}, st);
             value = 0;
             if (st == 0) GRAD(int16_t{0}, 50.0, value, st);
             return st == 0 && value != 105.0 ? int16_t{-2} : st;
         },
         [] { GRAZU(); }},
        {"QUEAUF and QUER", [] {},
         [&] {
             QUEAUF(int16_t{0}, int16_t{1}, int16_t{1}, st);
             double x = 50;
             float v = 0;
             if (st == 0) QUER(int16_t{10}, x, v, st);
             return st == 0 && v != 3.0f ? int16_t{-2} : st;
         },
         [] { QUEZU(); }},
        {"BRTAUF and BREITE", [] {},
         [&] {
             BRTAUF(int16_t{0}, int16_t{1}, int16_t{1}, st);
             double x = 50;
             float w = 0;
             if (st == 0) BREITE(int16_t{0}, x, w, st);
             return st == 0 && w != 4.0f ? int16_t{-2} : st;
         },
         [] { BRTZU(); }},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        const int64_t allocations = plat_test::allocation_walk(
            [&] {
                st = 0x5A5A;  // a status the routine must set
                e.setup();
            },
            [&] { return int64_t{e.run()}; },
            [&](const plat_test::AllocStep& step, int64_t status) {
                e.after();
                EXPECT_NE(status, -2) << "status 0 with data that is not there";
                EXPECT_NE(status, 0x5A5A) << "no status set";
                if (!step.refused) {
                    EXPECT_EQ(status, 0);
                }
                EXPECT_FALSE(rt::is_connected(999)) << "the work file is not left open";
            });
        EXPECT_GT(allocations, 0);
    }
}

// A station list opened and read with each allocation refused in turn:
// the open answers a failure status, or the stations come whole and in
// order; a refusal on the way ends them with the failure station, never
// with the end (1e20) of a list read whole.
TEST_F(ChainWalks, ARefusedStationListIsNotTakenForAWholeOne) {
    write("STA00901.VLK", {"S 0", "R 10 30", "* note", "S 25", "S 40", "", "55.5"});
    const std::vector<double> whole = {0, 10, 20, 25, 30, 40, 55.5, 1e20};
    std::vector<double> got;
    int16_t st = 0;
    const int64_t allocations = plat_test::allocation_walk(
        [&] {
            got.clear();
            got.reserve(16);  // the test's own list takes no memory in the walk
            st = 0x5A5A;      // a status STATOP must set
        },
        [&] {
            STATOP(int16_t{0}, int16_t{9}, int16_t{1}, st);
            if (st != 0) return int64_t{st};
            for (size_t i = 0; i < whole.size() + 2; ++i) {
                double x = -1;
                NEXTST(int16_t{2}, x);
                got.push_back(x);
                if (x >= 1e20) break;
            }
            return int64_t{0};
        },
        [&](const plat_test::AllocStep& step, int64_t status) {
            STATZU();
            EXPECT_EQ(step.guarded, 0) << "the guard had to answer for " << velk::guard_last_routine();
            if (status != 0) {
                EXPECT_TRUE(step.refused) << status;  // 9, or the I/O status of a refused open
                EXPECT_NE(status, 0x5A5A) << "no status set";
                return;
            }
            if (got == whole) return;
            EXPECT_TRUE(step.refused);
            ASSERT_FALSE(got.empty());
            EXPECT_EQ(got.back(), chain::kStationsFailed) << "a list cut short answered as whole";
            got.pop_back();
            ASSERT_LE(got.size(), whole.size());
            EXPECT_TRUE(std::equal(got.begin(), got.end(), whole.begin())) << "stations lost or out of order";
        });
    EXPECT_GT(allocations, 0);
}

}  // namespace
