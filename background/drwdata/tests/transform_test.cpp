// Transformation objects: placement of a reference, the mean scale of
// lengths without direction, windows through a rotated placement, reads
// that fail, objects over objects, and the point routine on a plain file.
#include <cmath>

#include "drwdata/draw.h"
#include "drwdata_fixture.h"

namespace drw_test {
namespace {

using namespace drwdata;

// A reference record (type 13) to `name`.
Bytes reference(double x0, double y0, double sx, double sy, double cs, double sn, const std::string& name = "B") {
    // The insertion point is at 10 and 18, the axis scales at 34 and 42, cosine and sine at 50 and
    // 58. The name takes at most 40 bytes from 66 on, and zeros fill what it leaves.
    Bytes r(108, 0);
    velk::put_f64(&r[10], x0);
    velk::put_f64(&r[18], y0);
    velk::put_f64(&r[34], sx);
    velk::put_f64(&r[42], sy);
    velk::put_f64(&r[50], cs);
    velk::put_f64(&r[58], sn);
    std::memcpy(&r[66], name.data(), std::min<size_t>(name.size(), 40));
    return r;
}

// A transformation record (type 100): drawing point 1 onto site-plan point 1.
Bytes transformation(double dx, double dy, double px, double py, double sx, double sy, double cs, double sn) {
    // A point p goes to the site-plan point plus the rotated and scaled difference of p and the
    // drawing point. The second pair of points and the point numbers stay zero, since scales and
    // rotation are given outright.
    Bytes r(204, 0);
    velk::put_f64(&r[10], dx);
    velk::put_f64(&r[18], dy);
    velk::put_f64(&r[58], px);
    velk::put_f64(&r[66], py);
    velk::put_f64(&r[170], sx);
    velk::put_f64(&r[178], sy);
    velk::put_f64(&r[186], cs);
    velk::put_f64(&r[194], sn);
    return r;
}

// An arc record (type 30) around (cx, cy) with semi-axes a and b.
Bytes arc(double cx, double cy, double a, double b) {
    // The points at 10 and 58 are the two ends of the axis a, and the centre is at 34. The
    // semi-axes at 106 and 114 are lengths without a direction, which a placement has to scale
    // differently from the points.
    Bytes r(124, 0);
    velk::put_f64(&r[10], cx + a);
    velk::put_f64(&r[18], cy);
    velk::put_f64(&r[34], cx);
    velk::put_f64(&r[42], cy);
    velk::put_f64(&r[58], cx - a);
    velk::put_f64(&r[66], cy);
    velk::put_f64(&r[90], 3.14159265358979);
    velk::put_f64(&r[106], a);
    velk::put_f64(&r[114], b);
    return r;
}

class TransformTest : public DrwTest {
  protected:
    // The section is made at once because the tests add their elements straight to the open file.
    void SetUp() override {
        DrwTest::SetUp();
        file_ = open(1, "T.GRF");
        ASSERT_GT(file_, 0);
        ASSERT_GT(new_section(file_, "A"), 0);
    }
    void TearDown() override {
        close(file_);
        DrwTest::TearDown();
    }
    // GRF_TRPKT overwrites the point it is given, so map works on its own copies of x and y and
    // returns them.
    std::pair<double, double> map(int16_t h, double x, double y) {
        EXPECT_EQ(GRF_TRPKT(k0, h, x, y), 0);
        return {x, y};
    }
    int16_t file_ = 0;
};

TEST_F(TransformTest, AReferencePlacesPointsByItsInsertionScalesAndRotation) {
    const Bytes ref = reference(100.0, 50.0, 2.0, 2.0, 0.0, 1.0);
    const int16_t t = GRF_TRNEU(k0, file_, ref.data());
    ASSERT_GT(t, 0);
    // Scale 2 makes (1, 0) into (2, 0), the quarter turn makes that (0, 2), and the insertion
    // point moves it to (100, 52).
    const auto [x, y] = map(t, 1.0, 0.0);
    EXPECT_DOUBLE_EQ(x, 100.0);
    EXPECT_DOUBLE_EQ(y, 52.0);
    EXPECT_EQ(GRF_TRZU(k0, t), 0);
    EXPECT_EQ(GRF_TRNEU(int16_t{1}, file_, ref.data()), -2);
    EXPECT_EQ(GRF_TRPKT(int16_t{1}, file_, const_cast<double&>(x), const_cast<double&>(y)), -2);
}

// The point routine takes a file's own number where an object could stand. The values are compared
// exactly, since nothing may be computed on them.
TEST_F(TransformTest, APlainFileObjectLeavesThePointAlone) {
    double x = 12.5, y = -3.25;
    EXPECT_EQ(GRF_TRPKT(k0, file_, x, y), 0);
    EXPECT_EQ(x, 12.5);
    EXPECT_EQ(y, -3.25);
}

TEST_F(TransformTest, LengthsWithoutDirectionTakeTheMeanScale) {
    const Bytes a = arc(0, 0, 10.0, 4.0);
    const Box box{-10, -10, 10, 10};
    int32_t n = 0;
    ASSERT_EQ(GRF_BOG(k0, file_, n, a.data(), k0, box.data()), 0);
    struct Case {
        double sx, sy, mean;
    };
    // Scales 1.0 and 1.00005 count as equal and the first is used; their mean would be 1.000025,
    // which the comparison would notice. Scales 1.0 and 1.5 differ enough for the mean 1.25, so
    // the semi-axes 10 and 4 become 12.5 and 5.
    for (const Case c : {Case{1.0, 1.00005, 1.0}, Case{1.0, 1.5, 1.25}, Case{3.0, 3.0, 3.0}}) {
        SCOPED_TRACE(c.sy);
        const Bytes ref = reference(0, 0, c.sx, c.sy, 1.0, 0.0);
        const int16_t t = GRF_TRNEU(k0, file_, ref.data());
        int16_t mode = kGrdFirst;
        const Read r = read(t, mode);
        ASSERT_EQ(r.status, 124);
        EXPECT_DOUBLE_EQ(f64(r.data, 106), 10.0 * c.mean);
        EXPECT_DOUBLE_EQ(f64(r.data, 114), 4.0 * c.mean);
        EXPECT_DOUBLE_EQ(f64(r.data, 10), 10.0 * c.sx) << "points take the scale of their axis";
        GRF_TRZU(k0, t);
    }
}

TEST_F(TransformTest, AWindowThroughARotatedReferenceEnclosesAllFourCorners) {
    // Mapped back by 45 degrees, the view (0, 0)-(3000, 3000) becomes a
    // diamond reaching from y -2121 to 2121; its two diagonal corners alone
    // would give a window of no height.
    const std::vector<std::pair<double, double>> inside = {{4200, 0}, {2121, -2100}, {2121, 2100}, {10, 0}};
    // Each line has no length and serves as a point. Turned by 45 degrees, (4200, 0) comes to
    // about (2970, 2970) and (2121, -2100) to about (2985, 15), both inside the view though far
    // from its diagonal's image.
    for (const auto& [x, y] : inside) add_line(file_, x, y, x, y);
    // This fifth line turns to about (0, 12728), outside the view, and so must be missing from the
    // numbers found.
    add_line(file_, 9000, 9000, 9001, 9001);
    const double h = std::sqrt(0.5);
    const Bytes ref = reference(0, 0, 1.0, 1.0, h, h);
    const int16_t t = GRF_TRNEU(k0, file_, ref.data());
    ASSERT_EQ(GRF_AUS(k0, t, 0.0, 0.0, 3000.0, 3000.0), 0);
    EXPECT_EQ(numbers_from_start(t, kGrdWindowFilter), (std::vector<int32_t>{1, 2, 3, 4}));
    GRF_TRZU(k0, t);
}

TEST_F(TransformTest, AFailedReadHandsBackItsStatusAndMapsNothing) {
    ASSERT_GT(new_section(file_, "EMPTY"), 0);
    const Bytes ref = reference(100.0, 50.0, 2.0, 2.0, 0.0, 1.0);
    const int16_t t = GRF_TRNEU(k0, file_, ref.data());
    // The buffer is filled with a known pattern, so mapping coordinates in it after the failed
    // read would show as changed bytes.
    Bytes buffer(64, 0x5A);
    int16_t mode = kGrdFirst, type = 20, flags = 0;
    int32_t number = 0;
    EXPECT_EQ(GRD_LES(mode, t, number, type, flags, velk::to_addr(buffer.data()), int16_t{64}), -1);
    EXPECT_EQ(buffer, Bytes(64, 0x5A));
    GRF_TRZU(k0, t);
}

TEST_F(TransformTest, AnObjectOverAnObjectPlacesFirstThenMapsByTheOuter) {
    // The outer: a section transformation moving (0, 0) to (10, 10) at scale 2.
    const Bytes tr = transformation(0, 0, 10, 10, 2.0, 2.0, 1.0, 0.0);
    const int16_t outer = GRF_TRNEU_PAR(k0, file_, tr.data());
    const Bytes ref = reference(5, 5, 1.0, 1.0, 0.0, 1.0);
    // The outer object's handle stands where a file would, so the inner one hands its placed
    // points on to it.
    const int16_t inner = GRF_TRNEU(k0, outer, ref.data());
    // (1, 0) is placed at (5, 6) and lands at 10 + 2 * (5, 6).
    const auto [x, y] = map(inner, 1.0, 0.0);
    EXPECT_DOUBLE_EQ(x, 20.0);
    EXPECT_DOUBLE_EQ(y, 22.0);
    add_line(file_, 1, 0, 2, 0);
    int16_t mode = kGrdFirst;
    const Read r = read(inner, mode);
    ASSERT_EQ(r.status, 60);
    EXPECT_DOUBLE_EQ(f64(r.data, 10), 20.0);
    EXPECT_DOUBLE_EQ(f64(r.data, 18), 22.0);
    // The line's second point (2, 0) is placed at (5, 7), and its y becomes 10 + 2 * 7 = 24.
    EXPECT_DOUBLE_EQ(f64(r.data, 42), 24.0);
    // The inner object is released first, since it was made over the outer one.
    GRF_TRZU(k0, inner);
    GRF_TRZU(k0, outer);
}

TEST_F(TransformTest, WritingThroughAnObjectMapsACopyAndTheWholeBox) {
    const Bytes ref = reference(100.0, 50.0, 1.0, 1.0, 0.0, 1.0);
    const int16_t t = GRF_TRNEU(k0, file_, ref.data());
    const Bytes line = Grd::line(0, 0, 10, 0);
    const Box box{0, 0, 10, 0};
    int32_t n = 0;
    ASSERT_EQ(GRF_GRA(k0, t, n, line.data(), k0, box.data()), 0);
    EXPECT_EQ(line, Grd::line(0, 0, 10, 0)) << "the caller's record stays";
    GRF_TRZU(k0, t);
    int16_t mode = kGrdDirect;
    // The element is read by its number from the file itself, not through the object, so the
    // values seen are those stored: (10, 0) turned to (0, 10) and moved to (100, 60).
    const Read r = read(file_, mode, n);
    EXPECT_DOUBLE_EQ(f64(r.data, 34), 100.0);
    EXPECT_DOUBLE_EQ(f64(r.data, 42), 60.0);
    double e[4];
    GRD_MIMA(k0, file_, e[0], e[1], e[2], e[3]);
    // The extent comes from the box passed along with the line. Its corners (0, 0) and (10, 0)
    // have to be mapped too, or the section would keep an extent away from the line.
    EXPECT_EQ((std::vector<double>{e[0], e[1], e[2], e[3]}), (std::vector<double>{100, 50, 100, 60}));
}

TEST_F(TransformTest, TheBoxOfATransformationRecordEnclosesItsMappedCorners) {
    const Bytes tr = transformation(0, 0, 100, 100, 2.0, 2.0, 0.0, 1.0);
    double box[4] = {0, 0, 10, 5};
    GRF_TRBOX(box, tr.data());
    // The mapping is (100 - 2y, 100 + 2x), so (0, 0) goes to (100, 100) and (10, 5) to (90, 120).
    // The first corner now has the larger x, which is why the box, changed in place, must be put
    // in order again.
    EXPECT_EQ((std::vector<double>{box[0], box[1], box[2], box[3]}), (std::vector<double>{90, 100, 100, 120}));
}

}  // namespace
}  // namespace drw_test
