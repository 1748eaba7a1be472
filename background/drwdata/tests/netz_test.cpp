// Networks: knots stored by row and column with the gap before them
// cleared, the network's extent, knot elements of 1000 knots, reading a
// network back (also an interrupted one), and the lines its drawing makes.
#include "../../../cad/tests/draw_fixture.h"
#include "alloc_walk.h"
#include "drwdata_fixture.h"
#include "platform/memory.h"

namespace drw_test {
namespace {

using namespace drwdata;

// The fields at 10, 16 and 20 get values other than what a written network holds (77, 12345 and
// 88), so a test that finds 0, the true knot count and 0 after reading back knows the writer set
// them itself and did not copy this head through. The ten bytes A0 to A9 are there to be found
// again unchanged.
Bytes head(int16_t columns, int16_t rows) {
    Bytes h(22, 0);
    for (int i = 0; i < 10; ++i) h[static_cast<size_t>(i)] = static_cast<uint8_t>(0xA0 + i);
    velk::put_le16(&h[10], 77);
    velk::put_le16(&h[12], static_cast<uint16_t>(columns));
    velk::put_le16(&h[14], static_cast<uint16_t>(rows));
    velk::put_le32(&h[16], 12345);  // no knots stored whatever the head says
    velk::put_le16(&h[20], 88);
    return h;
}

// The 30 bytes hold x, y and z as doubles at 0, 8 and 16, the presence mark at 24 and a filler at
// 28. The filler is not zero, so even a knot at (0, 0, 0) differs from a cleared one, and
// comparing whole records shows that all 30 bytes were kept.
Bytes knot(double x, double y, double z, bool present = true) {
    Bytes k(30, 0);
    velk::put_f64(&k[0], x);
    velk::put_f64(&k[8], y);
    velk::put_f64(&k[16], z);
    velk::put_le32(&k[24], present ? 1u : 0u);
    velk::put_le16(&k[28], 0x4242);
    return k;
}

// The buffer is filled with 0xEE first. A result of thirty zeros then proves that KNOT_LES cleared
// the record itself, also when it returns -1.
int16_t read_knot(int16_t net, int16_t row, int16_t column, Bytes& out) {
    out.assign(30, 0xEE);
    return KNOT_LES(k0, net, row, column, out.data());
}

// The network returned by read_back belongs to the caller, who releases it with NETZ_ZU. A return
// of 0 means no network was opened, because fewer than 22 bytes of head came back.
class NetTest : public DrwTest {
  protected:
    // Reads the network head at element 1 of an open file and its knots.
    static int16_t read_back(int16_t file, Bytes& h) {
        int16_t mode = kGrdFrom;
        const Read r = read(file, mode, 1);
        EXPECT_EQ(r.type, 70);
        h = r.data;
        if (h.size() < 22) return 0;  // no head read: nothing to open a network with
        const int16_t net = NETZ_AUF(k0, h.data());
        // NETZ_AUF makes the network from the head alone; the knots come only with this second
        // call, so the file must still be open here.
        EXPECT_EQ(NETZ_LES(k0, file, net, h.data()), 0);
        return net;
    }
};

TEST_F(NetTest, OneKnotStoresTheKnotsBeforeItClearedAndWidensByItself) {
    const Bytes hd = head(4, 3);
    const int16_t net = NETZ_AUF(k0, hd.data());
    ASSERT_GT(net, 0);
    Bytes k;
    EXPECT_EQ(read_knot(net, 1, 1, k), -1) << "nothing stored yet";
    EXPECT_EQ(k, Bytes(30, 0));
    const Bytes mine = knot(1000.5, 2000.25, 7.0);
    // With four columns, row 2 column 3 is knot (2 - 1) * 4 + 3 = 7. Storing it brings knots 1 to
    // 6 into being as cleared ones, which the reads below rely on.
    ASSERT_EQ(KNOT_SHR(k0, net, int16_t{2}, int16_t{3}, mine.data()), 0);
    for (int16_t c = 1; c <= 4; ++c) {
        EXPECT_EQ(read_knot(net, 1, c, k), 0);
        EXPECT_EQ(k, Bytes(30, 0)) << "column " << c << " of row 1 is a cleared knot";
    }
    EXPECT_EQ(read_knot(net, 2, 1, k), 0);
    EXPECT_EQ(read_knot(net, 2, 3, k), 0);
    EXPECT_EQ(k, mine);
    // Row 2 column 4 would be knot 8. It lies within the 4 x 3 grid but past the last knot stored,
    // so it gives -1, where a cleared knot in the gap gives 0.
    EXPECT_EQ(read_knot(net, 2, 4, k), -1) << "beyond the seven knots stored";
    EXPECT_EQ(k, Bytes(30, 0));
    // Counted through the rows, column 5 of row 1 would fall on knot 5, which is row 2 column 1.
    // The column must therefore be checked against the head, or the write would land in the next
    // row.
    EXPECT_EQ(KNOT_SHR(k0, net, int16_t{1}, int16_t{5}, mine.data()), -1) << "no fifth column";

    const int16_t file = open(1, "NET.GRF");
    // The knots live in memory until this call writes them, so it has to come before NETZ_ZU, and
    // the file is closed last so that its bytes can be examined.
    ASSERT_EQ(NETZ_SHR(k0, file, net), 0);
    ASSERT_EQ(NETZ_ZU(k0, net), 0);
    ASSERT_EQ(close(file), 0);
    const Bytes b = file_bytes("NET.GRF");
    // The six cleared knots have coordinates (0, 0). Had they counted, the lower corner would be
    // (0, 0) instead of the one present knot's own position.
    EXPECT_EQ((Box{f64(b, 56), f64(b, 64), f64(b, 72), f64(b, 80)}), (Box{1000.5, 2000.25, 1000.5, 2000.25}))
        << "the extent of the one knot";
    const int16_t again = open(2, "NET.GRF");
    Bytes h;
    const int16_t back = read_back(again, h);
    // Without a network the knot reads below would mean nothing, so the test ends here, but only
    // after closing the file for the tests that follow.
    if (back <= 0) {
        ADD_FAILURE() << "the network was not read back";
        close(again);
        return;
    }
    // The first ten bytes pass through untouched, while the next checks see 77 become 0, 12345
    // become the seven knots really stored, and 88 become 0.
    EXPECT_EQ(Bytes(h.begin(), h.begin() + 10), Bytes(hd.begin(), hd.begin() + 10)) << "the writer's bytes";
    EXPECT_EQ(i16(h, 10), 0);
    EXPECT_EQ(i32(h, 16), 7);
    EXPECT_EQ(i16(h, 20), 0);
    EXPECT_EQ(read_knot(back, 2, 3, k), 0);
    EXPECT_EQ(k, mine);
    NETZ_ZU(k0, back);
    close(again);
}

// A network made, stored and closed with each allocation refused: a
// failure status, the file free to be opened again, and a network the
// caller was not told of reads back with its knot.
TEST_F(NetTest, EveryRefusedAllocationIsAFailureStatus) {
    const Bytes hd = head(4, 3);
    const Bytes mine = knot(1000.5, 2000.25, 7.0);
    // The walk takes three functions: one that prepares a run, the run itself, and a check of its
    // result. Removing the file in the first keeps a network from an earlier run from being read
    // back as this run's success.
    const int64_t allocations =
        plat_test::allocation_walk([] { std::filesystem::remove("NET.GRF"); },
                                   [&]() -> int64_t {
                                       const int16_t net = NETZ_AUF(k0, hd.data());
                                       if (net <= 0) return net < 0 ? net : -1;
                                       // The lowest status seen is kept, so a failure in one step
                                       // is not hidden by a later success. The remaining steps
                                       // still run after a failure, which closes the file if it
                                       // was opened and releases the network on the way out.
                                       int16_t worst = KNOT_SHR(k0, net, int16_t{2}, int16_t{3}, mine.data());
                                       const int16_t file = open(1, "NET.GRF");
                                       if (file > 0) {
                                           worst = std::min(worst, NETZ_SHR(k0, file, net));
                                           worst = std::min(worst, close(file));
                                       } else {
                                           // A handle of 0 is no usable file but would look like
                                           // success as a status, so it is turned into -1.
                                           worst = std::min<int16_t>(worst, file < 0 ? file : int16_t{-1});
                                       }
                                       return std::min(worst, NETZ_ZU(k0, net));
                                   },
                                   [&](const plat_test::AllocStep& step, int64_t result) {
                                       if (!step.refused) {
                                           EXPECT_EQ(result, 0);
                                       }
                                       // A reported failure promises nothing about the file's
                                       // content. A result of 0 does, even if an allocation was
                                       // refused on the way, and then the knot must be readable.
                                       if (result != 0) return;
                                       const int16_t again = open(2, "NET.GRF");
                                       ASSERT_GT(again, 0);
                                       Bytes h;
                                       const int16_t back = read_back(again, h);
                                       Bytes k;
                                       EXPECT_EQ(read_knot(back, 2, 3, k), 0);
                                       EXPECT_EQ(k, mine);
                                       NETZ_ZU(k0, back);
                                       close(again);
                                   });
    // Without this the test would pass even if the walk had met no allocation at all.
    EXPECT_GT(allocations, 0);
}

// The 50 x 50 grid has 2500 knots, which split into elements of 1000, 1000 and 500. With ten
// leading bytes and 30 bytes a knot, their lengths are 30010, 30010 and 15010.
TEST_F(NetTest, KnotsGoIntoElementsOfAThousand) {
    const Bytes hd = head(50, 50);
    const int16_t net = NETZ_AUF(k0, hd.data());
    for (int16_t r = 1; r <= 50; ++r)
        for (int16_t c = 1; c <= 50; ++c) ASSERT_EQ(KNOT_SHR(k0, net, r, c, knot(c, r, r * c).data()), 0);
    const int16_t file = open(1, "BIG.GRF");
    ASSERT_EQ(NETZ_SHR(k0, file, net), 0);
    NETZ_ZU(k0, net);
    std::vector<std::pair<int16_t, int16_t>> seen;
    int16_t mode = kGrdFrom;
    int32_t from = 1;
    // The status of a good read is the element's length and a negative one ends the loop. The
    // first pass starts from element 1, the later ones step on from there.
    for (Read r = read(file, mode, from, 0); r.status >= 0; r = read(file, mode, 0, 0)) {
        seen.emplace_back(r.type, r.status);
        if (r.type == 71) {
            // Each knot element repeats the first ten bytes of the head before its knots.
            EXPECT_EQ(Bytes(r.data.begin(), r.data.begin() + 10), Bytes(hd.begin(), hd.begin() + 10));
        }
        mode = kGrdNext;
    }
    EXPECT_EQ(seen, (std::vector<std::pair<int16_t, int16_t>>{{70, 22}, {71, 30010}, {71, 30010}, {71, 15010}}));
    close(file);

    const int16_t again = open(2, "BIG.GRF");
    Bytes h, k;
    const int16_t back = read_back(again, h);
    // Row 37 column 21 is knot 36 * 50 + 21 = 1821, in the second element, and row 50 column 50 is
    // knot 2500, the last of the short third one. Both would come back wrong if elements were
    // joined at the wrong offset.
    EXPECT_EQ(read_knot(back, 37, 21, k), 0);
    EXPECT_EQ(k, knot(21, 37, 37 * 21));
    EXPECT_EQ(read_knot(back, 50, 50, k), 0);
    EXPECT_EQ(k, knot(50, 50, 2500));
    NETZ_ZU(k0, back);
    close(again);
}

TEST_F(NetTest, AnInterruptedNetworkKeepsTheKnotsRead) {
    const int16_t file = open(1, "CUT.GRF");
    Bytes hd = head(100, 25);
    // The head promises all 2500 knots of the 100 x 25 grid, but only one element of 1000 is
    // written after it.
    velk::put_le32(&hd[16], 2500);
    const Box box{0, 0, 100, 25};
    int32_t n = 0;
    ASSERT_EQ(GRD_SHR(k0, file, n, int16_t{70}, k0, box.data(), velk::to_addr(hd.data()), int16_t{22}), 0);
    Bytes chunk(10 + 30 * 1000, 0);
    for (int i = 0; i < 1000; ++i) {
        // Knots run along a row before the next row starts, so i = 999 gives column 100 of row 10
        // and the element ends exactly with a full row.
        const Bytes k = knot(i % 100 + 1, i / 100 + 1, 0);
        std::copy(k.begin(), k.end(), chunk.begin() + 10 + 30 * i);
    }
    n = 0;
    ASSERT_EQ(GRD_SHR(k0, file, n, int16_t{71}, k0, box.data(), velk::to_addr(chunk.data()), int16_t{30010}), 0);
    // An element of another kind follows the knots, so reading has to stop at it and not take its
    // bytes for more knots. read_back still expects status 0 for this.
    add_line(file, 0, 0, 1, 1);
    close(file);

    const int16_t again = open(2, "CUT.GRF");
    Bytes h, k;
    const int16_t net = read_back(again, h);
    EXPECT_EQ(read_knot(net, 10, 100, k), 0) << "knot 1000 was read";
    EXPECT_EQ(k, knot(100, 10, 0));
    EXPECT_EQ(read_knot(net, 11, 1, k), -1) << "knot 1001 never came";
    EXPECT_EQ(k, Bytes(30, 0));
    NETZ_ZU(k0, net);
    close(again);
}

TEST_F(NetTest, ModesOtherThanZeroAreRefused) {
    const Bytes hd = head(2, 2), k = knot(0, 0, 0);
    const int16_t one = 1;
    const int16_t net = NETZ_AUF(k0, hd.data());
    Bytes out(30);
    EXPECT_EQ(NETZ_AUF(one, hd.data()), kGrdBadMode);
    EXPECT_EQ(KNOT_SHR(one, net, one, one, k.data()), kGrdBadMode);
    EXPECT_EQ(KNOT_LES(one, net, one, one, out.data()), kGrdBadMode);
    EXPECT_EQ(NETZ_LES(one, one, net, hd.data()), kGrdBadMode);
    EXPECT_EQ(NETZ_SHR(one, one, net), kGrdBadMode);
    EXPECT_EQ(NETZ_ZU(one, net), kGrdBadMode);
    // The count is taken after the refused NETZ_ZU. That the next call returns 0 and the count
    // then falls shows the refused one had left the network open.
    const int32_t live = block::heap_allocation_count();
    EXPECT_EQ(NETZ_ZU(k0, net), 0);
    EXPECT_LT(block::heap_allocation_count(), live);
}

// The drawing of networks, in the recorded lines of a 600 x 600 view of
// (0, 0)-(60, 60).
class NetDrawTest : public cad_test::DrawFixture, public Grd {
  protected:
    // The file area starts after the drawing fixture and stops before it, so TearDown undoes the
    // two in reverse order.
    void SetUp() override {
        DrawFixture::SetUp();
        area_.start();
    }
    void TearDown() override {
        area_.stop();
        DrawFixture::TearDown();
    }
    // Writes a network of the knots given (the others absent) and draws it.
    std::vector<cad_test::Call> draw(int16_t columns, int16_t rows, const std::vector<std::array<double, 4>>& knots) {
        const Bytes hd = head(columns, rows);
        const int16_t net = NETZ_AUF(k0, hd.data());
        for (const auto& [r, c, x, y] : knots)
            KNOT_SHR(k0, net, static_cast<int16_t>(r), static_cast<int16_t>(c), knot(x, y, 0).data());
        const int16_t file = open(0, "DRAW.GRF");
        EXPECT_EQ(NETZ_SHR(k0, file, net), 0);
        NETZ_ZU(k0, net);
        int16_t mode = kGrdFrom;
        const Read h = read(file, mode, 1);
        // Recorded calls are cleared just before drawing, so the result holds the network's lines
        // alone. draw_network gets only the head and fetches the knots from the file, which must
        // stay open until it returns.
        cad_test::calls().clear();
        draw_network(file, h.data.data());
        close(file);
        return cad_test::calls();
    }
    FileArea area_;
};

TEST_F(NetDrawTest, RowsThenColumnsJoinThePresentKnots) {
    // 3 x 3 knots at (10 c, 10 r); (1, 1) and (2, 2) are absent.
    std::vector<std::array<double, 4>> knots;
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c)
            if (!(r == 1 && c == 1) && !(r == 2 && c == 2)) knots.push_back({double(r), double(c), 10.0 * c, 10.0 * r});
    const auto lines = draw(3, 3, knots);
    using P = std::pair<float, float>;
    const std::vector<std::pair<P, P>> expected = {
        {{20, 10}, {30, 10}},                                              // row 1 starts at its first present knot
        {{10, 20}, {30, 20}},                                              // row 2: one line across the absent knot
        {{10, 30}, {20, 30}}, {{20, 30}, {30, 30}}, {{10, 20}, {10, 30}},  // column 1
        {{20, 10}, {20, 30}},                                              // column 2 across the absent knot
        {{30, 10}, {30, 20}}, {{30, 20}, {30, 30}},
    };
    // The counts are asserted first because the loop indexes both lists. The comparison is by
    // position, so it also fixes the order: all rows, then all columns.
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].points, pixels({expected[i].first, expected[i].second}));
    }
}

// The line from x = 10 to x = -10 crosses the left edge and is kept, while the one from -10 to -20
// lies beyond it and is dropped. A single row gives no column lines.
TEST_F(NetDrawTest, LinesWhollyOutsideOnOneSideAreLeftOut) {
    // One row: inside, then two knots left of the view.
    const auto lines = draw(3, 1, {{1, 1, 10, 10}, {1, 2, -10, 10}, {1, 3, -20, 10}});
    EXPECT_EQ(lines.size(), 1u);
}

TEST_F(NetDrawTest, AHeadPromisingMoreThanTheFileHoldsDrawsWhatIsThere) {
    const int16_t file = open(0, "LIE.GRF");
    // 32767 x 32767 is over a thousand million knots, about 32 thousand million bytes at 30 each,
    // so memory cannot be sized from the head.
    Bytes hd = head(32767, 32767);
    velk::put_le32(&hd[16], 0x7FFFFFFF);
    const Box box{0, 0, 1, 1};
    int32_t n = 0;
    GRD_SHR(k0, file, n, int16_t{70}, k0, box.data(), velk::to_addr(hd.data()), int16_t{22});
    Bytes chunk(10 + 60, 0);
    const Bytes a = knot(10, 10, 0), b = knot(20, 10, 0);
    std::copy(a.begin(), a.end(), chunk.begin() + 10);
    std::copy(b.begin(), b.end(), chunk.begin() + 40);
    n = 0;
    GRD_SHR(k0, file, n, int16_t{71}, k0, box.data(), velk::to_addr(chunk.data()), int16_t{70});
    int16_t mode = kGrdFrom;
    const Read h = read(file, mode, 1);
    cad_test::calls().clear();
    draw_network(file, h.data.data());
    // The two knots are columns 1 and 2 of row 1, which makes one line.
    EXPECT_EQ(cad_test::calls().size(), 1u);
    close(file);
}

// A read that fails inside the knots (here: memory for them refused) is not
// the end of the file: a network read in part would draw a grid cut off where
// the failure fell.
TEST_F(NetDrawTest, ANetworkWhoseReadFailsIsNotDrawnInPart) {
    constexpr int16_t kColumns = 600, kRows = 20;  // twelve chunks of knots in the file
    const Bytes hd = head(kColumns, kRows);
    const int16_t net = NETZ_AUF(k0, hd.data());
    // The coordinates reach x = 0.05 * 600 = 30 and y = 2 * 20 = 40, inside the view of 60 x 60,
    // so no line is missing for lying outside it.
    for (int16_t r = 1; r <= kRows; ++r)
        for (int16_t c = 1; c <= kColumns; ++c) KNOT_SHR(k0, net, r, c, knot(0.05 * c, 2.0 * r, 0).data());
    const int16_t file = open(0, "FAIL.GRF");
    ASSERT_EQ(NETZ_SHR(k0, file, net), 0);
    NETZ_ZU(k0, net);
    // Rows give 20 * 599 = 11980 lines and columns 600 * 19 = 11400, together 23380.
    const size_t whole = size_t{kRows} * (kColumns - 1) + size_t{kColumns} * (kRows - 1);

    int16_t mode = kGrdFrom;
    const Read h = read(file, mode, 1);
    cad_test::calls().clear();
    draw_network(file, h.data.data());
    ASSERT_EQ(cad_test::calls().size(), whole);

    bool failed_once = false;
    // Each pass refuses a later allocation of the drawing. The first pass whose refusal is not
    // reached has drawn the network whole, so the loop leaves before expecting an empty drawing;
    // 100 only bounds it.
    for (int64_t k = 1; k < 100; ++k) {
        SCOPED_TRACE(k);
        cad_test::calls().clear();
        plat::alloc_fail_arm(k, true);
        draw_network(file, h.data.data());
        const bool fired = plat::alloc_fail_fired();
        // The refusal is lifted before anything is checked, so that the test's own allocations are
        // not hit.
        plat::alloc_fail_disarm();
        if (!fired) break;
        failed_once = true;
        EXPECT_EQ(cad_test::calls().size(), 0u) << "a network read in part was drawn";
    }
    // At least one refusal must have struck, or the loop would have proved nothing.
    EXPECT_TRUE(failed_once);
    close(file);
}

}  // namespace
}  // namespace drw_test
