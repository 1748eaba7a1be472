#include "ptbase/pdb.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pdb_fixture.h"
#include "platform/files.h"

using namespace ptbase;
using namespace ptbase_test;

namespace {

class Pdb : public PdbTest {};

TEST_F(Pdb, OpeningAProjectWithoutPointFiles) {
    EXPECT_EQ(open_db(0x0002), -6);
    for (const char* f : {"velkx.pks", "velkx.pkf", "velkx.pkn", "KORSYS.STB"})
        EXPECT_FALSE(std::filesystem::exists(f)) << f;
    EXPECT_EQ(PDB_INFO(1), 0);

    EXPECT_EQ(open_db(0), 0);
    EXPECT_EQ(PDB_INFO(1), 1);
    EXPECT_EQ(open_db(0), -2);
    for (const char* f : {"velkx.pks", "velkx.pkf", "velkx.pkn", "KORSYS.STB"})
        EXPECT_TRUE(std::filesystem::exists(f)) << f;
    EXPECT_EQ(close_db(), 0);
    EXPECT_EQ(PDB_INFO(1), 0);
    EXPECT_EQ(read_file("velkx.pks").substr(0, 2), "PS");
    EXPECT_TRUE(shown().empty());
}

TEST_F(Pdb, TemporarySetStartsEmptyAndLeavesNothing) {
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(open_db(0x0400), 0);
        EXPECT_EQ(PDB_INFO(5), 0);
        EXPECT_GT(add("T1", 10, 20), 0);
        EXPECT_EQ(close_db(), 0);
        for (const char* f : {"velkxtmp.pks", "velkxtmp.pkf", "velkxtmp.pkn"})
            EXPECT_FALSE(std::filesystem::exists(f)) << f;
    }
}

TEST_F(Pdb, ConversionSetIsNeverRebuilt) {
    ASSERT_EQ(open_db(0x0200), 0);
    EXPECT_GT(add("U1", 1, 1), 0);
    close_db();
    EXPECT_TRUE(std::filesystem::exists("velkxumf.pks"));
    std::string bytes = read_file("velkxumf.pks");
    bytes[0] = 'I';
    write_file("velkxumf.pks", bytes);
    EXPECT_EQ(open_db(0x0200), -9);
    EXPECT_TRUE(was_shown(7032));
    EXPECT_FALSE(was_shown(7030));
    EXPECT_EQ(read_file("velkxumf.pks"), bytes);
    EXPECT_EQ(PDB_INFO(1), 0);
}

TEST_F(Pdb, NamesVersionsAndLimits) {
    char name[14];
    const struct {
        int16_t code;
        const char* name;
    } cases[] = {{1, "velkx.pks"}, {3, "velkx.pkn"}, {12, "velkxumf.pkf"}, {24, "velkxtmp.pke"}};
    for (const auto& c : cases) {
        ASSERT_EQ(PDB_NAME(c.code, name, 14), 0);
        EXPECT_STREQ(name, c.name);
    }
    EXPECT_EQ(PDB_NAME(5, name, 14), -1);
    EXPECT_EQ(PDB_VERS(1), 7512);
    EXPECT_EQ(PDB_VERS(3), 7511);
    EXPECT_EQ(PDB_VERS(9), -1);
    EXPECT_EQ(PDB_MIMA(2), 12582800.0);
    EXPECT_EQ(PDB_MIMA(5), -9999.999);
    EXPECT_EQ(PDB_INFO(99), 1);  // stores of earlier releases are converted here
    EXPECT_EQ(PDB_INFO(10), 0);  // closed
}

TEST_F(Pdb, NewPointsDuplicatesAndReuseOfDeletedIndexes) {
    ASSERT_EQ(open_db(), 0);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(add(("P" + std::to_string(i)).c_str(), 100.0 * i, 50.0 * i), i);
    EXPECT_EQ(find("P3"), 3);

    // A number that exists: nothing consumed, no count changed.
    EXPECT_EQ(add("P2", 1, 1), -11);
    EXPECT_EQ(PKTINF(1), 5);
    EXPECT_EQ(PKTINF(4), 5);
    EXPECT_EQ(add("Q1", 1, 1), 6);

    const int16_t none = 0;
    EXPECT_EQ(PDB_PLOE(none, 2), 0);
    EXPECT_EQ(PDB_PLOE(none, 4), 0);
    EXPECT_EQ(find("P4"), -9);
    EXPECT_EQ(PKTINF(1), 4);
    // The most recently deleted index comes back first.
    EXPECT_EQ(add("N1", 5, 5), 4);
    EXPECT_EQ(add("N2", 5, 6), 2);
    EXPECT_EQ(add("N3", 5, 7), 7);
    EXPECT_EQ(PKTINF(1), 7);
    EXPECT_EQ(number_of(2), "N2");

    // A blank remark drops the remark bit; the star counter follows stored numbers.
    PKT_SATZ p{};
    const int16_t db = 0;
    ASSERT_EQ(PDB_PLES(db, 1, p), 0);
    EXPECT_EQ(+p.content, 0x0031);
    EXPECT_EQ(add("*12", 1, 2), 8);
    HD hd{};
    PKS_HD_LES(2, hd);
    EXPECT_EQ(hd.strn4, 12);
    EXPECT_EQ(close_db(), 0);

    // The counts reach the file and come back.
    ASSERT_EQ(open_db(), 0);
    EXPECT_EQ(PDB_INFO(5), 8);
    EXPECT_EQ(find("N3"), 7);
    EXPECT_TRUE(shown().empty());
}

TEST_F(Pdb, NewPointRefusals) {
    PKT_SATZ p = point("A1", 1, 1);
    const int16_t db = 0, mask = 0x0131;
    EXPECT_EQ(PDB_PNEU(db, mask, p), -17);
    ASSERT_EQ(open_db(), 0);
    EXPECT_EQ(PDB_PNEU(db, 0x0030, p), -5);
    EXPECT_EQ(PDB_PNEU(1, mask, p), -99);
    p.northing = 12582800.5;
    EXPECT_EQ(PDB_PNEU(db, mask, p), -9);
    EXPECT_EQ(PKTINF(4), 0);
}

TEST_F(Pdb, ChangingPoints) {
    ASSERT_EQ(open_db(), 0);
    ASSERT_EQ(add("A1", 100, 200), 1);
    ASSERT_EQ(add("A2", 300, 400), 2);
    PKS_SATZ r = stored(1);
    r.protection = 0x0010;
    restore(1, r);

    // Option 0x0002 leaves out the protected position, writes the number.
    PKT_SATZ p = point("B1", 999, 999);
    EXPECT_EQ(PDB_PSHR(0x0002, 0x0011, 1, p), -2);
    EXPECT_EQ(find("B1"), 1);
    EXPECT_EQ(find("A1"), -9);
    r = stored(1);
    EXPECT_EQ(+r.easting, 100.0);
    EXPECT_EQ(r.changed & 0x8001, 0x8001);
    EXPECT_EQ(PKTINF(5), 1);  // NAZ
    EXPECT_EQ(PDB_PSHR(0x0001, 0x0011, 1, p), -3);
    EXPECT_EQ(PDB_PSHR(0x0004, 0x0011, 1, p), -19);

    // Another point's number; a position that moves in the coordinate index.
    p = point("A2", 10, 20);
    EXPECT_EQ(PDB_PSHR(0, 0x0011, 1, p), -11);
    p = point("A2", 310, 410);
    EXPECT_EQ(PDB_PSHR(0, 0x0011, 2, p), 0);
    int32_t rec1 = 0, rec2 = 0;
    EXPECT_EQ(PKIDKO(0, 310, 410, 0.001, 0, rec1, rec2), 1);
    EXPECT_EQ(PKTINF(3), 1);  // KOZ

    // Referenced points.
    int16_t status = 0;
    ASSERT_EQ(PKT_VZINC(2, 1, 1, status), 0);
    EXPECT_EQ(PDB_PSHR(0x0010, 0x0011, 2, p), -13);
    EXPECT_EQ(PDB_PLOE(0, 2), -13);
    EXPECT_EQ(PDB_PLOE(0x0010, 2), 0);
    EXPECT_EQ(PDB_PLOE(0, 1), -13);  // protected
    EXPECT_EQ(PDB_PLOE(0x0100, 1), 0);
    EXPECT_EQ(PDB_PLOE(0x0100, 1), -15);
}

// A change that gives a point another code keeps the coordinate index in
// step, whether the point stays, moves within its page or moves far.
TEST_F(Pdb, ChangedCodeFollowsThePointIntoTheCoordinateIndex) {
    ASSERT_EQ(open_db(), 0);
    for (int i = 0; i < 20; ++i) add(("N" + std::to_string(i)).c_str(), 90.0 + i, 190.0 + i);
    const struct {
        const char* number;
        double e, n;
    } cases[] = {{"S", 1000.0, 2000.0}, {"M", 1000.5, 2000.25}, {"F", 900000.0, 10.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        PKT_SATZ p = point(c.number, 1000.0, 2000.0);
        p.code = 10;
        const int32_t index = PDB_PNEU(0, 0x0011, p);
        ASSERT_GT(index, 0);
        p = point(c.number, c.e, c.n);
        p.code = 20;
        ASSERT_EQ(PDB_PSHR(0, 0x0011, index, p), 0);
        float r = 0.001f;
        ASSERT_EQ(PKFKSU(c.e, c.n, r, 0), index);
        double x = 0, y = 0;
        int16_t code = 0, flags = 0;
        int32_t rec = 0;
        ASSERT_EQ(PKFSUK(x, y, code, flags, rec), 0);
        EXPECT_EQ(code, 20);
        ASSERT_EQ(PDB_PLOE(0, index), 0);
    }
}

TEST_F(Pdb, FindingPointsInRecordAndNumberOrder) {
    ASSERT_EQ(open_db(), 0);
    for (const char* n : {"C3", "C1", "C2", "D1"}) add(n, 1, 1);
    ASSERT_EQ(PDB_PLOE(0, 2), 0);
    EXPECT_EQ(PDB_PIDX(1, 0, "", 0), 1);
    EXPECT_EQ(PDB_PIDX(1, 1, "", 0), 3);
    EXPECT_EQ(PDB_PIDX(1, 4, "", 0), -3);
    EXPECT_EQ(PDB_PIDX(2, 3, "", 0), 1);
    EXPECT_EQ(PDB_PIDX(2, 1, "", 0), -5);
    EXPECT_EQ(PDB_PIDX(3, 1, "", 0), 3);  // C2
    EXPECT_EQ(PDB_PIDX(3, 2, "", 0), 1);  // C3
    EXPECT_EQ(PDB_PIDX(3, 4, "", 0), -7);
    EXPECT_EQ(PDB_PIDX(4, 0, "D1", 2), 4);
    EXPECT_EQ(PDB_PIDX(5, 0, "D1", 2), -19);
    EXPECT_EQ(PDB_PRAG(1, "C3", 2), 2);
    EXPECT_EQ(PDB_PRAG(2, "D", 1), 3);
    EXPECT_EQ(PDB_PRAG(1, "C1", 2), -9);
    EXPECT_EQ(PDB_PEXI(1, "C1", 2), -19);
    close_db();
    EXPECT_EQ(PDB_PIDX(1, 0, "", 0), -17);
}

TEST_F(Pdb, ReferenceCounter) {
    ASSERT_EQ(open_db(), 0);
    ASSERT_EQ(add("R1", 1, 1), 1);
    ASSERT_EQ(add("R2", 2, 2), 2);
    int16_t status = 9, count = 0, mask = 0;
    EXPECT_EQ(PKT_VZINC(1, 2, 3, status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(PKT_VZLES(1, count, mask, status), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(mask, 0x0008);
    PKT_VZINC(1, -5, 0, status);
    PKT_VZLES(1, count, mask, status);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(mask, 0);

    PKT_VZINC(1, 1, 2, status);
    PKT_VZINC(2, 4, 1, status);
    PKT_VZINC(1, 0, 0, status);
    PKT_VZLES(1, count, mask, status);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(mask, 0);
    PKT_VZINC(0, 0, 0, status);
    EXPECT_EQ(status, 0);
    PKT_VZLES(2, count, mask, status);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(PKT_VZINC(-1, 1, 1, status), -1);
    EXPECT_EQ(status, -1);
    close_db();
    EXPECT_EQ(PKTINF(1), -1);
    PKT_VZINC(1, 1, 1, status);
    EXPECT_EQ(status, -1);
}

TEST_F(Pdb, OlderOpeningCommands) {
    int16_t status = 0;
    PKTAUF(8, status);
    EXPECT_EQ(status, 11);
    PKTAUF(0x0002, status);
    EXPECT_EQ(status, 12);
    PKTAUF(0, status);
    EXPECT_EQ(status, 0);
    PKTAUF(8, status);
    EXPECT_EQ(status, 0);
    add("O1", 1, 1);
    PKTAUF(10, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(PDB_INFO(5), 1);
    PKTLOE(1, status);
    EXPECT_EQ(status, 0);
    PKTZU();
    PKTLOE(1, status);
    EXPECT_EQ(status, 2);
}

// The nearest indexed point within 1 cm of a position, 0 when none.
int32_t indexed_at(double e, double n) {
    float r = 0.01f;
    const int32_t found = PKFKSU(e, n, r, 0);
    return found > 0 && r <= 0.01f ? found : 0;
}

// A new point whose record cannot be written leaves no entry behind, and
// takes none of the points already there with it.
TEST_F(Pdb, ANewPointThatCannotBeStoredLeavesTheIndexesAsTheyWere) {
    for (const int held : {0, 1}) {
        SCOPED_TRACE(held);
        ASSERT_EQ(open_db(0x0400), 0);
        if (held == 1) {
            ASSERT_EQ(add("P1", 100, 200), 1);
        }
        ASSERT_EQ(PKS_HD_MARK(), 0);
        plat::io_fail_arm(1, plat::IoFault::kFail, "velkxtmp.pks");
        EXPECT_EQ(add("P2", 300, 400), -15);
        plat::io_fail_disarm();
        EXPECT_EQ(find("P2"), -9);
        if (held == 1) {
            EXPECT_EQ(indexed_at(100, 200), 1);
        }
        // The next point takes the record index the refused one would have had.
        ASSERT_EQ(add("P3", 500, 600), held + 1);
        EXPECT_EQ(indexed_at(300, 400), 0);
        EXPECT_EQ(indexed_at(500, 600), held + 1);
        if (held == 1) {
            EXPECT_EQ(indexed_at(100, 200), 1);
        }
        EXPECT_EQ(PKTINF(0) & 0x0006, 0);
        EXPECT_EQ(close_db(), 0);
    }
}

// A change whose record cannot be written leaves number and coordinate
// index naming the point as the store still holds it.
TEST_F(Pdb, AChangeThatCannotBeStoredLeavesTheIndexesAsTheStoreHoldsThem) {
    const struct {
        const char* what;
        int16_t (*change)();
    } cases[] = {
        {"PDB_PSHR",
         [] {
             PKT_SATZ p = point("Q1", 150, 250);
             p.code = 9;
             return PDB_PSHR(0, 0x0011, 1, p);
         }},
        {"PDB_PNR",
         [] {
             std::string n = field16("Q1");
             return PDB_PNR(2, 1, n.data(), 16);
         }},
        {"PDB_PKO_WR write", [] { return PDB_PKO_WR(1, 1, 0, 0, 150.0, 250.0); }},
        {"PDB_PKO_WR delete", [] { return PDB_PKO_WR(3, 1, 0, 0, 0.0, 0.0); }},
        {"PDB_PKOD",
         [] {
             int16_t code = 9;
             return PDB_PKOD(2, 1, 0, code);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(open_db(0x0400), 0);
        PKT_SATZ p1 = point("P1", 100, 200);
        p1.code = 5;
        ASSERT_EQ(PDB_PNEU(0, 0x0011, p1), 1);
        ASSERT_EQ(add("P2", 300, 400), 2);
        plat::io_fail_arm(1, plat::IoFault::kFail, "velkxtmp.pks");
        EXPECT_EQ(c.change(), -15);
        plat::io_fail_disarm();
        EXPECT_EQ(find("P1"), 1);
        EXPECT_EQ(find("Q1"), -9);
        EXPECT_EQ(indexed_at(150, 250), 0);
        if (indexed_at(100, 200) == 1) {
            double x = 0, y = 0;
            int16_t code = 0, flags = 0;
            int32_t rec = 0;
            ASSERT_EQ(PKFSUK(x, y, code, flags, rec), 0);
            EXPECT_EQ(code, 5);
        } else {
            ADD_FAILURE() << "P1 is not indexed at its position";
        }
        EXPECT_EQ(indexed_at(300, 400), 2);
        EXPECT_EQ(PKTINF(0) & 0x0006, 0);
        EXPECT_EQ(close_db(), 0);
    }
}

// A walk of the marked points through the coordinate index that gives
// each point it meets a new code, while the store refuses every write:
// the refused point keeps its place in the index, so the walk meets each
// point once and ends, every point with its old code.
TEST_F(Pdb, ACodeChangeThatCannotBeStoredIsNotMetAgainByTheWalk) {
    const struct {
        const char* what;
        int16_t (*change)(int32_t index);
    } cases[] = {
        {"PDB_PSHR",
         [](int32_t index) {
             PKT_SATZ p{};
             if (PDB_PLES(0, index, p) != 0) return int16_t{-1};
             p.code = 9;
             return PDB_PSHR(0, 0x0011, index, p);
         }},
        {"PDB_PKOD",
         [](int32_t index) {
             int16_t code = 9;
             return PDB_PKOD(2, index, 0, code);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(open_db(0x0400), 0);
        for (int i = 1; i <= 3; ++i) {
            PKT_SATZ p = point(("P" + std::to_string(i)).c_str(), 100.0 * i, 200.0);
            p.code = 5;
            ASSERT_EQ(PDB_PNEU(0, 0x0011, p), i);
            ASSERT_GE(PKFLG(int16_t{12}, i, int16_t{1}), 0);
        }
        PKFMSK(int16_t{1}, int16_t{1});
        int16_t mode = 17;
        int met = 0;
        for (; met < 30; ++met) {
            double x = 0, y = 0;
            int16_t flags = 0, code = 0;
            int32_t record = 0;
            const int16_t hit = PKFLES(mode, x, y, flags, code, record);
            mode = 18;
            if (hit != 0) break;
            // Every write of the store fails: the first and each later one.
            plat::io_fail_arm(1, plat::IoFault::kFail, "velkxtmp.pks");
            EXPECT_LT(c.change(record), 0);
            plat::io_fail_disarm();
        }
        EXPECT_EQ(met, 3) << "the walk met refused points again";
        for (int i = 1; i <= 3; ++i) {
            PKT_SATZ p{};
            ASSERT_EQ(PDB_PLES(0, i, p), 0);
            EXPECT_EQ(p.code, 5) << i;
            double x = 100.0 * i, y = 200.0;
            int16_t code = 0, flags = 0;
            int32_t record = 0;
            ASSERT_EQ(indexed_at(x, y), i);
            ASSERT_EQ(PKFSUK(x, y, code, flags, record), 0);
            EXPECT_EQ(code, 5) << "the index keeps the code the store holds, point " << i;
        }
        EXPECT_EQ(close_db(), 0);
    }
}

// A leaf split whose file transfer fails may leave points out of the
// coordinate index: the next open rebuilds it.
TEST_F(Pdb, ASplitThatFailsHasTheCoordinateIndexRebuilt) {
    ASSERT_EQ(open_db(), 0);
    auto easting = [](int i) { return 1000.0 + (i % 16) * 4000.0; };
    auto northing = [](int i) { return 1000.0 + (i / 16) * 4000.0; };
    for (int i = 0; i < 255; ++i) ASSERT_EQ(add(("S" + std::to_string(i)).c_str(), easting(i), northing(i)), i + 1);
    // The first quadrant's page is written, the next page cannot be taken.
    plat::io_fail_arm(2, plat::IoFault::kFail, "velkx.pkf");
    EXPECT_EQ(add("S255", easting(255), northing(255)), 256);
    EXPECT_TRUE(plat::io_fail_fired());
    plat::io_fail_disarm();
    EXPECT_EQ(PKTINF(0) & 0x0002, 0x0002);
    ASSERT_EQ(close_db(), 0);
    ASSERT_EQ(open_db(), 0);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(indexed_at(easting(i), northing(i)), i + 1) << i;
    EXPECT_EQ(close_db(), 0);
}

// A code change whose coordinate index entry cannot be read (the leaf's
// page fails to load) is stored all the same: the index is rebuilt at the
// next opening, so a search by position never answers the old code.
TEST_F(Pdb, ACodeTheCoordinateIndexDidNotTakeHasItRebuilt) {
    const struct {
        const char* what;
        int16_t (*change)(int32_t index);
    } cases[] = {
        {"PDB_PSHR",
         [](int32_t index) {
             PKT_SATZ p{};
             if (PDB_PLES(0, index, p) != 0) return int16_t{-1};
             p.code = 9;
             return PDB_PSHR(0, 0, index, p);
         }},
        {"PDB_PKOD",
         [](int32_t index) {
             int16_t code = 9;
             return PDB_PKOD(2, index, 0, code);
         }},
    };
    auto easting = [](int i) { return 1000.0 + (i % 16) * 4000.0; };
    auto northing = [](int i) { return 1000.0 + (i / 16) * 4000.0; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* f : {"velkx.pks", "velkx.pkf", "velkx.pkn", "velkx.pke"}) std::filesystem::remove(f);
        ASSERT_EQ(open_db(), 0);
        // Enough points for several leaf pages; the first point's is not the
        // one held in memory after the last insertion.
        for (int i = 0; i < 300; ++i) {
            PKT_SATZ p = point(("S" + std::to_string(i)).c_str(), easting(i), northing(i));
            p.code = 5;
            ASSERT_EQ(PDB_PNEU(0, 0x0011, p), i + 1);
        }
        plat::io_fail_arm(1, plat::IoFault::kRead, "velkx.pkf");
        EXPECT_EQ(c.change(1), 0);
        const bool fired = plat::io_fail_fired();
        plat::io_fail_disarm();
        ASSERT_TRUE(fired) << "the index's page was not read";
        EXPECT_EQ(PKTINF(0) & 0x0002, 0x0002) << "the index is not rebuilt";
        ASSERT_EQ(close_db(), 0);
        ASSERT_EQ(open_db(), 0);
        double x = easting(0), y = northing(0);
        int16_t code = 0, flags = 0;
        int32_t record = 0;
        ASSERT_EQ(indexed_at(x, y), 1);
        ASSERT_EQ(PKFSUK(x, y, code, flags, record), 0);
        EXPECT_EQ(code, 9);
        EXPECT_EQ(close_db(), 0);
    }
}

}  // namespace
