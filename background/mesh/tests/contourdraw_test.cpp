// Contour lines drawn in the recorded figures of a 600 x 600 view of
// (0, 0)-(60, 60): pieces, the stored last point, point marks and the
// segments skipped outside the view.
#include <filesystem>

#include "../../../cad/tests/draw_fixture.h"
#include "contour_records.h"
#include "mesh/contours.h"
#include "mesh/tables.h"
#include "tbx/tbx.h"
#include "test_dir.h"

namespace {

using namespace contour_test;

class ContourDraw : public cad_test::DrawFixture {
  protected:
    void SetUp() override {
        DrawFixture::SetUp();
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(tmp_.path());
        mesh::tables_reset();
        table_ = LDR_HOE_NEU(int16_t{1}, "LSD10901.MD7", 12, int16_t{1});
        ASSERT_GT(table_, 0);
    }
    void TearDown() override {
        tbx::tbx_reset();
        std::filesystem::current_path(old_);
        DrawFixture::TearDown();
    }
    int32_t write(const std::vector<uint8_t>& data) {
        uint8_t entry[10] = {};
        int32_t number = 0;
        EXPECT_EQ(TBX_DS_SHR(int16_t{0}, table_, number, velk::to_addr(data.data()), static_cast<int32_t>(data.size()),
                             velk::to_addr(entry)),
                  0);
        return number;
    }
    // Number of polyline segments and of point marks drawn.
    static std::pair<int, int> counts() {
        GR_POLMOD(int16_t{0});
        int segments = 0, points = 0;
        for (const cad_test::Call& c : cad_test::calls()) {
            if (c.count() >= 2)
                segments += c.count() - 1;
            else
                ++points;
        }
        return {segments, points};
    }
    int16_t draw(int16_t mode, int32_t number, int16_t from = 0, int16_t to = 0) {
        double xs[3], ys[3];
        const int16_t st = LDR_HOEZEI1(mode, table_, number, int16_t{3}, xs, ys, from, to);
        return st;
    }

    plat_test::TempDir tmp_;
    std::filesystem::path old_;
    int16_t table_ = 0;
};

// First records start at (100, 200): the lines below move into the view.
std::vector<uint8_t> line(int16_t n, int16_t flags, int32_t next_piece, std::vector<uint8_t> steps, float lx,
                          float ly) {
    return first_record(n, flags, next_piece, 0, lx, ly, steps);
}

TEST_F(ContourDraw, PiecesSegmentsAndStoredLastPoint) {
    // Two points: one segment from (100, 200) to the stored last point
    // (10, 10), which comes into the view.
    const int32_t two = write(line(2, 0, 0, {}, -90.0f, -190.0f));
    EXPECT_EQ(draw(int16_t{1}, two), 0);
    EXPECT_EQ(counts().first, 1);

    // Five points: the first two lie outside above the view, so the
    // segment between them is skipped; then into the view.
    cad_test::calls().clear();
    std::vector<uint8_t> steps;
    step(steps, 1000, 0);       // (101, 200): still outside, same side
    step(steps, 32767, 32767);  // (10, 10) from real offsets
    real(steps, -90.0f);
    real(steps, -190.0f);
    step(steps, 10000, 0);  // (20, 10)
    const int32_t five = write(line(5, 0, two, steps, -70.0f, -180.0f));
    EXPECT_EQ(draw(int16_t{1}, five), 0);
    EXPECT_EQ(counts().first, 3);
    // Mode 0 follows the next piece as well.
    cad_test::calls().clear();
    EXPECT_EQ(draw(int16_t{0}, five), 0);
    EXPECT_EQ(counts().first, 4);
    // A range of points 3..4 of the piece; a bad range draws nothing.
    cad_test::calls().clear();
    EXPECT_EQ(draw(int16_t{2}, five, 3, 4), 0);
    EXPECT_EQ(counts().first, 1);
    cad_test::calls().clear();
    EXPECT_EQ(draw(int16_t{2}, five, 4, 6), -1);
    EXPECT_EQ(counts(), (std::pair<int, int>{0, 0}));
}

TEST_F(ContourDraw, PointMarksLeaveOutTheEndsTheFlagsExclude) {
    // Four points inside the view: (10, 10), (15, 10), (25, 15), last (30, 30).
    std::vector<uint8_t> steps;
    step(steps, 5000, 0);
    step(steps, 10000, 5000);
    std::vector<uint8_t> r = first_record(4, 0, 0, 0, 20.0f, 20.0f, steps);
    velk::put_f64(r.data() + 24, 10.0);
    velk::put_f64(r.data() + 32, 10.0);
    const int32_t all = write(r);
    EXPECT_EQ(draw(int16_t{1}, all), 0);
    const int lines = counts().first;
    EXPECT_EQ(lines, 3);
    // Marks are drawn as figures of their own: four marks against two.
    cad_test::calls().clear();
    EXPECT_EQ(draw(int16_t{4 | 1}, all), 0);
    const int four = counts().first - lines;
    velk::put_le16(r.data() + 14, 3);  // no mark at the first and the last point
    const int32_t ends = write(r);
    cad_test::calls().clear();
    EXPECT_EQ(draw(int16_t{4 | 1}, ends), 0);
    const int two = counts().first - lines;
    EXPECT_GT(two, 0);
    EXPECT_EQ(four, 2 * two);
    // The flags name the piece's ends: points 2 and 3 of a range 2..3 keep
    // their marks.
    cad_test::calls().clear();
    EXPECT_EQ(draw(int16_t{4 | 2}, ends, 2, 3), 0);
    EXPECT_EQ(counts().first, 1 + two);
}

}  // namespace
