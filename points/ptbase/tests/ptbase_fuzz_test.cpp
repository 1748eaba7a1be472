// Damaged point files: the store, the number index and the coordinate
// index with flipped bytes, fields set to 0, -1 or huge values, cuts and
// extensions. Opening, reading, walking and searching answer with a status
// or a rebuild, never a crash (the test build runs under AddressSanitizer).
// Fixed seeds and round counts.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "file_damage.h"
#include "pdb_fixture.h"

using namespace ptbase;
using namespace ptbase_test;

namespace {

class PtbaseFuzz : public PdbTest {
  protected:
    static constexpr const char* kFiles[3] = {"velkx.pks", "velkx.pkf", "velkx.pkn"};
    static constexpr const char* kConvFiles[3] = {"velkxumf.pks", "velkxumf.pkf", "velkxumf.pkn"};

    // A store with points spread over the plane, some deleted.
    static void make_points(int16_t flags) {
        ASSERT_EQ(open_db(flags), 0);
        for (int i = 0; i < 150; ++i) {
            const std::string n = (i % 3 ? "P" : "*") + std::to_string(i * 7 % 1000);
            add(n.c_str(), 1000.0 + (i * 37 % 400), 5000.0 + (i * 53 % 300), i * 0.5);
        }
        for (int32_t i = 5; i < 150; i += 11) PDB_PLOE(0, i);
        ASSERT_EQ(close_db(), 0);
    }

    // Every reading routine of an open database.
    static void read_all() {
        const int16_t db = 0;
        for (int16_t code = 1; code <= 12; ++code) PDB_INFO(code);
        for (int16_t code = 1; code <= 4; ++code) PDB_MIMA(code);
        PKT_SATZ p{};
        for (int32_t i : {-1, 0, 1, 2, 60, 149, 150, 151, 100000, 0x7fffffff}) {
            PDB_PLES(db, i, p);
            char number[16];
            PDB_PNR(0, i, number, 16);
            int16_t system = 0;
            double e = 0, n = 0, h = 0;
            PDB_PKO_RD(db, i, int16_t{1}, system, e, n);
            PDB_PHO_RD(db, i, int16_t{1}, system, h);
        }
        // Walks in record order and in number order, each bounded.
        int32_t at = 0;
        for (int guard = 0; guard < 400 && at >= 0; ++guard) {
            const int32_t next = PDB_PIDX(1, at, "", 0);
            if (next <= at) break;
            at = next;
        }
        for (int32_t rank = 1; rank <= 200; ++rank)
            if (PDB_PIDX(3, rank, "", 0) < 0) break;
        for (const char* n : {"P7", "*0", "P999", "Q", "", "P", "*693"}) {
            const std::string f = field16(n);
            PDB_PEXI(db, f.data(), 16);
            PDB_PRAG(1, n, static_cast<int32_t>(std::strlen(n)));
            PDB_PRAG(2, n, static_cast<int32_t>(std::strlen(n)));
        }
        for (int32_t k = 0; k <= 200; k += 7) PKN_NEXT(0, k);
        // The coordinate index: window, nearest and tolerance searches.
        PKFAUS(900.0, 4900.0, 1500.0, 5400.0);
        int16_t mode = 1, flags = 0, code = 0;
        double x = 0, y = 0;
        int32_t rec = 0;
        for (int guard = 0; guard < 400; ++guard)
            if (PKFLES(mode, x, y, flags, code, rec) != 0) break;
        float r = 1000.0f;
        PKFKSU(1100.0, 5100.0, r, 0);
        int32_t r1 = 0, r2 = 0;
        PKIDKO(0, 1037.0, 5053.0, 1.0, 0, r1, r2);
        PKFLGA(10, 0);
    }

    static void restore(const std::string (&good)[3], const char* const (&names)[3]) {
        for (int i = 0; i < 3; ++i) write_file(names[i], good[i]);
    }
};

TEST_F(PtbaseFuzz, DamagedPointFilesOpenOrAreRebuilt) {
    make_points(0);
    std::string good[3];
    for (int i = 0; i < 3; ++i) good[i] = read_file(kFiles[i]);
    std::mt19937 rng(20261213);
    int opened = 0;
    for (int round = 0; round < 240; ++round) {
        SCOPED_TRACE(round);
        restore(good, kFiles);
        const int which = round % 3;
        write_file(kFiles[which], file_damage::damage(good[which], rng, which == 0 ? 128 : 512));
        const int16_t rc = open_db(0);
        if (rc == 0) {
            ++opened;
            read_all();
            // A database that opened also takes changes.
            add("NEU1", 1200.0, 5200.0);
            PDB_PLOE(0, 3);
            close_db();
        }
        forget();
    }
    // Most damage still leaves a database to read (rebuilt where needed).
    EXPECT_GT(opened, 120);
}

TEST_F(PtbaseFuzz, DamagedConversionSetIsReadNeverRebuilt) {
    make_points(0x0200);
    std::string good[3];
    for (int i = 0; i < 3; ++i) good[i] = read_file(kConvFiles[i]);
    std::mt19937 rng(1312);
    int opened = 0;
    for (int round = 0; round < 240; ++round) {
        SCOPED_TRACE(round);
        restore(good, kConvFiles);
        const int which = round % 3;
        const std::string bad = file_damage::damage(good[which], rng, which == 0 ? 128 : 512);
        write_file(kConvFiles[which], bad);
        const int16_t rc = open_db(0x0200);
        if (rc == 0) {
            ++opened;
            read_all();
            close_db();
        } else {
            // A set that did not open is left exactly as it was.
            EXPECT_EQ(file_damage::difference(read_file(kConvFiles[which]), bad), "");
        }
        forget();
    }
    // Most damage still leaves a database to read (rebuilt where needed).
    EXPECT_GT(opened, 120);
}

}  // namespace
