// Damaged alignment files: flipped bytes, fields set to 0, -1 or huge
// values, cuts and extensions. Opening, reading and walking answer with a
// status, never a crash or an endless walk (the test build runs under
// AddressSanitizer), and reading alone never changes the file. Fixed seeds
// and round counts.
#include <random>

#include "aln_fixture.h"
#include "file_damage.h"
#include "rounds.h"

using namespace aln_test;

namespace {

using Record = std::array<uint8_t, 114>;

Record main_point(int16_t type, double station, double east, double north, double radius) {
    Record r{};
    velk::put_le16(r.data(), static_cast<uint16_t>(type));
    velk::put_f64(&r[8], station);
    velk::put_f64(&r[32], east);
    velk::put_f64(&r[40], north);
    velk::put_f64(&r[48], radius);
    return r;
}

class AlnFuzzTest : public AlnTest {
  protected:
    // Alignments 1 to 6 with a few main points each; number 3 cleared again.
    static std::string seed_file() {
        EXPECT_EQ(AX_INI(int16_t{0}), 0);
        for (int16_t n = 1; n <= 6; ++n) {
            int16_t c = 0;
            const int16_t h = AX_NEU(int16_t{0}, n, c);
            EXPECT_GT(h, 0);
            for (int k = 0; k < 3 + n * 4; ++k)
                AX_HPWR(
                    int16_t{0}, h,
                    main_point(static_cast<int16_t>(k % 3), k * 25.0, 100.0 + k * 20, 200.0 + k * n, k % 3 ? 0 : 300)
                        .data());
            AX_HDWI2(int16_t{10}, h, n);
            AX_ZU(int16_t{0}, h);
        }
        AX_CLR(int16_t{0}, int16_t{3});
        AX_END(int16_t{0});
        alnbase::reset();
        return file_damage::read_file("ACHSHPKT.MDS");
    }

    // Every reading routine over the alignments of the file; the number of
    // alignments that opened.
    static int read_all() {
        int opened = 0;
        int16_t numbers[200];
        int16_t count = 0;
        AX_LST(int16_t{0}, int16_t{1}, int16_t{999}, numbers, int16_t{200}, count);
        AX_LST(int16_t{1}, int16_t{1}, int16_t{999}, numbers, int16_t{200}, count);
        AXNLST(numbers, int16_t{200}, count);
        for (int16_t n = 1; n <= 8; ++n) {
            AX_EXIST(int16_t{0}, n);
            AX_BFLAG(int16_t{0}, n, int16_t{4});
            const int16_t h = AX_AUF(int16_t{0}, n);
            if (h <= 0) continue;
            ++opened;
            for (int16_t kind = 1; kind <= 6; ++kind) AX_INFO(kind, h);
            Record r{};
            for (int16_t k : {int16_t{-1}, int16_t{0}, int16_t{1}, int16_t{2}, int16_t{30}, int16_t{32767}}) {
                int16_t m = k;
                AX_HPRD(int16_t{0}, h, m, r.data());
            }
            for (int16_t field = 1; field <= 12; ++field) {
                int16_t v = 0;
                AX_HDRI2(field, h, v);
            }
            double a = 0, b = 0, c = 0, d = 0;
            AX_STAE(int16_t{1}, n, a, b);
            AX_HDMIMA(int16_t{0}, h, a, b, c, d);
            double station = 0;
            for (int guard = 0; guard < 100; ++guard)
                if (AX_NEXTHP(int16_t{1}, h, 0.001, station) != 0) break;
            AX_ZU(int16_t{0}, h);
        }
        return opened;
    }
};

TEST_F(AlnFuzzTest, DamagedAlignmentFilesAreReadWithoutChange) {
    const std::string good = seed_file();
    std::mt19937 rng(20261213);
    int opened = 0;
    const int rounds = velk_test::rounds(60, 300);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        const std::string bad = file_damage::damage(good, rng, 1200);
        file_damage::write_file("ACHSHPKT.MDS", bad);
        if (AX_INI(int16_t{0}) >= 0) {
            opened += read_all();
            AX_END(int16_t{0});
        }
        alnbase::reset();
        // A file marked as left with an unsorted directory has it sorted and
        // the mark cleared by whoever closes it; any other file stays as it was.
        if (bad.size() < 4 || (bad[2] == 0 && bad[3] == 0)) {
            EXPECT_EQ(file_damage::difference(file_damage::read_file("ACHSHPKT.MDS"), bad), "");
        }
    }
    EXPECT_GT(opened, rounds);  // most damage still leaves alignments to read
}

TEST_F(AlnFuzzTest, DamagedAlignmentFilesTakeChanges) {
    const std::string good = seed_file();
    std::mt19937 rng(1312);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        file_damage::write_file("ACHSHPKT.MDS", file_damage::damage(good, rng, 1200));
        if (AX_INI(int16_t{0}) >= 0) {
            int16_t c = 0;
            const int16_t h = AX_NEU(int16_t{0}, int16_t{2}, c);
            if (h > 0) {
                for (int k = 0; k < 5; ++k) AX_HPWR(int16_t{0}, h, main_point(0, k * 10.0, k, k, 0).data());
                AX_ZU(int16_t{0}, h);
            }
            AX_CLR(int16_t{0}, int16_t{5});
            read_all();
            AX_END(int16_t{0});
        }
        alnbase::reset();
    }
}

}  // namespace
