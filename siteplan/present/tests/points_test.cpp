// Point access of the site plan: by reference, writing position and code
// back, and the walk over the view selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../../points/ptbase/tests/pdb_fixture.h"
#include "ptbase/coordindex.h"
#include "sitelib/points.h"

using namespace ptbase_test;

namespace {

class SitePoints : public PdbTest {
  protected:
    void SetUp() override {
        PdbTest::SetUp();
        ASSERT_EQ(open_db(), 0);
    }
    // A point with a code, a height and a remark.
    static int32_t add_point(const char* number, double e, double n, int16_t code) {
        ptbase::PKT_SATZ p = point(number, e, n, 12.5);
        p.code = code;
        std::memcpy(p.remark, "Grenzstein  ", 12);
        const int16_t db = 0;
        return PDB_PNEU(db, int16_t{0x0131}, p);
    }
    struct Got {
        int16_t status = -99;
        int32_t reference = -1;
        double e = -1, n = -1;
        int16_t code = -1;
    };
    static Got get(int16_t mode, int32_t reference = 0) {
        Got g;
        g.reference = reference;
        HPKT32(mode, g.reference, g.e, g.n, g.code, g.status);
        return g;
    }
};

TEST_F(SitePoints, ReadsAPointByReference) {
    const int32_t r = add_point("10", 100.5, 200.25, 34);
    for (int16_t mode : {0, 32}) {  // bit value 32 changes nothing
        const Got g = get(mode, r);
        EXPECT_EQ(g.status, 0);
        EXPECT_EQ(g.e, 100.5);
        EXPECT_EQ(g.n, 200.25);
        EXPECT_EQ(g.code, 34);
        EXPECT_EQ(g.reference, r);
    }
    const Got missing = get(0, r + 50);
    EXPECT_NE(missing.status, 0);
    EXPECT_EQ(missing.e, -1);  // left as they were
    EXPECT_EQ(missing.n, -1);
    EXPECT_EQ(missing.code, -1);
}

TEST_F(SitePoints, WritesPositionAndCodeBackKeepingTheRest) {
    const int32_t r = add_point("11", 1, 2, 5);
    int32_t reference = r;
    double e = 3.5, n = 4.5;
    int16_t code = 77, status = -1;
    HPKT32(int16_t{11}, reference, e, n, code, status);
    ASSERT_EQ(status, 0);
    const Got g = get(0, r);
    EXPECT_EQ(g.e, 3.5);
    EXPECT_EQ(g.n, 4.5);
    EXPECT_EQ(g.code, 77);
    ptbase::PKT_SATZ p{};
    ASSERT_EQ(PDB_PLES(int16_t{0}, r, p), 0);
    EXPECT_EQ(std::string(p.number, 2), "11");
    EXPECT_EQ(p.height, 12.5);
    EXPECT_EQ(std::string(p.remark, 12), "Grenzstein  ");

    // A point that cannot be read is not written.
    reference = r + 40;
    HPKT32(int16_t{11}, reference, e, n, code, status);
    EXPECT_NE(status, 0);
}

TEST_F(SitePoints, WalksThePointsOfTheViewSelection) {
    const int32_t a = add_point("1", 10, 10, 1), b = add_point("2", 20, 20, 2);
    add_point("3", 500, 500, 3);
    ASSERT_EQ(PKFAUS(0.0, 0.0, 100.0, 100.0), 0);
    std::vector<int32_t> seen;
    Got g = get(1);
    for (int guard = 0; g.status == 0 && guard < 10; ++guard) {
        seen.push_back(g.reference);
        EXPECT_EQ(g.code, g.reference == a ? 1 : 2);
        g = get(2);
    }
    EXPECT_EQ(g.status, 9);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<int32_t>{a, b}));
}

TEST_F(SitePoints, WithoutADatabaseNothingIsRead) {
    const int32_t r = add_point("4", 1, 1, 1);
    ASSERT_EQ(close_db(), 0);
    EXPECT_NE(get(0, r).status, 0);
    EXPECT_NE(get(1).status, 0);
    EXPECT_NE(get(5).status, 0);  // no such mode
}

}  // namespace
