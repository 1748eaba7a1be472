// Contour tables of a layer through the data store, and the points of
// contour line pieces decoded from records made here (damaged ones too).
#include <cstring>
#include <vector>

#include "../../../siteplan/store/tests/store_fixture.h"
#include "contour_records.h"
#include "mesh/contours.h"
#include "platform/files.h"
#include "sitelib/files.h"

namespace {

using namespace contour_test;
using Contours = store_test::StoreTest;

int32_t write(int16_t table, const std::vector<uint8_t>& data) {
    uint8_t entry[10] = {};
    int32_t number = 0;
    EXPECT_EQ(TBX_DS_SHR(int16_t{0}, table, number, velk::to_addr(data.data()), static_cast<int32_t>(data.size()),
                         velk::to_addr(entry)),
              0);
    return number;
}

struct Points {
    int16_t flags;
    std::vector<std::pair<double, double>> p;
};

// All points of a piece, read in blocks (of 2 unless told).
Points decode(int16_t table, int32_t number, int16_t block = 2) {
    Points out;
    std::vector<double> xs(static_cast<size_t>(block)), ys(static_cast<size_t>(block));
    int16_t delivered = 0, count = 0;
    int32_t next = 0;
    out.flags = LDR_HOEPLFO(int16_t{0}, table, number, delivered, count, block, xs.data(), ys.data(), next);
    int16_t before = 0;
    for (int guard = 0; guard < 100; ++guard) {
        for (int i = 0; i < delivered - before; ++i)
            out.p.emplace_back(xs[static_cast<size_t>(i)], ys[static_cast<size_t>(i)]);
        if (delivered >= count) break;
        before = delivered;
        LDR_HOEPLFO(int16_t{1}, table, number, delivered, count, block, xs.data(), ys.data(), next);
    }
    return out;
}

TEST_F(Contours, TablesOfALayerAreOpenedOrCreatedWithTheCurrentText) {
    LVERWI();
    EXPECT_EQ(LDR_HOEAUF(int16_t{2}, int16_t{4}), -2);
    EXPECT_EQ(LDR_HOEAUF(int16_t{4}, int16_t{4}), -1);
    EXPECT_EQ(LDR_HOEAUF(int16_t{1}, int16_t{100}), -1);
    char text[14];
    std::memcpy(text, "HOEHEN        ", 14);
    LDR_HOELIPAR(int16_t{2}, text, 14);
    const int16_t t = LDR_HOEAUF(int16_t{1}, int16_t{4});
    ASSERT_GT(t, 0);
    EXPECT_EQ(LDR_H_VER(t), 7500);
    EXPECT_EQ(LDR_HOEAUF(int16_t{2}, int16_t{4}), t);
    EXPECT_EQ(LDR_HOEINFO(int16_t{1}, t), 0);
    EXPECT_EQ(LDR_HOEINFO(int16_t{2}, t), 7500);  // empty

    // With a record, mode 3 loads the table's text.
    write(t, first_record(1, 0, 0, 0, 0, 0, {}));
    std::memcpy(text, "ANDERE        ", 14);
    LDR_HOELIPAR(int16_t{2}, text, 14);
    EXPECT_EQ(LDR_HOEINFO(int16_t{3}, t), 7500);
    LDR_HOELIPAR(int16_t{1}, text, 14);
    EXPECT_EQ(std::string(text, 14), "HOEHEN        ");
    EXPECT_EQ(LDR_HOEHINFO(int16_t{1}, int16_t{4}), 1);
    EXPECT_EQ(LDR_HOEINFO(int16_t{9}, t), -1);

    // A table of another version is refused.
    uint8_t old[16] = {};
    velk::put_le16(old, 7000);
    int32_t minus_one = -1;
    ASSERT_EQ(TBX_DS_SHR(int16_t{0}, t, minus_one, velk::to_addr(old), int32_t{16}, velk::addr32_t{0}), 0);
    EXPECT_EQ(LDR_HOEAUF(int16_t{2}, int16_t{4}), mesh::kOtherVersion);
    // Mode 4 writes only the current text: the table keeps its version.
    std::memcpy(text, "NEUER TEXT    ", 14);
    LDR_HOELIPAR(int16_t{2}, text, 14);
    EXPECT_EQ(LDR_HOEINFO(int16_t{4}, t), 7000);
    EXPECT_EQ(LDR_HOEINFO(int16_t{2}, t), 7000);
    EXPECT_EQ(LDR_HOEAUF(int16_t{2}, int16_t{4}), mesh::kOtherVersion);
    std::memcpy(text, "ANDERE        ", 14);
    LDR_HOELIPAR(int16_t{2}, text, 14);
    EXPECT_EQ(LDR_HOEINFO(int16_t{3}, t), 7000);
    LDR_HOELIPAR(int16_t{1}, text, 14);
    EXPECT_EQ(std::string(text, 14), "NEUER TEXT    ");

    // Recreated empty.
    const int16_t again = LDR_HOEAUF(int16_t{3}, int16_t{4});
    ASSERT_GT(again, 0);
    EXPECT_EQ(LDR_H_ANZ(again), 0);
    EXPECT_EQ(LDR_H_VER(again), 7500);
    EXPECT_EQ(LDR_HOEZU(int16_t{0}, int16_t{0}), -1);
}

// "Recreate empty" hands out an empty table or none: a file that cannot be
// deleted (read-only) keeps its records and is not handed out as the new
// table, whether the layer had it open or only on disk; one that can be
// deleted is recreated empty in both cases.
TEST_F(Contours, RecreatedTableIsEmptyOrNotHandedOut) {
    LVERWI();
    const int16_t t = LDR_HOEAUF(int16_t{1}, int16_t{5});
    ASSERT_GT(t, 0);
    write(t, first_record(1, 0, 0, 0, 0, 0, {}));
    write(t, first_record(1, 0, 0, 0, 0, 0, {}));
    int16_t layer = 5;
    const auto close_it = [&layer] {
        const int16_t open = MDVERW(int16_t{10}, int16_t{109}, layer, uint8_t{0});
        if (open > 0) {
            EXPECT_GE(MDVZU(int16_t{1}, open), 0);
        }
    };
    close_it();
    ASSERT_EQ(LDR_HOEHINFO(int16_t{1}, int16_t{5}), 2);
    for (const bool opened : {true, false}) {
        SCOPED_TRACE(opened ? "open" : "on disk only");
        if (opened) {
            ASSERT_GT(LDR_HOEAUF(int16_t{2}, int16_t{5}), 0);
        }
        ASSERT_EQ(plat::file_set_attributes("LSD10905.MD7", plat::kAttrReadOnly), 0);
        const int16_t refused = LDR_HOEAUF(int16_t{3}, int16_t{5});
        EXPECT_LT(refused, 0) << "a table of " << LDR_H_ANZ(refused) << " records handed out as the new one";
        close_it();
        ASSERT_EQ(plat::file_set_attributes("LSD10905.MD7", plat::kAttrNormal), 0);
        EXPECT_EQ(LDR_HOEHINFO(int16_t{1}, int16_t{5}), 2) << "the records stay in their file";
    }
    for (const bool opened : {true, false}) {
        SCOPED_TRACE(opened ? "open, deletable" : "on disk only, deletable");
        if (opened) {
            ASSERT_GT(LDR_HOEAUF(int16_t{2}, int16_t{5}), 0);
        }
        const int16_t again = LDR_HOEAUF(int16_t{3}, int16_t{5});
        ASSERT_GT(again, 0);
        EXPECT_EQ(LDR_H_ANZ(again), 0);
        EXPECT_EQ(LDR_H_VER(again), 7500);
        write(again, first_record(1, 0, 0, 0, 0, 0, {}));
        close_it();
    }
}

TEST_F(Contours, PiecesDecodeStepsEscapesAndContinuations) {
    const int16_t t = LDR_HOE_NEU(int16_t{1}, "LSD10903.MD7", 12, int16_t{1});
    ASSERT_GT(t, 0);
    // One point: no steps, no last point.
    Points one = decode(t, write(t, first_record(1, 3, 0, 0, 5.0f, 5.0f, {})));
    EXPECT_EQ(one.flags, 3);
    EXPECT_EQ(one.p, (std::vector<std::pair<double, double>>{{100.0, 200.0}}));
    // Two points: the stored last point.
    Points two = decode(t, write(t, first_record(2, 0, 0, 0, 5.0f, -1.0f, {})));
    EXPECT_EQ(two.p, (std::vector<std::pair<double, double>>{{100.0, 200.0}, {105.0, 199.0}}));

    // Five points over a continuation record, with escapes in both records.
    std::vector<uint8_t> cont(4, 0);
    step(cont, -500, 32767);
    real(cont, 7.0f);
    const int32_t c = write(t, cont);
    std::vector<uint8_t> steps;
    step(steps, 1000, 2000);
    step(steps, 32767, 500);
    real(steps, 10.0f);
    int32_t number = write(t, first_record(5, 0, 77, c, 20.0f, 20.0f, steps));
    Points five = decode(t, number);
    EXPECT_EQ(five.p, (std::vector<std::pair<double, double>>{
                          {100.0, 200.0}, {101.0, 202.0}, {110.0, 202.5}, {109.5, 207.0}, {120.0, 220.0}}));
    double xs[8], ys[8];
    int16_t delivered = 0, count = 0;
    int32_t next = 0;
    LDR_HOEPLFO(int16_t{0}, t, number, delivered, count, int16_t{8}, xs, ys, next);
    EXPECT_EQ(number, 77);  // the next piece
    EXPECT_EQ(count, 5);

    // An escape in the first record's last slot: its real is the
    // continuation's first slot, and the piece goes on.
    std::vector<uint8_t> tail(4, 0);
    real(tail, 4.0f);
    step(tail, 1000, 1000);
    const int32_t c2 = write(t, tail);
    std::vector<uint8_t> last_slot;
    step(last_slot, 1000, 0);
    step(last_slot, 32767, 2000);
    Points split = decode(t, write(t, first_record(5, 0, 0, c2, 9.0f, 9.0f, last_slot)));
    EXPECT_EQ(split.p, (std::vector<std::pair<double, double>>{
                           {100.0, 200.0}, {101.0, 200.0}, {104.0, 202.0}, {105.0, 203.0}, {109.0, 209.0}}));
}

TEST_F(Contours, StepsAreTakenOnlyFromTheBytesRead) {
    const int16_t t = LDR_HOE_NEU(int16_t{1}, "LSD10903.MD7", 12, int16_t{1});
    ASSERT_GT(t, 0);
    // An escape in the last slot has no value behind it: the piece ends.
    std::vector<uint8_t> steps;
    step(steps, 1000, 0);
    step(steps, 32767, 0);
    Points cut = decode(t, write(t, first_record(6, 0, 0, 0, 3.0f, 3.0f, steps)));
    EXPECT_EQ(cut.p, (std::vector<std::pair<double, double>>{{100.0, 200.0}, {101.0, 200.0}, {103.0, 203.0}}));
    // A point count beyond the steps, and a continuation chain that loops.
    std::vector<uint8_t> loop(4, 0);
    step(loop, 1, 1);
    const int32_t c = write(t, loop);
    std::vector<uint8_t> self(4, 0);
    velk::put_le32(self.data(), static_cast<uint32_t>(c));
    step(self, 1, 1);
    uint8_t entry[10] = {};
    int32_t again = c;
    ASSERT_EQ(TBX_DS_SHR(int16_t{0}, t, again, velk::to_addr(self.data()), int32_t{8}, velk::to_addr(entry)), 0);
    Points many = decode(t, write(t, first_record(30000, 0, 0, c, 0.0f, 0.0f, {})), int16_t{32000});
    EXPECT_EQ(many.p.size(), 30000u);
    EXPECT_EQ(many.p.back(), (std::pair<double, double>{100.0, 200.0}));
    // A record too short for a first record.
    double xs[2], ys[2];
    int16_t delivered = 0, count = 0;
    int32_t next = 0, number = write(t, std::vector<uint8_t>(20, 0));
    EXPECT_EQ(LDR_HOEPLFO(int16_t{0}, t, number, delivered, count, int16_t{2}, xs, ys, next), -2);
    EXPECT_EQ(count, 0);
}

}  // namespace
