// A point database in the test's project folder, opened for each test.
#pragma once

#include <cstring>
#include <fstream>
#include <string>

#include "ptbase/coordindex.h"
#include "ptbase/numindex.h"
#include "ptbase/pdb.h"
#include "ptbase/store.h"
#include "ptmgr/settings.h"
#include "ptmgr_fixture.h"
#include "velk/le.h"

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
    // A new point with a code and a remark.
    static int32_t add_remarked(const char* number, int16_t code, const char* remark) {
        ptbase::PKT_SATZ p{};
        const int16_t db = 0;
        PDB_PINI(db, p);
        const std::string n = field(number, 16), t = field(remark, 12);
        std::memcpy(p.number, n.data(), 16);
        std::memcpy(p.remark, t.data(), 12);
        p.code = code;
        p.easting = 100.0;
        p.northing = 200.0;
        return PDB_PNEU(db, int16_t{0x0111}, p);
    }
    // Code changes from the remark through the conversion table `table`
    // ("K, text, new code" lines), every other change off.
    static void code_from_remark(const std::string& table) {
        std::ofstream(table, std::ios::binary) << "K, Stein, 77\r\nK, Baum, 12\r\nK, Mauer, 30\r\n";
        uint8_t r[256];
        ASSERT_EQ(PVW_EINS_11507(int16_t{1}, r), 0);
        for (size_t at : {2, 20, 38, 68, 72, 112, 114, 116, 118, 120, 122}) velk::put_le16(r + at, 0);
        velk::put_le16(r + 38, 1);
        velk::put_le16(r + 40, 3);
        const std::string f = field(table, 24);
        std::memcpy(r + 44, f.data(), 24);
        ASSERT_EQ(PVW_EINS_11507(int16_t{2}, r), 0);
    }
};

}  // namespace ptmgr_test
