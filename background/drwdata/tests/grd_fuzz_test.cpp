// Damaged graphic data files: a sound file with sections, lines, polygons,
// texts, a point group, a reference, a hatch and a network, damaged in a
// fixed-seed run. Every open and read answers with an element or a status
// (the test build runs under the sanitizers), sequences end by themselves,
// and a session that only reads leaves every byte as it was.
#include <random>

#include "drwdata_fixture.h"

namespace drw_test {
namespace {

using namespace drwdata;

// The closing check scales with this number: 100 / 3 is 33, so at least 34 of the damaged files
// must still open. The listing runs in rounds 0, 20, 40, 60 and 80.
constexpr int kRounds = 100;

class GrdFuzz : public DrwTest {
  protected:
    // The loop adds 100 polygons, 100 texts and 500 lines. A polygon is stored as a head and a
    // points element, so that makes 800 elements. The 400 lines of B carry the count past 1000,
    // the region that the direct reads in read_all probe.
    Bytes sound_file() {
        const int16_t h = open(1, "F.GRF");
        add_line(h, 0, 0, 1, 1);
        new_section(h, "A");
        const Box box{0, 0, 50, 50};
        for (int i = 0; i < 700; ++i) {
            int32_t n = 0;
            switch (i % 7) {
                case 0: {
                    const Bytes p = polygon_head(3), pts = points({{1, 1}, {2, 2}, {3, 1}});
                    GRF_POL(k0, h, n, p.data(), pts.data(), k0, box.data());
                    break;
                }
                case 1: {
                    const Bytes t = text_record("Text", static_cast<int16_t>(i % 20));
                    GRF_TXT(k0, h, n, t.data(), k0, box.data());
                    break;
                }
                default: add_line(h, i % 600, i / 10, i % 600 + 5, i / 10 + 5, static_cast<int16_t>(i % 4));
            }
        }
        Bytes group(60, 0);
        // The -1 at offset 48 says that this follow-up is absent, so its pointer can be null in
        // the call. The other buffers match their counts: 2 items of 22 bytes and 1 item of 44.
        velk::put_le16(&group[46], 2);
        velk::put_le16(&group[48], static_cast<uint16_t>(-1));
        velk::put_le16(&group[50], 1);
        const Bytes v(44, 1), i18(44, 2);
        int32_t n = 0;
        GRF_VPKT(k0, h, n, group.data(), v.data(), nullptr, i18.data(), k0, box.data());
        Bytes ref(108, 0);
        std::memcpy(&ref[66], "B", 1);
        n = 0;
        GRF_VERW(k0, h, n, ref.data(), k0, box.data());
        Bytes nh(22, 0);
        velk::put_le16(&nh[12], 30);
        velk::put_le16(&nh[14], 40);
        const int16_t net = NETZ_AUF(k0, nh.data());
        for (int16_t r = 1; r <= 40; ++r)
            for (int16_t c = 1; c <= 30; ++c) {
                Bytes k(30, 0);
                velk::put_f64(&k[0], c);
                velk::put_f64(&k[8], r);
                // Nodes whose row and column add up to a multiple of five get 0, such as row 1,
                // column 4, so the stored network holds both values.
                velk::put_le32(&k[24], (r + c) % 5 != 0 ? 1u : 0u);
                KNOT_SHR(k0, net, r, c, k.data());
            }
        NETZ_SHR(k0, h, net);
        NETZ_ZU(k0, net);
        new_section(h, "B");
        for (int i = 0; i < 400; ++i) add_line(h, 1000 + i, 1000, 1001 + i, 1001);
        Bytes hatch(14, 0);
        velk::put_le16(&hatch[10], 2);
        const Bytes lines(96, 3);
        n = 0;
        GRF_SHRF(k0, h, n, hatch.data(), lines.data(), k0, box.data());
        EXPECT_EQ(close(h), 0);
        return file_bytes("F.GRF");
    }

    // Reads a sequence with GRF_LES; false when it had to be stopped.
    static bool read_sequence(int16_t h, int16_t mode, int32_t from, size_t limit) {
        Bytes b1(304), b2(4096);
        int32_t number = from;
        // An error status ends the sequence just as the regular end does, since both are negative.
        // False takes limit + 1 successful reads in a row.
        for (size_t k = 0; k <= limit; ++k) {
            int16_t type = 0, flags = 0;
            const int16_t st = GRF_LES(mode, h, number, type, flags, velk::to_addr(b1.data()), int16_t{304},
                                       velk::to_addr(b2.data()), int16_t{4096});
            if (st < 0) return true;
            EXPECT_LE(st, 304);
            if (type == 70) read_network(h, b1);
            // The low byte becomes kGrdNext while the high byte is carried over, so filter bits
            // held there still apply after the first read.
            mode = static_cast<int16_t>((mode & 0xFF00) | kGrdNext);
        }
        return false;
    }

    static void read_network(int16_t h, const Bytes& head) {
        const int16_t net = NETZ_AUF(k0, head.data());
        if (net <= 0) return;
        NETZ_LES(k0, h, net, head.data());
        Bytes k(30);
        // The column count comes from a possibly damaged head: 0 becomes 1 and 30000 becomes 30.
        // That bounds the work and also asks for nodes the damaged head may not cover.
        const int16_t columns = std::clamp<int16_t>(i16(head, 12), 1, 30);
        for (int16_t r = 1; r <= 20; ++r)
            for (int16_t c = 1; c <= columns; ++c) KNOT_LES(k0, net, r, c, k.data());
        NETZ_ZU(k0, net);
    }

    static void read_all(int16_t h, size_t limit, bool list) {
        for (const char* s : {"", "A", "B", "ZZ"}) {
            SCOPED_TRACE(s);
            select(h, s);
            extent_of(h, s);
            EXPECT_TRUE(read_sequence(h, *s ? kGrdFirst : kGrdFrom, 1, limit)) << "a sequence that never ends";
            GRD_AUS(k0, h, 100.0, 0.0, 300.0, 40.0);
            EXPECT_TRUE(read_sequence(h, kGrdFirst | kGrdWindowFilter, 0, limit));
            // These numbers lie at the start, around the thousandth element, past the end, and at
            // negative and extreme values. Nearly any status passes; what matters is that the read
            // returns.
            for (const int32_t n : {1, 2, 3, 500, 999, 1000, 1001, 1500, 5000, -1, 0x7FFFFFFF}) {
                int16_t mode = kGrdDirect;
                const Read r = read(h, mode, n, 0);
                EXPECT_GE(r.status, -32767);
            }
        }
        GRD_INFO(k0, h);
        GRD_INFO(int16_t{1}, h);
        if (list) GRD_DUMP(k0, h);
    }
};

TEST_F(GrdFuzz, DamagedFilesAreReadWithoutChangingThem) {
    const Bytes good = sound_file();
    ASSERT_GT(good.size(), 2u * 20040u);
    const std::string sound(good.begin(), good.end());
    // One generator runs through all rounds, so the damage of a round depends on the rounds before
    // it. To repeat round 57 alone, the earlier damage calls must still be made.
    std::mt19937 rng(20260315);
    int opened = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const std::string bad = file_damage::damage(sound, rng, 96 + 20 * 60);
        file_damage::write_file("F.GRF", bad);
        const int16_t h = open(2, "F.GRF");
        if (h > 0) {
            ++opened;
            // The step limit grows with the file, 3010 for 60000 bytes, so a long sequence is not
            // cut short while an endless one still stops.
            read_all(h, bad.size() / 20 + 10, round % 20 == 0);
            EXPECT_EQ(close(h), 0);
        }
        EXPECT_EQ(file_damage::difference(file_damage::read_file("F.GRF"), bad), "");
        cad_test::lines().clear();
    }
    EXPECT_GT(opened, kRounds / 3) << "most damage still leaves a file that opens";
}

}  // namespace
}  // namespace drw_test
