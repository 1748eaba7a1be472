// A point database in the test's project folder, opened for each test.
#pragma once

#include <cstring>
#include <string>

#include "ptbase/coordindex.h"
#include "ptbase/numindex.h"
#include "ptbase/pdb.h"
#include "ptbase/store.h"
#include "ptmgr_fixture.h"

namespace ptmgr_test {

class PointDbTest : public PtmgrTest {
  protected:
    void SetUp() override {
        PtmgrTest::SetUp();
        forget();
        ASSERT_EQ(PDB_AUF(int16_t{0}), 0);
    }
    void TearDown() override {
        PDB_ZU(int16_t{0});
        forget();
        PtmgrTest::TearDown();
    }
    static void forget() {
        ptbase::pdb_reset();
        ptbase::coordindex_reset();
        ptbase::numindex_reset();
        ptbase::store_reset();
    }
    // A new point; mask 0x0001 number, 0x0010 position, 0x0020 height.
    static int32_t add(const char* number, double e, double n, double h = 0.0, int16_t mask = 0x0031) {
        ptbase::PKT_SATZ p{};
        const int16_t db = 0;
        PDB_PINI(db, p);
        const std::string f = field(number, 16);
        std::memcpy(p.number, f.data(), 16);
        p.easting = e;
        p.northing = n;
        p.height = h;
        return PDB_PNEU(db, mask, p);
    }
};

}  // namespace ptmgr_test
