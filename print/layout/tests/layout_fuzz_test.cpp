// Damaged layout configuration tables (DLY_KONF.STB): a table of another
// layout or with damaged bytes holds no group, and opening a layout then
// fails with a status, never reads or writes outside its buffers (the test
// build runs under the sanitizers). Fixed seed and round count.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "block/blocks.h"
#include "block/stb.h"
#include "block/vmb.h"
#include "layout/layout.h"
#include "recedit/linestore.h"
#include "symcalc/source.h"
#include "../../druck/tests/druck_fixture.h"
#include "velk/le.h"

namespace {

using Bytes = std::vector<uint8_t>;

class LayoutFuzz : public druck_test::DruckTest {
  protected:
    void SetUp() override {
        druck_test::DruckTest::SetUp();
        ASSERT_EQ(_BLKINI(int16_t{0}), 0);
        recedit::reset();
        write_configuration({"Ingenieurbuero Muster"});
        write_project();
        symcalc::reset();
        layout::reset();
        symcalc::set_protocol_sink([](const std::string&) {});
        symcalc::set_report_shower([] {});
        layout::set_preview_shower([](const std::string&) {});
        layout::set_message_shower([](int16_t, int16_t) {});
        std::ofstream out("PUNKTE.DLY", std::ios::binary);
        for (const char* l : {"ABSCHNITT INHALT", "GRUPPE PUNKTE", "ENDE", "ABSCHNITT VORGANG LISTE", "FUNKTION INIT",
                              "DR_ZIEL 3, OUT.TXT, Test", "ENDE FUNKTION", "ENDE ABSCHNITT"})
            out << l << "\r\n";
    }
    void TearDown() override {
        symcalc::reset();
        layout::reset();
        recedit::reset();
        block::vmb_reset();
        block::blocks_reset();
        druck_test::DruckTest::TearDown();
    }
    // DLY_KONF.STB with records of `length` bytes keyed by `key_length`
    // bytes; the group and the file at their places in a 40-byte record.
    static void konf(int16_t length, int16_t key_length) {
        std::string name = "DLY_KONF.STB";
        std::remove(name.c_str());
        const int16_t t = STB_NEU(int16_t{1}, name.c_str(), static_cast<int32_t>(name.size()) + 1, length, int16_t{2},
                                  key_length, int16_t{0}, int16_t{0});
        ASSERT_GT(t, 0);
        for (const char* group : {"ANDERE", "PUNKTE", "ZULETZT"}) {
            Bytes rec(static_cast<size_t>(length), ' ');
            std::memcpy(rec.data(), group, std::strlen(group));
            if (length >= 40) std::memcpy(rec.data() + 16, "PUNKTE.DLY", 10);
            ASSERT_GT(STB_SHR(t, int16_t{0}, velk::to_addr(rec.data())), 0);
        }
        int16_t close = t;
        STB_ZU(int16_t{0}, close);
    }
    static int16_t open() {
        const char group[] = "PUNKTE", name[] = "LISTE";
        return DLY_AUF(int16_t{0}, group, 6, name, 5);
    }
};

TEST_F(LayoutFuzz, KonfTablesOfAnotherLayoutHoldNoGroup) {
    const struct {
        int16_t length, key_length;
        bool opens;
    } cases[] = {{40, 16, true}, {200, 16, false}, {40, 30, false}, {300, 200, false}, {20, 16, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " " + std::to_string(c.key_length));
        konf(c.length, c.key_length);
        const int16_t h = open();
        EXPECT_EQ(h > 0, c.opens) << h;
        if (h > 0) {
            EXPECT_EQ(DLY_ZU(h), 0);
        }
        // The group assignment leaves a table of another layout as it is.
        std::ifstream in("DLY_KONF.STB", std::ios::binary);
        const Bytes before{std::istreambuf_iterator<char>(in), {}};
        in.close();
        if (!c.opens) {
            DLY_GRUMSK("PUNKTE", 6);
            std::ifstream again("DLY_KONF.STB", std::ios::binary);
            EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(again), {}), before);
        }
    }
}

TEST_F(LayoutFuzz, DamagedKonfTablesGiveAStatusNeverACrash) {
    konf(40, 16);
    std::ifstream in("DLY_KONF.STB", std::ios::binary);
    const Bytes good{std::istreambuf_iterator<char>(in), {}};
    in.close();
    std::mt19937 rng(1601);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        Bytes b = good;
        switch (rng() % 3) {
            case 0: b.resize(rng() % (b.size() + 1)); break;
            case 1:
                for (int k = 0, n = 1 + static_cast<int>(rng() % 6); k < n; ++k)
                    b[rng() % b.size()] = static_cast<uint8_t>(rng());
                break;
            default:
                // The header's sizes: record and key length, key offset, count, appendix.
                velk::put_le16(b.data() + 4 + 2 * (rng() % 6), static_cast<uint16_t>(rng() % 3 ? rng() % 400 : rng()));
        }
        std::ofstream("DLY_KONF.STB", std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        const int16_t h = open();
        if (h > 0) {
            EXPECT_EQ(DLY_ZU(h), 0);
        }
    }
}

}  // namespace
