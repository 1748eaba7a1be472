// Damaged point files: the store (of this release and of earlier ones),
// the number index and the coordinate index with flipped bytes, fields set
// to 0, -1 or huge values, cuts and extensions. Opening, reading, walking
// and searching answer with a status or a rebuild, never a crash (the test
// build runs under AddressSanitizer). Fixed seeds and round counts.
#include <gtest/gtest.h>

#include <filesystem>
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

// Stores of earlier releases, damaged, read by the rebuild that converts them.
std::string older_store(int16_t rev, int points) {
    const int shift = rev == 7500 ? 0 : 2;
    const size_t length = static_cast<size_t>(78 - shift);
    std::string f(52, '\0');
    f[0] = 'P';
    f[1] = 'S';
    velk::put_le16(reinterpret_cast<uint8_t*>(&f[2]), static_cast<uint16_t>(rev));
    velk::put_le32(reinterpret_cast<uint8_t*>(&f[4]), static_cast<uint32_t>(points));
    for (int i = 0; i < points; ++i) {
        std::string r(length, '\0');
        std::string number = (i % 4 ? "A" : "*") + std::to_string(i + 1);
        number.resize(static_cast<size_t>(14 - shift), ' ');
        r.replace(0, number.size(), number);
        // Fields behind the number sit `shift` bytes before their 7.50 offsets.
        const auto at = [&](int offset) { return reinterpret_cast<uint8_t*>(&r[static_cast<size_t>(offset - shift)]); };
        std::memcpy(at(14), "Bemerkung   ", 12);
        velk::put_f64(at(26), 5600000.0 + i);
        velk::put_f64(at(34), 4500000.0 + i * 2);
        velk::put_f64(at(42), 100.0 + i);
        velk::put_le32(at(52), static_cast<uint32_t>(i % 3));
        velk::put_le16(at(58), static_cast<uint16_t>(i % 50));
        velk::put_le32(at(70), static_cast<uint32_t>(i));
        f += r;
    }
    return f;
}

TEST_F(PtbaseFuzz, DamagedStoresOfEarlierReleasesAreConvertedOrRefused) {
    const std::string seeds[] = {older_store(70, 80), older_store(7500, 80)};
    std::mt19937 rng(7070);
    int opened = 0;
    for (int round = 0; round < 160; ++round) {
        SCOPED_TRACE(round);
        for (const char* f : {"velkx.pkf", "velkx.pkn"}) std::filesystem::remove(f);
        write_file("velkx.pks", file_damage::damage(seeds[round % 2], rng, 52 + 78 * 3));
        if (open_db(0) == 0) {
            ++opened;
            read_all();
            close_db();
        }
        forget();
    }
    EXPECT_GT(opened, 60);
}

}  // namespace
